// Locking design of the audio library. The mixing thread and the API
// threads take these locks in this order, outermost first, and none is
// taken while a later one is held:
//
//   1. pause_mutex: the mixing thread holds it for a whole period, from the
//      pass to the device write. From outside it is taken only by
//      alcMakeContextCurrent (first thing, before any other lock), so that
//      _alSetMixer resizes the mix buffer and rebuilds the conversion
//      between two periods. The thread only tries it; while it is held
//      elsewhere the thread yields and tries again, holding nothing. It
//      lets go for only an instant between two periods, so it does not try
//      again while a caller waits for it (pauseWaiting): on a machine with
//      no core free at that instant, the woken caller would find it taken
//      again, period after period, for seconds.
//   2. mix_mutex, the mix-buffer lock: it guards everything a pass touches.
//      The whole pass runs under it, the kernels included (the manager
//      points into the sources' output blocks): the mix pool, the
//      streaming-buffer list, the filter chain's work arrays and pitch
//      table, and the sources' output blocks. Every API call that changes
//      what a pass reads without a lock of its own takes it: play, stop,
//      pause, rewind, source deletion, buffer data and deletion, context
//      creation, destruction, suspension and processing. It is never held
//      while the thread is joined (the library's exit), nor across the
//      asynchronous device write.
//   3. a source's slot lock: one source's attributes, queue and play state.
//      Setters, getters, queue changes and the pass (one source at a time)
//      take it. The slot is found under the context's lock, which is
//      released before the slot lock is waited for; records and slot
//      mutexes never move, and go only with their context, which is
//      destroyed under mix_mutex.
//   4. the contexts' table lock, then one context's lock (slot mutex): held
//      only briefly, to look up, record an error, or read the listener, the
//      speakers and the distance model (the filter chain).
//   5. the capture mutex: the capture records. The mixer's list of started
//      captures changes only under mix_mutex and this mutex together.
//   6. the buffer lock: the buffer pool, its records and their reference
//      lists. Errors found under it are recorded after its release.
//   7. leaves: the extension, configuration and decoder tables.
//
// time_for_mixer_to_die and _alcCCId are atomics. Buffer, source and
// context records never move: the pools grow arrays of record pointers or
// chunks, not the records.
#include "audio/al_mixer.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_buffer.h"
#include "audio/al_error.h"
#include "audio/al_filter.h"
#include "audio/al_main.h"
#include "audio/al_mixfunc.h"
#include "audio/al_mspool.h"
#include "audio/al_source.h"
#include "audio/alc/alc_context.h"
#include "audio/alc/alc_device.h"
#include "audio/arch/interface_sound.h"
#include "audio/extensions/al_ext_capture.h"
#include "audio/audioconvert/audioconvert.h"

ThreadID mixthread;
std::atomic<ALboolean> time_for_mixer_to_die{0};

static MutexID mix_mutex;
static MutexID pause_mutex;
static std::atomic<int> pauseWaiting{0};
static alMixPool mspool;
static alMixManager manager;
static alMixFunc kernels;

// One period, in bytes, of the current context's device; the mix buffer
// holds it and, after the conversion, what it became.
static ALuint bufsiz;
static ALshort *mixbuf;
static ALuint mixbuf_size;
static acAudioCVT conversion;
static bool conversionReady;
static ALubyte *capture_scratch;

// The streaming buffers that sources play; 0 marks an empty slot.
static struct {
	ALuint *names;
	ALuint slots;
	ALuint used;
} streaming;

// The captures that are started, in the order they were: ids, looked up
// under the capture mutex each period.
struct capture_list_node {
	ALuint cpid;
	capture_list_node *next;
};
static capture_list_node *capture_list;

static void _alMixSources(void);
static void _alMixCaptures(void);
static void _alMixCleanup(void);

// Converts the mixed period in place: the bytes to write, or -1.
static int ConvertPeriod(void)
{
	if (!conversionReady || !mixbuf) {
		return -1;
	}
	conversion.buffer = reinterpret_cast<uint8_t *>(mixbuf);
	conversion.length = static_cast<int32_t>(bufsiz);
	if (acConvertAudio(&conversion) < 0) {
		return -1;
	}
	return conversion.convertedLength;
}

