// Capture objects: ids, binding, and reading recorded data back. The
// mixer's feed is in test_al_ext_thread.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/al_buffer.h"
#include "audio/alext_public.h"
#include "audio/extensions/al_ext_brem.h"
#include "audio/extensions/al_ext_capture.h"
#include "tests/audio/mixing_support.h"

namespace {

using namespace mixtest;

class Captures : public MemoryContextTest {
public:
	void Start(bool synchronous) { MemoryContextTest::Start("alcapture", synchronous); }
	template <typename F>
	F Proc(const char *name)
	{
		F f = reinterpret_cast<F>(alGetProcAddress(name));
		EXPECT_NE(f, nullptr) << name;
		return f;
	}
	ALuint NewBuffer()
	{
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		return bid;
	}
};

TEST_F(Captures, IdsCountOnAndDeletionIsAllOrNothing)
{
	// Ids count on over the whole process from 37008: the first capture of
	// a process of its own shows the start, whatever this one made before.
	EXPECT_EXIT(
	    {
		    Start(true);
		    ALuint id = 0;
		    alGenCaptures_EXT(1, &id);
		    fprintf(stderr, "first capture %u\n", id);
		    alDeleteCaptures_EXT(1, &id);
		    TearDown();
		    std::exit(0);
	    },
	    testing::ExitedWithCode(0), "first capture 37008\n");

	Start(true);
	auto gen = Proc<PFNalGenCaptures_EXT>("alGenCaptures_EXT");
	auto del = Proc<PFNalDeleteCaptures_EXT>("alDeleteCaptures_EXT");
	auto is = Proc<PFNalIsCapture_EXT>("alIsCapture_EXT");
	ALuint first = 0;
	gen(1, &first);
	del(1, &first);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	EXPECT_FALSE(is(first));
	ALuint two[2] = {};
	gen(2, two);
	EXPECT_EQ(two[0], first + 1);
	EXPECT_EQ(two[1], first + 2);

	const ALuint mixed[] = {two[0], first};
	del(2, mixed);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
	EXPECT_TRUE(is(two[0]));
	del(2, two);
	EXPECT_FALSE(is(two[0]) || is(two[1]));
	gen(-1, two);
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(Captures, OnlyABufferIsBound)
{
	Start(true);
	ALuint cpid = 0;
	alGenCaptures_EXT(1, &cpid);
	const ALuint bid = NewBuffer();
	const std::vector<ALshort> some(10, 7);
	alBufferData(bid, AL_FORMAT_MONO16, some.data(), 20, 44100);
	struct Case {
		ALuint cpid;
		ALenum param;
		ALint value;
		std::string message;
	};
	const Case cases[] = {
	    {cpid, AL_SOURCE_STATE, 5, "tsao: alCapturei(" + std::to_string(cpid) + ", 0x1010, 5)\n"},
	    {12345, AL_BUFFER, static_cast<ALint>(bid), "12345 not a valid cpid\n"},
	    {cpid, AL_BUFFER, 0x7FFF, "32767 not a valid bid\n"},
	};
	for (const Case &c : cases) {
		testing::internal::CaptureStderr();
		alCapturei_EXT(c.cpid, c.param, c.value);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
		EXPECT_EQ(BufferInt(bid, AL_FREQUENCY), 44100);  // nothing changed
	}
	// Bound, the buffer takes the capture device's rate: none opens here.
	alCapturei_EXT(cpid, AL_BUFFER, static_cast<ALint>(bid));
	EXPECT_EQ(BufferInt(bid, AL_FREQUENCY), 0);
	// Rate 0 has nothing to convert from.
	std::vector<ALshort> out(10, -1);
	EXPECT_EQ(alBufferRetrieveData_EXT(bid, AL_FORMAT_MONO16, out.data(), 10, 44100), 0);
	EXPECT_EQ(out, std::vector<ALshort>(10, -1));
}

TEST_F(Captures, RecordedDataAreReadBackInTheAskedFormat)
{
	Start(true);
	ALuint cpid = 0;
	alGenCaptures_EXT(1, &cpid);
	const ALuint bid = NewBuffer();
	// Nothing bound yet.
	testing::internal::CaptureStderr();
	_alCaptureAppendData(cpid, "ab", 2);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "no bid\n");

	alCapturei_EXT(cpid, AL_BUFFER, static_cast<ALint>(bid));
	alBufferi_BREM(bid, AL_FREQUENCY, 22050);
	alBufferi_BREM(bid, AL_BITS, 16);
	alBufferi_BREM(bid, AL_CHANNELS, 1);
	std::vector<ALshort> out(200, -1);
	EXPECT_EQ(alBufferRetrieveData_EXT(bid, AL_FORMAT_MONO16, out.data(), 50, 22050), 0);  // no data yet

	std::vector<ALshort> ramp(100);
	for (size_t i = 0; i < ramp.size(); i++) {
		ramp[i] = static_cast<ALshort>(100 * i);
	}
	_alCaptureAppendData(cpid, ramp.data(), 200);
	EXPECT_EQ(BufferInt(bid, AL_SIZE), 200);

	// As recorded: the first 50 samples, all there.
	EXPECT_EQ(alBufferRetrieveData_EXT(bid, AL_FORMAT_MONO16, out.data(), 50, 22050), 1);
	EXPECT_EQ(std::vector<ALshort>(out.begin(), out.begin() + 50), std::vector<ALshort>(ramp.begin(), ramp.begin() + 50));
	// At twice the rate, 50 samples come from the next 25.
	std::fill(out.begin(), out.end(), -1);
	EXPECT_EQ(alBufferRetrieveData_EXT(bid, AL_FORMAT_MONO16, out.data(), 50, 44100), 1);
	EXPECT_EQ(out[0], ramp[50]);
	EXPECT_EQ(out[50], -1);  // nothing written past the request
	// Asking for more than is left gets what is left, and then the start again.
	std::fill(out.begin(), out.end(), -1);
	EXPECT_EQ(alBufferRetrieveData_EXT(bid, AL_FORMAT_MONO16, out.data(), 100, 22050), 0);
	EXPECT_EQ(out[0], ramp[75]);
	EXPECT_EQ(out[24], ramp[99]);
	EXPECT_EQ(out[25], -1);
	EXPECT_EQ(alBufferRetrieveData_EXT(bid, AL_FORMAT_MONO16, out.data(), 10, 22050), 1);
	EXPECT_EQ(out[0], ramp[0]);

	EXPECT_EQ(alBufferRetrieveData_EXT(0x7FFF, AL_FORMAT_MONO16, out.data(), 10, 22050), 0);
}

}  // namespace
