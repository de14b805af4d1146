// Mixing on a synchronous context: every period is compared, sample by
// sample, with values computed here in float the way the library does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "audio/al_buffer.h"
#include "audio/al_mixer.h"
#include "audio/al_mixfunc.h"
#include "audio/al_source.h"
#include "tests/audio/mixing_support.h"

namespace {

using namespace mixtest;

constexpr size_t kFrames = 1024;  // one period: 44100 / 15 rounded up to 4096 bytes

// A product the way the gain step makes it: in float, toward zero.
ALshort Scaled(ALshort s, ALfloat g)
{
	return static_cast<ALshort>(static_cast<int>(std::trunc(s * g)));
}

// The inverse distance model with the default gain, reference and rolloff.
ALfloat Inverse(ALfloat distance)
{
	return 1.0f * 1.0f / (1.0f + 1.0f * (distance - 1.0f));
}

class Mixing : public testing::Test {
public:
	virtual ALenum Format() const { return AL_FORMAT_STEREO16; }
	void SetUp() override
	{
		home = UseDevices("almix", "null");
		dev = OpenMemoryDevice(Format());
		ASSERT_NE(dev, nullptr);
		const ALint sync[] = {ALC_SYNC, 1, 0};
		cid = alcCreateContext(dev, sync);
		ASSERT_NE(cid, 0);
		ASSERT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
		ASSERT_EQ(dev->bufsiz, 4096u);
		alGetError();
	}
	void TearDown() override
	{
		alcDestroyContext(cid);
		alcCloseDevice(dev);
		std::filesystem::remove_all(home);
	}
	// One period as the device received it.
	std::vector<ALshort> Period()
	{
		MemorySink::Get().Take();
		alcProcessContext(cid);
		return MemorySink::Get().Take();
	}
	void EchoesEachSpeakersSamples(size_t delay);
	std::filesystem::path home;
	ALCdevice *dev = nullptr;
	ALint cid = 0;
};

// Stereo frames from per-channel expectations.
std::vector<ALshort> Frames(size_t n, const std::function<ALshort(size_t, int)> &sample)
{
	std::vector<ALshort> out(2 * n);
	for (size_t k = 0; k < n; k++) {
		out[2 * k] = sample(k, 0);
		out[2 * k + 1] = sample(k, 1);
	}
	return out;
}

TEST_F(Mixing, GainsPerSpeaker)
{
	const std::vector<ALshort> ramp = Ramp(4 * kFrames, 9, -18000);
	const ALuint bid = MakeBuffer(ramp);
	const struct {
		const char *what;
		ALenum model;
		std::function<void(ALuint)> set;
		ALfloat left, right;  // speakers at x = -5 and x = +5
	} cases[] = {
		{"unity", AL_NONE, [](ALuint) {}, 1.0f, 1.0f},
		{"at the listener", AL_INVERSE_DISTANCE, [](ALuint) {}, Inverse(5.0f), Inverse(5.0f)},
		{"at (10,0,0)", AL_INVERSE_DISTANCE, [](ALuint s) { alSource3f(s, AL_POSITION, 10, 0, 0); },
		 Inverse(15.0f), Inverse(5.0f)},
		{"linear gain 0.5", AL_NONE, [](ALuint s) { alSourcef(s, AL_GAIN_LINEAR_BREM, 0.5f); }, 0.5f, 0.5f},
		{"reference distance 0 at a speaker", AL_INVERSE_DISTANCE,
		 [](ALuint s) {
			 alSource3f(s, AL_POSITION, 5, 0, 0);
			 alSourcef(s, AL_REFERENCE_DISTANCE, 0.0f);
		 },
		 0.01f, 1.0f},
		{"default cone: the distance gain", AL_INVERSE_DISTANCE,
		 [](ALuint s) {
			 alSource3f(s, AL_POSITION, 10, 0, 0);
			 alSource3f(s, AL_DIRECTION, 1, 0, 0);
		 },
		 Inverse(15.0f), Inverse(5.0f)},
		{"outside a 90 degree cone", AL_INVERSE_DISTANCE,
		 [](ALuint s) {
			 alSource3f(s, AL_POSITION, 10, 0, 0);
			 alSource3f(s, AL_DIRECTION, 0, 0, 1);
			 alSourcef(s, AL_CONE_INNER_ANGLE, 90.0f);
			 alSourcef(s, AL_CONE_OUTER_GAIN, 0.25f);
		 },
		 0.5f * (Inverse(15.0f) + 0.01f), 0.5f * (Inverse(5.0f) + 0.01f)},
		// The limits come after every gain the distance gave.
		{"far, with a minimum gain of 1", AL_INVERSE_DISTANCE,
		 [](ALuint s) {
			 alSource3f(s, AL_POSITION, 40, 0, 0);
			 alSourcef(s, AL_MIN_GAIN, 1.0f);
		 },
		 1.0f, 1.0f},
		{"near, with a maximum gain of 0", AL_INVERSE_DISTANCE,
		 [](ALuint s) {
			 alSource3f(s, AL_POSITION, 5, 0, 0);
			 alSourcef(s, AL_MAX_GAIN, 0.0f);
		 },
		 0.0f, 0.0f},
		// A gain above the maximum is held there before the minimum is
		// looked at: limits that cross give the maximum.
		{"far, with a minimum of 1 over a maximum of 0", AL_INVERSE_DISTANCE,
		 [](ALuint s) {
			 alSource3f(s, AL_POSITION, 10, 0, 0);
			 alSourcef(s, AL_MIN_GAIN, 1.0f);
			 alSourcef(s, AL_MAX_GAIN, 0.0f);
		 },
		 0.0f, 0.0f},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		alDistanceModel(c.model);
		const ALuint sid = MakeSource(bid);
		c.set(sid);
		alSourcePlay(sid);
		EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int ch) {
			return Scaled(ramp[k], ch == 0 ? c.left : c.right);
		}));
		EXPECT_EQ(alGetError(), AL_NO_ERROR);
		alSourceStop(sid);
		alDeleteSources(1, &sid);
	}
}

