// The configstring table, its index allocators, the game-state budget the
// client accepts, the userinfo accessors and the map-name check.
#include "sv_fixture.h"

using namespace sv_test;

namespace {

// Calls the server's string and table functions directly on the globals sv and svs, then compares
// return values, stored strings, captured prints and drop errors. The fixture gives each test a
// table of empty strings; tests that need client slots make them with MakeSlots. Steps inside a
// test build on one another, since an index taken or a text stored early decides what later calls
// return, so their order matters.
class SvConfigstrings : public SvTest {
protected:
	void SetUp() override
	{
		SvTest::SetUp();
		// Gives every index a string of its own, so reading one that no step has set yields "" and
		// not whatever the base set-up left there.
		for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
			sv.configstrings[i] = CopyString("");
		}
	}
};

TEST_F(SvConfigstrings, IndexesAreFoundIgnoringCaseAndRunOut)
{
	// Index 0 stands for no model, which is why the first real name gets 1.
	EXPECT_EQ(SV_ModelIndex(nullptr), 0);
	EXPECT_EQ(SV_ModelIndex(""), 0);
	EXPECT_EQ(SV_ModelIndex("models/a.tik"), 1);
	EXPECT_EQ(SV_ModelIndex("MODELS/A.TIK"), 1);
	EXPECT_EQ(SV_SoundIndex("models/a.tik"), 1) << "each kind has its own range";
	EXPECT_STREQ(SV_GetConfigstring(CSTR_SOUNDS + 1), "models/a.tik");
	EXPECT_EQ(SV_FindIndex("x", CSTR_IMAGES, MAX_IMAGES, 0), 0) << "without create nothing is added";
	EXPECT_EQ(SV_ImageIndex("x"), 1);
	EXPECT_EQ(SV_ItemIndex("x"), 1);
	SV_SetLightStyle(3, "abc");
	EXPECT_STREQ(SV_GetConfigstring(CSTR_LIGHTSTYLES + 3), "abc");

	// Index 0 is reserved and 1 is taken by models/a.tik, so new names fill 2 up to MAX_MODELS -
	// 1. The next new name then raises a drop error instead of returning 0.
	for (int i = 2; i < MAX_MODELS; i++) {
		ASSERT_EQ(SV_ModelIndex(va("m%i", i)), i);
	}
	EXPECT_EQ(DropError([] { SV_ModelIndex("one too many"); }), "SV_FindIndex: overflow");
}

TEST_F(SvConfigstrings, BadIndexesAreDropErrors)
{
	EXPECT_EQ(DropError([] { SV_SetConfigstring(1200, "x"); }), "SV_SetConfigstring: bad index 1200\n");
	EXPECT_EQ(DropError([] { SV_SetConfigstring(-1, "x"); }), "SV_SetConfigstring: bad index -1\n");
	EXPECT_EQ(DropError([] { SV_GetConfigstring(1200); }), "SV_GetConfigstring: bad index 1200\n");
	EXPECT_EQ(DropError([] { SV_FindIndex("x", 1200, 10, 1); }), "SV_FindIndex: bad start index 1200\n");
	EXPECT_EQ(DropError([] { SV_FindIndex("x", 0, 1200, 1); }), "SV_FindIndex: bad max index 1200\n");
	// 1100 and 200 would each pass alone; their sum, 1300, runs past the table, so the range has
	// to be checked as a whole.
	EXPECT_EQ(DropError([] { SV_FindIndex("x", 1100, 200, 1); }), "SV_FindIndex: bad max index 200\n");
}

TEST_F(SvConfigstrings, ChangesReachPrimedAndActiveClientsOnce)
{
	MakeSlots(3);
	svs.clients[0].state = CS_ACTIVE;
	svs.clients[1].state = CS_CONNECTED;
	svs.clients[2].state = CS_PRIMED;

	SV_SetConfigstring(5, "before");  // still loading: nobody is told
	EXPECT_EQ(svs.clients[0].reliableSequence, 0);

	sv.state = SS_GAME;
	SV_SetConfigstring(5, "x y");
	// The same text again is no change and queues nothing, so the sequence stays at 1.
	SV_SetConfigstring(5, "x y");
	EXPECT_EQ(svs.clients[0].reliableSequence, 1);
	EXPECT_EQ(svs.clients[1].reliableSequence, 0);
	EXPECT_EQ(svs.clients[2].reliableSequence, 1);
	// The sequence is raised before the command is stored, so the first one sits at 1. The quotes
	// keep "x y" a single argument.
	EXPECT_STREQ(svs.clients[0].reliableCommands[1], "cs 5 \"x y\"\n");

	// Null is stored as an empty string. That differs from "x y", so a second command goes out.
	SV_SetConfigstring(5, nullptr);
	EXPECT_STREQ(SV_GetConfigstring(5), "");
	EXPECT_EQ(svs.clients[0].reliableSequence, 2);
}

