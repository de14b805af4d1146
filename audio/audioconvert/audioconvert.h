// Sample format conversion: a plan of in-place steps built once from a
// source and a destination format, then run over buffers.
//
// The format word: low byte the bits per sample (8 or 16), 0x1000 most
// significant byte first, 0x8000 signed.
#pragma once

#include <cstdint>

#include "audio/al_public.h"

#define AUDIO_U8 0x0008
#define AUDIO_S8 0x8008
#define AUDIO_U16LSB 0x0010
#define AUDIO_S16LSB 0x8010
#define AUDIO_U16MSB 0x1010
#define AUDIO_S16MSB 0x9010

constexpr int AC_MAX_STEPS = 10;

struct acAudioCVT;
// One step: converts the buffer in place and gives the format it leaves.
typedef ALushort (*acConvertStep)(acAudioCVT *cvt, ALushort format);

struct acAudioCVT {
	int32_t needed;
	ALushort srcFormat;
	ALushort dstFormat;
	double rateStep;
	uint8_t *buffer;          // room for length x lengthMultiple bytes
	int32_t length;           // input bytes, set by the caller
	int32_t convertedLength;  // output bytes after the run
	int32_t lengthMultiple;
	double lengthRatio;
	acConvertStep steps[AC_MAX_STEPS + 1];
	int32_t stepIndex;
	int32_t rateChannels;     // channels of the frames the rate steps move
};

// Plans the conversion: 1 when steps are needed, 0 when none, -1 when it
// cannot be planned (a rate or channel count of 0, a width other than 8 or
// 16 bits, or more than AC_MAX_STEPS steps).
int acBuildAudioCVT(acAudioCVT *cvt, ALushort srcFormat, ALubyte srcChannels, ALuint srcRate,
                    ALushort dstFormat, ALubyte dstChannels, ALuint dstRate);
// Runs the plan over buffer: 0, or -1 without a buffer.
int acConvertAudio(acAudioCVT *cvt);

ALushort acConvertEndian(acAudioCVT *cvt, ALushort format);
ALushort acConvertSign(acAudioCVT *cvt, ALushort format);
ALushort acConvert8(acAudioCVT *cvt, ALushort format);
ALushort acConvert16LSB(acAudioCVT *cvt, ALushort format);
ALushort acConvert16MSB(acAudioCVT *cvt, ALushort format);
ALushort acConvertStereo(acAudioCVT *cvt, ALushort format);
ALushort acConvertMono(acAudioCVT *cvt, ALushort format);
ALushort acFreqMUL2(acAudioCVT *cvt, ALushort format);
ALushort acFreqDIV2(acAudioCVT *cvt, ALushort format);
ALushort acFreqSLOW(acAudioCVT *cvt, ALushort format);

// Multiplies samples in place, truncating and keeping the low 16 bits.
void _alFloatMul(ALshort *samples, ALfloat gain, ALuint count);
