/*
 * Checks the system layer against real files and real shared modules: the millisecond clock,
 * directory listings, file times, default paths, fixed answers, and loading of the game and client
 * game. File tests work in a temporary directory that is removed afterwards. The module tests add
 * three search directories below it, point the fs_ cvars at them and copy prebuilt modules into
 * place. Printed text is gathered in one string and compared whole, which proves the order of the
 * load attempts as well as the outcome. Calls that should end the process run in a child.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "common/memory.h"
#include "tests/support/temp_dir.h"
#include "unix/brem_paths.h"
#include "unix/unix_modules.h"
#include "unix/unix_shared.h"

namespace fs = std::filesystem;

static std::string printed;
static void CapturePrint(const char *text) { printed += text; }

// A fresh directory below the system's temporary folder, removed afterwards.
class TempTree : public testing::Test {
protected:
	fs::path root;

	void SetUp() override
	{
		// Each test gets its own directory, so files left by one can't turn up in another's
		// listing.
		root = vexltest::MakeTempDir("sys");
		ASSERT_FALSE(root.empty());
		printed.clear();
		Com_SetPrintHook(CapturePrint);
	}
	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
		// With an error code remove_all reports trouble there instead of throwing out of the
		// teardown.
		std::error_code ec;
		fs::remove_all(root, ec);
	}
	// The temporary stream is closed at the end of the statement, so the one-byte file is complete
	// before the next line runs.
	void Touch(const fs::path &p) { std::ofstream(p).put('x'); }
};

// Copies the names so that the list can be freed before they are compared. A list that isn't null
// must also carry a null pointer right after its last name.
static std::vector<std::string> Names(char **list, int count)
{
	std::vector<std::string> out;
	for (int i = 0; i < count; i++) {
		out.push_back(list[i]);
	}
	if (list) {
		EXPECT_EQ(list[count], nullptr);
	}
	return out;
}

// What the directory holds, in the order the system hands it out.
static std::vector<std::string> RawOrder(const fs::path &dir)
{
	std::vector<std::string> out;
	// readdir's order depends on the file system, so the expected order has to be read here and
	// can't be written into the test.
	DIR *d = opendir(dir.c_str());
	while (const dirent *e = readdir(d)) {
		out.push_back(e->d_name);
	}
	closedir(d);
	return out;
}

TEST(SysClock, StartsNearZeroAndFollowsTheTestSeam)
{
	const int first = Sys_Milliseconds();
	const int second = Sys_Milliseconds();
	EXPECT_GE(first, 0);
	// A small first value shows that the clock counts from about the start of the program and not
	// from a calendar date.
	EXPECT_LT(first, 1000);
	EXPECT_GE(second, first);
	EXPECT_LT(second, 2000);

	// A set value stands still until it is set again, so tests of time-outs need not wait.
	Sys_SetTestMilliseconds(123456);
	EXPECT_EQ(Sys_Milliseconds(), 123456);
	Sys_SetTestMilliseconds(123500);
	EXPECT_EQ(Sys_Milliseconds(), 123500);
	Sys_ClearTestMilliseconds();
	// Below 100000 the result can't be the 123500 set last, so the real clock is back.
	EXPECT_LT(Sys_Milliseconds(), 100000);
}

TEST_F(TempTree, ListFilesByExtensionAndDirectories)
{
	Touch(root / "b.pk3");
	Touch(root / "a.pk3");
	Touch(root / "notes.txt");
	Touch(root / "upper.PK3");
	Touch(root / ".hidden.pk3");
	// The directory's name fits the extension, but it must be missing from the file list and
	// appear in the directory list.
	fs::create_directory(root / "dir.pk3");
	fs::create_directory(root / "maps");

	std::vector<std::string> expectPk3;
	// upper.PK3 is left out because the extension is compared with its case. The hidden file
	// counts like any other.
	for (const std::string &n : RawOrder(root)) {
		if (n == "b.pk3" || n == "a.pk3" || n == ".hidden.pk3") {
			expectPk3.push_back(n);
		}
	}

	// The same number of blocks after the free shows that the names and the array were all given
	// back.
	const int tagBlocks = Z_TagBlocks(TAG_STRINGS_AND_COMMANDS);
	int count = -1;
	char **list = Sys_ListFiles(root.c_str(), ".pk3", &count);
	EXPECT_EQ(Names(list, count), expectPk3) << "only non-directories, in directory order";
	Sys_FreeFileList(list);
	EXPECT_EQ(Z_TagBlocks(TAG_STRINGS_AND_COMMANDS), tagBlocks);

	const std::string withSlash = root.string() + "/";
	// The extension "/" asks for directories instead of files. The exact comparison also shows
	// that "." and ".." are left out.
	list = Sys_ListFiles(withSlash.c_str(), "/", &count);
	std::vector<std::string> dirs = Names(list, count);
	std::sort(dirs.begin(), dirs.end());
	EXPECT_EQ(dirs, (std::vector<std::string>{"dir.pk3", "maps"}));
	Sys_FreeFileList(list);

	// Without an extension the path's last component is the pattern.
	struct {
		// Added to the root as it stands: "/?.pk3" makes the pattern "?.pk3", which fits a.pk3 but
		// not .hidden.pk3. "/maps" names a directory and so finds no file, and an empty text
		// leaves the root's own name as the pattern.
		const char *below;
		// A null extension is handled like an empty one.
		const char *extension;
		std::set<std::string> expect;
	} const cases[] = {
	    {"", "*", {"a.pk3", "b.pk3", "notes.txt", "upper.PK3", ".hidden.pk3"}},
	    {"/*.pk3", "", {"a.pk3", "b.pk3", ".hidden.pk3"}},
	    {"/?.pk3", nullptr, {"a.pk3", "b.pk3"}},
	    {"/notes.txt", "", {"notes.txt"}},
	    {"/maps", "", {}},
	    {"", "", {}},
	    {"", ".txt", {"notes.txt"}},
	    {"", ".bsp", {}},
	    {"", "/../notes.txt", {}},
	};
	for (const auto &c : cases) {
		list = Sys_ListFiles((root.string() + c.below).c_str(), c.extension, &count);
		const std::vector<std::string> got = Names(list, count);
		// Compared as sets, because the order was checked above and varies between file systems.
		EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), c.expect)
		    << c.below << " " << (c.extension ? c.extension : "(null)");
		// Nothing found means a null list, not an array holding just the end mark.
		EXPECT_EQ(list == nullptr, c.expect.empty());
		Sys_FreeFileList(list);
	}

	const std::string missing = (root / "missing").string();
	list = Sys_ListFiles(missing.c_str(), ".pk3", &count);
	EXPECT_EQ(list, nullptr);
	EXPECT_EQ(count, 0);
	// Callers may free the result without checking it, since null is accepted.
	Sys_FreeFileList(nullptr);
}

TEST_F(TempTree, ListFilesKeepsAtMost4095Names)
{
	// 4100 files are five more than fit, so the limit is really passed.
	for (int i = 0; i < 4100; i++) {
		Touch(root / ("f" + std::to_string(i) + ".dat"));
	}
	int count = 0;
	char **list = Sys_ListFiles(root.c_str(), ".dat", &count);
	EXPECT_EQ(count, 4095);
	ASSERT_NE(list, nullptr);
	// The end mark sits at index 4095, so a full list takes 4096 pointers.
	EXPECT_EQ(list[4095], nullptr);
	Sys_FreeFileList(list);
}

TEST_F(TempTree, FileTimeMkdirCwdAndLowerCase)
{
	const fs::path file = root / "stamp";
	Touch(file);
	// The access time comes first and the modification time second. They differ so that returning
	// the wrong one is noticed.
	struct utimbuf times = {1000000000, 1234567890};
	ASSERT_EQ(utime(file.c_str(), &times), 0);
	EXPECT_EQ(Sys_FileTime(file.c_str()), 1234567890);
	EXPECT_EQ(Sys_FileTime((root / "none").c_str()), -1);

	const fs::path made = root / "made";
	Sys_Mkdir(made.c_str());
	// Making a directory that already exists must be harmless.
	Sys_Mkdir(made.c_str());
	struct stat st;
	ASSERT_EQ(stat(made.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0700u);

	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	EXPECT_STREQ(Sys_Cwd(), cwd);

	char text[] = "MiXeD Case.PK3";
	// The text is changed in place and the same pointer comes back, so the argument has to be a
	// writable array.
	EXPECT_EQ(strlwr(text), text);
	EXPECT_STREQ(text, "mixed case.pk3");
}

TEST_F(TempTree, DefaultPathsFallBackToTheWorkingDirectory)
{
	// The porting library has found no paths in this process, and no drive
	// is reported while the CD-ROM subsystem is down.
	const std::string cwd = Sys_Cwd();
	EXPECT_EQ(Sys_DefaultBasePath(), cwd);
	EXPECT_EQ(Sys_DefaultUserPath(), cwd);
	EXPECT_EQ(Sys_DefaultOutputPath(), cwd);
	EXPECT_EQ(Sys_DefaultCDPath(), cwd) << "no CD-ROM path: the base path";

	// A set CD-ROM path wins over the fallback. It is global, so it is emptied again before the
	// test ends.
	brem_setcdrompath(root.c_str());
	EXPECT_EQ(Sys_DefaultCDPath(), root.string());
	brem_setcdrompath("");
}

TEST(SysStubs, FixedAnswersAndTheirNotes)
{
	struct {
		const char *name;
		// Lambdas without captures turn into plain function pointers, which lets calls with
		// different signatures share one table. Each is reduced to an int that should be 0.
		int (*call)();
		const char *note;
	} const noted[] = {
	    {"GetWholeClipboard", [] { return Sys_GetWholeClipboard() ? 1 : 0; }, "FIXME: unix//linux_general_extras, 17\n"},
	    {"SetClipboard", [] { Sys_SetClipboard("text"); return 0; }, "FIXME: unix//linux_general_extras, 23\n"},
	    {"ChangeMode", [] { return GLimp_ChangeMode(); }, "FIXME: unix//linux_general_extras, 43\n"},
	    {"ChangeFullscreen", [] { return GLimp_ChangeFullscreen(); }, "FIXME: unix//linux_general_extras, 49\n"},
	    {"DebugPrint", [] { Sys_DebugPrint("as is %s\n"); return 0; }, "as is %s\n"},
	};
	for (const auto &c : noted) {
		// Captured anew for each call, so a note is tied to the call that wrote it. The "%s" of
		// DebugPrint must come out unchanged.
		testing::internal::CaptureStderr();
		EXPECT_EQ(c.call(), 0) << c.name;
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.note) << c.name;
	}

	EXPECT_EQ(Sys_GetClipboardData(), nullptr);
	EXPECT_EQ(Sys_GetProcessorId(), 0);
	EXPECT_EQ(SaveRegistryInfo(qtrue, "name", nullptr, 0), 0);
	EXPECT_EQ(LoadRegistryInfo(qtrue, "name", nullptr, nullptr), 0);
	EXPECT_EQ(Sys_GetBotAIAPI(), nullptr);

	const struct passwd *p = getpwuid(getuid());
	// A user id without a passwd entry, as in some containers, gives "player".
	EXPECT_STREQ(Sys_GetCurrentUser(), p ? p->pw_name : "player");
}

/*
==============================================================================
Module loading
==============================================================================
*/

