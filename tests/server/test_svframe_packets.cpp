// Every packet the server receives: the connectionless queries and the
// remote console, the sequenced packets of client slots, and the limits
// that keep hostile senders from using or stopping the server.
#include "svf_fixture.h"

#include "server/sv_ratelimit.h"

using namespace svf_test;

namespace {

// Feeds datagrams to the server with Deliver and DeliverText, then checks the replies, the console
// text in captured and the state of the client slots. Replies() hands over what was sent since it
// was last asked, so one test can check several packets in turn. The remote console tests add a
// password and a probe cvar, whose value shows whether a refused command ran after all. The budget
// tests mostly skip packets and call the SV_RateLimit functions on local limits, passing the time
// in by hand so that refills can be checked to the millisecond.
class PacketTest : public ServerTest {
protected:
	void SetUp() override
	{
		ServerTest::SetUp();
		// The getinfo test compares the whole reply, host name included, and sv_privateClients
		// decides which slots are counted, so both are pinned here.
		Cvar_Set("sv_hostname", "noname");
		Cvar_Set("sv_privateClients", "0");
	}

	// A sequenced packet as a client's net channel sends it.
	static std::string ClientPacket(int sequence, int qport, const std::string &payload)
	{
		// Shared by all calls, which is harmless only because the bytes are copied into the
		// returned string before the next call overwrites them.
		static byte data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init(&msg, data, sizeof(data));
		MSG_WriteLong(&msg, sequence);
		MSG_WriteShort(&msg, qport);
		MSG_WriteData(&msg, payload.data(), (int)payload.size());
		// A packet over the limit stays unscrambled; the oversize test needs only its length, as
		// it must be dropped before the channel reads it.
		if (msg.length <= MAX_PACKETLEN) {
			Netchan_Scramble(&msg);
		}
		// The length is passed explicitly because the packet may hold zero bytes, which would
		// otherwise end the string early.
		return std::string((const char *)data, (size_t)msg.length);
	}

	// The client message that names the current level and acknowledges
	// nothing new.
	static std::string IdleMessage()
	{
		byte data[64];
		msg_t msg;
		MSG_Init(&msg, data, sizeof(data));
		// Read at call time, so the message names whatever level is current when it is built. With
		// the two zeros it comes to 12 bytes.
		MSG_WriteLong(&msg, sv.serverId);
		MSG_WriteLong(&msg, 0);
		MSG_WriteLong(&msg, 0);
		return std::string((const char *)data, (size_t)msg.length);
	}
};

TEST_F(PacketTest, InfoReplyListsTheKeysInOrder)
{
	Cvar_Set("sv_privateClients", "1");
	Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000));  // a private slot: not counted
	Slot(2, CS_CONNECTED, IpAddress(10, 0, 0, 2, 5000));
	Slot(3, CS_ZOMBIE, IpAddress(10, 0, 0, 3, 5000));
	DeliverText(Loopback(), "getinfo xyz");
	const std::vector<std::string> replies = Replies();
	ASSERT_EQ(replies.size(), 1u);
	// Of the two public slots in use, the connected one counts although it is not active yet, and
	// the zombie does not. The advertised maximum leaves out the private slot.
	EXPECT_EQ(replies[0], "infoResponse\n\\challenge\\xyz\\protocol\\1\\hostname\\noname\\mapname\\nomap"
	                      "\\clients\\1\\sv_maxclients\\3\\gametype\\0");
}

TEST_F(PacketTest, StatusReplyCarriesServerinfoAndPlayers)
{
	Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000))->ping = 48;
	// A free slot between two used ones must leave no line in the player list.
	Slot(1, CS_FREE, IpAddress(10, 0, 0, 2, 5000));
	Slot(2, CS_CONNECTED, IpAddress(10, 0, 0, 3, 5000))->ping = 999;
	DeliverText(Loopback(), "getstatus 77");
	const std::vector<std::string> replies = Replies();
	ASSERT_EQ(replies.size(), 1u);
	char info[MAX_INFO_STRING];
	// Taken from the live serverinfo rather than spelled out, so a new serverinfo cvar does not
	// break the test. The copy is needed because the challenge is then added to it.
	Q_strncpyz(info, Cvar_InfoString(CVAR_SERVERINFO), sizeof(info));
	Info_SetValueForKey(info, "challenge", "77");
	EXPECT_EQ(replies[0], std::string("statusResponse\n") + info + "\n0 48 \"player0\"\n0 999 \"player2\"\n");
}

