// Extensions beside the mixing thread: captures fed each asynchronous
// period, and ADPCM buffers decoded as the thread pulls while the
// application loads, reloads and deletes them. Also built under
// ThreadSanitizer (tests/audio/tsan).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/alut/alut_adpcm.h"
#include "audio/extensions/al_ext_capture.h"
#include "tests/audio/mixing_support.h"

namespace {

using namespace mixtest;
using Clock = std::chrono::steady_clock;

class ExtensionThread : public MemoryContextTest {
public:
	void SetUp() override { Start("alextthread", false); }
	// Waits for n more device writes: false when they do not come.
	static bool Periods(size_t n)
	{
		const auto until = Clock::now() + std::chrono::seconds(20);
		const size_t from = MemorySink::Get().Writes();
		while (MemorySink::Get().Writes() < from + n && Clock::now() < until) {
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return MemorySink::Get().Writes() >= from + n;
	}
};

TEST_F(ExtensionThread, StartedCapturesHoldOnlyWhatTheBackEndDelivered)
{
	ALuint cpids[2] = {};
	alGenCaptures_EXT(2, cpids);
	ALuint bids[2] = {};
	alGenBuffers(2, bids);
	for (int i = 0; i < 2; i++) {
		alCapturei_EXT(cpids[i], AL_BUFFER, static_cast<ALint>(bids[i]));
		alCaptureStart_EXT(cpids[i]);
	}
	testing::internal::CaptureStderr();
	EXPECT_TRUE(Periods(8));
	alCaptureStop_EXT(cpids[0]);
	// A deleted started capture leaves the mixer's list with it.
	alDeleteCaptures_EXT(1, &cpids[1]);
	EXPECT_TRUE(Periods(2));
	const std::string err = testing::internal::GetCapturedStderr();
	// This back end captures nothing: the buffers stay empty.
	EXPECT_NE(err.find("openal: capture_audiodevice unimplemented for 0x"), std::string::npos);
	EXPECT_EQ(err.find("no bid"), std::string::npos);
	for (ALuint bid : bids) {
		EXPECT_EQ(BufferInt(bid, AL_SIZE), 0);
	}
}

TEST_F(ExtensionThread, AdpcmBuffersChangeWhileTheThreadPulls)
{
	// Nibbles 0x7 and 0xF alternate: a loud buzz, never silence.
	const std::vector<ALubyte> buzz(4000, 0x7F), other(500, 0x1F);
	ALuint playing = 0;
	alGenBuffers(1, &playing);
	ASSERT_TRUE(alutLoadRAW_ADPCMData_BREM(playing, buzz.data(), static_cast<ALuint>(buzz.size()), 44100,
	                                       AL_FORMAT_MONO16));
	ALuint sid = 0;
	alGenSources(1, &sid);
	alSourcei(sid, AL_BUFFER, static_cast<ALint>(playing));
	alSourcei(sid, AL_LOOPING, AL_TRUE);
	alSourcePlay(sid);
	ASSERT_TRUE(Periods(2));

	const auto until = Clock::now() + std::chrono::milliseconds(300);
	for (int i = 0; Clock::now() < until; i++) {
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		EXPECT_TRUE(alutLoadRAW_ADPCMData_BREM(bid, other.data(), static_cast<ALuint>(other.size()), 44100,
		                                       AL_FORMAT_MONO16));
		// The playing buffer is loaded again: its source starts it afresh.
		if (i % 8 == 0) {
			EXPECT_TRUE(alutLoadRAW_ADPCMData_BREM(playing, buzz.data(), static_cast<ALuint>(buzz.size()), 44100,
			                                       AL_FORMAT_MONO16));
		}
		alDeleteBuffers(1, &bid);
	}
	MemorySink::Get().Take();
	ASSERT_TRUE(Periods(2));
	int loud = 0;
	for (ALshort s : MemorySink::Get().Take()) {
		loud += s != 0;
	}
	EXPECT_GT(loud, 0);
	alSourceStop(sid);
	alDeleteSources(1, &sid);
}

// Two threads read the extension list at once: each reads all of it.
TEST_F(ExtensionThread, TheExtensionListIsReadWholeByEveryThread)
{
	const std::string whole = alGetString(AL_EXTENSIONS);
	EXPECT_NE(whole.find("AL_BREM_play_position"), std::string::npos) << whole;
	int wrong[2] = {};
	auto read = [&](int t) {
		for (int i = 0; i < 2000; i++) {
			wrong[t] += whole != alGetString(AL_EXTENSIONS);
		}
	};
	std::thread other(read, 1);
	read(0);
	other.join();
	EXPECT_EQ(wrong[0], 0);
	EXPECT_EQ(wrong[1], 0);
}

}  // namespace
