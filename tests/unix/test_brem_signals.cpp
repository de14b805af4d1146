// The porting library's crash handler, run in forked children.
#include "unix/brem_signals.h"

#include "unix/brem_paths.h"
#include "unix/brem_startup.h"

#include "tests/unix/support_brem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using bremtest::ScopedEnv;
using bremtest::TempDir;

namespace {

// Global because cleanup functions and exit handlers take no arguments. It is set before the fork,
// so the child sees it too.
std::string markerPath;

// Appends, so a handler that ran twice would leave its word twice and fail the comparison. The
// file is closed at once, as the child may end without flushing.
void writeMarker(const char *text)
{
	FILE *f = fopen(markerPath.c_str(), "ab");
	if (f) {
		fputs(text, f);
		fclose(f);
	}
}

class CrashHandler : public ::testing::Test {
protected:
	TempDir dir;
	std::string home = dir / "home";
	std::string tools = dir / "tools";
	std::string record = dir / "record.txt";
	std::string errors = dir / "stderr.txt";
	std::string prefs = home + "/.brem/vexl2";
	std::string trace = prefs + "/stack-trace.txt";
	ScopedEnv homeEnv{ "HOME", home.c_str() };
	ScopedEnv dataEnv{ "VEXL2_DATA", "/opt/vexl2" };
	// The tools folder alone, and empty unless a test puts the fake tool there, so no installed
	// support tool can start.
	ScopedEnv pathEnv{ "PATH", tools.c_str() };

	void SetUp() override
	{
		bremtest::makeDir(home);
		bremtest::makeDir(tools);
		markerPath = dir / "marker.txt";
		bremtest::startAsGame();
		// Drops the cleanup function an earlier test may have left.
		brem_signalcleanup(nullptr);
	}

