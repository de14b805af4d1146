// The screen and the renderer host in process: the widget library on the
// UI tests' recording host, and a recording renderer as the client's `re`
// whose 2D entries land in the same log. The import table's slot order,
// the renderer's message levels, the hunk users, "vidmode" and
// "vid_restart", the frame per stereo side and its nesting, the 3D view's
// layers (black fill, fades, letterbox, frame-rate text, graph, prints) and
// the low-frame-rate warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/cl_ref.h"
#include "client/cl_scrn.h"
#include "client/client.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "server/sv_game.h"
#include "sound/snd_local.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support_host.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"
#include "unix/unix_main.h"
#include "unix/unix_shared.h"
#include "world/cm_public.h"
#include "world/tiki_public.h"

using Lines = std::vector<std::string>;

namespace {

uitest::UIHost *host;
uiimport_t hostTable;           // the UI host's recorders, before the client overwrites uii
int setModeResult;              // what the renderer answers to SetMode
std::function<void()> onFrame;  // run inside BeginFrame
std::vector<std::string> sounds;

std::string Numbers(std::initializer_list<double> values)
{
	std::string text;
	char buf[32];
	for (double v : values) {
		snprintf(buf, sizeof(buf), " %g", v);
		text += buf;
	}
	return text;
}

void Log(const std::string &line)
{
	host->draws.push_back(line);
}

refexport_t RecordingRenderer()
{
	refexport_t r;
	memset(&r, 0, sizeof(r));
	r.Shutdown = [](int destroy) { Log("Shutdown" + Numbers({(double)destroy})); };
	r.BeginRegistration = [](glconfig_t *config) {
		Log("BeginRegistration");
		config->vidWidth = 640;
		config->vidHeight = 480;
	};
	r.EndRegistration = []() { Log("EndRegistration"); };
	r.RegisterShaderNoMip = [](const char *name) { return hostTable.RegisterShaderNoMip(name); };
	r.RefreshShaderNoMip = [](const char *name) { return hostTable.RefreshShaderNoMip(name); };
	r.Set2DWindow = [](int x, int y, int w, int h, float l, float rt, float b, float t, float zn, float zf) {
		hostTable.Set2DWindow(x, y, w, h, l, rt, b, t, zn, zf);
	};
	r.SetColor = [](const float *c) { hostTable.SetColor(c); };
	r.Scissor = [](int x, int y, int w, int h) { hostTable.Scissor(x, y, w, h); };
	r.StretchPic = [](float x, float y, float w, float h, float s1, float t1, float s2, float t2, refHandle_t s) {
		hostTable.StretchPic(x, y, w, h, s1, t1, s2, t2, s);
	};
	r.TilePic = [](float x, float y, float w, float h, refHandle_t s) { hostTable.TilePic(x, y, w, h, s); };
	r.LoadFont = [](const char *name) { return hostTable.LoadFont(name); };
	r.DrawString = [](fontheader_t *f, const char *t, float x, float y, int n) { hostTable.DrawString(f, t, x, y, n); };
	r.DrawBox = [](float x, float y, float w, float h) { hostTable.DrawBox(x, y, w, h); };
	r.AddBox = [](float x, float y, float w, float h) { Log("AddBox" + Numbers({x, y, w, h})); };
	r.GetShaderWidth = [](refHandle_t s) { return hostTable.GetShaderWidth(s); };
	r.GetShaderHeight = [](refHandle_t s) { return hostTable.GetShaderHeight(s); };
	r.SavePerformanceCounters = []() { Log("SavePerformanceCounters"); };
	r.SetRenderTime = [](int) {};
	r.BeginFrame = [](int side) {
		Log("BeginFrame" + Numbers({(double)side}));
		if (onFrame) {
			onFrame();
		}
	};
	r.EndFrame = [](int *front, int *back) { Log(std::string("EndFrame") + (front && back ? " times" : " none")); };
	r.SetMode = [](int mode, glconfig_t *) {
		Log("SetMode" + Numbers({(double)mode}));
		return setModeResult;
	};
	return r;
}

const refexport_t *RecordingRefAPI(int version, const refimport_t *)
{
	static refexport_t exports;
	if (version != REF_API_VERSION) {
		return nullptr;
	}
	exports = RecordingRenderer();
	return &exports;
}

// A sound back end that only logs the local sounds started.
void RecordStartSound(const vec3_t, int, int, sfxHandle_t sfx, float, float)
{
	sounds.push_back(sfx > 0 && sfx < s_numSfx ? s_knownSfx[sfx].name : "?");
}
int RecordingSoundInit()
{
	S_real_StartSound = RecordStartSound;
	return 1;
}
void RecordingSoundShutdown()
{
	S_real_StartSound = nullptr;
}

class ClScreen : public testing::Test {
protected:
	uitest::UIHost uiHost;

