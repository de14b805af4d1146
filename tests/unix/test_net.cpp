/*
 * Runs the UDP layer over real sockets on the loopback address: opening a port, passing datagrams
 * both ways and sleeping until one arrives. The socket tests share a fixture that gathers printed
 * text in one string and shuts the network down after each test. A test that wants a certain port
 * finds a free one and sets net_port before it opens the socket. Plain sockets play the other end
 * or occupy ports, and cases that end the process run in a child. The address tests at the end
 * need no open socket and check how texts are resolved and which addresses count as local.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "unix/unix_main.h"
#include "unix/unix_net.h"

// Only the loopback address and high ports are ever used here.

static std::string printed;
// Appends, since one step may print several times. Tests clear the string just before the step
// whose output they compare.
static void CapturePrint(const char *text) { printed += text; }

// A plain UDP socket on 127.0.0.1, standing in for a peer or for another
// program holding a port.
struct Peer {
	// -1 means no socket is held, and the destructor then closes nothing.
	int fd = -1;
	int port = 0;

	// With wanted 0 the system picks a free port, and getsockname reads back which one. On failure
	// fd returns to -1 and port is left alone. Call it once per object, as a second call would
	// overwrite an open descriptor.
	bool Bind(int wanted)
	{
		fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in a = {};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		a.sin_port = htons((uint16_t)wanted);
		if (bind(fd, (sockaddr *)&a, sizeof(a)) != 0) {
			close(fd);
			fd = -1;
			return false;
		}
		socklen_t len = sizeof(a);
		getsockname(fd, (sockaddr *)&a, &len);
		port = ntohs(a.sin_port);
		return true;
	}
	// Closing the socket frees the port, so a Peer holds its port exactly as long as it lives.
	~Peer()
	{
		if (fd != -1) {
			close(fd);
		}
	}
};

// Asks the system and not the cvar, so a test can compare the two. The result is in host byte
// order.
static int BoundPort(int fd)
{
	sockaddr_in a = {};
	socklen_t len = sizeof(a);
	getsockname(fd, (sockaddr *)&a, &len);
	return ntohs(a.sin_port);
}

// The two middle address bytes stay zero from the initialiser, giving 127.0.0.1. The port is
// stored in network byte order.
static netadr_t LoopbackAdr(int port)
{
	netadr_t a = {};
	a.type = NA_IP;
	a.ip[0] = 127;
	a.ip[3] = 1;
	a.port = htons((uint16_t)port);
	return a;
}

class NetSocket : public testing::Test {
protected:
	void SetUp() override
	{
		printed.clear();
		Com_SetPrintHook(CapturePrint);
		Cvar_Set("net_ip", "127.0.0.1");
	}
	void TearDown() override
	{
		// Goes before the hook is removed, so anything printed while closing still lands in the
		// captured text.
		NET_Shutdown();
		Com_SetPrintHook(nullptr);
	}

	// The first of n consecutive high ports that are all free right now.
	static int FreePorts(int n)
	{
		// Seeding with the process id makes test programs running side by side start their search
		// at different ports.
		std::mt19937 rng((unsigned)getpid());
		for (int attempt = 0; attempt < 200; attempt++) {
			// The first port lies between 40000 and 59999, so a run of ten ends at 60008 at most,
			// well inside 16 bits.
			const int first = 40000 + (int)(rng() % 20000);
			bool free = true;
			for (int i = 0; i < n && free; i++) {
				// The probe is closed at the end of each round, which leaves the port free for the
				// test. Another program could still take it before the test does.
				Peer probe;
				free = probe.Bind(first + i);
			}
			if (free) {
				return first;
			}
		}
		// 0 says no run was found in 200 tries, and callers must check for it before using the
		// port.
		return 0;
	}

	// Receives with bounded retries; loopback delivery is immediate in practice.
	static int Receive(netadr_t *from, msg_t *msg)
	{
		// 200 tries 5 ms apart give up after about a second, so a lost datagram fails the test
		// instead of hanging it.
		for (int i = 0; i < 200; i++) {
			if (Sys_GetPacket(from, msg)) {
				return 1;
			}
			usleep(5000);
		}
		return 0;
	}
};

TEST_F(NetSocket, TakenPortMovesToTheNextAndRewritesNetPort)
{
	const int first = FreePorts(2);
	ASSERT_NE(first, 0);
	Peer holder;
	// The holder keeps the first port until the test ends, so the engine has to step on to the
	// second.
	ASSERT_TRUE(holder.Bind(first));
	Cvar_Set("net_port", std::to_string(first).c_str());

	NET_Init();
	ASSERT_NE(ip_socket, 0);
	EXPECT_EQ(BoundPort(ip_socket), first + 1);
	EXPECT_EQ(Cvar_VariableIntegerValue("net_port"), first + 1);
	// Comparing with position 0 demands that the output begins with these lines, while text
	// printed after them doesn't matter.
	EXPECT_EQ(printed.find("Opening IP socket: 127.0.0.1:" + std::to_string(first) +
	                       "\nERROR: UDP_OpenSocket: bind: Address already in use\n"
	                       "Opening IP socket: 127.0.0.1:" + std::to_string(first + 1) + "\n"),
	          0u)
	    << printed;
}

TEST_F(NetSocket, NoFreePortAmongTenIsFatal)
{
	const int first = FreePorts(10);
	ASSERT_NE(first, 0);
	// The vector is sized at once and never grows. A copied Peer would share its descriptor, and
	// both destructors would close it.
	std::vector<Peer> holders(10);
	for (int i = 0; i < 10; i++) {
		ASSERT_TRUE(holders[i].Bind(first + i));
	}
	Cvar_Set("net_port", std::to_string(first).c_str());
	// The child sees the ports held by the parent. Should NET_OpenIP return, the _exit(0) makes
	// the expected status of 1 fail.
	EXPECT_EXIT(
	    {
		    NET_OpenIP();
		    _exit(0);
	    },
	    testing::ExitedWithCode(1), "Error: Couldn't allocate IP port\n");
}

TEST_F(NetSocket, NoUdpOpensNothing)
{
	Cvar_Set("net_noudp", "1");
	NET_Init();
	// Cvars outlive the test, so the value is put back before the checks, or later tests could
	// open no socket.
	Cvar_Set("net_noudp", "0");
	EXPECT_EQ(ip_socket, 0);
	EXPECT_EQ(printed, "");
}

TEST_F(NetSocket, DatagramRoundTripOnLoopback)
{
	const int port = FreePorts(1);
	ASSERT_NE(port, 0);
	Cvar_Set("net_port", std::to_string(port).c_str());
	NET_OpenIP();
	ASSERT_NE(ip_socket, 0);

	Peer peer;
	ASSERT_TRUE(peer.Bind(0));
	const sockaddr_in engine = {AF_INET, htons((uint16_t)port), {htonl(INADDR_LOOPBACK)}, {}};
	ASSERT_EQ(sendto(peer.fd, "hello", 5, 0, (const sockaddr *)&engine, sizeof(engine)), 5);

	// The small size of 64 matters below, where a datagram of exactly 64 bytes has to be refused.
	byte buffer[64];
	msg_t msg = {};
	msg.data = buffer;
	msg.maxsize = sizeof(buffer);
	netadr_t from = {};
	ASSERT_TRUE(Receive(&from, &msg));
	EXPECT_EQ(msg.length, 5);
	EXPECT_EQ(std::string((const char *)buffer, 5), "hello");
	EXPECT_EQ(from.type, NA_IP);
	EXPECT_STREQ(NET_BaseAdrToString(from), "127.0.0.1");
	EXPECT_EQ(ntohs(from.port), peer.port);
	// The answer below is sent to from, so this empty call also has to leave the sender's address
	// usable.
	EXPECT_EQ(Sys_GetPacket(&from, &msg), 0) << "nothing more is waiting";

	Sys_SendPacket(6, "answer", from);
	char reply[16] = {};
	ssize_t got = -1;
	for (int i = 0; i < 200 && got < 0; i++) {
		// MSG_DONTWAIT makes recv return -1 while nothing has come, so the loop sets the time
		// limit. The zeroed 16 bytes keep the 6 received ones terminated.
		got = recv(peer.fd, reply, sizeof(reply), MSG_DONTWAIT);
		if (got < 0) {
			usleep(5000);
		}
	}
	EXPECT_EQ(got, 6);
	EXPECT_STREQ(reply, "answer");

	// A datagram that fills the whole buffer may have been cut: dropped.
	std::string big(sizeof(buffer), 'x');
	ASSERT_EQ(sendto(peer.fd, big.data(), big.size(), 0, (const sockaddr *)&engine, sizeof(engine)),
	          (ssize_t)big.size());
	printed.clear();
	// Sys_GetPacket gives 0 both for an empty socket and for a dropped datagram, so the loop waits
	// for the printed message instead.
	for (int i = 0; i < 200 && printed.empty(); i++) {
		EXPECT_EQ(Sys_GetPacket(&from, &msg), 0);
		usleep(5000);
	}
	// The address text shows the port as the peer bound it.
	EXPECT_EQ(printed, "Oversize packet from 127.0.0.1:" + std::to_string((uint16_t)peer.port) + "\n");

	// IPX has no socket on this platform: silently nothing.
	netadr_t ipx = {};
	ipx.type = NA_IPX;
	printed.clear();
	Sys_SendPacket(6, "answer", ipx);
	ipx.type = NA_BROADCAST_IPX;
	Sys_SendPacket(6, "answer", ipx);
	EXPECT_EQ(printed, "");

	netadr_t bot = {};
	// Unlike IPX, an address type that can't be sent to at all ends the program.
	bot.type = NA_BOT;
	EXPECT_EXIT(Sys_SendPacket(6, "answer", bot), testing::ExitedWithCode(1),
	            "Error: NET_SendPacket: bad address type\n");
}

TEST_F(NetSocket, SleepWaitsOnlyOnADedicatedServerUntilADatagram)
{
	using clock = std::chrono::steady_clock;
	const int port = FreePorts(1);
	ASSERT_NE(port, 0);
	Cvar_Set("net_port", std::to_string(port).c_str());
	NET_OpenIP();
	// Standard input under a test runner may be anything; leave it out.
	const int stdinWas = stdin_active;
	stdin_active = 0;

	// The engine's start-up holds the cvar; the sleep reads it through that.
	com_dedicated = Cvar_Get("dedicated", "0", 0);
	Cvar_Set("dedicated", "0");
	auto start = clock::now();
	NET_Sleep(20000);
	// The limit is half of the 20 seconds asked for, so a slow machine passes but a real sleep
	// fails.
	EXPECT_LT(clock::now() - start, std::chrono::seconds(10)) << "a client never sleeps here";

	Cvar_Set("dedicated", "1");
	start = clock::now();
	NET_Sleep(100);
	// The 10 ms below the requested 100 leave room for timer rounding.
	EXPECT_GE(clock::now() - start, std::chrono::milliseconds(90)) << "nothing to wake it";

	Peer peer;
	ASSERT_TRUE(peer.Bind(0));
	const sockaddr_in engine = {AF_INET, htons((uint16_t)port), {htonl(INADDR_LOOPBACK)}, {}};
	// The datagram is already waiting when the sleep starts, so the sleep should return at once.
	ASSERT_EQ(sendto(peer.fd, "ping", 4, 0, (const sockaddr *)&engine, sizeof(engine)), 4);
	start = clock::now();
	NET_Sleep(20000);
	EXPECT_LT(clock::now() - start, std::chrono::seconds(10)) << "a datagram wakes it";

	// Both values are global and would change how later tests in the same process sleep.
	Cvar_Set("dedicated", "0");
	stdin_active = stdinWas;
}

TEST(NetAddress, ResolvingTexts)
{
	struct {
		const char *text;
		int ok;
		const char *ip;
	} const cases[] = {
	    {"127.0.0.1", 1, "127.0.0.1"},
	    {"10.20.30.40", 1, "10.20.30.40"},
	    // Begins with a digit: read as a dotted address, never looked up.
	    {"1nosuchhost", 1, "255.255.255.255"},
	};
	for (const auto &c : cases) {
		netadr_t a = {};
		// The port is set beforehand so that the check for 0 shows the call clears it.
		a.port = 1234;
		// A malformed dotted text still counts as resolved and gives an address of all ones.
		EXPECT_EQ(Sys_StringToAdr(c.text, &a), c.ok) << c.text;
		EXPECT_EQ(a.type, NA_IP) << c.text;
		EXPECT_STREQ(NET_BaseAdrToString(a), c.ip) << c.text;
		EXPECT_EQ(a.port, 0) << c.text;
	}

	netadr_t local = {};
	ASSERT_EQ(Sys_StringToAdr("localhost", &local), 1);
	EXPECT_EQ(local.ip[0], 127);
}

TEST(NetAddress, LocalNetworkClassification)
{
	const byte hostAddresses[][4] = {{10, 9, 8, 7}, {172, 31, 0, 5}, {192, 168, 1, 2}, {130, 20, 1, 1},
	                                 {200, 1, 2, 3}};
	// Filling the table by hand keeps the result independent of the machine's own interfaces.
	numIP = 5;
	memcpy(localIP, hostAddresses, sizeof(hostAddresses));

	struct {
		byte ip[4];
		bool lan;
	} const cases[] = {
	    {{10, 1, 2, 3}, true},       // class A: same first byte
	    {{11, 9, 8, 7}, false},
	    {{172, 20, 0, 1}, true},     // both in 172.16.0.0/12
	    {{172, 32, 0, 1}, false},    // just outside it
	    {{130, 20, 9, 9}, true},     // class B: same first two bytes
	    {{130, 21, 1, 1}, false},
	    {{192, 168, 7, 7}, true},    // both in 192.168.0.0/16
	    {{200, 1, 2, 99}, true},     // class C: same first three bytes
	    {{200, 1, 3, 3}, false},
	    {{8, 8, 8, 8}, false},
	};
	for (const auto &c : cases) {
		netadr_t a = {};
		a.type = NA_IP;
		memcpy(a.ip, c.ip, 4);
		EXPECT_EQ(Sys_IsLANAddress(a) != 0, c.lan) << NET_BaseAdrToString(a);
	}

	const struct {
		netadrtype_t type;
		bool lan;
	} types[] = {{NA_LOOPBACK, true}, {NA_IPX, true}, {NA_BOT, false}, {NA_BAD, false}, {NA_BROADCAST, false},
	             {NA_BROADCAST_IPX, false}};
	for (const auto &t : types) {
		netadr_t a = {};
		a.type = t.type;
		EXPECT_EQ(Sys_IsLANAddress(a) != 0, t.lan) << t.type;
	}

	numIP = 0;
	EXPECT_FALSE(Sys_IsLANAddress(LoopbackAdr(1)));
}
