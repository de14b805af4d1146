// The demo's load and save menu in the running game: its Save writes a save
// whose small screenshot leaves the module's HUD out, the list shows that
// shot, Load from the menu of a new game puts the player where the save was
// made, and Delete removes the newest save's files. A game loaded in the
// running game shows the saved view, and shows it unwashed when the sun was
// in view at the load; loaded from the menu over the game, by a key, or long
// after the save, it shows the saved view from its first frame on, the
// mirror on the west wall and the sky camera's box through the second
// room's skylight too, even when the player had looked straight up or down
// before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/support_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The value of the last line of a snapshot dump ("predicted origin",
// "view angles") printed before `before` (npos: the end).
std::string DumpedBefore(const std::string &out, const std::string &key, size_t before = std::string::npos)
{
	const size_t at = out.rfind(key + ": ", before);
	if (at == std::string::npos) {
		return "<none>";
	}
	const size_t from = at + key.size() + 2;
	return out.substr(from, out.find('\n', at) - from);
}

std::string OriginBefore(const std::string &out, size_t before = std::string::npos)
{
	return DumpedBefore(out, "predicted origin", before);
}

// The largest difference between two dumped triples, angles taken round
// the circle; a large number when either is not three numbers.
float Apart(const std::string &a, const std::string &b, bool angles = false)
{
	float x[3], y[3];
	if (sscanf(a.c_str(), "%f %f %f", &x[0], &x[1], &x[2]) != 3 ||
	    sscanf(b.c_str(), "%f %f %f", &y[0], &y[1], &y[2]) != 3) {
		return 1e9f;
	}
	float most = 0;
	for (int i = 0; i < 3; i++) {
		float d = std::fabs(x[i] - y[i]);
		if (angles) {
			d = std::fmod(d, 360.0f);
			d = std::min(d, 360.0f - d);
		}
		most = std::max(most, d);
	}
	return most;
}

bool Close(const std::string &a, const std::string &b, float tolerance)
{
	return Apart(a, b) <= tolerance;
}

// Two screens of one size compared at a grid of points of the 640 x 480
// layout, away from the HUD's rows: how many points match, how many there
// are, and how many are black in `b` that were not in `a`.
struct ViewMatch {
	int matching = 0, points = 0, blackened = 0;
};

ViewMatch CompareViews(const Screenshot &a, const Screenshot &b)
{
	auto near = [](const std::array<int, 3> &x, const std::array<int, 3> &y) {
		return std::abs(x[0] - y[0]) <= 24 && std::abs(x[1] - y[1]) <= 24 && std::abs(x[2] - y[2]) <= 24;
	};
	auto black = [](const std::array<int, 3> &c) { return c[0] < 8 && c[1] < 8 && c[2] < 8; };
	ViewMatch m;
	for (int y = 40; y < 440; y += 40) {
		for (int x = 20; x < 640; x += 40) {
			const std::array<int, 3> p = a.At(x * a.width / 640, y * a.height / 480);
			const std::array<int, 3> q = b.At(x * a.width / 640, y * a.height / 480);
			m.points++;
			m.matching += near(p, q);
			m.blackened += black(q) && !black(p);
		}
	}
	return m;
}

// A wait counts at most the 200 ms of a frame while the game's own server
// runs, so there a second's wait lets several frames pass however long a
// busy machine makes them. The first game starts its script once it is in
// the level, walks up to the door, saves there from the menu and walks back.
const char kSaveScript[] =
    "wait 1000\necho step-hud\nscreenshot hud\nwait 1000\n"
    "+forward\nwait 6000\n-forward\nwait 1000\n"
    "cg_dumpsnap\necho step-save\npushmenu loadsave\nwait 1000\n"
    "widgetcommand savelist savegame\nwait 1000\n"
    "echo step-listed\nscreenshot listed\nwait 1000\n"
    "popmenu 0\nwait 1000\n"
    "+back\nwait 2000\n-back\nwait 1000\n"
    "cg_dumpsnap\necho step-walked\nquit\n";
