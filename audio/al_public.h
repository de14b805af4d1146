// The audio library's programming interface, shared by the library and the
// engine's sound system.
//
// Types are fixed-width so that the interface means the same on every build:
//   ALboolean  one unsigned byte, 0 or 1
//   ALbyte / ALubyte, ALshort / ALushort   8 and 16 bits, signed / unsigned
//   ALint, ALenum, ALsizei   signed 32 bits
//   ALuint     unsigned 32 bits (buffer, source and capture ids)
//   ALfloat / ALdouble       IEEE single / double
// A device is an opaque pointer. A context is named by its id, an ALint;
// the id 0 always means "no context". The header serves C and C++ alike.
#pragma once

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#endif

typedef uint8_t ALboolean;
typedef char ALchar;
typedef int8_t ALbyte;
typedef uint8_t ALubyte;
typedef int16_t ALshort;
typedef uint16_t ALushort;
typedef int32_t ALint;
typedef uint32_t ALuint;
typedef int32_t ALsizei;
typedef int32_t ALenum;
typedef float ALfloat;
typedef double ALdouble;
typedef void ALvoid;

typedef struct al_device_rec ALCdevice;

// Truth values and "no value"
#define AL_INVALID (-1)
#define AL_NONE 0
#define AL_FALSE 0
#define AL_TRUE 1

// Source attributes
#define AL_SOURCE_TYPE 0x200
#define AL_SOURCE_RELATIVE 0x202
#define AL_CONE_INNER_ANGLE 0x1001
#define AL_CONE_OUTER_ANGLE 0x1002
#define AL_PITCH 0x1003
#define AL_POSITION 0x1004
#define AL_DIRECTION 0x1005
#define AL_VELOCITY 0x1006
#define AL_LOOPING 0x1007
#define AL_STREAMING 0x1008
#define AL_BUFFER 0x1009
#define AL_GAIN 0x100A
#define AL_BYTE_BREM 0x100C          // the play offset of a playing source, in bytes
#define AL_MIN_GAIN 0x100D
#define AL_MAX_GAIN 0x100E
#define AL_ORIENTATION 0x100F
#define AL_SOURCE_STATE 0x1010
#define AL_BUFFERS_QUEUED 0x1015
#define AL_BUFFERS_PROCESSED 0x1016
#define AL_REFERENCE_DISTANCE 0x1020
#define AL_ROLLOFF_FACTOR 0x1021
#define AL_CONE_OUTER_GAIN 0x1022
#define AL_MAX_DISTANCE 0x1023
#define AL_GAIN_LINEAR_BREM 0x20000  // gain as a linear factor, not on the gain table's scale

// Source states
#define AL_INITIAL 0x1011
#define AL_PLAYING 0x1012
#define AL_PAUSED 0x1013
#define AL_STOPPED 0x1014

// Sample formats. The WAVE-image formats pass a whole RIFF WAVE file to
// alBufferData, which decodes it.
#define AL_FORMAT_MONO8 0x1100
#define AL_FORMAT_MONO16 0x1101
#define AL_FORMAT_STEREO8 0x1102
#define AL_FORMAT_STEREO16 0x1103
#define AL_FORMAT_WAVE_BREM 0x10000
#define AL_FORMAT_WAVE_IMA_ADPCM_BREM 0x10001
#define AL_FORMAT_WAVE_MS_ADPCM_BREM 0x10002

// Buffer attributes and states. A buffer is unused, queued on a source, or
// being played by one.
#define AL_FREQUENCY 0x2001
#define AL_BITS 0x2002
#define AL_CHANNELS 0x2003
#define AL_SIZE 0x2004
#define AL_UNUSED 0x2010
#define AL_QUEUED 0x2011
#define AL_CURRENT 0x2012

// Environment names known to alGetEnumValue; nothing else uses them.
#define AL_ENV_ROOM_IASIG 0x3001
#define AL_ENV_ROOM_HIGH_FREQUENCY_IASIG 0x3002
#define AL_ENV_ROOM_ROLLOFF_FACTOR_IASIG 0x3003
#define AL_ENV_DECAY_TIME_IASIG 0x3004
#define AL_ENV_DECAY_HIGH_FREQUENCY_RATIO_IASIG 0x3005
#define AL_ENV_REFLECTIONS_IASIG 0x3006
#define AL_ENV_REFLECTIONS_DELAY_IASIG 0x3006
#define AL_ENV_REVERB_IASIG 0x3007
#define AL_ENV_REVERB_DELAY_IASIG 0x3008
#define AL_ENV_DIFFUSION_IASIG 0x3009
#define AL_ENV_DENSITY_IASIG 0x300A
#define AL_ENV_HIGH_FREQUENCY_REFERENCE_IASIG 0x300B

// Errors
#define AL_NO_ERROR 0
#define AL_INVALID_NAME 0xA001
#define AL_ILLEGAL_ENUM 0xA002
#define AL_INVALID_VALUE 0xA003
#define AL_ILLEGAL_COMMAND 0xA004
#define AL_OUT_OF_MEMORY 0xA005

