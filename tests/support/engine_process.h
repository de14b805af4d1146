// The real engine binary as a child process of a test: a fresh HOME that is
// also its working folder, its console input on a pipe, and what it prints
// in files of that HOME.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vexltest {

// What to start, and how.
struct EngineLaunch {
	std::string binary = std::string(VEXL_BINARY_DIR) + "/vexl2";
	std::string dataDir = std::string(VEXL_BINARY_DIR) + "/demo";  // VEXL2_DATA
	std::vector<std::string> args;
	// Standard output and error both into "out.txt", in the order written;
	// otherwise into "stdout.txt" and "stderr.txt".
	bool oneLog = false;
	// Under the sanitizers SIGBUS and SIGFPE would be taken by the sanitizer
	// runtime instead of the engine's own handler.
	bool engineTakesFaultSignals = false;
	// Files written below the HOME before the start (path, text).
	std::vector<std::pair<std::string, std::string>> files;
	// Environment changes made after the defaults above: an empty value
	// unsets the variable, a leading "~" stands for the HOME.
	std::vector<std::pair<std::string, std::string>> env;
	// SDL's video driver; a test on an X server asks for "x11".
	std::string videoDriver = "dummy";
	// An engine with a window leaves the pointer ungrabbed unless the test
	// runs it on an X server of its own and asks for the grab.
	bool keepPointerFree = true;
};

// The line that ends the spawn of a map. It is matched whole: the longer
// rule that closes the sound start-up, printed before the map is loaded,
// ends in the same dashes.
inline constexpr char kMapSpawned[] = "\n-----------------------------------\n";

// The UDP port an engine listens on, from what it printed: it tries the
// ports from net_port on until one is free, so the port asked for may have
// been taken in the meantime. The last socket it opened without a bind
// error counts; -1 when none is open (yet).
inline int BoundUdpPort(const std::string &console)
{
	const std::string opening = "Opening IP socket: ";
	int port = -1;
	for (size_t at = console.find(opening); at != std::string::npos; at = console.find(opening, at + 1)) {
		const size_t end = console.find('\n', at);
		const size_t colon = console.rfind(':', end);
		// Until the next line is out it is not known whether the bind failed.
		if (end == std::string::npos || end + 1 >= console.size() || colon < at + opening.size()) {
			break;
		}
		if (console.compare(end + 1, 22, "ERROR: UDP_OpenSocket:") != 0) {
			port = atoi(console.c_str() + colon + 1);
		}
	}
	return port;
}

// A UDP port on the loopback that nothing holds at the moment of asking.
inline int FreeLoopbackUdpPort()
{
	const int s = socket(AF_INET, SOCK_DGRAM, 0);
	if (s < 0) {
		return 0;
	}
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	int port = 0;
	if (bind(s, (sockaddr *)&addr, sizeof(addr)) == 0 && getsockname(s, (sockaddr *)&addr, &len) == 0) {
		port = ntohs(addr.sin_port);
	}
	close(s);
	return port;
}

class EngineProcess {
public:
	EngineProcess() = default;
	EngineProcess(const EngineProcess &) = delete;
	EngineProcess &operator=(const EngineProcess &) = delete;

	// Kills a child still running and removes the HOME unless it was kept.
	~EngineProcess()
	{
		if (Running()) {
			Kill();
		}
		CloseInput();
		if (!home.empty() && removeHome) {
			std::error_code ec;
			fs::remove_all(home, ec);
		}
	}

	// Starts the engine in a new HOME /tmp/vexl_<what>_XXXXXX; false when
	// the HOME, the pipe or the process could not be made.
	bool Start(const EngineLaunch &launch, const std::string &what)
	{
		home = MakeTempDir(what).string();
		int fds[2];
		if (home.empty() || pipe(fds) != 0) {
			return false;
		}
		for (const auto &[path, text] : launch.files) {
			WriteText(fs::path(home) / path, text);
		}
		signal(SIGPIPE, SIG_IGN);  // a console line to an engine that has gone
		pid = fork();
		if (pid == 0) {
			RunChild(launch, fds);
		}
		close(fds[0]);
		if (pid < 0) {
			close(fds[1]);
			return false;
		}
		input = fds[1];
		return true;
	}

