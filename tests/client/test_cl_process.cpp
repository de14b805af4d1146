// The engine binary as a player: a local game over the loopback, a map
// spawned again under a connected client, "connect" ending the local
// server, a second process joining a dedicated server over UDP and leaving
// it again, a refused client joining by itself once the server has room,
// key bindings written to a configuration and read back, and a client-game
// module that cannot start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support_process.h"

namespace {

namespace fs = std::filesystem;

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
	// Each game state loads the client-game module, and its snapshots make
	// the game active.
	EXPECT_EQ(Count(out, "CL_InitCGame: "), 2u) << out;
	EXPECT_EQ(Count(out, "state: 8\nServer: localhost\n"), 2u) << out;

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
	const int serverPort = StartDemoServer(server, FreeUdpPort(), "clserver");
	ASSERT_GT(serverPort, 0) << server.Log("out.txt");

	vexltest::EngineProcess client;
	const std::string address = "127.0.0.1:" + std::to_string(serverPort);
	// A timed "wait" counts the frame in which it was set, so one long frame
	// (the game state's loading on a loaded machine) can end every shorter
	// wait behind it at once. A client of a remote server counts at most
	// 5000 ms a frame: waits of 6000 ms each last past such a frame.
	std::vector<std::string> args = {"+set", "net_port", std::to_string(FreeUdpPort()), "+connect", address};
	for (int i = 0; i < 6; i++) {
		args.insert(args.end(), {"+wait", "6000", "+clientinfo"});
	}
	args.insert(args.end(), {"+disconnect", "+wait", "500", "+quit"});
	ASSERT_TRUE(client.Start(Launch(args), "clclient"));
	ASSERT_TRUE(WaitForText(server, "to CS_ACTIVE for UnnamedPlayer", 60000)) << server.Log("out.txt");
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
	EXPECT_TRUE(WaitForText(server, "UnnamedPlayer disconnected", 90000)) << server.Log("out.txt");
	EXPECT_TRUE(client.Wait(30000));
	EXPECT_NE(client.Log("out.txt").find("state: 8\n"), std::string::npos) << client.Log("out.txt");
	EXPECT_EQ(client.Status(), 0);
	server.Type("quit\n");
	EXPECT_TRUE(server.Wait(20000));
}

// The lines between the line holding `from` and the next `to`.
std::string Between(const std::string &text, const std::string &from, const std::string &to)
{
	const size_t line = text.find(from);
	if (line == std::string::npos) {
		return "<markers missing>";
	}
	const size_t start = text.find('\n', line + from.size());
	const size_t end = text.find(to, start);
	if (start == std::string::npos || end == std::string::npos) {
		return "<markers missing>";
	}
	return text.substr(start + 1, end - start - 1);
}

