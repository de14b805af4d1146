// Packets no honest client sends: each must leave the server running, its
// sender at worst dropped, and the other players untouched.
#include "sv_level_fixture.h"

#include <climits>

using namespace level_test;

namespace {

// Joins a test client in slot 0 and a bot in slot 1, then sends the server forged messages and
// connects over the loopback. After Pump has let the server handle them, the tests read both the
// server's own structures and what the client parsed from the replies. ExpectServerFine is the
// shared check that the level runs on, the bot is still active and, unless the sender was meant to
// be dropped, the client is still served. The malformed messages all share one connection, so each
// case must leave the client's counters fit for the next.
class SvHostile : public LevelTest {
protected:
	TestClient c{TestClient::Loopback()};
	client_t *bot = nullptr;

	void SetUp() override
	{
		LevelTest::SetUp();
		Join(c);
		bot = AddBot(1);
	}

	// The honest client still gets snapshots, and the bot is untouched.
	void ExpectServerFine(const char *name, bool senderKept = true)
	{
		EXPECT_EQ(sv.state, SS_GAME) << name;
		EXPECT_EQ(bot->state, CS_ACTIVE) << name;
		// Pass false where the message is meant to cost the sender its slot; waiting for snapshots
		// would then fail.
		if (senderKept) {
			const int before = c.snapshotsReceived;
			EXPECT_TRUE(c.WaitFor([&] {
				c.SendMove({Cmd()});
				// Asks for at least two new snapshots, so one that was already on its way does not
				// satisfy the check.
				return c.snapshotsReceived > before + 1;
			})) << name;
			EXPECT_EQ(svs.clients[0].state, CS_ACTIVE) << name;
		}
	}
};

// The writer gets the live client because the forged numbers are relative to its current
// sequences, which move on from case to case.
struct HostileMessage {
	const char *name;
	std::function<void(TestClient &, msg_t *)> write;
};

// Writes the three numbers that open a client message, in the order the server reads them. The
// level id is the true one, so that only the acknowledges are wrong.
void Header(TestClient &c, msg_t *msg, int messageAck, int reliableAck)
{
	MSG_WriteLong(msg, c.serverId);
	MSG_WriteLong(msg, messageAck);
	MSG_WriteLong(msg, reliableAck);
}

TEST_F(SvHostile, MalformedMessagesAreDropped)
{
	const HostileMessage cases[] = {
	    {"negative message acknowledge", [](TestClient &c, msg_t *m) { Header(c, m, -5, c.serverCommandSequence); }},
	    {"future message acknowledge",
	     [](TestClient &c, msg_t *m) { Header(c, m, c.chan.incomingSequence + 1000, c.serverCommandSequence); }},
	    {"most negative acknowledge", [](TestClient &c, msg_t *m) { Header(c, m, INT_MIN, INT_MIN); }},
	    {"negative reliable acknowledge", [](TestClient &c, msg_t *m) { Header(c, m, c.chan.incomingSequence, -1); }},
	    {"future reliable acknowledge",
	     [](TestClient &c, msg_t *m) { Header(c, m, c.chan.incomingSequence, c.serverCommandSequence + 500); }},
	    {"short header", [](TestClient &, msg_t *m) { MSG_WriteLong(m, 1); }},
	    {"truncated command batch",
	     [](TestClient &c, msg_t *m) {
		     c.WriteHeader(m);
		     MSG_WriteByte(m, clc_move);
		     // Announces 20 commands while only one follows.
		     MSG_WriteByte(m, 20);
		     usercmd_t zero{}, cmd{};
		     cmd.serverTime = svs.time;
		     // Full forward movement would shift the player if this command ran, which the origin
		     // check in the loop below would show.
		     cmd.forwardmove = 127;
		     MSG_WriteDeltaUsercmd(m, &zero, &cmd);
	     }},
	    {"empty batch",
	     [](TestClient &c, msg_t *m) {
		     c.WriteHeader(m);
		     MSG_WriteByte(m, clc_moveNoDelta);
		     MSG_WriteByte(m, 0);
	     }},
	    {"oversized batch",
	     [](TestClient &c, msg_t *m) {
		     c.WriteHeader(m);
		     MSG_WriteByte(m, clc_move);
		     MSG_WriteByte(m, 33);
	     }},
	    {"client command without its text",
	     [](TestClient &c, msg_t *m) {
		     c.WriteHeader(m);
		     MSG_WriteByte(m, clc_clientCommand);
		     // The client's own counter is not raised, because this command must not be accepted
		     // and the number has to stay free for the next real one.
		     MSG_WriteLong(m, c.reliableSequence + 1);
		     // Sixteen bytes are just the letters, without the terminating zero.
		     MSG_WriteData(m, "say unterminated", 16);
	     }},
	    {"client command without its sequence",
	     [](TestClient &c, msg_t *m) {
		     c.WriteHeader(m);
		     MSG_WriteByte(m, clc_clientCommand);
		     // Two bytes where the four of the sequence belong.
		     MSG_WriteShort(m, 1);
	     }},
	    {"unknown opcode and junk",
	     [](TestClient &c, msg_t *m) {
		     c.WriteHeader(m);
		     MSG_WriteByte(m, 99);
		     MSG_WriteLong(m, 12345);
	     }},
	    {"oversized userinfo value",
	     [](TestClient &c, msg_t *m) {
		     c.WriteHeader(m);
		     MSG_WriteByte(m, clc_clientCommand);
		     // Unlike the cut-off commands above, this one is complete, so its number is used up
		     // and the counter must follow.
		     MSG_WriteLong(m, ++c.reliableSequence);
		     // Marked as acknowledged by hand, since the text was written straight into the
		     // message and not queued with AddReliableCommand.
		     c.reliableAcknowledge = c.reliableSequence;
		     // Longer than any string the server reads.
		     const std::string text = "userinfo \"\\name\\Evil\\junk\\" + std::string(3000, 'x') + "\"";
		     // The extra byte sends the string's terminator, so the text is too long but properly
		     // ended.
		     MSG_WriteData(m, text.data(), (int)text.size() + 1);
	     }},
	    {"name made to break out of a command text",
	     [](TestClient &c, msg_t *m) {
		     c.WriteHeader(m);
		     MSG_WriteByte(m, clc_clientCommand);
		     MSG_WriteLong(m, ++c.reliableSequence);
		     c.reliableAcknowledge = c.reliableSequence;
		     MSG_WriteString(m, "userinfo \"\\name\\x;quit\x01\\ip\\6.6.6.6\"");
	     }},
	    {"userinfo that leaves no room for the address",
	     [](TestClient &c, msg_t *m) {
		     c.WriteHeader(m);
		     MSG_WriteByte(m, clc_clientCommand);
		     MSG_WriteLong(m, ++c.reliableSequence);
		     c.reliableAcknowledge = c.reliableSequence;
		     // The keys and values before it take 27 characters, so the userinfo comes to 1017 and
		     // has hardly any room left when the server sets its own ip.
		     const std::string big(990, 'y');
		     MSG_WriteString(m, ("userinfo \"\\name\\Full\\ip\\1.2.3.4\\junk\\" + big + "\"").c_str());
	     }},
	};

	for (const HostileMessage &h : cases) {
		// Taken anew for each case. The plain moves sent by ExpectServerFine do not walk the
		// player, so the value can be compared exactly afterwards.
		const float origin = SV_GameClientNum(0)->ps.origin[0];
		c.SendCustom([&](msg_t *m) { h.write(c, m); });
		Pump();
		ExpectServerFine(h.name);
		EXPECT_EQ(SV_GameClientNum(0)->ps.origin[0], origin) << h.name << ": no command of it ran";
		// Whatever the userinfo said, the address is the server's.
		EXPECT_STREQ(Info_ValueForKey(svs.clients[0].userinfo, "ip"), "localhost") << h.name;
		const std::string name = Info_ValueForKey(svs.clients[0].userinfo, "name");
		EXPECT_EQ(name.find_first_of("\";\x01"), std::string::npos) << h.name << ": " << name;
		// The name is held both in the userinfo and in the slot, and both copies must be free of
		// these characters.
		EXPECT_EQ(std::string(svs.clients[0].name).find_first_of("\";\x01"), std::string::npos) << h.name;
	}
	// Checked once for all the cases: the server's replies stayed readable throughout.
	EXPECT_EQ(c.parseErrors, 0);
}

TEST_F(SvHostile, ADeltaFromTheFutureGivesAFullSnapshot)
{
	client_t *cl = &svs.clients[0];
	c.SendCustom([&](msg_t *m) {
		c.WriteHeader(m);
		MSG_WriteByte(m, clc_move);
		MSG_WriteByte(m, 1);
		usercmd_t zero{}, cmd = Cmd();
		MSG_WriteDeltaUsercmd(m, &zero, &cmd);
	});
	// The packet has to be handled first, or its own acknowledge would overwrite the value forged
	// below.
	Pump();
	// Forged after the packet: the next snapshot must not trust it.
	cl->deltaMessage = cl->netchan.outgoingSequence + 3;
	// Makes the next snapshot due at once.
	cl->nextSnapshotTime = 0;
	const int before = c.snapshotsReceived;
	Pump();
	c.Receive();
	ASSERT_GT(c.snapshotsReceived, before);
	EXPECT_EQ(c.snap.deltaNum, 0);
	EXPECT_EQ(c.parseErrors, 0);
}

TEST_F(SvHostile, LostReliableCommandsDropOnlyTheSender)
{
	c.SendCustom([&](msg_t *m) {
		c.WriteHeader(m);
		MSG_WriteByte(m, clc_clientCommand);
		// Skips one number: the server expects the sequence plus 1 and gets plus 2, which it
		// reports as 3 lost.
		MSG_WriteLong(m, c.reliableSequence + 2);
		MSG_WriteString(m, "say skipped");
	});
	Pump();
	EXPECT_NE(captured.find("Client Tester lost 3 clientCommands\n"), std::string::npos) << captured;
	EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
	// The sender is a zombie by now, so only the level and the bot are checked.
	ExpectServerFine("lost commands", false);
}

TEST_F(SvHostile, ConnectionlessTextIsBounded)
{
	// An oversized connect from the loopback: its userinfo is cut, the
	// slot is taken again and the address key is the server's.
	const std::string big(5000, 'z');
	c.SendOutOfBand("connect \"\\protocol\\1\\qport\\4242\\challenge\\0\\name\\Big\\ip\\6.6.6.6\\x\\" + big + "\"");
	Pump();
	Pump();
	EXPECT_EQ(sv.state, SS_GAME);
	EXPECT_EQ(bot->state, CS_ACTIVE);

	// Without a protocol key the connect is answered with a print and goes no further.
	c.SendOutOfBand("connect \"\\qport\\1\"");
	Pump();
	c.Receive();
	EXPECT_EQ(c.lastPrint, "Server uses protocol version 1.\n");
	EXPECT_EQ(sv.state, SS_GAME);
}

TEST_F(SvHostile, ChallengesHangOnTheFullAddressAndTheTime)
{
	netadr_t adr;
	// Clears the fields not set below, so that the address is the same on every run.
	memset(&adr, 0, sizeof(adr));
	adr.type = NA_IP;
	adr.ip[0] = 10;
	adr.port = BigShort(5000);
	const int base = SV_ChallengeFor(adr, 7);
	EXPECT_GE(base, 0);
	EXPECT_EQ(SV_ChallengeFor(adr, 7), base) << "nothing is kept, yet the answer is the same";

	netadr_t otherPort = adr, otherHost = adr;
	// Each variant changes a single input: the port from 5000 to 5001, the last host byte from 0
	// to 1 and, further down, the time from 7 to 8.
	otherPort.port = BigShort(5001);
	otherHost.ip[3] = 1;
	EXPECT_NE(SV_ChallengeFor(otherPort, 7), base);
	EXPECT_NE(SV_ChallengeFor(otherHost, 7), base);
	EXPECT_NE(SV_ChallengeFor(adr, 8), base);
}

TEST_F(SvHostile, RefusedConnectionsNameTheirTrueReason)
{
	c.SendOutOfBand("connect \"\\protocol\\1\\qport\\9\\name\\Odd\\dangling\"");
	Pump();
	c.Receive();
	EXPECT_EQ(c.lastPrint, "Userinfo key without a value.\n");

	// 22 characters of keys and values ahead of 1005 make a userinfo of 1027.
	c.SendOutOfBand("connect \"\\protocol\\1\\qport\\9\\x\\" + std::string(1005, 'x') + "\"");
	Pump();
	c.Receive();
	EXPECT_EQ(c.lastPrint, "Userinfo string length exceeded.\n");
	// The refused connects came from the joined client's own address, yet its slot must stay
	// active.
	ExpectServerFine("refused connects");
}

}  // namespace
