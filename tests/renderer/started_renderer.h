// A renderer started on the recording GL driver with a registration pass
// open, over a scratch game directory that the model writers fill.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/tr_model.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"
#include "world/tiki_local.h"

namespace vexltest {

class StartedRenderer : public testing::Test {
protected:
	RendererTestEnv env;
	const refexport_t *re = nullptr;
	glconfig_t config{};
	std::vector<std::string> jobs;

	void SetUp() override
	{
		UseRecordingGL();
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("developer", "1");
		TIKI_ResetForTest();
		const refimport_t imports = RendererImports();
		re = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(re, nullptr);
		re->BeginRegistration(&config);
	}
	void TearDown() override
	{
		StopPrintCapture();
		if (re) {
			re->Shutdown(1);
		}
		GLimp_SetVideoCalls(nullptr);
		TIKI_ResetForTest();
	}

	fs::path Game() const { return env.Root() / "base" / BASEGAME; }

	// Queues a file of md3.py: kind, game path, its field members (JSON
	// without the braces) and an optional damage case.
	void Write(const std::string &kind, const std::string &path, const std::string &fields,
	           const std::string &corrupt = "")
	{
		std::string job = "{\"kind\":\"" + kind + "\",\"out\":" + JsonString((Game() / path).string());
		if (!fields.empty()) {
			job += "," + fields;
		}
		if (!corrupt.empty()) {
			job += ",\"corrupt\":\"" + corrupt + "\"";
		}
		jobs.push_back(job + "}");
	}

	// Runs a writer's command line, which must succeed, and returns its output.
	static std::string Run(const std::string &cmd)
	{
		const CommandResult result = RunCommand(cmd);
		EXPECT_EQ(result.status, 0) << cmd;
		return result.output;
	}

	// Writes the queued files in one run of the writer.
	void Flush()
	{
		const fs::path file = env.Root() / "jobs.json";
		WriteText(file, JsonArray(jobs));
		jobs.clear();
		Run(FixtureWriter("md3.py") + " batch " + ShellQuote(file.string()));
	}

	// The damage cases md3.py knows for a kind of file.
	static std::vector<std::string> Cases(const std::string &kind)
	{
		std::vector<std::string> cases;
		std::string word;
		for (char c : Run(FixtureWriter("md3.py") + " cases " + kind)) {
			if (c == ' ' || c == '\n') {
				if (!word.empty()) {
					cases.push_back(word);
				}
				word.clear();
			} else {
				word += c;
			}
		}
		return cases;
	}

	// Writes the demo models of both writers into the game directory.
	void WriteDemo() const
	{
		Run(FixtureWriter("md3.py") + " demo " + ShellQuote(Game().string()));
		Run(FixtureWriter("tiki.py") + " demo " + ShellQuote(Game().string()));
	}
};

}  // namespace vexltest
