/*
 * Keeps the process's audio buffers in one growing pool, hands out their ids and stores samples in
 * the form the mixer reads. Records are looked up by id under the single buffer mutex, and errors
 * are recorded after the unlock. New data pass through _alBufferCanonizeData, then SplitCanonical,
 * which spreads them over one array per channel, then StoreSplit, which swaps those arrays into
 * the record. Sources enter themselves in two reference lists, and a deletion is put off while
 * either holds an entry. _alInitBuffers must run before any locking; where the mixing lock is
 * needed too, it is taken before the buffer mutex.
 */
#include "audio/al_buffer.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "audio/al_debug.h"
#include "audio/al_error.h"
#include "audio/al_main.h"
#include "audio/al_mixer.h"
#include "audio/al_source.h"
#include "audio/alc/alc_context.h"
#include "audio/arch/posix_threads.h"
#include "audio/audioconvert/ac_wave.h"
#include "audio/audioconvert/audioconvert.h"

static MutexID buf_mutex;
static buffer_pool buf_pool;
// Incremented before use, so the first buffer is 0x8001, well clear of 0, which marks a slot never
// used. _alDestroyBuffers leaves the counter alone, so a restart does not begin again with old
// ids.
static ALuint bid_counter = 0x8000;

// Errors go to the current context. The context's lock ranks before the
// buffer lock, so errors are recorded only once the buffer mutex is free.
static void RecordError(ALenum code)
{
	_alRecordError(_alcCCId, code);
}

//
// The pool
//

void bpool_init(buffer_pool *bpool)
{
	*bpool = {};
}

// Grows the pool to n slots: 0 counts as 1, the present size succeeds at once and a smaller one
// fails. The size field is raised only in the last step, so after a failure the pool still works
// with its old slots.
ALboolean bpool_resize(buffer_pool *bpool, size_t n)
{
	if (n == 0) {
		n = 1;
	}
	if (n == bpool->size) {
		return 1;
	}
	if (n < bpool->size || n > INT_MAX) {
		return 0;  // records are never dropped by a resize
	}
	// Each result is stored back at once, because a successful realloc may have freed the old
	// array. If the map then fails, the pool array is merely longer than size says.
	void *records = realloc(bpool->pool, n * sizeof(al_buffer_rec *));
	if (!records) {
		return 0;
	}
	bpool->pool = static_cast<al_buffer_rec **>(records);
	void *map = realloc(bpool->map, n * sizeof(ALuint));
	if (!map) {
		return 0;
	}
	bpool->map = static_cast<ALuint *>(map);
	for (size_t i = bpool->size; i < n; i++) {
		bpool->pool[i] = nullptr;
		bpool->map[i] = 0;
	}
	// New slots get their record at once, so that a slot always has one.
	for (size_t i = bpool->size; i < n; i++) {
		bpool->pool[i] = static_cast<al_buffer_rec *>(calloc(1, sizeof(al_buffer_rec)));
		if (!bpool->pool[i]) {
			// Undoes only this call's records, from the old size up to i; the slots before them
			// hold records that are in use or ready for reuse.
			for (size_t k = bpool->size; k < i; k++) {
				free(bpool->pool[k]);
				bpool->pool[k] = nullptr;
			}
			return 0;
		}
	}
	bpool->size = static_cast<ALuint>(n);
	return 1;
}

