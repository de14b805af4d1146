// The filter chain. Pitch and reverb change a source's samples; the other
// filters only work out per-speaker gains, applied once the table has run.
// Everything here runs inside the mixer's pass (mix-buffer lock and the
// source's lock held); the context's lock is taken only to read context
// data, never across a filter.
#include "audio/al_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/al_buffer.h"
#include "audio/al_error.h"
#include "audio/al_main.h"
#include "audio/al_source.h"
#include "audio/al_vector.h"
#include "audio/alc/alc_context.h"

ALshort *f_buffers[_ALC_MAX_CHANNELS];
ALuint f_buffers_size;
pitch_table_t pitch_table;

namespace {

const time_filter_slot kDefaultFilters[_ALC_MAX_FILTERS] = {
	{"tdoppler", alf_tdoppler}, {"tpitch", alf_tpitch},   {"da", alf_da},
	{"reverb", alf_reverb},     {"coning", alf_coning},   {"minmax", alf_minmax},
	{"listenergain", alf_listenergain}, {"", nullptr},
};

bool pitchTableStarted;

bool IsMonoFormat(ALenum format)
{
	return format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16;
}

// What the distance and cone filters read of the context, copied under its lock.
struct ContextView {
	al_distance_func model;
	ALfloat listener[3];
	ALfloat speakers[_ALC_MAX_CHANNELS][3];
};

bool ReadContext(ALint cid, ALuint nc, ContextView *view)
{
	_alcLockContext(cid);
	al_context_rec *cc = _alcGetContext(cid);
	if (cc) {
		view->model = cc->distance_func;
		memcpy(view->listener, cc->listener.position, sizeof(view->listener));
		for (ALuint i = 0; i < nc && i < _ALC_MAX_CHANNELS; i++) {
			const ALfloat *p = _alcGetSpeakerPosition(cid, i);
			for (int k = 0; k < 3; k++) {
				view->speakers[i][k] = p ? p[k] : 0.0f;
			}
		}
	}
	_alcUnlockContext(cid);
	return cc != nullptr;
}

// The channel array of a speaker: a buffer made for fewer speakers serves
// its last array to the rest.
const ALshort *ChannelData(const al_buffer_rec *buf, ALuint ch)
{
	if (buf->num_channels <= 0) {
		return nullptr;
	}
	const ALuint last = static_cast<ALuint>(buf->num_channels < _ALC_MAX_CHANNELS ? buf->num_channels : _ALC_MAX_CHANNELS) - 1;
	return buf->channel_data[ch < last ? ch : last];
}

bool GrowWorkBuffers(ALuint bytes)
{
	if (bytes <= f_buffers_size) {
		return true;
	}
	for (ALshort *&b : f_buffers) {
		void *grown = realloc(b, bytes);
		if (!grown) {
			return false;  // the ones grown so far stay valid at the old size
		}
		b = static_cast<ALshort *>(grown);
	}
	f_buffers_size = bytes;
	return true;
}

}  // namespace

void _alInitTimeFilters(time_filter_slot *table)
{
	memcpy(table, kDefaultFilters, sizeof(kDefaultFilters));
	if (!pitchTableStarted) {
		pitchTableStarted = true;
		pitch_table = {};
		pitch_table.steps = 128;
		pitch_table.unit = 64;
	}
}

void _alDestroyFilters(void)
{
	free(pitch_table.offsets);
	free(pitch_table.fractions);
	pitch_table.offsets = nullptr;
	pitch_table.fractions = nullptr;
	pitch_table.length = 0;
}