// The game turns its listener every frame: whatever the heading, a source
// on the listener's right (at x up) is louder in the right speaker.
TEST_F(Mixing, ASourceOnTheRightIsLouderOnTheRightAtEveryHeading)
{
	const ALuint bid = MakeBuffer(std::vector<ALshort>(kFrames, 12000));
	const ALfloat l[3] = {1, 2, 3};
	alListenerfv(AL_POSITION, l);
	for (int degrees = 0; degrees < 360; degrees += 15) {
		SCOPED_TRACE(degrees);
		const double a = degrees * M_PI / 180;
		const ALfloat at[3] = {static_cast<ALfloat>(std::sin(a)), 0, static_cast<ALfloat>(-std::cos(a))};
		const ALfloat orientation[6] = {at[0], at[1], at[2], 0, 1, 0};
		alListenerfv(AL_ORIENTATION, orientation);
		const ALuint sid = MakeSource(bid);
		// at x up, with up (0, 1, 0): (-at.z, 0, at.x).
		alSource3f(sid, AL_POSITION, l[0] - 3 * at[2], l[1], l[2] + 3 * at[0]);
		alSourcePlay(sid);
		const std::vector<ALshort> period = Period();
		ASSERT_EQ(period.size(), 2 * kFrames);
		EXPECT_GT(period[1], 2 * period[0]);
		EXPECT_GT(period[0], 0);
		alDeleteSources(1, &sid);
	}
}