// Mixes one period into the mix buffer: the pass and the kernels, under
// the mix-buffer lock.
static void MixPeriod(bool feedCaptures)
{
	_alLockMixBuf();
	_alMixSources();
	if (feedCaptures) {
		_alMixCaptures();
	}
	_alMixCleanup();
	_alMixManagerMix(&manager, &kernels, mixbuf);
	_alUnlockMixBuf();
}

static int sync_mixer_iterate(int)
{
	// A running thread mixes every period already; a second mixer here
	// would advance the sources twice.
	if (mixthread || !mixbuf) {
		return 0;
	}
	memset(mixbuf, 0, bufsiz);
	MixPeriod(false);
	const int bytes = ConvertPeriod();
	if (bytes < 0) {
		return -1;
	}
	_alcDeviceWrite(_alcCCId, mixbuf, bytes);
	return 0;
}

static int async_period(int)
{
	return 0;  // the thread mixes; nothing to do on the caller's thread
}

int (*mixer_iterate)(int) = sync_mixer_iterate;

static void async_mixer_iterate(int)
{
	bool cleared = false;
	while (!time_for_mixer_to_die) {
		if (pauseWaiting.load() > 0 || Posix_TryLockMutex(pause_mutex) != 0) {
			sched_yield();
			_alMicroSleep(1000);
			continue;
		}
		if (!cleared && mixbuf) {
			memset(mixbuf, 0, mixbuf_size);
			cleared = true;
		}
		if (mixbuf) {
			MixPeriod(true);
			const int bytes = ConvertPeriod();
			const ALint cid = _alcCCId;
			if (bytes >= 0 && _alcIsContext(cid)) {
				_alcDeviceWrite(cid, mixbuf, bytes);
			} else {
				_alMicroSleep(1000);  // no device to set the pace
			}
			memset(mixbuf, 0, mixbuf_size);
		}
		Posix_UnlockMutex(pause_mutex);
	}
	time_for_mixer_to_die = 0;
}

