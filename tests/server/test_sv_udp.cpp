// The engine binary as a dedicated server on the demo map, and test clients
// talking to it over UDP on 127.0.0.1: the handshake, the game state,
// snapshots and user commands, the door between the two rooms, a restart,
// and hostile packets, clients and hosts that must leave the server, the
// operator and the other players unharmed.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "common/common.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "support_testclient.h"
#include "world/bg_public.h"

namespace {

constexpr int kFrameMsec = 50;  // sv_fps 20
// The most a command may be timed ahead of the server's clock as a client
// sees it: the lead and the slack, and the residual of less than a frame
// that the server had not simulated yet when it read the command.
constexpr int kLeadMsec = SV_CLIENT_CLOCK_SLACK_MSEC + (SV_COMMAND_AHEAD_FRAMES + 1) * kFrameMsec;
const char kRconPassword[] = "right-one";

class SvUdp : public testing::Test {
protected:
	static inline int port;
	static inline ServerProcess *server;

	static void SetUpTestSuite()
	{
		server = new ServerProcess(VEXL_ENGINE, VEXL_DEMO_DIR, TestClient::FreeUdpPort(),
		                           {"+set", "sv_maxclients", "16", "+set", "sv_floodProtect", "0", "+set",
		                            "sv_reconnectlimit", "0", "+set", "rconPassword", kRconPassword, "+map", "demo"});
		port = server->Port();
	}

	static void TearDownTestSuite()
	{
		delete server;
		server = nullptr;
	}

	void SetUp() override { ASSERT_TRUE(server->started) << server->Output(); }

	// A walking player crouches: the doorway is exactly a standing
	// player's height.
	static usercmd_t Cmd(const TestClient &c, int forward)
	{
		usercmd_t cmd;
		memset(&cmd, 0, sizeof(cmd));
		cmd.forwardmove = (signed char)forward;
		cmd.upmove = (signed char)(forward ? -127 : 0);
		cmd.serverTime = c.snap.serverTime + kFrameMsec;
		return cmd;
	}

	// One round of a client that plays: a move, then what came back.
	static void Play(TestClient &c, int forward = 0)
	{
		c.SendMove({Cmd(c, forward)});
		std::this_thread::sleep_for(std::chrono::milliseconds(25));
		c.Receive();
	}

	static void Join(TestClient &c, const char *name)
	{
		ASSERT_TRUE(c.Connect(std::string("\\name\\") + name + "\\rate\\25000\\snaps\\20")) << c.lastPrint;
		ASSERT_TRUE(c.WaitFor([&] {
			Play(c);
			return c.haveGamestate && c.snap.valid && !(c.snap.snapFlags & SNAPFLAG_NOTACTIVE);
		}, 5000));
	}

	// The client keeps getting snapshots and has not been thrown off.
	static void ExpectPlaying(TestClient &c)
	{
		const int before = c.snapshotsReceived;
		EXPECT_TRUE(c.WaitFor([&] {
			Play(c);
			return c.snapshotsReceived > before + 5;
		}, 5000));
		EXPECT_FALSE(c.disconnected);
		EXPECT_EQ(c.parseErrors, 0);
	}

	static void Leave(TestClient &c)
	{
		c.AddReliableCommand("disconnect");
		for (int i = 0; i < 3; i++) {
			Play(c);
		}
	}