void _alBuildPitchTable(ALuint n)
{
	if (pitch_table.length >= n) {
		return;
	}
	const size_t entries = static_cast<size_t>(pitch_table.steps) * n;
	ALint *offsets = static_cast<ALint *>(malloc(entries * sizeof(ALint)));
	ALfloat *fractions = offsets ? static_cast<ALfloat *>(malloc(entries * sizeof(ALfloat))) : nullptr;
	if (!offsets || !fractions) {
		perror("malloc");
		free(offsets);
		_alRecordError(_alcCCId, AL_OUT_OF_MEMORY);
		return;
	}
	for (ALuint i = 0; i < pitch_table.steps; i++) {
		// The step i / 64 has few bits: the sum is exact for every row length.
		const ALfloat step = 2.0f * static_cast<ALfloat>(i) / 128.0f;
		ALfloat at = 0.0f;
		for (ALuint j = 0; j < n; j++) {
			const ALint whole = static_cast<ALint>(at);
			offsets[i * n + j] = whole;
			fractions[i * n + j] = at - static_cast<ALfloat>(whole);
			at += step;
		}
	}
	free(pitch_table.offsets);
	free(pitch_table.fractions);
	pitch_table.offsets = offsets;
	pitch_table.fractions = fractions;
	pitch_table.length = n;
}

ALfloat _alDistanceGain(const ALfloat *p, ALfloat maxdist, ALfloat refdist, ALfloat gain, ALfloat rolloff,
                        const ALfloat *q, al_distance_func model)
{
	ALfloat g = gain;
	if (rolloff > 0.0f && model) {
		g = model(_alVectorMagnitude(p, q), rolloff, gain, refdist, maxdist);
		// A reference distance of 0 at distance 0 is 0/0: the limit there
		// is no attenuation at all.
		if (std::isnan(g)) {
			g = gain;
		}
	}
	if (g > 1.0f) {
		g = 1.0f;
	}
	if (!(g >= 0.01f)) {
		g = 0.01f;
	}
	return g;
}

ALfloat _alDopplerRatio(const ALfloat *lpos, const ALfloat *lvel, const ALfloat *spos, const ALfloat *svel,
                        ALfloat factor, ALfloat velocity)
{
	if (_alVectorMagnitude(lvel, svel) == 0.0f) {
		return 1.0f;
	}
	ALfloat toSource[3];
	for (int i = 0; i < 3; i++) {
		toSource[i] = spos[i] - lpos[i];
	}
	ALfloat d[3];
	_alVectorNormalize(d, toSource);
	static const ALfloat origin[3] = {0, 0, 0};
	const ALfloat towardListener = _alVectorDotp(origin, d, lvel);
	const ALfloat towardSource = _alVectorDotp(origin, d, svel);
	return factor * (towardListener + velocity) / (velocity - towardSource);
}

void alf_tdoppler(ALint cid, al_source_rec *src, al_buffer_rec *, ALshort **, ALuint, ALuint)
{
	ALfloat lpos[3], lvel[3], factor, velocity;
	_alcLockContext(cid);
	al_context_rec *cc = _alcGetContext(cid);
	if (cc) {
		memcpy(lpos, cc->listener.position, sizeof(lpos));
		memcpy(lvel, cc->listener.velocity, sizeof(lvel));
		factor = cc->doppler_factor;
		velocity = cc->doppler_velocity;
	}
	_alcUnlockContext(cid);
	if (!cc || !src->position.isset) {
		return;
	}
	const ALfloat zero[3] = {0, 0, 0};
	const ALfloat *svel = src->velocity.isset ? src->velocity.data : zero;
	const al_bid_queue &q = src->bid_queue;
	if (q.read_index < 0 || q.read_index >= q.size) {
		fprintf(stderr, "weird\n");
	}
	const ALfloat ratio = _alDopplerRatio(lpos, lvel, src->position.data, svel, factor, velocity);
	// 0/0 (a source running from the listener at the speed of sound) and
	// x/0 have no pitch: the last one stays.
	if (std::isfinite(ratio)) {
		src->pitch.data = ratio;
	}
}

// One resampled sample: a + (b - a) x r / 64 cut toward zero, in whole
// numbers. The filter's float form, (b - a) x (r / 64) added to a, has no
// rounding to do (at most 17 and 6 significant bits multiplied, a sum in
// 64ths below 2^16), so this is the same value, bit for bit.
static inline ALshort Lerp64(ALint a, ALint b, ALuint r)
{
	return static_cast<ALshort>((a * 64 + (b - a) * static_cast<ALint>(r)) / 64);
}