ALboolean _alInitMixer(void)
{
	if (mix_mutex) {
		return 1;  // once per library start: a pause lock may be held on it
	}
	mix_mutex = Posix_CreateMutex();
	pause_mutex = Posix_CreateMutex();
	if (!mix_mutex || !pause_mutex) {
		Posix_DestroyMutex(mix_mutex);
		Posix_DestroyMutex(pause_mutex);
		mix_mutex = pause_mutex = nullptr;
		return 0;
	}
	if (!_alMixFuncInit(&kernels, 64) || !_alMixManagerInit(&manager, 64)) {
		_alMixManagerDestroy(&manager);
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

void _alSetMixer(ALboolean synchronous)
{
	al_context_rec *cc = _alcGetContext(_alcCCId);
	if (!cc || !cc->write_device) {
		return;
	}
	const al_device_rec *dev = cc->write_device;
	const ALubyte channels = dev->format == AL_FORMAT_MONO8 || dev->format == AL_FORMAT_MONO16 ? 1 : 2;
	conversionReady = acBuildAudioCVT(&conversion, _al_AL2ACFMT(canon_format), channels, canon_speed,
	                                  _al_AL2ACFMT(dev->format), channels, dev->speed) >= 0;
	bufsiz = dev->bufsiz;
	const ALuint multiple = conversionReady && conversion.lengthMultiple > 1 ? conversion.lengthMultiple : 1;
	const ALuint size = bufsiz * multiple;
	if (size > mixbuf_size) {
		void *grown = realloc(mixbuf, size);
		if (grown) {
			mixbuf = static_cast<ALshort *>(grown);
			mixbuf_size = size;
		} else {
			conversionReady = false;  // no room for the converted period
		}
	}
	if (mixbuf) {
		memset(mixbuf, 0, mixbuf_size);
	}
	if (bufsiz > mixbuf_size) {
		bufsiz = mixbuf_size;
	}
	void *scratch = realloc(capture_scratch, bufsiz ? bufsiz : 1);
	if (scratch) {
		capture_scratch = static_cast<ALubyte *>(scratch);
	}
	if (synchronous) {
		mixer_iterate = sync_mixer_iterate;
		return;
	}
	mixer_iterate = async_period;
	if (!mixthread) {
		time_for_mixer_to_die = 0;
		mixthread = Posix_CreateThread(async_mixer_iterate);
	}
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
	_alMixFuncDestroy(&kernels);
	_alMixManagerDestroy(&manager);
	free(mixbuf);
	mixbuf = nullptr;
	mixbuf_size = 0;
	bufsiz = 0;
	conversionReady = false;
	free(capture_scratch);
	capture_scratch = nullptr;
	while (capture_list) {
		capture_list_node *next = capture_list->next;
		free(capture_list);
		capture_list = next;
	}
	mixer_iterate = sync_mixer_iterate;
}

void _alLockMixerPause(void)
{
	if (pause_mutex) {
		pauseWaiting.fetch_add(1);
		Posix_LockMutex(pause_mutex);
		pauseWaiting.fetch_sub(1);
	}
}

void _alUnlockMixerPause(void)
{
	if (pause_mutex) {
		Posix_UnlockMutex(pause_mutex);
	}
}

ALboolean FL_alLockMixBuf(const char *, int)
{
	if (!mix_mutex) {
		return 0;
	}
	Posix_LockMutex(mix_mutex);
	return 1;
}

void FL_alUnlockMixBuf(const char *, int)
{
	if (mix_mutex) {
		Posix_UnlockMutex(mix_mutex);
	}
}

//
// The pass
//

// A source's output joins the period: at most one period, and never more
// than its block holds (a second context may have made the device's
// period smaller than the mixer's).
static void _alMixAddOutput(al_source_rec *src, ALuint bytes)
{
	if (!src->outbuf) {
		return;
	}
	bytes = bytes < bufsiz ? bytes : bufsiz;
	bytes = bytes < src->outbuf_size ? bytes : src->outbuf_size;
	_alMixManagerAdd(&manager, src->outbuf, bytes);
}

// Moves the source past the buffer it finished; false when it is done.
static bool NextQueueEntry(al_source_rec *src, ALuint bid)
{
	al_bid_queue &q = src->bid_queue;
	if (q.read_index >= q.size - 1) {
		return false;
	}
	_alBidRemoveCurrentRef(bid, src->sid);
	_alBidAddQueueRef(bid, src->sid);
	q.read_index++;
	src->play_offset = 0;
	return true;
}

static void MixOneSource(alMixSource *entry)
{
	const ALint cid = entry->context_id;
	const ALuint sid = entry->sid;
	al_source_rec *src = _alLockSourceRecord(cid, sid);
	if (!src) {
		entry->flags = MIXSRC_RETIRE;
		return;
	}
	if (src->state == AL_PAUSED) {
		_alUnlockSource(cid, sid);
		return;
	}
	const al_bid_queue &q = src->bid_queue;
	const ALuint bid = q.size > 0 && q.read_index >= 0 && q.read_index < q.size ? q.queue[q.read_index] : 0;
	_alLockBuffer();
	al_buffer_rec *buf = bid ? _alGetBuffer(bid) : nullptr;
	_alUnlockBuffer();
	if (!buf) {
		entry->flags = MIXSRC_RETIRE;
		_alUnlockSource(cid, sid);
		return;
	}
	const bool looping = _alSourceIsLooping(src);
	const bool isStreaming = buf->flags & ALB_STREAMING;
	const bool isCallback = _alBufferIsCallback(buf);
	// The pitch filter moves a pitched source itself, to the end in the
	// period its data run out: that period is still heard whole.
	const bool pitched = _alSourcePitchMovesIt(src, buf);

	_alApplyFilters(cid, sid);

	_alcLockContext(cid);
	const ALuint speakers = _alcIsContext(cid) ? _alcGetNumSpeakers(cid) : 1;
	_alcUnlockContext(cid);
	// A negative remainder reads as a whole period.
	ALuint n = looping || pitched ? bufsiz : static_cast<ALuint>(_alSourceBytesLeft(src, buf));
	n = n < bufsiz ? n : bufsiz;
	_alMixAddOutput(src, n);
	if (_alSourceShouldIncrement(src)) {
		// Bytes of one speaker's channel: n holds every speaker's.
		_alSourceIncrement(src, n / speakers);
	}
	if (_alSourceBytesLeft(src, buf) <= 0) {
		if (looping && isCallback) {
			src->play_offset = 0;
			buf->size /= 2;
		} else if (looping) {
			src->play_offset = buf->size ? src->play_offset % buf->size : 0;
		} else if (!isStreaming && !NextQueueEntry(src, bid)) {
			entry->flags = MIXSRC_RETIRE;
		}
	}
	_alUnlockSource(cid, sid);
}

static void _alMixSources(void)
{
	for (ALuint i = 0; i < mspool.count; i++) {
		alMixSource *entry = _alMixPoolIndex(&mspool, static_cast<int>(i));
		if (!entry || !(entry->flags & MIXSRC_PLAY)) {
			continue;
		}
		// The context of a destroyed context's entry is gone with its sources.
		if (!_alcIsContext(entry->context_id)) {
			entry->flags = MIXSRC_RETIRE;
			continue;
		}
		if (_alcIsContextSuspended(entry->context_id)) {
			continue;
		}
		MixOneSource(entry);
	}
}

capture_list_node *_alAddCaptureToMixer(ALuint cpid)
{
	if (!_alIsCapture(cpid)) {
		return nullptr;
	}
	capture_list_node *node = static_cast<capture_list_node *>(calloc(1, sizeof(capture_list_node)));
	if (!node) {
		return nullptr;
	}
	node->cpid = cpid;
	capture_list_node **link = &capture_list;
	while (*link) {
		link = &(*link)->next;
	}
	*link = node;
	return node;
}

void _alRemoveCaptureFromMixer(ALuint cpid)
{
	for (capture_list_node **link = &capture_list; *link; link = &(*link)->next) {
		if ((*link)->cpid == cpid) {
			capture_list_node *gone = *link;
			*link = gone->next;
			free(gone);
			return;
		}
	}
}

static void _alMixCaptures(void)
{
	if (!capture_list || !capture_scratch || bufsiz == 0) {
		return;
	}
	// Only what the back end delivered is appended: a back end that
	// captures nothing leaves the buffers as they were.
	const ALsizei got = capture_audiodevice(nullptr, capture_scratch, static_cast<int>(bufsiz));
	if (got <= 0) {
		return;
	}
	const ALuint bytes = static_cast<ALuint>(got) < bufsiz ? static_cast<ALuint>(got) : bufsiz;
	for (capture_list_node *node = capture_list; node; node = node->next) {
		_alCaptureAppendData(node->cpid, capture_scratch, bytes);
	}
}

static void _alMixCleanup(void)
{
	// Entries whose source was deleted go too: their release finds no
	// source and only frees the entry.
	for (ALuint i = 0; i < mspool.count; i++) {
		if (mspool.items[i].inuse && (mspool.items[i].flags & MIXSRC_RETIRE)) {
			_alMixPoolDealloc(&mspool, static_cast<int>(i), _alDestroyMixSource);
		}
	}
	if (streaming.used == 0) {
		return;
	}
	const ALuint speakers = _alcGetNumSpeakers(_alcCCId);
	_alLockBuffer();
	for (ALuint i = streaming.slots; i > 0; i--) {
		ALuint &name = streaming.names[i - 1];
		if (name == 0) {
			continue;
		}
		al_buffer_rec *buf = _alGetBuffer(name);
		if (!buf || _alGetBufferState(buf) == AL_UNUSED) {
			name = 0;
			streaming.used--;
			continue;
		}
		buf->stream_read_pos += bufsiz / (speakers > 0 ? speakers : 1);
		if (buf->stream_read_pos >= buf->size && (buf->flags & ALB_STREAMING_WRAP)) {
			buf->stream_read_pos = 0;
			buf->flags &= ~ALB_STREAMING_WRAP;
		}
	}
	_alUnlockBuffer();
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
	const ALint played = src->bid_queue.read_index;
	src->bid_queue.read_index = 0;
	mix->sid = 0;
	const al_bid_queue &q = src->bid_queue;
	if (q.size <= 0) {
		_alUnlockSource(cid, sid);
		_alRecordError(_alcCCId, AL_ILLEGAL_COMMAND);
		return;
	}
	// The buffer it was playing lets go, and the ones it finished on the way
	// give back what moving past them took: a queue played again and again
	// holds no more references than one played once.
	const ALuint bid = played >= 0 && played < q.size ? q.queue[played] : q.queue[0];
	_alBidRemoveCurrentRef(bid, sid);
	for (ALint i = 0; i < played && i < q.size; i++) {
		_alBidRemoveQueueRef(q.queue[i], sid);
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
