// The server frame: fixed game steps, pause, info republishing, pings,
// time-outs, the reliable command queue and master heartbeats.
#include "svf_fixture.h"

using namespace svf_test;

namespace {

class FrameTest : public ServerTest {};

TEST_F(FrameTest, GameRunsWholeStepsAndKeepsTheRest)
{
	struct Case {
		const char *fps;
		std::vector<int> frames;  // msec handed to SV_Frame, one call each
		const char *fpsAfter;
		int stepMsec;
		int runs;
		int residual;
	};
	const Case cases[] = {
	    {"20", {120}, "20", 50, 2, 20},
	    {"20", {30, 30}, "20", 50, 1, 10},
	    {"30", {100}, "30", 33, 3, 1},
	    {"0", {250}, "10", 100, 2, 50},
	    {"-3", {100}, "10", 100, 1, 0},
	    // Past 1000 a step would round to 0 ms and the loop would never end.
	    {"5000", {3}, "1000", 1, 3, 0},
	};
	for (const Case &c : cases) {
		Reset();
		Cvar_Set("sv_fps", c.fps);
		for (int msec : c.frames) {
			SV_Frame(msec);
		}
		const std::string label = std::string("sv_fps ") + c.fps;
		EXPECT_STREQ(Cvar_VariableString("sv_fps"), c.fpsAfter) << label;
		EXPECT_EQ(calls.runFrames, c.runs) << label;
		EXPECT_EQ(sv.timeResidual, c.residual) << label;
		EXPECT_EQ(svs.time, 1000 + c.runs * c.stepMsec) << label;
		if (c.runs) {
			EXPECT_EQ(calls.frameMsec, c.stepMsec) << label;
			EXPECT_EQ(calls.levelTimes.back(), svs.time) << label;
		}
	}
}

TEST_F(FrameTest, NothingRunsWithoutAServer)
{
	Cvar_Set("sv_running", "0");
	SV_Frame(500);
	EXPECT_EQ(calls.runFrames, 0);
	EXPECT_EQ(svs.time, 1000);
}

TEST_F(FrameTest, PauseHoldsOnlyAGameOfOne)
{
	struct Case {
		int humans;
		int bots;
		const char *pausedAfter;
		int runs;
	};
	const Case cases[] = {{1, 0, "1", 0}, {0, 0, "1", 0}, {1, 3, "1", 0}, {2, 0, "0", 1}};
	for (const Case &c : cases) {
		Reset();
		for (int i = 0; i < c.humans; i++) {
			Slot(i, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000 + i));
		}
		netadr_t bot;
		memset(&bot, 0, sizeof(bot));
		bot.type = NA_BOT;
		for (int i = 0; i < c.bots; i++) {
			Slot(c.humans + i, CS_ACTIVE, bot);
		}
		Cvar_Set("paused", "1");
		SV_Frame(50);
		EXPECT_STREQ(Cvar_VariableString("paused"), c.pausedAfter) << c.humans << " humans, " << c.bots << " bots";
		EXPECT_EQ(calls.runFrames, c.runs) << c.humans << " humans, " << c.bots << " bots";
	}
}

TEST_F(FrameTest, ChangedInfoCvarsArePublishedAsConfigstrings)
{
	Cvar_Set("sv_hostname", "frame test host");
	Cvar_Set("sv_pure", "1");
	cvar_modifiedFlags |= CVAR_SERVERINFO | CVAR_SYSTEMINFO;
	SV_Frame(50);
	EXPECT_STREQ(SV_GetConfigstring(CSTR_SERVERINFO), Cvar_InfoString(CVAR_SERVERINFO));
	EXPECT_NE(std::string(SV_GetConfigstring(CSTR_SERVERINFO)).find("\\sv_hostname\\frame test host"),
	          std::string::npos);
	EXPECT_STREQ(SV_GetConfigstring(CSTR_SYSTEMINFO), Cvar_InfoString(CVAR_SYSTEMINFO));
	EXPECT_EQ(cvar_modifiedFlags & (CVAR_SERVERINFO | CVAR_SYSTEMINFO), 0);
}

