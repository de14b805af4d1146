// The porting library's INI reader and writer.
#include "unix/brem_ini.h"

#include "tests/unix/support_brem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using bremtest::TempDir;

namespace {

// Prints a null pointer as the bare word null and real text in quotes, so a missing value and an
// empty one stay apart: an empty value gives '' and an absent one gives null. It also keeps
// std::string from being built from a null pointer.
std::string orNull(const char *text)
{
	return text ? "'" + std::string(text) + "'" : "null";
}

// Every section and entry, so that two files can be compared whole.
std::string dump(const brem_inifile_t *file)
{
	std::string out;
	// Follows the library's own linked lists in their order, so comparing two dumps also compares
	// the order of sections and entries. A section without entries still gives its header line.
	for (const brem_inisection_t *s = file->sections; s; s = s->next) {
		out += "[" + orNull(s->name) + "]\n";
		for (const brem_inientry_t *e = s->entries; e; e = e->next) {
			out += "  k=" + orNull(e->key) + " v=" + orNull(e->value) + " c=" + orNull(e->comment) + "\n";
		}
	}
	return out;
}

// One question for brem_getinistring and its answer. A null section is passed on as it is, which
// is how a row asks without naming a section.
struct Lookup {
	const char *section;
	const char *key;
	const char *value;  // null: no value expected
};

// One text to parse and what must come of it. The lookups are reached after a successful open, so
// the rows that expect a failure leave them empty.
struct ParseCase {
	const char *name;
	std::string text;
	// Second argument of brem_openinifile_internal: 1 accepts entries before the first section
	// header, 0 rejects them with a parse error.
	int lenient;
	bool opens;
	std::string message;  // stderr, "%s" standing for the path
	std::vector<Lookup> lookups;
};

class IniParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IniParse, ReadsAsTheFormatSays)
{
	const ParseCase &c = GetParam();
	TempDir dir;
	std::string path = dir / "test.ini";
	bremtest::writeFile(path, c.text);

	brem_inifile_t *file = nullptr;
	// The handle leaves the lambda through the reference capture, because captureFd itself returns
	// the printed text. Message and result therefore belong to the same open.
	std::string err = bremtest::captureFd(2, [&] { file = brem_openinifile_internal(path.c_str(), c.lenient); });

	std::string expected = c.message;
	size_t at = expected.find("%s");
	// An empty message has no placeholder and is compared as it stands, which means that nothing
	// may be printed.
	if (at != std::string::npos) {
		expected.replace(at, 2, path);
	}
	EXPECT_EQ(err, expected);
	// Fatal on purpose: if the open went the other way than expected, the lookups below would have
	// nothing sensible to check.
	ASSERT_EQ(file != nullptr, c.opens);
	if (!file) {
		return;
	}
	for (const Lookup &l : c.lookups) {
		EXPECT_EQ(orNull(brem_getinistring(file, l.section, l.key)), orNull(l.value))
			<< "[" << orNull(l.section) << "] " << l.key;
	}
	// Parsing and lookups must not count as a change; the flag is for edits, as
	// PutAndRemoveEditInPlace shows.
	EXPECT_FALSE(brem_inihaschanged(file));
	brem_closeinifile(file);
}

const ParseCase parseCases[] = {
	{ "LeadingBlankOfValueKept", "  word = second  \n", 1, true, "", { { nullptr, "word", " second" } } },
	{ "CommentMarkersInsideValue", "[s]\nk=a;b#c\n", 0, true, "", { { "s", "k", "a;b#c" } } },
	{ "NamesIgnoreCase", "[Sec]\nKey=v\n", 0, true, "", { { "sEC", "KEY", "v" } } },
	{ "CarriageReturnsDropped", "[s]\r\nk=v\r\n", 0, true, "", { { "s", "k", "v" } } },
	{ "LastLineWithoutBreak", "[s]\nk=v", 0, true, "", { { "s", "k", "v" } } },
	{ "EmptyValue", "[s]\nk=\n", 0, true, "", { { "s", "k", "" } } },
	{ "FirstSectionOfDuplicatesWins", "[s]\nk=1\n[S]\nk=2\n", 0, true, "", { { "s", "k", "1" } } },
	{ "SectionNameAcrossLines", "[two\nlines] trailing words\nk=v\n", 0, true, "", { { "two\nlines", "k", "v" } } },
	{ "ByteFFEndsTheText", std::string("[s]\nk=v\nj=w\xff\nz=1\n"), 0, true, "",
	  { { "s", "j", "w" }, { "s", "z", nullptr } } },
	{ "EndOfFileInSectionName", "[s]\nk=v\n[ab", 0, true,
	  "Parse error in %s: end of file reached while in section name.\n", { { "s", "k", "v" } } },
	{ "StrictKeyBeforeHeader", "; c\n\nk=v\n[s]\n", 0, false, "Parse error at beginning of %s INI file (line 3)!\n",
	  {} },
	{ "LineEndsBeforeEquals", "[s]\nk=v\nnovalue\n", 0, false,
	  "Parse error in %s on line 3: end of line before rvalue\n", {} },
	{ "LenientLineEndsBeforeEquals", "k=v\nnovalue\n", 1, false,
	  "Parse error in %s on line 2: end of line before rvalue\n", {} },
	{ "FileEndsBeforeEquals", "[s]\nword", 0, false, "Parse error in %s on line 2: end of line before rvalue\n",
	  {} },
	// Lenient files answer every lookup from their first section, whatever is asked.
	{ "LenientLooksInFirstSection", "a=1\n[s]\nb=2\n", 1, true, "",
	  { { "anything", "a", "1" }, { nullptr, "a", "1" }, { "s", "b", nullptr } } },
	{ "StrictNullSectionMatchesNothing", "[s]\nk=v\n", 0, true, "", { { nullptr, "k", nullptr } } },
};

