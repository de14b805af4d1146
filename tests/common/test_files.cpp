/*
 * Checks the file system against real folders and packs: search order, name matching, the pure
 * list, reading and seeking, listing, writing and the game data check. Cases lay out files in the
 * user, base and cd folders of the fixture and then start the file system, which finds the packs
 * at that moment; a Build method does both for a group of cases. Member and Pack make the JSON
 * text from which WritePk3 writes a pack. Printed text gathers in captured, which cases clear
 * before the step they check. Fatal errors are tested in child processes, and drop errors through
 * DropError, which returns the message.
 */
#include "files_fixture.h"

#include <sys/stat.h>

#include <functional>
#include <sstream>

#include "common/cmd.h"

using namespace files_test;

namespace {

// Name and text go into the JSON unescaped, so neither may hold a quote, a backslash or a line
// break.
std::string Member(const std::string &name, const std::string &text, const char *method = "deflated")
{
	return "{\"name\":\"" + name + "\",\"text\":\"" + text + "\",\"method\":\"" + method + "\"}";
}

// Members stay in the order given, and the listing cases rely on that order. The comma goes before
// each member except the first.
std::string Pack(std::initializer_list<std::string> members)
{
	std::string json = "{\"members\":[";
	bool first = true;
	for (const std::string &m : members) {
		json += (first ? "" : ",") + m;
		first = false;
	}
	return json + "]}";
}

// Lines printed between the first "Current search path:" and the blank line.
std::vector<std::string> SearchPathLines(const std::string &text)
{
	std::vector<std::string> lines;
	// The heading is 21 characters long with its newline, so reading starts at the first entry.
	// The text has to contain the heading.
	std::istringstream in(text.substr(text.find("Current search path:\n") + 21));
	for (std::string line; std::getline(in, line) && !line.empty();) {
		lines.push_back(line);
	}
	return lines;
}

}  // namespace

// ---------------------------------------------------------------------------
// Search order

class FilesSearchTest : public FilesTest {
protected:
	// The contents name the place a file lies in, so the loaded text tells which element of the
	// search path won. Names planted in several places test the order; "cd.txt" and "cdloose.txt"
	// lie in one place only and show that the search gets as far as the cd folder.
	void Build()
	{
		const fs::path u = user / BASEGAME, b = base / BASEGAME, c = cd / BASEGAME;
		// Sorted "A" < "B" < "b": the lower-case name is searched first.
		WritePk3(u / "A.pk3", Pack({Member("both.txt", "userA")}));
		WritePk3(u / "B.pk3", Pack({Member("both.txt", "userB"), Member("userpack.txt", "userB")}));
		WritePk3(u / "b.pk3", Pack({Member("both.txt", "userb")}));
		WriteText(u / "both.txt", "userloose");
		WriteText(u / "userpack.txt", "userloose");
		WriteText(base / "mod" / "mod.txt", "basemod");
		WriteText(b / "mod.txt", "base");
		WriteText(cd / "mod" / "mod.txt", "cdmod");
		WriteText(cd / "mod" / "cdmod.txt", "cdmod");
		WritePk3(b / "pak0.pk3", Pack({Member("cdmod.txt", "basepak"), Member("base.txt", "basepak")}));
		WriteText(b / "base.txt", "baseloose");
		WriteText(c / "base.txt", "cd");
		WritePk3(c / "pak0.pk3", Pack({Member("cd.txt", "cdpak")}));
		WriteText(c / "cdloose.txt", "cdloose");
		// Must be set before Start, so that the mod folders join the search path when it is built.
		Cvar_Set("fs_game", "mod");
		Start();
	}
};

TEST_F(FilesSearchTest, LaterElementsShadowEarlierOnes)
{
	Build();
	EXPECT_EQ(Load("both.txt"), "userb");
	EXPECT_EQ(Load("userpack.txt"), "userB") << "a pack is searched before its directory's loose files";
	EXPECT_EQ(Load("mod.txt"), "basemod") << "fs_game under fs_basepath comes first";
	EXPECT_EQ(Load("cdmod.txt"), "cdmod") << "fs_game under fs_cdpath comes before the base game";
	// Three places hold this name: the pack in the base folder, the loose file beside it and the
	// cd folder. The pack is searched first.
	EXPECT_EQ(Load("base.txt"), "basepak");
	EXPECT_EQ(Load("cd.txt"), "cdpak");
	EXPECT_EQ(Load("cdloose.txt"), "cdloose");
	// Load gives "<missing>" for a name found nowhere, which keeps it apart from an empty file,
	// loaded as "".
	EXPECT_EQ(Load("nowhere.txt"), "<missing>");
	// The game directory stays the base game although fs_game is "mod".
	EXPECT_STREQ(FS_Gamedir(), BASEGAME);
}

TEST_F(FilesSearchTest, PathListsUserFirstAndCdLast)
{
	Build();
	// Drops what Build printed, so that the heading found belongs to FS_Path_f.
	captured.clear();
	FS_Path_f();
	const std::string u = user.string(), b = base.string(), c = cd.string();
	// The element searched first is listed first. Packs of one folder run from the last sorted
	// name to the first and stand before the folder itself; the mod folders hold no packs, so they
	// appear alone.
	const std::vector<std::string> expected = {
		u + "/vexl/b.pk3 (1 files)", u + "/vexl/B.pk3 (2 files)", u + "/vexl/A.pk3 (1 files)", u + "/vexl",
		b + "/mod", c + "/mod",
		b + "/vexl/pak0.pk3 (2 files)", b + "/vexl",
		c + "/vexl/pak0.pk3 (1 files)", c + "/vexl",
	};
	EXPECT_EQ(SearchPathLines(captured), expected);
}

