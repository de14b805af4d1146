// Sources of the interface: creation and deletion, attributes, and the
// state changes. Setters, getters and queue changes hold the source's slot
// lock, the same lock the mixing pass holds for each source.
#include "audio/al_source.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/al_buffer.h"
#include "audio/al_config.h"
#include "audio/al_error.h"
#include "audio/al_main.h"
#include "audio/al_mixer.h"
#include "audio/alc/alc_context.h"

//
// Records
//

void _alSourceStateInit(al_queue_entry_state *state)
{
	state->flags = 0;
	ALboolean looping = 0;
	// islooping_set keeps "configured as false" apart from "not configured". Without the setting
	// the entry counts as unset, and _alGetSourceParam then gives null for AL_LOOPING.
	if (_alGetGlobalScalar("source-looping", ALRC_BOOL, &looping)) {
		state->islooping = looping ? 1 : 0;
		state->islooping_set = 1;
	} else {
		state->islooping = 0;
		state->islooping_set = 0;
	}
}

// The first member of each attribute is isset, so all start as unset while their data already
// holds a usable value. _alSourceGetParamDefault reads its answers from here too, so a default
// changed here also changes what the getters report.
static void SetDefaults(al_source_rec *src)
{
	src->position = {0, {0, 0, 0}};
	src->direction = {0, {0, 0, 0}};
	src->velocity = {0, {0, 0, 0}};
	src->gain = {0, 1.0f};
	src->min_gain = {0, 0.0f};
	src->max_gain = {0, 1.0f};
	src->reference_distance = {0, 1.0f};
	src->max_distance = {0, FLT_MAX};
	ALfloat rolloff = 1.0f;
	// The range alSourcef takes: a negative or infinite factor keeps the default.
	if (!_alGetGlobalScalar("source-rolloff-factor", ALRC_FLOAT, &rolloff) || !_alCheckRangef(rolloff, 0.0f, FLT_MAX)) {
		// The lookup may have written a value that the range check refused, so the default has to
		// be put back.
		rolloff = 1.0f;
	}
	src->rolloff_factor = {0, rolloff};
	src->streaming = {0, 0};
	src->source_relative = {0, 0};
	src->cone_inner_angle = {0, 360.0f};
	src->cone_outer_angle = {0, 360.0f};
	src->cone_outer_gain = {0, 1.0f};
	src->pitch = {0, 1.0f};
}

// Pointers are overwritten without being freed, so the record must be new or have gone through
// _alDestroySource. The caller publishes the slot afterwards; in_use is not touched here.
void _alInitSource(al_source_rec *src, ALuint sid)
{
	src->state = AL_INITIAL;
	src->sid = sid;
	src->outbuf = nullptr;
	src->outbuf_size = 0;
	src->play_offset = 0;
	src->flags = 0;
	src->reverb_pos = 0;
	for (ALshort *&r : src->reverb_buffers) {
		r = nullptr;
	}
	src->reverb_scale = 0.25f;
	src->reverb_delay = 0;
	src->reverb_size = 0;
	for (ALfloat &g : src->channel_gain) {
		g = 1.0f;
	}
	src->entry_states = nullptr;
	src->bid_queue = {};
	_alSourceQueueInit(src);
	// The queue starts with one empty entry, but its arrays may be missing if their allocation
	// failed.
	if (src->entry_states) {
		_alSourceStateInit(&src->entry_states[0]);
	}
	SetDefaults(src);
}

