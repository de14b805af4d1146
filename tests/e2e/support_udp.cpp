/*
 * Drives a server process through its console and plays a minimal client against it over loopback.
 * Console waits poll the collected log, while socket waits use poll with a deadline. The client
 * has to Connect first, which sets up the net channel, and then EnterGame; each Move sends one
 * command and pumps the replies through Handle. Handle records the server id, acknowledgements and
 * snapshot time that the next Move sends back or builds on.
 */
#include "support_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "common/msg.h"
#include "tests/support/engine_process.h"

int TestPort(int slot)
{
	// Pid 12345 gives 43450 to 43459, and the highest port is 49999. Processes whose pids differ
	// by a multiple of 1000 get the same ports.
	return 40000 + (int)(getpid() % 1000) * 10 + slot;
}

static long NowMs()
{
	using namespace std::chrono;
	// The steady clock keeps deadlines right when the system's time of day is changed.
	return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

//
// The server process
//

bool ServerProcess::Start(const std::vector<std::string> &args, int timeoutSeconds)
{
	vexltest::EngineLaunch launch;
	launch.args = args;
	return Start(launch, timeoutSeconds);
}

bool ServerProcess::Start(const vexltest::EngineLaunch &launch, int timeoutSeconds)
{
	return engine.Start(launch, "e2e") &&
	       WaitFor("--- Common Initialization Complete ---", timeoutSeconds * 1000);
}

bool ServerProcess::StartDemo(int timeoutSeconds)
{
	// Each of the two waits has the whole timeout to itself. The map line may already be in the
	// log, which the search from its start still finds.
	return Start({"+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1", "+set", "developer", "1", "+map", "demo"},
	             timeoutSeconds) &&
	       WaitFor(kMapSpawned, timeoutSeconds * 1000) && Port() > 0;
}

void ServerProcess::Type(const std::string &line)
{
	const std::string text = line + "\n";
	if (!engine.Type(text)) {
		perror("ServerProcess::Type");
	}
	// The console reads one line per frame; give each its own read.
	std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

std::string ServerProcess::Console() const
{
	return engine.Log("stderr.txt");
}

bool ServerProcess::WaitFor(const std::string &text, int timeoutMs, size_t from)
{
	const long end = NowMs() + timeoutMs;
	do {
		const std::string console = Console();
		if (console.size() > from && console.find(text, from) != std::string::npos) {
			return true;
		}
		if (!Running()) {
			// The server may have written the text after the log was read above and then exited,
			// so its final output is searched once more.
			return Console().find(text, from) != std::string::npos;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	} while (NowMs() < end);
	return false;
}

bool ServerProcess::Running()
{
	return engine.Running();
}

int ServerProcess::Stop(int timeoutSeconds)
{
	if (Running()) {
		Type("quit");
	}
	if (!engine.Wait(timeoutSeconds * 1000L)) {
		engine.Kill();
	}
	return engine.Status();
}

long ServerProcess::CpuMs() const
{
	std::string stat = vexltest::ReadText("/proc/" + std::to_string(engine.Pid()) + "/stat");
	// The process name stands in parentheses and may itself hold blanks or a ')', so counting
	// fields starts after the last one.
	const size_t close = stat.rfind(')');
	if (close == std::string::npos) {
		return -1;
	}
	std::istringstream fields(stat.substr(close + 2));
	std::string field;
	long utime = 0, stime = 0;
	// After the name: state is field 3; utime and stime are fields 14 and 15.
	for (int i = 3; i <= 15 && fields >> field; i++) {
		if (i == 14) {
			utime = std::stol(field);
		} else if (i == 15) {
			stime = std::stol(field);
		}
	}
	// Clock ticks to milliseconds: at 100 ticks a second, 250 ticks are 2500 ms.
	return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

//
// Datagrams
//

UdpSocket::UdpSocket(int bindPort)
{
	fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = htons((uint16_t)bindPort);
	if (bind(fd, (sockaddr *)&addr, sizeof(addr)) != 0) {
		perror("UdpSocket bind");
	}
	// With bindPort 0 the kernel picks a free port, so the real number has to be asked for.
	socklen_t len = sizeof(addr);
	getsockname(fd, (sockaddr *)&addr, &len);
	port = ntohs(addr.sin_port);
}

UdpSocket::~UdpSocket()
{
	if (fd >= 0) {
		close(fd);
	}
}

void UdpSocket::Send(int toPort, const std::string &bytes)
{
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = htons((uint16_t)toPort);
	sendto(fd, bytes.data(), bytes.size(), 0, (sockaddr *)&addr, sizeof(addr));
}

void UdpSocket::SendText(int toPort, const std::string &text)
{
	Send(toPort, std::string("\xff\xff\xff\xff", 4) + text);
}

bool UdpSocket::Receive(std::string *bytes, int timeoutMs, int *fromPort)
{
	pollfd p{fd, POLLIN, 0};
	if (poll(&p, 1, timeoutMs) <= 0) {
		return false;
	}
	// Larger than any UDP datagram over IPv4, so none is cut short. All sockets share it, so two
	// threads must not receive at once.
	static char buffer[65536];
	sockaddr_in from{};
	socklen_t len = sizeof(from);
	const ssize_t got = recvfrom(fd, buffer, sizeof(buffer), 0, (sockaddr *)&from, &len);
	// An empty datagram gives 0 and counts as received, with empty bytes.
	if (got < 0) {
		return false;
	}
	bytes->assign(buffer, (size_t)got);
	if (fromPort) {
		*fromPort = ntohs(from.sin_port);
	}
	return true;
}

std::vector<std::string> UdpSocket::ReceiveAll(int quietMs)
{
	std::vector<std::string> all;
	std::string one;
	// The quiet time starts anew after each datagram, so steady traffic keeps this loop going.
	while (Receive(&one, quietMs)) {
		all.push_back(one);
	}
	return all;
}

bool UdpSocket::ReceiveText(std::string *text, int timeoutMs)
{
	const long end = NowMs() + timeoutMs;
	std::string bytes;
	// A negative timeout would make poll wait for ever. At 0 it still takes what is already
	// queued. Datagrams without the marker are dropped here.
	while (Receive(&bytes, (int)std::max(0L, end - NowMs()))) {
		if (bytes.rfind("\xff\xff\xff\xff", 0) == 0) {
			*text = bytes.substr(4);
			return true;
		}
	}
	return false;
}

//
// The client
//

UdpClient::UdpClient(int port, int qp) : serverPort(port), qport(qp) {}

bool UdpClient::Connect(const std::string &name, int timeoutMs)
{
	socket.SendText(serverPort, "getchallenge");
	std::string text;
	if (!socket.ReceiveText(&text, timeoutMs) || text.rfind("challengeResponse ", 0) != 0) {
		// Empty when no text came at all, otherwise the server's answer.
		lastText = text;
		return false;
	}
	const int challenge = atoi(text.c_str() + strlen("challengeResponse "));
	// The challenge is sent back as received, and qport is the same number that SendMessage later
	// puts in each packet.
	socket.SendText(serverPort, "connect \"\\protocol\\1\\qport\\" + std::to_string(qport) + "\\challenge\\" +
	                                std::to_string(challenge) + "\\name\\" + name + "\"");
	if (!socket.ReceiveText(&text, timeoutMs) || text != "connectResponse") {
		lastText = text;
		return false;
	}
	netadr_t adr;
	memset(&adr, 0, sizeof(adr));
	adr.type = NA_IP;
	adr.ip[0] = 127;
	adr.ip[3] = 1;
	adr.port = htons((uint16_t)serverPort);
	Netchan_Setup(NS_CLIENT, &chan, adr, qport);
	return true;
}

void UdpClient::SendMessage(const std::vector<unsigned char> &payload)
{
	byte data[MAX_PACKETLEN];
	msg_t msg;
	MSG_Init(&msg, data, sizeof(data));
	MSG_WriteLong(&msg, chan.outgoingSequence++);
	MSG_WriteShort(&msg, qport);
	MSG_WriteData(&msg, payload.data(), (int)payload.size());
	// Scrambling comes last, once the sequence, the qport and the payload are all written.
	Netchan_Scramble(&msg);
	socket.Send(serverPort, std::string((const char *)data, (size_t)msg.length));
}

void UdpClient::Move(int forward, int timeoutMs)
{
	byte data[256];
	msg_t msg;
	MSG_Init(&msg, data, sizeof(data));
	MSG_WriteLong(&msg, serverId);
	MSG_WriteLong(&msg, chan.incomingSequence);
	MSG_WriteLong(&msg, reliableAcknowledge);
	usercmd_t zero{};
	usercmd_t cmd{};
	// Command time moves on by at least 50 ms and catches up with the server: from 1000, a
	// snapshot at 1030 gives 1050 and one at 1200 gives 1200.
	commandTime = std::max(commandTime + 50, lastServerTime);
	cmd.serverTime = commandTime;
	cmd.forwardmove = (signed char)forward;
	MSG_WriteByte(&msg, 3);  // clc_moveNoDelta
	MSG_WriteByte(&msg, 1);
	MSG_WriteDeltaUsercmd(&msg, &zero, &cmd);
	SendMessage(std::vector<unsigned char>(data, data + msg.length));
	// Pump does not return early when a reply comes, so a move takes about timeoutMs, which also
	// paces the loop in EnterGame.
	Pump(timeoutMs);
}

void UdpClient::Handle(const std::string &datagram)
{
	if (datagram.rfind("\xff\xff\xff\xff", 0) == 0) {
		texts.push_back(datagram.substr(4));
		if (texts.back() == "disconnect") {
			disconnected = true;
		}
		return;
	}
	static byte data[MAX_MSGLEN];
	if (datagram.size() > sizeof(data)) {
		return;
	}
	memcpy(data, datagram.data(), datagram.size());
	msg_t msg;
	MSG_Init(&msg, data, sizeof(data));
	// MSG_Init sets up the buffer for writing, so the length of the copied datagram is set by
	// hand.
	msg.length = (int)datagram.size();
	if (!Netchan_Process(&chan, &msg)) {
		return;
	}
	// Only the heads of the messages are read: the reliable commands, the
	// game state's configstrings, the snapshot's time.
	for (;;) {
		const int op = MSG_ReadByte(&msg);
		if (op == 5) {  // svc_serverCommand
			const int sequence = MSG_ReadLong(&msg);
			const std::string command = MSG_ReadString(&msg);
			// A command can arrive again until its acknowledgement reaches the server. With 7
			// acknowledged, a repeated 6 or 7 is read past and 8 is stored.
			if (sequence > reliableAcknowledge) {
				reliableAcknowledge = sequence;
				serverCommands.push_back(command);
				if (command == "disconnect") {
					disconnected = true;
				}
			}
		} else if (op == 2) {  // svc_gamestate
			reliableAcknowledge = MSG_ReadLong(&msg);
			while (MSG_ReadByte(&msg) == 3) {  // svc_configstring
				const int index = MSG_ReadShort(&msg);
				const std::string value = MSG_ReadString(&msg);
				if (index == 1) {
					const size_t at = value.find("\\sv_serverid\\");
					if (at != std::string::npos) {
						// atoi stops at the backslash before the next key, so
						// "\sv_serverid\123\..." gives 123.
						serverId = atoi(value.c_str() + at + strlen("\\sv_serverid\\"));
					}
				}
			}
			// A new level starts its clock again: so do the commands, as the
			// server refuses those ahead of its time.
			gotGamestate = true;
			commandTime = 0;
			lastServerTime = -1;
			return;
		} else if (op == 7) {  // svc_snapshot
			MSG_ReadLong(&msg);
			lastServerTime = MSG_ReadLong(&msg);
			// The rest of the snapshot is not parsed, so where a next message would start is
			// unknown.
			return;
		} else {
			return;
		}
	}
}

void UdpClient::Pump(int timeoutMs)
{
	const long end = NowMs() + timeoutMs;
	std::string datagram;
	while (socket.Receive(&datagram, (int)std::max(0L, end - NowMs()))) {
		Handle(datagram);
	}
}

bool UdpClient::EnterGame(int timeoutMs)
{
	const long end = NowMs() + timeoutMs;
	while (NowMs() < end && !disconnected) {
		const int before = lastServerTime;
		Move(0, 100);
		// Lets the client in at a second snapshot time: a rise from -1 to 500 only shows that
		// snapshots have begun, and a later round that goes from 500 to 550 returns true. A new
		// game state sets the time back to -1, so the count starts over.
		if (gotGamestate && lastServerTime > before && before >= 0) {
			return true;
		}
	}
	return false;
}