class ModuleLoad : public TempTree {
protected:
	// The three search directories, in the order in which the loader tries them.
	fs::path base, cd, user;

	void SetUp() override
	{
		// Must run first, as it creates the root that the three directories are built on.
		TempTree::SetUp();
		base = root / "base";
		cd = root / "cd";
		user = root / "user";
		for (const fs::path &p : {base, cd, user}) {
			fs::create_directories(p / "vexl");
		}
		Cvar_Set("fs_basepath", base.c_str());
		Cvar_Set("fs_cdpath", cd.c_str());
		Cvar_Set("fs_userpath", user.c_str());
	}

	// Copies a prebuilt module under the name the loader looks for, replacing one left there
	// earlier in the test.
	void Place(const char *module, const fs::path &dir, const char *name = "vgame.so")
	{
		fs::copy_file(module, dir / "vexl" / name, fs::copy_options::overwrite_existing);
	}

	static std::string Attempt(const fs::path &dir, const char *name = "vgame.so")
	{
		return "------- Attempting to load " + (dir / "vexl" / name).string() + " -------\n";
	}
	// Everything printed for a directory without the module. The reason is the dynamic loader's
	// own wording, so a C library that words it differently would fail these tests.
	static std::string Failed(const fs::path &dir, const char *name = "vgame.so")
	{
		const std::string path = (dir / "vexl" / name).string();
		return Attempt(dir, name) + "Load of \"" + path + "\" failed!\nReason: \"" + path +
		       ": cannot open shared object file: No such file or directory\".\n";
	}
};