// A leading slash is ignored and backslashes count as slashes in both kinds of place. Case is
// ignored only for pack entries: "\\SCRIPTS\\PACKED.txt" opens "Scripts/Packed.TXT", but
// "LOOSE/FILE.TXT" does not open "loose/file.txt".
TEST_F(FilesTest, NameSpellingsOpenTheSameFile)
{
	WritePk3(base / BASEGAME / "pak0.pk3", Pack({Member("Scripts/Packed.TXT", "packed"), Member("models/a.tik", "tik"),
	                                             Member("models/a.skl", "skl")}));
	WriteText(base / BASEGAME / "loose" / "file.txt", "loose");
	Start();
	for (const char *name : {"scripts/packed.txt", "/scripts/packed.txt", "\\SCRIPTS\\PACKED.txt"}) {
		EXPECT_EQ(Load(name), "packed") << name;
	}
	for (const char *name : {"loose/file.txt", "/loose/file.txt", "\\loose\\file.txt"}) {
		EXPECT_EQ(Load(name), "loose") << name;
	}
	EXPECT_EQ(Load("LOOSE/FILE.TXT"), "<missing>") << "directory names match as the system matches them";
	// Only the part before the first dot is hashed; the chain tells them apart.
	EXPECT_EQ(FS_FileNameHash("models/a.tik"), FS_FileNameHash("models/a.skl"));
	EXPECT_EQ(Load("models/a.tik"), "tik");
	EXPECT_EQ(Load("models/a.skl"), "skl");
}

// What a name opens, compared: spellings of one pack entry are one file; in
// a folder the system's names decide, so names that differ in case are two
// files and a link is the file it names.
TEST_F(FilesTest, IdentitiesTellWhichFileANameOpens)
{
	WritePk3(base / BASEGAME / "pak0.pk3", Pack({Member("ui/Packed.urc", "packed"), Member("ui/other.urc", "other")}));
	WriteText(base / BASEGAME / "ui" / "X.inc", "upper");
	WriteText(base / BASEGAME / "ui" / "x.inc", "lower!");
	// The link's target is relative, so it leads to the x.inc beside it.
	fs::create_symlink("x.inc", base / BASEGAME / "ui" / "link.inc");
	Start();
	const struct {
		const char *a, *b;
		bool same;
	} cases[] = {
	    {"ui/packed.urc", "\\UI\\PACKED.URC", true}, {"ui/packed.urc", "ui/other.urc", false},
	    {"ui/X.inc", "ui/x.inc", false},               {"ui/x.inc", "/ui//./x.inc", true},
	    {"ui/x.inc", "ui/link.inc", true},
	};
	for (const auto &c : cases) {
		fsFileId_t a, b;
		ASSERT_GE(FS_FileIdentity(c.a, &a), 0) << c.a;
		ASSERT_GE(FS_FileIdentity(c.b, &b), 0) << c.b;
		EXPECT_EQ(a == b, c.same) << c.a << " " << c.b;
	}
	fsFileId_t id;
	// The result is the file's length. "upper" has 5 characters and "lower!" has 6, so the number
	// also shows that X.inc was not taken for x.inc.
	EXPECT_EQ(FS_FileIdentity("ui/X.inc", &id), 5);
	EXPECT_EQ(FS_FileIdentity("ui/packed.urc", &id), 6);
	// A name that does not exist, a folder, an empty name and an escaping name all give -1. The
	// identity must be reset as well, because id still holds that of the pack entry looked up just
	// before.
	for (const char *none : {"ui/missing.inc", "ui", "", "../escape.txt"}) {
		EXPECT_EQ(FS_FileIdentity(none, &id), -1) << none;
		EXPECT_TRUE(id == fsFileId_t{}) << none;
	}
}

TEST_F(FilesTest, EscapingNamesFindNothingQuietly)
{
	WriteText(root / "secret.txt", "secret");
	// This file exists and none of its path steps is "..", yet two dots in a row are enough for
	// the name to be refused.
	WriteText(base / BASEGAME / "a..b.txt", "dots");
	Start();
	// Turned on so that the check for silence at the end covers debug output too.
	Cvar_Set("fs_debug", "1");
	for (const char *name : {"../../secret.txt", "..\\..\\secret.txt", "a::b", "a..b.txt"}) {
		// Starts at a value that is not 0, so that the check below shows the open call clearing
		// it.
		fileHandle_t f = 99;
		EXPECT_EQ(FS_FOpenFileRead(name, &f, qfalse, qfalse), -1) << name;
		EXPECT_EQ(f, 0) << name;
		EXPECT_EQ(FS_FileIsInPAK(name), -1) << name;
	}
	EXPECT_EQ(captured, "");
}

TEST_F(FilesTest, DriveLetterNamesAreGamePaths)
{
	WriteText(root / "abs.txt", "outside");
	Start();
	// Were the drive letter simply cut off, the rest would be the absolute path of a file that
	// exists. The name must be looked up below the game folders instead, where nothing matches.
	const std::string name = "c:" + (root / "abs.txt").string();
	fileHandle_t f;
	EXPECT_EQ(FS_FOpenFileRead(name.c_str(), &f, qfalse, qtrue), -1);
	EXPECT_EQ(f, 0);
}

TEST_F(FilesTest, DirectoriesAreNotFiles)
{
	fs::create_directories(base / BASEGAME / "maps" / "sub");
	Start();
	// On Linux fopen can open a folder for reading, so a successful open alone does not prove that
	// the name is a file.
	EXPECT_EQ(Load("maps/sub"), "<missing>");
}