// The callback is told first, while the queue's reference still keeps a deleted buffer findable;
// then the references go, and the memory last. Pointers and sizes are reset, so destroying the
// record again finds nothing to free.
void _alDestroySource(al_source_rec *src)
{
	const al_bid_queue &q = src->bid_queue;
	if (q.queue && q.read_index >= 0 && q.read_index < q.size && q.queue[q.read_index]) {
		// Straight to the buffer: the caller may hold the context's lock,
		// which a lookup through the current context would take again.
		_alLockBuffer();
		al_buffer_rec *buf = _alGetBuffer(q.queue[q.read_index]);
		if (_alBufferIsCallback(buf) && buf->destroy_source_callback) {
			// Runs with the buffer lock held, and the source's queue is still whole at this point.
			buf->destroy_source_callback(src->sid);
		}
		_alUnlockBuffer();
	}
	// The references the source holds go with it, so that deleted buffers
	// it queued are freed now, not at shutdown.
	for (ALint i = 0; q.queue && i < q.size; i++) {
		if (q.queue[i]) {
			_alBidRemoveAllRefs(q.queue[i], src->sid);
		}
	}
	free(src->outbuf);
	src->outbuf = nullptr;
	src->outbuf_size = 0;
	for (int i = 5; i >= 0; i--) {
		free(src->reverb_buffers[i]);
		src->reverb_buffers[i] = nullptr;
	}
	free(src->bid_queue.queue);
	free(src->entry_states);
	src->bid_queue = {};
	src->entry_states = nullptr;
}

// An unknown source, a read index outside the queue and an empty entry all give 0, so the caller
// cannot tell them apart.
ALuint _alSourceCurrentBid(ALint cid, ALuint sid)
{
	ALuint bid = 0;
	_alcLockContext(cid);
	al_source_rec *src = _alGetSource(cid, sid);
	if (src && src->bid_queue.read_index >= 0 && src->bid_queue.read_index < src->bid_queue.size) {
		bid = src->bid_queue.queue[src->bid_queue.read_index];
	}
	_alcUnlockContext(cid);
	return bid;
}

//
// Creation and deletion
//

void alGenSources(ALsizei n, ALuint *sids)
{
	ALint cid = _alcCCId;
	if (n == 0) {
		return;
	}
	if (n < 0) {
		_alRecordError(cid, AL_INVALID_VALUE);
		return;
	}
	// Ids are collected here first, so that the caller's array stays untouched unless all n
	// sources were made.
	ALuint *made = static_cast<ALuint *>(malloc(static_cast<size_t>(n) * sizeof(ALuint)));
	if (!made) {
		_alRecordError(cid, AL_OUT_OF_MEMORY);
		return;
	}
	ALsizei count = 0;
	bool context = true;
	for (; context && count < n; count++) {
		_alcLockContext(cid);
		al_context_rec *cc = _alcGetContext(cid);
		context = cc != nullptr;
		const int index = cc ? spool_reserve(&cc->source_pool) : -1;
		al_source_rec *src = index >= 0 ? cc->source_pool.pool[index] : nullptr;
		MutexID mutex = index >= 0 ? cc->source_pool.smutexen[index] : nullptr;
		// Released before the slot's mutex is taken. The order of locks is slot first, then
		// context, as below and in alDeleteSources; waiting for a slot with the context locked
		// would reverse it and could deadlock.
		_alcUnlockContext(cid);
		if (!src || !mutex) {
			break;
		}
		// A call on the slot's old id may be waiting for this lock: filled
		// under it and published last, the slot shows that call a deleted
		// source, never a half-made one.
		const ALuint sid = spool_next_id();
		Posix_LockMutex(mutex);
		_alInitSource(src, sid);
		_alcLockContext(cid);
		// The context is looked up again because its lock was dropped while the record was being
		// filled.
		if ((cc = _alcGetContext(cid))) {
			spool_publish(&cc->source_pool, index, sid);
		}
		_alcUnlockContext(cid);
		Posix_UnlockMutex(mutex);
		made[count] = sid;
	}
	// A break leaves count at the number finished. With n = 3 and no slot for the third, count is
	// 2, those two are deleted again and AL_OUT_OF_MEMORY is recorded.
	if (count < n) {
		// Without a context nothing was made, and nothing could be.
		alDeleteSources(count, made);
		_alRecordError(cid, context ? AL_OUT_OF_MEMORY : AL_ILLEGAL_COMMAND);
	} else if (sids) {
		memcpy(sids, made, static_cast<size_t>(n) * sizeof(ALuint));
	}
	free(made);
}