#if defined(__SSE2__)
// Resamples eight samples at a time from the first and returns how many it
// did: each sample and its successor come in one 32-bit load, and one
// multiply-add weighs the pair by 64 - r and r.
static ALuint Resample8(ALshort *out, const ALshort *from, ALuint row, ALuint count)
{
	const int step = static_cast<int>(row);
	__m128i positions[2] = {_mm_setr_epi32(0, step, 2 * step, 3 * step),
	                        _mm_setr_epi32(4 * step, 5 * step, 6 * step, 7 * step)};
	const __m128i advance = _mm_set1_epi32(8 * step), mask = _mm_set1_epi32(63), whole = _mm_set1_epi32(64);
	ALuint p = 0, k = 0;
	for (; k + 8 <= count; k += 8) {
		__m128i v[8];
		for (__m128i &pair : v) {
			int32_t bits;
			memcpy(&bits, from + (p >> 6), sizeof(bits));
			pair = _mm_cvtsi32_si128(bits);
			p += row;
		}
		__m128i sums[2];
		for (int h = 0; h < 2; h++) {
			const __m128i pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(v[4 * h], v[4 * h + 1]),
			                                         _mm_unpacklo_epi32(v[4 * h + 2], v[4 * h + 3]));
			const __m128i r = _mm_and_si128(positions[h], mask);
			const __m128i t = _mm_madd_epi16(pairs, _mm_or_si128(_mm_slli_epi32(r, 16), _mm_sub_epi32(whole, r)));
			// Cut toward zero, as the division does.
			sums[h] = _mm_srai_epi32(_mm_add_epi32(t, _mm_and_si128(_mm_srai_epi32(t, 31), mask)), 6);
			positions[h] = _mm_add_epi32(positions[h], advance);
		}
		_mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_packs_epi32(sums[0], sums[1]));
	}
	return k;
}
#endif

// Resamples m samples of s from base on the table row's steps of row / 64
// samples. The row's offsets and fractions are k x row / 64 split into its
// whole and its part, worked out here instead of read from the table: the
// same values, exactly. Only the last samples can stand on the data's last
// sample, which has no successor to lean towards: the rest run without a
// test, eight at a time.
static void Resample(ALshort *__restrict out, const ALshort *__restrict s, ALuint base, ALuint row, ALuint m,
                     ALuint total)
{
	ALuint inside = m;
	while (inside > 0 && base + ((inside - 1) * row >> 6) + 1 >= total) {
		inside--;
	}
	const ALshort *from = s + base;
	ALuint k = 0;
#if defined(__SSE2__)
	k = Resample8(out, from, row, inside);
#endif
	for (; k < inside; k++) {
		const ALuint p = k * row;
		out[k] = Lerp64(from[p >> 6], from[(p >> 6) + 1], p & 63);
	}
	for (; k < m; k++) {
		const ALuint p = k * row;
		const ALuint at = base + (p >> 6);
		const ALint a = s[at];
		out[k] = Lerp64(a, at + 1 < total ? s[at + 1] : a, p & 63);
	}
}

