// The porting company's extensions: output channel volumes, reverb settings,
// bomb-on-error, direct buffer attributes, callback buffers, write data and
// streaming buffers filled through an append ring.
#pragma once

#include "audio/alext_public.h"

void alInitBrem(void);
void alFiniBrem(void);

extern "C" {

ALfloat alcGetAudioChannel_BREM(ALuint channel);
void alcSetAudioChannel_BREM(ALuint channel, ALfloat level);
void alReverbScale_BREM(ALuint sid, ALfloat scale);
void alReverbDelay_BREM(ALuint sid, ALfloat seconds);
void alBombOnError_BREM(void);
void alBufferi_BREM(ALuint bid, ALenum param, ALint value);
void alBufferDataWithCallback_BREM(ALuint bid, ALdataCallback_BREM callback);
void alBufferWriteData_BREM(ALuint bid, ALenum format, const ALvoid *data, ALsizei size, ALsizei rate,
                            ALenum internalFormat);
void alGenStreamingBuffers_BREM(ALsizei n, ALuint *bids);
ALsizei alBufferAppendData_BREM(ALuint bid, ALenum format, const ALvoid *data, ALsizei samples, ALsizei rate);
ALsizei alBufferAppendWriteData_BREM(ALuint bid, ALenum format, const ALvoid *data, ALsizei samples, ALsizei rate,
                                     ALenum internalFormat);
}
