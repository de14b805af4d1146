// Starts the real engine binary on the demo content and collects what it
// printed, for the end-to-end tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/wave_file.h"

struct EngineRun {
	int status = -1;     // exit status, or 128 + signal
	std::string out;     // standard output
	std::string err;     // standard error (the engine's console text)
	std::string home;    // the HOME the engine ran with
	// Removes the HOME with the last copy of the run, unless the test has
	// failed by then: what the engine left there tells why.
	std::shared_ptr<const void> homeKeeper;
};

// Runs vexl2 with the given arguments, feeding `input` on standard input
// (each line is written after a short pause so the frame loop sees them one
// by one), inside a fresh HOME. Gives up after `timeoutSeconds`.
EngineRun RunEngine(const std::vector<std::string> &args, const std::string &input, int timeoutSeconds = 30);
// The same with a launch of the caller's (environment, files in the HOME).
EngineRun RunEngine(const vexltest::EngineLaunch &launch, const std::string &input, int timeoutSeconds = 30);

// Starts vexl2 with no input, waits until it has finished starting up, sends
// it the signal and collects how it ended.
EngineRun RunEngineAndSignal(const std::vector<std::string> &args, int sig, int timeoutSeconds = 30);

std::string ReadFileText(const std::string &path);

// The strength of one frequency in a stretch of the left channel
// (Goertzel), in sample units of a sine's peak.
float ToneAmplitude(const std::vector<int> &frames, int channels, size_t first, size_t count, float hz, float rate);

// A launch whose client opens its window on the X server the GL tests share
// (software GL); without that server the environment stays empty.
vexltest::EngineLaunch WindowedLaunch();

// The engine's client as player `name`, in a window of the shared X server,
// joining the server at `address` as it starts; its console in "out.txt".
// The environment is empty without that server.
vexltest::EngineLaunch JoinLaunch(const std::string &name, const std::string &address);
