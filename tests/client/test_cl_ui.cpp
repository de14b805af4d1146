// The UI host and its commands in process, on the UI tests' recording host
// (whose drawing entries stand in for the renderer's): start-up and its
// failure, console routing, the console rectangle, the pause and ESC
// matrices, the connection screen, menu commands, the intro on the clock,
// prints, dialogs, weapon groups and the console position.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/cg_public.h"
#include "client/cl_filepicker.h"
#include "client/cl_minicon.h"
#include "client/cl_ref.h"
#include "client/cl_scrn.h"
#include "client/cl_ui.h"
#include "client/client.h"
#include "client/keycodes.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "tests/client/support_ui_client.h"
#include "tests/support/drop_error.h"
#include "tests/support/print_capture.h"
#include "tests/ui/support_host.h"
#include "ui/uconsole.h"
#include "ui/udialog.h"
#include "ui/umenu.h"
#include "ui/uwinman.h"

using Lines = std::vector<std::string>;

namespace {

const char kMenus[] =
    "menu main 640 480 none\n"
    "fullscreen 1\n"
    "resource Widget\n{\nname backtogame\n}\n"
    "menu opts 300 200 none\n"
    "resource Widget\n{\nname knob\n}\n"
    "menu weaphud 100 50 none\n"
    "menu dualweaphud 100 50 none\n"
    "menu healthhud 100 50 none\n"
    "menu bosshud 100 50 none\n";

// Stands in for the engine's pause switch, which needs a running server.
void TogglePause()
{
	Cvar_Set("paused", Cvar_VariableIntegerValue("paused") ? "0" : "1");
}

class ClUi : public testing::Test {
protected:
	uitest::UIHost host;

	void SetUp() override
	{
		uiclient::UseRecordingRenderer();
		memset(&cl, 0, sizeof(cl));
		memset(&cls, 0, sizeof(cls));
		for (int &item : cl.snap.ps.items) {
			item = -1;
		}
		cls.state = CA_DISCONNECTED;
		cls.glconfig.vidWidth = 640;
		cls.glconfig.vidHeight = 480;
		com_developer = Cvar_Get("developer", "0", 0);
		Cvar_Set("developer", "0");
		Cvar_Get("paused", "0", 0);
		Cvar_Set("paused", "0");
		for (const char *name : {"ui_console", "ui_minicon"}) {
			Cvar_Get(name, "0", 0);
			Cvar_Set(name, "0");
		}
		Cvar_Get("ui_consoleposition", "", 0);
		Cvar_Set("ui_consoleposition", "");
		const char *wait = Cmd_CompleteCommand("wait");
		if (!wait || strcmp(wait, "wait")) {
			Cmd_Init();  // the timed "wait" the intro chain uses, and "alias"
		}
		Cmd_ExecuteString("wait 0");  // no wait left over from another test
		Cmd_AddCommand("pause", TogglePause);
		SCR_Init();
		host.AddFont("vexlfont-20", {20, 10, ""});
		host.SetShaderSize("textures/menu/loading", 256, 64);
		host.SetShaderSize("textures/menu/pelmor", 256, 128);
		host.SetShaderSize("textures/menu/halvern", 256, 128);
		host.WriteGameFile("ui/menus.urc", kMenus);
	}

	void TearDown() override
	{
		CL_ShutdownUI();
		Cmd_RemoveCommand("pause");
		ui_loading = 0;
		ui_pause_state = 0;
		ui_hud_enabled = 1;
	}

	// Start-up, then the intro it queued (or not) is run and stopped.
	void Start()
	{
		CL_InitializeUI();
		ASSERT_TRUE(cls.uiInitialized);
	}

	// A command, then the pending events it left (a menu change locks the
	// menus until then), as the next frame runs them.
	void Run(const char *command)
	{
		Cmd_ExecuteString(command);
		Settle();
	}
	void Settle() { host.Advance(1); }
	// Drops the queued commands (start-up's intro among them) and any wait.
	static void EmptyBuffer()
	{
		Cbuf_Init();
		Cmd_ExecuteString("wait 0");
	}

	static std::string CurrentMenu()
	{
		const Menu *m = menuManager.CurrentMenu();
		return m ? m->getName().c_str() : "-";
	}

	static UIWidget *Widget(const char *menu, const char *name)
	{
		const Menu *m = menuManager.FindMenu(menu);
		for (int i = 1; m && i <= m->widgets.NumObjects(); i++) {
			UIWidget *w = m->widgets.ObjectAt(i);
			if (w && w->getName() == name) {
				return w;
			}
		}
		return nullptr;
	}

	// The console window's items, one line each.
	static Lines ConsoleLines()
	{
		Lines out;
		const UIConsole *c = ui_console_window ? (UIConsole *)ui_console_window->console : nullptr;
		for (int i = c && c->numItems ? c->getFirstItem() : -1; i >= 0; i = c->getNextItem(i)) {
			out.push_back(c->items[i].text.c_str());
		}
		return out;
	}

	static Lines MiniLines()
	{
		Lines out;
		for (int i = 1; ui_mini_console && i <= ui_mini_console->lines.NumObjects(); i++) {
			out.push_back(ui_mini_console->lines.ObjectAt(i).c_str());
		}
		return out;
	}