// Strings
#define AL_VENDOR 0xB001
#define AL_VERSION 0xB002
#define AL_RENDERER 0xB003
#define AL_EXTENSIONS 0xB004
#define AL_QUOTE_BREM ((ALenum)0xFEEDABEEu)

// Library state
#define AL_DOPPLER_FACTOR 0xC000
#define AL_DOPPLER_VELOCITY 0xC001
#define AL_DISTANCE_SCALE 0xC002
#define AL_DISTANCE_MODEL 0xD000
#define AL_INVERSE_DISTANCE 0xD001
#define AL_INVERSE_DISTANCE_CLAMPED 0xD002

// Context attributes: (key, value) pairs ending with the key 0
#define ALC_FREQUENCY 0x100
#define ALC_REFRESH 0x101
#define ALC_SYNC 0x102
#define ALC_SOURCES 0x200000
#define ALC_BUFFERS 0x200001         // how many buffers to make room for

// Context-level errors
#define ALC_NO_ERROR 0
#define ALC_INVALID_DEVICE 0x200
#define ALC_INVALID_CONTEXT 0x201
#define ALC_ILLEGAL_ENUM 0x202
#define ALC_INVALID_VALUE 0x203

// Output-device volume channels of alcGetAudioChannel_BREM and
// alcSetAudioChannel_BREM
#define ALC_CHAN_MAIN_BREM 0x300000
#define ALC_CHAN_PCM_BREM 0x300001
#define ALC_CHAN_CD_BREM 0x300002

#ifdef __cplusplus
extern "C" {
#endif

// State, errors and strings
ALenum alGetError(void);
const ALchar *alGetString(ALenum param);
void alGetBooleanv(ALenum param, ALboolean *out);
void alGetIntegerv(ALenum param, ALint *out);
void alGetFloatv(ALenum param, ALfloat *out);
void alGetDoublev(ALenum param, ALdouble *out);
void alHint(ALenum target, ALenum mode);
ALenum alGetEnumValue(const ALchar *name);

// Extensions
ALboolean alIsExtensionPresent(const ALchar *name);
void *alGetProcAddress(const ALchar *name);

// Buffers
void alGenBuffers(ALsizei n, ALuint *bids);
void alDeleteBuffers(ALsizei n, const ALuint *bids);
ALboolean alIsBuffer(ALuint bid);
void alBufferData(ALuint bid, ALenum format, const ALvoid *data, ALsizei size, ALsizei freq);
ALsizei alBufferAppendData(ALuint bid, ALenum format, const ALvoid *data, ALsizei samples, ALsizei freq);
void alGetBufferi(ALuint bid, ALenum param, ALint *out);
void alGetBufferf(ALuint bid, ALenum param, ALfloat *out);

// Sources
void alGenSources(ALsizei n, ALuint *sids);
void alDeleteSources(ALsizei n, const ALuint *sids);
ALboolean alIsSource(ALuint sid);
void alSourcei(ALuint sid, ALenum param, ALint value);
void alSourcef(ALuint sid, ALenum param, ALfloat value);
void alSource3f(ALuint sid, ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alSourcefv(ALuint sid, ALenum param, const ALfloat *values);
void alGetSourcefv(ALuint sid, ALenum param, ALfloat *out);
void alGetSourceiv(ALuint sid, ALenum param, ALint *out);
void alSourcePlay(ALuint sid);
void alSourceStop(ALuint sid);
void alSourcePause(ALuint sid);
void alSourceRewind(ALuint sid);
void alSourcePlayv(ALsizei n, const ALuint *sids);
void alSourceStopv(ALsizei n, const ALuint *sids);
void alSourcePausev(ALsizei n, const ALuint *sids);
void alSourceRewindv(ALsizei n, const ALuint *sids);

// Buffer queues
void alSourceQueueBuffers(ALuint sid, ALsizei n, const ALuint *bids);
void alSourceUnqueueBuffers(ALuint sid, ALsizei n, ALuint *bids);
void alQueuei(ALuint sid, ALenum param, ALint value);

// Listener and distance model
void alListenerf(ALenum param, ALfloat value);
void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alListenerfv(ALenum param, const ALfloat *values);
void alGetListenerfv(ALenum param, ALfloat *out);
void alGetListeneriv(ALenum param, ALint *out);
void alDistanceModel(ALenum model);

// Devices and contexts
ALCdevice *alcOpenDevice(const ALchar *deviceSpec);
void alcCloseDevice(ALCdevice *device);
ALint alcCreateContext(ALCdevice *device, const ALint *attributes);
ALenum alcMakeContextCurrent(ALint context);
ALint alcProcessContext(ALint context);
void alcSuspendContext(ALint context);
ALenum alcDestroyContext(ALint context);
ALint alcGetCurrentContext(void);
ALenum alcGetError(void);
ALboolean alcIsExtensionPresent(ALCdevice *device, const ALchar *name);
void *alcGetProcAddress(ALCdevice *device, const ALchar *name);
ALenum alcGetEnumValue(ALCdevice *device, const ALchar *name);

#ifdef __cplusplus
}
#endif
