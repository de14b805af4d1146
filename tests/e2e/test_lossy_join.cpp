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
		EXPECT_TRUE(p->relay.WaitForLoss()) << p->name;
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

// The server of the restart rows: a dedicated one typed to, or a listen
// host told through its remote console.
class Host {
public:
	explicit Host(bool listen) : listen_(listen) {}

	bool Start()
	{
		if (!listen_) {
			return dedicated_.StartDemo() && (port_ = dedicated_.Port()) > 0;
		}
		vexltest::EngineLaunch launch = WindowedLaunch();
		if (launch.env.empty()) {
			return false;
		}
		launch.oneLog = true;
		launch.args = {"+set", "r_fullscreen", "0", "+set", "net_ip", "127.0.0.1", "+set", "developer", "1",
		               "+set", "rconPassword", "gate", "+set", "name", "Host", "+map", "demo"};
		return listenHost_.Start(launch, "e2elossyhost") &&
		       WaitForText(listenHost_, "Going from CS_PRIMED to CS_ACTIVE", 120000) &&
		       (port_ = vexltest::BoundUdpPort(Log())) > 0;
	}
	int Port() const { return port_; }
	std::string Log() const { return listen_ ? listenHost_.Log("out.txt") : dedicated_.Console(); }
	bool WaitFor(const std::string &text, int timeoutMs, size_t from)
	{
		return listen_ ? WaitForText(listenHost_, text, timeoutMs, from) : dedicated_.WaitFor(text, timeoutMs, from);
	}
	// Runs a map command; where its spawn begins in the log, npos when it
	// did not end. A listen host runs a remote command at once, amid the
	// packets it reads, and sends what the spawn prints back to the sender:
	// its log holds nothing of the spawn before where it stood when asked.
	// A restart read in the very frame of a spawn does nothing, and a busy
	// host may still be reading that frame's packets when the answer has
	// come: the spawn is over once the host's own player has heard itself
	// enter, which the end of the spawn's frame sends it.
	size_t Spawn(const std::string &command)
	{
		const size_t from = Log().size();
		if (!listen_) {
			dedicated_.Type(command);
			return dedicated_.WaitFor(kMapSpawned, 60000, from)
			           ? dedicated_.Console().find("------ Server Initialization ------", from)
			           : std::string::npos;
		}
		UdpSocket rcon(0);
		rcon.SendText(port_, "rcon gate " + command);
		std::string said, text;
		while (said.find(kMapSpawned, said.find("Server Initialization")) == std::string::npos) {
			if (!rcon.ReceiveText(&text, 60000)) {
				return std::string::npos;
			}
			said += text;
		}
		return WaitForText(listenHost_, "Host entered the game\n", 60000, from) ? from : std::string::npos;
	}
	int Stop()
	{
		if (!listen_) {
			return dedicated_.Stop(60);
		}
		listenHost_.Signal(SIGTERM);
		return listenHost_.Wait(60000) ? listenHost_.Status() : -1;
	}

private:
	bool listen_;
	int port_ = 0;
	ServerProcess dedicated_;
	vexltest::EngineProcess listenHost_;
};

// What the server does while Ann's link loses all it sends.
enum class Outage {
	Join,         // Ann joins; a restart follows the join's game state
	Map,          // a new map; a restart follows its game state
	MapAndStop,   // the same, Birch's game stopped through the map and restart
	TwoRestarts,  // Ann is in the game; two restarts
};

struct OutageStep {
	const char *name;
	Outage outage;
};

// The restart comes this soon after the game state was lost, the link good
// again by then.
constexpr int kRestartAfterMs = 300;

const OutageStep kOutageSteps[] = {
    {"a restart soon after the join", Outage::Join},
    {"a restart soon after a new map", Outage::Map},
    {"again", Outage::Map},
    {"and a clean-link player loading through it", Outage::MapAndStop},
    {"once more", Outage::Map},
    {"two restarts in one outage", Outage::TwoRestarts},
};

class LossyRestart : public testing::TestWithParam<bool> {};

