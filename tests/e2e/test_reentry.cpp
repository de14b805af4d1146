// A player in the game whose packets name another level, again and again,
// as a client that wants to enter the world over and over sends them,
// enters it once. The engine's own client beside it hears it enter once,
// and stays in the game through a stall of its own meanwhile: nothing
// fills its ring of the server's commands.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "support_engine.h"
#include "support_udp.h"
#include "tests/client/support_process.h"

namespace {

TEST(Reentry, APlayerNamingAnotherLevelFromTheGameEntersOnce)
{
	ServerProcess server;
	ASSERT_TRUE(server.StartDemo()) << server.Console();
	const int port = server.Port();

	const vexltest::EngineLaunch launch = JoinLaunch("Observer", "127.0.0.1:" + std::to_string(port));
	ASSERT_FALSE(launch.env.empty()) << "no X server";
	vexltest::EngineProcess observer;
	ASSERT_TRUE(observer.Start(launch, "e2ereentry"));
	const auto heard = [&] { return observer.Log("out.txt"); };
	// Its game runs the server's commands.
	ASSERT_TRUE(WaitForText(observer, "Observer entered the game\n", 120000)) << heard();

	UdpClient scripted(port, 4343);
	ASSERT_TRUE(scripted.Connect("Scripted")) << scripted.lastText;
	ASSERT_TRUE(scripted.EnterGame(30000));
	ASSERT_TRUE(WaitForText(observer, "Scripted entered the game\n", 30000)) << heard();

	// Every other packet names another level, twenty pairs a second, for
	// 10 s; the observer's game stalls for 6 s of them, about twice as long
	// as its ring took to fill when each pair brought the player in again.
	const int level = scripted.serverId;
	const int answered = scripted.lastServerTime;
	const auto start = std::chrono::steady_clock::now();
	const auto elapsed = [&] {
		return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
	};
	bool stopped = false, resumed = false;
	while (elapsed() < 10000) {
		if (!stopped && elapsed() >= 1000) {
			observer.Signal(SIGSTOP);
			stopped = true;
		}
		if (stopped && !resumed && elapsed() >= 7000) {
			observer.Signal(SIGCONT);
			resumed = true;
		}
		scripted.serverId = level + 1;
		scripted.Move(0, 25);
		scripted.serverId = level;
		scripted.Move(0, 25);
	}
	// The server read its packets all along, and it is still in the game.
	EXPECT_FALSE(scripted.disconnected);
	EXPECT_GT(scripted.lastServerTime, answered + 5000);

	// The observer plays on and hears what comes next.
	const size_t before = heard().size();
	server.Type("kick Scripted");
	EXPECT_TRUE(WaitForText(observer, "Scripted was kicked\n", 30000, before)) << heard().substr(before);
	const std::string log = heard();
	EXPECT_EQ(Count(log, "Scripted entered the game\n"), 1u) << log;
	EXPECT_EQ(log.find("Server command overflow"), std::string::npos) << log;

	observer.Signal(SIGTERM);
	EXPECT_TRUE(observer.Wait(60000));
	EXPECT_EQ(observer.Status(), 0) << heard();
	EXPECT_EQ(server.Stop(60), 0) << server.Console();
}

}  // namespace
