/*
 * Wraps POSIX threads and mutexes behind opaque pointers. Each handle is a heap copy of the
 * pthread object, made by a create call and freed by the call that ends its use, so it must not be
 * used after that. A new thread enters through RunThread, which unpacks its start record and calls
 * the caller's function.
 */
#include "audio/arch/posix_threads.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

struct ThreadStart {
	void (*fn)(int);
};

void *RunThread(void *arg)
{
	// Copied and freed before the call, because fn may end the thread without ever returning here.
	ThreadStart start = *static_cast<ThreadStart *>(arg);
	free(arg);
	start.fn(0);
	Posix_ExitThread(nullptr);
	return nullptr;
}

}  // namespace

ThreadID Posix_CreateThread(void (*fn)(int))
{
	pthread_t *handle = static_cast<pthread_t *>(malloc(sizeof(pthread_t)));
	ThreadStart *start = static_cast<ThreadStart *>(malloc(sizeof(ThreadStart)));
	if (!handle || !start) {
		// free ignores null, so one path serves whichever allocation failed.
		free(handle);
		free(start);
		return nullptr;
	}
	start->fn = fn;
	pthread_attr_t attr;
	if (pthread_attr_init(&attr) != 0) {
		free(handle);
		free(start);
		fprintf(stderr, "Couldn't pthread_attr_init\n");
		return nullptr;
	}
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
	// On success the new thread owns start and may already have freed it, so it must not be
	// touched here again. On failure no thread exists and both blocks are still ours to free.
	int err = pthread_create(handle, &attr, RunThread, start);
	pthread_attr_destroy(&attr);
	if (err != 0) {
		fprintf(stderr, "No CreateThread\n");
		free(handle);
		free(start);
		return nullptr;
	}
	return handle;
}

int Posix_WaitThread(ThreadID thread)
{
	if (!thread) {
		return -1;
	}
	pthread_t *handle = static_cast<pthread_t *>(thread);
	int result = pthread_join(*handle, nullptr);
	// Freed even when the join fails, so a handle can be waited for only once.
	free(handle);
	return result;
}

int Posix_KillThread(ThreadID thread)
{
	if (!thread) {
		return -1;
	}
	pthread_t *handle = static_cast<pthread_t *>(thread);
	int result = pthread_cancel(*handle);
	free(handle);
	return result;
}

pthread_t Posix_SelfThread(void)
{
	return pthread_self();
}

void Posix_ExitThread(void *result)
{
	pthread_exit(result);
}

int Posix_AtForkThread(void (*prepare)(void), void (*parent)(void), void (*child)(void))
{
	return pthread_atfork(prepare, parent, child);
}

MutexID Posix_CreateMutex(void)
{
	pthread_mutex_t *m = static_cast<pthread_mutex_t *>(malloc(sizeof(pthread_mutex_t)));
	if (!m) {
		return nullptr;
	}
	if (pthread_mutex_init(m, nullptr) != 0) {
		free(m);
		return nullptr;
	}
	return m;
}

void Posix_DestroyMutex(MutexID mutex)
{
	if (!mutex) {
		return;
	}
	pthread_mutex_t *m = static_cast<pthread_mutex_t *>(mutex);
	if (pthread_mutex_destroy(m) != 0) {
		fprintf(stderr, "mutex %p busy\n", mutex);
		return;
	}
	free(m);
}

int Posix_TryLockMutex(MutexID mutex)
{
	if (!mutex) {
		return -2;
	}
	int err = pthread_mutex_trylock(static_cast<pthread_mutex_t *>(mutex));
	if (err == 0) {
		return 0;
	}
	// Only "busy" means another holder: any other failure leaves the caller
	// without the mutex, and must not be read as "taken".
	return err == EBUSY ? -1 : -2;
}

int Posix_LockMutex(MutexID mutex)
{
	return pthread_mutex_lock(static_cast<pthread_mutex_t *>(mutex));
}

int Posix_UnlockMutex(MutexID mutex)
{
	return pthread_mutex_unlock(static_cast<pthread_mutex_t *>(mutex));
}
