// A client joins a dedicated server through the lossy proxy of the
// fixtures. The game state travels in fragments: the server info is padded
// (its values are at most 253 characters long) and the level has a long
// name. The proxy's hold and the client's waits are in wall-clock time, so
// this program runs alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support_process.h"

namespace {

namespace fs = std::filesystem;

TEST(ClProcess, JoinsThroughALossyLinkAndKeepsPlaying)
{
	const fs::path data = DemoContentWithout("maps");
	fs::create_directories(data / "vexl/maps");
	fs::create_symlink(fs::path(VEXL_BINARY_DIR) / "demo/vexl/maps/demo.bsp", data / "vexl/maps/demo.bsp");
	const std::string writer = std::string(VEXL_PYTHON) + " " + VEXL_FIXTURES + "/bspmap.py write demo:300 " +
	                           (data / "vexl/maps/long.bsp").string();
	ASSERT_EQ(system(writer.c_str()), 0);

	const std::string padding(250, 'p');
	vexltest::EngineLaunch serverLaunch =
	    Launch({"+set", "dedicated", "1", "+set", "net_port", std::to_string(FreeUdpPort()), "+sets", "padA",
	            padding, "+sets", "padB", padding, "+sets", "padC", padding, "+map", "long"});
	serverLaunch.dataDir = data.string();
	vexltest::EngineProcess server;
	ASSERT_TRUE(server.Start(serverLaunch, "cllossy"));
	ASSERT_TRUE(WaitForText(server, vexltest::kMapSpawned, 30000)) << server.Log("out.txt");
	const int serverPort = vexltest::BoundUdpPort(server.Log("out.txt"));
	ASSERT_GT(serverPort, 0);

	const std::string command = std::string(VEXL_PYTHON) + " " + VEXL_FIXTURES + "/lossy_proxy.py " +
	                            std::to_string(serverPort) + " 6 22";
	FILE *proxy = popen(command.c_str(), "r");
	ASSERT_NE(proxy, nullptr);
	char line[256];
	ASSERT_NE(fgets(line, sizeof(line), proxy), nullptr);
	int proxyPort = 0;
	ASSERT_EQ(sscanf(line, "ready %d", &proxyPort), 1) << line;

	// The hold comes 6 s after the client's first datagram; by 14 s the
	// link has been back for 6 s.
	vexltest::EngineLaunch clientLaunch =
	    Launch({"+set", "net_port", std::to_string(FreeUdpPort()), "+connect", "127.0.0.1:" + std::to_string(proxyPort),
	            "+wait", "14000", "+cg_dumpsnap", "+wait", "1000", "+cg_dumpsnap", "+clientinfo", "+quit"});
	clientLaunch.dataDir = data.string();
	vexltest::EngineProcess client;
	ASSERT_TRUE(client.Start(clientLaunch, "cllossy"));
	EXPECT_TRUE(client.Wait(60000));
	EXPECT_EQ(client.Status(), 0);
	std::string report;
	while (fgets(line, sizeof(line), proxy)) {
		report += line;
	}
	pclose(proxy);
	server.Type("quit\n");
	EXPECT_TRUE(server.Wait(20000));
	fs::remove_all(data);

	EXPECT_NE(report.find("fragment "), std::string::npos) << report;
	EXPECT_NE(report.find("hold\nrelease\n"), std::string::npos) << report;
	int dropped = 0, duplicated = 0, reordered = 0;
	ASSERT_EQ(sscanf(report.c_str() + report.find("stats "), "stats %d %d %d", &dropped, &duplicated, &reordered), 3)
	    << report;
	EXPECT_GT(dropped, 10);
	EXPECT_GT(duplicated, 5);
	EXPECT_GT(reordered, 5);

	// Active, and snapshots still come a second apart.
	const std::string out = client.Log("out.txt");
	EXPECT_NE(out.find("state: 8\n"), std::string::npos) << out;
	std::vector<int> numbers;
	for (size_t at = out.find("snapshot "); at != std::string::npos; at = out.find("snapshot ", at + 1)) {
		int number = 0, time = 0;
		if (sscanf(out.c_str() + at, "snapshot %d: time %d", &number, &time) == 2) {
			numbers.push_back(number);
		}
	}
	ASSERT_EQ(numbers.size(), 2u) << out;
	EXPECT_GT(numbers[1], numbers[0] + 5) << out;
}

}  // namespace
