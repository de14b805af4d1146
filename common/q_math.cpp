// Vector, angle, direction, plane and bounds helpers shared with the modules.
#include "common/q_math.h"

#include <cstdint>
#include <cstring>

// Supplies the vector, random number, angle, plane and bounds arithmetic used elsewhere in the
// program. Callers pass in the arrays to be read and filled, and the functions build on one
// another: directions become angles, angles become axes, and axes rotate points and boxes. State
// outlives a call in two places, the replaceable random source and the spare value kept by
// grandom, so those results depend on earlier calls. Angles are in degrees, and many functions
// that take a direction expect it to have unit length. Plane tests read fields derived from the
// normal, which must be filled in before the test.
const vec3_t vec3_origin = {0, 0, 0};
// The rows are forward, left and up, the same axes AnglesToAxis gives for zero angles.
const mat3_t axisDefault = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

Vector vec_zero("0 0 0");

// Numbers that cannot be read leave their components at 0, so "1 2" gives (1, 2, 0) and a null
// text gives the zero vector.
Vector::Vector(const char *text) : x(0), y(0), z(0)
{
	if (text) {
		sscanf(text, "%f %f %f", &x, &y, &z);
	}
}

// Truncates toward zero like a cast, but is defined for every input: NaN and
// values beyond the 64-bit range give 0. Callers mask the low bits, which then
// match what a 32-bit conversion gives for every value that fits one.
static int64_t TruncWide(double v)
{
	// Written as a negated range test because comparisons with NaN are false, which sends NaN down
	// this path too. The limits lie just inside the int64_t range, about 9.22e18, so the cast
	// below cannot overflow.
	if (!(v > -9.0e18 && v < 9.0e18)) {
		return 0;
	}
	return (int64_t)v;
}

/*
==============================================================================

RANDOM NUMBERS

==============================================================================
*/

static qRandSource_t randSource;

// The draws of grandom and erandom come through here, so replacing the source redirects them as
// well. The seeded functions below do not use it.
int Q_SysRand(void)
{
	return randSource ? randSource() : rand();
}

// A null source goes back to the C library's rand().
void Q_SetRandSource(qRandSource_t source)
{
	randSource = source;
}

// Advances the caller's seed and returns it, so equal seeds replay equal sequences. Starting from
// 0 the results are 1, then 69070.
int Q_rand(int *seed)
{
	// Unsigned arithmetic gives the 32-bit wrap-around without overflow.
	const uint32_t next = (uint32_t)*seed * 69069u + 1u;
	*seed = (int)next;
	return *seed;
}

// Uses the low 16 bits of the new seed, giving steps of 1/65536 from 0 up to but not including 1.
// A seed of 0 becomes 1 and gives 1/65536.
float Q_random(int *seed)
{
	return (Q_rand(seed) & 0xFFFF) / 65536.0f;
}

// Stretches Q_random's range to -1 up to but not including 1, with one step of the seed.
float Q_crandom(int *seed)
{
	return 2.0f * (Q_random(seed) - 0.5f);
}

// The polar method below makes two values at a time; the second waits here for the next call.
static int grandomHaveSpare;
static float grandomSpare;

// Normally distributed with mean 0 and deviation 1, by the polar method. A call that finds a spare
// draws nothing from the random source, so the number of draws differs from call to call.
float grandom(void)
{
	if (grandomHaveSpare) {
		grandomHaveSpare = 0;
		return grandomSpare;
	}
	float u, v, s;
	// Picks points in the square from -1 to 1 until one falls inside the unit circle. The centre
	// is refused as well, since s = 0 would give log(0) and a division by zero.
	do {
		u = 2.0f * (Q_SysRand() & 0x7FFF) / 32767.0f - 1.0f;
		v = 2.0f * (Q_SysRand() & 0x7FFF) / 32767.0f - 1.0f;
		s = u * u + v * v;
	} while (s >= 1.0f || s == 0.0f);
	const float f = std::sqrt(-2.0f * std::log(s) / s);
	grandomSpare = v * f;
	grandomHaveSpare = 1;
	return u * f;
}

// Exponentially distributed with the given mean, by taking the logarithm of a uniform value. With
// u = 1 the result is 0; the smallest u, 1/32767, gives about 10.4 times the mean, which is the
// largest possible result.
float erandom(float mean)
{
	float u;
	// Zero is drawn again because its logarithm is infinite.
	do {
		u = (Q_SysRand() & 0x7FFF) / 32767.0f;
	} while (u == 0.0f);
	return -mean * std::log(u);
}

// Saturates instead of wrapping: 200 gives 127, where a plain cast would give -56.
signed char ClampChar(int i)
{
	if (i < -128) {
		return -128;
	}
	if (i > 127) {
		return 127;
	}
	return (signed char)i;
}

// The 16-bit counterpart of ClampChar: 40000 gives 32767.
signed short ClampShort(int i)
{
	if (i < -32768) {
		return -32768;
	}
	if (i > 32767) {
		return 32767;
	}
	return (signed short)i;
}

/*
==============================================================================

DIRECTIONS AND COLOURS

==============================================================================
*/

