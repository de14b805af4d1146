// Buffer queues. Every change holds the source's slot lock, so the mixing
// pass never reads arrays that an append or an unqueue is replacing.
#include "audio/al_queue.h"

#include <cstdlib>
#include <cstring>

#include "audio/al_buffer.h"
#include "audio/al_error.h"
#include "audio/al_main.h"
#include "audio/al_source.h"
#include "audio/alc/alc_context.h"

// Keeps each source's queue as two parallel arrays, buffer ids in bid_queue.queue and per-entry
// flags in entry_states, which share one size and must be resized or replaced together. Init and
// Clear leave a single empty entry of id 0, which the next append fills in place; further appends
// add at the end. read_index picks the current entry, and Unqueue rebuilds both arrays and moves
// the indexes down to match. The public calls take the source's slot lock, do the work, unlock,
// and only then record an error.
void _alSourceQueueInit(al_source_rec *src)
{
	src->bid_queue = {};
	src->entry_states = nullptr;
	_alSourceQueueClear(src);
}

// The size drops to 0 before the append, so Append skips its fill-in-place branch and reallocates
// both arrays to one entry with a fresh state. If that allocation fails, the size stays 0.
void _alSourceQueueClear(al_source_rec *src)
{
	al_bid_queue &q = src->bid_queue;
	for (ALint i = 0; i < q.size; i++) {
		if (q.queue[i]) {
			_alBidRemoveQueueRef(q.queue[i], src->sid);
		}
	}
	q.read_index = 0;
	q.write_index = 0;
	q.size = 0;
	_alSourceQueueAppend(src, 0);
}

void _alSourceQueueAppend(al_source_rec *src, ALuint bid)
{
	al_bid_queue &q = src->bid_queue;
	// An empty entry at write_index takes the id without growing the queue: [0] becomes [7], not
	// [0, 7], and the entry keeps its state.
	if (q.size > 0 && q.queue[q.write_index] == 0) {
		q.queue[q.write_index] = bid;
		return;
	}
	const size_t n = static_cast<size_t>(q.size) + 1;
	void *ids = realloc(q.queue, n * sizeof(ALuint));
	if (!ids) {
		return;
	}
	// Stored at once, because realloc has already released the old block. If the second realloc
	// fails, the id array merely has spare room and size still fits both arrays.
	q.queue = static_cast<ALuint *>(ids);
	void *states = realloc(src->entry_states, n * sizeof(al_queue_entry_state));
	if (!states) {
		return;
	}
	src->entry_states = static_cast<al_queue_entry_state *>(states);
	const ALint at = q.size;
	if (bid != 0) {
		q.write_index = at;
	}
	_alSourceStateInit(&src->entry_states[at]);
	q.queue[at] = bid;
	q.size++;
}

// Clear has already given entry 0 a fresh state, so only the id is written. An id of 0 leaves the
// source without a buffer.
void _alSourceQueueHead(al_source_rec *src, ALuint bid)
{
	_alSourceQueueClear(src);
	al_bid_queue &q = src->bid_queue;
	if (q.size < 1) {
		return;  // no room for even one entry
	}
	q.queue[0] = bid;
	q.read_index = 0;
	q.write_index = 0;
	q.size = 1;
}

al_queue_entry_state *_alSourceQueueGetCurrentState(al_source_rec *src)
{
	const al_bid_queue &q = src->bid_queue;
	if (!src->entry_states || q.read_index < 0 || q.read_index >= q.size) {
		return nullptr;
	}
	// This points into entry_states, so a later append, clear or unqueue can leave it dangling.
	return &src->entry_states[q.read_index];
}

// The locked source for a call on n buffer ids, or null with any error recorded.
static al_source_rec *LockForList(ALint cid, ALuint sid, ALsizei n, const ALuint *bids)
{
	return _alCheckIdCount(cid, n, bids) ? _alLockSourceOrError(cid, sid) : nullptr;
}

