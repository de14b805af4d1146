/*
 * Keeps capture objects in a linked list and moves recorded bytes through the buffers bound to
 * them. Binding stamps the context's read rate and format on a buffer, the mixing side appends raw
 * input to it, and retrieval later converts from that rate and format to the ones asked for. The
 * list is guarded by the capture mutex, the samples by the buffer mutex. Locks are taken in the
 * order mix-buffer guard, capture mutex, buffer mutex, and the context's lock is never requested
 * while one of the two mutexes is held.
 */
#include "audio/extensions/al_ext_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_buffer.h"
#include "audio/al_error.h"
#include "audio/al_main.h"
#include "audio/al_mixer.h"
#include "audio/alc/alc_context.h"
#include "audio/arch/posix_threads.h"

namespace {

// The record lives inside its node, so a pointer from _alGetCapture is good only until FreeCapture
// and must be used with the capture mutex held.
struct capture_node {
	al_capture_rec capture;
	capture_node *next;
};

// The list, the id counter and the mutex live for the process.
capture_node *captures;
// Counts up and is not wound back by a deletion, so the id of a deleted capture is not handed out
// again before the counter wraps.
ALuint nextCaptureId = 37008;
MutexID captureMutex;

// The static local is initialised once even when threads race for the first lock. A failed
// creation is kept too, and each later lock then returns 0.
MutexID CaptureMutex()
{
	static MutexID made = Posix_CreateMutex();
	return made;
}

void RecordError(ALenum code)
{
	_alRecordError(_alcCCId, code);
}

bool AllCaptures(ALsizei n, const ALuint *cpids)
{
	for (ALsizei i = 0; i < n; i++) {
		if (!_alIsCapture(cpids[i])) {
			return false;
		}
	}
	return true;
}

void FreeCapture(ALuint cpid)
{
	// Walks the links rather than the nodes, so removing the head needs no special case.
	for (capture_node **link = &captures; *link; link = &(*link)->next) {
		if ((*link)->capture.cpid == cpid) {
			capture_node *gone = *link;
			*link = gone->next;
			free(gone);
			return;
		}
	}
}

// Sample bytes of a format, 0 for one that is not PCM.
ALint SampleBytes(ALenum format)
{
	const ALint bits = _al_RAWFORMAT(format) ? _al_formatbits(format) : -1;
	return bits > 0 ? bits / 8 : 0;
}

bool IsStereo(ALenum format)
{
	return format == AL_FORMAT_STEREO8 || format == AL_FORMAT_STEREO16;
}

}  // namespace

void alInitCapture(void) {}

void alFiniCapture(void) {}

ALboolean FL_alLockCapture(const char *, int)
{
	captureMutex = CaptureMutex();
	if (!captureMutex) {
		return 0;
	}
	Posix_LockMutex(captureMutex);
	return 1;
}

ALboolean FL_alUnlockCapture(const char *, int)
{
	// captureMutex is set by the first lock, so an unlock before any lock returns 0.
	if (!captureMutex) {
		return 0;
	}
	Posix_UnlockMutex(captureMutex);
	return 1;
}

al_capture_rec *_alGetCapture(ALuint cpid)
{
	for (capture_node *node = captures; node; node = node->next) {
		if (node->capture.cpid == cpid) {
			return &node->capture;
		}
	}
	return nullptr;
}

ALboolean _alIsCapture(ALuint cpid)
{
	return _alGetCapture(cpid) != nullptr;
}

void alGenCaptures_EXT(ALsizei n, ALuint *cpids)
{
	if (n <= 0) {
		if (n < 0) {
			RecordError(AL_INVALID_VALUE);
		}
		return;
	}
	// Ids are gathered here first, so the caller's array is written only when every capture was
	// made.
	ALuint *made = static_cast<ALuint *>(malloc(static_cast<size_t>(n) * sizeof(ALuint)));
	if (!made) {
		RecordError(AL_OUT_OF_MEMORY);
		return;
	}
	_alLockCapture();
	for (ALsizei i = 0; i < n; i++) {
		capture_node *node = static_cast<capture_node *>(calloc(1, sizeof(capture_node)));
		if (!node) {
			// No capture has id 0 while the counter climbs from its start, so this entry makes the
			// AllCaptures check below fail.
			made[i] = 0;
			continue;
		}
		node->capture.cpid = nextCaptureId++;
		node->next = captures;
		captures = node;
		made[i] = node->capture.cpid;
	}
	const bool whole = AllCaptures(n, made);
	_alUnlockCapture();
	if (!whole) {
		RecordError(AL_OUT_OF_MEMORY);
	} else if (cpids) {
		memcpy(cpids, made, static_cast<size_t>(n) * sizeof(ALuint));
	}
	free(made);
}

