// The mixer's state that contexts and the library's start and stop touch.
#pragma once

#include <atomic>

#include "audio/al_public.h"
#include "audio/arch/posix_threads.h"

// The mixing thread, none until an asynchronous context is made current.
extern ThreadID mixthread;
// Set by the library's exit to end the thread, cleared by the thread as it ends.
extern std::atomic<ALboolean> time_for_mixer_to_die;

// Made once per library start, when a context first becomes current: 1 on success.
ALboolean _alInitMixer(void);
// Whether _alInitMixer ran since the library started.
ALboolean _alMixerReady(void);
// Prepares the mixer for the current context.
void _alSetMixer(ALboolean synchronous);
void _alDestroyMixer(void);
// One mixing period: 0, or -1 when nothing could be written.
extern int (*mixer_iterate)(int unused);

void _alLockMixerPause(void);
void _alUnlockMixerPause(void);
// 1 when taken, 0 when there is no mixer yet (nothing to guard).
ALboolean FL_alLockMixBuf(const char *file, int line);
void FL_alUnlockMixBuf(const char *file, int line);
#define _alLockMixBuf() FL_alLockMixBuf(__FILE__, __LINE__)
#define _alUnlockMixBuf() FL_alUnlockMixBuf(__FILE__, __LINE__)

// Holds the mix-buffer lock for a scope, when there is one to take.
class alMixBufGuard {
public:
	alMixBufGuard() : held(_alLockMixBuf() != 0) {}
	~alMixBufGuard()
	{
		if (held) {
			_alUnlockMixBuf();
		}
	}
	alMixBufGuard(const alMixBufGuard &) = delete;
	alMixBufGuard &operator=(const alMixBufGuard &) = delete;

private:
	bool held;
};

// Play and stop, called with the mix-buffer lock held. Play starts an
// initial or stopped source at its first queue entry and resumes a paused
// one; stop releases the source's mix-pool entry (1), leaving it stopped.
void _alAddSourceToMixer(ALuint sid);
ALint _alRemoveSourceFromMixer(ALuint sid);
// Marks the source's entry to be released after the pass (the pass holds
// the mix-buffer lock and the source's lock).
void _alMixRetireSource(ALuint sid);
// Mix-pool entries in use now (read under the mix-buffer lock).
ALuint _alMixPoolLive(void);

// Capture start and stop, called with the mix-buffer lock and the capture
// mutex held: the node of a capture appended to the list (null for no
// capture or no memory), and the removal of its first node.
struct capture_list_node;
capture_list_node *_alAddCaptureToMixer(ALuint cpid);
void _alRemoveCaptureFromMixer(ALuint cpid);
