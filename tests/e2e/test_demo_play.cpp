// The demo played the way a user plays it: the binary on the demo content,
// keys and pointer through X into its window (xdotool), the console window
// for the commands whose answers the tests read, the wave-file sound output
// and screenshots for what is heard and seen. Every wait polls a log, a file
// or a process with a generous limit.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/net_chan.h"
#include "world/bg_public.h"
#include "support_engine.h"
#include "support_lit_walls.h"
#include "tests/client/support_process.h"

namespace {

namespace fs = std::filesystem;

constexpr char kWindowTitle[] = "Night Orchard: VEXL2";
const std::array<int, 3> kMenuFill = {26, 51, 102};  // main.urc's bgfill 0.1 0.2 0.4
const std::array<int, 3> kTitle = {255, 204, 51};    // the title's fgcolor 1 0.8 0.2
const std::array<int, 3> kBody = {210, 40, 190};     // the player body's unlit colour
const std::array<int, 3> kSkyBoxPaint = {230, 120, 30};  // the paint of the sky camera's box
constexpr float kDoorToneHz = 22050.0f / 100;        // tone_low.wav: period 100 at 22050 Hz

bool Near(const Screenshot &shot, int x, int y, const std::array<int, 3> &rgb, int tolerance)
{
	if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) {
		return false;
	}
	const std::array<int, 3> at = shot.At(x, y);
	for (int c = 0; c < 3; c++) {
		if (std::abs(at[c] - rgb[c]) > tolerance) {
			return false;
		}
	}
	return true;
}

bool AnyNear(const Screenshot &shot, int x0, int y0, int x1, int y1, const std::array<int, 3> &rgb, int tolerance)
{
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			if (Near(shot, x, y, rgb, tolerance)) {
				return true;
			}
		}
	}
	return false;
}

std::string Rgb(const Screenshot &shot, int x, int y)
{
	const std::array<int, 3> at = shot.At(x, y);
	return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]);
}

// The game windows on the X server, by id.
std::set<std::string> GameWindows()
{
	std::set<std::string> ids;
	std::istringstream lines(
	    vexltest::RunCommand(std::string("xdotool search --name '") + kWindowTitle + "' 2>/dev/null").output);
	for (std::string id; std::getline(lines, id);) {
		if (!id.empty()) {
			ids.insert(id);
		}
	}
	return ids;
}

// The rectangle of a widget of a menu of the demo (ui/<menu>.urc), from
// its "rect" line: x, y, width, height.
bool MenuRect(const std::string &menu, const std::string &name, std::array<int, 4> *rect)
{
	std::ifstream in(std::string(VEXL_BINARY_DIR) + "/demo/vexl/ui/" + menu + ".urc");
	bool inside = false;
	for (std::string line; std::getline(in, line);) {
		std::istringstream words(line);
		std::string key;
		words >> key;
		if (key == "name") {
			std::string value;
			words >> value;
			inside = value == name;
		} else if (key == "rect" && inside) {
			return static_cast<bool>(words >> (*rect)[0] >> (*rect)[1] >> (*rect)[2] >> (*rect)[3]);
		}
	}
	return false;
}

// The centre of a button of a menu of the demo, the main menu unless named.
bool MenuButtonCentre(const std::string &name, int *x, int *y, const std::string &menu = "main")
{
	std::array<int, 4> rect;
	if (!MenuRect(menu, name, &rect)) {
		return false;
	}
	*x = rect[0] + rect[2] / 2;
	*y = rect[1] + rect[3] / 2;
	return true;
}

// One entity line of "cg_dumpsnap", and its player's own origins.
struct SnapEntity {
	int number;
	float origin[3];
};
struct SnapDump {
	std::vector<SnapEntity> entities;
	float predicted[3] = {0, 0, 0};
	float server[3] = {0, 0, 0};
	float view[3] = {0, 0, 0};  // pitch, yaw, roll of the drawn view
	int time = -1;              // the snapshot's server time
	bool complete = false;
	bool hasView = false;

	const SnapEntity *Find(int number) const
	{
		for (const SnapEntity &e : entities) {
			if (e.number == number) {
				return &e;
			}
		}
		return nullptr;
	}
};

// The last complete dump in a log from `from` on.
SnapDump LastDump(const std::string &log, size_t from = 0)
{
	SnapDump dump;
	size_t at = log.rfind("\nsnapshot ");
	for (; at != std::string::npos && at + 1 >= from; at = at ? log.rfind("\nsnapshot ", at - 1) : std::string::npos) {
		if (log.find("server origin: ", at) == std::string::npos) {
			continue;  // still being printed
		}
		std::istringstream lines(log.substr(at + 1));
		std::string line;
		std::getline(lines, line);
		int number;
		if (sscanf(line.c_str(), "snapshot %d: time %d", &number, &dump.time) != 2) {
			dump.time = -1;
		}
		while (std::getline(lines, line)) {
			SnapEntity e;
			int parent;
			if (sscanf(line.c_str(), " %d parent %d at %f %f %f", &e.number, &parent, &e.origin[0], &e.origin[1],
			           &e.origin[2]) == 5) {
				dump.entities.push_back(e);
			} else if (sscanf(line.c_str(), "predicted origin: %f %f %f", &dump.predicted[0], &dump.predicted[1],
			                  &dump.predicted[2]) == 3) {
			} else if (sscanf(line.c_str(), "server origin: %f %f %f", &dump.server[0], &dump.server[1],
			                  &dump.server[2]) == 3) {
				dump.complete = true;
				dump.hasView = std::getline(lines, line) &&
				               sscanf(line.c_str(), "view angles: %f %f %f", &dump.view[0], &dump.view[1],
				                      &dump.view[2]) == 3;
				return dump;
			}
		}
		return dump;
	}
	return dump;
}

// The door: the one entity of the level at the world's origin while it is
// shut; it slides north (+y) into the dividing wall, 65 units: its 64 and
// a unit more, all of it out of the doorway.
constexpr float kDoorOpenY = 65;

int DoorNumber(const SnapDump &dump)
{
	for (const SnapEntity &e : dump.entities) {
		if (e.origin[0] == 0 && e.origin[1] == 0 && e.origin[2] == 0) {
			return e.number;
		}
	}
	return -1;
}

// How far the door has moved from its shut place; -1 when the dump does
// not hold it.
float DoorOffset(const SnapDump &dump, int door)
{
	const SnapEntity *e = dump.Find(door);
	return e ? std::sqrt(e->origin[0] * e->origin[0] + e->origin[1] * e->origin[1] + e->origin[2] * e->origin[2]) : -1;
}

// The strongest presence of the door's tone in any tenth of a second of
// the wave-file output.
float StrongestDoorTone(const std::string &home, std::string *header)
{
	const vexltest::WaveSound wave = vexltest::ReadWave(vexltest::EngineWaveFile(home), vexltest::WaveFile::Finished);
	*header = wave.header;
	const std::vector<int> &frames = wave.samples;
	const int channels = wave.channels, rate = wave.rate;
	if (channels < 1 || rate < 8000) {
		return 0;
	}
	const size_t window = (size_t)rate / 10, total = frames.size() / (size_t)channels;
	float best = 0;
	for (size_t first = 0; first + window <= total; first += window / 4) {
		best = std::max(best, ToneAmplitude(frames, channels, first, window, kDoorToneHz, (float)rate));
	}
	return best;
}

bool NoSanitizerReport(const std::string &log)
{
	return log.find("AddressSanitizer") == std::string::npos && log.find("runtime error:") == std::string::npos &&
	       log.find("LeakSanitizer") == std::string::npos;
}

// A windowed engine and its window, driven through X.
class Player {
public:
	vexltest::EngineProcess process;
	std::string window;
	int shots = 0;  // screenshots taken

	// Starts the engine with the launch's arguments and waits for a game
	// window that was not there before.
	// `asShipped`: full screen with the pointer grabbed, as a player's
	// first start has it; otherwise a window without a grab.
	bool Start(std::vector<std::string> args, const std::string &what,
	           std::vector<std::pair<std::string, std::string>> files = {}, bool asShipped = false)
	{
		vexltest::EngineLaunch launch = WindowedLaunch();
		if (launch.env.empty()) {
			return false;
		}
		// xdotool talks to the same X server.
		setenv("DISPLAY", launch.env[0].second.c_str(), 1);
		launch.oneLog = true;
		launch.keepPointerFree = !asShipped;
		// The console window below the menu's title and fill. The function
		// keys' bindings run whoever has the keyboard (menu, console or
		// game), so the test's own questions go there: no letters typed
		// into the game by mistake, where they would walk the player.
		launch.args = {"+bind", "F9", "cg_dumpsnap", "+bind", "F10", "clientinfo",
		               "+bind", "F11", "\"screenshot silent\""};
		if (!asShipped) {
			launch.args.insert(launch.args.end(),
			                   {"+set", "r_fullscreen", "0", "+set", "ui_consoleposition", "\"0 330 640 150\""});
		}
		launch.args.insert(launch.args.end(), args.begin(), args.end());
		launch.files = std::move(files);
		const std::set<std::string> before = GameWindows();
		if (!process.Start(launch, what)) {
			return false;
		}
		for (int waited = 0; waited < 90000 && window.empty() && process.Running(); waited += 100) {
			for (const std::string &id : GameWindows()) {
				if (!before.count(id)) {
					window = id;
				}
			}
			usleep(100 * 1000);
		}
		return !window.empty();
	}

