// Locking design of the audio library. Every lock is taken in this order,
// outermost first, and none is taken while a later one is held:
//
//   1. pause_mutex: held by the mixing thread for a whole period; from
//      outside only by alcMakeContextCurrent (before the contexts' lock).
//   2. the contexts' table lock, then one context's lock (slot mutex).
//      These are held only briefly to look things up; see 4.
//   3. mix_mutex: the pass over the mix pool, and play, stop, pause,
//      rewind, source deletion and capture start and stop. The mix pool
//      and the streaming-buffer list change only under it.
//   4. a source's slot lock: one source's attributes, queue and play state.
//      Setters, getters, queue changes and the pass take it. The slot is
//      found under the context's lock, which is released before the slot
//      lock is waited for; records and slot mutexes never move or go until
//      their context is released, so the record is checked again once
//      locked.
//   5. a context's lock (to record an error; the filter chain reads the
//      listener and the speakers under it).
//   6. the buffer lock: the buffer pool, its records and their reference
//      lists. It may be taken under a context's lock, never the reverse:
//      errors found under the buffer lock are recorded after its release.
//
// Buffer records likewise never move: the pool grows its array of record
// pointers, not the records.
#include "audio/al_mixer.h"

#include "audio/al_buffer.h"
#include "audio/al_error.h"
#include "audio/al_mspool.h"
#include "audio/al_source.h"
#include "audio/alc/alc_context.h"

#include <cstdlib>

ThreadID mixthread;
std::atomic<ALboolean> time_for_mixer_to_die{0};

static MutexID mix_mutex;
static MutexID pause_mutex;
static alMixPool mspool;

// The streaming buffers that sources play; 0 marks an empty slot.
static struct {
	ALuint *names;
	ALuint slots;
	ALuint used;
} streaming;

// A period with no source mixed writes nothing yet.
static int sync_mixer_iterate(int)
{
	return 0;
}

int (*mixer_iterate)(int) = sync_mixer_iterate;

ALboolean _alInitMixer(void)
{
	mix_mutex = Posix_CreateMutex();
	pause_mutex = Posix_CreateMutex();
	if (!mix_mutex || !pause_mutex) {
		Posix_DestroyMutex(mix_mutex);
		Posix_DestroyMutex(pause_mutex);
		mix_mutex = pause_mutex = nullptr;
		return 0;
	}
	return 1;
}

ALboolean _alMixerReady(void)
{
	return mix_mutex != nullptr;
}

void _alSetMixer(ALboolean)
{
	mixer_iterate = sync_mixer_iterate;
}

static void _alDestroyMixSource(void *entry);

void _alDestroyMixer(void)
{
	_alMixPoolFree(&mspool, _alDestroyMixSource);
	free(streaming.names);
	streaming = {};
	Posix_DestroyMutex(mix_mutex);
	if (pause_mutex && Posix_TryLockMutex(pause_mutex) != -2) {
		Posix_UnlockMutex(pause_mutex);
	}
	Posix_DestroyMutex(pause_mutex);
	mix_mutex = pause_mutex = nullptr;
	mixthread = nullptr;
}

void _alLockMixerPause(void)
{
	if (pause_mutex) {
		Posix_LockMutex(pause_mutex);
	}
}

void _alUnlockMixerPause(void)
{
	if (pause_mutex) {
		Posix_UnlockMutex(pause_mutex);
	}
}

void FL_alLockMixBuf(const char *, int)
{
	if (mix_mutex) {
		Posix_LockMutex(mix_mutex);
	}
}

void FL_alUnlockMixBuf(const char *, int)
{
	if (mix_mutex) {
		Posix_UnlockMutex(mix_mutex);
	}
}

//
// Play and stop
//

static void _alAddStreamingBuffer(ALuint bid)
{
	if (streaming.used >= streaming.slots) {
		void *grown = realloc(streaming.names, (streaming.slots + 1) * sizeof(ALuint));
		if (!grown) {
			return;
		}
		streaming.names = static_cast<ALuint *>(grown);
		streaming.names[streaming.slots++] = 0;
	}
	for (ALuint k = 0; k < streaming.slots; k++) {
		ALuint i = (streaming.used + k) % streaming.slots;
		if (streaming.names[i] == 0) {
			streaming.names[i] = bid;
			streaming.used++;
			return;
		}
	}
}

static void RemoveStreamingBuffer(ALuint bid)
{
	for (ALuint i = 0; i < streaming.slots; i++) {
		if (streaming.names[i] == bid) {
			streaming.names[i] = 0;
			streaming.used--;
		}
	}
}

