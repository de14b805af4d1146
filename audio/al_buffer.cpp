#include "audio/al_buffer.h"

#include "audio/al_debug.h"
#include "audio/arch/posix_threads.h"

static MutexID buf_mutex;

ALboolean _alInitBuffers(void)
{
	if (!buf_mutex) {
		buf_mutex = Posix_CreateMutex();
	}
	return buf_mutex != nullptr;
}

void _alDestroyBuffers(void)
{
	Posix_DestroyMutex(buf_mutex);
	buf_mutex = nullptr;
}

ALboolean FL_alLockBuffer(const char *file, int line)
{
	if (!buf_mutex) {
		return 0;
	}
	_alDebug(ALD_LOCK, file, line, "locking buffers");
	Posix_LockMutex(buf_mutex);
	return 1;
}

ALboolean FL_alUnlockBuffer(const char *file, int line)
{
	if (!buf_mutex) {
		return 0;
	}
	_alDebug(ALD_LOCK, file, line, "unlocking buffers");
	Posix_UnlockMutex(buf_mutex);
	return 1;
}