	static void SetItemName(int item, const std::string &name) { uiclient::SetItemName(item, name); }
};

TEST_F(ClUi, StartUpByDeveloperAndConsoleCvarsAndShutdownTwice)
{
	struct Case {
		const char *developer;
		const char *console;
		bool window;
		bool windowShown;
		int introState;  // after the queued commands ran once
	};
	const Case cases[] = {
	    {"0", "0", false, false, 1},
	    {"0", "1", true, false, 1},
	    {"1", "0", true, true, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string("developer ") + c.developer + " ui_console " + c.console);
		Cvar_Set("developer", c.developer);
		Cvar_Set("ui_console", c.console);
		Start();
		Cbuf_Execute(0);
		EXPECT_EQ(ui_console_window != nullptr, c.window);
		EXPECT_EQ(ui_mini_console != nullptr, c.window);
		EXPECT_EQ(ui_console_window && ui_console_window->getShow(), c.windowShown);
		EXPECT_EQ(ui_intro.state, c.introState);
		EXPECT_TRUE(ui_main_menu && ui_hud_weapon && ui_hud_dualweapon && ui_hud_health && ui_hud_boss);
		EXPECT_FALSE(ui_hud_boss->isVisible());
		for (const uiCommand_t &cmd : ui_commands) {
			const char *found = Cmd_CompleteCommand(cmd.name);
			EXPECT_EQ(found && !strcmp(found, cmd.name), cmd.handler != nullptr) << cmd.name;
		}
		CL_ShutdownUI();
		EXPECT_FALSE(cls.uiInitialized);
		EXPECT_FALSE(ui_view3d || ui_console_window || ui_mini_console || ui_hud_weapon);
		EXPECT_EQ(menuManager.menus.NumObjects(), 0);
		const char *gone = Cmd_CompleteCommand("pushmenu");
		EXPECT_FALSE(gone && !strcmp(gone, "pushmenu"));
		CL_ShutdownUI();  // nothing left to do
		EmptyBuffer();
	}
}

TEST_F(ClUi, FailedStartUpLeavesNothingAndTheRetryStartsClean)
{
	struct Case {
		const char *name;
		bool viewFont;
		const char *layout;
		const char *error;
	};
	const Case cases[] = {
	    {"the view's font missing", false, nullptr, "Couldn't load font vexlfont-20\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Cvar_Set("ui_console", "1");
		if (!c.viewFont) {
			host.RemoveFont("vexlfont-20");
		}
		if (c.layout) {
			host.WriteGameFile("ui/zbroken.urc", c.layout);
		}
		EXPECT_EQ(vexltest::DropError([] { CL_InitializeUI(); }), c.error);
		EXPECT_FALSE(cls.uiInitialized);
		EXPECT_FALSE(ui_view3d || ui_console_window || ui_mini_console || ui_main_menu);
		const char *left = Cmd_CompleteCommand("saveweaps");
		EXPECT_FALSE(left && !strcmp(left, "saveweaps"));

		host.AddFont("vexlfont-20", {20, 10, ""});
		host.WriteGameFile("ui/zbroken.urc", "");
		vexltest::captured.clear();
		Start();
		EXPECT_EQ(vexltest::captured.find("already defined"), std::string::npos) << vexltest::captured;
		EXPECT_TRUE(ui_main_menu);
		CL_ShutdownUI();
		EmptyBuffer();
	}
}

// A drop error in one layout file (a mod's, say) costs that file alone:
// it is reported and the start-up goes on with the others.
TEST_F(ClUi, ABrokenLayoutFileIsReportedAndSkipped)
{
	const struct {
		const char *name;
		std::string layout;
		const char *error;
	} cases[] = {
	    {"a missing font", "menu broken 100 100 none\nresource Widget\n{\nfont nosuchfont\n}\n",
	     "Couldn't load font nosuchfont\n"},
	    {"a missing include", "menu broken 100 100 none\ninclude ui/none.urc\n", "Couldn't load ui/none.urc\n"},
	    {"an empty include", "include \"\"\n", "UI: include without a file name in ui/zbroken.urc\n"},
	    {"a token too long", "menu " + std::string(256, 'x') + "\n", "Token too large on line 1"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		host.WriteGameFile("ui/zbroken.urc", c.layout);
		vexltest::captured.clear();
		EXPECT_EQ(vexltest::DropError([this] { Start(); }), "<none>");
		EXPECT_NE(vexltest::captured.find(c.error), std::string::npos) << vexltest::captured;
		EXPECT_NE(vexltest::captured.find("UI: skipped layout file ui/zbroken.urc\n"), std::string::npos);
		EXPECT_TRUE(ui_main_menu);
		EXPECT_TRUE(menuManager.FindMenu("opts"));
		CL_ShutdownUI();
		EmptyBuffer();
	}
}

// With the frame loop's error guards on, errors in quick succession turn
// fatal; the layout files of a start-up are a finite series, each error
// caught: six broken files are six reports, and the guard still counts
// errors after the start-up.
TEST_F(ClUi, ManyBrokenLayoutFilesAreAllReportedUnderTheErrorGuards)
{
	for (int i = 0; i < 6; i++) {
		host.WriteGameFile("ui/zbroken" + std::to_string(i) + ".urc", "include ui/none.urc\n");
	}
	Com_SetErrorGuards(qtrue);
	vexltest::captured.clear();
	EXPECT_EQ(vexltest::DropError([this] { Start(); }), "<none>");
	for (int i = 0; i < 6; i++) {
		const std::string skipped = "UI: skipped layout file ui/zbroken" + std::to_string(i) + ".urc\n";
		EXPECT_NE(vexltest::captured.find(skipped), std::string::npos) << i;
	}
	EXPECT_TRUE(ui_main_menu);
	CL_ShutdownUI();
	EmptyBuffer();
	// Released: a burst of uncaught drops is still a burst.
	EXPECT_EXIT(
	    {
		    for (int i = 0; i < 5; i++) {
			    try {
				    Com_Error(ERR_DROP, "again");
			    } catch (const comError_t &) {
			    }
		    }
		    std::_Exit(0);
	    },
	    testing::ExitedWithCode(1), "");
	Com_SetErrorGuards(qfalse);
}

TEST_F(ClUi, ConsoleRectangleFromItsCvar)
{
	struct Case {
		const char *value;
		UIRect2D rect;
	};
	const Case cases[] = {
	    {"", {25, 25, 590, 240}},
	    {"-10 -5 20 30", {0, 0, 50, 50}},
	    {"700.7 10 300 200", {640, 10, 300, 200}},
	    {"1 2 3", {25, 25, 590, 240}},
	    {"nan 10 inf 200", {0, 10, 50, 200}},
	};
	for (const Case &c : cases) {
		Cvar_Set("ui_consoleposition", c.value);
		EXPECT_EQ(uitest::Rect(UI_GetConsoleRect()), uitest::Rect(c.rect)) << c.value;
	}
}

TEST_F(ClUi, ByteSevenTextGoesToTheMiniConsoleOnly)
{
	Cvar_Set("ui_console", "1");
	Start();
	ASSERT_TRUE(ui_mini_console);
	ConsoleLines();  // whatever start-up printed is in the window now
	ui_console_window->Clear();
	UI_PrintConsole("\anotice\n");
	EXPECT_EQ(ConsoleLines(), Lines{});
	EXPECT_EQ(MiniLines(), (Lines{"notice", ""}));
	UI_PrintConsole("both\n");
	EXPECT_EQ(ConsoleLines(), (Lines{"both", ""}));
	EXPECT_EQ(MiniLines(), (Lines{"notice", "both", ""}));
}

TEST_F(ClUi, WithoutAWindowTextWaitsInOrderAndKeepsItsNewestPart)
{
	Start();
	ASSERT_FALSE(ui_console_window);
	// Without a mini console the byte is dropped and the text waits too.
	UI_PrintConsole("first\n");
	UI_PrintConsole("\asecond\n");
	Cvar_Set("ui_console", "1");
	Run("ui_checkrestart");
	ASSERT_TRUE(ui_console_window);
	UI_PrintConsole("third\n");
	const Lines lines = ConsoleLines();
	auto at = [&](const char *text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
	EXPECT_LT(at("first"), at("second"));
	EXPECT_LT(at("second"), at("third"));
	EXPECT_LT(at("third"), (long)lines.size());

	// A megabyte printed while no window exists: the window gets its newest part.
	Cvar_Set("ui_console", "0");
	Run("ui_checkrestart");
	ASSERT_FALSE(ui_console_window);
	host.Advance(1);  // the old window goes through the pending events
	const std::string line(1000, 'x');
	for (int i = 0; i < 1024; i++) {
		UI_PrintConsole(("line " + std::to_string(i) + " " + line + "\n").c_str());
	}
	Cvar_Set("ui_console", "1");
	Run("ui_checkrestart");
	UI_PrintConsole("end\n");
	const Lines after = ConsoleLines();
	ASSERT_GE(after.size(), 3u);
	EXPECT_EQ(after[after.size() - 2], "end");
	bool newest = false;
	for (const std::string &l : after) {
		EXPECT_NE(l.rfind("line 0 ", 0), 0u) << "the oldest text was kept";
		newest = newest || l.rfind("line 1023 ", 0) == 0;
	}
	EXPECT_TRUE(newest);
}

TEST_F(ClUi, FullScreenMenusPauseTheGame)
{
	struct Case {
		const char *pausedBefore;
		int pauseState;
		int pausedAfter;
	};
	const Case cases[] = {{"0", 1, 0}, {"1", 2, 1}};
	Start();
	EmptyBuffer();
	cls.state = CA_ACTIVE;
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string("paused ") + c.pausedBefore);
		Cvar_Set("paused", c.pausedBefore);
		Run("pushmenu main");
		UI_Update();
		EXPECT_EQ(Cvar_VariableIntegerValue("paused"), 1);
		EXPECT_EQ(ui_pause_state, c.pauseState);
		UI_Update();
		EXPECT_EQ(ui_pause_state, c.pauseState);
		Run("popmenu");
		UI_Update();
		EXPECT_EQ(Cvar_VariableIntegerValue("paused"), c.pausedAfter);
		EXPECT_EQ(ui_pause_state, 0);
	}
	// A map that finished loading unpauses whatever paused it.
	Cvar_Set("paused", "1");
	UI_ServerLoaded();
	EXPECT_EQ(Cvar_VariableIntegerValue("paused"), 0);
}

TEST_F(ClUi, EscapeMatrix)
{
	struct Case {
		const char *name;
		connectionState_t state;
		const char *before;  // menu pushed first, or null
		bool bindWaiting;
		bool loading;
		const char *after;
		int backToGame;  // 1 enabled, 0 disabled, -1 not checked
		bool leftTheJoin = false;
		bool intro = false;  // the intro plays
		int connectionScreen = -1;  // shown after ESC: 1 yes, 0 no, -1 not checked
	};
	const Case cases[] = {
	    {"game, no menu", CA_ACTIVE, nullptr, false, false, "main", 1},
	    {"disconnected, no menu", CA_DISCONNECTED, nullptr, false, false, "main", 0},
	    {"a join waiting for its server, no menu", CA_CHALLENGING, nullptr, false, false, "main", 0, true},
	    {"a join waiting for its game state, no menu", CA_CONNECTED, nullptr, false, false, "main", 0, true},
	    {"a join waiting for its first snapshot, no menu", CA_PRIMED, nullptr, false, false, "main", 0, true},
	    {"the intro over a join waiting for its server", CA_CONNECTING, nullptr, false, false, "main", 0, false, true},
	    {"the intro over a join its server answered", CA_CONNECTED, nullptr, false, false, "main", 0, true, true},
	    {"main while disconnected stays", CA_DISCONNECTED, "main", false, false, "main", -1},
	    {"main while a join waits for its server pops: its connection screen", CA_CONNECTING, "main", false, false,
	     "-", -1, false, false, 1},
	    {"main over the intro's end while a join waits pops: its connection screen", CA_CONNECTING, "main", false,
	     false, "-", -1, false, true, 1},
	    {"main once the server answered pops", CA_CONNECTED, "main", false, false, "-", -1},
	    {"main in the game pops", CA_ACTIVE, "main", false, false, "-", -1},
	    {"another menu pops", CA_DISCONNECTED, "opts", false, false, "-", -1},
	    {"map loading", CA_ACTIVE, nullptr, false, true, "-", -1},
	    {"a local map's start", CA_CHALLENGING, nullptr, false, true, "-", -1},
	    {"bind widget waiting", CA_ACTIVE, nullptr, true, false, "-", -1},
	};
	Start();
	EmptyBuffer();
	// The join is left as the client leaves any: its goodbye goes nowhere
	// here, on a channel never set up.
	cvar_t *const running = cl_running;
	cvar_t *const showSend = cl_showSend;
	cl_running = Cvar_Get("cl_running", "1", 0);
	cl_showSend = Cvar_Get("cl_showSend", "0", 0);
	Q_strncpyz(cls.serverName, "10.1.2.3:27961", sizeof(cls.serverName));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		cls.state = c.state;
		if (c.before) {
			UI_PushMenu(c.before);
			Settle();
		}
		ui_loading = c.loading;
		ui_intro.state = c.intro ? 2 : 0;
		uWinMan.SetBindActive(c.bindWaiting ? ui_view3d : nullptr);
		vexltest::StartPrintCapture();
		UI_MenuEscape("main");
		vexltest::StopPrintCapture();
		Settle();
		EXPECT_EQ(CurrentMenu(), c.after);
		if (c.backToGame >= 0) {
			EXPECT_EQ(Widget("main", "backtogame")->isEnabled(), c.backToGame == 1);
		}
		EXPECT_EQ(cls.state, c.leftTheJoin ? CA_DISCONNECTED : c.state);
		EXPECT_EQ(vexltest::captured, c.leftTheJoin ? "Left the join to 10.1.2.3:27961.\n" : "");
		if (c.connectionScreen >= 0) {
			EXPECT_EQ(UI_ConnectionScreenShown(), c.connectionScreen == 1);
		}
		uWinMan.SetBindActive(nullptr);
		ui_loading = 0;
		ui_intro.state = 0;
		UI_ForceMenuOff(true);
		Settle();
		cls.state = CA_DISCONNECTED;
	}
	cl_running = running;
	cl_showSend = showSend;
}

// While a join has no game to draw, the screen says where it goes and what
// it waits for, with the server's last word on a line of its own. With no
// join, in a game, while a demo starts, while a local map loads (which has
// its loading picture) and while the intro plays over a join its server
// has not answered it says nothing.
TEST_F(ClUi, TheConnectionScreenSaysWhatAJoinWaitsFor)
{
	const struct {
		connectionState_t state;
		bool demo;
		bool loading;
		const char *message;
		Lines texts;
		bool intro = false;  // the intro plays, without its pictures here
	} cases[] = {
	    {CA_CONNECTING, false, false, "", {"Connecting to 10.1.2.3:27961", "Awaiting challenge...2"}},
	    {CA_CHALLENGING, false, false, "Server is full.\n",
	     {"Connecting to 10.1.2.3:27961", "Awaiting connection...2", "Server is full."}},
	    {CA_CONNECTED, false, false, "two\nlines\n",
	     {"Connecting to 10.1.2.3:27961", "Awaiting gamestate...", "two lines"}},
	    {CA_LOADING, false, false, "", {"Connecting to 10.1.2.3:27961", "Loading maps/demo.bsp"}},
	    {CA_PRIMED, false, false, "", {"Connecting to 10.1.2.3:27961", "Awaiting snapshot..."}},
	    {CA_DISCONNECTED, false, false, "", {}},
	    {CA_ACTIVE, false, false, "", {}},
	    {CA_CONNECTED, true, false, "", {}},
	    {CA_CHALLENGING, false, true, "", {}},
	    {CA_CHALLENGING, false, false, "", {}, true},
	    {CA_CONNECTED, false, false, "", {"Connecting to 10.1.2.3:27961", "Awaiting gamestate..."}, true},
	};
	Start();
	EmptyBuffer();
	Q_strncpyz(cls.serverName, "10.1.2.3:27961", sizeof(cls.serverName));
	Q_strncpyz(cl.mapName, "maps/demo.bsp", sizeof(cl.mapName));
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.state) + (c.demo ? " demo" : "") + (c.loading ? " loading" : "") +
		             (c.intro ? " intro" : ""));
		cls.state = c.state;
		clc.demoPlaying = c.demo;
		ui_loading = c.loading;
		ui_intro.state = c.intro ? 2 : 0;
		clc.connectPacketCount = 2;
		Q_strncpyz(clc.serverMessage, c.message, sizeof(clc.serverMessage));
		host.draws.clear();
		UI_Update();
		Lines texts;
		for (const std::string &line : host.Draws("DrawString")) {
			const size_t from = line.find('"') + 1;
			texts.push_back(line.substr(from, line.rfind('"') - from));
		}
		EXPECT_EQ(texts, c.texts);
	}
	clc.demoPlaying = 0;
	ui_loading = 0;
	ui_intro.state = 0;
	cls.state = CA_DISCONNECTED;
}