// Works in two passes: the first only checks that each id exists and is neither playing nor
// paused, the second deletes. One bad id therefore leaves all the sources in the list alive.
void alDeleteSources(ALsizei n, const ALuint *sids)
{
	ALint cid = _alcCCId;
	if (!_alCheckIdCount(cid, n, sids)) {
		return;
	}
	// The mix-buffer lock keeps play from starting a source between the
	// check and the deletion.
	_alLockMixBuf();
	ALenum error = AL_NO_ERROR;
	for (ALsizei i = 0; i < n && error == AL_NO_ERROR; i++) {
		al_source_rec *src = _alLockSourceRecord(cid, sids[i]);
		if (!src) {
			error = AL_INVALID_NAME;
			// No lock is held for an unknown id, so the unlock below must be skipped; the error
			// then ends the loop.
			continue;
		}
		if (src->state == AL_PLAYING || src->state == AL_PAUSED) {
			error = AL_ILLEGAL_COMMAND;
		}
		_alUnlockSource(cid, sids[i]);
	}
	if (error == AL_NO_ERROR) {
		for (ALsizei i = 0; i < n; i++) {
			al_source_rec *src = _alLockSourceRecord(cid, sids[i]);
			if (!src) {
				continue;  // named twice
			}
			_alDestroySource(src);
			_alcLockContext(cid);
			// Cleared only after the record's memory is released, and with the slot still locked,
			// so a call waiting for this slot never meets a half-destroyed source that still
			// counts as live.
			src->in_use = 0;
			_alcUnlockContext(cid);
			_alUnlockSource(cid, sids[i]);
		}
	}
	_alUnlockMixBuf();
	if (error != AL_NO_ERROR) {
		_alRecordError(cid, error);
	}
}

// Takes and releases the slot lock, so it can wait for a call that is working on the source. An
// unknown id is a plain 0 and records no error.
ALboolean alIsSource(ALuint sid)
{
	ALint cid = _alcCCId;
	if (!_alLockSourceRecord(cid, sid)) {
		return 0;
	}
	_alUnlockSource(cid, sid);
	return 1;
}

//
// Attributes
//

static bool IsIntParam(ALenum param)
{
	return param == AL_SOURCE_RELATIVE || param == AL_LOOPING || param == AL_STREAMING || param == AL_BUFFER;
}

// Must list the same parameters as OneFloatAttr: _alSourceGetParamDefault uses that function's
// pointer unchecked once this test has passed.
static bool IsOneFloatParam(ALenum param)
{
	switch (param) {
	case AL_CONE_INNER_ANGLE:
	case AL_CONE_OUTER_ANGLE:
	case AL_PITCH:
	case AL_GAIN:
	case AL_MIN_GAIN:
	case AL_MAX_GAIN:
	case AL_REFERENCE_DISTANCE:
	case AL_ROLLOFF_FACTOR:
	case AL_CONE_OUTER_GAIN:
	case AL_MAX_DISTANCE:
	case AL_GAIN_LINEAR_BREM:
		return true;
	default:
		return false;
	}
}

static bool IsVectorParam(ALenum param)
{
	return param == AL_POSITION || param == AL_DIRECTION || param == AL_VELOCITY;
}

// Float to int toward zero; a value no int can hold is refused rather
// than converted undefined.
static bool TruncToInt(ALfloat f, ALint *out)
{
	// Floats of this size are 256 apart, so -2147483904 is the first one below the int range.
	// -2147483648 itself still passes, while 2147483648 is already too large.
	if (!std::isfinite(f) || f <= -2147483904.0f || f >= 2147483648.0f) {
		return false;
	}
	*out = static_cast<ALint>(f);
	return true;
}

