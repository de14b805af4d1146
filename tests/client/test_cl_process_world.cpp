// The engine on the demo map draws the client-game module's scene in the
// game view, under the module's HUD.
#include <gtest/gtest.h>

#include "tests/client/support_process.h"

namespace {

TEST(ClProcessWorld, TheGameViewShowsTheModulesSceneUnderTheHud)
{
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(Launch({"+set", "r_ignoreGLErrors", "0", "+map", "demo", "+wait", "6000", "+clientinfo",
	                               "+screenshot", "world", "+quit"}),
	                       "clworld"));
	ASSERT_TRUE(game.Wait(90000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");
	ASSERT_NE(out.find("state: 8\n"), std::string::npos) << out;

	Screenshot shot;
	ASSERT_TRUE(shot.Load(game.Home(), "world.tga")) << out;

	// The module's health bar (0.8, 0.1, 0.1) is drawn over the scene.
	const std::array<int, 3> bar = shot.At(50, 16);
	EXPECT_NEAR(bar[0], 204, 2);
	EXPECT_NEAR(bar[1], 25, 2);
	EXPECT_NEAR(bar[2], 25, 2);

	// The player starts facing the shut door 120 units ahead, its top at
	// eye height: the lower middle of the view is the door's wood, seen
	// from the predicted eye through the whole window.
	for (const auto &[x, y] : {std::pair{320, 300}, {250, 450}, {390, 260}}) {
		const std::array<int, 3> c = shot.At(x * shot.width / 640, y * shot.height / 480);
		EXPECT_GT(c[0], 24) << x << "," << y;
		EXPECT_GT(c[0], c[2]) << x << "," << y;
	}
}

}  // namespace
