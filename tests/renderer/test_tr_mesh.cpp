// MD3 and MD4 entities: level of detail, frames from the network, each
// surface's shader and shadows, and the two tessellators, on models that
// tests/fixtures/md3.py writes.
#include <cmath>

#include "tests/renderer/model_surfaces.h"

using namespace vexltest;

namespace {

// Four frames and two surfaces: "body" with three shaders, "head" with none.
// Every vertex of frame f sits f units up; frame 0's bounds give radius 5.
std::string FourFrames()
{
	std::string frames, positions;
	for (int f = 0; f < 4; f++) {
		frames += std::string(f ? ", " : "") + R"({"mins": [-3, 0, 0], "maxs": [3, 4, 0], "radius": 5})";
		const std::string z = std::to_string(f);
		positions += std::string(f ? ", " : "") + "[[0, 0, " + z + "], [2, 0, " + z + "], [0, 2, " + z + "]]";
	}
	const std::string tri = R"("triangles": [[0, 1, 2]], "st": [[0, 0], [1, 0], [0, 1]], "frames": [)" + positions + "]";
	return R"("frames": [)" + frames + R"(], "surfaces": [
	    {"name": "body", "shaders": ["textures/a", "textures/b", "textures/c"], )" + tri + R"(},
	    {"name": "head", "shaders": [], )" + tri + "}]";
}

class MeshSurfaces : public ModelSurfaces {
protected:
	refHandle_t four = 0;

	void SetUp() override
	{
		ModelSurfaces::SetUp();
		for (const char *t : {"textures/a", "textures/b", "textures/c", "textures/custom", "textures/skinned"}) {
			Texture(t);
		}
		Write("md3", "models/four.md3", FourFrames());
		Flush();
		four = re->RegisterModel("models/four.md3");
		ASSERT_GT(four, 0);
	}
};

TEST_F(MeshSurfaces, TheLevelOfDetailClampsScaleAndBias)
{
	WriteDemo();
	const refHandle_t lamp = re->RegisterModel("models/lamp.md3");
	ASSERT_EQ(R_GetModelByHandle(lamp)->numLods, 3);
	// The lamp's frame 0 spans (-2, -2, 0) to (2, 2, 34).
	const float radius = sqrtf(4 + 4 + 34 * 34);
	const float half = radius * 40;  // projects to 1/40: times 20 leaves half of the detail
	struct Case {
		refHandle_t model;
		float x;
		const char *lodscale, *lodbias;
		int level;
	} cases[] = {
	    {lamp, half, "20", "0", 1},  {lamp, half, "50", "0", 1},    {lamp, half, "10", "0", 2},
	    {lamp, -100, "5", "0", 0},   {lamp, -100, "5", "1", 1},     {lamp, half, "20", "5", 2},
	    {lamp, half, "20", "-3", 0}, {four, half, "20", "2", 0},
	};
	for (const Case &c : cases) {
		Cvar_Set("r_lodscale", c.lodscale);
		Cvar_Set("r_lodbias", c.lodbias);
		renderEntity_t ent = Entity(c.model);
		ent.e.origin[0] = c.x;
		tr.currentModel = R_GetModelByHandle(c.model);
		EXPECT_EQ(R_ComputeLOD(&ent), c.level) << c.x << " scale " << c.lodscale << " bias " << c.lodbias;
	}
}

TEST_F(MeshSurfaces, ProjectedRadiusFollowsTheProjectionAndStopsAtOne)
{
	const vec3_t ahead = {100, 0, 0}, behind = {-1, 0, 0}, close = {1, 0, 0};
	EXPECT_FLOAT_EQ(R_ProjectRadius(5, ahead), 0.05f);
	EXPECT_FLOAT_EQ(R_ProjectRadius(-5, ahead), 0.05f);
	EXPECT_EQ(R_ProjectRadius(5, behind), 0);
	EXPECT_EQ(R_ProjectRadius(5, close), 1);
	// The soups' and the TIKI models' fraction: 1 behind the eye less the bias.
	Cvar_Set("r_lodbias", "0.25");
	EXPECT_FLOAT_EQ(R_CalcLod(behind, 5, 1, 0), 0.75f);
	EXPECT_FLOAT_EQ(R_CalcLod(ahead, 5, 4, 0.25f), 0.5f);  // 4 x 0.05 x r_lodscale 5, less 0.25 twice
	// A point or a radius that is no number gives the least detail, not NaN.
	const vec3_t nowhere = {NAN, 0, 0};
	EXPECT_EQ(R_CalcLod(nowhere, 5, 1, 0), 0);
	EXPECT_EQ(R_CalcLod(ahead, INFINITY, 1, 0), 0);
}