// The second starts at the main menu, where no server runs and a frame
// counts up to 5000 ms: its steps there wait longer, so that a long frame
// of the start never ends the waits queued behind it. It loads the save
// from the menu. The list queues "loadgame" behind whatever the command
// buffer holds, so the script ends there, and the client runs the rest
// once the loaded game is active: it saves again and deletes that newest
// save.
const char kLoadScript[] =
    "pushmenu loadsave\nwait 6000\n"
    "set activeAction \"exec loadtest2.cfg\"\n"
    "widgetcommand savelist loadgame\n";
const char kAfterLoad[] =
    "wait 1000\ncg_dumpsnap\necho step-loaded\npushmenu loadsave\nwait 1000\n"
    "widgetcommand savelist savegame\nwait 1000\n"
    "widgetcommand savelist removegame\nwait 1000\n"
    "echo step-done\nquit\n";

const char kGameDir[] = ".brem/vexl2/vexl/";

// Plays a game whose script loads `save` and quits by itself, `meanwhile`
// doing what the script cannot; what it printed, and the named screenshots
// it took, all of one size.
void PlayAndLoad(vexltest::EngineProcess &game, const vexltest::EngineLaunch &launch, const char *what,
                 const std::string &save, std::initializer_list<std::pair<const char *, Screenshot *>> shots,
                 std::string *out, const std::function<void()> &meanwhile = {})
{
	ASSERT_TRUE(game.Start(launch, what));
	if (meanwhile) {
		ASSERT_NO_FATAL_FAILURE(meanwhile());
	}
	ASSERT_TRUE(game.Wait(150000)) << game.Log("out.txt");
	EXPECT_EQ(game.Status(), 0);
	*out = game.Log("out.txt");
	ASSERT_NE(out->find("Loading game..." + save + "\n"), std::string::npos) << *out;
	for (const auto &[name, shot] : shots) {
		ASSERT_TRUE(shot->Load(game.Home(), name)) << name << "\n" << *out;
		ASSERT_EQ(shot->width, shots.begin()->second->width) << name;
		ASSERT_EQ(shot->height, shots.begin()->second->height) << name;
	}
}

