// Model lighting: the map's light grid, sphere lights and their per-leaf
// lists as the loader reads them (maps from bspmap.py), and the light an
// entity takes from the grid and the scene's dynamic lights.
#include <cmath>
#include <vector>

#include "renderer/tr_light.h"
#include "renderer/tr_world.h"
#include "tests/renderer/world_maps.h"

using namespace vexltest;

namespace {

class LightLoad : public WorldMapTest {
protected:
	static int NumLeafs() { return r_worldData.numNodes - r_worldData.numDecisionNodes; }
	static worldNode_t *Leaf(int i) { return &r_worldData.nodes[r_worldData.numDecisionNodes + i]; }
};

TEST_F(LightLoad, ReadsTheGridTheSphereLightsAndEveryLeafsList)
{
	WriteMaps({"lights lights"});
	ASSERT_EQ(Load("lights"), "<none>");
	const bspWorld_t *w = R_World();
	// World (-100, -100, -50)..(1000, 500, 600): tops 960, 384, 320.
	const int bounds[3] = {6, 3, 2};
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(w->lightGridBounds[i], bounds[i]) << i;
		EXPECT_FLOAT_EQ(w->lightGridOrigin[i], 0) << i;
	}
	EXPECT_FLOAT_EQ(w->lightGridInverseSize[2], 1.0f / 320);
	ASSERT_NE(w->lightGridData, nullptr);
	// Cell 5: ambient (15, 20, 30), directed (40, 50, 60), each shifted up by
	// the map's overbright bits over the display's; the direction is kept.
	const int shift = 2 - tr.overbrightBits;
	const byte *cell = w->lightGridData + 5 * 8;
	const int want[8] = {15 << shift, 20 << shift, 30 << shift, 40 << shift, 50 << shift, 60 << shift, 64, 0};
	for (int b = 0; b < 8; b++) {
		EXPECT_EQ(cell[b], want[b]) << b;
	}

	ASSERT_EQ(tr.numSLights, 2);
	const spherel_t &spot = tr.sLights[1];
	EXPECT_FLOAT_EQ(spot.origin[0], 1);
	EXPECT_FLOAT_EQ(spot.color[1], 0.5f);
	EXPECT_FLOAT_EQ(spot.intensity, 100);
	EXPECT_EQ(spot.leaf, Leaf(1));
	EXPECT_EQ(spot.spot, 1);
	EXPECT_FLOAT_EQ(spot.spotDirection[2], -1);
	// Leaf n's list holds light n % 2.
	for (int n = 0; n < NumLeafs(); n++) {
		ASSERT_EQ(Leaf(n)->numSphereLights, 1) << n;
		EXPECT_EQ(Leaf(n)->sphereLights[0], &tr.sLights[n % 2]) << n;
	}
	// The lights point into the world: a registration forgets them with it.
	re->BeginRegistration(&config);
	EXPECT_EQ(tr.numSLights, 0);
}

TEST_F(LightLoad, AGridOfTheWrongSizeLeavesEveryEntityTheFixedLight)
{
	Cvar_Set("developer", "2");
	WriteMaps({"short lights:grid=280"});
	StartPrintCapture();
	ASSERT_EQ(Load("short"), "<none>");
	EXPECT_NE(captured.find("WARNING: light grid mismatch\n"), std::string::npos);
	EXPECT_EQ(R_World()->lightGridData, nullptr);

	renderEntity_t ent{};
	AxisClear(ent.e.axis);
	sceneState_t scene{};
	const vec3_t at = {100, 100, 100};
	R_SetupEntityLighting(&scene, &ent, at);
	EXPECT_FLOAT_EQ(ent.ambientLight[0], 150 * tr.identityLight);
	EXPECT_FLOAT_EQ(ent.directedLight[2], 150 * tr.identityLight);
}

TEST_F(LightLoad, ListsWhereEveryLeafHasNoneLeaveEveryLeafEmpty)
{
	WriteMaps({"empty lights:vis=empty", "nolump lights:vis=none", "dark lights:spheres=0"});
	for (const char *name : {"empty", "nolump", "dark"}) {
		ASSERT_EQ(Load(name), "<none>") << name;
		for (int n = 0; n < NumLeafs(); n++) {
			EXPECT_EQ(Leaf(n)->numSphereLights, 0) << name << " leaf " << n;
			EXPECT_EQ(Leaf(n)->sphereLights, nullptr) << name << " leaf " << n;
		}
		re->BeginRegistration(&config);
	}
}

