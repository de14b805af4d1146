// A scratch game directory for the collision tests: maps written by
// tests/fixtures/bspmap.py into maps/, loaded through the file system, and
// the collision model cleared again after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "tests/support/drop_error.h"
#include "tests/support/temp_dir.h"
#include "world/cm_local.h"

namespace cm_test {

namespace fs = std::filesystem;
using vexltest::DropError;

inline std::string captured;
inline void Capture(const char *text) { captured += text; }

// Forgets the loaded map as a level change would: the hunk goes first.
inline void UnloadMap()
{
	Hunk_Clear();
	memset(&cm, 0, sizeof(cm));
	memset(&box_model, 0, sizeof(box_model));
	box_planes = nullptr;
	box_brush = nullptr;
}

struct MapJob {
	std::string name, kind, edits;
};

// The maps of a test file are written once, in one run of the writer, into
// a folder that every test of the file then starts its file system on.
class CmTest : public testing::Test {
protected:
	static inline fs::path root, game;

	static void SetUpTestSuite()
	{
		root = vexltest::MakeTempDir("cm");
		ASSERT_FALSE(root.empty());
		game = root / "base" / BASEGAME;
		fs::create_directories(game / "maps");
		fs::create_directories(root / "cd");
		fs::create_directories(root / "user");
	}

	static void TearDownTestSuite() { fs::remove_all(root); }

	// Writes maps/NAME.bsp of the writer's KIND with its byte edits.
	static void WriteMaps(const std::vector<MapJob> &jobs)
	{
		std::string cmd = vexltest::FixtureWriter("bspmap.py") + " write";
		for (size_t i = 0; i < jobs.size(); i++) {
			cmd += (i ? " -- " : " ") + vexltest::ShellQuote(jobs[i].kind) + " " +
			       vexltest::ShellQuote((game / "maps" / (jobs[i].name + ".bsp")).string()) + " " + jobs[i].edits;
		}
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
	}

	void SetUp() override
	{
		vexltest::SetGameDirs({root / "base", root / "cd", root / "user", root / "base"});
		FS_Startup(BASEGAME);
		UnloadMap();
		captured.clear();
		Com_SetPrintHook(Capture);
	}

	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
		UnloadMap();
		FS_Shutdown();
	}

	static std::string MapPath(const std::string &name) { return "maps/" + name + ".bsp"; }

	int Load(const std::string &name, int clientLoad = 0)
	{
		int checksum = 0;
		CM_LoadMap(MapPath(name).c_str(), clientLoad, &checksum);
		return checksum;
	}

	void LoadOk(const std::string &name) { ASSERT_EQ(DropError([&] { Load(name); }), "<none>"); }
};

}  // namespace cm_test
