// The demo's open doorway is clear across its width: a standing player who
// walks straight ahead (the up arrow, the default forward key) into it
// passes anywhere the body fits between its sides. The keys go to the
// game's window through X, so this program has an X server of its own; the
// test's own questions and scene changes are function keys bound from a
// file of the test's, which run whoever has the keyboard. The map is the
// demo's with a door that, once open, stays open for ten minutes: a loaded
// machine's dumps, seconds apart, all see it open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support_engine.h"
#include "tests/client/support_process.h"
#include "world/bg_public.h"

namespace {

// The doorway in the dividing wall (x -8..8) spans y -32..32; the door,
// shut in it, slides north (+y) into the wall as a player comes near.
constexpr float kDoorwaySide = 32;
// The walks start at the first start's x, west of the crate and the lamp,
// which stand either side of every lane; they end well into the second room.
constexpr float kStartX = -128;
constexpr float kSecondRoomX = 64;

// What one "cg_dumpsnap" printed: the snapshot's time, the player's origin
// on the server and the door's offset from its shut place (-1 when it was
// not sent).
struct Sample {
	int time = -1;
	float x = 0, y = 0, door = -1;
	bool complete = false;
};

struct Game {
	vexltest::EngineProcess process;
	std::string window;
	int door = -1;  // the door's entity number

	bool Start(const std::string &binds)
	{
		vexltest::EngineLaunch launch = WindowedLaunch();
		if (launch.env.empty()) {
			return false;
		}
		const std::filesystem::path scratch = vexltest::MakeTempDir("e2edoorwaymap");
		const std::string map = (scratch / "doorway.bsp").string();
		const vexltest::CommandResult written = vexltest::RunCommand(
		    vexltest::FixtureWriter("bspmap.py") + " write demosky:wait=600 " + vexltest::ShellQuote(map) + " 2>&1");
		const std::string bytes = vexltest::ReadText(map);
		std::filesystem::remove_all(scratch);
		if (written.status != 0 || bytes.empty()) {
			ADD_FAILURE() << written.output;
			return false;
		}
		launch.oneLog = true;
		launch.files = {{".brem/vexl2/vexl/doorway.cfg", "bind F9 cg_dumpsnap\nbind F12 quit\n" + binds},
		                {".brem/vexl2/vexl/maps/doorway.bsp", bytes}};
		launch.args = {"+set", "r_fullscreen", "0", "+set", "developer", "1", "+exec", "doorway.cfg", "+devmap", "doorway"};
		if (!process.Start(launch, "e2edoorway")) {
			return false;
		}
		window = FindGameWindow();
		return !window.empty() && WaitForText(process, "entered the game", 180000);
	}

	std::string Log() const { return process.Log("out.txt"); }
	bool Keys(const std::string &args) { return XDoInWindow(window, args); }

	// A dump, its key pressed again when a loaded machine leaves a press
	// unanswered. The door is the entity at the world's origin in the
	// first dump, when it is shut.
	Sample Snap()
	{
		Sample s;
		size_t before = 0;
		bool answered = false;
		for (int attempt = 0; attempt < 6 && !answered; attempt++) {
			before = Log().size();
			answered = Keys("key F9") && WaitForText(process, "server angles: ", 4000, before);
		}
		const std::string log = Log();
		for (size_t at = log.find('\n', before); answered && at != std::string::npos && at + 1 < log.size();
		     at = log.find('\n', at + 1)) {
			const char *line = log.c_str() + at + 1;
			int number, parent;
			float o[3];
			sscanf(line, "snapshot %d: time %d", &number, &s.time);
			if (sscanf(line, " %d parent %d at %f %f %f", &number, &parent, &o[0], &o[1], &o[2]) == 5) {
				if (door < 0 && o[0] == 0 && o[1] == 0 && o[2] == 0) {
					door = number;
				}
				if (number == door) {
					s.door = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
				}
			}
			if (sscanf(line, "server origin: %f %f", &s.x, &s.y) == 2) {
				s.complete = true;
				break;
			}
		}
		return s;
	}