TEST(ClProcess, BindingsSurviveTheConfigurationAndAFreshStart)
{
	const std::string lists = "echo ==lists==\nbindlist\naltbindlist\nctrlbindlist\necho ==end==\n";
	vexltest::EngineLaunch launch;
	launch.oneLog = true;
	launch.args = {"+set", "dedicated", "1"};

	vexltest::EngineProcess first;
	ASSERT_TRUE(first.Start(launch, "clbind"));
	// The demo's default bindings are cleared first: only these are written.
	first.Type("unbindall\nbind a +forward\nbind SEMICOLON say hi there\nbind 0x22 +attackleft\nbind F1 toggleconsole\n"
	           "bind MOUSE1 +attackright\nbind JOY16 +use\naltbind b +attackleft\nctrlbind c echo ctrl\n"
	           "writeconfig keys\n" +
	           lists + "quit\n");
	ASSERT_TRUE(first.Wait(60000));
	EXPECT_EQ(first.Status(), 0) << first.Log("out.txt");
	std::ifstream file(first.Home() + "/.brem/vexl2/vexl/keys.cfg");
	std::stringstream config;
	config << file.rdbuf();
	EXPECT_EQ(Between(config.str(), "// Key Bindings\n//", "//\n// Cvars"),
	          "unbindall\n"
	          "bind 0x22 \"+attackleft\"\n"
	          "bind SEMICOLON \"say hi there\"\n"
	          "bind a \"+forward\"\n"
	          "altbind b \"+attackleft\"\n"
	          "ctrlbind c \"echo ctrl\"\n"
	          "bind F1 \"toggleconsole\"\n"
	          "bind MOUSE1 \"+attackright\"\n"
	          "bind JOY16 \"+use\"\n");
	const std::string listed = Between(first.Log("out.txt"), "==lists==", "==end==");
	EXPECT_NE(listed.find("a \"+forward\"\n"), std::string::npos) << first.Log("out.txt");

	// A fresh start reads the written file as its configuration.
	launch.files = {{".brem/vexl2/vexl/config.cfg", config.str()}};
	vexltest::EngineProcess second;
	ASSERT_TRUE(second.Start(launch, "clbind"));
	second.Type(lists + "quit\n");
	ASSERT_TRUE(second.Wait(60000));
	EXPECT_EQ(second.Status(), 0) << second.Log("out.txt");
	EXPECT_EQ(Between(second.Log("out.txt"), "==lists==", "==end=="), listed);
}

TEST(ClProcess, AClientGameModuleThatCannotStartEndsTheGameWithItsText)
{
	struct Case {
		const char *name;
		std::string module;  // copied in as the module; empty: a text file
		const char *expected;
	};
	const Case cases[] = {
	    {"not a shared object", "", "Couldn't load cgame: "},
	    {"no entry point", std::string(VEXL_BINARY_DIR) + "/demo/vexl/vgame.so", "dlsym() failed on GetCGameAPI"},
	    {"no export table", VEXL_NULL_CGAME, "CL_InitCGameImport failed"},
	};
	for (const Case &c : cases) {
		// The demo content with another module in the place of its own.
		const fs::path data = DemoContentWithout("cgame.so");
		if (c.module.empty()) {
			vexltest::WriteText(data / "vexl/cgame.so", "not a module\n");
		} else {
			fs::copy_file(c.module, data / "vexl/cgame.so");
		}
		vexltest::EngineLaunch launch = Launch({"+set", "net_port", std::to_string(FreeUdpPort()), "+map", "demo"});
		launch.dataDir = data.string();
		vexltest::EngineProcess game;
		ASSERT_TRUE(game.Start(launch, "clmodule"));
		ASSERT_TRUE(game.Wait(60000)) << c.name;
		EXPECT_NE(game.Status(), 0) << c.name;
		EXPECT_NE(game.Log("out.txt").find(c.expected), std::string::npos) << c.name << "\n" << game.Log("out.txt");
		fs::remove_all(data);
	}
}