// The one-byte direction code: the 162 points of an icosahedron whose faces
// are split four ways along each edge, pushed out onto the unit sphere.
// Both ends of a connection index the same table, so its order is fixed.
static const vec3_t bytedirs[NUMVERTEXNORMALS] = {
	{-0.525731f, 0.0f, 0.850651f}, {-0.442863f, 0.238856f, 0.864188f}, {-0.295242f, 0.0f, 0.955423f},
	{-0.309017f, 0.5f, 0.809017f}, {-0.16246f, 0.262866f, 0.951056f}, {0.0f, 0.0f, 1.0f},
	{0.295242f, 0.0f, 0.955423f}, {-0.16246f, -0.262866f, 0.951057f}, {0.16246f, -0.262866f, 0.951057f},
	{0.16246f, 0.262866f, 0.951057f}, {-0.442863f, -0.238856f, 0.864188f}, {0.442863f, -0.238856f, 0.864188f},
	{0.442863f, 0.238856f, 0.864188f}, {0.0f, -0.525731f, 0.850651f}, {0.0f, 0.525731f, 0.850651f},
	{0.525731f, 0.0f, 0.850651f}, {-0.309017f, -0.5f, 0.809017f}, {0.309017f, -0.5f, 0.809017f},
	{0.309017f, 0.5f, 0.809017f}, {-0.681718f, -0.147621f, 0.716567f}, {-0.681718f, 0.147621f, 0.716567f},
	{0.681718f, -0.147621f, 0.716567f}, {0.681718f, 0.147621f, 0.716567f}, {-0.587785f, -0.425325f, 0.688191f},
	{-0.587785f, 0.425325f, 0.688191f}, {0.587785f, -0.425325f, 0.688191f}, {0.587785f, 0.425325f, 0.688191f},
	{-0.147621f, -0.716567f, 0.681718f}, {-0.147621f, 0.716567f, 0.681718f}, {0.147621f, -0.716567f, 0.681718f},
	{0.147621f, 0.716567f, 0.681718f}, {-0.425325f, -0.688191f, 0.587785f}, {-0.425325f, 0.688191f, 0.587785f},
	{0.425325f, -0.688191f, 0.587785f}, {0.425325f, 0.688191f, 0.587785f}, {-0.850651f, 0.0f, 0.525731f},
	{0.0f, -0.850651f, 0.525731f}, {0.0f, 0.850651f, 0.525731f}, {0.850651f, 0.0f, 0.525731f},
	{-0.809017f, -0.309017f, 0.5f}, {-0.809017f, 0.309017f, 0.5f}, {0.809017f, -0.309017f, 0.5f},
	{0.809017f, 0.309017f, 0.5f}, {-0.238856f, -0.864188f, 0.442863f}, {-0.238856f, 0.864188f, 0.442863f},
	{0.238856f, -0.864188f, 0.442863f}, {0.238856f, 0.864188f, 0.442863f}, {-0.688191f, -0.587785f, 0.425325f},
	{-0.688191f, 0.587785f, 0.425325f}, {0.688191f, -0.587785f, 0.425325f}, {0.688191f, 0.587785f, 0.425325f},
	{-0.5f, -0.809017f, 0.309017f}, {-0.5f, 0.809017f, 0.309017f}, {0.5f, -0.809017f, 0.309017f},
	{0.5f, 0.809017f, 0.309017f}, {0.0f, -0.955423f, 0.295242f}, {0.0f, 0.955423f, 0.295242f},
	{-0.951057f, -0.16246f, 0.262866f}, {-0.951057f, 0.16246f, 0.262866f}, {0.951057f, -0.16246f, 0.262866f},
	{0.951057f, 0.16246f, 0.262866f}, {-0.864188f, -0.442863f, 0.238856f}, {-0.864188f, 0.442863f, 0.238856f},
	{0.864188f, -0.442863f, 0.238856f}, {0.864188f, 0.442863f, 0.238856f}, {-0.262866f, -0.951057f, 0.16246f},
	{-0.262866f, 0.951057f, 0.16246f}, {0.262866f, -0.951057f, 0.16246f}, {0.262866f, 0.951057f, 0.16246f},
	{-0.716567f, -0.681718f, 0.147621f}, {-0.716567f, 0.681718f, 0.147621f}, {0.716567f, -0.681718f, 0.147621f},
	{0.716567f, 0.681718f, 0.147621f}, {-1.0f, 0.0f, 0.0f}, {-0.955423f, -0.295242f, 0.0f},
	{-0.955423f, 0.295242f, 0.0f}, {-0.850651f, -0.525731f, 0.0f}, {-0.850651f, 0.525731f, 0.0f},
	{-0.525731f, -0.850651f, 0.0f}, {-0.525731f, 0.850651f, 0.0f}, {0.0f, -1.0f, 0.0f},
	{0.0f, 1.0f, 0.0f}, {0.525731f, -0.850651f, 0.0f}, {0.525731f, 0.850651f, 0.0f},
	{0.850651f, -0.525731f, 0.0f}, {0.850651f, 0.525731f, 0.0f}, {0.955423f, -0.295242f, 0.0f},
	{0.955423f, 0.295242f, 0.0f}, {1.0f, 0.0f, 0.0f}, {-0.716567f, -0.681718f, -0.147621f},
	{-0.716567f, 0.681718f, -0.147621f}, {0.716567f, -0.681718f, -0.147621f}, {0.716567f, 0.681718f, -0.147621f},
	{-0.262866f, -0.951057f, -0.16246f}, {-0.262866f, 0.951057f, -0.16246f}, {0.262866f, -0.951057f, -0.16246f},
	{0.262866f, 0.951057f, -0.16246f}, {-0.864188f, -0.442863f, -0.238856f}, {-0.864188f, 0.442863f, -0.238856f},
	{0.864188f, -0.442863f, -0.238856f}, {0.864188f, 0.442863f, -0.238856f}, {-0.951057f, -0.16246f, -0.262866f},
	{-0.951057f, 0.16246f, -0.262866f}, {0.951057f, -0.16246f, -0.262866f}, {0.951057f, 0.16246f, -0.262866f},
	{0.0f, -0.955423f, -0.295242f}, {0.0f, 0.955423f, -0.295242f}, {-0.5f, -0.809017f, -0.309017f},
	{-0.5f, 0.809017f, -0.309017f}, {0.5f, -0.809017f, -0.309017f}, {0.5f, 0.809017f, -0.309017f},
	{-0.688191f, 0.587785f, -0.425325f}, {0.688191f, -0.587785f, -0.425325f}, {0.688191f, 0.587785f, -0.425325f},
	{-0.238856f, -0.864188f, -0.442863f}, {-0.238856f, 0.864188f, -0.442863f}, {0.238856f, -0.864188f, -0.442863f},
	{0.238856f, 0.864188f, -0.442863f}, {-0.809017f, -0.309017f, -0.5f}, {-0.809017f, 0.309017f, -0.5f},
	{0.809017f, -0.309017f, -0.5f}, {0.809017f, 0.309017f, -0.5f}, {-0.850651f, 0.0f, -0.525731f},
	{0.0f, -0.850651f, -0.525731f}, {0.0f, 0.850651f, -0.525731f}, {0.850651f, 0.0f, -0.525731f},
	{-0.425325f, -0.688191f, -0.587785f}, {-0.425325f, 0.688191f, -0.587785f}, {0.425325f, -0.688191f, -0.587785f},
	{0.425325f, 0.688191f, -0.587785f}, {-0.147621f, -0.716567f, -0.681718f}, {-0.147621f, 0.716567f, -0.681718f},
	{0.147621f, -0.716567f, -0.681718f}, {0.147621f, 0.716567f, -0.681718f}, {-0.587785f, -0.425325f, -0.688191f},
	{-0.587785f, 0.425325f, -0.688191f}, {0.587785f, -0.425325f, -0.688191f}, {0.587785f, 0.425325f, -0.688191f},
	{-0.681718f, -0.147621f, -0.716567f}, {-0.681718f, 0.147621f, -0.716567f}, {0.681718f, -0.147621f, -0.716567f},
	{0.681718f, 0.147621f, -0.716567f}, {-0.309017f, -0.5f, -0.809017f}, {-0.309017f, 0.5f, -0.809017f},
	{0.309017f, -0.5f, -0.809017f}, {0.309017f, 0.5f, -0.809017f}, {-0.525731f, 0.0f, -0.850651f},
	{0.0f, -0.525731f, -0.850651f}, {0.0f, 0.525731f, -0.850651f}, {0.525731f, 0.0f, -0.850651f},
	{-0.442863f, -0.238856f, -0.864188f}, {-0.442863f, 0.238856f, -0.864188f}, {0.442863f, -0.238856f, -0.864188f},
	{0.442863f, 0.238856f, -0.864188f}, {-0.16246f, -0.262866f, -0.951057f}, {-0.16246f, 0.262866f, -0.951057f},
	{0.16246f, -0.262866f, -0.951057f}, {0.16246f, 0.262866f, -0.951057f}, {-0.295242f, 0.0f, -0.955423f},
	{0.295242f, 0.0f, -0.955423f}, {0.0f, 0.0f, -1.0f}, {-0.688191f, -0.587785f, -0.425325f},
};

