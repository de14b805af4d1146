// A server of this process running the demo map with the project's game
// module, the test client on the loopback, and bots (slots without a
// network peer) driven through the server's own calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "support_testclient.h"
#include "sv_start.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"

namespace level_test {

namespace fs = std::filesystem;

using vexltest::captured;

class LevelTest : public testing::Test {
protected:
	static inline fs::path root;

	static void SetUpTestSuite()
	{
		svtest::StartServerServices();
		root = vexltest::MakeTempDir("svlevel");
		ASSERT_FALSE(root.empty());
		fs::create_directories(root / "user" / BASEGAME);
		fs::create_directories(root / "cd" / BASEGAME);
	}

	static void TearDownTestSuite() { fs::remove_all(root); }

	void SetUp() override
	{
		vexltest::SetGameDirs({VEXL_DEMO_DIR, root / "cd", root / "user", root / "user"});
		Cvar_Set("developer", "0");
		Cvar_Set("sv_maxclients", "2");
		Cvar_Set("sv_floodProtect", "0");
		Cvar_Set("g_gametype", "0");
		Cvar_Set("sv_fps", "20");
		FS_Startup(BASEGAME);
		// Nothing left over from an earlier test in the loopback rings.
		Drain(NS_SERVER);
		Drain(NS_CLIENT);
		vexltest::StartPrintCapture();
		SV_SpawnServer("demo", 0, 0);
	}

	void TearDown() override
	{
		vexltest::StopPrintCapture();
		com_errorEntered = 0;
		if (com_sv_running->integer) {
			SV_Shutdown("test over");
		}
		FS_Shutdown();
	}

	static void Drain(netsrc_t side)
	{
		static byte buffer[MAX_MSGLEN];
		msg_t msg;
		netadr_t from;
		MSG_Init(&msg, buffer, sizeof(buffer));
		while (NET_GetLoopPacket(side, &from, &msg)) {
		}
	}

	// The server's side of one round: the packets that wait for it, then a
	// frame of 50 ms.
	static void Pump()
	{
		static byte buffer[MAX_MSGLEN];
		for (;;) {
			msg_t msg;
			netadr_t from;
			MSG_Init(&msg, buffer, sizeof(buffer));
			if (!NET_GetLoopPacket(NS_SERVER, &from, &msg)) {
				break;
			}
			SV_PacketEvent(from, &msg);
		}
		SV_Frame(50);
	}

	static usercmd_t Cmd(int forward = 0)
	{
		usercmd_t cmd;
		memset(&cmd, 0, sizeof(cmd));
		cmd.serverTime = svs.time;
		cmd.forwardmove = (signed char)forward;
		return cmd;
	}

	// Connects the loopback client and brings it into the world.
	static void Join(TestClient &c, const char *name = "Tester")
	{
		c.pump = Pump;
		ASSERT_TRUE(c.Connect(std::string("\\name\\") + name)) << c.lastPrint;
		ASSERT_TRUE(c.WaitFor([&] {
			c.SendMove({Cmd()});
			return c.haveGamestate;
		}));
		ASSERT_TRUE(c.WaitFor([&] {
			c.SendMove({Cmd()});
			return c.snap.valid && c.snap.ps.clientNum == 0 && svs.clients[0].state == CS_ACTIVE;
		}));
	}

	// A slot without a network peer, in the world.
	static client_t *AddBot(int slot, const char *name = "Bot")
	{
		client_t *cl = &svs.clients[slot];
		memset(cl, 0, sizeof(*cl));
		cl->netchan.remoteAddress.type = NA_BOT;
		cl->gentity = SV_GentityNum(slot);
		Q_strncpyz(cl->userinfo, va("\\name\\%s", name), sizeof(cl->userinfo));
		SV_UserinfoChanged(cl);
		EXPECT_EQ(ge->ClientConnect(slot, qtrue), nullptr);
		cl->state = CS_PRIMED;
		usercmd_t cmd = Cmd();
		SV_ClientEnterWorld(cl, &cmd);
		return cl;
	}

	// Puts a player at a place and lets the module link it there.
	static void Place(int slot, float x, float y, float z)
	{
		playerState_t *ps = &SV_GameClientNum(slot)->ps;
		VectorSet(ps->origin, x, y, z);
		VectorClear(ps->velocity);
		usercmd_t cmd = Cmd();
		SV_ClientThink(&svs.clients[slot], &cmd);
	}
};

}  // namespace level_test
