// Buffers, sources, their queues and the listener, on a context over the
// null back end.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

#include "audio/al_buffer.h"
#include "audio/al_config.h"
#include "audio/al_distance.h"
#include "audio/al_mixer.h"
#include "audio/al_source.h"
#include "audio/al_vector.h"
#include "audio/alc/alc_context.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// NaN compares false with every number, so a range test that refuses only what lies below or above
// its limits lets it through. The infinities cover the same setters from both ends.
const ALfloat kNaN = std::numeric_limits<ALfloat>::quiet_NaN();
const ALfloat kInf = std::numeric_limits<ALfloat>::infinity();

// Gives each test a fresh temporary home with its own configuration, one device on the null back
// end and one current context with two speakers. The tests drive the public calls and then look at
// the records behind them, through _alGetBuffer and _alGetSource, where the calls alone can't show
// the result.
class AudioObjects : public testing::Test {
public:
	void SetUp() override
	{
		home = vexltest::MakeTempDir("alobj");
		ASSERT_FALSE(home.empty());
		setenv("HOME", home.c_str(), 1);
		vexltest::WriteText(home / ".openalrc", "(define devices '(null))");
		// The home and its configuration file have to be in place before this, so that the open
		// below starts from them and not from settings left by an earlier test in the same
		// process.
		_alDestroyConfig();
		dev = alcOpenDevice(nullptr);
		ASSERT_NE(dev, nullptr);
		cid = alcCreateContext(dev, nullptr);
		ASSERT_NE(cid, 0);
		ASSERT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
		// The expectations below rest on two speakers: two channels per buffer, two positions
		// around the listener.
		ASSERT_EQ(_alcGetNumSpeakers(cid), 2u);
		// Reading the error also clears it, so the first check in a test sees only what its own
		// calls raised.
		alGetError();
	}
	// gtest runs this even after a failed assertion in SetUp or in the test. The context goes
	// before the device it was created on, and the home last.
	void TearDown() override
	{
		alcDestroyContext(cid);
		alcCloseDevice(dev);
		fs::remove_all(home);
	}
	ALuint Buffer()
	{
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		return bid;
	}
	ALuint Source()
	{
		ALuint sid = 0;
		alGenSources(1, &sid);
		return sid;
	}
	// A buffer holding the given canonical samples.
	ALuint Filled(const std::vector<ALshort> &samples)
	{
		ALuint bid = Buffer();
		// The size is in bytes, two per sample. 16-bit mono at 44100 is already the canonical
		// form, so the samples are stored one for one: four samples give an AL_SIZE of 8.
		alBufferData(bid, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), 44100);
		return bid;
	}
	ALint Geti(ALuint sid, ALenum param)
	{
		// None of the tests expects -7 from a query, so a result of -7 means that the call wrote
		// nothing.
		ALint v[3] = {-7, -7, -7};
		alGetSourceiv(sid, param, v);
		return v[0];
	}
	ALint BufferInt(ALuint bid, ALenum param)
	{
		// As in Geti, -7 coming back means that the query left its output alone.
		ALint v = -7;
		alGetBufferi(bid, param, &v);
		return v;
	}
	std::vector<ALshort> Channel(ALuint bid, int ch)
	{
		al_buffer_rec *buf = _alGetBuffer(bid);
		// The size counts the bytes of one channel, hence half as many 16-bit samples. The id has
		// to name a buffer that still exists, since the record is read directly.
		return std::vector<ALshort>(buf->channel_data[ch], buf->channel_data[ch] + buf->size / 2);
	}
	fs::path home;
	ALCdevice *dev = nullptr;
	ALint cid = 0;
};

TEST_F(AudioObjects, BufferIdsAndDeletion)
{
	ALuint ids[3] = {};
	alGenBuffers(3, ids);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	EXPECT_EQ(ids[1], ids[0] + 1);
	EXPECT_EQ(ids[2], ids[0] + 2);
	EXPECT_TRUE(alIsBuffer(0));  // the pool still has never-used slots

	// The unknown id stands between two good ones. Were the ids deleted one by one as they are
	// met, ids[0] would already be gone when the error is found; the whole list is checked first.
	const ALuint withBad[3] = {ids[0], 0x7FFF, ids[1]};
	alDeleteBuffers(3, withBad);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
	EXPECT_NE(_alGetBuffer(ids[0]), nullptr);
	EXPECT_NE(_alGetBuffer(ids[1]), nullptr);

	alDeleteBuffers(1, &ids[0]);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	EXPECT_TRUE(alIsBuffer(ids[0]));  // until its slot is reused
	// The id still counts as a buffer, but a query on it fails and leaves the output at -7.
	EXPECT_EQ(BufferInt(ids[0], AL_SIZE), -7);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
	EXPECT_GT(Buffer(), ids[2]);  // never handed out again

	alGenBuffers(-1, ids);
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
	// An unknown parameter on a good id is different from an unknown id: the output is set to 0 as
	// well as the error.
	ALint out = -7;
	alGetBufferi(ids[1], 0x1234, &out);
	EXPECT_EQ(alGetError(), AL_ILLEGAL_ENUM);
	EXPECT_EQ(out, 0);
	ALfloat f = -1;
	// Both the id and the parameter are wrong here; the id is checked first and decides the error.
	alGetBufferf(0x7FFF, 0x1234, &f);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
	// No data was ever given to this buffer, and it already reports the canonical rate.
	alGetBufferf(ids[1], AL_FREQUENCY, &f);
	EXPECT_EQ(f, 44100.0f);
}

