// The porting library's command-line options, usage text and tool hand-over.
#include "unix/brem_options.h"

#include "unix/brem_config.h"
#include "unix/brem_paths.h"
#include "unix/brem_startup.h"

#include "tests/unix/support_brem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using bremtest::ScopedEnv;
using bremtest::TempDir;

namespace {

// Arguments as the parser gets them: writable, null-terminated, owned here.
struct Argv {
	// Owns the characters that the pointers refer to. It must not grow after construction: moving
	// a short string moves its characters and would leave a pointer behind.
	std::vector<std::string> words;
	std::vector<char *> pointers;

	explicit Argv(std::vector<std::string> args) : words(std::move(args))
	{
		for (std::string &w : words) {
			pointers.push_back(w.data());
		}
		// The closing null is not counted by argc(): for vexl2 -h that is 2, while three pointers
		// are stored.
		pointers.push_back(nullptr);
	}
	int argc() const { return static_cast<int>(words.size()); }
	char **argv() { return pointers.data(); }
};

// Stops at the closing null. A null array gives an empty list, so no array and an empty array
// compare alike.
std::vector<std::string> toStrings(char **args)
{
	std::vector<std::string> out;
	for (; args && *args; args++) {
		out.push_back(*args);
	}
	return out;
}

// Temporary home and data folders, the game's identity and an empty store.
class Options : public ::testing::Test {
protected:
	// Has to stay the first member, since the paths below are built from it and the environment
	// from those paths, in order of declaration.
	TempDir dir;
	std::string home = dir / "home";
	std::string data = dir / "data";
	std::string tools = dir / "tools";
	std::string record = dir / "record.txt";
	ScopedEnv homeEnv{ "HOME", home.c_str() };
	ScopedEnv dataEnv{ "VEXL2_DATA", data.c_str() };

	// The identity comes first, as the version and tool tests print it. Emptying the store keeps
	// options parsed by an earlier test out of the checks for absent ones.
	void SetUp() override
	{
		bremtest::makeDir(home);
		bremtest::makeDir(data);
		bremtest::makeDir(tools);
		bremtest::startAsGame();
		brem_initconfig();
		brem_register_stdoptions();
	}

	// Death-test children re-run the fixture in a folder of their own, so what
	// they print goes to standard error, where the parent can match it. The
	// parser ends them with exit() or _exit(), past the fixture's clean-up:
	// the child removes its folder first (no option parsed here reads it).
	void parseToStderr(std::vector<std::string> args)
	{
		dir.remove();
		dup2(STDERR_FILENO, STDOUT_FILENO);
		// Without buffering, text reaches the pipe at once; _exit() would drop what still sits in
		// a stdio buffer.
		setvbuf(stdout, nullptr, _IONBF, 0);
		Argv a(std::move(args));
		// The last argument is extra usage text, which the parser prints behind the list of
		// options; stdUsage ends with the same words.
		brem_parseargs(a.argc(), a.argv(), "\nextra usage\n");
	}

