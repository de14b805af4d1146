// The things in the demo's first room are solid to a player walking into
// them with the default keys; the door's tone is heard from the door; and
// "setviewpos" says when it puts the body inside something solid. The keys
// go to the game's window through X, so this program has an X server of its
// own; the test's own questions go to the engine's console input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support_keyed_game.h"

namespace fs = std::filesystem;

namespace {

constexpr float kHalfWidth = 15;                  // the player's hull, from its origin

using keyedgame::Dump;

// The demo's game driven by function keys (see support_keyed_game.h), with
// the walks of this test.
struct Game : keyedgame::Game {
	// Where the player comes to rest: two dumps a moment apart agree.
	Dump AtRest()
	{
		Dump d = Snap();
		for (int attempt = 0; attempt < 20; attempt++) {
			usleep(250 * 1000);
			const Dump again = Snap();
			if (again.complete && d.complete && std::equal(again.server, again.server + 3, d.server)) {
				return again;
			}
			d = again;
		}
		return d;
	}

	// A key bound to a "setviewpos": pressed until the player stands at x y.
	Dump MoveTo(const std::string &key, float x, float y)
	{
		Dump d;
		for (int attempt = 0; attempt < 3 && !(d.complete && d.server[0] == x && d.server[1] == y); attempt++) {
			XDoInWindow(window, "key " + key);
			for (int wait = 0; wait < 10 && !(d.complete && d.server[0] == x && d.server[1] == y); wait++) {
				d = Snap();
			}
		}
		return d;
	}

	bool Keys(const char *upOrDown, const std::string &key) { return XDoInWindow(window, upOrDown + (" " + key)); }

	// Forward or back, a step at a time, until the player stands within
	// `slack` of x. The steps are short near it: a loaded machine's long
	// frame stretches a short press.
	Dump WalkToX(float x, float slack)
	{
		Dump d = AtRest();
		for (int step = 0; step < 40 && d.complete && std::fabs(d.server[0] - x) > slack; step++) {
			const float gap = x - d.server[0];
			const std::string key = gap > 0 ? "Up" : "Down";
			const int ms = std::clamp((int)(std::fabs(gap) * 2), 15, 500);
			Keys("keydown", key);
			usleep(ms * 1000);
			Keys("keyup", key);
			d = AtRest();
		}
		return d;
	}