TEST_F(FrameTest, PingsAverageAcknowledgedFrames)
{
	struct Case {
		std::vector<std::pair<int, int>> frames;  // sent, acknowledged
		int expected;
	};
	const Case cases[] = {
	    {{{100, 140}, {200, 260}}, 50},
	    {{{100, 0}, {200, -1}}, 999},           // nothing acknowledged
	    {{{100, 1200}, {200, 1300}}, 999},      // a second or more
	    {{{100, 130}, {200, 0}, {300, 320}}, 25},
	};
	for (const Case &c : cases) {
		Reset();
		client_t *cl = Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000));
		for (int i = 0; i < PACKET_BACKUP; i++) {
			cl->frames[i].messageAcked = -1;
		}
		for (size_t i = 0; i < c.frames.size(); i++) {
			cl->frames[i].messageSent = c.frames[i].first;
			cl->frames[i].messageAcked = c.frames[i].second;
		}
		SV_CalcPings();
		EXPECT_EQ(cl->ping, c.expected);
		int written = 0;
		memcpy(&written, gameClients[0].ps.pad, sizeof(written));
		EXPECT_EQ(LittleLong(written), c.expected);
	}
}

TEST_F(FrameTest, PingsOfSlotsNotInTheGame)
{
	client_t *connected = Slot(0, CS_CONNECTED, IpAddress(10, 0, 0, 1, 5000));
	client_t *noEntity = Slot(1, CS_ACTIVE, IpAddress(10, 0, 0, 2, 5000));
	noEntity->gentity = nullptr;
	client_t *noSnapshot = Slot(2, CS_ACTIVE, IpAddress(10, 0, 0, 3, 5000));
	entities[2].svFlags |= SVF_NOSNAPSHOT;
	SV_CalcPings();
	EXPECT_EQ(connected->ping, 999);
	EXPECT_EQ(noEntity->ping, 999);
	EXPECT_EQ(noSnapshot->ping, 0);
	EXPECT_EQ(svs.clients[3].ping, 999);  // free
	// Only a slot whose ping was measured writes it into the player state.
	int written = -7;
	memcpy(&written, gameClients[0].ps.pad, sizeof(written));
	EXPECT_EQ(written, 0);
}

TEST_F(FrameTest, SilentClientsTimeOutOnTheSixthFrame)
{
	Cvar_Set("sv_timeout", "1");
	client_t *silent = Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000));
	client_t *talking = Slot(1, CS_ACTIVE, IpAddress(10, 0, 0, 2, 5000));
	silent->lastPacketTime = svs.time - 1001;
	for (int frame = 1; frame <= 5; frame++) {
		SV_CheckTimeouts();
		EXPECT_EQ(silent->state, CS_ACTIVE) << "frame " << frame;
		EXPECT_EQ(silent->timeoutCount, frame);
	}
	SV_CheckTimeouts();
	EXPECT_EQ(silent->state, CS_FREE);
	EXPECT_EQ(calls.disconnects, 1);
	EXPECT_EQ(talking->state, CS_ACTIVE);
	EXPECT_EQ(talking->timeoutCount, 0);
}

