/*
 * Exercises error raising and the per-frame and console services of the common code through what
 * they print, return or write. The error tests catch the thrown comError_t in process and run the
 * exiting cases as gtest death tests, in a child process. The rest share the ComServices fixture:
 * SetUp registers the cvars, the tests steer the code by setting cvars by name, and TearDown puts
 * the defaults back so that no test inherits another's values.
 */
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "files_fixture.h"

static std::string captured;
static void Capture(const char *text) { captured += text; }

TEST(ComError, DropPrintsBannerAndThrows)
{
	captured.clear();
	Com_SetPrintHook(Capture);
	try {
		Com_Error(ERR_DROP, "bad %s", "thing");
		FAIL() << "Com_Error returned";
	} catch (const comError_t &e) {
		EXPECT_EQ(e.level, ERR_DROP);
	}
	Com_SetPrintHook(nullptr);
	EXPECT_EQ(captured, "********************\nERROR: bad thing\n********************\n");
	EXPECT_STREQ(com_errorMessage, "bad thing");
}

TEST(ComError, FatalExitsThroughSysError)
{
	EXPECT_EXIT(Com_Error(ERR_FATAL, "gone"), testing::ExitedWithCode(1), "Error: gone");
}

// Raises its own error while an earlier one unwinds the stack past it.
struct RaisesWhileUnwinding {
	~RaisesWhileUnwinding() noexcept(false)
	{
		// Acts only with an exception in flight, so leaving a scope normally raises nothing.
		if (std::uncaught_exceptions()) {
			Com_Error(ERR_DROP, "second");
		}
	}
};

TEST(ComError, ErrorDuringUnwindIsRecursive)
{
	// Throwing "first" unwinds guard, whose destructor calls Com_Error again before the handler is
	// reached. That second call has to end the process.
	auto raise = [] {
		try {
			RaisesWhileUnwinding guard;
			Com_Error(ERR_DROP, "first");
		} catch (const comError_t &) {
		}
	};
	EXPECT_EXIT(raise(), testing::ExitedWithCode(1), "ERROR: second\n(.|\n)*Error: recursive error after: first\n");
}

// ---------------------------------------------------------------------------
// Frame timing, save names, the remote-console redirect, the configuration

namespace fs = std::filesystem;
using files_test::ReadText;
using files_test::WriteText;

// One element per flush, so a test sees where the text was cut and not just the joined result.
static std::vector<std::string> flushed;
static void RecordFlush(char *buffer) { flushed.push_back(buffer); }

class ComServices : public files_test::FilesTest {
protected:
	void SetUp() override
	{
		FilesTest::SetUp();
		com_fixedtime = Cvar_Get("fixedtime", "0", 0);
		com_timescale = Cvar_Get("timescale", "1", 0);
		com_dedicated = Cvar_Get("dedicated", "0", 0);
		com_sv_running = Cvar_Get("sv_running", "0", 0);
		com_maxfps = Cvar_Get("com_maxfps", "85", 0);
		com_timedemo = Cvar_Get("timedemo", "0", 0);
	}

	void TearDown() override
	{
		// Each name here must be registered in SetUp, since its reset string is read straight from
		// the lookup.
		for (const char *name : {"fixedtime", "timescale", "dedicated", "sv_running", "com_maxfps", "timedemo"}) {
			Cvar_Set(name, Cvar_FindVar(name)->resetString);
		}
		com_dedicated = nullptr;
		FilesTest::TearDown();
	}
};

