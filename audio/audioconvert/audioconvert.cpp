/*
 * Converts sample buffers in place between widths, byte orders, signedness, channel counts and
 * rates. acBuildAudioCVT turns the wanted change into a list of step functions. The caller then
 * sets buffer and length, with room for length times lengthMultiple bytes, and acConvertAudio runs
 * the list. A step takes the current format word, rewrites the buffer, updates convertedLength and
 * returns the format word for the next one. _alFloatMul stands apart and scales 16-bit samples by
 * a gain.
 */
#include "audio/audioconvert/audioconvert.h"

#include <cmath>
#include <cstring>

namespace {

// The low byte of a format word is the bits per sample. Bit 0x1000 marks the high byte first and
// bit 0x8000 signed samples, so 0x8010 is signed 16-bit with the low byte first.
int Width(ALushort format)
{
	return format & 0xFF;
}

bool MsbFirst(ALushort format)
{
	return (format & 0x1000) != 0;
}

bool Signed(ALushort format)
{
	return (format & 0x8000) != 0;
}

int SampleBytes(ALushort format)
{
	return Width(format) == 16 ? 2 : 1;
}

// rateChannels is the channel count once the channel steps have run, which is what the rate steps
// find in the buffer. 16-bit stereo gives frames of 4 bytes.
int FrameBytes(const acAudioCVT *cvt, ALushort format)
{
	return SampleBytes(format) * (cvt->rateChannels > 0 ? cvt->rateChannels : 1);
}

bool AddStep(acAudioCVT *cvt, acConvertStep step)
{
	if (cvt->stepIndex >= AC_MAX_STEPS) {
		return false;
	}
	cvt->steps[cvt->stepIndex++] = step;
	return true;
}

// The bytes FE FF, low byte first, read as -2 when signed and 65534 when not.
int ReadSample16(const uint8_t *p, ALushort format)
{
	int v = MsbFirst(format) ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
	return Signed(format) ? static_cast<int16_t>(v) : v;
}

void WriteSample16(uint8_t *p, int v, ALushort format)
{
	uint16_t u = static_cast<uint16_t>(v);
	if (MsbFirst(format)) {
		p[0] = u >> 8;
		p[1] = u & 0xFF;
	} else {
		p[0] = u & 0xFF;
		p[1] = u >> 8;
	}
}

int Clamp(int v, int lo, int hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

int acBuildAudioCVT(acAudioCVT *cvt, ALushort srcFormat, ALubyte srcChannels, ALuint srcRate,
                    ALushort dstFormat, ALubyte dstChannels, ALuint dstRate)
{
	*cvt = {};
	cvt->lengthMultiple = 1;
	cvt->lengthRatio = 1.0;
	cvt->srcFormat = srcFormat;
	cvt->dstFormat = dstFormat;
	cvt->rateChannels = srcChannels;
	// Without these checks a rate or channel count of 0 plans for ever and
	// an unknown width plans steps that read past the samples.
	if (srcRate == 0 || dstRate == 0 || srcChannels == 0 || dstChannels == 0) {
		return -1;
	}
	if ((Width(srcFormat) != 8 && Width(srcFormat) != 16) || (Width(dstFormat) != 8 && Width(dstFormat) != 16)) {
		return -1;
	}

	bool ok = true;
	// 8-bit sources have no byte order to swap. If they are widened, the 16LSB or 16MSB step
	// chosen below sets the order.
	if ((srcFormat & 0x1000) != (dstFormat & 0x1000) && Width(srcFormat) != 8) {
		ok = ok && AddStep(cvt, acConvertEndian);
	}
	if ((srcFormat & 0x8000) != (dstFormat & 0x8000)) {
		ok = ok && AddStep(cvt, acConvertSign);
	}
	if (Width(srcFormat) != Width(dstFormat)) {
		// The mask leaves out the sign bit, because the step above has already dealt with it.
		switch (dstFormat & 0x10FF) {
		case 0x0008:
			ok = ok && AddStep(cvt, acConvert8);
			cvt->lengthRatio *= 0.5;
			break;
		case 0x0010:
			ok = ok && AddStep(cvt, acConvert16LSB);
			// lengthMultiple only ever grows, since the buffer must hold the largest stage, while
			// lengthRatio also follows the steps that shrink. Mono 8-bit to stereo 16-bit gives 2
			// * 2 = 4 for both.
			cvt->lengthMultiple *= 2;
			cvt->lengthRatio *= 2;
			break;
		case 0x1010:
			ok = ok && AddStep(cvt, acConvert16MSB);
			cvt->lengthMultiple *= 2;
			cvt->lengthRatio *= 2;
			break;
		}
	}
	if (srcChannels != dstChannels) {
		int count = srcChannels;
		while (ok && count * 2 <= dstChannels) {
			ok = AddStep(cvt, acConvertStereo);
			cvt->lengthMultiple *= 2;
			cvt->lengthRatio *= 2;
			count *= 2;
		}
		while (ok && count % 2 == 0 && count / 2 >= dstChannels) {
			ok = AddStep(cvt, acConvertMono);
			cvt->lengthRatio *= 0.5;
			count /= 2;
		}
		cvt->rateChannels = count;
	}
	// Rates are compared in whole hundreds, so 44100 and 44150 count as equal and add no step.
	if (srcRate / 100 != dstRate / 100) {
		ALuint hi = srcRate > dstRate ? srcRate : dstRate;
		ALuint lo = srcRate > dstRate ? dstRate : srcRate;
		// Doubles lo while that does not take it past hi, again in hundreds. From 8000 to 44100 it
		// goes to 16000 and 32000, and acFreqSLOW covers the remainder.
		while (ok && lo / 50 <= hi / 100) {
			if (srcRate > dstRate) {
				ok = AddStep(cvt, acFreqDIV2);
				cvt->lengthRatio *= 0.5;
			} else {
				ok = AddStep(cvt, acFreqMUL2);
				cvt->lengthMultiple *= 2;
				cvt->lengthRatio *= 2;
			}
			lo *= 2;
		}
		if (ok && lo / 100 != hi / 100) {
			ok = AddStep(cvt, acFreqSLOW);
			if (srcRate < dstRate) {
				// Input frames per output frame, here 32000 / 44100 or about 0.726. The loop has
				// left lo above half of hi, so this step less than doubles the data and a multiple
				// of 2 is enough.
				cvt->rateStep = static_cast<double>(lo) / hi;
				cvt->lengthMultiple *= 2;
				cvt->lengthRatio /= cvt->rateStep;
			} else {
				cvt->rateStep = static_cast<double>(hi) / lo;
				cvt->lengthRatio *= cvt->rateStep;
			}
		}
	}
	if (!ok) {
		return -1;
	}
	cvt->steps[cvt->stepIndex] = nullptr;
	if (cvt->stepIndex > 0) {
		cvt->needed = 1;
		cvt->length = 0;
		cvt->buffer = nullptr;
	}
	// 0 means nothing to convert, 1 that steps are planned; refusals returned -1 earlier. The
	// whole struct was reset above, so buffer and length must be set after this call.
	return cvt->needed;
}

int acConvertAudio(acAudioCVT *cvt)
{
	if (!cvt->buffer) {
		return -1;
	}
	cvt->convertedLength = cvt->length;
	ALushort format = cvt->srcFormat;
	for (int i = 0; i < AC_MAX_STEPS && cvt->steps[i]; i++) {
		format = cvt->steps[i](cvt, format);
	}
	return 0;
}

ALushort acConvertEndian(acAudioCVT *cvt, ALushort format)
{
	uint8_t *p = cvt->buffer;
	for (int i = 0; i < cvt->convertedLength / 2; i++, p += 2) {
		uint8_t t = p[0];
		p[0] = p[1];
		p[1] = t;
	}
	return format ^ 0x1000;
}

// Flipping the top bit moves the zero point by half the range: unsigned 0x80 becomes signed 0x00,
// and back. In 16-bit samples that bit is in byte 0 or 1, depending on the byte order.
ALushort acConvertSign(acAudioCVT *cvt, ALushort format)
{
	uint8_t *p = cvt->buffer;
	if (Width(format) == 16) {
		int msb = MsbFirst(format) ? 0 : 1;
		for (int i = 0; i < cvt->convertedLength / 2; i++) {
			p[2 * i + msb] ^= 0x80;
		}
	} else {
		for (int i = 0; i < cvt->convertedLength; i++) {
			p[i] ^= 0x80;
		}
	}
	return format ^ 0x8000;
}

ALushort acConvert8(acAudioCVT *cvt, ALushort format)
{
	uint8_t *p = cvt->buffer;
	int msb = MsbFirst(format) ? 0 : 1;
	int n = cvt->convertedLength / 2;
	for (int i = 0; i < n; i++) {
		// Keeps the high byte, so 0x1234 becomes 0x12. Going upwards works in place because the
		// write at i never passes the read at 2 * i + msb.
		p[i] = p[2 * i + msb];
	}
	cvt->convertedLength = n;
	return static_cast<ALushort>((format & 0x8000) | 8);
}

static void Widen(acAudioCVT *cvt, bool msbFirst)
{
	uint8_t *p = cvt->buffer;
	// Runs from the end because the output is twice as long and would otherwise overwrite bytes
	// not yet read. The old byte becomes the high one: 0x7F gives 0x7F00.
	for (int i = cvt->convertedLength - 1; i >= 0; i--) {
		uint8_t b = p[i];
		p[2 * i + (msbFirst ? 0 : 1)] = b;
		p[2 * i + (msbFirst ? 1 : 0)] = 0;
	}
	cvt->convertedLength *= 2;
}

ALushort acConvert16LSB(acAudioCVT *cvt, ALushort format)
{
	Widen(cvt, false);
	return static_cast<ALushort>((format & 0x8000) | 0x10);
}

ALushort acConvert16MSB(acAudioCVT *cvt, ALushort format)
{
	Widen(cvt, true);
	return static_cast<ALushort>((format & 0x8000) | 0x1010);
}

// Writes every unit of `unit` bytes twice, working from the end.
static void DoubleUnits(acAudioCVT *cvt, int unit)
{
	uint8_t *p = cvt->buffer;
	for (int i = cvt->convertedLength / unit - 1; i >= 0; i--) {
		memmove(p + 2 * i * unit + unit, p + i * unit, unit);
		memmove(p + 2 * i * unit, p + i * unit, unit);
	}
	// A partial unit at the end is dropped: 7 bytes in units of 2 become 12.
	cvt->convertedLength = cvt->convertedLength / unit * unit * 2;
}

ALushort acConvertStereo(acAudioCVT *cvt, ALushort format)
{
	DoubleUnits(cvt, SampleBytes(format));
	return format;
}

// Averages neighbouring samples in pairs. The sums are made in int, so two full-scale samples do
// not overflow, and signed averages round towards zero: -3 / 2 gives -1.
ALushort acConvertMono(acAudioCVT *cvt, ALushort format)
{
	uint8_t *p = cvt->buffer;
	if (Width(format) == 16) {
		int n = cvt->convertedLength / 4;
		for (int i = 0; i < n; i++) {
			int a = ReadSample16(p + 4 * i, format);
			int b = ReadSample16(p + 4 * i + 2, format);
			int v = Signed(format) ? Clamp((a + b) / 2, -0x8000, 0x7FFF) : Clamp((a + b) >> 1, 0, 0xFFFF);
			WriteSample16(p + 2 * i, v, format);
		}
		cvt->convertedLength = n * 2;
	} else {
		int n = cvt->convertedLength / 2;
		for (int i = 0; i < n; i++) {
			int v;
			if (Signed(format)) {
				v = Clamp((static_cast<int8_t>(p[2 * i]) + static_cast<int8_t>(p[2 * i + 1])) / 2, -128, 127);
			} else {
				v = Clamp((p[2 * i] + p[2 * i + 1]) >> 1, 0, 0xFF);
			}
			p[i] = static_cast<uint8_t>(v);
		}
		cvt->convertedLength = n;
	}
	return format;
}

// The rate steps move whole frames, so that every channel keeps its samples.
ALushort acFreqMUL2(acAudioCVT *cvt, ALushort format)
{
	DoubleUnits(cvt, FrameBytes(cvt, format));
	return format;
}

// Keeps frames 0, 2, 4 and so on without averaging. An odd last frame is dropped, so 5 frames
// become 2.
ALushort acFreqDIV2(acAudioCVT *cvt, ALushort format)
{
	int frame = FrameBytes(cvt, format);
	uint8_t *p = cvt->buffer;
	int n = cvt->convertedLength / frame / 2;
	for (int i = 0; i < n; i++) {
		memmove(p + i * frame, p + 2 * i * frame, frame);
	}
	cvt->convertedLength = n * frame;
	return format;
}

ALushort acFreqSLOW(acAudioCVT *cvt, ALushort format)
{
	if (Width(format) != 8 && Width(format) != 16) {
		cvt->convertedLength = static_cast<int32_t>(cvt->convertedLength / cvt->rateStep);
		return format;
	}
	int frame = FrameBytes(cvt, format);
	int inFrames = cvt->convertedLength / frame;
	int outFrames = static_cast<int>(cvt->convertedLength / cvt->rateStep) / frame;
	uint8_t *p = cvt->buffer;
	if (cvt->rateStep > 1.0) {
		double pos = 0.0;
		for (int i = 0; i < outFrames; i++, pos += cvt->rateStep) {
			int j = static_cast<int>(pos);
			// Rounding in pos could reach past the input, so the index is held to the last frame.
			memmove(p + i * frame, p + (j < inFrames ? j : inFrames - 1) * frame, frame);
		}
	} else {
		// Growing fills from the last frame down, so that input is read before it is overwritten.
		// With a step of 0.75, 3 frames become 4, taken from frames 0, 0, 1 and 2.
		double pos = inFrames;
		for (int i = outFrames - 1; i >= 0; i--) {
			pos -= cvt->rateStep;
			int j = pos > 0.0 ? static_cast<int>(pos) : 0;
			memmove(p + i * frame, p + j * frame, frame);
		}
	}
	cvt->convertedLength = outFrames * frame;
	return format;
}

// Results wrap instead of being clamped: 20000 * 2 = 40000 is stored as -25536. A gain that is not
// a number fails the first test, and the second loop then writes zeros.
void _alFloatMul(ALshort *samples, ALfloat gain, ALuint count)
{
	// Every product of a 16-bit sample and a gain of at most 32768 fits
	// 32 bits: the conversion truncates as std::trunc does, and the loop
	// vectorises. This is the mixer's inner loop.
	if (std::fabs(gain) <= 32768.0f) {
		for (ALuint i = 0; i < count; i++) {
			samples[i] = static_cast<ALshort>(static_cast<uint16_t>(static_cast<int32_t>(samples[i] * gain)));
		}
		return;
	}
	for (ALuint i = 0; i < count; i++) {
		float v = std::trunc(samples[i] * gain);
		// Only the low 16 bits are kept; a value no integer holds keeps none.
		int64_t n = std::isfinite(v) && std::fabs(v) < 9.0e18f ? static_cast<int64_t>(v) : 0;
		samples[i] = static_cast<ALshort>(static_cast<uint16_t>(n & 0xFFFF));
	}
}