// "Back to game" is offered only while a game runs: not at start-up,
// offered by ESC in the game or by a "pushmenu main" (a bound key), and
// gone when the game ends, also from a main menu on screen or under
// another menu at that moment.
TEST_F(ClUi, BackToGameGoesWithTheGame)
{
	Start();
	EmptyBuffer();
	auto offered = [] { return Widget("main", "backtogame")->isEnabled(); };
	EXPECT_FALSE(offered()) << "at start-up";
	cvar_t *const running = cl_running;
	cl_running = Cvar_Get("cl_running", "1", 0);
	const struct {
		const char *shown;
		const char *over;
	} cases[] = {{"escape", ""}, {"escape", "opts"}, {"pushmenu main", ""}, {"pushmenu main", "opts"}};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.shown) + " " + c.over);
		cls.state = CA_ACTIVE;
		UI_Update();
		std::string(c.shown) == "escape" ? UI_MenuEscape("main") : Cmd_ExecuteString(c.shown);
		Settle();
		UI_Update();
		ASSERT_EQ(CurrentMenu(), "main");
		ASSERT_TRUE(offered());
		if (c.over[0]) {
			UI_PushMenu(c.over);
			Settle();
		}
		// Below CA_CONNECTED: no channel here to send the goodbye on.
		cls.state = CA_CHALLENGING;
		CL_Disconnect();
		Settle();
		UI_Update();
		EXPECT_FALSE(offered());
		UI_ForceMenuOff(true);
		Settle();
	}
	cl_running = running;
}

