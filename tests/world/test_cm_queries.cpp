// Point, box, visibility and area queries on the two-room test map of
// tests/fixtures/bspmap.py ("room"): floor top at z 0, the dividing wall at
// x -8..8 with a doorway that the door (inline model 1) fills, a water pool
// at x 64..192, y -64..64, z 0..32, a ramp at x -240..-176, y 64..128
// under the plane x + z = -176; clusters 0 (x < -128), 1 (-128..0) and
// 2 (x > 0); areas 0 (x < 0) and 1.
#include <algorithm>
#include <climits>
#include <fstream>

#include "cm_fixture.h"
#include "common/entity_state.h"

using namespace cm_test;

namespace {

enum { FLOOR, CEILING, WEST, EAST, SOUTH, NORTH, DIVIDER_S, DIVIDER_N, LINTEL, PORTAL, WATER, RAMP, DOOR };

class CmQueryTest : public CmTest {
protected:
	static void SetUpTestSuite()
	{
		CmTest::SetUpTestSuite();
		WriteMaps({{"room", "room", ""}, {"novis", "models:10", ""}});
	}

	void SetUp() override
	{
		CmTest::SetUp();
		LoadOk("room");
	}

	static int LeafAt(float x, float y, float z)
	{
		const vec3_t p = {x, y, z};
		return CM_PointLeafnum(p);
	}

	static void WriteFile(const std::string &name, const std::vector<int> &words)
	{
		std::ofstream out(game / name, std::ios::binary);
		for (int w : words) {
			const unsigned char b[4] = {(unsigned char)w, (unsigned char)(w >> 8), (unsigned char)(w >> 16),
			                            (unsigned char)(w >> 24)};
			out.write((const char *)b, 4);
		}
	}

	static std::string ReadPortals(const std::string &name)
	{
		fileHandle_t f = 0;
		EXPECT_GT(FS_FOpenFileRead(name.c_str(), &f, qtrue, qtrue), 0);
		const std::string error = DropError([&] { CM_ReadPortalState(f); });
		FS_FCloseFile(f);
		return error;
	}

	static void ExpectSymmetric()
	{
		for (int a = 0; a < cm.numAreas; a++) {
			for (int b = 0; b < cm.numAreas; b++) {
				EXPECT_EQ(cm.portalCounts[a * cm.numAreas + b], cm.portalCounts[b * cm.numAreas + a]);
			}
		}
	}
};

}  // namespace

TEST_F(CmQueryTest, PointContents)
{
	struct {
		vec3_t p;
		int contents;
		int brush;
	} cases[] = {
		{{-100, 0, 64}, 0, -1},
		{{-100, 0, -8}, CONTENTS_SOLID, FLOOR},
		{{-100, 0, 0}, CONTENTS_SOLID, FLOOR},  // on a face is inside
		{{-100, 0, 0.01f}, 0, -1},
		{{100, 0, 16}, CONTENTS_WATER, WATER},
		{{64, 64, 32}, CONTENTS_WATER, WATER},  // the pool's corner
		{{0, 0, 48}, CONTENTS_AREAPORTAL, PORTAL},
		{{0, -64, 64}, CONTENTS_SOLID, DIVIDER_S},
		{{0, 0, 112}, CONTENTS_SOLID, LINTEL},
		{{300, 0, 64}, 0, -1},  // outside the level
		{{-200, 96, 24}, CONTENTS_SOLID, RAMP},
		{{-200, 96, 40}, 0, -1},  // above the ramp's slope
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.p[0] << " " << c.p[1] << " " << c.p[2]);
		EXPECT_EQ(CM_PointContents(c.p, 0), c.contents);
		EXPECT_EQ(CM_PointBrushNum(c.p, 0), c.brush);
	}

	// The door is reached through its own model, not the world.
	const vec3_t inDoor = {0, 0, 48}, aboveDoor = {0, 0, 100};
	EXPECT_EQ(CM_PointContents(inDoor, 1), CONTENTS_SOLID);
	EXPECT_EQ(CM_PointBrushNum(inDoor, 1), DOOR);
	EXPECT_EQ(CM_PointContents(aboveDoor, 1), 0);
	EXPECT_EQ(DropError([&] { CM_PointContents(inDoor, 5); }), "CM_ClipHandleToModel: bad handle 2 < 5 < 384");
}