	// `key` held for `ms`, then on until the player stands still (a loaded
	// machine walks slowly) and while three dumps are taken: where the
	// player was in those last moments, and where it came to rest.
	struct Push {
		std::vector<Dump> pressed;
		Dump after;
	};
	Push Hold(const std::string &key, int ms)
	{
		Push push;
		Keys("keydown", key);
		usleep(ms * 1000);
		AtRest();
		for (int i = 0; i < 3; i++) {
			push.pressed.push_back(Snap());
		}
		Keys("keyup", key);
		push.after = AtRest();
		return push;
	}
};

// The player came to rest with its origin at `stop` along `axis` (0 x,
// 1 y), and was there in the last moments of the push, the client's
// prediction agreeing with the server.
void ExpectStoppedAt(const Game::Push &push, int axis, float stop)
{
	EXPECT_NEAR(push.after.server[axis], stop, 2);
	for (const Dump &d : push.pressed) {
		ASSERT_TRUE(d.complete);
		EXPECT_NEAR(d.server[axis], stop, 2);
		for (int i = 0; i < 2; i++) {
			EXPECT_NEAR(d.predicted[i], d.server[i], 1) << "the prediction walks on";
		}
	}
}

// Where the demo's lamp and stalk are drawn on the floor, from the content
// writers and the map's placement of them: for each, its least and greatest
// x and y, the stalk's over the sway it plays.
std::map<std::string, std::array<float, 4>> DrawnExtents()
{
	const std::string script =
	    "import math, runpy, sys\n"
	    "demo = runpy.run_path(sys.argv[1] + '/tools/build_demo.py')\n"
	    "bsp = runpy.run_path(sys.argv[1] + '/tests/fixtures/bspmap.py')\n"
	    "md3 = runpy.run_path(sys.argv[1] + '/tests/fixtures/md3.py')\n"
	    "sway = demo['STALK_SWAY']\n"
	    "drawn = {'models/stalk.tik': [p for lean in (-sway, sway) for p in demo['stalk_pose'](lean)[1]],\n"
	    "         'models/lamp.md3': md3['demo_lamp'](0)['surfaces'][0]['frames'][0]}\n"
	    "for model, origin, yaw in bsp['DEMO_MODELS']:\n"
	    "    if model in drawn:\n"
	    "        o, a = [float(v) for v in origin.split()], math.radians(yaw)\n"
	    "        xs = [o[0] + p[0] * math.cos(a) - p[1] * math.sin(a) for p in drawn[model]]\n"
	    "        ys = [o[1] + p[0] * math.sin(a) + p[1] * math.cos(a) for p in drawn[model]]\n"
	    "        print(model, min(xs), max(xs), min(ys), max(ys))\n";
	const vexltest::CommandResult result =
	    vexltest::RunCommand(vexltest::ShellQuote(VEXL_PYTHON) + " -c " + vexltest::ShellQuote(script) + " " +
	                         vexltest::ShellQuote(VEXL_SOURCE_DIR) + " 2>&1");
	std::map<std::string, std::array<float, 4>> extents;
	std::istringstream lines(result.output);
	std::string model;
	std::array<float, 4> e;
	while (lines >> model >> e[0] >> e[1] >> e[2] >> e[3]) {
		extents[model] = e;
	}
	EXPECT_EQ(extents.size(), 2u) << result.output;
	return extents;
}

// A player walking into a thing of the room with the default keys stops at
// its side, where it is drawn, and the client's prediction, pressed against
// it, agrees with the server. From the start (x -128, y 0, looking along +x)
// the player walks forward or back to the thing's x, then sidesteps into it
// for longer than a walk across the room takes. Then it walks straight
// ahead at the lamp and the stalk from each side, from a place set with
// "setviewpos", facing the thing: the dividing wall stands 12 units behind
// the stalk, where no body fits, so the stalk is met from the other three
// sides, two of them along the wall; and a walk south between the crate
// and the stalk, where a body just fits, goes on to the south wall.
TEST(DemoSolid, AWalkerStopsAtTheCrateTheLampAndThePedestal)
{
	struct Side {
		const char *what;
		const char *model;  // the thing ahead, or none: a wall
		float x, y, yaw;    // the feet, facing the thing (0 +x, 90 +y, 180 -x, 270 -y)
		float wall;         // without a thing: the wall's face ahead
	};
	const Side sides[] = {
	    {"the stalk from the west", "models/stalk.tik", -100, -84, 0, 0},
	    {"the stalk from the north", "models/stalk.tik", -24, -20, 270, 0},
	    {"the stalk from the south", "models/stalk.tik", -24, -112, 90, 0},
	    {"between the crate and the stalk", nullptr, -40.5f, -20, 270, -128},
	    {"the lamp from the west", "models/lamp.md3", -96, 48, 0, 0},
	    {"the lamp from the east", "models/lamp.md3", -24, 48, 180, 0},
	    {"the lamp from the north", "models/lamp.md3", -64, 100, 270, 0},
	    {"the lamp from the south", "models/lamp.md3", -64, 0, 90, 0},
	};
	std::string binds;
	for (size_t i = 0; i < std::size(sides); i++) {
		char line[96];
		snprintf(line, sizeof(line), "bind F%zu \"setviewpos %g %g 0 %g\"\n", i + 1, sides[i].x, sides[i].y,
		         sides[i].yaw);
		binds += line;
	}
	const std::map<std::string, std::array<float, 4>> drawn = DrawnExtents();
	Game game;
	ASSERT_TRUE(game.Start({"+devmap", "demo"}, binds, "e2esolid")) << game.Log();
	struct Case {
		const char *thing;
		float x;          // its centre's x
		const char *key;  // the sidestep towards it: d to -y, a to +y
		float side;       // the y of its side that the walk meets, as drawn
		float across;     // how far from x the walker meets that side square on
	};
	const Case cases[] = {
	    {"crate", -64, "d", -48 + 8, 7},       // models/crate.tik: 16 across at -64 -48
	    {"lamp", -64, "a", 48 - 2, 5},         // models/lamp.md3: a post at -64 48, leaning to +x
	    {"pedestal", -192, "d", -64 + 12, 10}, // its corner at 12 from -192 -64
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.thing);
		const Dump lane = game.WalkToX(c.x, c.across);
		ASSERT_TRUE(lane.complete) << game.Log();
		ASSERT_NEAR(lane.server[0], c.x, c.across) << "the player stands in line with it";
		const float towards = c.key[0] == 'd' ? -1 : 1;
		ASSERT_GT((c.side - lane.server[1]) * towards, kHalfWidth + 10) << "the player starts clear of it";

		// Held for longer than a walk across the room takes, at 250 units a
		// second; the last moments pressed against the thing are sampled.
		const Game::Push push = game.Hold(c.key, 1200);
		ASSERT_TRUE(push.after.complete) << game.Log();

		// The player stopped where its hull meets the thing's side.
		ExpectStoppedAt(push, 1, c.side - towards * kHalfWidth);
		EXPECT_NEAR(push.after.server[0], lane.server[0], 1) << "the player went straight at it";
	}

