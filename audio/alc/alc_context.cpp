#include "audio/alc/alc_context.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "audio/al_debug.h"
#include "audio/al_main.h"
#include "audio/al_mixer.h"
#include "audio/alc/alc_device.h"
#include "audio/alc/alc_error.h"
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
// Set while the application has released the current context; pauseHeld
// tells whether that release holds the mixer's pause lock.
bool released;
bool pauseHeld;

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
	cc->distance_func = _alDistanceInverse;
	_alcSpeakerInit(cid);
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

//
// Contexts of the interface
//

static bool AttributesAcceptable(const ALint *attrs)
{
	for (; attrs && attrs[0]; attrs += 2) {
		switch (attrs[0]) {
		case ALC_FREQUENCY:
			// A rate of 0 (or below) has no mixing block.
			if (attrs[1] <= 0) {
				return false;
			}
			break;
		case ALC_REFRESH:
		case ALC_SYNC:
		case ALC_SOURCES:
		case ALC_BUFFERS:
			break;
		default:
			return true;  // the list ends at the first unknown key
		}
	}
	return true;
}

void _alcSetContext(const ALint *attrs, ALint cid, al_device_rec *device)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		return;
	}
	cc->write_device = device;
	ALint refresh = 15;
	// The value of a key is read only once the key is known: the list may
	// end with a lone 0.
	for (; attrs; attrs += 2) {
		switch (attrs[0]) {
		case ALC_FREQUENCY:
			canon_speed = attrs[1];
			continue;
		case ALC_REFRESH:
			// A refresh of 0 gives no block size: the default stays.
			if (attrs[1] != 0) {
				refresh = attrs[1];
			}
			continue;
		case ALC_SYNC:
			cc->synchronous = attrs[1] == 1;
			continue;
		case ALC_SOURCES:
		case ALC_BUFFERS:
			continue;  // the pools grow on demand
		default:
			break;
		}
		break;
	}
	if (static_cast<ALuint>(refresh) > canon_speed) {
		refresh = canon_speed;
	}
	if (device) {
		device->bufsiz = _alSmallestPowerOfTwo(canon_speed / static_cast<ALuint>(refresh));
	}
}

ALint alcCreateContext(ALCdevice *device, const ALint *attributes)
{
	if (!device) {
		_alcSetError(ALC_INVALID_DEVICE);
		return 0;
	}
	if (!AttributesAcceptable(attributes)) {
		_alcSetError(ALC_INVALID_VALUE);
		return 0;
	}
	// A new context may change the device's period and the canonical rate,
	// which a pass reads.
	alMixBufGuard mixing;
	ALint cid;
	if (liveCount > 0) {
		_alcLockAllContexts();
		cid = _alcGetNewContextId();
		if (cid == -1) {
			_alcSetError(ALC_INVALID_DEVICE);
			_alcUnlockAllContexts();
			return 0;
		}
		// The table's mutex is held: the context's own is taken directly.
		Posix_LockMutex(SlotAt(_alcGetContextSlot(cid))->mutex);
		_alcUnlockAllContexts();
	} else {
		cid = _alcGetNewContextId();
		if (cid == -1) {
			_alcSetError(ALC_INVALID_DEVICE);
			return 0;
		}
		_alInit();
		_alcLockContext(cid);
	}
	_alcSetContext(attributes, cid, device);
	_alcUnlockContext(cid);
	return cid;
}

ALenum alcMakeContextCurrent(ALint cid)
{
	if (cid != 0) {
		// The pause lock first, as the lock order has it: the mixer is
		// changed between two of the thread's periods, never inside one.
		const bool pauseTaken = !pauseHeld && _alMixerReady();
		if (pauseTaken) {
			_alLockMixerPause();
		}
		ALenum result = ALC_NO_ERROR;
		bool resumed = false;
		{
			alMixBufGuard mixing;
			_alcLockAllContexts();
			_alcCCId = cid;
			al_context_rec *cc = _alcGetContext(cid);
			if (!cc) {
				_alcSetError(ALC_INVALID_CONTEXT);
				result = ALC_INVALID_CONTEXT;
			} else {
				// Once per library start: making it again would drop a
				// pause lock that a release holds.
				if (!_alMixerReady()) {
					_alInitMixer();
				}
				if (!_alcDeviceSet(cc->write_device)) {
					_alcSetError(ALC_INVALID_DEVICE);
				}
				_alSetMixer(cc->synchronous);
				if (released) {
					released = false;
					resumed = true;
					_alcDeviceResume(cc->write_device);
				}
			}
			_alcUnlockAllContexts();
		}
		if (pauseTaken) {
			_alUnlockMixerPause();
		}
		if (resumed && pauseHeld) {
			pauseHeld = false;
			_alUnlockMixerPause();
		}
		return result;
	}

	if (released) {
		return ALC_NO_ERROR;
	}
	if (liveCount == 0) {
		released = true;
		return ALC_NO_ERROR;
	}
	_alLockMixerPause();
	_alcLockAllContexts();
	al_context_rec *cc = _alcGetContext(_alcCCId);
	if (!cc) {
		_alcSetError(ALC_INVALID_CONTEXT);
		_alcUnlockAllContexts();
		_alUnlockMixerPause();
		return ALC_INVALID_CONTEXT;
	}
	_alcDevicePause(cc->write_device);
	_alcCCId = -1;
	_alcUnlockAllContexts();
	released = true;
	pauseHeld = true;
	return ALC_NO_ERROR;
}

