// The mix pool: the sources being mixed. Changed only under the mix-buffer
// lock; an entry's index is stable while it is in use.
#pragma once

#include <cstddef>

#include "audio/al_public.h"

constexpr int MIXSRC_PLAY = 1;
constexpr int MIXSRC_RETIRE = 2;

struct alMixSource {
	ALint context_id;
	ALuint sid;
	int flags;
	ALboolean inuse;
};

struct alMixPool {
	alMixSource *items;
	ALuint count;
};

ALboolean _alMixPoolResize(alMixPool *pool, size_t n);
int _alMixPoolAlloc(alMixPool *pool);
alMixSource *_alMixPoolIndex(alMixPool *pool, int index);
int _alMixPoolFirstFreeIndex(const alMixPool *pool);
ALboolean _alMixPoolDealloc(alMixPool *pool, int index, void (*release)(void *entry));
void _alMixPoolFree(alMixPool *pool, void (*release)(void *entry));
