// A scratch installation for the file-system tests: base, CD, user and
// output directories in a temporary folder, archives written by
// tests/fixtures/pk3.py, and a capture of everything printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files_local.h"
#include "tests/support/drop_error.h"
#include "tests/support/temp_dir.h"

namespace files_test {

namespace fs = std::filesystem;

inline std::string captured;
inline void Capture(const char *text) { captured += text; }

// The bytes pk3.py's gen_bytes writes for a "gen" member.
inline std::string GenBytes(size_t count, uint32_t seed = 1)
{
	std::string out(count, '\0');
	uint32_t x = seed & 0x7FFFFFFF;
	for (size_t i = 0; i < count; i++) {
		x = (x * 1103515245u + 12345u) & 0x7FFFFFFF;
		out[i] = (char)((x >> 16) & 0xFF);
	}
	return out;
}

using vexltest::DropError;
using vexltest::JsonString;
using vexltest::ReadText;
using vexltest::WriteText;

// Death tests here fork at the statement: re-running the whole test in a
// fresh process would leave a second scratch folder behind.
struct ForkedDeathTests {
	ForkedDeathTests() { GTEST_FLAG_SET(death_test_style, "fast"); }
	~ForkedDeathTests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

class FilesTest : public testing::Test {
protected:
	fs::path root, base, cd, user, out;

	void SetUp() override
	{
		root = vexltest::MakeTempDir("files");
		ASSERT_FALSE(root.empty());
		base = root / "base";
		cd = root / "cd";
		user = root / "user";
		out = root / "out";
		for (const fs::path &p : {base, cd, user, out}) {
			fs::create_directories(p / BASEGAME);
		}
		vexltest::SetGameDirs({base, cd, user, out});
		Cvar_Set("fs_debug", "0");
		Cvar_Set("fs_copyfiles", "0");
		FS_SetPureServerString("");
		captured.clear();
		Com_SetPrintHook(Capture);
	}

	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
		if (FS_Initialized()) {
			for (int i = 1; i < MAX_FILE_HANDLES; i++) {
				if (fsh[i].file.o || fsh[i].file.z) {
					FS_FCloseFile(i);
				}
			}
			FS_Shutdown();
		}
		FS_SetPureServerString("");
		fs::remove_all(root);
	}

	// Archives are written by one run of the writer for all of a test's
	// jobs, queued until Flush (or Start).
	std::vector<std::string> jobs;

	void WritePk3(const fs::path &path, const std::string &json)
	{
		jobs.push_back("[\"write\"," + JsonString(path.string()) + "," + json + "]");
	}

	void WriteBroken(const fs::path &path, const std::string &kind)
	{
		jobs.push_back("[\"broken\"," + JsonString(kind) + "," + JsonString(path.string()) + "]");
	}

	void WriteMany(const fs::path &dir, const std::string &prefix, int count, int entries)
	{
		jobs.push_back("[\"many\"," + JsonString(dir.string()) + "," + JsonString(prefix) + "," +
		               std::to_string(count) + "," + std::to_string(entries) + "]");
	}

	void QueueChecksum(const fs::path &pk3)
	{
		jobs.push_back("[\"checksum\"," + JsonString(pk3.string()) + "]");
	}

	// Runs the queued jobs; returns what the checksum jobs printed, in order.
	std::vector<std::string> Flush()
	{
		std::vector<std::string> lines;
		if (jobs.empty()) {
			return lines;
		}
		const fs::path file = root / "jobs.json";
		WriteText(file, vexltest::JsonArray(jobs));
		jobs.clear();
		const std::string cmd = vexltest::FixtureWriter("pk3.py") + " batch " + vexltest::ShellQuote(file.string());
		const vexltest::CommandResult run = vexltest::RunCommand(cmd);
		EXPECT_EQ(run.status, 0) << cmd;
		for (size_t pos = 0; pos < run.output.size();) {
			const size_t end = std::min(run.output.find('\n', pos), run.output.size());
			lines.push_back(run.output.substr(pos, end - pos));
			pos = end + 1;
		}
		fs::remove(file);
		return lines;
	}

	void Start()
	{
		Flush();
		FS_Startup(BASEGAME);
		captured.clear();
	}

	// The whole file as FS_ReadFile hands it out, or "<missing>".
	std::string Load(const char *name)
	{
		void *buf = nullptr;
		const int len = FS_ReadFile(name, &buf);
		if (len < 0) {
			EXPECT_EQ(buf, nullptr);
			return "<missing>";
		}
		std::string text((const char *)buf, (size_t)len);
		EXPECT_EQ(((const char *)buf)[len], 0) << "no terminator after " << name;
		FS_FreeFile(buf);
		return text;
	}
};

}  // namespace files_test
