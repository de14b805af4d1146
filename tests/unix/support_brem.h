// Helpers for the porting library's tests: temporary folders, environment,
// captured output, child processes and fake external tools.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bremtest {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const { return path_; }
	std::string operator/(const std::string &name) const { return path_ + "/" + name; }
	// Removes the folder and everything in it now, as the end of its scope does.
	void remove() const;

private:
	std::string path_;
};

// Sets (or, with null, unsets) a variable for the scope, then restores it.
class ScopedEnv {
public:
	ScopedEnv(const char *name, const char *value);
	~ScopedEnv();
	ScopedEnv(const ScopedEnv &) = delete;
	ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
	std::string name_;
	std::string old_;
	bool hadOld_;
};

void makeDir(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);
std::vector<std::string> readLines(const std::string &path);
bool fileExists(const std::string &path);

// What fn wrote to the descriptor (1 or 2) while it ran.
std::string captureFd(int fd, const std::function<void()> &fn);

// The game's identity as these tests use it, then its paths found from HOME
// and the data variable, with what that prints to standard error dropped.
void startAsGame();

// An executable shell script dir/name that writes each of its arguments on
// a line of record and exits with status.
void writeFakeTool(const std::string &dir, const std::string &name, const std::string &record, int status);

// Runs fn in a forked child that ends with _exit(0) when fn returns; gives
// the raw wait status.
int runInChild(const std::function<void()> &fn);

} // namespace bremtest
