/*
 * Holds a context's listener state and the calls that set and read it. A setter takes the current
 * context's id once, locks that context, and writes to the record only after the enum and the
 * values pass. A new position or orientation then reaches the speakers under the same lock. The
 * getters lock too, since _alGetListenerParam returns an address inside the record, which must be
 * read before the unlock. Gain is kept linear and converted only for AL_GAIN.
 */
#include "audio/al_listen.h"

#include <cmath>
#include <cstring>

#include "audio/al_config.h"
#include "audio/al_error.h"
#include "audio/al_main.h"
#include "audio/alc/alc_context.h"

void _alInitListener(al_listener_rec *listener)
{
	*listener = {};
	// The "at" vector becomes (0, 0, -1) and the "up" vector (0, 1, 0), as up starts at index 3.
	listener->orientation[2] = -1.0f;
	listener->orientation[4] = 1.0f;
	listener->gain = 1.0f;

	// The configuration's values pass the checks alListenerfv makes: a
	// value too large for a float, read as infinite, is not taken.
	const struct {
		const char *name;
		ALfloat *dst;
		int count;
	} settings[] = {
		{"listener-position", listener->position, 3},
		{"listener-velocity", listener->velocity, 3},
		{"listener-orientation", listener->orientation, 6},
	};
	for (const auto &s : settings) {
		// Values land here first, so a setting with one bad float leaves its whole default in
		// place.
		ALfloat v[6];
		bool finite = _alGetGlobalVector(s.name, ALRC_FLOAT, s.count, v) != 0;
		for (int i = 0; finite && i < s.count; i++) {
			finite = _alIsFinite(v[i]);
		}
		if (finite) {
			memcpy(s.dst, v, static_cast<size_t>(s.count) * sizeof(ALfloat));
		}
	}
}

void _alDestroyListener(void) {}

void alListenerf(ALenum param, ALfloat value)
{
	ALint cid = _alcCCId;
	_alcLockContext(cid);
	al_context_rec *cc = _alcGetContext(cid);
	if (cc) {
		if (param != AL_GAIN && param != AL_GAIN_LINEAR_BREM) {
			_alSetError(cid, AL_ILLEGAL_ENUM);
		} else if (!_alCheckRangef(value, 0.0f, 1.0f)) {
			_alSetError(cid, AL_INVALID_VALUE);
		} else {
			// Either enum takes 0 to 1, but an AL_GAIN value goes through the gain table before it
			// is stored.
			cc->listener.gain = param == AL_GAIN ? _alDBToLinear(value) : value;
		}
	}
	_alcUnlockContext(cid);
}

void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
	const ALfloat v[3] = {x, y, z};
	alListenerfv(param, v);
}

void alListenerfv(ALenum param, const ALfloat *v)
{
	ALint cid = _alcCCId;
	if (!v) {
		return;
	}
	// An unknown enum also gets 3, but its dst stays null, so v is never read for it.
	int count = param == AL_ORIENTATION ? 6 : 3;
	_alcLockContext(cid);
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		_alcUnlockContext(cid);
		return;
	}
	ALfloat *dst = param == AL_POSITION      ? cc->listener.position
	               : param == AL_VELOCITY    ? cc->listener.velocity
	               : param == AL_ORIENTATION ? cc->listener.orientation
	                                         : nullptr;
	bool finite = true;
	for (int i = 0; dst && i < count; i++) {
		finite = finite && _alIsFinite(v[i]);
	}
	if (!dst) {
		_alSetError(cid, AL_ILLEGAL_ENUM);
	} else if (!finite) {
		// The speakers and every filter measure from these: no NaN enters.
		_alSetError(cid, AL_INVALID_VALUE);
	} else {
		memcpy(dst, v, count * sizeof(ALfloat));
		// Velocity has no part in where the speakers stand, so it skips the move.
		if (param != AL_VELOCITY) {
			_alcSpeakerMove(cid);
		}
	}
	_alcUnlockContext(cid);
}

ALfloat *_alGetListenerParam(ALint cid, ALenum param)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		_alSetError(_alcCCId, AL_ILLEGAL_COMMAND);
		return nullptr;
	}
	switch (param) {
	case AL_POSITION:
		return cc->listener.position;
	case AL_VELOCITY:
		return cc->listener.velocity;
	case AL_ORIENTATION:
		return cc->listener.orientation;
	case AL_GAIN_LINEAR_BREM:
		return &cc->listener.gain;
	// Null without an error: the stored gain is linear, so callers must handle AL_GAIN themselves.
	case AL_GAIN:
		return nullptr;
	default:
		_alSetError(cid, AL_ILLEGAL_ENUM);
		return nullptr;
	}
}

void alGetListenerfv(ALenum param, ALfloat *out)
{
	ALint cid = _alcCCId;
	int count;
	// Enums are settled before the lock, so the lookup below cannot return null for the ones that
	// get through.
	switch (param) {
	case AL_POSITION:
	case AL_VELOCITY:
		count = 3;
		break;
	case AL_GAIN:
	case AL_GAIN_LINEAR_BREM:
		count = 1;
		break;
	case AL_ORIENTATION:
		count = 6;
		break;
	default:
		_alRecordError(cid, AL_ILLEGAL_ENUM);
		return;
	}
	if (!out) {
		return;
	}
	_alcLockContext(cid);
	al_context_rec *cc = _alcGetContext(cid);
	if (cc) {
		if (param == AL_GAIN) {
			out[0] = _alLinearToDB(cc->listener.gain);
		} else {
			memcpy(out, _alGetListenerParam(cid, param), count * sizeof(ALfloat));
		}
	}
	_alcUnlockContext(cid);
}

void alGetListeneriv(ALenum param, ALint *out)
{
	ALint cid = _alcCCId;
	if (!out) {
		return;
	}
	_alcLockContext(cid);
	if (_alcGetContext(cid)) {
		// Only the first component is returned: a position of (2.7, 5, 1) gives 2. AL_GAIN skips
		// the lookup and gets its error below.
		const ALfloat *v = param == AL_GAIN ? nullptr : _alGetListenerParam(cid, param);
		if (v) {
			// Values are finite; a huge one saturates rather than overflow.
			const ALfloat f = v[0];
			*out = f >= 2147483648.0f ? INT32_MAX : f <= -2147483904.0f ? INT32_MIN : static_cast<ALint>(f);
		} else if (param == AL_GAIN) {
			_alSetError(cid, AL_ILLEGAL_ENUM);
		}
	}
	_alcUnlockContext(cid);
}
