// Box, point and capsule traces on the two-room test map ("room" of
// tests/fixtures/bspmap.py: floor top z 0, ceiling z 128, east wall's inner
// face x 256, water x 64..192 / y -64..64 / z 0..32, the ramp under
// x + z = -176 over x -240..-176, y 64..128, the door model 1 at x -8..8,
// y -32..32, z 0..96) and on a flat patch at z 8 over x, y 0..64.
#include "cm_fixture.h"

using namespace cm_test;

namespace {

struct Box {
	vec3_t mins, maxs;
};

const Box point = {{0, 0, 0}, {0, 0, 0}};
// The box is not centred on its origin: it reaches 24 down and 32 up. Resting on the floor puts
// the origin at z 24, and a fall stops at 24.125, an eighth of a unit clear of the surface.
const Box player = {{-16, -16, -24}, {16, 16, 32}};
const Box wide = {{-15, -20, -10}, {15, 20, 10}};  // as a capsule: a ball of radius 10
const Box cube = {{-1, -1, -1}, {1, 1, 1}};

// Runs one trace through CM_BoxTrace. The defaults sweep a plain box against the solid brushes of
// model 0, the world. No origin or angles are applied, so an inline model is traced in its own
// coordinates.
trace_t Trace(const vec3_t start, const vec3_t end, const Box &box, int mask = CONTENTS_SOLID, int capsule = 0,
              clipHandle_t model = 0)
{
	trace_t tr;
	// Junk goes in first, so a field the trace leaves unwritten shows up as a mismatch. The checks
	// that entityNum and reserved are 0 rely on this.
	memset(&tr, 0xAB, sizeof(tr));
	CM_BoxTrace(&tr, start, end, box.mins, box.maxs, model, mask, capsule);
	return tr;
}

class CmTraceTest : public CmTest {
protected:
	static void SetUpTestSuite()
	{
		CmTest::SetUpTestSuite();
		// The map files are written once for the suite, while SetUp loads "room" again for each
		// test. A test that needs "patch" swaps the loaded map itself.
		WriteMaps({{"room", "room", ""}, {"patch", "patch:3x3", ""}});
	}

	void SetUp() override
	{
		CmTest::SetUp();
		LoadOk("room");
	}
};

}  // namespace