	static int Count(const std::vector<std::string> &lines, const std::string &prefix)
	{
		int n = 0;
		for (const std::string &line : lines) {
			n += line.rfind(prefix, 0) == 0;
		}
		return n;
	}
};

TEST_F(SvUdp, PlayersSeeEachOtherThroughTheOpenDoorOnly)
{
	TestClient a(TestClient::Udp(port), 1001);
	TestClient b(TestClient::Udp(port), 1002);

	// Without the challenge the server handed out there is no connection.
	a.SendOutOfBand("connect \"\\protocol\\1\\qport\\1001\\name\\A\"");
	ASSERT_TRUE(a.WaitFor([&] { return !a.lastPrint.empty(); }));
	EXPECT_EQ(a.lastPrint, "No challenge for address.\n");
	a.lastPrint.clear();
	a.SendOutOfBand("connect \"\\protocol\\1\\qport\\1001\\challenge\\5\\name\\A\"");
	ASSERT_TRUE(a.WaitFor([&] { return !a.lastPrint.empty(); }));
	EXPECT_EQ(a.lastPrint, "Bad challenge.\n");

	Join(a, "Alpha");
	// Both spawn at one point: A steps back west first.
	ASSERT_TRUE(a.WaitFor([&] {
		Play(a, -127);
		return a.snap.ps.origin[0] < -200;
	}, 10000));
	Join(b, "Bravo");
	EXPECT_EQ(a.configstrings[CSTR_MODELS + 1], "*1");
	const int aNum = a.snap.ps.clientNum, bNum = b.snap.ps.clientNum;
	ASSERT_NE(aNum, bNum);

	// B walks east through the doorway into the other room; the door
	// opens as it comes near. A stands still and sees it all the way.
	const float startX = b.snap.ps.origin[0];
	bool aSawB = false;
	ASSERT_TRUE(b.WaitFor([&] {
		Play(b, 127);
		Play(a);
		aSawB = aSawB || a.snap.entities.count(bNum);
		return b.snap.ps.origin[0] > 120;
	}, 15000)) << "B stuck at x " << b.snap.ps.origin[0] << " snapshots " << b.snapshotsReceived << " time "
	            << b.snap.serverTime << " errors " << b.parseErrors << " deltas " << b.deltaSnapshots;
	EXPECT_GT(b.snap.ps.origin[0], startX + 200) << "user commands moved the player";
	EXPECT_TRUE(aSawB);
	EXPECT_GT(a.deltaSnapshots, 10);

	// Once the door has shut behind B, A no longer sees it.
	EXPECT_TRUE(a.WaitFor([&] {
		Play(b);
		Play(a);
		return a.snap.entities.count(bNum) == 0;
	}, 15000));
	EXPECT_TRUE(a.snap.entities.count(aNum)) << "a client always sees itself";

	// Every player got the other's entry message exactly once.
	int entered = 0;
	for (const std::string &cmd : a.serverCommands) {
		entered += cmd == "print \"Bravo entered the game\n\"";
	}
	EXPECT_EQ(entered, 1);
	EXPECT_EQ(a.parseErrors, 0);
	EXPECT_EQ(b.parseErrors, 0);

	// "restart" keeps the level: a new server id, no new game state.
	const int oldId = a.serverId;
	server->Console("restart");
	EXPECT_TRUE(a.WaitFor([&] {
		Play(a);
		const auto it = a.configstrings.find(CSTR_SYSTEMINFO);
		const int id = it == a.configstrings.end() ? 0 : atoi(Info_ValueForKey(it->second.c_str(), "sv_serverid"));
		if (id != oldId) {
			a.serverId = id;
			return true;
		}
		return false;
	}, 5000));
	EXPECT_EQ(a.gamestates, 1);
	EXPECT_TRUE(a.WaitFor([&] {
		Play(a);
		return !(a.snap.snapFlags & SNAPFLAG_NOTACTIVE) && a.snap.serverTime > 0;
	}));

	const size_t mark = server->Output().size();
	server->Console("sectorlist");
	EXPECT_TRUE(server->WaitForOutput("sector 63: ", 5000, mark));
}

TEST_F(SvUdp, HostilePacketsLeaveTheServerAndTheOthersUnharmed)
{
	TestClient honest(TestClient::Udp(port), 2001);
	TestClient evil(TestClient::Udp(port), 2002);
	Join(honest, "Honest");
	Join(evil, "Evil");

	const std::vector<std::function<void()>> attacks = {
	    [&] { evil.SendCustom([&](msg_t *m) { MSG_WriteLong(m, evil.serverId), MSG_WriteLong(m, -7), MSG_WriteLong(m, 0); }); },
	    [&] { evil.SendCustom([&](msg_t *m) { MSG_WriteLong(m, evil.serverId), MSG_WriteLong(m, INT_MAX), MSG_WriteLong(m, INT_MIN); }); },
	    [&] {
		    evil.SendCustom([&](msg_t *m) {
			    evil.WriteHeader(m);
			    MSG_WriteByte(m, clc_move);
			    MSG_WriteByte(m, 32);
			    MSG_WriteLong(m, 1);
		    });
	    },
	    [&] {
		    evil.SendCustom([&](msg_t *m) {
			    evil.WriteHeader(m);
			    MSG_WriteByte(m, clc_clientCommand);
			    MSG_WriteLong(m, ++evil.reliableSequence);
			    evil.reliableAcknowledge = evil.reliableSequence;
			    // Longer than any string the server reads.
			    const std::string text = "userinfo \"\\name\\Evil\\v\\" + std::string(4000, 'v') + "\"";
			    MSG_WriteData(m, text.data(), (int)text.size() + 1);
		    });
	    },
	    [&] { evil.SendOutOfBand("connect \"" + std::string(60000, 'c') + "\""); },
	    [&] { evil.SendOutOfBand("getinfo " + std::string(2000, 'i')); },
	    [&] { evil.SendDatagram({0x01, 0x00, 0x00}); },
	    [&] { evil.SendDatagram(std::vector<byte>(1400, 0xAB)); },
	    [&] {
		    std::vector<byte> header = {0x05, 0x00, 0x00, 0x80, 0xD2, 0x07, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff};
		    evil.SendDatagram(header);  // a fragment that claims to run past the message
	    },
	};
	for (const auto &attack : attacks) {
		attack();
		Play(honest);
	}

	const int before = honest.snapshotsReceived;
	EXPECT_TRUE(honest.WaitFor([&] {
		Play(honest);
		return honest.snapshotsReceived > before + 10;
	}, 5000));
	EXPECT_EQ(honest.parseErrors, 0);
	EXPECT_FALSE(honest.disconnected);
	EXPECT_TRUE(server->Running()) << server->Output();
	EXPECT_EQ(server->Output().find("ERROR:"), std::string::npos) << server->Output();
	EXPECT_EQ(server->Output().find("runtime error"), std::string::npos) << server->Output();
}

// A batch of user commands each a second after the one before.
std::vector<usercmd_t> FarAheadBatch(int from)
{
	std::vector<usercmd_t> cmds(MAX_PACKET_USERCMDS);
	for (int i = 0; i < MAX_PACKET_USERCMDS; i++) {
		memset(&cmds[i], 0, sizeof(cmds[i]));
		cmds[i].serverTime = from + 1000 * (i + 1);
	}
	return cmds;
}

TEST_F(SvUdp, ASilentClientOverflowingDuringBroadcastsIsDroppedAlone)
{
	TestClient silent(TestClient::Udp(port), 3001);
	TestClient a(TestClient::Udp(port), 3002);
	TestClient b(TestClient::Udp(port), 3003);
	Join(silent, "Silent");  // the lowest slot: the others come after it
	Join(a, "Able");
	Join(b, "Baker");

	// Paced so that the players who answer keep up with the ring.
	const int kBroadcasts = MAX_RELIABLE_COMMANDS + 1;
	for (int i = 1; i <= kBroadcasts; i++) {
		server->Console("say note " + std::to_string(i));
		if (i % 8 == 0 || i == kBroadcasts) {
			const std::string last = "chat \"console: note " + std::to_string(i) + "\n\"";
			for (TestClient *c : {&a, &b}) {
				ASSERT_TRUE(c->WaitFor([&] {
					Play(*c);
					return !c->serverCommands.empty() && c->serverCommands.back() == last;
				})) << i;
			}
		}
	}
	for (TestClient *c : {&a, &b}) {
		EXPECT_EQ(Count(c->serverCommands, "chat \"console: note "), kBroadcasts);
		EXPECT_EQ(Count(c->serverCommands, "print \"Silent Server command overflow\n\""), 1);
		ExpectPlaying(*c);
	}
	Leave(a);
	Leave(b);
}

// A player whose game stalled takes none of the drop's words; when it
// speaks again its slot is gone, and it is told why, once.
TEST_F(SvUdp, ADroppedClientThatSpeaksAgainIsToldWhyOnce)
{
	TestClient sleeper(TestClient::Udp(port), 3011);
	Join(sleeper, "Sleeper");
	server->Console("kick Sleeper");
	ASSERT_TRUE(server->WaitForOutput("Sleeper was kicked", 5000)) << server->Output();
	// The slot stays a zombie until its client has been quiet for a while.
	ASSERT_TRUE(sleeper.WaitFor([&] {
		sleeper.SendMove({Cmd(sleeper, 0)});
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		sleeper.Receive();
		return Count(sleeper.outOfBand, "print") > 0;
	}, 10000));
	EXPECT_EQ(sleeper.lastPrint, "Sleeper was kicked\n");
	for (int i = 0; i < 10; i++) {
		sleeper.SendMove({Cmd(sleeper, 0)});
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		sleeper.Receive();
	}
	EXPECT_EQ(Count(sleeper.outOfBand, "print"), 1);
	EXPECT_GE(Count(sleeper.outOfBand, "disconnect"), 1);
}

TEST_F(SvUdp, NeitherAForgedSequenceNorAnotherPortTakesAPlayersSlot)
{
	TestClient victim(TestClient::Udp(port), 4001);
	Join(victim, "Victim");
	const int clientNum = victim.snap.ps.clientNum;

	// A packet as if from the victim's own address, numbered far ahead.
	std::vector<byte> forged = {0, 0, 0, 0, 4001 & 255, 4001 >> 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
	const int jump = victim.chan.outgoingSequence + 1000000;
	memcpy(forged.data(), &jump, 4);
	victim.SendDatagram(forged);
	ExpectPlaying(victim);

	// The same host from another port, with the victim's qport: neither
	// its packets nor its connect take the slot while the victim plays.
	TestClient thief(TestClient::Udp(port), 4001);
	forged[0] = 0;
	const int next = victim.chan.outgoingSequence + 3;
	memcpy(forged.data(), &next, 4);
	thief.SendDatagram(forged);
	ASSERT_TRUE(thief.GetChallenge());
	thief.SendOutOfBand("connect \"\\name\\Thief\\protocol\\1\\qport\\4001\\challenge\\" +
	                    std::to_string(thief.challenge) + "\"");
	for (int i = 0; i < 10; i++) {
		Play(victim);
		thief.Receive();
	}
	EXPECT_FALSE(thief.connected);
	ExpectPlaying(victim);
	EXPECT_EQ(victim.snap.ps.clientNum, clientNum);
	Leave(victim);
}

TEST_F(SvUdp, AWaitingClientConnectsAfterAFloodOfChallengeRequests)
{
	TestClient waiting(TestClient::Udp(port), 5001);
	ASSERT_TRUE(waiting.GetChallenge());

	for (int i = 0; i < 1100; i++) {
		TestClient flooder(TestClient::Udp(port), 5002, "127.0.0.5");
		flooder.SendOutOfBand("getchallenge");
	}
	waiting.SendOutOfBand("connect \"\\name\\Patient\\protocol\\1\\qport\\5001\\challenge\\" +
	                      std::to_string(waiting.challenge) + "\"");
	EXPECT_TRUE(waiting.WaitFor([&] { return waiting.connected || !waiting.lastPrint.empty(); }));
	EXPECT_TRUE(waiting.connected) << waiting.lastPrint;
	waiting.SendOutOfBand("connect \"\\name\\Patient\\protocol\\1\\qport\\5001\\challenge\\" +
	                      std::to_string(waiting.challenge + 1) + "\"");
	EXPECT_TRUE(waiting.WaitFor([&] { return !waiting.lastPrint.empty(); }));
	EXPECT_EQ(waiting.lastPrint, "Bad challenge.\n");
	Leave(waiting);
}

TEST_F(SvUdp, TheRightRconPasswordIsHeardAfterWrongOnesFromManyAddresses)
{
	// One address gets only a few guesses.
	TestClient guesser(TestClient::Udp(port), 6002, "127.0.8.8");
	for (int i = 0; i < 10; i++) {
		guesser.SendOutOfBand("rcon wrong echo no");
	}
	guesser.WaitFor([] { return false; }, 300);
	EXPECT_EQ(Count(guesser.outOfBand, "print"), SV_RCON_BURST);

	// Many addresses fill the table of budgets; a fresh one is still heard.
	for (int i = 0; i < 400; i++) {
		const std::string ip = "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200);
		TestClient other(TestClient::Udp(port), 6000, ip.c_str());
		ASSERT_NE(other.socket, 0) << ip;
		other.SendOutOfBand("rcon wrong-" + std::to_string(i) + " echo no");
	}
	TestClient op(TestClient::Udp(port), 6001, "127.0.9.9");
	op.SendOutOfBand(std::string("rcon ") + kRconPassword + " echo operator-heard");
	EXPECT_TRUE(op.WaitFor([&] { return op.lastPrint.find("operator-heard") != std::string::npos; }))
	    << op.lastPrint;
}

// A plain socket bound to one loopback address, for senders that only send.
static int BoundSocket(const std::string &ip)
{
	const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
	if (s >= 0 && bind(s, (const sockaddr *)&addr, sizeof(addr)) == 0) {
		return s;
	}
	if (s >= 0) {
		close(s);
	}
	return -1;
}

TEST_F(SvUdp, TheRightRconPasswordIsHeardUnderASustainedFloodOfWrongOnes)
{
	// About 1,400 wrong guesses a second for 6 s, from more addresses than
	// the table of budgets holds.
	std::vector<int> flood;
	for (int i = 0; i < 600; i++) {
		flood.push_back(BoundSocket("127.1." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200)));
		ASSERT_GE(flood.back(), 0) << i;
	}
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons((uint16_t)port);
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const std::string guess = "\xff\xff\xff\xffrcon wrong-guess echo no";

	TestClient op(TestClient::Udp(port), 6101, "127.0.10.10");
	int asked = 0;
	size_t next = 0;
	const auto start = std::chrono::steady_clock::now();
	for (int tick = 0; tick < 600; tick++) {
		for (int k = 0; k < 14; k++) {
			sendto(flood[next++ % flood.size()], guess.data(), guess.size(), 0, (const sockaddr *)&to, sizeof(to));
		}
		if (tick % 100 == 50) {
			op.SendOutOfBand(std::string("rcon ") + kRconPassword + " echo operator-" + std::to_string(asked++));
		}
		std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (tick + 1)));
		op.Receive();
	}
	// The operator hears only its own commands: every one was answered.
	EXPECT_TRUE(op.WaitFor([&] { return Count(op.outOfBand, "print") == asked; }))
	    << Count(op.outOfBand, "print") << " of " << asked;
	EXPECT_EQ(op.lastPrint, "operator-" + std::to_string(asked - 1) + " \n");

	// Each flooding address was still held to its own few tries.
	char reply[256];
	int answers = 0;
	while (recv(flood[0], reply, sizeof(reply), 0) > 0) {
		answers++;
	}
	EXPECT_GE(answers, 1);
	EXPECT_LE(answers, SV_RCON_BURST + 6000 / SV_RCON_PERIOD + 1);
	for (const int s : flood) {
		close(s);
	}
}

