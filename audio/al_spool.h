// The pool of a context's sources.
#pragma once

#include "audio/al_public.h"
#include "audio/arch/posix_threads.h"

struct al_source_rec;

struct source_pool {
	al_source_rec **pool;  // one record per slot, allocated with the slot
	ALuint size;
	ALuint *map;           // the sid each slot holds
	MutexID *smutexen;     // one mutex per slot
};

void spool_init(source_pool *spool);
void _alDestroySources(source_pool *spool);
