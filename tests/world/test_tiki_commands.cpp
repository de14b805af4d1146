/*
 * Checks the text printed by the model list, model info and bulk caching commands, and what a
 * level change does to dialogue lines. The fixture writes one vertex model and one skeletal model;
 * the tests register them by path, run a command and compare the whole text gathered in captured.
 * That text keeps growing, so it is cleared before the output under test. File and block sizes are
 * measured at run time, since the reports print them.
 */
#include <cstdio>
#include <string>

#include "tiki_fixture.h"

using namespace tiki_test;

namespace {

// The attribute sits on a declaration of its own because GCC does not take it after the declarator
// of a definition. Text beyond 1023 characters is cut off.
std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *fmt, ...)
{
	char buf[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	return buf;
}

}  // namespace

class TikiCommandsTest : public TikiTest {
protected:
	void SetUp() override
	{
		TikiTest::SetUp();
		Write("tan", "models/c/box.tan", kBoxTan);
		Write("skl", "models/c/body.skl", kTwoBoneSkl);
		Write("skan", "models/c/walk.skan", kTwoBoneSkan);
		Flush();
		// The definitions name files relative to their own directory, so c/box.tan is the
		// models/c/box.tan written above. Naming body twice with different shaders gives one
		// surface two skins, printed as "skins a b" by TIKI_ModelInfo.
		WriteText("models/crate.tik", "TIKI\nsetup\n{\nsurface body shader a\nsurface body shader b\n}\n"
		                              "animations\n{\nidle c/box.tan\n}\n");
		WriteText("models/guy.tik", "TIKI\nsetup\n{\nskelmodel c/body.skl\nsurface mesh shader guy\n}\n"
		                            "animations\n{\nwalk c/walk.skan\n}\n");
	}

	int FileSize(const std::string &path) { return (int)fs::file_size(game / path); }
};

TEST_F(TikiCommandsTest, ModelListEmptyAndLoaded)
{
	TIKI_ModelList();
	EXPECT_EQ(captured,
	          "==============\n= Animations =\n==============\nTotal Anim: 0\n\n"
	          "=========\n= Tikis =\n=========\nTotal Tikis: 0\n\n"
	          "Total Resident: 0\nNum Anims: 0\nNum Tikis: 0\n");

	const tikiHandle_t h = TIKI_RegisterTiki("models/crate.tik");
	ASSERT_GE(h, 0);
	const int anim = FileSize("models/c/box.tan");
	// The handle doubles as the index into tikiDefCache.
	const int block = tikiDefCache[h].size;
	captured.clear();
	TIKI_ModelList();
	EXPECT_EQ(captured, "==============\n= Animations =\n==============\n" +
	                        Format("A %6d : models/c/box.tan\nTotal Anim: %i\n\n", anim, anim) +
	                        "=========\n= Tikis =\n=========\n" +
	                        Format("T %6d : models/crate.tik\nTotal Tikis: %i\n\n", block, block) +
	                        Format("Total Resident: %i\nNum Anims: 1\nNum Tikis: 1\n", anim + block));
}

TEST_F(TikiCommandsTest, ModelInfo)
{
	const tikiHandle_t crate = TIKI_RegisterTiki("models/crate.tik");
	const tikiHandle_t guy = TIKI_RegisterTiki("models/guy.tik");
	ASSERT_GE(crate, 0);
	ASSERT_GE(guy, 0);
	const int tan = FileSize("models/c/box.tan");
	const int skan = FileSize("models/c/walk.skan");

	captured.clear();
	TIKI_ModelInfo(crate);
	EXPECT_EQ(captured, "MODEL: models/crate.tik\n"
	                    "Total Anims: 1\n" +
	                        Format("   idle -> box : Frames 2 Time 0.30 Size %i Delta 0.00 0.00 0.00\n", tan) +
	                        "Surfaces:  1\n"
	                        "  Surface body Vertices 8 Triangles 12 skins a b\n"
	                        "Tags:  1\n"
	                        "  tag_top\n"
	                        "\nTotal Triangles:  12\n\n" +
	                        Format("Total Anims Size: %i\n\nTotal Number of Frames: 2\n", tan));

	captured.clear();
	TIKI_ModelInfo(guy);
	// The name after the arrow comes from the animation's header, so walk.skan shows as skan.
	// Bones are listed with the index of their parent, -1 for the root.
	EXPECT_EQ(captured, "MODEL: models/guy.tik\n"
	                    "Total Anims: 1\n" +
	                        Format("   walk -> skan : Frames 2 Time 0.10 Size %i Delta 0.00 0.00 0.00\n", skan) +
	                        "Surfaces:  1\n"
	                        "  Surface mesh Triangles 1 skins guy\n"
	                        "Bones:  2\n"
	                        "  0 : root -> -1\n"
	                        "  1 : arm -> 0\n"
	                        "\nTotal Triangles:  1\n\n" +
	                        Format("Total Anims Size: %i\n\nTotal Number of Frames: 2\n", skan));

	// Both reports go into one capture. Two models are registered, so 9 matches none; guy then
	// loses its skeleton while still registered, and its report stops after the name.
	captured.clear();
	TIKI_ModelInfo(9);
	TIKI_FreeSkel(TIKI_GetTiki(guy)->skel_handle);
	TIKI_ModelInfo(guy);
	EXPECT_EQ(captured, "ModelInfo: model not found.\nMODEL: models/guy.tik\nModelInfo: NULL skelmodel.\n");
}