	std::string Log() const { return process.Log("out.txt"); }

	bool XDo(const std::string &args) const
	{
		return std::system(("xdotool windowfocus --sync " + window + " " + args + " >/dev/null 2>&1").c_str()) == 0;
	}
	bool Key(const std::string &key) const { return XDo("key " + key); }
	bool TypeLine(const std::string &line) const { return XDo("type --delay 30 '" + line + "'") && Key("Return"); }

	// A plain left click at a place of the window, the pointer arriving
	// there from a little way off so the engine sees it move. Press and
	// release come back to back, mostly within one of the engine's frames.
	bool Click(int x, int y) const
	{
		const std::string to = "mousemove --window " + window + " ";
		return XDo(to + std::to_string(x - 8) + " " + std::to_string(y - 8)) &&
		       XDo(to + std::to_string(x) + " " + std::to_string(y)) && XDo("click 1");
	}

	// Asks for the state until the game is active (state 8).
	bool WaitUntilActive()
	{
		for (int attempt = 0; attempt < 40; attempt++) {
			if (ClientState() == 8) {
				return true;
			}
		}
		return false;
	}

	// A command typed into the console window, which the console key opens
	// first; true once `answer` is printed after it. The console is closed
	// again afterwards. When the answer does not come the key is pressed
	// once more: the console may have been open already (the game closes it
	// as it starts).
	bool Command(const std::string &line, const std::string &answer, int timeoutMs = 10000)
	{
		for (int attempt = 0; attempt < 4; attempt++) {
			const size_t before = Log().size();
			Key("grave");
			TypeLine(line);
			const bool answered = WaitFrom(before, answer, timeoutMs);
			Key("grave");
			if (answered) {
				return true;
			}
			Key("grave");
		}
		return false;
	}

	// The client's connection state from "clientinfo"; -1 without an answer.
	int ClientState()
	{
		const size_t before = Log().size();
		if (!Ask("F10", "state: ")) {
			return -1;
		}
		const std::string log = Log();
		return atoi(log.c_str() + log.find("state: ", before) + 7);
	}

	// A function key pressed until its command's `answer` is printed.
	bool Ask(const std::string &key, const std::string &answer)
	{
		for (int attempt = 0; attempt < 3; attempt++) {
			const size_t before = Log().size();
			Key(key);
			if (WaitFrom(before, answer, 10000)) {
				return true;
			}
		}
		return false;
	}

	bool WaitFrom(size_t from, const std::string &text, int timeoutMs) const
	{
		for (int waited = 0; waited <= timeoutMs; waited += 100) {
			const std::string log = Log();
			if (log.size() > from && log.find(text, from) != std::string::npos) {
				return true;
			}
			usleep(100 * 1000);
		}
		return false;
	}

	// A numbered screenshot ("screenshot silent", the next number each
	// time), read once it is whole.
	Screenshot Shot()
	{
		Screenshot shot;
		auto name = [this] {
			char text[32];
			snprintf(text, sizeof(text), "shot%04d.tga", shots);
			return std::string(text);
		};
		// A key press that came late left a shot of an earlier moment.
		while (shot.Load(process.Home(), name())) {
			shots++;
		}
		for (int attempt = 0; attempt < 3; attempt++) {
			Key("F11");
			for (int waited = 0; waited < 15000; waited += 100) {
				if (shot.Load(process.Home(), name())) {
					shots++;
					return shot;
				}
				usleep(100 * 1000);
			}
		}
		return shot;
	}

	// A fresh "cg_dumpsnap" answer; `noSnapshot` tells when the client
	// game answered that it has drawn no snapshot yet.
	SnapDump Dump(bool *noSnapshot = nullptr)
	{
		for (int attempt = 0; attempt < 3; attempt++) {
			const size_t before = Log().size();
			Key("F9");
			for (int waited = 0; waited <= 10000; waited += 100) {
				const std::string log = Log();
				if (log.size() > before && log.find("server origin: ", before) != std::string::npos) {
					return LastDump(log, before);
				}
				if (log.size() > before && log.find("No snapshot.", before) != std::string::npos) {
					if (noSnapshot) {
						*noSnapshot = true;
					}
					return {};
				}
				usleep(100 * 1000);
			}
		}
		return {};
	}

	// "quit" typed into the console window; the console key is pressed
	// again when the engine runs on (the console was open already).
	bool QuitFromTheConsole()
	{
		for (int attempt = 0; attempt < 3 && process.Running(); attempt++) {
			Key("grave");
			TypeLine("quit");
			process.Wait(30000);
		}
		return process.Wait(60000) && process.Status() == 0;
	}
};

// The main menu is on screen: its fill beside the buttons and its title.
::testing::AssertionResult ShowsTheMainMenu(const Screenshot &shot)
{
	if (shot.width != 640 || shot.height != 480) {
		return ::testing::AssertionFailure() << "no 640 x 480 shot: " << shot.width << " x " << shot.height;
	}
	if (!Near(shot, 40, 200, kMenuFill, 2)) {
		return ::testing::AssertionFailure() << "no menu fill at 40,200: " << Rgb(shot, 40, 200);
	}
	if (!AnyNear(shot, 120, 64, 520, 112, kTitle, 3)) {
		return ::testing::AssertionFailure() << "no title";
	}
	return ::testing::AssertionSuccess();
}

// From the intro to the main menu, Start, a walk ahead through the door
// that opens and sounds into the second room, the console, and "quit".
TEST(DemoPlay, MenuStartWalkThroughTheDoorConsoleAndQuit)
{
	Player game;
	// As "./run" starts it (the launcher keeps the pointer ungrabbed); the
	// sound goes to the wave file in the HOME.
	ASSERT_TRUE(game.Start({}, "e2eplay", {{".openalrc", "(define devices '(waveout))\n"}})) << game.Log();

	// A first shot once the engine answers, then ESC: the intro ends and
	// the main menu shows.
	ASSERT_EQ(game.Shot().width, 640) << game.Log();
	ASSERT_TRUE(game.Key("Escape"));
	Screenshot menu;
	for (int attempt = 0; attempt < 6 && !ShowsTheMainMenu(menu); attempt++) {
		menu = game.Shot();
	}
	EXPECT_TRUE(ShowsTheMainMenu(menu)) << game.Log();

	// Start, clicked again while no map loads (a click may fall in a frame
	// the menu had not drawn yet).
	int x = 0, y = 0;
	ASSERT_TRUE(MenuButtonCentre("start", &x, &y));
	bool loaded = false;
	for (int attempt = 0; attempt < 3 && !loaded; attempt++) {
		ASSERT_TRUE(game.Click(x, y));
		loaded = game.WaitFrom(0, "CL_InitCGame", 40000);
	}
	ASSERT_TRUE(loaded) << "Start did not load the map\n" << game.Log();
	ASSERT_TRUE(game.WaitUntilActive()) << game.Log();

	// Forward (the up arrow) held, standing, as a new player walks: the
	// door opens as the player comes near, and the player walks on through
	// the doorway past the dividing wall (x 8) into the second room.
	SnapDump dump = game.Dump();
	ASSERT_TRUE(dump.complete) << game.Log();
	const int door = DoorNumber(dump);
	ASSERT_GE(door, 0) << "no shut door in the first snapshot\n" << game.Log();
	float widest = 0;
	for (int step = 0; step < 30 && dump.complete && dump.server[0] < 40; step++) {
		ASSERT_TRUE(game.XDo("keydown Up"));
		usleep(700 * 1000);
		ASSERT_TRUE(game.XDo("keyup Up"));
		dump = game.Dump();
		widest = std::max(widest, DoorOffset(dump, door));
	}
	EXPECT_GT(widest, 0) << "the door opened\n" << game.Log();
	EXPECT_GT(dump.server[0], 40.0f) << "the player walked into the second room\n" << game.Log();

	// The console window: a line typed there runs. ESC, even with the
	// console open, brings up the main menu over the game.
	const size_t before = game.Log().size();
	ASSERT_TRUE(game.Key("grave"));
	ASSERT_TRUE(game.TypeLine("echo console ok"));
	EXPECT_TRUE(game.WaitFrom(before, "console ok", 20000)) << game.Log();
	ASSERT_TRUE(game.Key("Escape"));
	// The menu fades in: a shot taken at once can catch it half drawn.
	Screenshot over;
	for (int attempt = 0; attempt < 6 && !ShowsTheMainMenu(over); attempt++) {
		over = game.Shot();
	}
	EXPECT_TRUE(ShowsTheMainMenu(over)) << game.Log();

	EXPECT_TRUE(game.QuitFromTheConsole()) << game.Log();
	const std::string log = game.Log();
	EXPECT_TRUE(NoSanitizerReport(log)) << log;

	// The door's tone, a 220.5 Hz triangle at the local-sound volume 0.6,
	// is in the output: its fundamental is about 0.81 of its peak (above
	// 6,000 of 32,767). The intro's music (441 Hz) has nothing at that pitch.
	std::string header;
	const float tone = StrongestDoorTone(game.process.Home(), &header);
	EXPECT_GT(tone, 2000.0f) << header;
}

