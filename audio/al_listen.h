// The listener of a context.
#pragma once

#include "audio/al_public.h"

struct al_listener_rec {
	ALfloat position[3];
	ALfloat velocity[3];
	ALfloat orientation[6];  // the "at" vector, then the "up" vector
	ALfloat gain;            // linear
};

void _alInitListener(al_listener_rec *listener);
void _alDestroyListener(void);