// A slot that waits to enter the world and hears its client, yet came no
// nearer it (sent back for a game state, or sent one) for the time-out, is
// dropped as a silent one is: its player must not wait for good. A slot in
// the world, a bot, or one sent its game state lately stays.
TEST_F(FrameTest, ASlotThatWaitsToEnterForTheTimeOutTimesOut)
{
	Cvar_Set("sv_timeout", "1");
	struct Case {
		clientState_t state;
		netadrtype_t type;
		int waited;  // ms since it came nearer the world
		bool dropped;
	};
	const Case cases[] = {
	    {CS_PRIMED, NA_IP, 1001, true},
	    {CS_CONNECTED, NA_IP, 900, false},
	    {CS_ACTIVE, NA_IP, 100000, false},
	    {CS_PRIMED, NA_BOT, 1001, false},
	};
	static_assert(sizeof(cases) / sizeof(cases[0]) <= kSlots);
	for (int n = 0; n < (int)(sizeof(cases) / sizeof(cases[0])); n++) {
		client_t *cl = Slot(n, cases[n].state, IpAddress(10, 0, 0, (byte)(n + 1), 5000));
		cl->netchan.remoteAddress.type = cases[n].type;
		cl->waitingSince = svs.time - cases[n].waited;
	}
	for (int frame = 0; frame < 6; frame++) {
		for (int n = 0; n < (int)(sizeof(cases) / sizeof(cases[0])); n++) {
			svs.clients[n].lastPacketTime = svs.time;  // it talks all along
		}
		SV_CheckTimeouts();
	}
	for (int n = 0; n < (int)(sizeof(cases) / sizeof(cases[0])); n++) {
		EXPECT_EQ(svs.clients[n].state == CS_FREE, cases[n].dropped) << "case " << n;
	}
}

TEST_F(FrameTest, OneSlotServerNeverTimesOut)
{
	Cvar_Set("sv_maxclients", "1");
	Cvar_Set("sv_timeout", "1");
	client_t *silent = Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000));
	silent->lastPacketTime = svs.time - 100000;
	for (int frame = 0; frame < 10; frame++) {
		SV_CheckTimeouts();
	}
	EXPECT_EQ(silent->state, CS_ACTIVE);
}

TEST_F(FrameTest, ZombieIsFreedAfterZombieTimeNotBefore)
{
	Cvar_Set("developer", "1");
	client_t *zombie = Slot(0, CS_ZOMBIE, IpAddress(10, 0, 0, 1, 5000));
	zombie->lastPacketTime = svs.time - 2000;
	SV_CheckTimeouts();
	EXPECT_EQ(zombie->state, CS_ZOMBIE);
	svs.time += 1;
	SV_CheckTimeouts();
	EXPECT_EQ(zombie->state, CS_FREE);
	EXPECT_NE(captured.find("Going from CS_ZOMBIE to CS_FREE for player0\n"), std::string::npos) << captured;
}

TEST_F(FrameTest, PacketTimeInTheFutureIsPulledBack)
{
	Cvar_Set("sv_timeout", "1");
	client_t *cl = Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000));
	cl->lastPacketTime = svs.time + 50000;
	SV_CheckTimeouts();
	EXPECT_EQ(cl->lastPacketTime, svs.time);
	EXPECT_EQ(cl->timeoutCount, 0);
}

TEST_F(FrameTest, ReliableCommandOverflowDropsTheSilentSlotAlone)
{
	client_t *silent = Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000));
	client_t *other = Slot(1, CS_ACTIVE, IpAddress(10, 0, 0, 2, 5000));
	silent->reliableSequence = 1000;  // far from 0, so the ring index wraps
	silent->reliableAcknowledge = 1000;
	for (int i = 1; i <= MAX_RELIABLE_COMMANDS + 1; i++) {
		SV_SendServerCommand(nullptr, "cmd %i", i);
		other->reliableAcknowledge = other->reliableSequence;  // the other one keeps up
		if (i == MAX_RELIABLE_COMMANDS) {
			EXPECT_EQ(silent->state, CS_ACTIVE);
		}
	}
	EXPECT_EQ(silent->state, CS_ZOMBIE);
	EXPECT_EQ(calls.disconnects, 1);
	// The broadcast that found the ring full is not stored; the slot's last
	// words are, in place of the oldest commands it never acknowledged.
	const auto ring = [&](int sequence) { return silent->reliableCommands[sequence & (MAX_RELIABLE_COMMANDS - 1)]; };
	EXPECT_EQ(silent->reliableSequence, 1000 + MAX_RELIABLE_COMMANDS + 2);
	EXPECT_EQ(silent->reliableAcknowledge, 1000 + 2);
	EXPECT_STREQ(ring(1000 + 3), "cmd 3");
	EXPECT_STREQ(ring(1000 + 64), "cmd 64");
	EXPECT_STREQ(ring(1000 + 65), "print \"player0 Server command overflow\n\"");
	EXPECT_STREQ(ring(1000 + 66), "disconnect");

	// The other slot hears of the drop, and then the broadcast itself.
	const int seq = other->reliableSequence;
	EXPECT_EQ(seq, MAX_RELIABLE_COMMANDS + 2);
	EXPECT_EQ(other->state, CS_ACTIVE);
	EXPECT_STREQ(other->reliableCommands[(seq - 1) & (MAX_RELIABLE_COMMANDS - 1)],
	             "print \"player0 Server command overflow\n\"");
	EXPECT_STREQ(other->reliableCommands[seq & (MAX_RELIABLE_COMMANDS - 1)], "cmd 65");
}