// Finds the table entry with the largest dot product, which for unit entries is the one closest in
// angle, so dir need not be normalized. Ties keep the lower index, and (0, 0, 1) gives 5. A null
// or zero vector gives 0, which is also the code of a real direction, so the decoder cannot tell
// them apart.
int DirToByte(const vec3_t dir)
{
	if (!dir) {
		return 0;
	}
	float bestd = 0;
	int best = 0;
	for (int i = 0; i < NUMVERTEXNORMALS; i++) {
		const float d = DotProduct(dir, bytedirs[i]);
		// With bestd starting at 0, entries at right angles to dir or facing away from it are not
		// taken.
		if (d > bestd) {
			bestd = d;
			best = i;
		}
	}
	return best;
}

// A code outside the table gives the zero vector rather than reading past the end.
void ByteToDir(int b, vec3_t dir)
{
	if (b < 0 || b >= NUMVERTEXNORMALS) {
		VectorClear(dir);
		return;
	}
	VectorCopy(bytedirs[b], dir);
}

// Packs a unit normal into two angles of 255 steps per turn: the low byte is the angle away from
// +Z, the high byte the angle around Z. For (0, 1, 0) both are 63.75 steps, cut to 63, so the
// result is 63 * 256 + 63 = 16191.
unsigned short NormalToLatLong(const vec3_t normal)
{
	// On the Z axis the angle around it has no meaning, so it is set to 0. Straight up is 0 and
	// straight down is 128, half a turn in the low byte.
	if (normal[0] == 0 && normal[1] == 0) {
		return normal[2] > 0 ? 0 : 128;
	}
	const float scale = (float)(255.0 / (2.0 * M_PI));
	// The squared sine of the angle from +Z, derived from the Z component alone, which is why the
	// normal must have unit length.
	float sinLat = 1.0f - normal[2] * normal[2];
	if (sinLat < 0) {  // a normal a rounding step too long
		sinLat = 0;
	}
	const int lng = (int)(TruncWide(std::atan2(std::sqrt(sinLat), normal[2]) * scale) & 0xFF);
	// atan2 gives negative angles for negative Y, and the mask wraps them into the upper half of
	// the byte: -63 becomes 193.
	const int lat = (int)(TruncWide(std::atan2(normal[1], normal[0]) * scale) & 0xFF);
	return (unsigned short)((lat << 8) | lng);
}

