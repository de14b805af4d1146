// The audio library's only road to threads and mutexes. Handles are plain
// pointers so that no POSIX type leaks into the rest of the library.
#pragma once

#include <pthread.h>

typedef void *ThreadID;
typedef void *MutexID;

// Starts a joinable thread that calls fn(0); none when it cannot start.
ThreadID Posix_CreateThread(void (*fn)(int));
// Joins the thread and frees the handle: the join result, -1 for no handle.
int Posix_WaitThread(ThreadID thread);
// Asks the thread to stop and frees the handle: the system result, -1 for no handle.
int Posix_KillThread(ThreadID thread);
pthread_t Posix_SelfThread(void);
void Posix_ExitThread(void *result);
int Posix_AtForkThread(void (*prepare)(void), void (*parent)(void), void (*child)(void));

// A normal (non-recursive) mutex; none when it cannot be made.
MutexID Posix_CreateMutex(void);
// A mutex that is still locked is reported and kept.
void Posix_DestroyMutex(MutexID mutex);
// 0 when the caller now holds the mutex, -1 when another holder keeps it,
// -2 when the attempt failed for another reason (the caller holds nothing).
int Posix_TryLockMutex(MutexID mutex);
int Posix_LockMutex(MutexID mutex);
int Posix_UnlockMutex(MutexID mutex);