TEST_F(LightLoad, DamagedLightingLumpsEndInADropError)
{
	WriteMaps({"most lights:spheres=1532"});
	ASSERT_EQ(Load("most"), "<none>");
	EXPECT_EQ(tr.numSLights, 1532);
	re->BeginRegistration(&config);
	ExpectLoads({
	    {"toomany lights:spheres=1533", "LoadMap: Too many spherelights on map maps/toomany.bsp, limit is 1532\n"},
	    {"funny lights lumplen=17:55", "LoadMap: funny lump size in spherelight data for maps/funny.bsp\n"},
	    {"funnyvis lights lumplen=18:7", "LoadMap: funny lump size in spherelight vis data for maps/funnyvis.bsp\n"},
	    {"leaf lights int=17:0:28:-5", "LoadMap: bad spherelight leaf -5 in maps/leaf.bsp"},
	    {"farleaf lights int=17:1:28:9999", "LoadMap: bad spherelight leaf 9999 in maps/farleaf.bsp"},
	    {"index lights int=18:0:0:9999", "LoadMap: bad spherelight 9999 in vis data for maps/index.bsp"},
	    {"negative lights int=18:0:0:-2", "LoadMap: bad spherelight -2 in vis data for maps/negative.bsp"},
	    {"extra lights:vis=extra", "LoadMap: too many spherelight vis lists in maps/extra.bsp"},
	    {"open lights:vis=open", "LoadMap: unterminated spherelight vis data in maps/open.bsp"},
	});
}

// A grid of 2 x 2 x 2 cells from the origin, built in memory; cell bytes
// ambient, directed and the direction along +x unless set otherwise.
class EntityLight : public StartedRenderer {
protected:
	bspWorld_t world{};
	std::vector<byte> cells = std::vector<byte>(8 * 8);
	renderEntity_t ent{};
	sceneState_t scene{};
	renderDlight_t dlights[2]{};

	void SetUp() override
	{
		StartedRenderer::SetUp();
		for (int i = 0; i < 8; i++) {
			SetCell(i, 100, 40);
		}
		VectorSet(world.lightGridSize, 192, 192, 320);
		VectorSet(world.lightGridInverseSize, 1.0f / 192, 1.0f / 192, 1.0f / 320);
		world.lightGridBounds[0] = world.lightGridBounds[1] = world.lightGridBounds[2] = 2;
		world.lightGridData = cells.data();  // exactly the cells: a read past them is caught
		tr.world = &world;
		AxisClear(ent.e.axis);
		scene.dlights = dlights;
	}
	void TearDown() override
	{
		tr.world = nullptr;
		StartedRenderer::TearDown();
	}
	void SetCell(int i, int ambient, int directed)
	{
		const byte bytes[8] = {(byte)ambient, (byte)ambient, (byte)ambient, (byte)directed, (byte)directed,
		                       (byte)directed, 64, 0};
		memcpy(&cells[i * 8], bytes, 8);
	}
	void Light(float x, float y, float z)
	{
		ent.lightingCalculated = 0;
		const vec3_t at = {x, y, z};
		R_SetupEntityLighting(&scene, &ent, at);
	}
};

TEST_F(EntityLight, TheGridIsSampledBetweenItsCells)
{
	SetCell(1, 200, 80);  // x = 1, y = 0, z = 0
	struct Case {
		vec3_t at;
		float ambient, directed;  // before the scales 0.5 and 1
		const char *what;
	} cases[] = {
	    {{0, 0, 0}, 100, 40, "on a corner: that cell alone"},
	    {{96, 0, 0}, 150, 60, "halfway to the next cell in x"},
	    {{192, 0, 0}, 200, 80, "on the next cell"},
	    // The corners past the last cell take the last cell again.
	    {{192, 192, 320}, 100, 40, "on the far corner"},
	    {{5000, -384, 9000}, 200, 80, "far outside, clamped to x = 1, y = 0, z = 1"},
	    // An origin that is no number (a hostile server's) takes the first cell.
	    {{NAN, 0, 0}, 100, 40, "x not a number"},
	    {{0, -INFINITY, 0}, 100, 40, "y infinite"},
	};
	SetCell(5, 200, 80);  // x = 1, y = 0, z = 1
	for (const Case &c : cases) {
		Light(c.at[0], c.at[1], c.at[2]);
		EXPECT_NEAR(ent.ambientLight[0], c.ambient * 0.5f, 1e-3) << c.what;
		EXPECT_NEAR(ent.directedLight[1], c.directed, 1e-3) << c.what;
		EXPECT_NEAR(ent.lightDir[0], 1, 1e-3) << c.what;
	}
}

TEST_F(EntityLight, ACornerInsideAWallGivesNoLight)
{
	SetCell(0, 0, 90);
	Light(0, 0, 0);
	EXPECT_FLOAT_EQ(ent.ambientLight[0], 0);
	EXPECT_FLOAT_EQ(ent.directedLight[0], 0);
	// A zero directed light leaves no direction either.
	EXPECT_FLOAT_EQ(ent.lightDir[0], 0);
	// Halfway to a lit cell the lit half counts in full.
	Light(96, 0, 0);
	EXPECT_NEAR(ent.ambientLight[0], 50, 1e-3);
}

