// The engine on the demo map draws the client-game module's scene in the
// game view, under the module's HUD.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "tests/client/support_process.h"

namespace {

// The player backs up against the west wall, facing east along the room:
// the view holds the ceiling, the side walls, the dividing wall with the
// shut door in its doorway, and the floor in front. The demo's models stand
// on the floor below row 335.
TEST(ClProcessWorld, TheGameViewShowsTheRoomUnderTheHud)
{
	vexltest::EngineLaunch launch =
	    Launch({"+set", "r_ignoreGLErrors", "0", "+exec", "back.cfg", "+map", "demo"});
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

	// Between the HUD and the models every pixel is the world's (a view
	// that drew only entities left it black), in many shades. The fire
	// panel on the right-hand wall (from column 600) is black where it does
	// not burn.
	std::set<int> shades;
	int black = 0;
	for (int y = 30; y < 335; y++) {
		for (int x = 0; x < 590; x++) {
			const std::array<int, 3> c = shot.At(x, y);
			black += std::max({c[0], c[1], c[2]}) < 10;
			shades.insert(c[0] << 16 | c[1] << 8 | c[2]);
		}
	}
	EXPECT_EQ(black, 0);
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

// The sky camera in the painted box east of the level opens the portal sky:
// room 1's ceiling patch shows the box's paint. The player crouches through
// the door to the east wall, stands and backs up until the lintel stops it
// beside the door, looks up as far as it goes and crouches; each move ends
// against a wall or a limit, so the eye's place does not hang on the frame
// rate. The view looks almost straight up with its top to the west, so the
// patch lies on the lower edge. Every pixel whose ray passes well inside
// the hole and meets the patch is the paint; the ceiling around the hole
// is not. The sun's flare is moved far behind the player.
TEST(ClProcessWorld, RoomOnesPortalSkyShowsTheSkyCamerasBox)
{
	vexltest::EngineLaunch launch = Launch(
	    {"+set", "r_ignoreGLErrors", "0", "+set", "r_sunflare", "-1000 0 64", "+exec", "sky.cfg", "+map", "demo"});
	launch.files = {{".brem/vexl2/vexl/sky.cfg",
	                 "set activeAction \"+movedown; +forward; wait 25000; -forward; -movedown; +back; wait 8000; "
	                 "-back; +lookup; +movedown; wait 6000; cg_dumpsnap; screenshot sky; quit\"\n"}};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "clsky"));
	ASSERT_TRUE(game.Wait(180000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");
	// The camera is in the snapshot, though no model or sound is on it.
	EXPECT_NE(out.find(" at 464.00 0.00 64.00\n"), std::string::npos) << out;
	const size_t at = out.rfind("predicted origin: ");
	ASSERT_NE(at, std::string::npos) << out;
	float origin[3];
	ASSERT_EQ(sscanf(out.c_str() + at, "predicted origin: %f %f %f", &origin[0], &origin[1], &origin[2]), 3);
	// Beside the doorway, east of the lintel, on the floor.
	ASSERT_NEAR(origin[0], 8 + 15, 1.0f) << out;
	ASSERT_NEAR(origin[1], 0, 0.5f) << out;

	Screenshot shot;
	ASSERT_TRUE(shot.Load(game.Home(), "sky.tga")) << out;
	ASSERT_EQ(shot.width, 640);
	ASSERT_EQ(shot.height, 480);

	// The crouched eye; the pitch stops at 16000 of 65536 up; 90 degrees
	// across the window, square pixels.
	const float eye[3] = {origin[0], origin[1], origin[2] + 45};
	const float pitch = 16000.0f * 360.0f / 65536.0f * (float)M_PI / 180.0f;
	const float forward[3] = {cosf(pitch), 0, sinf(pitch)}, up[3] = {-sinf(pitch), 0, cosf(pitch)};
	const std::array<int, 3> paint = {230, 120, 30};
	// The patch lies at z 144 over x 64..192, y -32..32, in a hole through
	// the ceiling (z 128) of the same size.
	const float margin = 4;
	auto inHole = [&](const float d[3], float z) {
		const float t = (z - eye[2]) / d[2];
		const float x = eye[0] + t * d[0], y = eye[1] + t * d[1];
		return x > 64 + margin && x < 192 - margin && y > -32 + margin && y < 32 - margin;
	};
	auto nearHole = [&](const float d[3]) {
		const float t = (128 - eye[2]) / d[2];
		const float x = eye[0] + t * d[0], y = eye[1] + t * d[1];
		return x > 64 - margin && x < 192 + margin && y > -32 - margin && y < 32 + margin;
	};
	int sky = 0, ceiling = 0, wrongSky = 0, wrongCeiling = 0;
	std::string firstWrong;
	for (int py = 0; py < 480; py++) {
		for (int px = 0; px < 640; px++) {
			const float left = (320 - (px + 0.5f)) / 320, above = (240 - (py + 0.5f)) / 320;
			const float d[3] = {forward[0] + above * up[0], left, forward[2] + above * up[2]};
			if (d[2] <= 0) {
				continue;
			}
			const std::array<int, 3> c = shot.At(px, py);
			bool isPaint = true;
			for (int k = 0; k < 3; k++) {
				// The paint is uploaded at 16 bits a texel.
				isPaint = isPaint && std::abs(c[k] - paint[k]) <= 8;
			}
			bool wrong = false;
			if (inHole(d, 128) && inHole(d, 144)) {
				sky++;
				wrong = !isPaint;
				wrongSky += wrong;
			} else if (!nearHole(d)) {
				ceiling++;
				wrong = isPaint;
				wrongCeiling += wrong;
			}
			if (wrong && firstWrong.empty()) {
				firstWrong = std::to_string(px) + "," + std::to_string(py) + ": " + std::to_string(c[0]) + " " +
				             std::to_string(c[1]) + " " + std::to_string(c[2]);
			}
		}
	}
	EXPECT_GT(sky, 10000);
	EXPECT_GT(ceiling, 100000);
	EXPECT_EQ(wrongSky, 0) << firstWrong;
	EXPECT_EQ(wrongCeiling, 0) << firstWrong;
}

}  // namespace
