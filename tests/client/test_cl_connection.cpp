// The client in this process against a scripted UDP peer that plays the
// server on 127.0.0.1 and a third host on 127.0.0.2: the handshake texts and
// their pacing, which connectionless replies count and from whom, sequenced
// packets, the reliable ring, time-outs and the system info a server sets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_ref.h"
#include "client/client.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/memory.h"
#include "support_peer.h"
#include "tests/server/sv_start.h"
#include "tests/support/drop_error.h"
#include "tests/support/headless_renderer.h"
#include "tests/support/print_capture.h"
#include "unix/unix_net.h"

namespace {

const std::string kOob = "\xff\xff\xff\xff";
const char kServer[] = "127.0.0.1";
const char kStranger[] = "127.0.0.2";
// The server's host, another port.
const char kOtherPort[] = "otherport";
constexpr int kQport = 4711;

class ClConnection : public testing::Test {
protected:
	static inline UdpPeer *peer;
	static inline int clientPort;

	static void SetUpTestSuite()
	{
		svtest::StartServerServices("0");
		Netchan_Init(kQport);
		vexltest::UseHeadlessRenderer();
		CL_Init();
		clientPort = OpenClientSocket();
		peer = new UdpPeer;
		peer->Bind(kOtherPort, kServer, 0);
	}

	static void TearDownTestSuite()
	{
		delete peer;
		peer = nullptr;
	}

	void SetUp() override
	{
		ASSERT_TRUE(peer->started);
		ASSERT_NE(ip_socket, 0);
		Cvar_Set("developer", "1");
		Cvar_Set("cl_timeout", "125");
		CL_ClearState();
		memset(&clc, 0, sizeof(clc));
		memset(&cl_rconAddress, 0, sizeof(cl_rconAddress));
		cls.state = CA_DISCONNECTED;
		Pump();
		peer->Receive(50);
		vexltest::StartPrintCapture();
	}

	void TearDown() override { vexltest::StopPrintCapture(); }

	// Hands every waiting datagram to the client.
	static void Pump() { DeliverToClient(); }

	// One client frame; the drop error it ended in, or "".
	static std::string Frame(int msec)
	{
		try {
			CL_Frame(msec);
			Pump();
		} catch (const comError_t &e) {
			const std::string message = com_errorMessage;
			Com_ErrorCleanup(e);
			return message;
		}
		return "";
	}

	// Frames of `msec` until one ends in a drop error (at most 20 s of
	// client time); the error and the time it took.
	static std::string FramesUntilDrop(int msec, int *elapsed)
	{
		std::string error;
		for (*elapsed = 0; error.empty() && *elapsed < 20000; *elapsed += msec) {
			error = Frame(msec);
		}
		return error;
	}

	static void Send(const char *host, const std::string &data)
	{
		peer->Send(host, clientPort, data);
		Pump();
	}

	// The connectionless datagrams that reached `host`.
	static std::vector<std::string> OutOfBand(const char *host, int waitMs = 200, size_t want = SIZE_MAX)
	{
		std::vector<std::string> texts;
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
		while (texts.size() < want) {
			const auto left =
			    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
			if (left.count() <= 0) {
				break;
			}
			for (const PeerDatagram &d : peer->Receive((int)left.count(), 1)) {
				if (d.host == host && d.data.compare(0, 4, kOob) == 0) {
					texts.push_back(d.data.substr(4));
				}
			}
		}
		return texts;
	}

