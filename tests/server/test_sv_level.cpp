// The demo map on a server of this process with the project's game module:
// spawning, restarting, carrying clients over, the handshake and the game
// state, snapshots with what a client may see, user commands and reliable
// commands, as the test client sees them over the loopback.
#include "sv_level_fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "unix/unix_shared.h"

using namespace level_test;

namespace {

class SvLevel : public LevelTest {};

TEST_F(SvLevel, AFreshSpawnPublishesTheLevel)
{
	EXPECT_EQ(sv.state, SS_GAME);
	EXPECT_EQ(svs.time, 300) << "three settle frames of 100 ms";
	EXPECT_STREQ(SV_GetConfigstring(CSTR_MODELS + 1), "*1");
	EXPECT_STREQ(SV_GetConfigstring(8), "none");
	EXPECT_STREQ(Info_ValueForKey(SV_GetConfigstring(CSTR_SERVERINFO), "mapname"), "demo");
	EXPECT_EQ(atoi(Info_ValueForKey(SV_GetConfigstring(CSTR_SYSTEMINFO), "sv_serverid")), sv.serverId);
	EXPECT_EQ(sv.restartedServerId, sv.serverId);
	EXPECT_STREQ(Cvar_VariableString("nextmap"), "map demo");
	EXPECT_STREQ(svs.mapName, "demo");

	// Entity 0's baseline is the cleared record; the door has one.
	EXPECT_EQ(sv.svEntities[0].baseline.number, 0);
	int withBaseline = 0;
	for (int i = 1; i < sv.num_entities; i++) {
		withBaseline += sv.svEntities[i].baseline.number == i;
	}
	EXPECT_GE(withBaseline, 1);
	EXPECT_NE(captured.find("------ Server Initialization ------\nServer: demo\n"), std::string::npos);
}

TEST_F(SvLevel, TheGameStateDescribesTheLevel)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	int nonEmpty = 0;
	for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
		nonEmpty += SV_GetConfigstring(i)[0] != 0;
	}
	EXPECT_EQ((int)c.configstrings.size(), nonEmpty);
	EXPECT_EQ(c.configstrings[CSTR_MODELS + 1], "*1");
	EXPECT_EQ(c.serverId, sv.serverId);
	EXPECT_EQ(c.baselines.count(0), 1u);
	EXPECT_EQ(c.gamestates, 1);
	EXPECT_EQ(c.parseErrors, 0);
	EXPECT_STREQ(svs.clients[0].name, "Tester");
	EXPECT_STREQ(Info_ValueForKey(svs.clients[0].userinfo, "ip"), "localhost");
}

TEST_F(SvLevel, UserCommandsMoveThePlayerAndSnapshotsAreDeltas)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	const float startX = c.snap.ps.origin[0];
	for (int i = 0; i < 12; i++) {
		c.SendMove({Cmd(127)});
		c.WaitFor([] { return true; });
	}
	ASSERT_TRUE(c.WaitFor([&] { return c.snap.serverTime >= svs.time; }));
	EXPECT_GT(c.snap.ps.origin[0], startX + 20);
	EXPECT_GT(c.deltaSnapshots, 5);
	EXPECT_EQ(c.parseErrors, 0);
	ASSERT_EQ(c.snap.entities.count(0), 1u) << "a client always sees itself";
	EXPECT_EQ(c.snap.entities[0].origin[0], c.snap.ps.origin[0]);
}

// A joining player takes the first of the map's starts that no other
// player stands on, the first one again once it is free.
TEST_F(SvLevel, AJoiningPlayerTakesTheFirstFreeStart)
{
	AddBot(0, "First");
	AddBot(1, "Second");
	EXPECT_NEAR(SV_GameClientNum(0)->ps.origin[0], -128.0f, 0.5f);
	EXPECT_NEAR(SV_GameClientNum(0)->ps.origin[1], 0.0f, 0.5f);
	EXPECT_NEAR(SV_GameClientNum(1)->ps.origin[0], -224.0f, 0.5f);
	EXPECT_NEAR(SV_GameClientNum(1)->ps.origin[1], -64.0f, 0.5f);

	// The second leaves; the first moves onto the second start, and the
	// next to join gets the first start.
	ge->ClientDisconnect(SV_GentityNum(1));
	svs.clients[1].state = CS_FREE;
	Place(0, -224, -64, 1);
	AddBot(1, "Third");
	EXPECT_NEAR(SV_GameClientNum(1)->ps.origin[0], -128.0f, 0.5f);
	EXPECT_NEAR(SV_GameClientNum(1)->ps.origin[1], 0.0f, 0.5f);
}

