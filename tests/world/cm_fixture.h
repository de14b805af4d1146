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
#include "world/cm_local.h"

namespace cm_test {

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
		char tmpl[] = "/tmp/vexl_cm_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root = tmpl;
		game = root / "base" / BASEGAME;
		fs::create_directories(game / "maps");
		fs::create_directories(root / "cd");
		fs::create_directories(root / "user");
	}

	static void TearDownTestSuite() { fs::remove_all(root); }

	// Writes maps/NAME.bsp of the writer's KIND with its byte edits.
	static void WriteMaps(const std::vector<MapJob> &jobs)
	{
		std::string cmd = std::string(VEXL_PYTHON) + " " + VEXL_FIXTURES + "/bspmap.py write";
		for (size_t i = 0; i < jobs.size(); i++) {
			cmd += (i ? " -- " : " ") + Quote(jobs[i].kind) + " " +
			       Quote((game / "maps" / (jobs[i].name + ".bsp")).string()) + " " + jobs[i].edits;
		}
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
	}

	void SetUp() override
	{
		Cvar_Set("fs_basepath", (root / "base").c_str());
		Cvar_Set("fs_outputpath", (root / "base").c_str());
		Cvar_Set("fs_cdpath", (root / "cd").c_str());
		Cvar_Set("fs_userpath", (root / "user").c_str());
		Cvar_Set("fs_game", "");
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

	void LoadOk(const std::string &name) { ASSERT_EQ(DropError([&] { Load(name); }), "<none>"); }
};

}  // namespace cm_test
