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

inline ALint BufferInt(ALuint bid, ALenum param)
{
	ALint v = -1;
	alGetBufferi(bid, param, &v);
	return v;
}

// A test on one 44.1 kHz context whose stereo output lands in the memory
// sink, on the silence back end, in a home folder of its own.
class MemoryContextTest : public testing::Test {
public:
	void TearDown() override
	{
		if (cid) {
			alcDestroyContext(cid);
		}
		if (dev) {
			alcCloseDevice(dev);
		}
		std::filesystem::remove_all(home);
	}
	void Start(const char *prefix, bool synchronous)
	{
		home = UseDevices(prefix, "null");
		dev = OpenMemoryDevice(AL_FORMAT_STEREO16);
		ASSERT_NE(dev, nullptr);
		const ALint attrs[] = {ALC_SYNC, synchronous ? 1 : 0, ALC_FREQUENCY, 44100, 0};
		cid = alcCreateContext(dev, attrs);
		ASSERT_NE(cid, 0);
		ASSERT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
		alGetError();
	}
	std::filesystem::path home;
	ALCdevice *dev = nullptr;
	ALint cid = 0;
};

}  // namespace mixtest