TEST_F(CmTraceTest, TraceTable)
{
	// Each stopping fraction is the distance to contact, less 0.125, over the sweep's length: the
	// first point meets the floor after 10 of 20 units, giving 9.875 / 20. At x -208 the ramp's
	// surface is at z 32, so 68 of 100 units are free, and 0.125 along the normal becomes 0.125 *
	// sqrt(2) along the vertical path.
	struct {
		const char *what;
		vec3_t start, end;
		const Box *box;
		int mask, capsule;
		float fraction;
		// A sweep wholly in solid reports contents 0, but a position test (start equals end)
		// reports what it found, and touching counts: the player at z 24 has its bottom exactly at
		// z 0. In the ramp's corner the ball's centre is 17 / sqrt(2), about 12, from the slope,
		// beyond its radius of 10, while the box's edge at x -185, z 1 lies under it.
		int startsolid, allsolid, contents;
		vec3_t normal;
	} cases[] = {
		{"point onto the floor", {-100, 0, 10}, {-100, 0, -10}, &point, CONTENTS_SOLID, 0,
		 9.875f / 20, 0, 0, CONTENTS_SOLID, {0, 0, 1}},
		{"player box onto the floor", {-100, 0, 80}, {-100, 0, 0}, &player, CONTENTS_SOLID, 0,
		 (80 - 24.125f) / 80, 0, 0, CONTENTS_SOLID, {0, 0, 1}},
		{"player capsule onto the floor", {-100, 0, 80}, {-100, 0, 0}, &player, CONTENTS_SOLID, 1,
		 (80 - 24.125f) / 80, 0, 0, CONTENTS_SOLID, {0, 0, 1}},
		{"wide box into the east wall", {200, 0, 64}, {260, 0, 64}, &wide, CONTENTS_SOLID, 0,
		 (256 - 15 - 0.125f - 200) / 60, 0, 0, CONTENTS_SOLID, {-1, 0, 0}},
		{"wide capsule is a ball of radius 10", {200, 0, 64}, {260, 0, 64}, &wide, CONTENTS_SOLID, 1,
		 (256 - 10 - 0.125f - 200) / 60, 0, 0, CONTENTS_SOLID, {-1, 0, 0}},
		{"point onto the ramp's slope", {-208, 96, 100}, {-208, 96, 0}, &point, CONTENTS_SOLID, 0,
		 (68 - 0.125f * 1.41421356f) / 100, 0, 0, CONTENTS_SOLID, {0.70710678f, 0, 0.70710678f}},
		{"water passes a solid mask", {100, 0, 64}, {100, 0, 16}, &point, CONTENTS_SOLID, 0,
		 1, 0, 0, 0, {0, 0, 0}},
		{"water stops a water mask", {100, 0, 64}, {100, 0, 16}, &point, CONTENTS_WATER, 0,
		 (32 - 0.125f) / 48, 0, 0, CONTENTS_WATER, {0, 0, 1}},
		{"starts in the floor and leaves it", {-100, 0, -8}, {-100, 0, 64}, &point, CONTENTS_SOLID, 0,
		 1, 1, 0, 0, {0, 0, 0}},
		{"wholly inside the floor", {-100, 0, -8}, {-90, 0, -8}, &point, CONTENTS_SOLID, 0,
		 0, 1, 1, 0, {0, 0, 0}},
		{"position test in the floor", {-100, 0, -8}, {-100, 0, -8}, &cube, CONTENTS_SOLID, 0,
		 0, 1, 1, CONTENTS_SOLID, {0, 0, 0}},
		{"position test touching the floor", {-100, 0, 24}, {-100, 0, 24}, &player, CONTENTS_SOLID, 0,
		 0, 1, 1, CONTENTS_SOLID, {0, 0, 0}},
		{"position test in the air", {-100, 0, 64}, {-100, 0, 64}, &player, CONTENTS_SOLID, 0,
		 1, 0, 0, 0, {0, 0, 0}},
		{"position test, capsule in the ramp's corner", {-170, 96, 11}, {-170, 96, 11}, &wide, CONTENTS_SOLID, 1,
		 1, 0, 0, 0, {0, 0, 0}},
		{"position test, box in the ramp's corner", {-170, 96, 11}, {-170, 96, 11}, &wide, CONTENTS_SOLID, 0,
		 0, 1, 1, CONTENTS_SOLID, {0, 0, 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const trace_t tr = Trace(c.start, c.end, *c.box, c.mask, c.capsule);
		EXPECT_NEAR(tr.fraction, c.fraction, 1e-5f);
		EXPECT_EQ(tr.startsolid, c.startsolid);
		EXPECT_EQ(tr.allsolid, c.allsolid);
		EXPECT_EQ(tr.contents, c.contents);
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(tr.plane.normal[i], c.normal[i], 1e-5f);
			// The end position is compared with the returned fraction, not the table's, so this
			// checks that the two fields agree.
			EXPECT_NEAR(tr.endpos[i], c.start[i] + tr.fraction * (c.end[i] - c.start[i]), 1e-3f);
		}
		EXPECT_EQ(tr.entityNum, 0);
		EXPECT_EQ(tr.reserved, 0);
	}
}

TEST_F(CmTraceTest, EndPositionsAndCounters)
{
	const vec3_t start = {-100, 0, 10}, end = {-100, 0, -10};
	// Both counters are running totals, so the test compares differences. One call adds exactly
	// one trace, but the number of brushes tried depends on how the map is split, hence the looser
	// check.
	const int traces = c_traces, brushTraces = c_brush_traces;
	const trace_t tr = Trace(start, end, point);
	EXPECT_NEAR(tr.endpos[2], 0.125f, 1e-5f);
	EXPECT_EQ(tr.plane.dist, 0);
	EXPECT_EQ(tr.plane.type, PLANE_Z);
	EXPECT_EQ(c_traces, traces + 1);
	EXPECT_GT(c_brush_traces, brushTraces);

	// A miss ends exactly at the end argument.
	const vec3_t high = {-100, 0, 64}, higher = {-50, 10, 70};
	EXPECT_EQ(Vector(Trace(high, higher, player).endpos), Vector(higher));
}

// The inline door and the box model are searched through their own leaf.
TEST_F(CmTraceTest, ModelsAndTheBoxModel)
{
	// The door's face at x -8 is 42 units from the start, and z 48 is half its height.
	const vec3_t start = {-50, 0, 48}, end = {50, 0, 48};
	trace_t tr = Trace(start, end, point, CONTENTS_SOLID, 0, 1);
	EXPECT_NEAR(tr.fraction, (42 - 0.125f) / 100, 1e-5f);
	EXPECT_EQ(Vector(tr.plane.normal), Vector(-1, 0, 0));

	const vec3_t mins = {-4, -4, -4}, maxs = {4, 4, 4};
	const vec3_t boxStart = {-20, 0, 0}, boxEnd = {20, 0, 0};
	// The contents given here decide which masks the box stops. Its face at x -4 is 16 units from
	// the start, and the same sweep with CONTENTS_SOLID passes through.
	CM_TempBoxModel(mins, maxs, CONTENTS_BODY);
	tr = Trace(boxStart, boxEnd, point, CONTENTS_BODY, 0, BOX_MODEL_HANDLE);
	EXPECT_NEAR(tr.fraction, (16 - 0.125f) / 40, 1e-5f);
	EXPECT_EQ(tr.contents, CONTENTS_BODY);
	EXPECT_EQ(Trace(boxStart, boxEnd, point, CONTENTS_SOLID, 0, BOX_MODEL_HANDLE).fraction, 1);
}

TEST_F(CmTraceTest, BoxModelWithNoMap)
{
	UnloadMap();
	const vec3_t mins = {-4, -4, -4}, maxs = {4, 4, 4}, start = {-20, 0, 0}, end = {20, 5, 0};
	EXPECT_EQ(CM_TempBoxModel(mins, maxs, CONTENTS_BODY), BOX_MODEL_HANDLE);
	// Without a map the result is zero apart from fraction 1, although this path crosses the box.
	// So endpos is the origin here, not the end argument as in an ordinary miss.
	const trace_t tr = Trace(start, end, player, CONTENTS_BODY, 1, BOX_MODEL_HANDLE);
	EXPECT_EQ(tr.fraction, 1);
	EXPECT_EQ(Vector(tr.endpos), Vector(0, 0, 0));
	EXPECT_EQ(Vector(tr.plane.normal), Vector(0, 0, 0));
	EXPECT_EQ(tr.plane.dist, 0);
	EXPECT_EQ(tr.allsolid + tr.startsolid + tr.surfaceFlags + tr.contents + tr.entityNum + tr.reserved, 0);
	EXPECT_EQ(DropError([&] { Trace(start, end, player); }), "CM_ClipHandleToModel: bad handle 0 < 0 < 384");
}

// The door at (100, 0, 0) turned 90 degrees lies across x 68..132,
// y -8..8; the hit normal comes back in world space.
TEST_F(CmTraceTest, TransformedTraces)
{
	const vec3_t start = {100, -50, 48}, end = {100, 50, 48}, origin = {100, 0, 0};
	const vec3_t yaw90 = {0, 90, 0}, none = {0, 0, 0};
	trace_t tr;
	// Null mins and maxs trace a point. The turned door's face at y -8 is 42 units away; the
	// tolerances allow for rounding in the rotation.
	CM_TransformedBoxTrace(&tr, start, end, nullptr, nullptr, 1, CONTENTS_SOLID, origin, yaw90, 0);
	EXPECT_NEAR(tr.fraction, (42 - 0.125f) / 100, 1e-5f);
	EXPECT_NEAR(tr.endpos[1], -8.125f, 1e-3f);
	EXPECT_NEAR(tr.plane.normal[0], 0, 1e-5f);
	EXPECT_NEAR(tr.plane.normal[1], -1, 1e-5f);
	EXPECT_NEAR(tr.plane.normal[2], 0, 1e-5f);

	// Unturned, the door reaches out to y -32, so the point has 18 units to go instead of 42.
	CM_TransformedBoxTrace(&tr, start, end, nullptr, nullptr, 1, CONTENTS_SOLID, origin, none, 0);
	EXPECT_NEAR(tr.fraction, (18 - 0.125f) / 100, 1e-5f);
	EXPECT_EQ(Vector(tr.plane.normal), Vector(0, -1, 0));

	// A capsule of the player's size against the turned door.
	CM_TransformedBoxTrace(&tr, start, end, player.mins, player.maxs, 1, CONTENTS_SOLID, origin, yaw90, 1);
	EXPECT_NEAR(tr.fraction, (42 - 16 - 0.125f) / 100, 1e-5f);

	// The box model takes no angles.
	const vec3_t mins = {-8, -32, 0}, maxs = {8, 32, 96};
	// This box has the door's dimensions, so the fractions can be compared: 18 units means the yaw
	// was ignored, where a turned box would give 42.
	const clipHandle_t box = CM_TempBoxModel(mins, maxs, CONTENTS_SOLID);
	CM_TransformedBoxTrace(&tr, start, end, nullptr, nullptr, box, CONTENTS_SOLID, origin, yaw90, 0);
	EXPECT_NEAR(tr.fraction, (18 - 0.125f) / 100, 1e-5f);
}

// A capsule belongs to its own trace: neither a plain trace after it nor
// one after a capsule trace that failed runs as a capsule.
TEST_F(CmTraceTest, CapsuleDoesNotOutliveItsTrace)
{
	const vec3_t start = {200, 0, 64}, end = {260, 0, 64}, origin = {0, 0, 0}, angles = {0, 0, 0};
	// This size tells the two shapes apart: the box stops after 40.875 of 60 units, the capsule
	// after 45.875.
	const float boxFraction = Trace(start, end, wide).fraction;
	EXPECT_NE(Trace(start, end, wide, CONTENTS_SOLID, 1).fraction, boxFraction);
	EXPECT_EQ(Trace(start, end, wide).fraction, boxFraction);

	trace_t tr;
	// Handle 9 is past the room's two models, so the call is abandoned by the error after a
	// capsule was asked for.
	EXPECT_EQ(DropError([&] {
		          CM_TransformedBoxTrace(&tr, start, end, wide.mins, wide.maxs, 9, CONTENTS_SOLID, origin, angles, 1);
	          }),
	          "CM_ClipHandleToModel: bad handle 2 < 9 < 384");
	EXPECT_EQ(Trace(start, end, wide).fraction, boxFraction);
}

// Patches stop traces unless cm_noCurves is set.
TEST_F(CmTraceTest, Patches)
{
	UnloadMap();
	LoadOk("patch");
	const vec3_t start = {32, 32, 20}, end = {32, 32, -5}, at = {32, 32, 8};
	const int patchTraces = c_patch_traces;
	// The patch is 12 units below the start. With curves off, the sweep goes on to z 0, 20 units
	// down, and the cube around z 8 touches nothing.
	EXPECT_NEAR(Trace(start, end, point).fraction, (12 - 0.125f) / 25, 1e-4f);
	EXPECT_GT(c_patch_traces, patchTraces);
	EXPECT_EQ(Trace(at, at, cube).allsolid, 1);

	Cvar_Set2("cm_noCurves", "1", qtrue);
	EXPECT_NEAR(Trace(start, end, point).fraction, (20 - 0.125f) / 25, 1e-5f);
	EXPECT_EQ(Trace(at, at, cube).allsolid, 0);
	Cvar_Set2("cm_noCurves", "0", qtrue);
}
