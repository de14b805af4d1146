// Engine processes of the client's tests: a free UDP port, a port where
// nothing answers, waiting for console text, and launches that open their
// window on the test X server.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"

namespace {

inline int FreeUdpPort()
{
	const int s = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(s, (sockaddr *)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(s, (sockaddr *)&addr, &len);
	close(s);
	return ntohs(addr.sin_port);
}

// Waits until the log holds `text`, printed at or after `from` (an offset
// into the log).
inline bool WaitForText(const vexltest::EngineProcess &p, const std::string &text, int timeoutMs, size_t from = 0)
{
	for (int waited = 0; waited <= timeoutMs; waited += 50) {
		if (p.Log("out.txt").find(text, from) != std::string::npos) {
			return true;
		}
		usleep(50 * 1000);
	}
	return false;
}

inline size_t Count(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		n++;
	}
	return n;
}

inline vexltest::EngineLaunch Launch(std::vector<std::string> args)
{
	vexltest::EngineLaunch launch;
	launch.oneLog = true;
	launch.args = {"+set", "developer", "1", "+set", "net_ip", "127.0.0.1"};
	launch.args.insert(launch.args.end(), args.begin(), args.end());
	// A client opens its window on the test X server.
	if (std::find(args.begin(), args.end(), "dedicated") == args.end()) {
		launch.videoDriver = "x11";
		launch.args.insert(launch.args.begin(), {"+set", "r_fullscreen", "0"});
	}
	return launch;
}

// The first line a shell command prints.
inline std::string FirstLineOf(const std::string &command)
{
	std::string out;
	FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
	if (!p) {
		return out;
	}
	char buf[256];
	while (fgets(buf, sizeof(buf), p)) {
		out += buf;
	}
	pclose(p);
	return out.substr(0, out.find('\n'));
}

// The game's window on the test X server, by its title; empty when none
// opens within a minute.
inline std::string FindGameWindow()
{
	std::string window;
	for (int waited = 0; waited < 60000 && window.empty(); waited += 100) {
		window = FirstLineOf("xdotool search --name 'Night Orchard: VEXL2'");
		usleep(100 * 1000);
	}
	// The UI's cursor starts where the shared X server's pointer is, which
	// an earlier test may have left over a menu button: a line typed later
	// would then press that button. The window's top right corner holds
	// none.
	if (!window.empty()) {
		std::system(("xdotool mousemove --window " + window + " 630 10 >/dev/null 2>&1").c_str());
	}
	return window;
}

// An xdotool command line run after the window has the keyboard.
inline bool XDoInWindow(const std::string &window, const std::string &args)
{
	return std::system(("xdotool windowfocus --sync " + window + " " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// A console line typed by `game` until `answer` shows in its log after it;
// the console key is pressed again when it does not (something else had
// the keyboard). On a busy machine the console may have had it and only
// answered late: the console key would then shut it and the line go to
// whatever is under it. So each try waits longer than the one before, and
// a late answer to any earlier try counts.
template <class Game> bool AskConsole(Game &game, const std::string &line, const std::string &answer)
{
	const size_t before = game.Log().size();
	for (int attempt = 0; attempt < 6; attempt++) {
		game.TypeLine(line);
		for (int waited = 0; waited < 5000 * (attempt + 1); waited += 100) {
			if (game.Log().find(answer, before) != std::string::npos) {
				return true;
			}
			usleep(100 * 1000);
		}
		game.Key("grave");
	}
	return false;
}

// A data folder that links to every file of the demo content's game
// folder but `left`, which the caller puts there.
inline std::filesystem::path DemoContentWithout(const std::string &left)
{
	const std::filesystem::path demo = std::filesystem::path(VEXL_BINARY_DIR) / "demo/vexl";
	const std::filesystem::path data = vexltest::MakeTempDir("clcontent");
	std::filesystem::create_directories(data / "vexl");
	for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(demo)) {
		if (entry.path().filename() != left) {
			std::filesystem::create_symlink(entry.path(), data / "vexl" / entry.path().filename());
		}
	}
	return data;
}

// A loopback port where nothing answers: it counts the connection
// requests that arrive.
class SilentPort {
public:
	int port = 0;

	SilentPort()
	{
		// Not inherited by the engines started meanwhile: the port is given up
		// for the server.
		fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(addr);
		if (fd >= 0 && bind(fd, (sockaddr *)&addr, sizeof(addr)) == 0 &&
		    getsockname(fd, (sockaddr *)&addr, &len) == 0) {
			port = ntohs(addr.sin_port);
		}
	}
	~SilentPort() { Close(); }
	void Close()
	{
		if (fd >= 0) {
			close(fd);
			fd = -1;
		}
	}
	// True once `count` requests for a challenge have come within the time.
	bool Requests(int count, int timeoutMs)
	{
		const std::string request = "\xff\xff\xff\xffgetchallenge";
		for (int waited = 0; waited < timeoutMs && count > 0; waited += 100) {
			pollfd p{fd, POLLIN, 0};
			if (poll(&p, 1, 100) <= 0) {
				continue;
			}
			char data[1400];
			const ssize_t got = recv(fd, data, sizeof(data), 0);
			if (got >= (ssize_t)request.size() && !memcmp(data, request.data(), request.size())) {
				count--;
			}
		}
		return count <= 0;
	}

private:
	int fd = -1;
};

// A dedicated server on the demo map, told `port` and `settings` (set
// before the map): the port it bound once the map has spawned, 0 when it
// did not start or spawn within `timeoutMs`. An engine that finds its port
// taken binds a later one.
inline int StartDemoServer(vexltest::EngineProcess &server, int port, const char *what,
                           const std::vector<std::string> &settings = {}, int timeoutMs = 30000)
{
	std::vector<std::string> args = {"+set", "dedicated", "1", "+set", "net_port", std::to_string(port)};
	args.insert(args.end(), settings.begin(), settings.end());
	args.insert(args.end(), {"+map", "demo"});
	if (!server.Start(Launch(args), what) || !WaitForText(server, vexltest::kMapSpawned, timeoutMs)) {
		return 0;
	}
	return vexltest::BoundUdpPort(server.Log("out.txt"));
}

// The host a join was waiting for comes up: the silent port is given up
// to a dedicated server on the demo map, true once it has spawned the map
// on that very port.
inline bool StartHostOn(SilentPort &silent, vexltest::EngineProcess &host, const char *what)
{
	const int port = silent.port;
	silent.Close();
	return StartDemoServer(host, port, what, {}, 60000) == port;
}

// A screenshot the engine wrote under an engine's HOME: an uncompressed
// 24- or 32-bit TGA, rows stored bottom up, blue first.
struct Screenshot {
	int width = 0, height = 0;
	size_t bytes = 0;
	std::vector<unsigned char> data;

	bool Load(const std::string &home, const std::string &name)
	{
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home)) {
			if (entry.path().filename() != name) {
				continue;
			}
			std::ifstream in(entry.path(), std::ios::binary);
			const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
			                                      std::istreambuf_iterator<char>());
			if (file.size() < 18) {
				return false;
			}
			width = file[12] | file[13] << 8;
			height = file[14] | file[15] << 8;
			bytes = file[16] / 8;
			data.assign(file.begin() + 18 + file[0], file.end());
			return width > 0 && height > 0 && bytes >= 3 && data.size() >= (size_t)width * height * bytes;
		}
		return false;
	}