// The game's intro-plus-loop sounds: a two-buffer queue played twice, then
// its buffers and its source deleted, leaves no buffer behind; each play
// takes no more references than the one before.
TEST_F(Mixing, AQueuePlayedTwiceIsFreedWithItsSource)
{
	const ALuint bids[2] = {MakeBuffer(Ramp(kFrames / 2, 3, 0)), MakeBuffer(Ramp(kFrames / 2, 5, 0))};
	ALuint sid = 0;
	alGenSources(1, &sid);
	alSourceQueueBuffers(sid, 2, bids);
	auto refs = [&] {
		_alLockBuffer();
		ALuint held = 0;
		for (ALuint bid : bids) {
			held += _alGetBuffer(bid)->queue_refs.items + _alGetBuffer(bid)->current_refs.items;
		}
		_alUnlockBuffer();
		return held;
	};
	ALuint afterFirst = 0;
	for (int round = 0; round < 3; round++) {
		alSourcePlay(sid);
		for (int i = 0; i < 8 && State(sid) == AL_PLAYING; i++) {
			Period();
		}
		EXPECT_EQ(State(sid), AL_STOPPED);
		afterFirst = round == 0 ? refs() : afterFirst;
		EXPECT_EQ(refs(), afterFirst) << round;
	}
	alDeleteBuffers(2, bids);
	alDeleteSources(1, &sid);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	_alLockBuffer();
	for (ALuint bid : bids) {
		EXPECT_EQ(_alGetBuffer(bid), nullptr) << bid;
	}
	_alUnlockBuffer();
}

TEST_F(Mixing, StreamsAddWithOneClampAndEachOverItsOwnLength)
{
	alDistanceModel(AL_NONE);
	const struct {
		const char *what;
		ALshort a, b;
		size_t aLength;
		ALshort both, after;
	} cases[] = {
		{"20000 + 20000", 20000, 20000, 4 * kFrames, 32767, 32767},
		{"-20000 + -20000", -20000, -20000, 4 * kFrames, -32768, -32768},
		// The first source ends after 50 frames; the second goes on alone.
		{"one ending mid-period", 1000, 3000, 50, 4000, 3000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const ALuint sids[2] = {MakeSource(MakeBuffer(std::vector<ALshort>(c.aLength, c.a))),
		                        MakeSource(MakeBuffer(std::vector<ALshort>(4 * kFrames, c.b)))};
		alSourcePlayv(2, sids);
		EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int) { return k < c.aLength ? c.both : c.after; }));
		EXPECT_EQ(State(sids[0]), c.aLength < kFrames ? AL_STOPPED : AL_PLAYING);
		EXPECT_EQ(State(sids[1]), AL_PLAYING);
		alSourceStopv(2, sids);
		alDeleteSources(2, sids);
	}
}

TEST_F(Mixing, PitchHalfInterpolatesBetweenNeighbours)
{
	alDistanceModel(AL_NONE);
	// Odd steps make every half-way value end in .5, rounded toward zero.
	const std::vector<ALshort> ramp = Ramp(6000, 5, -15000);
	const ALuint sid = MakeSource(MakeBuffer(ramp));
	alSourcef(sid, AL_PITCH, 0.5f);
	alSourcePlay(sid);
	size_t position = 0;  // samples
	for (int period = 0; period < 3; period++) {
		SCOPED_TRACE(period);
		EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int) {
			const ALint a = ramp[position + k / 2];
			const ALint b = ramp[position + k / 2 + 1];
			const ALfloat fraction = (k % 2) ? 0.5f : 0.0f;
			return static_cast<ALshort>(static_cast<ALint>(a + (b - a) * fraction));
		}));
		// Row 32 moves by offset[1] + offset[1023] = 0 + 511 samples.
		position += 511;
	}
}

// Loud, irregular samples: any slip in a resampled position, weight or
// rounding shows.
std::vector<ALshort> Noise(size_t n, uint32_t seed)
{
	std::vector<ALshort> out(n);
	for (ALshort &s : out) {
		seed = seed * 1664525u + 1013904223u;
		s = static_cast<ALshort>(static_cast<int>(seed >> 16) - 32768);
	}
	return out;
}

