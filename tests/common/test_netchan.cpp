#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "common/net_chan.h"
#include "tests/support/drop_error.h"

using vexltest::DropError;

namespace {

std::string captured;
void Capture(const char *text) { captured += text; }

using Bytes = std::vector<byte>;

netadr_t Loopback()
{
	netadr_t adr{};
	adr.type = NA_LOOPBACK;
	return adr;
}

// Every datagram waiting for one side.
std::vector<Bytes> Drain(netsrc_t side)
{
	std::vector<Bytes> packets;
	std::vector<byte> buf(MAX_MSGLEN);
	msg_t msg;
	MSG_Init(&msg, buf.data(), (int)buf.size());
	netadr_t from;
	while (NET_GetLoopPacket(side, &from, &msg)) {
		packets.emplace_back(buf.begin(), buf.begin() + msg.length);
	}
	return packets;
}

void PutLong(Bytes &b, uint32_t v)
{
	for (int i = 0; i < 4; i++) {
		b.push_back((byte)(v >> (8 * i)));
	}
}

void PutShort(Bytes &b, uint16_t v)
{
	b.push_back((byte)v);
	b.push_back((byte)(v >> 8));
}

uint32_t GetLong(const Bytes &b, size_t at)
{
	return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

int GetShort(const Bytes &b, size_t at)
{
	return (int16_t)(b[at] | b[at + 1] << 8);
}

Bytes Scrambled(Bytes b)
{
	msg_t msg;
	MSG_Init(&msg, b.data(), (int)b.size());
	msg.length = (int)b.size();
	Netchan_Scramble(&msg);
	return b;
}

Bytes Unscrambled(Bytes b)
{
	msg_t msg;
	MSG_Init(&msg, b.data(), (int)b.size());
	msg.length = (int)b.size();
	Netchan_Unscramble(&msg);
	return b;
}

class NetchanTest : public testing::Test {
protected:
	netchan_t *client = new netchan_t;
	netchan_t *server = new netchan_t;
	Bytes recvBuf = Bytes(MAX_MSGLEN + 4);
	msg_t recv{};

	void SetUp() override
	{
		Netchan_Init(0x12345);
		Cvar_Set("showpackets", "0");
		Cvar_Set("showdrop", "0");
		Drain(NS_CLIENT);
		Drain(NS_SERVER);
		Netchan_Setup(NS_CLIENT, client, Loopback(), 0);
		Netchan_Setup(NS_SERVER, server, Loopback(), 9029);
		captured.clear();
		Com_SetPrintHook(Capture);
	}
	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
		Cvar_Set("showpackets", "0");
		Cvar_Set("showdrop", "0");
		delete client;
		delete server;
	}

	// Hands one datagram to the server's channel as the event loop would.
	int Deliver(const Bytes &packet, int maxsize = -1)
	{
		std::copy(packet.begin(), packet.end(), recvBuf.begin());
		MSG_Init(&recv, recvBuf.data(), maxsize < 0 ? (int)recvBuf.size() : maxsize);
		recv.length = (int)packet.size();
		return Netchan_Process(server, &recv);
	}

	Bytes Received() const
	{
		return Bytes(recvBuf.begin() + recv.readpos, recvBuf.begin() + recv.length);
	}

	std::vector<Bytes> Send(const Bytes &message)
	{
		Netchan_Transmit(client, (int)message.size(), message.data());
		return Drain(NS_SERVER);
	}
};

Bytes Message(size_t n, unsigned seed = 1)
{
	std::mt19937 rng(seed);
	Bytes b(n);
	for (byte &c : b) {
		c = (byte)rng();
	}
	return b;
}

}  // namespace

TEST_F(NetchanTest, QportDefaultsToTheInitArgument)
{
	EXPECT_STREQ(net_qport->string, "9029");
	EXPECT_TRUE(net_qport->flags & CVAR_INIT);
}