	static void Connect(connectionState_t until)
	{
		Cmd_ExecuteString(("connect 127.0.0.1:" + std::to_string(peer->port)).c_str());
		ASSERT_EQ(Frame(1), "");
		ASSERT_EQ(OutOfBand(kServer, 2000, 1), std::vector<std::string>{"getchallenge"});
		if (until == CA_CONNECTING) {
			return;
		}
		Send(kServer, kOob + "challengeResponse 1234");
		ASSERT_EQ(Frame(1), "");
		ASSERT_EQ(OutOfBand(kServer, 2000, 1).size(), 1u);
		if (until == CA_CHALLENGING) {
			return;
		}
		Send(kServer, kOob + "connectResponse");
		ASSERT_EQ(cls.state, CA_CONNECTED);
		if (until == CA_ACTIVE) {
			// As the module host leaves it, without a module in this
			// process: counted loaded, with a valid snapshot.
			cls.state = CA_ACTIVE;
			cls.cgameLoaded = 1;
			cl.snap.valid = 1;
		} else if (until == CA_LOADING || until == CA_PRIMED) {
			// A level's game state came; its module counted loaded.
			cls.state = until;
			cls.cgameLoaded = 1;
		}
	}
};

TEST_F(ClConnection, HandshakeTextsAndResendPacing)
{
	Cmd_ExecuteString(("connect 127.0.0.1:" + std::to_string(peer->port)).c_str());
	EXPECT_EQ(cls.state, CA_CONNECTING);
	EXPECT_EQ(Frame(1), "");
	EXPECT_EQ(OutOfBand(kServer, 2000, 1), std::vector<std::string>{"getchallenge"});
	EXPECT_EQ(Frame(2999), "");
	EXPECT_TRUE(OutOfBand(kServer, 100).empty()) << "resent before 3000 ms";
	EXPECT_EQ(Frame(1), "");
	EXPECT_EQ(OutOfBand(kServer, 2000, 1), std::vector<std::string>{"getchallenge"});

	// The answer is taken at once, and "connect" leaves in the next frame.
	Send(kServer, kOob + "challengeResponse 1234");
	EXPECT_EQ(cls.state, CA_CHALLENGING);
	EXPECT_EQ(clc.challenge, 1234);
	cvar_modifiedFlags |= CVAR_USERINFO;
	const std::string userinfo = Cvar_InfoString(CVAR_USERINFO);
	EXPECT_EQ(Frame(1), "");
	const std::string expected = "connect \"" + userinfo + "\\protocol\\1\\qport\\" + std::to_string(kQport) +
	                             "\\challenge\\1234\"";
	EXPECT_EQ(OutOfBand(kServer, 2000, 1), std::vector<std::string>{expected});
	EXPECT_FALSE(cvar_modifiedFlags & CVAR_USERINFO) << "the server has the whole userinfo";

	// The channel opens and its first packet leaves in the next frame:
	// serverId, message and command acknowledgements behind the header.
	Send(kServer, kOob + "connectResponse");
	EXPECT_EQ(cls.state, CA_CONNECTED);
	EXPECT_EQ(Frame(1), "");
	std::vector<PeerDatagram> packets = peer->Receive(2000, 1);
	ASSERT_EQ(packets.size(), 1u);
	const std::string &p = packets[0].data;
	ASSERT_GE(p.size(), 18u);
	EXPECT_EQ((byte)p[4] | (byte)p[5] << 8, kQport);
}

TEST_F(ClConnection, ConnectionlessRepliesCountOnlyFromTheirSender)
{
	struct Case {
		const char *name;
		connectionState_t state;  // reached before the packet
		int silenceMsec;          // client time passing before it
		const char *from;
		std::string packet;
		connectionState_t after;
		const char *printed;      // a text the client prints, or ""
		const char *answer;       // what the sender gets back, or nullptr
	};
	const Case cases[] = {
	    {"second connectResponse", CA_CONNECTED, 0, kServer, kOob + "connectResponse", CA_CONNECTED,
	     "Dup connect received.  Ignored.\n", nullptr},
	    {"connectResponse before the challenge", CA_CONNECTING, 0, kServer, kOob + "connectResponse", CA_CONNECTING,
	     "connectResponse packet while not connecting.  Ignored.\n", nullptr},
	    {"connectResponse from another host", CA_CHALLENGING, 0, kStranger, kOob + "connectResponse",
	     CA_CHALLENGING, "connectResponse from a different address.  Ignored.\n", nullptr},
	    {"connectResponse from another port", CA_CHALLENGING, 0, kOtherPort, kOob + "connectResponse",
	     CA_CHALLENGING, "connectResponse from a different address.  Ignored.\n", nullptr},
	    {"challengeResponse from another host", CA_CONNECTING, 0, kStranger, kOob + "challengeResponse 99",
	     CA_CONNECTING, "challenge response from a host not asked", nullptr},
	    {"challengeResponse when connected", CA_CONNECTED, 0, kServer, kOob + "challengeResponse 99", CA_CONNECTED,
	     "Unwanted challenge response received.  Ignored.\n", nullptr},
	    {"echo from the server", CA_CONNECTED, 0, kServer, kOob + "echo hello", CA_CONNECTED, "", "hello"},
	    {"echo from another host", CA_CONNECTED, 0, kStranger, kOob + "echo hello", CA_CONNECTED,
	     "echo from a host not connected to", nullptr},
	    {"echo in other case", CA_CONNECTED, 0, kServer, kOob + "ECHO hello", CA_CONNECTED,
	     "Unknown connectionless packet command.\n", nullptr},
	    {"print from the server", CA_CHALLENGING, 0, kServer, kOob + "print\nServer is full.\n", CA_CHALLENGING,
	     "Server is full.\n", nullptr},
	    {"print from another host", CA_CHALLENGING, 0, kStranger, kOob + "print\nGive me your password\n",
	     CA_CHALLENGING, "print from a host not connected to", nullptr},
	    // A challenge the server no longer knows is given up.
	    {"bad challenge", CA_CHALLENGING, 0, kServer, kOob + "print\nBad challenge.\n", CA_CONNECTING,
	     "Bad challenge.\n", nullptr},
	    {"no challenge", CA_CHALLENGING, 0, kServer, kOob + "print\nNo challenge for address.\n", CA_CONNECTING,
	     "No challenge for address.\n", nullptr},
	    {"bad challenge from another host", CA_CHALLENGING, 0, kStranger, kOob + "print\nBad challenge.\n",
	     CA_CHALLENGING, "print from a host not connected to", nullptr},
	    {"bad challenge from another port", CA_CHALLENGING, 0, kOtherPort, kOob + "print\nBad challenge.\n",
	     CA_CHALLENGING, "print from a host not connected to", nullptr},
	    {"bad challenge once connected", CA_CONNECTED, 0, kServer, kOob + "print\nBad challenge.\n", CA_CONNECTED,
	     "Bad challenge.\n", nullptr},
	    {"bad challenge in other words", CA_CHALLENGING, 0, kServer, kOob + "print\nBad challenge\n",
	     CA_CHALLENGING, "Bad challenge\n", nullptr},
	    {"disconnect after 3000 ms of silence", CA_ACTIVE, 3000, kServer, kOob + "disconnect", CA_DISCONNECTED,
	     "Server disconnected for unknown reason\n", nullptr},
	    {"disconnect within 3000 ms", CA_ACTIVE, 2999, kServer, kOob + "disconnect", CA_ACTIVE, "", nullptr},
	    {"disconnect from another host", CA_ACTIVE, 3500, kStranger, kOob + "disconnect", CA_ACTIVE, "", nullptr},
	    // A player the server forgot before it entered the game.
	    {"disconnect waiting for the level", CA_CONNECTED, 3000, kServer, kOob + "disconnect", CA_DISCONNECTED,
	     "Server disconnected for unknown reason\n", nullptr},
	    {"disconnect loading the level", CA_LOADING, 3000, kServer, kOob + "disconnect", CA_DISCONNECTED,
	     "Server disconnected for unknown reason\n", nullptr},
	    {"disconnect waiting for the first snapshot", CA_PRIMED, 3000, kServer, kOob + "disconnect",
	     CA_DISCONNECTED, "Server disconnected for unknown reason\n", nullptr},
	    {"disconnect loading within 3000 ms", CA_LOADING, 2999, kServer, kOob + "disconnect", CA_LOADING, "",
	     nullptr},
	    {"disconnect loading from another port", CA_PRIMED, 3500, kOtherPort, kOob + "disconnect", CA_PRIMED, "",
	     nullptr},
	    {"disconnect loading from another host", CA_LOADING, 3500, kStranger, kOob + "disconnect", CA_LOADING, "",
	     nullptr},
	    // Before the channel there is no connection to end: the handshake
	    // goes on.
	    {"disconnect asking for a challenge", CA_CONNECTING, 3500, kServer, kOob + "disconnect", CA_CONNECTING, "",
	     nullptr},
	    {"disconnect offering the challenge", CA_CHALLENGING, 3500, kServer, kOob + "disconnect", CA_CHALLENGING,
	     "", nullptr},
	    {"runt", CA_CONNECTED, 0, kServer, "\x01\x02\x03", CA_CONNECTED, ": Runt packet\n", nullptr},
	    {"a stranger's sequenced packet", CA_CONNECTED, 0, kStranger, std::string("\x05\0\0\0\x01\x02\x03\x04", 8),
	     CA_CONNECTED, ":sequenced packet without connection\n", nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		Connect(c.state);
		if (c.silenceMsec) {
			ASSERT_EQ(Frame(c.silenceMsec), "");
		}
		peer->Receive(50);
		vexltest::StartPrintCapture();
		Send(c.from, c.packet);
		EXPECT_EQ(cls.state, c.after);
		if (c.printed[0]) {
			EXPECT_NE(vexltest::captured.find(c.printed), std::string::npos) << vexltest::captured;
		}
		const std::vector<std::string> answers = OutOfBand(c.from, c.answer ? 2000 : 200, c.answer ? 1 : SIZE_MAX);
		EXPECT_EQ(answers, c.answer ? std::vector<std::string>{c.answer} : std::vector<std::string>{});
	}
}

// After a refusal the client goes on offering its challenge; once the
// server has forgotten it, the next resend asks for a new one, at the
// usual pace.
TEST_F(ClConnection, AForgottenChallengeIsReplacedAtTheNextResend)
{
	Connect(CA_CHALLENGING);
	Send(kServer, kOob + "print\nServer is full.\n");
	EXPECT_EQ(cls.state, CA_CHALLENGING);
	Send(kServer, kOob + "print\nBad challenge.\n");
	EXPECT_EQ(Frame(2999), "");
	EXPECT_TRUE(OutOfBand(kServer, 100).empty()) << "resent before 3000 ms";
	EXPECT_EQ(Frame(1), "");
	EXPECT_EQ(OutOfBand(kServer, 2000, 1), std::vector<std::string>{"getchallenge"});

	Send(kServer, kOob + "challengeResponse 5678");
	EXPECT_EQ(Frame(1), "");
	const std::vector<std::string> connect = OutOfBand(kServer, 2000, 1);
	ASSERT_EQ(connect.size(), 1u);
	EXPECT_NE(connect[0].find("\\challenge\\5678\""), std::string::npos) << connect[0];
}

TEST_F(ClConnection, ChallengeFromAnotherHostGivesItNothing)
{
	Connect(CA_CONNECTING);
	Send(kStranger, kOob + "challengeResponse 99");
	EXPECT_EQ(Frame(3000), "");
	std::vector<std::string> toServer, toStranger;
	for (const PeerDatagram &d : peer->Receive(300)) {
		(d.host == kServer ? toServer : toStranger).push_back(d.data.substr(4));
	}
	EXPECT_EQ(toServer, std::vector<std::string>{"getchallenge"});
	EXPECT_TRUE(toStranger.empty());
}

TEST_F(ClConnection, PrintIsBoundedAndTakenFromTheRconTarget)
{
	Connect(CA_CHALLENGING);
	Send(kServer, kOob + "print\n" + std::string(2048, 'x'));
	EXPECT_EQ(std::string(clc.serverMessage), std::string(255, 'x'));

	clc.serverMessage[0] = 0;
	NET_StringToAdr(("127.0.0.2:" + std::to_string(peer->port)).c_str(), &cl_rconAddress);
	Send(kStranger, kOob + "print\nrcon reply\n");
	EXPECT_STREQ(clc.serverMessage, "rcon reply\n");
}

TEST_F(ClConnection, SilentServerEndsTheConnection)
{
	// Unanswered handshake: a request every 3000 ms, dropped once cl_timeout
	// has passed since the first.
	Cvar_Set("cl_timeout", "9");
	Connect(CA_CONNECTING);
	int elapsed = 0;
	EXPECT_EQ(FramesUntilDrop(500, &elapsed), "Server connection timed out.");
	EXPECT_EQ(elapsed, 9000);
	EXPECT_EQ(cls.state, CA_DISCONNECTED);

	// A connection silent past cl_timeout for more than five frames; a
	// packet in between starts the count again.
	Cvar_Set("cl_timeout", "2");
	peer->Receive(100);
	Connect(CA_CONNECTED);
	ASSERT_EQ(cls.state, CA_CONNECTED);
	for (int i = 0; i < 6; i++) {
		ASSERT_EQ(Frame(500), "") << i;
	}
	Send(kServer, kOob + "print\nstill here\n");
	EXPECT_EQ(FramesUntilDrop(500, &elapsed), "Server connection timed out.");
	EXPECT_EQ(elapsed, 2000 + 6 * 500);

	// Strangers' packets, sequenced or not, from another host or another
	// port of the server's, are no sign of life.
	peer->Receive(100);
	Connect(CA_CONNECTED);
	const std::string junk[] = {kOob + "print\nalive\n", std::string("\x05\0\0\0\x01\x02\x03\x04", 8)};
	std::string error;
	for (elapsed = 0; error.empty() && elapsed < 20000; elapsed += 500) {
		Send(elapsed % 1000 ? kStranger : kOtherPort, junk[elapsed / 500 % 2]);
		error = Frame(500);
	}
	EXPECT_EQ(error, "Server connection timed out.");
	EXPECT_EQ(elapsed, 2000 + 6 * 500);
}

// A client packet as the server reads it, through its own end of a channel
// whose last packet was `sequence` - 1: the reliable commands it carries,
// each as "<number> <text>", and whether anything followed them.
struct ClientPacket {
	bool read = false;
	int serverId = 0;
	std::vector<std::string> commands;
	bool more = false;
};

ClientPacket ReadClientPacket(const std::string &datagram, int clientPort, int sequence)
{
	ClientPacket packet;
	netchan_t server;
	netadr_t client;
	NET_StringToAdr(("127.0.0.1:" + std::to_string(clientPort)).c_str(), &client);
	Netchan_Setup(NS_SERVER, &server, client, kQport);
	server.incomingSequence = sequence - 1;
	static byte buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init(&msg, buffer, sizeof(buffer));
	memcpy(buffer, datagram.data(), datagram.size());
	msg.length = (int)datagram.size();
	if (!Netchan_Process(&server, &msg)) {
		return packet;
	}
	packet.read = true;
	packet.serverId = MSG_ReadLong(&msg);
	MSG_ReadLong(&msg);  // message acknowledge
	MSG_ReadLong(&msg);  // command acknowledge
	int op;
	while ((op = MSG_ReadByte(&msg)) == 4) {  // clc_clientCommand
		const int number = MSG_ReadLong(&msg);
		packet.commands.push_back(std::to_string(number) + " " + MSG_ReadString(&msg));
	}
	packet.more = op != -1;
	return packet;
}

TEST_F(ClConnection, ReliableCommandsTravelUntilAcknowledgedAndOverflowAt65)
{
	Connect(CA_CONNECTED);
	ASSERT_EQ(Frame(1), "");
	peer->Receive(200);
	CL_AddReliableCommand("say one");
	CL_AddReliableCommand("say two");
	ASSERT_EQ(Frame(1000), "");
	std::vector<PeerDatagram> packets = peer->Receive(2000, 1);
	ASSERT_EQ(packets.size(), 1u);
	const ClientPacket packet = ReadClientPacket(packets[0].data, clientPort, clc.netchan.outgoingSequence - 1);
	ASSERT_TRUE(packet.read);
	EXPECT_EQ(packet.commands, (std::vector<std::string>{"1 say one", "2 say two"}));
	EXPECT_FALSE(packet.more) << "no move without user commands";

	for (int i = 3; i <= 64; i++) {
		CL_AddReliableCommand("wave");
	}
	EXPECT_EQ(vexltest::DropError([] { CL_AddReliableCommand("wave"); }), "Client command overflow");
	// The error path disconnects with the ring still full.
	EXPECT_EQ(vexltest::DropError([] { CL_Disconnect(); }), "<none>");
	EXPECT_EQ(cls.state, CA_DISCONNECTED);
}

TEST_F(ClConnection, DisconnectSendsThreePacketsCarryingIt)
{
	Connect(CA_CONNECTED);
	ASSERT_EQ(Frame(1), "");
	peer->Receive(200);
	const int first = clc.netchan.outgoingSequence;
	CL_Disconnect();
	EXPECT_EQ(cls.state, CA_DISCONNECTED);
	EXPECT_STREQ(Cvar_VariableString("cheats"), "1");
	const std::vector<PeerDatagram> packets = peer->Receive(2000, 3);
	ASSERT_EQ(packets.size(), 3u);
	for (int i = 0; i < 3; i++) {
		const ClientPacket packet = ReadClientPacket(packets[i].data, clientPort, first + i);
		ASSERT_TRUE(packet.read) << i;
		EXPECT_EQ(packet.commands, std::vector<std::string>{"1 disconnect"}) << i;
	}
}

TEST_F(ClConnection, CommandsForwardedAndUserinfoQueued)
{
	Connect(CA_CONNECTED);
	struct Case {
		const char *line;
		connectionState_t state;
		const char *printed;  // or ""
		const char *queued;   // the reliable command it queued, or nullptr
	};
	const Case cases[] = {
	    {"cmd say hi", CA_CONNECTED, "Not connected to a server.\n", nullptr},
	    {"cmd say hi", CA_ACTIVE, "", "say hi"},
	    {"cmd", CA_ACTIVE, "", nullptr},
	    {"kill now", CA_ACTIVE, "", "kill now"},
	    {"kill", CA_CONNECTED, "Unknown command \"kill\"\n", nullptr},
	    {"+lean", CA_ACTIVE, "Unknown command \"+lean\"\n", nullptr},
	    {"-lean", CA_ACTIVE, "", nullptr},
	    {"reconnect", CA_ACTIVE, "", nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		cls.state = c.state;
		const int before = clc.reliableSequence;
		vexltest::StartPrintCapture();
		Cmd_ExecuteString(c.line);
		if (c.printed[0]) {
			EXPECT_EQ(vexltest::captured, c.printed);
		}
		if (c.queued) {
			ASSERT_EQ(clc.reliableSequence, before + 1);
			EXPECT_STREQ(clc.reliableCommands[clc.reliableSequence & 63], c.queued);
		} else {
			EXPECT_EQ(clc.reliableSequence, before);
		}
	}
	Cbuf_Execute(0);  // "reconnect" queued a "connect" to the same server
	EXPECT_EQ(cls.state, CA_CONNECTING);

	// A userinfo change goes to the server from CA_CHALLENGING on.
	Connect(CA_CONNECTED);
	Cvar_Set("name", "Renamed");
	ASSERT_EQ(Frame(1), "");
	EXPECT_STREQ(clc.reliableCommands[clc.reliableSequence & 63],
	             (std::string("userinfo \"") + Cvar_InfoString(CVAR_USERINFO) + "\"").c_str());
	EXPECT_FALSE(cvar_modifiedFlags & CVAR_USERINFO);
	Cvar_Set("name", "UnnamedPlayer");
	cvar_modifiedFlags &= ~CVAR_USERINFO;

	// "clientinfo" shows the userinfo, passwords hidden.
	Cvar_Set("password", "letmein");
	vexltest::StartPrintCapture();
	Cmd_ExecuteString("clientinfo");
	EXPECT_NE(vexltest::captured.find("state: 5\nServer: 127.0.0.1:"), std::string::npos) << vexltest::captured;
	EXPECT_NE(vexltest::captured.find("********"), std::string::npos) << vexltest::captured;
	EXPECT_EQ(vexltest::captured.find("letmein"), std::string::npos);
	Cvar_Set("password", "");
	cvar_modifiedFlags &= ~CVAR_USERINFO;
}

TEST_F(ClConnection, ConfigStringIndexIsChecked)
{
	EXPECT_STREQ(CL_ConfigString(0), "");
	EXPECT_STREQ(CL_ConfigString(1199), "");
	EXPECT_EQ(vexltest::DropError([] { CL_ConfigString(1200); }), "CL_ConfigString: bad index: 1200");
	EXPECT_EQ(vexltest::DropError([] { CL_ConfigString(-1); }), "CL_ConfigString: bad index: -1");
}

// Puts `info` into the game state as configstring 1.
void SetSystemInfo(const std::string &info)
{
	memset(&cl.gameState, 0, sizeof(cl.gameState));
	cl.gameState.dataCount = 1;
	cl.gameState.offsets[CSTR_SYSTEMINFO] = 1;
	memcpy(cl.gameState.stringData + 1, info.c_str(), info.size() + 1);
}

TEST_F(ClConnection, SystemInfoSetsOnlyWhatTheServerShares)
{
	Cvar_Get("sv_serverid", "0", CVAR_SYSTEMINFO | CVAR_ROM);
	Cvar_Get("sv_pure", "0", CVAR_SYSTEMINFO);
	Cvar_Get("g_cheatvalue", "4", CVAR_CHEAT);
	Cvar_Get("r_glDriver", "libGL.so.1", CVAR_ARCHIVE | CVAR_LATCH);
	Cvar_Get("nextdemo", "", 0);
	Cvar_Get("logfile", "0", CVAR_TEMP);
	Cvar_Set("rconPassword", "mine");
	Cvar_Set("g_cheatvalue", "9");

	struct Case {
		const char *key;
		const char *value;
		const char *after;  // nullptr: the cvar does not exist afterwards
	};
	const Case cases[] = {
	    {"sv_serverid", "77", "77"},        {"sv_pure", "1", "1"},
	    {"cheats", "0", "0"},               {"activeAction", "quit", ""},
	    {"nextdemo", "quit", ""},           {"r_glDriver", "/tmp/evil.so", "libGL.so.1"},
	    {"rconPassword", "theirs", "mine"}, {"logfile", "2", "0"},
	    {"zz_unknown", "1", nullptr},
	};
	std::string info;
	for (const Case &c : cases) {
		info += std::string("\\") + c.key + "\\" + c.value;
	}
	SetSystemInfo(info);
	CL_SystemInfoChanged();
	EXPECT_EQ(cl.serverId, 77);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.key);
		const cvar_t *var = Cvar_FindVar(c.key);
		if (!c.after) {
			EXPECT_EQ(var, nullptr);
			continue;
		}
		ASSERT_NE(var, nullptr);
		EXPECT_STREQ(var->string, c.after);
	}
	EXPECT_STREQ(Cvar_VariableString("g_cheatvalue"), "4") << "cheats 0 resets cheat-protected cvars";
	EXPECT_NE(vexltest::captured.find("\"activeAction\" is not the server's to set"), std::string::npos);

	// A demo being played sets the server id and nothing else.
	Cvar_Set("sv_pure", "0");
	clc.demoPlaying = 1;
	SetSystemInfo("\\sv_serverid\\78\\sv_pure\\1");
	CL_SystemInfoChanged();
	EXPECT_EQ(cl.serverId, 78);
	EXPECT_STREQ(Cvar_VariableString("sv_pure"), "0");
	EXPECT_STREQ(Cvar_VariableString("sv_serverid"), "77");
	Cvar_Set("cheats", "1");
}

// What a remote server set through its system info holds through its map
// changes and goes back to the player's value when the client leaves, by
// "disconnect" or by the server's own disconnect; a value the player set
// since stays. A server in this process shares the client's cvars: what it
// set is the host's own and stays.
TEST_F(ClConnection, LeavingAServerGivesBackWhatItsSystemInfoSet)
{
	Cvar_Get("timescale", "1", CVAR_CHEAT | CVAR_SYSTEMINFO);
	Cvar_Get("sv_pure", "0", CVAR_SYSTEMINFO);
	Cvar_Get("g_syncronousClients", "0", CVAR_SYSTEMINFO);
	struct Case {
		const char *name;
		bool local;
		// A console command; "" a disconnect of the client's own (its server
		// is not really running here); null the server's "disconnect".
		const char *leave;
		const char *timescale, *pure, *synchronous;  // after leaving
	};
	const Case cases[] = {
	    {"disconnect", false, "disconnect", "1", "2", "0"},
	    {"the server's disconnect", false, nullptr, "1", "2", "0"},
	    {"connect elsewhere", false, "connect 127.0.0.2", "1", "2", "0"},
	    {"listen game", true, "", "0.5", "2", "1"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Cvar_Set("timescale", "1");
		Cvar_Set("sv_pure", "0");
		Cvar_Set("g_syncronousClients", "0");
		Connect(CA_ACTIVE);  // which ends any local server first
		Cvar_Set("sv_running", c.local ? "1" : "0");
		SetSystemInfo("\\cheats\\0\\timescale\\0.0001\\sv_pure\\1\\g_syncronousClients\\1");
		CL_SystemInfoChanged();
		EXPECT_STREQ(Cvar_VariableString("timescale"), "0.0001");
		// The next map of the same server, with other values.
		CL_ClearState();
		cls.state = CA_ACTIVE;
		SetSystemInfo("\\cheats\\0\\timescale\\0.5\\sv_pure\\1\\g_syncronousClients\\1");
		CL_SystemInfoChanged();
		EXPECT_STREQ(Cvar_VariableString("timescale"), "0.5");
		Cmd_ExecuteString("sv_pure 2");
		if (c.leave && !c.leave[0]) {
			CL_Disconnect();
		} else if (c.leave) {
			try {
				Cmd_ExecuteString(c.leave);
			} catch (const comError_t &e) {
				Com_ErrorCleanup(e);
			}
		} else {
			clc.lastPacketTime = cls.realTime - 5000;
			Send(kServer, kOob + "disconnect");
		}
		EXPECT_NE(cls.state, CA_ACTIVE);
		EXPECT_STREQ(Cvar_VariableString("timescale"), c.timescale);
		EXPECT_STREQ(Cvar_VariableString("sv_pure"), c.pure);
		EXPECT_STREQ(Cvar_VariableString("g_syncronousClients"), c.synchronous);
		EXPECT_STREQ(Cvar_VariableString("cheats"), "1");
		CL_Disconnect();
	}
	Cvar_Set("sv_running", "0");
	Cvar_Set("timescale", "1");
	Cvar_Set("sv_pure", "0");
}

}  // namespace

namespace {

TEST_F(ClConnection, RendererRegistrationIsRedoneAfterAFlush)
{
	// Start-up registered once and took the renderer's configuration.
	EXPECT_EQ(cls.rendererRegistered, 1);
	EXPECT_EQ(cls.glconfig.vidWidth, 640);
	const int registrations = vexltest::headlessRegistrations;
	const int frames = vexltest::headlessFrames;
	ASSERT_EQ(Frame(1), "");
	EXPECT_EQ(vexltest::headlessRegistrations, registrations);
	EXPECT_EQ(vexltest::headlessFrames, frames + 1);

	CL_FlushMemory();
	EXPECT_EQ(cls.rendererRegistered, 0);
	ASSERT_EQ(Frame(1), "");
	EXPECT_EQ(cls.rendererRegistered, 1);
	EXPECT_EQ(vexltest::headlessRegistrations, registrations + 1);
}

TEST_F(ClConnection, TheLoadingScreenIsRedrawnWhileALevelLoads)
{
	ASSERT_EQ(Frame(1), "");
	struct {
		connectionState_t state;
		int frames;
	} const cases[] = {{CA_CONNECTED, 1}, {CA_LOADING, 1}, {CA_PRIMED, 0}, {CA_ACTIVE, 0}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.state);
		cls.state = c.state;
		cls.cgameLoaded = 1;  // as the module host leaves it while it loads
		const int frames = vexltest::headlessFrames;
		CL_UpdateLoadingScreen();
		EXPECT_EQ(vexltest::headlessFrames, frames + c.frames);
	}
	cls.state = CA_DISCONNECTED;
	cls.cgameLoaded = 0;
}

TEST_F(ClConnection, FrameClockAndShutdown)
{
	// cl_avidemo fixes the time each frame stands for.
	Cvar_Set("cl_avidemo", "30");
	const int before = cls.realTime;
	ASSERT_EQ(Frame(5), "");
	EXPECT_EQ(cls.frameTime, 33);
	EXPECT_EQ(cls.realTime, before + 33);
	Cvar_Set("cl_avidemo", "0");

	// Shutdown leaves three commands behind; the client starts again. Twice,
	// as when "dedicated" is turned on and off again: the second shutdown
	// runs as the first did.
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		CL_Shutdown();
		EXPECT_EQ(Cvar_VariableIntegerValue("cl_running"), 0);
		EXPECT_EQ(re.Shutdown, nullptr);
		EXPECT_EQ(cls.rendererRegistered, 0);
		struct Case {
			const char *line;
			bool registered;
		};
		const Case cases[] = {
		    {"clientinfo", true}, {"reconnect", true}, {"connect", false}, {"disconnect", false}, {"cmd", false}};
		for (const Case &c : cases) {
			SCOPED_TRACE(c.line);
			vexltest::StartPrintCapture();
			Cmd_ExecuteString(c.line);
			const bool unknown = vexltest::captured.find("Unknown command") != std::string::npos;
			EXPECT_EQ(unknown, !c.registered) << vexltest::captured;
		}
		EXPECT_EQ(cls.state, CA_DISCONNECTED);
		const int registrations = vexltest::headlessRegistrations;
		CL_Init();
		EXPECT_EQ(Cvar_VariableIntegerValue("cl_running"), 1);
		EXPECT_EQ(cls.keyOwners, KEYOWNER_UI);
		EXPECT_NE(re.BeginFrame, nullptr);
		EXPECT_EQ(vexltest::headlessRegistrations, registrations + 1);
	}
}

TEST_F(ClConnection, AFatalErrorWhoseShutdownMeetsAnOverrunEndsWithThatError)
{
	// The platform layer's own fatal error shuts the client down; its
	// freeing meets a block of the client's written past its end, whose
	// error ends the program: the client's shutdown is not started again
	// for it, and again, until the stack runs out.
	EXPECT_EXIT(
	    {
		    static_cast<byte *>(Z_TagMalloc(8, TAG_CLIENT))[8] = 0;
		    Sys_Error("a fault of the platform");
	    },
	    testing::ExitedWithCode(1), "\nError: Z_Free: memory block wrote past end\n$");
}

}  // namespace
