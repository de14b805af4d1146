// Sample access for the filter chain: one block of a source's buffer split
// into per-speaker arrays, and the filtered arrays collapsed back into the
// source's output block. Every read is bounded by the buffer's size; what
// cannot be read is silence.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_buffer.h"
#include "audio/al_error.h"
#include "audio/al_filter.h"
#include "audio/al_main.h"
#include "audio/al_mixer.h"
#include "audio/al_source.h"
#include "audio/alc/alc_context.h"
#include "audio/audioconvert/audioconvert.h"

// Used by the mixing pass only, one source at a time.
static ALshort *scratch;
static ALuint scratch_samples;

void _alSourceFreeScratch(void)
{
	free(scratch);
	scratch = nullptr;
	scratch_samples = 0;
}

void _alSourceParamReset(al_source_rec *src)
{
	for (ALfloat &g : src->channel_gain) {
		g = 1.0f;
	}
}

void _alSourceParamApply(al_source_rec *src, ALuint n, ALuint bytes, ALshort **chans)
{
	for (ALuint i = 0; i < n && i < _ALC_MAX_CHANNELS; i++) {
		if (src->channel_gain[i] != 1.0f) {
			_alFloatMul(chans[i], src->channel_gain[i], bytes / 2);
		}
	}
}

void _alSourceTranslate(al_source_rec *src, const ALfloat *delta)
{
	if (src->position.isset) {
		for (int i = 0; i < 3; i++) {
			src->position.data[i] += delta[i];
		}
	}
}

ALint _alSourceGetPendingBids(const al_source_rec *src)
{
	return src->bid_queue.size - src->bid_queue.read_index - 1;
}

ALboolean _alSourceShouldIncrement(const al_source_rec *src)
{
	return (src->flags & ALS_NEEDPITCH) == 0;
}

void _alSourceIncrement(al_source_rec *src, ALuint bytes)
{
	src->play_offset += bytes;
}

ALshort *_alSourceGetBufptr(const al_source_rec *src, const al_buffer_rec *buf, ALuint ch)
{
	if (ch >= _ALC_MAX_CHANNELS || !buf->channel_data[ch]) {
		return nullptr;
	}
	return buf->channel_data[ch] + src->play_offset / 2;
}

ALint _alSourceBytesLeftByChannel(const al_source_rec *src, const al_buffer_rec *buf)
{
	return static_cast<ALint>(static_cast<int64_t>(buf->size) - src->play_offset);
}

ALint _alSourceBytesLeft(const al_source_rec *src, const al_buffer_rec *buf)
{
	return buf->num_channels * _alSourceBytesLeftByChannel(src, buf);
}

ALboolean _alSourceIsLooping(const al_source_rec *src)
{
	const al_bid_queue &q = src->bid_queue;
	if (!src->entry_states || q.read_index < 0 || q.read_index >= q.size) {
		return 0;
	}
	const al_queue_entry_state &state = src->entry_states[q.read_index];
	return state.islooping_set ? state.islooping : 0;
}

// The channel array a speaker reads: a buffer made for fewer speakers
// serves its last array to the rest.
static const ALubyte *ChannelBytes(const al_buffer_rec *buf, ALuint ch)
{
	if (buf->num_channels <= 0) {
		return nullptr;
	}
	ALuint last = static_cast<ALuint>(buf->num_channels < _ALC_MAX_CHANNELS ? buf->num_channels : _ALC_MAX_CHANNELS) - 1;
	return reinterpret_cast<const ALubyte *>(buf->channel_data[ch < last ? ch : last]);
}

// Copies up to want bytes of a channel from offset on; the copied count.
static ALuint CopyBounded(ALubyte *dst, const al_buffer_rec *buf, ALuint ch, ALuint offset, ALuint want)
{
	const ALubyte *data = ChannelBytes(buf, ch);
	if (!data || offset >= buf->size) {
		return 0;
	}
	ALuint n = buf->size - offset < want ? buf->size - offset : want;
	memcpy(dst, data + offset, n);
	return n;
}