TEST(ClProcessSave, TheMenusSaveLoadAndDeleteWorkInTheRunningGame)
{
	vexltest::EngineProcess first;
	vexltest::EngineLaunch launch =
	    Launch({"+set", "r_ignoreGLErrors", "0", "+set", "activeAction", "exec savetest.cfg", "+map", "demo"});
	launch.files.push_back({std::string(kGameDir) + "savetest.cfg", kSaveScript});
	ASSERT_TRUE(first.Start(launch, "clsave"));
	ASSERT_TRUE(first.Wait(150000)) << first.Log("out.txt");
	EXPECT_EQ(first.Status(), 0);
	const std::string out = first.Log("out.txt");
	ASSERT_NE(out.find("step-walked"), std::string::npos) << out;

	// The HUD is on screen in the game ...
	Screenshot hud;
	ASSERT_TRUE(hud.Load(first.Home(), "hud.tga")) << out;
	const std::array<int, 3> bar = hud.At(50 * hud.width / 640, 16 * hud.height / 480);
	EXPECT_NEAR(bar[0], 204, 2);
	EXPECT_NEAR(bar[1], 25, 2);

	// ... but not in the save's own picture, 256 x 256.
	Screenshot saved;
	ASSERT_TRUE(saved.Load(first.Home(), "config_demo0000.tga")) << out;
	EXPECT_EQ(saved.width, 256);
	EXPECT_EQ(saved.height, 256);
	const std::array<int, 3> noBar = saved.At(50 * 256 / 640, 16 * 256 / 480);
	EXPECT_FALSE(std::abs(noBar[0] - 204) <= 8 && std::abs(noBar[1] - 25) <= 8 && std::abs(noBar[2] - 25) <= 8)
	    << noBar[0] << "," << noBar[1] << "," << noBar[2];

	// The list selected the new save and its picture fills "LoadSaveShot"
	// (136 x 136 at 488, 80 of the 640 x 480 layout).
	Screenshot listed;
	ASSERT_TRUE(listed.Load(first.Home(), "listed.tga")) << out;
	int matching = 0;
	for (int y = 32; y < 256; y += 64) {
		for (int x = 32; x < 256; x += 64) {
			const std::array<int, 3> want = saved.At(x, y);
			const std::array<int, 3> got =
			    listed.At((488 + x * 136 / 256) * listed.width / 640, (80 + y * 136 / 256) * listed.height / 480);
			matching += std::abs(want[0] - got[0]) <= 24 && std::abs(want[1] - got[1]) <= 24 &&
			            std::abs(want[2] - got[2]) <= 24;
		}
	}
	EXPECT_GE(matching, 12) << "of 16 sample points";

	const std::string atSave = OriginBefore(out, out.find("step-save"));
	const std::string walked = OriginBefore(out, out.find("step-walked"));
	EXPECT_FALSE(Close(atSave, walked, 16)) << atSave << " / " << walked;

	// A new game at the main menu loads the save from the menu.
	const fs::path saves = fs::path(first.Home()) / kGameDir / "save";
	vexltest::EngineProcess second;
	launch = Launch({"+set", "r_ignoreGLErrors", "0", "+wait", "6000", "+exec", "loadtest.cfg"});
	launch.files.push_back({std::string(kGameDir) + "loadtest.cfg", kLoadScript});
	launch.files.push_back({std::string(kGameDir) + "loadtest2.cfg", kAfterLoad});
	for (const fs::directory_entry &entry : fs::directory_iterator(saves)) {
		launch.files.push_back(
		    {std::string(kGameDir) + "save/" + entry.path().filename().string(), vexltest::ReadText(entry.path())});
	}
	ASSERT_TRUE(second.Start(launch, "clload"));
	ASSERT_TRUE(second.Wait(150000)) << second.Log("out.txt");
	EXPECT_EQ(second.Status(), 0);
	const std::string loadOut = second.Log("out.txt");
	ASSERT_NE(loadOut.find("step-done"), std::string::npos) << loadOut;
	EXPECT_NE(loadOut.find("Loading game...demo0000\n"), std::string::npos);
	const std::string loaded = OriginBefore(loadOut, loadOut.find("step-loaded"));
	EXPECT_TRUE(Close(atSave, loaded, 2)) << atSave << " / " << loaded;

	// The save made after the load was the newest, and is the one deleted.
	const fs::path loadSaves = fs::path(second.Home()) / kGameDir / "save";
	for (const char *extension : {"ssv", "sav", "spv", "tga"}) {
		EXPECT_FALSE(fs::exists(loadSaves / (std::string("config_demo0001.") + extension))) << extension;
	}
	// A game started with "map" has no persistent file to copy into its saves.
	for (const char *extension : {"ssv", "sav", "tga"}) {
		EXPECT_TRUE(fs::exists(loadSaves / (std::string("config_demo0000.") + extension))) << extension;
	}
}

