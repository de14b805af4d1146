// CPU time of an idle dedicated server: the engine is started on the demo
// map with nobody connected, and the processor time it spends over 10 s of
// wall time is read through its CPU-time clock (user plus system). Reported as core_share,
// the share of one core (goal: below 0.5%). One iteration is one 10 s run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "tests/support/engine_process.h"

namespace {

// The processor time the process has used so far, in seconds (the kernel's
// exact count, not the tick-sampled one of /proc/<pid>/stat); negative when
// it cannot be read.
double CpuSeconds(pid_t pid)
{
	clockid_t clock;
	timespec t;
	if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) {
		return -1;
	}
	return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void BM_IdleDedicatedServer(benchmark::State &state)
{
	for (auto _ : state) {
		vexltest::EngineLaunch launch;
		launch.args = {"+set", "dedicated", "1", "+map", "demo"};
		vexltest::EngineProcess engine;
		if (!engine.Start(launch, "bench_idle")) {
			state.SkipWithError("the engine did not start");
			return;
		}
		// Start-up and the map load are not what is measured.
		const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (engine.Log("stderr.txt").find("--- Common Initialization Complete ---") == std::string::npos) {
			if (!engine.Running() || std::chrono::steady_clock::now() > ready) {
				state.SkipWithError("the engine did not come up");
				return;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		std::this_thread::sleep_for(std::chrono::seconds(2));

		const double before = CpuSeconds(engine.Pid());
		const auto start = std::chrono::steady_clock::now();
		std::this_thread::sleep_for(std::chrono::seconds(10));
		const double after = CpuSeconds(engine.Pid());
		const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		if (before < 0 || after < 0 || !engine.Running()) {
			state.SkipWithError("the engine stopped");
			return;
		}
		state.SetIterationTime(wall);
		state.counters["core_share"] = (after - before) / wall;
		engine.Type("quit\n");
		engine.Wait(5000);
	}
}
BENCHMARK(BM_IdleDedicatedServer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
