#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "tests/support/drop_error.h"

using vexltest::DropError;

namespace {

std::string printed;
void Capture(const char *text) { printed += text; }

// Captures everything printed while a test runs.
class PrintCapture : public testing::Test {
protected:
	void SetUp() override
	{
		printed.clear();
		Com_SetPrintHook(Capture);
	}
	void TearDown() override { Com_SetPrintHook(nullptr); }
};

} // namespace

// ---------------------------------------------------------------------------
// Byte order

TEST(ByteOrder, LittleKeepsAndBigSwapsOnThisHost)
{
	Swap_Init();
	ASSERT_EQ(bigendian, 0);

	EXPECT_EQ(LittleShort(static_cast<short>(0xFFFF)), -1);
	EXPECT_EQ(LittleUnsignedShort(0xFFFF), 65535);
	EXPECT_EQ(LittleShort(0x0102), 0x0102);
	EXPECT_EQ(BigShort(0x0102), 0x0201);
	EXPECT_EQ(BigShort(0x00FF), static_cast<short>(0xFF00));
	EXPECT_EQ(BigUnsignedShort(0x00FF), 0xFF00);
	EXPECT_EQ(LittleLong(0x01020304), 0x01020304);
	EXPECT_EQ(BigLong(0x01020304), 0x04030201);
	EXPECT_EQ(BigLong(static_cast<int>(0x800000FFu)), static_cast<int>(0xFF000080u));
	EXPECT_EQ(LittleFloat(1.5f), 1.5f);

	// 1.0f is 3F 80 00 00; reversed it is the bits 0x0000803F.
	const float swapped = BigFloat(1.0f);
	uint32_t bits;
	memcpy(&bits, &swapped, sizeof(bits));
	EXPECT_EQ(bits, 0x0000803Fu);
	EXPECT_EQ(BigFloat(swapped), 1.0f);
}

// ---------------------------------------------------------------------------
// Formatting and bounded strings

TEST_F(PrintCapture, ComSprintfCutsAndReportsOverflow)
{
	char dest[4];
	Com_sprintf(dest, sizeof(dest), "%s", "0123456789");
	EXPECT_STREQ(dest, "012");
	EXPECT_EQ(printed, "Com_sprintf: overflow of 10 in 4\n");

	printed.clear();
	char fits[11];
	Com_sprintf(fits, sizeof(fits), "%d-%s", 42, "abcdefg");
	EXPECT_STREQ(fits, "42-abcdefg");
	EXPECT_EQ(printed, "");
}

TEST(Strings, ComSprintfMayFormatItsOwnDestination)
{
	char buf[32] = "base";
	Com_sprintf(buf, sizeof(buf), "%s/%s", buf, "file");
	EXPECT_STREQ(buf, "base/file");
}

TEST(Strings, VaKeepsTwoResults)
{
	const char *a = va("%d", 1);
	const char *b = va("%s", "two");
	EXPECT_STREQ(a, "1");
	EXPECT_STREQ(b, "two");
	EXPECT_NE(a, b);
}

TEST(Strings, StrncpyzAndStrcatStayInBounds)
{
	char dest[6];
	memset(dest, 'x', sizeof(dest));
	Q_strncpyz(dest, "abcdefgh", sizeof(dest));
	EXPECT_STREQ(dest, "abcde");

	char one[1] = {'x'};
	Q_strncpyz(one, "abc", 1);
	EXPECT_STREQ(one, "");

	char cat[8] = "ab";
	Q_strcat(cat, sizeof(cat), "cdefghij");
	EXPECT_STREQ(cat, "abcdefg");
	Q_strcat(cat, sizeof(cat), "z");
	EXPECT_STREQ(cat, "abcdefg");
}

TEST(StringsDeathTest, FatalMisuse)
{
	char dest[8];
	EXPECT_EXIT(Q_strncpyz(dest, nullptr, sizeof(dest)), testing::ExitedWithCode(1), "Q_strncpyz: NULL src");
	EXPECT_EXIT(Q_strncpyz(dest, "a", 0), testing::ExitedWithCode(1), "Q_strncpyz: destsize < 1");
	char full[4] = {'a', 'b', 'c', 'd'}; // no terminator within size
	EXPECT_EXIT(Q_strcat(full, sizeof(full), "e"), testing::ExitedWithCode(1), "Q_strcat: already overflowed");
}