TEST_F(PacketTest, SinglePlayerServerAnswersNoQueries)
{
	Cvar_Set("g_gametype", "2");
	DeliverText(Loopback(), "getinfo 1");
	DeliverText(Loopback(), "getstatus 1");
	EXPECT_TRUE(Replies().empty());
}

TEST_F(PacketTest, CommandWordIsCaseInsensitiveAndUnknownOnesAreOnlyNoted)
{
	Cvar_Set("developer", "1");
	DeliverText(Loopback(), "GetInfo 5");
	EXPECT_EQ(Replies().size(), 1u);
	DeliverText(Loopback(), "frobnicate a b\nsecond line");
	// The server itself sends this word to unknown senders, so answering it could set two servers
	// bouncing packets at each other.
	DeliverText(Loopback(), "disconnect");
	EXPECT_TRUE(Replies().empty());
	EXPECT_NE(captured.find("bad connectionless packet from loopback:\nfrobnicate a b\n"), std::string::npos)
	    << captured;
}

TEST_F(PacketTest, ChallengeThatCannotBeAnInfoValueIsLeftOut)
{
	// After C++ unescaping the argument is a, two backslashes, b;c. A backslash separates keys
	// from values in an info string, so accepting it would let a sender forge keys.
	DeliverText(Loopback(), "getinfo \"a\\\\b;c\"");
	const std::vector<std::string> replies = Replies();
	ASSERT_EQ(replies.size(), 1u);
	// The protocol key directly after the header proves that the challenge key is missing, not
	// merely empty.
	EXPECT_EQ(replies[0].rfind("infoResponse\n\\protocol\\1", 0), 0u) << replies[0];
	EXPECT_EQ(captured, "");  // nothing on the console for a hostile packet
}

TEST_F(PacketTest, OversizedDatagramIsDroppedWithoutStoppingTheServer)
{
	std::string query = "getinfo 1 ";
	// The 4 is the connectionless marker in front of the text, so this datagram is exactly
	// MAX_PACKETLEN long and still answered; the next is one byte longer and is not.
	DeliverText(Loopback(), query + std::string(MAX_PACKETLEN - 4 - query.size(), 'x'));
	EXPECT_EQ(Replies().size(), 1u);
	DeliverText(Loopback(), query + std::string(MAX_PACKETLEN - 4 - query.size() + 1, 'x'));
	EXPECT_TRUE(Replies().empty());

	// A sequenced packet of a known slot too: it never reaches the channel.
	client_t *cl = Slot(0, CS_ACTIVE, Loopback(), 100);
	// Sequence and qport add 6 bytes to the payload, which puts the packet 6 bytes over the limit.
	const std::string big = ClientPacket(1, 100, std::string(MAX_PACKETLEN, 'x'));
	ASSERT_GT(big.size(), (size_t)MAX_PACKETLEN);
	EXPECT_EQ(DropError([&] { Deliver(Loopback(), big); }), "<none>");
	EXPECT_EQ(cl->netchan.incomingSequence, 0);
}

TEST_F(PacketTest, ShortPacketsAreNeitherQueriesNorClientPackets)
{
	Cvar_Set("developer", "1");
	// One byte short of the four-byte marker, then an empty datagram, then five bytes where a
	// sequence and qport need six.
	Deliver(Loopback(), "\xff\xff\xff");
	Deliver(Loopback(), "");
	Deliver(Loopback(), "\x01\x02\x03\x04\x05");
	EXPECT_TRUE(Replies().empty());
	EXPECT_EQ(captured.find("SV packet"), std::string::npos) << captured;
}

TEST_F(PacketTest, UnknownSenderOrQportIsToldToDisconnect)
{
	client_t *cl = Slot(0, CS_ACTIVE, Loopback(), 100);
	// The address is that of slot 0, but qport 200 is not its 100, so the slot does not match and
	// its channel must stay untouched.
	Deliver(Loopback(), ClientPacket(1, 200, IdleMessage()));
	EXPECT_EQ(Replies(), std::vector<std::string>{"disconnect"});
	EXPECT_EQ(cl->netchan.incomingSequence, 0);
}

