/*
 * Gives the tests throwaway folders, temporary environment changes, captured output, fake
 * command-line tools and forked children. TempDir and ScopedEnv undo their work in their
 * destructors, so a test that leaves early still cleans up. startAsGame reads HOME and the data
 * variable, so a test must set those first. The file helpers throw when a folder or file cannot be
 * made, but reading a missing file gives an empty string.
 */
#include "tests/unix/support_brem.h"

#include "unix/brem_paths.h"
#include "unix/brem_startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bremtest {

TempDir::TempDir()
{
	const char *base = getenv("TMPDIR");
	std::string templ = std::string(base && base[0] ? base : "/tmp") + "/brem_test_XXXXXX";
	// mkdtemp writes the final name over the X characters, so it needs a writable buffer with its
	// own terminating zero.
	std::vector<char> name(templ.begin(), templ.end());
	name.push_back(0);
	if (!mkdtemp(name.data())) {
		throw std::runtime_error("mkdtemp failed");
	}
	path_ = name.data();
}

TempDir::~TempDir()
{
	remove();
}

void TempDir::remove() const
{
	// FTW_DEPTH visits a folder after its contents, since only an empty folder can be removed.
	// FTW_PHYS removes symbolic links themselves and leaves their targets alone.
	nftw(path_.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
	     FTW_DEPTH | FTW_PHYS);
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
	const char *old = getenv(name);
	hadOld_ = old != nullptr;
	if (old) {
		old_ = old;
	}
	if (value) {
		setenv(name, value, 1);
	} else {
		unsetenv(name);
	}
}

ScopedEnv::~ScopedEnv()
{
	if (hadOld_) {
		setenv(name_.c_str(), old_.c_str(), 1);
	} else {
		unsetenv(name_.c_str());
	}
}

void makeDir(const std::string &path)
{
	if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
		throw std::runtime_error("mkdir " + path);
	}
}

void writeFile(const std::string &path, const std::string &bytes)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (!f) {
		throw std::runtime_error("cannot write " + path);
	}
	fwrite(bytes.data(), 1, bytes.size(), f);
	fclose(f);
}

// Everything from the stream's position to its end.
static std::string readRest(FILE *f)
{
	std::string out;
	char chunk[4096];
	size_t got;
	while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) {
		out.append(chunk, got);
	}
	return out;
}

std::string readFile(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (!f) {
		return std::string();
	}
	std::string out = readRest(f);
	fclose(f);
	return out;
}

std::vector<std::string> readLines(const std::string &path)
{
	std::vector<std::string> lines;
	std::string text = readFile(path);
	size_t start = 0;
	// A final newline adds no empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three.
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos) {
			end = text.size();
		}
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

bool fileExists(const std::string &path)
{
	return access(path.c_str(), F_OK) == 0;
}

std::string captureFd(int fd, const std::function<void()> &fn)
{
	// Text buffered earlier must leave before the switch, or it would be counted as output of fn.
	fflush(stdout);
	fflush(stderr);
	FILE *sink = tmpfile();
	int saved = dup(fd);
	dup2(fileno(sink), fd);
	fn();
	fflush(stdout);
	fflush(stderr);
	dup2(saved, fd);
	close(saved);

	rewind(sink);
	std::string out = readRest(sink);
	fclose(sink);
	return out;
}

void startAsGame()
{
	brem_setgamename("vexl2", "1.02", "Night Orchard: VEXL2");
	captureFd(2, [] { brem_initpaths("vexl2"); });
}

void writeFakeTool(const std::string &dir, const std::string &name, const std::string &record, int status)
{
	std::string path = dir + "/" + name;
	writeFile(path, "#!/bin/sh\n: > '" + record + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
	                    "'; done\nexit " + std::to_string(status) + "\n");
	chmod(path.c_str(), 0755);
}

int runInChild(const std::function<void()> &fn)
{
	// Buffered text would otherwise be copied into the child and could be printed twice.
	fflush(stdout);
	fflush(stderr);
	pid_t pid = fork();
	if (pid == 0) {
		fn();
		_exit(0);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	return status;
}

} // namespace bremtest