// Maps 0..1 to 0..255 by truncation, so 0.5 gives 127. Values outside that range wrap instead of
// saturating: 2.0 gives 510, which masks to 254.
static unsigned ColorByte(float c)
{
	return (unsigned)(TruncWide(c * 255.0f) & 0xFF);
}

// Red goes in the lowest byte and the top byte stays 0; ColorBytes4 puts alpha there.
unsigned ColorBytes3(float r, float g, float b)
{
	return ColorByte(r) | (ColorByte(g) << 8) | (ColorByte(b) << 16);
}

unsigned ColorBytes4(float r, float g, float b, float a)
{
	return ColorBytes3(r, g, b) | (ColorByte(a) << 24);
}

// Divides by the largest component so that it becomes 1, and returns that component so the caller
// can undo the scaling: (2, 1, 0) gives (1, 0.5, 0) and returns 2. If the largest component is 0
// the output is cleared and 0 is returned.
float NormalizeColor(const vec3_t in, vec3_t out)
{
	float max = in[0];
	if (in[1] > max) {
		max = in[1];
	}
	if (in[2] > max) {
		max = in[2];
	}
	if (max == 0) {
		VectorClear(out);
	} else {
		VectorScale(in, 1.0f / max, out);
	}
	return max;
}

/*
==============================================================================

VECTORS

==============================================================================
*/

vec_t VectorNormalize(vec3_t v)
{
	// The length from before scaling is returned, and 0 tells the caller that the vector had no
	// direction and was left as it was.
	const float length = std::sqrt(DotProduct(v, v));
	if (length != 0) {
		const float ilength = 1.0f / length;
		VectorScale(v, ilength, v);
	}
	return length;
}

// As VectorNormalize, but leaves the input alone and writes zeros to out when the length is 0.
vec_t VectorNormalize2(const vec3_t v, vec3_t out)
{
	const float length = std::sqrt(DotProduct(v, v));
	if (length != 0) {
		const float ilength = 1.0f / length;
		VectorScale(v, ilength, out);
	} else {
		VectorClear(out);
	}
	return length;
}

// Trades accuracy for speed through Q_rsqrt and returns no length. A zero vector stays zero,
// because the estimate for 0 is large but finite.
void VectorNormalizeFast(vec3_t v)
{
	const float ilength = Q_rsqrt(DotProduct(v, v));
	VectorScale(v, ilength, v);
}

// Approximates 1 / sqrt(number) for positive input. Shifting the float's bits right halves its
// exponent, and subtracting from the constant negates it, which gives a rough first guess. For 4
// the result is slightly under 0.5.
float Q_rsqrt(float number)
{
	const float x2 = number * 0.5f;
	float y = number;
	uint32_t i;
	memcpy(&i, &y, sizeof(i));
	i = 0x5F3759DFu - (i >> 1);
	memcpy(&y, &i, sizeof(y));
	// One Newton step, which brings the guess to within about 0.2 percent.
	y = y * (1.5f - x2 * y * y);
	return y;
}

// Clears the sign bit, so -0 becomes 0 as well.
float Q_fabs(float f)
{
	uint32_t i;
	memcpy(&i, &f, sizeof(i));
	i &= 0x7FFFFFFFu;
	memcpy(&f, &i, sizeof(f));
	return f;
}

// Exact comparison without a tolerance; a NaN component makes the vectors unequal.
int VectorCompare(const vec3_t v1, const vec3_t v2)
{
	return v1[0] == v2[0] && v1[1] == v2[1] && v1[2] == v2[2];
}

vec_t VectorLength(const vec3_t v)
{
	return std::sqrt(DotProduct(v, v));
}

vec_t Distance(const vec3_t p1, const vec3_t p2)
{
	vec3_t v;
	VectorSubtract(p2, p1, v);
	return VectorLength(v);
}

// Saves the square root when distances are only compared; the other side must then be squared too.
vec_t DistanceSquared(const vec3_t p1, const vec3_t p2)
{
	vec3_t v;
	VectorSubtract(p2, p1, v);
	return DotProduct(v, v);
}

void VectorInverse(vec3_t v)
{
	v[0] = -v[0];
	v[1] = -v[1];
	v[2] = -v[2];
}

// Right-handed: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping the inputs flips the sign.
void CrossProduct(const vec3_t v1, const vec3_t v2, vec3_t cross)
{
	// Through a temporary so that the result may overwrite an input.
	const vec3_t c = {v1[1] * v2[2] - v1[2] * v2[1], v1[2] * v2[0] - v1[0] * v2[2], v1[0] * v2[1] - v1[1] * v2[0]};
	VectorCopy(c, cross);
}

