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
#include "world/tiki_local.h"

namespace tiki_test {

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

inline std::string JsonString(const std::string &text)
{
	std::string j = "\"";
	for (char c : text) {
		if (c == '\n') {
			j += "\\n";
		} else if (c == '"' || c == '\\') {
			j += std::string("\\") + c;
		} else {
			j += c;
		}
	}
	return j + "\"";
}

// The output of a shell command.
inline std::string RunCommand(const std::string &cmd)
{
	std::string out;
	FILE *p = popen(cmd.c_str(), "r");
	EXPECT_NE(p, nullptr) << cmd;
	if (!p) {
		return out;
	}
	char buf[512];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
		out.append(buf, n);
	}
	EXPECT_EQ(pclose(p), 0) << cmd;
	return out;
}

inline std::string TikiWriter()
{
	return std::string(VEXL_PYTHON) + " " + VEXL_FIXTURES + "/tiki.py";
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
		char tmpl[] = "/tmp/vexl_tiki_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root = tmpl;
		game = root / "base" / BASEGAME;
		fs::create_directories(game / "models");
		fs::create_directories(root / "cd");
		fs::create_directories(root / "user");
		Cvar_Set("fs_basepath", (root / "base").c_str());
		Cvar_Set("fs_outputpath", (root / "base").c_str());
		Cvar_Set("fs_cdpath", (root / "cd").c_str());
		Cvar_Set("fs_userpath", (root / "user").c_str());
		Cvar_Set("fs_game", "");
		com_developer = Cvar_Get("developer", "0", 0);
		SetDeveloper(1);
		FS_Startup(BASEGAME);
		TIKI_ResetForTest();
		captured.clear();
		Com_SetPrintHook(Capture);
	}

	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
		SetDeveloper(0);
		TIKI_ResetForTest();
		FS_Shutdown();
		fs::remove_all(root);
	}

	static void SetDeveloper(int level) { Cvar_Set("developer", std::to_string(level).c_str()); }

	// Queues a binary file of tiki.py: kind, game path, spec members (JSON
	// without the braces) and an optional damage case.
	void Write(const std::string &kind, const std::string &path, const std::string &spec,
	           const std::string &corrupt = "")
	{
		std::string job = "{\"kind\":\"" + kind + "\",\"out\":" + JsonString((game / path).string());
		if (!spec.empty()) {
			job += "," + spec;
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

	void WriteText(const std::string &path, const std::string &text)
	{
		fs::create_directories((game / path).parent_path());
		std::ofstream(game / path, std::ios::binary) << text;
	}

	// Runs the queued jobs in one run of the writer.
	void Flush()
	{
		if (jobs.empty()) {
			return;
		}
		std::string list = "[";
		for (size_t i = 0; i < jobs.size(); i++) {
			list += (i ? "," : "") + jobs[i];
		}
		jobs.clear();
		const fs::path file = root / "jobs.json";
		std::ofstream(file) << list << "]";
		RunCommand(TikiWriter() + " batch " + Quote(file.string()));
		fs::remove(file);
	}
};

}  // namespace tiki_test