TEST_F(PacketTest, AnotherPortTakesTheSlotOnlyAfterItsOwnFellQuiet)
{
	client_t *cl = Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000), 7);
	// Makes 11 the next packet in order and 5 a stale one in the steps below.
	cl->netchan.incomingSequence = 10;
	const netadr_t moved = IpAddress(10, 0, 0, 1, 6000);
	// Addresses keep the port in network byte order. The cast matters: on a little-endian machine
	// 5000 (0x1388) becomes 0x8813, which is negative as a signed short and would not equal the
	// unsigned port.
	const uint16_t ownPort = (uint16_t)BigShort(5000);

	// While the slot's own port speaks, the other port is someone else:
	// not even the channel sees its packet.
	Deliver(moved, ClientPacket(11, 7, IdleMessage()));
	EXPECT_EQ(cl->netchan.incomingSequence, 10);
	EXPECT_EQ(cl->netchan.remoteAddress.port, ownPort);

	svs.time += SV_PORT_QUIET_MSEC + 1;
	struct Step {
		int sequence;
		int incoming;
		bool moved;
	};
	const Step steps[] = {
	    {5, 10, false},   // stale: the channel refuses it
	    {11, 11, false},  // accepted, but one packet proves little
	    {12, 12, true},
	};
	// The steps build on each other: captured and the slot carry over, and only the second
	// accepted packet in a row, 12, moves the port and prints the message.
	for (const Step &step : steps) {
		SCOPED_TRACE(step.sequence);
		Deliver(moved, ClientPacket(step.sequence, 7, IdleMessage()));
		EXPECT_EQ(cl->netchan.incomingSequence, step.incoming);
		EXPECT_EQ(cl->netchan.remoteAddress.port, step.moved ? (uint16_t)BigShort(6000) : ownPort);
		EXPECT_EQ(captured.find("SV_ReadPackets: fixing up a translated port\n") != std::string::npos, step.moved)
		    << captured;
	}
	EXPECT_EQ(cl->lastPacketTime, svs.time);
}

TEST_F(PacketTest, ZombieSlotPacketIsTakenButNotParsed)
{
	client_t *cl = Slot(0, CS_ZOMBIE, Loopback(), 100);
	// An arbitrary mark: the channel takes the sequence number, but a leaving client must not have
	// its time refreshed by late packets.
	cl->lastPacketTime = 500;
	Deliver(Loopback(), ClientPacket(1, 100, IdleMessage()));
	EXPECT_EQ(cl->netchan.incomingSequence, 1);
	EXPECT_EQ(cl->lastPacketTime, 500);
}

//
// Remote console
//

class RconTest : public PacketTest {
protected:
	void SetUp() override
	{
		PacketTest::SetUp();
		Cvar_Set("rconPassword", "s3cret-pw");
		Cvar_Set("probe", "0");
	}
};

TEST_F(RconTest, RightPasswordRunsTheWordsAndSendsTheOutputBack)
{
	DeliverText(Loopback(), "rcon s3cret-pw echo one two");
	// echo puts a space after each word, hence the one before the newline.
	EXPECT_EQ(Replies(), std::vector<std::string>{"print\none two \n"});
}

TEST_F(RconTest, RefusalsSayWhy)
{
	struct Case {
		const char *password;  // the server's
		const char *packet;
		const char *reply;
	};
	// The password must match in full, so one character too few or too many is refused like a
	// wrong one. With no password set, even an empty guess, which would compare equal, is refused.
	const Case cases[] = {
	    {"s3cret-pw", "rcon wrong set probe 1", "print\nBad rconpassword.\n"},
	    {"s3cret-pw", "rcon s3cret-p set probe 1", "print\nBad rconpassword.\n"},
	    {"s3cret-pw", "rcon s3cret-pwX set probe 1", "print\nBad rconpassword.\n"},
	    {"s3cret-pw", "rcon", "print\nBad rconpassword.\n"},
	    {"", "rcon \"\" set probe 1", "print\nNo rconpassword set.\n"},
	};
	for (const Case &c : cases) {
		Reset();
		Cvar_Set("rconPassword", c.password);
		DeliverText(Loopback(), c.packet);
		EXPECT_EQ(Replies(), std::vector<std::string>{c.reply}) << c.packet;
		EXPECT_STREQ(Cvar_VariableString("probe"), "0") << c.packet;
	}
}