void Vector4Scale(const vec4_t in, vec_t scale, vec4_t out)
{
	out[0] = in[0] * scale;
	out[1] = in[1] * scale;
	out[2] = in[2] * scale;
	out[3] = in[3] * scale;
}

vec_t _DotProduct(const vec3_t v1, const vec3_t v2)
{
	return DotProduct(v1, v2);
}

void _VectorSubtract(const vec3_t a, const vec3_t b, vec3_t out)
{
	VectorSubtract(a, b, out);
}

void _VectorAdd(const vec3_t a, const vec3_t b, vec3_t out)
{
	VectorAdd(a, b, out);
}

void _VectorCopy(const vec3_t in, vec3_t out)
{
	VectorCopy(in, out);
}

void _VectorScale(const vec3_t in, vec_t scale, vec3_t out)
{
	VectorScale(in, scale, out);
}

void _VectorMA(const vec3_t v, float scale, const vec3_t b, vec3_t out)
{
	VectorMA(v, scale, b, out);
}

// The base 2 logarithm rounded down: 8 and 9 both give 3. Zero also gives 0, the same as 1.
int Q_log2(int val)
{
	// A negative value would never shift down to zero.
	if (val < 0) {
		return 0;
	}
	int answer = 0;
	while ((val >>= 1) != 0) {
		answer++;
	}
	return answer;
}

// The plane passes through the origin; there is no distance argument. For p = (1, 2, 3) and normal
// = (0, 0, 2), d is 6 / 4 = 1.5 and the result is (1, 2, 0).
void ProjectPointOnPlane(vec3_t dst, const vec3_t p, const vec3_t normal)
{
	const float lengthSq = DotProduct(normal, normal);
	if (lengthSq == 0) {  // no plane to project onto
		VectorCopy(p, dst);
		return;
	}
	// Scaled by the squared length once, so a normal that is not of unit
	// length still gives the point on the plane.
	const float d = DotProduct(normal, p) / lengthSq;
	dst[0] = p[0] - d * normal[0];
	dst[1] = p[1] - d * normal[1];
	dst[2] = p[2] - d * normal[2];
}

// Projects a coordinate axis onto the plane at right angles to src and normalizes what is left.
// For (0, 0, 1) the X axis is chosen and comes back unchanged.
void PerpendicularVector(vec3_t dst, const vec3_t src)
{
	int pos = 0;
	// Starting at 1 still avoids an axis parallel to src: if src lies along X, its Y component is
	// 0, which is below 1 and moves the choice away from X.
	float minelem = 1.0f;
	for (int i = 0; i < 3; i++) {
		if (std::fabs(src[i]) < minelem) {
			pos = i;
			minelem = std::fabs(src[i]);
		}
	}
	vec3_t tempvec = {0, 0, 0};
	tempvec[pos] = 1.0f;
	ProjectPointOnPlane(dst, tempvec, src);
	VectorNormalize(dst);
}

// Forward must have unit length, since the step that removes its share from right does not divide
// by its squared length. For (1, 0, 0), right is (0, -1, 0) and up is (0, 0, 1).
void MakeNormalVectors(const vec3_t forward, vec3_t right, vec3_t up)
{
	// A vector that is never parallel to forward, unless forward is zero.
	right[1] = -forward[0];
	right[2] = forward[1];
	right[0] = forward[2];
	const float d = DotProduct(right, forward);
	VectorMA(right, -d, forward, right);
	VectorNormalize(right);
	CrossProduct(right, forward, up);
}

// Turns point about dir by going into a frame whose third axis is dir, rotating there about that
// axis, and coming back. With dir = (0, 0, 1), 90 degrees takes (1, 0, 0) to (0, 1, 0).
void RotatePointAroundVector(vec3_t dst, const vec3_t dir, const vec3_t point, float degrees)
{
	vec3_t vr, vup;
	PerpendicularVector(vr, dir);
	CrossProduct(vr, dir, vup);

	mat3_t m, im, zrot, tmpmat, rot;
	for (int i = 0; i < 3; i++) {
		m[i][0] = vr[i];
		m[i][1] = vup[i];
		m[i][2] = dir[i];
	}
	// The transpose equals the inverse only while the three columns are perpendicular and of unit
	// length, so dir must be normalized.
	TransposeMatrix(m, im);

	const float rad = degrees * (float)(M_PI / 180.0);
	AxisClear(zrot);
	zrot[0][0] = std::cos(rad);
	zrot[0][1] = std::sin(rad);
	zrot[1][0] = -std::sin(rad);
	zrot[1][1] = std::cos(rad);

	MatrixMultiply(m, zrot, tmpmat);
	MatrixMultiply(tmpmat, im, rot);

	// Collected separately because point may be the same array as dst, and each component needs
	// the whole of point.
	vec3_t out;
	for (int i = 0; i < 3; i++) {
		out[i] = DotProduct(rot[i], point);
	}
	VectorCopy(out, dst);
}

