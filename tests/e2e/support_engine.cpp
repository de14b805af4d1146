#include "support_engine.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/support/engine_process.h"

std::string ReadFileText(const std::string &path)
{
	return vexltest::ReadText(path);
}

float ToneAmplitude(const std::vector<int> &frames, int channels, size_t first, size_t count, float hz, float rate)
{
	const float w = 2.0f * (float)M_PI * hz / rate;
	const float k = 2.0f * std::cos(w);
	float s1 = 0, s2 = 0;
	for (size_t i = 0; i < count; i++) {
		const float s0 = (float)frames[(first + i) * channels] + k * s1 - s2;
		s2 = s1;
		s1 = s0;
	}
	const float power = s1 * s1 + s2 * s2 - k * s1 * s2;
	return 2.0f * std::sqrt(std::max(0.0f, power)) / (float)count;
}

vexltest::EngineLaunch WindowedLaunch()
{
	vexltest::EngineLaunch launch;
	launch.videoDriver = "x11";
	// A program run on an X server of its own is told which; the others
	// share the run's server.
	const char *own = getenv("VEXL_TEST_DISPLAY");
	const std::string display =
	    own ? std::string(own) : vexltest::ReadText(std::string(VEXL_BINARY_DIR) + "/xvfb/display");
	if (!display.empty()) {
		launch.env = {{"DISPLAY", ":" + display.substr(0, display.find_first_of("\r\n"))},
		              {"LIBGL_ALWAYS_SOFTWARE", "1"},
		              {"GALLIUM_DRIVER", "llvmpipe"},
		              // As for every other game on the shared server: no shader
		              // cache thread or cache files in the HOME.
		              {"MESA_SHADER_CACHE_DISABLE", "true"}};
	}
	return launch;
}

vexltest::EngineLaunch JoinLaunch(const std::string &name, const std::string &address)
{
	vexltest::EngineLaunch launch = WindowedLaunch();
	launch.oneLog = true;
	launch.args = {"+set", "r_fullscreen", "0", "+set", "net_ip", "127.0.0.1", "+set", "name", name,
	               "+connect", address};
	return launch;
}

// The run's outcome; its HOME stays for the test to look into.
static EngineRun Collect(vexltest::EngineProcess &engine)
{
	engine.KeepHome();
	EngineRun run;
	run.home = engine.Home();
	run.homeKeeper = std::shared_ptr<const void>(nullptr, [home = run.home](const void *) {
		if (!::testing::Test::HasFailure()) {
			std::error_code ec;
			std::filesystem::remove_all(home, ec);
		}
	});
	run.status = engine.Status();
	run.out = engine.Log("stdout.txt");
	run.err = engine.Log("stderr.txt");
	return run;
}

EngineRun RunEngineAndSignal(const std::vector<std::string> &args, int sig, int timeoutSeconds)
{
	vexltest::EngineLaunch launch;
	launch.args = args;
	launch.engineTakesFaultSignals = true;
	vexltest::EngineProcess engine;
	if (!engine.Start(launch, "e2e")) {
		return Collect(engine);
	}
	engine.CloseInput();
	// Wait for the start-up banner so the engine's own handlers are in place.
	for (int waited = 0; waited < timeoutSeconds * 10; waited++) {
		if (engine.Log("stderr.txt").find("--- Common Initialization Complete ---") != std::string::npos) {
			break;
		}
		usleep(100000);
	}
	engine.Signal(sig);
	engine.Wait(-1);
	return Collect(engine);
}

EngineRun RunEngine(const std::vector<std::string> &args, const std::string &input, int timeoutSeconds)
{
	vexltest::EngineLaunch launch;
	launch.args = args;
	return RunEngine(launch, input, timeoutSeconds);
}

EngineRun RunEngine(const vexltest::EngineLaunch &launch, const std::string &input, int timeoutSeconds)
{
	vexltest::EngineProcess engine;
	if (!engine.Start(launch, "e2e")) {
		return Collect(engine);
	}
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
	// One line at a time, so that commands arrive in separate frames, the way
	// a person types them.
	std::istringstream lines(input);
	std::string line;
	while (std::getline(lines, line) && engine.Running()) {
		usleep(300000);
		engine.Type(line + "\n");
	}
	engine.CloseInput();
	const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
	// An engine that does not end in time is asked to, then made to: status
	// 124 for a time-out, 128 + SIGKILL when it had to be killed.
	if (!engine.Wait(std::max(0L, (long)left.count()))) {
		engine.Signal(SIGTERM);
		if (engine.Wait(5000)) {
			EngineRun run = Collect(engine);
			run.status = 124;
			return run;
		}
		engine.Kill();
	}
	return Collect(engine);
}