// The row's name becomes part of the test's name, so googletest needs it to be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Texts, IniParse, ::testing::ValuesIn(parseCases),
                         [](const ::testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

// Reads a file, writes it under another name and reads that one back. The two dumps must be equal,
// not the two texts, because the writer has its own spelling for comments and blanks.
TEST(IniFile, RoundTripKeepsCommentsBlanksAndSections)
{
	TempDir dir;
	std::string path = dir / "in.ini";
	bremtest::writeFile(path, "# leading comment\n"
	                          "\n"
	                          "[first]\n"
	                          "   key = value with ; semicolon   \n"
	                          "empty=\n"
	                          "; a comment line\n"
	                          "\n"
	                          "[second] ; on the header\n"
	                          "x=1\n");
	brem_inifile_t *file = brem_openinifile(path.c_str());
	ASSERT_NE(file, nullptr);
	std::string before = dump(file);
	// Entries before the first header sit in a section with a null name. A blank line is an entry
	// of three nulls and a comment line has just its comment, which is how both reach the writer.
	// The blank after the equals sign belongs to the value, those at the line's end do not, and a
	// comment on a header becomes the first entry of its section.
	EXPECT_EQ(before, "[null]\n"
	                  "  k=null v=null c=' leading comment'\n"
	                  "  k=null v=null c=null\n"
	                  "['first']\n"
	                  "  k='key' v=' value with ; semicolon' c=null\n"
	                  "  k='empty' v='' c=null\n"
	                  "  k=null v=null c=' a comment line'\n"
	                  "  k=null v=null c=null\n"
	                  "['second']\n"
	                  "  k=null v=null c=' on the header'\n"
	                  "  k='x' v='1' c=null\n");

	std::string out = dir / "out.ini";
	ASSERT_EQ(brem_writeinifile(file, out.c_str()), 1);
	// The writer ends a key line with one blank and starts a comment with a blank and a semicolon,
	// whichever marker was read. The three blanks after the word semicolon shrink to one.
	EXPECT_EQ(bremtest::readFile(out), " ; leading comment\n"
	                                   "\n"
	                                   "[first]\n"
	                                   "key= value with ; semicolon \n"
	                                   "empty= \n"
	                                   " ; a comment line\n"
	                                   "\n"
	                                   "[second]\n"
	                                   " ; on the header\n"
	                                   "x=1 \n");
	brem_closeinifile(file);

	brem_inifile_t *again = brem_openinifile(out.c_str());
	ASSERT_NE(again, nullptr);
	// Holds because the blank added at the end of a key line is dropped again on reading;
	// otherwise values would grow with each round.
	EXPECT_EQ(dump(again), before);
	brem_closeinifile(again);
}

TEST(IniFile, MissingFileIsCreatedOnlyInStrictMode)
{
	TempDir dir;
	std::string lenientPath = dir / "lenient.ini";
	EXPECT_EQ(brem_openinifile_internal(lenientPath.c_str(), 1), nullptr);
	EXPECT_FALSE(bremtest::fileExists(lenientPath));

	std::string strictPath = dir / "strict.ini";
	brem_inifile_t *file = brem_openinifile(strictPath.c_str());
	ASSERT_NE(file, nullptr);
	EXPECT_TRUE(bremtest::fileExists(strictPath));
	// A new file already has its unnamed first section, still without entries, so the dump is one
	// line and not empty.
	EXPECT_EQ(dump(file), "[null]\n");
	brem_closeinifile(file);

	// Creating a file does not extend to creating its folder, so both ways of opening give null
	// here.
	std::string inMissingDir = dir / "no/such.ini";
	EXPECT_EQ(brem_openinifile(inMissingDir.c_str()), nullptr);
	EXPECT_EQ(brem_createinifile(inMissingDir.c_str()), nullptr);
}

TEST(IniFile, CreateTruncatesAndWriteFailureIsReported)
{
	TempDir dir;
	std::string path = dir / "file.ini";
	bremtest::writeFile(path, "[old]\nk=v\n");
	brem_inifile_t *file = brem_createinifile(path.c_str());
	ASSERT_NE(file, nullptr);
	// The old text is gone as soon as the file is created, before anything is written through the
	// handle.
	EXPECT_EQ(bremtest::readFile(path), "");

	// A folder cannot be opened for writing, whatever the user's rights, so this failure also
	// happens for root.
	std::string err = bremtest::captureFd(2, [&] { EXPECT_EQ(brem_writeinifile(file, dir.path().c_str()), 0); });
	EXPECT_EQ(err.rfind("INI fopen(wb): ", 0), 0u) << err;
	brem_closeinifile(file);

	// These four entry points accept a null handle and answer with 0 or null.
	EXPECT_EQ(brem_closeinifile(nullptr), 0);
	EXPECT_EQ(brem_putinistring(nullptr, "s", "k", "v"), 0);
	EXPECT_EQ(brem_getinistring(nullptr, "s", "k"), nullptr);
	EXPECT_EQ(brem_writeinifile(nullptr, nullptr), 0);
}

// The edits build on one another in one handle, and the text read back at the end is the sum of
// them, so a step cannot be moved or dropped without changing later expectations.
TEST(IniFile, PutAndRemoveEditInPlace)
{
	TempDir dir;
	std::string path = dir / "edit.ini";
	bremtest::writeFile(path, "[a]\nk=1\n; keep me\n[b]\nonly=2\n");
	brem_inifile_t *file = brem_openinifile(path.c_str());
	ASSERT_NE(file, nullptr);

	// Matches the existing entry despite the capitals and changes it in place; the written file
	// keeps the spelling [a] and k.
	EXPECT_EQ(brem_putinistring(file, "A", "K", "changed"), 1);
	EXPECT_TRUE(brem_inihaschanged(file));
	// A new key goes to the end of its section, here behind the comment, and a new section to the
	// end of the file.
	EXPECT_EQ(brem_putinistring(file, "a", "new", "3"), 1);
	EXPECT_EQ(brem_putinistring(file, "c", "fresh", "4"), 1);
	EXPECT_EQ(brem_putinistring(file, "a", "k", nullptr), 1);  // stores no value
	// A null value does not remove the entry: the lookup gives null, but the key is still written
	// with nothing after it.
	EXPECT_EQ(brem_getinistring(file, "a", "k"), nullptr);
	EXPECT_STREQ(brem_getinistring(file, "c", "fresh"), "4");

	EXPECT_EQ(brem_remove_iniline(file, "b", "missing"), 0);
	EXPECT_EQ(brem_remove_iniline(file, "b", "only"), 1);  // section b goes with its last entry
	EXPECT_EQ(brem_remove_iniline(file, "nosuch", "k"), 0);

	std::vector<std::string> names;
	// The walk takes no cursor, just the file, so two walks over the same file cannot be nested.
	for (const char *name = brem_begin_inisection(file); name; name = brem_next_inisection(file)) {
		names.push_back(name);
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "a", "c" }));

	// A null path writes to the path the file was opened from, and success clears the changed
	// flag.
	ASSERT_EQ(brem_writeinifile(file, nullptr), 1);
	EXPECT_FALSE(brem_inihaschanged(file));
	EXPECT_EQ(bremtest::readFile(path), "[a]\nk= \n ; keep me\nnew=3 \n[c]\nfresh=4 \n");
	brem_closeinifile(file);
}