TEST_F(RconTest, WrongPasswordIsLoggedWithAddressNeverThePassword)
{
	Cvar_Set("developer", "1");
	DeliverText(IpAddress(10, 2, 3, 4, 27960), "rcon guess-1234 status");
	EXPECT_NE(captured.find("Bad rcon from 10.2.3.4:27960:\nstatus\n"), std::string::npos) << captured;
	EXPECT_EQ(captured.find("guess-1234"), std::string::npos) << captured;

	// Not logged only for developers: an operator sees every bad try.
	captured.clear();
	Cvar_Set("developer", "0");
	// Each try comes from a new address, so the budget spent by an earlier bad guess cannot hide
	// the result of this one.
	DeliverText(IpAddress(10, 2, 3, 5, 27960), "rcon guess-1234 status");
	EXPECT_NE(captured.find("Bad rcon from 10.2.3.5:27960"), std::string::npos) << captured;

	// Neither does the right one show, whatever the command prints.
	captured.clear();
	Cvar_Set("developer", "1");
	DeliverText(IpAddress(10, 2, 3, 6, 27960), "rcon s3cret-pw echo hi");
	EXPECT_EQ(captured.find("s3cret-pw"), std::string::npos) << captured;
}

TEST_F(RconTest, BadGuessesFromOneAddressAreHeldBack)
{
	const netadr_t guesser = IpAddress(10, 9, 9, 9, 1111);
	for (int i = 0; i < SV_RCON_BURST; i++) {
		DeliverText(guesser, "rcon wrong echo x");
	}
	size_t logged = 0;
	for (size_t at = captured.find("Bad rcon from"); at != std::string::npos; at = captured.find("Bad rcon from", at + 1)) {
		logged++;
	}
	EXPECT_EQ(logged, (size_t)SV_RCON_BURST);

	// Spent: even the right password is not heard, from any port.
	captured.clear();
	// A new port with the old address, so this fails if the budget is ever keyed by port as well.
	DeliverText(IpAddress(10, 9, 9, 9, 2222), "rcon s3cret-pw set probe 1");
	EXPECT_STREQ(Cvar_VariableString("probe"), "0");
	// Held-back packets are not logged either, otherwise a guesser could still flood the console.
	EXPECT_EQ(captured, "");

	// Another address is not affected.
	DeliverText(IpAddress(10, 9, 9, 10, 1111), "rcon s3cret-pw set probe 2");
	EXPECT_STREQ(Cvar_VariableString("probe"), "2");

	// The budget refills with time.
	Sys_SetTestMilliseconds(100000 + SV_RCON_PERIOD);
	DeliverText(guesser, "rcon s3cret-pw set probe 3");
	EXPECT_STREQ(Cvar_VariableString("probe"), "3");
}

// Prints before raising the error, so there is redirected output waiting when the command is cut
// short.
static void RaiseDrop(void)
{
	Com_Printf("before the error\n");
	Com_Error(ERR_DROP, "remote trouble");
}

TEST_F(RconTest, ErrorInTheCommandStillAnswersAndEndsTheRedirect)
{
	Cmd_AddCommand("svf_raise", RaiseDrop);
	// The error still reaches the caller after the reply has been sent; DropError catches it and
	// returns its text.
	EXPECT_EQ(DropError([] { DeliverText(Loopback(), "rcon s3cret-pw svf_raise"); }), "remote trouble");
	Cmd_RemoveCommand("svf_raise");
	const std::vector<std::string> replies = Replies();
	ASSERT_EQ(replies.size(), 1u);
	EXPECT_EQ(replies[0].rfind("print\nbefore the error\n", 0), 0u) << replies[0];
	captured.clear();
	Com_Printf("back on the console\n");
	EXPECT_EQ(captured, "back on the console\n");
	EXPECT_TRUE(Replies().empty());
}

//
// Query budgets
//

