// The audio library's frame: strings, the enum table, errors recorded per
// context, state queries, the gain scale and the small utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "audio/al_error.h"
#include "audio/al_main.h"
#include "audio/alc/alc_context.h"
#include "audio/alc/alc_error.h"
#include "tests/support/temp_dir.h"

namespace {

// A started library with one current context, as the first context of a
// process makes it.
struct LiveContext {
	ALint cid;
	LiveContext()
	{
		// The library is started before an id is asked for, and the id is made current last, so
		// the tests' al calls find a complete context.
		_alInit();
		cid = _alcGetNewContextId();
		_alcCCId = cid;
	}
	~LiveContext()
	{
		// No context is current once this is -1, so a test that runs later in the same process and
		// builds no LiveContext begins without one.
		_alcCCId = -1;
		_alExit();
	}
};

// No context is made here: the error texts and the version strings are answered without one.
TEST(AudioFrame, StringsAnswerInTheirOrder)
{
	const struct {
		ALenum param;
		const char *text;
	} cases[] = {
		{AL_NO_ERROR, "No error."},
		{AL_INVALID_NAME, "Invalid Name parameter"},
		{AL_ILLEGAL_ENUM, "Illegal paramater"},
		{AL_INVALID_VALUE, "Invalid enum parameter value"},
		{AL_ILLEGAL_COMMAND, "Illegal call"},
		{AL_OUT_OF_MEMORY, "Unable to allocate memory"},
		{ALC_INVALID_DEVICE, "There is no accessible sound device/driver/server"},
		{ALC_INVALID_CONTEXT, "The Context argument does not name a valid context"},
		{0x202, "Illegal paramater"},  // the alc text, not a source attribute's name
		{0x203, "Invalid enum parameter value"},
		{AL_VENDOR, "Brem(R) Software"},
		{AL_VERSION, "0.0.6"},
		{AL_RENDERER, "Software"},
		{AL_QUOTE_BREM, "Mark 12:31"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.param);
		ASSERT_NE(alGetString(c.param), nullptr);
		EXPECT_STREQ(alGetString(c.param), c.text);
	}
	EXPECT_EQ(alGetString(AL_POSITION), nullptr);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(AudioFrame, ExtensionStringListsGroupsNewestFirst)
{
	// Before the library is started no extension is registered, and the answer is an empty string
	// rather than null.
	EXPECT_STREQ(alGetString(AL_EXTENSIONS), "");
	LiveContext live;
	// Every name is followed by a blank, the last one too, so the comparison ends in one.
	EXPECT_STREQ(alGetString(AL_EXTENSIONS),
	             "AL_BREM_play_position AL_BREM_IMA_ADPCM_format AL_BREM_buffer_data_callback ALC_BREM_audio_channel ");
	EXPECT_TRUE(alIsExtensionPresent("AL_BREM_play_position"));
	EXPECT_FALSE(alIsExtensionPresent("alutLoadMP3_BREM"));
	EXPECT_FALSE(alIsExtensionPresent(nullptr));
}

// A name must match exactly: a trailing blank or lower case makes it unknown. Unknown names and
// null give 0, while AL_INVALID is a known name whose value is -1.
TEST(AudioFrame, EnumTableFirstMatchWins)
{
	const struct {
		const char *name;
		ALenum value;
	} cases[] = {
		{"AL_INVALID", -1},
		{"AL_TRUE", 1},
		{"AL_SOURCE_TYPE", 0x200},
		{"AL_GAIN", 0x100A},
		{"AL_GAIN_LINEAR_BREM", 0x20000},
		{"AL_FORMAT_STEREO16", 0x1103},
		{"AL_OUT_OF_MEMORY", 0xA005},
		{"AL_DOPPLER_VELOCITY", 0xC001},
		{"AL_DISTANCE_SCALE", 0xC002},
		{"AL_ENY_ROOM_ROLLOFF_FACTOR_IASIG", 0x3003},
		{"AL_ENV_ROOM_ROLLOFF_FACTOR_IASIG", 0},
		{"AL_ENV_REFLECTIONS_IASIG", 0x3006},
		{"AL_ENV_REFLECTIONS_DELAY_IASIG", 0x3006},
		{"AL_ENV_HIGH_FREQUENCY_REFERENCE_IASIG", 0x300B},
		{"AL_GAIN ", 0},
		{"al_gain", 0},
		{"", 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(alGetEnumValue(c.name), c.value);
		EXPECT_EQ(alcGetEnumValue(nullptr, c.name), c.value);
	}
	EXPECT_EQ(alGetEnumValue(nullptr), 0);
}

TEST(AudioFrame, ErrorsWithoutContextAreDropped)
{
	_alSetError(0x9000, AL_INVALID_VALUE);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);

	// The state queries report the missing context on the alc side.
	ALfloat f = -7.0f;
	// Both outputs start at -7, a value no query would give, to show that a refused query leaves
	// the caller's variable untouched.
	ALint i = -7;
	alGetFloatv(AL_DOPPLER_FACTOR, &f);
	EXPECT_EQ(f, -7.0f);
	EXPECT_EQ(alcGetError(), ALC_INVALID_CONTEXT);
	alGetIntegerv(AL_DISTANCE_MODEL, &i);
	EXPECT_EQ(i, -7);
	EXPECT_EQ(alcGetError(), ALC_INVALID_CONTEXT);
	// Reading the error clears it, so a second read finds nothing.
	EXPECT_EQ(alcGetError(), ALC_NO_ERROR);
}

TEST(AudioFrame, FirstErrorWinsUntilRead)
{
	LiveContext live;
	ASSERT_NE(_alcGetContext(live.cid), nullptr);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);

	_alSetError(live.cid, AL_INVALID_NAME);
	// The second error is dropped, not queued: after AL_INVALID_NAME has been read, the next read
	// gives AL_NO_ERROR.
	_alSetError(live.cid, AL_OUT_OF_MEMORY);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);