// The intro's last step brings up the main menu only while no game runs
// and no server has answered a join: a join nobody answers shows the menu,
// and a game joined from the command line (on a slow start, still loading
// when the intro ends) stays on screen.
TEST_F(ClUi, TheIntrosEndLeavesARunningGameOnScreen)
{
	const struct {
		connectionState_t state;
		const char *menu;
	} cases[] = {
	    {CA_DISCONNECTED, "main"}, {CA_CONNECTING, "main"}, {CA_CHALLENGING, "main"},
	    {CA_CONNECTED, "-"},       {CA_PRIMED, "-"},        {CA_ACTIVE, "-"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.state);
		Start();
		EmptyBuffer();
		cls.state = c.state;
		ui_intro.state = 7;
		Run("_intro");
		EXPECT_EQ(CurrentMenu(), c.menu);
		EXPECT_EQ(ui_intro.state, 0);
		if (!strcmp(c.menu, "main")) {
			EXPECT_FALSE(Widget("main", "backtogame")->isEnabled());
		}
		CL_ShutdownUI();
		EmptyBuffer();
		cls.state = CA_DISCONNECTED;
	}
}

// A mod whose main menu does not build (its file is skipped for an include
// that is not there): the intro, which would end on nothing, gives way to
// the console, also with ui_console 0, and its last lines say why. ESC
// brings it back while no game runs; in a game it leaves the game on
// screen.
TEST_F(ClUi, WithoutAMainMenuTheConsoleShowsWhy)
{
	host.WriteGameFile("ui/menus.urc", std::string("include ui/gone.urc\n") + kMenus);
	// Prints reach the console window as in a game with a window.
	cvar_t *const dedicated = com_dedicated;
	com_dedicated = Cvar_Get("dedicated", "0", 0);
	Start();
	Cbuf_Execute(0);
	com_dedicated = dedicated;
	ASSERT_FALSE(ui_main_menu);
	ASSERT_TRUE(ui_console_window && ui_console_window->getShow());
	EXPECT_EQ(ui_intro.state, 0) << "no intro";
	// Below the menu manager's word, the reader's report again: the last
	// lines, where the window shows them.
	const Lines lines = ConsoleLines();
	const auto said = std::find(lines.rbegin(), lines.rend(), "Couldn't find menu main").base();
	Lines last(said, lines.end());
	last.erase(std::remove(last.begin(), last.end(), ""), last.end());
	EXPECT_EQ(last, (Lines{"Reading the layout files reported:", "********************",
	                       "ERROR: Script::LoadFile : Couldn't load ui/gone.urc", "********************",
	                       "UI: skipped layout file ui/menus.urc"}));
	const struct {
		connectionState_t state;
		bool console;
	} cases[] = {{CA_DISCONNECTED, true}, {CA_CHALLENGING, true}, {CA_ACTIVE, false}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.state);
		UI_CloseConsole();
		cls.state = c.state;
		UI_MenuEscape("main");
		Settle();
		EXPECT_EQ(ui_console_window->getShow(), c.console);
	}
	cls.state = CA_DISCONNECTED;
}