TEST_F(MeshSurfaces, FramesOutsideTheModelBecomeZeroOrWrap)
{
	struct Case {
		int frame, oldframe, renderfx;
		int wantFrame, wantOld;
		const char *message;
	} cases[] = {
	    {5, 5, 0, 0, 0, "R_AddMD3Surfaces: no such frame 5 to 5 for 'models/four.md3'\n"},
	    {5, 5, RENDERFX_WRAP_FRAMES, 1, 1, ""},
	    {2, -1, 0, 0, 0, "R_AddMD3Surfaces: no such frame -1 to 2 for 'models/four.md3'\n"},
	    {3, 2, 0, 3, 2, ""},
	};
	for (const Case &c : cases) {
		renderEntity_t ent = Entity(four);
		ent.e.frame = (short)c.frame;
		ent.e.oldframe = (short)c.oldframe;
		ent.e.renderfx = c.renderfx;
		StartPrintCapture();
		Add(&ent);
		StopPrintCapture();
		EXPECT_EQ(captured, c.message);
		EXPECT_EQ(ent.e.frame, c.wantFrame);
		EXPECT_EQ(ent.e.oldframe, c.wantOld);
	}
}

TEST_F(MeshSurfaces, EachSurfacePicksItsShader)
{
	const std::string custom = "textures/custom", none = tr.defaultShader->name;
	vexltest::WriteText(Game() / "models/four.skin", "body,textures/skinned\ntag_x,textures/c\n");
	const refHandle_t skin = re->RegisterSkin("models/four.skin");
	ASSERT_GT(skin, 0);
	struct Case {
		int skinNum;
		refHandle_t customSkin;
		bool customShader;
		std::vector<std::string> shaders;  // body, head
	} cases[] = {
	    {0, 0, false, {"textures/a", none}},
	    {4, 0, false, {"textures/b", none}},
	    {-7, 0, false, {"textures/a", none}},  // a remote value: clamped
	    {0, 0, true, {custom, custom}},
	    {1, skin, false, {"textures/skinned", none}},  // no entry for "head"
	    {0, 9999, false, {"textures/a", none}},        // no such skin
	};
	for (const Case &c : cases) {
		ClearSurfaces();
		renderEntity_t ent = Entity(four);
		ent.e.skinNum = c.skinNum;
		ent.e.customSkin = c.customSkin;
		ent.e.customShader = c.customShader ? re->RegisterShader("textures/custom") : 0;
		Add(&ent);
		EXPECT_EQ(ShaderNames(), c.shaders) << "skin " << c.skinNum << " custom skin " << c.customSkin;
	}
}

TEST_F(MeshSurfaces, ShadowSurfacesFollowTheShadowSettingAndTheEntity)
{
	const std::string body = "textures/a", none = tr.defaultShader->name;
	const std::string stencil = tr.shadowShader->name, projection = tr.projectionShadowShader->name;
	const int cast = RENDERFX_CASTSHADOW;
	struct Case {
		const char *shadows;
		int renderfx;
		std::vector<std::string> shaders;
		bool lit = true;  // the entity's light (direction) is worked out for the shadows
	} cases[] = {
	    // The default shader of "head" is opaque too.
	    {"2", cast | RENDERFX_STENCILSHADOW, {stencil, body, stencil, none}},
	    {"2", cast | RENDERFX_STENCILSHADOW | RENDERFX_NEAR_DEPTHRANGE, {body, none}},
	    {"2", RENDERFX_STENCILSHADOW, {body, none}},
	    {"3", cast | RENDERFX_PROJSHADOW, {projection, body, projection, none}},
	    // Hidden in the main view: its own surfaces go, the projected shadow stays.
	    {"3", cast | RENDERFX_PROJSHADOW | RENDERFX_HIDE_IN_MAINVIEW, {projection, projection}},
	    {"2", cast | RENDERFX_STENCILSHADOW | RENDERFX_HIDE_IN_MAINVIEW, {}},
	    {"1", cast | RENDERFX_STENCILSHADOW, {body, none}, false},
	};
	for (const Case &c : cases) {
		ClearSurfaces();
		Cvar_Set("cg_shadows", c.shadows);
		renderEntity_t ent = Entity(four);
		ent.e.renderfx = c.renderfx;
		Add(&ent);
		EXPECT_EQ(ShaderNames(), c.shaders) << c.shadows << " " << c.renderfx;
		EXPECT_EQ(ent.lightingCalculated != 0, c.lit) << c.shadows << " " << c.renderfx;
	}
}