// The start of the table returned by the test module is read through this layout, so the order of
// the fields must match the module's.
struct testGameExport_t {
	int version;
	void *import;
};

TEST_F(ModuleLoad, GameSearchesBaseThenCdThenUser)
{
	// Its value is never used; its address serves as a mark that can be recognised inside the
	// module's table.
	int importTable = 0;
	struct {
		const char *what;
		bool inBase, inCd, inUser;
		std::string expect;
	} const cases[] = {
	    {"base", true, true, true, Attempt(base)},
	    {"cd", false, true, true, Failed(base) + Attempt(cd)},
	    {"user", false, false, true, Failed(base) + Failed(cd) + Attempt(user)},
	};
	for (const auto &c : cases) {
		// Clears the copies of the previous round. Removing a file that isn't there is no error.
		fs::remove(base / "vexl/vgame.so");
		fs::remove(cd / "vexl/vgame.so");
		fs::remove(user / "vexl/vgame.so");
		if (c.inBase) Place(VEXL_TEST_MODULE_ENTRY, base);
		if (c.inCd) Place(VEXL_TEST_MODULE_ENTRY, cd);
		if (c.inUser) Place(VEXL_TEST_MODULE_ENTRY, user);

		printed.clear();
		const auto *ge = (const testGameExport_t *)Sys_GetGameAPI(&importTable);
		ASSERT_NE(ge, nullptr) << c.what;
		EXPECT_EQ(ge->version, 4);
		EXPECT_EQ(ge->import, &importTable) << "the import table reaches the module";
		// The search stops at the first hit. In the "cd" case it prints one failure and one
		// attempt and never mentions the user directory, although a module lies there too.
		EXPECT_EQ(printed, c.expect) << c.what;

		printed.clear();
		Sys_UnloadGame();
		EXPECT_EQ(printed, "------ Unloading vexl/vgame.so ------\n");
	}
}

