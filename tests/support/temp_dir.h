// Scratch game data for tests and benchmarks: a temporary folder, the file
// system's directories pointed into it, and the fixture writers (Python
// programs in tests/fixtures) run to fill it. Free of the test framework, so
// that benchmarks can use it too.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/cvar.h"

namespace vexltest {

namespace fs = std::filesystem;

// A fresh folder vexl_<what>_XXXXXX in $TMPDIR (else /tmp), or an empty
// path when none could be made.
inline fs::path MakeTempDir(const std::string &what)
{
	const char *base = getenv("TMPDIR");
	std::string name = std::string(base && base[0] ? base : "/tmp") + "/vexl_" + what + "_XXXXXX";
	if (!mkdtemp(name.data())) {
		return {};
	}
	return name;
}

// One shell word, whatever the text holds.
inline std::string ShellQuote(const std::string &s)
{
	std::string q = "'";
	for (char c : s) {
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	}
	return q + "'";
}

// A JSON string literal holding `text`.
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

// A JSON array of values that are JSON already.
inline std::string JsonArray(const std::vector<std::string> &items)
{
	std::string list = "[";
	for (size_t i = 0; i < items.size(); i++) {
		list += (i ? "," : "") + items[i];
	}
	return list + "]";
}

// Writes the file, creating the folders it needs.
inline void WriteText(const fs::path &path, const std::string &text)
{
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const fs::path &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CommandResult {
	std::string output;
	int status = -1;  // as pclose gives it; -1 when the command never started
};

// Runs a shell command, collecting what it writes to standard output.
inline CommandResult RunCommand(const std::string &cmd)
{
	CommandResult result;
	FILE *p = popen(cmd.c_str(), "r");
	if (!p) {
		return result;
	}
	char buf[512];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
		result.output.append(buf, n);
	}
	result.status = pclose(p);
	return result;
}

#if defined(VEXL_PYTHON) && defined(VEXL_FIXTURES)
// The start of a command line that runs tests/fixtures/<script>.
inline std::string FixtureWriter(const std::string &script)
{
	return ShellQuote(VEXL_PYTHON) + " " + ShellQuote(std::string(VEXL_FIXTURES) + "/" + script);
}
#endif

// The file system's directories: game data, CD, user and output.
struct GameDirs {
	fs::path base, cd, user, out;
};

// Points the next FS_Startup at the directories, with no mod on top of the
// base game.
inline void SetGameDirs(const GameDirs &dirs)
{
	Cvar_Set("fs_basepath", dirs.base.c_str());
	Cvar_Set("fs_cdpath", dirs.cd.c_str());
	Cvar_Set("fs_userpath", dirs.user.c_str());
	Cvar_Set("fs_outputpath", dirs.out.c_str());
	Cvar_Set("fs_game", "");
}

}  // namespace vexltest