	void SetUp() override
	{
		host = &uiHost;
		hostTable = uii;
		onFrame = nullptr;
		setModeResult = 1;
		sounds.clear();
		cl_running = Cvar_Get("cl_running", "1", CVAR_ROM);
		Cvar_Set("cl_running", "1");
		com_developer = Cvar_Get("developer", "0", 0);
		Cvar_Set("developer", "0");
		Cvar_Set("fps", "0");
		memset(&cl, 0, sizeof(cl));
		memset(&cls, 0, sizeof(cls));
		cls.state = CA_DISCONNECTED;
		cls.frameTime = 50;
		// The view's font, at the default font's size.
		uiHost.AddFont("vexlfont-20", {14, 7, ""});
		cl_getRefAPI = RecordingRefAPI;
		CL_InitRef();
		Cmd_AddCommand("vidmode", CL_VidMode_f);
		Cmd_AddCommand("vid_restart", CL_Vid_Restart_f);
		SCR_Init();
		CL_StartHunkUsers();  // registration and the UI: the state is below loading
		ASSERT_TRUE(ui_view3d);
		uiHost.draws.clear();
		vexltest::captured.clear();
	}

	void TearDown() override
	{
		CL_ShutdownUI();
		CL_ShutdownRef();
		Cmd_RemoveCommand("vidmode");
		Cmd_RemoveCommand("vid_restart");
		Cvar_Set("cl_running", "0");
		Cvar_Set("fps", "0");
		host = nullptr;
	}

	// One frame of the view alone, its log from SavePerformanceCounters on.
	Lines DrawView()
	{
		uiHost.draws.clear();
		ui_view3d->Draw();
		Lines after;
		bool on = false;
		for (const std::string &line : uiHost.draws) {
			on = on || line == "SavePerformanceCounters";
			if (on && line != "SavePerformanceCounters") {
				after.push_back(line);
			}
		}
		return after;
	}

