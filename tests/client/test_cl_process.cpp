// The engine binary as a player: a local game over the loopback, a map
// spawned again under a connected client, "connect" ending the local
// server, and a second process joining a dedicated server over UDP and
// leaving it again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/engine_process.h"

namespace {

int FreeUdpPort()
{
	const int s = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(s, (sockaddr *)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(s, (sockaddr *)&addr, &len);
	close(s);
	return ntohs(addr.sin_port);
}

bool WaitForText(const vexltest::EngineProcess &p, const std::string &text, int timeoutMs)
{
	for (int waited = 0; waited <= timeoutMs; waited += 50) {
		if (p.Log("out.txt").find(text) != std::string::npos) {
			return true;
		}
		usleep(50 * 1000);
	}
	return false;
}

size_t Count(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		n++;
	}
	return n;
}

vexltest::EngineLaunch Launch(std::vector<std::string> args)
{
	vexltest::EngineLaunch launch;
	launch.oneLog = true;
	launch.args = {"+set", "developer", "1", "+set", "net_ip", "127.0.0.1"};
	launch.args.insert(launch.args.end(), args.begin(), args.end());
	return launch;
}

TEST(ClProcess, LocalGameKeepsItsChannelAcrossMapsAndConnectEndsTheServer)
{
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(Launch({"+set", "net_port", std::to_string(FreeUdpPort()), "+map", "demo", "+wait",
	                               "1500", "+clientinfo", "+map", "demo", "+wait", "1500", "+clientinfo",
	                               "+connect", "localhost", "+wait", "300", "+clientinfo", "+quit"}),
	                       "clgame"));
	ASSERT_TRUE(game.Wait(60000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");

	// One connection, two game states: the second map kept the channel.
	EXPECT_EQ(Count(out, "Going from CS_FREE to CS_CONNECTED"), 1u) << out;
	EXPECT_EQ(Count(out, "SV_SendGameState() for UnnamedPlayer"), 2u) << out;
	EXPECT_EQ(Count(out, "state: 5\nServer: localhost\n"), 2u) << out;

	// "connect localhost" shuts the local server down before it resolves,
	// then waits for a "connect" answer in CA_CHALLENGING.
	const size_t shutdown = out.find("----- Server Shutdown -----");
	const size_t resolved = out.find("localhost resolved to");
	ASSERT_NE(shutdown, std::string::npos);
	EXPECT_LT(shutdown, resolved);
	EXPECT_NE(out.find("state: 4\nServer: localhost\n", resolved), std::string::npos) << out;
}

TEST(ClProcess, JoinsADedicatedServerAndLeavesIt)
{
	// Each engine may find the port it was given taken and use a later one.
	vexltest::EngineProcess server;
	ASSERT_TRUE(server.Start(Launch({"+set", "dedicated", "1", "+set", "net_port", std::to_string(FreeUdpPort()),
	                                 "+map", "demo"}),
	                         "clserver"));
	ASSERT_TRUE(WaitForText(server, vexltest::kMapSpawned, 30000)) << server.Log("out.txt");
	const int serverPort = vexltest::BoundUdpPort(server.Log("out.txt"));
	ASSERT_GT(serverPort, 0) << server.Log("out.txt");

	vexltest::EngineProcess client;
	const std::string address = "127.0.0.1:" + std::to_string(serverPort);
	ASSERT_TRUE(client.Start(Launch({"+set", "net_port", std::to_string(FreeUdpPort()), "+connect", address,
	                                 "+wait", "3000", "+clientinfo", "+wait", "3000", "+disconnect", "+wait",
	                                 "500", "+quit"}),
	                         "clclient"));
	ASSERT_TRUE(WaitForText(client, "state: 5\n", 30000)) << client.Log("out.txt");
	const int clientPort = vexltest::BoundUdpPort(client.Log("out.txt"));
	ASSERT_GT(clientPort, 0) << client.Log("out.txt");

	server.Type("status\n");
	ASSERT_TRUE(WaitForText(server, "num score ping name", 5000));
	const std::string listed = "UnnamedPlayer";
	const std::string from = "127.0.0.1:" + std::to_string(clientPort);
	EXPECT_TRUE(WaitForText(server, from, 5000));
	const std::string status = server.Log("out.txt").substr(server.Log("out.txt").find("num score ping name"));
	EXPECT_NE(status.find(listed), std::string::npos) << status;
	EXPECT_NE(status.find(from), std::string::npos) << status;

	// The client's "disconnect" reaches the server as a reliable command.
	EXPECT_TRUE(WaitForText(server, "UnnamedPlayer disconnected", 30000)) << server.Log("out.txt");
	EXPECT_TRUE(client.Wait(30000));
	EXPECT_EQ(client.Status(), 0);
	server.Type("quit\n");
	EXPECT_TRUE(server.Wait(20000));
}

}  // namespace
