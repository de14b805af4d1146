#include "support_engine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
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

static std::string MakeHome()
{
	char tmpl[] = "/tmp/vexl2-e2e-XXXXXX";
	const char *dir = mkdtemp(tmpl);
	return dir ? dir : "";
}

EngineRun RunEngineAndSignal(const std::vector<std::string> &args, int sig, int timeoutSeconds)
{
	EngineRun run;
	run.home = MakeHome();
	std::string errPath = run.home + "/stderr.txt";
	pid_t pid = fork();
	if (pid == 0) {
		freopen("/dev/null", "r", stdin);
		freopen((run.home + "/stdout.txt").c_str(), "w", stdout);
		freopen(errPath.c_str(), "w", stderr);
		setenv("HOME", run.home.c_str(), 1);
		setenv("VEXL2_DATA", (std::string(VEXL_BINARY_DIR) + "/demo").c_str(), 1);
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		// Under the sanitizers these two signals would be taken by the
		// sanitizer runtime instead of the engine's own handler.
		std::string asan = "handle_sigbus=0:handle_sigfpe=0:";
		if (const char *old = getenv("ASAN_OPTIONS")) {
			asan += old;
		}
		setenv("ASAN_OPTIONS", asan.c_str(), 1);
		std::string binary = std::string(VEXL_BINARY_DIR) + "/vexl2";
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(binary.c_str()));
		for (const std::string &a : args) {
			argv.push_back(const_cast<char *>(a.c_str()));
		}
		argv.push_back(nullptr);
		execv(binary.c_str(), argv.data());
		_exit(127);
	}
	// Wait for the start-up banner so the engine's own handlers are in place.
	for (int waited = 0; waited < timeoutSeconds * 10; waited++) {
		if (ReadFileText(errPath).find("--- Common Initialization Complete ---") != std::string::npos) {
			break;
		}
		usleep(100000);
	}
	kill(pid, sig);
	int rc = 0;
	waitpid(pid, &rc, 0);
	run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
	run.out = ReadFileText(run.home + "/stdout.txt");
	run.err = ReadFileText(errPath);
	return run;
}

EngineRun RunEngine(const std::vector<std::string> &args, const std::string &input, int timeoutSeconds)
{
	EngineRun run;
	run.home = MakeHome();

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