TEST_F(NetchanTest, FragmentCases)
{
	struct Case {
		size_t length;
		std::vector<int> fragments;  // empty: one whole packet
	};
	const Case cases[] = {
		{0, {}},
		{1299, {}},
		{1300, {1300, 0}},
		{1301, {1300, 1}},
		{2600, {1300, 1300, 0}},
		{MAX_MSGLEN, [] {
			 std::vector<int> f(MAX_MSGLEN / FRAGMENT_SIZE, FRAGMENT_SIZE);
			 f.push_back(MAX_MSGLEN % FRAGMENT_SIZE);
			 return f;
		 }()},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.length);
		const Bytes message = Message(c.length, (unsigned)c.length);
		const int sequence = client->outgoingSequence;
		const std::vector<Bytes> packets = Send(message);
		EXPECT_EQ(client->outgoingSequence, sequence + 1);
		ASSERT_EQ(packets.size(), c.fragments.empty() ? 1 : c.fragments.size());

		for (size_t i = 0; i < packets.size(); i++) {
			const Bytes plain = Unscrambled(packets[i]);
			ASSERT_LE(plain.size(), (size_t)MAX_PACKETLEN);
			EXPECT_EQ(GetShort(plain, 4), 9029) << "client packets carry the qport";
			if (c.fragments.empty()) {
				EXPECT_EQ(GetLong(plain, 0), (uint32_t)sequence);
				EXPECT_EQ(plain.size(), 6 + c.length);
			} else {
				EXPECT_EQ(GetLong(plain, 0), (uint32_t)sequence | FRAGMENT_BIT);
				EXPECT_EQ(GetLong(plain, 6), i * FRAGMENT_SIZE);
				EXPECT_EQ(GetShort(plain, 10), c.fragments[i]);
				EXPECT_EQ(plain.size(), 12 + (size_t)c.fragments[i]);
			}
			const int complete = Deliver(packets[i]);
			EXPECT_EQ(complete, (int)(i + 1 == packets.size())) << "packet " << i;
		}
		EXPECT_EQ(recv.readpos, c.fragments.empty() ? 6 : 4);
		EXPECT_EQ(Received(), message);
		EXPECT_EQ(server->incomingSequence, sequence);
		EXPECT_EQ(server->dropped, 0);
	}
}

TEST_F(NetchanTest, SequencingCountsLossAndDropsRepeats)
{
	Cvar_Set("showdrop", "1");
	client->outgoingSequence = 3;
	const Bytes three = Send(Message(10))[0];
	client->outgoingSequence = 5;
	const Bytes five = Send(Message(10))[0];

	EXPECT_EQ(Deliver(three), 1);
	EXPECT_EQ(Deliver(five), 1);
	EXPECT_EQ(server->dropped, 1);
	EXPECT_EQ(Deliver(five), 0);
	EXPECT_EQ(Deliver(three), 0);
	EXPECT_EQ(server->incomingSequence, 5);
	EXPECT_EQ(captured,
		"loopback:Dropped 2 packets at 3\n"
		"loopback:Dropped 1 packets at 5\n"
		"loopback:Out of order packet 5 at 5\n"
		"loopback:Out of order packet 3 at 5\n");
}

TEST_F(NetchanTest, FragmentReassemblyRules)
{
	Cvar_Set("showdrop", "1");
	client->outgoingSequence = 7;
	const Bytes seven = Message(2600, 7);
	const std::vector<Bytes> fragments7 = Send(seven);
	const std::vector<Bytes> fragments8 = Send(Message(2600, 8));
	ASSERT_EQ(fragments7.size(), 3u);

	// A fragment of a new sequence that does not start at 0 restarts the
	// reassembly for that sequence and is then dropped.
	EXPECT_EQ(Deliver(fragments7[0]), 0);
	EXPECT_EQ(server->fragmentLength, 1300);
	EXPECT_EQ(Deliver(fragments8[1]), 0);
	EXPECT_EQ(server->fragmentSequence, 8);
	EXPECT_EQ(server->fragmentLength, 0);
	EXPECT_EQ(captured, "loopback:Dropped 6 packets at 7\nloopback:Dropped 7 packets at 8\nloopback:Dropped a message fragment\n");

	// Sequence 7 from the start, then a repeat of its last fragment.
	Netchan_Setup(NS_SERVER, server, Loopback(), 9029);
	for (const Bytes &f : fragments7) {
		Deliver(f);
	}
	EXPECT_EQ(Received(), seven);
	EXPECT_EQ(server->incomingSequence, 7);
	captured.clear();
	EXPECT_EQ(Deliver(fragments7[2]), 0);
	EXPECT_EQ(captured, "loopback:Out of order packet 7 at 7\n");
}

