// The context-level (alc) error: one pending error for the whole library.
#pragma once

#include "audio/al_public.h"

// Records the code when no error is pending; codes other than 0 and
// 0x200 to 0x203 are ignored.
void _alcSetError(ALenum code);
ALboolean alcIsError(ALenum code);
const char *_alcGetErrorString(ALenum code);
