// A player's start with the game binary on an X server of its own: what it
// stores and what it shows. A second game that opens a window because the
// first holds the pointer leaves the stored full-screen choice alone, and
// Alt+Enter there keeps the window instead of waiting for the pointer; a
// pointer taken by another program as the game sets its mode never holds
// the game there; a mod's layout whose widget hides with a command without
// a line end still leaves the intro and the main menu on screen; a game
// joined from the command line that outlasts the intro is on screen, not
// behind its menu. Every wait polls a log, a file or a screenshot with a
// generous limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/support_process.h"

namespace {

const int kPelmor[3] = {150, 40, 30};    // the intro's first picture, below its band
const int kMenuFill[3] = {26, 51, 102};  // main.urc's bgfill 0.1 0.2 0.4
const char kConfig[] = ".brem/vexl2/vexl/config.cfg";

// The value a configuration file stores for a cvar; empty when none.
std::string Stored(const std::string &config, const std::string &name)
{
	const std::string key = "seta " + name + " \"";
	const size_t at = config.find(key);
	if (at == std::string::npos) {
		return "";
	}
	const size_t from = at + key.size();
	return config.substr(from, config.find('"', from) - from);
}

vexltest::EngineLaunch GameLaunch(std::vector<std::string> args)
{
	vexltest::EngineLaunch launch;
	launch.oneLog = true;
	launch.videoDriver = "x11";
	launch.args = {"+set", "net_ip", "127.0.0.1"};
	launch.args.insert(launch.args.end(), args.begin(), args.end());
	return launch;
}

// The first game as shipped: full screen, and the pointer grabbed by the
// frames that follow its window. A bound key answers once those frames
// run. Its window, or empty.
std::string StartHolder(vexltest::EngineProcess &first)
{
	vexltest::EngineLaunch shipped = GameLaunch({"+bind", "F11", "\"echo holding\""});
	shipped.keepPointerFree = false;
	if (!first.Start(shipped, "clholder")) {
		return "";
	}
	const std::string window = FindGameWindow();
	bool holding = false;
	for (int attempt = 0; attempt < 10 && !holding && !window.empty(); attempt++) {
		XDoInWindow(window, "key F11");
		holding = WaitForText(first, "holding", 6000);
	}
	return holding ? window : "";
}

// A second game as its player keeps it, full screen, which opens a window
// because the first holds the pointer.
bool StartSecond(vexltest::EngineProcess &game, std::vector<std::string> args)
{
	vexltest::EngineLaunch second = GameLaunch(std::move(args));
	second.keepPointerFree = false;
	return game.Start(second, "clsecond") &&
	       WaitForText(game, "...WARNING: the pointer is held elsewhere, opening a window instead\n", 90000);
}

TEST(ClProcessStart, AWindowOpenedWhileAnotherGameHoldsThePointerIsNotStored)
{
	vexltest::EngineProcess first;
	ASSERT_FALSE(StartHolder(first).empty()) << first.Log("out.txt");

	// The second keeps the default, full screen: a value at its default is
	// not written to the configuration.
	vexltest::EngineProcess game;
	EXPECT_TRUE(StartSecond(game, {})) << game.Log("out.txt");
	// The first frame after the window writes the configuration, with the
	// card the renderer met.
	std::string config;
	for (int waited = 0; waited < 90000 && game.Running(); waited += 100) {
		config = vexltest::ReadText(game.Home() + "/" + kConfig);
		const std::string card = Stored(config, "r_lastValidRenderer");
		if (!card.empty() && card != "(uninitialized)") {
			break;
		}
		usleep(100 * 1000);
	}
	EXPECT_NE(Stored(config, "r_lastValidRenderer"), "(uninitialized)") << game.Log("out.txt");
	EXPECT_EQ(Stored(config, "r_fullscreen"), "") << config;

	for (vexltest::EngineProcess *p : {&game, &first}) {
		p->Signal(SIGTERM);
		ASSERT_TRUE(p->Wait(60000));
		EXPECT_EQ(p->Status(), 0) << p->Log("out.txt");
	}
	EXPECT_EQ(Stored(vexltest::ReadText(game.Home() + "/" + kConfig), "r_fullscreen"), "");
}

// Alt+Enter in the second game's window while the first holds the pointer:
// full screen would wait for the pointer. The game says so, stays in its
// window and answers the next key; nothing is stored.
TEST(ClProcessStart, AltEnterWhileAnotherGameHoldsThePointerKeepsTheWindow)
{
	vexltest::EngineProcess first;
	const std::string held = StartHolder(first);
	ASSERT_FALSE(held.empty()) << first.Log("out.txt");
	vexltest::EngineProcess game;
	ASSERT_TRUE(StartSecond(game, {"+bind", "F12", "\"echo answering\""})) << game.Log("out.txt");
	std::string window;
	for (int waited = 0; waited < 60000 && window.empty(); waited += 100) {
		window = FirstLineOf("xdotool search --name 'Night Orchard: VEXL2' | grep -vx " + held);
		usleep(100 * 1000);
	}
	ASSERT_FALSE(window.empty()) << game.Log("out.txt");

	// The first holds the keyboard too: the keys are sent to the window.
	const std::string refused = "Another program holds the pointer: the game stays in its window\n";
	bool said = false;
	for (int attempt = 0; attempt < 10 && !said; attempt++) {
		std::system(("xdotool key --window " + window + " alt+Return >/dev/null 2>&1").c_str());
		said = WaitForText(game, refused, 6000);
	}
	ASSERT_TRUE(said) << game.Log("out.txt");
	bool answering = false;
	for (int attempt = 0; attempt < 10 && !answering; attempt++) {
		std::system(("xdotool key --window " + window + " F12 >/dev/null 2>&1").c_str());
		answering = WaitForText(game, "answering", 6000);
	}
	EXPECT_TRUE(answering) << game.Log("out.txt");

	for (vexltest::EngineProcess *p : {&game, &first}) {
		p->Signal(SIGTERM);
		ASSERT_TRUE(p->Wait(60000));
		EXPECT_EQ(p->Status(), 0) << p->Log("out.txt");
	}
	EXPECT_EQ(Stored(vexltest::ReadText(game.Home() + "/" + kConfig), "r_fullscreen"), "");
}

// Another program on the X server takes the pointer and keeps it for good:
// before the game starts, or just as the game sets its mode (a second game
// starting beside it that then hangs, or is stopped, holding the pointer).
// The game never waits on it. Taken before, the game opens a window and
// says why. At the mode set, full screen as shipped or a window with the
// grab on (its mode set grabs as well), the pointer is the game's already
// and the other program is refused. On a display that cannot go full
// screen, the window opened instead without a grab leaves the pointer to
// the other program, as does a server with no window, whose input asks for
// the grab all the same.
TEST(ClProcessStart, APointerAnotherProgramTakesAndKeepsNeverHoldsTheModeSet)
{
	std::string refusedFullscreen;
	for (int attempt = 0; attempt < 16; attempt++) {
		refusedFullscreen += "mode fullscreen\n";
	}
	struct Case {
		const char *what;
		const char *when;               // the other program's grab
		std::vector<std::string> args;  // the game's own
		bool noFullscreen;              // every full-screen mode set fails
		const char *answer;             // the X server's answer to the grab
		std::string record;             // the grab and the game's mode sets, in order
		const char *said;               // what the game says of it, or null
	};
	const Case cases[] = {
	    {"taken before the start", "start", {}, false, "GrabSuccess", "grab start GrabSuccess\nmode window\n",
	     "...WARNING: the pointer is held elsewhere, opening a window instead\n"},
	    {"full screen", "modeset", {}, false, "AlreadyGrabbed", "mode fullscreen\ngrab modeset AlreadyGrabbed\n",
	     nullptr},
	    {"a window", "modeset", {"+set", "r_fullscreen", "0"}, false, "AlreadyGrabbed",
	     "mode window\ngrab modeset AlreadyGrabbed\n", nullptr},
	    {"no full screen", "window", {"+set", "in_mousegrab", "0"}, true, "GrabSuccess",
	     refusedFullscreen + "mode window\ngrab window GrabSuccess\n",
	     "...WARNING: full screen unavailable, opening a window instead\n"},
	    {"a server", "grabinput", {"+set", "dedicated", "1"}, false, "GrabSuccess", "grab grabinput GrabSuccess\n",
	     nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<std::string> args = c.args;
		args.insert(args.end(), {"+wait", "+wait", "+wait", "+wait", "+echo", "frames run"});
		vexltest::EngineLaunch launch = GameLaunch(args);
		launch.keepPointerFree = false;
		// The library comes before the sanitizer's runtime, which would refuse that.
		std::string asan = "verify_asan_link_order=0";
		if (const char *old = getenv("ASAN_OPTIONS")) {
			asan = std::string(old) + ":" + asan;
		}
		launch.env = {{"LD_PRELOAD", VEXL_OTHER_GRAB_PRELOAD},
		              {"VEXL_TEST_OTHER_GRAB", c.when},
		              {"VEXL_TEST_GRAB_LOG", "~/grab.txt"},
		              {"VEXL_TEST_NO_FULLSCREEN", c.noFullscreen ? "1" : ""},
		              {"ASAN_OPTIONS", asan}};
		vexltest::EngineProcess game;
		ASSERT_TRUE(game.Start(launch, "clothergrab"));
		const auto record = [&game] { return vexltest::ReadText(game.Home() + "/grab.txt"); };
		for (int waited = 0; waited < 90000 && record().find("grab ") == std::string::npos; waited += 100) {
			usleep(100 * 1000);
		}
		ASSERT_NE(record().find(std::string("grab ") + c.when + " "), std::string::npos)
		    << record() << game.Log("out.txt");
		EXPECT_NE(record().find(std::string("grab ") + c.when + " " + c.answer), std::string::npos) << record();
		ASSERT_TRUE(WaitForText(game, "frames run", 90000)) << "the game waits in its mode set\n"
		                                                     << game.Log("out.txt");
		EXPECT_EQ(record(), c.record);
		const std::string log = game.Log("out.txt");
		EXPECT_EQ(log.find("held elsewhere") != std::string::npos, c.when == std::string("start")) << log;
		if (c.said) {
			EXPECT_NE(log.find(c.said), std::string::npos) << log;
		}
		game.Signal(SIGTERM);
		ASSERT_TRUE(game.Wait(60000));
		EXPECT_EQ(game.Status(), 0) << game.Log("out.txt");
	}
}

bool Near(const Screenshot &shot, int x, int y, const int rgb[3])
{
	const std::array<int, 3> at = shot.At(x, y);
	return std::abs(at[0] - rgb[0]) <= 2 && std::abs(at[1] - rgb[1]) <= 2 && std::abs(at[2] - rgb[2]) <= 2;
}

std::string Text(const Screenshot &shot, int x, int y)
{
	const std::array<int, 3> at = shot.At(x, y);
	return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]);
}

