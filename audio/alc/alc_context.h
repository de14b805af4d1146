// Contexts: the records, the table that holds them, and the current one.
#pragma once

#include <atomic>

#include "audio/al_distance.h"
#include "audio/al_filter.h"
#include "audio/al_listen.h"
#include "audio/al_spool.h"

struct al_device_rec;

struct al_context_rec {
	al_listener_rec listener;
	::source_pool source_pool;
	al_device_rec *write_device;
	al_device_rec *read_device;
	ALfloat speaker_pos[_ALC_MAX_CHANNELS][3];
	ALfloat doppler_factor;
	ALfloat doppler_velocity;
	int error_index;  // pending AL error as an index (0 none), see al_error
	time_filter_slot time_filters[_ALC_MAX_FILTERS];
	ALboolean synchronous;
	ALboolean suspended;
	ALenum distance_model;
	al_distance_func distance_func;
};

// Id of the current context, -1 when none. Read from the mixing thread too.
extern std::atomic<ALint> _alcCCId;

al_context_rec *_alcGetContext(ALint cid);
int _alcGetContextSlot(ALint cid);
ALboolean _alcIsContext(ALint cid);
void _alcSetUse(ALint cid, ALboolean flag);
ALboolean _alcInUse(ALint cid);
ALint _alcGetNewContextId(void);
void _alcReallocContexts(ALuint n);
ALboolean _alcInitContext(ALint cid);
void _alcDestroyAll(void);
al_listener_rec *_alcGetListener(ALint cid);
time_filter_slot *_alcGetTimeFilters(ALint cid);
// Contexts alive now (made and not yet destroyed).
ALuint _alcLiveContexts(void);

// Lock wrappers: the file and line serve the debug channel only.
void FL_alcLockContext(ALint cid, const char *file, int line);
void FL_alcUnlockContext(ALint cid, const char *file, int line);
void FL_alcLockAllContexts(const char *file, int line);
void FL_alcUnlockAllContexts(const char *file, int line);
#define _alcLockContext(cid) FL_alcLockContext(cid, __FILE__, __LINE__)
#define _alcUnlockContext(cid) FL_alcUnlockContext(cid, __FILE__, __LINE__)
#define _alcLockAllContexts() FL_alcLockAllContexts(__FILE__, __LINE__)
#define _alcUnlockAllContexts() FL_alcUnlockAllContexts(__FILE__, __LINE__)

// The device a context writes to, and what the back end granted it.
ALenum _alcGetWriteFormat(ALint cid);
ALuint _alcGetWriteSpeed(ALint cid);
ALuint _alcGetWriteBufsiz(ALint cid);
ALenum _alcGetReadFormat(ALint cid);
ALuint _alcGetReadSpeed(ALint cid);
ALuint _alcGetReadBufsiz(ALint cid);
ALboolean _alcIsContextSuspended(ALint cid);
ALboolean _alcEnableCapture(void);
void _alcDisableCapture(void);
// Applies an attribute list to a new context on the device.
void _alcSetContext(const ALint *attrs, ALint cid, al_device_rec *device);

// Speakers: one for a mono output format, else two.
ALuint _alcGetNumSpeakers(ALint cid);
ALfloat *_alcGetSpeakerPosition(ALint cid, ALuint speaker);
void _alcSpeakerInit(ALint cid);
// Turns the speakers with the listener's orientation, around its position.
void _alcSpeakerMove(ALint cid);