// A game saved with the view turned and tilted, then loaded in the same
// game after turning on: the loaded game's screen is the saved one's, the
// view and the HUD at the bottom (health on the left, the weapon on the
// right) alike. Each screen is taken a few seconds into its game, the
// player standing still.
TEST(ClProcessSave, ALoadedGameShowsTheHudAndViewOfTheSave)
{
	vexltest::EngineProcess game;
	vexltest::EngineLaunch launch =
	    Launch({"+set", "r_ignoreGLErrors", "0", "+map", "demo", "+wait", "6000", "+exec", "turn.cfg"});
	launch.files.push_back({std::string(kGameDir) + "turn.cfg",
	                        "+right\nwait 500\n-right\n+lookdown\nwait 200\n-lookdown\nwait 3000\n"
	                        "screenshot atsave\nwait 1000\nsavegame view\nwait 1000\n"
	                        "+left\nwait 800\n-left\nwait 1000\n"
	                        "loadgame view\nwait 3000\nscreenshot loaded\nwait 1000\nquit\n"});
	std::string out;
	Screenshot atSave, loaded;
	ASSERT_NO_FATAL_FAILURE(
	    PlayAndLoad(game, launch, "clview", "view", {{"atsave.tga", &atSave}, {"loaded.tga", &loaded}}, &out));
	auto same = [&](int x, int y) {
		const std::array<int, 3> a = atSave.At(x * atSave.width / 640, y * atSave.height / 480);
		const std::array<int, 3> b = loaded.At(x * atSave.width / 640, y * atSave.height / 480);
		return std::abs(a[0] - b[0]) <= 24 && std::abs(a[1] - b[1]) <= 24 && std::abs(a[2] - b[2]) <= 24;
	};
	// The HUD: the health bar's fill (8..152, 456..472 of the 640 x 480
	// layout) and the weapon's name under its picture (480..640, 456..480).
	for (const auto &p : {std::array<int, 2>{50, 464}, {120, 464}, {560, 468}, {600, 470}}) {
		EXPECT_TRUE(same(p[0], p[1])) << "HUD at " << p[0] << "," << p[1];
	}
	// The view: nearly every point of a grid over the window away from the
	// HUD and from the animated models.
	const ViewMatch view = CompareViews(atSave, loaded);
	EXPECT_GE(view.matching * 10, view.points * 9) << view.matching << " of " << view.points;
}

// The view a load restores, against the screen at the save, in shots taken
// at fixed times from the first frame of the loaded game on, for loads that
// come long after the save (the game's clock goes back that far): from the
// Load / Save menu over the running game, which pauses it, after the view
// was turned with the client's own angles; by a "loadgame" command after
// the view was set elsewhere; by a key and from the menu after the player
// had looked up or down to the pitch limit, and then turned; and under the
// second room's skylight, looking up at the sky camera's box through it,
// by a key after a turn and from the menu with none. The saved views take
// in the mirror on the west wall, which shows the room and never a black
// panel. The last case then saves in the first room, loads that, and puts
// the player back under the skylight at once: the skylight shows what it
// showed in the game before any load. Each case is a game of its own.
enum class Load { menu, key, typed };
struct LaterLoad {
	const char *name;
	const char *place;  // "setviewpos" arguments of the view to save
	std::string look;   // what the player does before the save
	int pitchLimit;     // the look ends at the pitch limit: -1 up, 1 down
	bool skylight;      // the view to save looks up into the second room's skylight
	std::string after;  // what the player does between the save and the load
	Load load;
	const char *racedFrom;  // then a save made here, loaded, and the player put at `place` at once
};

// The row's name in test names and messages.
void PrintTo(const LaterLoad &row, std::ostream *os)
{
	*os << row.name;
}

// A timed wait counts the whole frame it is set in: a long frame would
// press and let go in one go. Two bare waits let a frame make its command
// with the button held, whichever of the frame's two runs of the command
// buffer pressed it.
std::string Hold(const std::string &button, int ms)
{
	return "+" + button + "\nwait\nwait\nwait " + std::to_string(ms) + "\n-" + button + "\n";
}

std::vector<LaterLoad> LaterLoads()
{
	const std::string turn = Hold("right", 500), up = Hold("lookup", 1000), down = Hold("lookdown", 1000);
	const std::string nudge = Hold("lookup", 40) + Hold("right", 40);
	const std::string retyped = Hold("lookup", 40) + "setviewpos -240 -100 1 18 0\n";
	const char *const west = "-200 -60 1 200 0";
	return {
	    {"FromTheMenu", west, "", 0, false, nudge, Load::menu, nullptr},
	    {"Typed", "-240 -100 1 18 80", "", 0, false, retyped, Load::typed, nullptr},
	    {"LookedUpByKey", west, up, -1, false, turn, Load::key, nullptr},
	    {"LookedUpFromTheMenu", west, up, -1, false, turn, Load::menu, nullptr},
	    {"LookedDownByKey", west, down, 1, false, turn, Load::key, nullptr},
	    {"LookedDownFromTheMenu", west, down, 1, false, turn, Load::menu, nullptr},
	    {"SkylightByKey", "100 -40 30 170 -80", "", 0, true, turn, Load::key, nullptr},
	    {"SkylightFromTheMenuThenLoadedInTheFirstRoom", "128 0 30 0 -80", "", 0, true, "", Load::menu, west},
	};
}

