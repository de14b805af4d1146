#include "audio/alc/alc_context.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "audio/al_debug.h"
#include "audio/arch/posix_threads.h"

std::atomic<ALint> _alcCCId{-1};

namespace {

// One slot of the context table. Slots live in chunks that never move
// (chunk k holds 2^k slots), so a record keeps its address while the table
// grows under a mixing thread that uses it.
struct ContextSlot {
	al_context_rec rec;
	std::atomic<bool> inuse;
	std::atomic<ALint> id;
	MutexID mutex;
};

constexpr int kChunks = 31;
ContextSlot *chunks[kChunks];
std::atomic<ALuint> slotCount{0};
ALuint liveCount;
MutexID tableMutex;
ALint nextContextId = 0x9000;

ContextSlot *SlotAt(ALuint index)
{
	unsigned chunk = 31 - __builtin_clz(index + 1);
	return &chunks[chunk][index + 1 - (1u << chunk)];
}

}  // namespace

int _alcGetContextSlot(ALint cid)
{
	ALuint count = slotCount.load(std::memory_order_acquire);
	for (ALuint i = 0; i < count; i++) {
		if (SlotAt(i)->id.load(std::memory_order_relaxed) == cid) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

al_context_rec *_alcGetContext(ALint cid)
{
	int slot = _alcGetContextSlot(cid);
	if (slot < 0 || !SlotAt(slot)->inuse.load(std::memory_order_acquire)) {
		return nullptr;
	}
	return &SlotAt(slot)->rec;
}

ALboolean _alcIsContext(ALint cid)
{
	return _alcGetContext(cid) != nullptr;
}

void _alcSetUse(ALint cid, ALboolean flag)
{
	int slot = _alcGetContextSlot(cid);
	if (slot >= 0) {
		SlotAt(slot)->inuse.store(flag != 0, std::memory_order_release);
	}
}

ALboolean _alcInUse(ALint cid)
{
	int slot = _alcGetContextSlot(cid);
	return slot >= 0 && SlotAt(slot)->inuse.load(std::memory_order_acquire);
}

ALuint _alcLiveContexts(void)
{
	return liveCount;
}

void _alcReallocContexts(ALuint n)
{
	ALuint count = slotCount.load(std::memory_order_relaxed);
	if (count >= n) {
		return;
	}
	for (ALuint i = count; i < n; i++) {
		unsigned chunk = 31 - __builtin_clz(i + 1);
		if (chunk >= kChunks) {
			perror("_alcReallocContexts malloc");
			exit(4);
		}
		if (!chunks[chunk]) {
			chunks[chunk] = new (std::nothrow) ContextSlot[1u << chunk]();
			if (!chunks[chunk]) {
				perror("_alcReallocContexts malloc");
				exit(4);
			}
		}
		ContextSlot *slot = SlotAt(i);
		slot->inuse.store(false, std::memory_order_relaxed);
		slot->id.store(0, std::memory_order_relaxed);
		slot->mutex = Posix_CreateMutex();
		if (!slot->mutex) {
			perror("_alcReallocContexts malloc");
			exit(4);
		}
	}
	if (liveCount == 0 && !tableMutex) {
		tableMutex = Posix_CreateMutex();
		if (!tableMutex) {
			perror("CreateMutex");
			exit(2);
		}
	}
	slotCount.store(n, std::memory_order_release);
}

ALboolean _alcInitContext(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		return 0;
	}
	_alInitTimeFilters(cc->time_filters);
	cc->doppler_factor = 1.0f;
	cc->doppler_velocity = 1.0f;
	cc->error_index = 0;
	_alInitListener(&cc->listener);
	spool_init(&cc->source_pool);
	cc->write_device = nullptr;
	cc->read_device = nullptr;
	cc->synchronous = 0;
	cc->suspended = 0;
	cc->distance_model = AL_INVERSE_DISTANCE;
	return 1;
}

ALint _alcGetNewContextId(void)
{
	ALuint index = slotCount.load(std::memory_order_relaxed);
	_alcReallocContexts(index + 1);
	ContextSlot *slot = SlotAt(index);
	ALint cid = nextContextId++;
	slot->rec = {};
	slot->id.store(cid, std::memory_order_relaxed);
	slot->inuse.store(true, std::memory_order_release);
	if (!_alcInitContext(cid)) {
		return -1;
	}
	liveCount++;
	return cid;
}

void _alcDestroyAll(void)
{
	ALuint count = slotCount.load(std::memory_order_relaxed);
	slotCount.store(0, std::memory_order_release);
	for (ALuint i = 0; i < count; i++) {
		ContextSlot *slot = SlotAt(i);
		Posix_DestroyMutex(slot->mutex);
		slot->mutex = nullptr;
		if (slot->inuse.load(std::memory_order_relaxed)) {
			_alDestroySources(&slot->rec.source_pool);
		}
	}
	for (ContextSlot *&chunk : chunks) {
		delete[] chunk;
		chunk = nullptr;
	}
	liveCount = 0;
}

al_listener_rec *_alcGetListener(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	return cc ? &cc->listener : nullptr;
}

time_filter_slot *_alcGetTimeFilters(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	return cc ? cc->time_filters : nullptr;
}

void FL_alcLockContext(ALint cid, const char *file, int line)
{
	if (!tableMutex) {
		return;
	}
	_alDebug(ALD_LOCK, file, line, "locking context %d", cid);
	// The slot is found under the table's mutex, so that it cannot be
	// released while its mutex is being taken.
	Posix_LockMutex(tableMutex);
	int slot = _alcGetContextSlot(cid);
	if (slot >= 0) {
		Posix_LockMutex(SlotAt(slot)->mutex);
	}
	Posix_UnlockMutex(tableMutex);
}

void FL_alcUnlockContext(ALint cid, const char *file, int line)
{
	int slot = _alcGetContextSlot(cid);
	if (slot < 0) {
		return;
	}
	_alDebug(ALD_LOCK, file, line, "unlocking context %d", cid);
	Posix_UnlockMutex(SlotAt(slot)->mutex);
}

void FL_alcLockAllContexts(const char *file, int line)
{
	if (tableMutex) {
		_alDebug(ALD_LOCK, file, line, "locking all contexts");
		Posix_LockMutex(tableMutex);
	}
}

void FL_alcUnlockAllContexts(const char *file, int line)
{
	if (tableMutex) {
		_alDebug(ALD_LOCK, file, line, "unlocking all contexts");
		Posix_UnlockMutex(tableMutex);
	}
}
