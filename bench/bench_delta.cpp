// Delta coding of a snapshot-sized batch of entities: 256 entities against
// their previous states, as the server writes them and the client reads
// them. Reported as entities per second and wire bytes per entity.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/msg.h"

namespace {

constexpr int kEntities = 256;

struct Snapshot {
	std::vector<entityState_t> from, to;
	std::vector<byte> wire;
	int wireLength = 0;
};

// A mix like a busy level: a third move (a preset change set), a sixth
// animate and turn, a tenth change something unusual, the rest stand still.
Snapshot MakeSnapshot()
{
	std::mt19937 rng(2024);
	Snapshot s;
	s.from.resize(kEntities);
	for (int i = 0; i < kEntities; i++) {
		entityState_t &es = s.from[i];
		MSG_GetNullEntityState(&es);
		es.number = i;
		es.eType = (int)(rng() % 8);
		es.modelindex = (int)(rng() % 200);
		for (int k = 0; k < 3; k++) {
			es.netorigin[k] = es.pos.trBase[k] = (float)((int)(rng() % 4000) - 2000);
		}
		es.netangles[1] = es.apos.trBase[1] = (float)(rng() % 360);
	}
	s.to = s.from;
	for (int i = 0; i < kEntities; i++) {
		entityState_t &es = s.to[i];
		const unsigned kind = rng() % 30;
		if (kind < 10) {
			es.pos.trBase[0] += 3.0f;
			es.pos.trBase[1] -= 1.5f;
			es.pos.trBase[2] += 0.25f;
			es.apos.trBase[0] += 1.0f;
			es.apos.trBase[1] += 7.0f;
		} else if (kind < 15) {
			es.pos.trBase[0] += 8.0f;
			es.pos.trBase[1] += 8.0f;
			es.torso_anim = (int)(rng() % 2048);
		} else if (kind < 18) {
			es.eFlags ^= 0x40;
			es.netorigin[2] += 12.5f;
			es.surfaces[3] = (byte)rng();
		}
	}
	s.wire.resize(MAX_MSGLEN);
	return s;
}

void WriteSnapshot(Snapshot &s)
{
	msg_t msg;
	MSG_Init(&msg, s.wire.data(), (int)s.wire.size());
	for (int i = 0; i < kEntities; i++) {
		MSG_WriteDeltaEntity(&msg, &s.from[i], &s.to[i], 0);
	}
	MSG_WriteBits(&msg, ENTITYNUM_NONE, GENTITYNUM_BITS);
	s.wireLength = msg.length;
}

void BM_WriteEntityDeltas(benchmark::State &state)
{
	Snapshot s = MakeSnapshot();
	for (auto _ : state) {
		WriteSnapshot(s);
		benchmark::DoNotOptimize(s.wire.data());
	}
	state.counters["entities/s"] = benchmark::Counter((double)kEntities * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["bytes/entity"] = (double)s.wireLength / kEntities;
}
BENCHMARK(BM_WriteEntityDeltas);

void BM_ReadEntityDeltas(benchmark::State &state)
{
	Snapshot s = MakeSnapshot();
	WriteSnapshot(s);
	std::vector<entityState_t> out = s.from;
	for (auto _ : state) {
		msg_t msg;
		MSG_Init(&msg, s.wire.data(), (int)s.wire.size());
		msg.length = s.wireLength;
		for (;;) {
			const int number = MSG_ReadBits(&msg, GENTITYNUM_BITS);
			if (number == ENTITYNUM_NONE || msg.overflowed) {
				break;
			}
			MSG_ReadDeltaEntity(&msg, &s.from[number], &out[number], number);
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["entities/s"] = benchmark::Counter((double)kEntities * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["bytes/entity"] = (double)s.wireLength / kEntities;
}
BENCHMARK(BM_ReadEntityDeltas);

}  // namespace
