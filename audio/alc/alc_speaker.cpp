#include <cmath>

#include "audio/al_main.h"
#include "audio/alc/alc_context.h"
#include "audio/alc/alc_device.h"
#include "audio/alc/alc_error.h"

namespace {

// The few vector steps placing the speakers needs, rounded to float after
// each step as the listener's own vector arithmetic is.
ALfloat Magnitude(const ALfloat *v)
{
	return static_cast<ALfloat>(std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
	                                      static_cast<double>(v[2]) * v[2]));
}

void Normalize(ALfloat *v)
{
	ALfloat m = Magnitude(v);
	for (int i = 0; i < 3; i++) {
		v[i] = m == 0.0f ? 0.0f : v[i] / m;
	}
}

// Which side of x = 0, and of z = 0, a direction points to.
int Quadrant(const ALfloat *v)
{
	if (v[0] > 0.0f) {
		return v[2] >= 0.0f ? 1 : 3;
	}
	return v[2] >= 0.0f ? 0 : 2;
}

// The angle between two directions, negative when they point to opposite
// sides of x = 0.
ALfloat AngleBetween(const ALfloat *a, const ALfloat *b)
{
	ALfloat m = Magnitude(a) * Magnitude(b);
	if (m == 0.0f) {
		return 0.0f;
	}
	ALfloat dot = a[0] * b[0];
	dot = dot + a[1] * b[1];
	dot = dot + a[2] * b[2];
	ALfloat angle = static_cast<ALfloat>(std::acos(dot / m));
	int qa = Quadrant(a), qb = Quadrant(b);
	bool sameSide = qa == qb || (qa == 0 && qb == 2) || (qa == 2 && qb == 0) || (qa == 1 && qb == 3) ||
	                (qa == 3 && qb == 1);
	return sameSide ? angle : -angle;
}

}  // namespace

ALuint _alcGetNumSpeakers(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (cc && cc->write_device) {
		ALenum format = cc->write_device->format;
		if (format == AL_FORMAT_MONO16 || format == AL_FORMAT_MONO8) {
			return 1;
		}
	}
	return 2;
}

ALfloat *_alcGetSpeakerPosition(ALint cid, ALuint speaker)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc || speaker >= _alcGetNumSpeakers(cid)) {
		return nullptr;
	}
	return cc->speaker_pos[speaker];
}

void _alcSpeakerInit(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		return;
	}
	const ALfloat *l = cc->listener.position;
	const ALfloat d = 5.0f;
	const ALfloat places[4][3] = {
		{l[0] - d, l[1], l[2]},
		{l[0] + d, l[1], l[2]},
		{l[0] - d, l[1] + d, l[2] - d},
		{l[0] + d, l[1] + d, l[2] + d},
	};
	for (int i = 0; i < 4; i++) {
		for (int k = 0; k < 3; k++) {
			cc->speaker_pos[i][k] = places[i][k];
		}
	}
}

void _alcSpeakerMove(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		_alcSetError(ALC_INVALID_CONTEXT);
		return;
	}
	const ALfloat *l = cc->listener.position;
	ALfloat at[3] = {cc->listener.orientation[0], cc->listener.orientation[1], cc->listener.orientation[2]};
	ALfloat up[3] = {cc->listener.orientation[3], cc->listener.orientation[4], cc->listener.orientation[5]};
	Normalize(at);
	Normalize(up);
	static const ALfloat forward[3] = {0.0f, 0.0f, -1.0f};
	static const ALfloat upward[3] = {0.0f, 1.0f, 0.0f};
	const ALfloat a = AngleBetween(at, forward);
	const ALfloat u = AngleBetween(up, upward);

	_alcSpeakerInit(cid);
	const ALuint speakers = _alcGetNumSpeakers(_alcCCId);
	for (ALuint i = 0; i < speakers; i++) {
		ALfloat *p = cc->speaker_pos[i];
		for (int k = 0; k < 3; k++) {
			p[k] -= l[k];
		}
		_alRotatePointAboutAxis(a, p, upward);
		_alRotatePointAboutAxis(u, p, forward);
		for (int k = 0; k < 3; k++) {
			p[k] += l[k];
		}
	}
}
