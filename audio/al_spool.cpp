/*
 * Keeps a context's sources in a table of slots that grows by doubling, with a mutex per slot so
 * that one source can be locked on its own. Record, sid and mutex sit in parallel arrays under the
 * same index. A slot is reserved, then published under an id; giving a source up only clears its
 * in-use mark, so the record and mutex serve a later source. Locking a source has two stages: the
 * slot is found under the context's lock, and only after that lock is released is the slot's mutex
 * waited for and the record checked again.
 */
#include "audio/al_spool.h"

#include <atomic>
#include <climits>
#include <cstdlib>

#include "audio/al_debug.h"
#include "audio/al_error.h"
#include "audio/al_source.h"
#include "audio/alc/alc_context.h"

// Contexts allocate under their own locks, so the shared counter is atomic.
static std::atomic<ALuint> sid_counter{0x4000};

void spool_init(source_pool *spool)
{
	*spool = {};
}

// Grows the arrays one after another and stores each new pointer at once, because realloc may
// already have freed the old block. The size is raised last, so a failure midway leaves the pool
// usable with its old slots. A request for 0 slots makes 1.
ALboolean spool_resize(source_pool *spool, size_t n)
{
	if (n == 0) {
		n = 1;
	}
	if (n == spool->size) {
		return 1;
	}
	if (n < spool->size || n > INT_MAX) {
		return 0;  // slots are never dropped by a resize
	}
	void *records = realloc(spool->pool, n * sizeof(al_source_rec *));
	if (!records) {
		return 0;
	}
	spool->pool = static_cast<al_source_rec **>(records);
	void *map = realloc(spool->map, n * sizeof(ALuint));
	if (!map) {
		return 0;
	}
	spool->map = static_cast<ALuint *>(map);
	void *mutexen = realloc(spool->smutexen, n * sizeof(MutexID));
	if (!mutexen) {
		return 0;
	}
	spool->smutexen = static_cast<MutexID *>(mutexen);
	for (size_t i = spool->size; i < n; i++) {
		spool->pool[i] = static_cast<al_source_rec *>(calloc(1, sizeof(al_source_rec)));
		spool->map[i] = 0;
		spool->smutexen[i] = Posix_CreateMutex();
		if (!spool->pool[i] || !spool->smutexen[i]) {
			// Undoes only the slots made by this call; those below the old size may hold live
			// sources.
			for (size_t k = spool->size; k <= i; k++) {
				free(spool->pool[k]);
				Posix_DestroyMutex(spool->smutexen[k]);
			}
			return 0;
		}
	}
	spool->size = static_cast<ALuint>(n);
	return 1;
}

// The id a slot holds while a source is made in it: no lookup finds it and
// no other allocation takes it.
static constexpr ALuint kFillingSid = UINT_MAX;