void alDeleteCaptures_EXT(ALsizei n, const ALuint *cpids)
{
	if (n <= 0 || !cpids) {
		if (n < 0) {
			RecordError(AL_INVALID_VALUE);
		}
		return;
	}
	// A started capture leaves the mixer's list with its record.
	alMixBufGuard mixing;
	_alLockCapture();
	// All ids are checked before the first is freed, so one bad id deletes nothing. An id listed
	// twice passes, and its second FreeCapture finds no node.
	const bool all = AllCaptures(n, cpids);
	if (all) {
		for (ALsizei i = 0; i < n; i++) {
			_alRemoveCaptureFromMixer(cpids[i]);
			FreeCapture(cpids[i]);
		}
	}
	_alUnlockCapture();
	if (!all) {
		RecordError(AL_INVALID_NAME);
	}
}

void alCapturei_EXT(ALuint cpid, ALenum param, ALint value)
{
	// Read before the capture mutex: the context's lock ranks before it.
	const ALint cid = _alcCCId;
	_alcLockContext(cid);
	const ALuint speed = _alcGetReadSpeed(cid);
	const ALenum format = _alcGetReadFormat(cid);
	_alcUnlockContext(cid);

	_alLockCapture();
	al_capture_rec *capture = _alGetCapture(cpid);
	if (!capture) {
		fprintf(stderr, "%d not a valid cpid\n", cpid);
	} else if (param != AL_BUFFER) {
		fprintf(stderr, "tsao: alCapturei(%d, 0x%x, %d)\n", cpid, param, value);
	} else {
		_alLockBuffer();
		al_buffer_rec *buf = _alGetBuffer(static_cast<ALuint>(value));
		if (!buf) {
			fprintf(stderr, "%d not a valid bid\n", value);
		} else {
			// The buffer takes on the input's rate and format, which alBufferRetrieveData_EXT
			// later converts from.
			buf->frequency = speed;
			buf->format = static_cast<ALushort>(format);
			capture->bid = static_cast<ALuint>(value);
			capture->bufferSet = 1;
		}
		_alUnlockBuffer();
	}
	_alUnlockCapture();
}

void alCaptureStart_EXT(ALuint cpid)
{
	alMixBufGuard mixing;
	_alLockCapture();
	_alAddCaptureToMixer(cpid);
	_alUnlockCapture();
}

void alCaptureStop_EXT(ALuint cpid)
{
	alMixBufGuard mixing;
	_alLockCapture();
	_alRemoveCaptureFromMixer(cpid);
	_alUnlockCapture();
}

ALboolean alIsCapture_EXT(ALuint cpid)
{
	_alLockCapture();
	const ALboolean yes = _alIsCapture(cpid);
	_alUnlockCapture();
	return yes;
}

void _alCaptureAppendData(ALuint cpid, const void *data, ALuint bytes)
{
	_alLockCapture();
	const al_capture_rec *capture = _alGetCapture(cpid);
	if (!capture || !capture->bufferSet) {
		fputs("no bid\n", stderr);
		_alUnlockCapture();
		return;
	}
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(capture->bid);
	if (!buf) {
		fputs("no buf\n", stderr);
	} else if (bytes > 0) {
		const ALint channels = buf->num_channels < 6 ? buf->num_channels : 6;
		// The sum is made in 64 bits, where it cannot wrap, and limited to what the int arguments
		// of _alBuffersAppend can hold.
		bool grown = static_cast<uint64_t>(buf->size) + bytes <= 0x7FFFFFFF;
		for (ALint i = 0; grown && i < channels; i++) {
			void *more = realloc(buf->channel_data[i], buf->size + bytes);
			if (!more) {
				grown = false;
				break;
			}
			// Stored at once because realloc may have released the old array. If a later channel
			// fails, size stays as it was and the old data remains readable.
			buf->channel_data[i] = static_cast<ALshort *>(more);
		}
		if (!grown) {
			fputs("no realloc\n", stderr);
		} else {
			void *dsts[6];
			void *srcs[6];
			for (ALint i = 0; i < channels; i++) {
				dsts[i] = buf->channel_data[i];
				// The input is not split: each channel array receives the same bytes, so retrieval
				// can read channel 0 alone.
				srcs[i] = const_cast<void *>(data);
			}
			// The old size is the offset to append at, so size is raised only afterwards.
			_alBuffersAppend(dsts, srcs, static_cast<int>(bytes), static_cast<int>(buf->size), channels);
			buf->size += bytes;
		}
	}
	_alUnlockBuffer();
	_alUnlockCapture();
}