TEST_F(MeshSurfaces, TheMeshTessellatorLerpsPositionsAndNormals)
{
	renderEntity_t ent = Entity(four);
	ent.e.frame = 3;
	ent.e.oldframe = 1;
	ent.e.backlerp = 0.25f;
	Add(&ent);
	ASSERT_EQ(Surfaces().size(), 2u);
	backEnd.currentEntity = &ent;
	RB_BeginSurface(tr.defaultShader, 0);
	rb_surfaceTable[SF_MESH](Surfaces()[0].surface);
	ASSERT_EQ(tess.numVertexes, 3);
	ASSERT_EQ(tess.numIndexes, 3);
	EXPECT_FLOAT_EQ(tess.xyz[1][0], 2);
	EXPECT_FLOAT_EQ(tess.xyz[1][2], 0.25f * 1 + 0.75f * 3);
	EXPECT_NEAR(tess.normal[0][2], 1, 1e-5);  // a packed 0 is straight up
	EXPECT_FLOAT_EQ(tess.texCoords[2][0][1], 1);
	// Equal frames ignore the back lerp.
	ent.e.oldframe = 3;
	rb_surfaceTable[SF_MESH](Surfaces()[0].surface);
	EXPECT_FLOAT_EQ(tess.xyz[4][2], 3);
	EXPECT_EQ(tess.indexes[3], 3u);
	tess.numVertexes = tess.numIndexes = 0;
}

TEST_F(MeshSurfaces, Md4FramesAreCheckedAndTheSurfaceIsSkinnedOnItsBones)
{
	// Two frames of two bones: bone 1 is 8 up in frame 0 and 16 up in frame 1.
	Write("md4", "models/bones.md4", R"("numBones": 2, "frames": [
	    {"bones": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0], [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 8]]},
	    {"bones": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0], [0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 16]]}],
	    "lods": [[{"name": "cloth", "shader": "textures/a", "triangles": [[0, 1, 2]],
	               "verts": [{"normal": [1, 0, 0], "weights": [[1, 1.0, [2, 0, 0]]]},
	                         {"weights": [[0, 1.0, [4, 0, 0]]]},
	                         {"weights": [[0, 0.5, [0, 0, 0]], [1, 0.5, [0, 0, 0]]]}]}]])");
	Flush();
	const refHandle_t bones = re->RegisterModel("models/bones.md4");
	ASSERT_GT(bones, 0);
	renderEntity_t ent = Entity(bones);
	ent.e.frame = 99;
	ent.e.oldframe = 1;
	StartPrintCapture();
	Add(&ent);
	StopPrintCapture();
	EXPECT_EQ(captured, "R_AddAnimSurfaces: no such frame 1 to 99 for 'models/bones.md4'\n");
	EXPECT_EQ(ent.e.frame, 0);
	EXPECT_EQ(ent.e.oldframe, 0);
	ASSERT_EQ(ShaderNames(), std::vector<std::string>{"textures/a"});

	ent.e.frame = 1;
	ent.e.oldframe = 0;
	ent.e.backlerp = 0.5f;
	backEnd.currentEntity = &ent;
	RB_BeginSurface(tr.defaultShader, 0);
	rb_surfaceTable[SF_ANIM](Surfaces()[0].surface);
	ASSERT_EQ(tess.numVertexes, 3);
	// Bone 1 halfway: rows (0.5, -0.5, 0 | 0), (0.5, 0.5, 0 | 0), (0, 0, 1 | 12).
	EXPECT_FLOAT_EQ(tess.xyz[0][0], 1);
	EXPECT_FLOAT_EQ(tess.xyz[0][1], 1);
	EXPECT_FLOAT_EQ(tess.xyz[0][2], 12);
	EXPECT_FLOAT_EQ(tess.normal[0][1], 0.5f);
	EXPECT_FLOAT_EQ(tess.xyz[1][0], 4);
	EXPECT_FLOAT_EQ(tess.xyz[2][2], 6);
	tess.numVertexes = tess.numIndexes = 0;
}

TEST_F(MeshSurfaces, PackedNormalsPointAlongTheirAngles)
{
	struct Case {
		int lat, lng;
		float x, y, z;
	} cases[] = {{0, 0, 0, 0, 1}, {64, 0, 1, 0, 0}, {64, 64, 0, 1, 0}, {128, 0, 0, 0, -1}};
	for (const Case &c : cases) {
		vec3_t n;
		R_LatLongToNormal(c.lat, c.lng, n);
		// The shared sine table is a little off at its quarter points.
		EXPECT_NEAR(n[0], c.x, 0.005) << c.lat << " " << c.lng;
		EXPECT_NEAR(n[1], c.y, 0.005) << c.lat << " " << c.lng;
		EXPECT_NEAR(n[2], c.z, 0.005) << c.lat << " " << c.lng;
	}
}

}  // namespace
