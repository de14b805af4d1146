// The game binary on the demo map with the demo's inventory, driven by X key
// events into its window: a key bound to "nextinv" opens the bar at the
// right edge with the first type's first item lit and its model in the
// cell, a key bound to "+attackleft" uses the item, which reaches the game
// module as a left-hand "use", and closes the bar. Every wait polls for a
// file or a log line.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/client/support_process.h"

namespace {

// The screenshot of that name, once the engine has written it.
bool WaitForShot(const vexltest::EngineProcess &game, const std::string &name, Screenshot &shot)
{
	for (int waited = 0; waited < 30000; waited += 100) {
		if (shot.Load(game.Home(), name)) {
			usleep(300 * 1000);  // it may still be writing
			return shot.Load(game.Home(), name);
		}
		usleep(100 * 1000);
	}
	return false;
}

int Distance(const std::array<int, 3> &a, const std::array<int, 3> &b)
{
	return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST(ClProcessInv, BoundKeysOpenTheBarAndUseTheLitItem)
{
	vexltest::EngineLaunch launch =
	    Launch({"+set", "developer", "0", "+set", "r_texturebits", "32", "+map", "demo", "+wait", "6000",
	            "+clientinfo"});
	// Letter keys: the function keys run their bindings past the UI.
	launch.files = {{".brem/vexl2/vexl/config.cfg",
	                 "bind n \"nextinv; echo inventory opened\"\nbind u +attackleft\nbind k \"screenshot invopen\"\n"
	                 "bind e \"use Marker\"\n"}};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "clinv"));
	ASSERT_TRUE(WaitForText(game, "state: 8\n", 90000)) << game.Log("out.txt");
	const std::string window = FindGameWindow();
	ASSERT_FALSE(window.empty());
	auto key = [&](const char *name) { return XDoInWindow(window, std::string("key ") + name); };

	// The bar takes the keyboard; a key it does not use runs its binding.
	ASSERT_TRUE(key("n"));
	ASSERT_TRUE(WaitForText(game, "inventory opened", 30000)) << game.Log("out.txt");
	ASSERT_TRUE(key("k"));
	Screenshot open;
	ASSERT_TRUE(WaitForShot(game, "invopen.tga", open)) << game.Log("out.txt");
	auto at = [](const Screenshot &s, int x, int y) { return s.At(x * s.width / 640, y * s.height / 480); };
	// 64 wide at the right edge from y 64: the lit first type over the
	// second type's plain button, bluer.
	const std::array<int, 3> lit = at(open, 608, 96);
	const std::array<int, 3> plain = at(open, 608, 160);
	EXPECT_GT(lit[2], plain[2] + 20) << lit[2] << " " << plain[2];
	EXPECT_GT(plain[2], plain[0]);
	// The column's background left of the bar, and the first item's model
	// in its cell: somewhere the background does not show.
	const std::array<int, 3> background = at(open, 500, 180);
	bool model = false;
	for (int y = 72; y < 120 && !model; y += 2) {
		for (int x = 500; x < 568 && !model; x += 2) {
			model = Distance(at(open, x, y), background) > 60;
		}
	}
	EXPECT_TRUE(model);

	// The attack key uses the lit Crate with the left hand and closes the
	// bar: pressed again it is the game's attack, not a second use. (The
	// demo map's empty sky is not cleared every frame, so the closed bar is
	// checked by what reaches the game, in the order the keys were pressed.)
	ASSERT_TRUE(key("u"));
	ASSERT_TRUE(WaitForText(game, "client 0: use \"Crate\" lefthand\n", 30000)) << game.Log("out.txt");
	ASSERT_TRUE(key("u"));
	ASSERT_TRUE(key("e"));
	ASSERT_TRUE(WaitForText(game, "client 0: use \"Marker\"", 30000)) << game.Log("out.txt");
	EXPECT_EQ(Count(game.Log("out.txt"), "use \"Crate\""), 1u);

	game.Signal(SIGTERM);
	ASSERT_TRUE(game.Wait(60000));
	EXPECT_EQ(game.Status(), 0);
}

}  // namespace