TEST_F(TikiCommandsTest, CacheAllWritesWhatTheDeveloperSettingAllows)
{
	int count = 0;
	char **files = FS_ListFiles("models", ".tik", &count);
	ASSERT_EQ(count, 2);
	// The names are copied because the list is released before they are used, and their order is
	// taken from the listing instead of being assumed.
	const std::string first = files[0], second = files[1];
	FS_FreeFileList(files);
	const std::string progress = "2 tiki files need to be cached\n" +
	                             Format("...cacheing models/%s    0 of    2\n", first.c_str()) +
	                             Format("...cacheing models/%s    1 of    2\n", second.c_str());

	// Without developer only the models already loaded are written.
	SetDeveloper(0);
	const tikiHandle_t crate = TIKI_RegisterTiki("models/crate.tik");
	ASSERT_GE(crate, 0);
	captured.clear();
	TIKI_CacheAll();
	EXPECT_EQ(captured, progress);
	EXPECT_TRUE(fs::exists(game / "models/crate.cik"));
	EXPECT_FALSE(fs::exists(game / "models/guy.cik"));
	EXPECT_EQ(cacheactive, 0);
	EXPECT_EQ(cache_numtikis, 1);

	// With it every model is rebuilt from its text and written.
	SetDeveloper(1);
	captured.clear();
	TIKI_CacheAll();
	EXPECT_EQ(captured, progress);
	EXPECT_TRUE(fs::exists(game / "models/guy.cik"));
	// This run wrote two models, yet the count is still one: a model loaded just to be written
	// does not stay in the cache.
	EXPECT_EQ(cache_numtikis, 1);

	// The .cik files stay on disk, so the warning shows that the search goes by the .tik
	// definitions.
	fs::remove(game / "models/crate.tik");
	fs::remove(game / "models/guy.tik");
	captured.clear();
	TIKI_CacheAll();
	EXPECT_EQ(captured, "WARNING: no tiki files found\n");
}

TEST_F(TikiCommandsTest, LevelChangeForgetsActorsNotGlobalLines)
{
	const tikiHandle_t h = TIKI_RegisterTiki("models/crate.tik");
	ASSERT_GE(h, 0);
	// Two dlg lines give the search a choice, so one.wav coming back after TIKI_FreeLevelData
	// shows that the first answer is forgotten. The shout line is global with a timeout: its first
	// use still holds it back after the level change.
	TIKI_Alias_Add(h, "dlg1", "one.wav", "");
	TIKI_Alias_Add(h, "dlg2", "two.wav", "");
	TIKI_Alias_Add(h, "shout1", "shout.wav", "global timeout 100");
	EXPECT_STREQ(TIKI_Alias_FindDialog(h, "dlg", 0, 3), "one.wav");
	EXPECT_STREQ(TIKI_Alias_FindDialog(h, "shout", 0, 3), "shout.wav");
	TIKI_FreeLevelData();
	EXPECT_STREQ(TIKI_Alias_FindDialog(h, "dlg", 0, 3), "one.wav");
	EXPECT_EQ(TIKI_Alias_FindDialog(h, "shout", 0, 3), nullptr);
}