// Gives the buffer's second speaker array samples of its own, as a buffer
// with two channels has.
void SetRightChannel(ALuint bid, const std::vector<ALshort> &right)
{
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);
	ASSERT_NE(buf, nullptr);
	ASSERT_EQ(buf->size, right.size() * 2);
	memcpy(buf->channel_data[1], right.data(), buf->size);
	_alUnlockBuffer();
}

TEST_F(Mixing, PitchResamplesEachSpeakersSamples)
{
	alDistanceModel(AL_NONE);
	const std::vector<ALshort> left = Noise(8000, 1), right = Noise(8000, 2);
	auto pitched = [](ALfloat pitch) { return [pitch](ALuint s) { alSourcef(s, AL_PITCH, pitch); }; };
	// A source 50 away on (0.6, 0.8, 0) from the listener, the two moving;
	// sound at 300, Doppler factor 2 (the API only reads those two, so they
	// are set on the context). The pitch is factor x (d . listener velocity
	// + w) / (w - d . source velocity), d the unit vector from the listener
	// to the source: here 1.2, row 76.
	const ALfloat listener[3] = {1, 2, 3};
	auto moving = [&](ALuint s) {
		alListenerfv(AL_POSITION, listener);
		alListener3f(AL_VELOCITY, 0, 75, 0);
		alSource3f(s, AL_POSITION, listener[0] + 30, listener[1] + 40, listener[2]);
		alSource3f(s, AL_VELOCITY, -500, 0, 0);
		_alcLockContext(cid);
		_alcGetContext(cid)->doppler_factor = 2.0f;
		_alcGetContext(cid)->doppler_velocity = 300.0f;
		_alcUnlockContext(cid);
	};
	const struct {
		const char *what;
		std::function<void(ALuint)> set;
		ALfloat pitch;
	} cases[] = {
		{"pitch 0.37", pitched(0.37f), 0.37f},
		{"pitch 0.73", pitched(0.73f), 0.73f},
		{"pitch 1.37", pitched(1.37f), 1.37f},
		{"pitch 1.99", pitched(1.99f), 1.99f},
		{"a moving source's Doppler ratio", moving, 2.0f * (0.8f * 75 + 300) / (300 - 0.6f * -500)},
	};
	for (const auto &c : cases) {
		for (const bool ownRight : {false, true}) {
			SCOPED_TRACE(testing::Message() << c.what << (ownRight ? ", two channels" : ", mono"));
			const ALuint bid = MakeBuffer(left);
			if (ownRight) {
				SetRightChannel(bid, right);
			}
			const ALuint sid = MakeSource(bid);
			c.set(sid);
			alSourcePlay(sid);
			// The table's row: steps of row / 64 samples.
			const size_t row = static_cast<size_t>(c.pitch * 0.5f * 128.0f);
			size_t position = 0;
			for (int period = 0; period < 3; period++) {
				SCOPED_TRACE(period);
				EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int ch) {
					const std::vector<ALshort> &data = ch == 1 && ownRight ? right : left;
					const size_t at = position + k * row / 64;
					const ALint a = data[at], b = data[at + 1];
					const ALfloat fraction = static_cast<ALfloat>(k * row % 64) / 64.0f;
					return static_cast<ALshort>(static_cast<ALint>(a + (b - a) * fraction));
				}));
				position += row / 64 + (kFrames - 1) * row / 64;
			}
			alSourceStop(sid);
			alDeleteSources(1, &sid);
		}
	}
}