	for (size_t i = 0; i < std::size(sides); i++) {
		const Side &side = sides[i];
		SCOPED_TRACE(side.what);
		const int axis = side.yaw == 0 || side.yaw == 180 ? 0 : 1;
		const float ahead = side.yaw == 0 || side.yaw == 90 ? 1 : -1;
		float face = side.wall;
		if (side.model) {
			ASSERT_EQ(drawn.count(side.model), 1u);
			const std::array<float, 4> &e = drawn.at(side.model);
			face = e[axis * 2 + (ahead < 0)];  // the near side of what is drawn
		}
		const float stop = face - ahead * kHalfWidth;
		const Dump start = game.MoveTo("F" + std::to_string(i + 1), side.x, side.y);
		ASSERT_TRUE(start.complete && start.server[0] == side.x && start.server[1] == side.y) << game.Log();
		ASSERT_GT((stop - start.server[axis]) * ahead, 5) << "the player starts clear of it";
		const Game::Push push = game.Hold("Up", 1200);
		ASSERT_TRUE(push.after.complete) << game.Log();
		ExpectStoppedAt(push, axis, stop);
		EXPECT_NEAR(push.after.server[1 - axis], start.server[1 - axis], 1) << "the player went straight at it";
	}
	EXPECT_TRUE(game.Quit()) << game.Log();
}

// A map model that is never sent to a client (spawnflags 2) stands in no
// player's way: the client cannot predict against what it does not know.
// The demo map with such a crate in the first room, walked through from
// south to north with the default keys: the player goes on to the north
// wall, the prediction agreeing with the server all the way.
TEST(DemoSolid, AModelNoClientIsSentStopsNoPlayer)
{
	const float crate[2] = {-96, 60}, from = -100, northWall = 128;
	const fs::path scratch = vexltest::MakeTempDir("e2eunsent");
	const std::string map = (scratch / "unsent.bsp").string();
	const std::string script = "import runpy, sys\n"
	                           "m = runpy.run_path(sys.argv[1])['demo_map']()\n"
	                           "m.entities += sys.argv[3]\n"
	                           "m.write(sys.argv[2])\n";
	char entity[160];
	snprintf(entity, sizeof(entity),
	         "{\n\"classname\" \"misc_model\"\n\"model\" \"models/crate.tik\"\n\"origin\" \"%g %g 0\"\n"
	         "\"spawnflags\" \"2\"\n}\n",
	         crate[0], crate[1]);
	const vexltest::CommandResult written = vexltest::RunCommand(
	    vexltest::ShellQuote(VEXL_PYTHON) + " -c " + vexltest::ShellQuote(script) + " " +
	    vexltest::ShellQuote(std::string(VEXL_FIXTURES) + "/bspmap.py") + " " + vexltest::ShellQuote(map) + " " +
	    vexltest::ShellQuote(entity) + " 2>&1");
	const std::string bytes = vexltest::ReadText(map);
	fs::remove_all(scratch);
	ASSERT_EQ(written.status, 0) << written.output;

	char scene[64];
	snprintf(scene, sizeof(scene), "bind F1 \"setviewpos %g %g 0 90\"\n", crate[0], from);
	Game game;
	ASSERT_TRUE(game.Start({"+devmap", "unsent"}, scene, "e2eunsent", {{".brem/vexl2/vexl/maps/unsent.bsp", bytes}}))
	    << game.Log();
	const Dump start = game.MoveTo("F1", crate[0], from);
	ASSERT_TRUE(start.complete && start.server[0] == crate[0] && start.server[1] == from) << game.Log();
	// The crate stands in the player's way, and no client is told of it.
	for (const std::array<float, 3> &e : start.entities) {
		EXPECT_FALSE(e[0] == crate[0] && e[1] == crate[1]) << "the crate was sent";
	}
	const Game::Push push = game.Hold("Up", 1500);
	ASSERT_TRUE(push.after.complete) << game.Log();
	ExpectStoppedAt(push, 1, northWall - kHalfWidth);
	EXPECT_NEAR(push.after.server[0], crate[0], 1) << "the player went straight on";
	EXPECT_TRUE(game.Quit()) << game.Log();
}

