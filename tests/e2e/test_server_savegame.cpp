// Saving and loading on a dedicated server with the project's game module:
// a player joins over UDP, walks to the door, the operator saves, and
// loading the save takes the level back to the saved moment.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support_udp.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

int32_t Long(const std::string &bytes, size_t at)
{
	return (int32_t)((uint32_t)(unsigned char)bytes[at] | (uint32_t)(unsigned char)bytes[at + 1] << 8 |
	                 (uint32_t)(unsigned char)bytes[at + 2] << 16 | (uint32_t)(unsigned char)bytes[at + 3] << 24);
}

std::string Padded(const std::string &text)
{
	return text + std::string(64 - text.size(), '\0');
}

TEST(ServerSavegame, SaveOnADedicatedServerAndLoadItBack)
{
	ServerProcess server;
	ASSERT_TRUE(server.Start({"+set", "dedicated", "1", "+set", "net_port", std::to_string(TestPort(4)), "+map",
	                          "demo"}))
	    << server.Console();
	ASSERT_TRUE(server.WaitFor(kMapSpawned)) << server.Console();
	const int port = server.Port();
	ASSERT_GT(port, 0) << server.Console();

	UdpClient player(port);
	ASSERT_TRUE(player.Connect("Saver")) << player.lastText;
	ASSERT_TRUE(player.EnterGame()) << server.Console();

	// A level change inside the game leaves the working save behind.
	size_t mark = server.Console().size();
	server.Type("gamemap demo");
	ASSERT_TRUE(server.WaitFor(kMapSpawned, 10000, mark)) << server.Console();
	player.gotGamestate = false;
	ASSERT_TRUE(player.EnterGame()) << server.Console();

	// Up to the door, which opens the portal between the rooms.
	for (int i = 0; i < 12; i++) {
		player.Move(127, 50);
	}
	player.Move(0, 200);
	const int savedAround = player.lastServerTime;

	mark = server.Console().size();
	server.Type("savegame test");
	ASSERT_TRUE(server.WaitFor("Done.\n", 5000, mark)) << server.Console();

	const fs::path saves = fs::path(server.Home()) / ".brem/vexl2/vexl/save";
	for (const char *extension : {"ssv", "sav", "spv"}) {
		EXPECT_TRUE(fs::exists(saves / (std::string("config_test.") + extension))) << extension;
	}
	const std::string ssv = vexltest::ReadText(saves / "config_test.ssv");
	// The demo map's areas: the two rooms and the sky camera's box.
	ASSERT_EQ(ssv.size(), 200u + 4u + 4u * 3u * 3u);
	const int64_t now = (int64_t)time(nullptr);
	EXPECT_LE(now - Long(ssv, 0), 60);
	const int serverTime = Long(ssv, 4);
	EXPECT_GE(serverTime, savedAround);
	EXPECT_EQ(ssv.substr(8, 64), Padded("Demo room"));
	EXPECT_EQ(ssv.substr(72, 64), Padded("demo"));
	EXPECT_EQ(ssv.substr(136, 64), Padded("test"));
	EXPECT_EQ(Long(ssv, 200), 3);
	EXPECT_EQ(Long(ssv, 208), 1) << "the door should hold the portal open";
	EXPECT_EQ(Long(ssv, 216), 1);

	// Time goes on; loading goes back to the saved moment.
	for (int i = 0; i < 30; i++) {
		player.Move(0, 50);
	}
	ASSERT_GT(player.lastServerTime, serverTime + 1000);
	mark = server.Console().size();
	server.Type("loadgame test");
	ASSERT_TRUE(server.WaitFor(kMapSpawned, 10000, mark)) << server.Console();
	EXPECT_NE(server.Console().find("Loading game...test\n", mark), std::string::npos);
	player.lastServerTime = -1;
	for (int i = 0; i < 40 && player.lastServerTime < 0; i++) {
		player.Move(0, 50);
	}
	EXPECT_GE(player.lastServerTime, serverTime);
	EXPECT_LT(player.lastServerTime, serverTime + 1000) << server.Console();

	EXPECT_EQ(server.Stop(), 0) << server.Console();
}

}  // namespace