void alf_tpitch(ALint cid, al_source_rec *src, al_buffer_rec *buf, ALshort **chans, ALuint nc, ALuint len)
{
	if (!src->pitch.isset) {
		return;
	}
	const ALuint c = IsMonoFormat(buf->format) ? 1 : 2;
	const ALfloat pitch = src->pitch.data;
	if (!(pitch > 0.0f && pitch <= 2.0f)) {
		return;
	}
	if (_alBufferIsCallback(buf)) {
		_alRecordError(cid, AL_ILLEGAL_COMMAND);
		return;
	}
	const ALuint half = len / 2;
	if (half == 0 || pitch_table.length < half || pitch_table.length < 2) {
		return;
	}
	ALint row = static_cast<ALint>(pitch * 0.5f * 128.0f);
	row = row < 0 ? 0 : row > 127 ? 127 : row;
	const ALint *offsets = pitch_table.offsets + static_cast<size_t>(row) * pitch_table.length;

	const ALuint position = src->play_offset & ~1u;
	const ALuint total = buf->size / 2;  // samples in each channel
	ALuint m = half;
	while (m > 0 && static_cast<uint64_t>(position) + 2ull * static_cast<ALuint>(offsets[m - 1]) >= buf->size) {
		m--;
	}
	nc = nc < _ALC_MAX_CHANNELS ? nc : _ALC_MAX_CHANNELS;
	if (row != static_cast<ALint>(pitch_table.unit) && m > 0) {
		const ALuint base = position / 2;
		// The samples read: a mono sound's arrays hold the same ones for
		// every speaker, and those are resampled once.
		const ALuint span = static_cast<ALuint>(offsets[m - 1]) + 2 < total - base
		                        ? static_cast<ALuint>(offsets[m - 1]) + 2
		                        : total - base;
		const ALshort *done = nullptr;
		ALshort *doneOut = nullptr;
		for (ALuint i = 0; i < nc; i++) {
			const ALshort *s = ChannelData(buf, i);
			if (!s) {
				continue;
			}
			if (done && (s == done || memcmp(s + base, done + base, span * sizeof(ALshort)) == 0)) {
				memcpy(chans[i], doneOut, m * sizeof(ALshort));
				continue;
			}
			Resample(chans[i], s, base, static_cast<ALuint>(row), m, total);
			done = s;
			doneOut = chans[i];
		}
	}
	if (m > 0) {
		src->play_offset += static_cast<ALuint>(offsets[1] + offsets[m - 1]) * c * 2;
	}
	if (m < half) {
		const bool looping = _alSourceIsLooping(src);
		src->play_offset = looping ? 0 : buf->size;
		// The data ran out: past the resampled tail a sound that ends is
		// silent, not its unresampled samples again.
		for (ALuint i = 0; !looping && i < nc; i++) {
			memset(chans[i] + m, 0, (half - m) * sizeof(ALshort));
		}
	}
}

// The gain attributes the distance and cone filters read.
struct DistanceAttrs {
	ALfloat ref, gain, maxdist, rolloff;
};

static DistanceAttrs ReadDistanceAttrs(const al_source_rec *src)
{
	// An attribute not set holds its default, used as it comes.
	return {src->reference_distance.data, src->gain.data, src->max_distance.data, src->rolloff_factor.data};
}

void alf_da(ALint cid, al_source_rec *src, al_buffer_rec *, ALshort **, ALuint nc, ALuint)
{
	ContextView view;
	if (!ReadContext(cid, nc, &view) || src->direction.isset) {
		return;
	}
	const ALfloat *position = src->position.isset ? src->position.data : view.listener;
	const DistanceAttrs a = ReadDistanceAttrs(src);
	for (ALuint i = 0; i < nc && i < _ALC_MAX_CHANNELS; i++) {
		src->channel_gain[i] *=
		    _alDistanceGain(position, a.maxdist, a.ref, a.gain, a.rolloff, view.speakers[i], view.model);
	}
}

// Walks count samples of a ring of `samples` from `at` in straight pieces:
// piece(ring index, index into the walk, length).
template <typename Piece>
static void RingPieces(ALuint at, ALuint count, ALuint samples, Piece piece)
{
	at %= samples;
	for (ALuint done = 0; done < count;) {
		const ALuint n = count - done < samples - at ? count - done : samples - at;
		piece(at, done, n);
		done += n;
		at = 0;
	}
}

// out += echo x scale, clamped to 16 bits, and the result also into keep
// and copy when they are given. A finite scale over 16-bit samples gives no
// NaN, so the clamp needs no test for one; none of the blocks overlap.
// Eight samples go at a time, in the same float steps as the one-by-one
// tail: widened, multiplied, added, clamped, cut.
static void AddEcho(ALshort *__restrict out, const ALshort *__restrict echo, ALuint n, ALfloat scale,
                    ALshort *__restrict keep = nullptr, ALshort *__restrict copy = nullptr)
{
	const auto lo = static_cast<ALfloat>(canon_min), hi = static_cast<ALfloat>(canon_max);
	ALuint j = 0;
#if defined(__SSE2__)
	const __m128 scales = _mm_set1_ps(scale), los = _mm_set1_ps(lo), his = _mm_set1_ps(hi);
	const auto widen = [](__m128i halves) { return _mm_cvtepi32_ps(_mm_srai_epi32(halves, 16)); };
	for (; j + 8 <= n; j += 8) {
		const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(echo + j));
		const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + j));
		__m128i sums[2];
		for (int h = 0; h < 2; h++) {
			const __m128i eh = h ? _mm_unpackhi_epi16(e, e) : _mm_unpacklo_epi16(e, e);
			const __m128i oh = h ? _mm_unpackhi_epi16(o, o) : _mm_unpacklo_epi16(o, o);
			const __m128 v = _mm_add_ps(_mm_mul_ps(widen(eh), scales), widen(oh));
			sums[h] = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, los), his));
		}
		const __m128i result = _mm_packs_epi32(sums[0], sums[1]);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), result);
		if (keep) {
			_mm_storeu_si128(reinterpret_cast<__m128i *>(keep + j), result);
		}
		if (copy) {
			_mm_storeu_si128(reinterpret_cast<__m128i *>(copy + j), result);
		}
	}
