#include "audio/al_mixer.h"

ThreadID mixthread;
std::atomic<ALboolean> time_for_mixer_to_die{0};

void _alDestroyMixer(void)
{
	mixthread = nullptr;
}
