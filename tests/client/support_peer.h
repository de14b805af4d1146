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
	// Collects what arrived within `waitMs`; returns early once `want`
	// datagrams are there.
	std::vector<PeerDatagram> Receive(int waitMs, size_t want = SIZE_MAX);

private:
	bool ReadLine(std::string &line, int waitMs);
	int pid = -1;
	int toPeer = -1;
	int fromPeer = -1;
	std::string buffered;
	std::vector<PeerDatagram> early;  // arrived while waiting for "sent"
};