TEST_F(ClUi, ToggleAndPushOfTheCurrentMenu)
{
	struct Case {
		const char *before;
		const char *command;
		const char *after;
		int stackDepth;
	};
	const Case cases[] = {
	    {"opts", "togglemenu opts", "-", 0},
	    {nullptr, "togglemenu opts", "opts", 1},
	    {"opts", "pushmenu opts", "opts", 1},
	    {nullptr, "pushmenu", "-", 0},
	};
	Start();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		if (c.before) {
			UI_PushMenu(c.before);
			Settle();
		}
		Run(c.command);
		EXPECT_EQ(CurrentMenu(), c.after);
		EXPECT_EQ(menuManager.menuStack.Count(), c.stackDepth);
		UI_ForceMenuOff(true);
		Settle();
	}
}

// A menu coming up offers the current video mode for the options, whatever
// number the mode cvar holds.
TEST_F(ClUi, AMenuOffersTheVideoModeOfAnyModeCvar)
{
	const std::pair<const char *, const char *> cases[] = {
	    {"3", "3"}, {"1e30", "2147483647"}, {"-1e30", "-2147483648"}, {"nan", "0"}};
	Start();
	for (const auto &[mode, offered] : cases) {
		Cvar_Set("r_mode", mode);
		Cvar_Set("ui_newvidmode", "-1");
		UI_PushMenu("opts");
		Settle();
		EXPECT_STREQ(Cvar_VariableString("ui_newvidmode"), offered) << mode;
		UI_ForceMenuOff(true);
		Settle();
	}
}

TEST_F(ClUi, IntroShowsBothPicturesOnTheClockThenTheMainMenu)
{
	Start();
	const refHandle_t pelmor = host.ShaderHandle("textures/menu/pelmor");
	const refHandle_t halvern = host.ShaderHandle("textures/menu/halvern");
	struct Seen {
		std::string picture = "-";
		double alpha = 0;
		double x = 0;
	};
	std::vector<Seen> seen;  // one a frame of 50 ms
	for (int t = 0; t <= 15000; t += 50) {
		cls.realTime = t;
		host.SetTime(t);
		Cbuf_Execute(50);
		host.draws.clear();
		UI_Update();
		Seen frame;
		for (size_t i = 0; i + 1 < host.draws.size(); i++) {
			double r, g, b, a, x, y, w, h, s1, t1, s2, t2, shader;
			if (sscanf(host.draws[i].c_str(), "SetColor %lf %lf %lf %lf", &r, &g, &b, &a) == 4 &&
			    sscanf(host.draws[i + 1].c_str(), "StretchPic %lf %lf %lf %lf %lf %lf %lf %lf %lf", &x, &y, &w, &h, &s1,
			           &t1, &s2, &t2, &shader) == 9 &&
			    (shader == pelmor || shader == halvern)) {
				frame = {shader == pelmor ? "pelmor" : "halvern", a, x};
			}
		}
		seen.push_back(frame);
	}
	// Three seconds of music first, then each picture fades in for 1 s,
	// holds 3 s and fades out for 1 s, at 1.5 times its size, centred. A
	// step's wait counts from within the frame that queued it, so step k
	// runs k frames (50 ms each) before its nominal time.
	const struct {
		int time;
		const char *picture;
		double alpha;
	} expected[] = {
	    {2900, "-", 0},         {3450, "pelmor", 0.5},  {5500, "pelmor", 1},     {7350, "pelmor", 0.5},
	    {8300, "halvern", 0.5}, {10500, "halvern", 1},  {12200, "halvern", 0.5}, {15000, "-", 0},
	};
	for (const auto &e : expected) {
		const Seen &f = seen[e.time / 50];
		EXPECT_EQ(f.picture, e.picture) << e.time;
		EXPECT_NEAR(f.alpha, e.alpha, 0.06) << e.time;
		if (f.picture != "-") {
			EXPECT_EQ(f.x, (640 - 256 * 1.5) / 2) << e.time;
		}
	}
	EXPECT_EQ(CurrentMenu(), "main");
	EXPECT_FALSE(Widget("main", "backtogame")->isEnabled());
	EXPECT_EQ(ui_intro.state, -1);  // the full-screen main menu holds it off
	EXPECT_FALSE(ui_intro.material);
}

TEST_F(ClUi, IntroEndsWithoutAMenuWhenAMapLoadsOrAMenuComesUp)
{
	for (bool mapLoads : {true, false}) {
		SCOPED_TRACE(mapLoads ? "map loads" : "full-screen menu");
		Start();
		for (int t = 0; t <= 20000; t += 100) {
			cls.realTime = t;
			host.SetTime(t);
			if (t == 4000) {
				mapLoads ? UI_ServerLoading() : UI_ForceMenu("main");
			}
			if (t == 4100 && !mapLoads) {
				UI_ForceMenuOff(true);
			}
			Cbuf_Execute(100);
			UI_Update();
		}
		EXPECT_EQ(CurrentMenu(), "-");
		EXPECT_EQ(ui_intro.state, 0);
		EXPECT_FALSE(ui_intro.material);
		CL_ShutdownUI();
		ui_loading = 0;
		EmptyBuffer();
	}
}

