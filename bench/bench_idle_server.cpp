// CPU time of an idle dedicated server: the engine is started on the demo
// map with nobody connected, and the processor time it spends over 10 s of
// wall time is read through its CPU-time clock (user plus system). Reported
// as core_share, the share of one core (goal: below 0.5%), with the rate at
// which it woke (wakes_per_s, from the kernel's count of its voluntary
// context switches). Each wake costs the kernel something whatever the
// program does with it, so a reference program that only waits in poll() at
// the same rate is measured the same way: reference_share, and
// over_reference, what the engine spends beyond it. One iteration is one
// 10 s run of each.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/engine_process.h"

namespace {

constexpr int kMeasureSeconds = 10;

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

// How often the process's main thread has gone to sleep of its own accord
// so far; negative when it cannot be read.
long VoluntarySwitches(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	const std::string key = "voluntary_ctxt_switches:";
	for (std::string line; std::getline(status, line);) {
		if (line.rfind(key, 0) == 0) {
			return std::stol(line.substr(key.size()));
		}
	}
	return -1;
}

struct Sample {
	double coreShare = -1;
	double wakesPerSecond = -1;
};

// Measures a running process over kMeasureSeconds of wall time.
Sample Measure(pid_t pid)
{
	const double cpuBefore = CpuSeconds(pid);
	const long wakesBefore = VoluntarySwitches(pid);
	const auto start = std::chrono::steady_clock::now();
	std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
	const double cpuAfter = CpuSeconds(pid);
	const long wakesAfter = VoluntarySwitches(pid);
	const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	Sample s;
	if (cpuBefore >= 0 && cpuAfter >= 0) {
		s.coreShare = (cpuAfter - cpuBefore) / wall;
	}
	if (wakesBefore >= 0 && wakesAfter >= 0) {
		s.wakesPerSecond = (double)(wakesAfter - wakesBefore) / wall;
	}
	return s;
}

// A child that does nothing but wait in poll() on an idle pipe, `rate`
// times a second, as the server waits on its socket.
pid_t StartReference(double rate)
{
	int fds[2];
	if (pipe(fds) != 0) {
		return -1;
	}
	const pid_t pid = fork();
	if (pid == 0) {
		close(fds[1]);
		pollfd fd = {fds[0], POLLIN, 0};
		const auto period = std::chrono::duration<double>(1.0 / rate);
		const auto start = std::chrono::steady_clock::now();
		for (long n = 1;; n++) {
			const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * n);
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
			if (poll(&fd, 1, left.count() > 0 ? (int)left.count() : 0) != 0) {
				_exit(0);  // the parent went away
			}
		}
	}
	close(fds[0]);
	// The write end stays open in the parent until the child is killed.
	return pid;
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

		const Sample server = Measure(engine.Pid());
		if (server.coreShare < 0 || server.wakesPerSecond <= 0 || !engine.Running()) {
			state.SkipWithError("the engine stopped");
			return;
		}
		engine.Type("quit\n");
		engine.Wait(5000);

		const pid_t reference = StartReference(server.wakesPerSecond);
		if (reference < 0) {
			state.SkipWithError("the reference program did not start");
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
		const Sample idle = Measure(reference);
		kill(reference, SIGKILL);
		waitpid(reference, nullptr, 0);
		if (idle.coreShare < 0) {
			state.SkipWithError("the reference program could not be measured");
			return;
		}

		state.SetIterationTime(kMeasureSeconds);
		state.counters["core_share"] = server.coreShare;
		state.counters["wakes_per_s"] = server.wakesPerSecond;
		state.counters["reference_share"] = idle.coreShare;
		state.counters["over_reference"] = server.coreShare - idle.coreShare;
	}
}
BENCHMARK(BM_IdleDedicatedServer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
