// A source's buffer queue: the buffers it plays one after another.
#pragma once

#include "audio/al_public.h"

struct al_source_rec;

constexpr ALuint ALQ_CALLBACK = 0x01;

struct al_queue_entry_state {
	ALuint flags;
	ALboolean islooping_set;
	ALboolean islooping;
};

// The entries in playing order; 0 marks an empty entry.
struct al_bid_queue {
	ALuint *queue;
	ALint size;
	ALint read_index;
	ALint write_index;
};

// All take the source's lock held by the caller.
void _alSourceQueueInit(al_source_rec *src);
void _alSourceQueueClear(al_source_rec *src);
void _alSourceQueueAppend(al_source_rec *src, ALuint bid);
void _alSourceQueueHead(al_source_rec *src, ALuint bid);
al_queue_entry_state *_alSourceQueueGetCurrentState(al_source_rec *src);