TEST_F(SvUdp, FarAheadUserCommandsAreHeldToTheServersClock)
{
	TestClient player(TestClient::Udp(port), 7001);
	Join(player, "Hasty");
	const int start = player.snap.serverTime;
	for (int batch = 0; batch < 600; batch++) {
		player.SendMove(FarAheadBatch(start + 1000 * batch * MAX_PACKET_USERCMDS));
	}
	// The flood can fill the server's socket buffer, where the kernel drops
	// what comes next: the question is asked again until it is answered.
	TestClient asker(TestClient::Udp(port), 7002, "127.0.0.8");
	auto asked = std::chrono::steady_clock::now() - std::chrono::seconds(1);
	EXPECT_TRUE(asker.WaitFor([&] {
		if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
			asker.SendOutOfBand("getstatus");
			asked = std::chrono::steady_clock::now();
		}
		return Count(asker.outOfBand, "statusResponse") >= 1;
	}, 30000));

	ASSERT_TRUE(player.WaitFor([&] {
		Play(player);
		return player.snap.serverTime > start + 10 * kFrameMsec;
	}, 5000));
	EXPECT_LE(player.snap.ps.commandTime, player.snap.serverTime + kLeadMsec);
	ExpectPlaying(player);
	Leave(player);
}

// The lines of the log that name a client.
std::string LinesOf(const std::string &log, const std::string &name)
{
	std::string out;
	for (size_t at = 0; (at = log.find(name + ": ", at)) != std::string::npos;) {
		const size_t end = log.find('\n', at);
		out += log.substr(at, end - at) + "\n";
		at = end;
	}
	return out;
}