static void SplitLooping(al_source_rec *src, al_buffer_rec *buf, ALuint n, ALuint len, ALshort **chans)
{
	const ALuint size = buf->size & ~1u;
	for (ALuint i = 0; i < n; i++) {
		ALubyte *dst = reinterpret_cast<ALubyte *>(chans[i]);
		ALuint at = 0;
		if (size > 0) {
			// The block repeats the buffer from the play position on.
			ALuint offset = (src->play_offset & ~1u) % size;
			while (at < len) {
				ALuint got = CopyBounded(dst + at, buf, i, offset, len - at);
				if (got == 0) {
					break;
				}
				at += got;
				offset = 0;
			}
		}
		memset(dst + at, 0, len - at);
	}
}

static void SplitQueue(al_source_rec *src, al_buffer_rec *buf, ALuint n, ALuint len, ALshort **chans)
{
	const al_bid_queue &q = src->bid_queue;
	ALuint nextBid = q.read_index + 1 < q.size ? q.queue[q.read_index + 1] : 0;
	_alLockBuffer();
	al_buffer_rec *next = nextBid ? _alGetBuffer(nextBid) : nullptr;
	for (ALuint i = 0; i < n; i++) {
		ALubyte *dst = reinterpret_cast<ALubyte *>(chans[i]);
		ALuint at = CopyBounded(dst, buf, i, src->play_offset, len);
		if (next) {
			at += CopyBounded(dst + at, next, i, 0, len - at);
		}
		memset(dst + at, 0, len - at);
	}
	_alUnlockBuffer();
}

static void SplitCallback(al_source_rec *src, al_buffer_rec *buf, ALuint n, ALuint len, ALshort **chans)
{
	const ALint b = buf->format == AL_FORMAT_STEREO16 || buf->format == AL_FORMAT_STEREO8 ? 2 : 1;
	// len bytes of every channel: a stereo stream interleaves two of them,
	// and the scratch array holds len samples.
	const ALint asked = b * static_cast<ALint>(len / 2);
	ALint got = buf->data_callback
	                ? buf->data_callback(src->sid, buf->bid, scratch, buf->format, static_cast<ALint>(buf->frequency), asked)
	                : -1;
	for (ALuint i = 0; i < n; i++) {
		memset(chans[i], 0, len);
	}
	if (got < 0) {
		// The pass holds this source's lock, so the source leaves the
		// mixer when the pass cleans up, not here.
		memset(scratch, 0, len);
		_alMixRetireSource(src->sid);
		return;
	}
	if (got > asked) {
		got = asked;
	}
	const ALuint grown = 2u * static_cast<ALuint>(got) * n;
	if (got < asked) {
		// The short last piece is still heard: what is left is exactly it,
		// 2 x got / b bytes of each channel.
		src->play_offset = buf->size + grown - 2u * static_cast<ALuint>(got) / static_cast<ALuint>(b);
	}
	ALshort *dsts[_ALC_MAX_CHANNELS] = {};
	for (ALuint i = 0; i < n && i < _ALC_MAX_CHANNELS; i++) {
		dsts[i] = chans[i];
	}
	_alMonoifyOffset(dsts, 0, scratch, static_cast<ALuint>(2 * got / b), static_cast<ALint>(n), b);
	buf->size += grown;
}

void _alSplitSources(ALint cid, ALuint sid, ALuint n, ALuint len, al_buffer_rec *buf, ALshort **chans)
{
	al_source_rec *src = _alGetSource(cid, sid);
	if (!src || !buf) {
		return;
	}
	len &= ~1u;
	if (scratch_samples < len) {
		ALshort *grown = static_cast<ALshort *>(realloc(scratch, static_cast<size_t>(len) * 2));
		if (!grown) {
			return;
		}
		scratch = grown;
		memset(scratch, 0, static_cast<size_t>(len) * 2);
		scratch_samples = len;
	}
	if (!scratch || len == 0) {
		return;
	}
	al_queue_entry_state *state = _alSourceQueueGetCurrentState(src);
	if (_alBufferIsCallback(buf)) {
		if (state) {
			state->flags |= ALQ_CALLBACK;
		}
		SplitCallback(src, buf, n, len, chans);
		return;
	}
	if (state) {
		state->flags &= ~ALQ_CALLBACK;
	}
	if (_alSourceBytesLeftByChannel(src, buf) < static_cast<ALint>(len)) {
		if (_alSourceIsLooping(src)) {
			SplitLooping(src, buf, n, len, chans);
			return;
		}
		if (_alSourceGetPendingBids(src) > 0) {
			SplitQueue(src, buf, n, len, chans);
			return;
		}
	}
	for (ALuint i = 0; i < n; i++) {
		ALubyte *dst = reinterpret_cast<ALubyte *>(chans[i]);
		ALuint at = CopyBounded(dst, buf, i, src->play_offset, len);
		memset(dst + at, 0, len - at);
	}
}

