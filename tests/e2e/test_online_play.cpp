// Players walking with the engine's own client on a dedicated server and in
// a listen game, over UDP on 127.0.0.1: the server runs every command they
// send as it was timed, from the first ones after they enter the world,
// through the client's corrections of its clock, to the commands after the
// client or the server stalled for a moment, and through a relay that
// holds, drops and delays packets as a home link does. Timing at entry
// matters, so each player joins several times. A player whose server
// ends its connection (a kick, the server's quit or stop signal) is told
// at once why, at every step of its join, and has the main menu.
//
// VEXL_ONLINE_FULL=1 makes the long run: ten joins of 30 s walking and
// five stops of each length.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support_engine.h"
#include "support_relay.h"
#include "support_udp.h"
#include "tests/client/support_process.h"

namespace {

struct Schedule {
	int joins;
	int walkMs;        // after entering, before the stops
	int stopsOfEach;   // stops of each length, taken in turn
	int afterStopMs;   // walking after each stop
};

Schedule TheSchedule()
{
	const char *full = getenv("VEXL_ONLINE_FULL");
	if (full && atoi(full)) {
		return {10, 30000, 5, 1000};
	}
	return {3, 3000, 1, 1000};
}

// How far a player's movement time may stray from the real time over a
// walk: what it hears of its moves comes with the snapshots.
constexpr int kMovementLeewayMs = 1000;

// Stops of the client's whole process: no frame, no command, no packet
// read, as when the player's machine hangs for a moment.
constexpr int kStopMs[] = {300, 1500};

// What every line the server writes of a user command it held, refused
// or dropped has.
const char kHeld[] = "user command";

bool NoSanitizerReport(const std::string &log)
{
	return log.find("AddressSanitizer") == std::string::npos && log.find("runtime error:") == std::string::npos &&
	       log.find("LeakSanitizer") == std::string::npos;
}

void Sleep(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits until `done` says so, looking every 100 ms.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
	for (int waited = 0; waited <= timeoutMs; waited += 100) {
		if (done()) {
			return true;
		}
		Sleep(100);
	}
	return false;
}

// Waits until the log holds `text` after `from` (an offset into the log).
bool WaitForLine(const std::function<std::string()> &log, size_t from, const std::string &text, int timeoutMs)
{
	return WaitUntil([&] { return log().find(text, from) != std::string::npos; }, timeoutMs);
}

// The player's movement time as its client last heard it: the command time
// of the last player state that "cl_shownet -2" printed; -1 before any.
int MovementTime(const std::string &log)
{
	const char field[] = "commandTime:";
	const size_t at = log.rfind(field);
	return at == std::string::npos ? -1 : atoi(log.c_str() + at + strlen(field));
}

// The longest run of snapshots in `log` (a stretch of "cl_shownet -2"
// output) whose player state brings no later command time: how long the
// player stood still as its client saw it, counted in the server's frames.
// A snapshot not delta-coded repeats the command time unchanged.
int LongestStandStill(const std::string &log)
{
	const char field[] = "commandTime:";
	int longest = 0, run = 0, last = -1;
	for (size_t at = log.find("playerstate"); at != std::string::npos; at = log.find("playerstate", at + 1)) {
		const size_t end = log.find('\n', at);
		const size_t time = log.find(field, at);
		if (time != std::string::npos && time < end && atoi(log.c_str() + time + strlen(field)) > last) {
			last = atoi(log.c_str() + time + strlen(field));
			run = 0;
		} else {
			longest = std::max(longest, ++run);
		}
	}
	return longest;
}

// A game window on the X server that is not `besides`; empty when none
// opens within two minutes. The pointer is moved to its top right corner,
// where no menu button lies that a typed line could press.
std::string GameWindowBesides(const std::string &besides)
{
	for (int waited = 0; waited < 120000; waited += 100) {
		std::istringstream ids(
		    vexltest::RunCommand("xdotool search --name 'Night Orchard: VEXL2' 2>/dev/null").output);
		for (std::string id; std::getline(ids, id);) {
			if (!id.empty() && id != besides) {
				std::system(("xdotool mousemove --window " + id + " 630 10 >/dev/null 2>&1").c_str());
				return id;
			}
		}
		Sleep(100);
	}
	return "";
}

// A frame a walker timed ("com_speeds 1": "frame:<n> all:<ms> ..."): where
// its line is in the log, and how long it took.
struct Frame {
	size_t at;
	int ms;
};

// A stop of the test's: where the walker's log stood while it lasted, and
// how long it was.
struct Stopped {
	size_t at;
	int ms;
};

// The frames whose lines are in `log` from `from` on. A frame that one of
// `stops` stretched (the first to end after the log's place at the stop)
// is counted without the stop's length: a stop's lateness is not the
// client's.
std::vector<Frame> Frames(const std::string &log, size_t from, const std::vector<Stopped> &stops)
{
	std::vector<Frame> frames;
	auto stop = stops.begin();
	for (size_t at = log.find(" all:"); at != std::string::npos; at = log.find(" all:", at + 1)) {
		int ms = atoi(log.c_str() + at + strlen(" all:"));
		for (; stop != stops.end() && stop->at <= at; ++stop) {
			ms -= stop->ms;
		}
		if (at >= from) {
			frames.push_back({at, std::max(ms, 0)});
		}
	}
	return frames;
}

// The engine's client, walking forward and turning from the moment it has
// a player: the buttons are held from the start, as a typed "+forward". It
// prints what it hears of its player and how long each frame took.
class Walker {
public:
	vexltest::EngineProcess process;
	std::string name;
	std::vector<Stopped> stops;

