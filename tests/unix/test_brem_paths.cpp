// The porting library's data, preferences and CD-ROM paths.
#include "unix/brem_paths.h"

#include "unix/brem_startup.h"

#include "tests/unix/support_brem.h"

#include <gtest/gtest.h>

#include <climits>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using bremtest::ScopedEnv;
using bremtest::TempDir;

namespace {

// Follows symbolic links, so that an expected folder compares equal even if the temporary folder
// lies behind one. A path that cannot be resolved comes back unchanged.
std::string resolved(const std::string &path)
{
	char out[PATH_MAX];
	return realpath(path.c_str(), out) ? out : path;
}

// The mode is set after writing, so the umask has no part in it. With 0644 the file exists but
// cannot be run.
void makeProgram(const std::string &path, mode_t mode = 0755)
{
	bremtest::writeFile(path, "#!/bin/sh\n");
	chmod(path.c_str(), mode);
}

class Paths : public ::testing::Test {
protected:
	TempDir dir;
	std::string home = dir / "home";
	ScopedEnv homeEnv{ "HOME", home.c_str() };
	// Unset here, so the data path comes from the program's folder unless a test sets the
	// variable.
	ScopedEnv dataEnv{ "VEXL2_DATA", nullptr };

	// Game name, CD-ROM path and prompt function outlive a test inside the library, so they are
	// put back each time. The home folder exists but is empty.
	void SetUp() override
	{
		bremtest::makeDir(home);
		brem_setgamename("vexl2", "1.02", "Night Orchard: VEXL2");
		brem_setcdrompath(nullptr);
		brem_cdpromptfunction(nullptr);
	}

