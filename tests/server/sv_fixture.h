// A scratch game directory with maps written by the fixture writers, the
// server's cvars, and an entity array owned by the test in place of a game
// module's, so the server's world, configstring and snapshot code can run
// on a real collision model without a module loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "server/server.h"
#include "server/sv_game.h"

namespace sv_test {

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

// The drop error a call raises, or "<none>".
template <typename F> std::string DropError(F &&call)
{
	try {
		call();
	} catch (const comError_t &e) {
		EXPECT_EQ(e.level, ERR_DROP);
		return com_errorMessage;
	}
	return "<none>";
}

inline gentity_t testEntities[MAX_GENTITIES];
inline gclient_t testClients[MAX_CLIENTS];

class SvTest : public testing::Test {
protected:
	static inline fs::path root, game;

	// Writes the maps every server test may load: demo (two rooms and a
	// door), room (the collision tests' variant) and strip (32 clusters).
	static void SetUpTestSuite()
	{
		char tmpl[] = "/tmp/vexl_sv_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root = tmpl;
		game = root / "base" / BASEGAME;
		fs::create_directories(game / "maps");
		fs::create_directories(root / "cd");
		fs::create_directories(root / "user");
		const std::string py = std::string(VEXL_PYTHON) + " " + VEXL_FIXTURES;
		const std::string maps = (game / "maps").string();
		std::string cmd = py + "/bspmap.py write demo " + Quote(maps + "/demo.bsp") + " -- room " +
		                  Quote(maps + "/room.bsp") + " && " + py + "/svmap.py strip " + Quote(maps + "/strip.bsp");
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
	}

	static void TearDownTestSuite() { fs::remove_all(root); }

	void SetUp() override
	{
		Cvar_Set("fs_basepath", (root / "base").c_str());
		Cvar_Set("fs_outputpath", (root / "base").c_str());
		Cvar_Set("fs_cdpath", (root / "cd").c_str());
		Cvar_Set("fs_userpath", (root / "user").c_str());
		Cvar_Set("fs_game", "");
		FS_Startup(BASEGAME);
		SV_RegisterCvars();

		memset(testEntities, 0, sizeof(testEntities));
		memset(testClients, 0, sizeof(testClients));
		for (int i = 0; i < MAX_GENTITIES; i++) {
			testEntities[i].s.number = i;
			testEntities[i].s.parent = ENTITYNUM_NONE;
			testEntities[i].s.vis_parent = ENTITYNUM_NONE;
			testEntities[i].ownerNum = ENTITYNUM_NONE;
		}
		memset(&sv, 0, sizeof(sv));
		sv.gentities = testEntities;
		sv.gentitySize = sizeof(gentity_t);
		sv.num_entities = 64;
		sv.gameClients = testClients;
		sv.gameClientSize = sizeof(gclient_t);
		captured.clear();
		Com_SetPrintHook(Capture);
	}

	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
		for (char *&cs : sv.configstrings) {
			if (cs) {
				Z_Free(cs);
				cs = nullptr;
			}
		}
		memset(&sv, 0, sizeof(sv));
		if (svs.clients) {
			Z_Free(svs.clients);
		}
		if (svs.snapshotEntities) {
			Z_Free(svs.snapshotEntities);
		}
		memset(&svs, 0, sizeof(svs));
		Hunk_Clear();
		FS_Shutdown();
	}

	// Loads maps/NAME.bsp and builds the sector tree over it.
	void LoadWorld(const std::string &name)
	{
		int checksum = 0;
		CM_LoadMap(("maps/" + name + ".bsp").c_str(), 0, &checksum);
		SV_ClearWorld();
	}

	// An entity in use with a box around an origin, not yet linked.
	static gentity_t *Ent(int n, vec3_t origin, float half, int contents = CONTENTS_BODY, int solidType = SOLID_BBOX)
	{
		gentity_t *e = &testEntities[n];
		e->inuse = 1;
		e->s.number = n;
		VectorCopy(origin, e->currentOrigin);
		VectorCopy(origin, e->s.origin);
		VectorSet(e->mins, -half, -half, -half);
		VectorSet(e->maxs, half, half, half);
		e->contents = contents;
		e->solidType = solidType;
		return e;
	}

	// Client slots as a connection would leave them, without any traffic.
	static void MakeSlots(int count)
	{
		Cvar_Set("sv_maxclients", std::to_string(count).c_str());
		svs.clients = (client_t *)Z_Malloc((int)sizeof(client_t) * count);
		svs.numSnapshotEntities = count * PACKET_BACKUP * 64;
		svs.snapshotEntities = (entityState_t *)Z_Malloc((int)sizeof(entityState_t) * svs.numSnapshotEntities);
	}
};

}  // namespace sv_test
