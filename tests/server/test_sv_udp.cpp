// The engine binary as a dedicated server on the demo map, and test clients
// talking to it over UDP on 127.0.0.1: the handshake, the game state,
// snapshots and user commands, the door between the two rooms, a restart,
// and hostile packets that must leave the server and the others unharmed.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "common/common.h"
#include "server/server.h"
#include "support_testclient.h"

namespace {

class SvUdp : public testing::Test {
protected:
	static inline int port;
	static inline ServerProcess *server;

	static void SetUpTestSuite()
	{
		port = TestClient::FreeUdpPort();
		server = new ServerProcess(VEXL_ENGINE, VEXL_DEMO_DIR, port,
		                           {"+set", "sv_maxclients", "4", "+set", "sv_floodProtect", "0", "+map", "demo"});
	}

	static void TearDownTestSuite()
	{
		delete server;
		server = nullptr;
	}

	void SetUp() override { ASSERT_TRUE(server->started) << server->Output(); }

	// A walking player crouches: the doorway is exactly a standing
	// player's height.
	static usercmd_t Cmd(const TestClient &c, int forward)
	{
		usercmd_t cmd;
		memset(&cmd, 0, sizeof(cmd));
		cmd.forwardmove = (signed char)forward;
		cmd.upmove = (signed char)(forward ? -127 : 0);
		cmd.serverTime = c.snap.serverTime + 50;
		return cmd;
	}

	// One round of a client that plays: a move, then what came back.
	static void Play(TestClient &c, int forward = 0)
	{
		c.SendMove({Cmd(c, forward)});
		std::this_thread::sleep_for(std::chrono::milliseconds(25));
		c.Receive();
	}

