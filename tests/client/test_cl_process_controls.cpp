// The demo's controls menu in the game binary on the X server, driven only
// by X key and button events into its window: keys, a mouse button and the
// wheel captured into the client's key tables, Escape binding nothing, and
// the result in "bindlist" and in a written configuration. The function
// keys run their bindings whoever has the keyboard: the lines that set the
// scene and ask for the result are bound to them, so each is one key press
// that nothing else takes, and every wait polls for the log line it prints.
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
		vexltest::EngineLaunch launch = Launch({"+exec", "controls_test.cfg"});
		launch.files = {{".brem/vexl2/vexl/controls_test.cfg",
		                 "unbindall\n"
		                 "alias pushed \"echo menu pushed\"\n"
		                 "alias listed \"echo keys listed\"\n"
		                 "alias written \"echo config written\"\n"
		                 "bind F10 \"pushmenu controls; pushed\"\n"
		                 "bind F11 \"bindlist; listed\"\n"
		                 "bind F12 \"writeconfig controls.cfg; written\"\n"
		                 "echo keys bound\n"}};
		if (!process.Start(launch, "clcontrols")) {
			return false;
		}
		window = FindGameWindow();
		// The start's commands run after the first frame: the keys count
		// once they are bound.
		return !window.empty() && WaitForText(process, "keys bound", 120000);
	}

	bool XDo(const std::string &args) const { return XDoInWindow(window, args); }
	bool Key(const char *key) const { return XDo(std::string("key ") + key); }

	std::string Log() const { return process.Log("out.txt"); }

	// The key and the line its binding prints last (through an alias, so
	// that "bindlist" does not print it): true once that line is in the log.
	bool Run(const char *key, const std::string &done)
	{
		const size_t before = Log().size();
		return Key(key) && WaitForText(process, done, 120000, before);
	}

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
	ASSERT_TRUE(game.Run("F10", "menu pushed")) << game.Log();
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
	// held: it is let go once the cell asks for the picture of its new key,
	// which the demo lacks.
	ASSERT_TRUE(game.Key("Up"));
	ASSERT_TRUE(game.Key("Up"));
	ASSERT_TRUE(game.Key("Return"));
	ASSERT_TRUE(game.XDo("mousedown 1"));
	const bool drawn = WaitForText(game.process, "textures/bind/MOUSE1", 120000);
	ASSERT_TRUE(game.XDo("mouseup 1"));
	ASSERT_TRUE(drawn) << game.Log();

	const size_t asked = game.Log().size();
	ASSERT_TRUE(game.Run("F11", "keys listed")) << game.Log();
	const std::string log = game.Log();
	const std::string list = log.substr(asked, log.find("keys listed", asked) - asked);
	EXPECT_NE(list.find("MOUSE1 \"+forward\""), std::string::npos) << list;
	EXPECT_NE(list.find("MWHEELUP \"+back\""), std::string::npos) << list;
	EXPECT_NE(list.find("SPACE \"+moveleft\""), std::string::npos) << list;
	EXPECT_EQ(list.find("SPACE \"+forward\""), std::string::npos) << "Escape bound nothing: " << list;

	ASSERT_TRUE(game.Run("F12", "config written")) << game.Log();
	const std::string config = game.ReadHomeFile("controls.cfg");
	EXPECT_NE(config.find("bind SPACE \"+moveleft\"\n"), std::string::npos) << config;
	EXPECT_NE(config.find("bind MOUSE1 \"+forward\"\n"), std::string::npos) << config;
	EXPECT_NE(config.find("bind MWHEELUP \"+back\"\n"), std::string::npos) << config;

	game.process.Signal(SIGTERM);
	EXPECT_TRUE(game.process.Wait(60000)) << game.Log();
}

}  // namespace
