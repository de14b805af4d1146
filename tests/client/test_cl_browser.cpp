// The server browser of the client in this process against the scripted
// UDP peer: the master's list and who may send it, the local network's
// answers to a broadcast aimed at the loopback broadcast address, pings with
// their sixteen slots and time-outs, and the message of the day.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/client.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/q_math.h"
#include "support_peer.h"
#include "tests/server/sv_start.h"
#include "tests/support/headless_renderer.h"
#include "tests/support/print_capture.h"
#include "unix/unix_net.h"

extern "C" void CL_GetPing(int n, char *buf, int buflen, int *pingtime);
extern "C" void CL_GetPingInfo(int n, char *buf, int buflen);
extern "C" void CL_ClearPing(int n);
extern "C" int CL_GetPingQueueCount(void);

namespace {

const std::string kOob = "\xff\xff\xff\xff";
const std::string kInfo = kOob + "infoResponse\n\\protocol\\1\\hostname\\fake";
constexpr int kMasterPort = 27950, kMotdPort = 27951, kServerPort = 27960;

class ClBrowser : public testing::Test {
protected:
	static inline UdpPeer *peer;
	static inline int clientPort;

	static inline std::string network;  // why the own network was refused

	static void SetUpTestSuite()
	{
		// The protocol fixes the master's, the message server's and the LAN
		// ports: in a network of its own they are free.
		if (!EnterOwnNetwork(&network)) {
			return;
		}
		network.clear();
		svtest::StartServerServices("0");
		vexltest::UseHeadlessRenderer();
		CL_Init();
		clientPort = OpenClientSocket();
		peer = new UdpPeer;
		net_broadcastAddress = inet_addr("127.255.255.255");
	}

	static void TearDownTestSuite() { delete std::exchange(peer, nullptr); }

	void SetUp() override
	{
		ASSERT_EQ(network, "");
		ASSERT_TRUE(peer->started && clientPort);
		Cvar_Set("developer", "1");
		Cvar_Set("cl_master0", "");
		Cvar_Set("cl_master1", "");
		Cvar_Set("cl_motdServer", "");
		for (int i = 0; i < 16; i++) {
			CL_ClearPing(i);
		}
		Pump(20);
		peer->Receive(20);
		vexltest::StartPrintCapture();
	}

	void TearDown() override { vexltest::StopPrintCapture(); }

	// Hands the client every datagram that arrives within `waitMs`.
	static void Pump(int waitMs)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
		do {
			DeliverToClient();
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		} while (std::chrono::steady_clock::now() < end);
	}

	// What the socket called `name` received within `waitMs`.
	static std::vector<std::string> Received(const std::string &name, int waitMs)
	{
		std::vector<std::string> got;
		for (const PeerDatagram &d : peer->Receive(waitMs)) {
			if (d.host == name) {
				got.push_back(d.data);
			}
		}
		return got;
	}

	static void Run(const std::string &command)
	{
		Cmd_ExecuteString(command.c_str());
	}
};

std::string Entry(int a, int b, int c, int d, int port)
{
	return std::string{(char)a, (char)b, (char)c, (char)d, (char)(port >> 8), (char)(port & 255)};
}

