// A small client for the server tests, built on the engine's own message
// and net-channel code: the challenge and connect handshake, the game
// state, reliable commands both ways, user commands and snapshot parsing.
// It talks to a server in this process over the loopback, or to a server
// process over UDP on 127.0.0.1.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/msg.h"
#include "common/net_chan.h"
#include "tests/support/engine_process.h"

struct TestSnapshot {
	bool valid = false;
	int messageNum = 0;  // channel sequence of the message that carried it
	int lastClientCommand = 0;
	int serverTime = 0;
	int deltaNum = 0;
	int snapFlags = 0;
	int areabytes = 0;
	byte areabits[32] = {};
	playerState_t ps = {};
	std::map<int, entityState_t> entities;
	int numSounds = 0;
	serverSound_t sounds[MAX_SERVER_SOUNDS] = {};
	std::string centerprint;
};

class TestClient {
public:
	// The server of this process, reached through the loopback rings.
	static netadr_t Loopback();
	// A server process on 127.0.0.1.
	static netadr_t Udp(int port);
	// A high UDP port on 127.0.0.1 that was free a moment ago, for a server
	// to ask for.
	static int FreeUdpPort();

	// A UDP client gets a socket of its own on 127.0.0.1 (or on another
	// loopback address, to be another host), so that several clients of one
	// test are several peers to the server.
	explicit TestClient(netadr_t server, int qport = 4242, const char *localIp = "127.0.0.1");
	~TestClient();
	TestClient(const TestClient &) = delete;
	TestClient &operator=(const TestClient &) = delete;

	// Called on every round of waiting: an in-process server runs its side
	// here (its packets and its frame).
	std::function<void()> pump;

	// Sends "getchallenge" until the challenge comes back.
	bool GetChallenge(int timeoutMs = 3000);
	// Sends "getchallenge", then "connect" with the userinfo (protocol,
	// qport and challenge are added) and waits for "connectResponse".
	// A refusal leaves its text in lastPrint.
	bool Connect(const std::string &userinfo, int timeoutMs = 3000);
	// Reads packets until cond holds; false on time-out.
	bool WaitFor(const std::function<bool()> &cond, int timeoutMs = 3000);
	// Reads every packet that is waiting.
	void Receive();

	void SendOutOfBand(const std::string &text);
	// Queues a reliable client command; it goes out with every message
	// until the server acknowledges it.
	void AddReliableCommand(const std::string &text);
	// The usual client message: header, unacknowledged commands, a batch.
	void SendMove(const std::vector<usercmd_t> &cmds, bool delta = true);
	// A message of the caller's making through the channel.
	void SendCustom(const std::function<void(msg_t *)> &write);
	// A datagram as it is, without the channel.
	void SendDatagram(const std::vector<byte> &data);
	// The standard header (serverId, message and reliable acknowledgements).
	void WriteHeader(msg_t *msg) const;

	// Connection state.
	netadr_t server;
	int socket = 0;  // UDP only
	netchan_t chan;
	int challenge = 0;
	bool haveChallenge = false;
	bool connected = false;
	bool disconnected = false;  // got "disconnect" (reliable or out of band)
	std::string lastPrint;      // last out-of-band "print" text
	std::vector<std::string> outOfBand;  // first line of every out-of-band packet

	// Game state.
	bool haveGamestate = false;
	int gamestates = 0;
	int serverId = 0;
	std::map<int, std::string> configstrings;
	std::map<int, entityState_t> baselines;

	// Reliable server commands, each received once, in order.
	int serverCommandSequence = 0;
	std::vector<std::string> serverCommands;
	int duplicateCommands = 0;  // repeats the server sent and the client skipped

	// Reliable client commands.
	int reliableSequence = 0;
	int reliableAcknowledge = 0;
	std::array<std::string, 64> reliableCommands;

	// Snapshots.
	TestSnapshot snap;  // the latest
	std::array<TestSnapshot, 32> snapshots;
	int snapshotsReceived = 0;
	int deltaSnapshots = 0;
	int parseErrors = 0;

private:
	void PacketFrom(netadr_t from, msg_t *msg);
	void ConnectionlessPacket(msg_t *msg);
	void ParseServerMessage(msg_t *msg);
	void ParseGamestate(msg_t *msg);
	void ParseSnapshot(msg_t *msg);
	void ServerCommand(int seq, const char *text);
};

// The engine binary running as a dedicated server on 127.0.0.1, with its
// console on a pipe and its printed text in a file.
class ServerProcess {
public:
	// Starts `engine` with the demo content of `dataDir`, asking for `port`,
	// adds `args`, and waits until a map has been spawned.
	ServerProcess(const std::string &engine, const std::string &dataDir, int port,
	              const std::vector<std::string> &args);
	bool started = false;
	// The port it listens on: the one asked for, or a later one when that
	// was taken by the time the server started; -1 when it has none.
	int Port() const { return vexltest::BoundUdpPort(Output()); }
	void Console(const std::string &line);
	// Everything printed so far.
	std::string Output() const;
	bool WaitForOutput(const std::string &text, int timeoutMs, size_t from = 0) const;
	bool Running();
	// Sends a signal (SIGSTOP and SIGCONT make a hitch of the whole server).
	void Signal(int sig) const;
	// Types "quit" and waits; the exit status, or -1 when it had to be killed.
	int Quit(int timeoutMs = 10000);

private:
	vexltest::EngineProcess process;
};