// A mod's folder with a FIFO among its files, one of a pack's name and one
// of a file's: the start-up lists the packs and goes on, a read of the
// FIFO's name finds the file of a later folder, or none, without waiting
// for a writer; each name is told once however often it is looked up.
TEST_F(FilesTest, FifosAreNotOpened)
{
	const fs::path mod = user / BASEGAME;
	auto told = [&mod](const char *name) {
		return "WARNING: " + (mod / name).string() + " is not a regular file: not opened\n";
	};
	WriteText(base / BASEGAME / "shadowed.cfg", "from base");
	for (const char *name : {"zz.pk3", "shadowed.cfg", "alone.cfg"}) {
		// Opening a FIFO for reading blocks until a writer appears, so a wrong open would hang
		// this test rather than fail it.
		ASSERT_EQ(mkfifo((mod / name).c_str(), 0600), 0) << name;
	}
	FS_Startup(BASEGAME);
	EXPECT_NE(captured.find(told("zz.pk3")), std::string::npos) << captured;
	captured.clear();
	// The second round must load the same results and print nothing, since each warning is
	// expected once.
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(Load("shadowed.cfg"), "from base");
		EXPECT_EQ(Load("alone.cfg"), "<missing>");
	}
	EXPECT_EQ(captured, told("shadowed.cfg") + told("alone.cfg"));
}

TEST_F(FilesTest, CopyFilesBringsCdFilesToTheBasePath)
{
	// The sub folder is made under the cd path only, so the copy has to create it under the base
	// path.
	WriteText(cd / BASEGAME / "sub" / "cdonly.txt", "from cd");
	Cvar_Set("fs_copyfiles", "1");
	Start();
	EXPECT_EQ(Load("sub/cdonly.txt"), "from cd");
	EXPECT_EQ(ReadText(base / BASEGAME / "sub" / "cdonly.txt"), "from cd");
	EXPECT_NE(captured.find("copy " + (cd / BASEGAME).string() + "/sub/cdonly.txt to "), std::string::npos);
}

// ---------------------------------------------------------------------------
// Pure list

class FilesPureTest : public FilesTest {
protected:
	// Checksums of pak0.pk3, the pack that goes on the pure list, and of pak1.pk3. They are signed
	// ints because the server string is expected to print them that way.
	int pureSum = 0, otherSum = 0;

	void Build()
	{
		const fs::path b = base / BASEGAME;
		WritePk3(b / "pak0.pk3", Pack({Member("scripts/packed.shader", "pure"), Member("pure.txt", "pure")}));
		WritePk3(b / "pak1.pk3", Pack({Member("other.txt", "other")}));
		// Some of these names stay readable under a pure list and some do not. shot.tga and
		// shot.TGA differ only in case, so the test needs a file system that keeps such names
		// apart.
		for (const char *name : {"scripts/loose.shader", "loose.cfg", "loose.dat", "save/s.ssv", "s.sav", "s.spv",
		                         "shot.tga", "shot.TGA", "cfg.txt"}) {
			WriteText(b / name, "loose");
		}
		// Flush returns the sums in the order they were queued, so pak0.pk3 comes first.
		QueueChecksum(b / "pak0.pk3");
		QueueChecksum(b / "pak1.pk3");
		const std::vector<std::string> sums = Flush();
		ASSERT_EQ(sums.size(), 2u);
		pureSum = std::stoi(sums[0]);
		otherSum = std::stoi(sums[1]);
		Start();
	}
};

TEST_F(FilesPureTest, ServerStringCarriesEveryPackInSearchOrder)
{
	Build();
	// pak1.pk3 is searched before pak0.pk3, so its sum leads. A space follows each number, the
	// last one included.
	EXPECT_EQ(FS_PureServerString(), std::to_string(otherSum) + " " + std::to_string(pureSum) + " ");
}

TEST_F(FilesPureTest, PureListHidesOtherPacksAndMostLooseFiles)
{
	Build();
	// Only the sum of pak0.pk3 is on the list, so pak1.pk3 is passed over as if it were not there.
	FS_SetPureServerString(std::to_string(pureSum).c_str());
	EXPECT_EQ(Load("pure.txt"), "pure");
	EXPECT_EQ(Load("scripts/packed.shader"), "pure");
	EXPECT_EQ(Load("other.txt"), "<missing>");
	EXPECT_EQ(FS_FileIsInPAK("other.txt"), -1);
	EXPECT_EQ(FS_FileIsInPAK("pure.txt"), 1);
	for (const char *name : {"loose.cfg", "loose.dat", "save/s.ssv", "s.sav", "s.spv", "shot.tga"}) {
		EXPECT_EQ(Load(name), "loose") << name;
	}
	// shot.TGA shows that the case of the extension counts, and cfg.txt that the ending decides,
	// not "cfg" somewhere in the name.
	for (const char *name : {"scripts/loose.shader", "shot.TGA", "cfg.txt"}) {
		EXPECT_EQ(Load(name), "<missing>") << name;
	}

	captured.clear();
	FS_Path_f();
	const std::string b = base.string();
	EXPECT_NE(captured.find(b + "/vexl/pak1.pk3 (1 files)\n    not on the pure list\n" + b +
	                        "/vexl/pak0.pk3 (2 files)\n    on the pure list\n"),
	          std::string::npos)
	    << captured;

	// An empty string lifts the restriction, so the other pack and the hidden loose file load
	// again without a restart.
	FS_SetPureServerString("");
	EXPECT_EQ(Load("other.txt"), "other");
	EXPECT_EQ(Load("scripts/loose.shader"), "loose");
}