	// Forked children share the fixture's folder; gives the exit status.
	int parseInChild(std::vector<std::string> args)
	{
		std::string out = dir / "child-output.txt";
		int status = bremtest::runInChild([&] {
			FILE *f = fopen(out.c_str(), "wb");
			dup2(fileno(f), STDOUT_FILENO);
			dup2(fileno(f), STDERR_FILENO);
			Argv a(args);
			brem_parseargs(a.argc(), a.argv(), nullptr);
		});
		// A child ended by a signal has no exit status and gives -1, which none of the tests
		// expects.
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// The words both tools get first, as pairs of option and value. Without a CD-ROM path the last
	// value is an empty word and is not left out.
	std::vector<std::string> productArgs(const char *cdrom)
	{
		return { "--product_name",  "vexl2",         "--product_version", "1.02",
		         "--product_desc",  "Night Orchard: VEXL2 1.02",
		         "--product_path",  data,            "--product_prefs",   home + "/.brem/vexl2",
		         "--product_cdrom", cdrom };
	}
};

// Compared blank for blank, so a change to a standard option's name, letter or description must be
// made here too.
const char stdUsage[] = "Usage: vexl2 [options]\n"
                        "     [-h | --help]           Display this help message\n"
                        "     [-v | --version]        Display the game version\n"
                        "     [-f | --fullscreen]     Run the game fullscreen\n"
                        "     [-w | --windowed]       Run the game in a window\n"
                        "     [-s | --nosound]        Do not access the soundcard\n"
                        "     [-c | --nocdrom]        Do not access the CD-ROM\n"
                        "     [-u | --update]         Run the Brem auto-update tool\n"
                        "     [-q | --kordo]          Run the Brem Kordo support tool\n"
                        "\nextra usage\n"
                        "\n";

// The usage text is full of brackets and bars, which a regular expression would read as sets and
// choices. With this, [-h becomes \[-h and matches itself.
std::string escapeRegex(const std::string &text)
{
	std::string out;
	for (char c : text) {
		if (strchr("\\^$.|?*+()[]{}", c)) {
			out += '\\';
		}
		out += c;
	}
	return out;
}

TEST_F(Options, HelpAndUnknownOptionsPrintUsage)
{
	// The porting company's header, an empty line, then the usage proper;
	// only asked-for help ends with success.
	std::string usage = "\n\n" + escapeRegex(stdUsage) + "$";
	const struct {
		const char *option;
		int status;
	} cases[] = { { "-h", 0 }, { "--help", 0 }, { "--bogus", 1 }, { "-x", 1 } };
	for (const auto &c : cases) {
		// The pattern is tied to the end of the output but not to its start, so the header before
		// the empty line may say anything.
		EXPECT_EXIT(parseToStderr({ "vexl2", c.option }), ::testing::ExitedWithCode(c.status), usage) << c.option;
	}
}

TEST_F(Options, VersionPrintsDescriptionAndExitsZero)
{
	// One dash before a long name is enough. Here the pattern is tied at both ends, so no header
	// or other line may be printed.
	EXPECT_EXIT(parseToStderr({ "vexl2", "-version" }), ::testing::ExitedWithCode(0),
	            "^Night Orchard: VEXL2 1\\.02\nBuilt with glibc-2\\.1 on x86\n$");
}

TEST_F(Options, UpdateToolGetsProductAndStartArguments)
{
	bremtest::writeFakeTool(tools, "brem_update", record, 7);
	// PATH holds this folder alone, so no installed tool of the same name can be started in place
	// of the fake one.
	ScopedEnv path("PATH", tools.c_str());
	brem_setcdrompath("/mnt/cd");
	// Both spellings of the update option are taken out, wherever they stand; the program's name
	// and the other words follow behind the double dash. The status 7 is that of the fake tool.
	EXPECT_EQ(parseInChild({ "/usr/games/vexl2", "-u", "+map", "x", "--update" }), 7);
	// The path is state of the whole process, so it is cleared for the tests that follow.
	brem_setcdrompath(nullptr);
	std::vector<std::string> expected = productArgs("/mnt/cd");
	for (const char *word : { "--", "/usr/games/vexl2", "+map", "x" }) {
		expected.push_back(word);
	}
	EXPECT_EQ(bremtest::readLines(record), expected);
}

TEST_F(Options, SupportToolGetsProductArguments)
{
	bremtest::writeFakeTool(tools, "brem_kordo", record, 9);
	ScopedEnv path("PATH", tools.c_str());
	// Unlike the update tool, this one gets neither a double dash nor the start words: +map and x
	// must not turn up in the record.
	EXPECT_EQ(parseInChild({ "vexl2", "--kordo", "+map", "x" }), 9);
	EXPECT_EQ(bremtest::readLines(record), productArgs(""));
}

TEST_F(Options, MissingToolsEndTheProcess)
{
	// Nothing was put into the tools folder, so the search along PATH finds no tool to start.
	ScopedEnv path("PATH", tools.c_str());
	EXPECT_EXIT(parseToStderr({ "vexl2", "-u" }), ::testing::ExitedWithCode(255),
	            "^Unable to execute brem_update - exiting\n$");
	EXPECT_EXIT(parseToStderr({ "vexl2", "-q" }), ::testing::ExitedWithCode(255),
	            "^Unable to execute brem_kordo - exiting\n$");
}

// A command line without the program's name, which the test puts in front, and what must hold
// after parsing it.
struct ParseCase {
	const char *name;
	std::vector<std::string> args;
	std::vector<std::pair<std::string, std::string>> stored;  // value "<null>" for a null value
	std::vector<std::string> absent;
	std::vector<std::string> remaining;
	std::string err;
};

class OptionParse : public Options, public ::testing::WithParamInterface<ParseCase> {
protected:
	void SetUp() override
	{
		// The standard options have to be in the table before the extra ones, as the rows use both
		// kinds.
		Options::SetUp();
		// The table lives for the whole process: register the extra options once.
		static bool registered = false;
		if (!registered) {
			brem_registeroption_as("name", 'n', "Player name", BREM_ARG_REQUIRED);
			brem_registeroption_as("level", 'l', nullptr, BREM_ARG_OPTIONAL);
			// Letter 0 means there is no short form, so the message for a missing argument names
			// --tag, where the option above is named -n.
			brem_registeroption_as("tag", 0, "No letter", BREM_ARG_REQUIRED);
			registered = true;
		}
	}
};

TEST_P(OptionParse, FillsTheStore)
{
	const ParseCase &c = GetParam();
	std::vector<std::string> args{ "vexl2" };
	args.insert(args.end(), c.args.begin(), c.args.end());
	Argv a(args);
	char **rest = nullptr;
	std::string err = bremtest::captureFd(2, [&] { rest = brem_parseargs(a.argc(), a.argv(), nullptr); });
	EXPECT_EQ(err, c.err);
	EXPECT_EQ(toStrings(rest), c.remaining);
	// The parser keeps its result, and brem_getarguments must hand out the same array, not a copy.
	EXPECT_EQ(rest, brem_getarguments());
	for (const auto &[key, value] : c.stored) {
		const char *got = nullptr;
		// The return value tells whether the option was stored, which is separate from its value:
		// --level without an argument gives 1 and a null string.
		ASSERT_EQ(brem_getconfig_optstr(key.c_str(), &got), 1) << key;
		EXPECT_EQ(got ? std::string(got) : "<null>", value) << key;
	}
	for (const std::string &key : c.absent) {
		EXPECT_EQ(brem_getconfig_optstr(key.c_str(), nullptr), 0) << key;
	}
}

// Fullscreen and windowed shut each other out: the later one is stored and the earlier one
// removed. Options are found behind plain words too, and the words keep their order, but a double
// dash ends the search, so -nosound stays a word. A long name may be cut short, as with --nocd.
const ParseCase parseCases[] = {
	{ "FullscreenThenWindowed", { "-fullscreen", "-windowed" }, { { "windowed", "1" } }, { "fullscreen" }, {}, "" },
	{ "WindowedThenFullscreen", { "--windowed", "-f" }, { { "fullscreen", "1" } }, { "windowed" }, {}, "" },
	{ "OptionsMoveAheadOfWords",
	  { "+set", "fs_game", "x", "-nosound" },
	  { { "nosound", "1" } },
	  {},
	  { "+set", "fs_game", "x" },
	  "" },
	{ "ShortWithArgument", { "-n", "bob", "map" }, { { "name", "bob" } }, {}, { "map" }, "" },
	{ "LongWithEquals", { "--name=alice" }, { { "name", "alice" } }, {}, {}, "" },
	{ "SingleDashLong", { "-name", "carol" }, { { "name", "carol" } }, {}, {}, "" },
	{ "AbbreviatedLong", { "--nocd" }, { { "nocdrom", "1" } }, {}, {}, "" },
	{ "RequiredMissing", { "-s", "-n" }, { { "nosound", "1" } }, { "name" }, {},
	  "ERROR: Missing argument for option -n\n" },
	{ "RequiredMissingWithoutLetter", { "--tag" }, {}, { "tag" }, {}, "ERROR: Missing argument for option --tag\n" },
	{ "WithoutLetterTakesArgument", { "--tag", "red" }, { { "tag", "red" } }, {}, {}, "" },
	{ "OptionalMissingStoredWithoutValue", { "--level" }, { { "level", "<null>" } }, {}, {}, "" },
	{ "OptionalGiven", { "-l", "3" }, { { "level", "3" } }, {}, {}, "" },
	{ "DoubleDashEndsOptions", { "--", "-nosound" }, {}, { "nosound" }, { "-nosound" }, "" },
};

INSTANTIATE_TEST_SUITE_P(Argv, OptionParse, ::testing::ValuesIn(parseCases),
                         [](const ::testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

// Fills the table to its limit and parses with the last option; exits 0 when all held.
void fillTableAndParse()
{
	// The standard options take the first eight places, so the loop goes on from 8 and, with a
	// limit of 255, names its last option opt254.
	brem_register_stdoptions();
	for (int i = 8; i < BREM_MAX_OPTIONS; i++) {
		if (!brem_registeroption_as(("opt" + std::to_string(i)).c_str(), 0, nullptr, BREM_ARG_NONE)) {
			// The status tells the failed step: 1 for a place refused too early, 2 for an option
			// accepted beyond the limit, 3 for one that was not stored.
			_exit(1);
		}
	}
	// A full table must refuse a long name as well as a lone letter.
	if (brem_registeroption_as("onetoomany", 0, nullptr, BREM_ARG_NONE) ||
	    brem_registeroption_as(nullptr, 'z', nullptr, BREM_ARG_NONE)) {
		_exit(2);
	}
	brem_initconfig();
	// Uses the last place and one of the first eight in the same run.
	Argv a({ "vexl2", "--opt254", "-w" });
	brem_parseargs(a.argc(), a.argv(), nullptr);
	_exit(brem_getconfig_bool("opt254") && brem_getconfig_bool("windowed") ? 0 : 3);
}

// The filling happens in the child, so the full table does not reach other tests in this process.
TEST(OptionTable, HoldsAtMost255Options)
{
	// A death-test child starts with an empty table, whatever ran before in this process.
	EXPECT_EXIT(fillTableAndParse(), ::testing::ExitedWithCode(0), "");
}

} // namespace
