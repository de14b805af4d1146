// The client's 3D view on the real renderer under the X server: a centre
// print of the demo's notice picture read from pixels as it fades in, holds
// and is gone, and the black fill of a wide window outside the game.
#include <gtest/gtest.h>

#include <array>

#include "client/cl_ref.h"
#include "client/cl_scrn.h"
#include "client/client.h"
#include "framework/listener.h"
#include "renderer/sdl_video.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

using Rgb = std::array<int, 3>;

class GlView3D : public testing::Test {
protected:
	RendererTestEnv env;

	void SetUp() override
	{
		const fs::path game = env.Root() / "base" / BASEGAME;
		// The demo's fonts and its notice picture, from their writers.
		for (const std::string &writer : {std::string(VEXL_SOURCE_DIR) + "/tools/demo_fonts.py",
		                                  std::string(VEXL_FIXTURES) + "/screen_demo.py"}) {
			const CommandResult r = RunCommand(std::string(VEXL_PYTHON) + " " + writer + " " + ShellQuote(game.string()));
			ASSERT_EQ(r.status, 0) << r.output;
		}
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_mode", "3");
		// Texels as written: no gamma table applied to the picture.
		Cvar_Set2("r_gamma", "1", qtrue);
		Cvar_Set2("r_texturebits", "32", qtrue);
		cls = clientPersistent_t{};
		cls.state = CA_DISCONNECTED;
		L_InitEvents();
		cl_getRefAPI = GetRefAPI;
		CL_InitRef();
		SCR_Init();
		cl_running = Cvar_Get("cl_running", "1", CVAR_ROM);
		Cvar_Set("cl_running", "1");
		CL_StartHunkUsers();
		ASSERT_TRUE(ui_view3d);
		ASSERT_EQ(cls.glconfig.vidWidth, 640);
	}

	void TearDown() override
	{
		CL_ShutdownUI();
		CL_ShutdownRef();
		Cvar_Set("cl_running", "0");
		Cvar_Set2("r_texturebits", "0", qtrue);
		L_ShutdownEvents();
		ShutdownClasses();
	}

	// The view drawn over a black frame; the colour at (x, y), y down.
	Rgb DrawAndRead(int x, int y)
	{
		re.BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		zglScissor(0, 0, cls.glconfig.vidWidth, cls.glconfig.vidHeight);
		zglClearColor(0.5f, 0.5f, 0.5f, 1);
		zglClear(GL_COLOR_BUFFER_BIT);
		ui_view3d->Draw();
		R_SyncRenderThread();
		unsigned char p[4] = {};
		zglReadPixels(x, cls.glconfig.vidHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
		re.EndFrame(nullptr, nullptr);
		return {p[0], p[1], p[2]};
	}
};

void ExpectNear(const Rgb &got, const Rgb &want, const std::string &what)
{
	for (int c = 0; c < 3; c++) {
		EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c << " got " << got[0] << "," << got[1] << ","
		                                << got[2];
	}
}

TEST_F(GlView3D, PictureCentrePrintFadesInHoldsAndGoes)
{
	ui_view3d->UpdateCenterPrint("@textures/hud/notice", 1.0f);
	// Elapsed time of each frame and the picture's look at its centre: the
	// grey clear colour at intensity 0, the notice's yellow at 1.
	const Rgb grey = {128, 128, 128}, yellow = {230, 200, 40};
	const struct {
		int elapsed, untilNext;
		Rgb centre;
	} frames[] = {{0, 750, grey}, {750, 2500, yellow}, {3250, 750, yellow}, {4000, 0, grey}};
	for (const auto &f : frames) {
		cls.frameTime = f.untilNext;
		ExpectNear(DrawAndRead(320, 240), f.centre, std::to_string(f.elapsed) + " ms");
	}
	// The picture is 64 x 32, centred: its dark frame at the left edge.
	ui_view3d->UpdateCenterPrint("@textures/hud/notice", 1.0f);
	ui_view3d->printTime = 2000;
	ExpectNear(DrawAndRead(288, 240), {40, 40, 40}, "frame");
	ui_view3d->printTime = 2000;
	ExpectNear(DrawAndRead(286, 240), grey, "outside");
}

}  // namespace
