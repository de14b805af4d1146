#include "support_engine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

std::string ReadFileText(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

static std::string Quote(const std::string &s)
{
	std::string q = "'";
	for (char c : s) {
		if (c == '\'') {
			q += "'\\''";
		} else {
			q += c;
		}
	}
	return q + "'";
}

EngineRun RunEngine(const std::vector<std::string> &args, const std::string &input, int timeoutSeconds)
{
	EngineRun run;
	char tmpl[] = "/tmp/vexl2-e2e-XXXXXX";
	const char *dir = mkdtemp(tmpl);
	if (!dir) {
		return run;
	}
	run.home = dir;

	// A small feeder writes one line at a time so that commands arrive in
	// separate frames, the way a person types them.
	std::string feeder = "(";
	std::istringstream lines(input);
	std::string line;
	while (std::getline(lines, line)) {
		feeder += "sleep 0.3; printf '%s\\n' " + Quote(line) + "; ";
	}
	feeder += "true)";

	std::string cmd = "cd " + Quote(run.home) + " && " + feeder + " | HOME=" + Quote(run.home) +
	                  " VEXL2_DATA=" + Quote(std::string(VEXL_BINARY_DIR) + "/demo") +
	                  " SDL_VIDEODRIVER=dummy timeout -k 5 " + std::to_string(timeoutSeconds) + " " +
	                  Quote(std::string(VEXL_BINARY_DIR) + "/vexl2");
	for (const std::string &a : args) {
		cmd += " " + Quote(a);
	}
	cmd += " > " + Quote(run.home + "/stdout.txt") + " 2> " + Quote(run.home + "/stderr.txt");
	int rc = std::system(("bash -c " + Quote(cmd + "; exit ${PIPESTATUS[1]}")).c_str());
	run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
	run.out = ReadFileText(run.home + "/stdout.txt");
	run.err = ReadFileText(run.home + "/stderr.txt");
	return run;
}