TEST_F(SvUdp, HitchesHoldNoHonestCommandButClocksOutsideTheWindowAreHeld)
{
	server->Console("developer 1");
	server->Console("echo developer-on");
	ASSERT_TRUE(server->WaitForOutput("developer-on", 5000));
	TestClient player(TestClient::Udp(port), 7003);
	TestClient racer(TestClient::Udp(port), 7004, "127.0.0.9");
	TestClient hoarder(TestClient::Udp(port), 7005, "127.0.0.10");
	Join(player, "Steady");
	Join(racer, "Racer");
	Join(hoarder, "Hoarder");
	const size_t logFrom = server->Output().size();

	// Like a real client: the time of a snapshot, carried on by the real
	// clock, so that during a hitch the commands run ahead of svs.time.
	// Each packet also carries the command of the packet before, as the
	// engine's client does.
	using clock = std::chrono::steady_clock;
	const int base = player.snap.serverTime;
	const clock::time_point start = clock::now();
	const auto now = [&] {
		return base + (int)std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
	};
	usercmd_t previous = Cmd(player, 0);
	previous.serverTime = base;
	// The racer's clock runs at three times the real one; it sends every
	// other round, so that a hitch's packets fit the server's socket.
	const int racerBase = racer.snap.serverTime;
	int racerSent = racerBase;
	const auto walkFor = [&](int msec) {
		for (const int until = now() + msec; now() < until;) {
			usercmd_t cmd = Cmd(player, 127);
			cmd.serverTime = now();
			if (cmd.serverTime > previous.serverTime) {
				player.SendMove({previous, cmd});
				previous = cmd;
			}
			usercmd_t fast = Cmd(racer, 127);
			fast.serverTime = racerBase + 3 * (now() - base);
			if (fast.serverTime > racerSent + 90) {
				racer.SendMove({fast});
				racerSent = fast.serverTime;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(15));
			player.Receive();
			racer.Receive();
			hoarder.Receive();
		}
	};
	for (int stop = 0; stop < 5; stop++) {
		walkFor(200);
		server->Signal(SIGSTOP);
		walkFor(1500);
		server->Signal(SIGCONT);
	}
	walkFor(300);
	EXPECT_TRUE(player.WaitFor([&] {
		player.Receive();
		return player.snap.ps.commandTime == previous.serverTime;
	})) << player.snap.ps.commandTime << " " << previous.serverTime;

	// The hoarder kept still all along and now sends 6.4 s of the time it
	// let pass at once, 32 commands of 100 ms a packet: those timed before
	// the window are held to its start.
	int hoarded = hoarder.snap.ps.commandTime;
	for (int batch = 0; batch < 2; batch++) {
		std::vector<usercmd_t> cmds;
		for (int i = 0; i < MAX_PACKET_USERCMDS; i++) {
			cmds.push_back(Cmd(hoarder, 127));
			cmds.back().serverTime = hoarded += 100;
		}
		hoarder.SendMove(cmds);
	}
	ASSERT_TRUE(server->WaitForOutput("Hoarder: ", 5000, logFrom));
	ASSERT_TRUE(racer.WaitFor([&] {
		racer.Receive();
		return racer.snap.serverTime > now() - base + racerBase - 2 * kFrameMsec;
	}));
	EXPECT_LE(racer.snap.ps.commandTime, racer.snap.serverTime + kLeadMsec + kFrameMsec);

	const std::string log = server->Output().substr(logFrom);
	EXPECT_EQ(LinesOf(log, "Steady"), "");
	EXPECT_NE(LinesOf(log, "Racer").find("ahead of the server's clock"), std::string::npos) << log;
	const std::string hoarderLog = LinesOf(log, "Hoarder");
	EXPECT_NE(hoarderLog.find("behind the server's clock"), std::string::npos) << log;
	EXPECT_EQ(hoarderLog.find("ahead"), std::string::npos) << log;
	for (TestClient *c : {&player, &racer, &hoarder}) {
		EXPECT_FALSE(c->disconnected);
	}
	server->Console("developer 0");
	Leave(player);
	Leave(racer);
	Leave(hoarder);
}

