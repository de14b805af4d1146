/*
 * Turns a source's distance into a gain, and chooses per context which formula does it. The setter
 * stores the formula as a function pointer beside the model's enum, so the distance filters call
 * it without a switch.
 */
#include "audio/al_distance.h"

#include "audio/al_error.h"
#include "audio/alc/alc_context.h"
#include "audio/alc/alc_error.h"

ALfloat _alDistanceNone(ALfloat, ALfloat, ALfloat gain, ALfloat, ALfloat)
{
	return gain;
}

ALfloat _alDistanceInverse(ALfloat distance, ALfloat rolloff, ALfloat gain, ALfloat ref, ALfloat)
{
	// Distances below ref count as ref: with gain, ref and rolloff all 1, distance 3 gives 1 / (1
	// + 2), about 0.33, and distance 0.5 gives 1.
	const ALfloat d = distance > ref ? distance : ref;
	ALfloat result = gain * ref / (ref + rolloff * (d - ref));
	if (result > 1.0f) {
		return 1.0f;
	}
	return result < 0.0f ? 0.0f : result;
}

ALfloat _alDistanceInverseClamped(ALfloat distance, ALfloat rolloff, ALfloat gain, ALfloat ref, ALfloat max)
{
	ALfloat d = distance > ref ? distance : ref;
	d = d < max ? d : max;
	return gain * ref / (ref + rolloff * (d - ref));
}

void _alDistanceModel(ALenum model)
{
	al_context_rec *cc = _alcGetContext(_alcCCId);
	if (!cc) {
		_alcSetError(ALC_INVALID_CONTEXT);
		return;
	}
	switch (model) {
	case AL_NONE:
		cc->distance_func = _alDistanceNone;
		break;
	case AL_INVERSE_DISTANCE:
		cc->distance_func = _alDistanceInverse;
		break;
	case AL_INVERSE_DISTANCE_CLAMPED:
		cc->distance_func = _alDistanceInverseClamped;
		break;
	default:
		// An unknown model leaves both fields as they were.
		_alSetError(_alcCCId, AL_ILLEGAL_ENUM);
		return;
	}
	cc->distance_model = model;
}

void alDistanceModel(ALenum model)
{
	ALint cid = _alcCCId;
	_alcLockContext(cid);
	_alDistanceModel(model);
	_alcUnlockContext(cid);
}