// Completes a frame from axis[0], which the caller sets to a unit vector. The yaw spins the other
// two axes around it, starting from whatever PerpendicularVector picks; axis[2] comes last because
// it is built from the turned axis[1].
void RotateAroundDirection(vec3_t axis[3], float yaw)
{
	PerpendicularVector(axis[1], axis[0]);
	if (yaw) {
		vec3_t temp;
		VectorCopy(axis[1], temp);
		RotatePointAroundVector(axis[1], axis[0], temp, yaw);
	}
	CrossProduct(axis[0], axis[1], axis[2]);
}

/*
==============================================================================

ANGLES

==============================================================================
*/

static float YawOf(const vec3_t v)
{
	// The result lies in 0..360 degrees: (-1, -1) gives -135 from atan2 and so 225. With X and Y
	// both 0 this would answer 270, so both callers handle that case first.
	float yaw;
	if (v[0] != 0) {
		yaw = (float)(std::atan2(v[1], v[0]) * 180.0 / M_PI);
	} else if (v[1] > 0) {
		yaw = 90;
	} else {
		yaw = 270;
	}
	if (yaw < 0) {
		yaw += 360;
	}
	return yaw;
}

// Roll cannot be derived from a direction and is set to 0. Pitch is negative for vectors leaning
// up: (1, 0, 1) gives -45, while (1, 0, -1) gives -315, the same turn as 45. AngleVectors uses the
// same sign.
void vectoangles(const vec3_t value, vec3_t angles)
{
	float yaw, pitch;
	if (value[1] == 0 && value[0] == 0) {
		// Straight up is a pitch of -90 once negated, as the general case
		// gives for a vector that leans up; straight down -270.
		yaw = 0;
		pitch = value[2] > 0 ? 90 : 270;
	} else {
		yaw = YawOf(value);
		const float forward = std::sqrt(value[0] * value[0] + value[1] * value[1]);
		pitch = (float)(std::atan2(value[2], forward) * 180.0 / M_PI);
		if (pitch < 0) {
			pitch += 360;
		}
	}
	angles[PITCH] = -pitch;
	angles[YAW] = yaw;
	angles[ROLL] = 0;
}

float vectoyaw(const vec3_t vec)
{
	if (vec[1] == 0 && vec[0] == 0) {
		return 0;
	}
	return YawOf(vec);
}

// Each output may be null and is then skipped. The second vector points left, not right: zero
// angles give forward (1, 0, 0), left (0, 1, 0) and up (0, 0, 1).
void AngleVectors(const vec3_t angles, vec3_t forward, vec3_t left, vec3_t up)
{
	const float toRad = (float)(M_PI * 2 / 360);
	float angle = angles[YAW] * toRad;
	const float sy = std::sin(angle);
	const float cy = std::cos(angle);
	angle = angles[PITCH] * toRad;
	const float sp = std::sin(angle);
	const float cp = std::cos(angle);
	angle = angles[ROLL] * toRad;
	const float sr = std::sin(angle);
	const float cr = std::cos(angle);

	if (forward) {
		forward[0] = cp * cy;
		forward[1] = cp * sy;
		forward[2] = -sp;
	}
	if (left) {
		left[0] = sr * sp * cy - cr * sy;
		left[1] = sr * sp * sy + cr * cy;
		left[2] = sr * cp;
	}
	if (up) {
		up[0] = cr * sp * cy + sr * sy;
		up[1] = cr * sp * sy - sr * cy;
		up[2] = cr * cp;
	}
}

void AnglesToAxis(const vec3_t angles, vec3_t axis[3])
{
	AngleVectors(angles, axis[0], axis[1], axis[2]);
}

// Brings an angle into 0 up to but not including 360, rounded to one of 65536 steps per turn. The
// mask also wraps negatives: -90 is -16384 steps, which becomes 49152 and so 270.
float AngleMod(float a)
{
	const int64_t steps = TruncWide((double)a * (65536.0 / 360.0));
	return (float)((360.0 / 65536.0) * (double)(steps & 65535));
}

float AngleNormalize360(float a)
{
	return AngleMod(a);
}

float anglemod(float a)
{
	return AngleMod(a);
}

// The result is above -180 and at most 180, so 270 gives -90 and 180 stays 180. It carries the
// rounding of AngleMod.
float AngleNormalize180(float a)
{
	a = AngleMod(a);
	if (a > 180.0f) {
		a -= 360.0f;
	}
	return a;
}

float angledist(float a)
{
	return AngleNormalize180(a);
}

// The signed shortest turn from a2 to a1, in AngleMod's steps: 10 and 350 give about 20, not -340.
float AngleDelta(float a1, float a2)
{
	return AngleNormalize180(a1 - a2);
}

void AnglesDelta(const vec3_t a1, const vec3_t a2, vec3_t out)
{
	out[0] = AngleDelta(a1[0], a2[0]);
	out[1] = AngleDelta(a1[1], a2[1]);
	out[2] = AngleDelta(a1[2], a2[2]);
}

// Like AngleDelta but without rounding to steps: 10 and 350 give exactly 20. Both -180 and 180 can
// be returned.
float AngleSubtract(float a1, float a2)
{
	float a = a1 - a2;
	// Far-off (or infinite) angles would take too many steps of 360; the
	// exact remainder lands in the same place.
	if (std::fabs(a) > 3600.0f) {
		a = std::fmod(a, 360.0f);
	}
	while (a > 180.0f) {
		a -= 360.0f;
	}
	while (a < -180.0f) {
		a += 360.0f;
	}
	return a;
}

