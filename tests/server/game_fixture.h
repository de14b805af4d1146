// The game module tests: the real module from the demo content (or its
// version-3 build), loaded by the real server, with a scratch game directory
// that holds the test map, the crate model and whatever the module saves.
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
#include "server/sv_game.h"
#include "world/tiki_public.h"
#include "sv_start.h"
#include "tests/support/drop_error.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"

namespace game_test {

namespace fs = std::filesystem;

using svtest::Loopback;
using vexltest::captured;
using vexltest::DropError;

class GameTest : public testing::Test {
protected:
	// cd/vexl: the test map and the crate model; user/vexl: what is written.
	static inline fs::path root;

	static void SetUpTestSuite()
	{
		svtest::StartServerServices();
		root = vexltest::MakeTempDir("game");
		ASSERT_FALSE(root.empty());
		const fs::path game = root / "cd" / BASEGAME;
		fs::create_directories(root / "user" / BASEGAME);
		const std::string cmd = vexltest::FixtureWriter("game_map.py") + " " +
		                        vexltest::ShellQuote((game / "maps/gametest.bsp").string()) + " && " +
		                        vexltest::FixtureWriter("tiki.py") + " demo " + vexltest::ShellQuote(game.string());
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
	}

	static void TearDownTestSuite() { fs::remove_all(root); }

	void SetUp() override
	{
		vexltest::SetGameDirs({VEXL_DEMO_DIR, root / "cd", root / "user", root / "user"});
		Cvar_Set("developer", "0");
		Cvar_Set("sv_maxclients", "2");
		Cvar_Set("g_gametype", "0");
		FS_Startup(BASEGAME);
		vexltest::StartPrintCapture();
	}

	void TearDown() override
	{
		vexltest::StopPrintCapture();
		com_errorEntered = 0;
		if (com_sv_running->integer) {
			SV_Shutdown("test over");
		}
		SV_ShutdownGameProgs();
		FS_Shutdown();
	}

	// The game directory the module is loaded from: its base path.
	static void UseModuleFrom(const char *base) { Cvar_Set("fs_basepath", base); }

	// Spawns the test map on a fresh server.
	static void SpawnLevel() { SV_SpawnServer("gametest", 0, 0); }

	// Connects a local client through the real handshake and lets it enter.
	static client_t *EnterLocalClient(const char *name = "Tester")
	{
		Cmd_TokenizeString(va("connect \"\\protocol\\1\\qport\\7\\challenge\\0\\name\\%s\"", name));
		SV_DirectConnect(Loopback());
		client_t *cl = &svs.clients[0];
		EXPECT_EQ(cl->state, CS_CONNECTED);
		usercmd_t cmd;
		memset(&cmd, 0, sizeof(cmd));
		cmd.serverTime = svs.time;
		SV_ClientEnterWorld(cl, &cmd);
		return cl;
	}

	static const gameImport_t &gi() { return *SV_GameImports(); }
};

}  // namespace game_test