// Saturating, for reading stored values back (max distance is FLT_MAX).
static ALint SaturateToInt(ALfloat f)
{
	if (std::isnan(f)) {
		return 0;
	}
	// An unset max distance of FLT_MAX ends here and reads as INT32_MAX.
	if (f >= 2147483648.0f) {
		return INT32_MAX;
	}
	if (f <= -2147483904.0f) {
		return INT32_MIN;
	}
	return static_cast<ALint>(f);
}

static al_attr_f *OneFloatAttr(al_source_rec *src, ALenum param)
{
	switch (param) {
	case AL_CONE_INNER_ANGLE: return &src->cone_inner_angle;
	case AL_CONE_OUTER_ANGLE: return &src->cone_outer_angle;
	case AL_PITCH: return &src->pitch;
	case AL_GAIN:
	// Both gain parameters share one field. It holds the linear value, and only AL_GAIN is
	// converted on the way in and out.
	case AL_GAIN_LINEAR_BREM: return &src->gain;
	case AL_MIN_GAIN: return &src->min_gain;
	case AL_MAX_GAIN: return &src->max_gain;
	case AL_REFERENCE_DISTANCE: return &src->reference_distance;
	case AL_ROLLOFF_FACTOR: return &src->rolloff_factor;
	case AL_CONE_OUTER_GAIN: return &src->cone_outer_gain;
	case AL_MAX_DISTANCE: return &src->max_distance;
	default: return nullptr;
	}
}

static al_attr_fv3 *VectorAttr(al_source_rec *src, ALenum param)
{
	switch (param) {
	case AL_POSITION: return &src->position;
	case AL_DIRECTION: return &src->direction;
	case AL_VELOCITY: return &src->velocity;
	default: return nullptr;
	}
}

static ALenum SetFloats(al_source_rec *src, ALenum param, const ALfloat *v);

// SetInt and SetFloats call each other, but never in a circle: SetFloats passes on only the four
// IsIntParam values, and each of those has its own case here.
static ALenum SetInt(al_source_rec *src, ALenum param, ALint value)
{
	switch (param) {
	case AL_SOURCE_RELATIVE:
	case AL_LOOPING:
	case AL_STREAMING: {
		if (!_alCheckRangeb(value)) {
			return AL_INVALID_VALUE;
		}
		ALboolean b = static_cast<ALboolean>(value & 0xFF);
		if (param == AL_SOURCE_RELATIVE) {
			src->source_relative = {1, b};
		} else if (param == AL_STREAMING) {
			src->streaming = {1, b};
		} else if (al_queue_entry_state *state = _alSourceQueueGetCurrentState(src)) {
			state->islooping = b;
			state->islooping_set = 1;
		}
		return AL_NO_ERROR;
	}
	case AL_BUFFER:
		// The id is checked before the state, so an unknown buffer gives AL_INVALID_VALUE even on
		// a playing source. The value 0 is accepted and detaches the whole queue.
		if (value != 0 && !alIsBuffer(static_cast<ALuint>(value))) {
			return AL_INVALID_VALUE;
		}
		// Replacing the queue resets read_index and reallocates the arrays, so it is refused while
		// the source is playing or paused.
		if (src->state == AL_PLAYING || src->state == AL_PAUSED) {
			return AL_ILLEGAL_COMMAND;
		}
		_alSourceQueueHead(src, static_cast<ALuint>(value));
		return AL_NO_ERROR;
	default:
		// A vector parameter is not accepted here, because one integer cannot supply three
		// components.
		if (IsOneFloatParam(param)) {
			ALfloat f = static_cast<ALfloat>(value);
			return SetFloats(src, param, &f);
		}
		return AL_ILLEGAL_ENUM;
	}
}

static bool AllFinite(const ALfloat *v, int count)
{
	for (int i = 0; i < count; i++) {
		if (!_alIsFinite(v[i])) {
			return false;
		}
	}
	return true;
}