TEST_F(NetchanTest, HostilePacketsAreIgnored)
{
	Cvar_Set("showdrop", "1");
	auto header = [](uint32_t seq, bool qport) {
		Bytes b;
		PutLong(b, seq);
		if (qport) {
			PutShort(b, 9029);
		}
		return b;
	};
	auto fragment = [&](uint32_t seq, uint32_t start, uint16_t length, size_t payload) {
		Bytes b = header(seq | FRAGMENT_BIT, true);
		PutLong(b, start);
		PutShort(b, length);
		b.resize(b.size() + payload, 0x42);
		return Scrambled(b);
	};

	struct Case {
		const char *name;
		Bytes packet;
		int maxsize;          // receiver's buffer; -1 for the full one
		int32_t startLength;  // fragment bytes already reassembled for sequence 9
		const char *printed;
	};
	Bytes oversize = header(9, true);
	oversize.resize(MAX_PACKETLEN + 1);
	const Case cases[] = {
		{"empty", {}, -1, 0, ""},
		{"short sequence", {1, 0, 0}, -1, 0, ""},
		{"no qport", {9, 0, 0, 0, 0x45}, -1, 0, ""},
		{"short fragment header", Scrambled([&] { Bytes b = header(9 | FRAGMENT_BIT, true); b.resize(11); return b; }()), -1, 0, ""},
		{"negative fragment length", fragment(9, 0, 0x8000, 20), -1, 0, "loopback:Dropped 8 packets at 9\nloopback:illegal fragment length\n"},
		{"fragment past the datagram", fragment(9, 0, 100, 10), -1, 0, "loopback:Dropped 8 packets at 9\nloopback:illegal fragment length\n"},
		{"fragment past the message limit", fragment(9, 49100, 100, 100), -1, 49100, "loopback:Dropped 8 packets at 9\nloopback:illegal fragment length\n"},
		{"fragment at the wrong offset", fragment(9, 5, 10, 10), -1, 0, "loopback:Dropped 8 packets at 9\nloopback:Dropped a message fragment\n"},
		{"stale sequence", Scrambled(header(0, true)), -1, 0, "loopback:Out of order packet 0 at 0\n"},
		{"forged sequence jump", Scrambled(header(NETCHAN_MAX_SEQUENCE_JUMP + 1, true)), -1, 0,
		 "loopback:Sequence jump to 4097 at 0 refused\n"},
		{"fragment of a forged jump", fragment(0x7fffff00, 0, 10, 10), -1, 0,
		 "loopback:Sequence jump to 2147483392 at 0 refused\n"},
		{"oversize datagram", oversize, -1, 0, ""},
		{"longer than the buffer", Scrambled(header(9, true)), 4, 0, ""},
		{"message larger than the buffer", fragment(9, 1300, 200, 200), MAX_PACKETLEN, 1300, "loopback:Dropped 8 packets at 9\nloopback:fragmentLength 1500 > msg->maxsize\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Netchan_Setup(NS_SERVER, server, Loopback(), 9029);
		server->fragmentSequence = 9;
		server->fragmentLength = c.startLength;
		captured.clear();
		EXPECT_EQ(Deliver(c.packet, c.maxsize), 0);
		EXPECT_EQ(captured, c.printed);
		EXPECT_EQ(server->incomingSequence, 0);
	}
}

TEST_F(NetchanTest, ShowpacketsTraces)
{
	Cvar_Set("showpackets", "1");
	const std::vector<Bytes> one = Send(Message(6));
	Deliver(one[0]);
	client->outgoingSequence = 4;
	const std::vector<Bytes> frags = Send(Message(1300));
	Deliver(frags[0]);
	EXPECT_EQ(captured,
		"client send   12 : s=1 ack=0\n"
		"server recv   12 : s=1\n"
		"client send 1312 : s=4 fragment=0,1300\n"
		"client send   12 : s=4 fragment=1300,0\n"
		"server recv 1312 : s=4 fragment=0,1300\n"
		"loopback:Dropped 2 packets at 4\n");
}

TEST(NetScrambler, RoundTripsAndLeavesTheHeader)
{
	std::mt19937 rng(5);
	for (int len = 0; len <= MAX_PACKETLEN; len++) {
		Bytes plain(len);
		for (byte &b : plain) {
			b = (byte)rng();
		}
		const Bytes scrambled = Scrambled(plain);
		if (len <= 6) {
			EXPECT_EQ(scrambled, plain);
			continue;
		}
		EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 6, scrambled.begin())) << len;
		if (len >= 16) {
			EXPECT_NE(scrambled, plain) << len;
		}
		ASSERT_EQ(Unscrambled(scrambled), plain) << len;
	}
}

