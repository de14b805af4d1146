// Loading map files into the collision model: the drop error of every kind
// of damaged file, the accessors, clip handles and the box model.
#include "cm_fixture.h"

using namespace cm_test;

namespace {

struct BadMap {
	const char *kind;
	const char *edits;
	const char *message;
};

// Messages name the map where they show %s. Lumps: 0 shaders, 1 planes, 3 surfaces, 6 leaf brushes, 7 leaf surfaces,
// 8 leafs, 9 nodes, 10 brush sides, 11 brushes, 13 models, 15 visibility.
const BadMap badMaps[] = {
	{"room", "version=11", "CM_LoadMap: %s has wrong version number (11 should be 12)"},
	{"room", "lumplen=1:17", "CM_LoadMap: funny lump size in %s"},
	{"room", "lumplen=0:0", "Map with no shaders"},
	{"room", "lumplen=1:0", "Map with no planes"},
	{"room", "lumplen=8:0", "Map with no leafs"},
	{"room", "lumplen=9:0", "Map has no nodes"},
	{"room", "lumplen=13:0", "Map with no models"},
	{"models:385", "", "MAX_SUBMODELS exceeded"},
	{"room", "truncate=100", "CM_LoadMap: %s is too short"},
	{"room", "truncate=1000", "CM_LoadLump: lump 1 lies outside the file."},
	{"room", "lumpofs=1:1000000", "CM_LoadLump: lump 1 lies outside the file."},
	{"room", "lumplen=8:-48", "CM_LoadLump: lump 8 lies outside the file."},
	{"room", "lumpofs=9:-4", "CM_LoadLump: lump 9 lies outside the file."},
	{"room", "int=9:0:0:9999", "CMod_LoadNodes: bad planeNum: 9999"},
	{"room", "int=9:0:4:0", "CMod_LoadNodes: bad child 0 in node 0"},
	{"room", "int=9:1:8:1", "CMod_LoadNodes: bad child 1 in node 1"},
	{"room", "int=9:0:8:-100000", "CMod_LoadNodes: bad child -100000 in node 0"},
	{"room", "int=9:3:4:0", "CMod_LoadNodes: bad child 0 in node 3"},    // back to the root
	{"room", "int=9:3:8:17", "CMod_LoadNodes: bad child 17 in node 4"},  // node 4's subtree shared
	{"room", "nodes=childfirst int=9:418:4:0", "CMod_LoadNodes: bad child 0 in node 418"},
	{"room", "int=8:0:4:256", "CMod_LoadLeafs: bad area: 256"},
	{"room", "int=8:0:0:-2", "CMod_LoadLeafs: bad cluster: -2"},
	{"room", "int=8:0:44:100000", "CMod_LoadLeafs: bad brush range in leaf 0"},
	{"room", "int=8:0:40:-1", "CMod_LoadLeafs: bad brush range in leaf 0"},
	{"room", "int=8:0:32:-5", "CMod_LoadLeafs: bad surface range in leaf 0"},
	{"room", "int=6:0:0:5000", "CMod_LoadLeafBrushes: bad brush number: 5000"},
	{"patch:3x3:0x20", "int=7:0:0:9", "CMod_LoadLeafSurfaces: bad surface number: 9"},
	{"room", "int=10:0:0:-1", "CMod_LoadBrushSides: bad planeNum: -1"},
	{"room", "int=10:0:4:99", "CMod_LoadBrushSides: bad shaderNum: 99"},
	{"room", "int=11:0:8:-1", "CMod_LoadBrushes: bad shaderNum: -1"},
	{"room", "int=11:0:4:3", "CMod_LoadBrushes: bad sides in brush 0"},
	{"room", "int=11:2:0:100000", "CMod_LoadBrushes: bad sides in brush 2"},
	{"room", "int=13:1:36:5000", "CMod_LoadSubmodels: bad brush range in model 1"},
	{"room", "int=13:0:28:3", "CMod_LoadSubmodels: bad surface range in model 0"},
	{"room", "int=15:0:0:1000", "CMod_LoadVisibility: bad visibility size"},
	{"room", "int=15:0:0:2", "CMod_LoadVisibility: bad visibility size"},
	{"room", "int=15:1:0:0", "CMod_LoadVisibility: bad visibility size"},
	{"room", "lumplen=15:4", "CMod_LoadVisibility: bad visibility size"},
	{"patch:3x3:0x20", "int=3:0:0:50", "CMod_LoadPatches: bad shaderNum: 50"},
	{"patch:3x3", "int=3:0:12:7", "CMod_LoadPatches: bad vertex range in surface 0"},
	{"patch:3x3", "int=3:0:96:-3", "CMod_LoadPatches: bad patch size in surface 0"},
	{"patch:33x33", "", "ParseMesh: MAX_PATCH_VERTS"},
};

const struct {
	const char *kind;
	bool collides;
	int subdivisions;
} patchCases[] = {
	{"patch:3x3:0x20", false, 0},
	{"patch:3x3:0x10000:0", true, 16},
	{"patch:3x3:1:15", true, 16},
	{"patch:3x3:1:16", true, 16},
	{"patch:3x3:1:40", true, 40},
	{"patch:33x31", true, 16},
};

std::string BadName(size_t i)
{
	return "bad" + std::to_string(i);
}

std::string PatchName(size_t i)
{
	return "patch" + std::to_string(i);
}

class CmLoadTest : public CmTest {
protected:
	static void SetUpTestSuite()
	{
		CmTest::SetUpTestSuite();
		std::vector<MapJob> jobs = {
			{"room", "room", ""},
			{"demo", "demo", ""},
			{"sum", "room", "checksum=0x2468ACE"},
			{"models10", "models:10", ""},
			{"models384", "models:384", ""},
		};
		for (size_t i = 0; i < std::size(badMaps); i++) {
			jobs.push_back({BadName(i), badMaps[i].kind, badMaps[i].edits});
		}
		for (size_t i = 0; i < std::size(patchCases); i++) {
			jobs.push_back({PatchName(i), patchCases[i].kind, ""});
		}
		WriteMaps(jobs);
	}
};

}  // namespace