// A server that shuts down sends its players "disconnect" as a reliable
// command; the client-game module fetches it inside its frame, where the
// client raises it: the error unwinds through the module and the client
// ends the game clean. (A kick sends nothing: the server refuses to kick a
// listen server's own player, and a kicked remote slot gets no more
// messages.)
TEST(ClProcess, TheServersDisconnectUnwindsThroughTheClientGameModule)
{
	vexltest::EngineProcess server;
	const int serverPort = StartDemoServer(server, FreeUdpPort(), "clkick");
	ASSERT_GT(serverPort, 0) << server.Log("out.txt");

	vexltest::EngineProcess client;
	// The client reports its state every 6 s (waits longer than the longest
	// frame a remote client counts) and ends only when told to: a quit of its
	// own could come before the server's disconnect on a loaded machine.
	std::vector<std::string> args = {"+set",    "developer", "2", "+set", "net_port", std::to_string(FreeUdpPort()),
	                                 "+connect", "127.0.0.1:" + std::to_string(serverPort)};
	for (int i = 0; i < 30; i++) {
		args.insert(args.end(), {"+wait", "6000", "+clientinfo"});
	}
	ASSERT_TRUE(client.Start(Launch(args), "clkick"));
	ASSERT_TRUE(WaitForText(client, "state: 8\n", 60000)) << client.Log("out.txt");
	server.Type("quit\n");
	EXPECT_TRUE(server.Wait(30000));
	ASSERT_TRUE(WaitForText(client, " : disconnect\n", 30000)) << client.Log("out.txt");
	const size_t disconnected = client.Log("out.txt").find(" : disconnect\n");
	for (int waited = 0; waited < 30000 && client.Log("out.txt").find("state: 1\n", disconnected) == std::string::npos;
	     waited += 50) {
		usleep(50 * 1000);
	}
	client.Signal(SIGTERM);
	ASSERT_TRUE(client.Wait(30000));
	EXPECT_EQ(client.Status(), 0);

	const std::string out = client.Log("out.txt");
	const size_t fetched = out.find(" : disconnect\n");
	ASSERT_NE(fetched, std::string::npos) << out;
	EXPECT_EQ(out.rfind("serverCommand: ", fetched), out.rfind('\n', fetched - 1) + 1) << out;
	EXPECT_NE(out.find("state: 1\n", fetched), std::string::npos) << out;
}

// A server whose slots are all private refuses the client; started again on
// the same port with a free slot, it no longer knows the client's challenge,
// and the client asks for a new one and joins without being told to.
TEST(ClProcess, ARefusedClientJoinsByItselfOnceTheServerHasRoom)
{
	const std::string port = std::to_string(FreeUdpPort());
	vexltest::EngineProcess full;
	ASSERT_TRUE(full.Start(Launch({"+set", "dedicated", "1", "+set", "net_port", port, "+set", "sv_maxclients",
	                               "1", "+set", "sv_privateClients", "1", "+set", "sv_privatePassword", "theirs", "+map",
	                               "demo"}),
	                       "clfull"));
	ASSERT_TRUE(WaitForText(full, vexltest::kMapSpawned, 30000)) << full.Log("out.txt");
	const int serverPort = vexltest::BoundUdpPort(full.Log("out.txt"));
	ASSERT_GT(serverPort, 0);

	vexltest::EngineProcess client;
	std::vector<std::string> args = {"+set", "net_port", std::to_string(FreeUdpPort()), "+connect",
	                                 "127.0.0.1:" + std::to_string(serverPort)};
	for (int i = 0; i < 30; i++) {
		args.insert(args.end(), {"+wait", "6000", "+clientinfo"});
	}
	ASSERT_TRUE(client.Start(Launch(args), "clrefused"));
	ASSERT_TRUE(WaitForText(client, "Server is full.\n", 60000)) << client.Log("out.txt");
	full.Type("quit\n");
	ASSERT_TRUE(full.Wait(30000));

	vexltest::EngineProcess roomy;
	ASSERT_TRUE(roomy.Start(Launch({"+set", "dedicated", "1", "+set", "net_port", std::to_string(serverPort),
	                                "+set", "sv_maxclients", "1", "+map", "demo"}),
	                        "clroomy"));
	ASSERT_TRUE(WaitForText(roomy, vexltest::kMapSpawned, 30000)) << roomy.Log("out.txt");
	ASSERT_EQ(vexltest::BoundUdpPort(roomy.Log("out.txt")), serverPort) << "the port was taken meanwhile";
	EXPECT_TRUE(WaitForText(roomy, "to CS_ACTIVE for UnnamedPlayer", 60000))
	    << roomy.Log("out.txt") << client.Log("out.txt");
	EXPECT_NE(client.Log("out.txt").find("Bad challenge.\n"), std::string::npos) << client.Log("out.txt");

	client.Signal(SIGTERM);
	EXPECT_TRUE(client.Wait(30000));
	roomy.Type("quit\n");
	EXPECT_TRUE(roomy.Wait(30000));
}

}  // namespace
