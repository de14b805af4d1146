// Sample format conversion: plans and the bytes each step writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/audioconvert/audioconvert.h"

namespace {

// Each row is one request and the plan acBuildAudioCVT must make of it. The first row pins down
// that rates within the same whole hundred count as equal: 22050 and 22000 both give 220, so no
// step is planned.
TEST(AudioConvert, Plans)
{
	using S = acConvertStep;
	const struct {
		const char *what;
		ALushort sf;
		ALubyte sc;
		ALuint sr;
		ALushort df;
		ALubyte dc;
		ALuint dr;
		// 1 when there are steps to run, 0 when the data can stay as it is, -1 when the request is
		// refused. A refused row's later columns are not looked at.
		int result;
		// In the order they run. From 8000 to 44100 the rate doubles to 16000 and 32000; a third
		// doubling would overshoot, so acFreqSLOW covers the rest.
		std::vector<S> steps;
		// How many times the input's size the buffer must hold. Mono u8 at 11025 to stereo s16 at
		// 22050 doubles three times, for width, channels and rate, which gives 8.
		int multiple;
		// rateStep is the rate reached by doubling or halving over the target rate, 32000 / 44100
		// in the 8000 row, and 0 in plans without acFreqSLOW.
		double ratio, rateStep;
	} cases[] = {
		{"same hundred", AUDIO_S16LSB, 1, 22050, AUDIO_S16LSB, 1, 22000, 0, {}, 1, 1.0, 0.0},
		{"u8 mono 11025 to s16 stereo 22050", AUDIO_U8, 1, 11025, AUDIO_S16LSB, 2, 22050, 1,
		 {acConvertSign, acConvert16LSB, acConvertStereo, acFreqMUL2}, 8, 8.0, 0.0},
		{"44100 to 22050", AUDIO_S16LSB, 1, 44100, AUDIO_S16LSB, 1, 22050, 1, {acFreqDIV2}, 1, 0.5, 0.0},
		{"44100 to 11025", AUDIO_S16LSB, 1, 44100, AUDIO_S16LSB, 1, 11025, 1, {acFreqDIV2, acFreqDIV2}, 1, 0.25, 0.0},
		{"44100 to 32000", AUDIO_S16LSB, 1, 44100, AUDIO_S16LSB, 1, 32000, 1, {acFreqSLOW}, 1, 1.378125, 1.378125},
		{"22050 to 44100", AUDIO_S16LSB, 1, 22050, AUDIO_S16LSB, 1, 44100, 1, {acFreqMUL2}, 2, 2.0, 0.0},
		{"8000 to 44100", AUDIO_S16LSB, 1, 8000, AUDIO_S16LSB, 1, 44100, 1, {acFreqMUL2, acFreqMUL2, acFreqSLOW}, 8,
		 4.0 * 44100 / 32000, 32000.0 / 44100},
		{"four channels to one", AUDIO_S16LSB, 4, 44100, AUDIO_S16LSB, 1, 44100, 1, {acConvertMono, acConvertMono}, 1, 0.25, 0.0},
		{"three channels to one", AUDIO_S16LSB, 3, 44100, AUDIO_S16LSB, 1, 44100, 0, {}, 1, 1.0, 0.0},
		{"s16 msb to u16 lsb", AUDIO_S16MSB, 1, 44100, AUDIO_U16LSB, 1, 44100, 1, {acConvertEndian, acConvertSign}, 1, 1.0, 0.0},
		{"s16 to u8", AUDIO_S16LSB, 2, 44100, AUDIO_U8, 2, 44100, 1, {acConvertSign, acConvert8}, 1, 0.5, 0.0},
		// Refused: no plan can serve these.
		{"rate 0", AUDIO_S16LSB, 1, 0, AUDIO_S16LSB, 1, 44100, -1, {}, 1, 1.0, 0.0},
		{"rate 1 asks 15 doublings", AUDIO_S16LSB, 1, 1, AUDIO_S16LSB, 1, 44100, -1, {}, 0, 0.0, 0.0},
		{"no channels", AUDIO_S16LSB, 0, 44100, AUDIO_S16LSB, 2, 44100, -1, {}, 1, 1.0, 0.0},
		{"24-bit", 0x8018, 1, 44100, AUDIO_S16LSB, 1, 44100, -1, {}, 1, 1.0, 0.0},
		{"unknown AL format", 0xFFFF, 1, 44100, AUDIO_S16LSB, 1, 44100, -1, {}, 1, 1.0, 0.0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		acAudioCVT cvt;
		ASSERT_EQ(acBuildAudioCVT(&cvt, c.sf, c.sc, c.sr, c.df, c.dc, c.dr), c.result);
		if (c.result < 0) {
			continue;
		}
		EXPECT_EQ(cvt.needed, c.result);
		// Fatal, because the step by step comparison below means nothing once the count is wrong.
		ASSERT_EQ(cvt.stepIndex, static_cast<int>(c.steps.size()));
		for (size_t i = 0; i < c.steps.size(); i++) {
			EXPECT_EQ(cvt.steps[i], c.steps[i]) << i;
		}
		// The list ends with a null entry right behind the last step, so at index 0 for an empty
		// plan.
		EXPECT_EQ(cvt.steps[c.steps.size()], nullptr);
		EXPECT_EQ(cvt.lengthMultiple, c.multiple);
		EXPECT_DOUBLE_EQ(cvt.lengthRatio, c.ratio);
		EXPECT_DOUBLE_EQ(cvt.rateStep, c.rateStep);
	}
}

// Runs a plan over the bytes and gives what it left.
std::vector<uint8_t> Convert(std::vector<uint8_t> in, ALushort sf, ALubyte sc, ALuint sr, ALushort df, ALubyte dc, ALuint dr)
{
	acAudioCVT cvt;
	// EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
	EXPECT_GE(acBuildAudioCVT(&cvt, sf, sc, sr, df, dc, dr), 0);
	// The result replaces the input in the same buffer, so room for growth is needed up front: 4
	// bytes of mono become 8 of stereo.
	std::vector<uint8_t> buf(in.size() * cvt.lengthMultiple);
	memcpy(buf.data(), in.data(), in.size());
	cvt.buffer = buf.data();
	cvt.length = static_cast<int32_t>(in.size());
	EXPECT_EQ(acConvertAudio(&cvt), 0);
	buf.resize(cvt.convertedLength);
	return buf;
}

using Bytes = std::vector<uint8_t>;

// The expected bytes also fix the rounding. Averaging -1 and 0 gives 0, and 0xFF with 0xFE gives
// 0xFE. Four frames slowed from 32000 to 44100 make five (5.51 cut down), and six samples shrunk
// from 44100 to 32000 make four (4.35 cut down).
TEST(AudioConvert, StepBytes)
{
	// Stereo frames (L R) of signed 16-bit little-endian samples.
	const Bytes frames = {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40};
	const struct {
		const char *what;
		Bytes in;
		ALushort sf;
		ALubyte sc;
		ALuint sr;
		ALushort df;
		ALubyte dc;
		ALuint dr;
		Bytes out;
	} cases[] = {
		{"nothing to do", frames, AUDIO_S16LSB, 2, 44100, AUDIO_S16LSB, 2, 44100, frames},
		{"endian", frames, AUDIO_S16LSB, 2, 44100, AUDIO_S16MSB, 2, 44100, {0x10, 0x01, 0x20, 0x02, 0x30, 0x03, 0x40, 0x04}},
		{"sign", frames, AUDIO_S16LSB, 2, 44100, AUDIO_U16LSB, 2, 44100, {0x01, 0x90, 0x02, 0xA0, 0x03, 0xB0, 0x04, 0xC0}},
		{"s16 msb to u16 lsb", {0x10, 0x01}, AUDIO_S16MSB, 1, 44100, AUDIO_U16LSB, 1, 44100, {0x01, 0x90}},
		{"to 8 bits", frames, AUDIO_S16LSB, 2, 44100, AUDIO_S8, 2, 44100, {0x10, 0x20, 0x30, 0x40}},
		{"u8 0x80 is silence", {0x80, 0xFF}, AUDIO_U8, 1, 44100, AUDIO_S16LSB, 1, 44100, {0x00, 0x00, 0x00, 0x7F}},
		{"mono to stereo", {0x01, 0x10, 0x02, 0x20}, AUDIO_S16LSB, 1, 44100, AUDIO_S16LSB, 2, 44100,
		 {0x01, 0x10, 0x01, 0x10, 0x02, 0x20, 0x02, 0x20}},
		{"stereo to mono averages", {0x00, 0x10, 0x00, 0x20, 0xFF, 0xFF, 0x00, 0x00}, AUDIO_S16LSB, 2, 44100, AUDIO_S16LSB, 1, 44100,
		 {0x00, 0x18, 0x00, 0x00}},
		{"u8 stereo to mono", {0xFF, 0xFE, 0x00, 0x01}, AUDIO_U8, 2, 44100, AUDIO_U8, 1, 44100, {0xFE, 0x00}},
		// The rate steps keep each frame's channels together.
		{"stereo doubled", frames, AUDIO_S16LSB, 2, 22050, AUDIO_S16LSB, 2, 44100,
		 {0x01, 0x10, 0x02, 0x20, 0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40, 0x03, 0x30, 0x04, 0x40}},
		{"stereo halved", frames, AUDIO_S16LSB, 2, 44100, AUDIO_S16LSB, 2, 22050, {0x01, 0x10, 0x02, 0x20}},
		{"stereo slowed", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}, AUDIO_S16LSB, 2, 32000, AUDIO_S16LSB, 2, 44100,
		 {1, 0, 2, 0, 3, 0, 4, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}},
		{"mono shrunk", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}, AUDIO_S16LSB, 1, 44100, AUDIO_S16LSB, 1, 32000, {1, 0, 2, 0, 3, 0, 5, 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(Convert(c.in, c.sf, c.sc, c.sr, c.df, c.dc, c.dr), c.out);
	}

	// The plan itself is valid, a single doubling, but no buffer is ever attached to it, so
	// running it has to fail.
	acAudioCVT cvt;
	acBuildAudioCVT(&cvt, AUDIO_S16LSB, 1, 22050, AUDIO_S16LSB, 1, 44100);
	EXPECT_EQ(acConvertAudio(&cvt), -1);
}

// A product too large for 16 bits wraps instead of stopping at 32767: 20000 * 2 is 40000, stored
// as -25536. The last argument counts samples, so s[3] keeps its 100.
TEST(AudioConvert, FloatMulKeepsLow16Bits)
{
	ALshort s[4] = {20000, -3, 7, 100};
	_alFloatMul(s, 2.0f, 3);
	EXPECT_EQ(s[0], static_cast<ALshort>(40000 - 65536));
	EXPECT_EQ(s[1], -6);
	EXPECT_EQ(s[2], 14);
	EXPECT_EQ(s[3], 100);
	_alFloatMul(s, 0.5f, 2);
	EXPECT_EQ(s[1], -3);
}

}  // namespace
