// The sound system on its real back end and the engine's audio library:
// HOME holds an .openalrc that chooses the output (the silent device unless
// a test asks for wave files), the working folder is that HOME, and the MP3
// loader is a stand-in that decodes files beginning with "FAKEMP3".
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al_buffer.h"
#include "audio/al_main.h"
#include "audio/al_public.h"
#include "client/client.h"
#include "sound_fixture.h"
#include "unix/linux_openal.h"
#include "tests/world/cm_fixture.h"

namespace openal_test {

using namespace sound_test;

// The samples the stand-in loader decodes every good file into.
constexpr int kMp3Samples = 4410;

inline ALboolean FakeLoadMP3(ALuint bid, const ALvoid *data, ALint size)
{
	if (size < 7 || memcmp(data, "FAKEMP3", 7) != 0) {
		return AL_FALSE;
	}
	std::vector<ALshort> samples(kMp3Samples, 1000);
	alBufferData(bid, AL_FORMAT_MONO16, samples.data(), kMp3Samples * 2, 44100);
	return AL_TRUE;
}

inline void FakeReverb(ALuint, ALfloat) {}

inline bool offerMp3 = true;
inline bool offerReverb = false;

inline void *FakeLookup(const char *name)
{
	if (!strcmp(name, "alutLoadMP3_BREM")) {
		return offerMp3 ? reinterpret_cast<void *>(FakeLoadMP3) : nullptr;
	}
	if (!strcmp(name, "alReverbScale_BREM") || !strcmp(name, "alReverbDelay_BREM")) {
		return offerReverb ? reinterpret_cast<void *>(FakeReverb) : nullptr;
	}
	return nullptr;
}

struct AlVec {
	float x, y, z;
};

inline ALint SourceInt(ALuint src, ALenum param)
{
	ALint v[3] = {-12345, 0, 0};
	alGetSourceiv(src, param, v);
	return v[0];
}

inline float SourceFloat(ALuint src, ALenum param)
{
	ALfloat v[3] = {-12345.0f, 0, 0};
	alGetSourcefv(src, param, v);
	return v[0];
}

inline AlVec SourceVec(ALuint src, ALenum param)
{
	ALfloat v[3] = {0, 0, 0};
	alGetSourcefv(src, param, v);
	return {v[0], v[1], v[2]};
}

inline AlVec ListenerVec(ALenum param)
{
	ALfloat v[6] = {0, 0, 0, 0, 0, 0};
	alGetListenerfv(param, v);
	return {v[0], v[1], v[2]};
}

// Game space to the library's: (-y, z, -x) / 52.49.
inline AlVec AlPos(float x, float y, float z)
{
	const float s = 0.019051247856734614f;
	return {-y * s, z * s, -x * s};
}

// The samples a buffer holds in its first output channel.
inline std::vector<int> BufferSamples(ALuint bid)
{
	std::vector<int> out;
	_alLockBuffer();
	if (const al_buffer_rec *buf = _alGetBuffer(bid)) {
		for (ALuint i = 0; i < buf->size / 2; i++) {
			out.push_back(buf->channel_data[0][i]);
		}
	}
	_alUnlockBuffer();
	return out;
}

#define EXPECT_VEC_NEAR(a, b)               \
	do {                                    \
		const AlVec va_ = (a), vb_ = (b);     \
		EXPECT_NEAR(va_.x, vb_.x, 1e-4f);   \
		EXPECT_NEAR(va_.y, vb_.y, 1e-4f);   \
		EXPECT_NEAR(va_.z, vb_.z, 1e-4f);   \
	} while (0)

class OpenALTest : public SoundTest {
protected:
	fs::path home, oldCwd;

	void SetUp() override
	{
		SoundTest::SetUp();
		S_SetBackEndForTest(nullptr, nullptr);
		home = root / "home";
		fs::create_directories(home);
		UseDevices("null");
		setenv("HOME", home.c_str(), 1);
		oldCwd = fs::current_path();
		fs::current_path(home);
		offerMp3 = true;
		offerReverb = false;
		S_OpenAL_SetProcLookupForTest(FakeLookup);
		memset(&cl, 0, sizeof(cl));
		cls.realTime = 0;
		cls.inSaveShot = 0;
		memset(s_entity, 0, sizeof(s_entity));
		Cvar_Set("s_khz", "44");
		Cvar_Set("s_volume", "1.0");
		Cvar_Set("s_reverb", "0");
		Cvar_Set("s_show_sounds", "0");
		Cvar_Set2("paused", "0", qtrue);
		S_SetGlobalAmbientVolumeLevel(1.0f);
		UnloadMap();
		const std::string cmd = vexltest::FixtureWriter("bspmap.py") + " write room " +
		                        vexltest::ShellQuote((game / "maps" / "walls.bsp").string());
		ASSERT_EQ(vexltest::RunCommand(cmd).status, 0) << cmd;
	}

	// Starts sound on the scratch game directory with the map of two rooms
	// loaded: inside x -256..256, y -128..128, z 0..128, a wall at x -8..8
	// with a doorway at y -32..32 below z 96.
	void StartSound()
	{
		SoundTest::StartSound();
		int checksum;
		CM_LoadMap("maps/walls.bsp", qtrue, &checksum);
		captured.clear();
	}

	void TearDown() override
	{
		fs::current_path(oldCwd);
		SoundTest::TearDown();
		S_OpenAL_SetProcLookupForTest(nullptr);
		next_looping_warning = 0;
		UnloadMap();
	}

	static void UnloadMap() { cm_test::UnloadMap(); }

	void UseDevices(const std::string &devices)
	{
		vexltest::WriteText(home / ".openalrc", "(define devices '(" + devices + "))\n");
	}

	// A sound-info entry: the sound's name, then key and value pairs.
	static std::vector<std::string> Info(const std::string &name, const std::vector<std::string> &keys)
	{
		std::vector<std::string> lines = {"sound " + name};
		lines.insert(lines.end(), keys.begin(), keys.end());
		return lines;
	}

	// A 16-bit sound of `count` samples at 44100 Hz, a triangle of period 100.
	void QueueTone(const std::string &path, int count, int bits = 16)
	{
		QueueWav(path, "\"bits\":" + std::to_string(bits) + ",\"tone\":[" + std::to_string(count) + ",100]");
	}

	sfxHandle_t Register(const char *name)
	{
		const sfxHandle_t h = S_RegisterSound(name);
		EXPECT_NE(h, 0) << name;
		return h;
	}

	// The channel playing the sound, or null.
	static channel_t *ChannelOf(sfxHandle_t h)
	{
		for (channel_t &ch : channels) {
			if (ch.sfx == &s_knownSfx[h]) {
				return &ch;
			}
		}
		return nullptr;
	}

	static int ChannelIndex(const channel_t *ch) { return ch ? static_cast<int>(ch - channels) : -1; }

	// The client-game module's frame: the listener at a place in game space
	// (looking along +x), at a server and real time.
	static void Listen(float x, float y, float z, int time = 0, int entnum = 1)
	{
		cl.serverTime = time;
		cls.realTime = time;
		vec3_t origin = {x, y, z};
		vec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
		S_Respatialize(entnum, origin, axis);
	}

	static void MoveEntity(int entnum, float x, float y, float z, int time)
	{
		cl.serverTime = time;
		const vec3_t origin = {x, y, z};
		const vec3_t velocity = {0, 0, 0};
		S_UpdateEntity(entnum, origin, velocity, 0);
	}
};

}  // namespace openal_test