	bool Join(const std::string &address, const std::string &who, const std::vector<std::string> &more = {})
	{
		name = who;
		vexltest::EngineLaunch launch = WindowedLaunch();
		if (launch.env.empty()) {
			return false;
		}
		launch.oneLog = true;
		launch.files = {{".brem/vexl2/vexl/walk.cfg", "+forward\n+left\n"}};
		launch.args = {"+set", "r_fullscreen", "0",  "+set",    "net_ip", "127.0.0.1", "+set", "name",
		               who,    "+exec",        "walk.cfg", "+set",     "cl_shownet",
		               "-2",   "+set",         "com_speeds", "1",      "+connect", address};
		launch.args.insert(launch.args.end(), more.begin(), more.end());
		return process.Start(launch, "e2ewalker");
	}

	std::string Log() const { return process.Log("out.txt"); }

	// Waits until the client has heard of its first moves.
	bool WaitUntilMoving() const
	{
		return WaitUntil([&] { return MovementTime(Log()) > 0; }, 60000);
	}

	// The client stalls for `ms` and runs on. Where its log stands is read
	// while it is stopped, so that no frame it ends after the read can pass
	// for the one the stop is in.
	void Stop(int ms)
	{
		const auto stopped = std::chrono::steady_clock::now();
		process.Signal(SIGSTOP);
		Sleep(ms);
		const size_t at = Log().size();
		stops.push_back({at, (int)std::chrono::duration_cast<std::chrono::milliseconds>(
		                         std::chrono::steady_clock::now() - stopped)
		                         .count()});
		process.Signal(SIGCONT);
	}

	// The longest frame it timed from `from` on (an offset into its log),
	// 0 when none.
	int LongestFrame(size_t from) const
	{
		int longest = 0;
		for (const Frame &frame : Frames(Log(), from, stops)) {
			longest = std::max(longest, frame.ms);
		}
		return longest;
	}

	// How long the frame took that timed its command of `time`; 0 when its
	// log does not show that frame. A client sends the command its last
	// frame timed before it times the next one: the command before the one
	// of `time` went out early in the frame that timed it, and the first
	// snapshot to show that command's time ("commandTime:") is read at the
	// start of the next frame, after the timing frame's line. A frame long
	// enough to leave a command behind the window spans many of the
	// server's 50 ms between snapshots, so that snapshot is there while
	// snapshots come; while a link holds them or the server stops, the
	// frame found may be a neighbour of the one that timed the command.
	int FrameThatTimed(long long time) const
	{
		const std::string log = Log();
		const std::vector<Frame> frames = Frames(log, 0, stops);
		const char field[] = "commandTime:";
		long long before = -1;  // the latest command time shown below `time`
		int timing = 0;
		auto frame = frames.begin();
		for (size_t at = log.find(field); at != std::string::npos; at = log.find(field, at + 1)) {
			const long long shown = atoll(log.c_str() + at + strlen(field));
			if (shown >= time) {
				break;
			}
			while (frame != frames.end() && frame->at < at) {
				++frame;
			}
			if (shown > before) {
				before = shown;
				timing = frame == frames.begin() ? 0 : std::prev(frame)->ms;
			}
		}
		return timing;
	}

	// Quits the way a window's close does; the server sees it leave.
	bool Leave()
	{
		process.Signal(SIGTERM);
		return process.Wait(60000) && process.Status() == 0;
	}

	// Its window, once FindWindow found it, for keys typed as a player
	// types them.
	std::string window;

	bool FindWindow(const std::string &besides = "")
	{
		window = GameWindowBesides(besides);
		return !window.empty();
	}
	bool Key(const char *key) const { return XDoInWindow(window, std::string("key ") + key); }
	bool TypeLine(const std::string &line) const
	{
		return XDoInWindow(window, "type --delay 30 '" + line + "'") && Key("Return");
	}