TEST(Strings, StricmpnTable)
{
	struct Case {
		const char *a, *b;
		int n, want;
	} cases[] = {
		{"abc", "ABC", 99, 0},
		{"abc", "abd", 99, -1},
		{"b", "A", 99, 1},
		{"abcx", "ABCY", 3, 0},
		{"abc", "abcd", 99, -1},
		{"", "", 99, 0},
		{"x", "y", 0, 0},
		// Letters are compared as capitals, so '[' sorts after 'a'.
		{"[", "a", 99, 1},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Q_stricmpn(c.a, c.b, c.n), c.want) << c.a << " / " << c.b << " / " << c.n;
	}
	EXPECT_EQ(Q_stricmp("Models/Player", "models/PLAYER"), 0);
}

TEST(Strings, CleanLowerAndSlashes)
{
	char colours[] = "^1Red^^2x\x01\x7F~^";
	EXPECT_STREQ(Q_CleanStr(colours), "Red^x~^");

	char mixed[] = "MiXeD 12";
	EXPECT_STREQ(Q_strlwr(mixed), "mixed 12");

	char path[] = "a\\b\\c";
	Com_BackslashToSlash(path);
	EXPECT_STREQ(path, "a/b/c");
	Com_BackslashToSlash(nullptr);

	std::vector<byte> pages(3 * 4096 + 7, 1);
	Com_PageInMemory(pages.data(), static_cast<int>(pages.size()));
	Com_PageInMemory(pages.data(), 0);
}

TEST_F(PrintCapture, ParseHex)
{
	EXPECT_EQ(COM_ParseHex("ff"), 255);
	EXPECT_EQ(COM_ParseHex("1A"), 26);
	EXPECT_EQ(COM_ParseHex("FFFFFFFF"), -1);
	EXPECT_EQ(printed, "");
	EXPECT_EQ(COM_ParseHex("1g"), 16);
	EXPECT_EQ(printed, "Bad hex number: 1g");
}

// ---------------------------------------------------------------------------
// Path names

TEST(Paths, Table)
{
	struct Case {
		const char *what, *in, *want;
	} cases[] = {
		{"SkipPath", "a/b/c.txt", "c.txt"},
		{"SkipPath", "noslash", "noslash"},
		{"SkipPath", "dir/", ""},
		{"StripExtension", "maps/a.b.bsp", "maps/a"},
		{"StripExtension", "v1.2/file", "v1"},
		{"StripExtension", "plain", "plain"},
		{"FileExtension", "a.tar.gz", "tar.gz"},
		{"FileExtension", "x.abcdefghij", "abcdefg"},
		{"FileExtension", "none", ""},
		{"FileBase", "models/player.tik", "player"},
		{"FileBase", "player.tik", "layer"},
		{"FileBase", "models/player", ""},
		{"FileBase", "models/.tik", ""},
		{"FileBase", "a/b.c/d", "b"},
		{"FileBase", "", ""},
		{"FilePath", "a/b/c", "a/b"},
		{"FilePath", "c", ""},
	};
	for (const Case &c : cases) {
		char out[256] = "garbage";
		std::string what = c.what;
		std::string got;
		if (what == "SkipPath") {
			got = COM_SkipPath(c.in);
		} else if (what == "StripExtension") {
			COM_StripExtension(c.in, out);
			got = out;
		} else if (what == "FileExtension") {
			got = COM_FileExtension(c.in);
		} else if (what == "FileBase") {
			COM_FileBase(c.in, out);
			got = out;
		} else {
			COM_FilePath(c.in, out);
			got = out;
		}
		EXPECT_EQ(got, c.want) << what << "(\"" << c.in << "\")";
	}
}

TEST_F(PrintCapture, DefaultExtension)
{
	struct Case {
		const char *in;
		int size;
		const char *want;
	} cases[] = {
		{"maps/test", 64, "maps/test.bsp"},
		{"maps/test.map", 64, "maps/test.map"},
		{"v.1/test", 64, "v.1/test.bsp"},
		{".x", 64, ".x.bsp"}, // the first character is never looked at
		{"abc", 5, "abc."},
	};
	for (const Case &c : cases) {
		char path[128];
		Q_strncpyz(path, c.in, sizeof(path));
		COM_DefaultExtension(path, c.size, ".bsp");
		EXPECT_STREQ(path, c.want) << c.in;
	}
	EXPECT_EQ(printed, "Com_sprintf: overflow of 7 in 5\n");

	char longPath[128];
	std::string seventy(70, 'p');
	Q_strncpyz(longPath, seventy.c_str(), sizeof(longPath));
	COM_DefaultExtension(longPath, sizeof(longPath), ".bsp");
	EXPECT_EQ(std::string(longPath), std::string(63, 'p') + ".bsp");
}

