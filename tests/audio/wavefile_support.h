// Listening through the wave-file back end, as a user would record the
// library's output: a synchronous context on the "waveout" device writes
// every mixed period to openal-<n>.wav in the test's folder, and the test
// reads the file back and measures what it holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/audio/mixing_support.h"
#include "tests/support/wave_file.h"

namespace wavefile {

namespace fs = std::filesystem;
using namespace mixtest;

struct Heard {
	ALuint rate = 0;
	int channels = 0;
	std::vector<ALshort> left, right;
};

// A tone found in one channel: how long it sounds above a quarter of its
// peak, its frequency from the upward zero crossings between, and the
// loudest sample before it, as a part of the peak.
struct Tone {
	double seconds = 0;
	double hz = 0;
	double before = 0;
};

inline Tone Measure(const std::vector<ALshort> &s, ALuint rate)
{
	int peak = 0;
	for (ALshort v : s) {
		peak = std::max(peak, std::abs(static_cast<int>(v)));
	}
	Tone t;
	if (peak == 0 || rate == 0) {
		return t;
	}
	size_t first = s.size(), last = 0;
	for (size_t i = 0; i < s.size(); i++) {
		if (std::abs(static_cast<int>(s[i])) * 4 > peak) {
			first = std::min(first, i);
			last = i;
		}
	}
	t.seconds = first < s.size() ? static_cast<double>(last - first + 1) / rate : 0;
	for (size_t i = 0; i < first && i < s.size(); i++) {
		t.before = std::max(t.before, std::abs(static_cast<double>(s[i])) / peak);
	}
	double up0 = -1, up1 = -1;
	int ups = 0;
	for (size_t i = first + 1; i <= last && i < s.size(); i++) {
		if (s[i - 1] < 0 && s[i] >= 0) {
			const double at = static_cast<double>(i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
			if (up0 < 0) {
				up0 = at;
			}
			up1 = at;
			ups++;
		}
	}
	t.hz = ups > 1 ? (ups - 1) * static_cast<double>(rate) / (up1 - up0) : 0;
	return t;
}

// What the wave file left in the folder holds (each is removed once read,
// so the one there is the last device's).
inline Heard ReadWave(const fs::path &folder)
{
	Heard heard;
	fs::path wave;
	for (const fs::directory_entry &e : fs::directory_iterator(folder)) {
		if (e.path().filename().string().rfind("openal-", 0) == 0) {
			wave = e.path();
		}
	}
	if (wave.empty()) {
		ADD_FAILURE() << "no wave file in " << folder;
		return heard;
	}
	const vexltest::WaveSound read = vexltest::ReadWave(wave.string(), vexltest::WaveFile::Finished);
	fs::remove(wave);
	if (read.channels < 1 || read.channels > 2) {
		ADD_FAILURE() << read.header;
		return heard;
	}
	heard.channels = read.channels;
	heard.rate = static_cast<ALuint>(read.rate);
	for (size_t at = 0; at < read.Frames(); at++) {
		heard.left.push_back(static_cast<ALshort>(read.samples[at * read.channels]));
		if (heard.channels == 2) {
			heard.right.push_back(static_cast<ALshort>(read.samples[at * read.channels + 1]));
		}
	}
	return heard;
}

class WaveFileTest : public testing::Test {
public:
	void SetUp() override
	{
		oldCwd = fs::current_path();
		home = UseDevices("alwavefile", "waveout");
		fs::current_path(home);
	}
	void TearDown() override
	{
		Close();
		fs::current_path(oldCwd);
		fs::remove_all(home);
	}
	// A synchronous context mixing at `rate` on a fresh wave file.
	void Open(ALint rate)
	{
		dev = alcOpenDevice(nullptr);
		ASSERT_NE(dev, nullptr);
		const ALint attrs[] = {ALC_SYNC, 1, ALC_FREQUENCY, rate, 0};
		cid = alcCreateContext(dev, attrs);
		ASSERT_NE(cid, 0);
		ASSERT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
		alDistanceModel(AL_NONE);  // unity gain at both speakers
		alGetError();
	}
	// Plays the source until it stops (at most maxPeriods periods).
	void PlayToEnd(ALuint sid, int maxPeriods = 2000)
	{
		alSourcePlay(sid);
		for (int i = 0; i < maxPeriods && State(sid) == AL_PLAYING; i++) {
			alcProcessContext(cid);
		}
		EXPECT_EQ(State(sid), AL_STOPPED);
	}
	// Plays the buffer on a source of its own to its end, deletes both and
	// closes the device: what its wave file holds.
	Heard PlayToClose(ALuint bid)
	{
		const ALuint sid = MakeSource(bid);
		PlayToEnd(sid);
		alDeleteSources(1, &sid);
		alDeleteBuffers(1, &bid);
		return Close();
	}
	// Closes the device: what its wave file holds.
	Heard Close()
	{
		if (!dev) {
			return Heard{};
		}
		alcMakeContextCurrent(0);
		alcDestroyContext(cid);
		alcCloseDevice(dev);
		dev = nullptr;
		cid = 0;
		return ReadWave(home);
	}
	// A file made with ordinary tools: sox writes a wave file of the given
	// format from its effects (a tone), which the encoder command, given the
	// wave file's name and the output's, may turn into another: its bytes.
	std::string Make(const std::string &name, const std::string &format, const std::string &effects,
	                 const std::string &encoder = "")
	{
		const fs::path wav = home / (name + ".wav");
		EXPECT_EQ(vexltest::RunCommand("sox -n " + format + " " + vexltest::ShellQuote(wav.string()) + " " + effects)
		              .status,
		          0);
		if (encoder.empty()) {
			return vexltest::ReadText(wav);
		}
		const fs::path out = home / name;
		EXPECT_EQ(vexltest::RunCommand(encoder + " " + vexltest::ShellQuote(wav.string()) + " " +
		                               vexltest::ShellQuote(out.string()))
		              .status,
		          0);
		return vexltest::ReadText(out);
	}
	fs::path home, oldCwd;
	ALCdevice *dev = nullptr;
	ALint cid = 0;
};

}  // namespace wavefile
