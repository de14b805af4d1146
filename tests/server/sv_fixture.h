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
#include "tests/support/drop_error.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"

namespace sv_test {

namespace fs = std::filesystem;

using vexltest::captured;
using vexltest::DropError;

inline gentity_t testEntities[MAX_GENTITIES];
inline gclient_t testClients[MAX_CLIENTS];

class SvTest : public testing::Test {
protected:
	static inline fs::path root, game;

	// Writes the maps every server test may load: demo (two rooms and a
	// door), room (the collision tests' variant) and strip (32 clusters).
	static void SetUpTestSuite()
	{
		root = vexltest::MakeTempDir("sv");
		ASSERT_FALSE(root.empty());
		game = root / "base" / BASEGAME;
		fs::create_directories(game / "maps");
		fs::create_directories(root / "cd");
		fs::create_directories(root / "user");
		const std::string maps = (game / "maps").string();
		const std::string cmd = vexltest::FixtureWriter("bspmap.py") + " write demo " +
		                        vexltest::ShellQuote(maps + "/demo.bsp") + " -- room " +
		                        vexltest::ShellQuote(maps + "/room.bsp") + " && " + vexltest::FixtureWriter("svmap.py") +
		                        " strip " + vexltest::ShellQuote(maps + "/strip.bsp");
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
	}

	static void TearDownTestSuite() { fs::remove_all(root); }

	void SetUp() override
	{
		vexltest::SetGameDirs({root / "base", root / "cd", root / "user", root / "base"});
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
		vexltest::StartPrintCapture();
	}

	void TearDown() override
	{
		vexltest::StopPrintCapture();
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