// The pitch filter moves a pitched source itself; its last period still
// plays what was left, resampled, then silence. The last sample has no
// neighbour to lean towards and is never read past.
TEST_F(Mixing, PitchedSoundsPlayTheirLastPeriod)
{
	alDistanceModel(AL_NONE);
	const struct {
		const char *what;
		size_t length;
		std::function<void(ALuint)> set;
		std::vector<size_t> heard;  // frames of each period, until stopped
		bool half;                  // pitch 0.5, else 1 (row 64)
	} cases[] = {
		{"Doppler ratio 1: velocity equal to the listener's", 1500,
		 [](ALuint s) {
			 alSource3f(s, AL_POSITION, 0, 0, 0);
			 alSource3f(s, AL_VELOCITY, 0, 0, 0);
		 },
		 {1024, 476}, false},
		{"pitch 0.5 reaching the last sample", 500, [](ALuint s) { alSourcef(s, AL_PITCH, 0.5f); }, {1000}, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const std::vector<ALshort> ramp = Ramp(c.length, 7, -5000);
		const ALuint sid = MakeSource(MakeBuffer(ramp));
		c.set(sid);
		alSourcePlay(sid);
		size_t position = 0;
		for (size_t period = 0; period < c.heard.size(); period++) {
			SCOPED_TRACE(period);
			EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int) -> ALshort {
				if (k >= c.heard[period]) {
					return 0;
				}
				if (!c.half) {
					return ramp[position + k];
				}
				const size_t at = position + k / 2;
				const ALint a = ramp[at];
				const ALint b = at + 1 < ramp.size() ? ramp[at + 1] : a;
				return static_cast<ALshort>(static_cast<ALint>(a + (b - a) * ((k % 2) ? 0.5f : 0.0f)));
			}));
			position += c.heard[period];
		}
		EXPECT_EQ(State(sid), AL_STOPPED);
		alDeleteSources(1, &sid);
	}
}

// Each speaker has an echo of its own samples, also when they stop being
// the same as the other speaker's halfway through.
TEST_F(Mixing, ReverbEchoesEachSpeakersSamples)
{
	alDistanceModel(AL_NONE);
	// The echo half a period behind the block, and more than a period.
	for (const size_t delay : {1000u, 2100u}) {
		SCOPED_TRACE(delay);
		EchoesEachSpeakersSamples(delay);
	}
}

void Mixing::EchoesEachSpeakersSamples(size_t delay)
{
	const size_t length = 3000;
	const std::vector<ALshort> left = Noise(length, 3), right = Noise(length, 4);
	const ALuint bid = MakeBuffer(left);
	const ALuint sid = MakeSource(bid);
	alSourcei(sid, AL_LOOPING, 1);
	al_source_rec *src = _alLockSourceRecord(cid, sid);
	ASSERT_NE(src, nullptr);
	src->flags |= ALS_REVERB;
	src->reverb_delay = static_cast<ALint>(delay);  // bytes
	_alUnlockSource(cid, sid);
	alSourcePlay(sid);

	std::vector<ALshort> stores[2] = {std::vector<ALshort>(length, 0), std::vector<ALshort>(length, 0)};
	size_t written = 0;   // samples
	size_t position = 0;  // bytes
	for (int period = 0; period < 8; period++) {
		SCOPED_TRACE(period);
		const bool ownRight = period >= 3;
		if (period == 3) {
			SetRightChannel(bid, right);
		}
		std::vector<ALshort> out[2];
		for (int ch = 0; ch < 2; ch++) {
			const std::vector<ALshort> &data = ch == 1 && ownRight ? right : left;
			out[ch].resize(kFrames);
			for (size_t k = 0; k < kFrames; k++) {
				out[ch][k] = data[(position / 2 + k) % length];
			}
			if (position > delay) {
				const size_t from = (position - delay) / 2;
				for (size_t k = 0; k < kFrames; k++) {
					const ALfloat v = stores[ch][(from + k) % length] * 0.25f + out[ch][k];
					out[ch][k] = static_cast<ALshort>(v > 32767.0f    ? 32767
					                                  : v < -32768.0f ? -32768
					                                                  : static_cast<ALint>(v));
				}
			}
			for (size_t k = 0; k < kFrames; k++) {
				stores[ch][(written + k) % length] = out[ch][k];
			}
		}
		written = (written + kFrames) % length;
		EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int ch) { return out[ch][k]; }));
		position = (position + 2 * kFrames) % (2 * length);
	}
	alSourceStop(sid);
	alDeleteSources(1, &sid);
	alDeleteBuffers(1, &bid);
}

