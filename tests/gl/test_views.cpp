// Views on a real X server: the back end clears a view with a far plane to
// its colour over exactly the view's rectangle, y counted from the top.
#include <gtest/gtest.h>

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
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_mode", "3");
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
	}
	void TearDown() override
	{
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

}  // namespace
