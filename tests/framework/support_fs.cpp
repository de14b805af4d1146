#include "tests/framework/support_fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/cvar.h"
#include "common/files.h"

namespace fwtest {

namespace fs = std::filesystem;

ScratchFiles::ScratchFiles()
{
	char tmpl[] = "/tmp/vexl_fw_XXXXXX";
	if (!mkdtemp(tmpl)) {
		ADD_FAILURE() << "mkdtemp failed";
		return;
	}
	root = tmpl;
	for (const char *dir : {"base", "cd", "user", "out"}) {
		fs::create_directories(root / dir / BASEGAME);
	}
	Cvar_Set("fs_basepath", (root / "base").c_str());
	Cvar_Set("fs_cdpath", (root / "cd").c_str());
	Cvar_Set("fs_userpath", (root / "user").c_str());
	Cvar_Set("fs_outputpath", (root / "out").c_str());
	Cvar_Set("fs_game", "");
	Cvar_Set("fs_debug", "0");
	FS_SetPureServerString("");
	FS_Startup(BASEGAME);
}

ScratchFiles::~ScratchFiles()
{
	if (FS_Initialized()) {
		FS_Shutdown();
	}
	if (!root.empty()) {
		fs::remove_all(root);
	}
}

void ScratchFiles::WriteGameFile(const std::string &name, const std::string &bytes) const
{
	const fs::path path = root / "base" / BASEGAME / name;
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << bytes;
}

fs::path ScratchFiles::OutputGameDir() const
{
	return root / "out" / BASEGAME;
}

bool ScratchFiles::OutputFileExists(const std::string &name) const
{
	return fs::exists(OutputGameDir() / name);
}

std::string ScratchFiles::ReadOutputFile(const std::string &name) const
{
	std::ifstream in(OutputGameDir() / name, std::ios::binary);
	if (!in) {
		return "<missing>";
	}
	return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fwtest
