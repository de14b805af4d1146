/*
 * Drives a game server from the outside and records what it answers, so tests can check both sides
 * of the protocol. WaitFor is the engine of it all: each round pumps an in-process server, drains
 * packets through Receive, and tests a condition. Incoming packets split into connectionless text,
 * which works before a connection, and channel messages, which are parsed only after
 * connectResponse has set up the channel. Parsing updates the sequence numbers that WriteHeader
 * and SendMove send back as acknowledgements. ServerProcess instead starts a separate engine and
 * follows it through its log.
 */
#include "support_testclient.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "unix/unix_net.h"
#include "sv_start.h"

// Opcodes of the server's messages and the client's, as on the wire.
enum { kSvcBad, kSvcNop, kSvcGamestate, kSvcConfigstring, kSvcBaseline, kSvcServerCommand, kSvcDownload,
       kSvcSnapshot, kSvcCenterprint, kSvcLocprint };
enum { kClcMove = 2, kClcMoveNoDelta = 3, kClcClientCommand = 4 };

netadr_t TestClient::Loopback()
{
	return svtest::Loopback();
}

netadr_t TestClient::Udp(int port)
{
	netadr_t adr;
	memset(&adr, 0, sizeof(adr));
	adr.type = NA_IP;
	adr.ip[0] = 127;
	adr.ip[3] = 1;
	adr.port = htons((uint16_t)port);
	return adr;
}

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back before the
// socket is closed. Nothing reserves the port afterwards.
int TestClient::FreeUdpPort()
{
	int s = ::socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = 0;
	bind(s, (sockaddr *)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(s, (sockaddr *)&addr, &len);
	close(s);
	int port = ntohs(addr.sin_port);
	// Keeps the result at 20000 or above: 15000 becomes 35000, while 41000 stays as it is.
	return port < 20000 ? port + 20000 : port;
}

// The engine sends and receives on its one socket; a UDP test client
// lends it its own for the length of a call.
namespace {
struct SocketScope {
	int saved;
	explicit SocketScope(int s) : saved(ip_socket)
	{
		// Zero means the client has no socket of its own, as on the loopback, and the engine's
		// stays in place.
		if (s) {
			ip_socket = s;
		}
	}
	~SocketScope() { ip_socket = saved; }
};
}  // namespace

TestClient::TestClient(netadr_t server_, int qport, const char *localIp) : server(server_)
{
	memset(&chan, 0, sizeof(chan));
	chan.qport = qport;
	if (server.type == NA_IP) {
		// A port can be taken between the probe and this call, so up to ten are tried; socket
		// stays 0 if none opens.
		for (int i = 0; i < 10 && !socket; i++) {
			socket = NET_IPSocket(localIp, FreeUdpPort());
		}
	}
}

TestClient::~TestClient()
{
	if (socket) {
		close(socket);
	}
}

void TestClient::SendOutOfBand(const std::string &text)
{
	SocketScope scope(socket);
	// The "%s" keeps percent signs in the text from being read as format directives.
	NET_OutOfBandPrint(NS_CLIENT, server, "%s", text.c_str());
}

void TestClient::SendDatagram(const std::vector<byte> &data)
{
	SocketScope scope(socket);
	NET_SendPacket(NS_CLIENT, (int)data.size(), data.data(), server);
}

bool TestClient::WaitFor(const std::function<bool()> &cond, int timeoutMs)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		// Pumped before Receive, so replies the server makes now are read in the same round, and
		// outside any SocketScope, so the server never runs on the client's socket.
		if (pump) {
			pump();
		}
		Receive();
		if (cond()) {
			return true;
		}
		// Checked after cond, so the condition is tested at least once, even with a time-out of 0.
		if (std::chrono::steady_clock::now() > end) {
			return false;
		}
		if (!pump) {
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	}
}

void TestClient::Receive()
{
	static byte buffer[MAX_MSGLEN];
	SocketScope scope(socket);
	for (;;) {
		msg_t msg;
		// Set up afresh for each packet, since the buffer is shared and the last packet left its
		// length and read position behind.
		MSG_Init(&msg, buffer, sizeof(buffer));
		netadr_t from;
		if (server.type == NA_LOOPBACK) {
			if (!NET_GetLoopPacket(NS_CLIENT, &from, &msg)) {
				return;
			}
		} else {
			if (!Sys_GetPacket(&from, &msg)) {
				return;
			}
			if (!NET_CompareAdr(from, server)) {
				continue;
			}
		}
		PacketFrom(from, &msg);
	}
}