// The reverb store is a ring of the buffer's size: it echoes what was
// written there a delay earlier, and wraps instead of growing.
TEST_F(Mixing, ReverbEchoesFromARing)
{
	alDistanceModel(AL_NONE);
	const size_t length = 2048;
	const std::vector<ALshort> ramp = Ramp(length, 30, -30000);
	const ALuint sid = MakeSource(MakeBuffer(ramp));
	alSourcei(sid, AL_LOOPING, 1);
	al_source_rec *src = _alLockSourceRecord(cid, sid);
	ASSERT_NE(src, nullptr);
	src->flags |= ALS_REVERB;
	src->reverb_delay = 1024;  // bytes
	_alUnlockSource(cid, sid);
	alSourcePlay(sid);

	std::vector<ALshort> store(length, 0);
	size_t written = 0;   // samples
	size_t position = 0;  // bytes
	for (int period = 0; period < 5; period++) {
		SCOPED_TRACE(period);
		std::vector<ALshort> out(kFrames);
		for (size_t k = 0; k < kFrames; k++) {
			out[k] = ramp[(position / 2 + k) % length];
		}
		if (position > 1024) {
			const size_t from = (position - 1024) / 2;
			for (size_t k = 0; k < kFrames; k++) {
				const ALfloat v = store[(from + k) % length] * 0.25f + out[k];
				out[k] = static_cast<ALshort>(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : static_cast<ALint>(v));
			}
		}
		for (size_t k = 0; k < kFrames; k++) {
			store[(written + k) % length] = out[k];
		}
		written = (written + kFrames) % length;
		EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int) { return out[k]; }));
		position = (position + 2 * kFrames) % (2 * length);
	}
}

TEST_F(Mixing, LoopingThreeSamplesRepeatAcrossPeriods)
{
	alDistanceModel(AL_NONE);
	const std::vector<ALshort> three = {100, -200, 300};
	const ALuint sid = MakeSource(MakeBuffer(three));
	alSourcei(sid, AL_LOOPING, 1);
	alSourcePlay(sid);
	for (size_t period = 0; period < 3; period++) {
		SCOPED_TRACE(period);
		EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int) { return three[(period * kFrames + k) % 3]; }));
	}
	EXPECT_EQ(State(sid), AL_PLAYING);
}

TEST_F(Mixing, QueuePlaysInOrderAndStopsWithItsLastBuffer)
{
	alDistanceModel(AL_NONE);
	const size_t length = 700;
	const ALuint bids[3] = {MakeBuffer(Ramp(length, 1, 1000)), MakeBuffer(Ramp(length, 1, 2000)),
	                        MakeBuffer(Ramp(length, 1, 3000))};
	ALuint sid = 0;
	alGenSources(1, &sid);
	alSourceQueueBuffers(sid, 3, bids);
	alSourcePlay(sid);
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int) {
			return static_cast<ALshort>(k < length ? 1000 * (i + 1) + static_cast<int>(k) : 0);
		}));
		EXPECT_EQ(State(sid), i < 2 ? AL_PLAYING : AL_STOPPED);
	}
}

TEST_F(Mixing, PauseHoldsAndRewindStartsAgain)
{
	alDistanceModel(AL_NONE);
	const std::vector<ALshort> ramp = Ramp(8 * kFrames, 3, -12000);
	const ALuint sid = MakeSource(MakeBuffer(ramp));
	auto from = [&](size_t first) { return Frames(kFrames, [&](size_t k, int) { return ramp[first + k]; }); };
	alSourcePlay(sid);
	EXPECT_EQ(Period(), from(0));
	alSourcePause(sid);
	EXPECT_EQ(Period(), std::vector<ALshort>(2 * kFrames, 0));
	EXPECT_EQ(Period(), std::vector<ALshort>(2 * kFrames, 0));
	EXPECT_EQ(State(sid), AL_PAUSED);
	alSourcePlay(sid);
	EXPECT_EQ(Period(), from(kFrames));
	alSourceRewind(sid);
	EXPECT_EQ(State(sid), AL_INITIAL);
	EXPECT_EQ(Period(), std::vector<ALshort>(2 * kFrames, 0));
	alSourcePlay(sid);
	EXPECT_EQ(Period(), from(0));
}

