// The library's buffers: one process-wide pool behind one mutex. Data are
// converted once, when given, to canonical 16-bit mono at canon_speed and
// kept as one array per output channel.
#pragma once

#include <cstddef>

#include "audio/al_public.h"

constexpr ALuint ALB_STREAMING = 0x02;
constexpr ALuint ALB_STREAMING_WRAP = 0x04;
constexpr ALuint ALB_CALLBACK = 0x08;
constexpr ALuint ALB_PENDING_DELETE = 0x10;

// Source ids that refer to a buffer; a cleared entry holds 0.
struct al_buffer_refs {
	ALuint *sids;
	ALuint size;   // capacity
	ALuint items;  // live references
};

typedef int (*al_buffer_data_callback)(ALuint sid, ALuint bid, ALshort *out, ALenum format, ALint frequency, ALint samples);
typedef void (*al_buffer_destroy_callback)(ALuint bid);
typedef void (*al_source_destroy_callback)(ALuint sid);

struct al_buffer_rec {
	ALuint bid;
	ALshort *channel_data[6];
	ALint num_channels;
	ALuint flags;
	ALuint size;  // bytes in each channel array
	ALushort format;
	ALuint frequency;
	al_buffer_refs queue_refs;
	al_buffer_refs current_refs;
	ALuint stream_read_pos;
	ALuint stream_write_pos;
	al_buffer_data_callback data_callback;
	al_buffer_destroy_callback destroy_buffer_callback;
	al_source_destroy_callback destroy_source_callback;
	ALboolean in_use;
};

// Records are allocated one by one and never move while the pool grows, so
// a record found under the buffer mutex stays at its address.
struct buffer_pool {
	al_buffer_rec **pool;
	ALuint size;
	ALuint *map;  // the bid each slot holds, 0 for a slot never used
};

void bpool_init(buffer_pool *bpool);
ALboolean bpool_resize(buffer_pool *bpool, size_t n);
int bpool_alloc(buffer_pool *bpool);
al_buffer_rec *bpool_index(buffer_pool *bpool, ALuint bid);
int bpool_first_free_index(buffer_pool *bpool);
int bpool_bid_to_index(buffer_pool *bpool, ALuint bid);
ALboolean bpool_dealloc(buffer_pool *bpool, ALuint bid, void (*destroy)(void *record));
void bpool_free(buffer_pool *bpool, void (*destroy)(void *record));
ALuint bpool_next_bid(void);

// The single buffer mutex: 1 on success.
ALboolean _alInitBuffers(void);
void _alDestroyBuffers(void);

// 1 when taken / released, 0 when the mutex does not exist.
ALboolean FL_alLockBuffer(const char *file, int line);
ALboolean FL_alUnlockBuffer(const char *file, int line);
#define _alLockBuffer() FL_alLockBuffer(__FILE__, __LINE__)
#define _alUnlockBuffer() FL_alUnlockBuffer(__FILE__, __LINE__)

// The rest are called with the buffer mutex held unless they say otherwise.
void _alInitBuffer(al_buffer_rec *buf, ALuint bid);
void _alDestroyBuffer(void *buf);
ALboolean _alIsBuffer(ALuint bid);
al_buffer_rec *_alGetBuffer(ALuint bid);
ALenum _alGetBidState(ALuint bid);
ALenum _alGetBufferState(const al_buffer_rec *buf);
ALboolean _alBidIsStreaming(ALuint bid);
ALboolean _alBidIsCallback(ALuint bid);
ALboolean _alBufferIsCallback(const al_buffer_rec *buf);

// Take the buffer mutex themselves.
void _alNumBufferHint(ALuint n);
al_buffer_rec *_alGetBufferFromSid(ALint cid, ALuint sid);
void _alBidAddQueueRef(ALuint bid, ALuint sid);
void _alBidAddCurrentRef(ALuint bid, ALuint sid);
void _alBidRemoveQueueRef(ALuint bid, ALuint sid);
void _alBidRemoveCurrentRef(ALuint bid, ALuint sid);
// Drops every reference the source holds on the buffer (the source is
// deleted); a buffer waiting for deletion goes once no source holds it.
void _alBidRemoveAllRefs(ALuint bid, ALuint sid);
void _alBufferDataWithCallback_BREM(ALuint bid, al_buffer_data_callback data, al_source_destroy_callback sourceGone,
                                    al_buffer_destroy_callback bufferGone);
void _alBidCallDestroyCallbackSource(ALuint sid);

// Stores converted bytes of blockFormat data in the buffer's channel arrays,
// grown as needed (takes the buffer mutex; the caller holds the mix-buffer
// lock): the error, or AL_NO_ERROR.
ALenum _alBufferStoreCanonical(ALuint bid, const void *block, ALsizei converted, ALenum blockFormat,
                               ALboolean refuseStreaming);

// The canonical form of size bytes of data: a new block (or data itself
// with usePassed) of *newSize bytes, or null with the error recorded.
void *_alBufferCanonizeData(ALenum format, const void *data, ALsizei size, ALsizei freq, ALenum toFormat,
                            ALsizei toFreq, ALsizei *newSize, ALboolean usePassed);