	std::string init(const char *argv0)
	{
		return bremtest::captureFd(2, [&] { brem_initpaths(argv0); });
	}
};

// Two levels are made, .brem and the game's folder in it, with a message for each. The second run
// finds both and must print nothing.
TEST_F(Paths, PreferencesDirectoryIsCreatedOnce)
{
	std::string prefs = home + "/.brem/vexl2";
	EXPECT_EQ(init("vexl2"), "Creating Brem preferences directory: " + home + "/.brem/\n" +
	                             "Creating vexl2 preferences directory: " + prefs + "\n");
	EXPECT_EQ(std::string(brem_getprefpath()), prefs);
	struct stat st;
	ASSERT_EQ(stat(prefs.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// Access for the owner alone; the mask removes the file type bits from the mode.
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	EXPECT_EQ(init("vexl2"), "");
}

// The variable's name is the game's name in capitals, with the dash turned into an underscore and
// _DATA added: my-game gives MY_GAME_DATA. The preferences folder keeps the dash.
TEST_F(Paths, DataPathVariableFollowsTheGameName)
{
	std::string data = dir / "data";
	ScopedEnv variable("VEXL2_DATA", data.c_str());
	init("vexl2");
	EXPECT_EQ(std::string(brem_getdatapath()), data);

	ScopedEnv other("MY_GAME_DATA", "/opt/my-game");
	// VEXL2_DATA is still set here and must no longer count. The new name takes effect with the
	// next brem_initpaths.
	brem_setgamename("my-game", "1", "My Game");
	init("vexl2");
	EXPECT_EQ(std::string(brem_getdatapath()), "/opt/my-game");
	EXPECT_EQ(std::string(brem_getprefpath()), home + "/.brem/my-game");
}

TEST_F(Paths, HomeFallsBackToThePasswordDatabase)
{
	ScopedEnv noHome("HOME", nullptr);
	struct passwd *pw = getpwuid(getuid());
	ASSERT_NE(pw, nullptr);
	EXPECT_EQ(std::string(brem_gethomedir()), pw->pw_dir);
}

TEST_F(Paths, DataPathIsTheProgramsDirectory)
{
	std::string bin = dir / "bin";
	std::string homeBin = home + "/gamebin";
	std::string real = dir / "real";
	std::string link = dir / "link";
	std::string noexec = dir / "noexec";
	for (const std::string &d : { bin, homeBin, real, link, noexec }) {
		bremtest::makeDir(d);
	}
	makeProgram(bin + "/vexl2");
	makeProgram(homeBin + "/other");
	makeProgram(real + "/linked");
	// The folder that counts is the one of the real file, so a link found along PATH must lead to
	// real and not to link.
	symlink((real + "/linked").c_str(), (link + "/linked").c_str());
	makeProgram(noexec + "/vexl2", 0644);

	// The second row passes a missing folder, an empty element and a file that cannot be run
	// before it reaches bin. The third needs the tilde replaced by the home folder. A program that
	// is not found gives a single dot.
	const struct {
		std::string argv0;
		std::string path;
		std::string expected;
	} cases[] = {
		{ bin + "/vexl2", "", bin },
		{ "vexl2", "/nonexistent::" + noexec + ":" + bin, bin },
		{ "other", "/nonexistent:~/gamebin:" + bin, homeBin },
		{ "linked", link, real },
		{ "missing", bin, "." },
	};
	for (const auto &c : cases) {
		ScopedEnv path("PATH", c.path.c_str());
		init(c.argv0.c_str());
		// The dot is compared as it is, since resolving it would give the current folder's full
		// path.
		EXPECT_EQ(std::string(brem_getdatapath()), c.expected == "." ? "." : resolved(c.expected)) << c.argv0 << " in " << c.path;
	}
}

TEST_F(Paths, FilesFallBackToTheCdrom)
{
	std::string data = dir / "data";
	std::string cdrom = dir / "cdrom";
	bremtest::makeDir(data);
	bremtest::makeDir(cdrom);
	ScopedEnv variable("VEXL2_DATA", data.c_str());
	init("vexl2");
	// This file exists in the data folder, while disc.pk3 exists nowhere: a file missing from the
	// data path is given a CD-ROM path without being there either.
	bremtest::writeFile(data + "/local.pk3", "x");

	char buffer[BREM_MAX_PATH];
	EXPECT_EQ(brem_getdatafile("disc.pk3", buffer, sizeof(buffer)), buffer);
	EXPECT_EQ(std::string(buffer), data + "/disc.pk3");  // no CD-ROM path: stays on the data path
	EXPECT_FALSE(brem_hascdrompath());

	brem_setcdrompath(cdrom.c_str());
	EXPECT_TRUE(brem_hascdrompath());
	brem_getdatafile("disc.pk3", buffer, sizeof(buffer));
	EXPECT_EQ(std::string(buffer), cdrom + "/disc.pk3");
	brem_getdatafile("local.pk3", buffer, sizeof(buffer));
	EXPECT_EQ(std::string(buffer), data + "/local.pk3");
	brem_getpreffile("userprofile.txt", buffer, sizeof(buffer));
	EXPECT_EQ(std::string(buffer), home + "/.brem/vexl2/userprofile.txt");
	brem_getcdromfile("a.txt", buffer, sizeof(buffer));
	EXPECT_EQ(std::string(buffer), cdrom + "/a.txt");

	// Six bytes hold five characters and the closing null, so the path is cut short and not
	// refused.
	char small[6];
	brem_getcdromfile("a.txt", small, sizeof(small));
	EXPECT_EQ(std::string(small), cdrom.substr(0, 5));
	EXPECT_EQ(brem_getdatafile("a.txt", nullptr, 10), nullptr);
	EXPECT_EQ(brem_getdatafile("a.txt", small, 0), nullptr);
}

// Global because the prompt function gets just the file's name; the test resets it before each
// count.
int promptCalls;
char nestedBuffer[BREM_MAX_PATH];

// A result of 0 means ask again, anything else that the user is done, here at the third call. The
// call inside would go round without end if prompting were not held off meanwhile, and it has its
// own buffer so that the outer one is left alone.
int promptUntilThird(const char *file)
{
	EXPECT_STREQ(file, "disc.pk3");
	promptCalls++;
	brem_promptdatafile(file, nestedBuffer, sizeof(nestedBuffer));  // must not prompt again
	return promptCalls == 3;
}

TEST_F(Paths, PromptRepeatsUntilTheUserIsDone)
{
	std::string cdrom = dir / "cdrom";
	bremtest::makeDir(cdrom);
	init("vexl2");
	char buffer[BREM_MAX_PATH];
	promptCalls = 0;
	brem_cdpromptfunction(promptUntilThird);
	brem_promptdatafile("disc.pk3", buffer, sizeof(buffer));
	EXPECT_EQ(promptCalls, 0);  // no CD-ROM path: nothing to ask for

	brem_setcdrompath(cdrom.c_str());
	brem_promptdatafile("disc.pk3", buffer, sizeof(buffer));
	EXPECT_EQ(promptCalls, 3);
	EXPECT_EQ(std::string(buffer), cdrom + "/disc.pk3");

	// Once the file is on the CD-ROM there is nothing to ask for.
	bremtest::writeFile(cdrom + "/disc.pk3", "x");
	promptCalls = 0;
	brem_promptdatafile("disc.pk3", buffer, sizeof(buffer));
	EXPECT_EQ(promptCalls, 0);
}

TEST(SplitPath, PartsOfAPath)
{
	// Both kinds of slash divide the path, and the last one ends the directory. The extension
	// starts at the last dot after it, so dir.d/noext has none. Put together again, the three
	// parts give the whole path.
	const struct {
		const char *path;
		const char *directory;
		const char *file;
		const char *extension;
	} cases[] = {
		{ "/usr/games/vexl2/pak0.pk3", "/usr/games/vexl2/", "pak0", ".pk3" },
		{ "name.tar.gz", "", "name.tar", ".gz" },
		{ "dir.d/noext", "dir.d/", "noext", "" },
		{ "C:\\games\\vexl2.exe", "C:\\games\\", "vexl2", ".exe" },
		{ "mixed\\part/file.txt", "mixed\\part/", "file", ".txt" },
		{ "trailing/", "trailing/", "", "" },
		{ "", "", "", "" },
	};
	for (const auto &c : cases) {
		// The drive starts as x to show that it is really emptied, even for a path that begins
		// with C:.
		char drive[64] = "x", directory[64], file[64], extension[64];
		brem_splitpath(c.path, drive, directory, file, extension);
		EXPECT_STREQ(drive, "") << c.path;
		EXPECT_STREQ(directory, c.directory) << c.path;
		EXPECT_STREQ(file, c.file) << c.path;
		EXPECT_STREQ(extension, c.extension) << c.path;
	}
	char file[64];
	// Parts that are not wanted may be null.
	brem_splitpath("a/b.c", nullptr, nullptr, file, nullptr);
	EXPECT_STREQ(file, "b");
}

TEST(AvailableSpace, KilobytesOrZero)
{
	TempDir dir;
	EXPECT_GT(brem_getavailablespace(dir.path().c_str()), 0);
	EXPECT_EQ(brem_getavailablespace((dir / "missing").c_str()), 0);
	EXPECT_EQ(brem_getavailablespace(nullptr), 0);
}

class MountPoint : public ::testing::Test {
protected:
	TempDir dir;
	std::string table = dir / "mtab";

	void SetUp() override
	{
		// Stands in for a drive: a link to a device, which the lookup has to follow before it
		// compares.
		symlink("/dev/zero", (dir / "cdrom").c_str());
		// The supermount row names its device in the options and not in the first column. The last
		// row has its blank written as \040, the octal escape used in mount tables.
		bremtest::writeFile(table, "proc /proc proc rw 0 0\n"
		                           "none /mnt/super supermount fs=auto,dev=/dev/null,ro 0 0\n" +
		                               dir.path() + "/cdrom /mnt/notdev iso9660 ro 0 0\n"
		                                            "/dev/zero /mnt/zero iso9660 ro 0 0\n"
		                                            "/dev/full /mnt/with\\040space iso9660 ro 0 0\n");
		brem_setmounttable(table.c_str());
	}
	// The table's path is library state; null goes back to the default one.
	void TearDown() override { brem_setmounttable(nullptr); }

	int lookup(const char *device, std::string &mount, int size = 256, std::string *err = nullptr)
	{
		// The first text shows whether a failed lookup empties the buffer or leaves it as it was.
		char buffer[256] = "junk";
		int result = 0;
		std::string printed = bremtest::captureFd(2, [&] { result = brem_getmountpoint(device, buffer, size); });
		if (err) {
			*err = printed;
		}
		mount = buffer;
		return result;
	}
};

TEST_F(MountPoint, FindsTheMountDirectory)
{
	std::string mount;
	std::string cdrom = dir / "cdrom";
	EXPECT_EQ(lookup(cdrom.c_str(), mount), 1);  // through the link, and not the entry that is no /dev path
	EXPECT_EQ(mount, "/mnt/zero");
	EXPECT_EQ(lookup("/dev/null", mount), 1);  // from the options of a supermount entry
	EXPECT_EQ(mount, "/mnt/super");
	EXPECT_EQ(lookup("/dev/full", mount), 1);
	EXPECT_EQ(mount, "/mnt/with space");
	EXPECT_EQ(lookup("/dev/random", mount), 0);
	EXPECT_EQ(mount, "");
}

// A result of -1 is an error, apart from 0 for a drive that is known but not mounted.
TEST_F(MountPoint, ErrorsAreOrderly)
{
	std::string mount;
	std::string err;
	EXPECT_EQ(lookup(nullptr, mount), -1);
	EXPECT_EQ(mount, "");
	EXPECT_EQ(lookup((dir / "nodrive").c_str(), mount, 256, &err), -1);
	EXPECT_EQ(err, "realpath() on your CD-ROM failed: No such file or directory\n");
	EXPECT_EQ(lookup("/dev/zero", mount, 9, &err), -1);  // "/mnt/zero" needs 10 bytes
	EXPECT_EQ(mount, "");
	EXPECT_NE(err, "");
	// The exact fit: nine characters and the closing null.
	EXPECT_EQ(lookup("/dev/zero", mount, 10), 1);

	brem_setmounttable((dir / "missing").c_str());
	EXPECT_EQ(lookup("/dev/zero", mount), -1);
}

TEST(MountPointOfThisMachine, NoDriveIsMounted)
{
	std::string table = bremtest::fileExists("/etc/mtab") ? "/etc/mtab" : "";
	if (table.empty()) {
		GTEST_SKIP() << "no mount table";
	}
	char buffer[256];
	// Uses the default table, and /dev/zero holds no file system that could be mounted.
	EXPECT_EQ(brem_getmountpoint("/dev/zero", buffer, sizeof(buffer)), 0);
}

} // namespace
