/*
 * Gives the client's tests a UDP partner in a process of its own, plus the means to run the
 * client's network code against it. UdpPeer starts a Python script and talks to it in text lines
 * over two pipes, with packet contents written in hex. Replies and received packets arrive on the
 * same pipe, so Command sets packets aside in early and Receive hands those out first.
 * EnterOwnNetwork has to come before the peer and the client's socket are made, because a socket
 * stays in the network it was created in.
 */
#include "support_peer.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>

#include "client/client.h"
#include "unix/unix_net.h"

namespace {

// Two digits a byte, so 0x0A 0xFF becomes "0aff" and a newline in the data cannot end a command
// line early.
std::string Hex(const std::string &data)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (unsigned char c : data) {
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

// An odd last digit is dropped; a pair such as "zz" makes std::stoi throw.
std::string Unhex(const std::string &hex)
{
	std::string out;
	for (size_t i = 0; i + 1 < hex.size(); i += 2) {
		out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
	}
	return out;
}

// False for a line that is not a "recv" line, with d left untouched.
bool ParseDatagram(const std::string &line, PeerDatagram &d)
{
	std::istringstream in(line);
	std::string word, hex;
	if (!(in >> word) || word != "recv") {
		return false;
	}
	in >> d.host >> d.sourcePort >> hex;
	d.data = Unhex(hex);
	return true;
}

}  // namespace

UdpPeer::UdpPeer()
{
	int in[2], out[2];
	if (pipe(in) != 0 || pipe(out) != 0) {
		return;
	}
	// Writing to a peer that has died then fails with an error instead of killing the test
	// program. This holds for the whole process.
	signal(SIGPIPE, SIG_IGN);
	pid = fork();
	if (pid == 0) {
		dup2(in[0], 0);
		dup2(out[1], 1);
		// Holding on to the pipe's write end would keep the child from ever seeing the end of its
		// own input.
		close(in[1]);
		close(out[0]);
		const std::string script = std::string(VEXL_FIXTURES) + "/udp_peer.py";
		execl(VEXL_PYTHON, VEXL_PYTHON, script.c_str(), (char *)nullptr);
		// Reached only if the exec failed. _exit skips the exit handlers and buffered output
		// copied from the parent.
		_exit(127);
	}
	close(in[0]);
	// With this copy closed, read reports the end of the pipe once the peer is gone.
	close(out[1]);
	toPeer = in[1];
	fromPeer = out[0];
	std::string line;
	if (ReadLine(line, 10000) && line.rfind("ready ", 0) == 0) {
		port = atoi(line.c_str() + 6);
		started = port > 0;
	}
}

UdpPeer::~UdpPeer()
{
	if (toPeer >= 0) {
		(void)!write(toPeer, "quit\n", 5);
		close(toPeer);
	}
	if (fromPeer >= 0) {
		close(fromPeer);
	}
	if (pid > 0) {
		// Waits without a limit, so the peer must end on "quit" or on its closed input.
		waitpid(pid, nullptr, 0);
	}
}

// Text behind the newline stays in buffered for the next call. A complete line already there is
// returned even when waitMs is 0.
bool UdpPeer::ReadLine(std::string &line, int waitMs)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
	for (;;) {
		const size_t nl = buffered.find('\n');
		if (nl != std::string::npos) {
			line = buffered.substr(0, nl);
			buffered.erase(0, nl + 1);
			return true;
		}
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
		if (left.count() <= 0) {
			return false;
		}
		pollfd p = {fromPeer, POLLIN, 0};
		if (poll(&p, 1, (int)left.count()) <= 0) {
			// A timeout or an interrupted poll goes round again, where the deadline decides.
			continue;
		}
		char chunk[65536];
		const ssize_t got = read(fromPeer, chunk, sizeof(chunk));
		if (got <= 0) {
			return false;
		}
		buffered.append(chunk, (size_t)got);
	}
}