TEST_F(FrameTest, DroppingASlotWithAFullRingDisconnectsItOnce)
{
	client_t *full = Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000));
	for (int i = 1; i <= MAX_RELIABLE_COMMANDS; i++) {
		SV_SendServerCommand(full, "cmd %i", i);
	}
	SV_DropClient(full, "was kicked");
	EXPECT_EQ(full->state, CS_ZOMBIE);
	EXPECT_EQ(calls.disconnects, 1);
	EXPECT_EQ(full->reliableSequence, MAX_RELIABLE_COMMANDS + 2);
	EXPECT_STREQ(full->reliableCommands[(MAX_RELIABLE_COMMANDS + 1) & (MAX_RELIABLE_COMMANDS - 1)],
	             "print \"player0 was kicked\n\"");
	EXPECT_STREQ(full->reliableCommands[(MAX_RELIABLE_COMMANDS + 2) & (MAX_RELIABLE_COMMANDS - 1)], "disconnect");
}

// A stalled client reads nothing it is sent until its game runs again, and
// then only what its socket kept.
TEST_F(FrameTest, ASilentClientGetsAMessageASecondAndTheNextAtOnceWhenHeard)
{
	client_t *cl = Slot(0, CS_ACTIVE, IpAddress(127, 0, 0, 1, 9));
	cl->rate = 25000;
	cl->snapshotMsec = 50;
	const auto sentOver = [&](int msec) {
		const int before = cl->netchan.outgoingSequence;
		for (int t = 0; t < msec; t += 50) {
			svs.time += 50;
			SV_SendClientMessages();
		}
		return cl->netchan.outgoingSequence - before;
	};
	EXPECT_GE(sentOver(950), 18) << "heard lately: twenty a second";
	EXPECT_LE(sentOver(3000), 4) << "silent for a second and more";
	svs.time += 10;  // between two frames
	cl->lastPacketTime = svs.time;
	const int before = cl->netchan.outgoingSequence;
	SV_SendClientMessages();
	EXPECT_EQ(cl->netchan.outgoingSequence, before + 1) << "heard again: at once";
	EXPECT_GE(sentOver(950), 18);
}