TEST_F(SvLevel, TheClosedDoorHidesTheOtherRoom)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	AddBot(1);
	auto seesBot = [&] {
		c.SendMove({Cmd()});
		return c.snap.serverTime >= svs.time - 50 ? c.snap.entities.count(1) == 1 : false;
	};
	auto settle = [&](bool want) { return c.WaitFor([&] { return seesBot() == want && c.snap.serverTime >= svs.time - 50; }, 8000); };

	Place(1, 150, 0, 1);  // room 1, far from the door
	EXPECT_TRUE(settle(false)) << "door shut: area 1 is not connected";

	Place(1, 40, 0, 1);  // near the door: it opens
	EXPECT_TRUE(settle(true));

	Place(1, 150, 0, 1);  // away again: it shuts after its wait
	EXPECT_TRUE(settle(false));

	SV_GentityNum(1)->svFlags |= SVF_BROADCAST;
	EXPECT_TRUE(settle(true)) << "broadcast entities are always sent";
	SV_GentityNum(1)->svFlags &= ~SVF_BROADCAST;
	EXPECT_TRUE(settle(false));
	EXPECT_EQ(c.parseErrors, 0);
}

TEST_F(SvLevel, ReliableCommandsArriveExactlyOnce)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	client_t *cl = &svs.clients[0];
	// Queued while the client acknowledges nothing: every snapshot repeats them.
	for (int i = 0; i < 10; i++) {
		SV_SendServerCommand(cl, "print \"n%i\n\"", i);
		Pump();
		Pump();
		c.Receive();
	}
	ASSERT_TRUE(c.WaitFor([&] {
		c.SendMove({Cmd()});
		return cl->reliableAcknowledge == cl->reliableSequence;
	}));
	std::vector<std::string> got;
	for (const std::string &s : c.serverCommands) {
		if (s.rfind("print \"n", 0) == 0) {
			got.push_back(s);
		}
	}
	ASSERT_EQ(got.size(), 10u);
	for (int i = 0; i < 10; i++) {
		EXPECT_EQ(got[i], "print \"n" + std::to_string(i) + "\n\"");
	}
	EXPECT_GT(c.duplicateCommands, 0) << "the repeats were sent and skipped";

	// A client command sent in several packets runs once: the module
	// answers each run with one line.
	c.AddReliableCommand("hello");
	for (int i = 0; i < 4; i++) {
		c.SendMove({Cmd()});
	}
	ASSERT_TRUE(c.WaitFor([&] { return c.reliableAcknowledge == c.reliableSequence; }));
	c.WaitFor([] { return false; }, 200);
	int answers = 0;
	for (const std::string &s : c.serverCommands) {
		answers += s.find("Unknown command: hello") != std::string::npos;
	}
	EXPECT_EQ(answers, 1);
	EXPECT_EQ(c.parseErrors, 0);
}