TEST_F(FilesPureTest, ServerStringParsesBack)
{
	Build();
	// The engine's own output must be valid input, with its trailing space giving no third entry.
	FS_SetPureServerString(FS_PureServerString());
	ASSERT_EQ(fs_pureCount, 2);
	EXPECT_EQ(fs_pureChecksums[0], otherSum);
	EXPECT_EQ(fs_pureChecksums[1], pureSum);
	EXPECT_EQ(Load("other.txt"), "other");

	std::string seventy;
	for (int i = 0; i < 70; i++) {
		// The numbers run from -1000 to -1069. The list keeps the first MAX_PURE_PAKS of them, so
		// index 63 holds -1000 - 63 = -1063 and the rest are dropped.
		seventy += std::to_string(-1000 - i) + " ";
	}
	FS_SetPureServerString(seventy.c_str());
	EXPECT_EQ(fs_pureCount, MAX_PURE_PAKS);
	EXPECT_EQ(fs_pureChecksums[63], -1063);
	// A word that is not a number still takes a place in the list, with the value 0.
	FS_SetPureServerString("12 junk");
	EXPECT_EQ(fs_pureCount, 2);
	EXPECT_EQ(fs_pureChecksums[1], 0);
}

TEST_F(FilesTest, ManyPacksKeepWholeNumbersInTheServerString)
{
	const int count = 120;
	WriteMany(base / BASEGAME, "pak", count, 2);
	for (int i = 0; i < count; i++) {
		char name[32];
		// Three digits with leading zeros make the sorted order of the names equal to their
		// numeric order, which the loop over expected below depends on.
		snprintf(name, sizeof(name), "pak%03d.pk3", i);
		QueueChecksum(base / BASEGAME / name);
	}
	const std::vector<std::string> sums = Flush();
	ASSERT_EQ(sums.size(), (size_t)count);
	Start();
	EXPECT_EQ(Load("pak000/file0001.txt"), "pack 0 entry 1\n");
	EXPECT_EQ(Load("pak119/file0000.txt"), "pack 119 entry 0\n");

	// Search order is the reverse of the sorted names; the text ends with the
	// last number that fits whole.
	std::string expected;
	for (int i = count - 1; i >= 0; i--) {
		// The text may hold 1023 characters, and the 1 stands for the space after the number. The
		// first number that does not fit ends the text, even if a shorter one further on would
		// fit.
		if (expected.size() + sums[i].size() + 1 > 1023) {
			break;
		}
		expected += sums[i] + " ";
	}
	// Checks the test's own data: a short text would never come near the limit.
	EXPECT_GT(expected.size(), 1000u);
	EXPECT_EQ(FS_PureServerString(), expected);
}

TEST_F(FilesTest, PackChecksumCountsOnlyNonEmptyMembers)
{
	const fs::path b = base / BASEGAME;
	WritePk3(b / "empty.pk3", "{\"members\":[{\"name\":\"dir/\"},{\"name\":\"dir/e.txt\",\"text\":\"\"}]}");
	WritePk3(b / "full.pk3", Pack({Member("dir/", "", "stored"), Member("a.txt", "aaa"), Member("e.txt", ""),
	                               Member("b.txt", "bbb", "stored")}));
	QueueChecksum(b / "empty.pk3");
	QueueChecksum(b / "full.pk3");
	const std::vector<std::string> sums = Flush();
	ASSERT_EQ(sums.size(), 2u);
	// This pack has only a folder and an empty file, so no data enters its digest. MD4 of no data,
	// read as four little-endian words, is E0CFD631, 31E96AD1, D7593CB7 and C089C0E0; xored
	// together they give C6F640B7.
	const int emptySum = std::stoi(sums[0]);
	const int fullSum = std::stoi(sums[1]);
	Start();
	// The MD4 digest of nothing, folded.
	EXPECT_EQ(emptySum, (int)0xC6F640B7u);
	// "full.pk3" sorts after "empty.pk3", so it is searched first and its sum leads.
	EXPECT_EQ(FS_PureServerString(), std::to_string(fullSum) + " " + std::to_string(emptySum) + " ");
}

// ---------------------------------------------------------------------------
// Reading, seeking, handles

class FilesReadTest : public FilesTest {
protected:
	// Lengths and seeds repeat the "gen" and "seed" values in the pack that Build writes, so both
	// places must change together.
	const std::string hundred = GenBytes(100, 7);
	const std::string big = GenBytes(200000, 3);

	void Build()
	{
		// A zip comment stands after the end record, so the reader cannot count on that record
		// being the last bytes of the file.
		WritePk3(base / BASEGAME / "pak0.pk3",
		         "{\"comment\":\"a pack comment\",\"members\":["
		         "{\"name\":\"deflated100.bin\",\"gen\":100,\"seed\":7},"
		         "{\"name\":\"stored100.bin\",\"gen\":100,\"seed\":7,\"method\":\"stored\"},"
		         "{\"name\":\"big.bin\",\"gen\":200000,\"seed\":3},"
		         "{\"name\":\"empty.txt\",\"text\":\"\"},"
		         "{\"name\":\"folder/\"},"
		         "{\"name\":\"" + std::string(79, 'n') + "\",\"text\":\"79\"},"
		         "{\"name\":\"" + std::string(100, 'l') + "\",\"text\":\"100\"}]}");
		WriteText(base / BASEGAME / "loose100.bin", hundred);
		Start();
	}
};

TEST_F(FilesReadTest, WholeFilesComeBackExactAndTerminated)
{
	Build();
	EXPECT_EQ(Load("stored100.bin"), hundred);
	EXPECT_EQ(Load("deflated100.bin"), hundred);
	EXPECT_EQ(Load("big.bin"), big) << "a member of more than 64 KB compressed is read in several fills";
	EXPECT_EQ(Load("empty.txt"), "");
	EXPECT_EQ(Load("loose100.bin"), hundred);
	EXPECT_EQ(Load(std::string(79, 'n').c_str()), "79");
	// Entry names are indexed cut to 79 characters.
	EXPECT_EQ(Load(std::string(79, 'l').c_str()), "100");
	// Each Load has given its buffer back, that of the empty file included.
	EXPECT_EQ(FS_LoadStack(), 0);
}

