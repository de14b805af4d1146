// Mixing cost: 32 looping voices placed around the listener, mixed into
// 44.1 kHz stereo one period at a time on a synchronous context over the
// silence back end, whose output is dropped. The counter "realtime" is
// seconds of sound mixed per second of CPU; the goal is 100 or more.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/al_config.h"
#include "audio/al_public.h"
#include "audio/alc/alc_device.h"
#include "audio/arch/interface_sound.h"

namespace fs = std::filesystem;

namespace {

void Drop(void *, const void *, int) {}

void BM_Mix32Voices(benchmark::State &state)
{
	char folder[] = "/tmp/vexl-bench-mixer-XXXXXX";
	if (!mkdtemp(folder)) {
		state.SkipWithError("no temporary folder");
		return;
	}
	setenv("HOME", folder, 1);
	std::ofstream(fs::path(folder) / ".openalrc") << "(define devices '(null))";
	_alDestroyConfig();

	ALCdevice *dev = alcOpenDevice(nullptr);
	const ALint sync[] = {ALC_SYNC, 1, 0};
	const ALint cid = dev ? alcCreateContext(dev, sync) : 0;
	if (!cid || alcMakeContextCurrent(cid) != ALC_NO_ERROR) {
		state.SkipWithError("no context");
		return;
	}
	_alBlitBuffer = Drop;
	const int voices = 32;
	std::vector<ALuint> sids(voices), bids(voices);
	alGenBuffers(voices, bids.data());
	alGenSources(voices, sids.data());
	for (int v = 0; v < voices; v++) {
		std::vector<ALshort> tone(44100);
		for (size_t k = 0; k < tone.size(); k++) {
			tone[k] = static_cast<ALshort>(3000.0 * std::sin(2.0 * M_PI * (220.0 + 20.0 * v) * k / 44100.0));
		}
		alBufferData(bids[v], AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(2 * tone.size()), 44100);
		alSourcei(sids[v], AL_BUFFER, static_cast<ALint>(bids[v]));
		alSourcei(sids[v], AL_LOOPING, 1);
		const double angle = 2.0 * M_PI * v / voices;
		alSource3f(sids[v], AL_POSITION, static_cast<ALfloat>(20.0 * std::cos(angle)), 0,
		           static_cast<ALfloat>(20.0 * std::sin(angle)));
	}
	alSourcePlayv(voices, sids.data());

	const double periodSeconds = dev->bufsiz / 4.0 / 44100.0;
	for (auto _ : state) {
		alcProcessContext(cid);
	}
	state.counters["realtime"] =
	    benchmark::Counter(periodSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);

	alSourceStopv(voices, sids.data());
	alDeleteSources(voices, sids.data());
	alDeleteBuffers(voices, bids.data());
	alcMakeContextCurrent(0);
	alcDestroyContext(cid);
	alcCloseDevice(dev);
	fs::remove_all(folder);
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