bool TestClient::GetChallenge(int timeoutMs)
{
	// Asked again now and then, as a server answers a host only so often.
	haveChallenge = false;
	// With 3000 ms this asks at most ten times, 300 ms apart. A "print" also ends it, so text left
	// in lastPrint from before would stop it at once; Connect clears that first.
	for (int waited = 0; !haveChallenge && lastPrint.empty() && waited < timeoutMs; waited += 300) {
		SendOutOfBand("getchallenge");
		WaitFor([&] { return haveChallenge || !lastPrint.empty(); }, 300);
	}
	return haveChallenge;
}

bool TestClient::Connect(const std::string &userinfo, int timeoutMs)
{
	lastPrint.clear();
	connected = false;
	// The loopback skips the challenge, and connect then sends whatever the field holds, 0 at
	// first.
	if (server.type != NA_LOOPBACK && !GetChallenge(timeoutMs)) {
		return false;
	}
	std::string info = userinfo + "\\protocol\\1\\qport\\" + std::to_string(chan.qport) + "\\challenge\\" +
	                   std::to_string(challenge);
	// The quotes keep the userinfo one argument even when a name has spaces in it.
	SendOutOfBand("connect \"" + info + "\"");
	if (!WaitFor([&] { return connected || !lastPrint.empty(); }, timeoutMs)) {
		return false;
	}
	return connected;
}

void TestClient::PacketFrom(netadr_t, msg_t *msg)
{
	// Four 0xff bytes stand where a channel message has its sequence number, and mark a packet
	// outside the channel.
	if (msg->length >= 4 && !memcmp(msg->data, "\xff\xff\xff\xff", 4)) {
		ConnectionlessPacket(msg);
		return;
	}
	if (!connected) {
		return;
	}
	if (!Netchan_Process(&chan, msg)) {
		return;
	}
	ParseServerMessage(msg);
}

void TestClient::ConnectionlessPacket(msg_t *msg)
{
	MSG_BeginReading(msg);
	MSG_ReadLong(msg);
	const std::string line = MSG_ReadStringLine(msg);
	outOfBand.push_back(line);
	if (line.rfind("challengeResponse", 0) == 0) {
		challenge = atoi(line.c_str() + strlen("challengeResponse"));
		haveChallenge = true;
	} else if (line == "connectResponse") {
		// A repeated response must not set the channel up again, as that would discard its
		// sequence numbers in mid-connection.
		if (!connected) {
			Netchan_Setup(NS_CLIENT, &chan, server, chan.qport);
			connected = true;
		}
	} else if (line == "print") {
		lastPrint = MSG_ReadString(msg);
	} else if (line == "disconnect") {
		disconnected = true;
	}
}

void TestClient::ServerCommand(int seq, const char *text)
{
	// The server repeats commands until they are acknowledged. After number 5, another 5 is
	// skipped, 6 is taken, and 8 counts as an error but is still taken, so the next expected is 9.
	if (seq <= serverCommandSequence) {
		duplicateCommands++;
		return;
	}
	if (seq != serverCommandSequence + 1) {
		parseErrors++;  // a gap: a command was lost
	}
	serverCommandSequence = seq;
	serverCommands.push_back(text);
	if (!strncmp(text, "disconnect", 10)) {
		disconnected = true;
	}
	if (!strncmp(text, "cs ", 3)) {
		Cmd_TokenizeString(text);
		configstrings[atoi(Cmd_Argv(1))] = Cmd_Argv(2);
	}
}

void TestClient::ParseServerMessage(msg_t *msg)
{
	for (;;) {
		if (msg->overflowed) {
			parseErrors++;
			return;
		}
		const int op = MSG_ReadByte(msg);
		switch (op) {
		case -1:
			return;
		case kSvcNop:
			break;
		case kSvcServerCommand: {
			const int seq = MSG_ReadLong(msg);
			ServerCommand(seq, MSG_ReadString(msg));
			break;
		}
		case kSvcGamestate:
			ParseGamestate(msg);
			return;
		case kSvcSnapshot:
			ParseSnapshot(msg);
			break;
		case kSvcCenterprint:
			// Lasts only until the next snapshot, which replaces the whole of snap with an empty
			// centerprint.
			snap.centerprint = MSG_ReadString(msg);
			break;
		case kSvcLocprint:
			MSG_ReadShort(msg);
			MSG_ReadShort(msg);
			snap.centerprint = MSG_ReadString(msg);
			break;
		default:
			// The length of an unknown message is not known either, so the rest cannot be read.
			parseErrors++;
			return;
		}
	}
}

