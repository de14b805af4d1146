// The pool of a context's sources.
#pragma once

#include <cstddef>

#include "audio/al_public.h"
#include "audio/arch/posix_threads.h"

struct al_source_rec;

// Records and mutexes are allocated one per slot and live until the pool is
// freed, so a record found under the context's lock can be locked and read
// after that lock is released.
struct source_pool {
	al_source_rec **pool;
	ALuint size;
	ALuint *map;        // the sid each slot holds, 0 for a slot never used
	MutexID *smutexen;  // one mutex per slot
};

void spool_init(source_pool *spool);
ALboolean spool_resize(source_pool *spool, size_t n);
int spool_alloc(source_pool *spool);
// A source is made in two steps, with the context's lock held for each: a
// free slot is reserved (its index, or -1), filled under its slot lock, and
// published under its new id, as in use, last.
int spool_reserve(source_pool *spool);
void spool_publish(source_pool *spool, int index, ALuint sid);
al_source_rec *spool_index(source_pool *spool, ALuint sid);
int spool_first_free_index(source_pool *spool);
int spool_sid_to_index(source_pool *spool, ALuint sid);
ALboolean spool_dealloc(source_pool *spool, ALuint sid, void (*destroy)(al_source_rec *));
void spool_free(source_pool *spool, void (*destroy)(al_source_rec *));
ALuint spool_next_id(void);
// Frees a released context's pool and the split step's scratch array.
void _alDestroySources(source_pool *spool);
