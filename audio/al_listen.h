// The listener of a context.
#pragma once

#include "audio/al_public.h"

struct al_listener_rec {
	ALfloat position[3];
	ALfloat velocity[3];
	ALfloat orientation[6];  // the "at" vector, then the "up" vector
	ALfloat gain;            // linear
};

// Defaults, or the configuration's "listener-position", "listener-velocity"
// and "listener-orientation" when they hold the right number of floats.
void _alInitListener(al_listener_rec *listener);
void _alDestroyListener(void);
// The address of a listener value of the context, or null (with the
// context's lock held).
ALfloat *_alGetListenerParam(ALint cid, ALenum param);
