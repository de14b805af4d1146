// The audio library's thread and mutex layer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "audio/arch/posix_threads.h"

namespace {

// Checks that threads start and join, and that mutexes answer for held, null and busy handles. The
// thread bodies capture nothing, so they report through atomics at namespace scope, which the
// tests read after Posix_WaitThread.
std::atomic<int> ran{0};

TEST(AudioThreads, ThreadRunsOnceAndIsJoined)
{
	ran = 0;
	ThreadID t = Posix_CreateThread([](int arg) { ran += 1 + arg; });
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(Posix_WaitThread(t), 0);
	// One run with arg 0 adds 1; a second such run would make it 2.
	EXPECT_EQ(ran, 1);
	EXPECT_EQ(Posix_WaitThread(nullptr), -1);
	EXPECT_EQ(Posix_KillThread(nullptr), -1);
}

MutexID shared;
// Starts at 1, neither taken (0) nor held elsewhere (-1), so a body that did not run fails the
// first check.
std::atomic<int> tryResult{1};

TEST(AudioThreads, TryLockSeesAnotherHolder)
{
	shared = Posix_CreateMutex();
	ASSERT_NE(shared, nullptr);
	ASSERT_EQ(Posix_LockMutex(shared), 0);

	ThreadID t = Posix_CreateThread([](int) { tryResult = Posix_TryLockMutex(shared); });
	ASSERT_NE(t, nullptr);
	Posix_WaitThread(t);
	EXPECT_EQ(tryResult, -1);

	// Still ours: release it, and the other thread may take it.
	ASSERT_EQ(Posix_UnlockMutex(shared), 0);
	t = Posix_CreateThread([](int) {
		tryResult = Posix_TryLockMutex(shared);
		if (tryResult == 0) {
			Posix_UnlockMutex(shared);
		}
	});
	Posix_WaitThread(t);
	EXPECT_EQ(tryResult, 0);

	EXPECT_EQ(Posix_TryLockMutex(shared), 0);
	Posix_UnlockMutex(shared);
	Posix_DestroyMutex(shared);
}

TEST(AudioThreads, TryLockFailureIsNeverTaken)
{
	// 0 would tell a caller it holds the lock, -1 that another does; a null handle is neither.
	EXPECT_NE(Posix_TryLockMutex(nullptr), 0);
	EXPECT_NE(Posix_TryLockMutex(nullptr), -1);
}

TEST(AudioThreads, LockedMutexIsKeptOnDestroy)
{
	MutexID m = Posix_CreateMutex();
	ASSERT_NE(m, nullptr);
	Posix_LockMutex(m);
	testing::internal::CaptureStderr();
	Posix_DestroyMutex(m);
	std::string err = testing::internal::GetCapturedStderr();
	char expected[64];
	snprintf(expected, sizeof(expected), "mutex %p busy\n", m);
	EXPECT_EQ(err, expected);

	// The handle still works.
	EXPECT_EQ(Posix_UnlockMutex(m), 0);
	EXPECT_EQ(Posix_TryLockMutex(m), 0);
	Posix_UnlockMutex(m);
	Posix_DestroyMutex(m);
}

}  // namespace
