/*
 * Runs the fixture relay as a child process through popen, reads its output from the pipe and
 * steers it with signals. Start has to succeed before the other calls, as they need the pipe and
 * the pid taken from the relay's ready line. ReadUntil is the common reader: the waiting calls
 * name the line they expect, and bytes past it stay in unread_ for the next call.
 */
#include "support_relay.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

LinkRelay::~LinkRelay()
{
	// SIGTERM goes first because pclose waits for the child to end. Without the check, pid 0 would
	// signal the caller's own process group.
	if (pid_ > 0) {
		kill(pid_, SIGTERM);
	}
	if (out_) {
		pclose(out_);
	}
}

bool LinkRelay::Start(int serverPort, const std::string &mode, double seconds)
{
	const std::string command = std::string(VEXL_PYTHON) + " " + VEXL_FIXTURES + "/link_relay.py " +
	                            std::to_string(serverPort) + " " + mode + " " + std::to_string(seconds);
	out_ = popen(command.c_str(), "r");
	if (!out_) {
		return false;
	}
	const std::string ready = ReadUntil("", 30000);
	const size_t at = ready.rfind("ready ");
	// "ready 45000 1234" gives port 45000 and pid 1234.
	return at != std::string::npos && sscanf(ready.c_str() + at, "ready %d %d", &port, &pid_) == 2;
}

std::string LinkRelay::ReadUntil(const std::string &line, int timeoutMs)
{
	using Clock = std::chrono::steady_clock;
	const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
	std::string said;
	for (;;) {
		// Whole lines only; an empty `line` takes the first one.
		for (size_t eol; (eol = unread_.find('\n')) != std::string::npos;) {
			const std::string got = unread_.substr(0, eol);
			said += unread_.substr(0, eol + 1);
			unread_.erase(0, eol + 1);
			if (line.empty() || got == line) {
				return said;
			}
		}
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
		pollfd p{fileno(out_), POLLIN, 0};
		if (left <= 0 || poll(&p, 1, (int)left) <= 0) {
			return "";
		}
		char buffer[256];
		// A plain read, since stdio could buffer bytes that poll then no longer sees.
		const ssize_t got = read(fileno(out_), buffer, sizeof(buffer));
		if (got <= 0) {
			return "";
		}
		unread_.append(buffer, (size_t)got);
	}
}

bool LinkRelay::Spoil(int timeoutMs)
{
	kill(pid_, SIGUSR1);
	return !ReadUntil("bad", timeoutMs).empty();
}

bool LinkRelay::WaitForLoss(int timeoutMs)
{
	return !ReadUntil("lost", timeoutMs).empty();
}

void LinkRelay::Mend()
{
	kill(pid_, SIGUSR2);
}

std::string LinkRelay::SpoilAWhile()
{
	kill(pid_, SIGUSR1);
	return ReadUntil("clean", 600000);
}

int RelayDropped(const std::string &said)
{
	int held = 0, dropped = 0, delayed = 0;
	const size_t stats = said.find("stats ");
	if (stats == std::string::npos || sscanf(said.c_str() + stats, "stats %d %d %d", &held, &dropped, &delayed) != 3) {
		return -1;
	}
	return dropped;
}
