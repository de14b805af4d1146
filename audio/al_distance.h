// Distance models: (distance, rolloff factor, gain, reference distance,
// max distance) to the attenuated gain.
#pragma once

#include "audio/al_public.h"

typedef ALfloat (*al_distance_func)(ALfloat distance, ALfloat rolloff, ALfloat gain, ALfloat ref, ALfloat max);

ALfloat _alDistanceNone(ALfloat distance, ALfloat rolloff, ALfloat gain, ALfloat ref, ALfloat max);
// Limited to 0..1.
ALfloat _alDistanceInverse(ALfloat distance, ALfloat rolloff, ALfloat gain, ALfloat ref, ALfloat max);
// The distance is held between ref and max; the result is not limited.
ALfloat _alDistanceInverseClamped(ALfloat distance, ALfloat rolloff, ALfloat gain, ALfloat ref, ALfloat max);

// Sets the current context's model, with its lock held.
void _alDistanceModel(ALenum model);