// ---------------------------------------------------------------------------
// Tokenizers

namespace {

// Every token up to and including the one that leaves the cursor NULL.
std::vector<std::string> ParseAll(const char *text, qboolean allowLineBreaks, bool getToken = false)
{
	std::vector<std::string> tokens;
	const char *p = text;
	for (int i = 0; i < 64 && p; ++i) {
		tokens.emplace_back(getToken ? COM_GetToken(&p, allowLineBreaks) : COM_ParseExt(&p, allowLineBreaks));
		if (p && getToken && *p == '\n' && tokens.back().empty()) {
			SkipRestOfLine(&p);
		}
	}
	return tokens;
}

using Tokens = std::vector<std::string>;

} // namespace

TEST(ParseExt, Table)
{
	struct Case {
		const char *text;
		qboolean allow;
		Tokens want;
	} cases[] = {
		{"word{a}", qtrue, {"word", "{", "a", "}", ""}},
		{"a\nb", qfalse, {"a", "", "b", ""}},
		{"a\nb", qtrue, {"a", "b", ""}},
		{"a // c\n b", qtrue, {"a", "b", ""}},
		{"a // c\nb", qfalse, {"a", "", "b", ""}},
		{"a /* x\n */ b", qtrue, {"a", "b", ""}},
		{"/*/ a", qtrue, {"a", ""}},
		{"x /* never closed", qtrue, {"x", ""}},
		{"\"a\\nb c\" d", qtrue, {"a\\nb c", "d", ""}},
		{"a\\nb", qtrue, {"a\nb", ""}},
		{"\"open", qtrue, {"open", ""}},
		{"\"\"", qtrue, {"", ""}},
		{"a\xC3" "b", qtrue, {"a", "b", ""}},
		{"", qtrue, {""}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(ParseAll(c.text, c.allow), c.want) << '"' << c.text << '"';
	}
}

TEST(ParseExt, CursorStopsAtLineBreakAndEnd)
{
	const char *text = "one\n  two";
	const char *p = text;
	EXPECT_STREQ(COM_ParseExt(&p, qfalse), "one");
	EXPECT_EQ(p, text + 3);
	char *token = COM_ParseExt(&p, qfalse);
	EXPECT_EQ(token, com_token);
	EXPECT_STREQ(token, "");
	EXPECT_EQ(p, text + 6);
	EXPECT_STREQ(COM_ParseExt(&p, qfalse), "two");
	EXPECT_STREQ(COM_ParseExt(&p, qfalse), "");
	EXPECT_EQ(p, nullptr);
	EXPECT_STREQ(COM_ParseExt(&p, qfalse), "");
	EXPECT_EQ(p, nullptr);

	const char *open = "\"abc";
	p = open;
	EXPECT_STREQ(COM_ParseExt(&p, qtrue), "abc");
	EXPECT_EQ(p, open + 4); // on the terminator, never past it
}

TEST(Tokenizers, LongTokens)
{
	for (bool getToken : {false, true}) {
		std::string w1024(1024, 'w');
		std::string text = w1024 + " next";
		const char *p = text.c_str();
		EXPECT_STREQ(getToken ? COM_GetToken(&p, qtrue) : COM_ParseExt(&p, qtrue), "");
		EXPECT_STREQ(getToken ? COM_GetToken(&p, qtrue) : COM_ParseExt(&p, qtrue), "next");

		std::string w1023(1023, 'w');
		p = w1023.c_str();
		EXPECT_EQ(getToken ? COM_GetToken(&p, qtrue) : COM_ParseExt(&p, qtrue), w1023);

		std::string quoted = "\"" + std::string(2000, 'q') + "\" after";
		p = quoted.c_str();
		EXPECT_EQ(getToken ? COM_GetToken(&p, qtrue) : COM_ParseExt(&p, qtrue), std::string(1023, 'q'));
		EXPECT_STREQ(getToken ? COM_GetToken(&p, qtrue) : COM_ParseExt(&p, qtrue), "after");
	}
}

TEST(GetToken, Table)
{
	struct Case {
		const char *text;
		qboolean allow;
		Tokens want;
	} cases[] = {
		{"word{a}", qtrue, {"word{a}", ""}},
		{"a\\nb", qtrue, {"a\\nb", ""}},
		{"\"a\\\"b\\nc\" d", qtrue, {"a\"b\nc", "d", ""}},
		{"a /* c */ rest of line\nb", qtrue, {"a", "b", ""}},
		{"a // c\nb", qtrue, {"a", "b", ""}},
		// A line break ends the line's tokens; the helper skips the line.
		{"a b\nc", qfalse, {"a", "b", "", "c", ""}},
		{"\"open", qtrue, {"open", ""}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(ParseAll(c.text, c.allow, true), c.want) << '"' << c.text << '"';
	}
}

TEST(GetToken, StopsOnTheLineBreakItself)
{
	const char *text = "a\nb";
	const char *p = text;
	EXPECT_STREQ(COM_GetToken(&p, qfalse), "a");
	const char *token = COM_GetToken(&p, qfalse);
	EXPECT_STREQ(token, "");
	EXPECT_NE(token, com_token);
	EXPECT_EQ(p, text + 1);
	EXPECT_EQ(SkipRestOfLine(&p), '\n');
	EXPECT_EQ(p, text + 2);
	EXPECT_STREQ(COM_Parse(&p), "b");
	EXPECT_EQ(SkipRestOfLine(&p), 0);
	EXPECT_EQ(p, text + 3);
}

TEST(Tokenizers, SkipBracedSection)
{
	const char *p = "{ a { b }c } d";
	SkipBracedSection(&p);
	EXPECT_STREQ(COM_ParseExt(&p, qtrue), "d");

	const char *unclosed = "{ a { b }";
	p = unclosed;
	SkipBracedSection(&p);
	EXPECT_EQ(p, nullptr);
}

// ---------------------------------------------------------------------------
// Info strings

class InfoString : public PrintCapture {
protected:
	char info[MAX_INFO_STRING] = "";
};

TEST_F(InfoString, SetReplaceAndRemove)
{
	Info_SetValueForKey(info, "name", "bob");
	Info_SetValueForKey(info, "rate", "25000");
	EXPECT_STREQ(info, "\\name\\bob\\rate\\25000");

	Info_SetValueForKey(info, "name", "alice");
	EXPECT_STREQ(info, "\\rate\\25000\\name\\alice");
	EXPECT_STREQ(Info_ValueForKey(info, "name"), "alice");
	EXPECT_STREQ(Info_ValueForKey(info, "Name"), "");
	EXPECT_STREQ(Info_ValueForKey(info, "missing"), "");
	EXPECT_STREQ(Info_ValueForKey(nullptr, "name"), "");

	const char *a = Info_ValueForKey(info, "rate");
	const char *b = Info_ValueForKey(info, "name");
	EXPECT_STREQ(a, "25000");
	EXPECT_STREQ(b, "alice");

	Info_SetValueForKey(info, "rate", "");
	EXPECT_STREQ(info, "\\name\\alice");
	Info_RemoveKey(info, "name");
	EXPECT_STREQ(info, "");
	EXPECT_EQ(printed, "");
}

TEST_F(InfoString, ReadsWithoutLeadingBackslash)
{
	EXPECT_STREQ(Info_ValueForKey("a\\1\\b\\2", "b"), "2");
	EXPECT_STREQ(Info_ValueForKey("\\a\\1\\dangling", "dangling"), "");
}

TEST_F(InfoString, RefusesBadCharacters)
{
	Info_SetValueForKey(info, "name", "bob");
	struct Case {
		const char *key, *value, *message;
	} cases[] = {
		{"na\\me", "x", "Can't use keys or values with a \\\n"},
		{"name", "x\\y", "Can't use keys or values with a \\\n"},
		{"name", "a;b", "Can't use keys or values with a semicolon\n"},
		{"na;me", "x", "Can't use keys or values with a semicolon\n"},
		{"name", "say \"hi\"", "Can't use keys or values with a \"\n"},
	};
	for (const Case &c : cases) {
		printed.clear();
		Info_SetValueForKey(info, c.key, c.value);
		EXPECT_EQ(printed, c.message) << c.key << " = " << c.value;
		EXPECT_STREQ(info, "\\name\\bob");
	}

	printed.clear();
	Info_RemoveKey(info, "na\\me");
	EXPECT_EQ(printed, "Can't use a key with a \\\n");
	EXPECT_STREQ(info, "\\name\\bob");

	EXPECT_FALSE(Info_Validate("\\a\\b;c"));
	EXPECT_FALSE(Info_Validate("\\a\\\"b"));
	EXPECT_TRUE(Info_Validate("\\a\\b"));
}

TEST_F(InfoString, LengthLimit)
{
	// "\k\" + value: 1020 characters of value reach exactly 1023.
	Info_SetValueForKey(info, "k", std::string(1021, 'v').c_str());
	EXPECT_EQ(printed, "Info string length exceeded\n");
	EXPECT_STREQ(info, "");

	printed.clear();
	Info_SetValueForKey(info, "k", std::string(1020, 'v').c_str());
	EXPECT_EQ(printed, "");
	EXPECT_EQ(strlen(info), 1023u);

	// A refused replacement leaves the key removed.
	Info_SetValueForKey(info, "k", std::string(1021, 'w').c_str());
	EXPECT_EQ(printed, "Info string length exceeded\n");
	EXPECT_STREQ(info, "");
}

TEST_F(InfoString, LongValuesAreCutWhenRead)
{
	Info_SetValueForKey(info, "long", std::string(900, 'x').c_str());
	Info_SetValueForKey(info, std::string(600, 'k').c_str(), "v");
	EXPECT_EQ(std::string(Info_ValueForKey(info, "long")), std::string(MAX_INFO_FIELD - 1, 'x'));
	EXPECT_STREQ(Info_ValueForKey(info, std::string(600, 'k').c_str()), "");

	Info_SetValueForKey(info, "long", "");
	EXPECT_STREQ(Info_ValueForKey(info, std::string(50, 'k').c_str()), "");
	Info_SetValueForKey(info, std::string(600, 'k').c_str(), "v");
	EXPECT_STREQ(Info_ValueForKey(info, std::string(600, 'k').c_str()), "v");

	char key[MAX_INFO_FIELD], value[MAX_INFO_FIELD];
	const char *head = info;
	Info_NextPair(&head, key, value);
	EXPECT_EQ(std::string(key), std::string(MAX_INFO_FIELD - 1, 'k'));
	EXPECT_STREQ(value, "v");
}

TEST_F(InfoString, OversizeIsADropError)
{
	std::string big(MAX_INFO_STRING, 'a');
	std::vector<char> buf(big.begin(), big.end());
	buf.push_back(0);

	struct Case {
		const char *message;
		void (*call)(char *);
	} cases[] = {
		{"Info_ValueForKey: oversize infostring", [](char *s) { Info_ValueForKey(s, "a"); }},
		{"Info_RemoveKey: oversize infostring", [](char *s) { Info_RemoveKey(s, "a"); }},
		{"Info_SetValueForKey: oversize infostring", [](char *s) { Info_SetValueForKey(s, "a", "b"); }},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(DropError([&] { c.call(buf.data()); }), c.message);
	}
}

TEST(InfoNextPair, WalksEveryPair)
{
	const char *head = "\\a\\1\\bb\\\\c\\3\\dangling";
	char key[MAX_INFO_FIELD], value[MAX_INFO_FIELD];
	std::vector<std::string> got;
	for (int i = 0; i < 10; ++i) {
		Info_NextPair(&head, key, value);
		if (!key[0]) {
			break;
		}
		got.push_back(std::string(key) + "=" + value);
	}
	EXPECT_EQ(got, (std::vector<std::string>{"a=1", "bb=", "c=3", "dangling="}));
	EXPECT_EQ(*head, 0);
}

// ---------------------------------------------------------------------------
// Name tables

TEST(NameTables, MoodsAndReverbModes)
{
	EXPECT_EQ(MusicMood_NameToNum("ACTION"), 2);
	EXPECT_EQ(MusicMood_NameToNum("aux7"), 15);
	EXPECT_EQ(MusicMood_NameToNum("bogus"), -1);
	EXPECT_EQ(MusicMood_NameToNum(nullptr), -1);
	EXPECT_STREQ(MusicMood_NumToName(0), "none");
	EXPECT_STREQ(MusicMood_NumToName(16), "");
	EXPECT_STREQ(MusicMood_NumToName(-1), "");

	EXPECT_EQ(EAXMode_NameToNum("Psychotic"), 25);
	EXPECT_EQ(EAXMode_NameToNum("sewerpipe"), 21);
	EXPECT_STREQ(EAXMode_NumToName(0), "generic");
	EXPECT_STREQ(EAXMode_NumToName(11), "carpetedhallway");
	EXPECT_STREQ(EAXMode_NumToName(26), "");
	EXPECT_STREQ(EAXMode_NumToName(-5), "");
}