// Whatever comes in is stored as 16-bit mono at 44100, with the same samples in each speaker's
// channel. Input at 22050 is brought up by repeating each sample, which is why the expected
// vectors take every value twice.
TEST_F(AudioObjects, BufferDataCanonicalSamples)
{
	std::vector<ALshort> stereo;
	std::vector<ALshort> expectStereo;
	for (int i = 0; i < 64; i++) {
		const ALshort left = static_cast<ALshort>(i * 300 - 9000);
		const ALshort right = static_cast<ALshort>(i * 100 + 7);
		stereo.push_back(left);
		stereo.push_back(right);
		// The division truncates toward zero: the first frame is -9000 and 7, whose sum -8993
		// becomes -4496.
		const ALshort mono = static_cast<ALshort>((left + right) / 2);
		expectStereo.insert(expectStereo.end(), {mono, mono});
	}
	std::vector<ALubyte> u8;
	std::vector<ALshort> expectU8;
	for (int i = 0; i < 256; i += 3) {
		u8.push_back(static_cast<ALubyte>(i));
		// Unsigned bytes are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
		// 32512, so the result always fits 16 bits.
		const ALshort v = static_cast<ALshort>((i - 128) * 256);
		expectU8.insert(expectU8.end(), {v, v});
	}
	// The rows hold pointers and references into the vectors above, so those must be complete by
	// now: a later push_back could move their storage.
	const struct {
		ALenum format;
		const void *data;
		ALsizei bytes;
		const std::vector<ALshort> &expect;
	} cases[] = {
		{AL_FORMAT_STEREO16, stereo.data(), static_cast<ALsizei>(stereo.size() * 2), expectStereo},
		{AL_FORMAT_MONO8, u8.data(), static_cast<ALsizei>(u8.size()), expectU8},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.format);
		ALuint bid = Buffer();
		alBufferData(bid, c.format, c.data, c.bytes, 22050);
		EXPECT_EQ(alGetError(), AL_NO_ERROR);
		// The 64 stereo frames become 128 samples, or 256 bytes; the 86 unsigned bytes become 172
		// samples, or 344 bytes.
		EXPECT_EQ(BufferInt(bid, AL_SIZE), static_cast<ALint>(c.expect.size() * 2));
		EXPECT_EQ(BufferInt(bid, AL_CHANNELS), 1);
		EXPECT_EQ(BufferInt(bid, AL_BITS), 16);
		EXPECT_EQ(BufferInt(bid, AL_FREQUENCY), 44100);
		EXPECT_EQ(Channel(bid, 0), c.expect);
		EXPECT_EQ(Channel(bid, 1), c.expect);
	}

	// A trailing partial sample is not read.
	ALuint bid = Buffer();
	// Five bytes are two whole samples and one byte over, so four bytes are stored.
	alBufferData(bid, AL_FORMAT_MONO16, stereo.data(), 5, 44100);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	EXPECT_EQ(BufferInt(bid, AL_SIZE), 4);
}

// A call that is refused must leave the buffer as it was, so one filled buffer goes through all
// the rows and is compared after each. The row with format -1 raises no error, yet it too has to
// leave the data alone.
TEST_F(AudioObjects, HostileBufferDataKeepsTheData)
{
	const std::vector<ALshort> kept = {1, -2, 3, -4};
	const ALuint bid = Filled(kept);
	const ALubyte few[8] = {};
	// The first oversized row has 536870912 one-byte samples; doubled for the rate and again for
	// 16 bits they need 2147483648 bytes, one more than INT_MAX. The second has 536870911 whole
	// frames, each becoming four samples of two bytes, about twice INT_MAX.
	const struct {
		ALuint bid;
		ALenum format;
		const void *data;
		ALsizei size;
		ALsizei freq;
		ALenum error;
	} cases[] = {
		{bid, AL_FORMAT_MONO16, few, -1, 44100, AL_INVALID_VALUE},
		{bid, AL_FORMAT_MONO16, nullptr, 8, 44100, AL_INVALID_VALUE},
		{bid, AL_FORMAT_MONO16, few, 8, 0, AL_INVALID_VALUE},
		{bid, AL_FORMAT_MONO16, few, 8, -5, AL_INVALID_VALUE},
		// Its canonical length passes INT_MAX: refused before any read
		// (the block holds 8 bytes).
		{bid, AL_FORMAT_MONO8, few, INT_MAX / 4 + 1, 22050, AL_OUT_OF_MEMORY},
		{bid, AL_FORMAT_STEREO16, few, INT_MAX - 1, 11025, AL_OUT_OF_MEMORY},
		{bid, 0x1234, few, 8, 44100, AL_ILLEGAL_ENUM},
		{bid, -1, few, 8, 44100, AL_NO_ERROR},
		// Eight bytes are no WAV image.
		{bid, AL_FORMAT_WAVE_BREM, few, 8, 44100, AL_INVALID_VALUE},
		{bid, AL_FORMAT_WAVE_MS_ADPCM_BREM, few, 8, 44100, AL_INVALID_VALUE},
		{0x7FFF, AL_FORMAT_MONO16, few, 8, 44100, AL_INVALID_NAME},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.format << " size " << c.size << " freq " << c.freq);
		alBufferData(c.bid, c.format, c.data, c.size, c.freq);
		EXPECT_EQ(alGetError(), c.error);
		// This looks at the filled buffer and not at c.bid, since the last row calls on an id that
		// has no buffer.
		EXPECT_EQ(BufferInt(bid, AL_SIZE), 8);
		EXPECT_EQ(Channel(bid, 0), kept);
		EXPECT_EQ(Channel(bid, 1), kept);
	}
}

