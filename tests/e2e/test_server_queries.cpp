// A dedicated server on the demo map answers the connectionless queries and
// the remote console over loopback UDP, announces itself to a configured
// master, shrugs off hostile datagrams and idles without spinning.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support_udp.h"

namespace {

// Builds the command line with the map last. A test's extra settings follow the defaults, so one
// may set a variable again: "dedicated" "2" comes after "1" and wins.
std::vector<std::string> ServerArgs(int port, std::vector<std::string> extra = {})
{
	std::vector<std::string> args = {"+set", "dedicated", "1", "+set", "net_port", std::to_string(port)};
	args.insert(args.end(), extra.begin(), extra.end());
	args.insert(args.end(), {"+map", "demo"});
	return args;
}

class ServerQueries : public testing::Test {
protected:
	ServerProcess server;
	int port = -1;

	void StartServer(std::vector<std::string> extra = {})
	{
		ASSERT_TRUE(server.Start(ServerArgs(TestPort(0), extra))) << server.Console();
		ASSERT_TRUE(server.WaitFor(kMapSpawned)) << server.Console();
		port = server.Port();
		ASSERT_GT(port, 0) << server.Console();
	}

	void TearDown() override
	{
		if (server.Running()) {
			EXPECT_EQ(server.Stop(), 0) << server.Console();
		}
	}