// A game joined from the command line whose join outlasts the intro: the
// main menu the intro ends with while the join waits for its server gives
// way when the game's state arrives, and the game is on screen. The
// client's clock runs a thousand times fast until it joins (the server's
// time scale then holds), so each of the intro's timed steps takes a frame
// or two, and the client asks for a challenge once a frame: the server
// starts only after thirty requests, when the intro is long over.
TEST(ClProcessStart, AGameJoinedOnASlowStartIsOnScreen)
{
	SilentPort silent;
	ASSERT_GT(silent.port, 0);
	const std::string address = "127.0.0.1:" + std::to_string(silent.port);
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(GameLaunch({"+set", "r_fullscreen", "0", "+set", "developer", "0", "+set",
	                                   "r_texturebits", "32", "+set", "timescale", "1000", "+set", "cl_timeout",
	                                   "100000", "+set", "activeAction", "\"screenshot joined\"", "+connect",
	                                   address}),
	                       "clslowjoin"));
	ASSERT_TRUE(silent.Requests(30, 90000)) << game.Log("out.txt");

	vexltest::EngineProcess server;
	ASSERT_TRUE(StartHostOn(silent, server, "clslowserver")) << server.Log("out.txt");
	// A shot loads once all of its pixels are written.
	Screenshot shot;
	bool taken = false;
	for (int waited = 0; waited < 90000 && !(taken = shot.Load(game.Home(), "joined.tga")); waited += 100) {
		usleep(100 * 1000);
	}
	ASSERT_TRUE(taken) << game.Log("out.txt");
	EXPECT_FALSE(Near(shot, 40, 200, kMenuFill)) << "the main menu over the game: " << Text(shot, 40, 200);

	for (vexltest::EngineProcess *p : {&game, &server}) {
		p->Signal(SIGTERM);
		ASSERT_TRUE(p->Wait(60000));
		EXPECT_EQ(p->Status(), 0) << p->Log("out.txt");
	}
}

