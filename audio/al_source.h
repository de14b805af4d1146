// Sources: the record, its attributes and defaults, the state changes, and
// the sample access through which the filter chain reads a block of a
// source's buffer and hands back its output.
#pragma once

#include "audio/al_public.h"
#include "audio/al_queue.h"
#include "audio/al_spool.h"

struct al_buffer_rec;

// An attribute is a set flag followed by its value; unset reads the default.
struct al_attr_fv3 {
	ALboolean isset;
	ALfloat data[3];
};
struct al_attr_f {
	ALboolean isset;
	ALfloat data;
};
struct al_attr_b {
	ALboolean isset;
	ALboolean data;
};

constexpr ALuint ALS_REVERB = 0x01;
constexpr ALuint ALS_NEEDPITCH = 0x02;

struct al_source_rec {
	al_attr_fv3 position;
	al_attr_fv3 direction;
	al_attr_fv3 velocity;
	al_attr_f gain;  // linear
	al_attr_f min_gain;
	al_attr_f max_gain;
	al_attr_f reference_distance;
	al_attr_f max_distance;
	al_attr_f rolloff_factor;
	al_attr_b streaming;
	al_attr_b source_relative;
	al_attr_f cone_inner_angle;
	al_attr_f cone_outer_angle;
	al_attr_f cone_outer_gain;
	al_attr_f pitch;

	al_queue_entry_state *entry_states;
	al_bid_queue bid_queue;

	ALint state;
	ALuint play_offset;
	ALshort *outbuf;
	ALuint outbuf_size;  // bytes, so that a larger block grows it
	ALfloat channel_gain[6];
	ALuint flags;
	ALshort *reverb_buffers[6];
	ALint reverb_pos;
	ALfloat reverb_scale;
	ALint reverb_delay;
	ALuint reverb_size;  // bytes in each reverb store, fixed when they are made
	ALuint sid;
	ALboolean in_use;
};

// Called with the context's lock held.
al_source_rec *_alGetSource(ALint cid, ALuint sid);
ALboolean _alIsSource(ALuint sid);

// The slot lock of a source: 1 when taken, 0 when the context, the source
// or its mutex is missing. Taken after any mix-buffer lock and before a
// context's lock or the buffer lock; the context's lock is never held while
// waiting for it.
ALboolean FL_alLockSource(const char *file, int line, ALint cid, ALuint sid);
ALboolean FL_alUnlockSource(const char *file, int line, ALint cid, ALuint sid);
#define _alLockSource(cid, sid) FL_alLockSource(__FILE__, __LINE__, cid, sid)
#define _alUnlockSource(cid, sid) FL_alUnlockSource(__FILE__, __LINE__, cid, sid)
// Takes the slot lock and gives the live record, or null with nothing held.
al_source_rec *_alLockSourceRecord(ALint cid, ALuint sid);
// The same, recording AL_INVALID_NAME when there is no such source.
al_source_rec *_alLockSourceOrError(ALint cid, ALuint sid);

void _alInitSource(al_source_rec *src, ALuint sid);
void _alDestroySource(al_source_rec *src);
void _alSourceStateInit(al_queue_entry_state *state);
// The bid the source plays now, 0 when none; takes the context's lock, the
// caller holds the source's.
ALuint _alSourceCurrentBid(ALint cid, ALuint sid);

ALboolean _alSourceIsParamSet(const al_source_rec *src, ALenum param);
void *_alGetSourceParam(al_source_rec *src, ALenum param);
void _alSourceGetParamDefault(ALenum param, void *out);

// Sample access, for the filter chain: the source's lock held, and for the
// split and collapse steps (which find the record by id) the context's too.
void _alSourceParamReset(al_source_rec *src);
void _alSourceParamApply(al_source_rec *src, ALuint n, ALuint bytes, ALshort **chans);
void _alSourceTranslate(al_source_rec *src, const ALfloat *delta);
ALint _alSourceGetPendingBids(const al_source_rec *src);
ALboolean _alSourceShouldIncrement(const al_source_rec *src);
void _alSourceIncrement(al_source_rec *src, ALuint bytes);
ALshort *_alSourceGetBufptr(const al_source_rec *src, const al_buffer_rec *buf, ALuint ch);
ALint _alSourceBytesLeftByChannel(const al_source_rec *src, const al_buffer_rec *buf);
ALint _alSourceBytesLeft(const al_source_rec *src, const al_buffer_rec *buf);
ALboolean _alSourceIsLooping(const al_source_rec *src);
void _alSplitSources(ALint cid, ALuint sid, ALuint n, ALuint len, al_buffer_rec *buf, ALshort **chans);
// Interleaves the channels into the output block: at most what the buffer
// still holds, or the whole block when whole is set.
void _alCollapseSource(ALint cid, ALuint sid, ALuint n, ALuint len, ALshort **chans, ALboolean whole = 0);
// Whether the pitch filter, not the mixer, moves the source through this
// buffer (a pitch or velocity is set and the buffer is an ordinary one
// played once).
ALboolean _alSourcePitchMovesIt(const al_source_rec *src, const al_buffer_rec *buf);
void _alMonoifyOffset(ALshort **dst, ALuint offset, const ALshort *src, ALuint len, ALint dc, ALint sc);
void _alChannelifyOffset(ALshort *dst, ALuint offset, ALshort **src, ALuint len, ALuint n);
// Frees the split step's scratch array (a context's pool is going).
void _alSourceFreeScratch(void);