	// A key bound to a "setviewpos": pressed until the player stands at x y.
	Sample MoveTo(const std::string &key, float x, float y)
	{
		Sample s;
		const auto there = [&] { return s.complete && s.x == x && s.y == y; };
		for (int attempt = 0; attempt < 3 && !there(); attempt++) {
			Keys("key " + key);
			for (int wait = 0; wait < 10 && !there(); wait++) {
				s = Snap();
			}
		}
		return s;
	}

	bool Quit()
	{
		for (int attempt = 0; attempt < 3 && process.Running(); attempt++) {
			Keys("key F12");
			process.Wait(30000);
		}
		return process.Wait(60000) && process.Status() == 0;
	}
};

bool Before(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() < end; }

std::chrono::steady_clock::time_point In(int seconds)
{
	return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// From the first room, in lanes across the doorway from its south side to
// its north side (the body's half width in from each), the player walks
// straight ahead, standing, into the open doorway and on into the second
// room, in the same lane. The player first stands near the door until it
// stands open; every dump of every walk shows it there.
TEST(DemoDoorway, AWalkStraightAheadPassesTheOpenDoorwayInEveryLaneABodyFits)
{
	// A body exactly touching a side meets it: the outer lanes keep a
	// tenth of a unit clear.
	const float widest = kDoorwaySide - PM_HULL_HALFWIDTH - 0.1f;
	const std::vector<float> lanes = {-widest, -12, -6, 0, 6, 11, 14, widest};
	std::string binds = "bind F10 \"setviewpos -60 0 0 0\"\n";
	for (size_t i = 0; i < lanes.size(); i++) {
		char line[80];
		snprintf(line, sizeof(line), "bind F%zu \"setviewpos %g %g 0 0\"\n", i + 1, kStartX, lanes[i]);
		binds += line;
	}
	Game game;
	ASSERT_TRUE(game.Start(binds)) << game.Log();
	ASSERT_TRUE(game.Snap().complete) << game.Log();
	ASSERT_GE(game.door, 0) << "no shut door in the first dump\n" << game.Log();

	// Near the door, until two snapshots of different times show it at one
	// place away from its shut one.
	Sample before = game.MoveTo("F10", -60, 0), now = before;
	ASSERT_TRUE(before.complete) << game.Log();
	for (const auto end = In(60); Before(end) && !(now.door > 0 && now.time > before.time && now.door == before.door);) {
		usleep(200 * 1000);
		before = now;
		now = game.Snap();
	}
	const float open = now.door;
	ASSERT_TRUE(open > 0 && now.door == before.door) << "the door stands open\n" << game.Log();

	for (size_t i = 0; i < lanes.size(); i++) {
		const float lane = lanes[i];
		SCOPED_TRACE("lane y " + std::to_string(lane));
		Sample s = game.MoveTo("F" + std::to_string(i + 1), kStartX, lane);
		ASSERT_TRUE(s.complete && s.x == kStartX && s.y == lane) << "the player was moved\n" << game.Log();
		std::vector<Sample> walk = {s};
		// A press a loaded machine's game never took leaves the player where
		// it was put: that is pressed again, once its dumps have shown it
		// standing for seconds; a player that moved and stopped is judged.
		ASSERT_TRUE(game.Keys("keydown Up"));
		auto repress = In(10);
		for (const auto end = In(60); Before(end) && walk.back().x <= kSecondRoomX;) {
			s = game.Snap();
			if (s.complete) {
				walk.push_back(s);
			}
			if (walk.back().x == kStartX && walk.back().y == lane && !Before(repress)) {
				ASSERT_TRUE(game.Keys("keyup Up"));
				ASSERT_TRUE(game.Keys("keydown Up"));
				repress = In(10);
			}
		}
		ASSERT_TRUE(game.Keys("keyup Up"));

		const Sample &last = walk.back();
		EXPECT_GT(last.x, kSecondRoomX) << "the player stopped at x " << last.x << ", the door at " << last.door;
		EXPECT_NEAR(last.y, lane, 0.5f) << "the player went straight";
		for (const Sample &w : walk) {
			EXPECT_EQ(w.door, open) << "the door moved, the player at x " << w.x;
		}
	}
	EXPECT_TRUE(game.Quit()) << game.Log();
}

}  // namespace
