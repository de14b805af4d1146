// The client's side of a busy snapshot: a 256-entity snapshot delta-coded
// against the previous one is parsed into the snapshot ring, then handed to
// the client-game module ordered parents first (a quarter of the entities
// are attached to the next entity, so the ordering needs a second pass).
// Reported in microseconds per snapshot.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "client/cg_public.h"
#include "client/client.h"
#include "common/cvar.h"
#include "tests/server/sv_start.h"
#include "tests/support/headless_renderer.h"
#include "tests/support/server_messages.h"

int CL_GetSnapshot(int snapshotNumber, snapshot_t *snap);

namespace {

constexpr int kEntities = 256;

using vexltest::EntityChange;
using vexltest::ServerMessage;
using vexltest::SnapshotFields;

// Two states of the level that follow each other: the entities move, a
// third also turn and animate.
std::vector<entityState_t> LevelState(int step)
{
	std::vector<entityState_t> states;
	for (int number = 1; number <= kEntities; number++) {
		entityState_t s = vexltest::Entity(number, (float)(number * 8 + step * 3),
		                                   number % 4 == 1 ? number + 1 : ENTITYNUM_NONE);
		s.netorigin[1] = s.origin[1] = (float)(step * 2);
		if (number % 3 == 0) {
			s.netangles[1] = s.angles[1] = (float)(step * 7 % 360);
			s.frame = step;
		}
		s.modelindex = number % 50;
		states.push_back(s);
	}
	return states;
}

ServerMessage SnapshotMessage(const std::vector<entityState_t> &from, const std::vector<entityState_t> &to,
                              int deltaBack, int serverTime)
{
	SnapshotFields f;
	f.serverTime = serverTime;
	f.deltaBack = deltaBack;
	f.areaBytes = 4;
	for (size_t i = 0; i < to.size(); i++) {
		f.entities.push_back({&from[i], &to[i]});
	}
	ServerMessage m;
	m.Snapshot(f);
	return m;
}

struct Level {
	std::vector<entityState_t> baselines, a, b;
	ServerMessage gamestate, full, aToB, bToA;
	int sequence = 0;

	Level()
	{
		svtest::StartServerServices("0");
		vexltest::UseHeadlessRenderer();
		CL_Init();
		Cvar_Set("developer", "0");
		for (int number = 1; number <= kEntities; number++) {
			baselines.push_back(vexltest::Entity(number));
		}
		a = LevelState(1);
		b = LevelState(2);
		gamestate.Gamestate(0, {{0, "\\mapname\\bench"}}, baselines);
		full = SnapshotMessage(baselines, a, 0, 1000);
		aToB = SnapshotMessage(a, b, 1, 1050);
		bToA = SnapshotMessage(b, a, 1, 1100);
	}

	void Parse(ServerMessage &m)
	{
		clc.serverMessageSequence = ++sequence;
		CL_ParseServerMessage(m.Reading());
	}

	// The game state and a full snapshot; parse the deltas from here on.
	void Start()
	{
		// The module is not loaded: the game state stops before the hunk
		// users start.
		cl_running->integer = 0;
		CL_ClearState();
		memset(&clc, 0, sizeof(clc));
		cls.state = CA_CONNECTED;
		sequence = 0;
		Parse(gamestate);
		Parse(full);
	}

	// The next delta: b after a, a after b.
	void ParseNext() { Parse(sequence % 2 ? aToB : bToA); }
};

Level &TheLevel()
{
	static Level level;
	return level;
}

void BM_ParseDeltaSnapshot(benchmark::State &state)
{
	Level &level = TheLevel();
	level.Start();
	for (auto _ : state) {
		level.ParseNext();
		benchmark::DoNotOptimize(cl.snap.numEntities);
	}
	if (cl.snap.numEntities != kEntities || !cl.snap.valid) {
		state.SkipWithError("the snapshot was not parsed whole");
	}
}
BENCHMARK(BM_ParseDeltaSnapshot)->Unit(benchmark::kMicrosecond);

void BM_ParseAndOrderDeltaSnapshot(benchmark::State &state)
{
	Level &level = TheLevel();
	level.Start();
	static snapshot_t snap;
	for (auto _ : state) {
		level.ParseNext();
		CL_GetSnapshot(cl.snap.messageNum, &snap);
		benchmark::DoNotOptimize(snap.entities[0].number);
	}
	if (snap.numEntities != kEntities) {
		state.SkipWithError("the snapshot was not handed whole");
	}
}
BENCHMARK(BM_ParseAndOrderDeltaSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