	// "screenshot <name>" typed into the console, which the console key
	// opens first; then its file, once written.
	Screenshot Shot(const std::string &name)
	{
		Screenshot shot;
		Key("grave");
		if (!AskConsole(*this, "screenshot " + name + "; echo took" + name, "took" + name)) {
			return shot;
		}
		WaitUntil([&] { return shot.Load(process.Home(), name + ".tga"); }, 10000);
		Sleep(200);  // the engine may still be writing it
		shot.Load(process.Home(), name + ".tga");
		return shot;
	}
};

// The lines of the server's log from `from` on that report held user
// commands. A client times a command in the frame before the one that
// sends it, so after a frame longer than the window's back edge that
// command is rightly held behind, by less than that frame: such a line of
// one of `walkers` is left out when the walker's frame that timed the
// command took at least the part held. A software renderer on a loaded
// machine was seen to take 5 s over a frame.
std::string HoldsFrom(const std::string &log, size_t from, const std::vector<const Walker *> &walkers = {})
{
	std::string out;
	for (size_t at = log.find(kHeld, from); at != std::string::npos; at = log.find(kHeld, at)) {
		const size_t begin = log.rfind('\n', at) + 1;
		const size_t end = log.find('\n', at);
		const std::string line = log.substr(begin, end - begin);
		const std::string player = line.substr(0, line.find(": "));
		const auto walker =
		    std::find_if(walkers.begin(), walkers.end(), [&](const Walker *w) { return w->name == player; });
		long long time = 0;
		int to = 0;
		const bool ownFrame = walker != walkers.end() && line.find("behind") != std::string::npos &&
		                      sscanf(log.c_str() + at, "user command time %lld held to %d", &time, &to) == 2 &&
		                      to - time <= (*walker)->FrameThatTimed(time);
		if (!ownFrame) {
			out += line + "\n";
		}
		if (end == std::string::npos) {
			break;
		}
		at = end;
	}
	return out;
}

// Movement time against real time from one moment of a walk to another.
// The log says what the client heard at its last frame, and a frame can be
// long: each end is the freshest of a second of looks, the one where the
// movement time is furthest ahead of the real time.
class Stretch {
public:
	explicit Stretch(const Walker &walker) : walker_(walker), start_(Lead()) {}

	// How far the player's movement time fell behind the real time
	// (negative: ran ahead).
	int Lag() const { return start_ - Lead(); }

private:
	using Clock = std::chrono::steady_clock;
	const Walker &walker_;
	const Clock::time_point origin_ = Clock::now();
	const int start_;

	int Lead() const
	{
		int lead = INT_MIN;
		for (int look = 0; look < 20; look++) {
			const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin_).count();
			lead = std::max(lead, MovementTime(walker_.Log()) - (int)real);
			Sleep(50);
		}
		return lead;
	}
};

// The walker quits; the server, whose log `log` reads, sees it leave, and
// the walker reported no fault.
void Leave(const std::function<std::string()> &log, Walker &walker)
{
	const size_t before = log().size();
	EXPECT_TRUE(walker.Leave()) << walker.Log();
	EXPECT_TRUE(WaitForLine(log, before, walker.name + " disconnected", 30000)) << log().substr(before);
	EXPECT_TRUE(NoSanitizerReport(walker.Log())) << walker.Log();
}

// Joins `walkers` to the server at `address` together, lets them walk,
// stops each of them in turn, and has them leave; the server's log, read
// through `log`, then holds no refused command.
void WalkTogether(const std::function<std::string()> &log, const std::string &address, std::vector<Walker> &walkers,
                  const std::vector<std::string> &names, const Schedule &schedule)
{
	const size_t from = log().size();
	for (size_t i = 0; i < walkers.size(); i++) {
		const size_t before = log().size();
		ASSERT_TRUE(walkers[i].Join(address, names[i]));
		ASSERT_TRUE(WaitForLine(log, before, "Going from CS_PRIMED to CS_ACTIVE for " + names[i], 120000))
		    << walkers[i].Log();
	}
	Sleep(schedule.walkMs);
	for (int round = 0; round < schedule.stopsOfEach; round++) {
		for (const int ms : kStopMs) {
			for (Walker &walker : walkers) {
				walker.Stop(ms);
				Sleep(schedule.afterStopMs);
			}
		}
	}
	std::vector<const Walker *> left;
	for (Walker &walker : walkers) {
		Leave(log, walker);
		left.push_back(&walker);
	}
	EXPECT_EQ(HoldsFrom(log(), from, left), "");
}

// A dedicated server on the demo map that reports held commands; `port`
// is where it listens.
void StartDedicated(vexltest::EngineProcess &server, int *port)
{
	vexltest::EngineLaunch launch;
	launch.oneLog = true;
	launch.args = {"+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1", "+set", "developer", "1", "+map", "demo"};
	ASSERT_TRUE(server.Start(launch, "e2eonline"));
	ASSERT_TRUE(WaitForText(server, vexltest::kMapSpawned, 120000)) << server.Log("out.txt");
	*port = vexltest::BoundUdpPort(server.Log("out.txt"));
	ASSERT_GT(*port, 0) << server.Log("out.txt");
}