	static void Join(TestClient &c, const char *name)
	{
		ASSERT_TRUE(c.Connect(std::string("\\name\\") + name + "\\rate\\25000\\snaps\\20")) << c.lastPrint;
		ASSERT_TRUE(c.WaitFor([&] {
			Play(c);
			return c.haveGamestate && c.snap.valid && !(c.snap.snapFlags & SNAPFLAG_NOTACTIVE);
		}, 5000));
	}
};

TEST_F(SvUdp, PlayersSeeEachOtherThroughTheOpenDoorOnly)
{
	TestClient a(TestClient::Udp(port), 1001);
	TestClient b(TestClient::Udp(port), 1002);

	// Without a challenge there is no connection.
	a.SendOutOfBand("connect \"\\protocol\\1\\qport\\1001\\challenge\\5\\name\\A\"");
	ASSERT_TRUE(a.WaitFor([&] { return !a.lastPrint.empty(); }));
	EXPECT_EQ(a.lastPrint, "No challenge for address.\n");

	Join(a, "Alpha");
	// Both spawn at one point: A steps back west first.
	ASSERT_TRUE(a.WaitFor([&] {
		Play(a, -127);
		return a.snap.ps.origin[0] < -200;
	}, 10000));
	Join(b, "Bravo");
	EXPECT_EQ(a.configstrings[CSTR_MODELS + 1], "*1");
	const int aNum = a.snap.ps.clientNum, bNum = b.snap.ps.clientNum;
	ASSERT_NE(aNum, bNum);

	// B walks east through the doorway into the other room; the door
	// opens as it comes near. A stands still and sees it all the way.
	const float startX = b.snap.ps.origin[0];
	bool aSawB = false;
	ASSERT_TRUE(b.WaitFor([&] {
		Play(b, 127);
		Play(a);
		aSawB = aSawB || a.snap.entities.count(bNum);
		return b.snap.ps.origin[0] > 120;
	}, 15000)) << "B stuck at x " << b.snap.ps.origin[0] << " snapshots " << b.snapshotsReceived << " time "
	            << b.snap.serverTime << " errors " << b.parseErrors << " deltas " << b.deltaSnapshots;
	EXPECT_GT(b.snap.ps.origin[0], startX + 200) << "user commands moved the player";
	EXPECT_TRUE(aSawB);
	EXPECT_GT(a.deltaSnapshots, 10);

	// Once the door has shut behind B, A no longer sees it.
	EXPECT_TRUE(a.WaitFor([&] {
		Play(b);
		Play(a);
		return a.snap.entities.count(bNum) == 0;
	}, 15000));
	EXPECT_TRUE(a.snap.entities.count(aNum)) << "a client always sees itself";

	// Every player got the other's entry message exactly once.
	int entered = 0;
	for (const std::string &cmd : a.serverCommands) {
		entered += cmd == "print \"Bravo entered the game\n\"";
	}
	EXPECT_EQ(entered, 1);
	EXPECT_EQ(a.parseErrors, 0);
	EXPECT_EQ(b.parseErrors, 0);

	// "restart" keeps the level: a new server id, no new game state.
	const int oldId = a.serverId;
	server->Console("restart");
	EXPECT_TRUE(a.WaitFor([&] {
		Play(a);
		const auto it = a.configstrings.find(CSTR_SYSTEMINFO);
		const int id = it == a.configstrings.end() ? 0 : atoi(Info_ValueForKey(it->second.c_str(), "sv_serverid"));
		if (id != oldId) {
			a.serverId = id;
			return true;
		}
		return false;
	}, 5000));
	EXPECT_EQ(a.gamestates, 1);
	EXPECT_TRUE(a.WaitFor([&] {
		Play(a);
		return !(a.snap.snapFlags & SNAPFLAG_NOTACTIVE) && a.snap.serverTime > 0;
	}));

	const size_t mark = server->Output().size();
	server->Console("sectorlist");
	EXPECT_TRUE(server->WaitForOutput("sector 63: ", 5000, mark));
}

TEST_F(SvUdp, HostilePacketsLeaveTheServerAndTheOthersUnharmed)
{
	TestClient honest(TestClient::Udp(port), 2001);
	TestClient evil(TestClient::Udp(port), 2002);
	Join(honest, "Honest");
	Join(evil, "Evil");

	const std::vector<std::function<void()>> attacks = {
	    [&] { evil.SendCustom([&](msg_t *m) { MSG_WriteLong(m, evil.serverId), MSG_WriteLong(m, -7), MSG_WriteLong(m, 0); }); },
	    [&] { evil.SendCustom([&](msg_t *m) { MSG_WriteLong(m, evil.serverId), MSG_WriteLong(m, INT_MAX), MSG_WriteLong(m, INT_MIN); }); },
	    [&] {
		    evil.SendCustom([&](msg_t *m) {
			    evil.WriteHeader(m);
			    MSG_WriteByte(m, clc_move);
			    MSG_WriteByte(m, 32);
			    MSG_WriteLong(m, 1);
		    });
	    },
	    [&] {
		    evil.SendCustom([&](msg_t *m) {
			    evil.WriteHeader(m);
			    MSG_WriteByte(m, clc_clientCommand);
			    MSG_WriteLong(m, ++evil.reliableSequence);
			    evil.reliableAcknowledge = evil.reliableSequence;
			    // Longer than any string the server reads.
			    const std::string text = "userinfo \"\\name\\Evil\\v\\" + std::string(4000, 'v') + "\"";
			    MSG_WriteData(m, text.data(), (int)text.size() + 1);
		    });
	    },
	    [&] { evil.SendOutOfBand("connect \"" + std::string(60000, 'c') + "\""); },
	    [&] { evil.SendOutOfBand("getinfo " + std::string(2000, 'i')); },
	    [&] { evil.SendDatagram({0x01, 0x00, 0x00}); },
	    [&] { evil.SendDatagram(std::vector<byte>(1400, 0xAB)); },
	    [&] {
		    std::vector<byte> header = {0x05, 0x00, 0x00, 0x80, 0xD2, 0x07, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff};
		    evil.SendDatagram(header);  // a fragment that claims to run past the message
	    },
	};
	for (const auto &attack : attacks) {
		attack();
		Play(honest);
	}

	const int before = honest.snapshotsReceived;
	EXPECT_TRUE(honest.WaitFor([&] {
		Play(honest);
		return honest.snapshotsReceived > before + 10;
	}, 5000));
	EXPECT_EQ(honest.parseErrors, 0);
	EXPECT_FALSE(honest.disconnected);
	EXPECT_TRUE(server->Running()) << server->Output();
	EXPECT_EQ(server->Output().find("ERROR:"), std::string::npos) << server->Output();
	EXPECT_EQ(server->Output().find("runtime error"), std::string::npos) << server->Output();
}

TEST_F(SvUdp, TheServerQuitsCleanly)
{
	EXPECT_EQ(server->Quit(), 0) << server->Output();
	EXPECT_NE(server->Output().find("----- Server Shutdown -----"), std::string::npos);
}

}  // namespace
