/*
 * Builds a temporary game installation and keeps the file system running on it for the lifetime of
 * one object. Tests place input under "base" and look for results under "out", both inside the
 * BASEGAME folder.
 */
#include "tests/framework/support_fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/cvar.h"
#include "common/files.h"
#include "tests/support/temp_dir.h"

namespace fwtest {

namespace fs = std::filesystem;

ScratchFiles::ScratchFiles()
{
	root = vexltest::MakeTempDir("fw");
	if (root.empty()) {
		ADD_FAILURE() << "mkdtemp failed";
		// ADD_FAILURE doesn't end the test; root stays empty, which the destructor checks before
		// removing anything.
		return;
	}
	for (const char *dir : {"base", "cd", "user", "out"}) {
		fs::create_directories(root / dir / BASEGAME);
	}
	vexltest::SetGameDirs({root / "base", root / "cd", root / "user", root / "out"});
	Cvar_Set("fs_debug", "0");
	FS_SetPureServerString("");
	FS_Startup(BASEGAME);
}

ScratchFiles::~ScratchFiles()
{
	// Shut down before the folders it works on are deleted.
	if (FS_Initialized()) {
		FS_Shutdown();
	}
	if (!root.empty()) {
		fs::remove_all(root);
	}
}

void ScratchFiles::WriteGameFile(const std::string &name, const std::string &bytes) const
{
	vexltest::WriteText(root / "base" / BASEGAME / name, bytes);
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
		// Keeps an absent file distinct from an empty one, which reads as "".
		return "<missing>";
	}
	return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fwtest