// The door (x -8..8, y -32..32, z 0..96) placed at (100, 0, 0) and turned
// 90 degrees about z lies across x 68..132, y -8..8.
TEST_F(CmQueryTest, TransformedPointContents)
{
	const vec3_t origin = {100, 0, 0}, yaw90 = {0, 90, 0}, none = {0, 0, 0};
	const vec3_t p = {120, 0, 48}, q = {100, 20, 48};
	EXPECT_EQ(CM_TransformedPointContents(p, 1, origin, yaw90), CONTENTS_SOLID);
	EXPECT_EQ(CM_TransformedPointContents(q, 1, origin, yaw90), 0);
	EXPECT_EQ(CM_TransformedPointContents(p, 1, origin, none), 0);
	EXPECT_EQ(CM_TransformedPointContents(q, 1, origin, none), CONTENTS_SOLID);

	// The box model ignores angles.
	const vec3_t mins = {-8, -32, 0}, maxs = {8, 32, 96};
	const clipHandle_t box = CM_TempBoxModel(mins, maxs, CONTENTS_BODY);
	EXPECT_EQ(CM_TransformedPointContents(p, box, origin, yaw90), 0);
	EXPECT_EQ(CM_TransformedPointContents(q, box, origin, yaw90), CONTENTS_BODY);
}

TEST_F(CmQueryTest, LeafsClustersAndAreas)
{
	struct {
		vec3_t p;
		int cluster, area;
	} cases[] = {
		{{-200, 0, 64}, 0, 0},
		{{-64, 0, 64}, 1, 0},
		{{-128, 0, 64}, 1, 0},  // on the node plane x = -128: the front side
		{{-128.01f, 0, 64}, 0, 0},
		{{200, 0, 64}, 2, 1},
		{{100, 0, 16}, 2, 1},   // water is not solid
		{{-100, 0, -8}, -1, -1},
		{{-4, 0, 48}, 1, 0},    // the doorway's west half
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.p[0] << " " << c.p[1] << " " << c.p[2]);
		const int before = c_pointcontents;
		const int leaf = CM_PointLeafnum(c.p);
		EXPECT_EQ(c_pointcontents, before + 1);
		EXPECT_EQ(CM_LeafCluster(leaf), c.cluster);
		EXPECT_EQ(CM_LeafArea(leaf), c.area);
	}
}

TEST_F(CmQueryTest, BoxQueries)
{
	// A box over all three clusters: a short list still reports the last
	// leaf that has a cluster.
	const vec3_t mins = {-200, -10, 60}, maxs = {200, 10, 70};
	int all[256], one[1];
	int lastAll = -1, lastOne = -1;
	const int count = CM_BoxLeafnums(mins, maxs, all, 256, &lastAll);
	EXPECT_GT(count, 3);
	EXPECT_EQ(CM_BoxLeafnums(mins, maxs, one, 1, &lastOne), 1);
	EXPECT_EQ(one[0], all[0]);
	EXPECT_EQ(lastOne, lastAll);
	EXPECT_NE(CM_LeafCluster(lastAll), -1);

	// Brushes overlap strictly: touching the floor's top is no overlap.
	cbrush_t *list[32];
	const vec3_t touchMins = {-100, -10, 0}, touchMaxs = {-90, 10, 10};
	EXPECT_EQ(CM_BoxBrushes(touchMins, touchMaxs, list, 32), 0);
	const vec3_t intoMins = {-100, -10, -1};
	ASSERT_EQ(CM_BoxBrushes(intoMins, touchMaxs, list, 32), 1);
	EXPECT_EQ(list[0], &cm.brushes[FLOOR]);

	// The whole level: every world brush once, however many leaves list it.
	const vec3_t bigMins = {-400, -400, -400}, bigMaxs = {400, 400, 400};
	ASSERT_EQ(CM_BoxBrushes(bigMins, bigMaxs, list, 32), DOOR);
	std::sort(list, list + DOOR);
	for (int i = 0; i < DOOR; i++) {
		EXPECT_EQ(list[i], &cm.brushes[i]);
	}
	EXPECT_EQ(CM_BoxBrushes(bigMins, bigMaxs, list, 3), 3);
}

TEST_F(CmQueryTest, PotentiallyVisibleSets)
{
	ASSERT_EQ(cm.rowBytes, 1);
	EXPECT_EQ(CM_ClusterPVS(0)[0], 0x03);
	EXPECT_EQ(CM_ClusterPVS(1)[0], 0x07);
	EXPECT_EQ(CM_ClusterPVS(2)[0], 0x06);
	EXPECT_EQ(CM_ClusterPVS(-1), CM_ClusterPVS(0));
	EXPECT_EQ(CM_ClusterPVS(3), CM_ClusterPVS(0));
	EXPECT_EQ(CM_VisibilityPointer(), CM_ClusterPVS(0));

	// Without visibility data every cluster sees every other.
	UnloadMap();
	LoadOk("novis");
	EXPECT_EQ(CM_VisibilityPointer(), nullptr);
	EXPECT_EQ(cm.rowBytes, 32);
	for (int i = 0; i < cm.rowBytes; i++) {
		EXPECT_EQ(CM_ClusterPVS(5)[i], 0xFF);
	}
}