	// Codes that are no AL error leave nothing behind.
	_alSetError(live.cid, 0x1234);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);

	// Errors of another id go nowhere.
	_alSetError(live.cid + 1, AL_INVALID_VALUE);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(AudioFrame, StateQueriesOfTheCurrentContext)
{
	LiveContext live;
	ALfloat f = 0.0f;
	ALint i = 0;
	alGetFloatv(AL_DOPPLER_FACTOR, &f);
	EXPECT_EQ(f, 1.0f);
	alGetFloatv(AL_DOPPLER_VELOCITY, &f);
	EXPECT_EQ(f, 1.0f);
	alGetIntegerv(AL_DISTANCE_MODEL, &i);
	EXPECT_EQ(i, AL_INVERSE_DISTANCE);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);

	// Each query asks for an enum its type does not answer; AL_DOPPLER_FACTOR, for one, is
	// answered as a float only. The 5 must survive the refusal. The lambdas capture nothing, which
	// lets them convert to plain function pointers.
	const struct {
		const char *what;
		void (*query)();
	} refused[] = {
		{"float", [] { ALfloat v = 5.0f; alGetFloatv(AL_GAIN, &v); EXPECT_EQ(v, 5.0f); }},
		{"integer", [] { ALint v = 5; alGetIntegerv(AL_DOPPLER_FACTOR, &v); EXPECT_EQ(v, 5); }},
		{"boolean", [] { ALboolean v = 5; alGetBooleanv(AL_DOPPLER_FACTOR, &v); EXPECT_EQ(v, 5); }},
		{"double", [] { ALdouble v = 5.0; alGetDoublev(AL_DOPPLER_FACTOR, &v); EXPECT_EQ(v, 5.0); }},
	};
	for (const auto &r : refused) {
		SCOPED_TRACE(r.what);
		r.query();
		// This read also clears the error, so the next row cannot pass on what this one left.
		EXPECT_EQ(alGetError(), AL_ILLEGAL_ENUM);
	}
	alHint(1, 2);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	EXPECT_EQ(alcGetError(), ALC_NO_ERROR);
}

TEST(AudioFrame, GainScale)
{
	// The scale works in steps of 1/128. _alLinearToDB takes the table entry at the truncated
	// index: 0.5 x 128 = 64, which holds 0.123, and 0.123 x 128 = 15.7 gives entry 15.
	// _alDBToLinear goes the other way, from a table value back to its index over 128, so 0.123
	// returns 64 / 128.
	EXPECT_EQ(_alDBToLinear(0.5f), 117.0f / 128.0f);
	EXPECT_EQ(_alLinearToDB(0.5f), 0.123f);
	EXPECT_EQ(_alLinearToDB(0.5f), _alGainTable[64]);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// Values outside 0 to 1 are held at the nearer end, infinities included, and NaN becomes 0, so
	// no NaN gets into a gain.
	const struct {
		float in, toLinear, toDB;
	} cases[] = {
		{1.0f, 1.0f, 1.0f},
		{2.0f, 1.0f, 1.0f},
		{0.0f, 0.0f, 0.0f},
		{-1.0f, 0.0f, 0.0f},
		{inf, 1.0f, 1.0f},
		{-inf, 0.0f, 0.0f},
		{nan, 0.0f, 0.0f},
		{0.123f, 64 / 128.0f, _alGainTable[15]},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.in);
		// Exact comparison works because multiples of 1/128 are exact in a float.
		EXPECT_EQ(_alDBToLinear(c.in), c.toLinear);
		EXPECT_EQ(_alLinearToDB(c.in), c.toDB);
	}
}