TEST_F(ModuleLoad, GameWithoutEntryPointIsUnloadedAndNull)
{
	Place(VEXL_TEST_MODULE_NOENTRY, base);
	Place(VEXL_TEST_MODULE_ENTRY, user);
	// A module without the entry point ends the search with null, even though a good one waits in
	// the user directory.
	EXPECT_EQ(Sys_GetGameAPI(nullptr), nullptr) << "the first module found is the one used";
	EXPECT_EQ(printed, Attempt(base) + "------ Unloading vexl/vgame.so ------\n");

	// The handle is gone, so loading again is no error.
	fs::remove(base / "vexl/vgame.so");
	// Had the handle been kept, this call would end the program, as a second load without an
	// unload does.
	EXPECT_NE(Sys_GetGameAPI(nullptr), nullptr);
	Sys_UnloadGame();
}

TEST_F(ModuleLoad, GameFailuresAreFatal)
{
	// Not even a module in the working directory is taken.
	fs::create_directories(root / "cwd/vexl");
	fs::copy_file(VEXL_TEST_MODULE_ENTRY, root / "cwd/vexl/vgame.so");
	const std::string cwd = (root / "cwd").string();
	// The change of directory happens in the child, so the parent's stays as it was. The expected
	// text is a regular expression, hence the escaped dots and brackets.
	EXPECT_EXIT(
	    {
		    if (chdir(cwd.c_str()) == 0) {
			    Sys_GetGameAPI(nullptr);
		    }
		    _exit(0);
	    },
	    testing::ExitedWithCode(1),
	    "Load of \".*/user/vexl/vgame.so\" failed!\n"
	    ".*LoadLibrary\\(\"vexl/vgame.so\"\\) failed\n"
	    "\\.\\.\\.reason: '.*/user/vexl/vgame.so: cannot open shared object file: No such file or directory'\n"
	    "Error: Couldn't load game\n");

	// The first call now succeeds, so the child must end because of the second one, made without
	// an unload in between.
	Place(VEXL_TEST_MODULE_ENTRY, base);
	EXPECT_EXIT(
	    {
		    Sys_GetGameAPI(nullptr);
		    Sys_GetGameAPI(nullptr);
		    _exit(0);
	    },
	    testing::ExitedWithCode(1), "Error: Sys_GetGameAPI without Sys_UnloadingGame\n");
}