TEST(NetScrambler, WireFormatIsFixed)
{
	// Both ends must agree on the scrambler; this pins it.
	Bytes plain;
	PutLong(plain, 1);
	PutShort(plain, 9029);
	for (int i = 0; i < 10; i++) {
		plain.push_back((byte)i);
	}
	const Bytes expected = {0x01, 0x00, 0x00, 0x00, 0x45, 0x23, 0xdf, 0xff, 0xf9, 0x4d, 0x2d, 0x61, 0x77, 0xa7, 0x37, 0xdd};
	EXPECT_EQ(Scrambled(plain), expected);
}

TEST(NetScrambler, OversizePacketIsADropError)
{
	Bytes big(MAX_PACKETLEN + 1);
	msg_t msg;
	MSG_Init(&msg, big.data(), (int)big.size());
	msg.length = (int)big.size();
	EXPECT_EQ(DropError([&] { Netchan_Scramble(&msg); }), "MAX_PACKETLEN");
}

TEST(NetLoopback, RingKeepsTheNewest64)
{
	Drain(NS_CLIENT);
	for (int i = 0; i < MAX_LOOPBACK + 1; i++) {
		const byte b = (byte)i;
		NET_SendLoopPacket(NS_SERVER, 1, &b);
	}
	const std::vector<Bytes> got = Drain(NS_CLIENT);
	ASSERT_EQ(got.size(), (size_t)MAX_LOOPBACK);
	for (int i = 0; i < MAX_LOOPBACK; i++) {
		EXPECT_EQ(got[i], Bytes{(byte)(i + 1)});
	}
}

TEST(NetLoopback, OversizeAndSmallBuffersAreRefused)
{
	captured.clear();
	Com_SetPrintHook(Capture);
	Drain(NS_SERVER);
	const Bytes big(MAX_PACKETLEN + 1, 1), fits(MAX_PACKETLEN, 2), small(8, 3);
	NET_SendLoopPacket(NS_CLIENT, (int)big.size(), big.data());
	NET_SendLoopPacket(NS_CLIENT, (int)fits.size(), fits.data());
	NET_SendLoopPacket(NS_CLIENT, (int)small.size(), small.data());

	Bytes buf(100, 0);
	msg_t msg;
	MSG_Init(&msg, buf.data(), (int)buf.size());
	msg.readpos = 5;
	netadr_t from;
	memset(&from, 0x77, sizeof(from));
	ASSERT_TRUE(NET_GetLoopPacket(NS_SERVER, &from, &msg));
	EXPECT_EQ(msg.length, 8);
	EXPECT_EQ(msg.readpos, 0);
	EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 8), small);
	netadr_t loop{};
	loop.type = NA_LOOPBACK;
	EXPECT_EQ(memcmp(&from, &loop, sizeof(loop)), 0);
	EXPECT_FALSE(NET_GetLoopPacket(NS_SERVER, &from, &msg));
	Com_SetPrintHook(nullptr);
	EXPECT_EQ(captured,
		"NET_SendLoopPacket: 1401 byte packet refused, the limit is 1400\n"
		"NET_GetLoopPacket: 1400 byte packet dropped, the buffer holds 100\n");
}

