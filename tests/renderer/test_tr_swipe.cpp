// Swipes and sprite quads on the recording GL: pair ages set the alpha,
// long swipes stay within a batch, and the begin and point limits hold.
#include <fstream>
#include <memory>
#include <vector>

#include "renderer/tr_swipe.h"
#include "renderer/tr_view.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

class Swipes : public StartedRenderer {
protected:
	std::unique_ptr<swipe_t> swipe = std::make_unique<swipe_t>();

	// A swipe of the given pair times; pair i spans (0, i, 0) to (0, i, 1).
	void Fill(float thistime, float life, const std::vector<float> &times)
	{
		*swipe = swipe_t{};
		swipe->surfaceType = SF_SWIPE;
		swipe->thistime = thistime;
		swipe->life = life;
		for (float t : times) {
			swipePoint_t &p = swipe->points[swipe->numPoints];
			VectorSet(p.point1, 0, (float)swipe->numPoints, 0);
			VectorSet(p.point2, 0, (float)swipe->numPoints, 1);
			p.time = t;
			swipe->numPoints++;
		}
	}
	void Draw()
	{
		RB_BeginSurface(tr.defaultShader, 0);
		RB_DrawSwipeSurface(swipe.get());
	}
};

TEST_F(Swipes, PairAgesSetTheAlphaAndSkipFadedAndFuturePairs)
{
	// Ages 0 and half the life are drawn; an age of the whole life and a
	// stamp later than the swipe's time are skipped.
	Fill(1000, 100, {1000, 950, 900, 1010, 1000});
	Draw();
	const int wantAlpha[] = {255, 255, 127, 127, 255, 255};
	const float wantS[] = {0, 0, 0.2f, 0.2f, 0.8f, 0.8f};
	ASSERT_EQ(tess.numVertexes, 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(tess.vertexColors[i][3], wantAlpha[i]) << i;
		EXPECT_FLOAT_EQ(tess.texCoords[i][0][0], wantS[i]) << i;
		EXPECT_FLOAT_EQ(tess.texCoords[i][0][1], i & 1 ? 0 : 1) << i;
	}
	EXPECT_EQ(tess.numIndexes, 12);
	EXPECT_EQ(swipe->numPoints, 5);

	// A faded newest pair ends the whole swipe.
	Fill(1000, 100, {1000, 850});
	Draw();
	EXPECT_EQ(swipe->numPoints, 0);
}

TEST_F(Swipes, ALongSwipeIsDrawnInStripsThatShareTheirBoundaryPair)
{
	std::vector<float> times(MAX_SWIPE_POINTS, 1000);
	Fill(1000, 100, times);
	Draw();  // no overflow drop
	// Batches hold 499 pairs: the third strip starts again from the last pair
	// of the second, 996, and runs to the end.
	ASSERT_EQ(tess.numVertexes, 2 * (MAX_SWIPE_POINTS - 996));
	EXPECT_FLOAT_EQ(tess.xyz[0][1], 996);
	EXPECT_FLOAT_EQ(tess.xyz[tess.numVertexes - 1][1], MAX_SWIPE_POINTS - 1);
	EXPECT_EQ(tess.numIndexes, 3 * (tess.numVertexes - 2));
}

TEST_F(Swipes, BeginAndPointLimitsAndAgingWithTheSceneTime)
{
	std::vector<drawSurfEntry_t> list(MAX_DRAWSURFS);
	tr.refdef = sceneState_t{};
	tr.refdef.drawSurfs = list.data();
	tr.frameCount++;
	const vec3_t a = {0, 0, 0}, b = {0, 0, 1};
	for (int i = 0; i < MAX_SWIPES + 1; i++) {
		re->SwipeBegin(1000, 100, 0);
	}
	EXPECT_NE(R_GetSwipe(MAX_SWIPES - 1), nullptr);
	EXPECT_EQ(R_GetSwipe(MAX_SWIPES), nullptr);
	for (int i = 0; i < MAX_SWIPE_POINTS + 1; i++) {
		re->SwipePoint(a, b, 1000);
	}
	EXPECT_EQ(R_GetSwipe(MAX_SWIPES - 1)->numPoints, MAX_SWIPE_POINTS);

	// Only swipes with pairs are drawn, and each ages by the scene time that
	// passed since it was last added.
	tr.refdef.time = 500;
	R_AddSwipeSurfaces();
	EXPECT_EQ(tr.refdef.numDrawSurfs, 1);
	tr.refdef.time = 540;
	R_AddSwipeSurfaces();
	EXPECT_FLOAT_EQ(R_GetSwipe(MAX_SWIPES - 1)->thistime, 1040);
	// A clock set back (a load, a restart) ages nothing; the swipe goes on
	// aging from the new time.
	tr.refdef.time = 200;
	R_AddSwipeSurfaces();
	EXPECT_FLOAT_EQ(R_GetSwipe(MAX_SWIPES - 1)->thistime, 1040);
	tr.refdef.time = 230;
	R_AddSwipeSurfaces();
	EXPECT_FLOAT_EQ(R_GetSwipe(MAX_SWIPES - 1)->thistime, 1070);

	// A new frame's first swipe drops the earlier ones.
	tr.frameCount++;
	re->SwipeBegin(0, 100, 0);
	EXPECT_EQ(R_GetSwipe(1), nullptr);
	EXPECT_EQ(R_GetSwipe(0)->numPoints, 0);
}

