#include "files_fixture.h"

using namespace files_test;

namespace {

class ZipTest : public FilesTest {
protected:
	const std::string hundred = GenBytes(100, 7);
	const std::string big = GenBytes(150000, 5);
	fs::path pk3;
	unzFile uf = nullptr;

	void TearDown() override
	{
		if (uf) {
			unzClose(uf);
		}
		FilesTest::TearDown();
	}

	void Open()
	{
		pk3 = root / "test.pk3";
		WritePk3(pk3, "{\"comment\":\"pack comment\",\"members\":["
		              "{\"name\":\"Dir/Stored.bin\",\"gen\":100,\"seed\":7,\"method\":\"stored\"},"
		              "{\"name\":\"deflated.bin\",\"gen\":100,\"seed\":7},"
		              "{\"name\":\"big.bin\",\"gen\":150000,\"seed\":5},"
		              "{\"name\":\"empty.txt\",\"text\":\"\"}]}");
		Flush();
		uf = unzOpen(pk3.c_str());
		ASSERT_NE(uf, nullptr);
	}

	std::string ReadCurrent(unzFile z, unsigned int step)
	{
		std::string data;
		std::vector<char> buf(step);
		for (int n; (n = unzReadCurrentFile(z, buf.data(), step)) > 0;) {
			data.append(buf.data(), (size_t)n);
		}
		return data;
	}
};

}  // namespace

TEST_F(ZipTest, MembersReadExactlyAndCheckTheirCrc)
{
	Open();
	unz_global_info gi;
	ASSERT_EQ(unzGetGlobalInfo(uf, &gi), UNZ_OK);
	EXPECT_EQ(gi.number_entry, 4u);
	char comment[64];
	EXPECT_EQ(unzGetGlobalComment(uf, comment, sizeof(comment)), 12);
	EXPECT_STREQ(comment, "pack comment");

	EXPECT_EQ(unzOpenCurrentFile(uf), UNZ_PARAMERROR) << "no member is current after opening";
	const struct {
		const char *name;
		unsigned int step;
		std::string expected;
		unsigned int method;
	} cases[] = {
	    {"Dir/Stored.bin", 7, hundred, 0},
	    {"deflated.bin", 100, hundred, 8},
	    {"big.bin", 50000, big, 8},
	    {"empty.txt", 10, "", 8},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(unzLocateFile(uf, c.name, 1), UNZ_OK);
		unz_file_info info;
		char name[64];
		ASSERT_EQ(unzGetCurrentFileInfo(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0), UNZ_OK);
		EXPECT_STREQ(name, c.name);
		EXPECT_EQ(info.compression_method, c.method);
		EXPECT_EQ(info.uncompressed_size, c.expected.size());
		EXPECT_EQ(info.tmu_date.tm_year, 2024);
		EXPECT_EQ(info.tmu_date.tm_mon, 4);
		EXPECT_EQ(info.tmu_date.tm_mday, 17);
		ASSERT_EQ(unzOpenCurrentFile(uf), UNZ_OK);
		EXPECT_EQ(unzIsCurrentFileOpen(uf), 1);
		EXPECT_EQ(ReadCurrent(uf, c.step), c.expected);
		EXPECT_EQ(unzeof(uf), 1);
		EXPECT_EQ(unztell(uf), (long)c.expected.size());
		EXPECT_EQ(unzCloseCurrentFile(uf), UNZ_OK);
		EXPECT_EQ(unzIsCurrentFileOpen(uf), 0);
	}
	EXPECT_GT(big.size(), (size_t)UNZ_BUFSIZE) << "the big member must take several fills";
}

