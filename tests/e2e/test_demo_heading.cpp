// The door's tone is heard from the door's side whichever way the player
// faces: a windowed game on the demo map, the player put beside the shut
// door at each of eight headings with the door on the left and on the
// right, its tone as the door opens taken from the wave-file output. The
// keys go to the game's window through X, so this program has an X server
// of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support_keyed_game.h"

namespace {

constexpr float kBeside = 48;                  // from the door's origin, where its tone starts

// A place for "setviewpos": the feet at x y on the floor, facing yaw.
struct Place {
	float x, y, yaw;
};

using keyedgame::Dump;

// The door is the one entity on the doorway's middle line at the floor; its
// origin is how far it has slid from where it stands shut (0 0 0).
bool DoorShut(const Dump &d)
{
	return std::any_of(d.entities.begin(), d.entities.end(),
	                   [](const std::array<float, 3> &e) { return e[0] == 0 && e[1] == 0 && e[2] == 0; });
}

bool DoorMoved(const Dump &d)
{
	return std::any_of(d.entities.begin(), d.entities.end(), [](const std::array<float, 3> &e) {
		return e[0] == 0 && e[2] == 0 && std::fabs(e[1]) >= 1;
	});
}

bool At(const Dump &d, const Place &p)
{
	return d.complete && std::fabs(d.server[0] - p.x) < 0.02f && std::fabs(d.server[1] - p.y) < 0.02f;
}

// The game, its places written to a script of the player's folder that F1
// runs, and its wave-file output measured as it grows.
struct Game : keyedgame::Game {
	bool Start()
	{
		return keyedgame::Game::Start({"+set", "s_khz", "44", "+devmap", "demo"}, "bind F1 exec place.cfg\n",
		                              "e2eheading");
	}

	// The player put at a place: the script written, its key pressed until
	// the player stands there.
	Dump MoveTo(const Place &p)
	{
		char line[96];
		snprintf(line, sizeof(line), "setviewpos %.2f %.2f 0 %g\n", p.x, p.y, p.yaw);
		vexltest::WriteText(process.Home() + "/.brem/vexl2/vexl/place.cfg", line);
		Dump d;
		for (int attempt = 0; attempt < 3 && !At(d, p); attempt++) {
			Press("F1", "execing place.cfg");
			for (int wait = 0; wait < 10 && !At(d, p); wait++) {
				d = Snap();
			}
		}
		return d;
	}

	// A mark in the wave-file output: the frames it holds so far.
	size_t WaveMark() const { return vexltest::WaveMark(vexltest::EngineWaveFile(process.Home())); }

	// Waits until the sound output has gone on for `frames` more.
	bool WaitWave(size_t frames) const
	{
		const size_t until = WaveMark() + frames;
		for (int waited = 0; waited < 60000 && WaveMark() < until; waited += 20) {
			usleep(20 * 1000);
		}
		return WaveMark() >= until;
	}
};

// Where to stand to have the door's origin 48 units away on the given side
// of a view facing yaw: square to that side where the body fits, else 45
// degrees ahead of it (facing along x or -x, the spot square beside the
// doorway is inside the dividing wall).
Place Beside(int yaw, bool doorLeft)
{
	for (float bearing : {90.0f, 45.0f}) {
		const double a = (yaw + (doorLeft ? bearing : -bearing)) * M_PI / 180;
		const float x = std::round(-kBeside * (float)std::cos(a) * 100) / 100;
		const float y = std::round(-kBeside * (float)std::sin(a) * 100) / 100;
		// Clear of the dividing wall (x -8..8) by more than the body's half
		// width.
		if (std::fabs(x) >= 30) {
			return {x, y, (float)yaw};
		}
	}
	return {-kBeside, 0, (float)yaw};
}

// Beside the shut door at eight headings, the door on the left and on the
// right, the player opens it: its tone, from the door, is louder in the
// channel on the door's side every time. Between the cases the player
// stands away in the first room until the door has shut again.
TEST(DemoHeading, TheDoorsToneIsLouderOnTheDoorsSideAtEveryHeading)
{
	struct Case {
		int yaw;
		bool doorLeft;
		Place at;
		size_t from = 0, opened = 0;  // wave frames before the move, and once the door moved
	};
	std::vector<Case> cases;
	for (int yaw = 0; yaw < 360; yaw += 45) {
		for (bool left : {true, false}) {
			cases.push_back({yaw, left, Beside(yaw, left)});
		}
	}
	const Place away = {-160, 0, 0};

	Game game;
	ASSERT_TRUE(game.Start()) << game.Log();
	for (Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << ", the door on the " << (c.doorLeft ? "left" : "right"));
		ASSERT_TRUE(At(game.MoveTo(away), away)) << "the player stands away from the door\n" << game.Log();
		ASSERT_TRUE(DoorShut(game.SnapUntil(DoorShut))) << "the door shut";
		// The door's tone as it shut, heard from away, is in the output
		// well before this case's.
		ASSERT_TRUE(game.WaitWave(44100 / 2)) << "the sound output goes on";
		c.from = game.WaveMark();

		const Dump there = game.MoveTo(c.at);
		ASSERT_TRUE(At(there, c.at)) << "the player stands beside the door\n" << game.Log();
		const float turn = std::remainder(there.view[1] - (float)c.yaw, 360.0f);
		ASSERT_NEAR(turn, 0, 0.5f) << "the view faces yaw " << c.yaw << ", not " << there.view[1];
		ASSERT_NEAR(there.view[0], 0, 0.5f) << "the view is level";
		ASSERT_TRUE(DoorMoved(game.SnapUntil(DoorMoved))) << "the door opened";
		c.opened = game.WaveMark();
	}
	ASSERT_TRUE(game.Quit()) << game.Log();

	std::vector<int> frames;
	float rate = 0;
	const std::string wrong = keyedgame::StereoOutput(game.process.Home(), &frames, &rate);
	ASSERT_EQ(wrong, "") << "the wave-file output";
	for (size_t i = 0; i < cases.size(); i++) {
		const Case &c = cases[i];
		SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << ", the door on the " << (c.doorLeft ? "left" : "right")
		                                << ", standing at " << c.at.x << " " << c.at.y);
		const size_t to = i + 1 < cases.size() ? cases[i + 1].from : frames.size() / 2;
		const keyedgame::HeardTone tone = keyedgame::DoorTone(frames, c.from, to, (size_t)rate / 10, rate);
		const size_t heard = tone.first;
		const std::array<float, 2> &lr = tone.lr;
		ASSERT_NE(heard, std::string::npos) << "no tone as the door opened";
		// It is this door's opening: heard by the time the door was seen to
		// move, give or take the mixer's lead.
		EXPECT_LT(heard, c.opened + (size_t)rate) << "the tone came long after the door moved";
		const float near = lr[c.doorLeft ? 0 : 1], far = lr[c.doorLeft ? 1 : 0];
		EXPECT_GT(near, far * 1.1f) << "left " << lr[0] << ", right " << lr[1];
	}
}

}  // namespace
