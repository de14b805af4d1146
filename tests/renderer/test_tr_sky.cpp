// The sky on the CPU: sky polygons clipped onto the cube's faces, the face
// tables, the cloud dome's coordinates and geometry, and the collection of
// portal-sky surfaces during a view.
#include <cmath>

#include "renderer/tr_sky.h"
#include "renderer/tr_world.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

class Sky : public StartedRenderer {
protected:
	static bool Covered(int face) { return skyMins[0][face] <= skyMaxs[0][face]; }
};

TEST_F(Sky, EveryFacePointClipsBackOntoItsOwnFaceAndPlace)
{
	backEnd.viewParms.zFar = 1000;
	const float boxSize = 1000 * 4 / 7.0f;
	// Faces +x, -x, +y, -y, +z, -z: the axis and sign of each face's centre.
	const int axisOf[6] = {0, 0, 1, 1, 2, 2};
	// Inside the clamp of the box coordinates, 1/256 .. 255/256.
	const float places[][2] = {{0, 0}, {0.5f, -0.25f}, {-0.75f, 0.75f}};
	for (int face = 0; face < 6; face++) {
		for (const auto &p : places) {
			float st[2];
			vec3_t xyz;
			R_MakeSkyVertex(p[0], p[1], face, st, xyz);
			EXPECT_NEAR(xyz[axisOf[face]], (face & 1) ? -boxSize : boxSize, 1e-2) << face;
			EXPECT_NEAR(st[0], (p[0] + 1) / 2, 1e-6) << face;
			EXPECT_NEAR(st[1], 1 - (p[1] + 1) / 2, 1e-6) << face;
			R_ClearSkyBounds();
			R_AddSkyPolygonBounds(1, &xyz);
			for (int other = 0; other < 6; other++) {
				EXPECT_EQ(Covered(other), other == face) << face << " " << other;
			}
			EXPECT_NEAR(skyMins[0][face], p[0], 1e-5) << face;
			EXPECT_NEAR(skyMins[1][face], p[1], 1e-5) << face;
		}
	}
}

TEST_F(Sky, ATriangleAcrossAClipPlaneWidensBothFaces)
{
	// Across the plane x = y between face 0 (+x) and face 2 (+y).
	vec3_t tri[3] = {{100, 20, 0}, {20, 100, 0}, {60, 60, 30}};
	R_ClearSkyBounds();
	ClipSkyPolygon(3, tri, 0);
	for (int face = 0; face < 6; face++) {
		EXPECT_EQ(Covered(face), face == 0 || face == 2) << face;
	}
	// The cut along x = y lies on the edge of both faces: s = -y / x = -1
	// on face 0 and s = x / y = 1 on face 2.
	EXPECT_NEAR(skyMins[0][0], -1, 1e-5);
	EXPECT_NEAR(skyMaxs[0][0], -0.2f, 1e-5);
	EXPECT_NEAR(skyMaxs[0][2], 1, 1e-5);
	EXPECT_NEAR(skyMins[0][2], 0.2f, 1e-5);
	EXPECT_NEAR(skyMaxs[1][0], 0.5f, 1e-5);  // t = z / x at (60, 60, 30)
}

TEST_F(Sky, APointBehindTheFaceDoesNotWidenIt)
{
	const vec3_t points[3] = {{100, 0, 0}, {100, -10, 0}, {0.0005f, 0, 50}};
	R_ClearSkyBounds();
	R_AddSkyPolygonBounds(3, points);
	ASSERT_TRUE(Covered(0));
	EXPECT_FLOAT_EQ(skyMins[0][0], 0);
	EXPECT_FLOAT_EQ(skyMaxs[0][0], 0.1f);
	EXPECT_FLOAT_EQ(skyMaxs[1][0], 0);  // the third point would give t = 100,000
}

TEST_F(Sky, APolygonOfMoreThanSixtyTwoPointsIsADropError)
{
	vec3_t points[63] = {};
	const RendererError e = RendererErrorOf([&] { ClipSkyPolygon(63, points, 0); });
	EXPECT_EQ(e.level, ERR_DROP);
	EXPECT_EQ(e.message, "ClipSkyPolygon: MAX_CLIP_VERTS");
}