	// The reply to one connectionless text, or "<none>".
	std::string Ask(UdpSocket &socket, const std::string &text, int timeoutMs = 2000)
	{
		socket.SendText(port, text);
		std::string reply;
		return socket.ReceiveText(&reply, timeoutMs) ? reply : "<none>";
	}
};

TEST_F(ServerQueries, InfoAndStatusDescribeTheServer)
{
	StartServer({"+set", "sv_hostname", "e2e host"});
	UdpSocket socket;
	// The reply is compared whole, so a key added, dropped or moved fails here. The word after
	// getinfo comes back as the challenge, and 8 is the number of slots when no test setting
	// changes it.
	EXPECT_EQ(Ask(socket, "getinfo abc"), "infoResponse\n\\challenge\\abc\\protocol\\1\\hostname\\e2e host"
	                                      "\\mapname\\demo\\clients\\0\\sv_maxclients\\8\\gametype\\0");
	const std::string status = Ask(socket, "getstatus 9");
	// Searching backwards from position 0 can match only at the start, so 0 means the reply begins
	// with this text.
	EXPECT_EQ(status.rfind("statusResponse\n\\", 0), 0u) << status;
	EXPECT_NE(status.find("\\mapname\\demo"), std::string::npos) << status;
	EXPECT_NE(status.find("\\sv_hostname\\e2e host"), std::string::npos) << status;
	EXPECT_NE(status.find("\\challenge\\9"), std::string::npos) << status;
	EXPECT_EQ(status.back(), '\n') << status;  // no player lines
}

TEST_F(ServerQueries, QueriesFromOneAddressAreRationed)
{
	StartServer();
	UdpSocket socket;
	// All 30 requests go out before any reply is read. The replies wait in the socket until
	// ReceiveAll collects them.
	for (int i = 0; i < 30; i++) {
		socket.SendText(port, "getstatus");
	}
	const size_t answered = socket.ReceiveAll(500).size();
	// At least one answer shows the limit does not silence the address altogether; at most 10 of
	// 30 shows that it holds.
	EXPECT_GE(answered, 1u);
	EXPECT_LE(answered, 10u);
	// The budget comes back with time.
	std::this_thread::sleep_for(std::chrono::milliseconds(2000));
	// Asked from the same socket, since another address could have a budget of its own.
	EXPECT_NE(Ask(socket, "getinfo"), "<none>");
}

TEST_F(ServerQueries, RemoteConsoleRunsCommandsOnlyWithThePassword)
{
	StartServer({"+set", "rconPassword", "e2e-Secret"});
	UdpSocket socket;
	const std::string status = Ask(socket, "rcon e2e-Secret status");
	EXPECT_EQ(status.rfind("print\nmap: demo\nnum score ping name", 0), 0u) << status;

	const size_t before = server.Console().size();
	// The refused command is killserver, so the getinfo at the end also proves that it did not
	// run.
	EXPECT_EQ(Ask(socket, "rcon wrong-guess killserver"), "print\nBad rconpassword.\n");
	// Two more bad guesses spend the budget: then nothing is heard.
	EXPECT_NE(Ask(socket, "rcon wrong-2 status"), "<none>");
	EXPECT_NE(Ask(socket, "rcon wrong-3 status"), "<none>");
	// Even the right password goes unheard now: the budget is spent by the address, whatever it
	// sends next.
	EXPECT_EQ(Ask(socket, "rcon e2e-Secret status", 700), "<none>");
	EXPECT_TRUE(server.WaitFor("Bad rcon from 127.0.0.1:", 2000, before)) << server.Console();
	// The log names the sender, then the command that was tried with the guess left out.
	EXPECT_TRUE(server.WaitFor(":\nkillserver\n", 2000, before)) << server.Console();

	// The whole console since the start is searched, so neither the password set at launch nor a
	// wrong guess may show up anywhere in it.
	const std::string console = server.Console();
	EXPECT_EQ(console.find("e2e-Secret"), std::string::npos) << console;
	EXPECT_EQ(console.find("wrong-guess"), std::string::npos) << console;
	EXPECT_EQ(Ask(socket, "getinfo").rfind("infoResponse", 0), 0u);  // still serving
}

TEST_F(ServerQueries, RemoteConsoleIsOffWithoutAPassword)
{
	StartServer();
	UdpSocket socket;
	EXPECT_EQ(Ask(socket, "rcon \"\" killserver"), "print\nNo rconpassword set.\n");
	// An answer here means killserver was not carried out.
	EXPECT_EQ(Ask(socket, "getinfo").rfind("infoResponse", 0), 0u);
}

TEST_F(ServerQueries, HeartbeatReachesAConfiguredMaster)
{
	// Opened before the server starts, because its port number goes into the server's settings.
	UdpSocket master;
	StartServer({"+set", "dedicated", "2", "+set", "sv_master1", "127.0.0.1:" + std::to_string(master.Port())});
	std::string text;
	ASSERT_TRUE(master.ReceiveText(&text, 5000)) << server.Console();
	EXPECT_EQ(text, "heartbeat OstraVault-1\n");
	EXPECT_TRUE(server.WaitFor("Sending heartbeat to 127.0.0.1:" + std::to_string(master.Port()) + "\n"));

	// Leaving says so twice.
	server.Type("killserver");
	// Two reads take the two farewell datagrams one after the other; the text compared below is
	// that of the second.
	ASSERT_TRUE(master.ReceiveText(&text, 5000)) << server.Console();
	ASSERT_TRUE(master.ReceiveText(&text, 5000)) << server.Console();
	EXPECT_EQ(text, "heartbeat OstraVault-1\n");
}

TEST_F(ServerQueries, NoMasterIsContactedUnlessConfigured)
{
	UdpSocket master;
	StartServer({"+set", "dedicated", "2"});
	std::string text;
	// The server was never told this socket's port, so the console check below is what covers a
	// heartbeat sent elsewhere.
	EXPECT_FALSE(master.Receive(&text, 1000));
	EXPECT_EQ(server.Console().find("Sending heartbeat"), std::string::npos) << server.Console();
}

TEST_F(ServerQueries, HostileDatagramsLeaveItRunning)
{
	// A password is set so that the "rcon pw" datagram passes the password check and arrives with
	// no command after it.
	StartServer({"+set", "rconPassword", "pw"});
	UdpSocket socket;
	const std::string marker("\xff\xff\xff\xff", 4);
	// Strings with zero bytes inside need their length spelled out, or they would end at the first
	// zero: the unknown-slot packet is 6 bytes and "junk", 10 in all.
	const std::vector<std::string> hostile = {
	    marker + "getinfo " + std::string(2000, 'x'),     // larger than any datagram a client sends
	    std::string(1401, '\x55'),                         // oversized sequenced packet
	    std::string(60000, '\xff'),
	    "", "\xff\xff\xff", "\x01\x02\x03\x04\x05",
	    std::string("\x01\x00\x00\x00\x10\x00junk", 10),   // unknown slot
	    marker, marker + "\n\n\n", marker + std::string(1300, '\0'),
	    marker + "connect", marker + "connect \"\\protocol\\1\\qport\\" + std::string(900, '9') + "\"",
	    marker + "rcon", marker + "rcon pw", marker + "getstatus \"\\\\;\\\"\"",
	    marker + "getchallenge " + std::string(1200, 'c'),
	};
	for (const std::string &datagram : hostile) {
		socket.Send(port, datagram);
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // let the query budget refill
	// Late replies to the datagrams above are thrown away, or Ask would take one of them for its
	// own answer.
	socket.ReceiveAll(100);
	EXPECT_TRUE(server.Running()) << server.Console();
	// The challenge "ok" ties the reply to this request.
	EXPECT_EQ(Ask(socket, "getinfo ok").rfind("infoResponse\n\\challenge\\ok", 0), 0u) << server.Console();
	EXPECT_EQ(server.Console().find("ERROR"), std::string::npos) << server.Console();
}

TEST_F(ServerQueries, IdleDedicatedServerSleepsBetweenFrames)
{
	StartServer();
	// Sampled after the map has spawned, so the CPU time of loading is not counted. The limit of
	// 700 ms is 35% of the 2000 ms slept.
	const long before = server.CpuMs();
	std::this_thread::sleep_for(std::chrono::milliseconds(2000));
	const long used = server.CpuMs() - before;
	// A spinning frame loop would use the whole two seconds.
	EXPECT_LT(used, 700) << used << " ms of CPU in 2000 ms";
}

}  // namespace