// Every damaged file ends in its own drop error and leaves no map loaded;
// the file handle is closed each time (the loop would run out otherwise).
TEST_F(CmLoadTest, DamagedMapsAreDropErrors)
{
	for (size_t i = 0; i < std::size(badMaps); i++) {
		const BadMap &bad = badMaps[i];
		SCOPED_TRACE(std::string(bad.kind) + " " + bad.edits);
		std::string message = bad.message;
		if (const size_t at = message.find("%s"); at != std::string::npos) {
			message.replace(at, 2, MapPath(BadName(i)));
		}
		EXPECT_EQ(DropError([&] { Load(BadName(i)); }), message);
		EXPECT_EQ(cm.numNodes, 0);
		EXPECT_EQ(cm.name[0], 0);
		const vec3_t p = {0, 0, 0};
		EXPECT_EQ(CM_PointContents(p, 0), 0);
	}
	LoadOk("room");  // and a good map still loads after them all
	EXPECT_GT(cm.numNodes, 0);
}

TEST_F(CmLoadTest, MissingOrUnnamedMap)
{
	EXPECT_EQ(DropError([&] { Load("absent"); }), "Couldn't load maps/absent.bsp");
	int checksum = 0;
	EXPECT_EQ(DropError([&] { CM_LoadMap("", 0, &checksum); }), "CM_LoadMap: NULL name");
	EXPECT_EQ(DropError([&] { CM_LoadMap(nullptr, 0, &checksum); }), "CM_LoadMap: NULL name");
}

// The checksum is the header's word; a client load of the server's map
// keeps the loaded model, while a client load first leaves the name empty.
TEST_F(CmLoadTest, ChecksumAndClientReload)
{
	EXPECT_EQ(Load("sum"), 0x2468ACE);
	EXPECT_STREQ(cm.name, "maps/sum.bsp");
	const plane_t *planes = cm.planes;
	EXPECT_EQ(Load("sum", 1), 0x2468ACE);
	EXPECT_EQ(cm.planes, planes);

	UnloadMap();
	EXPECT_EQ(Load("sum", 1), 0x2468ACE);
	EXPECT_STREQ(cm.name, "");
	planes = cm.planes;
	Load("sum", 1);
	EXPECT_NE(cm.planes, planes) << "a client load does not name the model";
}

