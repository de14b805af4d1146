// Engine processes of the client's tests: a free UDP port, waiting for
// console text, and launches that open their window on the test X server.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

inline bool WaitForText(const vexltest::EngineProcess &p, const std::string &text, int timeoutMs)
{
	for (int waited = 0; waited <= timeoutMs; waited += 50) {
		if (p.Log("out.txt").find(text) != std::string::npos) {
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

}  // namespace
