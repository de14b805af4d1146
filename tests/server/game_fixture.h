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

namespace game_test {

namespace fs = std::filesystem;

inline std::string captured;
inline void Capture(const char *text) { captured += text; }

inline std::string Quote(const std::string &s)
{
	std::string q = "'";
	for (char c : s) {
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	}
	return q + "'";
}

inline netadr_t Loopback()
{
	netadr_t adr;
	memset(&adr, 0, sizeof(adr));
	adr.type = NA_LOOPBACK;
	return adr;
}

class GameTest : public testing::Test {
protected:
	// cd/vexl: the test map and the crate model; user/vexl: what is written.
	static inline fs::path root;

	static void SetUpTestSuite()
	{
		static bool started;
		if (!started) {
			started = true;
			Cbuf_Init();
			Cmd_Init();
			Cvar_Init();
			com_dedicated = Cvar_Get("dedicated", "0", 0);
			com_sv_running = Cvar_Get("sv_running", "0", CVAR_ROM);
			com_cl_running = Cvar_Get("cl_running", "0", CVAR_ROM);
			com_developer = Cvar_Get("developer", "0", 0);
			SV_Init();
		}
		char tmpl[] = "/tmp/vexl_game_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root = tmpl;
		const fs::path game = root / "cd" / BASEGAME;
		fs::create_directories(root / "user" / BASEGAME);
		const std::string python = VEXL_PYTHON;
		const std::string fixtures = VEXL_FIXTURES;
		const std::string cmd = python + " " + fixtures + "/game_map.py " + Quote((game / "maps/gametest.bsp").string()) +
		                        " && " + python + " " + fixtures + "/tiki.py demo " + Quote(game.string());
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
	}

	static void TearDownTestSuite() { fs::remove_all(root); }

	void SetUp() override
	{
		UseModuleFrom(VEXL_DEMO_DIR);
		Cvar_Set("fs_cdpath", (root / "cd").c_str());
		Cvar_Set("fs_userpath", (root / "user").c_str());
		Cvar_Set("fs_outputpath", (root / "user").c_str());
		Cvar_Set("fs_game", "");
		Cvar_Set("developer", "0");
		Cvar_Set("sv_maxclients", "2");
		Cvar_Set("g_gametype", "0");
		FS_Startup(BASEGAME);
		captured.clear();
		Com_SetPrintHook(Capture);
	}

	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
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

	// The drop error a call raises, or "<none>".
	template <typename F> static std::string DropError(F &&call)
	{
		try {
			call();
		} catch (const comError_t &e) {
			EXPECT_EQ(e.level, ERR_DROP);
			return com_errorMessage;
		}
		return "<none>";
	}
};

}  // namespace game_test