TEST_F(ClBrowser, TheMastersListCountsOnlyFromTheMasterAsked)
{
	ASSERT_TRUE(peer->Bind("master", "127.0.0.2", kMasterPort));
	// No master set: nothing is sent to anyone.
	Run("globalservers 0 1");
	EXPECT_EQ(cls.numGlobalServers, -1);
	EXPECT_TRUE(Received("master", 200).empty());

	Cvar_Set("cl_master1", "127.0.0.2");
	Run("globalservers");
	EXPECT_NE(vexltest::captured.find("usage: globalservers <master# 0-1> <protocol> [keywords]\n"),
	          std::string::npos);
	Run("globalservers 1 1 full empty");
	EXPECT_EQ(Received("master", 1000), std::vector<std::string>{kOob + "getservers 1 full empty"});

	// An address byte of '\' is data; "EOT" after the third entry ends it.
	const std::string three = Entry(10, 0, 0, 1, 27960) + "\\" + Entry(92, 92, 92, 92, 0x5c5c) + "\\" +
	                          Entry(10, 0, 0, 3, 27962) + "\\";
	struct Case {
		const char *name;
		std::string reply;
		const char *from;
		int added;
	};
	const Case cases[] = {
	    {"three and EOT", kOob + "getserversResponse\\" + three + "EOT", "master", 3},
	    {"word in other case", kOob + "GETSERVERSRESPONSE\\" + three + "EOT", "master", 3},
	    {"a fourth cut short", kOob + "getserversResponse\\" + three + Entry(10, 0, 0, 4, 1).substr(0, 5), "master",
	     3},
	    {"a fourth without its '\\'", kOob + "getserversResponse\\" + three + Entry(10, 0, 0, 4, 1) + "x", "master",
	     3},
	    {"from a stranger", kOob + "getserversResponse\\" + three + "EOT", "127.0.0.1", 0},
	    {"six bytes", kOob + "ge", "master", 0},
	    {"no data", "", "master", 0},
	};
	for (const Case &c : cases) {
		Run("globalservers 1 1");
		peer->Receive(100);
		peer->Send(c.from, clientPort, c.reply);
		Pump(50);
		EXPECT_EQ(cls.numGlobalServers, c.added ? c.added : -1) << c.name;
	}

	// The entries, port in network order.
	Run("globalservers 1 1");
	peer->Send("master", clientPort, cases[0].reply);
	Pump(50);
	ASSERT_EQ(cls.numGlobalServers, 3);
	EXPECT_EQ(cls.globalServers[1].type, NA_IP);
	EXPECT_EQ(std::string(NET_AdrToString(cls.globalServers[1])), "92.92.92.92:23644");
	EXPECT_EQ(std::string(NET_AdrToString(cls.globalServers[2])), "10.0.0.3:27962");

	// A full datagram: every whole entry it holds, at most 256.
	std::string full = kOob + "getserversResponse\\";
	while (full.size() + 7 <= MAX_PACKETLEN) {
		full += Entry(10, 1, 0, 1, 27960) + "\\";
	}
	Run("globalservers 1 1");
	peer->Send("master", clientPort, full);
	Pump(50);
	EXPECT_EQ(cls.numGlobalServers, (MAX_PACKETLEN - 23) / 7);
}

TEST_F(ClBrowser, TheLocalNetworkListsEachServerOnce)
{
	// The fakes answer every request twice over: the query goes out twice.
	for (int i = 0; i < 4; i++) {
		ASSERT_TRUE(peer->Bind("lan" + std::to_string(i), "127.255.255.255", kServerPort + i, kInfo));
	}
	Run("localservers");
	EXPECT_NE(vexltest::captured.find("Scanning for servers on the local network...\n"), std::string::npos);
	const std::vector<PeerDatagram> requests = peer->Receive(500, 8);
	for (int i = 0; i < 4; i++) {
		std::vector<std::string> got;
		for (const PeerDatagram &d : requests) {
			if (d.host == "lan" + std::to_string(i)) {
				got.push_back(d.data);
			}
		}
		EXPECT_EQ(got, (std::vector<std::string>{kOob + "getinfo xxx", kOob + "getinfo xxx"})) << i;
	}
	Pump(300);
	// The four fakes are there, and nothing is listed twice.
	EXPECT_EQ(cls.numLocalServers, 4);
	for (int i = 0; i < cls.numLocalServers; i++) {
		for (int j = 0; j < i; j++) {
			EXPECT_FALSE(NET_CompareAdr(cls.localServers[i], cls.localServers[j])) << i << " " << j;
		}
	}

	// A reply of another protocol is not listed.
	const int listed = cls.numLocalServers;
	peer->Send("127.0.0.2", clientPort, kOob + "infoResponse\n\\protocol\\2\\hostname\\old");
	Pump(50);
	EXPECT_EQ(cls.numLocalServers, listed);
	EXPECT_NE(vexltest::captured.find("Different protocol info packet: \\protocol\\2\\hostname\\old\n"),
	          std::string::npos);

	// 129 more answering sockets fill the list.
	vexltest::captured.clear();
	peer->Flood(129, clientPort, kInfo);
	Pump(300);
	EXPECT_EQ(cls.numLocalServers, MAX_LOCAL_SERVERS);
	EXPECT_NE(vexltest::captured.find("MAX_LOCAL_SERVERS hit, dropping infoResponse\n"), std::string::npos);
}