TEST_F(PacketTest, QueryBudgetIsPerAddressAndRefills)
{
	rateLimit_t limit;
	SV_RateLimitInit(&limit, 3, 100);
	const netadr_t a = IpAddress(10, 0, 0, 1, 1000);
	const netadr_t aOtherPort = IpAddress(10, 0, 0, 1, 2000);
	const netadr_t b = IpAddress(10, 0, 0, 2, 1000);
	int now = 5000;
	for (int i = 0; i < 3; i++) {
		// The second request uses the other port, so all three must come out of one budget for the
		// checks below to fail as expected.
		EXPECT_TRUE(SV_RateLimitSpend(&limit, i == 1 ? aOtherPort : a, now)) << i;
	}
	EXPECT_FALSE(SV_RateLimitCheck(&limit, a, now));
	EXPECT_FALSE(SV_RateLimitSpend(&limit, aOtherPort, now));
	EXPECT_TRUE(SV_RateLimitSpend(&limit, b, now));
	// One request comes back per 100 ms: refused at 5099, granted at 5100, then refused again. The
	// refused tries in between neither cost anything nor delay the refill.
	now += 99;
	EXPECT_FALSE(SV_RateLimitSpend(&limit, a, now));
	now += 1;
	EXPECT_TRUE(SV_RateLimitSpend(&limit, a, now));
	EXPECT_FALSE(SV_RateLimitSpend(&limit, a, now));
	// A long quiet time gives back the whole burst, and no more.
	now += 100000;
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(SV_RateLimitSpend(&limit, a, now)) << i;
	}
	EXPECT_FALSE(SV_RateLimitSpend(&limit, a, now));
	// This process's own addresses are never held back.
	for (int i = 0; i < 10; i++) {
		EXPECT_TRUE(SV_RateLimitSpend(&limit, Loopback(), now));
	}
}

TEST_F(PacketTest, SendersTheBudgetTableHasNoRoomForShareOneBudget)
{
	rateLimit_t limit;
	SV_RateLimitInit(&limit, 1, 1000);
	const int now = 5000;
	// Twice as many addresses as slots, all at the same instant, so no record has recovered and
	// none can be reused.
	for (int i = 0; i < 2 * RATELIMIT_SLOTS; i++) {
		SV_RateLimitSpend(&limit, IpAddress(198, 51, (i >> 8) & 255, i & 255, 1), now);
	}
	const netadr_t fresh = IpAddress(192, 0, 2, 1, 27960);
	EXPECT_FALSE(SV_RateLimitCheck(&limit, fresh, now)) << "a full table without a shared budget refuses";

	SV_RateLimitShare(&limit, 2, 1000);
	EXPECT_TRUE(SV_RateLimitCheck(&limit, fresh, now));
	// The check above spent nothing: the shared budget of 2 covers this request and the next one
	// from another address, and the third is refused.
	EXPECT_TRUE(SV_RateLimitSpend(&limit, fresh, now));
	EXPECT_TRUE(SV_RateLimitSpend(&limit, IpAddress(192, 0, 2, 2, 1), now));
	EXPECT_FALSE(SV_RateLimitSpend(&limit, fresh, now)) << "the shared budget is spent";
	EXPECT_TRUE(SV_RateLimitSpend(&limit, fresh, now + 1000));
}

// Three requests a second, every sender remembered in a sketch.
struct SketchedLimit {
	rateLimit_t limit;
	// The limit works through a raw pointer to this sketch, so the sketch must live as long as the
	// limit is used.
	std::unique_ptr<rateSketch_t> sketch = std::make_unique<rateSketch_t>();
	SketchedLimit()
	{
		SV_RateLimitInit(&limit, 3, 1000);
		SV_RateLimitRemember(&limit, sketch.get());
	}
};

TEST_F(PacketTest, SendersTheTableHasNoRoomForKeepTheirOwnBudget)
{
	SketchedLimit sketched;
	rateLimit_t &limit = sketched.limit;
	const int now = 5000;
	for (int i = 0; i < 4 * RATELIMIT_SLOTS; i++) {
		SV_RateLimitSpend(&limit, IpAddress(198, 51, (i >> 8) & 255, i & 255, 1), now);
	}
	// However many others flood, a newcomer has its whole budget, and no more.
	const netadr_t fresh = IpAddress(192, 0, 2, 1, 27960);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(SV_RateLimitSpend(&limit, fresh, now)) << i;
	}
	EXPECT_FALSE(SV_RateLimitCheck(&limit, fresh, now));
	EXPECT_FALSE(SV_RateLimitSpend(&limit, fresh, now));
	EXPECT_TRUE(SV_RateLimitSpend(&limit, IpAddress(192, 0, 2, 2, 1), now));
	// Once the others' slots are free again it takes one, with what it spent.
	EXPECT_TRUE(SV_RateLimitSpend(&limit, fresh, now + 1000));
	// All three were spent at 5000 and one comes back per 1000 ms, so 6000 allows one request and
	// 7000 one more. A slot that forgot the earlier spending would allow three at once.
	EXPECT_FALSE(SV_RateLimitSpend(&limit, fresh, now + 1000));
	EXPECT_TRUE(SV_RateLimitSpend(&limit, fresh, now + 2000));
}