// A new source reports one queued buffer although its AL_BUFFER is 0, and -1 for the buffers
// processed and the byte position. AL_MAX_DISTANCE starts at FLT_MAX, which no int can hold, so
// the integer query answers INT_MAX.
TEST_F(AudioObjects, SourceDefaults)
{
	const ALuint sid = Source();
	const struct {
		ALenum param;
		ALfloat value;
	} floats[] = {
		{AL_GAIN, 1.0f}, {AL_GAIN_LINEAR_BREM, 1.0f}, {AL_MIN_GAIN, 0.0f}, {AL_MAX_GAIN, 1.0f},
		{AL_REFERENCE_DISTANCE, 1.0f}, {AL_MAX_DISTANCE, FLT_MAX}, {AL_ROLLOFF_FACTOR, 1.0f},
		{AL_CONE_INNER_ANGLE, 360.0f}, {AL_CONE_OUTER_ANGLE, 360.0f}, {AL_CONE_OUTER_GAIN, 1.0f},
		{AL_PITCH, 1.0f}, {AL_POSITION, 0.0f}, {AL_DIRECTION, 0.0f}, {AL_VELOCITY, 0.0f},
	};
	for (const auto &c : floats) {
		ALfloat v[3] = {-7, -7, -7};
		alGetSourcefv(sid, c.param, v);
		EXPECT_EQ(v[0], c.value) << std::hex << c.param;
	}
	const struct {
		ALenum param;
		ALint value;
	} ints[] = {
		{AL_SOURCE_STATE, AL_INITIAL}, {AL_BUFFERS_PROCESSED, -1}, {AL_BUFFERS_QUEUED, 1},
		{AL_BUFFER, 0}, {AL_LOOPING, 0}, {AL_SOURCE_RELATIVE, 0}, {AL_STREAMING, 0},
		{AL_BYTE_BREM, -1}, {AL_MAX_DISTANCE, INT_MAX},
	};
	for (const auto &c : ints) {
		EXPECT_EQ(Geti(sid, c.param), c.value) << std::hex << c.param;
	}
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	// A null output is noticed before the parameter is looked at: the same unknown parameter
	// raises an error only in the next call, which has somewhere to write.
	alGetSourceiv(sid, 0x1234, nullptr);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	ALint v;
	alGetSourceiv(sid, 0x1234, &v);
	EXPECT_EQ(alGetError(), AL_ILLEGAL_ENUM);
	alGetSourceiv(sid + 1000, AL_BUFFER, &v);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(AudioObjects, SourceAttributes)
{
	const ALuint sid = Source();
	al_source_rec *src = _alGetSource(cid, sid);
	enum Call { I, F, FV };
	// The rows run in order on one source, so a refused value reads back what an earlier row set:
	// gain 1.5 is refused and 0.5 remains, pitch 2.5 is refused and 2 remains. For AL_LOOPING,
	// 0x101 reads back as 1 and 0x100 as 0, while 2 is refused; the float 1.9 is cut to 1.
	const struct {
		Call call;
		ALenum param;
		ALfloat v[3];
		ALenum error;
		ALfloat readBack;  // through alGetSourcefv, when the call succeeded
	} cases[] = {
		{I, AL_LOOPING, {2}, AL_INVALID_VALUE, 0},
		{I, AL_LOOPING, {0x101}, AL_NO_ERROR, 1},
		{I, AL_LOOPING, {0x100}, AL_NO_ERROR, 0},
		{I, AL_SOURCE_RELATIVE, {1}, AL_NO_ERROR, 1},
		{I, AL_STREAMING, {-1}, AL_INVALID_VALUE, 0},
		{I, AL_BUFFER, {0x7FFF}, AL_INVALID_VALUE, 0},
		{I, AL_PITCH, {2}, AL_NO_ERROR, 2},
		{I, AL_POSITION, {1}, AL_ILLEGAL_ENUM, 0},
		{F, AL_GAIN, {0.5f}, AL_NO_ERROR, 0.5f},
		{F, AL_GAIN, {1.5f}, AL_INVALID_VALUE, 0.5f},
		{F, AL_GAIN_LINEAR_BREM, {0.25f}, AL_NO_ERROR, 0.25f},
		{F, AL_PITCH, {2.5f}, AL_INVALID_VALUE, 2},
		{F, AL_PITCH, {1.0f}, AL_NO_ERROR, 1},
		{F, AL_LOOPING, {1.9f}, AL_NO_ERROR, 1},
		{F, AL_POSITION, {1}, AL_ILLEGAL_ENUM, 0},
		{F, 0x1234, {1}, AL_ILLEGAL_ENUM, 0},
		{F, AL_CONE_INNER_ANGLE, {361}, AL_INVALID_VALUE, 360},
		{F, AL_CONE_OUTER_ANGLE, {0}, AL_NO_ERROR, 0},
		{F, AL_REFERENCE_DISTANCE, {-1}, AL_INVALID_VALUE, 1},
		{F, AL_MAX_DISTANCE, {100}, AL_NO_ERROR, 100},
		{FV, AL_POSITION, {1, 2, 3}, AL_NO_ERROR, 1},
		{FV, AL_DIRECTION, {0, 0, 1}, AL_NO_ERROR, 0},
		{FV, AL_VELOCITY, {4, 0, 0}, AL_NO_ERROR, 4},
		{FV, AL_MIN_GAIN, {0.25f}, AL_NO_ERROR, 0.25f},
		{FV, AL_ORIENTATION, {1}, AL_ILLEGAL_ENUM, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.call << " " << std::hex << c.param << " " << c.v[0]);
		if (c.call == I) {
			alSourcei(sid, c.param, static_cast<ALint>(c.v[0]));
		} else if (c.call == F) {
			alSourcef(sid, c.param, c.v[0]);
		} else {
			alSourcefv(sid, c.param, c.v);
		}
		EXPECT_EQ(alGetError(), c.error);
		// After AL_ILLEGAL_ENUM there is no value to compare, and readBack in those rows is only a
		// filler.
		if (c.error != AL_ILLEGAL_ENUM) {
			ALfloat got[3] = {-7, -7, -7};
			alGetSourcefv(sid, c.param, got);
			// Only the first component is compared. The direction {0, 0, 1} therefore reads back 0
			// here, and its third component is checked further down.
			EXPECT_EQ(got[0], c.readBack);
		}
	}
	// 0.5 on the gain scale is the table's 117/128; 0.25 linear is kept as given.
	alSourcef(sid, AL_GAIN, 0.5f);
	EXPECT_EQ(src->gain.data, 117.0f / 128.0f);
	// The zero direction marks it unset and keeps the old value.
	alSource3f(sid, AL_DIRECTION, 0, 0, 0);
	EXPECT_FALSE(src->direction.isset);
	EXPECT_EQ(src->direction.data[2], 1.0f);
	// Velocity turns on pitch processing; a pitch of exactly 1 turns it off.
	EXPECT_TRUE(src->flags & ALS_NEEDPITCH);
	alSourcef(sid, AL_PITCH, 1.0f);
	EXPECT_FALSE(src->pitch.isset);
	// The velocity is still {4, 0, 0}, so the later call decides: in the table pitch 1 came before
	// the velocity and the flag was on, here it comes after and the flag is off.
	EXPECT_FALSE(src->flags & ALS_NEEDPITCH);

	alSourcefv(sid, AL_POSITION, nullptr);
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
	alSourcef(sid + 1000, AL_GAIN, 0.5f);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(AudioObjects, NonFiniteValuesAreRefused)
{
	const ALuint sid = Source();
	// The list includes parameters that are stored as integers or flags. Converting NaN or an
	// infinity to an integer is undefined in C++, so the refusal has to come before the
	// conversion.
	const ALenum oneFloat[] = {
		AL_CONE_INNER_ANGLE, AL_CONE_OUTER_ANGLE, AL_PITCH, AL_GAIN, AL_MIN_GAIN, AL_MAX_GAIN,
		AL_REFERENCE_DISTANCE, AL_ROLLOFF_FACTOR, AL_CONE_OUTER_GAIN, AL_MAX_DISTANCE, AL_GAIN_LINEAR_BREM,
		AL_LOOPING, AL_SOURCE_RELATIVE, AL_STREAMING, AL_BUFFER,
	};
	const ALenum vectors[] = {AL_POSITION, AL_DIRECTION, AL_VELOCITY};
	for (ALfloat bad : {kNaN, kInf, -kInf}) {
		for (ALenum param : oneFloat) {
			SCOPED_TRACE(testing::Message() << std::hex << param << " " << bad);
			alSourcef(sid, param, bad);
			EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
		}
		for (ALenum param : vectors) {
			// The bad value takes each place in turn among good ones, so a check of the first
			// component alone would not pass.
			for (int k = 0; k < 3; k++) {
				ALfloat v[3] = {1, 1, 1};
				v[k] = bad;
				alSourcefv(sid, param, v);
				EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << std::hex << param << " " << k;
			}
		}
		for (ALenum param : {AL_POSITION, AL_VELOCITY, AL_ORIENTATION}) {
			for (int k = 0; k < 6; k++) {
				ALfloat v[6] = {0, 0, -1, 0, 1, 0};
				v[k] = bad;
				// Position and velocity have three components; a bad value beyond them would never
				// be read and no error would follow.
				if (param != AL_ORIENTATION && k >= 3) {
					continue;
				}
				alListenerfv(param, v);
				EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << std::hex << param << " " << k;
			}
		}
		alListenerf(AL_GAIN, bad);
		EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
	}
	// Nothing changed.
	ALfloat v[6];
	alGetSourcefv(sid, AL_VELOCITY, v);
	EXPECT_EQ(v[0], 0.0f);
	alGetListenerfv(AL_ORIENTATION, v);
	EXPECT_EQ(v[2], -1.0f);
	alGetListenerfv(AL_GAIN_LINEAR_BREM, v);
	EXPECT_EQ(v[0], 1.0f);
}

// Follows a source's buffer queue through appending, replacing and unqueueing. After each step the
// queue is compared in full, so a refused call that had already changed part of it would show.
TEST_F(AudioObjects, Queues)
{
	const ALuint b1 = Filled({1}), b2 = Filled({2}), b3 = Filled({3});
	const ALuint sid = Source();
	al_source_rec *src = _alGetSource(cid, sid);
	// Copies the ids out of the source's record, so each call shows the queue as it stands at that
	// moment.
	auto queue = [&] { return std::vector<ALuint>(src->bid_queue.queue, src->bid_queue.queue + src->bid_queue.size); };

	// The 0 in the middle is skipped without an error, and the entry that a new source reports is
	// replaced: two buffers are queued, not three or four.
	const ALuint withZero[3] = {b1, 0, b2};
	alSourceQueueBuffers(sid, 3, withZero);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	EXPECT_EQ(queue(), (std::vector<ALuint>{b1, b2}));
	EXPECT_EQ(Geti(sid, AL_BUFFERS_QUEUED), 2);
	EXPECT_EQ(Geti(sid, AL_BUFFER), static_cast<ALint>(b1));

	// b3 is good and comes first, yet it must not be appended, because the whole list is checked
	// before the queue changes.
	const ALuint withBad[2] = {b3, 0x7FFF};
	alSourceQueueBuffers(sid, 2, withBad);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
	EXPECT_EQ(queue(), (std::vector<ALuint>{b1, b2}));

	// Setting AL_BUFFER throws away the queue and leaves this one buffer in it, whereas AL_BUFFER
	// through alQueuei below appends.
	alSourcei(sid, AL_BUFFER, b3);
	EXPECT_EQ(queue(), (std::vector<ALuint>{b3}));

	// For AL_LOOPING the value is judged before the parameter: 1 is a proper value and gets
	// AL_ILLEGAL_ENUM, 2 is not and gets AL_INVALID_VALUE.
	const struct {
		ALenum param;
		ALint value;
		ALenum error;
	} queuei[] = {
		{AL_LOOPING, 1, AL_ILLEGAL_ENUM},
		{AL_LOOPING, 2, AL_INVALID_VALUE},
		{AL_SOURCE_RELATIVE, 0, AL_ILLEGAL_ENUM},
		{AL_GAIN, 1, AL_INVALID_VALUE},
		{AL_BUFFER, 0x7FFF, AL_INVALID_VALUE},
		{AL_BUFFER, static_cast<ALint>(b1), AL_NO_ERROR},
		{AL_BUFFER, static_cast<ALint>(b2), AL_NO_ERROR},
	};
	for (const auto &c : queuei) {
		alQueuei(sid, c.param, c.value);
		EXPECT_EQ(alGetError(), c.error) << std::hex << c.param;
	}
	EXPECT_EQ(queue(), (std::vector<ALuint>{b3, b1, b2}));

	// Unqueueing needs n below the read index; the mixer moves that index.
	ALuint give[2] = {b3, b1};
	alSourceUnqueueBuffers(sid, 1, give);
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
	EXPECT_EQ(queue(), (std::vector<ALuint>{b3, b1, b2}));
	// The source isn't playing, so the test moves the indices itself, as if two buffers had been
	// played. With a read index of 2, unqueueing two is refused and unqueueing one is allowed.
	src->bid_queue.read_index = 2;
	src->bid_queue.write_index = 2;
	alSourceUnqueueBuffers(sid, 2, give);
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
	alSourceUnqueueBuffers(sid, 1, give);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	EXPECT_EQ(queue(), (std::vector<ALuint>{b1, b2}));
	// The index drops by the one buffer removed and so still points at b2, which is also what
	// AL_BUFFER now answers: it gives the entry at the read index, not the head of the queue.
	EXPECT_EQ(src->bid_queue.read_index, 1);
	EXPECT_EQ(Geti(sid, AL_BUFFER), static_cast<ALint>(b2));

	alSourceQueueBuffers(sid, -1, give);
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
	alSourceQueueBuffers(sid + 1000, 1, give);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(AudioObjects, PlayPauseStopRewind)
{
	// Each state is the calls' alone: the mixing thread would otherwise
	// play the three samples out between two steps.
	alcSuspendContext(cid);
	const ALuint bid = Filled({5, 6, 7});
	ALuint sids[3] = {};
	alGenSources(3, sids);
	const ALuint sid = sids[0];

	// No buffer to play: an error, and the state stays.
	alSourcePlay(sid);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
	EXPECT_EQ(Geti(sid, AL_SOURCE_STATE), AL_INITIAL);

	for (ALuint s : sids) {
		alSourcei(s, AL_BUFFER, bid);
	}
	// The last column is the number of live entries in the mix pool. Playing twice takes no second
	// entry, a paused source keeps its own, and stopping or rewinding gives it back. The final row
	// leaves the source playing for the checks that follow.
	const struct {
		void (*call)(ALuint);
		ALint state;
		ALuint mixing;
	} steps[] = {
		{alSourcePause, AL_INITIAL, 0}, {alSourcePlay, AL_PLAYING, 1}, {alSourcePlay, AL_PLAYING, 1},
		{alSourcePause, AL_PAUSED, 1},  {alSourcePlay, AL_PLAYING, 1}, {alSourceStop, AL_STOPPED, 0},
		{alSourcePlay, AL_PLAYING, 1},  {alSourceRewind, AL_INITIAL, 0}, {alSourceRewind, AL_INITIAL, 0},
		{alSourcePlay, AL_PLAYING, 1},
	};
	for (const auto &s : steps) {
		s.call(sid);
		EXPECT_EQ(alGetError(), AL_NO_ERROR);
		EXPECT_EQ(Geti(sid, AL_SOURCE_STATE), s.state);
		EXPECT_EQ(_alMixPoolLive(), s.mixing);
	}
	EXPECT_EQ(_alGetBidState(bid), AL_CURRENT);
	// With the context suspended nothing has been mixed, so the position stays at the start.
	EXPECT_EQ(Geti(sid, AL_BYTE_BREM), 0);
	// The buffer can't be changed while the source plays.
	alSourcei(sid, AL_BUFFER, 0);
	EXPECT_EQ(alGetError(), AL_ILLEGAL_COMMAND);

	// A playing source among stopped ones: none is deleted.
	alDeleteSources(3, sids);
	EXPECT_EQ(alGetError(), AL_ILLEGAL_COMMAND);
	for (ALuint s : sids) {
		EXPECT_TRUE(alIsSource(s));
	}
	// Stopping a list is also all or nothing: the known source comes first and still plays
	// afterwards.
	const ALuint withUnknown[2] = {sids[0], 0x7FFF};
	alSourceStopv(2, withUnknown);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
	EXPECT_EQ(Geti(sid, AL_SOURCE_STATE), AL_PLAYING);

	alSourceStopv(3, sids);
	// The buffer stops being current when the source that played it stops, before any source is
	// deleted.
	EXPECT_EQ(_alGetBidState(bid), AL_UNUSED);
	alDeleteSources(3, sids);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	for (ALuint s : sids) {
		EXPECT_FALSE(alIsSource(s));
	}
	// These ids are deleted by now, but the negative count is checked first and decides the error.
	alSourcePlayv(-1, sids);
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

// Deleting a buffer that sources are playing is accepted without an error but takes effect only
// when the last of them stops; until then the mixer may still read the samples. The size of 8 is
// the four samples, and -7 at the end means that the id no longer finds a buffer.
TEST_F(AudioObjects, SharedBufferGoesAfterBothSourcesLetGo)
{
	// Only the stops let the buffer go: the mixing thread would otherwise
	// play the four samples out at any moment.
	alcSuspendContext(cid);
	const ALuint bid = Filled({1, 2, 3, 4});
	const ALuint s1 = Source(), s2 = Source();
	alSourceQueueBuffers(s1, 1, &bid);
	alSourceQueueBuffers(s2, 1, &bid);
	alSourcePlay(s1);
	alSourcePlay(s2);
	alDeleteBuffers(1, &bid);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	ASSERT_EQ(Geti(s1, AL_SOURCE_STATE), AL_PLAYING);
	ASSERT_EQ(Geti(s2, AL_SOURCE_STATE), AL_PLAYING);
	EXPECT_EQ(BufferInt(bid, AL_SIZE), 8);  // still held by both

	alSourceStop(s1);
	ASSERT_EQ(Geti(s2, AL_SOURCE_STATE), AL_PLAYING);
	EXPECT_EQ(BufferInt(bid, AL_SIZE), 8);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	alSourceStop(s2);
	EXPECT_EQ(BufferInt(bid, AL_SIZE), -7);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(AudioObjects, ListenerAndDistanceModel)
{
	alListenerf(AL_GAIN, 1.5f);
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
	alListenerf(AL_GAIN, 0.5f);
	ALfloat v[6] = {};
	alGetListenerfv(AL_GAIN, v);
	EXPECT_EQ(v[0], 0.5f);
	alGetListenerfv(AL_GAIN_LINEAR_BREM, v);
	// The gain is set on the same scale as a source's, so 0.5 reads back as 0.5 there and as the
	// table's 117/128 on the linear one.
	EXPECT_EQ(v[0], 117.0f / 128.0f);
	alListenerfv(AL_GAIN, v);
	EXPECT_EQ(alGetError(), AL_ILLEGAL_ENUM);
	ALint i = -7;
	alGetListeneriv(AL_GAIN, &i);
	EXPECT_EQ(alGetError(), AL_ILLEGAL_ENUM);

	// The default orientation leaves the speakers where they start around L.
	alListener3f(AL_POSITION, 10, 2, -3);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	const ALfloat facing[6] = {0, 0, -1, 0, 1, 0};
	alListenerfv(AL_ORIENTATION, facing);
	// The speakers stand five units to either side of the listener along x, so a listener at x =
	// 10 puts them at 5 and 15, with y and z unchanged.
	const ALfloat expect[2][3] = {{5, 2, -3}, {15, 2, -3}};
	for (int s = 0; s < 2; s++) {
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(_alcGetSpeakerPosition(cid, s)[k], expect[s][k], 1e-5f);
		}
	}
	alGetListeneriv(AL_POSITION, &i);
	EXPECT_EQ(i, 10);

	alDistanceModel(0x1234);
	EXPECT_EQ(alGetError(), AL_ILLEGAL_ENUM);
	ALint model = 0;
	alGetIntegerv(AL_DISTANCE_MODEL, &model);
	// The refused model left the default in force.
	EXPECT_EQ(model, AL_INVERSE_DISTANCE);
	alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
	alGetIntegerv(AL_DISTANCE_MODEL, &model);
	EXPECT_EQ(model, AL_INVERSE_DISTANCE_CLAMPED);
	// The context keeps the chosen model as a function pointer, so the pointer has to change
	// together with the value that the query reports.
	EXPECT_EQ(_alcGetContext(cid)->distance_func, &_alDistanceInverseClamped);
}

// These functions work on their arguments alone, so the test needs no device or context.
TEST(AudioMath, DistanceModelsAndAngles)
{
	// At distance 3 with a reference of 1 the inverse model gives 1 / (1 + 2), a third, and at 10
	// it gives 1 / (1 + 9). The clamped one uses the maximum of 5 in place of 10 and gives 1 / (1
	// + 4).
	const struct {
		al_distance_func fn;
		ALfloat d, r, g, ref, max, expect;
	} distances[] = {
		{_alDistanceNone, 50, 1, 0.7f, 1, 5, 0.7f},
		{_alDistanceInverse, 0.5f, 1, 2, 1, 5, 1},      // below ref: g, limited to 1
		{_alDistanceInverse, 3, 1, 1, 1, 5, 1.0f / 3},
		{_alDistanceInverse, 10, 1, 1, 1, 5, 0.1f},     // max plays no part
		{_alDistanceInverseClamped, 10, 1, 1, 1, 5, 0.2f},  // beyond max: the value at max
		{_alDistanceInverseClamped, 0.5f, 1, 2, 1, 5, 2},   // not limited
	};
	for (const auto &c : distances) {
		EXPECT_FLOAT_EQ(c.fn(c.d, c.r, c.g, c.ref, c.max), c.expect);
	}

	const ALfloat o[3] = {0, 0, 0};
	// The angle is taken at the origin and carries a sign: opposite vectors give minus pi, and a
	// quarter turn from +z to -z by way of +x gives plus pi / 2. A vector of no length gives 0.
	const struct {
		ALfloat a[3], b[3], angle;
	} angles[] = {
		{{1, 0, 0}, {-1, 0, 0}, static_cast<ALfloat>(-M_PI)},
		{{1, 0, 1}, {1, 0, -1}, static_cast<ALfloat>(M_PI / 2)},
		{{0, 0, 0}, {1, 0, 0}, 0},
		// Nearly parallel: the cosine rounds past 1, the angle stays a number.
		{{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, 0},
		{{1e-3f, 7, 3e-3f}, {1e-3f, 7.0000005f, 3e-3f}, 0},
	};
	for (const auto &c : angles) {
		const ALfloat angle = _alVectorAngleBeween(o, c.a, c.b);
		EXPECT_FALSE(std::isnan(angle));
		// Near 1 the arc cosine is steep: a cosine that is off by 6e-8, about one float step,
		// already moves the angle by some 3.5e-4. A much tighter bound would fail on rounding
		// alone.
		EXPECT_NEAR(angle, c.angle, 1e-3f);
	}
	const ALfloat p[3] = {3, 0, -4};
	EXPECT_EQ(_alVectorMagnitude(o, p), 5.0f);
	EXPECT_EQ(_alVectorQuadrant(o, p), 3);
	ALfloat n[3];
	// The vector from the origin to itself has no length; dividing by it would give NaN, and 0 is
	// expected instead.
	_alVectorNormalize(n, o);
	EXPECT_EQ(n[0], 0.0f);
}

// Copies a source's samples into per-channel blocks that are longer than its buffer, then joins
// the channels into the source's output block. In each case the data runs out inside the block,
// and what follows must be a repeat, the next buffer or silence, never memory past the buffer's
// end.
TEST_F(AudioObjects, SplitStaysInsideTheBuffer)
{
	const ALuint shortBid = Filled({10, 20, 30});
	const ALuint sid = Source();
	alSourcei(sid, AL_BUFFER, shortBid);
	alSourcei(sid, AL_LOOPING, 1);
	al_source_rec *src = _alGetSource(cid, sid);
	const ALuint samples = 1024;
	// The blocks start at -1, so a sample that the split didn't write can't pass for silence.
	std::vector<ALshort> left(samples, -1), right(samples, -1);
	ALshort *chans[2] = {left.data(), right.data()};

	// Looping: the 3-sample buffer repeats through the block from the play position.
	src->play_offset = 2;
	_alSplitSources(cid, sid, 2, samples * 2, _alGetBuffer(shortBid), chans);
	for (ALuint k = 0; k < samples; k++) {
		ASSERT_EQ(left[k], 10 * static_cast<ALshort>((k + 1) % 3 + 1)) << k;
		ASSERT_EQ(right[k], left[k]);
	}

	// Not looping, nothing queued after: what is left, then silence.
	alSourcei(sid, AL_LOOPING, 0);
	// The split didn't move the play position, so this pass starts at the second sample again and
	// has two left.
	_alSplitSources(cid, sid, 2, samples * 2, _alGetBuffer(shortBid), chans);
	EXPECT_EQ(left[0], 20);
	EXPECT_EQ(left[1], 30);
	EXPECT_EQ(left[2], 0);
	EXPECT_EQ(right[samples - 1], 0);

	// A long buffer near its end followed by a 1-sample buffer.
	std::vector<ALshort> ramp(2000);
	for (size_t k = 0; k < ramp.size(); k++) {
		ramp[k] = static_cast<ALshort>(k);
	}
	const ALuint longBid = Filled(ramp), oneBid = Filled({-5});
	const ALuint both[2] = {longBid, oneBid};
	// Clears the short buffer out first, so that the two queued next are the whole queue.
	alSourcei(sid, AL_BUFFER, 0);
	alSourceQueueBuffers(sid, 2, both);
	// Ten samples are left from here: 1990 to 1999 fill places 0 to 9, the next buffer's single -5
	// goes to place 10, and silence starts at 11.
	src->play_offset = 1990 * 2;
	_alSplitSources(cid, sid, 2, samples * 2, _alGetBuffer(longBid), chans);
	EXPECT_EQ(left[0], 1990);
	EXPECT_EQ(left[9], 1999);
	EXPECT_EQ(left[10], -5);
	EXPECT_EQ(left[11], 0);
	EXPECT_EQ(right[samples - 1], 0);

	// Collapse: past the samples left the output block is silence, every pass.
	std::fill(left.begin(), left.end(), 7);
	std::fill(right.begin(), right.end(), 8);
	src->play_offset = 0;
	// The length here covers both channels: 1024 frames of two 16-bit samples are 4096 bytes. The
	// different fill values show the interleaving, left at even places and right at odd ones.
	_alCollapseSource(cid, sid, 2, samples * 4, chans);
	EXPECT_EQ(src->outbuf[0], 7);
	EXPECT_EQ(src->outbuf[1], 8);
	EXPECT_EQ(src->outbuf[2 * samples - 1], 8);
	// Four samples are left, so four frames fill places 0 to 7 and place 8 is silent, although
	// another buffer follows in the queue. The block still held 7s and 8s from the pass before, so
	// the silence has to be written each time.
	src->play_offset = 1996 * 2;
	_alCollapseSource(cid, sid, 2, samples * 4, chans);
	EXPECT_EQ(src->outbuf[7], 8);
	EXPECT_EQ(src->outbuf[8], 0);
	EXPECT_EQ(src->outbuf[2 * samples - 1], 0);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);

	// Still playing when the context goes: the mixer lets it go first.
	alSourcePlay(sid);
	EXPECT_EQ(Geti(sid, AL_SOURCE_STATE), AL_PLAYING);
}

}  // namespace