TEST_F(ZipTest, NamesCompareWithOrWithoutCase)
{
	Open();
	EXPECT_EQ(unzLocateFile(uf, "dir/stored.bin", 1), UNZ_END_OF_LIST_OF_FILE);
	EXPECT_EQ(unzLocateFile(uf, "dir/stored.bin", 2), UNZ_OK);
	// Only the sign of a case-sensitive comparison is defined.
	EXPECT_GT(unzStringFileNameCompare("abc", "ABC", 0), 0);
	EXPECT_EQ(unzStringFileNameCompare("abc", "ABC", 2), 0);
	EXPECT_LT(unzStringFileNameCompare("abc", "ABD", 2), 0);
}

// A map's readers go back and forth between its lumps: a member seeks both
// ways, whatever its method and however many fills its data takes, and
// still checks its CRC when read to the end after going back.
TEST_F(ZipTest, SeekGoesBothWaysInStoredAndDeflatedMembers)
{
	Open();
	const struct {
		const char *name;
		const std::string &data;
	} members[] = {{"Dir/Stored.bin", hundred}, {"deflated.bin", hundred}, {"big.bin", big}};
	for (const auto &m : members) {
		SCOPED_TRACE(m.name);
		const long size = (long)m.data.size();
		ASSERT_EQ(unzLocateFile(uf, m.name, 1), UNZ_OK);
		ASSERT_EQ(unzOpenCurrentFile(uf), UNZ_OK);
		const struct {
			long offset;
			int origin;
			int result;
			long at;  // where the member stands afterwards
		} steps[] = {
		    {size * 3 / 4, SEEK_SET, 0, size * 3 / 4},  // forward
		    {size / 4, SEEK_SET, 0, size / 4},          // back
		    {size / 2, SEEK_CUR, 0, size * 3 / 4},      // forward from here
		    {-size / 2, SEEK_CUR, 0, size / 4},         // back from here
		    {10, SEEK_END, 0, size - 10},               // counted back from the end
		    {size, SEEK_END, 0, 0},                     // back to the start
		    {size, SEEK_SET, 0, size},                  // the end
		    {size / 3, SEEK_SET, 0, size / 3},          // back from the end
		    {size + 5000, SEEK_SET, 0, size},           // past the end stops there
		    {5, 7, 0, size},                            // an unknown origin stays put
		    {-1, SEEK_SET, -1, size},                   // before the start
		    {-size - 1, SEEK_CUR, -1, size},
		    {size + 1, SEEK_END, -1, size},
		    {0, SEEK_SET, 0, 0},
		};
		for (const auto &s : steps) {
			SCOPED_TRACE(testing::Message() << "offset " << s.offset << " origin " << s.origin);
			EXPECT_EQ(unzseek(uf, s.offset, s.origin), s.result);
			ASSERT_EQ(unztell(uf), s.at);
			// Reading after the seek gives the member's bytes from there.
			char buf[16];
			const int want = (int)std::min<long>(sizeof(buf), size - s.at);
			ASSERT_EQ(unzReadCurrentFile(uf, buf, sizeof(buf)), want);
			EXPECT_EQ(std::string(buf, (size_t)want), m.data.substr((size_t)s.at, (size_t)want));
			ASSERT_EQ(unzseek(uf, s.at, SEEK_SET), 0);
		}
		EXPECT_EQ(ReadCurrent(uf, 7000), m.data);
		EXPECT_EQ(unzCloseCurrentFile(uf), UNZ_OK) << "the CRC covers the data read since the last start";
	}
	EXPECT_GT(big.size(), (size_t)UNZ_BUFSIZE) << "the big member must take several fills";
}

TEST_F(ZipTest, ReopenedReaderHasItsOwnStream)
{
	Open();
	ASSERT_EQ(unzLocateFile(uf, "big.bin", 1), UNZ_OK);
	ASSERT_EQ(unzOpenCurrentFile(uf), UNZ_OK);
	char first[1000];
	ASSERT_EQ(unzReadCurrentFile(uf, first, sizeof(first)), 1000);

	unzFile copy = unzReOpen(pk3.c_str(), uf);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(unzIsCurrentFileOpen(copy), 0) << "the open member stays with the original";
	ASSERT_EQ(unzOpenCurrentFile(copy), UNZ_OK);
	EXPECT_EQ(ReadCurrent(copy, 40000), big);
	EXPECT_EQ(unzClose(copy), UNZ_OK);

	EXPECT_EQ(std::string(first, 1000) + ReadCurrent(uf, 33333), big);
	EXPECT_EQ(unzReOpen((root / "missing.pk3").c_str(), uf), nullptr);
}