	Lines Only(const std::string &prefix)
	{
		Lines out;
		for (const std::string &line : uiHost.draws) {
			if (line.rfind(prefix, 0) == 0) {
				out.push_back(line);
			}
		}
		return out;
	}
};

TEST_F(ClScreen, ImportTableSlotsInOrder)
{
	const refimport_t rimp = CL_RefImports();
	static_assert(sizeof(refimport_t) == 38 * sizeof(void *));
	void *slots[38];
	memcpy(slots, &rimp, sizeof(slots));
	const std::vector<std::pair<int, void *>> expected = {
	    {0, (void *)CL_RefPrintf},
	    {1, (void *)Com_Error},
	    {2, (void *)Sys_Milliseconds},
	    {3, (void *)CL_RefStaticClear},
	    {4, (void *)CL_RefStaticMalloc},
	    {7, (void *)CL_RefMalloc},
	    {8, (void *)Z_Free},
	    {9, (void *)Cvar_Get},
	    {14, (void *)Cmd_Argv},
	    {17, (void *)FS_FOpenFileRead},
	    {26, (void *)FS_WriteFile},
	    {27, (void *)TIKI_GetAnim},
	    {32, (void *)TIKI_GlobalRadius},
	    {33, (void *)CM_BoxTrace},
	    {34, (void *)CM_EntityString},
	    {35, (void *)CL_RefSetPerformanceCounters},
	    {36, (void *)&DebugLines},
	    {37, (void *)&numDebugLines},
	};
	for (const auto &[index, address] : expected) {
		EXPECT_EQ(slots[index], address) << "slot " << index;
	}
	for (int i = 0; i < 38; i++) {
		EXPECT_TRUE(slots[i]) << "slot " << i;
	}
	CL_RefSetPerformanceCounters(1, 2, 3, 4, 5, 6);
	EXPECT_EQ(std::vector<int>(cls.perfCounters, cls.perfCounters + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
	// A renderer of another interface version ends the program.
	cl_getRefAPI = [](int, const refimport_t *) -> const refexport_t * { return nullptr; };
	EXPECT_EXIT(CL_InitRef(), testing::ExitedWithCode(1), "Couldn't initialize refresh");
}

TEST_F(ClScreen, RendererMessagesByLevelAndDeveloper)
{
	struct Case {
		int developer;
		const char *printed;  // of levels 0, 1, 2, 3 and 4, each printing its digit
	};
	const Case cases[] = {{0, "0"}, {1, "013"}, {2, "0123"}};
	for (const Case &c : cases) {
		Cvar_Set("developer", va("%d", c.developer));
		vexltest::captured.clear();
		for (int level = 0; level <= 4; level++) {
			CL_RefPrintf(level, "%d", level);
		}
		EXPECT_EQ(vexltest::captured, c.printed) << "developer " << c.developer;
	}
	// A 10 KB message is cut to its first 4095 characters.
	Cvar_Set("developer", "0");
	vexltest::captured.clear();
	const std::string big(10240, 'm');
	CL_RefPrintf(0, "%s", big.c_str());
	EXPECT_TRUE(vexltest::captured == std::string(4095, 'm')) << vexltest::captured.size();
}

TEST_F(ClScreen, HunkUsersRedoExactlyTheClearedStep)
{
	// Started in SetUp below loading: registered and the UI, no module.
	EXPECT_EQ(cls.rendererRegistered, 1);
	EXPECT_EQ(cls.uiInitialized, 1);
	EXPECT_EQ(cls.cgameLoaded, 0);
	View3D *view = ui_view3d;

	CL_StartHunkUsers();
	EXPECT_TRUE(uiHost.draws.empty());

	cls.rendererRegistered = 0;
	CL_StartHunkUsers();
	EXPECT_EQ(Only("BeginRegistration"), (Lines{"BeginRegistration"}));
	EXPECT_EQ(ui_view3d, view);  // the UI was not started again

	// Not running: nothing at all.
	Cvar_Set("cl_running", "0");
	cls.rendererRegistered = 0;
	uiHost.draws.clear();
	CL_StartHunkUsers();
	EXPECT_TRUE(uiHost.draws.empty());
}

TEST_F(ClScreen, VidmodeSetsTheModeOnlyOnSuccess)
{
	Cvar_Get("r_mode", "2", 0);
	Cvar_Set("r_mode", "2");
	Cmd_ExecuteString("vidmode");
	EXPECT_EQ(vexltest::captured, "Usage: vidmode [modenum]\n");
	EXPECT_TRUE(Only("SetMode").empty());

	setModeResult = 0;
	Cmd_ExecuteString("vidmode 99");
	EXPECT_STREQ(Cvar_VariableString("r_mode"), "2");
	setModeResult = 1;
	Cmd_ExecuteString("vidmode 3");
	EXPECT_STREQ(Cvar_VariableString("r_mode"), "3");
	EXPECT_EQ(Only("SetMode"), (Lines{"SetMode 99", "SetMode 3"}));
}

TEST_F(ClScreen, VidRestartStartsTheRendererAgainAndRegistersOnTheNextFrame)
{
	cls.state = CA_CONNECTED;
	Cvar_Set("paused", "1");
	Cmd_ExecuteString("vid_restart");
	// The UI's pictures get new handles from the restarted renderer.
	EXPECT_EQ(uiHost.draws,
	          (Lines{"Shutdown 1", "RegisterShaderNoMip textures/menu/loading", "RegisterShaderNoMip textures/menu/pelmor",
	                 "RegisterShaderNoMip textures/menu/halvern"}));
	EXPECT_EQ(cls.rendererRegistered, 0);
	EXPECT_EQ(cls.state, CA_CONNECTED);
	EXPECT_STREQ(Cvar_VariableString("paused"), "0");
	EXPECT_TRUE(re.BeginFrame);

	SCR_UpdateScreen();
	EXPECT_EQ(Only("BeginRegistration"), (Lines{"BeginRegistration"}));
	EXPECT_EQ(cls.rendererRegistered, 1);
}

TEST_F(ClScreen, OneFramePerStereoSideAndNestingTwoDeep)
{
	SCR_UpdateScreen();
	EXPECT_EQ(Only("BeginFrame"), (Lines{"BeginFrame 0"}));
	EXPECT_EQ(Only("EndFrame"), (Lines{"EndFrame none"}));

	uiHost.draws.clear();
	cls.glconfig.stereoEnabled = 1;
	SCR_UpdateScreen();
	EXPECT_EQ(Only("BeginFrame"), (Lines{"BeginFrame 1", "BeginFrame 2"}));
	cls.glconfig.stereoEnabled = 0;

	// The loading screen redrawn inside an update draws normally.
	uiHost.draws.clear();
	int nested = 0;
	onFrame = [&nested] {
		if (nested++ == 0) {
			SCR_UpdateScreen();
		}
	};
	SCR_UpdateScreen();
	EXPECT_EQ(Only("EndFrame").size(), 2u);

	// A third level is the fatal error.
	onFrame = [] { SCR_UpdateScreen(); };
	EXPECT_EXIT(SCR_UpdateScreen(), testing::ExitedWithCode(1), "SCR_UpdateScreen: recursively called");
}

TEST_F(ClScreen, WideWindowsAreFilledBlackOutsideTheGame)
{
	struct Case {
		int width, height;
		connectionState_t state;
		bool filled;
	};
	const Case cases[] = {
	    {1280, 720, CA_CONNECTED, true},
	    {640, 480, CA_CONNECTED, false},
	    {1280, 720, CA_ACTIVE, false},
	};
	for (const Case &c : cases) {
		cls.glconfig.vidWidth = c.width;
		cls.glconfig.vidHeight = c.height;
		cls.state = c.state;
		uiHost.draws.clear();
		SCR_DrawScreenField();
		const Lines fill = {"SetColor 0 0 0 1", "DrawBox 0 0 " + std::to_string(c.width) + " " +
		                                                 std::to_string(c.height),
		                    "SetColor null"};
		// The connection screen's text may follow the fill.
		const Lines first(uiHost.draws.begin(), uiHost.draws.begin() + std::min(uiHost.draws.size(), fill.size()));
		EXPECT_EQ(first == fill, c.filled) << c.width << "x" << c.height << " state " << c.state;
		EXPECT_EQ(Only("DrawBox").size(), c.filled ? 1u : 0u);
	}
	cls.state = CA_UNINITIALIZED;
	EXPECT_EXIT(SCR_DrawScreenField(), testing::ExitedWithCode(1),
	            "SCR_DrawScreenField: cls.state == CA_UNINITIALIZED");
}

TEST_F(ClScreen, FadesAndLetterbox)
{
	cls.state = CA_DISCONNECTED;
	playerState_t &ps = cl.snap.ps;
	ps.blend[0] = 1;
	ps.blend[3] = 0.5f;
	ps.stats[15] = 1;
	EXPECT_EQ(DrawView(), (Lines{"SetColor 1 0 0 0.5", "AddBox 0 0 640 480"}));
	ps.stats[15] = 0;
	EXPECT_EQ(DrawView(), (Lines{"SetColor 1 0 0 0.5", "DrawBox 0 0 640 480"}));
	// No fade while the save-game picture is taken.
	cls.inSaveShot = 1;
	EXPECT_EQ(DrawView(), Lines{});
	cls.inSaveShot = 0;
	ps.blend[3] = 0;

	// Just over half from each side: the view is black.
	ps.stats[16] = 16384;
	const Lines bars = DrawView();
	ASSERT_EQ(bars.size(), 3u);
	EXPECT_EQ(bars[0], "SetColor 0 0 0 1");
	float x, y, w, h;
	ASSERT_EQ(sscanf(bars[1].c_str(), "DrawBox %f %f %f %f", &x, &y, &w, &h), 4);
	EXPECT_NEAR(h, 240, 0.1);
	ASSERT_EQ(sscanf(bars[2].c_str(), "DrawBox %f %f %f %f", &x, &y, &w, &h), 4);
	EXPECT_NEAR(y, 240, 0.1);
	EXPECT_EQ(ui_view3d->LetterboxActive(), 1);
	ps.stats[16] = 0;
	EXPECT_EQ(DrawView(), Lines{});
	EXPECT_EQ(ui_view3d->LetterboxActive(), 0);
}

TEST_F(ClScreen, CentrePrintFadesInHoldsAndFadesOut)
{
	cls.frameTime = 250;
	ui_view3d->UpdateCenterPrint("Hi", 1.0f);
	// Intensity of the white text at each elapsed time; the view draws every
	// 250 ms and the print lasts 4000 ms.
	const std::vector<std::pair<int, const char *>> expected = {
	    {0, "0"}, {250, "0.333333"}, {750, "1"}, {3250, "1"}, {3500, "0.666667"}, {3750, "0.333333"},
	};
	std::map<int, std::string> seen;
	for (int t = 0; t <= 4000; t += 250) {
		const Lines lines = DrawView();
		std::string white = "none";
		for (size_t i = 0; i + 1 < lines.size(); i++) {
			if (lines[i].rfind("SetColor 1 1 1 ", 0) == 0 && lines[i + 1].rfind("DrawString", 0) == 0) {
				white = lines[i].substr(strlen("SetColor 1 1 1 "));
			}
		}
		seen[t] = white;
	}
	for (const auto &[t, alpha] : expected) {
		EXPECT_EQ(seen[t], alpha) << t << " ms";
	}
	EXPECT_EQ(seen[4000], "none");  // gone at 4000 ms
	// Text centred in the view, its shadow one pixel right and down.
	ui_view3d->UpdateCenterPrint("Hi", 1.0f);
	const Lines strings = [&] {
		DrawView();
		return Only("DrawString");
	}();
	EXPECT_EQ(strings, (Lines{"DrawString vexlfont-20 \"Hi\" 314 234 -1", "DrawString vexlfont-20 \"Hi\" 313 233 -1"}));
}

TEST_F(ClScreen, CentrePrintOfAPicture)
{
	uiHost.SetShaderSize("textures/menu/prompt", 64, 32);
	cls.frameTime = 1000;
	ui_view3d->UpdateCenterPrint("@textures/menu/prompt", 1.0f);
	DrawView();  // intensity 0
	const Lines lines = DrawView();
	const refHandle_t handle = uiHost.ShaderHandle("textures/menu/prompt");
	ASSERT_NE(handle, 0);
	EXPECT_EQ(lines, (Lines{"GetShaderWidth" + Numbers({(double)handle}), "GetShaderHeight" + Numbers({(double)handle}),
	                        "SetColor 1 1 1 1", "StretchPic 288 224 64 32 0 0 1 1" + Numbers({(double)handle})}));
	// A name the renderer cannot resolve draws nothing for its life; a long
	// one is refused the same way.
	const std::string longName(70, 'p');
	uiHost.missingShaders.insert(longName);
	ui_view3d->UpdateCenterPrint(("@" + longName).c_str(), 1.0f);
	EXPECT_EQ(DrawView(), Lines{});
	EXPECT_GT(ui_view3d->printTime, 0);
}

TEST_F(ClScreen, LocationPrints)
{
	struct Case {
		int x, y;
		const char *white;  // where the white text lands
	};
	// The library's default font is 14 high and 7 wide a glyph: "ab" is 14
	// wide.
	const Case cases[] = {
	    {-1, -1, "313 233"},
	    {0, 0, "0 466"},
	    {320, 240, "320 226"},
	    // The server's numbers, as far out as an int goes: off the screen,
	    // at the end of the int range.
	    {INT_MAX, INT_MIN, "2.14748e+09 2.14748e+09"},
	};
	for (const Case &c : cases) {
		ui_view3d->UpdateLocationPrint(c.x, c.y, "ab", 1.0f);
		ui_view3d->printTime = 2000;  // full intensity
		DrawView();
		const Lines strings = Only("DrawString");
		ASSERT_EQ(strings.size(), 2u);
		EXPECT_EQ(strings[1], std::string("DrawString vexlfont-20 \"ab\" ") + c.white + " -1") << c.x << "," << c.y;
	}
	// At its end a location print becomes a centre print again.
	ui_view3d->printTime = 10;
	DrawView();
	EXPECT_EQ(ui_view3d->locationPrint, 0);
	// A long print is drawn whole, without overrun.
	const std::string longText(2000, 'w');
	ui_view3d->UpdateCenterPrint(longText.c_str(), 1.0f);
	ui_view3d->printTime = 2000;
	DrawView();
	EXPECT_EQ(Only("DrawString").size(), 2u);
}

TEST_F(ClScreen, FrameRateTextColours)
{
	Cvar_Set("fps", "1");
	const std::vector<std::pair<float, const char *>> cases = {
	    {30, "SetColor 1 1 1 1"}, {20, "SetColor 1 1 0 1"}, {17, "SetColor 1 0 0 1"}};
	for (const auto &[rate, colour] : cases) {
		currentfps = rate;
		const Lines lines = DrawView();
		ASSERT_GE(lines.size(), 6u);
		// The rate is the top line, drawn last.
		EXPECT_EQ(lines[4], colour) << rate;
		// One font height (14) in from the left; three lines above one
		// font height over the bottom.
		EXPECT_EQ(lines[5], std::string("DrawString vexlfont-20 \"FPS ") +
		                        (rate < 20 ? "17.0" : rate < 30 ? "20.0" : "30.0") + "\" 14 424 -1");
	}
}

TEST_F(ClScreen, DebugGraphSurvivesHostileSettings)
{
	cls.glconfig.vidWidth = 4;
	cls.glconfig.vidHeight = 100;
	for (float v : {5.0f, -5.0f, 40.0f, 1e30f}) {
		SCR_DebugGraph(v, 0);
	}
	struct Case {
		const char *height, *scale;
		Lines bars;  // the four columns, newest at the right
	};
	const Case cases[] = {
	    {"32", "1", {"DrawBox 3 100 1 0", "DrawBox 2 92 1 8", "DrawBox 1 73 1 27", "DrawBox 0 95 1 5"}},
	    {"32", "-1", {"DrawBox 3 100 1 0", "DrawBox 2 76 1 24", "DrawBox 1 95 1 5", "DrawBox 0 73 1 27"}},
	    {"0", "1", {"DrawBox 3 100 1 0", "DrawBox 2 100 1 0", "DrawBox 1 100 1 0", "DrawBox 0 100 1 0"}},
	};
	for (const Case &c : cases) {
		Cvar_Set("graphheight", c.height);
		Cvar_Set("graphscale", c.scale);
		uiHost.draws.clear();
		SCR_DrawDebugGraph();
		const Lines boxes = Only("DrawBox");
		ASSERT_EQ(boxes.size(), 5u);
		EXPECT_EQ(Lines(boxes.begin() + 1, boxes.end()), c.bars) << c.height << " " << c.scale;
	}
	Cvar_Set("graphheight", "32");
	Cvar_Set("graphscale", "1");
}

TEST_F(ClScreen, LowFrameRateWarning)
{
	// The demo's warning sound, from its writer.
	const std::filesystem::path demo = vexltest::MakeTempDir("scrn");
	ASSERT_EQ(system((std::string(VEXL_PYTHON) + " " + VEXL_FIXTURES + "/screen_demo.py " + demo.string()).c_str()), 0);
	uiHost.WriteGameFile("sound/misc/lowframerate.wav", vexltest::ReadText(demo / "sound/misc/lowframerate.wav"));
	std::filesystem::remove_all(demo);
	S_SetBackEndForTest(RecordingSoundInit, RecordingSoundShutdown);
	S_Init(1);
	Cvar_Set("fps", "1");
	cls.state = CA_ACTIVE;
	cls.cgameLoaded = 1;  // no module: the warning is the screen's own
	// Rates each second from 1 s on: 30 until 5 s, then 17; back to 25 at 20 s.
	std::vector<int> played;
	for (int t = 1000; t <= 24000; t += 1000) {
		cls.realTime = t;
		currentfps = t < 5000 ? 30 : t < 20000 ? 17 : 25;
		const size_t before = sounds.size();
		SCR_UpdateScreen();
		if (sounds.size() > before) {
			played.push_back(t);
			EXPECT_EQ(sounds.back(), "sound/misc/lowframerate.wav");
		}
	}
	S_Shutdown(1);
	S_SetBackEndForTest(nullptr, nullptr);
	// The first frame past 10 s, then the first past each 4 s more, until
	// the rate rises above 19.8.
	EXPECT_EQ(played, (std::vector<int>{11000, 16000}));
}

}  // namespace