TEST_F(CmLoadTest, AccessorsOnTheRoom)
{
	LoadOk("room");
	EXPECT_EQ(CM_NumInlineModels(), 2);
	EXPECT_EQ(CM_NumClusters(), 3);
	EXPECT_NE(CM_VisibilityPointer(), nullptr);
	EXPECT_NE(strstr(CM_EntityString(), "\"classname\" \"info_player_start\""), nullptr);
	EXPECT_EQ(CM_EntityString()[cm.entityLength - 1], 0);
	EXPECT_EQ(CM_InlineModel(1), 1);

	vec3_t mins, maxs;
	CM_ModelBounds(1, mins, maxs);  // the door, stored as (-8 -32 0) (8 32 96)
	EXPECT_EQ(Vector(mins), Vector(-9, -33, -1));
	EXPECT_EQ(Vector(maxs), Vector(9, 33, 97));

	EXPECT_EQ(DropError([] { CM_InlineModel(2); }), "CM_InlineModel: bad number");
	EXPECT_EQ(DropError([] { CM_InlineModel(-1); }), "CM_InlineModel: bad number");
	EXPECT_EQ(DropError([] { CM_LeafCluster(-1); }), "CM_LeafCluster: bad number");
	EXPECT_EQ(DropError([] { CM_LeafArea(cm.numLeafs); }), "CM_LeafArea: bad number");
}

// The demo content's map: the spawn point stands in the open in area 0,
// and the door (model 1) joins the two areas only while its portal is open.
TEST_F(CmLoadTest, DemoMap)
{
	LoadOk("demo");
	const std::string entities = CM_EntityString();
	EXPECT_NE(entities.find("\"classname\" \"worldspawn\""), std::string::npos);
	EXPECT_NE(entities.find("\"classname\" \"info_player_start\"\n\"origin\" \"-128 0 40\""), std::string::npos);
	EXPECT_NE(entities.find("\"classname\" \"func_door\"\n\"model\" \"*1\""), std::string::npos);
	EXPECT_EQ(CM_NumInlineModels(), 2);

	const vec3_t spawn = {-128, 0, 40}, doorway = {0, 0, 48};
	EXPECT_EQ(CM_PointContents(spawn, 0), 0);
	EXPECT_EQ(CM_LeafArea(CM_PointLeafnum(spawn)), 0);
	EXPECT_EQ(CM_PointContents(doorway, 1), CONTENTS_SOLID);

	// The door's box reaches into a leaf of each area.
	vec3_t mins, maxs;
	CM_ModelBounds(1, mins, maxs);
	int leafs[64];
	const int count = CM_BoxLeafnums(mins, maxs, leafs, 64, nullptr);
	int seen = 0;
	for (int i = 0; i < count; i++) {
		const int area = CM_LeafArea(leafs[i]);
		if (area >= 0) {
			seen |= 1 << area;
		}
	}
	EXPECT_EQ(seen, 3);
	EXPECT_EQ(CM_AreasConnected(0, 1), 0);
	CM_AdjustAreaPortalState(0, 1, 1);
	EXPECT_EQ(CM_AreasConnected(0, 1), 1);
}

