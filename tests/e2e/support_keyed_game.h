// A windowed game on the demo content driven by function keys sent to its
// window through X: the test binds its questions and scene changes to keys
// in a script of the player's folder, so nothing is typed into the game,
// where letters would walk the player. Its program needs an X server of its
// own (see extra.cmake).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support_engine.h"
#include "tests/client/support_process.h"

namespace keyedgame {

// What one "cg_dumpsnap" printed: the entities' origins, the local player's
// origins and the angles of the axes its view (and its listener) takes.
struct Dump {
	std::vector<std::array<float, 3>> entities;
	float predicted[3] = {}, server[3] = {}, view[3] = {};
	bool complete = false;
};

struct Game {
	vexltest::EngineProcess process;
	std::string window;

	// Starts the game with the wave-file sound output, F9 bound to the dump
	// and F12 to quit, the test's `binds`, its further `files` in the home
	// and then `args`; true once the player has entered the game.
	bool Start(const std::vector<std::string> &args, const std::string &binds, const char *what,
	           const std::vector<std::pair<std::string, std::string>> &files = {})
	{
		vexltest::EngineLaunch launch = WindowedLaunch();
		if (launch.env.empty()) {
			return false;
		}
		launch.oneLog = true;
		launch.files = {{".openalrc", "(define devices '(waveout))\n"},
		                {".brem/vexl2/vexl/keys.cfg", "bind F9 cg_dumpsnap\nbind F12 quit\n" + binds}};
		launch.files.insert(launch.files.end(), files.begin(), files.end());
		launch.args = {"+set", "r_fullscreen", "0", "+set", "developer", "1", "+exec", "keys.cfg"};
		launch.args.insert(launch.args.end(), args.begin(), args.end());
		if (!process.Start(launch, what)) {
			return false;
		}
		window = FindGameWindow();
		return !window.empty() && WaitForText(process, "entered the game", 180000);
	}

	std::string Log() const { return process.Log("out.txt"); }

	// A function key pressed until `answer` is printed after it. A press
	// was seen to go unanswered on a loaded machine: it is pressed again
	// after a few seconds, and a second answer does no harm.
	bool Press(const std::string &key, const std::string &answer)
	{
		for (int attempt = 0; attempt < 6; attempt++) {
			const size_t before = Log().size();
			if (XDoInWindow(window, "key " + key) && WaitForText(process, answer, 4000, before)) {
				return true;
			}
		}
		return false;
	}

	Dump Snap()
	{
		Dump d;
		const size_t before = Log().size();
		if (!Press("F9", "server angles: ")) {
			return d;
		}
		const std::string log = Log();
		for (size_t at = log.find('\n', before); at != std::string::npos && at + 1 < log.size();
		     at = log.find('\n', at + 1)) {
			const char *line = log.c_str() + at + 1;
			std::array<float, 3> e;
			int number, parent;
			if (sscanf(line, " %d parent %d at %f %f %f", &number, &parent, &e[0], &e[1], &e[2]) == 5) {
				d.entities.push_back(e);
			}
			sscanf(line, "predicted origin: %f %f %f", &d.predicted[0], &d.predicted[1], &d.predicted[2]);
			sscanf(line, "server origin: %f %f %f", &d.server[0], &d.server[1], &d.server[2]);
			if (sscanf(line, "view angles: %f %f %f", &d.view[0], &d.view[1], &d.view[2]) == 3) {
				d.complete = true;
				break;
			}
		}
		return d;
	}

	// Dumps until `done` holds of one, a fifth of a second apart.
	template <class Done> Dump SnapUntil(Done done)
	{
		Dump d = Snap();
		for (int attempt = 0; attempt < 60 && !(d.complete && done(d)); attempt++) {
			usleep(200 * 1000);
			d = Snap();
		}
		return d;
	}

	bool Quit()
	{
		for (int attempt = 0; attempt < 3 && process.Running(); attempt++) {
			XDoInWindow(window, "key F12");
			process.Wait(30000);
		}
		return process.Wait(60000) && process.Status() == 0;
	}
};

// The strength of a tone in each channel of the wave-file output's
// interleaved stereo frames, over `window` frames from `first`.
inline std::array<float, 2> ToneAt(const std::vector<int> &frames, size_t first, size_t window, float hz, float rate)
{
	std::array<float, 2> lr{};
	for (int ch = 0; ch < 2; ch++) {
		std::vector<int> one(window);
		for (size_t i = 0; i < window; i++) {
			one[i] = frames[(first + i) * 2 + ch];
		}
		lr[ch] = ToneAmplitude(one, 1, 0, window, hz, rate);
	}
	return lr;
}

// The demo door's tone: tone_low.wav, a period of 100 samples at 22050 Hz.
constexpr float kDoorToneHz = 22050.0f / 100;

// The door's tone as it is first heard in frames [from, to) of stereo
// frames: where it is first louder than 500 in a tenth of a second, and
// its loudest tenth of a second within `span` frames after that, with its
// strength in each channel. Both npos when it is not heard.
struct HeardTone {
	size_t first = std::string::npos, loudest = std::string::npos;
	std::array<float, 2> lr{};
};

inline HeardTone DoorTone(const std::vector<int> &frames, size_t from, size_t to, size_t span, float rate)
{
	const size_t window = (size_t)rate / 10;
	to = std::min(to, frames.size() / 2);
	HeardTone t;
	for (size_t at = from; at + window <= to; at += window / 8) {
		if (t.first != std::string::npos && at > t.first + span) {
			break;
		}
		const std::array<float, 2> here = ToneAt(frames, at, window, kDoorToneHz, rate);
		const float loud = std::max(here[0], here[1]);
		if (loud > 500 && t.first == std::string::npos) {
			t.first = at;
		}
		if (t.first != std::string::npos && loud > std::max(t.lr[0], t.lr[1])) {
			t.lr = here;
			t.loudest = at;
		}
	}
	return t;
}

// The stereo wave-file output in an engine's home: its interleaved frames
// and its rate. Empty when it is that, else what is wrong.
inline std::string StereoOutput(const std::string &home, std::vector<int> *frames, float *rate)
{
	vexltest::WaveSound wave = vexltest::ReadWave(vexltest::EngineWaveFile(home), vexltest::WaveFile::Finished);
	if (wave.channels != 2) {
		return wave.header;
	}
	*frames = std::move(wave.samples);
	*rate = (float)wave.rate;
	return "";
}

}  // namespace keyedgame
