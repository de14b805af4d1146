// AL errors: one pending error per context, the first since the last
// alGetError wins.
#pragma once

#include "audio/al_public.h"

// When 1, every recorded AL error also raises SIGABRT (alBombOnError_BREM).
extern ALboolean _alShouldBombOnError_BREM;

// Records the error on the context; a missing context drops it. The caller
// normally holds the context's mutex.
void _alSetError(ALint cid, ALenum code);
ALboolean _alIsError(ALenum code);
const char *_alGetErrorString(ALenum code);
int _alErrorCodeToIndex(ALenum code);
ALenum _alErrorIndexToCode(int index);

// _alSetError under the context's lock, for callers that do not hold it.
void _alRecordError(ALint cid, ALenum code);
// For calls on a list of n ids: 1 when there is work. n 0 is none; n
// below 0, or ids missing, records AL_INVALID_VALUE.
ALboolean _alCheckIdCount(ALint cid, ALsizei n, const void *ids);