// With no client in this process, the flood protection holds a command
// sent within a second of the last; a client that leaves sends its held
// commands and its "disconnect" in the packets before it exits, and they
// must run at once or its player stays in the world.
TEST_F(SvLevel, FloodProtectionHoldsCommandsButNotALeavingPlayer)
{
	Cvar_Set("sv_floodProtect", "1");
	TestClient c(TestClient::Loopback());
	Join(c);
	client_t *cl = &svs.clients[0];
	const int first = cl->lastClientCommand;
	c.AddReliableCommand("hello");
	c.AddReliableCommand("again");
	c.SendMove({Cmd()});
	Pump();
	EXPECT_EQ(cl->lastClientCommand, first + 1) << "the second waits";
	const int heldFrom = svs.time;
	ASSERT_TRUE(c.WaitFor([&] {
		c.SendMove({Cmd()});
		return cl->lastClientCommand == first + 2;
	}));
	EXPECT_GE(svs.time - heldFrom, 950) << "it ran a second later";

	// A held command, then the leaving one, in the same last packets.
	c.AddReliableCommand("bye");
	c.AddReliableCommand("disconnect");
	c.SendMove({Cmd()});
	Pump();
	EXPECT_EQ(cl->state, CS_ZOMBIE);
	EXPECT_EQ(cl->lastClientCommand, first + 4) << "both ran";
	EXPECT_FALSE(SV_GentityNum(0)->inuse);
	EXPECT_FALSE(SV_GentityNum(0)->linked);
}

// A listen host whose every frame takes 500 ms, of which the game runs the
// 200 its clamp leaves: its guests' clocks follow the snapshots, so what
// each frame drops is taken back from them at once. A client whose clock
// stays 3 s ahead of the game's is reported all along, however long the
// frames go on dropping time.
TEST_F(SvLevel, AListenHostWhoseFramesKeepRunningLongReportsAClockAheadAllAlong)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	Cvar_Set("developer", "1");
	// A frame of the host's: it draws for 500 ms, reads the packets that
	// came meanwhile, and runs the server's frame.
	int frameClock = Sys_Milliseconds();
	const auto longFrame = [&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
		static byte buffer[MAX_MSGLEN];
		msg_t msg;
		netadr_t from;
		for (MSG_Init(&msg, buffer, sizeof(buffer)); NET_GetLoopPacket(NS_SERVER, &from, &msg);
		     MSG_Init(&msg, buffer, sizeof(buffer))) {
			SV_PacketEvent(from, &msg);
		}
		const int clock = Sys_Milliseconds();
		SV_Frame(Com_ModifyMsec(clock - frameClock));
		frameClock = clock;
	};
	constexpr int kFrames = 16;
	size_t lastSeconds = 0;
	for (int frame = 0; frame < kFrames; frame++) {
		if (frame == kFrames - 6) {
			lastSeconds = captured.size();
		}
		usercmd_t cmd = Cmd(127);
		cmd.serverTime = c.snap.serverTime + 3000;
		c.SendMove({cmd});
		longFrame();
		c.Receive();
	}
	EXPECT_NE(captured.find("Tester: user command time", lastSeconds), std::string::npos) << captured;
}

TEST_F(SvLevel, ARestartKeepsTheLevelAndTheClients)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	const int oldId = sv.serverId;
	com_frameTime += 1000;
	SV_SpawnServer(svs.spawnName, 0, 1);
	EXPECT_EQ(sv.restartedServerId, oldId);
	EXPECT_NE(sv.serverId, oldId);
	EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);
	EXPECT_STREQ(SV_GetConfigstring(CSTR_MODELS + 1), "*1");

	// The client learns the new id from the systeminfo change and never
	// needs a second game state.
	ASSERT_TRUE(c.WaitFor([&] {
		c.SendMove({Cmd()});
		const auto it = c.configstrings.find(CSTR_SYSTEMINFO);
		if (it != c.configstrings.end()) {
			c.serverId = atoi(Info_ValueForKey(it->second.c_str(), "sv_serverid"));
		}
		return c.serverId == sv.serverId && c.snap.serverTime == svs.time;
	}));
	EXPECT_EQ(c.gamestates, 1);
}

TEST_F(SvLevel, ANewMapCarriesClientsOverWithoutTheirEntities)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	com_frameTime += 1000;
	SV_SpawnServer("demo", 0, 0);
	client_t *cl = &svs.clients[0];
	EXPECT_EQ(cl->state, CS_CONNECTED);
	EXPECT_EQ(cl->gentity, nullptr);

	// The final message goes out to a slot that has no entity yet, and
	// without a snapshot: its client still shows the old level, in which
	// it would show one of the new level.
	const int before = c.snapshotsReceived;
	SV_Shutdown("bye");
	EXPECT_EQ(svs.clients, nullptr);
	c.Receive();
	EXPECT_EQ(c.snapshotsReceived, before);
	EXPECT_TRUE(c.disconnected);
	EXPECT_NE(std::find(c.serverCommands.begin(), c.serverCommands.end(), "print \"bye\""), c.serverCommands.end());
	EXPECT_EQ(c.parseErrors, 0);
}