// Checks the value first and stores it only afterwards, so a refused call changes nothing. For
// position, direction and velocity v must hold three floats; for the others only v[0] is read.
static ALenum SetFloats(al_source_rec *src, ALenum param, const ALfloat *v)
{
	if (IsIntParam(param)) {
		ALint i;
		return TruncToInt(v[0], &i) ? SetInt(src, param, i) : AL_INVALID_VALUE;
	}
	bool ok;
	switch (param) {
	case AL_CONE_INNER_ANGLE:
	case AL_CONE_OUTER_ANGLE:
		ok = _alCheckRangef(v[0], 0.0f, 360.0f);
		break;
	case AL_PITCH:
		ok = _alCheckRangef(v[0], 0.0f, 2.0f);
		break;
	case AL_POSITION:
	case AL_DIRECTION:
	case AL_VELOCITY:
		// Velocity feeds the Doppler filter: no NaN may reach it either.
		ok = AllFinite(v, 3);
		break;
	case AL_GAIN:
	case AL_MIN_GAIN:
	case AL_MAX_GAIN:
	case AL_CONE_OUTER_GAIN:
	case AL_GAIN_LINEAR_BREM:
		ok = _alCheckRangef(v[0], 0.0f, 1.0f);
		break;
	case AL_REFERENCE_DISTANCE:
	case AL_ROLLOFF_FACTOR:
	case AL_MAX_DISTANCE:
		ok = _alCheckRangef(v[0], 0.0f, FLT_MAX);
		break;
	default:
		return AL_ILLEGAL_ENUM;
	}
	if (!ok) {
		return AL_INVALID_VALUE;
	}

	// A set isset makes the getters report the stored data; when it is 0 they answer with the
	// default instead.
	if (al_attr_fv3 *vec = VectorAttr(src, param)) {
		if (param == AL_DIRECTION && _alIsZeroVector(v)) {
			vec->isset = 0;  // the zero direction means none; the old value stays
			return AL_NO_ERROR;
		}
		memcpy(vec->data, v, sizeof(vec->data));
		vec->isset = 1;
		if (param == AL_VELOCITY) {
			// Velocity alters the pitch as well, so pitch is marked as set even when its data is
			// still the default 1.0.
			src->flags |= ALS_NEEDPITCH;
			src->pitch.isset = 1;
		}
		return AL_NO_ERROR;
	}
	// Not null here: the switch above has refused unknown parameters, and the vector ones have
	// already returned.
	al_attr_f *attr = OneFloatAttr(src, param);
	// Exactly 1.0 means no pitch change, so the attribute goes back to unset and the flag is
	// dropped. Another value, such as 0.5, is stored below and raises the flag.
	if (param == AL_PITCH && v[0] == 1.0f) {
		*attr = {0, 1.0f};
		src->flags &= ~ALS_NEEDPITCH;
		return AL_NO_ERROR;
	}
	// The range check has seen the value as it was passed in; for AL_GAIN the field gets the
	// converted one. AL_GAIN_LINEAR_BREM goes in unchanged.
	attr->data = param == AL_GAIN ? _alDBToLinear(v[0]) : v[0];
	attr->isset = 1;
	if (param == AL_PITCH) {
		src->flags |= ALS_NEEDPITCH;
	}
	return AL_NO_ERROR;
}

// Runs fn on the source's record under its slot lock, then records the
// error it gives; an unknown source is AL_INVALID_NAME.
template <typename Fn> static void WithSource(ALuint sid, Fn fn)
{
	ALint cid = _alcCCId;
	al_source_rec *src = _alLockSourceOrError(cid, sid);
	if (!src) {
		return;
	}
	// fn runs with the slot locked and reports its error by returning it, so that recording
	// happens after the unlock.
	ALenum error = fn(src);
	_alUnlockSource(cid, sid);
	if (error != AL_NO_ERROR) {
		_alRecordError(cid, error);
	}
}

void alSourcei(ALuint sid, ALenum param, ALint value)
{
	WithSource(sid, [&](al_source_rec *src) { return SetInt(src, param, value); });
}

