// The demo's controls menu in the game binary on the X server, driven only
// by X key and button events into its window: keys, a mouse button and the
// wheel captured into the client's key tables, Escape binding nothing, and
// the result in "bindlist" and in a written configuration. Every wait polls
// for a log line or a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/client/support_process.h"

namespace {

class Controls {
public:
	vexltest::EngineProcess process;
	std::string window;

	bool Start()
	{
		// Developer mode: no intro, and the console window opens at once
		// with the keyboard.
		if (!process.Start(Launch({}), "clcontrols")) {
			return false;
		}
		window = FindGameWindow();
		return !window.empty();
	}

	bool XDo(const std::string &args) const { return XDoInWindow(window, args); }
	bool Key(const char *key) const { return XDo(std::string("key ") + key); }
	bool TypeLine(const std::string &line) const { return XDo("type --delay 30 '" + line + "'") && Key("Return"); }

	std::string Log() const { return process.Log("out.txt"); }

	bool Ask(const std::string &line, const std::string &answer) { return AskConsole(*this, line, answer); }

	std::string ReadHomeFile(const std::string &name) const
	{
		std::error_code ec;
		for (auto it = std::filesystem::recursive_directory_iterator(process.Home(), ec);
		     it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
			if (it->path().filename() == name) {
				std::ifstream in(it->path());
				return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			}
		}
		return "<missing>";
	}
};

TEST(ClProcessControls, KeysButtonsAndTheWheelBindThroughTheControlsMenu)
{
	Controls game;
	ASSERT_TRUE(game.Start()) << game.Log();
	ASSERT_TRUE(game.Ask("unbindall; echo bindsreset", "bindsreset")) << game.Log();
	ASSERT_TRUE(game.Ask("pushmenu controls; echo pushed", "pushed")) << game.Log();
	// The menu's first control, the list, took the keyboard from the
	// console; its current cell is Forward's primary key.

	// Escape ends a capture without binding: the Space after it only
	// reaches the list.
	ASSERT_TRUE(game.Key("Return"));
	ASSERT_TRUE(game.Key("Escape"));
	ASSERT_TRUE(game.Key("space"));
	// The wheel on Back's primary key.
	ASSERT_TRUE(game.Key("Down"));
	ASSERT_TRUE(game.Key("Return"));
	ASSERT_TRUE(game.XDo("mousemove --window " + game.window + " 320 240 click 4"));
	// Space on "Step left"'s primary key.
	ASSERT_TRUE(game.Key("Down"));
	ASSERT_TRUE(game.Key("Return"));
	ASSERT_TRUE(game.Key("space"));
	// The left button on Forward's. The widgets see a button while it is
	// held, and opening the console releases it: the console waits until
	// the cell asks for the picture of its new key, which the demo lacks.
	ASSERT_TRUE(game.Key("Up"));
	ASSERT_TRUE(game.Key("Up"));
	ASSERT_TRUE(game.Key("Return"));
	ASSERT_TRUE(game.XDo("mousedown 1"));
	const bool drawn = WaitForText(game.process, "textures/bind/MOUSE1", 60000);
	ASSERT_TRUE(game.XDo("mouseup 1"));
	ASSERT_TRUE(drawn) << game.Log();
	ASSERT_TRUE(game.Key("grave"));
	ASSERT_TRUE(game.Ask("bindlist", "MOUSE1 \"+forward\"")) << game.Log();

	const std::string log = game.Log();
	const std::string list = log.substr(log.rfind("bindsreset"));
	EXPECT_NE(list.find("MWHEELUP \"+back\""), std::string::npos) << list;
	EXPECT_NE(list.find("SPACE \"+moveleft\""), std::string::npos) << list;
	EXPECT_EQ(list.find("SPACE \"+forward\""), std::string::npos) << "Escape bound nothing: " << list;

	ASSERT_TRUE(game.Ask("writeconfig controls.cfg; echo written", "written")) << game.Log();
	const std::string config = game.ReadHomeFile("controls.cfg");
	EXPECT_NE(config.find("bind SPACE \"+moveleft\"\n"), std::string::npos) << config;
	EXPECT_NE(config.find("bind MOUSE1 \"+forward\"\n"), std::string::npos) << config;
	EXPECT_NE(config.find("bind MWHEELUP \"+back\"\n"), std::string::npos) << config;

	game.process.Signal(SIGTERM);
	EXPECT_TRUE(game.process.Wait(60000)) << game.Log();
}

}  // namespace