#endif
	for (; j < n; j++) {
		const ALfloat v = std::min(std::max(echo[j] * scale + out[j], lo), hi);
		out[j] = static_cast<ALshort>(static_cast<ALint>(v));
		if (keep) {
			keep[j] = out[j];
		}
		if (copy) {
			copy[j] = out[j];
		}
	}
}

// Whether every speaker's block holds the same samples as the first's.
static bool SameBlocks(ALshort *const *chans, ALuint nc, ALuint count)
{
	for (ALuint i = 1; i < nc; i++) {
		if (chans[i] != chans[0] && memcmp(chans[i], chans[0], static_cast<size_t>(count) * sizeof(ALshort)) != 0) {
			return false;
		}
	}
	return true;
}

void alf_reverb(ALint, al_source_rec *src, al_buffer_rec *buf, ALshort **chans, ALuint nc, ALuint len)
{
	if (!(src->flags & ALS_REVERB)) {
		return;
	}
	// A callback buffer holds no data of its own to echo.
	if (_alBufferIsCallback(buf)) {
		return;
	}
	nc = nc < _ALC_MAX_CHANNELS ? nc : _ALC_MAX_CHANNELS;
	if (src->reverb_size == 0) {
		src->reverb_size = buf->size & ~1u;
	}
	const ALuint size = src->reverb_size;
	if (size == 0 || nc == 0) {
		return;
	}
	if (!src->reverb_buffers[0]) {
		src->reverb_buffers[0] = static_cast<ALshort *>(calloc(size, 1));
		if (!src->reverb_buffers[0]) {
			return;
		}
	}
	const ALuint samples = size / 2;
	const ALuint count = len / 2;
	// A mono sound reaches every speaker with the same samples, so each
	// speaker's echo store would hold the same as the first's: while that
	// holds, only the first store exists (the others are null) and the
	// first speaker's result is every speaker's. Blocks that differ give
	// each speaker its own store, a copy of the shared one, from then on.
	ALuint stores = nc;
	if (!src->reverb_buffers[1]) {
		if (SameBlocks(chans, nc, count)) {
			stores = 1;
		} else {
			for (ALuint i = 1; i < nc; i++) {
				src->reverb_buffers[i] = static_cast<ALshort *>(malloc(size));
				if (!src->reverb_buffers[i]) {
					return;
				}
				memcpy(src->reverb_buffers[i], src->reverb_buffers[0], size);
			}
		}
	}
	// The stores are rings of their own size: reads and writes wrap, and are
	// done in the straight pieces between two wraps (every voice with reverb
	// runs this over every sample of every period). The echo is read before
	// the block is stored; where the two never meet in this period, both go
	// in one walk (and the other speakers' copy with them), which is the
	// same.
	const ALuint to = (static_cast<ALuint>(src->reverb_pos) & ~1u) / 2 % samples;
	const ALfloat scale = std::isfinite(src->reverb_scale) ? src->reverb_scale : 0.0f;
	const bool echoing = static_cast<ALint>(src->play_offset) > src->reverb_delay;
	const ALuint from = echoing ? ((src->play_offset - static_cast<ALuint>(src->reverb_delay)) & ~1u) / 2 % samples : 0;
	// How far the stores go ahead of the echo, round the ring: a whole block
	// apart either way, what is stored is never what is still to be read.
	const ALuint ahead = (to + samples - from) % samples;
	if (echoing && count <= samples && ahead >= count && samples - ahead >= count) {
		ALshort *copy = stores < nc && nc == 2 && chans[1] != chans[0] ? chans[1] : nullptr;
		for (ALuint i = 0; i < stores; i++) {
			ALshort *store = src->reverb_buffers[i];
			ALshort *out = chans[i];
			ALuint read = from, write = to;
			for (ALuint done = 0; done < count;) {
				ALuint n = count - done;
				n = n < samples - read ? n : samples - read;
				n = n < samples - write ? n : samples - write;
				AddEcho(out + done, store + read, n, scale, store + write, i == 0 && copy ? copy + done : nullptr);
				done += n;
				read = (read + n) % samples;
				write = (write + n) % samples;
			}
		}
		for (ALuint i = stores; i < nc; i++) {
			if (chans[i] != chans[0] && chans[i] != copy) {
				memcpy(chans[i], chans[0], static_cast<size_t>(count) * sizeof(ALshort));
			}
		}
		src->reverb_pos = static_cast<ALint>(((to + count) % samples) * 2);
		return;
	}
	if (echoing) {
		for (ALuint i = 0; i < stores; i++) {
			const ALshort *store = src->reverb_buffers[i];
			ALshort *out = chans[i];
			RingPieces(from, count, samples,
			           [&](ALuint at, ALuint k, ALuint n) { AddEcho(out + k, store + at, n, scale); });
		}
	}
	for (ALuint i = 0; i < stores; i++) {
		ALshort *store = src->reverb_buffers[i];
		const ALshort *in = chans[i];
		RingPieces(to, count, samples, [&](ALuint at, ALuint k, ALuint n) {
			memcpy(store + at, in + k, static_cast<size_t>(n) * sizeof(ALshort));
		});
	}
	for (ALuint i = stores; i < nc; i++) {
		if (chans[i] != chans[0]) {
			memcpy(chans[i], chans[0], static_cast<size_t>(count) * sizeof(ALshort));
		}
	}
	src->reverb_pos = static_cast<ALint>(((to + count) % samples) * 2);
}