	// Installs the handlers in a child, runs crash there; gives the exit status
	// (-1 when the child did not exit).
	int crashInChild(const std::function<void()> &crash)
	{
		int status = bremtest::runInChild([&] {
			FILE *f = fopen(errors.c_str(), "wb");
			dup2(fileno(f), STDERR_FILENO);
			// Installed after the fork, so the test process keeps its own signal handling.
			brem_initsignals();
			crash();
			_exit(100);  // the handler never returns
		});
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
};

// The trace file's head for a crash, up to the frames of the stack dump.
const char crashHead[] = "\nNight Orchard: VEXL2 1.02\nBuilt with glibc-2.1 on x86\nStack dump:\n{\n";

// The frames differ between machines, so just the head, the closing brace and the presence of
// something between them are checked.
void checkStackTrace(const std::string &text, const std::string &signalLine)
{
	// The signal's line belongs between the leading line break and the rest of crashHead, hence
	// the break put in front and the + 1.
	std::string head = "\n" + signalLine + (crashHead + 1);
	ASSERT_EQ(text.substr(0, head.size()), head);
	// Fatal, because the positions counted back from the end below need a text of this length.
	ASSERT_GE(text.size(), head.size() + 2);
	EXPECT_EQ(text.substr(text.size() - 2), "}\n");
	EXPECT_GT(text.size(), head.size() + 4) << "no frames in the dump";
}

TEST_F(CrashHandler, SegfaultWritesTraceAndStartsSupportTool)
{
	bremtest::writeFakeTool(tools, "brem_kordo", record, 42);
	// The status is that of the fake tool, which shows that the handler went on to start it.
	EXPECT_EQ(crashInChild([] { raise(SIGSEGV); }), 42);

	std::string text = bremtest::readFile(trace);
	checkStackTrace(text, "BUG! (Segmentation Fault)  Going down hard...\n");
	// Everything in the file went to standard error as well.
	EXPECT_EQ(bremtest::readFile(errors).substr(0, text.size()), text);

	EXPECT_EQ(bremtest::readLines(record),
	          (std::vector<std::string>{ "--product_name", "vexl2", "--product_version", "1.02", "--product_desc",
	                                     "Night Orchard: VEXL2 1.02", "--product_path", "/opt/vexl2",
	                                     "--product_prefs", prefs, "--product_cdrom", "", "--stack_trace", trace }));
}

// No tool is present, so starting it fails after the trace and the cleanup are done, and the
// process ends with 255.
TEST_F(CrashHandler, AbortRunsCleanupThenFailsWithoutSupportTool)
{
	brem_signalcleanup([] { writeMarker("cleanup"); });
	EXPECT_EQ(crashInChild([] { abort(); }), 255);
	checkStackTrace(bremtest::readFile(trace), "BUG!  Exception triggered, cleaning up.\n");
	EXPECT_EQ(bremtest::readFile(markerPath), "cleanup");
	std::string err = bremtest::readFile(errors);
	const std::string last = "Unable to execute brem_kordo - exiting\n";
	ASSERT_GE(err.size(), last.size());
	EXPECT_EQ(err.substr(err.size() - last.size()), last);
}

// These two signals are requests to leave, not crashes: no stack dump and no support tool, but
// exit handlers run and the signal's number is the exit status.
TEST_F(CrashHandler, HangupAndQuitLeaveThroughExitHandlers)
{
	bremtest::writeFakeTool(tools, "brem_kordo", record, 42);
	const struct {
		int sig;
		const char *line;
	} cases[] = {
		{ SIGHUP, "Hangup signal caught, cleaning up.\n" },
		{ SIGQUIT, "Interrupt signal caught, cleaning up.\n" },
	};
	for (const auto &c : cases) {
		// The marker is appended to, so the previous row's word has to go first.
		remove(markerPath.c_str());
		int sig = c.sig;
		EXPECT_EQ(crashInChild([sig] {
			atexit([] { writeMarker("atexit"); });
			raise(sig);
		}),
		          sig);
		// Compared whole: the trace file starts afresh for each run, so the second row must not
		// find the first row's line.
		EXPECT_EQ(bremtest::readFile(trace), std::string("\n") + c.line);
		EXPECT_EQ(bremtest::readFile(markerPath), "atexit") << c.line;
		EXPECT_FALSE(bremtest::fileExists(record)) << "support tool started for " << c.line;
	}
}

// The cleanup function itself raises a signal here. The process must then end with the second
// signal's number and without exit handlers, so a failing cleanup cannot start over.
TEST_F(CrashHandler, SignalDuringCleanupExitsAtOnce)
{
	const struct {
		int second;
		const char *line;
	} cases[] = {
		{ SIGQUIT, "Caught signal in cleanup -- aborting\n" },
		{ SIGHUP, "Caught signal in cleanup -- aborting\n" },  // the same signal again
		{ SIGABRT, "Failed assertion in cleanup -- aborting\n" },
		{ SIGSEGV, "" },
	};
	for (const auto &c : cases) {
		remove(markerPath.c_str());
		// Static, so that the lambda below can read it without a capture; it is set before the
		// child is forked.
		static int second;
		second = c.second;
		brem_signalcleanup([] { raise(second); });
		EXPECT_EQ(crashInChild([] {
			atexit([] { writeMarker("atexit"); });
			raise(SIGHUP);
		}),
		          c.second);
		std::string err = bremtest::readFile(errors);
		std::string expected = std::string("\nHangup signal caught, cleaning up.\n") + c.line;
		EXPECT_EQ(err, expected);
		EXPECT_FALSE(bremtest::fileExists(markerPath)) << "exit handlers ran";
	}
}

TEST_F(CrashHandler, UnknownSignalIsNamedByNumber)
{
	// Calls the handler as a plain function, so SIGUSR1 need not be among the signals it is
	// installed for.
	EXPECT_EQ(crashInChild([] { brem_signalhandler(SIGUSR1); }), SIGUSR1);
	EXPECT_EQ(bremtest::readFile(trace), "\nUnknown signal (" + std::to_string(SIGUSR1) + ") caught, cleaning up.\n");
}

} // namespace
