// Building and writing snapshots: 32 players on the demo map with 256 more
// entities, a quarter of which move every frame. Each frame every player
// gets a snapshot, delta-coded against the one before it or sent whole;
// with the door open every player sees everything, with it closed each
// sees only its own room. Reported: time per client-frame, bytes per
// snapshot and frame_share, the time of one server frame's snapshots as a
// share of the 50 ms frame (goal: at most 2% with the door open, delta-coded).
//
// The map is written by tests/fixtures/bspmap.py into a temporary game
// directory when the first benchmark runs. The players have no network
// peer: their messages are built and scrambled but go nowhere.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kClients = 32;
constexpr int kOthers = 256;

gentity_t entities[MAX_GENTITIES];
gclient_t clients[kClients];

void SetUpLevel()
{
	static bool done;
	if (done) {
		return;
	}
	done = true;
	static fs::path root = vexltest::MakeTempDir("bench_snapshot");
	if (root.empty()) {
		std::abort();
	}
	const fs::path maps = root / BASEGAME / "maps";
	fs::create_directories(maps);
	const fs::path writer = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "bspmap.py";
	const std::string cmd = "python3 " + vexltest::ShellQuote(writer.string()) + " write demo " +
	                        vexltest::ShellQuote((maps / "demo.bsp").string());
	if (std::system(cmd.c_str()) != 0) {
		std::abort();
	}
	vexltest::SetGameDirs({root, "", "", root});
	FS_Startup(BASEGAME);
	std::atexit([] { fs::remove_all(root); });

	SV_RegisterCvars();
	Cvar_Set("sv_maxclients", va("%i", kClients));
	memset(&sv, 0, sizeof(sv));
	int checksum;
	CM_LoadMap("maps/demo.bsp", 0, &checksum);

	sv.gentities = entities;
	sv.gentitySize = sizeof(gentity_t);
	sv.num_entities = kClients + kOthers;
	sv.gameClients = clients;
	sv.gameClientSize = sizeof(gclient_t);
	SV_ClearWorld();
	sv.state = SS_GAME;

	svs.clients = (client_t *)Z_Malloc((int)sizeof(client_t) * kClients);
	svs.numSnapshotEntities = kClients * PACKET_BACKUP * 64;
	svs.snapshotEntities = (entityState_t *)Z_Malloc((int)sizeof(entityState_t) * svs.numSnapshotEntities);

	int seed = 4321;
	for (int i = 0; i < kClients + kOthers; i++) {
		gentity_t *e = &entities[i];
		e->inuse = 1;
		e->s.number = i;
		e->s.parent = ENTITYNUM_NONE;
		e->s.vis_parent = ENTITYNUM_NONE;
		e->ownerNum = ENTITYNUM_NONE;
		e->s.modelindex = 1 + i % 7;
		e->s.scale = 1.0f;
		e->s.alpha = 1.0f;
		e->contents = CONTENTS_BODY;
		e->solidType = SOLID_BBOX;
		VectorSet(e->mins, -15, -15, 0);
		VectorSet(e->maxs, 15, 15, 96);
		VectorSet(e->currentOrigin, Q_crandom(&seed) * 230, Q_crandom(&seed) * 100, 1);
		VectorCopy(e->currentOrigin, e->s.origin);
		VectorCopy(e->currentOrigin, e->s.netorigin);
		SV_LinkEntity(e);
	}
	for (int i = 0; i < kClients; i++) {
		client_t *cl = &svs.clients[i];
		netadr_t bot;
		memset(&bot, 0, sizeof(bot));
		bot.type = NA_BOT;
		Netchan_Setup(NS_SERVER, &cl->netchan, bot, i);
		cl->state = CS_ACTIVE;
		cl->gentity = &entities[i];
		cl->rate = 25000;
		cl->snapshotMsec = 50;
		snprintf(cl->name, sizeof(cl->name), "player%i", i);
		clients[i].ps.clientNum = i;
		VectorCopy(entities[i].currentOrigin, clients[i].ps.origin);
		clients[i].ps.viewheight = 90;
	}
}

// A quarter of the entities walk a little; players turn.
void MoveSome(int frame)
{
	for (int i = frame & 3; i < kClients + kOthers; i += 4) {
		gentity_t *e = &entities[i];
		e->s.origin[0] += (frame & 4) ? 1.5f : -1.5f;
		e->s.netorigin[0] = e->s.origin[0];
		e->s.frame = frame;
		if (i < kClients) {
			clients[i].ps.viewangles[1] = (float)(frame % 360);
			clients[i].ps.commandTime = frame * 50;
		}
	}
}

void SetDoor(bool open)
{
	static bool isOpen;
	if (open != isOpen) {
		CM_AdjustAreaPortalState(0, 1, open);
		isOpen = open;
	}
}

void RunSnapshots(benchmark::State &state, bool delta, bool doorOpen)
{
	SetUpLevel();
	SetDoor(doorOpen);
	int frame = 0;
	long long bytes = 0, snapshots = 0;
	for (auto _ : state) {
		MoveSome(frame++);
		svs.time += 50;
		for (int i = 0; i < kClients; i++) {
			client_t *cl = &svs.clients[i];
			// The client acknowledged the previous snapshot.
			cl->deltaMessage = delta ? cl->netchan.outgoingSequence - 1 : -1;
			SV_SendClientSnapshot(cl);
			bytes += cl->frames[(cl->netchan.outgoingSequence - 1) & PACKET_MASK].messageSize;
			snapshots++;
		}
	}
	// Shown as time per client-frame (a rate inverted).
	state.counters["per_client_frame"] =
	    benchmark::Counter((double)snapshots, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["bytes_per_snapshot"] = snapshots ? (double)bytes / (double)snapshots : 0;
	state.counters["frame_share"] =
	    benchmark::Counter((double)state.iterations() * 0.050, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["entities_seen"] = svs.clients[0].frames[(svs.clients[0].netchan.outgoingSequence - 1) & PACKET_MASK].num_entities;
}

void BM_SnapshotDelta32x256(benchmark::State &state)
{
	RunSnapshots(state, true, true);
}

void BM_SnapshotFull32x256(benchmark::State &state)
{
	RunSnapshots(state, false, true);
}

void BM_SnapshotDelta32x256DoorClosed(benchmark::State &state)
{
	RunSnapshots(state, true, false);
}

void BM_SnapshotFull32x256DoorClosed(benchmark::State &state)
{
	RunSnapshots(state, false, false);
}

BENCHMARK(BM_SnapshotDelta32x256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotFull32x256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotDelta32x256DoorClosed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotFull32x256DoorClosed)->Unit(benchmark::kMicrosecond);

}  // namespace