// Takes the lowest free slot. The record is read without a null test, since bpool_resize gives
// every slot below size its record.
int bpool_first_free_index(buffer_pool *bpool)
{
	for (ALuint i = 0; i < bpool->size; i++) {
		if (!bpool->pool[i]->in_use) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

int bpool_alloc(buffer_pool *bpool)
{
	int index = bpool_first_free_index(bpool);
	if (index < 0) {
		// Grows by half, but to no less than 20 slots: an empty pool goes to 20, then 30, then 45.
		size_t grown = bpool->size + bpool->size / 2;
		if (!bpool_resize(bpool, grown > 20 ? grown : 20)) {
			return -1;
		}
		index = bpool_first_free_index(bpool);
		if (index < 0) {
			return -1;
		}
	}
	al_buffer_rec *buf = bpool->pool[index];
	ALuint bid = bpool_next_bid();
	// in_use is set before _alInitBuffer, which clears the record but carries this flag over. The
	// new map entry overwrites the id of the slot's former buffer, which from then on is not
	// found.
	buf->in_use = 1;
	bpool->map[index] = bid;
	_alInitBuffer(buf, bid);
	return static_cast<int>(bid);
}

// Matches the id alone. bpool_dealloc leaves the id in the map, so bpool_index and bpool_dealloc
// test in_use as well.
int bpool_bid_to_index(buffer_pool *bpool, ALuint bid)
{
	for (ALuint i = 0; i < bpool->size; i++) {
		if (bpool->map[i] == bid) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

al_buffer_rec *bpool_index(buffer_pool *bpool, ALuint bid)
{
	int index = bpool_bid_to_index(bpool, bid);
	if (index < 0 || !bpool->pool[index]->in_use) {
		return nullptr;
	}
	return bpool->pool[index];
}

// destroy runs first, while the record still has its id and pointers; then the slot is released.
// The record itself is not freed but waits for bpool_alloc to reuse it, so its address stays valid
// until bpool_free.
ALboolean bpool_dealloc(buffer_pool *bpool, ALuint bid, void (*destroy)(void *))
{
	int index = bpool_bid_to_index(bpool, bid);
	if (index < 0 || !bpool->pool[index]->in_use) {
		return 0;
	}
	destroy(bpool->pool[index]);
	bpool->pool[index]->in_use = 0;
	return 1;
}

void bpool_free(buffer_pool *bpool, void (*destroy)(void *))
{
	for (ALuint i = 0; i < bpool->size; i++) {
		if (bpool->pool[i]->in_use) {
			destroy(bpool->pool[i]);
		}
		free(bpool->pool[i]);
	}
	free(bpool->pool);
	free(bpool->map);
	*bpool = {};
}

ALuint bpool_next_bid(void)
{
	return ++bid_counter;
}

//
// Records
//

void _alInitBuffer(al_buffer_rec *buf, ALuint bid)
{
	// Clearing drops the references, callbacks and flags of the slot's former buffer. Pointers are
	// overwritten, not freed, so _alDestroyBuffer must have run on a record that was used before.
	ALboolean inUse = buf->in_use;
	*buf = {};
	buf->in_use = inUse;
	buf->bid = bid;
	buf->num_channels = static_cast<ALint>(_alcGetNumSpeakers(_alcCCId));
	buf->format = static_cast<ALushort>(canon_format);
	buf->frequency = canon_speed;
}

static void FreeRefs(al_buffer_refs *refs)
{
	free(refs->sids);
	*refs = {};
}

void _alDestroyBuffer(void *record)
{
	al_buffer_rec *buf = static_cast<al_buffer_rec *>(record);
	// The callback gets the id before anything is freed, and its pointer is then cleared so that
	// it runs once. The flag is tested too, because alBufferData clears the flag but leaves the
	// pointer.
	if (_alBufferIsCallback(buf) && buf->destroy_buffer_callback) {
		buf->destroy_buffer_callback(buf->bid);
		buf->destroy_buffer_callback = nullptr;
	}
	for (ALshort *&data : buf->channel_data) {
		free(data);
		data = nullptr;
	}
	FreeRefs(&buf->queue_refs);
	FreeRefs(&buf->current_refs);
}

ALboolean _alInitBuffers(void)
{
	// A second call keeps the existing mutex rather than replacing one that may be held.
	if (!buf_mutex) {
		buf_mutex = Posix_CreateMutex();
	}
	return buf_mutex != nullptr;
}

void _alDestroyBuffers(void)
{
	// The pool is freed without taking the mutex, so no other thread may be using buffers by now.
	// Afterwards locking returns 0 until _alInitBuffers runs again.
	bpool_free(&buf_pool, _alDestroyBuffer);
	Posix_DestroyMutex(buf_mutex);
	buf_mutex = nullptr;
}

ALboolean FL_alLockBuffer(const char *file, int line)
{
	if (!buf_mutex) {
		return 0;
	}
	_alDebug(ALD_LOCK, file, line, "locking buffers");
	Posix_LockMutex(buf_mutex);
	return 1;
}

ALboolean FL_alUnlockBuffer(const char *file, int line)
{
	if (!buf_mutex) {
		return 0;
	}
	_alDebug(ALD_LOCK, file, line, "unlocking buffers");
	Posix_UnlockMutex(buf_mutex);
	return 1;
}

ALboolean _alIsBuffer(ALuint bid)
{
	return bpool_bid_to_index(&buf_pool, bid) >= 0;
}

al_buffer_rec *_alGetBuffer(ALuint bid)
{
	return bpool_index(&buf_pool, bid);
}

ALenum _alGetBufferState(const al_buffer_rec *buf)
{
	if (!buf) {
		return AL_UNUSED;
	}
	// Current wins over queued: a buffer that is current in one source and waiting in another
	// reports AL_CURRENT.
	if (buf->current_refs.items > 0) {
		return AL_CURRENT;
	}
	if (buf->queue_refs.items > 0) {
		return AL_QUEUED;
	}
	return AL_UNUSED;
}

ALenum _alGetBidState(ALuint bid)
{
	return _alGetBufferState(_alGetBuffer(bid));
}

ALboolean _alBufferIsCallback(const al_buffer_rec *buf)
{
	return buf && (buf->flags & ALB_CALLBACK) != 0;
}

ALboolean _alBidIsCallback(ALuint bid)
{
	return _alBufferIsCallback(_alGetBuffer(bid));
}

ALboolean _alBidIsStreaming(ALuint bid)
{
	al_buffer_rec *buf = _alGetBuffer(bid);
	return buf && (buf->flags & ALB_STREAMING) != 0;
}

void _alNumBufferHint(ALuint n)
{
	_alLockBuffer();
	// Passing the larger of hint and present size avoids a request to shrink: a hint of 3 for a
	// pool of 20 changes nothing. A failed growth goes unreported, as bpool_alloc grows the pool
	// on demand anyway.
	bpool_resize(&buf_pool, n > buf_pool.size ? n : buf_pool.size);
	_alUnlockBuffer();
}

al_buffer_rec *_alGetBufferFromSid(ALint cid, ALuint sid)
{
	ALuint bid = _alSourceCurrentBid(cid, sid);
	_alLockBuffer();
	al_buffer_rec *buf = bid ? _alGetBuffer(bid) : nullptr;
	_alUnlockBuffer();
	return buf;
}

//
// References
//

static void AddRef(al_buffer_refs *refs, ALuint sid)
{
	// Cleared entries are reused first. Earlier entries with the same id are not looked for, so a
	// source that queues a buffer twice holds two references.
	for (ALuint i = 0; i < refs->size; i++) {
		if (refs->sids[i] == 0) {
			refs->sids[i] = sid;
			refs->items++;
			return;
		}
	}
	// Keeps the byte count of the grown list within 32 bits: with 4-byte ids the largest size let
	// through is 536870911, which grows to 1073741823 entries or 4294967292 bytes.
	if (refs->size > (UINT_MAX - 1) / 2 / sizeof(ALuint)) {
		return;
	}
	// Capacity runs 0, 1, 3, 7, 15. The new entries must be zeroed, since 0 marks a free one; the
	// first of them, at the old size, takes the id.
	ALuint grown = refs->size * 2 + 1;
	void *sids = realloc(refs->sids, grown * sizeof(ALuint));
	if (!sids) {
		return;
	}
	refs->sids = static_cast<ALuint *>(sids);
	memset(refs->sids + refs->size, 0, (grown - refs->size) * sizeof(ALuint));
	refs->sids[refs->size] = sid;
	refs->size = grown;
	refs->items++;
}

static void RemoveRef(al_buffer_rec *buf, al_buffer_refs *refs, ALuint sid)
{
	// Drops a single entry, so each reference added needs its own removal.
	for (ALuint i = 0; i < refs->size; i++) {
		if (refs->sids[i] == sid) {
			refs->sids[i] = 0;
			refs->items--;
			break;
		}
	}
	// A deletion that was put off happens here, once both lists are empty and not just this one.
	// bpool_dealloc frees the lists but keeps the record, so buf remains a valid address.
	if ((buf->flags & ALB_PENDING_DELETE) && _alGetBufferState(buf) == AL_UNUSED) {
		bpool_dealloc(&buf_pool, buf->bid, _alDestroyBuffer);
	}
}

void _alBidAddQueueRef(ALuint bid, ALuint sid)
{
	_alLockBuffer();
	if (al_buffer_rec *buf = _alGetBuffer(bid)) {
		AddRef(&buf->queue_refs, sid);
	}
	_alUnlockBuffer();
}

void _alBidAddCurrentRef(ALuint bid, ALuint sid)
{
	_alLockBuffer();
	if (al_buffer_rec *buf = _alGetBuffer(bid)) {
		AddRef(&buf->current_refs, sid);
	}
	_alUnlockBuffer();
}

void _alBidRemoveQueueRef(ALuint bid, ALuint sid)
{
	_alLockBuffer();
	if (al_buffer_rec *buf = _alGetBuffer(bid)) {
		RemoveRef(buf, &buf->queue_refs, sid);
	}
	_alUnlockBuffer();
}

void _alBidRemoveCurrentRef(ALuint bid, ALuint sid)
{
	_alLockBuffer();
	if (al_buffer_rec *buf = _alGetBuffer(bid)) {
		RemoveRef(buf, &buf->current_refs, sid);
	}
	_alUnlockBuffer();
}

void _alBidRemoveAllRefs(ALuint bid, ALuint sid)
{
	_alLockBuffer();
	if (al_buffer_rec *buf = _alGetBuffer(bid)) {
		// Unlike RemoveRef, this clears each entry with the id, so a buffer queued several times
		// is let go in one call. The deletion test waits until both lists are done.
		for (al_buffer_refs *refs : {&buf->queue_refs, &buf->current_refs}) {
			for (ALuint i = 0; i < refs->size; i++) {
				if (refs->sids[i] == sid) {
					refs->sids[i] = 0;
					refs->items--;
				}
			}
		}
		if ((buf->flags & ALB_PENDING_DELETE) && _alGetBufferState(buf) == AL_UNUSED) {
			bpool_dealloc(&buf_pool, buf->bid, _alDestroyBuffer);
		}
	}
	_alUnlockBuffer();
}

//
// Callback buffers
//

void _alBufferDataWithCallback_BREM(ALuint bid, al_buffer_data_callback data, al_source_destroy_callback sourceGone,
                                    al_buffer_destroy_callback bufferGone)
{
	// A pass reads the callback and the arrays of the buffers it plays
	// without the buffer lock: they change only between two passes.
	alMixBufGuard mixing;
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);
	if (buf) {
		// Samples come from the callback from now on, so the stored arrays go and the size becomes
		// 0 to match.
		for (ALshort *&d : buf->channel_data) {
			free(d);
			d = nullptr;
		}
		buf->size = 0;
		buf->data_callback = data;
		buf->destroy_source_callback = sourceGone;
		buf->destroy_buffer_callback = bufferGone;
		buf->flags |= ALB_CALLBACK;
	}
	_alUnlockBuffer();
	if (!buf) {
		RecordError(AL_INVALID_NAME);
	}
}

void _alBidCallDestroyCallbackSource(ALuint sid)
{
	ALuint bid = _alSourceCurrentBid(_alcCCId, sid);
	if (!bid) {
		return;
	}
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);
	// The callback runs with the buffer mutex held, so other threads that need a buffer wait until
	// it returns.
	if (buf && buf->destroy_source_callback) {
		buf->destroy_source_callback(sid);
	}
	_alUnlockBuffer();
}

//
// The interface
//

void alGenBuffers(ALsizei n, ALuint *bids)
{
	if (n == 0) {
		return;
	}
	if (n < 0) {
		RecordError(AL_INVALID_VALUE);
		return;
	}
	// Ids are gathered in a private array, so the caller's array is written only once all n
	// buffers exist.
	ALuint *made = static_cast<ALuint *>(malloc(static_cast<size_t>(n) * sizeof(ALuint)));
	if (!made) {
		RecordError(AL_OUT_OF_MEMORY);
		return;
	}
	_alLockBuffer();
	ALsizei count = 0;
	for (; count < n; count++) {
		int bid = bpool_alloc(&buf_pool);
		if (bid < 0) {
			break;
		}
		made[count] = static_cast<ALuint>(bid);
	}
	_alUnlockBuffer();
	// All or nothing: the buffers made so far are given back. This comes after the unlock because
	// alDeleteBuffers takes the mutex itself; with a count of 0 it returns at once.
	if (count < n) {
		alDeleteBuffers(count, made);
		RecordError(AL_OUT_OF_MEMORY);
	} else if (bids) {
		memcpy(bids, made, static_cast<size_t>(n) * sizeof(ALuint));
	}
	free(made);
}

void alDeleteBuffers(ALsizei n, const ALuint *bids)
{
	if (n == 0) {
		return;
	}
	alMixBufGuard mixing;  // a pass reads the buffers it plays unlocked
	ALenum error = AL_NO_ERROR;
	_alLockBuffer();
	if (n < 0 || !bids) {
		error = AL_INVALID_VALUE;
	} else {
		// A name that no slot holds fails the whole call before anything is deleted.
		for (ALsizei i = 0; i < n; i++) {
			if (!_alIsBuffer(bids[i])) {
				error = AL_INVALID_NAME;
			}
		}
	}
	if (error == AL_NO_ERROR) {
		// Unused buffers go at once. One that a source still refers to only gets the flag, and
		// keeps its id and samples until its last reference is removed. If an unused buffer is
		// listed twice, the second visit finds it gone and the call ends in AL_INVALID_NAME.
		for (ALsizei i = n - 1; i >= 0; i--) {
			al_buffer_rec *buf = _alGetBuffer(bids[i]);
			if (!buf) {
				error = AL_INVALID_NAME;
			} else if (_alGetBufferState(buf) == AL_UNUSED) {
				bpool_dealloc(&buf_pool, bids[i], _alDestroyBuffer);
			} else {
				buf->flags |= ALB_PENDING_DELETE;
			}
		}
	}
	_alUnlockBuffer();
	if (error != AL_NO_ERROR) {
		RecordError(error);
	}
}

ALboolean alIsBuffer(ALuint bid)
{
	_alLockBuffer();
	ALboolean yes = _alIsBuffer(bid);
	_alUnlockBuffer();
	return yes;
}

static ALint FormatChannels(ALenum format)
{
	// Everything but the two mono formats counts as stereo, so other kinds of format must be ruled
	// out beforehand, as _alBufferCanonizeData does with IsPcmFormat.
	return format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 ? 1 : 2;
}

void alGetBufferi(ALuint bid, ALenum param, ALint *out)
{
	if (!out) {
		return;
	}
	ALenum error = AL_NO_ERROR;
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);
	if (!buf) {
		error = AL_INVALID_NAME;
	} else {
		// The answers describe the stored form, not the data as given: canonical rate and format,
		// and the bytes of one channel array. An unknown parameter sets the result to 0, while an
		// unknown name leaves it untouched.
		switch (param) {
		case AL_FREQUENCY:
			*out = static_cast<ALint>(buf->frequency);
			break;
		case AL_BITS:
			*out = _al_formatbits(buf->format);
			break;
		case AL_CHANNELS:
			*out = FormatChannels(buf->format);
			break;
		case AL_SIZE:
			*out = static_cast<ALint>(buf->size);
			break;
		default:
			error = AL_ILLEGAL_ENUM;
			*out = 0;
		}
	}
	_alUnlockBuffer();
	if (error != AL_NO_ERROR) {
		RecordError(error);
	}
}

void alGetBufferf(ALuint bid, ALenum param, ALfloat *out)
{
	// The four parameters that alGetBufferi answers have consecutive values, so a range test picks
	// them out.
	if (param >= AL_FREQUENCY && param <= AL_SIZE) {
		if (out) {
			ALint value;
			_alLockBuffer();
			bool live = _alGetBuffer(bid) != nullptr;
			_alUnlockBuffer();
			alGetBufferi(bid, param, &value);
			if (live) {
				*out = static_cast<ALfloat>(value);
			}
		}
		return;
	}
	if (!out) {
		return;
	}
	_alLockBuffer();
	bool live = _alGetBuffer(bid) != nullptr;
	_alUnlockBuffer();
	RecordError(live ? AL_ILLEGAL_ENUM : AL_INVALID_NAME);
}

static bool IsPcmFormat(ALenum format)
{
	return format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO8 ||
	       format == AL_FORMAT_STEREO16;
}

static bool IsWaveImage(ALenum format)
{
	return format == AL_FORMAT_WAVE_BREM || format == AL_FORMAT_WAVE_IMA_ADPCM_BREM ||
	       format == AL_FORMAT_WAVE_MS_ADPCM_BREM;
}

// A whole WAV image, whatever its coding: decoded, then converted like PCM
// data given in its own format and rate.
static void *CanonizeWaveImage(const void *data, ALsizei size, ALenum toFormat, ALsizei toFreq, ALsizei *newSize)
{
	if (size < 0 || (size > 0 && !data)) {
		RecordError(AL_INVALID_VALUE);
		return nullptr;
	}
	ALuint decodedSize = 0;
	void *decoded = nullptr;
	ALushort acFormat = 0, channels = 0, rate = 0;
	// Format, channels and rate come from the image itself, which is why the rate passed to
	// alBufferData plays no part here.
	if (!acLoadWAV(data, static_cast<ALuint>(size), &decodedSize, &decoded, &acFormat, &channels, &rate)) {
		RecordError(AL_INVALID_VALUE);
		return nullptr;
	}
	const ALenum format = _al_AC2ALFMT(acFormat, channels);
	if (format < 0 || rate == 0) {
		fprintf(stderr, "alBufferData: WAVE data of %d channels at %d Hz cannot be played\n", channels, rate);
		free(decoded);
		RecordError(AL_INVALID_VALUE);
		return nullptr;
	}
	// The decoded block belongs to this function, so the conversion may work inside it. The result
	// is that same block, a new one or null; in the last two cases the decoded block is freed
	// below.
	void *result = _alBufferCanonizeData(format, decoded, static_cast<ALsizei>(decodedSize), rate, toFormat,
	                                      toFreq, newSize, 1);
	if (result != decoded) {
		free(decoded);
	}
	return result;
}

void *_alBufferCanonizeData(ALenum format, const void *data, ALsizei size, ALsizei freq, ALenum toFormat,
                            ALsizei toFreq, ALsizei *newSize, ALboolean usePassed)
{
	if (format < 0) {
		return nullptr;
	}
	if (IsWaveImage(format)) {
		return CanonizeWaveImage(data, size, toFormat, toFreq, newSize);
	}
	// Anything but PCM and whole WAV images cannot be read at all.
	if (!IsPcmFormat(format) || !IsPcmFormat(toFormat)) {
		RecordError(AL_ILLEGAL_ENUM);
		return nullptr;
	}
	if (size < 0 || (size > 0 && !data) || freq <= 0 || toFreq <= 0) {
		RecordError(AL_INVALID_VALUE);
		return nullptr;
	}
	// Only whole frames are read: a trailing partial sample is dropped.
	const size_t frame = static_cast<size_t>(FormatChannels(format)) * (_al_formatbits(format) / 8);
	// A stereo 16-bit frame is 2 * 2 = 4 bytes, so 10 bytes are cut to 8.
	const size_t bytes = static_cast<size_t>(size) / frame * frame;

	if (format == toFormat && freq == toFreq) {
		*newSize = static_cast<ALsizei>(bytes);
		if (usePassed) {
			return const_cast<void *>(data);
		}
		// At least 1 byte is asked for, so that empty data still gives a non-null block; null is
		// how callers recognise a failure.
		void *copy = malloc(bytes ? bytes : 1);
		if (!copy) {
			RecordError(AL_OUT_OF_MEMORY);
			return nullptr;
		}
		if (bytes) {
			memcpy(copy, data, bytes);
		}
		return copy;
	}

	acAudioCVT cvt;
	if (acBuildAudioCVT(&cvt, _al_AL2ACFMT(format), static_cast<ALubyte>(FormatChannels(format)),
	                    static_cast<ALuint>(freq), _al_AL2ACFMT(toFormat),
	                    static_cast<ALubyte>(FormatChannels(toFormat)), static_cast<ALuint>(toFreq)) < 0) {
		RecordError(AL_INVALID_VALUE);
		return nullptr;
	}
	// The work block and every length the conversion keeps are ints: a block
	// that would pass INT_MAX is refused before a byte is read.
	const size_t multiple = cvt.lengthMultiple > 0 ? static_cast<size_t>(cvt.lengthMultiple) : 1;
	// INT_MAX is divided rather than bytes multiplied, so the test cannot overflow itself: with a
	// multiple of 8, anything above 268435455 bytes is refused. The second test bounds the final
	// length, which is stored in an int.
	if (bytes > static_cast<size_t>(INT_MAX) / multiple ||
	    static_cast<double>(bytes) * cvt.lengthRatio > static_cast<double>(INT_MAX)) {
		RecordError(AL_OUT_OF_MEMORY);
		return nullptr;
	}
	const size_t room = bytes * multiple;
	if (usePassed && room > bytes) {
		usePassed = 0;  // the passed block has no room for the result
	}
	uint8_t *block;
	if (usePassed) {
		block = static_cast<uint8_t *>(const_cast<void *>(data));
	} else {
		block = static_cast<uint8_t *>(malloc(room ? room : 1));
		if (!block) {
			RecordError(AL_OUT_OF_MEMORY);
			return nullptr;
		}
		if (bytes) {
			memcpy(block, data, bytes);
		}
	}
	cvt.buffer = block;
	cvt.length = static_cast<int32_t>(bytes);
	if (acConvertAudio(&cvt) < 0) {
		// A passed block still belongs to the caller, who frees it on seeing null, as
		// CanonizeWaveImage does.
		if (!usePassed) {
			free(block);
		}
		return nullptr;
	}
	*newSize = cvt.convertedLength;
	return block;
}

// A canonical block split into fresh arrays, one per channel of the buffer.
struct SplitChannels {
	// Starting from nulls lets FreeSplit run at any stage: after a partial allocation, after a
	// swap, or a second time.
	ALshort *data[6] = {};
	ALint channels = 0;
	ALuint length = 0;  // bytes of each
};

static void FreeSplit(SplitChannels *split)
{
	for (ALshort *&d : split->data) {
		free(d);
		d = nullptr;
	}
}

// Splits the block for the buffer; only the buffer's channel count is read
// under a lock, so a long block is split while the mixer goes on.
static ALenum SplitCanonical(ALuint bid, const void *block, ALsizei converted, ALenum blockFormat, SplitChannels *out)
{
	const ALint sourceChannels = FormatChannels(blockFormat);
	// Each array gets the whole of a mono block or half of a stereo one: 8000 stereo bytes make
	// arrays of 4000, whatever the number of output channels.
	out->length = static_cast<ALuint>(sourceChannels == 1 ? converted : converted / 2);
	_alLockBuffer();
	const al_buffer_rec *buf = _alGetBuffer(bid);
	// -1 stands for a buffer that is gone; the array count is capped at the 6 a record has room
	// for.
	out->channels = !buf ? -1 : buf->num_channels < 6 ? buf->num_channels : 6;
	_alUnlockBuffer();
	if (out->channels < 0) {
		return AL_INVALID_NAME;
	}
	for (ALint i = 0; i < out->channels; i++) {
		out->data[i] = static_cast<ALshort *>(malloc(out->length ? out->length : 1));
		if (!out->data[i]) {
			FreeSplit(out);
			return AL_OUT_OF_MEMORY;
		}
	}
	_alMonoifyOffset(out->data, 0, static_cast<const ALshort *>(block), out->length, out->channels, sourceChannels);
	return AL_NO_ERROR;
}

// Puts the split arrays in place of the buffer's; the split then holds
// what is to be freed, after the locks.
static ALenum StoreSplit(ALuint bid, SplitChannels *split, ALboolean refuseStreaming)
{
	ALenum error = AL_NO_ERROR;
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);  // it may have gone while the data were converted
	if (!buf) {
		error = AL_INVALID_NAME;
	} else if (refuseStreaming && (buf->flags & ALB_STREAMING)) {
		error = AL_ILLEGAL_COMMAND;
	} else {
		const ALint channels = buf->num_channels < 6 ? buf->num_channels : 6;
		// After the swap the split holds the old arrays; after an error it still holds the new
		// ones. Either way the caller's FreeSplit frees what the buffer does not own.
		for (ALint i = 0; i < channels && i < split->channels; i++) {
			std::swap(buf->channel_data[i], split->data[i]);
		}
		buf->size = split->length;
	}
	_alUnlockBuffer();
	return error;
}