void alSourcef(ALuint sid, ALenum param, ALfloat value)
{
	WithSource(sid, [&](al_source_rec *src) {
		// Vector parameters must be stopped here: SetFloats would read three floats from the
		// address of this single one.
		if (!IsIntParam(param) && !IsOneFloatParam(param)) {
			return AL_ILLEGAL_ENUM;
		}
		return SetFloats(src, param, &value);
	});
}

// For a parameter with a single value, x is used and y and z are ignored.
void alSource3f(ALuint sid, ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
	const ALfloat v[3] = {x, y, z};
	alSourcefv(sid, param, v);
}

void alSourcefv(ALuint sid, ALenum param, const ALfloat *v)
{
	WithSource(sid, [&](al_source_rec *src) {
		// Tested under the lock, so that an unknown source is reported before a null pointer.
		if (!v) {
			return AL_INVALID_VALUE;
		}
		return SetFloats(src, param, v);
	});
}

// The buffer and the state count as set on every source. Looping is answered from the current
// queue entry, and a parameter without a stored attribute, such as AL_BUFFERS_QUEUED, counts as
// unset.
ALboolean _alSourceIsParamSet(const al_source_rec *src, ALenum param)
{
	if (param == AL_BUFFER || param == AL_SOURCE_STATE) {
		return 1;
	}
	if (param == AL_LOOPING) {
		const al_bid_queue &q = src->bid_queue;
		return src->entry_states && q.read_index >= 0 && q.read_index < q.size
		           ? src->entry_states[q.read_index].islooping_set
		           : 0;
	}
	// The attribute helpers take a non-const record; their pointers are only read here, so the
	// source is not changed.
	al_source_rec *s = const_cast<al_source_rec *>(src);
	if (al_attr_fv3 *vec = VectorAttr(s, param)) {
		return vec->isset;
	}
	if (al_attr_f *attr = OneFloatAttr(s, param)) {
		return attr->isset;
	}
	if (param == AL_SOURCE_RELATIVE) {
		return src->source_relative.isset;
	}
	if (param == AL_STREAMING) {
		return src->streaming.isset;
	}
	return 0;
}

// Gives a pointer into the record itself, whose type depends on the parameter: ALboolean for the
// switches, ALuint for the buffer, floats for the rest except the state. Use it only while the
// slot lock is held, and for the buffer and looping only until the queue next changes.
void *_alGetSourceParam(al_source_rec *src, ALenum param)
{
	if (!_alSourceIsParamSet(src, param)) {
		return nullptr;
	}
	switch (param) {
	case AL_BUFFER:
		return src->bid_queue.size > 0 ? &src->bid_queue.queue[src->bid_queue.read_index] : nullptr;
	case AL_LOOPING:
		// The index needs no check here, because _alSourceIsParamSet has already found it inside
		// the queue.
		return &src->entry_states[src->bid_queue.read_index].islooping;
	case AL_SOURCE_STATE:
		return &src->state;
	case AL_SOURCE_RELATIVE:
		return &src->source_relative.data;
	case AL_STREAMING:
		return &src->streaming.data;
	default:
		if (al_attr_fv3 *vec = VectorAttr(src, param)) {
			return vec->data;
		}
		// The set test above gives 0 for unknown parameters, so what gets here is known to have a
		// float attribute. Gain comes out linear, as stored.
		return &OneFloatAttr(src, param)->data;
	}
}

