// Mixing cost: 32 looping voices around the listener, mixed into 44.1 kHz
// stereo one period at a time on a synchronous context over the silence
// back end, whose output is dropped; one benchmark per path the game's
// sounds take through the filters. The counter "realtime" is seconds of
// sound mixed per second of CPU; the goal is 100 or more on every path.
//
// BM_PathCost: the cost of one path against the positioned path, measured
// in the same run: 32 voices of each on one context, the two sets played
// in turn, one period each, and the CPU time of each period summed;
// "vs_positioned" is the path's time over the positioned path's (the goal:
// at most 1.3 for the pitched and the reverb paths).
//
// BM_ConvertWhilePlaying: an asynchronous context plays while alBufferData
// converts 60 s of 22.05 kHz audio (converting:1) or sleeps (converting:0,
// the machine's own jitter); "gap_periods" is the longest time between two
// device writes, in periods (the goal: at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/al_config.h"
#include "audio/al_public.h"
#include "audio/alc/alc_device.h"
#include "audio/arch/interface_sound.h"
#include "audio/extensions/al_ext_brem.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void Drop(void *, const void *, int) {}

enum Path { kPositioned, kMoving, kPitched, kCones, kReverb };

// A home folder whose configuration opens the silence back end.
struct SilentHome {
	char folder[32] = "/tmp/vexl-bench-mixer-XXXXXX";
	bool made = false;
	SilentHome()
	{
		made = mkdtemp(folder) != nullptr;
		if (made) {
			setenv("HOME", folder, 1);
			std::ofstream(fs::path(folder) / ".openalrc") << "(define devices '(null))";
			_alDestroyConfig();
		}
	}
	~SilentHome()
	{
		if (made) {
			fs::remove_all(folder);
		}
	}
};

std::vector<ALshort> Tone(size_t n, double hz, ALuint rate)
{
	std::vector<ALshort> tone(n);
	for (size_t k = 0; k < n; k++) {
		tone[k] = static_cast<ALshort>(3000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(k) / rate));
	}
	return tone;
}

// Sets up the voices of one path on the current context.
void MakeVoices(Path path, std::vector<ALuint> &sids, std::vector<ALuint> &bids)
{
	const int voices = static_cast<int>(sids.size());
	alGenBuffers(voices, bids.data());
	alGenSources(voices, sids.data());
	for (int v = 0; v < voices; v++) {
		const std::vector<ALshort> tone = Tone(44100, 220.0 + 20.0 * v, 44100);
		alBufferData(bids[v], AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(2 * tone.size()), 44100);
		const ALuint sid = sids[v];
		alSourcei(sid, AL_BUFFER, static_cast<ALint>(bids[v]));
		alSourcei(sid, AL_LOOPING, 1);
		const double angle = 2.0 * M_PI * v / voices;
		const auto x = static_cast<ALfloat>(20.0 * std::cos(angle)), z = static_cast<ALfloat>(20.0 * std::sin(angle));
		if (path != kPitched) {
			alSource3f(sid, AL_POSITION, x, 0, z);
		}
		switch (path) {
		case kMoving:
			alSource3f(sid, AL_VELOCITY, -z / 4, 0, x / 4);
			break;
		case kPitched:
			alSourcef(sid, AL_PITCH, 0.9f + 0.01f * static_cast<ALfloat>(v));
			break;
		case kCones:
			alSource3f(sid, AL_DIRECTION, -x, 0, -z);
			alSourcef(sid, AL_CONE_INNER_ANGLE, 60.0f);
			alSourcef(sid, AL_CONE_OUTER_ANGLE, 180.0f);
			alSourcef(sid, AL_CONE_OUTER_GAIN, 0.25f);
			break;
		case kReverb:
			alReverbScale_BREM(sid, 0.3f);
			alReverbDelay_BREM(sid, 0.05f);
			break;
		default:
			break;
		}
	}
}

void PlayVoices(Path path, std::vector<ALuint> &sids, std::vector<ALuint> &bids)
{
	MakeVoices(path, sids, bids);
	alSourcePlayv(static_cast<ALsizei>(sids.size()), sids.data());
}

void StopVoices(std::vector<ALuint> &sids, std::vector<ALuint> &bids)
{
	const int voices = static_cast<int>(sids.size());
	alSourceStopv(voices, sids.data());
	alDeleteSources(voices, sids.data());
	alDeleteBuffers(voices, bids.data());
}

// A synchronous context current on a device whose output is dropped: each
// alcProcessContext mixes one period on the calling thread. Ended with the
// scope.
struct SyncMixing {
	SilentHome home;
	ALCdevice *dev = nullptr;
	ALint cid = 0;
	bool ready = false;

	SyncMixing()
	{
		dev = home.made ? alcOpenDevice(nullptr) : nullptr;
		const ALint sync[] = {ALC_SYNC, 1, 0};
		cid = dev ? alcCreateContext(dev, sync) : 0;
		ready = cid && alcMakeContextCurrent(cid) == ALC_NO_ERROR;
		_alBlitBuffer = Drop;
	}
	~SyncMixing()
	{
		alcMakeContextCurrent(0);
		if (cid) {
			alcDestroyContext(cid);
		}
		if (dev) {
			alcCloseDevice(dev);
		}
	}
};