// A player's first start: no arguments, so full screen with the pointer
// grabbed, and the same in a window. The pointer is pushed into the
// window's top left corner and then moved by amounts, as a mouse moves it:
// the menu's cursor follows it, and a click on Start lands on Start.
TEST(DemoPlay, WithThePointerGrabbedTheMenuCursorFollowsTheMouse)
{
	for (const bool fullscreen : {true, false}) {
		SCOPED_TRACE(fullscreen ? "full screen" : "window");
		Player game;
		const std::vector<std::string> args =
		    fullscreen ? std::vector<std::string>{} : std::vector<std::string>{"+set", "r_fullscreen", "0"};
		ASSERT_TRUE(game.Start(args, "e2egrab", {}, true)) << game.Log();
		ASSERT_EQ(game.Shot().width, 640) << game.Log();
		ASSERT_TRUE(game.Key("Escape"));
		Screenshot menu;
		for (int attempt = 0; attempt < 6 && !ShowsTheMainMenu(menu); attempt++) {
			menu = game.Shot();
		}
		ASSERT_TRUE(ShowsTheMainMenu(menu)) << game.Log();

		// The cursor's white arrow shows on the menu's plain fill where the
		// pointer went, and nowhere near the corner it came from.
		auto moveTo = [&game](int x, int y) {
			return game.XDo("mousemove 0 0") && game.XDo("mousemove_relative -- " + std::to_string(x) + " " +
			                                             std::to_string(y));
		};
		const std::array<int, 3> white = {255, 255, 255};
		ASSERT_TRUE(moveTo(80, 400));
		bool shown = false;
		Screenshot shot;
		for (int attempt = 0; attempt < 4 && !shown; attempt++) {
			shot = game.Shot();
			shown = AnyNear(shot, 78, 398, 96, 420, white, 40);
		}
		EXPECT_TRUE(shown) << "no cursor at 80,400";
		EXPECT_FALSE(AnyNear(shot, 0, 0, 16, 20, white, 40)) << "a cursor left in the corner";

		int x = 0, y = 0;
		ASSERT_TRUE(MenuButtonCentre("start", &x, &y));
		bool loaded = false;
		for (int attempt = 0; attempt < 3 && !loaded; attempt++) {
			ASSERT_TRUE(moveTo(x - 8, y - 8) && game.XDo("mousemove_relative -- 8 8") && game.XDo("click 1"));
			loaded = game.WaitFrom(0, "CL_InitCGame", 40000);
		}
		EXPECT_TRUE(loaded) << "Start did not load the map\n" << game.Log();
		EXPECT_TRUE(NoSanitizerReport(game.Log())) << game.Log();
	}
}

// Two games on one desktop, both as a player starts them (full screen,
// pointer grabbed): the second opens its window although the first holds
// the pointer, plays on without the grab, and answers once the first is
// gone and the keyboard reaches it.
TEST(DemoPlay, ASecondGameOpensItsWindowWhileTheFirstHoldsThePointer)
{
	Player first, second;
	ASSERT_TRUE(first.Start({}, "e2eholder", {}, true)) << first.Log();
	ASSERT_EQ(first.Shot().width, 640) << first.Log();
	ASSERT_TRUE(second.Start({}, "e2esecondgame", {}, true)) << second.Log();
	EXPECT_TRUE(second.WaitFrom(0, "another program holds the pointer", 30000)) << second.Log();
	ASSERT_TRUE(second.process.Running()) << second.Log();

	first.process.Signal(SIGTERM);
	ASSERT_TRUE(first.process.Wait(60000));
	EXPECT_TRUE(second.Command("echo second game here", "second game here")) << second.Log();
	second.process.Signal(SIGTERM);
	ASSERT_TRUE(second.process.Wait(60000));
	EXPECT_EQ(second.process.Status(), 0);
	EXPECT_TRUE(NoSanitizerReport(second.Log())) << second.Log();
}

// Keys held together for a moment, then released; the snapshot once the
// player has come to rest (two answers in a row at the same place).
SnapDump Hold(Player &player, const std::vector<std::string> &keys, int ms)
{
	std::string down, up;
	for (const std::string &key : keys) {
		down += " keydown " + key;
		up += " keyup " + key;
	}
	player.XDo(down);
	usleep((useconds_t)ms * 1000);
	player.XDo(up);
	SnapDump dump = player.Dump();
	for (int attempt = 0; attempt < 20; attempt++) {
		// Two dumps within one snapshot's time show the same origin while
		// the player still slides to a stop.
		usleep(250 * 1000);
		const SnapDump again = player.Dump();
		if (again.complete && dump.complete && std::equal(again.server, again.server + 3, dump.server)) {
			break;
		}
		dump = again;
	}
	return dump;
}

// The centre of the view turns from the first room's brick to the second
// room's stone as the player goes through the door. The player first steps
// aside to the south wall, so that the dividing wall beside the doorway is
// ahead; then goes through the doorway standing (W and the side steps, the
// default keys) into the second room, where the east wall is ahead; its
// ceiling is of stone as well. There, under the skylight that shows the sky
// camera's box, a look up in developer mode draws the box and warns of
// nothing.
TEST(DemoPlay, PastTheDoorTheViewShowsTheSecondRoom)
{
	Player game;
	ASSERT_TRUE(game.Start({"+set", "developer", "1", "+map", "demo"}, "e2epast"));
	ASSERT_TRUE(game.WaitFrom(0, vexltest::kMapSpawned, 120000)) << game.Log();
	ASSERT_TRUE(game.WaitUntilActive()) << game.Log();
	SnapDump dump = game.Dump();
	const int door = DoorNumber(dump);
	ASSERT_GE(door, 0) << "no shut door in the first snapshot\n" << game.Log();
	for (int step = 0; step < 30 && dump.complete && dump.server[1] > -100; step++) {
		dump = Hold(game, {"d"}, 300);
	}
	ASSERT_LT(dump.server[1], -100) << game.Log();
	const Screenshot first = game.Shot();
	ASSERT_EQ(first.width, 640) << game.Log();
	// The eye is 90 above the origin and looks along +x.
	const std::array<float, 3> brickAt = {-8, dump.server[1], dump.server[2] + 90};
	// Back in line with the doorway before going on: the stalk stands by
	// the dividing wall on this side.
	for (int step = 0; step < 40 && dump.complete && std::fabs(dump.server[1]) > 16; step++) {
		dump = Hold(game, {dump.server[1] < 0 ? "a" : "d"}, 100);
	}

	// Forward to the dividing wall; a sidestep towards the doorway opens
	// the door; once it is open, forward and towards the doorway: the
	// player slides along the wall into the doorway and through it.
	for (int step = 0; step < 20 && dump.complete && dump.server[0] < -30; step++) {
		dump = Hold(game, {"w"}, 700);
	}
	for (int step = 0; step < 40 && dump.complete && dump.server[0] < 100; step++) {
		const float y = dump.server[1];
		const char *towards = y < -16 ? "a" : y > 16 ? "d" : nullptr;
		if (DoorOffset(dump, door) > kDoorOpenY - 8) {
			std::vector<std::string> keys = {"w"};
			if (towards) {
				keys.push_back(towards);
			}
			dump = Hold(game, keys, 700);
		} else if (towards && std::fabs(y) > 80) {
			dump = Hold(game, {towards}, 60);
		} else {
			usleep(500 * 1000);
			dump = game.Dump();
		}
	}
	ASSERT_GT(dump.server[0], 100) << game.Log();
	const Screenshot second = game.Shot();
	ASSERT_EQ(second.width, 640) << game.Log();
	const std::array<float, 3> stoneAt = {256, dump.server[1], dump.server[2] + 90};
	// Its ceiling (z 128) is of stone too: the view turned up 50 degrees
	// from a scene set beside the skylight, the centre well inside a face.
	ASSERT_TRUE(game.Command("setviewpos 180 88 0 0 -50; echo under the ceiling", "under the ceiling")) << game.Log();
	const auto turnedUp = [](const SnapDump &d) {
		return d.complete && d.hasView && d.server[0] == 180 && d.server[1] == 88 && std::fabs(d.view[0] + 50) < 0.5f;
	};
	for (int attempt = 0; attempt < 20 && !turnedUp(dump); attempt++) {
		dump = game.Dump();
	}
	ASSERT_TRUE(turnedUp(dump)) << game.Log();
	const Screenshot ceiling = game.Shot();
	ASSERT_EQ(ceiling.width, 640) << game.Log();
	const float eyeZ = dump.server[2] + PM_VIEWHEIGHT;
	const std::array<float, 3> ceilingAt = {180 + (128 - eyeZ) / std::tan(-dump.view[0] * (float)M_PI / 180), 88, 128};

	const std::array<float, 3> west = {-1, 0, 0}, down = {0, 0, -1};
	const struct {
		const char *what;
		const Screenshot &shot;
		ColourRange wall, other;
	} views[] = {
	    {"first room", first, LitWallColours("textures/demo/wall.tga", 0, brickAt, west),
	     LitWallColours("textures/demo/stone.tga", 0, brickAt, west)},
	    {"second room", second, LitWallColours("textures/demo/stone.tga", 1, stoneAt, west),
	     LitWallColours("textures/demo/wall.tga", 1, stoneAt, west)},
	    {"second room's ceiling", ceiling, LitWallColours("textures/demo/stone.tga", 1, ceilingAt, down),
	     LitWallColours("textures/demo/wall.tga", 1, ceilingAt, down)},
	};
	for (const auto &view : views) {
		const std::array<int, 3> centre = view.shot.At(320, 240);
		EXPECT_TRUE(Within(centre, view.wall, 6))
		    << view.what << ": " << Rgb(view.shot, 320, 240) << " not in " << Describe(view.wall);
		EXPECT_FALSE(Within(centre, view.other, 6))
		    << view.what << ": " << Rgb(view.shot, 320, 240) << " also in " << Describe(view.other);
	}

	// Back under the skylight (x 64..192), short of its far side, which the
	// view turned up as far as it goes sees a little ahead of the feet: the
	// skylight shows the paint of the sky camera's box, frame after frame,
	// and no frame warns.
	for (int step = 0; step < 30 && dump.complete && (dump.server[0] > 150 || std::fabs(dump.server[1]) > 16); step++) {
		const float y = dump.server[1];
		std::vector<std::string> keys;
		if (dump.server[0] > 150) {
			keys.push_back("s");
		}
		if (std::fabs(y) > 16) {
			keys.push_back(y < 0 ? "a" : "d");
		}
		dump = Hold(game, keys, std::fabs(y) > 48 ? 250 : 60);
	}
	ASSERT_LT(dump.server[0], 160) << game.Log();
	ASSERT_LT(std::fabs(dump.server[1]), 16) << game.Log();
	const size_t lookedUp = game.Log().size();
	ASSERT_TRUE(game.Command("+lookup; echo looking up", "looking up")) << game.Log();
	const auto painted = [](const Screenshot &shot) {
		return shot.width == 640 && AnyNear(shot, 300, 220, 340, 260, kSkyBoxPaint, 12);
	};
	Screenshot up;
	for (int attempt = 0; attempt < 6 && !painted(up); attempt++) {
		up = game.Shot();
	}
	EXPECT_TRUE(painted(up)) << "centre " << (up.width ? Rgb(up, 320, 240) : "no shot") << "\n" << game.Log();
	ASSERT_TRUE(painted(game.Shot())) << "the skylight stays in view";
	const std::string log = game.Log();
	EXPECT_EQ(log.find("SurfIsOffscreen", lookedUp), std::string::npos) << log.substr(lookedUp);
	EXPECT_TRUE(game.QuitFromTheConsole()) << game.Log();
}

