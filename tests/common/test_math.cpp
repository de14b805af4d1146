/*
 * Pins down the exact and approximate results of the game's shared math helpers: random draws,
 * clamping, direction coding, vectors, angles, planes, bounds, matrices, quaternions, noise and
 * the Vector class. Most checks run a table of inputs through one function and compare with
 * numbers worked out by hand, or send a value through a function and its inverse. Two helpers
 * compare vectors and matrices within a tolerance, where 0 demands equality. Tests of random
 * numbers go through a fixture that swaps the process-wide random source for a fixed list and puts
 * the system source back afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "common/q_shared.h"

namespace {

// An eps of 0 demands equal values, though -0 still matches 0. Three elements are read, so a
// caller with a four-element plane or quaternion checks the last one itself.
void ExpectVec(const float *got, float x, float y, float z, float eps = 1e-5f)
{
	EXPECT_NEAR(got[0], x, eps);
	EXPECT_NEAR(got[1], y, eps);
	EXPECT_NEAR(got[2], z, eps);
}

void ExpectMatNear(const mat3_t a, const mat3_t b, float eps = 1e-5f)
{
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			EXPECT_NEAR(a[i][j], b[i][j], eps) << "row " << i << " column " << j;
		}
	}
}

// A scripted stand-in for the system's rand(); repeats its list.
std::vector<int> script;
// Counts up without wrapping; the modulo in ScriptedRand makes the list repeat. The list must not
// be empty, or that modulo divides by zero.
size_t scriptPos;
// Draws since the last Use, which lets a test prove how many random numbers a function consumed,
// not just what it returned.
int scriptCalls;
int ScriptedRand()
{
	scriptCalls++;
	const int v = script[scriptPos % script.size()];
	scriptPos++;
	return v;
}

// The random source is global to the process, so TearDown hands it back even when a test fails
// halfway; otherwise later tests would go on drawing from the list.
struct ScriptedRandom : testing::Test {
	// Position and count are reset with the list, so a second call within one test starts from its
	// first value again.
	void Use(std::vector<int> values)
	{
		script = std::move(values);
		scriptPos = 0;
		scriptCalls = 0;
		Q_SetRandSource(ScriptedRand);
	}
	void TearDown() override { Q_SetRandSource(nullptr); }
};

}  // namespace

// ---------------------------------------------------------------- random

TEST(QMathRandom, LinearCongruentialSteps)
{
	int seed = 0;
	// Each step is seed * 69069 + 1, and the new seed is also the result: 0 gives 1, then 1 gives
	// 69070.
	EXPECT_EQ(Q_rand(&seed), 1);
	EXPECT_EQ(Q_rand(&seed), 69070);
	EXPECT_EQ(seed, 69070);

	seed = 19028219;  // the next step is exactly 0x10000
	// The seed 0x10000 has nothing in its low 16 bits and the fraction comes out as exactly 0, so
	// bit 16 adds nothing to it.
	EXPECT_EQ(Q_random(&seed), 0.0f);
	EXPECT_EQ(seed, 0x10000);

	// Wraps around in 32 bits (checked for signed overflow by the sanitizer).
	seed = INT_MAX;
	// The expected value is computed unsigned, where wrapping is defined: INT_MAX * 69069 + 1
	// leaves 2147414580 in 32 bits.
	const int next = Q_rand(&seed);
	EXPECT_EQ((uint32_t)next, (uint32_t)INT_MAX * 69069u + 1u);

	seed = 12345;
	for (int i = 0; i < 1000; i++) {
		// Both functions advance the same seed, so the loop covers 2000 steps. The upper limits
		// are exclusive: a result of exactly 1 would fail.
		const float r = Q_random(&seed);
		const float c = Q_crandom(&seed);
		ASSERT_TRUE(r >= 0.0f && r < 1.0f);
		ASSERT_TRUE(c >= -1.0f && c < 1.0f);
	}
}

TEST_F(ScriptedRandom, SourceCanBeScriptedAndRestored)
{
	Use({7, 11});
	EXPECT_EQ(Q_SysRand(), 7);
	EXPECT_EQ(Q_SysRand(), 11);
	Q_SetRandSource(nullptr);
	// Seeding twice with the same number makes rand() repeat itself, so equal values show that a
	// null source hands the draw back to the system's generator unchanged.
	srand(42);
	const int expected = rand();
	srand(42);
	EXPECT_EQ(Q_SysRand(), expected);
}

TEST_F(ScriptedRandom, GrandomDrawsPairsAndKeepsTheSpare)
{
	// u = 2 x 24575 / 32767 - 1 ≈ 0.5 and v ≈ -0.5 from the masked values;
	// 0x7FFF first makes u = 1, s >= 1, so that pair is rejected.
	Use({0x7FFF, 0x7FFF, 0x10000 + 24575, 8191});
	// A spare from an earlier call may still be waiting: use it up.
	float first = grandom();
	// No draw so far means the first call returned a spare left by earlier code. The next call
	// then has to draw, and its result is the one to check.
	if (scriptCalls == 0) {
		first = grandom();
	}
	// Two pairs were drawn: the first gives u = v = 1 and s = 2 and is thrown away, the second is
	// accepted with s near 0.5.
	EXPECT_EQ(scriptCalls, 4);
	const float u = 2.0f * 24575 / 32767.0f - 1.0f;
	const float v = 2.0f * 8191 / 32767.0f - 1.0f;
	const float s = u * u + v * v;
	// With s near 0.5 the factor f is about 1.665, so the pair yields roughly 0.83 and then -0.83.
	const float f = std::sqrt(-2.0f * std::log(s) / s);
	EXPECT_FLOAT_EQ(first, u * f);
	EXPECT_FLOAT_EQ(grandom(), v * f);
	EXPECT_EQ(scriptCalls, 4);  // the second value came without a draw
}

TEST_F(ScriptedRandom, ErandomSkipsZeroDraws)
{
	Use({0, 0x8000, 16383});  // 0 and 0x8000 both mask to 0
	// The logarithm of 0 is infinite, which is why zero draws have to be skipped. 16383 / 32767 is
	// just under a half, so the result is about 2 x 0.693 = 1.386.
	EXPECT_FLOAT_EQ(erandom(2.0f), -2.0f * std::log(16383 / 32767.0f));
	EXPECT_EQ(scriptCalls, 3);
}

TEST(QMathClamp, CharAndShortLimits)
{
	// 128 and -129 lie one step outside the char range but well inside the short range, so they
	// tell the two limits apart. The int extremes show that clamping does not overflow.
	const struct {
		int in;
		int c;
		int s;
	} cases[] = {{0, 0, 0}, {127, 127, 127}, {128, 127, 128}, {-129, -128, -129}, {40000, 127, 32767},
	             {-40000, -128, -32768}, {INT_MIN, -128, -32768}, {INT_MAX, 127, 32767}};
	for (const auto &c : cases) {
		EXPECT_EQ(ClampChar(c.in), c.c) << c.in;
		EXPECT_EQ(ClampShort(c.in), c.s) << c.in;
	}
}

// ------------------------------------------------------- directions, colours

TEST(QMathDirections, TableEndsAreFixed)
{
	const struct {
		int index;
		float x, y, z;
	} pinned[] = {
	    {0, -0.525731f, 0.0f, 0.850651f},     {1, -0.442863f, 0.238856f, 0.864188f},
	    {2, -0.295242f, 0.0f, 0.955423f},     {3, -0.309017f, 0.5f, 0.809017f},
	    {4, -0.16246f, 0.262866f, 0.951056f}, {5, 0.0f, 0.0f, 1.0f},
	    {161, -0.688191f, -0.587785f, -0.425325f},
	};
	// The comparison is exact, so even a last-digit change to one of these entries fails. Index
	// 161 is the last entry; 162 is already out of range.
	for (const auto &p : pinned) {
		vec3_t dir;
		ByteToDir(p.index, dir);
		EXPECT_EQ(dir[0], p.x) << p.index;
		EXPECT_EQ(dir[1], p.y) << p.index;
		EXPECT_EQ(dir[2], p.z) << p.index;
	}
}

TEST(QMathDirections, EveryEntryIsAUnitVectorThatCodesToItself)
{
	// The round trip also proves that no two entries are the same, since a duplicate would come
	// back under one index for both.
	for (int i = 0; i < NUMVERTEXNORMALS; i++) {
		vec3_t dir;
		ByteToDir(i, dir);
		EXPECT_NEAR(VectorLength(dir), 1.0f, 2e-6f) << i;
		EXPECT_EQ(DirToByte(dir), i);
	}
}

TEST(QMathDirections, EdgeCases)
{
	const vec3_t up = {0, 0, 1};
	const vec3_t zero = {0, 0, 0};
	const vec3_t nearlyUp = {0.01f, 0.02f, 1};
	EXPECT_EQ(DirToByte(up), 5);
	EXPECT_EQ(DirToByte(nearlyUp), 5);
	EXPECT_EQ(DirToByte(zero), 0);
	EXPECT_EQ(DirToByte(nullptr), 0);

	// The output is filled with 9 beforehand, so a bad index has to write zeros actively; leaving
	// the vector alone would fail.
	for (int b : {162, 255, -1, INT_MAX}) {
		vec3_t dir = {9, 9, 9};
		ByteToDir(b, dir);
		ExpectVec(dir, 0, 0, 0, 0);
	}
}

TEST(QMathDirections, NormalToLatLong)
{
	// Latitude is in the low byte and longitude in the high byte, with 255 units to a full turn:
	// 90 degrees is 63.75 and truncates to 63. For {0, 0.6, 0.8} the latitude is 36.87 degrees, or
	// 26.1 units, giving 26. The vertical vectors have fixed codes: half a turn would truncate to
	// 127, yet straight down is 128, and the zero vector shares that code.
	const struct {
		vec3_t n;
		unsigned expected;
	} cases[] = {
	    {{0, 0, 1}, 0},
	    {{0, 0, -1}, 128},
	    {{0, 0, 0}, 128},
	    {{1, 0, 0}, 63},                   // latitude a quarter turn, longitude 0
	    {{0, 1, 0}, (63u << 8) | 63},      // longitude a quarter turn
	    {{0, -1, 0}, (193u << 8) | 63},    // (int)-63.75 is -63, masked
	    {{0, 0.6f, 0.8f}, (63u << 8) | 26},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(NormalToLatLong(c.n), c.expected) << c.n[0] << " " << c.n[1] << " " << c.n[2];
	}
}

TEST(QMathColours, BytesAndNormalisation)
{
	// Red sits in the lowest byte. Components are scaled by 255 and truncated, so 0.5 becomes
	// 127.5 and then 127.
	EXPECT_EQ(ColorBytes3(1, 0.5f, 0), 255u | (127u << 8));
	EXPECT_EQ(ColorBytes4(0, 0, 1, 1), (255u << 16) | (255u << 24));
	EXPECT_EQ(ColorBytes3(2, 0, 0), 254u);  // 510, masked to 8 bits
	EXPECT_EQ(ColorBytes3(1e30f, 0, 0), 0u);

	const vec3_t in = {2, 4, 1};
	vec3_t out;
	// The largest component is returned and divides all three: 2/4, 4/4 and 1/4. These are exact
	// in binary, hence the tolerance of 0.
	EXPECT_EQ(NormalizeColor(in, out), 4.0f);
	ExpectVec(out, 0.5f, 1, 0.25f, 0);
	const vec3_t black = {0, 0, 0};
	// Black has no largest component to divide by. The output still holds the previous colour
	// here, so the zeros must really be written.
	EXPECT_EQ(NormalizeColor(black, out), 0.0f);
	ExpectVec(out, 0, 0, 0, 0);
}

// ---------------------------------------------------------------- vectors

TEST(QMathVectors, NormaliseKeepsZeroAndReturnsLength)
{
	vec3_t v = {3, 0, 4};
	EXPECT_FLOAT_EQ(VectorNormalize(v), 5);
	ExpectVec(v, 0.6f, 0, 0.8f);
	vec3_t zero = {0, 0, 0};
	// A length of 0 must not be divided by; the result would be NaN, which fails the comparison
	// below.
	EXPECT_EQ(VectorNormalize(zero), 0);
	ExpectVec(zero, 0, 0, 0, 0);

	const vec3_t in = {0, -2, 0};
	vec3_t out = {1, 1, 1};
	EXPECT_FLOAT_EQ(VectorNormalize2(in, out), 2);
	ExpectVec(out, 0, -1, 0);
	EXPECT_EQ(VectorNormalize2(vec3_origin, out), 0);
	ExpectVec(out, 0, 0, 0, 0);

	// The fast version is approximate, hence a tolerance far wider than the one used for
	// VectorNormalize.
	vec3_t fast = {0, 0, 10};
	VectorNormalizeFast(fast);
	EXPECT_NEAR(fast[2], 1.0f, 0.002f);
}

TEST(QMathVectors, BitLevelHelpers)
{
	for (float x : {0.25f, 1.0f, 4.0f, 100.0f, 12345.0f}) {
		// Multiplying by the true root turns the error into a relative one, so one limit of 0.2
		// percent fits both 0.25 and 12345.
		EXPECT_NEAR(Q_rsqrt(x) * std::sqrt(x), 1.0f, 0.002f) << x;
	}
	EXPECT_EQ(Q_fabs(-2.5f), 2.5f);
	// -0.0 compares equal to 0.0, so an equality check could not show whether the sign bit was
	// cleared.
	EXPECT_FALSE(std::signbit(Q_fabs(-0.0f)));

	// The result is rounded down: 1023 gives 9 and 1024 gives 10. Zero and negative input give 0
	// rather than an error.
	const struct {
		int in, out;
	} logs[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {1023, 9}, {1024, 10}, {INT_MAX, 30}, {-8, 0}};
	for (const auto &c : logs) {
		EXPECT_EQ(Q_log2(c.in), c.out) << c.in;
	}
}

TEST(QMathVectors, SmallOperations)
{
	// The points differ by 3, 4 and 0, so the distance is 5. The dot product 4 + 12 + 9 is 25 as
	// well, but that is a coincidence with the squared distance.
	const vec3_t a = {1, 2, 3}, b = {4, 6, 3};
	EXPECT_TRUE(VectorCompare(a, a));
	EXPECT_FALSE(VectorCompare(a, b));
	EXPECT_FLOAT_EQ(Distance(a, b), 5);
	EXPECT_FLOAT_EQ(DistanceSquared(a, b), 25);
	EXPECT_FLOAT_EQ(_DotProduct(a, b), 25);

	vec3_t c = {1, 0, 0};
	const vec3_t y = {0, 1, 0};
	CrossProduct(c, y, c);  // the output may be an input
	ExpectVec(c, 0, 0, 1, 0);

	vec3_t out;
	_VectorMA(a, 2, b, out);
	ExpectVec(out, 9, 14, 9, 0);
	_VectorSubtract(b, a, out);
	ExpectVec(out, 3, 4, 0, 0);
	VectorInverse(out);
	ExpectVec(out, -3, -4, 0, 0);

	const vec4_t q = {1, -2, 3, -4};
	vec4_t q2;
	Vector4Scale(q, 0.5f, q2);
	EXPECT_EQ(q2[3], -2.0f);
}

TEST(QMathVectors, PerpendicularsAndRotations)
{
	const vec3_t dirs[] = {{0, 0, 1}, {1, 0, 0}, {0.6f, 0.8f, 0}, {0.48f, 0.6f, 0.64f}, {-1, 0, 0}};
	for (const auto &d : dirs) {
		vec3_t p, right, up;
		PerpendicularVector(p, d);
		EXPECT_NEAR(DotProduct(p, d), 0, 1e-6f);
		EXPECT_NEAR(VectorLength(p), 1, 1e-6f);
		MakeNormalVectors(d, right, up);
		EXPECT_NEAR(DotProduct(right, d), 0, 1e-6f);
		EXPECT_NEAR(DotProduct(up, d), 0, 1e-6f);
		EXPECT_NEAR(DotProduct(up, right), 0, 1e-6f);
		EXPECT_NEAR(VectorLength(right), 1, 1e-6f);
	}
	// The smallest component picks the axis; ties keep the first.
	vec3_t p;
	const vec3_t up = {0, 0, 1};
	// The x and y components are both 0 here, so x wins the tie, and the x axis is already
	// perpendicular to up.
	PerpendicularVector(p, up);
	ExpectVec(p, 1, 0, 0, 0);

	// Counter-clockwise seen from the tip of the axis.
	const vec3_t x = {1, 0, 0};
	vec3_t r;
	RotatePointAroundVector(r, up, x, 90);
	ExpectVec(r, 0, 1, 0);
	RotatePointAroundVector(r, x, up, 90);
	ExpectVec(r, 0, -1, 0);

	// Only the first row is input; the call fills in the other two, the third being the first
	// crossed with the second.
	vec3_t axis[3] = {{0, 0, 1}, {}, {}};
	RotateAroundDirection(axis, 0);
	ExpectVec(axis[1], 1, 0, 0);
	ExpectVec(axis[2], 0, 1, 0);
	RotateAroundDirection(axis, 90);
	ExpectVec(axis[1], 0, 1, 0);
	ExpectVec(axis[2], -1, 0, 0);

	vec3_t projected;
	const vec3_t point = {1, 2, 3};
	// The normal need not be of unit length: the dot product 6 over the squared length 4 is 1.5,
	// and 1.5 normals take exactly 3 off z.
	const vec3_t normal = {0, 0, 2};
	ProjectPointOnPlane(projected, point, normal);
	ExpectVec(projected, 1, 2, 0);
	ProjectPointOnPlane(projected, point, vec3_origin);  // no plane: unchanged
	ExpectVec(projected, 1, 2, 3, 0);
}

// ---------------------------------------------------------------- angles

TEST(QMathAngles, Normalisation)
{
	// An angle becomes a whole number of steps of 360 / 65536, about 0.0055 degrees. -0.01 is
	// -1.82 steps, cut to -1 and wrapped to 65535, so it lands just under 360; -0.001 is less than
	// one step and becomes 0. In the signed form both 180 and -180 come out as 180.
	const struct {
		float in, n360, n180;
	} cases[] = {
	    {-90, 270, -90}, {270, 270, -90}, {0, 0, 0}, {360, 0, 0}, {765, 45, 45}, {180, 180, 180}, {-180, 180, 180},
	    {-0.01f, 360 - 360.0f / 65536, -360.0f / 65536},  // truncated toward zero, then wrapped
	    {-0.001f, 0, 0},
	};
	for (const auto &c : cases) {
		EXPECT_NEAR(AngleNormalize360(c.in), c.n360, 1e-3f) << c.in;
		EXPECT_NEAR(AngleMod(c.in), c.n360, 1e-3f) << c.in;
		EXPECT_NEAR(anglemod(c.in), c.n360, 1e-3f) << c.in;
		EXPECT_NEAR(AngleNormalize180(c.in), c.n180, 1e-3f) << c.in;
		EXPECT_NEAR(angledist(c.in), c.n180, 1e-3f) << c.in;
	}
	// Results are quantised to 16 bits.
	EXPECT_EQ(AngleMod(1.0f / 1024), 0.0f);
	// Far-off and non-finite angles stay defined and inside the range.
	for (float a : {1e30f, -1e30f, INFINITY, NAN}) {
		const float m = AngleMod(a);
		// NaN fails both comparisons, so this also rejects a NaN result.
		EXPECT_TRUE(m >= 0 && m < 360) << a;
	}
	EXPECT_NEAR(AngleDelta(10, 350), 20, 1e-3f);
	vec3_t d;
	const vec3_t a1 = {10, 0, 270}, a2 = {350, 90, 0};
	AnglesDelta(a1, a2, d);
	ExpectVec(d, 20, -90, -90, 1e-3f);
}

TEST(QMathAngles, SubtractAndLerp)
{
	// Whole turns are taken off until the difference lies within -180 to 180, both ends included:
	// 1000 becomes -80, 540 stops at 180, and -180 stays as it is, unlike in AngleNormalize180.
	const struct {
		float a, b, out;
	} subs[] = {{350, 10, -20}, {10, 350, 20}, {180, 0, 180}, {-180, 0, -180}, {540, 0, 180}, {1000, 0, -80}};
	for (const auto &c : subs) {
		EXPECT_FLOAT_EQ(AngleSubtract(c.a, c.b), c.out) << c.a << " - " << c.b;
	}
	for (float a : {1e30f, -1e30f, INFINITY, NAN}) {
		// Taking 360 from 1e30 leaves the float unchanged, so plain repeated subtraction would
		// loop for ever. The check below is worded so that a NaN result passes.
		const float s = AngleSubtract(a, 0);  // must return, not spin
		EXPECT_FALSE(s > 180 || s < -180) << a;
	}
	vec3_t out;
	const vec3_t v1 = {350, 10, 0}, v2 = {10, 350, 0};
	AnglesSubtract(v1, v2, out);
	ExpectVec(out, -20, 20, 0, 0);

	// The target is moved by a turn, but the result is not wrapped: 10 becomes 370, and halfway
	// from 350 is 360 rather than 0. The other way round, 350 becomes -10 and the middle is 0.
	EXPECT_FLOAT_EQ(LerpAngle(350, 10, 0.5f), 360);
	EXPECT_FLOAT_EQ(LerpAngle(10, 350, 0.5f), 0);
	EXPECT_FLOAT_EQ(LerpAngle(10, 20, 0.5f), 15);
	// The wrap is judged against the current angle, not the start.
	EXPECT_FLOAT_EQ(LerpAngleFromCurrent(100, 10, 350, 0.5f), 235);
	// Seen from 100, the target 10 is 90 away and stays put, so halfway is 55. Seen from 350 it
	// was 340 away and became 370, which gave 235 above.
	EXPECT_FLOAT_EQ(LerpAngleFromCurrent(100, 10, 100, 0.5f), 55);
}

TEST(QMathAngles, AngleVectorsAxes)
{
	vec3_t axis[3];
	const vec3_t yaw90 = {0, 90, 0};
	AnglesToAxis(yaw90, axis);
	ExpectVec(axis[0], 0, 1, 0);
	ExpectVec(axis[1], -1, 0, 0);  // the second axis points left
	ExpectVec(axis[2], 0, 0, 1);

	const vec3_t pitchDown = {90, 0, 0};
	vec3_t forward, up;
	AngleVectors(pitchDown, forward, nullptr, up);  // outputs may be skipped
	ExpectVec(forward, 0, 0, -1);
	ExpectVec(up, 1, 0, 0);

	const vec3_t roll90 = {0, 0, 90};
	AnglesToAxis(roll90, axis);
	ExpectVec(axis[1], 0, 0, 1);
	ExpectVec(axis[2], 0, -1, 0);

	// Every set of angles gives a right-handed orthonormal frame.
	const vec3_t odd = {-30, 123, 47};
	AnglesToAxis(odd, axis);
	vec3_t cross;
	// A mirrored frame would give the third axis negated, so this checks the handedness as well as
	// the right angles.
	CrossProduct(axis[0], axis[1], cross);
	ExpectVec(cross, axis[2][0], axis[2][1], axis[2][2]);
}

TEST(QMathAngles, VectorsToAngles)
{
	// Pitch runs from 0 down to -360 and is negative for looking up, so 45 degrees down is -315
	// and straight down is -270. The zero vector takes the same path as straight down. Yaw runs
	// from 0 to 360 and is 0 for vertical vectors.
	const struct {
		vec3_t v;
		float pitch, yaw;
	} cases[] = {
	    {{1, 0, 0}, 0, 0},     {{0, 1, 0}, 0, 90},     {{0, -1, 0}, 0, 270},  {{-1, 0, 0}, 0, 180},
	    {{0, 0, 1}, -90, 0},   {{0, 0, -1}, -270, 0},  {{1, 0, 1}, -45, 0},   {{1, 0, -1}, -315, 0},
	    {{1, -1, 0}, 0, 315},  {{0, 0, 0}, -270, 0},
	};
	for (const auto &c : cases) {
		vec3_t angles;
		vectoangles(c.v, angles);
		EXPECT_NEAR(angles[PITCH], c.pitch, 1e-4f) << c.v[0] << " " << c.v[1] << " " << c.v[2];
		EXPECT_NEAR(angles[YAW], c.yaw, 1e-4f) << c.v[0] << " " << c.v[1] << " " << c.v[2];
		EXPECT_EQ(angles[ROLL], 0);
		EXPECT_NEAR(vectoyaw(c.v), c.yaw, 1e-4f);
	}
	// The angles point back along the vector, the vertical ones included.
	const vec3_t dirs[] = {{0, 0, 1}, {0, 0, -1}, {0.3f, -0.4f, 0.5f}, {-2, 1, -3}};
	for (const auto &d : dirs) {
		vec3_t angles, forward, n;
		vectoangles(d, angles);
		AngleVectors(angles, forward, nullptr, nullptr);
		// AngleVectors returns unit vectors, so the input must be normalised before the two can be
		// compared.
		VectorNormalize2(d, n);
		ExpectVec(forward, n[0], n[1], n[2]);
	}
}

TEST(QMathAngles, MatrixToEulerInvertsAnglesToAxis)
{
	// Each pitch is inside 90 degrees either way and each yaw and roll inside 180. Within those
	// limits a frame has one set of angles, so the input itself must come back.
	const vec3_t cases[] = {{0, 0, 0}, {30, 45, 60}, {-80, -170, 10}, {10, 90, -120}, {89, 5, 5}};
	for (const auto &a : cases) {
		mat3_t m;
		vec3_t back;
		AnglesToAxis(a, m);
		MatrixToEulerAngles(m, back);
		ExpectVec(back, a[0], a[1], a[2], 2e-3f);
	}
	// Straight down, yaw and roll fold into the yaw.
	const vec3_t down = {90, 30, 0};
	mat3_t m;
	vec3_t back;
	AnglesToAxis(down, m);
	MatrixToEulerAngles(m, back);
	EXPECT_NEAR(back[PITCH], 90, 1e-3f);
	EXPECT_EQ(back[ROLL], 0);
}

// ---------------------------------------------------------- planes, bounds

TEST(QMathPlanes, FromPointsTypesAndSignbits)
{
	vec4_t plane;
	const vec3_t a = {0, 0, 5}, b = {1, 0, 5}, c = {0, 1, 5};
	// The edges are (0, 1, 0) and (1, 0, 0), whose cross product points down; the distance is that
	// normal dotted with a, or -5. Swapping b and c would flip the plane.
	ASSERT_TRUE(PlaneFromPoints(plane, a, b, c));
	ExpectVec(plane, 0, 0, -1, 0);  // (c - a) x (b - a)
	EXPECT_EQ(plane[3], -5.0f);
	const vec3_t line = {2, 0, 5};
	// All three points lie on one line, so the cross product is zero and there is no plane to
	// return.
	EXPECT_FALSE(PlaneFromPoints(plane, a, b, line));

	// Bit 0 stands for a negative x, bit 1 for y and bit 2 for z, so {-0.6, -0.8, 0} gives 1 + 2 =
	// 3. Negative zero does not count as negative. A normal along a negative axis is not axial.
	const struct {
		vec3_t n;
		int type, signbits;
	} cases[] = {
	    {{1, 0, 0}, PLANE_X, 0},          {{0, 1, 0}, PLANE_Y, 0},         {{0, 0, 1}, PLANE_Z, 0},
	    {{-1, 0, 0}, PLANE_NON_AXIAL, 1}, {{0, -1, 0}, PLANE_NON_AXIAL, 2}, {{0.6f, 0, -0.8f}, PLANE_NON_AXIAL, 4},
	    {{-0.6f, -0.8f, 0}, PLANE_NON_AXIAL, 3}, {{-0.0f, 0, 1}, PLANE_Z, 0},
	};
	for (const auto &c : cases) {
		plane_t p = {};
		VectorCopy(c.n, p.normal);
		SetPlaneSignbits(&p);
		EXPECT_EQ(PlaneTypeForNormal(c.n), c.type);
		EXPECT_EQ(p.signbits, c.signbits);
	}
}

TEST(QMathPlanes, BoxOnPlaneSide)
{
	const vec3_t mins = {-1, -1, -1}, maxs = {1, 1, 1};
	// 1 means in front, 2 behind and 3 crossing. Along {0.6, 0.8, 0} the box reaches 0.6 + 0.8 =
	// 1.4 from the centre, so a distance of 1.5 leaves it behind, 1.3 cuts it and -1.41 leaves it
	// in front.
	const struct {
		vec3_t normal;
		float dist;
		int expected;
	} cases[] = {
	    {{1, 0, 0}, -1, 1},  // touching with the minimum face: in front
	    {{1, 0, 0}, -2, 1},
	    {{1, 0, 0}, 1, 2},   // touching with the maximum face: behind
	    {{1, 0, 0}, 0, 3},
	    {{0, 0, 1}, 5, 2},
	    {{-1, 0, 0}, 0, 3},  // type from the normal: not axial
	    {{-1, 0, 0}, -1, 1},
	    {{-1, 0, 0}, 2, 2},
	    {{0.6f, 0.8f, 0}, 1.5f, 2},
	    {{0.6f, 0.8f, 0}, 1.3f, 3},
	    {{0.6f, 0.8f, 0}, -1.41f, 1},
	    {{0.6f, 0.8f, 0}, 0, 3},
	    {{-0.6f, 0, -0.8f}, -1.41f, 1},
	    {{-0.6f, 0, -0.8f}, 1.41f, 2},
	};
	for (const auto &c : cases) {
		plane_t p = {};
		VectorCopy(c.normal, p.normal);
		p.dist = c.dist;
		p.type = (byte)PlaneTypeForNormal(c.normal);
		// BoxOnPlaneSide relies on type and signbits stored in the plane, so both must be set from
		// the normal before the call.
		SetPlaneSignbits(&p);
		EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &p), c.expected) << c.normal[0] << " " << c.normal[1] << " " << c.dist;
		// Axial planes are left out because the two functions differ when faces touch: against x =
		// 1 this box gives 2 in one and 3 in the other.
		if (p.type == PLANE_NON_AXIAL) {
			const vec4_t p4 = {c.normal[0], c.normal[1], c.normal[2], c.dist};
			EXPECT_EQ(BoxOnPlaneSide2(mins, maxs, p4), c.expected);
		}
	}

	// Sign bits past 7 count both distances as 0.
	plane_t bad = {{0.6f, 0.8f, 0}, 0.5f, PLANE_NON_AXIAL, 9, {}};
	EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &bad), 2);
	// With both distances at 0, a dist of 0.5 put the box behind. At 0 the box counts as in front,
	// because equality satisfies the front test but not the one for behind.
	bad.dist = 0;
	EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &bad), 1);

	// Without the axial shortcut a box touching with its maximum face counts
	// as crossing.
	const vec4_t axial = {1, 0, 0, 1};
	EXPECT_EQ(BoxOnPlaneSide2(mins, maxs, axial), 3);
}

TEST(QMathBounds, ClearAddRadiusRotate)
{
	vec3_t mins, maxs;
	// Cleared bounds cannot simply be zeros: the origin would then stay inside, and the point {5,
	// -2, 7} would give mins of {0, -2, 0}.
	ClearBounds(mins, maxs);
	EXPECT_TRUE(BoundsClear(mins, maxs));
	const vec3_t p = {5, -2, 7};
	AddPointToBounds(p, mins, maxs);  // the first point is both corners
	ExpectVec(mins, 5, -2, 7, 0);
	ExpectVec(maxs, 5, -2, 7, 0);
	EXPECT_FALSE(BoundsClear(mins, maxs));
	const vec3_t q = {-1, 3, 7};
	AddPointToBounds(q, mins, maxs);
	ExpectVec(mins, -1, -2, 7, 0);
	ExpectVec(maxs, 5, 3, 7, 0);

	const vec3_t rmins = {-3, -1, 0}, rmaxs = {1, 4, 2};
	// Each axis contributes its larger absolute value, here 3, 4 and 2, so the radius is the root
	// of 9 + 16 + 4.
	EXPECT_FLOAT_EQ(RadiusFromBounds(rmins, rmaxs), std::sqrt(29.0f));

	vec3_t bmins = {0, 0, 0}, bmaxs = {2, 1, 1};
	const vec3_t yaw90 = {0, 90, 0};
	// The box is replaced in place. Turning just the two corners would give (0, 0, 0) and (-1, 2,
	// 1), which are out of order in x; the result has to be sorted per axis.
	CalculateRotatedBounds(yaw90, bmins, bmaxs);
	ExpectVec(bmins, -1, 0, 0);
	ExpectVec(bmaxs, 0, 2, 1);

	vec3_t cmins = {0, 0, 0}, cmaxs = {2, 1, 1};
	CalculateRotatedBounds2(axisDefault, cmins, cmaxs);
	ExpectVec(cmins, 0, 0, 0, 0);
	ExpectVec(cmaxs, 2, 1, 1, 0);
}

TEST(QMathBounds, PackedBoxes)
{
	// From the low end: 9 bits for maxs x, 8 for maxs y, 5 for mins z plus 16, and 9 for maxs z,
	// 31 bits in all. Each field is truncated and clamped: a mins z of -24 is stored as 0 and 100
	// as 31. NaN ends up as 0.
	const struct {
		vec3_t mins, maxs;
		int packed;
	} cases[] = {
	    {{-16, -16, -24}, {16, 16, 32}, 16 + (16 << 9) + (0 << 17) + (32 << 22)},
	    {{-15, -15, 0}, {15.9f, 15.9f, 56.5f}, 15 + (15 << 9) + (16 << 17) + (56 << 22)},
	    {{0, 0, 100}, {1000, 300, 1000}, 511 + (255 << 9) + (31 << 17) + (511 << 22)},
	    {{0, 0, 0}, {-5, -5, -5}, 16 << 17},
	    {{0, 0, NAN}, {NAN, 1e30f, -1e30f}, 255 << 9},
	};
	for (const auto &c : cases) {
		const int packed = BoundingBoxToInteger(c.mins, c.maxs);
		EXPECT_EQ(packed, c.packed);
		EXPECT_GE(packed, 0);  // bit 31 is never set
	}
	vec3_t mins, maxs;
	// Packing loses detail: the lower z comes back as -16 instead of -24, and the lower x and y
	// are the upper ones negated.
	IntegerToBoundingBox(cases[0].packed, mins, maxs);
	ExpectVec(mins, -16, -16, -16, 0);
	ExpectVec(maxs, 16, 16, 32, 0);
	IntegerToBoundingBox(-1, mins, maxs);  // every field at its limit
	ExpectVec(mins, -511, -255, 15, 0);
	ExpectVec(maxs, 511, 255, 511, 0);
}

// -------------------------------------------------------------- matrices

TEST(QMathMatrices, ProductsTransposesAndTransforms)
{
	mat3_t a, b, prod, t, id;
	const vec3_t angA = {10, 20, 30}, angB = {-40, 50, 60};
	AnglesToAxis(angA, a);
	AnglesToAxis(angB, b);

	// A rotation's transpose is its inverse; the output may be an input.
	TransposeMatrix(a, t);
	MatrixMultiply(a, t, id);
	ExpectMatNear(id, axisDefault);
	MatrixMultiply(a, b, prod);
	R_ConcatRotations(a, b, t);
	ExpectMatNear(prod, t, 0);
	mat3_t inPlace;
	// The product is formed in a copy because a itself is still needed by the checks that follow.
	memcpy(inPlace, a, sizeof(a));
	MatrixMultiply(inPlace, b, inPlace);
	ExpectMatNear(inPlace, prod, 0);
	EXPECT_NEAR(prod[0][0], a[0][0] * b[0][0] + a[0][1] * b[1][0] + a[0][2] * b[2][0], 1e-6f);

	// VectorRotate goes into the frame, MatrixTransformVector back out.
	const vec3_t v = {1, 2, 3};
	// Going in takes the dot product with each row; coming out adds up the rows weighted by the
	// local components. For a rotation the two undo each other.
	vec3_t local, world;
	VectorRotate(v, a, local);
	EXPECT_NEAR(local[0], DotProduct(v, a[0]), 1e-6f);
	MatrixTransformVector(local, a, world);
	ExpectVec(world, 1, 2, 3);

	// Column-major 4 x 4: translation in elements 12 to 14.
	float m4[16] = {};
	m4[0] = 1;
	m4[6] = 1;   // z takes y
	m4[9] = -1;  // y takes -z
	m4[15] = 1;
	m4[12] = 10;
	m4[13] = 20;
	m4[14] = 30;
	vec3_t out;
	// With v = (1, 2, 3): x is 1 + 10, y is -3 + 20 and z is 2 + 30.
	Matrix4TransformVector(v, m4, out);
	ExpectVec(out, 11, 17, 32, 0);

	const float t1[3][4] = {{0, -1, 0, 5}, {1, 0, 0, 6}, {0, 0, 1, 7}};
	const float t2[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
	float t3[3][4];
	// The second transform is applied first: t1 turns its offset (1, 2, 3) into (-2, 1, 3) and
	// then adds (5, 6, 7).
	R_ConcatTransforms(t1, t2, t3);
	EXPECT_EQ(t3[0][3], 5 - 2.0f);
	EXPECT_EQ(t3[1][3], 6 + 1.0f);
	EXPECT_EQ(t3[2][3], 7 + 3.0f);
	EXPECT_EQ(t3[0][1], -1.0f);
}

TEST(QMathMatrices, AccumulateAndOrthoNormalize)
{
	mat3_t parent, child, outAxis, expected;
	const vec3_t pa = {0, 90, 0}, ca = {10, 0, 0};
	AnglesToAxis(pa, parent);
	AnglesToAxis(ca, child);
	const vec3_t parentPos = {100, 0, 0}, pos = {1, 0, 0};
	vec3_t outPos, onlyPos;
	// The child's axes multiply from the left. Positions go the other way from
	// MatrixTransformVector, which would place this one at 100, 1, 0.
	AccumulateTransform(outPos, outAxis, pos, child, parentPos, parent);
	MatrixMultiply(child, parent, expected);
	ExpectMatNear(outAxis, expected, 0);
	ExpectVec(outPos, 100, -1, 0);  // pos dotted with each parent row
	AccumulatePosition(onlyPos, pos, parentPos, parent);
	ExpectVec(onlyPos, outPos[0], outPos[1], outPos[2], 0);

	mat3_t skew = {{2, 0, 0}, {0.1f, 3, 0}, {0, 0, 9}};
	// The first row keeps its direction and is only scaled to length 1; the second then loses the
	// part that leans towards it.
	OrthoNormalize(skew);
	mat3_t tr, id;
	TransposeMatrix(skew, tr);
	MatrixMultiply(skew, tr, id);
	ExpectMatNear(id, axisDefault);
	ExpectVec(skew[0], 1, 0, 0);

	vec3_t cleared[3] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
	AxisClear(cleared);
	vec3_t copy[3];
	AxisCopy(cleared, copy);
	ExpectMatNear(copy, axisDefault, 0);
}

// ------------------------------------------------------------ quaternions

TEST(QMathQuaternions, EulerQuatMatrixAgree)
{
	// Angles chosen to reach every branch of MatToQuat.
	const vec3_t cases[] = {{0, 0, 0}, {30, 45, 60}, {0, 180, 0}, {0, 0, 180}, {180, 0, 0}, {-70, 200, -100}};
	for (const auto &a : cases) {
		quat_t q;
		mat3_t fromQuat, fromAngles;
		EulerToQuat(a, q);
		EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1, 1e-5f);
		// The comparison is made on matrices because a quaternion and its negative describe the
		// same rotation.
		QuatToMat(q, fromQuat);
		AnglesToAxis(a, fromAngles);
		ExpectMatNear(fromQuat, fromAngles);
	}
	quat_t id;
	EulerToQuat(vec3_origin, id);
	EXPECT_EQ(id[0], 0);
	// In a quat_t the scalar part comes last, so the identity is 0, 0, 0, 1.
	EXPECT_EQ(id[3], 1);

	quat_t q = {0, 0, 3, 4};
	EXPECT_FLOAT_EQ(NormalizeQuat(q), 5);
	EXPECT_FLOAT_EQ(q[3], 0.8f);
	// A zero quaternion stays zero; it is not turned into the identity.
	quat_t zero = {0, 0, 0, 0};
	EXPECT_EQ(NormalizeQuat(zero), 0);
	EXPECT_EQ(zero[3], 0);
}

// These arrays hold the scalar in element 0, while a quat_t keeps it in element 3, so a quat_t
// cannot be passed here without reordering. The products i x j = k and j x i = -k pin down the
// order of the operands.
TEST(QMathQuaternions, MultQuatIsScalarFirst)
{
	const float one[4] = {1, 0, 0, 0}, i[4] = {0, 1, 0, 0}, j[4] = {0, 0, 1, 0}, k[4] = {0, 0, 0, 1};
	const float q[4] = {0.5f, -1, 2, 3};
	float out[4];
	MultQuat(i, j, out);
	EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(k, k + 4));
	MultQuat(j, i, out);
	EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0, -1}));
	MultQuat(i, i, out);
	EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{-1, 0, 0, 0}));
	MultQuat(one, q, out);
	EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(q, q + 4));
	float inPlace[4] = {0, 1, 0, 0};
	MultQuat(inPlace, j, inPlace);
	EXPECT_EQ(inPlace[3], 1.0f);
}

TEST(QMathQuaternions, Slerp)
{
	const quat_t from = {0, 0, 0, 1};
	const float h = std::sqrt(0.5f);
	// A quaternion holds the half angle: 90 degrees gives the sine and cosine of 45, both the root
	// of 0.5. Halfway is a turn of 45 degrees, hence pi / 8 below.
	const quat_t to = {0, 0, h, h};  // 90 degrees about z
	quat_t out;
	SlerpQuaternion(from, to, 0, out);
	ExpectVec(out, 0, 0, 0);
	EXPECT_NEAR(out[3], 1, 1e-6f);
	SlerpQuaternion(from, to, 1, out);
	EXPECT_NEAR(out[2], h, 1e-6f);
	SlerpQuaternion(from, to, 0.5f, out);
	EXPECT_NEAR(out[2], std::sin(M_PI / 8), 1e-6f);
	EXPECT_NEAR(out[3], std::cos(M_PI / 8), 1e-6f);

	// The other hemisphere's copy of the target takes the short way round.
	const quat_t negTo = {0, 0, -h, -h};
	// The dot product of the two is negative, so one has to be negated first; otherwise the path
	// would take the long way round.
	SlerpQuaternion(from, negTo, 0.5f, out);
	EXPECT_NEAR(out[2], std::sin(M_PI / 8), 1e-6f);

	// Identical inputs give the target; nearly equal ones blend linearly.
	SlerpQuaternion(to, to, 0.3f, out);
	EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(to, to + 4));
	const quat_t a = {0, 0, 0, 1}, b = {0, 0, 0.0005f, 1};
	SlerpQuaternion(a, b, 0.25f, out);
	EXPECT_FLOAT_EQ(out[2], 0.25f * 0.0005f);
	EXPECT_FLOAT_EQ(out[3], 1);

	quat_t r;
	const vec3_t zAxis = {0, 0, 1};
	RotateAxis(zAxis, 90, r);
	EXPECT_NEAR(r[2], h, 1e-6f);
	EXPECT_NEAR(r[3], h, 1e-6f);
}

// ------------------------------------------------------------------ noise

TEST_F(ScriptedRandom, NoiseIsSmoothGradientNoise)
{
	// The tables are built on the first noise call, whatever the source.
	Use({12345, 777, 31, 4099, 250, 1000});
	// Gradient noise multiplies each gradient by the distance to its lattice point, so it is 0
	// there whatever the tables hold. The check therefore works even if another test built them.
	for (float x : {0.0f, 1.0f, 7.0f, -3.0f}) {
		EXPECT_EQ(noise1(x), 0.0f) << "lattice point " << x;  // zero on the lattice
	}
	const float lattice[3] = {2, 5, -1};
	EXPECT_EQ(noise3(lattice), 0.0f);
	for (int i = 0; i < 200; i++) {
		const float v[3] = {i * 0.173f, i * 0.311f - 10, i * 0.057f};
		const float n3 = noise3(v);
		const float n2 = noise2(v);
		EXPECT_TRUE(std::isfinite(n3) && std::fabs(n3) < 1.5f);
		EXPECT_TRUE(std::isfinite(n2) && std::fabs(n2) < 1.5f);
		// The second argument picks how many coordinates are used; 0 is not a valid count and
		// gives 0.
		EXPECT_EQ(noise(v, 3), n3);
		EXPECT_EQ(noise(v, 2), n2);
		EXPECT_EQ(noise(v, 1), noise1(v[0]));
		EXPECT_EQ(noise(v, 0), 0.0f);
	}
	// Continuous: a tiny step gives a tiny change.
	const float p[3] = {0.5f, 0.25f, 0.125f}, p2[3] = {0.5001f, 0.25f, 0.125f};
	EXPECT_NEAR(noise3(p), noise3(p2), 1e-3f);
	// Far-off coordinates stay defined.
	const float far[3] = {1e30f, -1e30f, NAN};
	// No value is expected here; the call just has to cope with coordinates that do not fit an
	// integer.
	noise3(far);
}

TEST(QMathNoise, TurbulenceBiasGain)
{
	const float v[3] = {0.3f, 0.7f, 0.1f};
	// Octaves run from the given frequency down to 1, so 0.5 has none and the sum is 0. Infinity
	// stays infinite however often it is halved, so it needs its own way out.
	EXPECT_EQ(turbulence(v, 0.5f), 0.0f);
	EXPECT_EQ(turbulence(v, INFINITY), 0.0f);
	float expected = 0;
	// A frequency of 4 sums the octaves 4, 2 and 1, each divided by its frequency.
	for (float f = 4; f >= 1; f /= 2) {
		const float s[3] = {v[0] * f, v[1] * f, v[2] * f};
		expected += std::fabs(noise3(s)) / f;
	}
	EXPECT_FLOAT_EQ(turbulence(v, 4), expected);

	for (float t : {0.1f, 0.3f, 0.5f, 0.9f}) {
		EXPECT_NEAR(bias(t, 0.5f), t, 1e-6f);
		EXPECT_NEAR(gain(t, 0.5f), t, 1e-6f);
	}
	EXPECT_NEAR(bias(0.5f, 0.8f), 0.8f, 1e-6f);
	// Close to either end gain returns exactly 0 or 1 instead of evaluating the curve.
	EXPECT_EQ(gain(0.0005f, 0.9f), 0.0f);
	EXPECT_EQ(gain(0.9995f, 0.9f), 1.0f);
	// The exponent is log(0.25) / log(0.5) = 2, so the lower half of the curve gives 0.5 squared
	// over 2, or 0.125.
	EXPECT_NEAR(gain(0.25f, 0.75f), std::pow(0.5f, 2.0f) / 2, 1e-6f);
}

// ----------------------------------------------------------------- Vector

TEST(QMathVector, TextArithmeticAndVec3Interplay)
{
	EXPECT_EQ(vec_zero, Vector(0, 0, 0));
	const Vector a("1 2.5 -3");
	EXPECT_EQ(a, Vector(1, 2.5f, -3));
	// Components missing from the text are 0, and text without a number or a null pointer gives
	// the zero vector.
	EXPECT_EQ(Vector("4"), Vector(4, 0, 0));
	EXPECT_EQ(Vector("junk"), Vector(0, 0, 0));
	EXPECT_EQ(Vector((const char *)nullptr), Vector(0, 0, 0));

	const Vector b(3, 0, 4);
	EXPECT_EQ(a + b, Vector(4, 2.5f, 1));
	EXPECT_EQ(a - b, Vector(-2, 2.5f, -7));
	EXPECT_EQ(2 * b, Vector(6, 0, 8));
	EXPECT_EQ(b / 2, Vector(1.5f, 0, 2));
	EXPECT_EQ(-b, Vector(-3, 0, -4));
	EXPECT_FLOAT_EQ(b.length(), 5);

	// A Vector passes wherever a vec3_t is taken.
	EXPECT_FLOAT_EQ(VectorLength(b), 5);
	Vector n = b;
	EXPECT_FLOAT_EQ(n.normalize(), 5);
	EXPECT_EQ(n, Vector(0.6f, 0, 0.8f));
	// The index and the named members reach the same storage, so a write through one shows in the
	// other.
	n[1] = 7;
	EXPECT_EQ(n.y, 7);
	vec3_t out;
	a.copyTo(out);
	EXPECT_EQ(Vector(out), a);
	Vector z;
	// Normalising a zero Vector returns 0 and leaves it unchanged, the same rule VectorNormalize
	// keeps.
	EXPECT_EQ(z.normalize(), 0);
	EXPECT_EQ(z, vec_zero);
}