TEST_F(FilesReadTest, LengthOnlyRequestAllocatesNothing)
{
	Build();
	EXPECT_EQ(FS_ReadFile("big.bin", nullptr), 200000);
	EXPECT_EQ(FS_ReadFile("loose100.bin", nullptr), 100);
	EXPECT_EQ(FS_ReadFile("missing.bin", nullptr), -1);
	EXPECT_EQ(FS_LoadStack(), 0);
	void *buf;
	FS_ReadFile("loose100.bin", &buf);
	// The load stack counts buffers handed out and not yet freed, so a read raises it to 1 and
	// FS_FreeFile takes it back to 0.
	EXPECT_EQ(FS_LoadStack(), 1);
	FS_FreeFile(buf);
	EXPECT_EQ(FS_LoadStack(), 0);
}

// A member of a pack seeks as the same file loose does, back as well as
// forward: a map's readers jump between its lumps in any order.
TEST_F(FilesReadTest, SeekOriginsFollowTheEngineNumbering)
{
	Build();
	for (const char *name : {"deflated100.bin", "stored100.bin", "loose100.bin"}) {
		SCOPED_TRACE(name);
		fileHandle_t f;
		ASSERT_EQ(FS_FOpenFileRead(name, &f, qtrue, qfalse), 100);
		// Checks the position as well as the byte there. The read moves the position on by one,
		// and the relative seeks below count on that.
		const auto byteAt = [&](long at) {
			char c = 0;
			EXPECT_EQ(FS_FTell(f), at);
			EXPECT_EQ(FS_Read(&c, 1, f), 1);
			EXPECT_EQ(c, hundred[at]) << "at " << at;
		};
		EXPECT_EQ(FS_Seek(f, 40, FS_SEEK_SET), 0);
		EXPECT_EQ(FS_FTell(f), 40);
		EXPECT_EQ(FS_Seek(f, 10, FS_SEEK_CUR), 0);
		byteAt(50);
		EXPECT_EQ(FS_Seek(f, 20, FS_SEEK_SET), 0);
		byteAt(20);
		// The read at 20 left the position at 21, so 15 back is 6.
		EXPECT_EQ(FS_Seek(f, -15, FS_SEEK_CUR), 0);
		byteAt(6);
		// A refused seek must not move the position, which stays at 7, just after the byte read at
		// 6.
		EXPECT_EQ(FS_Seek(f, -1, FS_SEEK_SET), -1) << "before the start";
		byteAt(7);
		EXPECT_EQ(FS_Seek(f, 0, FS_SEEK_END), 0);
		EXPECT_EQ(FS_FTell(f), 100);
		char c;
		// Reading at the end returns 0 and raises no error, and the handle can still seek back.
		EXPECT_EQ(FS_Read(&c, 1, f), 0);
		EXPECT_EQ(FS_Seek(f, 99, FS_SEEK_SET), 0);
		byteAt(99);
		FS_FCloseFile(f);
	}

	fileHandle_t f;
	ASSERT_EQ(FS_FOpenFileRead("deflated100.bin", &f, qtrue, qfalse), 100);
	char c;
	// Inside an archive an end-relative offset counts back from the end.
	EXPECT_EQ(FS_Seek(f, 10, FS_SEEK_END), 0);
	// 100 - 10 = 90. The loop above goes to the end with an offset of 0, where packed and loose
	// files agree, so this rule is tested on its own.
	EXPECT_EQ(FS_FTell(f), 90);
	ASSERT_EQ(FS_Read(&c, 1, f), 1);
	EXPECT_EQ(c, hundred[90]);
	EXPECT_EQ(FS_Seek(f, 5000, FS_SEEK_SET), 0) << "a target past the end stops at the end";
	EXPECT_EQ(FS_FTell(f), 100);
	FS_FCloseFile(f);
}

TEST_F(FilesReadTest, BadSeekOriginIsFatal)
{
	ForkedDeathTests forked;
	Build();
	fileHandle_t f;
	// Opened in the parent, so the child inherits a good handle and dies because of the origin 3,
	// not the handle.
	FS_FOpenFileRead("loose100.bin", &f, qfalse, qfalse);
	EXPECT_EXIT(FS_Seek(f, 0, 3), testing::ExitedWithCode(1), "Bad origin in FS_Seek");
}

TEST_F(FilesReadTest, OpenMembersOfOnePackReadIndependently)
{
	Build();
	// A unique handle streams the big member while whole files of the same
	// pack, and a second shared handle, are read in between.
	fileHandle_t streamed, shared1, shared2;
	ASSERT_EQ(FS_FOpenFileRead("big.bin", &streamed, qtrue, qfalse), 200000);
	ASSERT_EQ(FS_FOpenFileRead("stored100.bin", &shared1, qfalse, qfalse), 100);
	ASSERT_EQ(FS_FOpenFileRead("deflated100.bin", &shared2, qfalse, qfalse), 100);
	std::string got(200000, '\0'), a(100, '\0'), b(100, '\0');
	// The reads take 70000, 70000 and 60000 bytes. A whole file from the same pack is loaded after
	// each, which would upset the stream if the two shared a position.
	for (size_t at = 0; at < got.size(); at += 70000) {
		const int n = (int)std::min<size_t>(70000, got.size() - at);
		ASSERT_EQ(FS_Read(&got[at], n, streamed), n);
		EXPECT_EQ(Load("deflated100.bin"), hundred);
	}
	// Read in the reverse of the order they were opened, so that a position shared between the two
	// handles would show up as wrong bytes.
	EXPECT_EQ(FS_Read(&b[0], 100, shared2), 100);
	EXPECT_EQ(FS_Read(&a[0], 100, shared1), 100);
	EXPECT_EQ(got, big);
	EXPECT_EQ(a, hundred);
	EXPECT_EQ(b, hundred);
	FS_FCloseFile(streamed);
	FS_FCloseFile(shared1);
	FS_FCloseFile(shared2);
}