	// Writes the text to the console input as it is.
	bool Type(const std::string &text) const
	{
		return input >= 0 && write(input, text.data(), text.size()) == (ssize_t)text.size();
	}

	// The engine reads the end of its input.
	void CloseInput()
	{
		if (input >= 0) {
			close(input);
			input = -1;
		}
	}

	bool Running()
	{
		if (pid <= 0 || status >= 0) {
			return false;
		}
		int rc = 0;
		if (waitpid(pid, &rc, WNOHANG) == pid) {
			status = StatusOf(rc);
			return false;
		}
		return true;
	}

	// Waits for the exit up to `timeoutMs` (no limit when negative); false
	// when it still runs.
	bool Wait(long timeoutMs)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		while (Running()) {
			if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= end) {
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return true;
	}

	void Signal(int sig) const
	{
		if (pid > 0 && status < 0) {
			kill(pid, sig);
		}
	}

	// Ends the process for certain and collects its status.
	void Kill()
	{
		if (pid <= 0 || status >= 0) {
			return;
		}
		kill(pid, SIGKILL);
		int rc = 0;
		waitpid(pid, &rc, 0);
		status = StatusOf(rc);
	}

	// A file the engine printed into ("out.txt", "stdout.txt", "stderr.txt").
	std::string Log(const std::string &name) const { return ReadText(home + "/" + name); }

	pid_t Pid() const { return pid; }
	// The exit status, or 128 + the signal that ended it; -1 while it runs.
	int Status() const { return status; }
	const std::string &Home() const { return home; }
	// The HOME outlives this object, for the caller to look into.
	void KeepHome() { removeHome = false; }

private:
	pid_t pid = -1;
	int input = -1;
	int status = -1;
	std::string home;
	bool removeHome = true;

	static int StatusOf(int rc) { return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc); }

	[[noreturn]] void RunChild(const EngineLaunch &launch, const int fds[2]) const
	{
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		dup2(fds[0], 0);
		close(fds[0]);
		close(fds[1]);
		auto create = [this](const char *name) {
			return open((home + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		};
		const int out = create(launch.oneLog ? "out.txt" : "stdout.txt");
		const int err = launch.oneLog ? out : create("stderr.txt");
		if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(home.c_str()) != 0) {
			_exit(126);
		}
		close(out);
		if (err != out) {
			close(err);
		}
		setenv("HOME", home.c_str(), 1);
		setenv("VEXL2_DATA", launch.dataDir.c_str(), 1);
		setenv("SDL_VIDEODRIVER", launch.videoDriver.c_str(), 1);
		for (const auto &[name, value] : launch.env) {
			if (value.empty()) {
				unsetenv(name.c_str());
			} else {
				setenv(name.c_str(), (value[0] == '~' ? home + value.substr(1) : value).c_str(), 1);
			}
		}
		if (launch.engineTakesFaultSignals) {
			std::string asan = "handle_sigbus=0:handle_sigfpe=0:";
			if (const char *old = getenv("ASAN_OPTIONS")) {
				asan += old;
			}
			setenv("ASAN_OPTIONS", asan.c_str(), 1);
		}
		// The engines of a test run share one X server, and a window that
		// holds the pointer grabbed leaves every engine that starts after it
		// in a window without the grab.
		std::vector<std::string> words = {launch.binary};
		if (launch.videoDriver != "dummy" && launch.keepPointerFree) {
			words.insert(words.end(), {"+set", "in_mousegrab", "0"});
		}
		words.insert(words.end(), launch.args.begin(), launch.args.end());
		// An engine tries ten ports from net_port on: engines of parallel
		// tests left at the default take them all. One that is not told its
		// port gets a free one; the tests learn it from what it prints. Last,
		// so that a wrapper's own arguments stay first; the engine applies
		// every "+set" before it opens its socket.
		if (std::find(launch.args.begin(), launch.args.end(), "net_port") == launch.args.end()) {
			if (const int port = FreeLoopbackUdpPort()) {
				words.insert(words.end(), {"+set", "net_port", std::to_string(port)});
			}
		}
		std::vector<char *> argv;
		for (std::string &w : words) {
			argv.push_back(w.data());
		}
		argv.push_back(nullptr);
		execv(launch.binary.c_str(), argv.data());
		_exit(127);
	}
};

}  // namespace vexltest