void QuitDedicated(vexltest::EngineProcess &server)
{
	server.Type("quit\n");
	EXPECT_TRUE(server.Wait(60000));
	EXPECT_TRUE(NoSanitizerReport(server.Log("out.txt"))) << server.Log("out.txt");
}

// `walker`, as "Walker", joins the server at `address` (with `more`
// start-up arguments) and is in its world.
void Enter(vexltest::EngineProcess &server, Walker &walker, const std::string &address,
           const std::vector<std::string> &more = {})
{
	const size_t from = server.Log("out.txt").size();
	ASSERT_TRUE(walker.Join(address, "Walker", more));
	ASSERT_TRUE(WaitForLine([&] { return server.Log("out.txt"); }, from,
	                        "Going from CS_PRIMED to CS_ACTIVE for Walker", 120000))
	    << walker.Log();
}

// One walker joins the server at `address` and walks until it moves
// steadily (its first frames of the world are long); its movement time is
// then taken as it goes through what `trouble` does to its link or its
// server, and for two seconds after. The server holds none of its commands,
// and, unless the trouble loses packets, its movement time keeps up with
// the real time, give or take the walker's longest frame.
void WalkThrough(vexltest::EngineProcess &server, const std::string &address, const std::function<void()> &trouble,
                 bool losesPackets)
{
	const size_t from = server.Log("out.txt").size();
	Walker walker;
	ASSERT_NO_FATAL_FAILURE(Enter(server, walker, address));
	ASSERT_TRUE(walker.WaitUntilMoving()) << walker.Log();
	const int first = MovementTime(walker.Log());
	ASSERT_TRUE(WaitUntil([&] { return MovementTime(walker.Log()) > first + 2000; }, 60000)) << walker.Log();
	const size_t frames = walker.Log().size();
	const Stretch stretch(walker);
	trouble();
	Sleep(1000);
	const int lag = stretch.Lag();
	const int longest = walker.LongestFrame(frames);
	printf("movement time %d ms behind the real time; longest frame %d ms\n", lag, longest);
	if (!losesPackets) {
		EXPECT_LE(std::abs(lag), kMovementLeewayMs + longest);
	}
	Leave([&] { return server.Log("out.txt"); }, walker);
	EXPECT_EQ(HoldsFrom(server.Log("out.txt"), from, {&walker}), "");
}

class OnlineLink : public testing::TestWithParam<const char *> {};

// A home link, for 40 s: stalled (held, then all at once) or lost for 2 s
// of every 10, or each packet late by 100-300 ms.
TEST_P(OnlineLink, APlayerThroughABadLinkHasNoCommandHeld)
{
	const std::string mode = GetParam();
	vexltest::EngineProcess server;
	int port = 0;
	ASSERT_NO_FATAL_FAILURE(StartDedicated(server, &port));
	LinkRelay relay;
	ASSERT_TRUE(relay.Start(port, mode, 40));
	std::string said;
	ASSERT_NO_FATAL_FAILURE(WalkThrough(
	    server, "127.0.0.1:" + std::to_string(relay.port), [&] { said = relay.SpoilAWhile(); }, mode == "drop"));
	int held = 0, dropped = 0, delayed = 0;
	const size_t stats = said.find("stats ");
	ASSERT_NE(stats, std::string::npos) << said;
	ASSERT_EQ(sscanf(said.c_str() + stats, "stats %d %d %d", &held, &dropped, &delayed), 3) << said;
	EXPECT_GT(held + dropped + delayed, 100) << said;
	QuitDedicated(server);
}