// A drawn face of a map file: its shader's surface flags, its plane and
// its height.
struct MapFace {
	int flags = 0;
	float normal[3] = {0, 0, 0};
	float dist = 0;
	float zmin = 1e9f, zmax = -1e9f;
};

// The faces of one model of a map file, moved by `offset`; empty when the
// file is short of them.
std::vector<MapFace> ModelFaces(const std::string &bsp, int model, const float offset[3])
{
	enum { kShaders = 0, kSurfaces = 3, kVerts = 4, kModels = 13 };
	const auto read = [&](size_t at, void *out, size_t size) {
		if (at + size > bsp.size()) {
			return false;
		}
		memcpy(out, bsp.data() + at, size);
		return true;
	};
	const auto lump = [&](int index, size_t record, size_t n, size_t field, void *out, size_t size) {
		int32_t extent[2];
		return read(12 + 8 * (size_t)index, extent, sizeof(extent)) && extent[0] >= 0 && extent[1] >= 0 &&
		       record * n + field + size <= (size_t)extent[1] && read((size_t)extent[0] + record * n + field, out, size);
	};
	std::vector<MapFace> faces;
	int32_t range[2];
	if (!lump(kModels, 40, (size_t)model, 24, range, sizeof(range)) || range[0] < 0 || range[1] < 0) {
		return faces;
	}
	for (int32_t i = range[0]; i < range[0] + range[1]; i++) {
		int32_t head[5];  // shader, fog, type, first vertex, vertices
		MapFace face;
		int32_t shader[2];
		if (!lump(kSurfaces, 108, (size_t)i, 0, head, sizeof(head)) || head[2] != 1 ||
		    !lump(kSurfaces, 108, (size_t)i, 84, face.normal, sizeof(face.normal)) ||
		    !lump(kShaders, 76, (size_t)head[0], 64, shader, sizeof(shader))) {
			continue;
		}
		face.flags = shader[0];
		for (int32_t v = 0; v < head[4]; v++) {
			float xyz[3];
			if (!lump(kVerts, 44, (size_t)(head[3] + v), 0, xyz, sizeof(xyz))) {
				return {};
			}
			for (int k = 0; k < 3; k++) {
				xyz[k] += offset[k];
			}
			face.dist = xyz[0] * face.normal[0] + xyz[1] * face.normal[1] + xyz[2] * face.normal[2];
			face.zmin = std::min(face.zmin, xyz[2]);
			face.zmax = std::max(face.zmax, xyz[2]);
		}
		faces.push_back(face);
	}
	return faces;
}

// The open door of the demo map, `offset` from where it is shut: none of
// its faces lies in the plane of a face of the world, where the two would
// fight for the same pixels, and it stays below the sky (SURF_SKY), which
// draws behind everything.
::testing::AssertionResult TheOpenDoorKeepsClearOfTheWorldsFaces(const float offset[3])
{
	const std::string bsp = vexltest::ReadText(std::string(VEXL_BINARY_DIR) + "/demo/vexl/maps/demo.bsp");
	const float none[3] = {0, 0, 0};
	const std::vector<MapFace> world = ModelFaces(bsp, 0, none), door = ModelFaces(bsp, 1, offset);
	if (world.size() < 20 || door.size() < 2) {
		return ::testing::AssertionFailure() << world.size() << " world faces, " << door.size() << " door faces";
	}
	float sky = 1e9f;
	for (const MapFace &w : world) {
		if (w.flags & 0x4) {
			sky = std::min(sky, w.zmin);
		}
	}
	for (const MapFace &d : door) {
		if (d.zmax >= sky) {
			return ::testing::AssertionFailure() << "the door reaches z " << d.zmax << ", the sky is at " << sky;
		}
		for (const MapFace &w : world) {
			const float cosine = d.normal[0] * w.normal[0] + d.normal[1] * w.normal[1] + d.normal[2] * w.normal[2];
			if (std::fabs(cosine) > 0.999f && std::fabs(d.dist - (cosine > 0 ? w.dist : -w.dist)) < 0.5f) {
				return ::testing::AssertionFailure() << "a door face lies in the plane (" << w.normal[0] << " "
				                                     << w.normal[1] << " " << w.normal[2] << ") " << w.dist;
			}
		}
	}
	return ::testing::AssertionSuccess() << "sky at " << sky;
}

// The demo map with a slow door (5 units a second, 6 seconds open: a
// loaded machine's dumps, seconds apart, still see it move and stand), in
// the game's HOME, the game on it and active; `keys` is a configuration
// file executed first (the command line splits commands at each '+').
void StartOnTheSlowDoorMap(Player &game, const std::string &what, const std::string &keys)
{
	const fs::path scratch = vexltest::MakeTempDir("e2eslowmap");
	const std::string map = (scratch / "slowdoor.bsp").string();
	const vexltest::CommandResult written =
	    vexltest::RunCommand(vexltest::FixtureWriter("bspmap.py") + " write demosky:speed=5,wait=6 " + vexltest::ShellQuote(map));
	const std::string bytes = vexltest::ReadText(map);
	fs::remove_all(scratch);
	ASSERT_EQ(written.status, 0) << written.output;
	ASSERT_TRUE(game.Start({"+set", "developer", "1", "+exec", "keys.cfg", "+map", "slowdoor"}, what,
	                       {{".brem/vexl2/vexl/keys.cfg", keys}, {".brem/vexl2/vexl/maps/slowdoor.bsp", bytes}}));
	ASSERT_TRUE(game.WaitFrom(0, vexltest::kMapSpawned, 120000)) << game.Log();
	ASSERT_TRUE(game.WaitUntilActive()) << game.Log();
}

// A dump a tenth of a second after the last: a game slowed by a busy
// machine is not flooded with presses of the dump's key.
SnapDump Poll(Player &game)
{
	usleep(100 * 1000);
	return game.Dump();
}

