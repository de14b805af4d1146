// Players whose link loses everything the server sends for a few seconds
// just as their game state goes out: as they join, at a new map, and at a
// restart that comes while they still wait for it. Each is in the game
// within seconds of the link coming back, is heard entering once, and a
// restart afterwards keeps them in.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support_engine.h"
#include "support_relay.h"
#include "support_udp.h"
#include "tests/client/support_process.h"

namespace {

// How long the link stays down after the server sent the game state: the
// message the server sends a waiting slot a second later is lost as well.
constexpr int kDownAfterGamestateMs = 2500;

struct Player {
	std::string name;
	LinkRelay relay;
	vexltest::EngineProcess game;

	std::string Log() const { return game.Log("out.txt"); }
};

bool Clean(const std::string &log)
{
	return log.find("ERROR") == std::string::npos && log.find("timed out") == std::string::npos &&
	       log.find("AddressSanitizer") == std::string::npos && log.find("runtime error:") == std::string::npos &&
	       log.find("LeakSanitizer") == std::string::npos;
}

// The links are down since the server's console stood at `from`: once the
// server has sent each player the game state there, they stay down a while
// and come back. Each player's game state was lost and sent again, and
// each is in the game: its own game heard it enter.
void EnterThroughLostGamestates(ServerProcess &server, std::vector<std::unique_ptr<Player>> &players, size_t from)
{
	std::vector<size_t> heardFrom;
	for (auto &p : players) {
		heardFrom.push_back(p->Log().size());
		ASSERT_TRUE(server.WaitFor("SV_SendGameState() for " + p->name + "\n", 120000, from))
		    << server.Console().substr(from) << p->Log();
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(kDownAfterGamestateMs));
	for (auto &p : players) {
		p->relay.Mend();
		const std::string said = p->relay.ReadUntil("clean", 30000);
		EXPECT_GT(RelayDropped(said), 0) << said;
	}
	const auto back = std::chrono::steady_clock::now();
	for (size_t i = 0; i < players.size(); i++) {
		Player &p = *players[i];
		ASSERT_TRUE(server.WaitFor("Going from CS_PRIMED to CS_ACTIVE for " + p.name + "\n", 120000, from))
		    << server.Console().substr(from) << p.Log().substr(heardFrom[i]);
		// It went out again: the first, sent while the link was down, was lost.
		EXPECT_GE(Count(server.Console().substr(from), "SV_SendGameState() for " + p.name + "\n"), 2u)
		    << server.Console().substr(from);
		ASSERT_TRUE(WaitForText(p.game, p.name + " entered the game\n", 120000, heardFrom[i]))
		    << p.Log().substr(heardFrom[i]);
		printf("%s in the game %.1f s after the link came back\n", p.name.c_str(),
		       std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count());
	}
}

TEST(LossyJoin, PlayersWhoseGameStateIsLostEnterOnceTheLinkIsBack)
{
	ServerProcess server;
	ASSERT_TRUE(server.StartDemo()) << server.Console();
	const int port = server.Port();

	// Each link goes down as soon as the answer to the player's connect has
	// passed.
	std::vector<std::unique_ptr<Player>> players;
	size_t from = server.Console().size();
	for (const char *name : {"Alder", "Birch"}) {
		auto p = std::make_unique<Player>();
		p->name = name;
		ASSERT_TRUE(p->relay.Start(port, "lose", 300));
		const vexltest::EngineLaunch launch = JoinLaunch(name, "127.0.0.1:" + std::to_string(p->relay.port));
		ASSERT_FALSE(launch.env.empty()) << "no X server";
		ASSERT_TRUE(p->game.Start(launch, "e2elossyjoin"));
		players.push_back(std::move(p));
	}
	{
		SCOPED_TRACE("the join");
		ASSERT_NO_FATAL_FAILURE(EnterThroughLostGamestates(server, players, from));
	}

	{
		SCOPED_TRACE("a new map");
		from = server.Console().size();
		for (auto &p : players) {
			ASSERT_TRUE(p->relay.Spoil());
		}
		server.Type("map demo");
		ASSERT_NO_FATAL_FAILURE(EnterThroughLostGamestates(server, players, from));
	}

	{
		// The restart brings no one into a level whose game state was lost
		// on the way; they get it again.
		SCOPED_TRACE("a restart while the game states are lost");
		from = server.Console().size();
		for (auto &p : players) {
			ASSERT_TRUE(p->relay.Spoil());
		}
		server.Type("map demo");
		for (auto &p : players) {
			ASSERT_TRUE(server.WaitFor("SV_SendGameState() for " + p->name + "\n", 60000, from))
			    << server.Console().substr(from);
		}
		from = server.Console().size();
		server.Type("restart");
		ASSERT_TRUE(server.WaitFor(kMapSpawned, 60000, from)) << server.Console().substr(from);
		ASSERT_NO_FATAL_FAILURE(EnterThroughLostGamestates(server, players, from));
	}

	{
		SCOPED_TRACE("a restart on a clean link");
		from = server.Console().size();
		std::vector<size_t> heardFrom;
		for (auto &p : players) {
			heardFrom.push_back(p->Log().size());
		}
		server.Type("restart");
		for (size_t i = 0; i < players.size(); i++) {
			Player &p = *players[i];
			EXPECT_TRUE(WaitForText(p.game, p.name + " entered the game\n", 60000, heardFrom[i]))
			    << p.Log().substr(heardFrom[i]);
		}
	}

	// Once they have left, each was heard entering once a step: the join,
	// the new map, and each restart.
	const auto left = server.Console().size();
	for (auto &p : players) {
		p->game.Signal(SIGTERM);
		EXPECT_TRUE(p->game.Wait(60000));
		EXPECT_EQ(p->game.Status(), 0) << p->Log();
		EXPECT_TRUE(server.WaitFor(p->name + " disconnected", 30000, left)) << server.Console().substr(left);
	}
	const std::string console = server.Console();
	for (auto &p : players) {
		EXPECT_TRUE(Clean(p->Log())) << p->Log();
		EXPECT_EQ(Count(p->Log(), p->name + " entered the game\n"), 4u) << p->Log();
		EXPECT_EQ(Count(console, "Going from CS_PRIMED to CS_ACTIVE for " + p->name + "\n"), 4u) << console;
	}
	EXPECT_EQ(console.find("SV_SendGameState()", from), std::string::npos) << console.substr(from);
	EXPECT_EQ(server.Stop(60), 0) << server.Console();
	EXPECT_TRUE(Clean(server.Console())) << server.Console();
}

}  // namespace