void BM_Mix32Voices(benchmark::State &state)
{
	SyncMixing mixing;
	if (!mixing.ready) {
		state.SkipWithError("no context");
		return;
	}
	std::vector<ALuint> sids(32), bids(32);
	PlayVoices(static_cast<Path>(state.range(0)), sids, bids);

	const double periodSeconds = mixing.dev->bufsiz / 4.0 / 44100.0;
	for (auto _ : state) {
		alcProcessContext(mixing.cid);
	}
	state.counters["realtime"] =
	    benchmark::Counter(periodSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);

	StopVoices(sids, bids);
}
BENCHMARK(BM_Mix32Voices)
    ->ArgName("path")
    ->Arg(kPositioned)
    ->Arg(kMoving)
    ->Arg(kPitched)
    ->Arg(kCones)
    ->Arg(kReverb)
    ->Unit(benchmark::kMicrosecond);

double ThreadSeconds()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_PathCost(benchmark::State &state)
{
	SyncMixing mixing;
	if (!mixing.ready) {
		state.SkipWithError("no context");
		return;
	}
	std::vector<ALuint> baseSids(32), baseBids(32), pathSids(32), pathBids(32);
	MakeVoices(kPositioned, baseSids, baseBids);
	MakeVoices(static_cast<Path>(state.range(0)), pathSids, pathBids);
	const auto voices = static_cast<ALsizei>(baseSids.size());
	// Each set plays from where it paused: its voices move on through their
	// sounds and their echo stores as they would in a game.
	const auto period = [&](std::vector<ALuint> &play, std::vector<ALuint> &pause) {
		alSourcePausev(voices, pause.data());
		alSourcePlayv(voices, play.data());
		const double start = ThreadSeconds();
		alcProcessContext(mixing.cid);
		return ThreadSeconds() - start;
	};
	double base = 0, path = 0;
	for (auto _ : state) {
		base += period(baseSids, pathSids);
		path += period(pathSids, baseSids);
	}
	const double iterations = static_cast<double>(state.iterations());
	state.counters["positioned_us"] = base / iterations * 1e6;
	state.counters["path_us"] = path / iterations * 1e6;
	state.counters["vs_positioned"] = base > 0 ? path / base : 0;

	StopVoices(pathSids, pathBids);
	StopVoices(baseSids, baseBids);
}
BENCHMARK(BM_PathCost)
    ->ArgName("path")
    ->Arg(kMoving)
    ->Arg(kPitched)
    ->Arg(kCones)
    ->Arg(kReverb)
    ->Unit(benchmark::kMicrosecond);

// Device writes of the mixing thread, timed, at the pace of the sound.
std::atomic<int64_t> lastWriteNs{0}, longestGapNs{0};
ALuint writeRate;

int64_t NowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void TimedWrite(void *, const void *, int bytes)
{
	const int64_t now = NowNs();
	const int64_t gap = now - lastWriteNs.exchange(now);
	int64_t longest = longestGapNs;
	while (gap > longest && !longestGapNs.compare_exchange_weak(longest, gap)) {
	}
	_alPaceBytes(bytes, writeRate, 4);
}

void BM_ConvertWhilePlaying(benchmark::State &state)
{
	SilentHome home;
	ALCdevice *dev = home.made ? alcOpenDevice(nullptr) : nullptr;
	const ALint cid = dev ? alcCreateContext(dev, nullptr) : 0;
	if (!cid || alcMakeContextCurrent(cid) != ALC_NO_ERROR) {
		state.SkipWithError("no context");
		return;
	}
	writeRate = 44100;
	const double periodSeconds = dev->bufsiz / 4.0 / writeRate;
	const auto period = std::chrono::duration<double>(periodSeconds);
	lastWriteNs = NowNs();
	_alBlitBuffer = TimedWrite;
	std::vector<ALuint> sids(32), bids(32);
	PlayVoices(kPositioned, sids, bids);
	const std::vector<ALshort> minute = Tone(60 * 22050, 330.0, 22050);
	ALuint bid = 0;
	alGenBuffers(1, &bid);
	int64_t worst = 0;
	for (auto _ : state) {
		std::this_thread::sleep_for(2 * period);
		longestGapNs = 0;
		if (state.range(0)) {
			alBufferData(bid, AL_FORMAT_MONO16, minute.data(), static_cast<ALsizei>(2 * minute.size()), 22050);
		} else {
			std::this_thread::sleep_for(4 * period);  // the machine's own jitter, to compare
		}
		// The gap that the conversion may have opened closes with the next write.
		const int64_t returned = NowNs();
		for (int i = 0; i < 1000 && lastWriteNs < returned; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		worst = std::max(worst, longestGapNs.load());
	}
	state.counters["gap_periods"] = static_cast<double>(worst) / 1e9 / periodSeconds;
	alDeleteBuffers(1, &bid);
	StopVoices(sids, bids);
	_alBlitBuffer = Drop;
	alcMakeContextCurrent(0);
	alcDestroyContext(cid);
	alcCloseDevice(dev);
}
BENCHMARK(BM_ConvertWhilePlaying)->ArgName("converting")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
