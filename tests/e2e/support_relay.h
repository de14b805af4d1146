// The link relay of the fixtures (tests/fixtures/link_relay.py) between one
// client and a server, and what it says as it goes.
#pragma once

#include <sys/types.h>

#include <string>

class LinkRelay {
public:
	int port = 0;  // where the client is to connect

	LinkRelay() = default;
	LinkRelay(const LinkRelay &) = delete;
	LinkRelay &operator=(const LinkRelay &) = delete;
	~LinkRelay();

	// A relay to `serverPort` whose link goes bad in `mode` for `seconds`.
	bool Start(int serverPort, const std::string &mode, double seconds);
	// Spoils the link for its seconds and waits until it is clean again;
	// what the relay said meanwhile.
	std::string SpoilAWhile();
	// Spoils the link; true once the relay said so (on a loaded machine a
	// relay may wait seconds for the CPU, as long as for the clean line).
	bool Spoil(int timeoutMs = 30000);
	// True once the bad stretch has lost a datagram: a busy machine may run
	// the relay long after the server has sent, so a test that ends the
	// stretch must first know that what it meant to lose was lost.
	bool WaitForLoss(int timeoutMs = 30000);
	// Ends a bad stretch before its seconds are over.
	void Mend();
	// What the relay said until it said `line` (without the newline), at
	// most `timeoutMs` from now; empty when it did not.
	std::string ReadUntil(const std::string &line, int timeoutMs);

private:
	FILE *out_ = nullptr;
	pid_t pid_ = 0;
	std::string unread_;
};

// The datagrams a relay's "stats <held> <dropped> <delayed>" line in
// `said` counts as lost; -1 when there is none.
int RelayDropped(const std::string &said);