void AnglesSubtract(const vec3_t v1, const vec3_t v2, vec3_t out)
{
	out[0] = AngleSubtract(v1[0], v2[0]);
	out[1] = AngleSubtract(v1[1], v2[1]);
	out[2] = AngleSubtract(v1[2], v2[2]);
}

// Goes the short way round: from 350 to 10, to becomes 370 and halfway is 360. The result is not
// wrapped back, and to is moved by at most one turn, so the inputs should lie within a turn of
// each other.
float LerpAngle(float from, float to, float frac)
{
	if (to - from > 180) {
		to -= 360;
	}
	if (to - from < -180) {
		to += 360;
	}
	return from + frac * (to - from);
}

// Chooses the turn of to that is nearest to current rather than to from, yet still blends between
// from and to.
float LerpAngleFromCurrent(float from, float to, float current, float frac)
{
	if (to - current > 180) {
		to -= 360;
	}
	if (to - current < -180) {
		to += 360;
	}
	return from + frac * (to - from);
}

// Undoes AnglesToAxis: the third component of the forward row is minus the sine of the pitch, and
// the other angles come from ratios in which the cosine of the pitch cancels out. Pitch comes back
// within -90..90.
void MatrixToEulerAngles(const mat3_t mat, vec3_t angles)
{
	const float toDeg = (float)(180.0 / M_PI);
	float s = mat[0][2];
	// Rounding can push the value slightly past 1, which would make the square root below NaN.
	if (s > 1.0f) {
		s = 1.0f;
	} else if (s < -1.0f) {
		s = -1.0f;
	}
	const float pitch = -std::atan2(s, std::sqrt(1.0f - s * s));
	angles[PITCH] = pitch * toDeg;
	// Near the vertical, both arguments of each atan2 here shrink toward 0 and the angles would be
	// mostly rounding noise.
	if (std::cos(pitch) > 1.0f / 1024.0f) {
		angles[YAW] = std::atan2(mat[0][1], mat[0][0]) * toDeg;
		angles[ROLL] = std::atan2(mat[1][2], mat[2][2]) * toDeg;
	} else {
		// Looking straight up or down: yaw and roll turn about the same
		// axis, so all of it goes into the yaw.
		angles[YAW] = -std::atan2(mat[1][0], mat[1][1]) * toDeg;
		angles[ROLL] = 0;
	}
}

/*
==============================================================================

PLANES AND BOUNDS

==============================================================================
*/

int PlaneFromPoints(vec4_t plane, const vec3_t a, const vec3_t b, const vec3_t c)
{
	// The normal faces the side from which a, b, c run clockwise: (0, 0, 0), (0, 1, 0), (1, 0, 0)
	// gives (0, 0, 1). If the points lie on one line there is no normal, and the function returns
	// false without setting plane[3].
	vec3_t d1, d2;
	VectorSubtract(b, a, d1);
	VectorSubtract(c, a, d2);
	CrossProduct(d2, d1, plane);
	if (VectorNormalize(plane) == 0) {
		return qfalse;
	}
	plane[3] = DotProduct(a, plane);
	return qtrue;
}

// Only an exact, positive unit axis counts as axial. BoxOnPlaneSide compares dist directly with a
// coordinate for those types, which would be the wrong way round for a normal of -1.
int PlaneTypeForNormal(const vec3_t normal)
{
	if (normal[0] == 1.0f) {
		return PLANE_X;
	}
	if (normal[1] == 1.0f) {
		return PLANE_Y;
	}
	if (normal[2] == 1.0f) {
		return PLANE_Z;
	}
	return PLANE_NON_AXIAL;
}

// Bit j is set when component j is negative, so (-0.6, 0, -0.8) gives 5. BoxOnPlaneSide picks box
// corners by these bits, so call this again whenever the normal changes.
void SetPlaneSignbits(plane_t *plane)
{
	int bits = 0;
	for (int j = 0; j < 3; j++) {
		if (plane->normal[j] < 0) {
			bits |= 1 << j;
		}
	}
	plane->signbits = (byte)bits;
}

// Returns 1 when the box is in front of the plane, 2 when it is behind and 3 when it crosses. The
// type and signbits must already match the normal.
int BoxOnPlaneSide(const vec3_t emins, const vec3_t emaxs, const plane_t *p)
{
	// A type below 3 doubles as the index of the axis, so one coordinate decides: a box from -1 to
	// 1 on X against a plane at X = 2 gives 2.
	if (p->type < 3) {
		if (p->dist <= emins[p->type]) {
			return 1;
		}
		if (p->dist >= emaxs[p->type]) {
			return 2;
		}
		return 3;
	}

	float dist1 = 0, dist2 = 0;
	if (p->signbits < 8) {
		// dist1 takes the corner farthest along the normal, dist2 the nearest.
		for (int i = 0; i < 3; i++) {
			const bool negative = (p->signbits >> i) & 1;
			dist1 += p->normal[i] * (negative ? emins[i] : emaxs[i]);
			dist2 += p->normal[i] * (negative ? emaxs[i] : emins[i]);
		}
	}
	int sides = 0;
	if (dist1 >= p->dist) {
		sides = 1;
	}
	if (dist2 < p->dist) {
		sides |= 2;
	}
	return sides;
}