// A named section goes away with its last entry, but the unnamed first one must stay, because
// lenient files look there for whatever is asked. The later put has to land in it and not in s.
TEST(IniFile, UnnamedFirstSectionSurvivesRemovalOfItsLastEntry)
{
	TempDir dir;
	std::string path = dir / "profile.txt";
	bremtest::writeFile(path, "only=1\n[s]\nk=v\n");
	brem_inifile_t *file = brem_openinifile_internal(path.c_str(), 1);
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(brem_remove_iniline(file, nullptr, "only"), 1);
	// The walk over names passes over the unnamed section, although the dump below shows it is
	// still in the list.
	EXPECT_STREQ(brem_begin_inisection(file), "s");
	EXPECT_EQ(brem_putinistring(file, nullptr, "again", "2"), 1);
	EXPECT_EQ(dump(file), "[null]\n  k='again' v='2' c=null\n['s']\n  k='k' v='v' c=null\n");
	brem_closeinifile(file);
}

// Written as it is, the break would leave a second line without an equals sign, which the strict
// parser refuses. The round trip turns it into a blank instead.
TEST(IniFile, WrittenLineBreaksInsideTextsDoNotBreakTheFile)
{
	TempDir dir;
	std::string path = dir / "breaks.ini";
	brem_inifile_t *file = brem_createinifile(path.c_str());
	ASSERT_NE(file, nullptr);
	brem_putinistring(file, "s", "k", "two\nlines");
	ASSERT_EQ(brem_writeinifile(file, nullptr), 1);
	brem_closeinifile(file);

	file = brem_openinifile(path.c_str());
	ASSERT_NE(file, nullptr);
	EXPECT_STREQ(brem_getinistring(file, "s", "k"), "two lines");
	brem_closeinifile(file);
}

