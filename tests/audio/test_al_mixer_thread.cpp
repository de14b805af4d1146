// Mixing on the thread of an asynchronous context, while the application's
// threads change sources, buffers and contexts. The same program also runs
// under ThreadSanitizer (tests/audio/tsan), which checks the lock order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/mixing_support.h"
#include "tests/support/wave_file.h"

namespace {

using namespace mixtest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits until the source has stopped. The bound is far above the sound's
// length: on two cores busy with other tests the mixing thread can wait
// many seconds for its turn.
bool WaitStopped(ALuint sid)
{
	const auto until = Clock::now() + std::chrono::seconds(60);
	while (State(sid) != AL_STOPPED) {
		if (Clock::now() > until) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

class MixingThread : public testing::Test {
public:
	void SetUp() override
	{
		oldCwd = fs::current_path();
	}
	void TearDown() override
	{
		fs::current_path(oldCwd);
		fs::remove_all(home);
	}
	fs::path home, oldCwd;
};

// The sound system's start and its "snd_restart": open, create, make
// current, play; then release, destroy and close, and the same again.
TEST_F(MixingThread, WaveFileHoldsTheToneAfterEachRestart)
{
	home = UseDevices("almixthread", "waveout");
	fs::current_path(home);
	std::vector<ALshort> tone(1500);
	for (size_t k = 0; k < tone.size(); k++) {
		tone[k] = static_cast<ALshort>(std::lround(8000.0 * std::sin(2.0 * M_PI * 441.0 * (k + 0.5) / 44100.0)));
	}
	std::vector<int> frames;
	for (ALshort s : tone) {
		frames.push_back(s);
		frames.push_back(s);
	}
	for (int round = 0; round < 3; round++) {
		SCOPED_TRACE(round);
		ALCdevice *dev = alcOpenDevice(nullptr);
		ASSERT_NE(dev, nullptr);
		const ALint cid = alcCreateContext(dev, nullptr);
		ASSERT_NE(cid, 0);
		ASSERT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
		alDistanceModel(AL_NONE);
		const ALuint sid = MakeSource(MakeBuffer(tone));
		alSourcePlay(sid);
		EXPECT_TRUE(WaitStopped(sid));
		alcMakeContextCurrent(0);
		alcDestroyContext(cid);
		alcCloseDevice(dev);

		const fs::path wave = home / ("openal-" + std::to_string(round) + ".wav");
		ASSERT_TRUE(fs::exists(wave));
		const vexltest::WaveSound read = vexltest::ReadWave(wave.string(), vexltest::WaveFile::Finished);
		ASSERT_EQ(read.channels, 2) << read.header;
		const std::vector<int> &samples = read.samples;
		auto at = std::search(samples.begin(), samples.end(), frames.begin(), frames.end());
		ASSERT_NE(at, samples.end());
		EXPECT_EQ((at - samples.begin()) % 2, 0);  // whole frames, channels in place
		// Silence before and after it.
		EXPECT_TRUE(std::all_of(samples.begin(), at, [](int s) { return s == 0; }));
		EXPECT_TRUE(std::all_of(at + frames.size(), samples.end(), [](int s) { return s == 0; }));
	}
}

// A second thread creates, deletes, queues and sets attributes while the
// mixing thread runs, and this one creates a second context, switches the
// current context mid-period, suspends and resumes, and releases it.
TEST_F(MixingThread, ApplicationThreadsAndTheMixerShareTheLibrary)
{
	home = UseDevices("almixrace", "null");
	ALCdevice *dev = OpenMemoryDevice(AL_FORMAT_STEREO16);
	ASSERT_NE(dev, nullptr);
	const ALint cid = alcCreateContext(dev, nullptr);
	ASSERT_NE(cid, 0);
	ASSERT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
	const ALuint shared = MakeBuffer(Ramp(3000, 11, -16000));
	ALuint steady = MakeSource(shared);
	alSourcei(steady, AL_LOOPING, 1);
	alSource3f(steady, AL_POSITION, 2, 0, 0);
	alSourcePlay(steady);

	std::atomic<bool> done{false};
	std::thread other([&] {
		for (int round = 0; !done; round++) {
			ALuint bids[3] = {};
			alGenBuffers(3, bids);
			for (int i = 0; i < 3; i++) {
				const std::vector<ALshort> data = Ramp(200 + 100 * i + round % 7, 3 + i, 500 * i);
				alBufferData(bids[i], AL_FORMAT_MONO16, data.data(), static_cast<ALsizei>(2 * data.size()), 22050);
			}
			ALuint sids[2] = {};
			alGenSources(2, sids);
			alSourceQueueBuffers(sids[0], 3, bids);
			alSourcei(sids[1], AL_BUFFER, static_cast<ALint>(shared));
			alSource3f(sids[1], AL_POSITION, static_cast<ALfloat>(round % 20) - 10.0f, 1, 0);
			alSource3f(sids[1], AL_VELOCITY, 1, 0, static_cast<ALfloat>(round % 3));
			alSourcef(sids[1], AL_PITCH, 0.5f + static_cast<ALfloat>(round % 4) * 0.4f);
			alSourcef(sids[1], AL_GAIN_LINEAR_BREM, 0.7f);
			alSourcei(sids[1], AL_LOOPING, round % 2);
			alSourcePlayv(2, sids);
			std::this_thread::sleep_for(std::chrono::milliseconds(1 + round % 3));
			alSourcef(sids[0], AL_PITCH, 1.5f);
			alSourcePause(sids[1]);
			alSourcePlay(sids[1]);
			alSourceStopv(2, sids);
			alDeleteSources(2, sids);
			alDeleteBuffers(3, bids);
		}
	});

	const auto until = Clock::now() + std::chrono::milliseconds(600);
	ALint second = 0;
	for (int round = 0; Clock::now() < until; round++) {
		alListener3f(AL_POSITION, static_cast<ALfloat>(round % 5), 0, 0);
		alListener3f(AL_VELOCITY, 0, 0, static_cast<ALfloat>(round % 2));
		if (round == 3) {
			// A second context on the same device halves its period.
			const ALint faster[] = {ALC_REFRESH, 30, 0};
			second = alcCreateContext(dev, faster);
			EXPECT_NE(second, 0);
		}
		if (second && round % 4 == 1) {
			alcMakeContextCurrent(second);
			alcMakeContextCurrent(cid);
		}
		if (round % 6 == 2) {
			alcSuspendContext(cid);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			alcProcessContext(cid);
		}
		if (round % 10 == 5) {
			alcMakeContextCurrent(0);
			alcMakeContextCurrent(cid);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	done = true;
	other.join();

	// The steady source was mixed all along and still plays.
	EXPECT_EQ(State(steady), AL_PLAYING);
	MemorySink::Get().Take();
	const auto wait = Clock::now() + std::chrono::seconds(60);
	while (MemorySink::Get().Writes() < 2 && Clock::now() < wait) {
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	EXPECT_GE(MemorySink::Get().Writes(), 2u);
	if (second) {
		alcDestroyContext(second);
	}
	alSourceStop(steady);
	alcMakeContextCurrent(0);
	alcDestroyContext(cid);
	alcCloseDevice(dev);
}

// One thread makes and deletes sources, so that their slots are taken
// again and again; another keeps calling on the id deleted last. Every one
// of those calls finds no source, and none touches the source made in its
// old slot. The maker goes on until the caller has called on ids that it
// deleted while the caller was at work, so the two always race.
TEST_F(MixingThread, DeletedIdsStayDeletedWhileTheirSlotsAreReused)
{
	home = UseDevices("alslotrace", "null");
	ALCdevice *dev = OpenMemoryDevice(AL_FORMAT_STEREO16);
	ASSERT_NE(dev, nullptr);
	const ALint cid = alcCreateContext(dev, nullptr);
	ASSERT_NE(cid, 0);
	ASSERT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
	alGetError();

	constexpr int kCalls = 3000;
	constexpr size_t kIds = 100;  // different deleted ids called on
	std::atomic<ALuint> lastDeleted{0};
	std::atomic<bool> done{false};
	std::atomic<int> wrongGain{0};
	std::thread maker([&] {
		while (!done) {
			ALuint sid = 0;
			alGenSources(1, &sid);
			ALfloat gain = 0;
			alGetSourcefv(sid, AL_GAIN, &gain);
			wrongGain += gain != 1.0f;  // a stale call set it on the new source
			alDeleteSources(1, &sid);
			lastDeleted = sid;
		}
	});
	// Only a maker that stopped making ids keeps the caller from its
	// count: the deadline turns that into a failure rather than a hang.
	const auto deadline = Clock::now() + std::chrono::seconds(120);
	int calls = 0, answered = 0;
	std::set<ALuint> ids;
	while ((calls < kCalls || ids.size() < kIds) && Clock::now() < deadline) {
		const ALuint sid = lastDeleted;
		if (sid == 0) {
			std::this_thread::yield();
			continue;
		}
		alSourcef(sid, AL_GAIN, 0.5f);
		const ALenum error = alGetError();
		calls++;
		answered += error == AL_INVALID_NAME;
		ids.insert(sid);
		EXPECT_FALSE(alIsSource(sid));
	}
	done = true;
	maker.join();
	EXPECT_GE(calls, kCalls);
	EXPECT_GE(ids.size(), kIds) << "the maker made no new ids while the caller called";
	EXPECT_EQ(answered, calls);
	EXPECT_EQ(wrongGain, 0);
	alcMakeContextCurrent(0);
	alcDestroyContext(cid);
	alcCloseDevice(dev);
}

}  // namespace