// The rooms connect only while the door's portal holds a reference.
TEST_F(CmQueryTest, AreaPortals)
{
	ASSERT_EQ(cm.numAreas, 2);
	EXPECT_EQ(CM_AreasConnected(0, 1), 0);
	EXPECT_EQ(CM_AreasConnected(1, 1), 1);
	const int steps[][2] = {{1, 1}, {1, 1}, {0, 1}, {0, 0}};  // open, open, close, close
	for (const auto &step : steps) {
		CM_AdjustAreaPortalState(0, 1, step[0]);
		EXPECT_EQ(CM_AreasConnected(0, 1), step[1]);
		EXPECT_EQ(CM_AreasConnected(1, 0), step[1]);
		ExpectSymmetric();
	}
	EXPECT_EQ(cm.portalCounts[1], 0);

	CM_AdjustAreaPortalState(-1, 1, 1);  // an area of nothing: no effect
	EXPECT_EQ(CM_AreasConnected(0, 1), 0);
	EXPECT_EQ(CM_AreasConnected(-1, 1), 0);
	EXPECT_EQ(DropError([] { CM_AdjustAreaPortalState(0, 2, 1); }), "CM_ChangeAreaPortalState: bad area number");
	EXPECT_EQ(DropError([] { CM_AreasConnected(0, 2); }), "area >= cm.numAreas");

	// Area bits add to what the caller's buffer holds.
	byte bits[4] = {0x80, 0, 0, 0};
	EXPECT_EQ(CM_WriteAreaBits(bits, 1), 1);
	EXPECT_EQ(bits[0], 0x82);
	CM_AdjustAreaPortalState(1, 0, 1);
	bits[0] = 0;
	CM_WriteAreaBits(bits, 0);
	EXPECT_EQ(bits[0], 0x03);
	bits[0] = 0;
	CM_WriteAreaBits(bits, -1);
	EXPECT_EQ(bits[0], 0xFF);
	EXPECT_EQ(bits[1], 0) << "only the map's area bytes are written";

	CM_ResetAreaPortals();
	EXPECT_EQ(CM_AreasConnected(0, 1), 0);

	Cvar_Set2("cm_noAreas", "1", qtrue);
	EXPECT_EQ(CM_AreasConnected(0, 1), 1);
	Cvar_Set2("cm_noAreas", "0", qtrue);
}

TEST_F(CmQueryTest, PortalStateRoundTrip)
{
	CM_AdjustAreaPortalState(0, 1, 1);
	CM_AdjustAreaPortalState(0, 1, 1);
	const fileHandle_t f = FS_FOpenFileWrite("portals.dat");
	ASSERT_NE(f, 0);
	CM_WritePortalState(f);
	FS_FCloseFile(f);
	std::ifstream in(game / "portals.dat", std::ios::binary);
	const std::string bytes((std::istreambuf_iterator<char>(in)), {});
	EXPECT_EQ(bytes, std::string("\2\0\0\0\0\0\0\0\2\0\0\0\2\0\0\0\0\0\0\0", 20));

	CM_ResetAreaPortals();
	EXPECT_EQ(CM_AreasConnected(0, 1), 0);
	EXPECT_EQ(ReadPortals("portals.dat"), "<none>");
	EXPECT_EQ(CM_AreasConnected(0, 1), 1);
	EXPECT_EQ(cm.portalCounts[1], 2);
	EXPECT_EQ(cm.portalCounts[2], 2);

	// Saves that don't fit the map change nothing.
	WriteFile("other.dat", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
	WriteFile("short.dat", {2, 0, 5});
	WriteFile("uneven.dat", {2, 0, 1, 0, 0});
	WriteFile("lowest.dat", {2, 0, INT_MIN, INT_MIN, 0});
	WriteFile("beyond.dat", {2, 0, MAX_GENTITIES + 1, MAX_GENTITIES + 1, 0});
	EXPECT_EQ(ReadPortals("other.dat"), "numareaportals differs from save game");
	EXPECT_EQ(ReadPortals("short.dat"), "CM_ReadPortalState: save game is truncated");
	EXPECT_EQ(ReadPortals("uneven.dat"), "CM_ReadPortalState: portal counts in save game do not match");
	EXPECT_EQ(ReadPortals("lowest.dat"), "CM_ReadPortalState: portal count out of range in save game");
	EXPECT_EQ(ReadPortals("beyond.dat"), "CM_ReadPortalState: portal count out of range in save game");
	EXPECT_EQ(cm.portalCounts[1], 2);
	EXPECT_EQ(CM_AreasConnected(0, 1), 1);

	// One reference per entity is the most a level can hold.
	WriteFile("full.dat", {2, 0, MAX_GENTITIES, MAX_GENTITIES, 0});
	EXPECT_EQ(ReadPortals("full.dat"), "<none>");
	EXPECT_EQ(cm.portalCounts[1], MAX_GENTITIES);
}
