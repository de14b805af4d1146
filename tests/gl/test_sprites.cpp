// Sprites, swipes, stencil shadows and ghost textures drawn by the real GL
// on the X server, read back before the swap and compared with colours and
// rectangles computed from the fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "renderer/sdl_video.h"
#include "renderer/tr_world.h"
#include "tests/support/gl_pixels.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

class GlSceneTest : public testing::Test {
protected:
	RendererTestEnv env;
	const refexport_t *exports = nullptr;
	glconfig_t config{};
	worldNode_t fakeLeaf{};
	bspWorld_t fakeWorld{};
	refSceneDef_t fd{};

	fs::path Game() const { return env.Root() / "base" / BASEGAME; }
	void Tga(const std::string &name, const std::string &sizeAndColour)
	{
		const CommandResult r = RunCommand(FixtureWriter("tga.py") + " " + ShellQuote((Game() / name).string()) +
		                                   " 2 32 " + sizeAndColour);
		ASSERT_EQ(r.status, 0) << r.output;
	}

	void SetUp() override
	{
		fs::create_directories(Game() / "scripts");
		std::ofstream(Game() / "scripts" / "scene.shader")
		    << "sprites/glow\n{\nspritegen parallel\ncull none\n{\nmap sprites/glow.tga\nrgbGen identity\n}\n}\n"
		    << "swipes/trail\n{\ncull none\n{\nmap $whiteimage\nblendFunc blend\nrgbGen vertex\nalphaGen vertex\n}\n}\n"
		    << "test/floor\n{\ncull none\n{\nmap textures/floor.tga\nrgbGen identity\n}\n}\n";
		Tga("sprites/glow.tga", "64 32 200,100,50,255");
		Tga("textures/floor.tga", "2 2 200,150,100,255");
		// A fire panel: one emitter keeps its origin texel (4, 2) red.
		std::ofstream(Game() / "fire.gst") << "ghost 8 8 1 0 0 0 0\n"
		                                   << "4 2 0 255 65280 0 0 0.1 0.1 2 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
		                                      "0 0 0\n";

		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_mode", "3");
		Cvar_Set("r_texturebits", "32");
		Cvar_Set("r_stencilbits", "8");
		Cvar_Set("cg_shadows", "2");
		Start();

		// A world of one leaf outside every cluster: present, nothing to draw,
		// and large enough to set the far clip beyond everything drawn.
		fakeLeaf.cluster = -1;
		VectorSet(fakeLeaf.mins, -2048, -2048, -2048);
		VectorSet(fakeLeaf.maxs, 2048, 2048, 2048);
		fakeWorld.nodes = &fakeLeaf;
		fakeWorld.numNodes = 1;
		tr.world = &fakeWorld;
		// The whole window, looking along +x with square pixels: a point
		// (x, y, z) lands on column 320 - 320 y / x and row 240 - 320 z / x.
		fd.width = 640;
		fd.height = 480;
		fd.fov_x = 90;
		fd.fov_y = 2 * atanf(0.75f) * 180 / (float)M_PI;
		AxisClear(fd.viewaxis);
	}
	void Start()
	{
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
	}
	void TearDown() override
	{
		StopPrintCapture();
		tr.world = nullptr;
		if (exports) {
			exports->Shutdown(1);
		}
		Cvar_Set("cg_shadows", "1");
		Cvar_Set("r_stencilbits", "0");
	}
	// A frame cleared to dark blue; the view clears only depth and stencil.
	void BeginFrame()
	{
		exports->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		zglScissor(0, 0, 640, 480);
		zglClearColor(0, 0, 0.5f, 1);
		zglClear(GL_COLOR_BUFFER_BIT);
	}
	void Render()
	{
		exports->RenderScene(&fd);
		R_SyncRenderThread();
	}
	static Rgb Clear() { return {0, 0, 128}; }
	void EndFrame()
	{
		exports->EndFrame(nullptr, nullptr);
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	}
};

