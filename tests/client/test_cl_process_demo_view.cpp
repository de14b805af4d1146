// A recorded turn played back with the engine binary: the view drawn is the
// recorded one whatever key the viewer holds. The viewer's keys go to the
// game's window, so this program has an X server of its own.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support_demo.h"
#include "support_process.h"

namespace {

float Distance(const float a[3], const float b[3])
{
	return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The player where and as `to` recorded it.
bool SamePlace(const PlayerDump &d, const PlayerDump &to)
{
	return SameAngles(d.angles, to.angles, 0.01f) && Distance(d.origin, to.origin) < 0.01f;
}

// A demo in which the recorded player stands, turns right and stands again
// draws the view of the recording: while it ends, standing, the screen
// shows what the player's screen showed at the recording. The viewer holds
// a key of their own while it plays, one that turns, looks up or walks:
// nothing of the commands it makes is predicted or turns the view. That
// the key reached the client shows in the game that follows the demo,
// where the key, still held, has turned the player, or moved them, away
// from where the game starts them. The long stand at the end leaves time
// for the keys on a slow machine. Each key is a game of its own, after a
// recording its program makes once.
struct HeldKey {
	const char *name;
	const char *bind;  // a binding of the viewer's, or none
	const char *xkey;  // the X key held
};

void PrintTo(const HeldKey &key, std::ostream *os)
{
	*os << key.name;
}

class ClDemoView : public testing::TestWithParam<HeldKey> {
protected:
	static constexpr int kShots = 5;
	// What the recording's player did and saw, and the demo file.
	static inline PlayerDump start, end;
	static inline std::vector<Screenshot> seen;
	static inline std::vector<std::array<int, 2>> points;
	static inline std::string demo;

	static void SetUpTestSuite()
	{
		// Shots of the recorder's own screen while it stands after the turn;
		// the screenshot reads the frame drawn last.
		std::string record = "record turn\nwait 2500\ncg_dumpsnap\n+right\nwait 500\n-right\nwait 3000\n";
		for (int i = 0; i < kShots; i++) {
			record += "screenshot silent\nwait 400\n";
		}
		record += "cg_dumpsnap\nwait 4000\nstoprecord\nquit\n";
		vexltest::EngineLaunch launch =
		    Launch({"+set", "g_syncronousClients", "1", "+exec", "turn.cfg", "+map", "demo"});
		launch.files = {{kGameDir + "turn.cfg", "set activeAction \"exec record.cfg\"\n"},
		                {kGameDir + "record.cfg", record}};
		vexltest::EngineProcess recorder;
		ASSERT_TRUE(recorder.Start(launch, "clturn"));
		ASSERT_TRUE(recorder.Wait(300000));
		EXPECT_EQ(recorder.Status(), 0);
		const std::vector<PlayerDump> recorded = PlayerDumps(recorder.Log("out.txt"));
		ASSERT_EQ(recorded.size(), 2u) << recorder.Log("out.txt");
		start = recorded[0];
		end = recorded[1];
		// The player turned, and its view with it.
		ASSERT_FALSE(SameAngles(start.angles, end.angles, 20)) << Triple(start.angles) << " / " << Triple(end.angles);
		ASSERT_TRUE(SameAngles(end.view, end.angles, 0.1f)) << Triple(end.view) << " / " << Triple(end.angles);
		seen.assign(kShots, Screenshot());
		for (int i = 0; i < kShots; i++) {
			const std::string name = "shot000" + std::to_string(i) + ".tga";
			ASSERT_TRUE(seen[i].Load(recorder.Home(), name)) << name;
		}
		points = SteadyPoints(seen, 20);
		ASSERT_GE(points.size(), 400u) << "of 640 grid points steady at the recording";
		demo = vexltest::ReadText(recorder.Home() + "/" + kDemos + "turn.dm3");
	}
};

TEST_P(ClDemoView, APlayedDemoShowsTheRecordedViewWhateverKeyTheViewerHolds)
{
	// A recording that failed its checks left no demo to play.
	ASSERT_FALSE(demo.empty());
	const HeldKey &c = GetParam();
	// F10 dumps what the module shows, F11 takes a shot of it too. The
	// demo is followed by a game of the map it was recorded on.
	vexltest::EngineLaunch played = Launch({"+exec", "watch.cfg"});
	played.files = {{kDemos + "turn.dm3", demo},
	                {kGameDir + "watch.cfg", std::string(c.bind) + "bind F10 cg_dumpsnap\n"
	                                          "bind F11 \"echo shot; cg_dumpsnap; screenshot silent\"\n"
	                                          "set activeAction \"exec playing.cfg\"\n"
	                                          "set nextdemo \"map demo\"\ndemo turn\n"},
	                {kGameDir + "playing.cfg", "echo step-playing\nset activeAction \"exec after.cfg\"\n"},
	                {kGameDir + "after.cfg", "wait 1000\necho step-after\ncg_dumpsnap\nquit\n"}};
	vexltest::EngineProcess viewer;
	ASSERT_TRUE(viewer.Start(played, "clturn"));
	const std::string window = FindGameWindow();
	ASSERT_FALSE(window.empty());
	ASSERT_TRUE(WaitForText(viewer, "step-playing", 300000)) << viewer.Log("out.txt");
	bool held = false;
	for (int attempt = 0; attempt < 6 && !held; attempt++) {
		XDoInWindow(window, std::string("keydown ") + c.xkey + " key F10");
		held = WaitForText(viewer, "server angles: ", 3000);
	}
	EXPECT_TRUE(held) << viewer.Log("out.txt");
	// Dumps all through the playback, the key held, to its end; shots
	// once the player stands where the recording ends, apart in time.
	// F11 is pressed as many times as shots are wanted, never more: a
	// slow frame takes the presses that wait for it all at once.
	const std::string ended = "CL_NextDemo: map demo\n";
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
	auto lastShot = std::chrono::steady_clock::time_point();
	int shotsAsked = 0;
	while (std::chrono::steady_clock::now() < deadline && viewer.Running()) {
		const std::string out = viewer.Log("out.txt");
		if (out.find(ended) != std::string::npos) {
			break;
		}
		const std::vector<PlayerDump> dumps = PlayerDumps(out);
		const auto now = std::chrono::steady_clock::now();
		const bool shoot = shotsAsked < kShots && !dumps.empty() && SamePlace(dumps.back(), end) &&
		                   now - lastShot > std::chrono::milliseconds(300);
		XDoInWindow(window, shoot ? "key F11" : "key F10");
		if (shoot) {
			shotsAsked++;
			lastShot = now;
		}
		usleep(100 * 1000);
	}
	EXPECT_TRUE(viewer.Wait(300000));
	std::system((std::string("xdotool keyup ") + c.xkey + " >/dev/null 2>&1").c_str());
	EXPECT_EQ(viewer.Status(), 0);
	const std::string out = viewer.Log("out.txt");
	const size_t demoEnd = out.find(ended);
	ASSERT_NE(demoEnd, std::string::npos) << out;

	// The key reached the client: in the game after the demo, the key
	// still held, the player has left the place and the view the game
	// starts them in, which are the recording's first.
	const size_t stepAfter = out.find("step-after", demoEnd);
	ASSERT_NE(stepAfter, std::string::npos) << out.substr(demoEnd);
	const std::vector<PlayerDump> after = PlayerDumps(out.substr(stepAfter));
	ASSERT_EQ(after.size(), 1u) << out.substr(demoEnd);
	EXPECT_TRUE(!SameAngles(after[0].angles, start.angles, 20) || Distance(after[0].origin, start.origin) > 32)
	    << "the key held, the player stays at " << Triple(after[0].origin) << " facing "
	    << Triple(after[0].angles);

	// The drawn view is the recorded one all through the playback.
	const std::vector<PlayerDump> shown = PlayerDumps(out, demoEnd);
	ASSERT_FALSE(shown.empty()) << out;
	const auto turned = std::find_if(shown.begin(), shown.end(),
	                                 [](const PlayerDump &d) { return !SameAngles(d.view, d.angles, 0.05f); });
	EXPECT_TRUE(turned == shown.end()) << "at " << turned->time << ": view " << Triple(turned->view)
	                                   << ", recorded " << Triple(turned->angles);
	// What the viewer saw standing at the end is what the player saw.
	int shot = 0;
	for (const PlayerDump &d : shown) {
		if (!d.shot) {
			continue;
		}
		SCOPED_TRACE("shot at " + std::to_string(d.time));
		ASSERT_TRUE(SamePlace(d, end)) << Triple(d.origin) << " facing " << Triple(d.angles);
		Screenshot drawn;
		const std::string name = "shot000" + std::to_string(shot++) + ".tga";
		ASSERT_TRUE(drawn.Load(viewer.Home(), name)) << name;
		ASSERT_EQ(drawn.width, seen[0].width);
		ASSERT_EQ(drawn.height, seen[0].height);
		int differing = 0;
		for (const std::array<int, 2> &p : points) {
			differing += !ColoursNear(seen[0].At(p[0], p[1]), drawn.At(p[0], p[1]));
		}
		EXPECT_EQ(differing, 0) << "of " << points.size() << " points";
	}
	EXPECT_EQ(shot, kShots) << out;
}

// The arrows are bound in the demo's settings.
INSTANTIATE_TEST_SUITE_P(Keys, ClDemoView,
                         testing::Values(HeldKey{"Turn", "", "Left"}, HeldKey{"Look", "bind PGUP +lookup\n", "Prior"},
                                         HeldKey{"Walk", "", "Up"}),
                         [](const testing::TestParamInfo<HeldKey> &info) { return std::string(info.param.name); });

}  // namespace