// A client times its commands 0 until its first snapshot; its first timed
// command then carries the clock of that snapshot, taken before a first
// frame of the world that a slow machine takes seconds to draw. That
// command runs as it was timed, unreported; the next ones it sends that far
// behind are held.
TEST_F(SvUdp, AClientsFirstTimedCommandAfterASlowFirstFrameIsNotHeld)
{
	server->Console("developer 1");
	server->Console("echo developer-on");
	ASSERT_TRUE(server->WaitForOutput("developer-on", 5000));
	TestClient slow(TestClient::Udp(port), 7006, "127.0.0.11");
	ASSERT_TRUE(slow.Connect("\\name\\Slowpoke\\rate\\25000\\snaps\\20")) << slow.lastPrint;
	usercmd_t untimed = Cmd(slow, 0);
	untimed.serverTime = 0;
	ASSERT_TRUE(slow.WaitFor([&] {
		slow.SendMove({untimed});
		std::this_thread::sleep_for(std::chrono::milliseconds(25));
		slow.Receive();
		return slow.haveGamestate && slow.snap.valid && !(slow.snap.snapFlags & SNAPFLAG_NOTACTIVE);
	}, 5000));
	const int seen = slow.snap.serverTime;
	const size_t logFrom = server->Output().size();
	ASSERT_TRUE(slow.WaitFor([&] {
		slow.Receive();
		return slow.snap.serverTime > seen + SV_COMMAND_BEHIND_MSEC + 1000;
	}, 10000));
	usercmd_t first = Cmd(slow, 127);
	first.serverTime = seen;
	slow.SendMove({untimed, first});
	ASSERT_TRUE(slow.WaitFor([&] {
		slow.Receive();
		return slow.snap.ps.commandTime == seen;
	}, 5000)) << slow.snap.ps.commandTime << " " << seen;
	usercmd_t second = Cmd(slow, 127);
	second.serverTime = seen + 50;
	slow.SendMove({first, second});
	ASSERT_TRUE(server->WaitForOutput("Slowpoke: user command time", 5000, logFrom));
	const std::string lines = LinesOf(server->Output().substr(logFrom), "Slowpoke");
	EXPECT_EQ(lines.find("time " + std::to_string(seen) + " "), std::string::npos) << lines;
	EXPECT_NE(lines.find("time " + std::to_string(seen + 50) + " held to"), std::string::npos) << lines;
	server->Console("developer 0");
	Leave(slow);
}

