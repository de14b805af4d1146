// The capture extension: capture objects bound to buffers receive, while
// started, what the back end captured in each asynchronous mixing period.
#pragma once

#include "audio/al_public.h"

struct al_capture_rec {
	ALuint cpid;
	ALuint unused;
	ALint bufferSet;  // 1 once a buffer is bound
	ALuint bid;
};
static_assert(sizeof(al_capture_rec) == 16);

void alInitCapture(void);
void alFiniCapture(void);

// 1 when taken / released, 0 without a mutex to release.
ALboolean FL_alLockCapture(const char *file, int line);
ALboolean FL_alUnlockCapture(const char *file, int line);
#define _alLockCapture() FL_alLockCapture(__FILE__, __LINE__)
#define _alUnlockCapture() FL_alUnlockCapture(__FILE__, __LINE__)

// Called with the capture mutex held.
ALboolean _alIsCapture(ALuint cpid);
al_capture_rec *_alGetCapture(ALuint cpid);
// Appends bytes of input to the capture's buffer; the mixing thread calls
// it with the mix-buffer lock held, and it takes the capture mutex.
void _alCaptureAppendData(ALuint cpid, const void *data, ALuint bytes);

extern "C" {
void alGenCaptures_EXT(ALsizei n, ALuint *cpids);
void alDeleteCaptures_EXT(ALsizei n, const ALuint *cpids);
void alCapturei_EXT(ALuint cpid, ALenum param, ALint value);
void alCaptureStart_EXT(ALuint cpid);
void alCaptureStop_EXT(ALuint cpid);
ALboolean alIsCapture_EXT(ALuint cpid);
// Reads recorded data back in the format and rate asked for: 1 when the
// whole request was there, 0 when less (or nothing) was.
ALsizei alBufferRetrieveData_EXT(ALuint bid, ALenum format, ALvoid *dst, ALsizei samples, ALsizei rate);
}
