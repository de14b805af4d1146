// A recorded turn played back with the engine binary: the view is the
// recorded one whatever key the viewer holds. The viewer's keys go to the
// game's window, so this program has an X server of its own.
#include <gtest/gtest.h>

#include <stdio.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support_process.h"

namespace {

const std::string kGameDir = ".brem/vexl2/vexl/";
const std::string kDemos = kGameDir + "demos/";

// What one "cg_dumpsnap" printed of the player: the snapshot's time, the
// origins of the view and of the snapshot, and the angles the view was
// drawn with and the snapshot's own.
struct PlayerDump {
	int time = 0;
	float predicted[3] = {}, server[3] = {}, view[3] = {}, angles[3] = {};
};

std::vector<PlayerDump> PlayerDumps(const std::string &out)
{
	std::vector<PlayerDump> dumps;
	PlayerDump d;
	int number = 0;
	std::istringstream lines(out);
	for (std::string line; std::getline(lines, line);) {
		const char *l = line.c_str();
		if (sscanf(l, "snapshot %d: time %d,", &number, &d.time) == 2) {
			continue;
		}
		float *f = !strncmp(l, "predicted origin: ", 18) ? d.predicted
		    : !strncmp(l, "server origin: ", 15)  ? d.server
		    : !strncmp(l, "view angles: ", 13)    ? d.view
		    : !strncmp(l, "server angles: ", 15)  ? d.angles
		                                          : nullptr;
		if (f && sscanf(strchr(l, ':') + 1, "%f %f %f", &f[0], &f[1], &f[2]) == 3 && f == d.angles) {
			dumps.push_back(d);
		}
	}
	return dumps;
}

// Angles alike to within `tolerance` degrees, however many turns apart.
bool SameAngles(const float a[3], const float b[3], float tolerance)
{
	for (int i = 0; i < 3; i++) {
		const float d = std::remainder(a[i] - b[i], 360.0f);
		if (!(std::fabs(d) <= tolerance)) {
			return false;
		}
	}
	return true;
}

std::string Triple(const float a[3])
{
	return std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]);
}

// A demo in which the recorded player stands, turns right and stands again
// shows the view of the recording whenever the viewer looks, drawn from the
// snapshot's player state as it is, and ends on the view the player had.
// The viewer holds a key of their own while it plays, one that turns, looks
// up or walks: nothing of the commands it makes is predicted or turns the
// view. The long stand at the end leaves time for the keys on a slow
// machine, whose first frame of the demo can take seconds of it.
TEST(ClDemo, APlayedDemoShowsTheRecordedViewWhateverKeyTheViewerHolds)
{
	vexltest::EngineLaunch launch = Launch({"+set", "g_syncronousClients", "1", "+exec", "turn.cfg", "+map", "demo"});
	launch.files = {{kGameDir + "turn.cfg", "set activeAction \"exec record.cfg\"\n"},
	                {kGameDir + "record.cfg", "record turn\nwait 2500\ncg_dumpsnap\n+right\nwait 500\n-right\n"
	                                          "wait 8000\ncg_dumpsnap\nstoprecord\nquit\n"}};
	vexltest::EngineProcess recorder;
	ASSERT_TRUE(recorder.Start(launch, "clturn"));
	ASSERT_TRUE(recorder.Wait(90000));
	EXPECT_EQ(recorder.Status(), 0);
	const std::vector<PlayerDump> recorded = PlayerDumps(recorder.Log("out.txt"));
	ASSERT_EQ(recorded.size(), 2u) << recorder.Log("out.txt");
	const PlayerDump &before = recorded[0], &after = recorded[1];
	// The player turned, and its view with it.
	ASSERT_FALSE(SameAngles(before.angles, after.angles, 20)) << Triple(before.angles) << " / " << Triple(after.angles);
	ASSERT_TRUE(SameAngles(after.view, after.angles, 0.1f)) << Triple(after.view) << " / " << Triple(after.angles);
	const std::string demo = vexltest::ReadText(recorder.Home() + "/" + kDemos + "turn.dm3");

	struct Case {
		const char *name;
		const char *bind;  // a binding of the viewer's, or none
		const char *xkey;  // the X key held
	};
	// The arrows are bound in the demo's settings.
	const Case cases[] = {
	    {"turn", "", "Left"},
	    {"look", "bind PGUP +lookup\n", "Prior"},
	    {"walk", "", "Up"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		vexltest::EngineLaunch played = Launch({"+exec", "watch.cfg"});
		// F10 dumps what the module shows; the first dump, pressed after the
		// held key, shows that the keys reach the playing game.
		played.files = {{kDemos + "turn.dm3", demo},
		                {kGameDir + "watch.cfg", std::string(c.bind) + "bind F10 cg_dumpsnap\n"
		                                          "set activeAction \"echo step-playing\"\n"
		                                          "set nextdemo quit\ndemo turn\n"}};
		vexltest::EngineProcess viewer;
		ASSERT_TRUE(viewer.Start(played, "clturn"));
		const std::string window = FindGameWindow();
		ASSERT_FALSE(window.empty());
		ASSERT_TRUE(WaitForText(viewer, "step-playing", 90000)) << viewer.Log("out.txt");
		bool held = false;
		for (int attempt = 0; attempt < 6 && !held; attempt++) {
			XDoInWindow(window, std::string("keydown ") + c.xkey + " key F10");
			held = WaitForText(viewer, "server angles: ", 3000);
		}
		EXPECT_TRUE(held) << viewer.Log("out.txt");
		// Dumps all through the playback, the key held, to its end.
		for (int waited = 0; waited < 60000 && viewer.Running(); waited += 100) {
			XDoInWindow(window, "key F10");
			usleep(100 * 1000);
		}
		EXPECT_TRUE(viewer.Wait(60000));
		std::system((std::string("xdotool keyup ") + c.xkey + " >/dev/null 2>&1").c_str());
		EXPECT_EQ(viewer.Status(), 0);
		const std::string out = viewer.Log("out.txt");
		ASSERT_NE(out.find("CL_NextDemo: quit"), std::string::npos) << out;

		const std::vector<PlayerDump> shown = PlayerDumps(out);
		ASSERT_FALSE(shown.empty()) << out;
		for (const PlayerDump &d : shown) {
			EXPECT_TRUE(SameAngles(d.view, d.angles, 0.05f))
			    << "at " << d.time << ": view " << Triple(d.view) << ", recorded " << Triple(d.angles);
			EXPECT_TRUE(d.predicted[0] == d.server[0] && d.predicted[1] == d.server[1] && d.predicted[2] == d.server[2])
			    << "at " << d.time << ": view from " << Triple(d.predicted) << ", recorded " << Triple(d.server);
		}
		// The last view of the demo is the one the player ended on.
		EXPECT_TRUE(SameAngles(shown.back().view, after.view, 0.1f))
		    << Triple(shown.back().view) << " / " << Triple(after.view);
	}
}


}  // namespace
