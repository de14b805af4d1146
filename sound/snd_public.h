// The sound system's entry points that the rest of the engine calls.
#pragma once

#include "common/q_shared.h"

void S_Init(qboolean full);

// Lip-sync data of a sound, served to the game module. The sound system
// reads it from the sound's lip-sync file; until that system exists no
// sound has any: the length is -1 and the amplitudes are empty.
float get_lip_length(const char *soundName);
const byte *get_lip_amplitudes(const char *soundName, int *count);
