// A scratch game directory for the model tests: binary model files written
// by tests/fixtures/tiki.py, text files written here, all read through the
// file system; the model caches are emptied again after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"
#include "world/tiki_local.h"

namespace tiki_test {

namespace fs = std::filesystem;

using vexltest::captured;
using vexltest::JsonString;

// The output of a shell command that must succeed.
inline std::string RunCommand(const std::string &cmd)
{
	const vexltest::CommandResult result = vexltest::RunCommand(cmd);
	EXPECT_EQ(result.status, 0) << cmd;
	return result.output;
}

inline std::string TikiWriter()
{
	return vexltest::FixtureWriter("tiki.py");
}

// The damage cases tiki.py knows for a kind of file.
inline std::vector<std::string> Cases(const std::string &kind)
{
	std::vector<std::string> cases;
	std::string out = RunCommand(TikiWriter() + " cases " + kind);
	size_t pos = 0;
	while (pos < out.size()) {
		size_t next = out.find_first_of(" \n", pos);
		if (next == std::string::npos) {
			next = out.size();
		}
		if (next > pos) {
			cases.push_back(out.substr(pos, next - pos));
		}
		pos = next + 1;
	}
	return cases;
}

// Small, valid specs to start from.
inline const char *kBoxTan =
    R"("name": "box", "frames": [{"frametime": 0.1, "delta": [1, 0, 0]}, {"frametime": 0.2, "delta": [2, 0, 0]}],
       "tags": [{"name": "tag_top", "frames": [{"origin": [0, 0, 8]}, {"origin": [0, 0, 9]}]}],
       "surfaces": [{"name": "body", "box": {"mins": [-4, -4, 0], "maxs": [4, 4, 8]}}])";
inline const char *kTwoBoneSkl =
    R"("name": "skel", "bones": [{"parent": -1, "name": "root"}, {"parent": 0, "channel": 1, "name": "arm"}],
       "surfaces": [{"name": "mesh", "triangles": [[0, 1, 2]],
                     "verts": [{"weights": [{"bone": 0, "offset": [0, 0, 0]}]},
                               {"weights": [{"bone": 1, "offset": [1, 0, 0]}]},
                               {"weights": [{"bone": 1, "weight": 0.5, "offset": [0, 1, 0]},
                                            {"bone": 0, "weight": 0.5, "offset": [0, 1, 0]}]}]}])";
inline const char *kTwoBoneSkan =
    R"("name": "skan", "numBones": 2, "frameTime": 0.05,
       "frames": [{"bones": [{"offset": [0, 0, 1]}, {"offset": [2, 0, 0]}]},
                  {"bones": [{"offset": [0, 0, 2]}, {"offset": [3, 0, 0]}]}])";

class TikiTest : public testing::Test {
protected:
	fs::path root, game;
	std::vector<std::string> jobs;

	void SetUp() override
	{
		root = vexltest::MakeTempDir("tiki");
		ASSERT_FALSE(root.empty());
		game = root / "base" / BASEGAME;
		fs::create_directories(game / "models");
		fs::create_directories(root / "cd");
		fs::create_directories(root / "user");
		vexltest::SetGameDirs({root / "base", root / "cd", root / "user", root / "base"});
		com_developer = Cvar_Get("developer", "0", 0);
		SetDeveloper(1);
		FS_Startup(BASEGAME);
		TIKI_ResetForTest();
		vexltest::StartPrintCapture();
	}

	void TearDown() override
	{
		vexltest::StopPrintCapture();
		SetDeveloper(0);
		TIKI_ResetForTest();
		FS_Shutdown();
		fs::remove_all(root);
	}

	static void SetDeveloper(int level) { Cvar_Set("developer", std::to_string(level).c_str()); }

	// Queues a binary file of tiki.py: kind, game path, its field members (JSON
	// without the braces) and an optional damage case.
	void Write(const std::string &kind, const std::string &path, const std::string &fields,
	           const std::string &corrupt = "")
	{
		std::string job = "{\"kind\":\"" + kind + "\",\"out\":" + JsonString((game / path).string());
		if (!fields.empty()) {
			job += "," + fields;
		}
		if (!corrupt.empty()) {
			job += ",\"corrupt\":\"" + corrupt + "\"";
		}
		jobs.push_back(job + "}");
	}

	// Queues damage to a file that exists by then: JSON members of a patch job.
	void Patch(const std::string &path, const std::string &members)
	{
		jobs.push_back("{\"kind\":\"patch\",\"out\":" + JsonString((game / path).string()) + "," + members + "}");
	}

	void WriteText(const std::string &path, const std::string &text) const { vexltest::WriteText(game / path, text); }

	// Runs the queued jobs in one run of the writer.
	void Flush()
	{
		if (jobs.empty()) {
			return;
		}
		const fs::path file = root / "jobs.json";
		vexltest::WriteText(file, vexltest::JsonArray(jobs));
		jobs.clear();
		RunCommand(TikiWriter() + " batch " + vexltest::ShellQuote(file.string()));
		fs::remove(file);
	}
};

}  // namespace tiki_test