TEST_F(EntityLight, WithoutTheWorldTheSunLightsAFixedAmount)
{
	tr.identityLight = 1;
	tr.identityLightByte = 255;
	VectorSet(tr.sunDirection, 0, 0.6f, 0.8f);
	// The entity turned a quarter turn about z: its forward axis is +y.
	VectorSet(ent.e.axis[0], 0, 1, 0);
	VectorSet(ent.e.axis[1], -1, 0, 0);
	for (int flags : {SCENEFLAG_NOWORLDMODEL, 0}) {
		scene.sceneFlags = flags;
		tr.world = flags ? (void *)&world : nullptr;
		Light(50, 50, 50);
		EXPECT_FLOAT_EQ(ent.ambientLight[1], 150) << flags;
		EXPECT_FLOAT_EQ(ent.directedLight[2], 150) << flags;
		EXPECT_NEAR(ent.lightDir[0], 0.6f, 1e-5) << flags;
		EXPECT_NEAR(ent.lightDir[1], 0, 1e-5) << flags;
		EXPECT_NEAR(ent.lightDir[2], 0.8f, 1e-5) << flags;
	}
}

TEST_F(EntityLight, DynamicLightsAddToTheDirectedLightAndRescale)
{
	tr.identityLight = 1;
	tr.identityLightByte = 255;
	scene.sceneFlags = SCENEFLAG_NOWORLDMODEL;  // 150 of each to start with
	scene.num_dlights = 1;
	VectorSet(dlights[0].color, 0.2f, 0, 0);
	dlights[0].radius = 300;
	struct Case {
		float distance;
		vec3_t directed, ambient;
	} cases[] = {
	    {100, {195, 150, 150}, {150, 150, 150}},  // 300 x 7500 / 100^2 = 225, times 0.2
	    {300, {155, 150, 150}, {150, 150, 150}},
	    {301, {150, 150, 150}, {150, 150, 150}},  // out of reach
	    // At the entity's origin the light counts as a unit away: 2,250,000 x
	    // 0.2 red, then everything is rescaled so that red is 255.
	    {0, {255, 150 * 255 / 450150.0f, 150 * 255 / 450150.0f},
	     {150 * 255 / 450150.0f, 150 * 255 / 450150.0f, 150 * 255 / 450150.0f}},
	};
	for (const Case &c : cases) {
		VectorSet(dlights[0].origin, 10 + c.distance, 20, 30);
		Light(10, 20, 30);
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(ent.directedLight[k], c.directed[k], 1e-2) << c.distance << " channel " << k;
			EXPECT_NEAR(ent.ambientLight[k], c.ambient[k], 1e-2) << c.distance << " channel " << k;
		}
	}
}

TEST_F(EntityLight, TheLargestDirectedChannelIsBroughtTo255AndAmbientWithIt)
{
	tr.identityLight = 1;
	tr.identityLightByte = 255;
	Cvar_Set("r_directedScale", "2");
	const byte bytes[8] = {200, 200, 200, 255, 127, 0, 64, 0};
	memcpy(&cells[0], bytes, 8);
	Light(0, 0, 0);
	// Directed (510, 254, 0) and ambient (100, 100, 100), halved.
	EXPECT_FLOAT_EQ(ent.directedLight[0], 255);
	EXPECT_FLOAT_EQ(ent.directedLight[1], 127);
	EXPECT_FLOAT_EQ(ent.directedLight[2], 0);
	EXPECT_FLOAT_EQ(ent.ambientLight[0], 50);
	Cvar_Set("r_directedScale", "1");
}

TEST_F(EntityLight, FlagsRaiseTheAmbientLightUpToTheIdentityByte)
{
	tr.identityLight = 0.5f;
	tr.identityLightByte = 127;
	scene.sceneFlags = SCENEFLAG_NOWORLDMODEL;  // 75 of each
	struct Case {
		int renderfx;
		byte rgba[4];
		vec3_t ambient;
		byte bytes[4];
	} cases[] = {
	    {0, {}, {75, 75, 75}, {75, 75, 75, 255}},
	    {RENDERFX_MINLIGHT, {}, {91, 91, 91}, {91, 91, 91, 255}},
	    {RENDERFX_ADDCOLORLIGHT, {10, 40, 200, 0}, {85, 115, 127}, {85, 115, 127, 255}},
	    {RENDERFX_FIXEDLIGHT, {}, {75, 75, 75}, {75, 75, 75, 255}},
	};
	for (const Case &c : cases) {
		ent.e.renderfx = c.renderfx;
		memcpy(ent.e.shaderRGBA, c.rgba, 4);
		Light(0, 0, 0);
		byte bytes[4];
		memcpy(bytes, &ent.ambientLightInt, 4);
		for (int k = 0; k < 3; k++) {
			EXPECT_FLOAT_EQ(ent.ambientLight[k], c.ambient[k]) << c.renderfx << " channel " << k;
		}
		for (int k = 0; k < 4; k++) {
			EXPECT_EQ(bytes[k], c.bytes[k]) << c.renderfx << " byte " << k;
		}
	}
	// Computed once per scene until the flag is cleared.
	ent.e.renderfx = RENDERFX_MINLIGHT;
	const vec3_t at = {0, 0, 0};
	R_SetupEntityLighting(&scene, &ent, at);
	EXPECT_FLOAT_EQ(ent.ambientLight[0], 75);
}

}  // namespace
