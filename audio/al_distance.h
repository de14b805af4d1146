// Distance models: (distance, rolloff factor, gain, reference distance,
// max distance) to the attenuated gain.
#pragma once

#include "audio/al_public.h"

typedef ALfloat (*al_distance_func)(ALfloat distance, ALfloat rolloff, ALfloat gain, ALfloat ref, ALfloat max);