TEST_F(ClUi, PrintCommandsAndTheirAlphas)
{
	struct Case {
		const char *command;
		const char *text;
		float alpha;
		int x, y;
		const char *usage;
	};
	const Case cases[] = {
	    {"centerprint hello", "hello", 1.0f, -1, -1, nullptr},
	    {"centerprint hello 0.5", "hello", 0.5f, -1, -1, nullptr},
	    {"locationprint 10 20 there", "there", 1.0f, 10, 20, nullptr},
	    {"locationprint 10 20 there 0.25", "there", 0.25f, 10, 20, nullptr},
	    {"centerprint", nullptr, 0, 0, 0, "Usage: centerprint string [alpha]\n"},
	    {"locationprint 1 2", nullptr, 0, 0, 0, "Usage: locationprint x y string [alpha]\n"},
	};
	Start();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		ui_view3d->printText = "";
		vexltest::captured.clear();
		Run(c.command);
		if (c.usage) {
			EXPECT_EQ(vexltest::captured, c.usage);
			EXPECT_EQ(ui_view3d->printText, "");
			continue;
		}
		EXPECT_EQ(ui_view3d->printText, c.text);
		EXPECT_FLOAT_EQ(ui_view3d->printAlpha, c.alpha);
		EXPECT_EQ(ui_view3d->locationPrint, c.x >= 0);
		if (c.x >= 0) {
			EXPECT_EQ(ui_view3d->locationX, c.x);
			EXPECT_EQ(ui_view3d->locationY, c.y);
		}
	}
}

TEST_F(ClUi, DialogIsCentredAndTakesTheFocus)
{
	Start();
	UI_CreateDialog("Bad save", "dlg_badsave", "echo ok", 300, 200, "", nullptr, "");
	UIWidget *dialog = uWinMan.children.ObjectAt(uWinMan.children.NumObjects());
	ASSERT_TRUE(dialog->inheritsFrom(&UIFloatingWindow::ClassInfo));
	EXPECT_EQ(uitest::Rect(dialog->getFrame()), "170 140 300 200");
	EXPECT_TRUE(dialog->IsThisOrChildActive());
}

// Sizes from the command line end on the screen, big enough for both
// buttons, centred without overflow.
TEST_F(ClUi, DialogSizesAreHeldToTheScreen)
{
	Start();
	const struct {
		int width, height;
		const char *frame;
	} cases[] = {
	    {INT_MIN, INT_MIN, "248 210 144 60"},
	    {INT_MAX, INT_MAX, "0 0 640 480"},
	    {700, 100, "0 190 640 100"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
		UI_CreateDialog("Big", "dlg_big", "echo x", c.width, c.height, "", nullptr, "");
		UIWidget *dialog = uWinMan.children.ObjectAt(uWinMan.children.NumObjects());
		EXPECT_EQ(uitest::Rect(dialog->getFrame()), c.frame);
		delete dialog;
	}
}

TEST_F(ClUi, SaveWeaponsBuildsTheGroupAlias)
{
	struct Case {
		const char *name;
		std::string left, right, both;
		const char *command;
		std::string alias;  // "" for none
		const char *confirmation;
	};
	const std::string longLeft(1023, 'L');
	const std::string longRight(1023, 'R');
	const std::string longText = ("dualwield \"" + longLeft + "\" \"" + longRight + "\"\n").substr(0, 1023);
	const Case cases[] = {
	    {"both hands", "Pistol", "Knife", "", "saveweaps 2", "dualwield \"Pistol\" \"Knife\"\n", "Saved Weapon Group 2"},
	    {"nothing held", "", "", "", "saveweaps 3", "holster\n", "Saved Weapon Group 3"},
	    {"one weapon in both hands", "", "", "Rifle", "saveweaps 4", "use \"Rifle\" dual", "Saved Weapon Group 4"},
	    {"left only", "Pistol", "", "", "saveweaps 5", "use \"Pistol\" left\n", "Saved Weapon Group 5"},
	    {"two 1,023-character names", longLeft, longRight, "", "saveweaps 6", longText, "Saved Weapon Group 6"},
	    {"a name planting a command", "a\" ; quit ; \"", "Knife", "", "saveweaps 7", "", nullptr},
	    {"without a group", "", "", "", "saveweaps", "holster\n", "Saved Weapon Group 0"},
	};
	Start();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		cl.gameState = gameState_t{};
		int next = 0;
		for (int *slot : {&cl.snap.ps.items[2], &cl.snap.ps.items[3], &cl.snap.ps.items[4]}) {
			*slot = -1;
		}
		const std::string *names[3] = {&c.left, &c.right, &c.both};
		for (int slot = 0; slot < 3; slot++) {
			if (!names[slot]->empty()) {
				SetItemName(next, *names[slot]);
				cl.snap.ps.items[2 + slot] = next++;
			}
		}
		ui_view3d->printText = "";
		vexltest::captured.clear();
		Run(c.command);
		const std::string printed = vexltest::captured;
		const std::string aliasName = std::string("weapgroup") + (strchr(c.command, ' ') ? strchr(c.command, ' ') + 1 : "");
		vexltest::captured.clear();
		Run("alias");
		const std::string wanted = aliasName + " : " + c.alias;
		if (c.alias.empty()) {
			EXPECT_EQ(vexltest::captured.find(aliasName + " : "), std::string::npos);
			EXPECT_NE(printed.find("saveweaps: "), std::string::npos) << printed;
			EXPECT_EQ(ui_view3d->printText, "");
		} else {
			EXPECT_NE(vexltest::captured.find(wanted), std::string::npos) << vexltest::captured;
			EXPECT_EQ(ui_view3d->printText, c.confirmation);
		}
		if (!strcmp(c.command, "saveweaps")) {
			EXPECT_EQ(printed.rfind("Usage: saveweaps <groupnum>\n", 0), 0u);
		}
	}
}

