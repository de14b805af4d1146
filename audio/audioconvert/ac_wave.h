// RIFF WAVE images held in memory: PCM taken as it is, Microsoft and IMA
// ADPCM decoded to signed 16-bit samples. Every function is told how many
// bytes the caller holds, and no chunk is read past them.
#pragma once

#include "audio/al_public.h"
#include "audio/audioconvert/ac_adpcm.h"

// "RIFF" at offset 0 and "WAVE" at offset 8.
ALboolean ac_is_wave(const void *data, ALuint datasize);
// The sample data of a PCM image, inside the caller's bytes: null otherwise.
void *ac_guess_info(const void *data, ALuint datasize, ALuint *size, ALushort *fmt, ALushort *chan,
                    ALushort *freq);
void *ac_guess_wave_info(const void *data, ALuint datasize, ALuint *size, ALushort *fmt, ALushort *chan,
                         ALushort *freq);
// A new block of the image's samples (freed with free), also left in
// *udata, with the sample format word (8, 0x8008 or 0x8010), channels and
// rate: null on failure, with a message on standard error.
void *acLoadWAV(const void *data, ALuint datasize, ALuint *size, void **udata, ALushort *fmt, ALushort *chan,
                ALushort *freq);
void *ac_wave_to_pcm(const void *data, ALuint datasize, ALuint *size, ALushort *fmt, ALushort *chan,
                     ALushort *freq);
// The ADPCM data inside the caller's bytes, with the decoding state of the
// "fmt " chunk written to spec (an MSADPCMInfo or an IMAADPCMInfo, by the
// format tag): null otherwise.
void *ac_getWAVEadpcm_info(const void *data, ALuint datasize, ALuint *size, void *spec);
// 0 when the first "fmt " chunk has the tag (note: 0 means yes), else -1.
ALint ac_isWAVE_IMA_adpcm(const void *data, ALuint datasize);
ALint ac_isWAVE_MS_adpcm(const void *data, ALuint datasize);
ALint ac_isWAVE_ANY_adpcm(const void *data, ALuint datasize);
// The offset of the data of the first chunk with the tag, from offset 12
// on: -1 when no whole chunk has it.
ALint RiffOffset(const void *data, ALuint datasize, ALuint tag);