// A stalled client, in the game or loading it, takes none of the commands
// it is sent until its game runs again; the same commands again in each
// message would fill its socket before the drop's words come. It is sent
// the oldest that fit in a small message, all once it is heard again, and
// a small message with its last words when it is dropped or the server
// stops.
TEST_F(FrameTest, ASilentClientIsSentFewCommandsAndSmallLastWords)
{
	const std::string line(1000, 'x');
	for (const clientState_t state : {CS_ACTIVE, CS_PRIMED}) {
		for (const bool dropped : {true, false}) {
			SCOPED_TRACE(std::string(state == CS_ACTIVE ? "in the game" : "loading the level") +
			             (dropped ? ", dropped" : ", the server stops"));
			Reset();
			client_t *cl = Slot(0, state, IpAddress(127, 0, 0, 1, 9));
			cl->rate = 25000;
			cl->snapshotMsec = 50;
			for (int i = 0; i < 40; i++) {
				SV_SendServerCommand(cl, "print \"%i%s\"", i, line.c_str());
			}
			const auto lastSize = [&] {
				return cl->frames[(cl->netchan.outgoingSequence - 1) & PACKET_MASK].messageSize;
			};
			// The next message, the client heard from in every frame or in none.
			const auto sendWhenDue = [&](bool heard) {
				const int before = cl->netchan.outgoingSequence;
				for (int t = 0; t < 2000 && cl->netchan.outgoingSequence == before; t += 50) {
					svs.time += 50;
					if (heard) {
						cl->lastPacketTime = svs.time;
					}
					SV_SendClientMessages();
				}
				return cl->netchan.outgoingSequence != before;
			};

			ASSERT_TRUE(sendWhenDue(true));
			EXPECT_GT(lastSize(), MAX_MSGLEN / 2) << "heard lately: as many as fit";
			svs.time = cl->lastPacketTime + 1000;
			for (int i = 0; i < 3; i++) {
				ASSERT_TRUE(sendWhenDue(false));
				EXPECT_GT(lastSize(), (int)line.size()) << "silent: the oldest still go";
				EXPECT_LT(lastSize(), 2 * MAX_STRING_CHARS) << "silent: " << i;
			}
			EXPECT_EQ(cl->reliableAcknowledge, 0);
			ASSERT_TRUE(sendWhenDue(true));
			EXPECT_GT(lastSize(), MAX_MSGLEN / 2) << "heard again: as many as fit";

			svs.time = cl->lastPacketTime + 1000;
			if (dropped) {
				SV_DropClient(cl, "Server command overflow");
			} else {
				SV_FinalMessage("Server quit\n");
			}
			EXPECT_EQ(cl->reliableAcknowledge, cl->reliableSequence - 2) << "only the last words are kept";
			EXPECT_STREQ(cl->reliableCommands[cl->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], "disconnect");
			EXPECT_LT(lastSize(), 2 * MAX_STRING_CHARS);
			EXPECT_EQ(captured.find("msg overflowed"), std::string::npos) << captured;
		}
	}
}

// A message holds the oldest commands that leave room for the snapshot,
// never overflows for them; a slot being dropped keeps its last words.
TEST_F(FrameTest, CommandsPastTheLargestMessageGoInTurnAndADroppedSlotKeepsItsLastWords)
{
	client_t *cl = Slot(0, CS_ACTIVE, Loopback());
	const std::string line(1000, 'x');
	for (int i = 0; i < 60; i++) {
		SV_SendServerCommand(cl, "print \"%i%s\"", i, line.c_str());
	}
	SV_SendClientSnapshot(cl);
	const clientSnapshot_t &sent = cl->frames[(cl->netchan.outgoingSequence - 1) & PACKET_MASK];
	EXPECT_GT(sent.messageSize, MAX_MSGLEN / 2);
	EXPECT_LT(sent.messageSize, MAX_MSGLEN);
	EXPECT_EQ(cl->reliableAcknowledge, 0) << "a live slot gives up nothing";

	SV_DropClient(cl, "was kicked");
	const auto ring = [&](int sequence) { return cl->reliableCommands[sequence & (MAX_RELIABLE_COMMANDS - 1)]; };
	EXPECT_EQ(cl->reliableSequence, 62);
	EXPECT_STREQ(ring(61), "print \"player0 was kicked\n\"");
	EXPECT_STREQ(ring(62), "disconnect");
	EXPECT_GT(cl->reliableAcknowledge, 10) << "the oldest were given up";
	EXPECT_LT(cl->reliableAcknowledge, 40);
	const clientSnapshot_t &last = cl->frames[(cl->netchan.outgoingSequence - 1) & PACKET_MASK];
	EXPECT_GT(last.messageSize, MAX_MSGLEN / 2);
	EXPECT_EQ(captured.find("msg overflowed"), std::string::npos) << captured;
	DrainReplies();
}

