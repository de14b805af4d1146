// The client's 3D view on the real renderer under the X server: a centre
// print of the demo's notice picture read from pixels as it fades in, holds
// and is gone; text prints where they belong, fades, letterbox bars, the
// debug graph, and the black fill of a wide window outside the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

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
	int width = 640, height = 480;

	void SetUp() override
	{
		const fs::path game = env.Root() / "base" / BASEGAME;
		// The demo's fonts and its notice picture, from their writers.
		for (const std::string &writer : {std::string(VEXL_SOURCE_DIR) + "/tools/demo_fonts.py",
		                                  std::string(VEXL_FIXTURES) + "/screen_demo.py"}) {
			const CommandResult r = RunCommand(std::string(VEXL_PYTHON) + " " + writer + " " + ShellQuote(game.string()));
			ASSERT_EQ(r.status, 0) << r.output;
		}
		// The fonts' blended glyph pages, as the demo content ships them.
		fs::create_directories(game / "scripts");
		fs::copy_file(fs::path(VEXL_SOURCE_DIR) / "tools/demo/vexl/scripts/demo_fonts.shader",
		              game / "scripts" / "demo_fonts.shader");
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		if (width == 640) {
			Cvar_Set("r_mode", "3");
		} else {
			Cvar_Set("r_mode", "-1");
			Cvar_Set("r_customwidth", std::to_string(width).c_str());
			Cvar_Set("r_customheight", std::to_string(height).c_str());
		}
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
		ASSERT_EQ(cls.glconfig.vidWidth, width);
		ASSERT_EQ(cls.glconfig.vidHeight, height);
	}

	void TearDown() override
	{
		CL_ShutdownUI();
		CL_ShutdownRef();
		Cvar_Set("cl_running", "0");
		Cvar_Set2("r_texturebits", "0", qtrue);
		Cvar_Set2("debuggraph", "0", qtrue);
		Cvar_Set2("graphheight", "32", qtrue);
		cl.snap.ps = playerState_t{};
		cls.state = CA_DISCONNECTED;
		L_ShutdownEvents();
		ShutdownClasses();
	}

	// The whole window, read back before the swap; rows from the bottom.
	struct Frame {
		int w = 0, h = 0;
		std::vector<unsigned char> rgba;
		// The colour at (x, y), y down.
		Rgb At(int x, int y) const
		{
			const unsigned char *p = &rgba[((size_t)(h - 1 - y) * w + x) * 4];
			return {p[0], p[1], p[2]};
		}
		// The brightest channel value inside a rectangle.
		int Brightest(int x0, int y0, int x1, int y1) const
		{
			int most = 0;
			for (int y = y0; y < y1; y++) {
				for (int x = x0; x < x1; x++) {
					const Rgb c = At(x, y);
					most = std::max({most, c[0], c[1], c[2]});
				}
			}
			return most;
		}
	};
	// The view drawn over a grey frame.
	Frame Draw()
	{
		re.BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		Frame f;
		f.w = cls.glconfig.vidWidth;
		f.h = cls.glconfig.vidHeight;
		zglScissor(0, 0, f.w, f.h);
		zglClearColor(0.5f, 0.5f, 0.5f, 1);
		zglClear(GL_COLOR_BUFFER_BIT);
		// The widget's projection first, as the window manager displays it.
		ui_view3d->set2D();
		ui_view3d->Draw();
		R_SyncRenderThread();
		f.rgba.resize((size_t)f.w * f.h * 4);
		zglPixelStorei(GL_PACK_ALIGNMENT, 1);
		zglReadPixels(0, 0, f.w, f.h, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		re.EndFrame(nullptr, nullptr);
		return f;
	}
	Rgb DrawAndRead(int x, int y) { return Draw().At(x, y); }
};

const Rgb grey = {128, 128, 128}, black = {0, 0, 0};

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
	const Rgb yellow = {230, 200, 40};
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