TEST_F(ClUi, ConsolePositionSavedAndLoadedAlsoWhenMinimized)
{
	Cvar_Set("ui_console", "1");
	Start();
	ASSERT_TRUE(ui_console_window);
	ui_console_window->setFrame(UIRect2D(30, 40, 300, 200));
	ui_console_window->ProcessEvent(UIFloatingWindow::W_MinimizePressed);
	ASSERT_TRUE(ui_console_window->IsMinimized());
	Run("ui_saveconsolepos");
	EXPECT_STREQ(Cvar_VariableString("ui_consoleposition"), "30 40 300 200");
	EXPECT_TRUE(ui_console_window->IsMinimized());
	Cvar_Set("ui_consoleposition", "50 60 320 220");
	Run("ui_loadconsolepos");
	EXPECT_TRUE(ui_console_window->IsMinimized());
	ui_console_window->ProcessEvent(UIFloatingWindow::W_MinimizePressed);
	EXPECT_EQ(uitest::Rect(ui_console_window->getFrame()), "50 60 320 220");
}

TEST_F(ClUi, HostileMenuCommandsEndCleanly)
{
	Start();
	UI_PushMenu("opts");
	Settle();
	// Without a name the file read is ui/.urc: the layout reader's error.
	EXPECT_EQ(vexltest::DropError([] { Cmd_ExecuteString("loadmenu"); }), "Script::LoadFile : Couldn't load ui/.urc\n\n");
	Run("loadmenu menus.txt");  // the extension is replaced: the menus are rebuilt
	EXPECT_TRUE(ui_main_menu);
	EXPECT_EQ(ui_main_menu, menuManager.FindMenu("main"));
	EXPECT_EQ(ui_hud_boss, menuManager.FindMenu("bosshud"));
	Run("widgetcommand nowidget disable");
	Run("widgetcommand knob nosuchevent 1 2");
	UI_ForceMenuOff(true);
	Settle();
	Run("widgetcommand knob disable");  // no menu current
	vexltest::captured.clear();
	Run("widgetcommand knob");
	EXPECT_EQ(vexltest::captured, "Usage: widgetcommand <name> <args1...argsN>\n");
}

// Loading the file of a shown menu again replaces its container and shows
// the new one: one menu of that name, and a menu on screen.
TEST_F(ClUi, LoadMenuOfTheShownMenuReplacesIt)
{
	Start();
	host.WriteGameFile("ui/main.urc", "menu main 640 480 none\nfullscreen 1\nresource Widget\n{\nname fresh\n}\n");
	UI_PushMenu("main");
	Settle();
	ASSERT_EQ(CurrentMenu(), "main");
	// A window at the root: new containers go below it in the tree.
	UIFloatingWindow *window = new UIFloatingWindow;
	window->Create(nullptr, UIRect2D(10, 10, 100, 80), "w", UWhite, UBlack);
	for (int i = 0; i < 2; i++) {
		Run("loadmenu main");
		int mains = 0;
		for (int m = 1; m <= menuManager.menus.NumObjects(); m++) {
			mains += menuManager.menus.ObjectAt(m)->getName() == "main";
		}
		EXPECT_EQ(mains, 1);
		EXPECT_EQ(CurrentMenu(), "main");
		EXPECT_TRUE(Widget("main", "fresh"));
		EXPECT_EQ(ui_main_menu, menuManager.FindMenu("main"));
	}
}

// A reload rebuilds every menu: both stacks come back by name, the menu on
// top is on screen at once and the one below it comes back when it is
// popped. A main menu read anew offers no way back to a game that is not
// running.
TEST_F(ClUi, LoadMenuKeepsTheStacksAndTheirScreen)
{
	struct Case {
		const char *name;
		std::vector<std::string> commands;  // before the reload
		Lines stack;                       // bottom first, menus then shown ones
		const char *afterPop;
	};
	const Case cases[] = {
	    {"over the main menu", {"pushmenu main", "pushmenu opts"}, {"main", "opts"}, "main"},
	    {"shown over a menu", {"pushmenu main", "showmenu opts"}, {"main", "opts"}, "main"},
	    {"the main menu alone", {"pushmenu main"}, {"main"}, "-"},
	};
	Start();
	EmptyBuffer();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		for (const std::string &command : c.commands) {
			Run(command.c_str());
		}
		for (int twice = 0; twice < 2; twice++) {
			Run("loadmenu menus");
			const menuStacks_t stacks = menuManager.SaveStacks();
			Lines names;
			for (const auto *list : {&stacks.menus, &stacks.shown}) {
				for (const str &n : *list) {
					names.push_back(n.c_str());
				}
			}
			EXPECT_EQ(names, c.stack);
			ASSERT_TRUE(menuManager.CurrentMenu());
			EXPECT_TRUE(menuManager.CurrentMenu()->isVisible());
			EXPECT_FALSE(Widget("main", "backtogame")->isEnabled());
			EXPECT_FALSE(Widget("main", "backtogame")->IsVisible());
		}
		Run("popmenu 0");
		Settle();
		EXPECT_EQ(CurrentMenu(), c.afterPop);
		if (menuManager.CurrentMenu()) {
			EXPECT_TRUE(menuManager.CurrentMenu()->isVisible());
		}
		UI_ForceMenuOff(true);
		menuManager.showStack.Clear();
		Settle();
	}
}

// Pickers still open at the shutdown end with it: their windows go with
// the window manager, and the removal each then posts for itself would
// never run.
TEST_F(ClUi, FilePickersOpenAtShutdownAreDeleted)
{
	host.WriteGameFile("maps/a.bsp", "x");
	Start();
	EmptyBuffer();
	std::vector<mSafePtr<mListener>> pickers;
	const int windows = uWinMan.children.NumObjects();
	mEvent chosen(EV_Widget_Enable);
	for (int i = 0; i < 50; i++) {
		if (i % 3 == 2) {
			PickFile("maps/a.bsp", ui_view3d, chosen);
		} else {
			Cmd_ExecuteString(i % 3 ? "soundpicker" : "maplist");
		}
		// The picker listens to the list in its window's child space.
		UIFloatingWindow *w = dynamic_cast<UIFloatingWindow *>(uWinMan.children.ObjectAt(uWinMan.children.NumObjects()));
		ASSERT_TRUE(w && w->getChildSpace());
		UIWidget *list = w->getChildSpace()->children.ObjectAt(1);
		ASSERT_TRUE(list && list->connections.NumObjects());
		UConnection *c = list->connections.ObjectAt(list->connections.NumObjects());
		pickers.emplace_back(c->listeners.ObjectAt(1));
		ASSERT_TRUE(pickers.back());
	}
	EXPECT_EQ(uWinMan.children.NumObjects(), windows + 50);
	// One closed by its own button before: its removal is pending.
	static_cast<UIFloatingWindow *>(uWinMan.children.ObjectAt(windows + 1))->closeButton->SendSignal(W_Button_Pressed);
	CL_ShutdownUI();
	for (const mSafePtr<mListener> &p : pickers) {
		EXPECT_FALSE(p);
	}
}

