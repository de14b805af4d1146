// The operator's commands on a dedicated server with a player joined over
// loopback UDP: status, kick, the map commands, killserver, and the drop of
// a client that falls silent.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support_udp.h"

namespace {

// Tests call StartServer themselves, since each wants its own settings, then drive the console
// through Run, which ties a typed line to the output it must cause. TearDown stops a server that
// still runs and expects exit status 0.
class ServerCommands : public testing::Test {
protected:
	ServerProcess server;
	int port = -1;

	// Returns void because the ASSERT macros need it. They leave only this helper, so when the
	// server does not start or spawn its map, port stays -1.
	void StartServer(std::vector<std::string> extra = {})
	{
		std::vector<std::string> args = {"+set", "dedicated", "1", "+set", "net_port", std::to_string(TestPort(2))};
		args.insert(args.end(), extra.begin(), extra.end());
		args.insert(args.end(), {"+map", "demo"});
		ASSERT_TRUE(server.Start(args)) << server.Console();
		ASSERT_TRUE(server.WaitFor(kMapSpawned)) << server.Console();
		port = server.Port();
		ASSERT_GT(port, 0) << server.Console();
	}

	void TearDown() override
	{
		if (server.Running()) {
			EXPECT_EQ(server.Stop(), 0) << server.Console();
		}
	}

	// What the console printed for one typed line.
	std::string Run(const std::string &line, const std::string &until, int timeoutMs = 5000)
	{
		// Only output after this mark counts. Otherwise the map-spawned line from the first start
		// would satisfy a later "map demo" at once.
		const size_t before = server.Console().size();
		server.Type(line);
		// EXPECT, as an ASSERT cannot be used in a function that returns a string. After a timeout
		// the caller still gets what was printed.
		EXPECT_TRUE(server.WaitFor(until, timeoutMs, before)) << line << "\n" << server.Console().substr(before);
		return server.Console().substr(before);
	}
};

TEST_F(ServerCommands, StatusListsThePlayerAndKickDropsIt)
{
	// With two slots and Alice in slot 0, slot 1 is valid but empty and 7 is out of range, which
	// gives "kick 1" and "kick 7" different answers. The zombie time of 1 s is what the 1600 ms
	// sleep below outlasts.
	StartServer({"+set", "sv_maxclients", "2", "+set", "sv_zombietime", "1"});
	UdpClient alice(port);
	ASSERT_TRUE(alice.Connect("Alice")) << alice.lastText;
	ASSERT_TRUE(alice.EnterGame()) << server.Console();

	const std::string status = Run("status", "\n\n");
	EXPECT_NE(status.find("map: demo\nnum score ping name            lastmsg address               qport rate\n"
	                      "--- ----- ---- --------------- ------- --------------------- ----- -----\n  0 "),
	          std::string::npos)
	    << status;
	// The name is padded to its 15 columns, and one more space parts it from the next.
	EXPECT_NE(status.find(" Alice           "), std::string::npos) << status;
	EXPECT_NE(status.find("127.0.0.1:"), std::string::npos) << status;
	EXPECT_NE(status.find(" 4242 99999\n"), std::string::npos) << status;

	EXPECT_NE(Run("kick", "Usage: kick <user>\n").find("Usage: kick <user>\n"), std::string::npos);
	Run("kick Nobody", "User Nobody is not on the server\n");
	Run("kick 7", "Bad client slot: 7\n");
	Run("kick 1", "Client 1 is not active\n");
	// The lower-case name still finds Alice. The console shows the newline of the broadcast as a
	// backslash and an n, hence the doubled escape.
	Run("kick alice", "broadcast: print \"Alice was kicked\\n\"\n");
	EXPECT_NE(Run("status", "\n\n").find("  0 ZMBI Alice"), std::string::npos) << server.Console();

	// The zombie slot is free again once its time is up.
	std::this_thread::sleep_for(std::chrono::milliseconds(1600));
	const std::string later = Run("status", "\n\n");
	EXPECT_EQ(later.find("Alice"), std::string::npos) << later;
}

TEST_F(ServerCommands, SilentClientTimesOut)
{
	StartServer({"+set", "sv_maxclients", "2", "+set", "sv_timeout", "1"});
	UdpClient bob(port);
	ASSERT_TRUE(bob.Connect("Bob")) << bob.lastText;
	ASSERT_TRUE(bob.EnterGame()) << server.Console();
	// Bob says nothing more.
	EXPECT_TRUE(server.WaitFor("broadcast: print \"Bob timed out\\n\"\n", 5000)) << server.Console();
	// Unlike a kicked player, who stays listed as ZMBI for a while, one who timed out is gone from
	// the very next listing.
	EXPECT_EQ(Run("status", "\n\n").find("Bob"), std::string::npos);
}

TEST_F(ServerCommands, MapCommandsSpawnAndKillserverStops)
{
	StartServer();
	Run("map", "USAGE: map <map>\n");
	Run("map a b", "USAGE: map <map>\n");
	Run("map nosuch", "Can't find map maps/nosuch.bsp\n");
	Run("gamemap", "USAGE: gamemap <map>\n");

	// The whole argument, with the part after the dollar sign, is reported as the server's name
	// and kept in nextmap.
	std::string out = Run("map demo$elsewhere", kMapSpawned);
	EXPECT_NE(out.find("Server: demo$elsewhere\n"), std::string::npos) << out;
	Run("nextmap", "\"nextmap\" is:\"map demo$elsewhere");

	out = Run("gamemap demo", kMapSpawned);
	// The newline matters: without it "Server: demo" would match "Server: demo$elsewhere" too.
	EXPECT_NE(out.find("Server: demo\n"), std::string::npos) << out;
	// A dedicated server takes no automatic save after a level change.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	EXPECT_EQ(server.Console().find("Can't savegame"), std::string::npos);

	out = Run("restart", kMapSpawned);
	EXPECT_NE(out.find("Server: demo\n"), std::string::npos) << out;

	// Only the game ends here. The process and its console live on, so status can still answer and
	// a later map command can start a new game.
	Run("killserver", "----- Server Shutdown -----\n");
	Run("status", "Server is not running.\n");
	UdpSocket socket;
	socket.SendText(port, "getinfo");
	std::string reply;
	EXPECT_FALSE(socket.ReceiveText(&reply, 700)) << reply;

	// And it comes back.
	Run("map demo", kMapSpawned);
	socket.SendText(port, "getinfo");
	EXPECT_TRUE(socket.ReceiveText(&reply, 2000));
}

TEST_F(ServerCommands, SayReachesThePlayers)
{
	StartServer({"+set", "sv_maxclients", "2"});
	UdpClient carol(port);
	ASSERT_TRUE(carol.Connect("Carol")) << carol.lastText;
	ASSERT_TRUE(carol.EnterGame()) << server.Console();
	server.Type("say \"hello there\"");
	bool heard = false;
	// Up to 40 moves of 50 ms, about 2 s, keep Carol talking to the server while the chat line
	// travels to her.
	for (int i = 0; i < 40 && !heard; i++) {
		carol.Move(0, 50);
		for (const std::string &command : carol.serverCommands) {
			heard |= command == "chat \"console: hello there\n\"";
		}
	}
	EXPECT_TRUE(heard) << server.Console();
}

}  // namespace
