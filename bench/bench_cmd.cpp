// Cost of running console text and of finding a cvar by name, with the cvar
// table holding 1,000 cvars besides the engine's own "cheats".
#include <benchmark/benchmark.h>

#include <string>

#include "common/cmd.h"
#include "common/cvar.h"

namespace {

constexpr int kCvars = 1000;

void Noop() {}

// The cvars every server packet looks up by name on its way in, which the
// engine registers early, so they sit near the end of the lookup list.
const char *const packetPathCvars[] = {"com_speeds", "com_dropsim", "sv_running", "cl_running"};

// One engine state for every benchmark: built-in commands, a no-op command,
// the packet path's cvars and then 1,000 more, the first created being the
// last on the lookup list.
void Setup()
{
	static bool done;
	if (done) {
		return;
	}
	done = true;
	Cbuf_Init();
	Cmd_Init();
	Cvar_Init();
	Cmd_AddCommand("noop", Noop);
	for (const char *name : packetPathCvars) {
		Cvar_Get(name, "0", 0);
	}
	for (int i = 0; i < kCvars; i++) {
		Cvar_Get(("bench_cvar_" + std::to_string(i)).c_str(), "0", 0);
	}
}

void BM_FindVarNewest(benchmark::State &state)
{
	Setup();
	for (auto _ : state) {
		benchmark::DoNotOptimize(Cvar_FindVar("bench_cvar_999"));
	}
}
BENCHMARK(BM_FindVarNewest);

void BM_FindVarOldest(benchmark::State &state)
{
	Setup();
	for (auto _ : state) {
		benchmark::DoNotOptimize(Cvar_FindVar("BENCH_CVAR_0"));
	}
}
BENCHMARK(BM_FindVarOldest);

void BM_FindVarMissing(benchmark::State &state)
{
	Setup();
	for (auto _ : state) {
		benchmark::DoNotOptimize(Cvar_FindVar("no_such_cvar"));
	}
}
BENCHMARK(BM_FindVarMissing);

// The name lookups of one packet between the socket and the server.
void BM_PacketPathLookups(benchmark::State &state)
{
	Setup();
	for (auto _ : state) {
		int sum = 0;
		for (const char *name : packetPathCvars) {
			sum += Cvar_VariableIntegerValue(name);
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_PacketPathLookups);

// The same four values read through pointers held since start-up, as the
// packet path does now.
void BM_PacketPathHeld(benchmark::State &state)
{
	Setup();
	static cvar_t *held[4];
	for (int i = 0; i < 4; i++) {
		held[i] = Cvar_FindVar(packetPathCvars[i]);
	}
	for (auto _ : state) {
		int sum = 0;
		for (const cvar_t *cv : held) {
			sum += cv->integer;
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_PacketPathHeld);

// A registered command: tokenize, one list step after move-to-front, call.
void BM_ExecuteCommand(benchmark::State &state)
{
	Setup();
	for (auto _ : state) {
		Cmd_ExecuteString("noop arg1 \"arg two\"");
	}
}
BENCHMARK(BM_ExecuteCommand);

// A cvar set by typing its name: every command and alias is passed first,
// then the oldest cvar is found at the end of the list.
void BM_ExecuteCvarSet(benchmark::State &state)
{
	Setup();
	int n = 0;
	char line[64];
	for (auto _ : state) {
		snprintf(line, sizeof(line), "bench_cvar_0 %d", n++ & 1);
		Cmd_ExecuteString(line);
	}
}
BENCHMARK(BM_ExecuteCvarSet);

// A buffered script line of ten commands cut, tokenized and dispatched.
void BM_BufferPass(benchmark::State &state)
{
	Setup();
	const char *text = "noop; noop; noop; noop; noop; noop; noop; noop; noop; noop\n";
	for (auto _ : state) {
		Cbuf_AddText(text);
		Cbuf_Execute(0);
	}
	state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_BufferPass);

}  // namespace