INSTANTIATE_TEST_SUITE_P(Modes, OnlineLink, testing::Values("hold", "drop", "delay"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// The server stops for 1.5 s five times while the player walks.
TEST(OnlinePlay, APlayerThroughServerStallsHasNoCommandHeld)
{
	vexltest::EngineProcess server;
	int port = 0;
	ASSERT_NO_FATAL_FAILURE(StartDedicated(server, &port));
	ASSERT_NO_FATAL_FAILURE(WalkThrough(
	    server, "127.0.0.1:" + std::to_string(port),
	    [&] {
		    for (int stall = 0; stall < 5; stall++) {
			    server.Signal(SIGSTOP);
			    Sleep(1500);
			    server.Signal(SIGCONT);
			    Sleep(1500);
		    }
	    },
	    false));
	QuitDedicated(server);
}

// Saved games are for a game of one's own: a guest that asks for one that
// is not there is told so and plays on.
TEST(OnlinePlay, AGuestsLoadgameOfNoSaveLeavesItInTheGame)
{
	vexltest::EngineProcess server;
	int port = 0;
	ASSERT_NO_FATAL_FAILURE(StartDedicated(server, &port));
	const size_t from = server.Log("out.txt").size();
	Walker walker;
	// Asked as soon as it is in the game.
	ASSERT_NO_FATAL_FAILURE(
	    Enter(server, walker, "127.0.0.1:" + std::to_string(port), {"+set", "activeAction", "loadgame nosuch"}));
	ASSERT_TRUE(WaitForLine([&] { return walker.Log(); }, 0, "Savegame not found.", 60000)) << walker.Log();
	const int after = MovementTime(walker.Log());
	EXPECT_TRUE(WaitUntil([&] { return MovementTime(walker.Log()) > after + 1000; }, 60000)) << walker.Log();
	EXPECT_EQ(server.Log("out.txt").find("Walker disconnected", from), std::string::npos)
	    << server.Log("out.txt").substr(from);
	// Nor did it start a game of its own to look for the save.
	const std::string said = walker.Log().substr(walker.Log().find("Loading game...nosuch"));
	EXPECT_EQ(said.find("Game Initialization"), std::string::npos) << said;
	Leave([&] { return server.Log("out.txt"); }, walker);
	QuitDedicated(server);
}

TEST(OnlinePlay, APlayerWalkingOnADedicatedServerHasNoCommandHeld)
{
	vexltest::EngineProcess server;
	int port = 0;
	ASSERT_NO_FATAL_FAILURE(StartDedicated(server, &port));
	const auto log = [&] { return server.Log("out.txt"); };

	const Schedule schedule = TheSchedule();
	for (int join = 0; join < schedule.joins; join++) {
		std::vector<Walker> walkers(1);
		ASSERT_NO_FATAL_FAILURE(WalkTogether(log, "127.0.0.1:" + std::to_string(port), walkers, {"Walker"}, schedule))
		    << "join " << join;
		if (HasFailure()) {
			break;
		}
	}
	QuitDedicated(server);
}

// A listen game whose host player is in its world and that reports held
// commands; `port` is where it listens.
void StartListen(vexltest::EngineProcess &host, int *port)
{
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server";
	launch.oneLog = true;
	launch.args = {"+set", "r_fullscreen", "0", "+set", "net_ip", "127.0.0.1", "+set", "developer", "1", "+map", "demo"};
	ASSERT_TRUE(host.Start(launch, "e2elisten"));
	ASSERT_TRUE(WaitForText(host, "Going from CS_PRIMED to CS_ACTIVE", 120000)) << host.Log("out.txt");
	*port = vexltest::BoundUdpPort(host.Log("out.txt"));
	ASSERT_GT(*port, 0) << host.Log("out.txt");
}

void QuitListen(vexltest::EngineProcess &host)
{
	host.Signal(SIGTERM);
	EXPECT_TRUE(host.Wait(60000));
	EXPECT_EQ(host.Status(), 0);
	EXPECT_TRUE(NoSanitizerReport(host.Log("out.txt"))) << host.Log("out.txt");
}

// The host's machine hangs while a guest walks: the game simulates at most
// 200 ms of that frame, while the guest's clock ran on. The guest walks on
// with the game's clock as soon as the host is back, and neither the guest's
// commands nor the host's own are held.
TEST(OnlinePlay, AGuestWalksOnThroughItsListenHostsStops)
{
	vexltest::EngineProcess host;
	int port = 0;
	ASSERT_NO_FATAL_FAILURE(StartListen(host, &port));
	const size_t from = host.Log("out.txt").size();
	Walker guest;
	ASSERT_NO_FATAL_FAILURE(Enter(host, guest, "127.0.0.1:" + std::to_string(port)));
	ASSERT_TRUE(guest.WaitUntilMoving()) << guest.Log();
	Sleep(1000);
	// Snapshots come every 50 ms: a few frames of standing are a loaded
	// machine's; a stand-still as long as the stop is the fault.
	constexpr int kMostSnapshotsStanding = 10;
	// Two seconds of snapshots after each stop.
	constexpr int kSnapshotsAfter = 40;
	const auto snapshots = [](const std::string &log) {
		int count = 0;
		for (size_t at = log.find("playerstate"); at != std::string::npos; at = log.find("playerstate", at + 1)) {
			count++;
		}
		return count;
	};
	for (const int ms : {1500, 3000}) {
		const size_t stopped = guest.Log().size();
		host.Signal(SIGSTOP);
		Sleep(ms);
		host.Signal(SIGCONT);
		EXPECT_TRUE(WaitUntil([&] { return snapshots(guest.Log().substr(stopped)) >= kSnapshotsAfter; }, 60000));
		const std::string after = guest.Log().substr(stopped);
		const size_t first = after.find("commandTime:");
		ASSERT_NE(first, std::string::npos) << after;
		const int back = atoi(after.c_str() + first + strlen("commandTime:"));
		printf("after a stop of %d ms: moved %d ms in %d snapshots, standing for %d at most\n", ms,
		       MovementTime(after) - back, snapshots(after), LongestStandStill(after));
		EXPECT_GT(MovementTime(after) - back, 1000) << "after a stop of " << ms << " ms";
		EXPECT_LE(LongestStandStill(after), kMostSnapshotsStanding) << "after a stop of " << ms << " ms";
	}
	Leave([&] { return host.Log("out.txt"); }, guest);
	EXPECT_EQ(HoldsFrom(host.Log("out.txt"), from, {&guest}), "") << host.Log("out.txt").substr(from);
	QuitListen(host);
}

TEST(OnlinePlay, TwoPlayersJoinedToAListenGameHaveNoCommandHeld)
{
	vexltest::EngineProcess host;
	int port = 0;
	ASSERT_NO_FATAL_FAILURE(StartListen(host, &port));
	const auto log = [&] { return host.Log("out.txt"); };

	Schedule schedule = TheSchedule();
	schedule.joins = (schedule.joins + 1) / 2;
	for (int join = 0; join < schedule.joins; join++) {
		std::vector<Walker> walkers(2);
		ASSERT_NO_FATAL_FAILURE(
		    WalkTogether(log, "127.0.0.1:" + std::to_string(port), walkers, {"Guest1", "Guest2"}, schedule))
		    << "join " << join;
		if (HasFailure()) {
			break;
		}
	}
	QuitListen(host);
}

// A server stopped by a signal tells its players it quit, as "quit" on its
// console does, instead of leaving them to their time-out; it ends with the
// signal's own status (a hangup's and a quit signal's are the stack-trace
// handler's).
struct StopSignal {
	int sig;
	int status;
	const char *name;
};

void PrintTo(const StopSignal &stop, std::ostream *out)
{
	*out << stop.name;
}

class SignalledServer : public testing::TestWithParam<StopSignal> {};

TEST_P(SignalledServer, TellsItsPlayersItQuit)
{
	vexltest::EngineProcess server;
	int port = 0;
	ASSERT_NO_FATAL_FAILURE(StartDedicated(server, &port));
	Walker walker;
	ASSERT_NO_FATAL_FAILURE(Enter(server, walker, "127.0.0.1:" + std::to_string(port)));
	ASSERT_TRUE(walker.WaitUntilMoving()) << walker.Log();
	const size_t before = walker.Log().size();
	server.Signal(GetParam().sig);
	EXPECT_TRUE(server.Wait(60000));
	EXPECT_EQ(server.Status(), GetParam().status) << server.Log("out.txt");
	EXPECT_TRUE(NoSanitizerReport(server.Log("out.txt"))) << server.Log("out.txt");
	// Far short of the client's time-out of two minutes.
	EXPECT_TRUE(WaitForLine([&] { return walker.Log(); }, before, "Server quit", 20000)) << walker.Log().substr(before);
	EXPECT_TRUE(walker.Leave()) << walker.Log();
	EXPECT_TRUE(NoSanitizerReport(walker.Log())) << walker.Log();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledServer,
                         testing::Values(StopSignal{SIGTERM, 0, "TERM"}, StopSignal{SIGINT, 0, "INT"},
                                         StopSignal{SIGHUP, SIGHUP, "HUP"}, StopSignal{SIGQUIT, SIGQUIT, "QUIT"}),
                         [](const testing::TestParamInfo<StopSignal> &info) { return std::string(info.param.name); });

// A link from the client to the server that passes the client's
// connectionless packets and only as many of its sequenced ones as the test
// lets through: the server hears no more of the player than that, and the
// player stays at the step of its join where the server last heard it
// (connected: none; its game state asked for: one). The server's packets
// pass, its sequenced ones until the test loses them.
class JoinGate {
public:
	int port = 0;
	std::atomic<int> sequencedToPass{-1};  // -1: all
	std::atomic<int> sequencedHeld{0};     // not passed
	std::atomic<bool> serverSequencedLost{false};

	~JoinGate()
	{
		stop_ = true;
		if (thread_.joinable()) {
			thread_.join();
		}
		for (int fd : {front_, back_}) {
			if (fd >= 0) {
				close(fd);
			}
		}
	}

	// Takes its ports; what arrives waits there until Forward.
	bool Open(int serverPort)
	{
		front_ = Bound(&port);
		int backPort = 0;
		back_ = Bound(&backPort);
		server_.sin_family = AF_INET;
		server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		server_.sin_port = htons((uint16_t)serverPort);
		return front_ >= 0 && back_ >= 0;
	}

	// Forwards from now on, on a thread of its own: started after the
	// client, since a child forked beside a running thread may find a lock
	// of that thread's taken for good before its exec.
	void Forward()
	{
		thread_ = std::thread([this] { Run(); });
	}

private:
	int front_ = -1, back_ = -1;
	sockaddr_in server_{}, client_{};
	bool haveClient_ = false;
	std::atomic<bool> stop_{false};
	std::thread thread_;

	static int Bound(int *boundPort)
	{
		const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(addr);
		if (fd < 0 || bind(fd, (sockaddr *)&addr, sizeof(addr)) != 0 ||
		    getsockname(fd, (sockaddr *)&addr, &len) != 0) {
			return -1;
		}
		*boundPort = ntohs(addr.sin_port);
		return fd;
	}

	bool Passes(const char *data, ssize_t length)
	{
		if (length >= 4 && !memcmp(data, "\xff\xff\xff\xff", 4)) {
			return true;
		}
		int left = sequencedToPass;
		while (left > 0 && !sequencedToPass.compare_exchange_weak(left, left - 1)) {
		}
		if (left != 0) {
			return true;
		}
		sequencedHeld++;
		return false;
	}

	void Run()
	{
		char data[2048];
		while (!stop_) {
			pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
			if (poll(fds, 2, 20) <= 0) {
				continue;
			}
			if (fds[0].revents & POLLIN) {
				sockaddr_in from{};
				socklen_t len = sizeof(from);
				const ssize_t got = recvfrom(front_, data, sizeof(data), 0, (sockaddr *)&from, &len);
				if (got > 0) {
					client_ = from;
					haveClient_ = true;
					if (Passes(data, got)) {
						sendto(back_, data, (size_t)got, 0, (sockaddr *)&server_, sizeof(server_));
					}
				}
			}
			if (fds[1].revents & POLLIN) {
				const ssize_t got = recv(back_, data, sizeof(data), 0);
				const bool lost = serverSequencedLost && got >= 4 && memcmp(data, "\xff\xff\xff\xff", 4);
				if (got > 0 && haveClient_ && !lost) {
					sendto(front_, data, (size_t)got, 0, (sockaddr *)&client_, sizeof(client_));
				}
			}
		}
	}
};

// main.urc's fill (bgfill 0.1 0.2 0.4); its "Back to game" button covers
// (300, 168) when it is offered.
constexpr int kMenuFill[3] = {26, 51, 102};

bool ShowsTheMenuFill(const Screenshot &shot, int x, int y)
{
	const std::array<int, 3> seen = shot.At(x, y);
	for (int c = 0; c < 3; c++) {
		if (std::abs(seen[c] - kMenuFill[c]) > 2) {
			return false;
		}
	}
	return true;
}

// How the server ends a player's connection, and where the player's join
// stands then.
enum class Ending { Kick, Quit, Signal };
enum class Step { Connected, Primed, Active };

struct EndedJoin {
	const char *name;
	Ending ending;
	Step step;
	bool listen;  // a listen host (kicks through its remote console)
	// The link loses every sequenced packet from the server from the end
	// on: the player has only the server's "disconnect" answers to its
	// packets once its slot is free again, and no reason.
	bool losesTheEnd;
};

void PrintTo(const EndedJoin &c, std::ostream *out)
{
	*out << c.name;
}

// Far below the client's time-out of two minutes, which was all that ever
// told these players.
constexpr int kToldWithinMs = 10000;

class EndedPlayer : public testing::TestWithParam<EndedJoin> {};

// The player learns at once that its connection ended, with the server's
// reason, and has the main menu to go on from (with no way back to the
// game that has gone), whatever step of its join it was at. A player that
// never hears its kick learns of it within seconds all the same, from the
// server's answers to its packets.
TEST_P(EndedPlayer, IsToldWhyAtOnceAndHasTheMainMenu)
{
	const EndedJoin &c = GetParam();
	vexltest::EngineProcess server;
	int port = 0;
	std::string hostWindow;
	if (c.listen) {
		vexltest::EngineLaunch launch = WindowedLaunch();
		ASSERT_FALSE(launch.env.empty()) << "no X server";
		launch.oneLog = true;
		launch.args = {"+set", "r_fullscreen", "0", "+set", "net_ip",        "127.0.0.1", "+set", "developer",
		               "1",    "+set",         "rconPassword", "gate", "+map", "demo"};
		ASSERT_TRUE(server.Start(launch, "e2elisten"));
		ASSERT_TRUE(WaitForText(server, "Going from CS_PRIMED to CS_ACTIVE", 120000)) << server.Log("out.txt");
		port = vexltest::BoundUdpPort(server.Log("out.txt"));
		ASSERT_GT(port, 0) << server.Log("out.txt");
		hostWindow = GameWindowBesides("");
		ASSERT_FALSE(hostWindow.empty());
	} else {
		ASSERT_NO_FATAL_FAILURE(StartDedicated(server, &port));
	}
	const auto log = [&] { return server.Log("out.txt"); };

	JoinGate gate;
	ASSERT_TRUE(gate.Open(port));
	gate.sequencedToPass = c.step == Step::Connected ? 0 : c.step == Step::Primed ? 1 : -1;
	Walker walker;
	ASSERT_TRUE(walker.Join("127.0.0.1:" + std::to_string(gate.port), "Walker",
	                        {"+set", "r_texturebits", "32", "+set", "ui_consoleposition", "\"0 330 640 150\""}));
	gate.Forward();
	ASSERT_TRUE(walker.FindWindow(hostWindow)) << walker.Log();
	switch (c.step) {
	case Step::Connected:
		// The client has its channel: it sends on it.
		ASSERT_TRUE(WaitUntil([&] { return gate.sequencedHeld > 0; }, 120000)) << walker.Log();
		break;
	case Step::Primed:
		// The server has sent the game state, and the client, which has
		// loaded it, waits for the game to start.
		ASSERT_TRUE(WaitForLine(log, 0, "Going from CS_CONNECTED to CS_PRIMED for Walker", 120000)) << walker.Log();
		ASSERT_TRUE(walker.Key("grave"));
		ASSERT_TRUE(AskConsole(walker, "clientinfo", "state: 7\n")) << walker.Log();
		ASSERT_TRUE(walker.Key("grave"));
		break;
	case Step::Active:
		ASSERT_TRUE(WaitForLine(log, 0, "Going from CS_PRIMED to CS_ACTIVE for Walker", 120000)) << walker.Log();
		ASSERT_TRUE(walker.WaitUntilMoving()) << walker.Log();
		break;
	}

	const size_t before = walker.Log().size();
	gate.serverSequencedLost = c.losesTheEnd;
	const auto ended = std::chrono::steady_clock::now();
	switch (c.ending) {
	case Ending::Kick:
		if (c.listen) {
			UdpSocket(0).SendText(port, "rcon gate kick Walker");
		} else {
			server.Type("kick Walker\n");
		}
		break;
	case Ending::Quit:
		server.Type("quit\n");
		break;
	case Ending::Signal:
		server.Signal(SIGTERM);
		break;
	}
	if (c.losesTheEnd && c.step == Step::Primed) {
		// The link held the loading player's packets; they pass once it
		// is dropped, and draw the server's answers.
		ASSERT_TRUE(WaitForLine(log, 0, "Walker was kicked", 30000)) << log();
		gate.sequencedToPass = -1;
	}
	const std::string told = c.losesTheEnd              ? "Server disconnected for unknown reason\n"
	                         : c.ending == Ending::Kick ? "Walker was kicked\n"
	                                                    : "Server quit\n";
	EXPECT_TRUE(WaitForLine([&] { return walker.Log(); }, before, told, kToldWithinMs)) << walker.Log().substr(before);
	printf("told after %lld ms\n", (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
	                                   std::chrono::steady_clock::now() - ended)
	                                   .count());
	// The join went no further than the case has it.
	if (c.step != Step::Active) {
		EXPECT_EQ(log().find("Going from CS_PRIMED to CS_ACTIVE for Walker"), std::string::npos) << log();
	}
	if (c.step == Step::Connected) {
		EXPECT_EQ(log().find("Going from CS_CONNECTED to CS_PRIMED for Walker"), std::string::npos) << log();
	}

	const Screenshot shot = walker.Shot("ended");
	ASSERT_FALSE(shot.data.empty()) << walker.Log();
	EXPECT_TRUE(ShowsTheMenuFill(shot, 40, 200)) << "no main menu";
	EXPECT_TRUE(ShowsTheMenuFill(shot, 300, 168)) << "\"Back to game\" offered";
	EXPECT_TRUE(walker.Leave()) << walker.Log();
	EXPECT_TRUE(NoSanitizerReport(walker.Log())) << walker.Log();
	if (c.ending == Ending::Kick) {
		if (c.listen) {
			QuitListen(server);
		} else {
			QuitDedicated(server);
		}
	} else {
		EXPECT_TRUE(server.Wait(60000));
		EXPECT_EQ(server.Status(), 0) << log();
		EXPECT_TRUE(NoSanitizerReport(log())) << log();
	}
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndedPlayer,
    testing::Values(EndedJoin{"KickedInTheGame", Ending::Kick, Step::Active, false, false},
                    EndedJoin{"KickedWithItsGameState", Ending::Kick, Step::Primed, false, false},
                    EndedJoin{"KickedConnected", Ending::Kick, Step::Connected, false, false},
                    EndedJoin{"KickedFromAListenGame", Ending::Kick, Step::Active, true, false},
                    EndedJoin{"KickedOverALinkThatLosesTheKick", Ending::Kick, Step::Active, false, true},
                    EndedJoin{"KickedLoadingOverALinkThatLosesTheKick", Ending::Kick, Step::Primed, false, true},
                    EndedJoin{"QuitWithItsGameState", Ending::Quit, Step::Primed, false, false},
                    EndedJoin{"QuitConnected", Ending::Quit, Step::Connected, false, false},
                    EndedJoin{"SignalledWithItsGameState", Ending::Signal, Step::Primed, false, false},
                    EndedJoin{"SignalledConnected", Ending::Signal, Step::Connected, false, false}),
    [](const testing::TestParamInfo<EndedJoin> &info) { return std::string(info.param.name); });

}  // namespace