void alBufferData(ALuint bid, ALenum format, const ALvoid *data, ALsizei size, ALsizei freq)
{
	// A pass reads the samples of the buffers it plays without the buffer
	// lock; their arrays change only between two passes. The conversion,
	// which for a long sound takes many periods, runs between two holds of
	// the mixing lock, never under it.
	ALenum error = AL_NO_ERROR;
	ALenum toFormat = 0;
	ALuint toFreq = 0;
	{
		alMixBufGuard mixing;
		_alLockBuffer();
		al_buffer_rec *buf = _alGetBuffer(bid);
		if (!buf) {
			error = AL_INVALID_NAME;
		} else if (buf->flags & ALB_STREAMING) {
			error = AL_ILLEGAL_COMMAND;
		} else {
			buf->flags &= ~ALB_CALLBACK;
			// Format and rate are copied out, since the record must not be read once the locks are
			// released for the conversion.
			toFormat = buf->format;
			toFreq = buf->frequency;
		}
		_alUnlockBuffer();
	}
	if (error != AL_NO_ERROR) {
		RecordError(error);
		return;
	}

	ALsizei converted = 0;
	void *block = _alBufferCanonizeData(format, data, size, freq, toFormat, static_cast<ALsizei>(toFreq),
	                                     &converted, 0);
	if (!block) {
		return;
	}
	SplitChannels split;
	error = SplitCanonical(bid, block, converted, toFormat, &split);
	// The split has arrays of its own, so the block can go whether or not splitting succeeded.
	free(block);
	if (error == AL_NO_ERROR) {
		// The mixing lock covers the swap alone. It is released at the closing brace, so the old
		// arrays are freed with neither lock held.
		alMixBufGuard mixing;
		error = StoreSplit(bid, &split, 0);
	}
	FreeSplit(&split);
	if (error != AL_NO_ERROR) {
		RecordError(error);
	}
}

ALenum _alBufferStoreCanonical(ALuint bid, const void *block, ALsizei converted, ALenum blockFormat,
                               ALboolean refuseStreaming)
{
	// The last two steps of alBufferData for data already converted, with the error returned
	// instead of recorded. With refuseStreaming, a streaming buffer is left as it is and
	// AL_ILLEGAL_COMMAND comes back.
	SplitChannels split;
	ALenum error = SplitCanonical(bid, block, converted, blockFormat, &split);
	if (error == AL_NO_ERROR) {
		error = StoreSplit(bid, &split, refuseStreaming);
	}
	FreeSplit(&split);
	return error;
}