// Text prints in the game's font (20 high; "HHHH" is about 60 wide): white
// glyphs where the print belongs, nothing elsewhere, nothing at intensity 0. A location print's y counts up from the bottom of a 480 high
// screen to the text's foot.
TEST_F(GlView3D, TextPrintsLightTheirPlace)
{
	cls.frameTime = 750;
	struct Case {
		int x, y;                  // location, or -2 for a centre print
		int x0, y0, x1, y1;        // where its glyphs are
	};
	const Case cases[] = {
	    {-2, -2, 280, 220, 360, 260},  // centred "HHHH"
	    {-1, -1, 280, 220, 360, 260},  // a location print centred both ways
	    {320, 240, 316, 216, 396, 243},
	    {0, 0, 0, 456, 76, 480},
	};
	for (const Case &c : cases) {
		const std::string what = std::to_string(c.x) + "," + std::to_string(c.y);
		if (c.x == -2) {
			ui_view3d->UpdateCenterPrint("HHHH", 1.0f);
		} else {
			ui_view3d->UpdateLocationPrint(c.x, c.y, "HHHH", 1.0f);
		}
		EXPECT_LE(Draw().Brightest(c.x0, c.y0, c.x1, c.y1), 130) << what << ": intensity 0 at first";
		const Frame f = Draw();
		EXPECT_GE(f.Brightest(c.x0, c.y0, c.x1, c.y1), 220) << what;
		// Nothing lit outside the place, a margin away.
		int outside = 0;
		for (int y = 0; y < 480; y += 2) {
			for (int x = 0; x < 640; x += 2) {
				const bool near = x >= c.x0 - 4 && x < c.x1 + 4 && y >= c.y0 - 4 && y < c.y1 + 4;
				outside = near ? outside : std::max(outside, f.Brightest(x, y, x + 1, y + 1));
			}
		}
		EXPECT_LE(outside, 130) << what;
		ui_view3d->printTime = 0;
	}
}

// The player's blend over the grey frame: drawn with its alpha, or added.
TEST_F(GlView3D, FadesAndLetterboxBars)
{
	playerState_t &ps = cl.snap.ps;
	const float blend[4] = {0.25f, 0.375f, 0, 0.5f};
	memcpy(ps.blend, blend, sizeof(blend));
	ps.stats[15] = 0;
	ExpectNear(DrawAndRead(320, 240), {96, 112, 64}, "blended fade");
	ps.stats[15] = 1;
	ExpectNear(DrawAndRead(320, 240), {192, 224, 128}, "added fade");
	cls.inSaveShot = 1;
	ExpectNear(DrawAndRead(320, 240), grey, "no fade in the save-game picture");
	cls.inSaveShot = 0;
	ps.blend[3] = 0;

	struct Case {
		int letterbox;
		Rgb top, middle, bottom;  // at y 60, 240 and 420
	};
	const Case cases[] = {
	    {16384, black, black, black},  // a bar of half the height from each side
	    {8192, black, grey, black},    // a quarter
	    {0, grey, grey, grey},
	};
	for (const Case &c : cases) {
		ps.stats[16] = c.letterbox;
		const Frame f = Draw();
		const std::string what = "letterbox " + std::to_string(c.letterbox);
		ExpectNear(f.At(320, 60), c.top, what + " top");
		ExpectNear(f.At(320, 240), c.middle, what + " middle");
		ExpectNear(f.At(320, 420), c.bottom, what + " bottom");
	}
}

// One bar per column on a black strip graphheight high at the bottom, the
// newest sample in the rightmost column; each bar is its value wrapped into
// the strip.
TEST_F(GlView3D, DebugGraphBars)
{
	Cvar_Set2("debuggraph", "1", qtrue);
	struct Case {
		const char *height;
		float value;
		Rgb at[4];  // at y 479, 472, 455 and 440
	};
	const Rgb white = {255, 255, 255};
	const Case cases[] = {
	    {"32", 10, {white, white, black, grey}},
	    {"32", -5, {white, white, white, grey}},  // wraps to 27
	    {"0", 10, {black, grey, grey, grey}},     // at least one row: the last one, no bar
	};
	for (const Case &c : cases) {
		Cvar_Set2("graphheight", c.height, qtrue);
		for (int i = 0; i < 640; i++) {
			SCR_DebugGraph(c.value, 0);
		}
		const Frame f = Draw();
		const int ys[4] = {479, 472, 455, 440};
		for (int k = 0; k < 4; k++) {
			ExpectNear(f.At(200, ys[k]), c.at[k],
			           std::string("height ") + c.height + " value " + std::to_string(c.value) + " y " +
			               std::to_string(ys[k]));
		}
	}
}

// A window wider than 4:3 is filled black outside the game; a 4:3 one, or
// the game, is not.
class GlView3DWide : public GlView3D {
protected:
	void SetUp() override
	{
		width = 960;
		height = 540;
		GlView3D::SetUp();
	}
};

TEST_F(GlView3DWide, AWideWindowIsFilledBlackOutsideTheGame)
{
	cls.state = CA_CONNECTING;
	ExpectNear(DrawAndRead(480, 270), black, "connecting");
	cls.state = CA_ACTIVE;
	ExpectNear(DrawAndRead(480, 270), grey, "in the game");
	cls.state = CA_DISCONNECTED;
}

TEST_F(GlView3D, AFourThreeWindowIsNotFilled)
{
	cls.state = CA_CONNECTING;
	ExpectNear(DrawAndRead(320, 240), grey, "connecting");
	cls.state = CA_DISCONNECTED;
}

}  // namespace
