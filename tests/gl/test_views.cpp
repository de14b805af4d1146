// Views on a real X server: the back end clears a view with a far plane to
// its colour over exactly the view's rectangle, y counted from the top;
// scene polys sorted opaque before blended, and a mirror showing what stands
// before it.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "renderer/sdl_video.h"
#include "renderer/tr_world.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

class GlViewTest : public testing::Test {
protected:
	RendererTestEnv env;
	const refexport_t *exports = nullptr;
	glconfig_t config{};
	// A world of one leaf outside every cluster: present, and nothing to draw.
	worldNode_t fakeLeaf{};
	bspWorld_t fakeWorld{};

	void SetUp() override
	{
		WriteScripts();
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_mode", "3");
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
	}
	virtual void WriteScripts() {}
	void TearDown() override
	{
		StopPrintCapture();
		Cvar_Set("r_portalOnly", "0");
		tr.world = nullptr;
		if (exports) {
			exports->Shutdown(1);
		}
	}

	static void Pixel(int x, int yFromTop, unsigned char rgb[3])
	{
		unsigned char rgba[4];
		zglReadPixels(x, 480 - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		memcpy(rgb, rgba, 3);
	}
};

TEST_F(GlViewTest, AFarPlaneClearsExactlyTheViewsRectangle)
{
	refSceneDef_t fd{};
	fd.x = 100;
	fd.y = 50;
	fd.width = 200;
	fd.height = 100;
	fd.fov_x = fd.fov_y = 90;
	AxisClear(fd.viewaxis);
	fd.farplane_distance = 1000;
	VectorSet(fd.farplane_color, 0.25f, 1, 0.5f);

	struct Case {
		int sceneFlags;
		bool cleared;
	};
	for (const Case c : {Case{0, true}, Case{SCENEFLAG_NOWORLDMODEL, false}}) {
		fakeLeaf.cluster = -1;
		fakeWorld.nodes = &fakeLeaf;
		fakeWorld.numNodes = 1;
		tr.world = c.sceneFlags ? nullptr : &fakeWorld;
		fd.sceneFlags = c.sceneFlags;
		exports->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		zglScissor(0, 0, 640, 480);
		zglClearColor(1, 0, 0, 1);
		zglClear(GL_COLOR_BUFFER_BIT);
		exports->RenderScene(&fd);
		R_SyncRenderThread();

		const unsigned char far[3] = {(unsigned char)(0.25f * tr.identityLight * 255 + 0.5f),
		                              (unsigned char)(tr.identityLight * 255 + 0.5f),
		                              (unsigned char)(0.5f * tr.identityLight * 255 + 0.5f)};
		const unsigned char red[3] = {255, 0, 0};
		struct Probe {
			int x, y;
			bool inside;
		};
		const Probe probes[] = {
		    {100, 50, true},  {299, 149, true}, {200, 100, true},  {99, 100, false},
		    {300, 100, false}, {200, 49, false}, {200, 150, false}, {600, 400, false},
		};
		for (const Probe &p : probes) {
			unsigned char rgb[3];
			Pixel(p.x, p.y, rgb);
			const unsigned char *want = p.inside && c.cleared ? far : red;
			for (int ch = 0; ch < 3; ch++) {
				EXPECT_NEAR(rgb[ch], want[ch], 2) << p.x << "," << p.y << " flags " << c.sceneFlags << " ch " << ch;
			}
		}
		exports->EndFrame(nullptr, nullptr);
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	}
}

using Rgb = std::array<int, 3>;

// A full-window scene without a world, the eye looking down +x, with 90
// degree fields both ways: a point (forward, left, up) from the eye lands
// at x = 320 - 320 left / forward, y = 240 - 240 up / forward.
class GlSceneTest : public GlViewTest {
protected:
	refSceneDef_t fd{};

