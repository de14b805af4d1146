#include "audio/al_mixer.h"

ThreadID mixthread;
std::atomic<ALboolean> time_for_mixer_to_die{0};

static MutexID mix_mutex;
static MutexID pause_mutex;

// A period with no source mixed writes nothing yet.
static int sync_mixer_iterate(int)
{
	return 0;
}

int (*mixer_iterate)(int) = sync_mixer_iterate;

ALboolean _alInitMixer(void)
{
	mix_mutex = Posix_CreateMutex();
	pause_mutex = Posix_CreateMutex();
	if (!mix_mutex || !pause_mutex) {
		Posix_DestroyMutex(mix_mutex);
		Posix_DestroyMutex(pause_mutex);
		mix_mutex = pause_mutex = nullptr;
		return 0;
	}
	return 1;
}

ALboolean _alMixerReady(void)
{
	return mix_mutex != nullptr;
}

void _alSetMixer(ALboolean)
{
	mixer_iterate = sync_mixer_iterate;
}

void _alDestroyMixer(void)
{
	Posix_DestroyMutex(mix_mutex);
	if (pause_mutex && Posix_TryLockMutex(pause_mutex) != -2) {
		Posix_UnlockMutex(pause_mutex);
	}
	Posix_DestroyMutex(pause_mutex);
	mix_mutex = pause_mutex = nullptr;
	mixthread = nullptr;
}

void _alLockMixerPause(void)
{
	if (pause_mutex) {
		Posix_LockMutex(pause_mutex);
	}
}

void _alUnlockMixerPause(void)
{
	if (pause_mutex) {
		Posix_UnlockMutex(pause_mutex);
	}
}

void FL_alLockMixBuf(const char *, int)
{
	if (mix_mutex) {
		Posix_LockMutex(mix_mutex);
	}
}

void FL_alUnlockMixBuf(const char *, int)
{
	if (mix_mutex) {
		Posix_UnlockMutex(mix_mutex);
	}
}