std::chrono::steady_clock::time_point Deadline(int seconds)
{
	return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// Dumps until the door stands still well away from its shut place, in two
// snapshots of different times; its offset then, or -1.
float WaitForTheOpenDoor(Player &game, int door, SnapDump *dump)
{
	SnapDump before;
	for (const auto end = Deadline(60); std::chrono::steady_clock::now() < end;) {
		*dump = Poll(game);
		const float now = DoorOffset(*dump, door);
		if (now > kDoorOpenY / 2 && before.time >= 0 && dump->time > before.time && now == DoorOffset(before, door)) {
			return now;
		}
		if (dump->time != before.time) {
			before = *dump;
		}
	}
	return -1;
}

// Where a point of the world lands in a 640 x 480 shot of the view (90
// degrees across) from `eye` turned by `view` (pitch, yaw; up is a negative
// pitch); false behind the eye.
bool Project(const float eye[3], const float view[3], const float point[3], float *x, float *y)
{
	const float pitch = view[0] * (float)M_PI / 180, yaw = view[1] * (float)M_PI / 180;
	const float forward[3] = {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch)};
	const float left[3] = {-std::sin(yaw), std::cos(yaw), 0};
	const float up[3] = {std::sin(pitch) * std::cos(yaw), std::sin(pitch) * std::sin(yaw), std::cos(pitch)};
	float d[3], f = 0, l = 0, u = 0;
	for (int i = 0; i < 3; i++) {
		d[i] = point[i] - eye[i];
		f += d[i] * forward[i];
		l += d[i] * left[i];
		u += d[i] * up[i];
	}
	if (f < 1) {
		return false;
	}
	*x = 320 - 320 * l / f;
	*y = 240 - 320 * u / f;
	return true;
}

// True when the pixel is `margin` pixels or more inside the projection of
// the rectangle x0..x1, y0..y1 of the plane at height z.
bool InsideProjected(const float eye[3], const float view[3], float x0, float x1, float y0, float y1, float z, int px,
                     int py, float margin)
{
	const float corners[4][3] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
	float sx[4], sy[4];
	for (int i = 0; i < 4; i++) {
		if (!Project(eye, view, corners[i], &sx[i], &sy[i])) {
			return false;
		}
	}
	// The side of every edge the centre of the quad lies on.
	const float cx = (sx[0] + sx[1] + sx[2] + sx[3]) / 4, cy = (sy[0] + sy[1] + sy[2] + sy[3]) / 4;
	for (int i = 0; i < 4; i++) {
		const int j = (i + 1) % 4;
		const float ex = sx[j] - sx[i], ey = sy[j] - sy[i], length = std::hypot(ex, ey);
		const float centre = (ex * (cy - sy[i]) - ey * (cx - sx[i])) / length;
		const float pixel = (ex * (py - sy[i]) - ey * (px - sx[i])) / length;
		if (centre * pixel <= 0 || std::fabs(pixel) < margin) {
			return false;
		}
	}
	return true;
}

// Under the first room's skylight, looking up towards the door: the door
// open shows nowhere through the skylight, whose pixels are those of the
// same view with the door shut (the sky's drifting clouds add at most 62
// a channel). The player walks up to the door, which starts to open
// slowly, and back under the skylight; a key bound to looking up turns the
// view.
TEST(DemoPlay, TheOpenDoorShowsNowhereThroughTheFirstSkylight)
{
	Player game;
	ASSERT_NO_FATAL_FAILURE(StartOnTheSlowDoorMap(game, "e2eskylight", "bind l +lookup\nbind k +lookdown\n"));
	SnapDump dump = game.Dump();
	const int door = DoorNumber(dump);
	ASSERT_GE(door, 0) << "no shut door in the first snapshot\n" << game.Log();
	for (int step = 0; step < 20 && dump.complete && DoorOffset(dump, door) <= 0; step++) {
		dump = Hold(game, {"w"}, 300);
	}
	ASSERT_GT(DoorOffset(dump, door), 0) << game.Log();
	for (int step = 0; step < 20 && dump.complete && dump.server[0] > -190; step++) {
		dump = Hold(game, {"s"}, 300);
	}
	ASSERT_LT(dump.server[0], -150) << game.Log();
	// Up by 22 to 34 degrees: the skylight's shaft and the sky over the
	// dividing wall beyond it in the middle of the view.
	for (int step = 0; step < 20 && !(dump.hasView && dump.view[0] <= -22 && dump.view[0] >= -34); step++) {
		dump = Hold(game, {dump.view[0] > -22 ? "l" : "k"}, 60);
	}
	ASSERT_TRUE(dump.hasView && dump.view[0] <= -22 && dump.view[0] >= -34) << game.Log();

	const float open = WaitForTheOpenDoor(game, door, &dump);
	ASSERT_GT(open, 0) << game.Log();
	const Screenshot opened = game.Shot();
	const SnapDump atOpen = game.Dump();
	ASSERT_GT(DoorOffset(atOpen, door), 40) << "the door was open for the shot";
	for (const auto end = Deadline(60); std::chrono::steady_clock::now() < end && DoorOffset(dump, door) != 0;) {
		dump = Poll(game);
	}
	ASSERT_EQ(DoorOffset(dump, door), 0) << game.Log();
	const Screenshot shut = game.Shot();
	ASSERT_TRUE(atOpen.hasView && game.Dump().hasView);
	ASSERT_EQ(opened.width, 640);
	ASSERT_EQ(shut.width, 640);

	const float eye[3] = {atOpen.predicted[0], atOpen.predicted[1], atOpen.predicted[2] + PM_VIEWHEIGHT};
	int pixels = 0, changed = 0;
	std::string first;
	for (int y = 0; y < 480; y++) {
		for (int x = 0; x < 640; x++) {
			// Through the shaft: inside both its bottom and its top.
			if (!InsideProjected(eye, atOpen.view, -192, -64, -32, 32, 128, x, y, 3) ||
			    !InsideProjected(eye, atOpen.view, -192, -64, -32, 32, 144, x, y, 3)) {
				continue;
			}
			pixels++;
			const std::array<int, 3> a = opened.At(x, y), b = shut.At(x, y);
			if (std::abs(a[0] - b[0]) > 80 || std::abs(a[1] - b[1]) > 80 || std::abs(a[2] - b[2]) > 80) {
				if (!changed++) {
					first = std::to_string(x) + "," + std::to_string(y) + ": " + Rgb(opened, x, y) + " / " + Rgb(shut, x, y);
				}
			}
		}
	}
	EXPECT_GT(pixels, 2000) << "the skylight is in view";
	EXPECT_EQ(changed, 0) << "of " << pixels << " pixels of the skylight; first at " << first;
	EXPECT_TRUE(game.QuitFromTheConsole()) << game.Log();
}

// A player runs back into the doorway as the door closes and crouches
// there: the door that comes to the player goes back, the player is never
// inside it and stays on the floor, and the door opens again. On the demo
// map with a slow door (5 units a second): the player waits out of its
// reach (x below -84) south of its edge (y -11 to -16, clear of the
// doorway's side at -32) and runs in when it starts to close, seconds
// before its edge comes to the player's side. A try that came too late
// (the door shut first) is made again. On the way, the door fully open
// keeps clear of the world's faces.
TEST(DemoPlay, AClosingDoorGoesBackFromACrouchedPlayerInItsWay)
{
	Player game;
	// Crouching has no key by default: one from a file.
	ASSERT_NO_FATAL_FAILURE(StartOnTheSlowDoorMap(game, "e2eclosing", "bind c +movedown\n"));
	SnapDump dump = game.Dump();
	const int door = DoorNumber(dump);
	ASSERT_GE(door, 0) << "no shut door in the first snapshot\n" << game.Log();
	for (int step = 0; step < 30 && dump.complete && (dump.server[1] > -11 || dump.server[1] < -16); step++) {
		dump = Hold(game, {dump.server[1] > -11 ? "d" : "a"}, 20);
	}
	ASSERT_TRUE(dump.server[1] <= -11 && dump.server[1] >= -16) << game.Log();

	// Every dump once the player runs in is a sample of where the player
	// and the door are.
	struct Sample {
		float player[3];
		float door;
		bool inDoorway;  // across the door's path (x -4..4)
		float gap;       // from the door's south edge to the player's north side
	};
	std::vector<Sample> samples;
	bool closest = false, reopened = false, checked = false;
	const auto sample = [&](const SnapDump &at) {
		if (!at.complete) {
			return;
		}
		const float offset = DoorOffset(at, door);
		const Sample s = {{at.server[0], at.server[1], at.server[2]}, offset,
		                  std::fabs(at.server[0]) < 4 + PM_HULL_HALFWIDTH, offset - 32 - (at.server[1] + PM_HULL_HALFWIDTH)};
		closest = closest || (s.inDoorway && s.gap < 8);
		reopened = closest && !samples.empty() && s.door > samples.back().door;
		samples.push_back(s);
	};
	for (int attempt = 0; attempt < 3 && !closest; attempt++) {
		// Up to the door, which starts to open, and back out of its reach.
		for (int step = 0; step < 20 && dump.complete && DoorOffset(dump, door) <= 0; step++) {
			dump = Hold(game, {"w"}, 300);
		}
		for (int step = 0; step < 20 && dump.complete && dump.server[0] > -95; step++) {
			dump = Hold(game, {"s"}, 150);
		}
		ASSERT_LT(dump.server[0], -95) << game.Log();
		// Open, it stands still; then, as nobody is near, it starts to close.
		const float open = WaitForTheOpenDoor(game, door, &dump);
		ASSERT_GT(open, 0) << game.Log();
		if (!checked) {
			const SnapEntity *raisedDoor = dump.Find(door);
			const float raised[3] = {raisedDoor->origin[0], raisedDoor->origin[1], raisedDoor->origin[2]};
			EXPECT_TRUE(TheOpenDoorKeepsClearOfTheWorldsFaces(raised));
			checked = true;
		}
		for (const auto end = Deadline(60); std::chrono::steady_clock::now() < end && DoorOffset(dump, door) >= open;) {
			dump = Poll(game);
		}
		ASSERT_LT(DoorOffset(dump, door), open) << "the door never started to close\n" << game.Log();
		// In, crouching on the way, and still in the doorway.
		ASSERT_TRUE(game.XDo("keydown c keydown w"));
		for (const auto end = Deadline(20); std::chrono::steady_clock::now() < end && dump.server[0] < -6;) {
			dump = Poll(game);
			sample(dump);
		}
		ASSERT_TRUE(game.XDo("keyup w"));
		// Until the door goes back, or shuts.
		for (const auto end = Deadline(60);
		     std::chrono::steady_clock::now() < end && !reopened && !(samples.size() && samples.back().door == 0);) {
			sample(Poll(game));
		}
		ASSERT_TRUE(game.XDo("keyup c"));
		dump = game.Dump();
	}
	ASSERT_TRUE(closest) << "the door never came to the player\n" << game.Log();
	EXPECT_TRUE(reopened) << "the door did not go back\n" << game.Log();
	for (const Sample &s : samples) {
		EXPECT_FALSE(s.inDoorway && s.gap < -0.5f)
		    << "the player at " << s.player[0] << " " << s.player[1] << " is inside the door at " << s.door;
		EXPECT_LT(s.player[2], 1.0f) << "the player was lifted";
	}
	EXPECT_TRUE(game.QuitFromTheConsole()) << game.Log();
}

