// The ADPCM loaders: a buffer becomes a callback buffer that keeps its
// ADPCM bytes and decodes them, per source, as the mixer pulls samples.
#pragma once

#include "audio/alext_public.h"
#include "audio/audioconvert/ac_adpcm.h"

extern "C" {

// 1 when the buffer now plays the data; 0 (buffer untouched) for no data,
// an unknown buffer, block fields the decoders cannot walk, a failed copy,
// or when every one of the 1024 entries holds another buffer.
ALboolean alutLoadRAW_ADPCMData_BREM(ALuint bid, const ALvoid *data, ALuint size, ALuint rate, ALenum format);
ALboolean alutLoadIMA_ADPCMData_BREM(ALuint bid, const ALvoid *data, ALuint size, IMAADPCMInfo *info);
ALboolean alutLoadMS_ADPCMData_BREM(ALuint bid, const ALvoid *data, ALuint size, MSADPCMInfo *info);

// The buffers' data callbacks: samples written, or -1.
ALint RAW_ADPCM_Callback(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint rate, ALint samples);
ALint IMA_ADPCM_Callback(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint rate, ALint samples);
ALint MS_ADPCM_Callback(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint rate, ALint samples);
}

// Frees every source's decoding state (the library's exit).
void alFiniADPCM(void);