TEST_F(FilesReadTest, EighthOpenIsADropErrorEvenForAMissingFile)
{
	Build();
	std::vector<fileHandle_t> open;
	// Seven opens use up handles 1 to 7; 0 is kept to mean no handle.
	for (int i = 0; i < 7; i++) {
		fileHandle_t f;
		ASSERT_GE(FS_FOpenFileRead(i % 2 ? "deflated100.bin" : "loose100.bin", &f, qtrue, qfalse), 0);
		open.push_back(f);
	}
	EXPECT_EQ(open, (std::vector<fileHandle_t>{1, 2, 3, 4, 5, 6, 7}));
	// A free handle is needed before the result of the search matters, so a name that does not
	// exist hits the limit too.
	for (const char *name : {"missing.txt", "loose100.bin"}) {
		fileHandle_t f;
		EXPECT_EQ(DropError([&] { FS_FOpenFileRead(name, &f, qfalse, qtrue); }), "FS_HandleForFile: none free")
		    << "eighth open of " << name;
	}
	captured.clear();
	FS_Path_f();
	EXPECT_NE(captured.find("\nhandle 1: loose100.bin\nhandle 2: deflated100.bin\n"), std::string::npos);
	// Slot 4 is now the only free one, so the next open has to reuse it.
	FS_FCloseFile(4);
	fileHandle_t f;
	EXPECT_EQ(FS_FOpenFileRead("loose100.bin", &f, qfalse, qfalse), 100);
	EXPECT_EQ(f, 4);
}

