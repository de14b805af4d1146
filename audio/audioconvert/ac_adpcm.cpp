/*
 * Converts between 16-bit samples and 4-bit ADPCM in three layouts: MS blocks, IMA blocks and a
 * plain IMA nibble stream. The block decoders first check that the header fields agree with each
 * other, then walk the whole blocks, reloading the channel state from each block's header, so
 * blocks do not depend on one another. The plain stream has no headers: the caller carries an
 * ADPCMState from call to call. Both IMA forms share the step tables and the clamps that keep the
 * index inside them.
 */
#include "audio/audioconvert/ac_adpcm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int kMSAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// Indexed by the whole nibble. The second half repeats the first because the sign bit does not
// affect the step.
const int kIMAIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

const int kIMAStep[IMA_ADPCM_MAX_INDEX + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

int Clamp16(int v)
{
	return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

int ClampIndex(int index)
{
	return index < 0 ? 0 : index > IMA_ADPCM_MAX_INDEX ? IMA_ADPCM_MAX_INDEX : index;
}

ALshort Read16(const ALubyte *p)
{
	return static_cast<ALshort>(p[0] | (p[1] << 8));
}

// How far a nibble's magnitude moves the sample at this step.
int IMADifference(int step, int nibble)
{
	// Adds step/8 to step, step/2 and step/4 for the bits 4, 2 and 1. Step 16 with nibble 5 gives
	// 2 + 16 + 4 = 22.
	int diff = step >> 3;
	if (nibble & 4) {
		diff += step;
	}
	if (nibble & 2) {
		diff += step >> 1;
	}
	if (nibble & 1) {
		diff += step >> 2;
	}
	return diff;
}

// The IMA step for one nibble: the sample and index move on.
void IMANibble(IMAADPCMChannel *state, int nibble)
{
	// The difference uses the step in force before this nibble; the new index counts from the next
	// one.
	const int diff = IMADifference(kIMAStep[state->index], nibble);
	const int sample = nibble & 8 ? state->sample - diff : state->sample + diff;
	state->index = ClampIndex(state->index + kIMAIndex[nibble]);
	state->sample = Clamp16(sample);
}

// The pairs a block may select: those read from the header, at most seven.
int MSPairs(const MSADPCMInfo *info)
{
	return info->wNumCoef < MS_ADPCM_MAX_COEFFS ? info->wNumCoef : MS_ADPCM_MAX_COEFFS;
}

// Needs an info that passed _acCheckMSADPCM, since nothing here tests the input's length. The
// header is grouped by field, not by channel: the predictors, the deltas, then sample1 and
// sample2.
bool DecodeMSBlock(const ALubyte *in, ALshort *out, MSADPCMInfo *info)
{
	const int channels = info->wChannels;
	MSADPCMChannel *state = info->state;
	for (int c = 0; c < channels; c++) {
		state[c].predictor = *in++;
		if (state[c].predictor >= MSPairs(info)) {
			fprintf(stderr, "MS_ADPCM: predictor %d beyond the %d coefficient pairs\n", state[c].predictor,
			        MSPairs(info));
			return false;
		}
	}
	for (int c = 0; c < channels; c++, in += 2) {
		state[c].delta = static_cast<ALushort>(Read16(in));
	}
	for (int c = 0; c < channels; c++, in += 2) {
		state[c].sample1 = Read16(in);
	}
	for (int c = 0; c < channels; c++, in += 2) {
		state[c].sample2 = Read16(in);
	}
	// sample2 is the older of the two, so it goes out first.
	for (int c = 0; c < channels; c++) {
		*out++ = state[c].sample2;
	}
	for (int c = 0; c < channels; c++) {
		*out++ = state[c].sample1;
	}
	const ALuint nibbles = (static_cast<ALuint>(info->wSamplesPerBlock) - 2) * channels;
	for (ALuint i = 0; i < nibbles; i++) {
		// The high nibble comes first, and the channels take turns nibble by nibble, so a stereo
		// byte holds one sample of each.
		const int nibble = i & 1 ? in[i / 2] & 0x0F : in[i / 2] >> 4;
		const int c = static_cast<int>(i % channels);
		*out++ = MS_ADPCM_nibble(&state[c], nibble, info->aCoeff[state[c].predictor]);
	}
	return true;
}

bool DecodeIMABlock(const ALubyte *in, ALshort *out, IMAADPCMInfo *info)
{
	const int channels = info->wChannels;
	IMAADPCMChannel *state = info->state;
	for (int c = 0; c < channels; c++, in += 4) {
		state[c].sample = Read16(in);
		state[c].index = in[2];
		if (state[c].index > IMA_ADPCM_MAX_INDEX) {
			fprintf(stderr, "IMA_ADPCM: step index %d above %d\n", state[c].index, IMA_ADPCM_MAX_INDEX);
			return false;
		}
		if (in[3] != 0) {
			fputs("Buggy code\n", stderr);
		}
		*out++ = static_cast<ALshort>(state[c].sample);
	}
	const int groups = (info->wSamplesPerBlock - 1) / 8;
	for (int g = 0; g < groups; g++) {
		for (int c = 0; c < channels; c++) {
			// A channel has 4 bytes, or 8 nibbles, in a row, low nibble first, and the index
			// spreads them into interleaved output. In stereo the second channel's third sample
			// lands at out[2 * 2 + 1] = out[5].
			for (int k = 0; k < 8; k++) {
				const int nibble = k & 1 ? in[k / 2] >> 4 : in[k / 2] & 0x0F;
				IMANibble(&state[c], nibble);
				out[k * channels + c] = static_cast<ALshort>(state[c].sample);
			}
			in += 4;
		}
		out += 8 * channels;
	}
	return true;
}

bool ChannelsFit(int channels)
{
	if (channels != 1 && channels != 2) {
		fprintf(stderr, "ADPCM: %d channels, not 1 or 2\n", channels);
		return false;
	}
	return true;
}

}  // namespace

bool _acCheckMSADPCM(const MSADPCMInfo *info)
{
	if (!info || !ChannelsFit(info->wChannels)) {
		return false;
	}
	const uint64_t channels = info->wChannels;
	// A 7-byte header per channel already holds two samples; the others take half a byte each,
	// rounded up. Mono with 500 samples needs 7 + 249 = 256 bytes. Below two samples the need is
	// set beyond any alignment, so the block is refused.
	const uint64_t need = info->wSamplesPerBlock < 2
	                          ? UINT64_MAX
	                          : 7 * channels + ((info->wSamplesPerBlock - 2) * channels + 1) / 2;
	if (info->wBlockAlign == 0 || need > info->wBlockAlign) {
		fprintf(stderr, "MS_ADPCM: %d samples per block do not fit a block alignment of %d\n",
		        info->wSamplesPerBlock, info->wBlockAlign);
		return false;
	}
	return true;
}

bool _acCheckIMAADPCM(const IMAADPCMInfo *info)
{
	if (!info || !ChannelsFit(info->wChannels)) {
		return false;
	}
	const uint64_t channels = info->wChannels;
	const bool groups = info->wSamplesPerBlock >= 1 && (info->wSamplesPerBlock - 1) % 8 == 0;
	// The 4-byte header per channel holds one sample; the others come in groups of 8 that take 4
	// bytes per channel. Mono with 505 samples needs 4 + 63 * 4 = 256 bytes.
	const uint64_t need = 4 * channels + (info->wSamplesPerBlock - 1ull) / 8 * 4 * channels;
	if (info->wBlockAlign == 0 || !groups || need > info->wBlockAlign) {
		fprintf(stderr, "IMA_ADPCM: %d samples per block do not fit a block alignment of %d\n",
		        info->wSamplesPerBlock, info->wBlockAlign);
		return false;
	}
	return true;
}

// Counts samples over all channels, from whole blocks only: 600 bytes in blocks of 256 with 500
// mono samples give 2 * 500 = 1000. A zero alignment gives 0 instead of a division by zero.
uint64_t _acMSADPCMSamples(const MSADPCMInfo *info, uint64_t length)
{
	return info->wBlockAlign ? length / info->wBlockAlign * info->wSamplesPerBlock * info->wChannels : 0;
}

uint64_t _acIMAADPCMSamples(const IMAADPCMInfo *info, uint64_t length)
{
	return info->wBlockAlign ? length / info->wBlockAlign * info->wSamplesPerBlock * info->wChannels : 0;
}

ALshort MS_ADPCM_nibble(MSADPCMChannel *state, int nibble, const ALshort *coeff)
{
	// With sample1 100, sample2 50, coefficients 512 and -256 and delta 16, this is (51200 -
	// 12800) / 256 = 150. Nibble 4 then gives 150 + 16 * 4 = 214, and the next delta is 16 * 307 /
	// 256 = 19.
	const int prediction = (state->sample1 * coeff[0] + state->sample2 * coeff[1]) / 256;
	const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
	const int sample = Clamp16(prediction + state->delta * signedNibble);
	const int product = state->delta * kMSAdaptation[nibble];
	// The delta only grows this far when the stream is garbage: it saturates.
	const int delta = product <= 4095 ? 16 : product / 256;
	state->delta = static_cast<ALushort>(delta > 65535 ? 65535 : delta);
	state->sample2 = state->sample1;
	state->sample1 = static_cast<ALshort>(sample);
	return static_cast<ALshort>(sample);
}

// output needs room for _acMSADPCMSamples(info, length) samples. A rest shorter than a block is
// ignored, and -1 can come after earlier blocks were written.
int msadpcm_decode(const ALubyte *data, ALshort *output, ALuint length, MSADPCMInfo *info, ALuint offset)
{
	if (!data || !output || !info || !_acCheckMSADPCM(info)) {
		return -1;
	}
	if (length < info->wBlockAlign) {
		fputs("too short\n", stderr);
		return 0;
	}
	const ALubyte *in = data + offset / 4;
	const size_t perBlock = static_cast<size_t>(info->wSamplesPerBlock) * info->wChannels;
	for (ALuint left = length; left >= info->wBlockAlign; left -= info->wBlockAlign) {
		if (!DecodeMSBlock(in, output, info)) {
			return -1;
		}
		in += info->wBlockAlign;
		output += perBlock;
	}
	return 0;
}

// Reads 20 bytes in file order, so at least that many must be readable at fmt.
int InitIMA_ADPCM(IMAADPCMInfo *info, const ALubyte *fmt)
{
	memset(info, 0, sizeof(*info));
	fmt = cp16le(fmt, &info->wFormatTag);
	fmt = cp16le(fmt, &info->wChannels);
	fmt = cp32le(fmt, &info->dwSamplesPerSec);
	fmt = cp32le(fmt, &info->dwAvgBytesPerSec);
	fmt = cp16le(fmt, &info->wBlockAlign);
	fmt = cp16le(fmt, &info->wBitsPerSample);
	fmt += 2;  // the size of the extra fields
	cp16le(fmt, &info->wSamplesPerBlock);
	return 0;
}

int IMA_ADPCM_decode(const ALubyte *data, ALshort *output, ALuint length, IMAADPCMInfo *info, ALuint offset)
{
	if (!data || !output || !info || !_acCheckIMAADPCM(info) || length < info->wBlockAlign) {
		return -1;
	}
	const ALubyte *in = data + offset;
	const size_t perBlock = static_cast<size_t>(info->wSamplesPerBlock) * info->wChannels;
	for (ALuint left = length; left >= info->wBlockAlign; left -= info->wBlockAlign) {
		if (!DecodeIMABlock(in, output, info)) {
			return -1;
		}
		in += info->wBlockAlign;
		output += perBlock;
	}
	return 0;
}

// On success *data is a new malloc buffer that the caller must free, and *length its size in
// bytes. The old buffer is not freed here. On failure both stay as they were.
int IMA_ADPCM_decode_FULL(IMAADPCMInfo *info, ALubyte **data, ALuint *length)
{
	if (!info || !data || !*data || !length || !_acCheckIMAADPCM(info)) {
		return -1;
	}
	const uint64_t bytes = _acIMAADPCMSamples(info, *length) * 2;
	if (bytes == 0 || bytes > 0x7FFFFFFF) {
		fprintf(stderr, "IMA_ADPCM: %u bytes decode to %llu bytes\n", *length,
		        static_cast<unsigned long long>(bytes));
		return -1;
	}
	ALshort *decoded = static_cast<ALshort *>(malloc(bytes));
	if (!decoded) {
		return -1;
	}
	if (IMA_ADPCM_decode(*data, decoded, *length, info, 0) < 0) {
		free(decoded);
		return -1;
	}
	*data = reinterpret_cast<ALubyte *>(decoded);
	*length = static_cast<ALuint>(bytes);
	return 0;
}

void ac_adpcm_coder(const ALshort *indata, ALubyte *outdata, ALuint count, ADPCMState *state)
{
	int valpred = state->valprev;
	int index = ClampIndex(state->index);
	int step = kIMAStep[index];
	int pending = 0;
	bool high = true;
	for (ALuint i = 0; i < count; i++) {
		int diff = indata[i] - valpred;
		const int sign = diff < 0 ? 8 : 0;
		if (sign) {
			diff = -diff;
		}
		int delta = 0;
		// Built from the same shifts the decoder adds, so that valpred follows the decoded sound
		// and rounding errors do not pile up. From valpred 0 and step 7, a sample of 10 gives
		// delta 6, vpdiff 7 + 3 = 10 and index 6.
		int vpdiff = step >> 3;
		if (diff >= step) {
			delta = 4;
			diff -= step;
			vpdiff += step;
		}
		if (diff >= step >> 1) {
			delta |= 2;
			diff -= step >> 1;
			vpdiff += step >> 1;
		}
		if (diff >= step >> 2) {
			delta |= 1;
			vpdiff += step >> 2;
		}
		valpred = Clamp16(sign ? valpred - vpdiff : valpred + vpdiff);
		delta |= sign;
		index = ClampIndex(index + kIMAIndex[delta]);
		step = kIMAStep[index];
		if (high) {
			pending = delta << 4;
		} else {
			*outdata++ = static_cast<ALubyte>(pending | delta);
		}
		high = !high;
	}
	// An odd count leaves one nibble, written with a zero low half. A stream coded over several
	// calls therefore needs even counts in all but the last.
	if (!high) {
		*outdata = static_cast<ALubyte>(pending);
	}
	state->valprev = static_cast<ALshort>(valpred);
	state->index = static_cast<ALubyte>(index);
}

void ac_adpcm_decoder(const ALubyte *indata, ALshort *outdata, ALuint count, ADPCMState *state, ALuint offset)
{
	int valpred = state->valprev;
	int index = ClampIndex(state->index);
	int step = kIMAStep[index];
	// offset counts samples, two to a byte: 5 starts at the low nibble of the third byte. state
	// must already be the one reached there, as the skipped samples are not decoded.
	const ALubyte *in = indata + offset / 2;
	bool high = (offset & 1) == 0;
	for (ALuint i = 0; i < count; i++) {
		int nibble;
		if (high) {
			nibble = *in >> 4;
		} else {
			nibble = *in++ & 0x0F;
		}
		high = !high;
		index = ClampIndex(index + kIMAIndex[nibble]);
		const int diff = IMADifference(step, nibble);
		valpred = Clamp16(nibble & 8 ? valpred - diff : valpred + diff);
		outdata[i] = static_cast<ALshort>(valpred);
		step = kIMAStep[index];
	}
	state->valprev = static_cast<ALshort>(valpred);
	state->index = static_cast<ALubyte>(index);
}

ALushort swap16(ALushort v)
{
	return static_cast<ALushort>((v >> 8) | (v << 8));
}

ALuint swap32(ALuint v)
{
	return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

const ALubyte *cp16le(const ALubyte *src, ALushort *dst)
{
	*dst = static_cast<ALushort>(src[0] | (src[1] << 8));
	return src + 2;
}

// The top byte is made unsigned before its shift, since 0x80 << 24 does not fit a signed int.
// Returning the next position lets calls chain.
const ALubyte *cp32le(const ALubyte *src, ALuint *dst)
{
	*dst = src[0] | (src[1] << 8) | (src[2] << 16) | (static_cast<ALuint>(src[3]) << 24);
	return src + 4;
}