// Another program may cut a pack short while the engine has it open: what
// is no longer there reads as an error, never as a crash.
TEST_F(ZipTest, APackCutShortWhileOpenFailsToRead)
{
	const struct {
		const char *member;
		bool cutAfterOpening;
	} cases[] = {{"big.bin", false}, {"big.bin", true}, {"deflated.bin", true}, {"Dir/Stored.bin", true}};
	for (const auto &c : cases) {
		Open();
		ASSERT_EQ(unzLocateFile(uf, c.member, 1), UNZ_OK) << c.member;
		if (c.cutAfterOpening) {
			ASSERT_EQ(unzOpenCurrentFile(uf), UNZ_OK) << c.member;
		}
		fs::resize_file(pk3, 0);
		if (!c.cutAfterOpening) {
			EXPECT_NE(unzOpenCurrentFile(uf), UNZ_OK) << c.member;
		} else {
			char buf[4096];
			EXPECT_LT(unzReadCurrentFile(uf, buf, sizeof(buf)), 0) << c.member;
		}
		unzClose(uf);
		uf = nullptr;
	}
}

TEST_F(ZipTest, ListingPrintsEveryMember)
{
	Open();
	captured.clear();
	do_list(pk3.c_str());
	const std::string head = " Length  Method   Size  Ratio   Date    Time   CRC-32     Name\n"
	                         " ------  ------   ----  -----   ----    ----   ------     ----\n"
	                         "    100  Stored     100 100%  05-17-24  12:30  ";
	EXPECT_EQ(captured.substr(0, head.size()), head);
	EXPECT_NE(captured.find("Dir/Stored.bin\n"), std::string::npos);
	EXPECT_NE(captured.find("Defl:N"), std::string::npos);
	EXPECT_NE(captured.find("  empty.txt\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Damaged archives. Each case of tests/fixtures/pk3.py breaks one thing; the
// engine must refuse what is broken with a message and never read outside
// the file (the suite runs under the address sanitizer).

namespace {

// Archive-wide damage: the pack is skipped at load.
const char *const archiveCases[] = {
    "truncated", "not_a_zip", "empty_file", "cd_offset_beyond", "cd_size_beyond", "entries_mismatch",
    "multi_disk", "archive_comment_beyond", "too_many_entries", "name_beyond_directory",
    "extra_beyond_directory", "entry_comment_beyond_directory", "local_offset_beyond", "central_signature",
    "data_beyond_directory", "size_beyond_deflate", "stored_sizes_differ",
};

// Damage in the member bad.txt: the pack loads and good.txt reads; bad.txt
// cannot be opened ("open") or its data is refused when read ("data").
const struct {
	const char *name;
	const char *fails;
} memberCases[] = {
    {"local_signature", "open"},     {"local_name_length", "open"}, {"local_extra_into_directory", "open"},
    {"local_sizes_differ", "open"},  {"encrypted", "open"},         {"unknown_method", "open"},
    {"crc_corrupted", "data"},       {"deflate_garbage", "data"},   {"deflate_cut", "data"},
};

}  // namespace

TEST_F(FilesTest, DamagedArchivesAreRefusedWithAMessage)
{
	for (const char *c : archiveCases) {
		WriteBroken(root / c / BASEGAME / "broken.pk3", c);
	}
	Flush();
	for (const char *c : archiveCases) {
		SCOPED_TRACE(c);
		const fs::path pk3 = root / c / BASEGAME / "broken.pk3";
		Cvar_Set("fs_basepath", (root / c).c_str());
		captured.clear();
		FS_Startup(BASEGAME);
		EXPECT_NE(captured.find("WARNING: " + pk3.string() + " is not a valid pk3 file, skipped\n"),
		          std::string::npos)
		    << captured;
		EXPECT_EQ(captured.find(".pk3 ("), std::string::npos) << "the pack must not be on the search path";
		EXPECT_EQ(Load("good.txt"), "<missing>");
		FS_Shutdown();

		// The reader itself: either the open fails or walking the directory does.
		unzFile z = unzOpen(pk3.c_str());
		if (z) {
			unz_global_info gi;
			ASSERT_EQ(unzGetGlobalInfo(z, &gi), UNZ_OK);
			int err = unzGoToFirstFile(z);
			for (unsigned int i = 1; err == UNZ_OK && i < gi.number_entry; i++) {
				err = unzGoToNextFile(z);
			}
			EXPECT_EQ(err, UNZ_BADZIPFILE);
			unzClose(z);
		}
	}
}

TEST_F(FilesTest, DamagedMembersAreRefusedWhenRead)
{
	std::string goodText;
	for (int i = 0; i < 20; i++) {
		goodText += "good data\n";
	}
	for (const auto &c : memberCases) {
		WriteBroken(root / c.name / BASEGAME / "broken.pk3", c.name);
	}
	Flush();
	for (const auto &c : memberCases) {
		SCOPED_TRACE(c.name);
		const fs::path pk3 = root / c.name / BASEGAME / "broken.pk3";
		Cvar_Set("fs_basepath", (root / c.name).c_str());
		FS_Startup(BASEGAME);
		captured.clear();
		EXPECT_EQ(Load("good.txt"), goodText);
		EXPECT_EQ(Load("bad.txt"), "<missing>");
		const std::string expected = !strcmp(c.fails, "open")
		                                 ? "WARNING: couldn't read bad.txt from " + pk3.string() + "\n"
		                                 : "WARNING: couldn't read bad.txt: the data is damaged\n";
		EXPECT_EQ(captured, expected);
		EXPECT_EQ(FS_LoadStack(), 0);

		// Streaming the member never returns more than it holds.
		fileHandle_t f;
		if (FS_FOpenFileRead("bad.txt", &f, qtrue, qtrue) >= 0) {
			char buf[8192];
			int total = 0;
			for (int n; (n = FS_Read(buf, sizeof(buf), f)) > 0;) {
				total += n;
			}
			EXPECT_LE(total, 4000);
			// A seek through data that does not inflate fails rather than
			// stopping short where it broke; going back still works.
			const bool inflates = !strcmp(c.name, "crc_corrupted");
			EXPECT_EQ(FS_Seek(f, 0, FS_SEEK_SET), 0);
			EXPECT_EQ(FS_Seek(f, 0, FS_SEEK_END) == 0, inflates);
			FS_FCloseFile(f);
		}
		FS_Shutdown();
	}
}

// Many writers give the local header an extra field of its own length; the
// data starts after the local one, whatever the directory says.
TEST_F(FilesTest, LocalExtraFieldOfAnotherLengthReads)
{
	const char *const cases[] = {"local_extra_longer", "local_extra_none"};
	for (const char *c : cases) {
		WriteBroken(root / c / BASEGAME / "odd.pk3", c);
	}
	Flush();
	const std::string small = GenBytes(3000, 3), large = GenBytes(70000, 4);
	for (const char *c : cases) {
		SCOPED_TRACE(c);
		Cvar_Set("fs_basepath", (root / c).c_str());
		FS_Startup(BASEGAME);
		// Twice each, in turns, so the reader's kept state serves both kinds.
		for (int pass = 0; pass < 2; pass++) {
			EXPECT_EQ(Load("odd.txt"), small);
			EXPECT_EQ(Load("odd.bin"), large);
		}
		FS_Shutdown();
	}
}
