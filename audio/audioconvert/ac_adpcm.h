// The two ADPCM codings that WAVE files carry (block-structured, with a
// header per block and channel) and the raw IMA/DVI nibble coder, which has
// no headers at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/al_public.h"

#define WAVE_FORMAT_PCM 0x0001
#define WAVE_FORMAT_MS_ADPCM 0x0002
#define WAVE_FORMAT_IMA_ADPCM 0x0011

constexpr int MS_ADPCM_MAX_COEFFS = 7;
constexpr int IMA_ADPCM_MAX_INDEX = 88;

struct MSADPCMChannel {
	ALubyte predictor;
	ALubyte unused;
	ALushort delta;
	ALshort sample1;
	ALshort sample2;
};

struct MSADPCMInfo {
	ALushort wFormatTag;
	ALushort wChannels;
	ALuint dwSamplesPerSec;
	ALuint dwAvgBytesPerSec;
	ALushort wBlockAlign;
	ALushort wBitsPerSample;
	ALushort wSamplesPerBlock;
	ALushort wNumCoef;
	ALshort aCoeff[MS_ADPCM_MAX_COEFFS][2];
	MSADPCMChannel state[2];
};
static_assert(sizeof(MSADPCMInfo) == 64);

struct IMAADPCMChannel {
	ALint sample;
	ALint index;
};

struct IMAADPCMInfo {
	ALushort wFormatTag;
	ALushort wChannels;
	ALuint dwSamplesPerSec;
	ALuint dwAvgBytesPerSec;
	ALushort wBlockAlign;
	ALushort wBitsPerSample;
	ALushort wSamplesPerBlock;
	ALushort unused;
	IMAADPCMChannel state[2];
};
static_assert(sizeof(IMAADPCMInfo) == 36);

struct ADPCMState {
	ALshort valprev;
	ALubyte index;
};

// Whether the block fields describe blocks the decoders can walk: 1 or 2
// channels, a block alignment above 0 and samples per block that fit in
// it (IMA: groups of 8 per channel after the header sample; MS: header and
// nibbles). Prints why not and returns false.
bool _acCheckMSADPCM(const MSADPCMInfo *info);
bool _acCheckIMAADPCM(const IMAADPCMInfo *info);
// 16-bit samples (all channels) that `length` input bytes of whole blocks
// decode to, in 64 bits.
uint64_t _acMSADPCMSamples(const MSADPCMInfo *info, uint64_t length);
uint64_t _acIMAADPCMSamples(const IMAADPCMInfo *info, uint64_t length);

// Decode the whole blocks of `length` input bytes (read from data + offset
// / 4 for MS, data + offset for IMA) into output, which has room for what
// they decode to: 0, or -1 for a block the tables cannot follow (an MS
// predictor beyond the pairs read, an IMA step index above 88) or, for
// IMA, a length below one block.
int msadpcm_decode(const ALubyte *data, ALshort *output, ALuint length, MSADPCMInfo *info, ALuint offset);
ALshort MS_ADPCM_nibble(MSADPCMChannel *state, int nibble, const ALshort *coeff);
int InitIMA_ADPCM(IMAADPCMInfo *info, const ALubyte *fmt);
int IMA_ADPCM_decode(const ALubyte *data, ALshort *output, ALuint length, IMAADPCMInfo *info, ALuint offset);
// Replaces *data by a new block of every decoded sample and *length by its
// byte count: 0, or -1 (the caller's block stays).
int IMA_ADPCM_decode_FULL(IMAADPCMInfo *info, ALubyte **data, ALuint *length);

// The raw coder: count 16-bit samples to count nibbles, high nibble first.
void ac_adpcm_coder(const ALshort *indata, ALubyte *outdata, ALuint count, ADPCMState *state);
// count samples from the nibble stream, starting at sample `offset`.
void ac_adpcm_decoder(const ALubyte *indata, ALshort *outdata, ALuint count, ADPCMState *state, ALuint offset);

ALushort swap16(ALushort v);
ALuint swap32(ALuint v);
const ALubyte *cp16le(const ALubyte *src, ALushort *dst);
const ALubyte *cp32le(const ALubyte *src, ALuint *dst);
