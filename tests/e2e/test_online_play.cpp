// Players walking with the engine's own client on a dedicated server and in
// a listen game, over UDP on 127.0.0.1: the server runs every command they
// send, from the first ones after they enter the world, through the
// client's corrections of its clock, to the commands after the client
// stalled for a moment. Timing at entry matters, so each player joins
// several times.
//
// VEXL_ONLINE_FULL=1 makes the long run: ten joins of 30 s walking and
// five stops of each length.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support_engine.h"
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

// Stops of the client's whole process: no frame, no command, no packet
// read, as when the player's machine hangs for a moment.
constexpr int kStopMs[] = {300, 1500};

const char kRefused[] = "user commands";  // both refusals' lines: "...%i user commands ... refused"

bool NoSanitizerReport(const std::string &log)
{
	return log.find("AddressSanitizer") == std::string::npos && log.find("runtime error:") == std::string::npos &&
	       log.find("LeakSanitizer") == std::string::npos;
}

void Sleep(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The lines of the server's log from `from` on that report refused user
// commands.
std::string RefusalsFrom(const std::string &log, size_t from)
{
	std::string out;
	for (size_t at = log.find(kRefused, from); at != std::string::npos; at = log.find(kRefused, at)) {
		const size_t begin = log.rfind('\n', at) + 1;
		const size_t end = log.find('\n', at);
		out += log.substr(begin, end - begin) + "\n";
		if (end == std::string::npos) {
			break;
		}
		at = end;
	}
	return out;
}

// The engine's client, walking forward and turning from the moment it has
// a player: the buttons are held from the start, as a typed "+forward".
class Walker {
public:
	vexltest::EngineProcess process;
	std::string name;

	bool Join(const std::string &address, const std::string &who)
	{
		name = who;
		vexltest::EngineLaunch launch = WindowedLaunch();
		if (launch.env.empty()) {
			return false;
		}
		launch.oneLog = true;
		launch.files = {{".brem/vexl2/vexl/walk.cfg", "+forward\n+left\n"}};
		launch.args = {"+set", "r_fullscreen", "0",  "+set",    "net_ip", "127.0.0.1", "+set", "name",
		               who,    "+exec",        "walk.cfg", "+connect", address};
		return process.Start(launch, "e2ewalker");
	}

	std::string Log() const { return process.Log("out.txt"); }

	// The client stalls for `ms` and runs on.
	void Stop(int ms)
	{
		process.Signal(SIGSTOP);
		Sleep(ms);
		process.Signal(SIGCONT);
	}

	// Quits the way a window's close does; the server sees it leave.
	bool Leave()
	{
		process.Signal(SIGTERM);
		return process.Wait(60000) && process.Status() == 0;
	}
};

// Waits until the server's log holds `text` after `from` (an offset into
// the log).
bool WaitForLine(const std::function<std::string()> &log, size_t from, const std::string &text, int timeoutMs)
{
	for (int waited = 0; waited <= timeoutMs; waited += 100) {
		if (log().find(text, from) != std::string::npos) {
			return true;
		}
		Sleep(100);
	}
	return false;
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
	for (Walker &walker : walkers) {
		const size_t before = log().size();
		EXPECT_TRUE(walker.Leave()) << walker.Log();
		EXPECT_TRUE(WaitForLine(log, before, walker.name + " disconnected", 30000)) << log().substr(before);
		EXPECT_TRUE(NoSanitizerReport(walker.Log())) << walker.Log();
	}
	// The count, for the long run's figures.
	const std::string refusals = RefusalsFrom(log(), from);
	int refused = 0;
	for (size_t at = 0; (at = refusals.find(": ", at)) != std::string::npos; at++) {
		refused += atoi(refusals.c_str() + at + 2);
	}
	printf("%zu walking, %d user commands refused\n", walkers.size(), refused);
	EXPECT_EQ(refusals, "");
}

TEST(OnlinePlay, APlayerWalkingOnADedicatedServerHasNoCommandRefused)
{
	vexltest::EngineProcess server;
	vexltest::EngineLaunch launch;
	launch.oneLog = true;
	launch.args = {"+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1", "+set", "developer", "1", "+map", "demo"};
	ASSERT_TRUE(server.Start(launch, "e2eonline"));
	ASSERT_TRUE(WaitForText(server, vexltest::kMapSpawned, 120000)) << server.Log("out.txt");
	const int port = vexltest::BoundUdpPort(server.Log("out.txt"));
	ASSERT_GT(port, 0) << server.Log("out.txt");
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
	server.Type("quit\n");
	EXPECT_TRUE(server.Wait(60000));
	EXPECT_TRUE(NoSanitizerReport(log())) << log();
}

TEST(OnlinePlay, TwoPlayersJoinedToAListenGameHaveNoCommandRefused)
{
	vexltest::EngineProcess host;
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server";
	launch.oneLog = true;
	launch.args = {"+set", "r_fullscreen", "0", "+set", "net_ip", "127.0.0.1", "+set", "developer", "1", "+map", "demo"};
	ASSERT_TRUE(host.Start(launch, "e2elisten"));
	ASSERT_TRUE(WaitForText(host, "Going from CS_PRIMED to CS_ACTIVE", 120000)) << host.Log("out.txt");
	const int port = vexltest::BoundUdpPort(host.Log("out.txt"));
	ASSERT_GT(port, 0) << host.Log("out.txt");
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
	host.Signal(SIGTERM);
	EXPECT_TRUE(host.Wait(60000));
	EXPECT_EQ(host.Status(), 0);
	EXPECT_TRUE(NoSanitizerReport(log())) << log();
}

}  // namespace
