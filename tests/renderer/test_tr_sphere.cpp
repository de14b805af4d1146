// Light spheres on a fixture map (bspmap.py "sunroom": a sky-roofed room
// with a slab over its west half and a shelf over x 96..224, y -64..64, the
// sun straight above, ambient 8, a red sphere light at (160, 0, 64) of
// intensity 10 and a faint blue one, listed by every leaf), with the real
// collision traces. The test model is a
// vertex TIKI whose frame spans -8..8 (sphere radius 8), so the sphere's
// centre is the entity's origin.
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "renderer/tr_light.h"
#include "renderer/tr_world.h"
#include "tests/renderer/world_maps.h"
#include "world/tiki_files.h"

using namespace vexltest;

namespace {

dtiki_s testTiki;
tikiFrame_t testFrame;

enum { PX, NX, PY, NY, PZ, NZ };

class SphereLight : public WorldMapTest {
protected:
	renderEntity_t ent{};
	renderDlight_t dlights[MAX_DLIGHTS]{};
	float F = 0;  // the map's overbright factor

	void SetUp() override
	{
		WorldMapTest::SetUp();
		WriteMaps({"sun sunroom"});
		int checksum = 0;
		CM_LoadMap("maps/sun.bsp", 0, &checksum);
		ASSERT_EQ(Load("sun"), "<none>");
		ASSERT_EQ(tr.numSLights, 2);
		F = (float)(1 << (2 - tr.overbrightBits));

		memset(&backEnd.refdef, 0, sizeof(backEnd.refdef));
		backEnd.refdef.dlights = dlights;
		testTiki = dtiki_s{};
		testTiki.scale = 1;
		testTiki.skel_handle = -1;
		testFrame = tikiFrame_t{};
		VectorSet(testFrame.mins, -8, -8, -8);
		VectorSet(testFrame.maxs, 8, 8, 8);
		testFrame.radius = 16;
		ent.e.reType = RT_MODEL;
		AxisClear(ent.e.axis);
		ent.e.scale = 1;
		ent.e.tikiData = &testTiki;
		ent.e.frameData = &testFrame;
		backEnd.currentEntity = &ent;
		backEnd.lightingFunc = nullptr;
	}

	void Place(float x, float y, float z, int renderfx = RENDERFX_LIGHTING_SPHERE)
	{
		VectorSet(ent.e.origin, x, y, z);
		ent.e.renderfx = renderfx;
		R_Sphere_SetupEntity();
	}

	static void ExpectColor(int k, float r, float g, float b, float tolerance = 0.5f)
	{
		EXPECT_NEAR(backEnd.sphereColors[k][0], r, tolerance) << "direction " << k;
		EXPECT_NEAR(backEnd.sphereColors[k][1], g, tolerance) << "direction " << k;
		EXPECT_NEAR(backEnd.sphereColors[k][2], b, tolerance) << "direction " << k;
	}

	void ExpectAll(float r, float g, float b)
	{
		for (int k = 0; k < 6; k++) {
			ExpectColor(k, r, g, b);
		}
	}

