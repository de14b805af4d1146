/*
 * Keeps a growable array of mixing slots that callers name by index, each taken while its inuse
 * flag is set. Allocation takes the lowest free slot and doubles the array when none is left.
 * Growing may move the array, so pointers from a lookup can go stale while indices stay valid.
 */
#include "audio/al_mspool.h"

#include <climits>
#include <cstdlib>

ALboolean _alMixPoolResize(alMixPool *pool, size_t n)
{
	// An empty pool asks for 0 * 2 = 0 slots when it grows, which must still give one.
	if (n == 0) {
		n = 1;
	}
	if (pool->count >= n) {
		return 1;
	}
	if (n > INT_MAX) {
		return 0;
	}
	void *items = realloc(pool->items, n * sizeof(alMixSource));
	if (!items) {
		return 0;
	}
	pool->items = static_cast<alMixSource *>(items);
	for (size_t i = pool->count; i < n; i++) {
		pool->items[i] = {};
	}
	pool->count = static_cast<ALuint>(n);
	return 1;
}

int _alMixPoolFirstFreeIndex(const alMixPool *pool)
{
	for (ALuint i = 0; i < pool->count; i++) {
		if (!pool->items[i].inuse) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

int _alMixPoolAlloc(alMixPool *pool)
{
	int index = _alMixPoolFirstFreeIndex(pool);
	if (index < 0) {
		if (!_alMixPoolResize(pool, static_cast<size_t>(pool->count) * 2)) {
			return -1;
		}
		index = _alMixPoolFirstFreeIndex(pool);
		if (index < 0) {
			return -1;
		}
	}
	pool->items[index].inuse = 1;
	return index;
}

alMixSource *_alMixPoolIndex(alMixPool *pool, int index)
{
	if (index < 0 || static_cast<ALuint>(index) >= pool->count || !pool->items[index].inuse) {
		return nullptr;
	}
	return &pool->items[index];
}

ALboolean _alMixPoolDealloc(alMixPool *pool, int index, void (*release)(void *))
{
	alMixSource *entry = _alMixPoolIndex(pool, index);
	if (!entry) {
		return 0;
	}
	entry->inuse = 0;
	// release gets a pointer into the array, so it must not free the entry itself.
	release(entry);
	return 1;
}

void _alMixPoolFree(alMixPool *pool, void (*release)(void *))
{
	for (ALuint i = 0; i < pool->count; i++) {
		_alMixPoolDealloc(pool, static_cast<int>(i), release);
	}
	free(pool->items);
	pool->items = nullptr;
	pool->count = 0;
}