	void WriteScripts() override
	{
		const fs::path game = env.Root() / "base" / BASEGAME;
		fs::create_directories(game / "scripts");
		std::ofstream(game / "scripts" / "scene.shader")
		    << "t/red\n{\ncull none\n{\nmap $whiteimage\nrgbGen const 1 0 0\n}\n}\n"
		       "t/blue\n{\ncull none\n{\nmap $whiteimage\nrgbGen const 0 0 1\n}\n}\n"
		       "t/green\n{\ncull none\n{\nmap $whiteimage\nrgbGen const 0 1 0\n}\n}\n"
		       "t/green50\n{\ncull none\n{\nmap $whiteimage\nblendfunc blend\nrgbGen const 0 1 0\n"
		       "alphaGen const 0.5\n}\n}\n";
		// The demo's mirror panel, as the demo content ships it.
		fs::copy_file(fs::path(VEXL_SOURCE_DIR) / "tools/demo/vexl/scripts/demo_mirror.shader",
		              game / "scripts" / "demo_mirror.shader");
	}
	void SetUp() override
	{
		GlViewTest::SetUp();
		fd.width = 640;
		fd.height = 480;
		fd.fov_x = fd.fov_y = 90;
		fd.sceneFlags = SCENEFLAG_NOWORLDMODEL;
		AxisClear(fd.viewaxis);
	}
	// An axis-aligned square in the plane x, centred on (y, z).
	void Square(const char *shader, float x, float y, float z, float half, int renderfx = 0)
	{
		const refHandle_t handle = exports->RegisterShader(shader);
		ASSERT_NE(handle, 0) << shader;
		polyVert_t verts[4]{};
		const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
		for (int i = 0; i < 4; i++) {
			VectorSet(verts[i].xyz, x, y + corners[i][0] * half, z + corners[i][1] * half);
			verts[i].st[0] = (corners[i][0] + 1) / 2;
			verts[i].st[1] = (corners[i][1] + 1) / 2;
			memset(verts[i].modulate, 255, 4);
		}
		exports->AddPolyToScene(handle, 4, verts, renderfx);
	}
	// Renders the scene over a black frame and reads the pixels asked.
	std::vector<Rgb> Render(const std::vector<std::array<int, 2>> &probes)
	{
		exports->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		zglScissor(0, 0, 640, 480);
		zglClearColor(0, 0, 0, 1);
		zglClear(GL_COLOR_BUFFER_BIT);
		exports->RenderScene(&fd);
		R_SyncRenderThread();
		std::vector<Rgb> got;
		for (const auto &p : probes) {
			unsigned char rgb[3];
			Pixel(p[0], p[1], rgb);
			got.push_back({rgb[0], rgb[1], rgb[2]});
		}
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		exports->EndFrame(nullptr, nullptr);
		return got;
	}
	static void ExpectNear(const Rgb &got, const Rgb &want, const std::string &what)
	{
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c << " got " << got[0] << "," << got[1]
			                                << "," << got[2];
		}
	}
};

TEST_F(GlSceneTest, AnOpaquePolyShowsThroughABlendedOneWhicheverWasAddedFirst)
{
	for (bool blendFirst : {true, false}) {
		if (blendFirst) {
			Square("t/green50", 20, 0, 0, 30);
			Square("t/red", 40, 0, 0, 30);
		} else {
			Square("t/red", 40, 0, 0, 30);
			Square("t/green50", 20, 0, 0, 30);
		}
		const std::vector<Rgb> got = Render({{{320, 240}}});
		// Half of the green (alpha byte 127) over the red.
		ExpectNear(got[0], {255 - 127, 127, 0}, blendFirst ? "blend added first" : "opaque added first");
	}
}

// A mirror panel in the plane x = 0 facing +x (the plane a poly gets), its
// portal entity in that plane, the eye at (100, 10, 0) looking down -x. The
// red square behind the eye, centred on (150, -40, 0), is seen in the mirror
// from the mirrored eye (-100, 10, 0) looking down +x: 250 ahead and 50 to
// the left, at (256, 240). The green square behind the panel is cut by the
// mirror view's clip plane and hidden by the panel's depth in the main
// view; the blue one in front of the panel shows in the main view only.
TEST_F(GlSceneTest, AMirrorShowsTheRedPolyAtItsMirroredPlace)
{
	VectorSet(fd.vieworg, 100, 10, 0);
	const vec3_t yaw180 = {0, 180, 0};
	AnglesToAxis(yaw180, fd.viewaxis);
	refEntity_t portal{};
	portal.reType = RT_PORTALSURFACE;
	const Rgb black = {0, 0, 0}, red = {255, 0, 0}, blue = {0, 0, 255};
	struct Case {
		const char *portalOnly;
		Rgb atBlue;
	};
	for (const Case &c : {Case{"0", blue}, Case{"1", black}}) {
		Cvar_Set("r_portalOnly", c.portalOnly);
		Square("textures/demo/mirror", 0, 0, 0, 50);
		Square("t/red", 150, -40, 0, 20, RENDERFX_INPORTALS);
		Square("t/green", -50, 10, 0, 10, RENDERFX_INPORTALS);
		Square("t/blue", 40, -30, 0, 5);  // 60 ahead, 40 to the left: (107, 240)
		exports->AddRefEntityToScene(&portal);
		Cvar_Set("developer", "1");
		StartPrintCapture();
		const std::vector<Rgb> got = Render({{{256, 240}}, {{384, 240}}, {{320, 240}}, {{107, 240}}});
		StopPrintCapture();
		Cvar_Set("developer", "0");
		EXPECT_NE(captured.find("WARNING: SurfIsOffscreen called on non-bmodel!\n"), std::string::npos) << captured;
		const std::string what = std::string("r_portalOnly ") + c.portalOnly;
		ExpectNear(got[0], red, what + ": the red square in the mirror");
		ExpectNear(got[1], black, what + ": where an unmirrored view would show it");
		ExpectNear(got[2], black, what + ": behind the mirror");
		ExpectNear(got[3], c.atBlue, what + ": the main view's blue square");
	}
}

}  // namespace