// Starts a locked source that is not playing: 1 when it joined the pool.
static ALint AllocMixSource(ALint cid, al_source_rec *src)
{
	const al_bid_queue &q = src->bid_queue;
	if (q.size <= 0) {
		_alRecordError(cid, AL_ILLEGAL_COMMAND);
		return 0;
	}
	const ALuint bid = q.queue[q.read_index];
	_alLockBuffer();
	al_buffer_rec *buf = bid ? _alGetBuffer(bid) : nullptr;
	const bool isStreaming = buf && (buf->flags & ALB_STREAMING);
	_alUnlockBuffer();
	if (!buf) {
		_alRecordError(cid, AL_INVALID_NAME);
		return 0;
	}
	if (isStreaming) {
		_alAddStreamingBuffer(bid);
	}
	// The current reference first, so that a buffer waiting to be deleted
	// does not go between the two.
	_alBidAddCurrentRef(bid, src->sid);
	if (q.read_index < q.size - 1) {
		_alBidRemoveQueueRef(bid, src->sid);
	}
	int index = _alMixPoolAlloc(&mspool);
	if (index < 0) {
		_alBidRemoveCurrentRef(bid, src->sid);
		return 0;
	}
	mspool.items[index].context_id = cid;
	mspool.items[index].sid = src->sid;
	mspool.items[index].flags = MIXSRC_PLAY;
	src->state = AL_PLAYING;
	src->play_offset = 0;
	src->bid_queue.read_index = 0;
	return 1;
}

void _alAddSourceToMixer(ALuint sid)
{
	ALint cid = _alcCCId;
	al_source_rec *src = _alLockSourceOrError(cid, sid);
	if (!src) {
		return;
	}
	if (src->state == AL_PAUSED) {
		src->state = AL_PLAYING;
	} else if (src->state != AL_PLAYING) {
		AllocMixSource(cid, src);
	}
	_alUnlockSource(cid, sid);
}

ALint _alRemoveSourceFromMixer(ALuint sid)
{
	ALint cid = _alcCCId;
	al_source_rec *src = _alLockSourceRecord(cid, sid);
	if (!src) {
		_alRecordError(cid, AL_INVALID_NAME);
		return 0;
	}
	const ALint state = src->state;
	_alUnlockSource(cid, sid);
	if (state == AL_INITIAL || state == AL_STOPPED) {
		return 0;
	}
	for (ALuint i = 0; i < mspool.count; i++) {
		if (mspool.items[i].inuse && mspool.items[i].sid == sid) {
			return _alMixPoolDealloc(&mspool, static_cast<int>(i), _alDestroyMixSource);
		}
	}
	return 0;
}

static void _alDestroyMixSource(void *entry)
{
	alMixSource *mix = static_cast<alMixSource *>(entry);
	const ALint cid = mix->context_id;
	const ALuint sid = mix->sid;
	al_source_rec *src = _alLockSourceRecord(cid, sid);
	if (!src) {
		return;
	}
	src->state = AL_STOPPED;
	src->bid_queue.read_index = 0;
	mix->sid = 0;
	const al_bid_queue &q = src->bid_queue;
	if (q.size <= 0) {
		_alUnlockSource(cid, sid);
		_alRecordError(_alcCCId, AL_ILLEGAL_COMMAND);
		return;
	}
	const ALuint bid = q.queue[0];
	_alBidRemoveCurrentRef(bid, sid);
	if (q.size != 1) {
		_alBidAddQueueRef(bid, sid);
	}
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);
	const bool isStreaming = buf && (buf->flags & ALB_STREAMING);
	if (_alBufferIsCallback(buf) && buf->destroy_source_callback) {
		buf->destroy_source_callback(sid);
	}
	_alUnlockBuffer();
	if (isStreaming) {
		RemoveStreamingBuffer(bid);
	}
	_alUnlockSource(cid, sid);
}

void _alMixRetireSource(ALuint sid)
{
	for (ALuint i = 0; i < mspool.count; i++) {
		if (mspool.items[i].inuse && mspool.items[i].sid == sid) {
			mspool.items[i].flags = MIXSRC_RETIRE;
		}
	}
}

ALuint _alMixPoolLive(void)
{
	ALuint live = 0;
	for (ALuint i = 0; i < mspool.count; i++) {
		live += mspool.items[i].inuse;
	}
	return live;
}