// The load and save menu is up: the list's white ground below its rows
// and the menu's fill beside it.
bool ShowsTheLoadSaveMenu(const Screenshot &shot)
{
	std::array<int, 4> list;
	return MenuRect("loadsave", "savelist", &list) &&
	       Near(shot, list[0] + 8, list[1] + list[3] - 8, {255, 255, 255}, 2) && Near(shot, 8, 200, kMenuFill, 2);
}

// The list's first row: pixels of black text in the band below the
// list's header, left of its scroll bar (the ground is white, the header
// grey with white text).
int FirstRowTextPixels(const Screenshot &shot)
{
	std::array<int, 4> list;
	if (!MenuRect("loadsave", "savelist", &list)) {
		return -1;
	}
	int dark = 0;
	for (int y = list[1] + 18; y < list[1] + 36; y++) {
		for (int x = list[0] + 4; x < list[0] + list[2] - 24; x++) {
			dark += Near(shot, x, y, {0, 0, 0}, 40);
		}
	}
	return dark;
}

// How many of 16 points spread over the menu's "LoadSaveShot" show the
// picture stretched over it.
int PointsShowing(const Screenshot &shot, const Screenshot &picture)
{
	std::array<int, 4> rect;
	if (!MenuRect("loadsave", "LoadSaveShot", &rect) || !picture.width || shot.width != 640) {
		return 0;
	}
	int matching = 0;
	for (int j = 0; j < 4; j++) {
		for (int i = 0; i < 4; i++) {
			const int x = rect[2] * (2 * i + 1) / 8, y = rect[3] * (2 * j + 1) / 8;
			matching += Near(shot, rect[0] + x, rect[1] + y,
			                 picture.At(x * picture.width / rect[2], y * picture.height / rect[3]), 24);
		}
	}
	return matching;
}

// A button of a menu clicked until a screenshot shows `shown` (a click
// may fall in a frame the menu had not drawn yet).
template <typename Shown>
bool ClickUntil(Player &game, const std::string &menu, const std::string &button, Shown shown)
{
	int x = 0, y = 0;
	if (!MenuButtonCentre(button, &x, &y, menu)) {
		return false;
	}
	for (int attempt = 0; attempt < 3; attempt++) {
		game.Click(x, y);
		for (int look = 0; look < 3; look++) {
			if (shown(game.Shot())) {
				return true;
			}
		}
	}
	return false;
}

// A button of a menu clicked until the log prints `text` after the click.
bool ClickUntilPrinted(Player &game, const std::string &menu, const std::string &button, const std::string &text)
{
	int x = 0, y = 0;
	if (!MenuButtonCentre(button, &x, &y, menu)) {
		return false;
	}
	const size_t before = game.Log().size();
	for (int attempt = 0; attempt < 3; attempt++) {
		game.Click(x, y);
		if (game.WaitFrom(before, text, 20000)) {
			return true;
		}
	}
	return false;
}

// ESC, then the main menu's Load / Save button: the load and save menu.
bool OpenTheLoadSaveMenu(Player &game)
{
	game.Key("Escape");
	Screenshot menu;
	for (int attempt = 0; attempt < 6 && !ShowsTheMainMenu(menu); attempt++) {
		menu = game.Shot();
	}
	return ShowsTheMainMenu(menu) && ClickUntil(game, "main", "loadsave", ShowsTheLoadSaveMenu);
}

// ESC closes the load and save menu, then the main menu over the game; the
// player's snapshot after. Each press waits for a shot of what the one
// before did: of two presses of one key sent back to back on a loaded
// machine the second was seen lost (the main menu stayed), likely taken
// for the key repeating, which a press and release of the same key a
// millisecond or two apart look like to the window's input layer.
SnapDump BackToTheGame(Player &game)
{
	for (int press = 0; press < 6; press++) {
		const Screenshot shot = game.Shot();
		if (!ShowsTheMainMenu(shot) && !ShowsTheLoadSaveMenu(shot)) {
			break;
		}
		game.Key("Escape");
	}
	return game.Dump();
}

// From the game's menus: Save, a walk back, Load, and the player stands
// where the save was made, the save's shot shown beside its row; with the
// save folder emptied the list has no row and Load loads nothing.
TEST(DemoPlay, SaveWalkBackAndLoadFromTheMenu)
{
	Player game;
	ASSERT_TRUE(game.Start({"+set", "developer", "1", "+map", "demo"}, "e2esave"));
	ASSERT_TRUE(game.WaitFrom(0, vexltest::kMapSpawned, 120000)) << game.Log();
	ASSERT_TRUE(game.WaitUntilActive()) << game.Log();
	const SnapDump saved = Hold(game, {"Up"}, 1000);
	ASSERT_TRUE(saved.complete) << game.Log();

	ASSERT_TRUE(OpenTheLoadSaveMenu(game)) << game.Log();
	ASSERT_TRUE(ClickUntilPrinted(game, "loadsave", "save", "Saving game...demo0000\n")) << game.Log();
	// The list holds the new save, selected, and its shot shows beside it.
	Screenshot picture;
	for (int waited = 0; waited < 30000 && !picture.Load(game.process.Home(), "config_demo0000.tga"); waited += 100) {
		usleep(100 * 1000);
	}
	ASSERT_EQ(picture.width, 256) << game.Log();
	// A loaded machine may draw a frame or two before the list is read again.
	Screenshot listed = game.Shot();
	for (int attempt = 0; attempt < 6 && (FirstRowTextPixels(listed) <= 20 || PointsShowing(listed, picture) < 12);
	     attempt++) {
		listed = game.Shot();
	}
	EXPECT_GT(FirstRowTextPixels(listed), 20);
	EXPECT_GE(PointsShowing(listed, picture), 12);

	// Back in the game, a walk back; then Load from the menu.
	BackToTheGame(game);
	const SnapDump walked = Hold(game, {"Down"}, 1000);
	ASSERT_GT(std::fabs(walked.server[0] - saved.server[0]), 16.0f) << game.Log();
	ASSERT_TRUE(OpenTheLoadSaveMenu(game)) << game.Log();
	ASSERT_TRUE(ClickUntilPrinted(game, "loadsave", "load", "Loading game...demo0000\n")) << game.Log();
	// The loaded level's snapshots follow the old one's.
	SnapDump back;
	for (int attempt = 0; attempt < 40 && !(back.complete && std::fabs(back.server[0] - walked.server[0]) > 1);
	     attempt++) {
		usleep(250 * 1000);
		back = game.Dump();
	}
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(back.server[i], saved.server[i], 1.0f) << "axis " << i;
	}

	// The save folder emptied behind the game's back while the menu lists
	// the save: its Load finds no save and loads nothing. Opened again, the
	// menu lists no row and shows the no-saves picture, and Load does
	// nothing at all.
	const SnapDump moved = Hold(game, {"Down"}, 1000);
	ASSERT_TRUE(OpenTheLoadSaveMenu(game)) << game.Log();
	EXPECT_GT(FirstRowTextPixels(game.Shot()), 20);
	const fs::path saves = fs::path(game.process.Home()) / ".brem/vexl2/vexl/save";
	ASSERT_TRUE(fs::is_directory(saves));
	for (const fs::directory_entry &entry : fs::directory_iterator(saves)) {
		fs::remove_all(entry.path());
	}
	EXPECT_TRUE(ClickUntilPrinted(game, "loadsave", "load", "Savegame not found.\n")) << game.Log();

	game.Key("Escape");
	ASSERT_TRUE(ClickUntil(game, "main", "loadsave", ShowsTheLoadSaveMenu)) << game.Log();
	Screenshot noSaves;
	ASSERT_TRUE(noSaves.Load(std::string(VEXL_BINARY_DIR) + "/demo/vexl/textures/menu", "no_saved_games.tga"));
	const Screenshot empty = game.Shot();
	EXPECT_EQ(FirstRowTextPixels(empty), 0);
	EXPECT_GE(PointsShowing(empty, noSaves), 12);
	int x = 0, y = 0;
	ASSERT_TRUE(MenuButtonCentre("load", &x, &y, "loadsave"));
	const size_t before = game.Log().size();
	ASSERT_TRUE(game.Click(x, y));
	// Anything Load queued has run once a later key's command answers.
	ASSERT_EQ(game.ClientState(), 8) << game.Log();
	EXPECT_EQ(game.Log().find("Loading game", before), std::string::npos) << game.Log().substr(before);
	const SnapDump still = BackToTheGame(game);
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(still.server[i], moved.server[i], 1.0f) << "axis " << i;
	}
	EXPECT_TRUE(game.QuitFromTheConsole()) << game.Log();
	EXPECT_TRUE(NoSanitizerReport(game.Log())) << game.Log();
}