TEST_F(NetchanTest, OutOfBandAndPacketRouting)
{
	Cvar_Set("showpackets", "1");
	NET_OutOfBandPrint(NS_SERVER, Loopback(), "print\n%s", "hello");
	const std::vector<Bytes> got = Drain(NS_CLIENT);
	ASSERT_EQ(got.size(), 1u);
	const std::string text = "\xff\xff\xff\xffprint\nhello";
	EXPECT_EQ(got[0], Bytes(text.begin(), text.end()));
	EXPECT_EQ(captured, "send packet   15\n");

	netadr_t nowhere{};
	for (int type : {NA_BOT, NA_BAD}) {
		nowhere.type = type;
		NET_SendPacket(NS_SERVER, 3, "abc", nowhere);
	}
	EXPECT_TRUE(Drain(NS_CLIENT).empty());
}

TEST(NetAddress, StringForms)
{
	struct Case {
		const char *text;
		qboolean ok;
		int type;
		const char *printed;
	};
	const Case cases[] = {
		{"localhost", qtrue, NA_LOOPBACK, "loopback"},
		{"127.0.0.1", qtrue, NA_IP, "127.0.0.1:27960"},
		{"10.1.2.3:28000", qtrue, NA_IP, "10.1.2.3:28000"},
		{"10.1.2.3:-5536", qtrue, NA_IP, "10.1.2.3:60000"},
		{"10.1.2.3:60000", qtrue, NA_IP, "10.1.2.3:60000"},
		{"255.255.255.255", qfalse, NA_BAD, nullptr},
		{"300.1.1.1:5", qfalse, NA_BAD, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		netadr_t adr;
		memset(&adr, 0x5A, sizeof(adr));
		EXPECT_EQ(NET_StringToAdr(c.text, &adr), c.ok);
		EXPECT_EQ(adr.type, c.type);
		if (c.printed) {
			EXPECT_STREQ(NET_AdrToString(adr), c.printed);
		}
	}

	netadr_t adr;
	ASSERT_TRUE(NET_StringToAdr("127.0.0.1", &adr));
	const byte *port = (const byte *)&adr.port;
	EXPECT_EQ(port[0] << 8 | port[1], PORT_SERVER) << "network order";

	// A long text is cut, never overrun.
	const std::string longText(5000, '1');
	NET_StringToAdr(longText.c_str(), &adr);

	netadr_t other{};
	other.type = NA_BOT;
	EXPECT_STREQ(NET_AdrToString(other), "bot");
	other.type = NA_IPX;
	for (int i = 0; i < 10; i++) {
		other.ipx[i] = (byte)(0xA0 + i);
	}
	other.port = 0x0100;  // network order: 1
	EXPECT_STREQ(NET_AdrToString(other), "a0a1a2a3.a4a5a6a7a8a9:1");
}

TEST(NetAddress, Comparisons)
{
	netadr_t a{}, b{};
	a.type = b.type = NA_IP;
	a.ip[0] = b.ip[0] = 10;
	a.port = 1;
	b.port = 2;
	EXPECT_TRUE(NET_CompareBaseAdr(a, b));
	EXPECT_FALSE(NET_CompareAdr(a, b));
	b.port = 1;
	EXPECT_TRUE(NET_CompareAdr(a, b));
	b.ip[3] = 1;
	EXPECT_FALSE(NET_CompareBaseAdr(a, b));

	a.type = b.type = NA_IPX;
	EXPECT_TRUE(NET_CompareAdr(a, b)) << "IPX compares its own ten bytes";
	a.ipx[9] = 1;
	EXPECT_FALSE(NET_CompareBaseAdr(a, b));

	a.type = b.type = NA_LOOPBACK;
	EXPECT_TRUE(NET_CompareAdr(a, b));
	EXPECT_TRUE(NET_IsLocalAddress(a));
	b.type = NA_IP;
	EXPECT_FALSE(NET_CompareBaseAdr(a, b));
	EXPECT_FALSE(NET_IsLocalAddress(b));

	captured.clear();
	Com_SetPrintHook(Capture);
	a.type = b.type = NA_BROADCAST;
	EXPECT_FALSE(NET_CompareBaseAdr(a, b));
	EXPECT_FALSE(NET_CompareAdr(a, b));
	Com_SetPrintHook(nullptr);
	EXPECT_EQ(captured, "NET_CompareBaseAdr: bad address type\nNET_CompareAdr: bad address type\n");
}