TEST(AudioFrame, RangeChecksRefuseNonFiniteValues)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// The largest finite float, used as a bound that lets every finite value from the lower bound
	// up pass, itself included.
	const float big = 3.4028235e38f;
	const struct {
		float v, lo, hi;
		bool inRange, finite;
	} cases[] = {
		{0.5f, 0.0f, 1.0f, true, true},
		{0.0f, 0.0f, 1.0f, true, true},
		{1.0f, 0.0f, 1.0f, true, true},
		{1.5f, 0.0f, 1.0f, false, true},
		{-0.1f, 0.0f, 1.0f, false, true},
		{big, 0.0f, big, true, true},
		{nan, 0.0f, big, false, false},
		{inf, 0.0f, big, false, false},
		{-inf, -big, big, false, false},
		{inf, -inf, inf, false, false},
	};
	// NaN compares false with everything, so a check that only looked for values below lo or above
	// hi would let it through. Infinity is refused even between infinite bounds, which shows that
	// finiteness is tested apart from the range.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.v);
		EXPECT_EQ(_alCheckRangef(c.v, c.lo, c.hi), c.inRange);
		EXPECT_EQ(_alIsFinite(c.v), c.finite);
	}
	EXPECT_TRUE(_alCheckRangeb(0));
	// 0x101 passes as its low byte, 1, would, while 2 is refused.
	EXPECT_TRUE(_alCheckRangeb(0x101));
	EXPECT_FALSE(_alCheckRangeb(2));
}

TEST(AudioFrame, Utilities)
{
	// Zero gives 1, and a power of two gives itself. Above 0x80000000 no larger power fits in 32
	// bits, so the result is then smaller than n and cannot serve as a size that holds n.
	const struct {
		ALuint n, power;
	} powers[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {2940, 4096}, {4096, 4096}, {0x80000001u, 0x80000000u}};
	for (const auto &p : powers) {
		EXPECT_EQ(_alSmallestPowerOfTwo(p.n), p.power) << p.n;
	}

	// IMA ADPCM answers as 16-bit data and scales to plain 16-bit stereo; MS ADPCM has no bit
	// count and no stereo form, and gives -1 for both.
	const struct {
		ALenum format;
		ALint bits;
		ALushort ac;
		ALenum stereo;
	} formats[] = {
		{AL_FORMAT_MONO8, 8, 0x0008, AL_FORMAT_STEREO8},
		{AL_FORMAT_STEREO16, 16, 0x8010, AL_FORMAT_STEREO16},
		{AL_FORMAT_WAVE_IMA_ADPCM_BREM, 16, 0xFFFF, AL_FORMAT_STEREO16},
		{AL_FORMAT_WAVE_MS_ADPCM_BREM, -1, 0xFFFF, -1},
	};
	for (const auto &f : formats) {
		SCOPED_TRACE(f.format);
		EXPECT_EQ(_al_formatbits(f.format), f.bits);
		EXPECT_EQ(_al_AL2ACFMT(f.format), f.ac);
		EXPECT_EQ(_al_formatscale(f.format, 2), f.stereo);
	}
	// 0x9010 differs from 0x8010 only in the bit 0x1000 and still maps to a 16-bit format. Three
	// channels have no format and give -1.
	EXPECT_EQ(_al_AC2ALFMT(0x9010, 2), AL_FORMAT_STEREO16);
	EXPECT_EQ(_al_AC2ALFMT(0x8010, 3), -1);
	EXPECT_EQ(_al_AL2FMT(2, 8), -1);
	// 100 x (44100 / 22050) x (16 / 8) = 400. A first rate of 0 gives 0 instead of a division by
	// zero.
	EXPECT_EQ(_al_PCMRatioify(22050, 44100, AL_FORMAT_MONO16, AL_FORMAT_MONO8, 100), 400);
	EXPECT_EQ(_al_PCMRatioify(0, 44100, AL_FORMAT_MONO16, AL_FORMAT_MONO16, 100), 0);

	// A quarter turn about the up axis carries x onto z.
	ALfloat point[3] = {1.0f, 0.0f, 0.0f};
	const ALfloat up[3] = {0.0f, 1.0f, 0.0f};
	// The point is turned in place. The sense is the opposite of the right-hand rule, which would
	// carry x onto -z.
	_alRotatePointAboutAxis(static_cast<ALfloat>(M_PI / 2), point, up);
	// Half of pi is not exact in a float, so the zeros come out only nearly zero.
	EXPECT_NEAR(point[0], 0.0f, 1e-6);
	EXPECT_NEAR(point[1], 0.0f, 1e-6);
	EXPECT_NEAR(point[2], 1.0f, 1e-6);
}

TEST(AudioFrame, SlurpReadsWholeFilesOnly)
{
	auto dir = vexltest::MakeTempDir("slurp");
	ASSERT_FALSE(dir.empty());
	vexltest::WriteText(dir / "data", "abc");
	vexltest::WriteText(dir / "empty", "");
	void *block = nullptr;
	// The result is the number of bytes read, and the block belongs to the caller, who releases it
	// with free.
	EXPECT_EQ(_alSlurp((dir / "data").c_str(), &block), 3);
	ASSERT_NE(block, nullptr);
	// The length is given because nothing here promises a terminating zero after the data.
	EXPECT_EQ(std::string(static_cast<char *>(block), 3), "abc");
	free(block);
	// An empty file fails with -1 just as a missing one or a null name does, so callers cannot
	// tell them apart. The old block is already freed, so only the return value is looked at from
	// here on.
	EXPECT_EQ(_alSlurp((dir / "empty").c_str(), &block), -1);
	EXPECT_EQ(_alSlurp((dir / "missing").c_str(), &block), -1);
	EXPECT_EQ(_alSlurp(nullptr, &block), -1);
	std::filesystem::remove_all(dir);
}

}  // namespace