TEST(IniFile, CursorWalksKeyLinesAndEdits)
{
	TempDir dir;
	std::string path = dir / "cursor.ini";
	bremtest::writeFile(path, "[s]\n; c\na=1\n\nb=2\nc=3\n[t]\nsolo=1\n");
	brem_inifile_t *file = brem_openinifile(path.c_str());
	ASSERT_NE(file, nullptr);

	EXPECT_EQ(brem_begin_iniline(file, "none"), nullptr);
	// Stands on a=1 from the start, past the comment, since the cursor stops at entries with a
	// key.
	brem_iniline_t *cursor = brem_begin_iniline(file, "S");
	ASSERT_NE(cursor, nullptr);
	std::vector<std::string> seen;
	const char *key;
	const char *value;
	// The cursor already has a line when it is handed out, so it is read before the first step.
	do {
		ASSERT_EQ(brem_get_iniline(cursor, &key, &value), 1);
		seen.push_back(std::string(key) + "=" + value);
	} while (brem_next_iniline(cursor));
	EXPECT_EQ(seen, (std::vector<std::string>{ "a=1", "b=2", "c=3" }));
	// After the last line the cursor gives no entry any more, but it can still be asked and must
	// still be freed.
	EXPECT_EQ(brem_get_iniline(cursor, &key, &value), 0);
	brem_free_iniline(cursor);

	cursor = brem_begin_iniline(file, "s");
	ASSERT_NE(cursor, nullptr);
	// Changes the key and keeps the value: a=1 becomes renamed=1.
	EXPECT_EQ(brem_update_iniline(cursor, "renamed"), 1);
	EXPECT_EQ(brem_next_iniline(cursor), 1);           // on b
	EXPECT_EQ(brem_remove_current_iniline(cursor), 1);  // now on c
	ASSERT_EQ(brem_get_iniline(cursor, &key, &value), 1);
	EXPECT_STREQ(key, "c");
	EXPECT_EQ(brem_remove_current_iniline(cursor), 0);  // nothing follows
	brem_free_iniline(cursor);
	EXPECT_STREQ(brem_getinistring(file, "s", "renamed"), "1");

	cursor = brem_begin_iniline(file, "t");
	ASSERT_NE(cursor, nullptr);
	EXPECT_EQ(brem_remove_current_iniline(cursor), 0);  // the section went away
	// The cursor belongs to the caller even when its section is gone.
	brem_free_iniline(cursor);
	EXPECT_EQ(brem_begin_iniline(file, "t"), nullptr);

	int calls = 0;
	// The callback's results are added up: three calls of 10 give 30. The lambda captures nothing
	// and reaches the counter through the data pointer.
	int sum = brem_iterate_iniline(
		file, "s", [](brem_inifile_t *, const char *section, const char *, const char *, void *data) {
			EXPECT_STREQ(section, "s");
			++*static_cast<int *>(data);
			return 10;
		},
		&calls);
	// comment, renamed, blank line: every entry counts, key or not.
	EXPECT_EQ(calls, 3);
	EXPECT_EQ(sum, 30);
	brem_closeinifile(file);
}

} // namespace
