// The extension side of the audio library's interface: the types of the
// built-in extension functions that alGetProcAddress hands out, the data
// callback of callback buffers, the time-filter hook, and what a loadable
// extension library offers.
#pragma once

#include "audio/al_public.h"

struct al_source_rec;
struct al_buffer_rec;
struct MSADPCMInfo;
struct IMAADPCMInfo;

// Produces up to `samples` 16-bit samples (over all channels) for the source
// playing the buffer; fewer than asked ends the sound, -1 silences it and
// takes the source off the mixer.
typedef ALint (*ALdataCallback_BREM)(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint frequency, ALint samples);
typedef void (*ALdestroySourceCallback_BREM)(ALuint sid);
typedef void (*ALdestroyBufferCallback_BREM)(ALuint bid);

// One per-source filter of a context's time-filter table: the channel
// arrays hold `len` bytes each for `nc` speakers.
typedef void (*time_filter)(ALint cid, al_source_rec *src, al_buffer_rec *buf, ALshort **channels, ALuint nc, ALuint len);

// The built-in extension functions, as alGetProcAddress returns them.
typedef void (*PFNalBremTest)(void);
typedef ALboolean (*PFNalutLoadMS_ADPCMData_BREM)(ALuint bid, const ALvoid *data, ALuint size, MSADPCMInfo *info);
typedef ALboolean (*PFNalutLoadIMA_ADPCMData_BREM)(ALuint bid, const ALvoid *data, ALuint size, IMAADPCMInfo *info);
typedef ALboolean (*PFNalutLoadRAW_ADPCMData_BREM)(ALuint bid, const ALvoid *data, ALuint size, ALuint rate, ALenum format);
typedef ALsizei (*PFNalBufferAppendData_BREM)(ALuint bid, ALenum format, const ALvoid *data, ALsizei samples, ALsizei rate);
typedef void (*PFNalBufferWriteData_BREM)(ALuint bid, ALenum format, const ALvoid *data, ALsizei size, ALsizei rate, ALenum internalFormat);
typedef ALsizei (*PFNalBufferAppendWriteData_BREM)(ALuint bid, ALenum format, const ALvoid *data, ALsizei samples, ALsizei rate, ALenum internalFormat);
typedef void (*PFNalReverbScale_BREM)(ALuint sid, ALfloat scale);
typedef void (*PFNalReverbDelay_BREM)(ALuint sid, ALfloat seconds);
typedef void (*PFNalBombOnError_BREM)(void);
typedef void (*PFNalBufferi_BREM)(ALuint bid, ALenum param, ALint value);
typedef void (*PFNalBufferDataWithCallback_BREM)(ALuint bid, ALdataCallback_BREM callback);
typedef void (*PFNalGenStreamingBuffers_BREM)(ALsizei n, ALuint *bids);
typedef ALfloat (*PFNalcGetAudioChannel_BREM)(ALuint channel);
typedef void (*PFNalcSetAudioChannel_BREM)(ALuint channel, ALfloat level);
typedef ALboolean (*PFNalutLoadMP3_BREM)(ALuint bid, const ALvoid *data, ALint size);
typedef void (*PFNalGenCaptures_EXT)(ALsizei n, ALuint *cpids);
typedef void (*PFNalDeleteCaptures_EXT)(ALsizei n, const ALuint *cpids);
typedef void (*PFNalCapturei_EXT)(ALuint cpid, ALenum param, ALint value);
typedef void (*PFNalCaptureStart_EXT)(ALuint cpid);
typedef void (*PFNalCaptureStop_EXT)(ALuint cpid);
typedef ALboolean (*PFNalIsCapture_EXT)(ALuint cpid);
typedef ALsizei (*PFNalBufferRetrieveData_EXT)(ALuint bid, ALenum format, ALvoid *dst, ALsizei samples, ALsizei rate);

// A loadable extension library exports, under these names, a table of
// (name, function) pairs ending with a null name or function, and optionally
// an init function called once after registration and a fini function
// called when the library's extensions are freed.
#define LAL_EXTENSION_TABLE "alExtension_03282000"
#define LAL_EXTENSION_INIT "alExtInit_03282000"
#define LAL_EXTENSION_FINI "alExtFini_03282000"

struct alExtension_entry {
	const ALchar *name;
	void *addr;
};
typedef void (*alExtInit_func)(void);
typedef void (*alExtFini_func)(void);

extern "C" {

// Replaces the operation of a named filter of the current context's
// time-filter table: 1 when replaced, 0 otherwise.
ALint lal_addTimeFilter(const char *name, time_filter filter);

}
