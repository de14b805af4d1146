// Packet intake of a full server: 32 players on the demo map of the built
// demo content, with the project's game module, crowded into one room and
// walking into each other. Each iteration is one server frame's worth of
// client packets: every player sends one, carrying two user commands, and
// the server takes it in through SV_PacketEvent (net channel, client
// message, user commands, the module's movement with its traces against
// the other players). Reported: time per packet, and frame_share, the
// intake of one frame as a share of the 50 ms frame.
//
// The players have no sockets: their packets are made here, as a client's
// net channel would send them, and the server's answers go nowhere.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/msg.h"
#include "common/net_chan.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "tests/server/sv_start.h"
#include "tests/support/temp_dir.h"
#include "unix/unix_shared.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPlayers = 32;
constexpr int kFrameMsec = 50;

struct Player {
	netadr_t from;
	int qport;
	int outgoing = 1;  // the client's next packet sequence
	client_t *cl = nullptr;
	byte packet[MAX_PACKETLEN];
	int length = 0;
};

Player players[kPlayers];

void Deliver(const Player &p, const byte *data, int length)
{
	static byte buffer[MAX_PACKETLEN];
	memcpy(buffer, data, (size_t)length);
	msg_t msg;
	MSG_Init(&msg, buffer, sizeof(buffer));
	msg.length = length;
	SV_PacketEvent(p.from, &msg);
}

void Connect(Player &p, int index)
{
	memset(&p.from, 0, sizeof(p.from));
	p.from.type = NA_IP;
	p.from.ip[0] = 10;
	p.from.ip[3] = (byte)(1 + index);
	p.from.port = BigShort((short)(27960 + index));
	p.qport = 1000 + index;
	const int challenge = SV_ChallengeFor(p.from, Sys_Milliseconds() / SV_CHALLENGE_PERIOD);
	char text[256];
	const int length = snprintf(text, sizeof(text), "\xff\xff\xff\xff" "connect \"\\protocol\\%i\\qport\\%i\\challenge\\%i\\name\\player%i\"",
	                            PROTOCOL_VERSION, p.qport, challenge, index);
	Deliver(p, (const byte *)text, length);
	for (int i = 0; i < sv_maxclients->integer; i++) {
		if (svs.clients[i].state != CS_FREE && NET_CompareAdr(svs.clients[i].netchan.remoteAddress, p.from)) {
			p.cl = &svs.clients[i];
		}
	}
}

// One client packet, as the client's net channel sends it: sequence, qport,
// the acknowledgements, then the commands, scrambled.
void WritePacket(Player &p, int commands, int forward, float yaw)
{
	msg_t msg;
	MSG_Init(&msg, p.packet, sizeof(p.packet));
	MSG_WriteLong(&msg, p.outgoing++);
	MSG_WriteShort(&msg, p.qport);
	MSG_WriteLong(&msg, sv.serverId);
	MSG_WriteLong(&msg, p.cl->netchan.outgoingSequence - 1);
	MSG_WriteLong(&msg, p.cl->reliableSequence);
	MSG_WriteByte(&msg, p.cl->state == CS_ACTIVE ? clc_move : clc_moveNoDelta);
	MSG_WriteByte(&msg, commands);
	usercmd_t from = {}, cmd = {};
	for (int i = 0; i < commands; i++) {
		cmd.serverTime = svs.time + kFrameMsec * (i + 1) / commands;
		cmd.angles[1] = (int16_t)((int)(yaw * 65536.0f / 360.0f) & 65535);
		cmd.forwardmove = (signed char)forward;
		MSG_WriteDeltaUsercmd(&msg, &from, &cmd);
		from = cmd;
	}
	Netchan_Scramble(&msg);
	p.length = msg.length;
}

bool SetUpServer()
{
	static int ready = -1;
	if (ready >= 0) {
		return ready != 0;
	}
	ready = 0;
	svtest::StartServerServices();
	static fs::path user = vexltest::MakeTempDir("bench_intake");
	if (user.empty()) {
		return false;
	}
	fs::create_directories(user / BASEGAME);
	std::atexit([] { fs::remove_all(user); });
	vexltest::SetGameDirs({std::string(VEXL_BINARY_DIR) + "/demo", "", user, user});
	Cvar_Set("sv_maxclients", va("%i", kPlayers));
	FS_Startup(BASEGAME);
	SV_SpawnServer("demo", 0, 0);
	if (!com_sv_running->integer) {
		return false;
	}
	for (int i = 0; i < kPlayers; i++) {
		Player &p = players[i];
		Connect(p, i);
		if (!p.cl) {
			return false;
		}
		// The first packet gets the game state, the second enters the world.
		for (int tries = 0; tries < 2; tries++) {
			WritePacket(p, 1, 0, 0);
			Deliver(p, p.packet, p.length);
		}
		if (p.cl->state != CS_ACTIVE) {
			return false;
		}
		// A crowd in the west room: 4 columns and 8 rows of players 30 units
		// wide with gaps of 10 and 2 units between them.
		playerState_t *ps = &SV_GameClientNum(i)->ps;
		ps->origin[0] = -220.0f + 40.0f * (float)(i % 4);
		ps->origin[1] = -112.0f + 32.0f * (float)(i / 4);
	}
	ready = 1;
	return true;
}

void BM_PacketIntake32Crowded(benchmark::State &state)
{
	if (!SetUpServer()) {
		state.SkipWithError("the server or its players did not start");
		return;
	}
	int frame = 0;
	long long packets = 0;
	for (auto _ : state) {
		state.PauseTiming();
		svs.time += kFrameMsec;
		frame++;
		for (int i = 0; i < kPlayers; i++) {
			// Each walks its own way, turning a little every frame, so the
			// crowd keeps pushing into itself and the walls.
			WritePacket(players[i], 2, 127, (float)((i * 45 + frame * 7) % 360));
		}
		state.ResumeTiming();
		for (const Player &p : players) {
			Deliver(p, p.packet, p.length);
		}
		packets += kPlayers;
	}
	for (const Player &p : players) {
		if (p.cl->state != CS_ACTIVE) {
			state.SkipWithError("a player was dropped");
		}
	}
	state.counters["per_packet"] =
	    benchmark::Counter((double)packets, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["frame_share"] = benchmark::Counter((double)state.iterations() * kFrameMsec / 1000.0,
	                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PacketIntake32Crowded)->Unit(benchmark::kMicrosecond);

}  // namespace
