// Sound-info files: the table they build and the messages for values out of
// range.
#include "sound_fixture.h"

using namespace sound_test;

namespace {

// One entry as "name mindist volume loopstart loopend maxnumber maxfactor localsound".
std::string Entry(const sfxInfo_t &e)
{
	// Floats go through Num, so whole values print without decimals. An untouched entry 0, whose
	// name is empty, reads "|160 1 -1 -1 5 -1 0".
	return std::string(e.name) + "|" + Num(e.mindist) + " " + Num(e.volume) + " " + std::to_string(e.loopstart) + " " +
	       std::to_string(e.loopend) + " " + std::to_string(e.maxnumber) + " " + Num(e.maxfactor) + " " +
	       std::to_string(e.localsound);
}

std::vector<std::string> Table()
{
	std::vector<std::string> out;
	// Stops at the current count, so entries left behind by a longer table in an earlier case do
	// not show.
	for (int i = 0; i < number_of_sfx_infos; i++) {
		out.push_back(Entry(sfx_infos[i]));
	}
	return out;
}

// MAX_QPATH characters leave no room for the closing null in a buffer of that size.
const std::string kLong(MAX_QPATH, 'x');

}  // namespace

TEST_F(SoundTest, SoundInfoFilesBuildTheTable)
{
	struct File {
		// The digit in the file's name. Gaps are allowed: one case has files 0 and 3 only, and
		// both are read.
		int number;
		std::vector<std::string> lines;
	};
	// Entry 0 ends up with the final default distance and volume, so its own "mindist 7" and
	// "volume 0.5" are lost while loopstart and localsound stay. A sound copies the defaults in
	// force at its "sound" word: with "defaultvolume 0.5" after sound a, a keeps 1 and b gets 0.5.
	// A refused value leaves the earlier one in place.
	struct {
		const char *what;
		std::vector<File> files;
		std::vector<std::string> table;
		std::string printed;  // all that is printed; empty: the "Loading" lines alone
	} const cases[] = {
	    {"no file", {}, {"|160 1 -1 -1 5 -1 0"}, ""},
	    {"every key",
	     {{0, {"sound a", "mindist 40", "volume 0.25", "loopstart 100", "loopend 2000", "maxnumber 3",
	           "maxfactor 1.5", "localsound"}}},
	     {"|160 1 -1 -1 5 -1 0", "a|40 0.25 100 2000 3 1.5 1"},
	     ""},
	    {"running defaults",
	     {{0, {"sound a", "defaultvolume 0.5", "defaultmindist 80", "sound b", "sound c", "volume 0.75"}}},
	     {"|80 0.5 -1 -1 5 -1 0", "a|160 1 -1 -1 5 -1 0", "b|80 0.5 -1 -1 5 -1 0", "c|80 0.75 -1 -1 5 -1 0"},
	     ""},
	    {"defaults carry over to later files",
	     {{0, {"defaultvolume 0.25"}}, {3, {"sound b"}}},
	     {"|160 0.25 -1 -1 5 -1 0", "b|160 0.25 -1 -1 5 -1 0"},
	     ""},
	    {"keys before the first sound set entry 0",
	     {{0, {"loopstart 5 localsound mindist 7 volume 0.5", "sound a"}}},
	     {"|160 1 5 -1 5 -1 1", "a|160 1 -1 -1 5 -1 0"},
	     ""},
	    {"values out of range",
	     {{0, {"defaultmindist -5", "defaultvolume 2", "sound a", "mindist -1", "volume 1.5", "sound b", "volume -0.5",
	           "defaultvolume 0.5", "sound c", "volume nan", "mindist inf"}}},
	     {"|160 0.5 -1 -1 5 -1 0", "a|160 1 -1 -1 5 -1 0", "b|160 1 -1 -1 5 -1 0", "c|160 0.5 -1 -1 5 -1 0"},
	     "Loading global/sound0.txt\n"
	     "Default minimum distance (-5.000000) out of range\nDefault volume (2.000000) out of range\n"
	     "Minimum distance (-1.000000) out of range for sound a\nVolume (1.500000) out of range for sound a\n"
	     "Volume (-0.500000) out of range for sound b\nVolume (nan) out of range for sound c\n"
	     "Minimum distance (inf) out of range for sound c\n"},
	    {"numbers read leniently",
	     {{0, {"sound a", "mindist abc", "volume 0.5xyz", "loopstart x", "loopend 12.9", "maxfactor -"}}},
	     {"|160 1 -1 -1 5 -1 0", "a|0 0.5 0 12 5 0 0"},
	     ""},
	    {"maxdist ignored, keys and words in any case",
	     {{0, {"SOUND a MaxDist 9 DEFAULTMAXDIST 7 Mindist 40 whatever"}}},
	     {"|160 1 -1 -1 5 -1 0", "a|40 1 -1 -1 5 -1 0"},
	     ""},
	    {"a key without its value at the end",
	     {{0, {"sound a", "mindist"}}},
	     {"|160 1 -1 -1 5 -1 0", "a|160 1 -1 -1 5 -1 0"},
	     ""},
	    {"the same sound twice", {{0, {"sound a volume 0.5", "sound A"}}},
	     {"|160 1 -1 -1 5 -1 0", "a|160 0.5 -1 -1 5 -1 0", "A|160 1 -1 -1 5 -1 0"},
	     ""},
	    {"a name too long is refused with its keys",
	     {{0, {"sound a", "sound " + kLong, "volume 0.1", "localsound"}}, {1, {"mindist 5", "sound b"}}},
	     {"|160 1 -1 -1 5 -1 0", "a|160 1 -1 -1 5 -1 0", "b|160 1 -1 -1 5 -1 0"},
	     "Loading global/sound0.txt\nSound name too long in global/sound0.txt: " + kLong +
	         "\nLoading global/sound1.txt\n"},
	};
	for (const auto &c : cases) {
		std::string loading;
		// The cases share one game directory, so files of the case before must go or they would be
		// read again.
		for (int n = 0; n < 10; n++) {
			fs::remove(game / ("global/sound" + std::to_string(n) + ".txt"));
		}
		for (const File &f : c.files) {
			const std::string name = "global/sound" + std::to_string(f.number) + ".txt";
			QueueInfo(name, f.lines);
			loading += "Loading " + name + "\n";
		}
		// StartFiles runs the queued writers itself; once the file system is up, only the writers
		// are needed and the new files are found without a restart.
		if (!FS_Initialized()) {
			StartFiles();
		} else {
			FlushWriters();
		}
		captured.clear();
		// Each call builds the table and the defaults afresh, so no case depends on the one before
		// it. Sound itself need not be started.
		load_sfx_info();
		EXPECT_EQ(Table(), c.table) << c.what;
		EXPECT_EQ(captured, c.printed.empty() ? loading : c.printed) << c.what;
	}
}