TEST_F(Sky, CloudCoordinatesLieOnTheDomeAboveTheViewer)
{
	const float h = 512, r = 4096;
	R_InitSkyTexCoords(h);
	EXPECT_FLOAT_EQ(backEnd.viewParms.zFar, 1024);
	// Straight up both coordinates are a quarter turn; level along +x the
	// dome is met sqrt(2rh + h^2) out, r above the sphere's centre.
	EXPECT_NEAR(cloudTexCoords[4][4][4][0], M_PI / 2, 1e-5);
	EXPECT_NEAR(cloudTexCoords[4][4][4][1], M_PI / 2, 1e-5);
	EXPECT_NEAR(cloudTexCoords[0][4][4][0], std::atan2(r, std::sqrt(2 * r * h + h * h)), 1e-5);
	EXPECT_NEAR(cloudTexCoords[0][4][4][1], M_PI / 2, 1e-5);
}

TEST_F(Sky, CloudLayersIndexOnlyTheFirstStageAndStopAtTheBatchSize)
{
	R_InitSkyTexCoords(512);
	backEnd.viewParms.zFar = 1000;
	VectorSet(backEnd.viewParms.orientation.origin, 10, 20, 30);
	shader_t shader{};
	shaderStage_t stage{};
	shaderStage_t *stages[MAX_SHADER_STAGES] = {};
	struct Case {
		float cloudHeight;
		int stages;
		int vertexes, indexes;  // five faces of 9 x 9 points a stage, 8 x 8 cells
		const char *error;
	} cases[] = {
	    {512, 1, 405, 1920, "<none>"},
	    {512, 2, 810, 1920, "<none>"},
	    {0, 2, 0, 0, "<none>"},
	    {512, 3, 0, 0, "SHADER_MAX_VERTEXES hit in FillCloudySkySide()\n"},
	};
	for (const Case &c : cases) {
		shader.sky.cloudHeight = c.cloudHeight;
		for (int i = 0; i < MAX_SHADER_STAGES; i++) {
			stages[i] = i < c.stages ? &stage : nullptr;
		}
		tess.shader = &shader;
		tess.xstages = stages;
		for (int i = 0; i < 6; i++) {
			skyMins[0][i] = skyMins[1][i] = -1;
			skyMaxs[0][i] = skyMaxs[1][i] = 1;
		}
		tess.xyz[SHADER_MAX_VERTEXES - 1][0] = 0;
		const RendererError e = RendererErrorOf([&] { R_BuildCloudData(&tess); });
		EXPECT_EQ(e.message, c.error) << c.stages;
		if (e.level != -1) {
			// Left empty, so that the next batch is not taken for an overflow.
			EXPECT_EQ(tess.numVertexes, 0);
			EXPECT_EQ(tess.xyz[SHADER_MAX_VERTEXES - 1][0], 0);
			continue;
		}
		EXPECT_EQ(tess.numVertexes, c.vertexes) << c.stages;
		EXPECT_EQ(tess.numIndexes, c.indexes) << c.stages;
		for (int i = 0; i < tess.numIndexes; i++) {
			ASSERT_LT((int)tess.indexes[i], c.vertexes / c.stages) << c.stages;
		}
		if (c.vertexes) {
			// The first point is face +x's corner (-1, -1), moved to the viewer.
			EXPECT_NEAR(tess.xyz[0][0], 10 + 1000 * 4 / 7.0f, 1e-2);
			EXPECT_NEAR(tess.xyz[0][1], 20 + 1000 * 4 / 7.0f, 1e-2);
			EXPECT_NEAR(tess.xyz[0][2], 30 - 1000 * 4 / 7.0f, 1e-2);
		}
	}
	// Four stages of 9 x 9 + 9 x 9 + 8 x 8 + 4 x 6 points need exactly 1,000
	// vertexes: the last would take the batch's overflow slot, so the layer
	// raises its own drop instead of leaving the next batch to die on it.
	const float faceMins[5][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {0, 0}};
	const float faceMaxs[5][2] = {{1, 1}, {1, 1}, {0.75f, 0.75f}, {-0.25f, 0.25f}, {0, 0}};
	for (int i = 0; i < 5; i++) {
		for (int k = 0; k < 2; k++) {
			skyMins[k][i] = faceMins[i][k];
			skyMaxs[k][i] = faceMaxs[i][k];
		}
	}
	for (int i = 0; i < MAX_SHADER_STAGES; i++) {
		stages[i] = i < 4 ? &stage : nullptr;
	}
	tess.xyz[SHADER_MAX_VERTEXES - 1][0] = 0;
	EXPECT_EQ(RendererErrorOf([&] { R_BuildCloudData(&tess); }).message,
	          "SHADER_MAX_VERTEXES hit in FillCloudySkySide()\n");
	EXPECT_EQ(tess.numVertexes, 0);
	EXPECT_EQ(tess.xyz[SHADER_MAX_VERTEXES - 1][0], 0);
	tess.numVertexes = tess.numIndexes = 0;
}

