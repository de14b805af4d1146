// The porting library's identity, start-up order and privileges.
#include "unix/brem_startup.h"

#include "unix/brem_config.h"
#include "unix/brem_options.h"
#include "unix/brem_paths.h"
#include "unix/brem_signals.h"

#include "tests/unix/support_brem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using bremtest::ScopedEnv;
using bremtest::TempDir;

namespace {

// A child ended by a signal gives -1, so a crash can't pass for one of the numbers handed to
// _exit: _exit(3) comes back as 3, a segmentation fault as -1.
int exitCode(int status)
{
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameIdentity, NamesAreBoundedAndDescribed)
{
	// Both names are longer than the 100 characters kept. The description is built from the
	// version already cut, so it is "Title " plus 100 characters, 106 in all.
	std::string longName(150, 'n');
	std::string longVersion(130, 'v');
	brem_setgamename(longName.c_str(), longVersion.c_str(), "Title");
	EXPECT_EQ(std::string(brem_getgamename()), longName.substr(0, 100));
	EXPECT_EQ(std::string(brem_getgameversion()), longVersion.substr(0, 100));
	EXPECT_EQ(std::string(brem_getgamedescription()), "Title " + longVersion.substr(0, 100));

	// The engine registers no version: the description ends in a blank.
	brem_setgamename("vexl2", "", "Night Orchard: VEXL2");
	EXPECT_STREQ(brem_getgamedescription(), "Night Orchard: VEXL2 ");
	EXPECT_STREQ(brem_getarch(), "x86");
}

TEST(Startup, InitializeLoadsProfileParsesAndInstallsHandlers)
{
	TempDir dir;
	std::string home = dir / "home";
	bremtest::makeDir(home);
	bremtest::makeDir(home + "/.brem");
	bremtest::writeFile(home + "/.brem/userprofile.txt", "nosound=yes\nfullscreen=1\n");
	ScopedEnv homeEnv("HOME", home.c_str());
	ScopedEnv dataEnv("VEXL2_DATA", (dir / "data").c_str());

	// Handlers and privileges change for good: a child of its own.
	int status = bremtest::runInChild([&] {
		// The parent can read the file after the child has ended and show the child's messages if
		// the test fails.
		freopen((dir / "stderr.txt").c_str(), "wb", stderr);
		brem_setgamename("vexl2", "", "Night Orchard: VEXL2");
		brem_register_stdoptions();
		// argv needs writable char pointers and a null at the end, so the words live in strings of
		// their own.
		std::string a0 = "vexl2", a1 = "+map", a2 = "x", a3 = "-windowed";
		char *argv[] = { a0.data(), a1.data(), a2.data(), a3.data(), nullptr };
		// The program name and the recognised -windowed are taken out, which leaves "+map", "x"
		// and a null.
		char **rest = brem_initialize(4, argv, nullptr);
		if (!rest || !rest[0] || strcmp(rest[0], "+map") || !rest[1] || strcmp(rest[1], "x") || rest[2]) {
			_exit(1);
		}
		// nosound comes from the profile and windowed from the command line. The profile's
		// fullscreen=1 must be gone once -windowed is given.
		if (!brem_getconfig_bool("nosound") || !brem_getconfig_bool("windowed") ||
		    brem_getconfig_optstr("fullscreen", nullptr)) {
			_exit(2);
		}
		if (strcmp(brem_getprefpath(), (home + "/.brem/vexl2").c_str()) ||
		    strcmp(brem_getdatapath(), (dir / "data").c_str())) {
			_exit(3);
		}
		for (int sig : { SIGHUP, SIGQUIT, SIGABRT, SIGSEGV }) {
			struct sigaction current;
			sigaction(sig, nullptr, &current);
			if (current.sa_handler != brem_signalhandler) {
				_exit(4);
			}
		}
		// _exit skips the exit handlers inherited from the test program. Each check above has its
		// own number, so the status tells which one failed.
		_exit(0);
	});
	EXPECT_EQ(exitCode(status), 0) << bremtest::readFile(dir / "stderr.txt");
}

TEST(Privileges, RootIsGivenUpForGood)
{
	if (geteuid() != 0) {
		GTEST_SKIP() << "needs root to play a program installed set-user-id root";
	}
	const uid_t user = 65534;
	int status = bremtest::runInChild([user] {
		// As a set-user-id root program started by an ordinary user.
		if (setresgid(user, 0, 0) || setresuid(user, 0, 0)) {
			_exit(10);
		}
		// Acquires nest: after two of them the first release must leave the effective user at 0,
		// and the second gives root up.
		if (brem_acquireroot() || brem_acquireroot()) {
			_exit(1);
		}
		brem_releaseroot();
		if (geteuid() != 0) {
			_exit(2);  // still held by the outer acquire
		}
		brem_releaseroot();
		// Real, effective and saved ids are all checked, because a saved id left at 0 would let
		// seteuid(0) bring root back.
		uid_t r, e, s;
		gid_t rg, eg, sg;
		getresuid(&r, &e, &s);
		getresgid(&rg, &eg, &sg);
		if (r != user || e != user || s != user || rg != user || eg != user || sg != user) {
			_exit(3);
		}
		// After the last release a new acquire must report -1 and change nothing.
		if (brem_acquireroot() != -1 || geteuid() != user || seteuid(0) == 0) {
			_exit(4);
		}
		_exit(0);
	});
	EXPECT_EQ(exitCode(status), 0);
}

} // namespace