// The line must bring its own newline. Returns the first line that is not a packet, or an empty
// string after five seconds without any line.
std::string UdpPeer::Command(const std::string &line)
{
	(void)!write(toPeer, line.data(), line.size());
	std::string reply;
	while (ReadLine(reply, 5000)) {
		PeerDatagram d;
		if (ParseDatagram(reply, d)) {
			early.push_back(d);
		} else {
			return reply;
		}
	}
	return "";
}

void UdpPeer::Send(const std::string &host, int toPort, const std::string &data)
{
	Command("send " + host + " " + std::to_string(toPort) + " " + Hex(data) + "\n");
}

bool UdpPeer::Bind(const std::string &name, const std::string &ip, int bindPort, const std::string &answer)
{
	// The dash keeps the last word of the command present when there is no answer to give.
	const std::string hex = answer.empty() ? "-" : Hex(answer);
	return Command("bind " + name + " " + ip + " " + std::to_string(bindPort) + " " + hex + "\n") == "bound";
}

void UdpPeer::Flood(int count, int toPort, const std::string &data)
{
	Command("flood " + std::to_string(count) + " " + std::to_string(toPort) + " " + Hex(data) + "\n");
}

std::vector<PeerDatagram> UdpPeer::Receive(int waitMs, size_t want)
{
	std::vector<PeerDatagram> got;
	// All packets set aside are handed over, so the result can exceed want.
	got.swap(early);
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
	std::string line;
	while (got.size() < want) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
		if (left.count() <= 0 || !ReadLine(line, (int)left.count())) {
			break;
		}
		PeerDatagram d;
		if (ParseDatagram(line, d)) {
			got.push_back(d);
		}
	}
	return got;
}

int OpenClientSocket()
{
	for (int i = 0; i < 20 && !ip_socket; i++) {
		// The process id spreads test programs running side by side: 1234 tries 32046 first, then
		// 56775.
		const int port = 20000 + (int)((getpid() * 7919 + i * 104729) % 40000);
		ip_socket = NET_IPSocket("127.0.0.1", port);
		if (ip_socket) {
			return port;
		}
	}
	return 0;
}

void DeliverToClient()
{
	static byte buffer[MAX_MSGLEN];
	msg_t msg;
	netadr_t from;
	MSG_Init(&msg, buffer, sizeof(buffer));
	while (Sys_GetPacket(&from, &msg)) {
		CL_PacketEvent(from, &msg);
		// Each packet needs an emptied message, as the one buffer serves them all.
		MSG_Init(&msg, buffer, sizeof(buffer));
	}
}

namespace {

// Written in a single call, since the kernel takes an id map only once and whole.
bool WriteProcFile(const char *path, const std::string &text)
{
	const int fd = open(path, O_WRONLY);
	if (fd < 0) {
		return false;
	}
	const bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
	close(fd);
	return written;
}

}  // namespace

bool EnterOwnNetwork(std::string *why)
{
	// Root may make the network alone; anyone else through a user namespace
	// of its own, mapped to the same user so that files stay theirs.
	if (unshare(CLONE_NEWNET) != 0) {
		// Read before unshare, as an unmapped user namespace reports the overflow ids instead.
		const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
		if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
			*why = std::string("unshare: ") + strerror(errno);
			return false;
		}
		// Without this the kernel refuses a gid_map from an unprivileged process.
		WriteProcFile("/proc/self/setgroups", "deny");
		if (!WriteProcFile("/proc/self/uid_map", uid + " " + uid + " 1\n") ||
		    !WriteProcFile("/proc/self/gid_map", gid + " " + gid + " 1\n")) {
			*why = "the user namespace could not be mapped";
			return false;
		}
	}
	// A new network starts with its loopback down; the socket only serves as a handle for the
	// ioctl calls.
	const int s = socket(AF_INET, SOCK_DGRAM, 0);
	ifreq request{};
	strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
	const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0 &&
	                (request.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &request) == 0);
	if (s >= 0) {
		close(s);
	}
	if (!up) {
		*why = std::string("the loopback does not come up: ") + strerror(errno);
	}
	return up;
}
