// The engine on the demo map draws the client-game module's scene in the
// game view, under the module's HUD.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/client/support_process.h"

namespace {

// The player backs up against the west wall, facing east along the room:
// the view holds the ceiling, the side walls, the dividing wall with the
// shut door in its doorway, and the floor in front. The demo's models stand
// on the floor below row 335. The sun's flare, whose rings and wash would
// lie over the probes, is moved behind the player.
TEST(ClProcessWorld, TheGameViewShowsTheRoomUnderTheHud)
{
	vexltest::EngineLaunch launch = Launch(
	    {"+set", "r_ignoreGLErrors", "0", "+set", "r_sunflare", "-1000 0 64", "+exec", "back.cfg", "+map", "demo"});
	launch.files = {{".brem/vexl2/vexl/back.cfg",
	                 "set activeAction \"+back; wait 6000; -back; wait 1000; clientinfo; screenshot world; quit\"\n"}};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "clworld"));
	ASSERT_TRUE(game.Wait(90000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");
	ASSERT_NE(out.find("state: 8\n"), std::string::npos) << out;
	// The game's greeting reaches the console through the client-game
	// module, and the skeletal stalk is posed every frame.
	EXPECT_NE(out.find("UnnamedPlayer entered the game\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("with no torso or leg anim set"), std::string::npos) << out;

	Screenshot shot;
	ASSERT_TRUE(shot.Load(game.Home(), "world.tga")) << out;
	ASSERT_EQ(shot.width, 640);
	ASSERT_EQ(shot.height, 480);

	// The module's health bar (0.8, 0.1, 0.1) is drawn over the scene.
	const std::array<int, 3> bar = shot.At(50, 16);
	EXPECT_NEAR(bar[0], 204, 2);
	EXPECT_NEAR(bar[1], 25, 2);
	EXPECT_NEAR(bar[2], 25, 2);

	// Between the HUD and the models the pixels are the world's (a view
	// that drew only entities left it black), in many shades. The fire
	// panel on the right-hand wall (from column 600) is black where it does
	// not burn; the swaying stalk by the right-hand corner may turn a side
	// away from every light.
	std::set<int> shades;
	int black = 0;
	for (int y = 30; y < 335; y++) {
		for (int x = 0; x < 590; x++) {
			const std::array<int, 3> c = shot.At(x, y);
			black += std::max({c[0], c[1], c[2]}) < 10;
			shades.insert(c[0] << 16 | c[1] << 8 | c[2]);
		}
	}
	EXPECT_LT(black, 1000);
	EXPECT_GT(shades.size(), 100u);

	// The walls are red brick (green under half the red), the floor grey
	// tiles (green near the red), the door's wood in between; the door
	// stands in the middle of the dividing wall.
	struct Probe {
		const char *what;
		int x, y;
		float greenOverRedMin, greenOverRedMax;
	};
	for (const Probe &p : {Probe{"wall", 100, 300, 0, 0.5f}, Probe{"wall", 540, 300, 0, 0.5f},
	                       Probe{"wall", 200, 200, 0, 0.5f}, Probe{"floor", 100, 440, 0.75f, 1.25f},
	                       Probe{"floor", 560, 460, 0.75f, 1.25f}, Probe{"door", 300, 300, 0.5f, 0.75f},
	                       Probe{"door", 340, 330, 0.5f, 0.75f}}) {
		const std::array<int, 3> c = shot.At(p.x, p.y);
		EXPECT_GT(c[0], 24) << p.what << " " << p.x << "," << p.y;
		const float ratio = (float)c[1] / (float)std::max(c[0], 1);
		EXPECT_GE(ratio, p.greenOverRedMin) << p.what << " " << p.x << "," << p.y;
		EXPECT_LE(ratio, p.greenOverRedMax) << p.what << " " << p.x << "," << p.y;
	}
}

// "setviewpos" on a level started with devmap: words it cannot use are
// refused with a message and move nobody; a good position and yaw then
// move the player there.
TEST(ClProcessWorld, SetViewPosMovesThePlayerAndRefusesWhatItCannotUse)
{
	vexltest::EngineLaunch launch = Launch({"+exec", "viewpos.cfg", "+devmap", "demo"});
	// Waits are timed: two in a row outlast a long frame.
	launch.files = {{".brem/vexl2/vexl/viewpos.cfg",
	                 "set activeAction \"setviewpos 1 2 3; setviewpos 1 2 3 nan; setviewpos 1e9 0 0 0; "
	                 "setviewpos 0 0 0 0 -inf; setviewpos -200 -20 1 90 10; wait 4000; wait 4000; "
	                 "cg_dumpsnap; wait 2000; quit\"\n"}};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "clviewpos"));
	ASSERT_TRUE(game.Wait(90000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");
	for (const char *answer : {"Usage: setviewpos x y z yaw [pitch]\n", "setviewpos: nan is out of range\n",
	                           "setviewpos: 1e9 is out of range\n", "setviewpos: -inf is out of range\n"}) {
		EXPECT_NE(out.find(answer), std::string::npos) << answer << out;
	}
	float x = 0, y = 0, z = 0;
	const size_t at = out.rfind("server origin: ");
	ASSERT_NE(at, std::string::npos) << out;
	ASSERT_EQ(sscanf(out.c_str() + at, "server origin: %f %f %f", &x, &y, &z), 3) << out;
	EXPECT_NEAR(x, -200.0f, 1.0f);
	EXPECT_NEAR(y, -20.0f, 1.0f);
}

}  // namespace
