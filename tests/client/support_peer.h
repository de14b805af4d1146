// The Python UDP peer of tests/fixtures/udp_peer.py as a child process: two
// hosts on the loopback (127.0.0.1 and 127.0.0.2, one port) that send what
// the test hands them and report every datagram they receive.
#pragma once

#include <string>
#include <vector>

struct PeerDatagram {
	std::string host;  // the peer's address it reached
	int sourcePort = 0;
	std::string data;
};

class UdpPeer {
public:
	UdpPeer();
	~UdpPeer();
	UdpPeer(const UdpPeer &) = delete;
	UdpPeer &operator=(const UdpPeer &) = delete;

	bool started = false;
	int port = 0;  // the same on both hosts

	// Sends `data` from `host` to 127.0.0.1:`toPort` and returns once it
	// has left the peer.
	void Send(const std::string &host, int toPort, const std::string &data);
	// Another socket, named `name` in what it receives and for Send: bound
	// to `ip`:`bindPort` (shared ports and broadcasts allowed). A non-empty
	// `answer` is sent back to every datagram it receives, from a socket of
	// its own on 127.0.0.1. False when the address is taken.
	bool Bind(const std::string &name, const std::string &ip, int bindPort, const std::string &answer = "");
	// Sends `data` once from each of `count` fresh sockets on 127.0.0.1.
	void Flood(int count, int toPort, const std::string &data);
	// Collects what arrived within `waitMs`; returns early once `want`
	// datagrams are there.
	std::vector<PeerDatagram> Receive(int waitMs, size_t want = SIZE_MAX);

private:
	bool ReadLine(std::string &line, int waitMs);
	// Writes a command line and returns the peer's answer to it.
	std::string Command(const std::string &line);
	int pid = -1;
	int toPeer = -1;
	int fromPeer = -1;
	std::string buffered;
	std::vector<PeerDatagram> early;  // arrived while waiting for "sent"
};

// Opens the engine's socket on 127.0.0.1 at a port picked from the process
// id; the port, or 0 when none could be opened.
int OpenClientSocket();
// Hands every datagram waiting on that socket to the client.
void DeliverToClient();

// Moves this process, and every child it starts from now on, into a network
// of its own with only a loopback: the fixed ports of the protocol are free
// there whatever else runs on the machine. False, with the reason, when the
// system refuses.
bool EnterOwnNetwork(std::string *why);