// Data given by the application period by period.
ALint Constant1234(ALuint, ALuint, ALshort *out, ALenum, ALint, ALint samples)
{
	for (ALint i = 0; i < samples; i++) {
		out[i] = 1234;
	}
	return samples;
}

TEST_F(Mixing, HostileSourcesLeaveNoNaNAndNoOverrun)
{
	alDistanceModel(AL_NONE);
	const std::vector<ALshort> ramp = Ramp(4 * kFrames, 7, -14000);
	const ALuint bid = MakeBuffer(ramp);

	// Doppler's 0/0: the source runs from the listener at the speed of
	// sound. The pitch stays 1, so the data play at full speed.
	{
		alListener3f(AL_VELOCITY, -1, 0, 0);
		const ALuint sid = MakeSource(bid);
		alSource3f(sid, AL_POSITION, 1, 0, 0);
		alSource3f(sid, AL_VELOCITY, 1, 0, 0);
		alSourcePlay(sid);
		for (size_t period = 0; period < 2; period++) {
			EXPECT_EQ(Period(), Frames(kFrames, [&](size_t k, int) { return ramp[period * kFrames + k]; }));
		}
		alSourceStop(sid);
		alDeleteSources(1, &sid);
		alListener3f(AL_VELOCITY, 0, 0, 0);
	}

	// Pitch and reverb on a callback buffer: refused and skipped.
	{
		ALuint cb = 0;
		alGenBuffers(1, &cb);
		_alBufferDataWithCallback_BREM(cb, Constant1234, nullptr, nullptr);
		const ALuint sid = MakeSource(cb);
		alSourcef(sid, AL_PITCH, 0.5f);
		al_source_rec *src = _alLockSourceRecord(cid, sid);
		ASSERT_NE(src, nullptr);
		src->flags |= ALS_REVERB;
		_alUnlockSource(cid, sid);
		alSourcePlay(sid);
		EXPECT_EQ(Period(), std::vector<ALshort>(2 * kFrames, 1234));
		EXPECT_EQ(alGetError(), AL_ILLEGAL_COMMAND);
		alSourceStop(sid);
		alDeleteSources(1, &sid);
	}

	// A 65th stream grows the manager and goes through the general kernel.
	{
		const ALuint constant = MakeBuffer(std::vector<ALshort>(4 * kFrames, 100));
		std::vector<ALuint> sids(65);
		for (ALuint &sid : sids) {
			sid = MakeSource(constant);
		}
		alSourcePlayv(65, sids.data());
		EXPECT_EQ(Period(), std::vector<ALshort>(2 * kFrames, 6500));
		alSourceStopv(65, sids.data());
		alDeleteSources(65, sids.data());
	}
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

class MonoMixing : public Mixing {
public:
	ALenum Format() const override { return AL_FORMAT_MONO16; }
};

TEST_F(MonoMixing, PlaysAtFullSpeed)
{
	alDistanceModel(AL_NONE);
	const std::vector<ALshort> ramp = Ramp(6 * kFrames, 5, -15000);
	const ALuint sid = MakeSource(MakeBuffer(ramp));
	alSourcePlay(sid);
	// A mono period holds 2,048 samples of the one speaker.
	for (size_t period = 0; period < 3; period++) {
		SCOPED_TRACE(period);
		std::vector<ALshort> want(ramp.begin() + period * 2 * kFrames, ramp.begin() + (period + 1) * 2 * kFrames);
		EXPECT_EQ(Period(), want);
	}
	EXPECT_EQ(State(sid), AL_STOPPED);
}

//
// The kernels and the manager
//

TEST(MixKernels, OneClampAndEachStreamOverItsOwnBytes)
{
	alMixFunc table;
	ASSERT_TRUE(_alMixFuncInit(&table, 64));
	const struct {
		const char *what;
		std::vector<std::vector<ALshort>> streams;
		std::vector<ALuint> bytes;
		std::vector<ALshort> want;  // over a destination of 6 samples of 5
	} cases[] = {
		{"none", {}, {}, {5, 5, 5, 5, 5, 5}},
		{"one adds onto the destination", {{1, 2, 3, 4, 5, 6}}, {12}, {6, 7, 8, 9, 10, 11}},
		{"20000 + 20000", {{20000, 20000}, {20000, 20000}}, {4, 4}, {32767, 32767, 5, 5, 5, 5}},
		{"-20000 + -20000", {{-20000}, {-20000}}, {2, 2}, {-32768, 5, 5, 5, 5, 5}},
		{"no clamp between additions", {{20000}, {20000}, {-20000}}, {2, 2, 2}, {20000, 5, 5, 5, 5, 5}},
		{"short then long", {{1, 1}, {2, 2, 2, 2, 2, 2}}, {4, 12}, {3, 3, 2, 2, 2, 2}},
		{"long then short", {{2, 2, 2, 2, 2, 2}, {1, 1}}, {12, 4}, {3, 3, 2, 2, 2, 2}},
		{"odd byte count", {{1, 1, 1, 1}, {1, 1, 1, 1}}, {7, 7}, {2, 2, 2, 5, 5, 5}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		alMixManager manager = {};
		ASSERT_TRUE(_alMixManagerInit(&manager, 64));
		std::vector<std::vector<ALshort>> data = c.streams;
		for (size_t i = 0; i < data.size(); i++) {
			_alMixManagerAdd(&manager, data[i].data(), c.bytes[i]);
		}
		std::vector<ALshort> dst(6, 5);
		_alMixManagerMix(&manager, &table, dst.data());
		EXPECT_EQ(dst, c.want);
		EXPECT_EQ(manager.count, 0u);
		for (size_t i = 0; i < data.size(); i++) {
			EXPECT_EQ(manager.entries[i].data, nullptr);
		}
		_alMixManagerDestroy(&manager);
	}
}

TEST(MixKernels, SixtyFourStreamsTakeTheGeneralKernel)
{
	alMixFunc table;
	EXPECT_FALSE(_alMixFuncInit(&table, 0));
	EXPECT_FALSE(_alMixFuncInit(&table, 65));
	ASSERT_TRUE(_alMixFuncInit(&table, 64));
	EXPECT_EQ(table.kernels[63], MixAudio16_63);
	EXPECT_EQ(table.kernels[64], MixAudio16_64);
	std::vector<ALshort> one(4, 1);
	// The fixed-count kernels overwrite; the general one adds onto the
	// destination, so the destination's 5 shows which one ran.
	const struct {
		ALuint streams;
		ALshort want;
	} cases[] = {{63, 63}, {64, 69}, {65, 70}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.streams);
		alMixManager manager = {};
		ASSERT_TRUE(_alMixManagerInit(&manager, 64));
		for (ALuint i = 0; i < c.streams; i++) {
			_alMixManagerAdd(&manager, one.data(), 8);
		}
		EXPECT_EQ(manager.capacity, c.streams > 64 ? 128u : 64u);
		std::vector<ALshort> dst(4, 5);
		_alMixManagerMix(&manager, &table, dst.data());
		EXPECT_EQ(dst, std::vector<ALshort>(4, c.want));
		_alMixManagerDestroy(&manager);
	}
	alMixManager manager = {};
	EXPECT_FALSE(_alMixManagerInit(&manager, 0));
	EXPECT_FALSE(_alMixManagerInit(&manager, 65));
}

}  // namespace