TEST(ClProcessStart, AModsHideCommandWithoutALineEndLeavesTheIntroAndTheMainMenu)
{
	// No map and no developer mode: the intro plays, after the menus are
	// built and their hide commands queued. The console window sits below
	// the intro's picture and the menu's title.
	vexltest::EngineLaunch launch =
	    GameLaunch({"+set", "r_fullscreen", "0", "+set", "developer", "0", "+set", "r_texturebits", "32", "+set",
	                "ui_consoleposition", "\"0 330 640 150\""});
	launch.files = {{".brem/vexl2/vexl/ui/zmod.urc", "menu modmenu 100 100 none\n"
	                                                 "resource Widget\n{\nname modwidget\nhidecommand \"echo hidden\"\n}\n"}};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "clmodhide"));
	const std::string window = FindGameWindow();
	ASSERT_FALSE(window.empty()) << game.Log("out.txt");
	ASSERT_TRUE(WaitForText(game, "hidden", 60000)) << game.Log("out.txt");
	ASSERT_TRUE(XDoInWindow(window, "key grave"));  // the console window takes the keyboard

	// A shot typed after each intro step (the commands queue behind the
	// intro's timed waits) until the menu is up.
	bool picture = false, menu = false;
	std::string seen;
	for (int i = 0; i < 16 && !menu; i++) {
		const std::string name = "modhide" + std::to_string(i);
		Screenshot shot;
		bool taken = false;
		for (int attempt = 0; attempt < 4 && !taken; attempt++) {
			XDoInWindow(window, "type --delay 30 'screenshot " + name + "'");
			XDoInWindow(window, "key Return");
			for (int waited = 0; waited < 15000 && !taken; waited += 100) {
				usleep(100 * 1000);
				taken = shot.Load(game.Home(), name + ".tga");
			}
			if (!taken) {
				XDoInWindow(window, "key grave");  // something else had the keyboard
			}
		}
		ASSERT_TRUE(taken) << game.Log("out.txt");
		seen += " [" + Text(shot, 320, 260) + " " + Text(shot, 40, 200) + "]";
		picture = picture || Near(shot, 320, 260, kPelmor);
		menu = Near(shot, 40, 200, kMenuFill);
	}
	EXPECT_TRUE(picture) << seen;
	EXPECT_TRUE(menu) << seen << "\n" << game.Log("out.txt");
	EXPECT_EQ(game.Log("out.txt").find("hiddendointro"), std::string::npos);
	game.Signal(SIGTERM);
	ASSERT_TRUE(game.Wait(60000));
	EXPECT_EQ(game.Status(), 0) << game.Log("out.txt");
}

}  // namespace
