#include "audio/alc/alc_context.h"
#include "audio/al_main.h"
#include "audio/al_vector.h"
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

void _alcSpeakerMove(ALint cid)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		_alcSetError(ALC_INVALID_CONTEXT);
		return;
	}
	static const ALfloat origin[3] = {0, 0, 0};
	static const ALfloat forward[3] = {0, 0, -1};
	static const ALfloat upward[3] = {0, 1, 0};
	ALfloat at[3], up[3];
	_alVectorNormalize(at, cc->listener.orientation);
	_alVectorNormalize(up, cc->listener.orientation + 3);
	const ALfloat a = _alVectorAngleBeween(origin, at, forward);
	const ALfloat u = _alVectorAngleBeween(origin, up, upward);
	_alcSpeakerInit(cid);
	const ALfloat *l = cc->listener.position;
	const ALuint speakers = _alcGetNumSpeakers(_alcCCId);
	for (ALuint i = 0; i < speakers && i < _ALC_MAX_CHANNELS; i++) {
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
