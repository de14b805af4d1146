// The mixer's state that the library's start and stop touch.
#pragma once

#include <atomic>

#include "audio/al_public.h"
#include "audio/arch/posix_threads.h"

// The mixing thread, none until an asynchronous context is made current.
extern ThreadID mixthread;
// Set by the library's exit to end the thread, cleared by the thread as it ends.
extern std::atomic<ALboolean> time_for_mixer_to_die;

void _alDestroyMixer(void);