// Only a slot that has not named the level yet is sent its game state
// again. A packet that names another level from a client that has named
// this one is stale or forged: each game state it got would bring its
// player into the world once more, and every player would hear it enter.
// The client names that level in every other packet and its own in the
// rest, as a client that wants to enter again and again would.
TEST_F(SvLevel, OnlyASlotThatHasNotNamedTheLevelIsSentItsGameStateAgain)
{
	const auto restart = [] {
		com_frameTime += 1000;
		SV_SpawnServer(svs.spawnName, 0, 1);
	};
	struct Case {
		const char *name;
		// Brings the client where the case has it; the level it names then.
		std::function<int(TestClient &)> setUp;
		int gamestates;  // in all
		int entries;     // that it heard, in all
	};
	const Case cases[] = {
	    {"in the game, another level",
	     [](TestClient &c) {
		     Join(c);
		     return sv.serverId + 1;
	     },
	     1, 1},
	    {"in the game, the level a restart replaced",
	     [&](TestClient &c) {
		     Join(c);
		     restart();
		     return sv.restartedServerId;
	     },
	     1, 2},
	    // Its client saw neither restart: the second sent it back for the
	    // level's game state, which came before the first one's entry.
	    {"in the game, the level before two restarts",
	     [&](TestClient &c) {
		     Join(c);
		     const int first = sv.serverId;
		     restart();
		     restart();
		     return first;
	     },
	     2, 2},
	    {"carried over to a new map, the old one",
	     [](TestClient &c) {
		     Join(c);
		     const int old = sv.serverId;
		     com_frameTime += 1000;
		     SV_SpawnServer("demo", 0, 0);
		     return old;
	     },
	     2, 2},
	    {"connected when a restart comes, before its game state, none",
	     [&](TestClient &c) {
		     c.pump = Pump;
		     EXPECT_TRUE(c.Connect("\\name\\Tester")) << c.lastPrint;
		     restart();
		     Pump();
		     c.Receive();
		     return 0;
	     },
	     1, 1},
	};
	for (const Case &t : cases) {
		TearDown();
		SetUp();
		TestClient c(TestClient::Loopback());
		const int named = t.setUp(c);
		ASSERT_FALSE(HasFatalFailure()) << t.name;
		client_t *cl = &svs.clients[0];
		ASSERT_GE(cl->state, CS_CONNECTED) << t.name;
		for (int round = 0; round < 10; round++) {
			const int held = c.serverId;
			c.serverId = named;
			c.SendMove({Cmd()});
			Pump();
			c.Receive();
			if (c.serverId == named) {
				c.serverId = held;  // no game state came
			}
			c.SendMove({Cmd()});
			Pump();
			c.Receive();
		}
		// The client learns the level as a restart tells it, and hears all.
		c.serverId = sv.serverId;
		EXPECT_TRUE(c.WaitFor([&] {
			c.SendMove({Cmd()});
			return cl->state == CS_ACTIVE && cl->reliableAcknowledge == cl->reliableSequence;
		})) << t.name;
		EXPECT_EQ(c.gamestates, t.gamestates) << t.name;
		EXPECT_EQ(std::count(c.serverCommands.begin(), c.serverCommands.end(), "print \"Tester entered the game\n\""),
		          t.entries)
		    << t.name;
	}
}