TEST_F(SoundTest, FullSoundInfoTableEndsTheFile)
{
	std::vector<std::string> lines;
	// Entry 0 already takes one place, so this is one sound too many: the last that fits is s998
	// at index 999, and s999 is refused.
	for (int i = 0; i < MAX_SFX_INFOS; i++) {
		lines.push_back("sound s" + std::to_string(i));
	}
	// Follows the refused sound and must not reach the last entry, whose distance therefore stays
	// 160.
	lines.push_back("mindist 10");
	QueueInfo("global/sound0.txt", lines);
	QueueInfo("global/sound1.txt", {"volume 0.5", "sound late"});
	StartFiles();
	captured.clear();
	load_sfx_info();
	ASSERT_EQ(number_of_sfx_infos, MAX_SFX_INFOS);
	EXPECT_STREQ(sfx_infos[MAX_SFX_INFOS - 1].name, "s998");
	// The rest of the first file is skipped; the second is still read, and
	// its keys before a "sound" word land on the last entry.
	EXPECT_FLOAT_EQ(sfx_infos[MAX_SFX_INFOS - 1].mindist, 160.0f);
	EXPECT_FLOAT_EQ(sfx_infos[MAX_SFX_INFOS - 1].volume, 0.5f);
	// The message comes once for each file, since "sound late" in the second one finds the table
	// still full.
	EXPECT_EQ(captured, "Loading global/sound0.txt\nToo many sound infos specified\n"
	                    "Loading global/sound1.txt\nToo many sound infos specified\n");
}