// A damaged map's sky vertex may be huge, infinite or no number at all: the
// face's range then covers the whole face, or, not being a number, its
// centre alone, and is never an undefined conversion.
TEST_F(Sky, RangesPastTheFaceCoverItWhole)
{
	R_InitSkyTexCoords(512);
	backEnd.viewParms.zFar = 1000;
	shader_t shader{};
	shader.sky.cloudHeight = 512;
	shaderStage_t stage{};
	shaderStage_t *stages[MAX_SHADER_STAGES] = {&stage};
	const float inf = INFINITY, nan = NAN;
	const struct {
		float lo, hi;
		int vertexes;  // on face +x alone
	} cases[] = {{-inf, inf, 81}, {-1e30f, 1e30f, 81}, {0.5f, 1e30f, 9}, {nan, nan, 1}, {nan, inf, 25}};
	for (const auto &c : cases) {
		R_ClearSkyBounds();
		skyMins[0][0] = skyMins[1][0] = c.lo;
		skyMaxs[0][0] = skyMaxs[1][0] = c.hi;
		tess.shader = &shader;
		tess.xstages = stages;
		R_BuildCloudData(&tess);
		EXPECT_EQ(tess.numVertexes, c.vertexes) << c.lo << " " << c.hi;
		tess.numVertexes = tess.numIndexes = 0;
	}
}

TEST_F(Sky, FastSkyDrawsNothingAndASunWithoutAShaderNothingEither)
{
	shader_t shader{};
	shaderStage_t *stages[MAX_SHADER_STAGES] = {};
	RB_BeginSurface(&shader, 0);
	tess.xstages = stages;
	tess.numPasses = 0;
	for (int fast : {1, 0}) {
		Cvar_Set("r_fastsky", fast ? "1" : "0");
		backEnd.skyDrawn = qfalse;
		RB_StageIteratorSky();
		EXPECT_EQ(backEnd.skyDrawn, fast ? qfalse : qtrue) << fast;
	}
	Cvar_Set("r_drawSun", "1");
	shader_t *const sun = tr.sunShader;
	tr.sunShader = nullptr;
	tess.numIndexes = 0;
	RB_DrawSun();
	EXPECT_EQ(tess.numIndexes, 0);
	EXPECT_EQ(tess.shader, &shader);  // no batch was begun for it
	tr.sunShader = sun;
	Cvar_Set("r_drawSun", "0");
}

TEST_F(Sky, PortalSkySurfacesAreCollectedWithTheirLeavesBounds)
{
	worldNode_t leaves[40]{};
	int surfaces[40];
	R_Sky_Reset();
	for (int i = 0; i < 40; i++) {
		VectorSet(leaves[i].mins, (float)-i, 0, 0);
		VectorSet(leaves[i].maxs, 1, 1, (float)i);
		tr.currentLeaf = &leaves[i];
		R_Sky_AddSurf(&surfaces[i]);
	}
	ASSERT_EQ(tr.numSkySurfs, 32);
	EXPECT_EQ(tr.skySurfs[31], &surfaces[31]);
	EXPECT_FLOAT_EQ(tr.skyMins[0], -39);
	EXPECT_FLOAT_EQ(tr.skyMaxs[2], 39);

	// Inside the portal's own view they are dropped, with a warning at
	// most once a second, counted afresh when the clock is set back.
	tr.skyPortalView = qtrue;
	StartPrintCapture();
	for (int time : {5000, 5500, 6001, 2000, 2500}) {
		tr.refdef.time = time;
		R_Sky_AddSurf(&surfaces[0]);
	}
	const std::string warning = "WARNING: sky being drawn in a sky portal!  Bad!  Bad!\n";
	EXPECT_EQ(captured, warning + warning + warning);
	EXPECT_EQ(tr.numSkySurfs, 32);
	// The portal view keeps what the view that opened it collected.
	R_Sky_Reset();
	EXPECT_EQ(tr.numSkySurfs, 32);
	tr.skyPortalView = qfalse;
	R_Sky_Reset();
	EXPECT_EQ(tr.numSkySurfs, 0);
	EXPECT_FLOAT_EQ(tr.skyMins[0], 8192);
	EXPECT_EQ(tr.currentLeaf, nullptr);
}

}  // namespace