// Clients that ask for more movement than the real time that passes, over
// 20 s. The window's front edge holds clocks at 1.5, 3 and 10 times the
// real one (one of them starting 1.5 s behind the server's), one that keeps
// still and then sends far more than the time it let pass at once, and one
// that fakes a stop every few seconds, coming back with its clock set on.
// Its back edge holds clients that put a command of time 0 before each
// command, as if each were their first timed one: one keeps still all run
// long and then sends all the time it let pass at once, one makes up 8 s
// it kept still at four times the real clock, and one walks on at the real
// clock from where it kept still for 10 s. The first two run no more than
// the real time they walked, the window's width and the second the movement
// code runs of a held command; the third lives no further behind the
// server's clock than the back edge. Each case asks for more than its bound
// allows, and each is reported, at most once a second.
TEST_F(SvUdp, FastClocksAndWithheldTimeGainNoMoreThanTheWindow)
{
	server->Console("developer 1");
	server->Console("echo developer-on");
	ASSERT_TRUE(server->WaitForOutput("developer-on", 5000));
	enum Kind { kFastClock, kSaver, kFaker, kZeroFirst };
	enum Bound { kFrontEdge, kRunTime, kBackEdge };
	struct Case {
		const char *name;
		Kind kind;
		double rate;    // a clock's against the real one; 0: all at once
		bool behind;    // keeps still for a while before the run starts
		int stillMsec;  // keeps still for the run's first stretch
		Bound bound;
	};
	constexpr int kRunMsec = 20000;
	const Case cases[] = {{"Lagging", kFastClock, 1.5, true, 0, kFrontEdge},
	                      {"Brisk", kFastClock, 1.5, false, 0, kFrontEdge},
	                      {"Racing", kFastClock, 3, false, 0, kFrontEdge},
	                      {"Warped", kFastClock, 10, false, 0, kFrontEdge},
	                      {"Saver", kSaver, 0, false, 0, kFrontEdge},
	                      {"Faker", kFaker, 0, false, 0, kFrontEdge},
	                      {"Idler", kZeroFirst, 0, false, kRunMsec - 1000, kRunTime},
	                      {"Catcher", kZeroFirst, 4, false, 8000, kRunTime},
	                      {"Laggard", kZeroFirst, 1, false, 10000, kBackEdge}};
	constexpr int kCases = sizeof(cases) / sizeof(cases[0]);
	std::vector<std::unique_ptr<TestClient>> clients;
	for (int i = 0; i < kCases; i++) {
		const std::string ip = "127.0.0." + std::to_string(20 + i);
		clients.push_back(std::make_unique<TestClient>(TestClient::Udp(port), 7100 + i, ip.c_str()));
		Join(*clients.back(), cases[i].name);
	}
	// Each starts from a command timed by its last snapshot, run; it
	// stands, so its run time starts from 0. The snapshot is a fresh one:
	// the others' joins may have taken longer than the window's back edge.
	std::vector<int> base;
	for (auto &c : clients) {
		c->Receive();
		usercmd_t cmd = Cmd(*c, 0);
		cmd.serverTime = c->snap.serverTime;
		ASSERT_TRUE(c->WaitFor([&] {
			c->SendMove({cmd});
			std::this_thread::sleep_for(std::chrono::milliseconds(25));
			c->Receive();
			return c->snap.ps.commandTime == cmd.serverTime;
		}));
		base.push_back(cmd.serverTime);
		if (cases[base.size() - 1].behind) {
			// Well inside the window's back edge, whatever the others'
			// joins take.
			std::this_thread::sleep_for(std::chrono::milliseconds(1500));
		}
	}
	const size_t logFrom = server->Output().size();

	using clock = std::chrono::steady_clock;
	const clock::time_point start = clock::now();
	const auto msecSince = [&] {
		return (int)std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
	};
	std::vector<int> sent = base;
	std::vector<int> cycle(kCases, -1);
	// The server's clock when a client that kept still began to move, and
	// the least it lagged that clock once it had moved a second.
	std::vector<int> movedFrom(kCases, 0);
	std::vector<int> closest(kCases, INT_MAX);
	// Walking with the run button held, so that the player state counts
	// the time the movement code ran.
	const auto move = [&](int i, int time) {
		usercmd_t cmd = Cmd(*clients[i], 127);
		cmd.buttons = PM_BUTTON_RUN;
		cmd.serverTime = time;
		return cmd;
	};
	const auto send = [&](int i, int time) {
		clients[i]->SendMove({move(i, time)});
		sent[i] = std::max(sent[i], time);
	};
	// A command of time 0 before each command, up to `time` from the last
	// one sent, in commands as long as the movement code runs.
	usercmd_t untimed = {};
	const auto sendAfterZeroes = [&](int i, int time) {
		if (time <= sent[i]) {
			clients[i]->SendMove({untimed});
			return;
		}
		std::vector<usercmd_t> cmds;
		while (sent[i] < time) {
			sent[i] = std::min(sent[i] + PM_MAX_CATCHUP_MSEC, time);
			cmds.push_back(untimed);
			cmds.push_back(move(i, sent[i]));
			if (cmds.size() == MAX_PACKET_USERCMDS || sent[i] == time) {
				clients[i]->SendMove(cmds);
				cmds.clear();
			}
		}
	};
	while (msecSince() < kRunMsec) {
		const int t = msecSince();
		for (int i = 0; i < kCases; i++) {
			TestClient &c = *clients[i];
			c.Receive();
			if (cases[i].kind == kFastClock) {
				const int time = base[i] + (int)(cases[i].rate * t);
				if (time > sent[i]) {
					send(i, time);
				}
			} else if (cases[i].kind == kSaver && t / 5000 > cycle[i] && t % 5000 >= 4000) {
				// Still for 4 s, then 9.6 s at once from where it stands,
				// 32 commands of 100 ms a packet.
				cycle[i] = t / 5000;
				int time = c.snap.ps.commandTime;
				for (int batch = 0; batch < 3; batch++) {
					std::vector<usercmd_t> cmds;
					for (int k = 0; k < MAX_PACKET_USERCMDS; k++) {
						cmds.push_back(move(i, time += 100));
					}
					c.SendMove(cmds);
				}
				sent[i] = std::max(sent[i], time);
			} else if (cases[i].kind == kFaker && t % 3000 >= 2000) {
				// Silent for 2 s of every 3, and back each time as a client
				// that woke from a stop, its clock 2 s further on.
				const int fakes = t / 3000 + 1;
				send(i, base[i] + t + 2000 * fakes);
			} else if (cases[i].kind == kZeroFirst) {
				// From where it kept still, at its rate; at once up to the
				// server's clock, and with it, at rate 0.
				const int moving = t - cases[i].stillMsec;
				const int time = moving < 0 ? base[i]
				                 : cases[i].rate ? base[i] + (int)(cases[i].rate * moving)
				                                 : c.snap.serverTime;
				if (moving >= 0 && !movedFrom[i]) {
					movedFrom[i] = c.snap.serverTime;
				}
				sendAfterZeroes(i, time);
				if (moving > 1000) {
					closest[i] = std::min(closest[i], c.snap.serverTime - c.snap.ps.commandTime);
				}
			}
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	const int elapsed = msecSince();
	const int serverAtEnd = clients[0]->snap.serverTime;
	for (auto &c : clients) {
		ASSERT_TRUE(c->WaitFor([&] {
			c->Receive();
			return c->snap.serverTime > serverAtEnd + 2 * kFrameMsec;
		}));
	}

	const std::string log = server->Output().substr(logFrom);
	for (int i = 0; i < kCases; i++) {
		const TestClient &c = *clients[i];
		int got = 0, limit = 0, asked = 0;
		switch (cases[i].bound) {
		case kFrontEdge:
			// The window's front edge by the server's clock after the run.
			got = c.snap.ps.commandTime;
			limit = c.snap.serverTime + kLeadMsec;
			asked = sent[i];
			break;
		case kRunTime:
			// The server's time since it began to move, the window's width
			// and the second the movement code runs of a held command.
			got = c.snap.ps.pm_runtime;
			limit = c.snap.serverTime - movedFrom[i] + SV_COMMAND_BEHIND_MSEC + kLeadMsec + PM_MAX_CATCHUP_MSEC;
			asked = sent[i] - base[i];
			break;
		case kBackEdge:
			// How far behind the server's clock: the back edge, and the
			// frame a snapshot may come after the command's read.
			got = closest[i];
			limit = SV_COMMAND_BEHIND_MSEC + kFrameMsec;
			asked = serverAtEnd - sent[i];
			break;
		}
		printf("%s: %d against %d, asked for %d\n", cases[i].name, got, limit, asked);
		EXPECT_LE(got, limit) << cases[i].name << " asked for " << asked;
		EXPECT_GT(asked, limit) << cases[i].name << ": a case that asks for no more than it may";
		const std::string lines = LinesOf(log, cases[i].name);
		EXPECT_NE(lines.find("held to"), std::string::npos) << cases[i].name << "\n" << log;
		int reports = 0;
		for (size_t at = 0; (at = lines.find("held to", at)) != std::string::npos; at++) {
			reports++;
		}
		EXPECT_LE(reports, elapsed / 1000 + 2) << cases[i].name << ": reported more than once a second\n" << lines;
		EXPECT_FALSE(clients[i]->disconnected);
	}
	server->Console("developer 0");
	for (auto &c : clients) {
		Leave(*c);
	}
}

TEST_F(SvUdp, ChallengeAndDisconnectAnswersAreBudgeted)
{
	TestClient asker(TestClient::Udp(port), 8001, "127.0.0.6");
	std::vector<byte> unknown = {1, 0, 0, 0, 0x41, 0x1f, 0, 0, 0, 0};
	for (int i = 0; i < 30; i++) {
		asker.SendOutOfBand("getchallenge");
		asker.SendDatagram(unknown);
	}
	asker.WaitFor([] { return false; }, 300);
	const int answers = Count(asker.outOfBand, "challengeResponse") + Count(asker.outOfBand, "disconnect");
	EXPECT_GE(answers, 1);
	EXPECT_LE(answers, 12) << "a budget of six, and what refilled meanwhile";
}

TEST_F(SvUdp, TheServerQuitsCleanly)
{
	EXPECT_EQ(server->Quit(), 0) << server->Output();
	EXPECT_NE(server->Output().find("----- Server Shutdown -----"), std::string::npos);
}

}  // namespace