TEST_F(SvConfigstrings, TheGameStateNeverPassesWhatTheClientAccepts)
{
	// The client holds 16000 characters: an empty string, then every
	// non-empty configstring with its terminator.
	const std::string big(999, 'a');
	int used = 1;
	int index = 100;
	// Each text costs 999 characters plus its terminator. Fifteen rounds take used from 1 to 15001
	// and fill indexes 100 to 114, leaving index at 115.
	while (used + 1000 <= MAX_GAMESTATE_CHARS) {
		SV_SetConfigstring(index++, big.c_str());
		used += 1000;
	}
	ASSERT_EQ(used, 15001);
	const std::string fits(998, 'b');  // 15001 + 999 = 16000
	// 15001 + 1000 = 16001, one character too many.
	const std::string over(999, 'c');

	captured.clear();
	SV_SetConfigstring(index, over.c_str());
	EXPECT_STREQ(SV_GetConfigstring(index), "") << "refused";
	EXPECT_EQ(captured, "WARNING: configstring 115 refused: the game state would pass 16000 characters\n");
	EXPECT_EQ(SV_ModelIndex(over.c_str()), 0) << "an index the game state has no room for is none";

	SV_SetConfigstring(index, fits.c_str());
	EXPECT_EQ(SV_GetConfigstring(index), fits);
	// Replacing a text by a shorter one always fits.
	SV_SetConfigstring(100, "short");
	EXPECT_STREQ(SV_GetConfigstring(100), "short");
}

TEST_F(SvConfigstrings, UserinfoOfASlot)
{
	MakeSlots(2);
	// The name's value is Bad";name, and the control byte belongs to the next key. The slot's name
	// loses the quote and the semicolon.
	SV_SetUserinfo(1, "\\name\\Bad\";name\\\x01rate\\5000");
	EXPECT_STREQ(svs.clients[1].name, "Badname");
	char buffer[8];
	// Eight bytes hold seven characters and the terminator, which cuts the text after the B.
	SV_GetUserinfo(1, buffer, sizeof(buffer));
	EXPECT_STREQ(buffer, "\\name\\B");
	SV_SetUserinfo(0, nullptr);
	SV_GetUserinfo(0, buffer, sizeof(buffer));
	EXPECT_STREQ(buffer, "");

	EXPECT_EQ(DropError([] { SV_SetUserinfo(2, ""); }), "SV_SetUserinfo: bad index 2\n");
	EXPECT_EQ(DropError([&] { SV_GetUserinfo(-1, buffer, 8); }), "SV_GetUserinfo: bad index -1\n");
	EXPECT_EQ(DropError([&] { SV_GetUserinfo(0, buffer, 0); }), "SV_GetUserinfo: bufferSize == 0");
}

TEST_F(SvConfigstrings, MapNamesAreCheckedBeforeTheyReachCommandText)
{
	// Among the accepted names, * only leads; the refused ones include x*, an empty path part and
	// an overlong name.
	const struct {
		const char *name;
		bool ok;
	} cases[] = {
	    {"demo", true},         {"m1$start", true},      {"dir/m-2_x.v2", true}, {"*intro", true},
	    {"", false},            {"demo;quit", false},    {"demo quit", false},   {"demo\"", false},
	    {"../x", false},        {"/etc/passwd", false},  {"a\\b", false},        {"a\nb", false},
	    {"x*", false},          {"c:x", false},          {"a//b", false},
	    {"m012345678901234567890123456789012345678901234567890123456789012", false},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(SV_ValidMapName(c.name) != 0, c.ok) << c.name;
	}
	captured.clear();
	SV_SpawnServer("demo;killserver", 0, 0);
	EXPECT_EQ(captured, "SV_SpawnServer: refused a map name with unsafe characters\n");
	// The refusal comes before the name is recorded.
	EXPECT_STREQ(svs.spawnName, "");
}

TEST_F(SvConfigstrings, SecretsAndNames)
{
	EXPECT_TRUE(SV_SecretEqual("", ""));
	EXPECT_TRUE(SV_SecretEqual("hunter2", "hunter2"));
	// A secret that is a prefix of the other must fail, whichever side is shorter.
	EXPECT_FALSE(SV_SecretEqual("hunter", "hunter2"));
	EXPECT_FALSE(SV_SecretEqual("hunter22", "hunter2"));
	EXPECT_FALSE(SV_SecretEqual("", "x"));

	char out[MAX_INFO_STRING];
	// Keys match on "password" within them in either letter case, and the mask is eight stars
	// whatever the value's length, so "p" and "s3cret" look alike.
	SV_HidePasswords("\\name\\a\\password\\s3cret\\Rcon_Password\\p\\rate\\1", out, sizeof(out));
	EXPECT_STREQ(out, "\\name\\a\\password\\********\\Rcon_Password\\********\\rate\\1");

	char name[MAX_NAME_LENGTH];
	// The literal is split because a hex escape would otherwise take the following e or f as
	// another digit.
	SV_CleanName("a\"b\\c;d\x1f" "e\x7f" "f", name, sizeof(name));
	EXPECT_STREQ(name, "abcdef");
	SV_CleanName(std::string(100, 'n').c_str(), name, sizeof(name));
	EXPECT_EQ(strlen(name), 31u);
}

}  // namespace