// The notepad's three commands open a file of the game folder or say why
// they cannot.
TEST_F(ClUi, EditCommandsOpenTheNotepadOrSayWhy)
{
	host.WriteGameFile("scripts/walls.shader", "textures/x\n{\n}\n");
	host.WriteGameFile("maps/demo.scr", "main:\nend\n");
	const auto serverInfo = [](const std::string &mapname) {
		cl.gameState = gameState_t{};
		const std::string info = "\\mapname\\" + mapname;
		cl.gameState.dataCount = 1;
		cl.gameState.offsets[CSTR_SERVERINFO] = 1;
		memcpy(cl.gameState.stringData + 1, info.c_str(), info.size() + 1);
		cl.gameState.dataCount += (int)info.size() + 1;
	};
	struct Case {
		const char *command;
		connectionState_t state;
		const char *mapname;
		const char *printed;
	};
	const Case cases[] = {
	    {"editshader", CA_DISCONNECTED, "", "Usage: Editshader <file>\n"},
	    {"editshader a b", CA_DISCONNECTED, "", "Usage: Editshader <file>\n"},
	    {"editshader missing", CA_DISCONNECTED, "", "Couldn't open shader named missing\n"},
	    {"editshader walls", CA_DISCONNECTED, "", ""},
	    {"editscript", CA_DISCONNECTED, "demo", "You need to load a map to edit its script\n"},
	    {"editscript", CA_ACTIVE, "", "No map loaded?\n"},
	    {"editscript", CA_ACTIVE, "$start", "No map loaded?\n"},
	    {"editscript", CA_ACTIVE, "nomap", "Couldn't load/find script file for maps/nomap.scr \n"},
	    {"editscript", CA_ACTIVE, "demo$start", ""},
	    {"notepad", CA_DISCONNECTED, "", ""},
	    {"notepad maps/demo.scr", CA_DISCONNECTED, "", ""},
	};
	Start();
	EmptyBuffer();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		serverInfo(c.mapname);
		cls.state = c.state;
		vexltest::captured.clear();
		Run(c.command);
		EXPECT_EQ(vexltest::captured, c.printed);
	}
	cls.state = CA_DISCONNECTED;
	cl.gameState = gameState_t{};
}

TEST_F(ClUi, HudMenusFollowTheGame)
{
	struct Case {
		const char *name;
		connectionState_t state;
		int bothHands;
		int letterbox;
		bool hud;
		int boss;
		const char *visible;  // of weaphud, dualweaphud, healthhud, bosshud
	};
	const Case cases[] = {
	    {"one-hand weapon", CA_ACTIVE, -1, 0, true, 0, "weaphud healthhud"},
	    {"both hands", CA_ACTIVE, 3, 0, true, 0, "dualweaphud healthhud"},
	    {"boss fight", CA_ACTIVE, -1, 0, true, 50, "weaphud healthhud bosshud"},
	    {"letterbox", CA_ACTIVE, -1, 1, true, 50, ""},
	    {"hud off", CA_ACTIVE, -1, 0, false, 0, ""},
	    {"not in a game", CA_CONNECTED, -1, 0, true, 0, ""},
	};
	Start();
	EmptyBuffer();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		cls.state = c.state;
		cl.snap.ps.items[4] = c.bothHands;
		cl.snap.ps.stats[13] = c.boss;
		ui_view3d->letterboxActive = c.letterbox;
		Run(c.hud ? "ui_hud 1" : "ui_hud 0");
		UI_Update();
		std::string visible;
		for (const Menu *m : {ui_hud_weapon, ui_hud_dualweapon, ui_hud_health, ui_hud_boss}) {
			if (m->isVisible()) {
				visible += (visible.empty() ? "" : " ") + std::string(m->getName().c_str());
			}
		}
		EXPECT_EQ(visible, c.visible);
	}
}

}  // namespace

namespace {

TEST_F(ClUi, ConsoleKeyTogglesTheWindowOverAMenu)
{
	Cvar_Set("ui_console", "1");
	Start();
	EmptyBuffer();
	UI_ToggleConsole();
	ASSERT_TRUE(ui_console_window->getShow());
	// A menu coming up leaves the keyboard where it was.
	UI_PushMenu("main");
	Settle();
	UI_Update();
	EXPECT_TRUE(ui_console_window->IsThisOrChildActive());
	UI_ToggleConsole();
	EXPECT_FALSE(ui_console_window->getShow());
	EXPECT_EQ(CurrentMenu(), "main");
	UI_ToggleConsole();
	EXPECT_TRUE(ui_console_window->getShow());
	EXPECT_TRUE(ui_console_window->IsThisOrChildActive());
}

// The UI samples the mouse buttons once a frame; a click whose press and
// release arrive in the same frame still presses the button under the
// cursor, once. A press the game had (the UI not owning the mouse) is no
// click.
int clickProbeRuns;

TEST_F(ClUi, AClickWithinOneFrameActsAsAHeldOne)
{
	host.WriteGameFile("ui/click.urc",
	                   "menu click 640 480 none\n"
	                   "resource Button\n{\nname go\nrect 100 100 120 40\nstuffcommand \"clickprobe\"\n}\n");
	Cmd_AddCommand("clickprobe", []() { clickProbeRuns++; });
	Start();
	EmptyBuffer();
	UI_PushMenu("click");
	Settle();
	CL_SetMousePos(160, 120);
	UI_Update();

	struct Case {
		const char *what;
		bool uiHasTheMouse;
		int runs;
	};
	for (const Case &c : {Case{"press and release in one frame", true, 1},
	                      Case{"pressed while the game had the mouse", false, 0}}) {
		clickProbeRuns = 0;
		if (!c.uiHasTheMouse) {
			IN_MouseOff();
		}
		CL_KeyEvent(K_MOUSE1, 1, 0);
		CL_KeyEvent(K_MOUSE1, 0, 0);
		IN_MouseOn();
		for (int frame = 0; frame < 3; frame++) {
			UI_Update();
		}
		Cbuf_Execute(0);
		EXPECT_EQ(clickProbeRuns, c.runs) << c.what;
	}
	Cmd_RemoveCommand("clickprobe");
}

}  // namespace