class ClProcessSaveLater : public testing::TestWithParam<LaterLoad> {};

TEST_P(ClProcessSaveLater, ALoadLongAfterTheSaveShowsTheSavedViewAtOnce)
{
	const LaterLoad &c = GetParam();
	// Shots without the line that names the file, which would show in the
	// next one. The loaded game runs "activeAction" at its first frame.
	const char kShot[] = "screenshot silent\n";
	const int kAtSave = 3;
	const int kShotTimes[] = {0, 100, 400, 1400, 3000};  // ms from the first frame of the loaded game
	std::string shots;
	for (int i = 0; i < (int)std::size(kShotTimes); i++) {
		shots += "wait " + std::to_string(kShotTimes[i] - (i ? kShotTimes[i - 1] : 0)) + "\n" + kShot;
	}
	const float kPitchLimit = 16000 * 360.0f / 65536;
	std::string script = std::string("setviewpos ") + c.place + "\nwait 1000\n" + c.look + "wait 500\n" +
	                     "cg_dumpsnap\necho step-looked\n";
	for (int i = 0; i < kAtSave; i++) {
		script += std::string(kShot) + "wait 300\n";
	}
	script += std::string("savegame later\nwait 100\n") + c.after + "wait 1500\n" +
	          "cg_dumpsnap\necho step-turned\nset activeAction \"exec shots.cfg\"\n";
	if (c.load == Load::menu) {
		// What Escape and the menus' buttons run. A wait counts the whole
		// of the frame it is set in: one longer than the longest frame a
		// listen game counts (200 ms) lets a frame pass, which lifts the
		// lock a pushed menu puts on the menus, before the next step.
		script += "pushmenu main\nwait 300\npushmenu loadsave\nwait 300\nwidgetcommand savelist loadgame\n";
	} else if (c.load == Load::typed) {
		script += "loadgame later\n";
	}
	std::string afterShots = "echo step-shot\n";
	std::string race;
	if (c.racedFrom) {
		afterShots += std::string("setviewpos ") + c.racedFrom + "\nwait 1000\ncg_dumpsnap\necho step-moved\n" +
		              "savegame room\nwait 100\nset activeAction \"exec race.cfg\"\nloadgame room\n";
		// The few frames the command takes to reach the server and the
		// moved player to come back in a snapshot.
		race = std::string("setviewpos ") + c.place + "\nwait\nwait\nwait\nwait\nwait 400\n" +
		       "cg_dumpsnap\necho step-arrived\n" + shots + "echo step-raced\nwait 200\nquit\n";
	} else {
		afterShots += "wait 200\nquit\n";
	}
	vexltest::EngineProcess game;
	vexltest::EngineLaunch launch = Launch({"+set", "r_ignoreGLErrors", "0", "+bind", "F9", "\"loadgame later\"",
	                                        "+devmap", "demo", "+wait", "3000", "+exec", "later.cfg"});
	launch.files.push_back({std::string(kGameDir) + "later.cfg", script});
	launch.files.push_back({std::string(kGameDir) + "shots.cfg", shots + afterShots});
	if (c.racedFrom) {
		launch.files.push_back({std::string(kGameDir) + "race.cfg", race});
	}
	// Finding the window parks the pointer off the menus' buttons.
	auto meanwhile = [&] {
		const std::string window = FindGameWindow();
		ASSERT_FALSE(window.empty());
		if (c.load != Load::key) {
			return;
		}
		ASSERT_TRUE(WaitForText(game, "step-turned", 150000)) << game.Log("out.txt");
		// Pressed again only when the game had not taken it: a second load
		// would come in the middle of the shots.
		bool loading = false;
		for (int attempt = 0; attempt < 6 && !loading; attempt++) {
			XDoInWindow(window, "key F9");
			loading = WaitForText(game, "Loading game...later\n", 10000);
		}
		ASSERT_TRUE(loading) << game.Log("out.txt");
	};
	std::string out;
	ASSERT_NO_FATAL_FAILURE(PlayAndLoad(game, launch, "cllater", "later", {}, &out, meanwhile));
	const char *end = c.racedFrom ? "step-raced" : "step-shot";
	ASSERT_NE(out.find(end), std::string::npos) << out;

	// The premises: the look reached the limit before the save, and what
	// the player did after it turned the view before the load.
	const size_t looked = out.find("step-looked"), turned = out.find("step-turned");
	const std::string savedAngles = DumpedBefore(out, "view angles", looked);
	float pitch = 0;
	ASSERT_EQ(sscanf(savedAngles.c_str(), "%f", &pitch), 1) << out;
	if (c.pitchLimit) {
		ASSERT_NEAR(pitch, c.pitchLimit * kPitchLimit, 0.1f) << "the look did not reach the limit";
	}
	if (!c.after.empty()) {
		ASSERT_GE(Apart(savedAngles, DumpedBefore(out, "view angles", turned), true), 1.0f)
		    << "the view did not turn before the load: " << savedAngles;
	}

	// Numbered in the order taken.
	const int loadShots = (int)std::size(kShotTimes);
	std::vector<Screenshot> atSave(kAtSave), loaded(loadShots), raced(c.racedFrom ? loadShots : 0);
	for (int i = 0; i < kAtSave + loadShots + (int)raced.size(); i++) {
		char name[32];
		snprintf(name, sizeof(name), "shot%04d.tga", i);
		Screenshot &shot = i < kAtSave ? atSave[i] : i < kAtSave + loadShots ? loaded[i - kAtSave]
		                                                                      : raced[i - kAtSave - loadShots];
		ASSERT_TRUE(shot.Load(game.Home(), name)) << name << "\n" << out;
	}
	// The grid points of the view that a load can change.
	const std::vector<std::array<int, 2>> points = SteadyPoints(atSave, 40);
	ASSERT_GE(points.size(), 100u) << "of 160 grid points steady at the save";
	if (c.skylight) {
		// The sky camera's box seen through the skylight: the paint the
		// demo builder writes, uploaded at 16 bits a texel.
		const std::array<int, 3> paint = {230, 120, 30};
		int painted = 0;
		for (const std::array<int, 2> &p : points) {
			const std::array<int, 3> got = atSave.front().At(p[0], p[1]);
			painted += std::abs(got[0] - paint[0]) <= 8 && std::abs(got[1] - paint[1]) <= 8 &&
			           std::abs(got[2] - paint[2]) <= 8;
		}
		ASSERT_GE(painted * 5, (int)points.size()) << "the skylight showed the sky camera's box at "
		                                            << painted << " of " << points.size() << " points";
	}
	auto judge = [&](const std::vector<Screenshot> &shots, const char *what) {
		for (int i = 0; i < (int)shots.size(); i++) {
			int differing = 0, blackened = 0;
			for (const std::array<int, 2> &p : points) {
				const std::array<int, 3> want = atSave.front().At(p[0], p[1]);
				const std::array<int, 3> got = shots[i].At(p[0], p[1]);
				differing += std::abs(want[0] - got[0]) > 24 || std::abs(want[1] - got[1]) > 24 ||
				             std::abs(want[2] - got[2]) > 24;
				blackened += got[0] < 8 && got[1] < 8 && got[2] < 8;
			}
			EXPECT_EQ(differing, 0) << "of " << points.size() << " points, " << kShotTimes[i] << " ms into "
			                        << what;
			EXPECT_EQ(blackened, 0) << "points drawn black " << kShotTimes[i] << " ms into " << what;
		}
	};
	judge(loaded, "the loaded game");
	if (c.racedFrom) {
		// The second save was made in the first room, and the player stood
		// under the skylight again, as at the first save, when the shots began.
		const size_t moved = out.find("step-moved"), arrived = out.find("step-arrived");
		const std::string savedAt = OriginBefore(out, looked);
		ASSERT_GT(Apart(OriginBefore(out, moved), savedAt), 100.0f)
		    << "the second save was made under the skylight";
		ASSERT_TRUE(Close(OriginBefore(out, arrived), savedAt, 2))
		    << "the player did not get back under the skylight";
		ASSERT_LE(Apart(DumpedBefore(out, "view angles", arrived), savedAngles, true), 0.5f)
		    << "the player did not look up into the skylight again";
		judge(raced, "the game loaded in the first room");
	}
}

