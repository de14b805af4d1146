// The library's buffers.
#pragma once

#include "audio/al_public.h"

// The single buffer mutex: 1 on success.
ALboolean _alInitBuffers(void);
void _alDestroyBuffers(void);

// 1 when taken / released, 0 when the mutex does not exist.
ALboolean FL_alLockBuffer(const char *file, int line);
ALboolean FL_alUnlockBuffer(const char *file, int line);
#define _alLockBuffer() FL_alLockBuffer(__FILE__, __LINE__)
#define _alUnlockBuffer() FL_alUnlockBuffer(__FILE__, __LINE__)