// "setviewpos" into something solid says so on the console, and still
// moves the player; and the door's tone is heard from the door: as it opens
// beside the player, standing with the door on the right, it is louder in
// the right channel than in the left; as it closes while the player stands
// at the far end of the second room, looking at it, it is fainter than the
// loudest of those and alike in both channels.
TEST(DemoSolid, SetviewposSaysWhenTheBodyIsInsideAndTheDoorsToneComesFromTheDoor)
{
	struct Place {
		const char *what;
		float x, y, z, yaw;
		bool solid;
	};
	// The last two set the scene of the door's tone.
	const Place places[] = {
	    {"the ceiling, the feet at 100", -200, -100, 100, 0, true},
	    {"the west wall", -262, 0, 0, 0, true},
	    {"the pedestal", -192, -64, 0, 0, true},
	    {"the floor of the first room", -160, 0, 0, 0, false},
	    {"beside the door, the door on the right", -60, 100, 0, 0, false},
	    // In line with the open door, where it starts to close.
	    {"the far end of the second room, looking at the door", 240, 65, 0, 180, false},
	};
	std::string binds;
	for (size_t i = 0; i < std::size(places); i++) {
		char line[96];
		snprintf(line, sizeof(line), "bind F%zu \"setviewpos %g %g %g %g\"\n", i + 1, places[i].x, places[i].y,
		         places[i].z, places[i].yaw);
		binds += line;
	}
	Game game;
	ASSERT_TRUE(game.Start({"+set", "s_khz", "44", "+devmap", "demo"}, binds, "e2edoortone")) << game.Log();
	const std::string inside = "is inside something solid";
	auto key = [](size_t i) { return "F" + std::to_string(i + 1); };
	for (size_t i = 0; i < 4; i++) {
		const Place &p = places[i];
		SCOPED_TRACE(p.what);
		const size_t before = game.Log().size();
		const Dump d = game.MoveTo(key(i), p.x, p.y);
		EXPECT_TRUE(d.complete && d.server[0] == p.x && d.server[1] == p.y) << "the player was moved";
		EXPECT_EQ(game.Log().find(inside, before) != std::string::npos, p.solid) << game.Log().substr(before);
	}

	// Beside the door it opens; at the far end of the second room it
	// closes once its wait is over.
	// The door slides north into the wall, 65 units when open.
	auto doorAt = [](const Dump &d, float lo, float hi) {
		for (const std::array<float, 3> &e : d.entities) {
			if (e[0] == 0 && e[2] == 0 && e[1] >= lo && e[1] <= hi) {
				return true;
			}
		}
		return false;
	};
	Dump d = game.Snap();
	ASSERT_TRUE(doorAt(d, 0, 0)) << "the door is shut before\n" << game.Log();
	d = game.MoveTo(key(4), places[4].x, places[4].y);
	for (int attempt = 0; attempt < 60 && !doorAt(d, 60, 70); attempt++) {
		d = game.Snap();
	}
	ASSERT_TRUE(doorAt(d, 60, 70)) << "the door opened\n" << game.Log();
	d = game.MoveTo(key(5), places[5].x, places[5].y);
	for (int attempt = 0; attempt < 60 && !doorAt(d, 0, 0); attempt++) {
		usleep(200 * 1000);
		d = game.Snap();
	}
	ASSERT_TRUE(doorAt(d, 0, 0)) << "the door closed\n" << game.Log();
	ASSERT_TRUE(game.Quit()) << game.Log();

	std::vector<int> frames;
	float rate = 0;
	const std::string wrong = keyedgame::StereoOutput(game.process.Home(), &frames, &rate);
	ASSERT_EQ(wrong, "") << "the wave-file output";
	const keyedgame::HeardTone opening = keyedgame::DoorTone(frames, 0, frames.size() / 2, (size_t)rate, rate);
	ASSERT_NE(opening.loudest, std::string::npos) << "no tone as the door opened";
	// The door waits two seconds open before it closes.
	const keyedgame::HeardTone closing =
	    keyedgame::DoorTone(frames, opening.loudest + (size_t)rate, frames.size() / 2, (size_t)rate, rate);
	ASSERT_NE(closing.loudest, std::string::npos) << "no tone as the door closed";
	const std::array<float, 2> &nearLr = opening.lr, &farLr = closing.lr;
	const float nearest = std::max(nearLr[0], nearLr[1]), farthest = std::max(farLr[0], farLr[1]);
	EXPECT_GT(nearLr[1], nearLr[0] * 1.3f) << "beside the door: left " << nearLr[0] << ", right " << nearLr[1];
	EXPECT_GT(nearest, farthest * 1.3f) << "near " << nearest << ", across the room " << farthest;
	EXPECT_NEAR(farLr[0] / farLr[1], 1.0f, 0.15f) << "ahead: left " << farLr[0] << ", right " << farLr[1];
}

}  // namespace
