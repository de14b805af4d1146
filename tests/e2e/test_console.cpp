// The dedicated server's console as an operator drives it: timed waits from
// every source of commands, piped bursts, and a start without a display.
#include <gtest/gtest.h>

#include <sstream>

#include "support_engine.h"
#include "support_udp.h"

namespace {

const std::vector<std::string> kDedicated = {"+set", "dedicated", "1"};

// A timed wait holds the buffer for its milliseconds and then lets the rest
// run, whether it came from a script, the terminal or the remote console.
TEST(Console, TimedWaitEndsOnADedicatedServer)
{
	vexltest::EngineLaunch launch;
	launch.args = {"+set", "dedicated", "1", "+set", "net_port", std::to_string(TestPort(0)),
	               "+set", "rconPassword", "pw", "+map", "demo"};
	launch.files = {{".brem/vexl2/vexl/autoexec.cfg", "wait 50; echo from-autoexec\n"}};
	ServerProcess server;
	ASSERT_TRUE(server.Start(launch)) << server.Console();
	EXPECT_TRUE(server.WaitFor("from-autoexec \n")) << server.Console();

	server.Type("wait 50; echo from-terminal");
	EXPECT_TRUE(server.WaitFor("from-terminal \n")) << server.Console();

	ASSERT_TRUE(server.WaitFor(kMapSpawned)) << server.Console();
	UdpSocket socket;
	socket.SendText(server.Port(), "rcon pw wait 50");
	std::string reply;
	EXPECT_TRUE(socket.ReceiveText(&reply, 5000)) << server.Console();
	server.Type("echo after-rcon");
	EXPECT_TRUE(server.WaitFor("after-rcon \n")) << server.Console();

	EXPECT_EQ(server.Stop(), 0) << server.Console();
}

// Commands written faster than the frame loop reads them, in one piece that
// does not end at the reads' boundaries, run exactly as sent.
TEST(Console, PipedBurstRunsEveryCommandWhole)
{
	ServerProcess server;
	ASSERT_TRUE(server.Start(kDedicated)) << server.Console();
	std::string burst;
	std::vector<std::string> expected;
	for (int i = 0; burst.size() < 10 * 1024; i++) {
		const std::string word = "burst" + std::to_string(i) + std::string(i % 23, 'x');
		burst += "echo " + word + "\n";
		expected.push_back(word);
	}
	server.Type(burst + "echo burst-end");
	ASSERT_TRUE(server.WaitFor("burst-end", 20000)) << server.Console().substr(0, 4000);

	// Every echoed word comes back on a line of its own, with echo's blank.
	std::vector<std::string> ran;
	std::istringstream lines(server.Console());
	for (std::string line; std::getline(lines, line);) {
		if (line.rfind("burst", 0) == 0 && line != "burst-end ") {
			ran.push_back(line.back() == ' ' ? line.substr(0, line.size() - 1) : line);
		}
	}
	EXPECT_EQ(ran, expected);
	EXPECT_EQ(server.Console().find("overflow"), std::string::npos);
	EXPECT_EQ(server.Stop(), 0) << server.Console().substr(0, 4000);
}

// With no display to open, the engine keeps SDL off the terminal, so the
// console still reads its input.
TEST(Console, DedicatedStartWithoutDisplayReadsItsInput)
{
	const std::vector<std::pair<std::string, std::string>> displays[] = {
	    {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
	    {{"DISPLAY", ":97"}, {"SDL_VIDEODRIVER", ""}},
	};
	for (const auto &env : displays) {
		vexltest::EngineLaunch launch;
		launch.args = kDedicated;
		launch.env = env;
		EngineRun run = RunEngine(launch, "echo typed-in\nquit\n");
		EXPECT_EQ(run.status, 0) << env[0].second << "\n" << run.err;
		EXPECT_NE(run.err.find("\ntyped-in \n"), std::string::npos) << env[0].second << "\n" << run.err;
	}
}

}  // namespace