TEST_F(ComServices, FrameTimeScaleAndClamps)
{
	struct Case {
		const char *fixedtime, *timescale, *dedicated, *running;
		int in, out;
		const char *printed;
	};
	// Scaling truncates but does not reach 0: 15 * 0.5 gives 7, and 1 * 0.5 gives 1. A nonzero
	// fixedtime replaces both input and scale. The cap is 200 with a local server running and 5000
	// with none; the running dedicated server is not capped in these rows, only warned about at
	// 600 and not at 500.
	const Case cases[] = {
	    {"0", "0.5", "0", "0", 15, 7, ""},
	    {"0", "0.5", "0", "0", 1, 1, ""},
	    {"0", "0", "0", "0", 15, 15, ""},
	    {"20", "0.5", "0", "0", 3, 20, ""},
	    {"0", "1", "0", "1", 300, 200, ""},
	    {"0", "1", "0", "0", 6000, 5000, ""},
	    {"0", "1", "1", "1", 500, 500, ""},
	    {"0", "1", "1", "1", 600, 600, "Hitch warning: 600 msec frame time\n"},
	    {"0", "1", "1", "0", 9000, 5000, "Hitch warning: 9000 msec frame time\n"},
	    // Refused and put back to 1.
	    {"0", "nan", "0", "0", 15, 15, "timescale nan refused\n"},
	    {"0", "inf", "0", "0", 15, 15, "timescale inf refused\n"},
	    {"0", "1e30", "0", "0", 15, 15, "timescale 1e30 refused\n"},
	    {"0", "-1e30", "0", "0", 15, 15, "timescale -1e30 refused\n"},
	    {"0", "-5", "0", "0", 15, 15, "timescale -5 refused\n"},
	    {"0", "-0.5", "1", "1", 40, 40, "timescale -0.5 refused\n"},
	};
	for (const Case &c : cases) {
		Cvar_Set("fixedtime", c.fixedtime);
		Cvar_Set("timescale", c.timescale);
		Cvar_Set("dedicated", c.dedicated);
		Cvar_Set("sv_running", c.running);
		files_test::captured.clear();
		EXPECT_EQ(Com_ModifyMsec(c.in), c.out) << c.in << " at " << c.timescale;
		EXPECT_EQ(files_test::captured, c.printed);
		if (c.printed[0] == 't') {
			EXPECT_STREQ(Cvar_VariableString("timescale"), "1");
		}
	}
}

TEST_F(ComServices, MinimumFrameTime)
{
	struct Case {
		const char *maxfps, *timedemo, *dedicated;
		int msec;
	};
	// 1000 / 85 truncates to 11. An unlimited rate, a timedemo and a dedicated server all get the
	// floor of 1.
	const Case cases[] = {
	    {"85", "0", "0", 11}, {"0", "0", "0", 1}, {"85", "1", "0", 1}, {"85", "0", "1", 1}, {"1000", "0", "0", 1},
	};
	for (const Case &c : cases) {
		Cvar_Set("com_maxfps", c.maxfps);
		Cvar_Set("timedemo", c.timedemo);
		Cvar_Set("dedicated", c.dedicated);
		EXPECT_EQ(Com_MinimumFrameMsec(), c.msec) << c.maxfps << " " << c.timedemo << " " << c.dedicated;
	}
}

TEST_F(ComServices, SaveNamesTakeTheConfigNameBeforeItsFirstDot)
{
	Cvar_Set("config", "my.game.cfg");
	EXPECT_STREQ(Com_GetArchiveFileName("quick", "ssv"), "save/my_quick.ssv");
	Cvar_Set("config", "plain");
	EXPECT_STREQ(Com_GetArchiveFileName("*", "sav"), "save/plain_*.sav");
}

TEST_F(ComServices, RedirectFlushesWholeMessagesAndSplitsLongOnes)
{
	struct Case {
		int size;
		std::vector<std::string> prints;
		std::vector<std::string> flushes;
	};
	// A size of 8 holds seven characters and the terminator. "defgh" does not fit behind "abc", so
	// "abc" goes out first; the thirteen characters are then cut into seven and six. Size 1 leaves
	// no room for text, so nothing is flushed.
	const Case cases[] = {
	    {8, {"abc", "defgh", "0123456789abc"}, {"abc", "defgh", "0123456", "789abc"}},
	    {2, {"xyz"}, {"x", "y", "z"}},
	    {1, {"refused"}, {}},
	};
	for (const Case &c : cases) {
		char buffer[16];
		flushed.clear();
		Com_BeginRedirect(buffer, c.size, RecordFlush);
		for (const std::string &p : c.prints) {
			Com_Printf("%s", p.c_str());
		}
		Com_EndRedirect();
		EXPECT_EQ(flushed, c.flushes) << c.size;
	}
}

TEST_F(ComServices, ConfigurationWriterKeepsTheOldFileWhenAWriteFails)
{
	Start();
	WriteText(out / BASEGAME / "kept.cfg", "old\n");
	fs::create_directories(out / BASEGAME / "kept.cfg.tmp");  // the write cannot open its file
	Com_WriteConfigToFile("kept.cfg");
	EXPECT_NE(files_test::captured.find("Couldn't write kept.cfg.\n"), std::string::npos) << files_test::captured;
	EXPECT_EQ(ReadText(out / BASEGAME / "kept.cfg"), "old\n");

	fs::remove(out / BASEGAME / "kept.cfg.tmp");
	Com_WriteConfigToFile("kept.cfg");
	// rfind with position 0 can match only at the start, so this tests the prefix.
	EXPECT_EQ(ReadText(out / BASEGAME / "kept.cfg").rfind("// generated by ostra, do not modify\n", 0), 0u);
}
