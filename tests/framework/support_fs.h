// A scratch installation for the framework tests that read or write files:
// base and output directories in a temporary folder, the file system started
// on them and shut down again.
#pragma once

#include <filesystem>
#include <string>

namespace fwtest {

class ScratchFiles {
public:
	ScratchFiles();
	~ScratchFiles();

	// Writes a file below the base game directory.
	void WriteGameFile(const std::string &name, const std::string &bytes) const;
	// A written file below the output game directory, or "<missing>".
	std::string ReadOutputFile(const std::string &name) const;
	bool OutputFileExists(const std::string &name) const;
	std::filesystem::path OutputGameDir() const;

private:
	std::filesystem::path root;
};

}  // namespace fwtest