// Starts a dedicated server on the demo map on a free port, with the demo
// content's own settings (its room for players among them); false when it
// did not spawn the map.
bool StartServer(vexltest::EngineProcess &server, int *port)
{
	*port = FreeUdpPort();
	vexltest::EngineLaunch launch;
	launch.oneLog = true;
	launch.args = {"+set", "dedicated",    "1", "+set",  "net_ip", "127.0.0.1", "+set", "net_port",
	               std::to_string(*port), "+map", "demo"};
	return server.Start(launch, "e2eserver") && WaitForText(server, vexltest::kMapSpawned, 120000) &&
	       (*port = vexltest::BoundUdpPort(server.Log("out.txt"))) > 0;
}

// Asks `player` for its snapshot until one satisfies `done`. A player's
// client (not a developer's) that joins while its intro plays shows the
// main menu the intro ends with once the intro's waits are over, which on
// a loaded machine can be after the game began: its view, and with it the
// client game's snapshots, stays behind that menu until the menu's "Back
// to game" (popmenu 0), as a player would press it.
template <typename Done>
SnapDump DumpUntil(Player &player, Done done)
{
	SnapDump dump;
	for (int attempt = 0; attempt < 40; attempt++) {
		bool noSnapshot = false;
		dump = player.Dump(&noSnapshot);
		if (dump.complete && done(dump)) {
			return dump;
		}
		if (noSnapshot) {
			player.Command("popmenu 0; echo menugone", "menugone");
		}
		usleep(500 * 1000);
	}
	return dump;
}

// Where a point shows in a 640 x 480 view (fov_x 90) from an eye looking
// along +x: false when it is behind the eye.
bool ProjectAlongX(const float eye[3], const float point[3], int *x, int *y)
{
	const float forward = point[0] - eye[0], left = point[1] - eye[1], up = point[2] - eye[2];
	if (forward <= 1) {
		return false;
	}
	*x = (int)std::lround(320 - left / forward * 320);
	*y = (int)std::lround(240 - up / forward * 320);
	return true;
}

// The arguments of a client that joins the game at `address`, its name
// and developer mode (a developer's client drops to the console, a
// player's to the main menu).
std::vector<std::string> JoinArgs(const std::string &address, const char *name, const char *developer)
{
	return {"+set", "developer", developer, "+set", "net_ip", "127.0.0.1", "+set", "name", name,
	        "+set", "cl_timeout", "8", "+connect", address};
}

// The first player took slot 0 and the first start, the second slot 1 and
// the free start; each one's snapshot holds the other where the other
// reports itself.
void MeetAtTheTwoStarts(Player &first, Player &second, SnapDump *seenByFirst, SnapDump *seenBySecond)
{
	*seenBySecond = DumpUntil(second, [](const SnapDump &d) { return d.Find(0) != nullptr; });
	*seenByFirst = DumpUntil(first, [](const SnapDump &d) { return d.Find(1) != nullptr; });
	ASSERT_NE(seenBySecond->Find(0), nullptr) << second.Log();
	ASSERT_NE(seenByFirst->Find(1), nullptr) << first.Log();
	EXPECT_NEAR(seenBySecond->server[0], -224.0f, 1.0f);
	EXPECT_NEAR(seenBySecond->server[1], -64.0f, 1.0f);
	EXPECT_NEAR(seenByFirst->server[0], -128.0f, 1.0f);
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(seenBySecond->Find(0)->origin[i], seenByFirst->server[i], 1.0f) << "axis " << i;
		EXPECT_NEAR(seenByFirst->Find(1)->origin[i], seenBySecond->server[i], 1.0f) << "axis " << i;
	}
}

// The second looks along +x from its start, its eye 90 above its feet:
// the first's body (its middle 60 above the feet) shows where the view
// puts it, on the left, and nowhere on the right.
void SecondSeesTheFirstsBody(Player &second, const SnapDump &seenByFirst, const SnapDump &seenBySecond)
{
	const Screenshot view = second.Shot();
	ASSERT_EQ(view.width, 640) << second.Log();
	const float eye[3] = {seenBySecond.server[0], seenBySecond.server[1], seenBySecond.server[2] + 90};
	const float body[3] = {seenByFirst.server[0], seenByFirst.server[1], seenByFirst.server[2] + 60};
	int bx = 0, by = 0;
	ASSERT_TRUE(ProjectAlongX(eye, body, &bx, &by));
	EXPECT_TRUE(AnyNear(view, bx - 8, by - 8, bx + 8, by + 8, kBody, 12))
	    << "no body at " << bx << "," << by << ": " << Rgb(view, bx, by);
	EXPECT_FALSE(AnyNear(view, 400, 0, 640, 480, kBody, 12)) << "the body shows only where it stands";
}

// The second player quits from its console: its body leaves the first's
// snapshots.
void SecondQuitsAndLeaves(Player &first, Player &second)
{
	ASSERT_TRUE(second.QuitFromTheConsole()) << second.Log();
	const size_t afterQuit = first.Log().size();
	const SnapDump alone = DumpUntil(first, [](const SnapDump &d) { return d.Find(1) == nullptr; });
	EXPECT_TRUE(alone.complete && alone.Find(1) == nullptr) << first.Log().substr(afterQuit);
}

// Ends a client on SIGTERM after it flushed its log (it has no input).
void EndsCleanlyOnSigterm(Player &player)
{
	player.process.Signal(SIGTERM);
	ASSERT_TRUE(player.process.Wait(60000));
	EXPECT_EQ(player.process.Status(), 0);
	EXPECT_TRUE(NoSanitizerReport(player.Log())) << player.Log();
}

// Two players on a dedicated server on 127.0.0.1: the second joins at the
// other start; each one's snapshot holds the other where the other reports
// itself, and the second sees the first's body there. The second quits and
// its body leaves the first's snapshots; the server is killed and the first
// drops to the main menu after cl_timeout.
TEST(DemoPlay, TwoPlayersSeeEachOtherUntilOneQuitsAndTheServerDies)
{
	vexltest::EngineProcess server;
	int port = 0;
	ASSERT_TRUE(StartServer(server, &port)) << server.Log("out.txt");

	const std::string address = "127.0.0.1:" + std::to_string(port);
	Player first, second;
	ASSERT_TRUE(first.Start(JoinArgs(address, "First", "0"), "e2efirst")) << first.Log();
	ASSERT_TRUE(first.WaitUntilActive()) << first.Log();
	ASSERT_TRUE(second.Start(JoinArgs(address, "Second", "1"), "e2esecond")) << second.Log();
	ASSERT_TRUE(second.WaitUntilActive()) << second.Log();

	SnapDump seenByFirst, seenBySecond;
	ASSERT_NO_FATAL_FAILURE(MeetAtTheTwoStarts(first, second, &seenByFirst, &seenBySecond));
	ASSERT_NO_FATAL_FAILURE(SecondSeesTheFirstsBody(second, seenByFirst, seenBySecond));
	ASSERT_NO_FATAL_FAILURE(SecondQuitsAndLeaves(first, second));

	// The server dies without a word: the client gives up after cl_timeout
	// and shows the main menu.
	server.Kill();
	const size_t afterKill = first.Log().size();
	EXPECT_TRUE(first.WaitFrom(afterKill, "Server connection timed out.", 90000)) << first.Log().substr(afterKill);
	EXPECT_EQ(first.ClientState(), 1) << first.Log().substr(afterKill);
	EXPECT_TRUE(ShowsTheMainMenu(first.Shot())) << first.Log().substr(afterKill);
	EndsCleanlyOnSigterm(first);
}