TEST_F(CmLoadTest, ClipHandles)
{
	LoadOk("models10");
	EXPECT_EQ(CM_ClipHandleToModel(9), &cm.inlineModels[9]);
	EXPECT_EQ(CM_ClipHandleToModel(BOX_MODEL_HANDLE), &box_model);
	EXPECT_EQ(DropError([] { CM_ClipHandleToModel(200); }), "CM_ClipHandleToModel: bad handle 10 < 200 < 384");
	EXPECT_EQ(DropError([] { CM_ClipHandleToModel(400); }), "CM_ClipHandleToModel: bad handle 400");
	EXPECT_EQ(DropError([] { CM_ClipHandleToModel(-1); }), "CM_ClipHandleToModel: bad handle -1");

	// With a full set of inline models the box handle names the last one.
	UnloadMap();
	LoadOk("models384");
	EXPECT_EQ(CM_ClipHandleToModel(BOX_MODEL_HANDLE), &cm.inlineModels[383]);
	vec3_t mins, maxs;
	CM_ModelBounds(383, mins, maxs);  // a unit box at x 382
	EXPECT_EQ(Vector(mins), Vector(381, -1, -1));
	EXPECT_EQ(Vector(maxs), Vector(384, 2, 2));
}

TEST_F(CmLoadTest, TemporaryBoxModel)
{
	const vec3_t mins = {-8, -16, 0}, maxs = {8, 16, 64};
	// With no map there is nothing to shape, and nothing breaks.
	EXPECT_EQ(CM_TempBoxModel(mins, maxs, CONTENTS_SOLID), BOX_MODEL_HANDLE);

	LoadOk("room");
	EXPECT_EQ(CM_TempBoxModel(mins, maxs, CONTENTS_BODY | CONTENTS_SOLID), BOX_MODEL_HANDLE);
	struct {
		vec3_t p;
		int contents;
	} cases[] = {
		{{0, 0, 32}, CONTENTS_BODY | CONTENTS_SOLID},
		{{8, 16, 64}, CONTENTS_BODY | CONTENTS_SOLID},  // a corner is inside
		{{8.5f, 0, 32}, 0},
		{{0, -16.5f, 32}, 0},
		{{0, 0, -0.5f}, 0},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(CM_PointContents(c.p, BOX_MODEL_HANDLE), c.contents) << c.p[0] << " " << c.p[1] << " " << c.p[2];
	}
	// The sides face +x, -x, +y, -y, +z, -z.
	const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(Vector(box_brush->sides[i].plane->normal), Vector(normals[i]));
	}
	EXPECT_EQ(box_brush->sides[1].plane->dist, 8);
	EXPECT_EQ(box_brush->sides[3].plane->dist, 16);
	EXPECT_EQ(box_brush->sides[5].plane->dist, 0);
	EXPECT_EQ(box_brush->sides[3].plane->signbits, 2);
	EXPECT_EQ(box_brush->sides[3].plane->type, 4);
}

// Queries with no map loaded answer empty.
TEST_F(CmLoadTest, NoMapLoaded)
{
	const vec3_t p = {1, 2, 3}, mins = {-64, -64, -64}, maxs = {64, 64, 64};
	int leafs[4];
	int last = 7;
	cbrush_t *brushes[4];
	EXPECT_EQ(CM_PointLeafnum(p), 0);
	EXPECT_EQ(CM_PointContents(p, 0), 0);
	EXPECT_EQ(CM_PointBrushNum(p, 0), -1);
	EXPECT_EQ(CM_BoxLeafnums(mins, maxs, leafs, 4, &last), 0);
	EXPECT_EQ(last, 0);
	EXPECT_EQ(CM_BoxBrushes(mins, maxs, brushes, 4), 0);
	EXPECT_EQ(CM_AreasConnected(0, 1), 0);
	EXPECT_EQ(CM_VisibilityPointer(), nullptr);
	EXPECT_EQ(CM_NumInlineModels(), 0);
}

// Patches take collision data only with a solid or clip content bit, and a
// subdivision tolerance of at least 16.
TEST_F(CmLoadTest, PatchSurfaces)
{
	for (size_t i = 0; i < std::size(patchCases); i++) {
		const auto &c = patchCases[i];
		SCOPED_TRACE(c.kind);
		UnloadMap();
		LoadOk(PatchName(i));
		ASSERT_EQ(cm.numSurfaces, 1);
		ASSERT_EQ(cm.patches[0] != nullptr, c.collides);
		if (c.collides) {
			EXPECT_EQ(cm.patches[0]->subdivisions, c.subdivisions);
			EXPECT_NE(cm.patches[0]->pc, nullptr);
		}
	}
}