class Sprites : public StartedRenderer {
protected:
	renderSprite_t sprite{};

	void SetUp() override
	{
		fs::create_directories(Game() / "scripts");
		std::ofstream(Game() / "scripts" / "sprites.shader")
		    << "sprites/glow\n{\nspritegen parallel_upright\n{\nmap sprites/glow.tga\n}\n}\n";
		Run(FixtureWriter("tga.py") + " " + ShellQuote((Game() / "sprites/glow.tga").string()) +
		    " 2 32 64 32 200,100,50,255");
		// Picmip halves the upload, not the sprite: it keeps the picture's size.
		Cvar_Set2("r_picmip", "1", qtrue);
		StartedRenderer::SetUp();
		sprite.surfaceType = SF_SPRITE;
		sprite.hModel = re->RegisterModel("sprites/glow.spr");
		sprite.scale = 2;
		AxisClear(sprite.axis);
		memset(sprite.shaderRGBA, 255, 4);
		// A view at the origin looking along +x; every frustum plane passes
		// behind the sprite at (100, 0, 0).
		AxisClear(backEnd.viewParms.orientation.axis);
		backEnd.viewParms.numExtraPlanes = 0;
		for (int i = 0; i < 4; i++) {
			VectorSet(backEnd.viewParms.frustum[i].normal, 1, 0, 0);
			backEnd.viewParms.frustum[i].dist = 0;
		}
		VectorSet(sprite.origin, 100, 0, 0);
	}
};

TEST_F(Sprites, AnUprightQuadOfTheImagesSizeUnlessSeenFromAbove)
{
	ASSERT_NE(sprite.hModel, 0);
	const model_t *model = R_GetModelByHandle(sprite.hModel);
	ASSERT_NE(model->sprite, nullptr);
	EXPECT_FLOAT_EQ(model->sprite->width, 64);
	EXPECT_FLOAT_EQ(model->sprite->height, 32);

	RB_BeginSurface(tr.defaultShader, 0);
	RB_DrawSprite(&sprite);
	ASSERT_EQ(tess.numVertexes, 4);
	// Left is (0, -1, 0) for a view along +x: corner 1 lies up and to +y.
	const float want[4][3] = {{100, 64, 32}, {100, -64, 32}, {100, 64, -32}, {100, -64, -32}};
	for (int i = 0; i < 4; i++) {
		for (int k = 0; k < 3; k++) {
			EXPECT_FLOAT_EQ(tess.xyz[i][k], want[i][k]) << i << "," << k;
		}
	}

	struct Case {
		const char *what;
		float forwardZ;
		float frontDist;  // the first frustum plane's distance
		bool drawn;
	};
	const Case cases[] = {
	    {"seen from straight above", -0.9999f, 0, false},
	    {"just inside the upright limit", -0.9998f, 0, true},
	    {"touching a frustum plane only on it", 0, 100, false},
	    {"a corner just in front", 0, 99.9f, true},
	};
	for (const Case &c : cases) {
		const float s = sqrtf(1 - c.forwardZ * c.forwardZ);
		VectorSet(backEnd.viewParms.orientation.axis[0], s, 0, c.forwardZ);
		backEnd.viewParms.frustum[0].dist = c.frontDist;
		RB_BeginSurface(tr.defaultShader, 0);
		RB_DrawSprite(&sprite);
		EXPECT_EQ(tess.numVertexes, c.drawn ? 4 : 0) << c.what;
	}
}

}  // namespace
