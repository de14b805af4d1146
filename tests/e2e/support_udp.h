// Talking to a running dedicated server over loopback UDP: the server
// process with a console to type into, a plain datagram socket for the
// connectionless texts, and a small client that joins the game through the
// real handshake and net channel.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/net_chan.h"
#include "tests/support/engine_process.h"

// A port to ask a server for: 40000 + pid % 1000 * 10 + slot (slot 0..9).
// Another process may hold it by the time the server starts, and the server
// then listens on a later one: talk to ServerProcess::Port().
int TestPort(int slot);

using vexltest::kMapSpawned;

// The engine started as a dedicated server in a fresh HOME, console input
// through a pipe, console output collected in a file.
class ServerProcess {
public:
	// Starts vexl2 with the arguments and waits until its start-up is over.
	bool Start(const std::vector<std::string> &args, int timeoutSeconds = 30);
	bool Start(const vexltest::EngineLaunch &launch, int timeoutSeconds = 30);
	// On the demo map, printing the developer lines; true once the map has
	// spawned and the server has a port.
	bool StartDemo(int timeoutSeconds = 120);
	void Type(const std::string &line);
	// Waits until the console output holds `text` at or after `from`.
	bool WaitFor(const std::string &text, int timeoutMs = 10000, size_t from = 0);
	std::string Console() const;
	// The UDP port the server listens on; -1 when it has none.
	int Port() const { return vexltest::BoundUdpPort(Console()); }
	bool Running();
	// Types "quit" and waits for the exit; kills it after `timeoutSeconds`.
	int Stop(int timeoutSeconds = 15);
	// CPU time (user + system) the process has used so far, in ms.
	long CpuMs() const;
	const std::string &Home() const { return engine.Home(); }

private:
	vexltest::EngineProcess engine;
};

// A datagram socket on 127.0.0.1.
class UdpSocket {
public:
	explicit UdpSocket(int port = 0);
	~UdpSocket();
	int Port() const { return port; }
	void Send(int toPort, const std::string &bytes);
	// A connectionless text: the four 0xFF bytes, then the text.
	void SendText(int toPort, const std::string &text);
	// The next datagram within `timeoutMs`; false when none came.
	bool Receive(std::string *bytes, int timeoutMs, int *fromPort = nullptr);
	// Every datagram until none came for `quietMs`.
	std::vector<std::string> ReceiveAll(int quietMs);
	// The next connectionless text (marker removed) within `timeoutMs`.
	bool ReceiveText(std::string *text, int timeoutMs);

private:
	int fd = -1;
	int port = 0;
};

// A player joining through getchallenge, connect and the net channel, and
// sending user commands, as a game client would.
class UdpClient {
public:
	explicit UdpClient(int serverPort, int qport = 4242);
	// Handshake up to CS_CONNECTED; false with the refusal in lastText.
	bool Connect(const std::string &name, int timeoutMs = 5000);
	// Sends one batch of user commands and reads what came back; keeps
	// going until the server sent a snapshot after the game state.
	bool EnterGame(int timeoutMs = 10000);
	// Sends a user command (movement and angles) and reads the replies.
	void Move(int forward, int timeoutMs = 100);
	// Reads and handles everything that arrives within `timeoutMs`.
	void Pump(int timeoutMs);

	UdpSocket socket;
	int serverPort;
	int qport;
	netchan_t chan{};
	int serverId = 0;
	int lastServerTime = -1;       // of the last snapshot
	int reliableAcknowledge = 0;   // last server command received
	std::vector<std::string> serverCommands;
	std::vector<std::string> texts;  // connectionless texts received
	std::string lastText;
	bool gotGamestate = false;
	bool disconnected = false;

private:
	int commandTime = 0;
	void SendMessage(const std::vector<unsigned char> &payload);
	void Handle(const std::string &datagram);
};