ALsizei alBufferRetrieveData_EXT(ALuint bid, ALenum format, ALvoid *dst, ALsizei samples, ALsizei rate)
{
	const ALint sampleBytes = SampleBytes(format);
	if (!dst || samples <= 0 || rate <= 0 || sampleBytes == 0) {
		return 0;
	}
	// Samples are counted over both channels, so a stereo request is cut to whole pairs: 1001
	// samples of 16 bits become 1000, or 2000 bytes.
	const ALsizei asked = IsStereo(format) ? samples & ~1 : samples;
	const ALint request = asked * sampleBytes;
	_alLockBuffer();
	al_buffer_rec *buf = _alGetBuffer(bid);
	if (!buf) {
		fprintf(stderr, "%d not a valid bid\n", bid);
		_alUnlockBuffer();
		return 0;
	}
	// A buffer with no rate or no data has nothing to convert from.
	const ALenum fromFormat = buf->format;
	const ALuint fromRate = buf->frequency;
	// Turns the request around: r is how many bytes in the buffer's own format and rate are needed
	// to yield the requested bytes.
	const ALint r = fromRate && _al_RAWFORMAT(fromFormat) ? _al_PCMRatioify(static_cast<ALuint>(rate), fromRate, format,
	                                                                          fromFormat, request)
	                                                      : 0;
	// Up to the writer when it is ahead, otherwise up to the end of the data. _alCaptureAppendData
	// moves only size, so with both positions at 0 everything recorded is available.
	const ALuint available = buf->stream_read_pos < buf->stream_write_pos ? buf->stream_write_pos - buf->stream_read_pos
	                         : buf->size > buf->stream_read_pos           ? buf->size - buf->stream_read_pos
	                                                                      : 0;
	// With r 4000 and 3000 bytes available, m is 3000: the data is still delivered, but the call
	// returns 0 because the request was not met whole.
	const ALuint m = r > 0 && static_cast<ALuint>(r) < available ? static_cast<ALuint>(r) : (r > 0 ? available : 0);
	if (m == 0 || !buf->channel_data[0]) {
		_alUnlockBuffer();
		return 0;
	}
	// Every channel array holds the same input bytes, in the buffer's format.
	void *block = malloc(m);
	if (!block) {
		_alUnlockBuffer();
		return 0;
	}
	memcpy(block, reinterpret_cast<const ALubyte *>(buf->channel_data[0]) + buf->stream_read_pos, m);
	_alUnlockBuffer();

	// Converted outside the buffer lock: a conversion error is recorded on
	// the context, whose lock ranks first.
	ALsizei converted = 0;
	void *result = _alBufferCanonizeData(fromFormat, block, static_cast<ALsizei>(m), static_cast<ALsizei>(fromRate),
	                                     format, rate, &converted, 0);
	free(block);
	if (!result) {
		fputs("could not canonize data\n", stderr);
		return 0;
	}
	// Rounding in the conversion could give more than was asked for; the smaller count keeps the
	// copy inside the caller's request.
	memcpy(dst, result, static_cast<size_t>(converted < request ? converted : request));
	free(result);

	_alLockBuffer();
	// Looked up again because the buffer may have been deleted during the conversion; the read
	// position moves only if it still exists.
	buf = _alGetBuffer(bid);
	if (buf) {
		buf->stream_read_pos += m;
		if (buf->stream_read_pos >= buf->size) {
			buf->stream_read_pos = buf->stream_write_pos = 0;
		}
	}
	_alUnlockBuffer();
	return static_cast<ALint>(m) == r ? 1 : 0;
}