// An honest client through restarts that come while it waits for a game
// state, or while it hears nothing: it names the level of the last game
// state it got, and takes a restart's id when a snapshot shows it the
// restart. Every game state it is sent names the level the server then
// accepts, and it enters once; no snapshot sets its clock back without the
// restart marker.
TEST_F(SvLevel, EveryGameStateAfterARestartNamesTheLevelTheServerAccepts)
{
	const auto restart = [] {
		com_frameTime += 1000;
		SV_SpawnServer(svs.spawnName, 0, 1);
	};
	const auto newMap = [] {
		com_frameTime += 1000;
		SV_SpawnServer("demo", 0, 0);
	};
	const auto lose = [] { Drain(NS_CLIENT); };
	// The client's next packet comes before the server's next frame.
	const auto restartAmidPackets = [&](TestClient &c) {
		restart();
		c.SendMove({Cmd()});
	};
	// Brings the client's game state: the connect's first packet, or any
	// after a new map.
	const auto askForGameState = [](TestClient &c) {
		c.SendMove({Cmd()});
		Pump();
	};
	struct Case {
		const char *name;
		std::function<void(TestClient &)> setUp;
		int gamestates;  // in all
	};
	const Case cases[] = {
	    {"a restart before the first packet after the connect",
	     [&](TestClient &c) {
		     c.pump = Pump;
		     ASSERT_TRUE(c.Connect("\\name\\Tester")) << c.lastPrint;
		     restartAmidPackets(c);
	     },
	     1},
	    {"a restart after a new map's game state was lost",
	     [&](TestClient &c) {
		     Join(c);
		     newMap();
		     askForGameState(c);
		     lose();
		     restartAmidPackets(c);
	     },
	     2},
	    {"a restart while the client loads a new map's game state",
	     [&](TestClient &c) {
		     Join(c);
		     newMap();
		     askForGameState(c);
		     c.Receive();
		     restartAmidPackets(c);
	     },
	     3},
	    {"a restart while the client loads its first game state, the next one lost",
	     [&](TestClient &c) {
		     c.pump = Pump;
		     ASSERT_TRUE(c.Connect("\\name\\Tester")) << c.lastPrint;
		     askForGameState(c);
		     c.Receive();
		     restart();
		     askForGameState(c);
		     lose();
	     },
	     2},
	    {"two restarts while the client in the game hears nothing",
	     [&](TestClient &c) {
		     Join(c);
		     restart();
		     restart();
		     lose();
	     },
	     2},
	};
	for (const Case &t : cases) {
		TearDown();
		SetUp();
		TestClient c(TestClient::Loopback());
		t.setUp(c);
		ASSERT_FALSE(HasFatalFailure()) << t.name;
		client_t *cl = &svs.clients[0];
		const int entered = (int)std::count(c.serverCommands.begin(), c.serverCommands.end(),
		                                    "print \"Tester entered the game\n\"");
		// The snapshot shown last of the level of the last game state.
		int shownFlags = c.snap.valid ? c.snap.snapFlags : -1, shownTime = c.snap.serverTime;
		int gamestates = c.gamestates, shown = c.snapshotsReceived;
		bool clockBack = false;
		const bool in = c.WaitFor([&] {
			// A game state lost on the way over UDP is noticed once the
			// client acknowledges a later message, which a slot waiting to
			// enter gets once a second; the loopback loses nothing and
			// gets none.
			if (cl->state == CS_PRIMED) {
				SV_SendClientCommands(cl);
			}
			if (c.gamestates != gamestates) {
				gamestates = c.gamestates;
				shownFlags = -1;
			} else if (c.snapshotsReceived != shown) {
				if (shownFlags != -1 && c.snap.snapFlags != shownFlags) {
					const auto it = c.configstrings.find(CSTR_SYSTEMINFO);
					c.serverId = atoi(Info_ValueForKey(it->second.c_str(), "sv_serverid"));
				} else if (shownFlags != -1 && c.snap.serverTime < shownTime) {
					clockBack = true;
				}
				shownFlags = c.snap.snapFlags;
				shownTime = c.snap.serverTime;
			}
			shown = c.snapshotsReceived;
			c.SendMove({Cmd()});
			return cl->state == CS_ACTIVE && c.serverId == sv.serverId && c.snap.valid &&
			       c.snap.serverTime == svs.time;
		});
		EXPECT_TRUE(in) << t.name;
		EXPECT_FALSE(clockBack) << t.name;
		EXPECT_EQ(c.gamestates, t.gamestates) << t.name;
		EXPECT_EQ(std::count(c.serverCommands.begin(), c.serverCommands.end(), "print \"Tester entered the game\n\""),
		          entered + 1)
		    << t.name;
	}
}