int spool_first_free_index(source_pool *spool)
{
	for (ALuint i = 0; i < spool->size; i++) {
		if (!spool->pool[i]->in_use && spool->map[i] != kFillingSid) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

int spool_sid_to_index(source_pool *spool, ALuint sid)
{
	for (ALuint i = 0; i < spool->size; i++) {
		if (spool->map[i] == sid) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

int spool_reserve(source_pool *spool)
{
	int index = spool_first_free_index(spool);
	if (index < 0) {
		// A full pool of 4 grows to 8 and slot 4 is then the free one. An empty pool asks for 0
		// slots, which the resize turns into 1.
		if (spool->size > INT_MAX / 2 || !spool_resize(spool, spool->size * 2)) {
			return -1;
		}
		index = spool_first_free_index(spool);
		if (index < 0) {
			return -1;
		}
	}
	spool->map[index] = kFillingSid;
	return index;
}

void spool_publish(source_pool *spool, int index, ALuint sid)
{
	spool->map[index] = sid;
	spool->pool[index]->in_use = 1;
}

int spool_alloc(source_pool *spool)
{
	const int index = spool_reserve(spool);
	if (index < 0) {
		return -1;
	}
	const ALuint sid = spool_next_id();
	spool_publish(spool, index, sid);
	return static_cast<int>(sid);
}

al_source_rec *spool_index(source_pool *spool, ALuint sid)
{
	int index = spool_sid_to_index(spool, sid);
	// A slot given up keeps its old sid in the map until it is reserved again, so a matching sid
	// alone does not prove a live source.
	if (index < 0 || !spool->pool[index]->in_use) {
		return nullptr;
	}
	return spool->pool[index];
}

ALboolean spool_dealloc(source_pool *spool, ALuint sid, void (*destroy)(al_source_rec *))
{
	al_source_rec *src = spool_index(spool, sid);
	if (!src) {
		return 0;
	}
	destroy(src);
	src->in_use = 0;
	return 1;
}

void spool_free(source_pool *spool, void (*destroy)(al_source_rec *))
{
	for (ALuint i = 0; i < spool->size; i++) {
		if (spool->pool[i]->in_use) {
			destroy(spool->pool[i]);
		}
		free(spool->pool[i]);
	}
	free(spool->pool);
	free(spool->map);
	spool->pool = nullptr;
	spool->map = nullptr;
	spool->size = 0;
}

ALuint spool_next_id(void)
{
	// Incremented before it is returned, so the first id given out is 0x4001.
	return ++sid_counter;
}

void _alDestroySources(source_pool *spool)
{
	// The mutexes go before the pool: spool_free sets the size to 0, after which this loop would
	// find none of them.
	for (ALuint i = 0; i < spool->size; i++) {
		Posix_DestroyMutex(spool->smutexen[i]);
	}
	spool_free(spool, _alDestroySource);
	free(spool->smutexen);
	spool->smutexen = nullptr;
	_alSourceFreeScratch();
}

//
// Lookup and the slot locks
//

al_source_rec *_alGetSource(ALint cid, ALuint sid)
{
	al_context_rec *cc = _alcGetContext(cid);
	return cc ? spool_index(&cc->source_pool, sid) : nullptr;
}

ALboolean _alIsSource(ALuint sid)
{
	ALint cid = _alcCCId;
	_alcLockContext(cid);
	ALboolean yes = _alGetSource(cid, sid) != nullptr;
	_alcUnlockContext(cid);
	return yes;
}

// The record and mutex of a sid's slot, found under the context's lock;
// both stay where they are until the context goes.
static bool FindSlot(ALint cid, ALuint sid, al_source_rec **src, MutexID *mutex)
{
	bool found = false;
	_alcLockContext(cid);
	al_context_rec *cc = _alcGetContext(cid);
	// Sid 0 is refused here because it would match the map entry of a slot never used.
	if (cc && sid != 0) {
		int index = spool_sid_to_index(&cc->source_pool, sid);
		if (index >= 0 && cc->source_pool.smutexen) {
			*src = cc->source_pool.pool[index];
			*mutex = cc->source_pool.smutexen[index];
			found = *mutex != nullptr;
		}
	}
	_alcUnlockContext(cid);
	return found;
}

// On success the slot's mutex stays held and the caller must release it. The sid is compared as
// well as the in-use mark, since the slot may hold a different source by the time the wait ends.
al_source_rec *_alLockSourceRecord(ALint cid, ALuint sid)
{
	al_source_rec *src;
	MutexID mutex;
	if (!FindSlot(cid, sid, &src, &mutex)) {
		return nullptr;
	}
	Posix_LockMutex(mutex);
	// Deleted while this thread waited for the lock.
	if (!src->in_use || src->sid != sid) {
		Posix_UnlockMutex(mutex);
		return nullptr;
	}
	return src;
}

ALboolean FL_alLockSource(const char *file, int line, ALint cid, ALuint sid)
{
	_alDebug(ALD_LOCK, file, line, "locking source %u", sid);
	return _alLockSourceRecord(cid, sid) != nullptr;
}

ALboolean FL_alUnlockSource(const char *file, int line, ALint cid, ALuint sid)
{
	al_source_rec *src;
	MutexID mutex;
	// In-use is not checked here: a source given up while its lock was held is still found by the
	// sid left in the map, so its mutex can be released.
	if (!FindSlot(cid, sid, &src, &mutex)) {
		return 0;
	}
	_alDebug(ALD_LOCK, file, line, "unlocking source %u", sid);
	Posix_UnlockMutex(mutex);
	return 1;
}

al_source_rec *_alLockSourceOrError(ALint cid, ALuint sid)
{
	al_source_rec *src = _alLockSourceRecord(cid, sid);
	if (!src) {
		_alRecordError(cid, AL_INVALID_NAME);
	}
	return src;
}