INSTANTIATE_TEST_SUITE_P(Loads, ClProcessSaveLater, testing::ValuesIn(LaterLoads()),
                         [](const testing::TestParamInfo<LaterLoad> &info) { return std::string(info.param.name); });

// The sun's wash after a load. The save is made at the first start, where
// the sun's flare (under the skylight, straight above) is out of view; the
// player then backs up to the west wall, from where it shows ahead, and
// loads while it does. The load sets the game's clock back to the save's:
// the loaded view is the saved one, as bright as it was, not washed white
// until the clock catches up with the last sight of the sun.
TEST(ClProcessSave, ALoadWhileTheSunIsInViewShowsTheSavedViewUnwashed)
{
	vexltest::EngineProcess game;
	vexltest::EngineLaunch launch = Launch({"+set", "r_ignoreGLErrors", "0", "+exec", "sun.cfg", "+map", "demo"});
	launch.files.push_back({std::string(kGameDir) + "sun.cfg", "set activeAction \"exec sunsave.cfg\"\n"});
	launch.files.push_back({std::string(kGameDir) + "sunsave.cfg",
	                        "wait 1000\ncg_dumpsnap\necho step-before\nscreenshot before\nwait 500\n"
	                        "savegame sunlit\nwait 500\n+back\nwait 4000\n-back\nwait 8000\n"
	                        "screenshot sun\nwait 500\nloadgame sunlit\nwait 3000\n"
	                        "cg_dumpsnap\necho step-loaded\nscreenshot loaded\nwait 1000\nquit\n"});
	std::string out;
	Screenshot before, sun, loaded;
	ASSERT_NO_FATAL_FAILURE(PlayAndLoad(game, launch, "clsun", "sunlit",
	                                    {{"before.tga", &before}, {"sun.tga", &sun}, {"loaded.tga", &loaded}}, &out));
	ASSERT_NE(out.find("step-loaded"), std::string::npos) << out;
	const std::string atSave = OriginBefore(out, out.find("step-before"));
	const std::string loadedAt = OriginBefore(out, out.find("step-loaded"));
	EXPECT_TRUE(Close(atSave, loadedAt, 2)) << atSave << " / " << loadedAt;

	// The sun was in view before the load: its flare's white disc is in the
	// upper middle of the window.
	int whitest = 0;
	for (int y = 0; y < sun.height * 200 / 480; y++) {
		for (int x = sun.width / 4; x < sun.width * 3 / 4; x++) {
			const std::array<int, 3> c = sun.At(x, y);
			whitest = std::max(whitest, std::min({c[0], c[1], c[2]}));
		}
	}
	EXPECT_GE(whitest, 240);

	// Mean colours over the view, between the HUD's rows and off the middle
	// rows where printed lines show for a while.
	auto mean = [](const Screenshot &shot) {
		std::array<double, 3> sum = {0, 0, 0};
		int n = 0;
		for (int y = shot.height * 30 / 480; y < shot.height * 440 / 480; y++) {
			if (y >= shot.height * 215 / 480 && y < shot.height * 270 / 480) {
				continue;
			}
			for (int x = 0; x < shot.width; x++) {
				const std::array<int, 3> c = shot.At(x, y);
				for (int k = 0; k < 3; k++) {
					sum[k] += c[k];
				}
				n++;
			}
		}
		for (double &v : sum) {
			v /= n;
		}
		return sum;
	};
	const std::array<double, 3> was = mean(before), is = mean(loaded);
	for (int k = 0; k < 3; k++) {
		EXPECT_NEAR(is[k], was[k], 6) << "channel " << k;
	}
}

}  // namespace