// A player that stops acknowledging while the server has things to say is
// dropped once its ring is full, and it is sent why, and its disconnect,
// beyond the commands it missed: in the game as with its game state.
TEST_F(SvLevel, APlayerDroppedForAFullRingIsToldWhy)
{
	for (const bool inTheGame : {true, false}) {
		TearDown();
		SetUp();
		TestClient c(TestClient::Loopback());
		client_t *cl = &svs.clients[0];
		if (inTheGame) {
			Join(c);
		} else {
			c.pump = Pump;
			ASSERT_TRUE(c.Connect("\\name\\Tester")) << c.lastPrint;
			ASSERT_TRUE(c.WaitFor([&] {
				c.SendMove({Cmd()});
				return c.haveGamestate;
			}));
		}
		ASSERT_EQ(cl->state, inTheGame ? CS_ACTIVE : CS_PRIMED);
		// It reads what comes and answers nothing.
		for (int i = 0; i <= MAX_RELIABLE_COMMANDS && !c.disconnected; i++) {
			SV_SendServerCommand(nullptr, "print \"note %i\n\"", i);
			Pump();
			c.Receive();
		}
		EXPECT_TRUE(c.disconnected) << inTheGame;
		ASSERT_GE(c.serverCommands.size(), 2u) << inTheGame;
		EXPECT_EQ(c.serverCommands.end()[-2], "print \"Tester Server command overflow\n\"") << inTheGame;
		EXPECT_EQ(c.serverCommands.back(), "disconnect") << inTheGame;
	}
}

TEST_F(SvLevel, ShrinkingTheSlotsDropsTheSlotsAboveAndTheRingFollows)
{
	SV_Shutdown("again");
	Cvar_Set("sv_maxclients", "4");
	SV_SpawnServer("demo", 0, 0);
	ASSERT_EQ(sv_maxclients->integer, 4);
	AddBot(3, "High");
	AddBot(0, "Low");

	Cvar_Set2("sv_maxclients", "2", qfalse);  // latched until the next spawn
	com_frameTime += 1000;
	SV_SpawnServer("demo", 0, 1);  // keeps the level
	EXPECT_EQ(sv_maxclients->integer, 2);
	EXPECT_EQ(svs.numSnapshotEntities, 2 * 256) << "not dedicated";
	EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);
	EXPECT_STREQ(svs.clients[0].name, "Low");
	EXPECT_EQ(svs.clients[1].state, CS_FREE);

	// Growing again on a restart resizes the ring, and snapshots keep
	// working through it.
	Cvar_Set2("sv_maxclients", "3", qfalse);
	com_frameTime += 1000;
	SV_SpawnServer("demo", 0, 1);
	EXPECT_EQ(svs.numSnapshotEntities, 3 * 256);
	svs.clients[0].nextSnapshotTime = 0;
	for (int i = 0; i < 5; i++) {
		Pump();
	}
	EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);
}

TEST_F(SvLevel, SoundEventsQueueUpToTheLimit)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	vec3_t origin = {1, 2, 3};
	for (int i = 0; i < 33; i++) {
		SV_Sound(&origin, 0, 1, "sound/x.wav", 1.0f, -1.0f);
	}
	SV_StopSound(0, 1);
	client_t *cl = &svs.clients[0];
	EXPECT_EQ(cl->numSounds, MAX_SERVER_SOUNDS);
	EXPECT_EQ(cl->sounds[0].soundIndex, SV_SoundIndex("sound/x.wav"));
	cl->nextSnapshotTime = 0;
	Pump();
	c.Receive();
	EXPECT_EQ(c.snap.numSounds, MAX_SERVER_SOUNDS);
	EXPECT_EQ(cl->numSounds, 0);
}

}  // namespace