void TestClient::ParseGamestate(msg_t *msg)
{
	// Reliable commands are numbered on from here, so the first one after the game state must be
	// this value plus one.
	serverCommandSequence = MSG_ReadLong(msg);
	configstrings.clear();
	baselines.clear();
	entityState_t nullstate;
	MSG_GetNullEntityState(&nullstate);
	for (;;) {
		const int op = MSG_ReadByte(msg);
		if (op == kSvcBad || op == -1) {
			break;
		}
		if (op == kSvcConfigstring) {
			const int index = MSG_ReadShort(msg);
			configstrings[index] = MSG_ReadString(msg);
		} else if (op == kSvcBaseline) {
			const int number = MSG_ReadBits(msg, GENTITYNUM_BITS);
			entityState_t state;
			MSG_ReadDeltaEntity(msg, &nullstate, &state, number);
			baselines[number] = state;
		} else {
			parseErrors++;
			return;
		}
	}
	haveGamestate = true;
	gamestates++;
	const std::string &systeminfo = configstrings[1];
	serverId = atoi(Info_ValueForKey(systeminfo.c_str(), "sv_serverid"));
	// Snapshots from before this game state may no longer serve as a delta base; ParseSnapshot
	// rejects invalid ones.
	for (TestSnapshot &s : snapshots) {
		s.valid = false;
	}
}

void TestClient::ParseSnapshot(msg_t *msg)
{
	TestSnapshot next;
	next.messageNum = chan.incomingSequence;
	next.lastClientCommand = MSG_ReadLong(msg);
	next.serverTime = MSG_ReadLong(msg);
	MSG_ReadByte(msg);  // residual
	next.deltaNum = MSG_ReadByte(msg);
	next.snapFlags = MSG_ReadByte(msg);
	next.areabytes = MSG_ReadByte(msg);
	// areabits holds 32 bytes, and a read past the end gives a negative count.
	if (next.areabytes < 0 || next.areabytes > 32) {
		parseErrors++;
		return;
	}
	MSG_ReadData(msg, next.areabits, next.areabytes);

	const TestSnapshot *old = nullptr;
	if (next.deltaNum) {
		// deltaNum counts messages back. Message 40 with deltaNum 3 needs message 37, in slot 37 &
		// 31 = 5. Message 5 uses that slot too, hence the check of messageNum.
		old = &snapshots[(next.messageNum - next.deltaNum) & 31];
		if (!old->valid || old->messageNum != next.messageNum - next.deltaNum) {
			parseErrors++;  // delta from a snapshot this client does not hold
			return;
		}
		deltaSnapshots++;
	}
	MSG_ReadDeltaPlayerstate(msg, old ? &old->ps : nullptr, &next.ps);

	entityState_t nullstate;
	MSG_GetNullEntityState(&nullstate);
	std::map<int, entityState_t> oldEntities;
	if (old) {
		// A copy, because the merge below removes entries as it uses them and the stored snapshot
		// must stay whole for later deltas.
		oldEntities = old->entities;
	}
	for (;;) {
		// Numbers arrive in rising order up to ENTITYNUM_NONE. With old entities 3, 7 and 9 and a
		// message naming only 7, 3 is carried over first, 7 is updated, and 9 follows after the
		// loop.
		const int number = MSG_ReadBits(msg, GENTITYNUM_BITS);
		if (msg->overflowed) {
			parseErrors++;
			return;
		}
		if (number == ENTITYNUM_NONE) {
			break;
		}
		// Unchanged old entities below this number carry over.
		while (!oldEntities.empty() && oldEntities.begin()->first < number) {
			next.entities.insert(*oldEntities.begin());
			oldEntities.erase(oldEntities.begin());
		}
		// The base must match the server's choice: the entity in the old snapshot, else its
		// baseline, else all zeros.
		const entityState_t *from;
		auto it = oldEntities.find(number);
		if (it != oldEntities.end()) {
			from = &it->second;
		} else {
			auto base = baselines.find(number);
			static entityState_t zero;
			from = base != baselines.end() ? &base->second : &zero;
		}
		entityState_t state;
		MSG_ReadDeltaEntity(msg, from, &state, number);
		// Erased only after the read, because from points into this entry.
		if (it != oldEntities.end()) {
			oldEntities.erase(it);
		}
		// ENTITYNUM_NONE in the result marks a removed entity, which is left out of the new
		// snapshot.
		if (state.number != ENTITYNUM_NONE) {
			next.entities[number] = state;
		}
	}
	for (auto &kv : oldEntities) {
		next.entities.insert(kv);
	}
	MSG_ReadSounds(msg, next.sounds, &next.numSounds);
	if (msg->overflowed) {
		parseErrors++;
		return;
	}

	// Reached only when everything parsed; the early returns leave snap and the ring untouched.
	next.valid = true;
	reliableAcknowledge = next.lastClientCommand > reliableAcknowledge ? next.lastClientCommand : reliableAcknowledge;
	snapshots[next.messageNum & 31] = next;
	snap = next;
	snapshotsReceived++;
}