TEST_F(ModuleLoad, ClientGameReloadsAndFailsFatally)
{
	Place(VEXL_TEST_MODULE_ENTRY, user, "cgame.so");
	const int *cge = (const int *)Sys_GetCGameAPI();
	ASSERT_NE(cge, nullptr);
	// The first int of the returned table is compared with the test module's value, which shows
	// that the table came from that module.
	EXPECT_EQ(*cge, 0xC6A3E);
	EXPECT_EQ(printed, Failed(base, "cgame.so") + Failed(cd, "cgame.so") + Attempt(user, "cgame.so"));

	// A second start replaces the module instead of stacking another.
	EXPECT_NE(Sys_GetCGameAPI(), nullptr);
	// The second call finds nothing loaded and must do no harm.
	Sys_UnloadCGame();
	Sys_UnloadCGame();

	// The child has its own memory but shares the disk, so the removed module is gone for the
	// parent as well.
	EXPECT_EXIT(
	    {
		    fs::remove(user / "vexl/cgame.so");
		    Sys_GetCGameAPI();
		    _exit(0);
	    },
	    testing::ExitedWithCode(1),
	    "LoadLibrary \\(vexl/cgame.so\\)\n"
	    "Error: Couldn't load cgame: .*/user/vexl/cgame.so: cannot open shared object file");

	// The CD directory comes after the empty base, so this module is the one found. A missing
	// entry point is fatal here, while the game loader returns null.
	Place(VEXL_TEST_MODULE_NOENTRY, cd, "cgame.so");
	EXPECT_EXIT(
	    {
		    Sys_GetCGameAPI();
		    _exit(0);
	    },
	    testing::ExitedWithCode(1), "Error: dlsym\\(\\) failed on GetCGameAPI\n");
}

TEST_F(ModuleLoad, EmptyDirectoryCvarIsSkipped)
{
	Cvar_Set("fs_cdpath", "");
	Place(VEXL_TEST_MODULE_ENTRY, user);
	EXPECT_NE(Sys_GetGameAPI(nullptr), nullptr);
	// An empty setting is passed over. Joining it with the rest would have given a path at the
	// root of the file system.
	EXPECT_EQ(printed, Failed(base) + Attempt(user)) << "no attempt at /vexl/vgame.so";
	Sys_UnloadGame();
}