TEST_F(GlSceneTest, ASpriteCoversTheRectangleOfItsImageTimesItsScale)
{
	// The 64 x 32 picture at scale 2 reaches 64 units sideways and 32 up and
	// down, columns 217.6 .. 422.4, rows 188.8 .. 291.2, however small the
	// texture-quality setting uploads it (a new card starts at picmip 1).
	const Rgb sprite = {200, 100, 50};
	struct Probe {
		int x, y;
		bool inside;
	};
	const Probe probes[] = {{320, 240, true},  {220, 191, true},  {420, 289, true},  {215, 240, false},
	                        {425, 240, false}, {320, 186, false}, {320, 294, false}};
	for (const char *picmip : {"1", "0"}) {
		if (picmip[0] == '0') {
			// The picture is uploaded again at the new setting.
			exports->Shutdown(1);
			Start();
			tr.world = &fakeWorld;
		}
		Cvar_Set2("r_picmip", picmip, qtrue);
		refEntity_t ent{};
		ent.hModel = exports->RegisterModel("sprites/glow.spr");
		ASSERT_NE(ent.hModel, 0);
		VectorSet(ent.origin, 200, 0, 0);
		ent.scale = 2;
		AxisClear(ent.axis);
		BeginFrame();
		exports->ClearScene();
		exports->AddRefSpriteToScene(&ent);
		Render();
		for (const Probe &p : probes) {
			ExpectRgbNear(WindowPixel(p.x, p.y), p.inside ? sprite : Clear(),
			              std::string("r_picmip ") + picmip + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
		}
		EndFrame();
	}
}

TEST_F(GlSceneTest, ASwipePairAtHalfItsLifeBlendsAtHalfAlpha)
{
	const refHandle_t trail = exports->RegisterShader("swipes/trail");
	ASSERT_NE(trail, 0);
	BeginFrame();
	exports->ClearScene();
	exports->SwipeBegin(1000, 100, trail);
	const vec3_t a1 = {200, 50, 60}, a2 = {200, 50, -60}, b1 = {200, -50, 60}, b2 = {200, -50, -60};
	exports->SwipePoint(a1, a2, 950);
	exports->SwipePoint(b1, b2, 950);
	exports->SwipeEnd();
	Render();
	// Colour and alpha are both half, as bytes: 0.5 x the identity light
	// byte and 127.
	const float alpha = 127 / 255.0f;
	const float src = (int)(0.5f * tr.identityLightByte) / 255.0f * alpha * 255;
	const Rgb clear = Clear();
	const Rgb want = {(int)(src + clear[0] * (1 - alpha) + 0.5f), (int)(src + clear[1] * (1 - alpha) + 0.5f),
	                  (int)(src + clear[2] * (1 - alpha) + 0.5f)};
	ExpectRgbNear(WindowPixel(320, 240), want, "half-life pair");
	ExpectRgbNear(WindowPixel(320, 100), clear, "above the swipe");
	EndFrame();
}

TEST_F(GlSceneTest, AStencilShadowDarkensTheFloorBehindItsCaster)
{
	ASSERT_GE(glConfig.stencilBits, 4);
	const refHandle_t floor = exports->RegisterShader("test/floor");
	ASSERT_NE(floor, 0);
	// A floor at z -50 and, above it at z -20, the caster's top face under
	// the stencil shadow shader, lit straight from above.
	polyVert_t floorVerts[4] = {};
	const float fx[4] = {50, 1000, 1000, 50}, fy[4] = {-500, -500, 500, 500};
	polyVert_t caster[4] = {};
	const float cx[4] = {150, 250, 250, 150}, cy[4] = {-30, -30, 30, 30};
	for (int i = 0; i < 4; i++) {
		VectorSet(floorVerts[i].xyz, fx[i], fy[i], -50);
		VectorSet(caster[i].xyz, cx[i], cy[i], -20);
	}
	VectorSet(tr.worldEntity.lightDir, 0, 0, 1);
	BeginFrame();
	exports->ClearScene();
	exports->AddPolyToScene(floor, 4, floorVerts, 0);
	exports->AddPolyToScene(tr.shadowShader->index, 4, caster, 0);
	Render();
	const Rgb lit = {200, 150, 100};
	const Rgb dark = {(int)(lit[0] * 0.6f + 0.5f), (int)(lit[1] * 0.6f + 0.5f), (int)(lit[2] * 0.6f + 0.5f)};
	// Row 240 + 16000 / x shows the floor at distance x, column 320 its
	// middle: x 200 lies in the shadow, x 302 beyond it, x 120 before it.
	ExpectRgbNear(WindowPixel(320, 320), dark, "floor under the caster");
	ExpectRgbNear(WindowPixel(320, 293), lit, "floor beyond the shadow");
	ExpectRgbNear(WindowPixel(320, 373), lit, "floor before the shadow");
	ExpectRgbNear(WindowPixel(120, 320), lit, "floor beside the shadow");
	EndFrame();
}

TEST_F(GlSceneTest, AGhostTexturePanelShowsTheTexelsItsEmittersPaint)
{
	const refHandle_t fire = exports->RegisterShaderNoMip("fire.gst");
	ASSERT_NE(fire, 0);
	BeginFrame();
	exports->SetRenderTime(100);
	exports->Set2DWindow(0, 0, 640, 480, 0, 640, 480, 0, 0, 1);
	exports->SetColor(nullptr);
	// 8 x 8 texels stretched to 200 x 200: texel (i, j) centres on pixel
	// (212 + 25 i, 12 + 25 j).
	exports->StretchPic(200, 0, 200, 200, 0, 0, 1, 1, fire);
	const int white = tr.identityLightByte;
	ExpectRgbNear(WindowPixel(312, 62), {white, 0, 0}, "the emitter's texel");
	ExpectRgbNear(WindowPixel(262, 112), {0, 0, 0}, "a texel no emitter reached");
	EndFrame();
}

}  // namespace