void alf_coning(ALint cid, al_source_rec *src, al_buffer_rec *, ALshort **, ALuint nc, ALuint)
{
	ContextView view;
	if (!ReadContext(cid, nc, &view) || !src->direction.isset || !src->position.isset) {
		return;
	}
	const DistanceAttrs a = ReadDistanceAttrs(src);
	const ALfloat *position = src->position.data;
	ALfloat tip[3];
	_alVectorTranslate(tip, position, src->direction.data);
	// The defaults are used as they come: 360 unconverted exceeds every angle.
	const ALfloat inner = src->cone_inner_angle.isset ? _alDegreeToRadian(src->cone_inner_angle.data)
	                                                  : src->cone_inner_angle.data;
	const ALfloat outer = src->cone_outer_angle.isset ? _alDegreeToRadian(src->cone_outer_angle.data)
	                                                  : src->cone_outer_angle.data;
	const ALfloat outerGain = src->cone_outer_gain.data;
	for (ALuint i = 0; i < nc && i < _ALC_MAX_CHANNELS; i++) {
		const ALfloat theta = std::fabs(_alVectorAngleBeween(position, view.speakers[i], tip));
		const ALfloat d = _alDistanceGain(position, a.maxdist, a.ref, a.gain, a.rolloff, view.speakers[i], view.model);
		ALfloat g;
		if (theta <= inner / 2.0f) {
			g = d;
		} else if (theta <= outer / 2.0f) {
			g = 0.5f * (d + 0.01f);
		} else {
			g = outerGain < 0.01f ? 0.01f : outerGain;
		}
		src->channel_gain[i] *= g;
	}
}

void alf_minmax(ALint, al_source_rec *src, al_buffer_rec *, ALshort **, ALuint nc, ALuint)
{
	const ALfloat lo = src->min_gain.isset ? _alDBToLinear(src->min_gain.data) : src->min_gain.data;
	const ALfloat hi = src->max_gain.isset ? _alDBToLinear(src->max_gain.data) : src->max_gain.data;
	for (ALuint i = 0; i < nc && i < _ALC_MAX_CHANNELS; i++) {
		ALfloat &g = src->channel_gain[i];
		if (g > hi) {
			g = hi;
		} else if (g < lo) {
			g = lo;
		}
	}
}