TEST_F(FrameTest, BroadcastReachesPrimedAndActiveSlotsAndTheDedicatedConsole)
{
	Cvar_Set("dedicated", "1");
	client_t *connected = Slot(0, CS_CONNECTED, IpAddress(10, 0, 0, 1, 5000));
	client_t *primed = Slot(1, CS_PRIMED, IpAddress(10, 0, 0, 2, 5000));
	client_t *active = Slot(2, CS_ACTIVE, IpAddress(10, 0, 0, 3, 5000));
	SV_SendServerCommand(nullptr, "print \"two\nlines\n\"");
	EXPECT_EQ(captured, "broadcast: print \"two\\nlines\\n\"\n");
	EXPECT_EQ(connected->reliableSequence, 0);
	EXPECT_EQ(primed->reliableSequence, 1);
	EXPECT_EQ(active->reliableSequence, 1);
	EXPECT_STREQ(active->reliableCommands[1], "print \"two\nlines\n\"");

	captured.clear();
	Cvar_Set("dedicated", "0");
	SV_SendServerCommand(nullptr, "print \"quiet\"");
	EXPECT_EQ(captured, "");
}

TEST_F(FrameTest, ExpandedNewlinesStayInsideTheBuffer)
{
	const std::string lines(3000, '\n');
	const std::string expanded = SV_ExpandNewlines(lines.c_str());
	EXPECT_LT(expanded.size(), 1024u);
	EXPECT_EQ(expanded.substr(0, 4), "\\n\\n");
}

TEST_F(FrameTest, HeartbeatGoesToConfiguredMastersOnlyOnAnInternetServer)
{
	Cvar_Set("dedicated", "2");
	Cvar_Set("sv_master1", "127.0.0.1");
	Cvar_Set("sv_master2", "127.0.0.1:12345");
	Cvar_Set("sv_master3", "255.255.255.255");
	SV_Heartbeat_f();
	SV_MasterHeartbeat();
	EXPECT_NE(captured.find("Resolving 127.0.0.1\n127.0.0.1 resolved to 127.0.0.1:27950\n"
	                        "Sending heartbeat to 127.0.0.1\n"),
	          std::string::npos)
	    << captured;
	EXPECT_NE(captured.find("127.0.0.1:12345 resolved to 127.0.0.1:12345\n"
	                        "Sending heartbeat to 127.0.0.1:12345\n"),
	          std::string::npos)
	    << captured;
	EXPECT_NE(captured.find("Couldn't resolve address: 255.255.255.255\n"), std::string::npos) << captured;
	EXPECT_STREQ(Cvar_VariableString("sv_master3"), "");
	EXPECT_EQ(svs.nextHeartbeatTime, svs.time + 300000);

	// Not due again for five minutes, and resolved only once.
	captured.clear();
	svs.time += 299999;
	SV_MasterHeartbeat();
	EXPECT_EQ(captured, "");
	svs.time += 1;
	SV_MasterHeartbeat();
	EXPECT_EQ(captured, "Sending heartbeat to 127.0.0.1\nSending heartbeat to 127.0.0.1:12345\n");
}

TEST_F(FrameTest, NoHeartbeatUnlessInternetServerAndConfigured)
{
	for (const char *dedicated : {"0", "1"}) {
		Cvar_Set("dedicated", dedicated);
		Cvar_Set("sv_master1", "127.0.0.1");
		SV_Heartbeat_f();
		SV_MasterHeartbeat();
	}
	Cvar_Set("dedicated", "2");
	Cvar_Set("sv_master1", "");
	SV_Heartbeat_f();
	SV_MasterHeartbeat();
	EXPECT_EQ(captured, "");
}

TEST_F(FrameTest, MasterShutdownSendsTwoHeartbeats)
{
	Cvar_Set("dedicated", "2");
	Cvar_Set("sv_master1", "127.0.0.1");
	svs.nextHeartbeatTime = svs.time + 100000;
	SV_MasterShutdown();
	size_t sent = 0;
	for (size_t at = captured.find("Sending heartbeat"); at != std::string::npos;
	     at = captured.find("Sending heartbeat", at + 1)) {
		sent++;
	}
	EXPECT_EQ(sent, 2u) << captured;
}

}  // namespace
