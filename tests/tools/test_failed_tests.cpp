// The summary a failed run ends with (tools/failed_tests.py), read from a
// real ctest run whose tests fail in each way a test can: each failed test
// is named with how ctest saw it end and its last words; a passed one is
// not named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FailedTests, EachFailureSaysHowItEndedAndWhy)
{
	const fs::path project = vexltest::MakeTempDir("failedtests");
	ASSERT_FALSE(project.empty());
	vexltest::WriteText(project / "CMakeLists.txt",
	                    "cmake_minimum_required(VERSION 3.16)\n"
	                    "project(failing NONE)\n"
	                    "enable_testing()\n"
	                    "add_test(NAME passes COMMAND sh -c \"echo all well\")\n"
	                    "add_test(NAME fails COMMAND sh -c \"echo the values differ; exit 3\")\n"
	                    "add_test(NAME hangs COMMAND sh -c \"echo waiting for ever; exec sleep 60\")\n"
	                    "set_tests_properties(hangs PROPERTIES TIMEOUT 1)\n"
	                    "add_test(NAME crashes COMMAND sh -c \"echo going down; kill -SEGV $$\")\n");
	const std::string build = vexltest::ShellQuote((project / "build").string());
	ASSERT_EQ(vexltest::RunCommand(vexltest::ShellQuote(VEXL_CMAKE) + " -S " +
	                               vexltest::ShellQuote(project.string()) + " -B " + build + " >/dev/null 2>&1")
	              .status,
	          0);
	const std::string output = vexltest::ShellQuote((project / "ctest-output.txt").string());
	EXPECT_NE(vexltest::RunCommand(vexltest::ShellQuote(VEXL_CTEST) + " --test-dir " + build + " > " + output + " 2>&1")
	              .status,
	          0);
	const std::string tool = vexltest::ShellQuote(std::string(VEXL_SOURCE_DIR) + "/tools/failed_tests.py");
	const vexltest::CommandResult summary =
	    vexltest::RunCommand(vexltest::ShellQuote(VEXL_PYTHON) + " " + tool + " " + build + " " + output);
	EXPECT_EQ(summary.status, 0);
	const std::string &text = summary.output;
	const struct {
		const char *name, *ended, *said;
	} cases[] = {
	    {"fails", "Failed", "the values differ"},
	    {"hangs", "Timeout", "waiting for ever"},
	    {"crashes", "SEGFAULT", "going down"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const size_t at = text.find(std::string("--- ") + c.name + " (" + c.ended + "; Test time = ");
		ASSERT_NE(at, std::string::npos) << text;
		// Its own last words, before the next test's.
		EXPECT_LT(text.find(std::string("\n  ") + c.said + "\n", at), text.find("\n--- ", at)) << text;
	}
	EXPECT_EQ(text.find("--- passes"), std::string::npos) << text;
	fs::remove_all(project);
}

}  // namespace