ALint alcProcessContext(ALint cid)
{
	if (cid == 0 || !_alcIsContext(cid)) {
		_alcSetError(ALC_INVALID_CONTEXT);
		return 0;
	}
	bool synchronous;
	{
		alMixBufGuard mixing;  // the pass reads the suspension
		_alcLockAllContexts();
		al_context_rec *cc = _alcGetContext(cid);
		synchronous = cc->synchronous;
		if (!synchronous) {
			cc->suspended = 0;
		}
		_alcUnlockAllContexts();
	}
	if (synchronous) {
		mixer_iterate(0);
	}
	return cid;
}

void alcSuspendContext(ALint cid)
{
	if (cid == 0 || !_alcIsContext(cid)) {
		_alcSetError(ALC_INVALID_CONTEXT);
		return;
	}
	alMixBufGuard mixing;  // the pass reads the suspension
	_alcLockAllContexts();
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc->synchronous) {
		cc->suspended = 1;
	}
	_alcUnlockAllContexts();
}

ALenum alcDestroyContext(ALint cid)
{
	if (cid == 0) {
		return ALC_INVALID_CONTEXT;
	}
	int slot = _alcGetContextSlot(cid);
	if (slot < 0 || !SlotAt(slot)->inuse) {
		return ALC_INVALID_CONTEXT;
	}
	if (liveCount == 1) {
		// The library's exit joins the mixing thread: no lock is held.
		_alExit();
		Posix_DestroyMutex(tableMutex);
		tableMutex = nullptr;
		released = false;
		pauseHeld = false;
		return ALC_NO_ERROR;
	}
	// A pass may be reading this context's sources.
	alMixBufGuard mixing;
	_alcLockContext(cid);
	// A destroyed context names nothing any more, so that destroying it
	// twice cannot count another context out and end the library under it.
	_alDestroySources(&SlotAt(slot)->rec.source_pool);
	SlotAt(slot)->inuse = false;
	liveCount--;
	_alcUnlockContext(cid);
	return ALC_NO_ERROR;
}

ALint alcGetCurrentContext(void)
{
	if (liveCount == 0 || _alcCCId == -1) {
		return 0;
	}
	return _alcCCId;
}

static al_device_rec *WriteDevice(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	return cc ? cc->write_device : nullptr;
}

static al_device_rec *ReadDevice(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	return cc ? cc->read_device : nullptr;
}

ALenum _alcGetWriteFormat(ALint cid)
{
	al_device_rec *d = WriteDevice(cid);
	return d ? d->format : 0;
}

ALuint _alcGetWriteSpeed(ALint cid)
{
	al_device_rec *d = WriteDevice(cid);
	return d ? d->speed : 0;
}

ALuint _alcGetWriteBufsiz(ALint cid)
{
	al_device_rec *d = WriteDevice(cid);
	return d ? d->bufsiz : 0;
}

ALenum _alcGetReadFormat(ALint cid)
{
	al_device_rec *d = ReadDevice(cid);
	return d ? d->format : 0;
}

ALuint _alcGetReadSpeed(ALint cid)
{
	al_device_rec *d = ReadDevice(cid);
	return d ? d->speed : 0;
}

ALuint _alcGetReadBufsiz(ALint cid)
{
	al_device_rec *d = ReadDevice(cid);
	return d ? d->bufsiz : 0;
}

ALboolean _alcIsContextSuspended(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	return cc ? cc->suspended : 1;
}

ALboolean _alcEnableCapture(void)
{
	return 0;
}

void _alcDisableCapture(void)
{
	fprintf(stderr, "Disable capture stub\n");
}
