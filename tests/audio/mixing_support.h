// What the mixing tests share: a context whose device output lands in
// memory, and sample data made from formulas.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "audio/al_config.h"
#include "audio/al_public.h"
#include "audio/alc/alc_context.h"
#include "audio/alc/alc_device.h"
#include "audio/arch/interface_sound.h"
#include "tests/support/temp_dir.h"

namespace mixtest {

// Every block the mixer writes, in order.
struct MemorySink {
	std::mutex lock;
	std::vector<ALshort> samples;
	size_t writes = 0;

	static MemorySink &Get()
	{
		static MemorySink sink;
		return sink;
	}
	static void Blit(void *, const void *data, int bytes)
	{
		MemorySink &sink = Get();
		std::lock_guard<std::mutex> held(sink.lock);
		const ALshort *s = static_cast<const ALshort *>(data);
		sink.samples.insert(sink.samples.end(), s, s + bytes / 2);
		sink.writes++;
	}
	size_t Writes()
	{
		std::lock_guard<std::mutex> held(lock);
		return writes;
	}
	std::vector<ALshort> Take()
	{
		std::lock_guard<std::mutex> held(lock);
		std::vector<ALshort> out;
		out.swap(samples);
		writes = 0;
		return out;
	}
};

// A home folder whose configuration names the given back ends, read afresh.
inline std::filesystem::path UseDevices(const char *prefix, const char *devices)
{
	std::filesystem::path home = vexltest::MakeTempDir(prefix);
	setenv("HOME", home.c_str(), 1);
	vexltest::WriteText(home / ".openalrc", std::string("(define devices '(") + devices + "))");
	_alDestroyConfig();
	return home;
}

// The silence back end with its output turned into the memory sink.
inline ALCdevice *OpenMemoryDevice(ALenum format)
{
	ALCdevice *dev = alcOpenDevice(nullptr);
	if (dev) {
		dev->format = format;
		_alBlitBuffer = MemorySink::Blit;
		MemorySink::Get().Take();
	}
	return dev;
}

inline ALuint MakeBuffer(const std::vector<ALshort> &samples)
{
	ALuint bid = 0;
	alGenBuffers(1, &bid);
	alBufferData(bid, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), 44100);
	return bid;
}

inline ALuint MakeSource(ALuint bid)
{
	ALuint sid = 0;
	alGenSources(1, &sid);
	alSourcei(sid, AL_BUFFER, static_cast<ALint>(bid));
	return sid;
}

inline std::vector<ALshort> Ramp(size_t n, int step, int from)
{
	std::vector<ALshort> s(n);
	for (size_t k = 0; k < n; k++) {
		s[k] = static_cast<ALshort>(from + static_cast<int>(k) * step);
	}
	return s;
}

inline ALint State(ALuint sid)
{
	ALint state = 0;
	alGetSourceiv(sid, AL_SOURCE_STATE, &state);
	return state;
}

}  // namespace mixtest