// A listen game for two, at the demo content's settings: the first
// player's engine runs the server on the demo map and a second process
// joins it over UDP on 127.0.0.1. They see each other as on a dedicated
// server, and the second's quitting takes its
// body out of the host's snapshots.
TEST(DemoPlay, TwoPlayersInAListenGameSeeEachOtherUntilTheGuestQuits)
{
	Player host, guest;
	ASSERT_TRUE(host.Start({"+set", "developer", "0", "+set", "net_ip", "127.0.0.1", "+set", "name", "First",
	                        "+map", "demo"},
	                       "e2ehost"))
	    << host.Log();
	ASSERT_TRUE(host.WaitUntilActive()) << host.Log();
	// Its socket opened at start-up, on 27960 or the first free port after.
	const int port = vexltest::BoundUdpPort(host.Log());
	ASSERT_GT(port, 0) << host.Log();
	ASSERT_TRUE(guest.Start(JoinArgs("127.0.0.1:" + std::to_string(port), "Second", "1"), "e2eguest")) << guest.Log();
	ASSERT_TRUE(guest.WaitUntilActive()) << guest.Log();

	SnapDump seenByHost, seenByGuest;
	ASSERT_NO_FATAL_FAILURE(MeetAtTheTwoStarts(host, guest, &seenByHost, &seenByGuest));
	ASSERT_NO_FATAL_FAILURE(SecondSeesTheFirstsBody(guest, seenByHost, seenByGuest));
	ASSERT_NO_FATAL_FAILURE(SecondQuitsAndLeaves(host, guest));
	EndsCleanlyOnSigterm(host);
}

// "./run" without a display: a dedicated server on the demo map that
// answers on its standard input.
TEST(DemoPlay, WithoutADisplayTheDedicatedServerAnswersStatus)
{
	vexltest::EngineLaunch launch;
	launch.env = {{"DISPLAY", ""}};
	launch.args = {"+set", "dedicated", "1", "+map", "demo"};
	vexltest::EngineProcess server;
	launch.oneLog = true;
	ASSERT_TRUE(server.Start(launch, "e2enodisplay"));
	ASSERT_TRUE(WaitForText(server, vexltest::kMapSpawned, 120000)) << server.Log("out.txt");
	ASSERT_TRUE(server.Type("status\n"));
	EXPECT_TRUE(WaitForText(server, "map: demo\n", 30000)) << server.Log("out.txt");
	ASSERT_TRUE(server.Type("quit\n"));
	ASSERT_TRUE(server.Wait(60000));
	EXPECT_EQ(server.Status(), 0);
	EXPECT_TRUE(NoSanitizerReport(server.Log("out.txt")));
}

// A thousand random keys and clicks into the window of a running game,
// ESC left out (the menu's Quit would end the run): the engine keeps
// running and ends cleanly.
TEST(DemoPlay, AThousandRandomKeysAndClicksLeaveTheEngineRunning)
{
	Player game;
	ASSERT_TRUE(game.Start({"+set", "developer", "1", "+map", "demo"}, "e2erandom"));
	ASSERT_TRUE(game.WaitFrom(0, vexltest::kMapSpawned, 120000)) << game.Log();
	static const char *const keys[] = {"a", "b", "c", "d", "e", "q", "s", "w", "x", "z", "1", "2", "0",
	                                    "space", "Tab", "Return", "BackSpace", "grave", "Up", "Down", "Left",
	                                    "Right", "F1", "F5", "Delete", "Home", "Page_Up", "slash", "minus"};
	std::mt19937 random(73);
	std::string batch;
	for (int i = 1; i <= 1000; i++) {
		if (random() % 4 == 0) {
			batch += " mousemove --window " + game.window + " " + std::to_string(random() % 640) + " " +
			         std::to_string(random() % 480) + " click " + std::to_string(1 + random() % 3);
		} else {
			batch += std::string(" key --delay 5 ") + keys[random() % (sizeof(keys) / sizeof(keys[0]))];
		}
		if (i % 50 == 0) {
			ASSERT_TRUE(game.process.Running()) << game.Log();
			game.XDo(batch);
			batch.clear();
		}
	}
	ASSERT_TRUE(game.process.Running()) << game.Log();
	// Still answering: the console echoes a line.
	EXPECT_TRUE(game.Command("echo still here", "still here")) << game.Log();
	game.process.Signal(SIGTERM);
	ASSERT_TRUE(game.process.Wait(60000));
	EXPECT_EQ(game.process.Status(), 0);
	EXPECT_TRUE(NoSanitizerReport(game.Log())) << game.Log();
}

// The README's picture: the script writes a 640 x 480 PNG of the running
// demo, framed across the first room, that shows the demo's sights where
// that view puts them, each well inside the picture: the sky through the
// skylight (the sky box's pale green under the clouds, which no brick or
// floor has), the fire panel on the right and the lamp's grey post. Only
// what stands still is checked: the panel by its black ground, which no
// wall has (its flames come and go, and whole frames have none), and not
// the stalk, which sways and may turn a side away from every light. The
// regions lie inside each sight with room to spare. The engine's ten
// default ports are held meanwhile, as other games on the machine hold
// them: the script's engine takes a free port of its own.
TEST(DemoPlay, ThePictureScriptShowsTheDemosSights)
{
	const fs::path scratch = vexltest::MakeTempDir("e2epicture");
	ASSERT_FALSE(scratch.empty());
	const std::string png = (scratch / "demo.png").string();
	// Each default port is held here, or was already held by another
	// program, whose hold a test cannot keep: the port the script names
	// shows that it took none of them.
	std::vector<int> held;
	for (int port = PORT_SERVER; port < PORT_SERVER + 10; port++) {
		const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		addr.sin_port = htons((uint16_t)port);
		ASSERT_GE(s, 0);
		if (bind(s, (sockaddr *)&addr, sizeof(addr)) == 0) {
			held.push_back(s);
		} else {
			ASSERT_EQ(errno, EADDRINUSE) << port;
			close(s);
		}
	}
	const vexltest::CommandResult made = vexltest::RunCommand(
	    vexltest::ShellQuote(VEXL_PYTHON) + " " + vexltest::ShellQuote(std::string(VEXL_SOURCE_DIR) + "/tools/demo_picture.py") +
	    " --binary " + vexltest::ShellQuote(std::string(VEXL_BINARY_DIR) + "/vexl2") + " --out " + vexltest::ShellQuote(png) +
	    " 2>&1");
	for (const int s : held) {
		close(s);
	}
	EXPECT_EQ(made.status, 0) << made.output;
	const size_t named = made.output.find("the engine's UDP port is ");
	ASSERT_NE(named, std::string::npos) << made.output;
	const int port = atoi(made.output.c_str() + named + strlen("the engine's UDP port is "));
	EXPECT_TRUE(port > 0 && (port < PORT_SERVER || port >= PORT_SERVER + 10)) << port;

	// Each sight: a region (x0, y0, x1, y1) and a test of a pixel's colour;
	// the script prints the picture's size and how many pixels pass each.
	const std::string script =
	    "import sys\n"
	    "from PIL import Image\n"
	    "p = Image.open(sys.argv[1]).convert('RGB')\n"
	    "sights = [((30, 75, 130, 120), lambda r, g, b: g > r + 40 and g > 180),\n"
	    "          ((505, 260, 550, 375), lambda r, g, b: max(r, g, b) < 30),\n"
	    "          ((175, 315, 205, 385), lambda r, g, b: min(r, g, b) > 140 and max(r, g, b) - min(r, g, b) < 25)]\n"
	    "print(*p.size, *[sum(ok(*p.getpixel((x, y))) for x in range(x0, min(x1, p.size[0]))\n"
	    "                     for y in range(y0, min(y1, p.size[1]))) for (x0, y0, x1, y1), ok in sights])\n";
	const vexltest::CommandResult seen = vexltest::RunCommand(vexltest::ShellQuote(VEXL_PYTHON) + " -c " +
	                                                          vexltest::ShellQuote(script) + " " +
	                                                          vexltest::ShellQuote(png) + " 2>&1");
	int width = 0, height = 0;
	std::array<int, 3> pixels{};
	ASSERT_EQ(sscanf(seen.output.c_str(), "%d %d %d %d %d", &width, &height, &pixels[0], &pixels[1], &pixels[2]), 5)
	    << seen.output;
	EXPECT_EQ(width, 640);
	EXPECT_EQ(height, 480);
	// Pixels of each sight the picture must hold: the static ones hold
	// about ten times as many in the pictures made.
	const struct {
		const char *name;
		int least;
	} sights[] = {{"the sky", 300}, {"the fire panel's ground", 1000}, {"the lamp", 40}};
	for (size_t i = 0; i < pixels.size(); i++) {
		EXPECT_GE(pixels[i], sights[i].least) << sights[i].name << " is not in the picture";
	}
	fs::remove_all(scratch);
}

}  // namespace