	// The lighting function's colour for one vertex.
	static std::array<int, 4> Lit(const vec3_t xyz, const vec3_t normal)
	{
		tess.numVertexes = 1;
		VectorCopy(xyz, tess.xyz[0]);
		VectorCopy(normal, tess.normal[0]);
		backEnd.lightingFunc(tess.stageColors);
		tess.numVertexes = 0;
		const byte *c = tess.stageColors[0];
		return {c[0], c[1], c[2], c[3]};
	}
};

TEST_F(SphereLight, TheRedLightAndTheAmbientMeetOnTheirSides)
{
	// Under the shelf, the red light 32 units along +x: strength
	// 7500 x 10 / 32^2 = 73.24 on +X; on the four sides across, the face's
	// point leans (32, 8) towards it, 8 / |(32, 8)| of it; none on -X.
	Place(128, 0, 64);
	EXPECT_EQ(backEnd.lightingFunc, RB_Light_Sphere);
	const float a = 8 * F;
	const float px = (8 + 73.24f) * F;
	if (px > 255) {
		ExpectColor(PX, 255, 8 * 255 / (8 + 73.24f), 8 * 255 / (8 + 73.24f), 1);
	} else {
		ExpectColor(PX, px, a, a, 1);
	}
	ExpectColor(NX, a, a, a);
	const float side = 73.24f * 8 / std::sqrt(32.0f * 32 + 64);
	for (int k : {PY, NY, PZ, NZ}) {
		ExpectColor(k, (8 + side) * F, a, a, 1);
	}
	// The light direction leans to the brightest side.
	EXPECT_GT(ent.lightDir[0], 0.5f);
}

TEST_F(SphereLight, TheSunLightsTheSideFacingItWhenItsTraceEndsOnSky)
{
	// In the open, 200 units from the red light (strength 1.9, a trace on
	// the sides): the sun straight above reaches +Z only, (20, 10, 5) x F,
	// then the factor again, the largest channel brought to 255.
	Place(128, 200, 64);
	const float a = 8 * F;
	const float sun[3] = {(8 + 20 * F) * F, (8 + 10 * F) * F, (8 + 5 * F) * F};
	const float most = sun[0] > 255 ? 255 / sun[0] : 1;
	ExpectColor(PZ, sun[0] * most, sun[1] * most, sun[2] * most, 1);
	ExpectColor(NZ, a, a, a, 1);
	EXPECT_GT(ent.lightDir[2], 0.9f);
}

TEST_F(SphereLight, UnderTheSlabTheSunAndTheFarLightAddNothing)
{
	// The red light lies 288 units away, beyond sqrt(7500 x 10) = 273.9;
	// the sun's trace ends on the slab, not on sky.
	Place(-128, 0, 64);
	ExpectAll(8 * F, 8 * F, 8 * F);
}

TEST_F(SphereLight, ALightInTwoRecordedLeavesAddsOnce)
{
	// Straddling the slab's plane x = 0 the sphere touches two leaves, both
	// listing both lights. The red light 156 units away: strength 3.08.
	Place(4, 0, 64);
	ASSERT_NE(backEnd.sphereLeafs[0], nullptr);
	ASSERT_NE(backEnd.sphereLeafs[1], nullptr);
	EXPECT_EQ(backEnd.numSphereLights, 2);
	ExpectColor(PX, (8 + 75000.0f / (156 * 156)) * F, 8 * F, 8 * F, 0.3f);
}

TEST_F(SphereLight, LightSelectionByFlagsAndAreas)
{
	const float lit = std::fmin((8 + 73.24f) * F, 255);
	struct Case {
		const char *what;
		float intensity;
		int renderfx;
		int hiddenArea;  // -1: none
		float red;       // +X red channel
	} cases[] = {
	    {"positive light, plain", 10, RENDERFX_LIGHTING_SPHERE, -1, lit},
	    {"positive light, special", 10, RENDERFX_SPECIALLIGHTS, -1, 8 * F},
	    {"negative light, plain", -10, RENDERFX_LIGHTING_SPHERE, -1, 8 * F},
	    {"negative light, special", -10, RENDERFX_SPECIALLIGHTS, -1, lit},
	    {"its area hidden", 10, RENDERFX_LIGHTING_SPHERE, tr.sLights[0].leaf->area, 8 * F},
	};
	for (const Case &c : cases) {
		tr.sLights[0].intensity = c.intensity;
		memset(backEnd.refdef.areamask, 0, sizeof(backEnd.refdef.areamask));
		if (c.hiddenArea >= 0) {
			backEnd.refdef.areamask[c.hiddenArea >> 3] |= 1 << (c.hiddenArea & 7);
		}
		Place(128, 0, 64, c.renderfx);
		EXPECT_NEAR(backEnd.sphereColors[PX][0], c.red, 1) << c.what;
	}
}

TEST_F(SphereLight, SpotAndDiscLightsLightTheSideFacingBackAlongTheirAxis)
{
	// Light 0 becomes a spot of intensity 3 pointing down from 36 units
	// above the centre (under the shelf, so no sun): only +Z faces back
	// along the axis. Soft edge: 32 units inside the cone's rim the light
	// falls off linearly.
	spherel_t &spot = tr.sLights[0];
	spot.spot = 1;
	VectorSet(spot.spotDirection, 0, 0, -1);
	struct Case {
		const char *what;
		float dx, intensity, spotRadius;
		int renderfx;
		float add;  // to +Z's red before the factor
	} cases[] = {
	    {"centred", 0, 3, 1, RENDERFX_LIGHTING_SPHERE, 22500.0f / 1296},
	    {"in the soft edge", 30, 3, 1, RENDERFX_LIGHTING_SPHERE, 22500.0f / 2196 * (36 - 30) / 32.0f},
	    {"outside the cone", 40, 3, 1, RENDERFX_LIGHTING_SPHERE, 0},
	    // A disc of radius 20: its nearest point to the centre lies 10 off the
	    // axis through the centre; spread 1.25.
	    {"disc", 30, 3, -20, RENDERFX_LIGHTING_SPHERE, 22500.0f / (100 + 1296)},
	    {"negative, special", 0, -3, 1, RENDERFX_SPECIALLIGHTS, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		VectorSet(spot.origin, 128 + c.dx, 0, 100);
		spot.intensity = c.intensity;
		spot.spotRadius = c.spotRadius;
		Place(128, 0, 64, c.renderfx);
		ExpectColor(PZ, (8 + c.add) * F, 8 * F, 8 * F, 0.3f);
		for (int k : {PX, NX, PY, NY, NZ}) {
			EXPECT_NEAR(backEnd.sphereColors[k][0], 8 * F, 0.01f) << "direction " << k;
		}
	}
}

TEST_F(SphereLight, FixedLightDrawsWhiteAndNoLightsGiveTheIdentityByte)
{
	Place(128, 0, 64, RENDERFX_LIGHTING_SPHERE | RENDERFX_FIXEDLIGHT);
	EXPECT_EQ(backEnd.lightingFunc, RB_Light_FullbrightSphere);
	const vec3_t origin = {0, 0, 0}, up = {0, 0, 1};
	EXPECT_EQ(Lit(origin, up), (std::array<int, 4>{255, 255, 255, 255}));

	// A map without sphere lights: the identity byte (plus the additions),
	// and no sun, in all six directions.
	tr.numSLights = 0;
	const float id = (float)tr.identityLightByte;
	Place(128, 0, 64);
	EXPECT_EQ(backEnd.lightingFunc, RB_Light_Sphere);
	ExpectAll(id, id, id);
	Place(128, 0, 64, RENDERFX_LIGHTING_SPHERE | RENDERFX_MINLIGHT);
	ExpectAll(id + 32 * tr.identityLight, id + 32 * tr.identityLight, id + 32 * tr.identityLight);
	ent.e.shaderRGBA[0] = 40;
	ent.e.shaderRGBA[2] = 7;
	Place(128, 0, 64, RENDERFX_LIGHTING_SPHERE | RENDERFX_ADDCOLORLIGHT);
	ExpectAll(id + 40, id, id + 7);
}

TEST_F(SphereLight, EntitiesWithoutTheSphereTakeTheGridAtTheSphereCentre)
{
	Place(128, 0, 64, 0);
	EXPECT_EQ(backEnd.lightingFunc, RB_CalcDiffuseColor);
	EXPECT_TRUE(ent.lightingCalculated);
	// Without frame data there is no sphere and no lighting function.
	backEnd.lightingFunc = nullptr;
	ent.e.frameData = nullptr;
	Place(128, 0, 64);
	EXPECT_EQ(backEnd.lightingFunc, nullptr);
}

TEST_F(SphereLight, DynamicLightsJustInsideAndOutsideAndAtAVertex)
{
	// The static lights are hidden with their area, so +X holds the ambient
	// 8, unscaled while the scene has dynamic lights.
	const int area = tr.sLights[0].leaf->area;
	backEnd.refdef.areamask[area >> 3] |= 1 << (area & 7);
	backEnd.refdef.num_dlights = 1;
	VectorSet(dlights[0].color, 1, 0, 0);
	dlights[0].radius = 100;
	const vec3_t vertex = {0, 0, 0}, normal = {1, 0, 0};
	struct Case {
		float distance;  // along +x from the centre
		std::array<int, 4> want;
	} cases[] = {
	    // 8 x F, then 7500 x 100 / 107.9^2 = 64.4 of red, truncated.
	    {107.9f, {(int)(8 * F) + 64, (int)(8 * F), (int)(8 * F), 255}},
	    {108.1f, {(int)(8 * F), (int)(8 * F), (int)(8 * F), 255}},
	    // At the vertex: the light has no direction there and is skipped.
	    {0, {(int)(8 * F), (int)(8 * F), (int)(8 * F), 255}},
	};
	for (const Case &c : cases) {
		VectorSet(dlights[0].origin, 128 + c.distance, 0, 64);
		Place(128, 0, 64);
		EXPECT_EQ(backEnd.lightingFunc, RB_Light_Sphere_ExactDLights) << c.distance;
		EXPECT_EQ(backEnd.numSphereDlights, c.distance < 108 ? 1 : 0) << c.distance;
		EXPECT_EQ(Lit(vertex, normal), c.want) << c.distance;
	}
}

TEST_F(SphereLight, VerticesBlendTheSixColoursByTheirNormals)
{
	backEnd.lightingFunc = RB_Light_Sphere;
	const float colors[6][3] = {{100, 0, 0}, {0, 100, 0}, {0, 0, 100}, {50, 50, 0}, {0, 50, 50}, {300, 300, 300}};
	memcpy(backEnd.sphereColors, colors, sizeof(colors));
	const vec3_t origin = {0, 0, 0};
	struct Case {
		vec3_t normal;
		std::array<int, 4> want;
	} cases[] = {
	    {{0.6f, 0, 0.8f}, {60, 40, 40, 255}},
	    {{-0.6f, 0, 0.8f}, {0, 100, 40, 255}},
	    {{0, -0.6f, -0.8f}, {255, 255, 240, 255}},  // 30 + 240 limited to 255
	    {{0, 1, 0}, {0, 0, 100, 255}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Lit(origin, c.normal), c.want) << c.normal[0] << " " << c.normal[1] << " " << c.normal[2];
	}
}

TEST_F(SphereLight, ANegativeOverbrightExponentDarkensByItsPower)
{
	Cvar_Set("r_mapOverBrightBits", std::to_string(-1).c_str());
	const float f = std::ldexp(1.0f, -1 - tr.overbrightBits);
	EXPECT_FLOAT_EQ(R_MapOverbrightFactor(), f);
	Place(-128, 0, 64);
	ExpectAll(8 * f, 8 * f, 8 * f);
	Cvar_Set("r_mapOverBrightBits", "2");
}

}  // namespace