	// Red, green, blue at x, y counted from the top left.
	std::array<int, 3> At(int x, int y) const
	{
		const size_t at = ((size_t)(height - 1 - y) * width + x) * bytes;
		return {data[at + 2], data[at + 1], data[at]};
	}
};

// Two colours alike to within 24 a channel.
inline bool ColoursNear(const std::array<int, 3> &a, const std::array<int, 3> &b)
{
	return std::abs(a[0] - b[0]) <= 24 && std::abs(a[1] - b[1]) <= 24 && std::abs(a[2] - b[2]) <= 24;
}

// The points of a grid `step` apart over the 640 x 480 layout, away from
// the HUD's rows, that shots of a view standing still all agree on: without
// the points where they differ from each other (the fire panel's flames,
// animated models) and the points near black in any of them (the fire
// panel's backing, which a flame may light at one moment and not the next).
inline std::vector<std::array<int, 2>> SteadyPoints(const std::vector<Screenshot> &shots, int step)
{
	const Screenshot &first = shots.front();
	auto scaled = [&](int x, int y) {
		return std::array<int, 2>{std::clamp(x * first.width / 640, 0, first.width - 1),
		                          std::clamp(y * first.height / 480, 0, first.height - 1)};
	};
	std::vector<std::array<int, 2>> points;
	for (int y = 40; y < 440; y += step) {
		for (int x = step / 2; x < 640; x += step) {
			bool steady = true;
			for (int dy = -12; dy <= 12 && steady; dy += 2) {
				for (int dx = -12; dx <= 12 && steady; dx += 2) {
					const std::array<int, 2> at = scaled(x + dx, y + dy);
					const std::array<int, 3> c = first.At(at[0], at[1]);
					for (const Screenshot &shot : shots) {
						const std::array<int, 3> d = shot.At(at[0], at[1]);
						steady = steady && ColoursNear(c, d) && !(d[0] < 8 && d[1] < 8 && d[2] < 8);
					}
				}
			}
			if (steady) {
				points.push_back(scaled(x, y));
			}
		}
	}
	return points;
}

}  // namespace