TEST_F(FilesReadTest, BadHandlesAreDropErrors)
{
	Build();
	char c;
	// Handle 0 is the quiet case: reading and writing return 0. The other bad handles below raise
	// a drop error.
	EXPECT_EQ(FS_Read(&c, 1, 0), 0);
	EXPECT_EQ(FS_Write(&c, 1, 0), 0);
	struct Case { std::function<void()> call; const char *message; };
	fileHandle_t zip;
	FS_FOpenFileRead("stored100.bin", &zip, qtrue, qfalse);
	// 8 is the first number past the handles, -1 lies before them, 5 is in range but not open, and
	// zip is open but belongs to a pack member, which has no FILE to write through.
	const std::vector<Case> cases = {
		{[] { char b; FS_Read(&b, 1, 8); }, "FS_FileForHandle: out of reange"},
		{[] { char b; FS_Read(&b, 1, -1); }, "FS_FileForHandle: out of reange"},
		{[] { char b; FS_Read(&b, 1, 5); }, "FS_FileForHandle: NULL"},
		{[zip] { FS_Write("x", 1, zip); }, "FS_FileForHandle: can't get FILE on zip file"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(DropError(c.call), c.message);
	}
}

TEST_F(FilesTest, UninitialisedCallsAreFatal)
{
	ForkedDeathTests forked;
	// This case never calls Start. The check makes sure that nothing else has started the file
	// system, because then the calls below would not die.
	EXPECT_FALSE(FS_Initialized());
	fileHandle_t f;
	EXPECT_EXIT(FS_FOpenFileRead("x", &f, qfalse, qfalse), testing::ExitedWithCode(1),
	            "Filesystem call made without initialization");
	EXPECT_EXIT(FS_FOpenTextFileWrite("x"), testing::ExitedWithCode(1),
	            "Filesystem call made without initialization");
}

// ---------------------------------------------------------------------------
// Listing

class FilesListTest : public FilesTest {
protected:
	// The names cover the rules of a listing: "mapsx/" only shares a prefix with "maps",
	// "MAPS/E.BSP" differs in case, "maps/sub/deep" lies one level too deep, and a.bsp is both in
	// the pack and loose.
	void Build()
	{
		WritePk3(base / BASEGAME / "pak0.pk3",
		         Pack({Member("maps/", "", "stored"), Member("maps/a.bsp", "a"), Member("maps/sub/", "", "stored"),
		               Member("maps/sub/b.bsp", "b"), Member("maps/sub/deep/c.bsp", "c"), Member("mapsx/d.bsp", "d"),
		               Member("MAPS/E.BSP", "e"), Member("maps/readme.txt", "r")}));
		WriteText(base / BASEGAME / "maps" / "f.bsp", "f");
		WriteText(base / BASEGAME / "maps" / "a.bsp", "a again");
		WriteText(user / BASEGAME / "maps" / "g.bsp", "g");
		Start();
	}

	std::vector<std::string> List(const char *path, const char *ext)
	{
		int count = -1;
		char **list = FS_ListFiles(path, ext, &count);
		std::vector<std::string> names;
		for (int i = 0; i < count; i++) {
			// The names are copied because FS_FreeFileList below releases the list.
			names.push_back(list[i]);
		}
		// Either there is no list at all, or a null pointer follows the last name.
		EXPECT_TRUE(list == nullptr || list[count] == nullptr);
		FS_FreeFileList(list);
		return names;
	}
};

TEST_F(FilesListTest, ListingsReachOneDirectoryDeeper)
{
	Build();
	// The user folder comes first, then the pack's entries in their own order, then loose files.
	// a.bsp appears once although it exists twice, E.BSP comes out in lower case, and c.bsp is
	// left out.
	const std::vector<std::string> expected = {"g.bsp", "a.bsp", "sub/b.bsp", "e.bsp", "f.bsp"};
	EXPECT_EQ(List("maps", ".bsp"), expected);
	EXPECT_EQ(List("maps/", ".bsp"), expected);
	// The extension "/" asks for folders instead of files, and their names keep the slash.
	EXPECT_EQ(List("maps", "/"), std::vector<std::string>{"sub/"});
	EXPECT_EQ(List("nothing", ".bsp"), std::vector<std::string>{});
	EXPECT_EQ(List("../..", ""), std::vector<std::string>{});

	int count = -1;
	EXPECT_EQ(FS_ListFiles(nullptr, ".bsp", &count), nullptr);
	EXPECT_EQ(count, 0);
}

TEST_F(FilesListTest, BufferListingPacksNamesAndStopsWhenFull)
{
	Build();
	char buf[64];
	// The filling shows which bytes the call wrote and which it left alone.
	memset(buf, 'x', sizeof(buf));
	ASSERT_EQ(FS_GetFileList("maps", ".bsp", buf, sizeof(buf)), 5);
	// The five names with their terminators take 6 + 6 + 10 + 6 + 6 = 34 bytes, and one more zero
	// closes the list.
	EXPECT_EQ(std::string(buf, 35), std::string("g.bsp\0a.bsp\0sub/b.bsp\0e.bsp\0f.bsp\0\0", 35));

	memset(buf, 'x', sizeof(buf));
	// "g.bsp" and "a.bsp" take 12 bytes; "sub/b.bsp" with two terminators
	// does not fit in 20, and nothing after it is added.
	EXPECT_EQ(FS_GetFileList("maps", ".bsp", buf, 20), 2);
	// "e.bsp" would still fit, as 12 + 6 + 1 = 19, but the listing stops at the first name that
	// does not. The x in the 14th byte shows that nothing is written after the closing zero.
	EXPECT_EQ(std::string(buf, 14), std::string("g.bsp\0a.bsp\0\0x", 14));
}

TEST_F(FilesListTest, DirCommandPrintsTheListing)
{
	Build();
	captured.clear();
	// The command functions read their arguments from the last tokenized line, so a direct call
	// needs this step first.
	Cmd_TokenizeString("dir maps .bsp");
	FS_Dir_f();
	EXPECT_EQ(captured, "Directory of maps .bsp\n---------------\ng.bsp\na.bsp\nsub/b.bsp\ne.bsp\nf.bsp\n");

	captured.clear();
	// No argument and three arguments are both wrong, hence two usage lines.
	Cmd_TokenizeString("dir");
	FS_Dir_f();
	Cmd_TokenizeString("dir a b c");
	FS_Dir_f();
	EXPECT_EQ(captured, "usage: dir <directory> [extension]\nusage: dir <directory> [extension]\n");

	captured.clear();
	Cmd_TokenizeString("touchFile");
	FS_TouchFile_f();
	EXPECT_EQ(captured, "Usage: touchFile <file>\n");
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(FilesTest, WritesLandBelowTheOutputDirectory)
{
	Start();
	FS_WriteFile("save/slot1/game.sav", "saved", 5);
	EXPECT_EQ(ReadText(out / BASEGAME / "save/slot1/game.sav"), "saved");

	fileHandle_t f = FS_FOpenFileAppend("logs/run.log");
	ASSERT_NE(f, 0);
	FS_Printf(f, "line %d\n", 1);
	FS_FCloseFile(f);
	// A successful append returns 0, and the handle comes back through f. The new line must land
	// after the one written before.
	ASSERT_EQ(FS_FOpenFileByMode("logs/run.log", &f, FS_APPEND_SYNC), 0);
	EXPECT_EQ(fsh[f].syncWrites, qtrue);
	FS_Write("line 2\n", 7, f);
	FS_FCloseFile(f);
	EXPECT_EQ(ReadText(out / BASEGAME / "logs/run.log"), "line 1\nline 2\n");

	// The backslash becomes a slash, and the folder is created although no file is written yet.
	const std::string prepared = FS_PrepFileWrite("shots\\shot0001.tga");
	EXPECT_EQ(prepared, (out / BASEGAME / "shots/shot0001.tga").string());
	EXPECT_TRUE(fs::is_directory(out / BASEGAME / "shots"));

	WriteText(user / BASEGAME / "save/quick.ssv", "quick");
	FS_CopyGameFile("save/quick.ssv", "save/copy.ssv");
	EXPECT_EQ(ReadText(out / BASEGAME / "save/copy.ssv"), "quick");

	EXPECT_EQ(FS_DeleteFile("save/copy.ssv"), 0);
	EXPECT_FALSE(fs::exists(out / BASEGAME / "save/copy.ssv"));
}

TEST_F(FilesTest, WritesOutsideTheOutputDirectoryAreRefused)
{
	Start();
	WriteText(root / "victim.txt", "keep");
	WriteText(out / BASEGAME / "save/quick.ssv", "quick");
	// These try the different ways out: steps upwards with either slash, steps hidden behind a
	// real folder, absolute paths with one or two leading slashes, and a double colon.
	const std::vector<std::string> names = {"../victim.txt", "../../victim.txt", "save/../../../victim.txt",
	                                        "..\\..\\victim.txt", ("/" + (root / "victim.txt").string()),
	                                        "\\tmp\\victim.txt", "a::b", (root / "victim.txt").string()};
	for (const std::string &name : names) {
		SCOPED_TRACE(name);
		captured.clear();
		EXPECT_EQ(FS_FOpenFileWrite(name.c_str()), 0);
		EXPECT_EQ(FS_FOpenFileAppend(name.c_str()), 0);
		EXPECT_EQ(FS_FOpenTextFileWrite(name.c_str()), 0);
		// Set to 1 so that the 0 below shows the handle being cleared. The return value cannot
		// tell refusal from success, since a good append returns 0 as well.
		fileHandle_t f = 1;
		EXPECT_EQ(FS_FOpenFileByMode(name.c_str(), &f, FS_WRITE), 0);
		EXPECT_EQ(f, 0);
		FS_WriteFile(name.c_str(), "x", 1);
		FS_WriteTextFile(name.c_str(), "x", 1);
		EXPECT_EQ(FS_DeleteFile(name.c_str()), -1);
		EXPECT_STREQ(FS_PrepFileWrite(name.c_str()), "");
		// The name is tried as the target and then as the source. In the second copy nothing may
		// be read, so stolen.txt must not appear.
		FS_CopyGameFile("save/quick.ssv", name.c_str());
		FS_CopyGameFile(name.c_str(), "save/stolen.txt");
		const std::string refusal = "WARNING: refusing to write \"" + name + "\" outside the output directory\n";
		// Several of the calls above may print this line, so the check looks for it within the
		// text rather than comparing the whole.
		EXPECT_NE(captured.find(refusal), std::string::npos) << captured;
	}
	EXPECT_EQ(ReadText(root / "victim.txt"), "keep");
	EXPECT_FALSE(fs::exists(out / BASEGAME / "save/stolen.txt"));
	EXPECT_FALSE(fs::exists("/tmp/victim.txt"));
	EXPECT_EQ(ReadText(out / BASEGAME / "save/quick.ssv"), "quick");

	captured.clear();
	// FS_CreatePath takes a full path, not a game name. This one would end inside the output
	// directory, but the ".." step alone is enough for refusal.
	FS_CreatePath((out / "a/../b/c.txt").c_str());
	EXPECT_EQ(captured, "WARNING: refusing to create reletive path \"" + (out / "a/../b/c.txt").string() + "\"\n");
}

TEST_F(FilesTest, OverlongWritePathsAreRefusedNotCut)
{
	Start();
	// 5 + 200 + 4 = 209 characters, before the output directory is put in front.
	const std::string name = "save/" + std::string(200, 'x') + ".sav";
	EXPECT_EQ(FS_FOpenFileWrite(name.c_str()), 0);
	EXPECT_NE(captured.find("WARNING: path too long"), std::string::npos);
	// A shortened path would leave a file under some other name, so the whole tree is searched,
	// not just the expected place.
	for (const auto &entry : fs::recursive_directory_iterator(out)) {
		EXPECT_FALSE(entry.is_regular_file()) << entry.path();
	}
}

// ---------------------------------------------------------------------------
// Game data check

class FilesGameDataTest : public FilesTest {
protected:
	fs::path credits() { return base / BASEGAME / "ui/linuxcredits.urc"; }
	// Read from the source tree on each call, so the tests follow the shipped file and hold no
	// copy of its contents.
	std::string shipped() { return ReadText(fs::path(VEXL_SOURCE_DIR) / "tools/demo/vexl/ui/linuxcredits.urc"); }
};

TEST_F(FilesGameDataTest, ShippedCreditsPass)
{
	// Stops here if the source file could not be read or is empty, before that shows up as a less
	// clear failure in the check itself.
	ASSERT_FALSE(shipped().empty());
	WriteText(credits(), shipped());
	Start();
	FS_CheckGameData();
	EXPECT_EQ(FS_LoadStack(), 0);
}

TEST_F(FilesGameDataTest, ShippedCreditsPassFromAPack)
{
	// The text goes through JsonString because credits may hold characters that Member would pass
	// on unescaped.
	WritePk3(base / BASEGAME / "pak0.pk3",
	         "{\"members\":[{\"name\":\"ui/linuxcredits.urc\",\"text\":" + JsonString(shipped()) + "}]}");
	Start();
	FS_CheckGameData();
}

TEST_F(FilesGameDataTest, DemoContentStartsTheFileSystem)
{
	ForkedDeathTests forked;
	fs::copy(fs::path(VEXL_SOURCE_DIR) / "tools/demo/vexl", base / BASEGAME, fs::copy_options::recursive);
	FS_InitFilesystem();
	EXPECT_EQ(FS_LoadStack(), 0);
	// This restart succeeds with the full tree, so the death of the next one can only come from
	// the removal of default.cfg.
	FS_Restart();
	EXPECT_TRUE(FS_Initialized());
	fs::remove(base / BASEGAME / "default.cfg");
	EXPECT_EXIT(FS_Restart(), testing::ExitedWithCode(1), "Error: Couldn't load default.cfg");
}

TEST_F(FilesGameDataTest, OtherCreditsAreFatal)
{
	ForkedDeathTests forked;
	// One added space is enough, since the contents must match the shipped file exactly.
	WriteText(credits(), shipped() + " ");
	Start();
	EXPECT_EXIT(FS_CheckGameData(), testing::ExitedWithCode(1), "Error: Invalid game data: 0x[0-9a-f]+\n");
}

// Tries first no file at all and then one of zero bytes; both must end in the same message. Each
// check dies in its own child, so the parent can go on to the second.
TEST_F(FilesGameDataTest, MissingOrEmptyCreditsAreFatal)
{
	ForkedDeathTests forked;
	Start();
	EXPECT_EXIT(FS_CheckGameData(), testing::ExitedWithCode(1),
	            "Error: Invalid game data: ui/linuxcredits.urc is missing or empty");
	WriteText(credits(), "");
	EXPECT_EXIT(FS_CheckGameData(), testing::ExitedWithCode(1),
	            "Error: Invalid game data: ui/linuxcredits.urc is missing or empty");
}