void alf_listenergain(ALint cid, al_source_rec *src, al_buffer_rec *, ALshort **, ALuint nc, ALuint)
{
	_alcLockContext(cid);
	al_context_rec *cc = _alcGetContext(cid);
	const ALfloat gain = cc ? cc->listener.gain : 1.0f;
	_alcUnlockContext(cid);
	if (!cc) {
		return;
	}
	for (ALuint i = 0; i < nc && i < _ALC_MAX_CHANNELS; i++) {
		src->channel_gain[i] *= gain;
	}
}

//
// The pass
//

void _alApplyFilters(ALint cid, ALuint sid)
{
	_alcLockContext(cid);
	al_context_rec *cc = _alcGetContext(cid);
	const ALuint nc = cc ? _alcGetNumSpeakers(cid) : 0;
	const ALuint bufsiz = cc ? _alcGetWriteBufsiz(cid) : 0;
	_alcUnlockContext(cid);
	if (nc == 0 || nc > 2) {
		return;
	}
	al_buffer_rec *buf = _alGetBufferFromSid(cid, sid);
	if (!buf) {
		return;
	}
	const ALuint len = (bufsiz / nc) & ~1u;
	if (len == 0) {
		return;
	}
	// A period the working buffers cannot hold is skipped for this source.
	if (!GrowWorkBuffers(IsMonoFormat(buf->format) ? len : 2 * len)) {
		return;
	}
	_alBuildPitchTable(len / 2 > 2 ? len / 2 : 2);

	_alcLockContext(cid);
	al_source_rec *src = _alGetSource(cid, sid);
	_alcUnlockContext(cid);
	if (!src) {
		return;
	}
	if (buf->flags & ALB_STREAMING) {
		src->play_offset = buf->stream_read_pos;
		if (src->play_offset > buf->size) {
			if (src->outbuf) {
				memset(src->outbuf, 0, len < src->outbuf_size ? len : src->outbuf_size);
			}
			return;
		}
	}
	_alSourceParamReset(src);
	_alcLockContext(cid);
	_alSplitSources(cid, sid, nc, len, buf, f_buffers);
	_alcUnlockContext(cid);

	ALfloat listener[3] = {0, 0, 0};
	const bool relative = src->source_relative.isset && src->source_relative.data && src->position.isset;
	if (relative) {
		_alcLockContext(cid);
		if (al_context_rec *c = _alcGetContext(cid)) {
			memcpy(listener, c->listener.position, sizeof(listener));
		}
		_alcUnlockContext(cid);
		_alSourceTranslate(src, listener);
	}

	// A pitched source's samples are the pitch filter's: it reads no
	// further than the data, and its output may outlast what is left, so
	// its period is always whole (silence past the resampled tail).
	const bool pitched = _alSourcePitchMovesIt(src, buf);
	ALuint nlen = len;
	if (!_alSourceIsLooping(src) && !pitched) {
		const ALint left = _alSourceBytesLeft(src, buf);
		if (left < static_cast<ALint>(len)) {
			nlen = left > 0 ? static_cast<ALuint>(left) & ~1u : 0;
		}
	}
	// The context's own table; an extension may have filled all 8 entries.
	time_filter_slot filters[_ALC_MAX_FILTERS];
	_alcLockContext(cid);
	const time_filter_slot *table = _alcGetTimeFilters(cid);
	if (table) {
		memcpy(filters, table, sizeof(filters));
	}
	_alcUnlockContext(cid);
	for (int i = 0; table && i < _ALC_MAX_FILTERS && filters[i].filter; i++) {
		filters[i].filter(cid, src, buf, f_buffers, nc, nlen);
	}
	_alSourceParamApply(src, nc, nlen, f_buffers);
	_alcLockContext(cid);
	_alCollapseSource(cid, sid, nc, bufsiz, f_buffers, pitched);
	_alcUnlockContext(cid);

	if (relative) {
		const ALfloat back[3] = {-listener[0], -listener[1], -listener[2]};
		_alSourceTranslate(src, back);
	}
}