ALboolean _alSourcePitchMovesIt(const al_source_rec *src, const al_buffer_rec *buf)
{
	return !_alSourceShouldIncrement(src) && !_alSourceIsLooping(src) && !(buf->flags & ALB_STREAMING) &&
	       !_alBufferIsCallback(buf);
}

void _alCollapseSource(ALint cid, ALuint sid, ALuint n, ALuint len, ALshort **chans, ALboolean whole)
{
	al_source_rec *src = _alGetSource(cid, sid);
	const al_bid_queue *q = src ? &src->bid_queue : nullptr;
	if (!src || q->size <= 0 || q->queue[q->read_index] == 0) {
		_alSetError(cid, AL_INVALID_NAME);
		return;
	}
	if (n == 0 || n > 2) {
		return;
	}
	if (src->outbuf_size < len) {
		ALshort *grown = static_cast<ALshort *>(realloc(src->outbuf, len));
		if (!grown) {
			_alSetError(cid, AL_OUT_OF_MEMORY);
			return;
		}
		src->outbuf = grown;
		src->outbuf_size = len;
	}
	// Bytes per channel: the block, or what the buffer still holds.
	ALuint count = len / n;
	if (!_alSourceIsLooping(src) && !whole) {
		_alLockBuffer();
		al_buffer_rec *buf = _alGetBuffer(q->queue[q->read_index]);
		if (buf && !_alBufferIsCallback(buf)) {
			ALint left = _alSourceBytesLeftByChannel(src, buf);
			if (left < static_cast<ALint>(count)) {
				count = left > 0 ? static_cast<ALuint>(left) : 0;
			}
		}
		_alUnlockBuffer();
	}
	count &= ~1u;
	_alChannelifyOffset(src->outbuf, 0, chans, count, n);
	// Past the valid samples the block is silence, never an earlier pass.
	memset(reinterpret_cast<ALubyte *>(src->outbuf) + count * n, 0, len - count * n);
}

void _alMonoifyOffset(ALshort **dst, ALuint offset, const ALshort *src, ALuint len, ALint dc, ALint sc)
{
	offset &= ~1u;
	const ALuint at = offset / 2;
	if ((dc == 1 || dc == 2) && sc != 1 && !(dc == 2 && sc == 2)) {
		fprintf(stderr, "unhandled Monoify (dc %d sc %d)\n", dc, sc);
		return;
	}
	if (dc == 1) {
		memcpy(dst[0] + at, src, len);
	} else if (dc == 2 && sc == 1) {
		for (ALuint i = 0; i < len / 2; i++) {
			dst[0][at + i] = src[i];
			dst[1][at + i] = src[i];
		}
	} else if (dc == 2 && sc == 2) {
		for (ALuint i = 0; i < len / 2; i++) {
			dst[0][at + i] = src[2 * i];
			dst[1][at + i] = src[2 * i + 1];
		}
	}
}

void _alChannelifyOffset(ALshort *dst, ALuint offset, ALshort **src, ALuint len, ALuint n)
{
	const ALuint from = offset / 4;
	if (n == 1) {
		memcpy(dst + offset / 2, src[0] + from, len);
	} else if (n == 2) {
		for (ALuint i = 0; i < len / 2; i++) {
			dst[offset / 2 + 2 * i] = src[0][from + i];
			dst[offset / 2 + 2 * i + 1] = src[1][from + i];
		}
	}
}