void TestClient::WriteHeader(msg_t *msg) const
{
	MSG_WriteLong(msg, serverId);
	MSG_WriteLong(msg, chan.incomingSequence);
	MSG_WriteLong(msg, serverCommandSequence);
}

void TestClient::AddReliableCommand(const std::string &text)
{
	reliableSequence++;
	// A ring of 64: command 65 reuses slot 1, so no more than 64 may be unacknowledged at once.
	reliableCommands[reliableSequence & 63] = text;
}

void TestClient::SendCustom(const std::function<void(msg_t *)> &write)
{
	static byte buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init(&msg, buffer, sizeof(buffer));
	// The callback fills the shared static buffer, so it must not send through SendCustom itself.
	write(&msg);
	SocketScope scope(socket);
	Netchan_Transmit(&chan, msg.length, msg.data);
}

void TestClient::SendMove(const std::vector<usercmd_t> &cmds, bool delta)
{
	SendCustom([&](msg_t *msg) {
		WriteHeader(msg);
		// With 3 acknowledged and 5 queued, commands 4 and 5 go out again. Only a parsed snapshot
		// moves reliableAcknowledge on.
		for (int i = reliableAcknowledge + 1; i <= reliableSequence; i++) {
			MSG_WriteByte(msg, kClcClientCommand);
			MSG_WriteLong(msg, i);
			MSG_WriteString(msg, reliableCommands[i & 63].c_str());
		}
		if (cmds.empty()) {
			return;
		}
		// The header acknowledges chan.incomingSequence, so a delta may be requested only if that
		// very message carried the snapshot held in snap.
		const bool canDelta = delta && snap.valid && snap.messageNum == chan.incomingSequence;
		MSG_WriteByte(msg, canDelta ? kClcMove : kClcMoveNoDelta);
		MSG_WriteByte(msg, (int)cmds.size());
		// The first command is coded against zeros and each later one against its predecessor, so
		// the batch must be in order.
		usercmd_t from{};
		for (const usercmd_t &cmd : cmds) {
			MSG_WriteDeltaUsercmd(msg, &from, &cmd);
			from = cmd;
		}
	});
}

//
// ServerProcess
//

ServerProcess::ServerProcess(const std::string &engine, const std::string &dataDir, int port,
                             const std::vector<std::string> &args)
{
	vexltest::EngineLaunch launch;
	launch.binary = engine;
	launch.dataDir = dataDir;
	launch.oneLog = true;
	launch.args = {"+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1", "+set", "net_port", std::to_string(port)};
	launch.args.insert(launch.args.end(), args.begin(), args.end());
	// The order matters: the port is looked up in the output, so it is asked for only once the map
	// has been reported.
	started = process.Start(launch, "svproc") && WaitForOutput(vexltest::kMapSpawned, 20000) && Port() > 0;
}

void ServerProcess::Console(const std::string &line)
{
	(void)process.Type(line + "\n");
}

std::string ServerProcess::Output() const
{
	return process.Log("out.txt");
}

bool ServerProcess::WaitForOutput(const std::string &text, int timeoutMs, size_t from) const
{
	for (int waited = 0; waited <= timeoutMs; waited += 20) {
		const std::string out = Output();
		// Passing the output's earlier size as from keeps old text from matching. The whole log is
		// read again every 20 ms.
		if (out.size() > from && out.find(text, from) != std::string::npos) {
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

void ServerProcess::Signal(int sig) const
{
	process.Signal(sig);
}

bool ServerProcess::Running()
{
	return process.Running();
}

int ServerProcess::Quit(int timeoutMs)
{
	Console("quit");
	return process.Wait(timeoutMs) ? process.Status() : -1;
}
