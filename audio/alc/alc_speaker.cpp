#include "audio/alc/alc_context.h"

#include <cmath>

#include "audio/al_main.h"
#include "audio/alc/alc_device.h"
#include "audio/alc/alc_error.h"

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

namespace {

void Cross(ALfloat *dst, const ALfloat *a, const ALfloat *b)
{
	dst[0] = a[1] * b[2] - a[2] * b[1];
	dst[1] = a[2] * b[0] - a[0] * b[2];
	dst[2] = a[0] * b[1] - a[1] * b[0];
}

bool Unit(ALfloat *v)
{
	const ALfloat m = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
	if (!(m > 0.0f) || !std::isfinite(m)) {
		return false;
	}
	for (int k = 0; k < 3; k++) {
		v[k] /= m;
	}
	return true;
}

}  // namespace

// The speakers keep their places around the listener as the listener
// turns: their offsets from the initial places are taken in the listener's
// own axes (right = at x up, up, back = -at), so a source on the listener's
// right is always nearer the right speaker. This reads the orientation as
// the API defines it, at where the listener faces and up its up, which is
// what the game's sound back end sends (S_OpenAL_Respatialize in
// unix/linux_openal.cpp: the view's own forward and up).
//
// The two halves are right only as a pair; change neither alone. The
// other pair, a back end sending the x components of the view's three
// axes and this function turning the speakers by the angles of at and up
// from (0, 0, -1) and (0, 1, 0), is right at every heading too, but its at
// is not where the listener faces. Any other caller of such a library,
// sending at as the API defines it, would hear its sources mirrored while
// turned 45 to 135 degrees either way from facing -z, level (right facing
// along z, in neither ear at 45 and 135 themselves), over a band that
// widens with the pitch (29 to 151 degrees at 45 degrees up or down). The
// game's x components sent to this function mirror the same band level,
// narrowing with the pitch instead (50 to 130 degrees at 45).
void _alcSpeakerMove(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		_alcSetError(ALC_INVALID_CONTEXT);
		return;
	}
	_alcSpeakerInit(cid);
	ALfloat at[3], up[3], right[3];
	for (int k = 0; k < 3; k++) {
		at[k] = cc->listener.orientation[k];
		up[k] = cc->listener.orientation[3 + k];
	}
	Cross(right, at, up);
	// Without a heading (a zero or parallel pair) the speakers stay put.
	if (!Unit(at) || !Unit(right)) {
		return;
	}
	Cross(up, right, at);
	const ALfloat *l = cc->listener.position;
	const ALuint speakers = _alcGetNumSpeakers(_alcCCId);
	for (ALuint i = 0; i < speakers && i < _ALC_MAX_CHANNELS; i++) {
		ALfloat *p = cc->speaker_pos[i];
		const ALfloat x = p[0] - l[0], y = p[1] - l[1], z = p[2] - l[2];
		for (int k = 0; k < 3; k++) {
			p[k] = l[k] + x * right[k] + y * up[k] - z * at[k];
		}
	}
}
