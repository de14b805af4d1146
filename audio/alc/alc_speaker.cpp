#include "audio/alc/alc_context.h"
#include "audio/alc/alc_device.h"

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
