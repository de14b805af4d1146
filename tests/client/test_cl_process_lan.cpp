// "localservers" from the client in this process, its broadcast aimed at the
// loopback broadcast address: two dedicated engine processes on the first
// two server ports and two fakes of the UDP peer on the other two answer,
// and each is listed once. The protocol fixes the ports, so the test runs in
// a network of its own where they are free.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <string>
#include <thread>

#include "client/client.h"
#include "common/cmd.h"
#include "support_peer.h"
#include "support_process.h"
#include "tests/server/sv_start.h"
#include "tests/support/headless_renderer.h"
#include "unix/unix_net.h"

namespace {

TEST(ClLan, LocalServersListsEngineServersAndFakesOnceEach)
{
	std::string why;
	ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
	// The engines take every address of their port, so that the loopback
	// broadcast reaches them.
	vexltest::EngineProcess servers[2];
	for (int i = 0; i < 2; i++) {
		ASSERT_TRUE(servers[i].Start(Launch({"+set", "dedicated", "1", "+set", "net_ip", "localhost", "+set",
		                                     "net_port", std::to_string(PORT_SERVER + i), "+map", "demo"}),
		                             "cllan"));
	}
	for (vexltest::EngineProcess &server : servers) {
		ASSERT_TRUE(WaitForText(server, vexltest::kMapSpawned, 30000)) << server.Log("out.txt");
	}
	for (int i = 0; i < 2; i++) {
		ASSERT_EQ(vexltest::BoundUdpPort(servers[i].Log("out.txt")), PORT_SERVER + i) << servers[i].Log("out.txt");
	}

	svtest::StartServerServices("0");
	vexltest::UseHeadlessRenderer();
	CL_Init();
	const int clientPort = OpenClientSocket();
	ASSERT_NE(clientPort, 0);
	net_broadcastAddress = inet_addr("127.255.255.255");
	UdpPeer peer;
	ASSERT_TRUE(peer.started);
	for (int i = 2; i < 4; i++) {
		ASSERT_TRUE(peer.Bind("fake" + std::to_string(i), "127.255.255.255", PORT_SERVER + i,
		                      "\xff\xff\xff\xffinfoResponse\n\\protocol\\1\\hostname\\fake"));
	}

	Cmd_ExecuteString("localservers");
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
	while (std::chrono::steady_clock::now() < end) {
		DeliverToClient();
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	for (vexltest::EngineProcess &server : servers) {
		server.Type("quit\n");
		EXPECT_TRUE(server.Wait(20000));
	}

	// The engines and the fakes are there once each.
	int engines[2] = {0, 0}, others = 0;
	for (int i = 0; i < cls.numLocalServers; i++) {
		const netadr_t &a = cls.localServers[i];
		const int port = ntohs(a.port);
		if (port == PORT_SERVER || port == PORT_SERVER + 1) {
			engines[port - PORT_SERVER]++;
		} else {
			others++;
		}
		for (int j = 0; j < i; j++) {
			EXPECT_FALSE(NET_CompareAdr(a, cls.localServers[j])) << NET_AdrToString(a);
		}
	}
	EXPECT_EQ(engines[0], 1);
	EXPECT_EQ(engines[1], 1);
	EXPECT_EQ(others, 2);
}

}  // namespace