// The same general test for a bare normal and distance, reading the signs from the normal itself,
// so no prepared fields are needed.
int BoxOnPlaneSide2(const vec3_t emins, const vec3_t emaxs, const vec4_t plane)
{
	vec3_t corners[2];
	for (int i = 0; i < 3; i++) {
		if (plane[i] < 0) {
			corners[0][i] = emins[i];
			corners[1][i] = emaxs[i];
		} else {
			corners[1][i] = emins[i];
			corners[0][i] = emaxs[i];
		}
	}
	const float dist1 = DotProduct(plane, corners[0]);
	const float dist2 = DotProduct(plane, corners[1]);
	int sides = 0;
	if (dist1 >= plane[3]) {
		sides = 1;
	}
	if (dist2 < plane[3]) {
		sides |= 2;
	}
	return sides;
}

// The radius of a sphere around the origin, not around the box's centre, that holds the box. Mins
// (-3, -1, 0) and maxs (1, 4, 12) give the corner (3, 4, 12) and so 13.
float RadiusFromBounds(const vec3_t mins, const vec3_t maxs)
{
	vec3_t corner;
	for (int i = 0; i < 3; i++) {
		const float a = std::fabs(mins[i]);
		const float b = std::fabs(maxs[i]);
		corner[i] = a > b ? a : b;
	}
	return VectorLength(corner);
}

// Sets the bounds inside out, so that the first point added replaces both ends. This relies on
// coordinates staying within 99999 of the origin.
void ClearBounds(vec3_t mins, vec3_t maxs)
{
	mins[0] = mins[1] = mins[2] = 99999;
	maxs[0] = maxs[1] = maxs[2] = -99999;
}

// True only for the exact values ClearBounds writes, that is, while no point has been added.
int BoundsClear(const vec3_t mins, const vec3_t maxs)
{
	return mins[0] == 99999 && mins[1] == 99999 && mins[2] == 99999 && maxs[0] == -99999 && maxs[1] == -99999 &&
	       maxs[2] == -99999;
}

void AddPointToBounds(const vec3_t v, vec3_t mins, vec3_t maxs)
{
	for (int i = 0; i < 3; i++) {
		// Both tests, so a first point sets the minimum and the maximum.
		if (v[i] < mins[i]) {
			mins[i] = v[i];
		}
		if (v[i] > maxs[i]) {
			maxs[i] = v[i];
		}
	}
}

void CalculateRotatedBounds(const vec3_t angles, vec3_t mins, vec3_t maxs)
{
	mat3_t axis;
	AnglesToAxis(angles, axis);
	CalculateRotatedBounds2(axis, mins, maxs);
}

// Replaces the box with the axis-aligned box around its eight rotated corners, which can be
// larger: 1 unit each way in X and Y, turned 45 degrees about Z, becomes about 1.41.
void CalculateRotatedBounds2(const mat3_t axis, vec3_t mins, vec3_t maxs)
{
	// The inputs are also the outputs, so the original corners are saved before the bounds are
	// cleared.
	vec3_t omins, omaxs;
	VectorCopy(mins, omins);
	VectorCopy(maxs, omaxs);
	ClearBounds(mins, maxs);
	for (int i = 0; i < 8; i++) {
		// The low three bits of i choose the minimum or maximum on each axis, which covers the
		// eight corners.
		const vec3_t corner = {(i & 1) ? omaxs[0] : omins[0], (i & 2) ? omaxs[1] : omins[1],
		                       (i & 4) ? omaxs[2] : omins[2]};
		vec3_t rotated;
		MatrixTransformVector(corner, axis, rotated);
		AddPointToBounds(rotated, mins, maxs);
	}
}

// A truncated bound limited to 0..hi, defined for any float.
static int PackBound(float v, int hi)
{
	// The negated test also catches NaN.
	if (!(v > 0)) {
		return 0;
	}
	if (v >= (float)hi) {
		return hi;
	}
	return (int)v;
}

// Packs a box into 31 bits: 9 for X, 8 for Y, 5 for the bottom and 9 for the top, leaving the sign
// bit clear. Only maxs is read for X and Y, so the box must be symmetric there. Mins (-15, -15, 0)
// and maxs (15, 15, 72) give the fields 15, 15, 16 and 72.
int BoundingBoxToInteger(const vec3_t mins, const vec3_t maxs)
{
	const int x = PackBound(maxs[0], 511);
	const int y = PackBound(maxs[1], 255);
	// The offset of 16 lets the unsigned field hold bottoms from -16 to 15; lower or higher ones
	// are clamped.
	const int zd = PackBound(mins[2] + 16.0f, 31);
	const int zu = PackBound(maxs[2], 511);
	return x | (y << 9) | (zd << 17) | (zu << 22);
}

// The shifts and masks must mirror BoundingBoxToInteger. Fractions and clamped excess are not
// recovered, and the X and Y minimums are the negated maximums.
void IntegerToBoundingBox(int num, vec3_t mins, vec3_t maxs)
{
	const unsigned packed = (unsigned)num;
	const int x = packed & 511;
	const int y = (packed >> 9) & 255;
	const int zd = (packed >> 17) & 31;
	const int zu = (packed >> 22) & 511;
	VectorSet(mins, (float)-x, (float)-y, (float)(zd - 16));
	VectorSet(maxs, (float)x, (float)y, (float)zu);
}