// The caller's storage must fit the parameter: one ALboolean, one ALuint, three floats or one
// float. For parameters not handled here, out is left as it was.
void _alSourceGetParamDefault(ALenum param, void *out)
{
	switch (param) {
	case AL_SOURCE_RELATIVE:
	case AL_LOOPING:
	case AL_STREAMING:
		*static_cast<ALboolean *>(out) = 0;
		return;
	case AL_BUFFER:
		*static_cast<ALuint *>(out) = 0;
		return;
	default:
		break;
	}
	if (!IsVectorParam(param) && !IsOneFloatParam(param)) {
		return;
	}
	// The rolloff default comes from the configuration, read each time.
	al_source_rec defaults;
	// Fills only the attributes; the other fields of this local record stay uninitialized and must
	// not be read.
	SetDefaults(&defaults);
	if (al_attr_fv3 *vec = VectorAttr(&defaults, param)) {
		memcpy(out, vec->data, sizeof(vec->data));
	} else {
		*static_cast<ALfloat *>(out) = OneFloatAttr(&defaults, param)->data;
	}
}

static ALenum GetInts(al_source_rec *src, ALenum param, ALint *out);

// The mirror of the setters: whole-number parameters go to GetInts and float ones come back from
// it. The two sets do not overlap, so the calls cannot loop.
static ALenum GetFloats(al_source_rec *src, ALenum param, ALfloat *out)
{
	switch (param) {
	case AL_SOURCE_RELATIVE:
	case AL_LOOPING:
	case AL_STREAMING:
	case AL_BUFFER:
	case AL_BYTE_BREM:
	case AL_SOURCE_STATE:
	case AL_BUFFERS_QUEUED:
	case AL_BUFFERS_PROCESSED: {
		ALint i;
		ALenum error = GetInts(src, param, &i);
		if (error == AL_NO_ERROR) {
			*out = static_cast<ALfloat>(i);
		}
		return error;
	}
	case AL_GAIN:
		*out = _alLinearToDB(src->gain.isset ? src->gain.data : 1.0f);
		return AL_NO_ERROR;
	default:
		break;
	}
	if (al_attr_fv3 *vec = VectorAttr(src, param)) {
		if (vec->isset) {
			memcpy(out, vec->data, sizeof(vec->data));
		} else {
			_alSourceGetParamDefault(param, out);
		}
		return AL_NO_ERROR;
	}
	if (al_attr_f *attr = OneFloatAttr(src, param)) {
		if (attr->isset) {
			*out = attr->data;
		} else {
			_alSourceGetParamDefault(param, out);
		}
		return AL_NO_ERROR;
	}
	return AL_ILLEGAL_ENUM;
}

static ALenum GetInts(al_source_rec *src, ALenum param, ALint *out)
{
	if (IsOneFloatParam(param) || IsVectorParam(param)) {
		// Sized for a vector; for a single-value parameter only f[0] is filled, and the loop below
		// copies only that one.
		ALfloat f[3];
		ALenum error = GetFloats(src, param, f);
		if (error == AL_NO_ERROR) {
			for (int i = 0; i < (IsVectorParam(param) ? 3 : 1); i++) {
				// Fractions are cut toward zero: a pitch of 0.5 reads as 0.
				out[i] = SaturateToInt(f[i]);
			}
		}
		return error;
	}
	const al_bid_queue &q = src->bid_queue;
	switch (param) {
	case AL_SOURCE_RELATIVE:
	case AL_LOOPING:
	case AL_STREAMING: {
		const ALboolean *b = static_cast<const ALboolean *>(_alGetSourceParam(src, param));
		*out = b ? *b : 0;
		return AL_NO_ERROR;
	}
	case AL_BUFFER:
		*out = q.size > 0 ? static_cast<ALint>(q.queue[q.read_index]) : 0;
		return AL_NO_ERROR;
	case AL_SOURCE_STATE:
		*out = src->state;
		return AL_NO_ERROR;
	case AL_BYTE_BREM:
		*out = src->state == AL_PLAYING || src->state == AL_PAUSED ? static_cast<ALint>(src->play_offset) : -1;
		return AL_NO_ERROR;
	case AL_BUFFERS_QUEUED:
		*out = q.size - q.read_index;
		return AL_NO_ERROR;
	case AL_BUFFERS_PROCESSED:
		*out = q.read_index - 1;
		return AL_NO_ERROR;
	default:
		return AL_ILLEGAL_ENUM;
	}
}