void alSourceQueueBuffers(ALuint sid, ALsizei n, const ALuint *bids)
{
	ALint cid = _alcCCId;
	al_source_rec *src = LockForList(cid, sid, n, bids);
	if (!src) {
		return;
	}
	bool known = true;
	_alLockBuffer();
	// All ids are checked before the first append, so one unknown id means that nothing is queued.
	// An id of 0 passes the check and is skipped below.
	for (ALsizei i = 0; i < n && known; i++) {
		known = bids[i] == 0 || _alIsBuffer(bids[i]);
	}
	_alUnlockBuffer();
	if (known) {
		for (ALsizei i = 0; i < n; i++) {
			if (bids[i]) {
				_alSourceQueueAppend(src, bids[i]);
			}
		}
	}
	_alUnlockSource(cid, sid);
	if (!known) {
		_alRecordError(cid, AL_INVALID_NAME);
	}
}

void alQueuei(ALuint sid, ALenum param, ALint value)
{
	ALint cid = _alcCCId;
	al_source_rec *src = _alLockSourceOrError(cid, sid);
	if (!src) {
		return;
	}
	ALenum error = AL_NO_ERROR;
	switch (param) {
	case AL_BUFFER:
		if (alIsBuffer(static_cast<ALuint>(value))) {
			_alSourceQueueAppend(src, static_cast<ALuint>(value));
		} else {
			error = AL_INVALID_VALUE;
		}
		break;
	case AL_SOURCE_RELATIVE:
	case AL_LOOPING:
		error = _alCheckRangeb(value) ? AL_ILLEGAL_ENUM : AL_INVALID_VALUE;
		break;
	default:
		error = AL_INVALID_VALUE;
	}
	_alUnlockSource(cid, sid);
	if (error != AL_NO_ERROR) {
		_alRecordError(cid, error);
	}
}

// Drops the given ids from the played head of the queue: each id claims
// the first entry of that buffer not claimed yet.
static ALenum Unqueue(al_source_rec *src, ALsizei n, const ALuint *bids)
{
	al_bid_queue &q = src->bid_queue;
	if (n >= q.read_index) {
		return AL_INVALID_VALUE;
	}
	const size_t size = static_cast<size_t>(q.size);
	bool *removed = static_cast<bool *>(calloc(size, sizeof(bool)));
	ALuint *ids = static_cast<ALuint *>(malloc(size * sizeof(ALuint)));
	al_queue_entry_state *states = static_cast<al_queue_entry_state *>(malloc(size * sizeof(al_queue_entry_state)));
	// Tested before a reference is dropped or an array replaced, so running out of memory leaves
	// the queue as it was.
	if (!removed || !ids || !states) {
		free(removed);
		free(ids);
		free(states);
		return AL_OUT_OF_MEMORY;
	}
	for (ALsizei k = 0; k < n; k++) {
		for (size_t i = 0; i < size; i++) {
			if (!removed[i] && q.queue[i] == bids[k]) {
				removed[i] = true;
				_alBidRemoveQueueRef(q.queue[i], src->sid);
				break;
			}
		}
	}
	ALint kept = 0, readIndex = q.read_index, writeIndex = q.write_index;
	for (size_t i = 0; i < size; i++) {
		if (removed[i]) {
			// With ids [5, 6, 7] and both indexes at 2, removing 5 leaves [6, 7] and both indexes
			// at 1, still on 7.
			readIndex -= static_cast<ALint>(i) <= q.read_index;
			writeIndex -= static_cast<ALint>(i) <= q.write_index;
			continue;
		}
		ids[kept] = q.queue[i];
		states[kept] = src->entry_states[i];
		kept++;
	}
	free(removed);
	free(q.queue);
	free(src->entry_states);
	q.queue = ids;
	src->entry_states = states;
	q.size = kept;
	q.read_index = readIndex < 0 ? 0 : readIndex;
	q.write_index = writeIndex < 0 ? 0 : writeIndex;
	return AL_NO_ERROR;
}

void alSourceUnqueueBuffers(ALuint sid, ALsizei n, ALuint *bids)
{
	ALint cid = _alcCCId;
	al_source_rec *src = LockForList(cid, sid, n, bids);
	if (!src) {
		return;
	}
	ALenum error = Unqueue(src, n, bids);
	_alUnlockSource(cid, sid);
	if (error != AL_NO_ERROR) {
		_alRecordError(cid, error);
	}
}