TEST_F(ClBrowser, PingsTimeTheirAnswerAndShareSixteenSlots)
{
	const std::string server = "127.0.0.2:" + std::to_string(peer->port);
	cls.realTime = 10000;
	const int listed = cls.numLocalServers;
	Run("ping " + server);
	Run("ping");
	EXPECT_NE(vexltest::captured.find("usage: ping [server]\n"), std::string::npos);
	EXPECT_EQ(Received("127.0.0.2", 1000), std::vector<std::string>{kOob + "getinfo xxx"});
	EXPECT_EQ(CL_GetPingQueueCount(), 1);

	char buf[MAX_INFO_STRING];
	int time = -1;
	CL_GetPing(0, buf, sizeof(buf), &time);
	EXPECT_EQ(std::string(buf), server);
	EXPECT_EQ(time, 0);

	// The answer fills the ping slot only, not the local list.
	cls.realTime += 42;
	peer->Send("127.0.0.2", clientPort, kInfo);
	Pump(50);
	EXPECT_NE(vexltest::captured.find("ping time 43ms from " + server + "\n"), std::string::npos);
	CL_GetPing(0, buf, sizeof(buf), &time);
	EXPECT_EQ(time, 43);
	CL_GetPingInfo(0, buf, sizeof(buf));
	EXPECT_EQ(std::string(buf), "\\protocol\\1\\hostname\\fake\\nettype\\udp");
	EXPECT_EQ(cls.numLocalServers, listed);

	// Unanswered: 0 until "cl_maxPing", then the time waited.
	Cvar_Set("cl_maxPing", "800");
	CL_ClearPing(0);
	Run("ping " + server);
	cls.realTime += 300;
	CL_GetPing(0, buf, sizeof(buf), &time);
	EXPECT_EQ(time, 0);
	cls.realTime += 600;
	CL_GetPing(0, buf, sizeof(buf), &time);
	EXPECT_EQ(time, 900);
	CL_ClearPing(0);
	CL_GetPing(0, buf, sizeof(buf), &time);
	EXPECT_EQ(std::string(buf), "");
	CL_ClearPing(16);
	CL_ClearPing(-1);

	// Sixteen young requests: the seventeenth takes the oldest slot.
	for (int i = 0; i < 16; i++) {
		cls.realTime += 10;
		Run("ping 127.0.0.2:" + std::to_string(30000 + i));
	}
	Run("ping 127.0.0.2:31000");
	EXPECT_EQ(CL_GetPingQueueCount(), 16);
	CL_GetPing(0, buf, sizeof(buf), &time);
	EXPECT_EQ(std::string(buf), "127.0.0.2:31000");
	CL_GetPing(1, buf, sizeof(buf), &time);
	EXPECT_EQ(std::string(buf), "127.0.0.2:30001");
	peer->Receive(200);
}

int FixedRand()
{
	return 4242;
}

TEST_F(ClBrowser, TheMessageOfTheDayCountsOnlyWithItsChallenge)
{
	// No server set: nothing is resolved or sent.
	CL_RequestMotd();
	EXPECT_EQ(vexltest::captured, "");

	ASSERT_TRUE(peer->Bind("motd", "127.0.0.2", kMotdPort));
	Cvar_Set("cl_motdServer", "127.0.0.2");
	Q_SetRandSource(FixedRand);
	CL_RequestMotd();
	Q_SetRandSource(nullptr);
	EXPECT_NE(vexltest::captured.find("Resolving 127.0.0.2\n127.0.0.2 resolved to 127.0.0.2:27951\n"),
	          std::string::npos);
	const std::vector<std::string> asked = Received("motd", 1000);
	ASSERT_EQ(asked.size(), 1u);
	// The renderer and version keys go only when they have values.
	EXPECT_EQ(asked[0].rfind(kOob + "getmotd \"\\challenge\\4242", 0), 0u) << asked[0];

	struct Case {
		const char *name;
		const char *from;
		std::string challenge;
		bool taken;
	};
	const Case cases[] = {
	    {"wrong challenge", "motd", "4243", false},
	    {"another sender", "127.0.0.2", "4242", false},
	    {"the server asked", "motd", "4242", true},
	};
	for (const Case &c : cases) {
		Cvar_Set2("cl_updateInfoString", "", qtrue);
		const std::string info = "\\challenge\\" + c.challenge + "\\motd\\new version";
		peer->Send(c.from, clientPort, kOob + "motd \"" + info + "\"");
		Pump(50);
		EXPECT_EQ(std::string(Cvar_VariableString("cl_updateInfoString")), c.taken ? info : "") << c.name;
	}
}

}  // namespace