void alGetSourcefv(ALuint sid, ALenum param, ALfloat *out)
{
	// A null out is ignored without an error, but an unknown source is still reported.
	WithSource(sid, [&](al_source_rec *src) { return out ? GetFloats(src, param, out) : AL_NO_ERROR; });
}

void alGetSourceiv(ALuint sid, ALenum param, ALint *out)
{
	WithSource(sid, [&](al_source_rec *src) { return out ? GetInts(src, param, out) : AL_NO_ERROR; });
}

//
// State changes
//

enum class StateChange { Play, Stop, Pause, Rewind };

static void Pause(ALint cid, ALuint sid)
{
	if (al_source_rec *src = _alLockSourceRecord(cid, sid)) {
		// Only a playing source can be paused; in other states the call does nothing, and the play
		// offset is kept.
		if (src->state == AL_PLAYING) {
			src->state = AL_PAUSED;
		}
		_alUnlockSource(cid, sid);
	}
}

static void Rewind(ALint cid, ALuint sid)
{
	al_source_rec *src = _alLockSourceRecord(cid, sid);
	if (!src) {
		return;
	}
	ALint state = src->state;
	// The slot is unlocked before the mixer is called, so the record is looked up afresh
	// afterwards rather than used through the old pointer.
	_alUnlockSource(cid, sid);
	if (state == AL_PLAYING || state == AL_PAUSED) {
		_alRemoveSourceFromMixer(sid);
	}
	if ((src = _alLockSourceRecord(cid, sid))) {
		// A source still in its initial state is left alone; from any other state the offset goes
		// back to 0.
		if (src->state != AL_INITIAL) {
			src->state = AL_INITIAL;
			src->play_offset = 0;
		}
		_alUnlockSource(cid, sid);
	}
}

static void ChangeStates(ALsizei n, const ALuint *sids, StateChange change)
{
	ALint cid = _alcCCId;
	if (!_alCheckIdCount(cid, n, sids)) {
		return;
	}
	// All ids are checked before the first change, so one unknown id leaves every source in the
	// list as it was.
	for (ALsizei i = 0; i < n; i++) {
		if (!alIsSource(sids[i])) {
			_alRecordError(cid, AL_INVALID_NAME);
			return;
		}
	}
	// Held across the whole list, so that alDeleteSources, which takes the same lock, cannot run
	// between two of the changes.
	_alLockMixBuf();
	for (ALsizei i = 0; i < n; i++) {
		switch (change) {
		case StateChange::Play:
			_alAddSourceToMixer(sids[i]);
			break;
		case StateChange::Stop:
			_alRemoveSourceFromMixer(sids[i]);
			break;
		case StateChange::Pause:
			Pause(cid, sids[i]);
			break;
		case StateChange::Rewind:
			Rewind(cid, sids[i]);
			break;
		}
	}
	_alUnlockMixBuf();
}

void alSourcePlayv(ALsizei n, const ALuint *sids)
{
	ChangeStates(n, sids, StateChange::Play);
}

void alSourceStopv(ALsizei n, const ALuint *sids)
{
	ChangeStates(n, sids, StateChange::Stop);
}

void alSourcePausev(ALsizei n, const ALuint *sids)
{
	ChangeStates(n, sids, StateChange::Pause);
}

void alSourceRewindv(ALsizei n, const ALuint *sids)
{
	ChangeStates(n, sids, StateChange::Rewind);
}

// The single-source calls pass the address of their own parameter as a list of one, so they get
// the same checks and locking as the list forms.
void alSourcePlay(ALuint sid)
{
	alSourcePlayv(1, &sid);
}

void alSourceStop(ALuint sid)
{
	alSourceStopv(1, &sid);
}

void alSourcePause(ALuint sid)
{
	alSourcePausev(1, &sid);
}

void alSourceRewind(ALuint sid)
{
	alSourceRewindv(1, &sid);
}