TEST_F(PacketTest, AFavouredSenderKeepsItsOwnBudgetUnderAnyFlood)
{
	SketchedLimit sketched;
	rateLimit_t &limit = sketched.limit;
	const int now = 5000;
	// Heard with the right password, which spends nothing.
	const netadr_t op = IpAddress(192, 0, 2, 7, 27960);
	SV_RateLimitFavour(&limit, op, now);

	// So many senders that every budget the table and the sketch keep is spent.
	for (int i = 0; i < 65536; i++) {
		// Three spends empty each sender's own budget. Over the loop i >> 16 stays 0, so the
		// senders are the 65536 distinct addresses under 10.1.
		for (int k = 0; k < 3; k++) {
			SV_RateLimitSpend(&limit, IpAddress(10, 1 + (i >> 16), (i >> 8) & 255, i & 255, 1), now);
		}
	}
	EXPECT_FALSE(SV_RateLimitCheck(&limit, IpAddress(192, 0, 2, 8, 1), now)) << "a newcomer is shut out";

	// The favoured one still has its whole budget, and no more.
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(SV_RateLimitSpend(&limit, op, now)) << i;
	}
	// Being favoured protects the sender's budget from others but does not enlarge it.
	EXPECT_FALSE(SV_RateLimitSpend(&limit, op, now));
	EXPECT_TRUE(SV_RateLimitCheck(&limit, op, now + 1000));
}

TEST_F(PacketTest, NetworkTextReachesTheConsoleWithoutControlBytes)
{
	Cvar_Set("developer", "1");
	DeliverText(IpAddress(10, 0, 0, 9, 5000), "\x1b[2Jwipe\x07 me");
	DeliverText(IpAddress(10, 0, 0, 9, 5000), "rcon wrong \"\x1b]0;title\"");
	EXPECT_EQ(captured.find('\x1b'), std::string::npos);
	EXPECT_EQ(captured.find('\x07'), std::string::npos);
	// The doubled backslashes stand for the visible characters \x1b and \x07: control bytes are
	// spelled out, not silently removed, so the console still shows what was sent.
	EXPECT_NE(captured.find("bad connectionless packet from 10.0.0.9:5000:\n\\x1b[2Jwipe\\x07 me\n"),
	          std::string::npos) << captured;
	EXPECT_NE(captured.find("Bad rcon from 10.0.0.9:5000:\n"), std::string::npos) << captured;
}

TEST_F(PacketTest, QueryBudgetSurvivesAFloodOfOtherAddressesAndTheClockWrap)
{
	rateLimit_t limit;
	SV_RateLimitInit(&limit, 2, 1000);
	const netadr_t victim = IpAddress(192, 0, 2, 1, 27960);
	// 255 ms before the largest int, so the time 500 ms later wraps to a negative number.
	int now = 0x7fffff00;
	EXPECT_TRUE(SV_RateLimitSpend(&limit, victim, now));
	EXPECT_TRUE(SV_RateLimitSpend(&limit, victim, now));
	// Busy addresses elsewhere cannot push the victim's record out.
	for (int i = 0; i < 5000; i++) {
		SV_RateLimitSpend(&limit, IpAddress(198, 51, (i >> 8) & 255, i & 255, 1), now);
	}
	// Only 500 of the 1000 ms have passed, so nothing has come back yet. The sum is done unsigned
	// because signed overflow is undefined.
	EXPECT_FALSE(SV_RateLimitSpend(&limit, victim, (int)((unsigned)now + 500u)));  // past the wrap
}

}  // namespace