// Ann's link loses everything the server sends while a join's or a new
// map's game state goes out, and is good again when a restart follows
// 0.3 s later, while Ann still waits for the game state; Birch's link is
// clean. Or Ann's link is down through two restarts. Each time both are in
// the game within seconds, without an error. Last, the server stops while
// Ann still shows the old level.
TEST_P(LossyRestart, PlayersEnterAfterARestartThatFollowsALostGameState)
{
	Host host(GetParam());
	ASSERT_TRUE(host.Start()) << host.Log();
	Player ann, birch;
	ann.name = "Ann";
	birch.name = "Birch";
	ASSERT_TRUE(birch.relay.Start(host.Port(), "hold", 300));  // never spoiled
	// Goes bad as soon as the answer to Ann's connect has passed.
	ASSERT_TRUE(ann.relay.Start(host.Port(), "lose", 300));
	ASSERT_TRUE(birch.game.Start(JoinLaunch("Birch", "127.0.0.1:" + std::to_string(birch.relay.port)),
	                             "e2elossyrestart"));
	ASSERT_TRUE(WaitForText(birch.game, "Birch entered the game\n", 120000)) << birch.Log();

	for (const OutageStep &step : kOutageSteps) {
		SCOPED_TRACE(step.name);
		const size_t from = host.Log().size();
		const size_t annFrom = ann.Log().size(), birchFrom = birch.Log().size();
		if (step.outage == Outage::TwoRestarts) {
			ASSERT_TRUE(ann.relay.Spoil());
			ASSERT_NE(host.Spawn("restart"), std::string::npos) << host.Log().substr(from);
			ASSERT_NE(host.Spawn("restart"), std::string::npos) << host.Log().substr(from);
			EXPECT_TRUE(ann.relay.WaitForLoss());
			ann.relay.Mend();
			EXPECT_GT(RelayDropped(ann.relay.ReadUntil("clean", 30000)), 0);
			// Ann's game saw neither restart: it did not hear itself enter
			// at the first.
			EXPECT_EQ(ann.Log().find("Ann entered the game", annFrom), std::string::npos) << ann.Log().substr(annFrom);
		} else {
			if (step.outage == Outage::Join) {
				vexltest::EngineLaunch launch = JoinLaunch("Ann", "127.0.0.1:" + std::to_string(ann.relay.port));
				// Says what the client game makes of a snapshot.
				launch.args.insert(launch.args.begin(), {"+set", "developer", "1"});
				ASSERT_TRUE(ann.game.Start(launch, "e2elossyrestart"));
			} else {
				ASSERT_TRUE(ann.relay.Spoil());
				if (step.outage == Outage::MapAndStop) {
					// Its game loads the level too fast to be caught between
					// the game state and naming the level.
					birch.game.Signal(SIGSTOP);
				}
				ASSERT_NE(host.Spawn("map demo"), std::string::npos) << host.Log().substr(from);
			}
			ASSERT_TRUE(host.WaitFor("SV_SendGameState() for Ann\n", 120000, from)) << host.Log().substr(from);
			EXPECT_TRUE(ann.relay.WaitForLoss());
			std::this_thread::sleep_for(std::chrono::milliseconds(kRestartAfterMs));
			ann.relay.Mend();
			const std::string said = ann.relay.ReadUntil("clean", 30000);
			const size_t restart = host.Spawn("restart");
			ASSERT_NE(restart, std::string::npos) << host.Log().substr(from);
			if (step.outage == Outage::MapAndStop) {
				birch.game.Signal(SIGCONT);
			}
			// The game state was lost, and the restart came while Ann (and
			// the stopped Birch) still waited for it.
			EXPECT_GT(RelayDropped(said), 0) << said;
			const std::string before = host.Log().substr(from, restart - from);
			EXPECT_EQ(before.find("Going from CS_PRIMED to CS_ACTIVE for Ann\n"), std::string::npos) << before;
			if (step.outage == Outage::MapAndStop) {
				EXPECT_EQ(before.find("Going from CS_PRIMED to CS_ACTIVE for Birch\n"), std::string::npos) << before;
			}
		}
		const auto restarted = std::chrono::steady_clock::now();
		for (Player *p : {&ann, &birch}) {
			const size_t heardFrom = p == &ann ? annFrom : birchFrom;
			EXPECT_TRUE(WaitForText(p->game, p->name + " entered the game\n", 120000, heardFrom))
			    << p->Log().substr(heardFrom) << host.Log().substr(from);
			printf("%s: %s in the game %.1f s after the restart\n", step.name, p->name.c_str(),
			       std::chrono::duration<double>(std::chrono::steady_clock::now() - restarted).count());
		}
		if (HasFailure()) {
			break;
		}
	}

	// The server stops while Ann's game still shows the old level, the new
	// map's game state lost and the link good again: both are told, and
	// Ann's game takes nothing of the new level.
	const size_t from = host.Log().size();
	const size_t annFrom = ann.Log().size(), birchFrom = birch.Log().size();
	ASSERT_TRUE(ann.relay.Spoil());
	ASSERT_NE(host.Spawn("map demo"), std::string::npos) << host.Log().substr(from);
	ASSERT_TRUE(host.WaitFor("SV_SendGameState() for Ann\n", 120000, from)) << host.Log().substr(from);
	EXPECT_TRUE(ann.relay.WaitForLoss());
	ann.relay.Mend();
	EXPECT_GT(RelayDropped(ann.relay.ReadUntil("clean", 30000)), 0);
	EXPECT_EQ(host.Stop(), 0) << host.Log();
	EXPECT_TRUE(Clean(host.Log())) << host.Log();
	// The game state went out once: Ann's game had not been sent it again.
	EXPECT_EQ(Count(host.Log().substr(from), "SV_SendGameState() for Ann\n"), 1u) << host.Log().substr(from);
	for (Player *p : {&ann, &birch}) {
		const size_t heardFrom = p == &ann ? annFrom : birchFrom;
		EXPECT_TRUE(WaitForText(p->game, "Server quit\n", 30000, heardFrom)) << p->Log().substr(heardFrom);
	}
	EXPECT_EQ(ann.Log().find("CL_GetSnapshot", annFrom), std::string::npos) << ann.Log().substr(annFrom);

	for (Player *p : {&ann, &birch}) {
		p->game.Signal(SIGTERM);
		EXPECT_TRUE(p->game.Wait(60000));
		EXPECT_EQ(p->game.Status(), 0) << p->Log();
		EXPECT_TRUE(Clean(p->Log())) << p->Log();
	}
}

INSTANTIATE_TEST_SUITE_P(Hosts, LossyRestart, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
	                         return std::string(info.param ? "Listen" : "Dedicated");
                         });

}  // namespace
