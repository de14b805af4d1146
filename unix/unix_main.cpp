// The Unix side of the program's life: terminal output and input, fatal
// exits, and the crash and termination signal handling.
#include "common/common.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

#include "common/cmd.h"
#include "common/cvar.h"
#include "renderer/sdl_input.h"
#include "unix/brem_options.h"
#include "unix/unix_main.h"
#include "unix/unix_shared.h"

static cvar_t *nostdout;
int stdin_active = 1;  // cleared when standard input reaches its end
// The subsystems main() started SDL with; the window layer starts and quits
// the same set.
int sdl_flags;

#define MAX_SAVED_SIGNALS 30
typedef void (*signalHandler_t)(int);
static signalHandler_t savedHandlers[MAX_SAVED_SIGNALS];
// The kernel id of the thread that runs the process's one shutdown, 0
// until one starts; whoever finds it taken by another thread stops.
static std::atomic<pid_t> shutdownThread{0};
// The main thread has stopped for a shutdown on another thread.
static std::atomic<bool> mainStopped{false};
// A termination request waiting for the frame loop (its signal number);
// never cleared, so a later request is seen to be the same one.
static std::atomic<int> terminationPending{0};
// When that request came (monotonic nanoseconds; 0: none came): the stop's
// bounds count from there, however long the frame loop took to get to it.
static std::atomic<int64_t> terminationArrival{0};
// The kernel id of the thread that runs the handling of a fault or a
// request, 0 until one does: a fault on that thread is a crash inside the
// handling itself.
static std::atomic<pid_t> signalThread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// gettid(2): safe in a handler, unlike what the thread library offers.
static pid_t Sys_ThreadId(void)
{
	return (pid_t)syscall(SYS_gettid);
}

static bool Sys_OnMainThread(void)
{
	return Sys_ThreadId() == getpid();
}

// A thread that is not to run the shutdown waits here until the one that
// does ends the process (or the watchdog does).
[[noreturn]] static void Sys_Stop(void)
{
	if (Sys_OnMainThread()) {
		mainStopped = true;
	}
	for (;;) {
		pause();
	}
}

// The calling thread takes the shutdown, or finds it has it already; false
// when another thread has it. *owner is who had it before (0: nobody).
static bool Sys_TakeShutdown(pid_t *owner)
{
	const pid_t self = Sys_ThreadId();
	*owner = 0;
	return shutdownThread.compare_exchange_strong(*owner, self) || *owner == self;
}

void Sys_BeginShutdown(void)
{
	pid_t owner;
	if (!Sys_TakeShutdown(&owner)) {
		Sys_Stop();
	}
}

static void Sys_SetStdinBlocking(bool blocking)
{
	int flags = fcntl(0, F_GETFL, 0);
	if (flags == -1) {
		return;
	}
	fcntl(0, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

void Sys_MakeStdinNonBlocking(void)
{
	Sys_SetStdinBlocking(false);
}

void Sys_Print(const char *text)
{
	fputs(text, stderr);
}

void Sys_Error(const char *fmt, ...)
{
	char text[1024];
	va_list ap;

	Sys_BeginShutdown();
	Sys_SetStdinBlocking(true);
	CL_Shutdown();

	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	fprintf(stderr, "Error: %s\n", text);
	_exit(1);
}

void Sys_Warn(const char *fmt, ...)
{
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	fprintf(stderr, "Warning: %s", text);
}

void Sys_Printf(const char *fmt, ...)
{
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	int len = vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	if (len < 0 || len >= (int)sizeof(text)) {
		Sys_Error("memory overwrite in Sys_Printf");
	}
	if (nostdout && nostdout->integer) {
		return;
	}
	for (unsigned char *p = (unsigned char *)text; *p; p++) {
		*p &= 0x7f;
		if ((*p >= 0x20 && *p <= 0x7f) || *p == '\n' || *p == '\r' || *p == '\t') {
			fputc(*p, stdout);
		} else {
			printf("[%02x]", *p);
		}
	}
}

void Sys_ConsoleOutput(const char *text)
{
	if (nostdout && nostdout->integer) {
		return;
	}
	fputs(text, stdout);
}

// Console input comes in whatever pieces the writer used, which need not end
// at line breaks: an unfinished line waits here for the rest of it, so only
// whole lines are ever run.
static char consolePending[MAX_STRING_CHARS];
static int consolePendingLength;
static bool consoleSkipping;  // dropping a line too long to hold, up to its end

// The first pending line, without its break, when it is whole (or input has
// ended) and the command buffer can take it; NULL otherwise.
static char *Sys_TakeConsoleLine(void)
{
	static char line[MAX_STRING_CHARS];
	const char *brk = (const char *)memchr(consolePending, '\n', consolePendingLength);
	if (!brk && (stdin_active || !consolePendingLength)) {
		return nullptr;
	}
	const int len = brk ? (int)(brk - consolePending) : consolePendingLength;
	// A full command buffer leaves the line, and what follows it, waiting.
	if (!Cbuf_HasRoomForLine(len)) {
		return nullptr;
	}
	memcpy(line, consolePending, (size_t)len);
	line[len] = 0;
	const int used = brk ? len + 1 : len;
	consolePendingLength -= used;
	memmove(consolePending, consolePending + used, (size_t)consolePendingLength);
	return line;
}

// Appends what was read; a line that cannot fit the pending buffer is
// dropped whole rather than run in pieces.
static void Sys_AddConsoleInput(const char *data, int len)
{
	if (consoleSkipping) {
		const char *brk = (const char *)memchr(data, '\n', len);
		if (!brk) {
			return;
		}
		consoleSkipping = false;
		len -= (int)(brk + 1 - data);
		data = brk + 1;
	}
	memcpy(consolePending + consolePendingLength, data, (size_t)len);
	consolePendingLength += len;
	if (consolePendingLength == (int)sizeof(consolePending) &&
	    !memchr(consolePending, '\n', consolePendingLength)) {
		Com_Printf("console line too long, ignored\n");
		consolePendingLength = 0;
		consoleSkipping = true;
	}
}

char *Sys_ConsoleInput(void)
{
	if (!com_dedicated || !com_dedicated->integer) {
		return nullptr;
	}
	char *line = Sys_TakeConsoleLine();
	if (line || !stdin_active || consolePendingLength == (int)sizeof(consolePending)) {
		return line;
	}
	fd_set fdset;
	FD_ZERO(&fdset);
	FD_SET(0, &fdset);
	struct timeval timeout = {0, 0};
	if (select(1, &fdset, nullptr, nullptr, &timeout) == -1 || !FD_ISSET(0, &fdset)) {
		return nullptr;
	}
	char data[sizeof(consolePending)];
	const ssize_t len = read(0, data, sizeof(consolePending) - (size_t)consolePendingLength);
	if (len == 0) {
		stdin_active = 0;  // a last line without a break still runs
	} else if (len > 0) {
		Sys_AddConsoleInput(data, (int)len);
	}
	return Sys_TakeConsoleLine();
}

void Sys_CreateConsoleCvars(void)
{
	nostdout = Cvar_Get("nostdout", "0", 0);
}

void Sys_ShutdownConsole(void)
{
	CL_Shutdown();
	Sys_SetStdinBlocking(true);
}

#if defined(__SANITIZE_ADDRESS__)
static void Sys_SafeWrite(const char *text);
static std::atomic<bool> leakCheckRuns{false};

// The leak check stops every thread of the process to read it, which does
// not always succeed (a process traced by a debugger, a thread the kernel
// will not stop); the sanitizer then ends the process with status 1, which
// would make an orderly quit look like a failure of the engine's.
static void Sys_LeakCheckCouldNotRun(void)
{
	if (leakCheckRuns) {
		Sys_SafeWrite("The leak check at quit could not run.\n");
		_exit(0);
	}
}
#endif

void Sys_Quit(void)
{
	Sys_BeginShutdown();
	Sys_ShutdownConsole();
	int status = 0;
#if defined(__SANITIZE_ADDRESS__)
	// The leak check would otherwise run only at exit(), which an orderly
	// quit never reaches; leaks make the quit fail, as they would at exit.
	__sanitizer_set_death_callback(Sys_LeakCheckCouldNotRun);
	leakCheckRuns = true;
	if (__lsan_do_recoverable_leak_check()) {
		status = 23;
	}
	leakCheckRuns = false;
#endif
	_exit(status);
}

static void Sys_InRestart_f(void)
{
	IN_Shutdown();
	IN_Init();
}

void Sys_Init(void)
{
	Cmd_AddCommand("in_restart", Sys_InRestart_f);
	Cvar_Set("arch", "linux i386");
	Cvar_Set("username", Sys_GetCurrentUser());
	IN_Init();
}

void Sys_RegisterStdOptions(void)
{
	brem_register_stdoptions();
}

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------

// The watchdog. A shutdown that a signal started may wait on the very
// thread the signal stopped (a fault on the sound decoder's thread, whose
// clean-up waits for the mixer, which waits for the decoder), and a
// termination request waits for a frame loop that may never come round.
// Neither may keep the process alive: a thread of its own, started with
// the handlers, ends the process once the deadline the handler set has
// passed. Everything the handlers do to it is safe in a handler: an atomic
// store, the monotonic clock and a semaphore post.
static constexpr int kFaultSeconds = 3;        // for the clean-up after any other signal
static constexpr int kTerminationSeconds = 5;  // for the frame loop to take a request, or a
                                               // shutdown that runs already to finish
static constexpr int kOrderlySeconds = 10;     // for a stop the frame loop took to end,
                                               // counted from its signal
// What the watchdog waits for.
enum watchKind_t {
	WATCH_REQUEST,   // the frame loop to take a termination request
	WATCH_SIGNAL,    // the clean-up after a signal
	WATCH_SHUTDOWN,  // a shutdown that ran when a request came (quit, a fatal error)
};
static sem_t watchWake;
static bool watchStarted;
static std::atomic<int64_t> watchDeadline{0};  // monotonic nanoseconds; 0: none
static std::atomic<int> watchSignal{0};
static std::atomic<int> watchKind{WATCH_REQUEST};
static std::atomic<int> watchSeconds{0};
static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

static int64_t Sys_MonotonicNs(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

// write(2) of a text and numbers, for handlers and the watchdog alike: no
// stdio, whose locks the stopped threads may hold.
static void Sys_SafeWrite(const char *text)
{
	size_t len = strlen(text);
	while (len > 0) {
		const ssize_t done = write(2, text, len);
		if (done <= 0) {
			return;
		}
		text += done;
		len -= (size_t)done;
	}
}

static void Sys_SafeWriteNumber(int n)
{
	char digits[16];
	int at = (int)sizeof(digits) - 1;
	digits[at] = 0;
	unsigned value = n < 0 ? 0u - (unsigned)n : (unsigned)n;
	do {
		digits[--at] = (char)('0' + value % 10);
		value /= 10;
	} while (value && at > 1);
	if (n < 0) {
		digits[--at] = '-';
	}
	Sys_SafeWrite(digits + at);
}

// The watchdog ends the process `seconds` after `from` (monotonic
// nanoseconds) unless it is armed again before.
static void Sys_ArmWatchdog(int sig, watchKind_t kind, int seconds, int64_t from)
{
	watchSignal = sig;
	watchKind = kind;
	watchSeconds = seconds;
	watchDeadline = from + (int64_t)seconds * 1000000000;
	if (watchStarted) {
		sem_post(&watchWake);
	}
}

static void Sys_ArmWatchdog(int sig, watchKind_t kind, int seconds)
{
	Sys_ArmWatchdog(sig, kind, seconds, Sys_MonotonicNs());
}

[[noreturn]] static void Sys_WatchdogEnds(void)
{
	const int sig = watchSignal;
	switch (watchKind) {
	case WATCH_SIGNAL:
		Sys_SafeWrite("The shutdown after signal ");
		Sys_SafeWriteNumber(sig);
		Sys_SafeWrite(" did not finish within ");
		break;
	case WATCH_SHUTDOWN:
		Sys_SafeWrite("The shutdown running at signal ");
		Sys_SafeWriteNumber(sig);
		Sys_SafeWrite(" did not finish within ");
		break;
	default:
		Sys_SafeWrite("Signal ");
		Sys_SafeWriteNumber(sig);
		Sys_SafeWrite(" was not taken by the frame loop within ");
		break;
	}
	Sys_SafeWriteNumber(watchSeconds);
	Sys_SafeWrite(" seconds: exiting.\n");
	_exit(128 + sig);
}

static void *Sys_Watchdog(void *)
{
	for (;;) {
		const int64_t deadline = watchDeadline;
		if (deadline == 0) {
			while (sem_wait(&watchWake) != 0 && errno == EINTR) {
			}
			continue;
		}
		if (Sys_MonotonicNs() >= deadline) {
			Sys_WatchdogEnds();
		}
		// A later arming wakes the wait and moves the deadline.
		struct timespec until = {(time_t)(deadline / 1000000000), (long)(deadline % 1000000000)};
		sem_clockwait(&watchWake, CLOCK_MONOTONIC, &until);
	}
}

static void Sys_StartWatchdog(void)
{
	if (watchStarted || sem_init(&watchWake, 0, 0) != 0) {
		return;
	}
	// Signals are for the engine's threads: the watchdog must stay free to
	// act while they are stopped in a handler.
	sigset_t all, old;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	pthread_t thread;
	if (pthread_create(&thread, nullptr, Sys_Watchdog, nullptr) == 0) {
		pthread_detach(thread);
		watchStarted = true;
	} else {
		fprintf(stderr, "could not start the signal watchdog\n");
	}
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

static const char *Sys_FaultName(int sig)
{
	switch (sig) {
	case SIGSEGV:
		return "segmentation fault";
	case SIGILL:
		return "illegal instruction";
	case SIGFPE:
		return "arithmetic fault";
	case SIGABRT:
		return "abort";
	case SIGTRAP:
		return "trap";
	case SIGBUS:
		return "bus error";
	default:
		return nullptr;
	}
}

static constexpr int kMainStopMs = 1000;  // for the main thread to reach a point where it stops

// SIGTERM from a service manager or kill, SIGINT from Ctrl+C, SIGHUP from a
// terminal that went away, SIGQUIT from Ctrl+\: asked for, not a fault.
static bool Sys_IsTerminationRequest(int sig)
{
	return sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGQUIT;
}

// Ends the process for a signal whose handling the calling thread has
// claimed. With cleanUp, the thread has the shutdown too and runs the
// client's; otherwise another thread's orderly shutdown runs it, and this
// one has only the crash handler's part to play.
[[noreturn]] static void Sys_EndBySignal(int sig, bool cleanUp)
{
	// A stop asked for has its deadline from its signal, set by the frame
	// loop before the clean-up that came first: this is the rest of the
	// same stop.
	if (!Sys_IsTerminationRequest(sig)) {
		Sys_ArmWatchdog(sig, WATCH_SIGNAL, kFaultSeconds);
	}
	// A fault says so first: the clean-up may not get to the stack-trace
	// handler's own message.
	if (const char *name = Sys_FaultName(sig)) {
		Sys_SafeWrite("Signal ");
		Sys_SafeWriteNumber(sig);
		Sys_SafeWrite(" (");
		Sys_SafeWrite(name);
		Sys_SafeWrite(") caught, shutting down.\n");
	}
	// Taken on another thread, the shutdown waits until the game stops
	// between frames (or at its own quit or error), so that nothing of the
	// game runs beside it. A main thread that waits on this one never
	// stops: after a while the clean-up goes on without it.
	if (cleanUp && !Sys_OnMainThread()) {
		const struct timespec step = {0, 10 * 1000 * 1000};
		for (int waited = 0; waited < kMainStopMs && !mainStopped; waited += 10) {
			nanosleep(&step, nullptr);
		}
	}
	if (cleanUp) {
		Sys_ShutdownConsole();
	} else {
		Sys_SetStdinBlocking(true);
	}

	signalHandler_t previous = sig < MAX_SAVED_SIGNALS ? savedHandlers[sig] : nullptr;
	if (previous && previous != SIG_DFL && previous != SIG_IGN) {
		previous(sig);
	}

	switch (sig) {
	case SIGTERM:
	case SIGINT:
		// An orderly stop keeps what the console log still holds.
		Com_FlushLogFile();
		_exit(0);
	case SIGHUP:
	case SIGQUIT:
	case SIGVTALRM:
		_exit(0);
	default:
		// A fault with no stack-trace handler behind it must not look like a
		// clean exit to whoever started the engine.
		_exit(128 + sig);
	}
}

// Claims the handling of a signal for the calling thread; false when a
// thread handles one already.
static bool Sys_ClaimSignalHandling(void)
{
	pid_t none = 0;
	return signalThread.compare_exchange_strong(none, Sys_ThreadId());
}

static void Sys_SignalHandler(int sig)
{
	// A termination request may interrupt code that holds a lock the
	// client's shutdown needs (the X connection's, under the window), so it
	// is left to the frame loop. One that arrives while another waits (a
	// wrapper forwards it to the process group as well) is the same
	// request. The watchdog ends the process if the loop never comes round,
	// and if a shutdown that runs already (quit, a fatal error, an earlier
	// request) does not finish: a stop asked for always ends the process.
	if (Sys_IsTerminationRequest(sig)) {
		// Its arrival is known before the request is: the frame loop that
		// sees the one finds the other.
		const int64_t now = Sys_MonotonicNs();
		int64_t never = 0;
		terminationArrival.compare_exchange_strong(never, now);
		int none = 0;
		const bool first = terminationPending.compare_exchange_strong(none, sig);
		if (shutdownThread) {
			if (watchDeadline == 0) {
				Sys_ArmWatchdog(sig, WATCH_SHUTDOWN, kTerminationSeconds, now);
			}
		} else if (first) {
			Sys_ArmWatchdog(sig, WATCH_REQUEST, kTerminationSeconds, now);
		}
		return;
	}
	const char *fault = Sys_FaultName(sig);
	pid_t owner;
	const bool mine = Sys_TakeShutdown(&owner);
	// A fault in an orderly shutdown (quit, a fatal error) is a fault like
	// any other: it gets the crash handler and its stack trace. The
	// shutdown's clean-up is run again only on its own thread, where the
	// client's own guard stops it from running twice. Any other signal
	// leaves a shutdown that runs to finish.
	if (((mine && owner == 0) || fault) && Sys_ClaimSignalHandling()) {
		Sys_EndBySignal(sig, mine);
	}
	// Another signal is being handled. A fault cannot be returned from: it
	// ends the process at once, never with the status of a clean exit.
	if (!fault) {
		return;
	}
	if (signalThread == Sys_ThreadId()) {
		Sys_SafeWrite("crash in crash handler! Aborting!\n");
		_exit(-1);
	}
	Sys_SafeWrite("Signal ");
	Sys_SafeWriteNumber(sig);
	Sys_SafeWrite(" (");
	Sys_SafeWrite(fault);
	Sys_SafeWrite(") caught during the shutdown: exiting.\n");
	_exit(128 + sig);
}

void Sys_CheckTermination(void)
{
	// Another thread shuts down after a signal: the game goes no further.
	if (shutdownThread) {
		Sys_Stop();
	}
	if (const int sig = terminationPending) {
		Sys_BeginShutdown();
		// The bound an operator's service manager counts on is measured
		// from the signal: time the loop spent getting here (a map load
		// runs for seconds) is taken from the clean-up's.
		Sys_ArmWatchdog(sig, WATCH_SIGNAL, kOrderlySeconds, terminationArrival);
		// A stop asked for ends the game as "quit" does: its players are
		// told at once instead of waiting out their time-out. Like quit's,
		// the clean-up runs before the signal's handling is claimed, so that
		// a fault in it is handled as any fault, with its stack trace.
		try {
			Com_QuitCleanUp();
		} catch (const comError_t &) {
			// The error has been printed; the stop goes on.
		}
		if (!Sys_ClaimSignalHandling()) {
			Sys_Stop();  // a fault on another thread is handled already
		}
		Sys_EndBySignal(sig, true);
	}
}

static void Sys_CatchSignal(int sig)
{
	// A reader of the output that went away (a closed pipe) is no reason to
	// stop serving: the write fails and the engine goes on.
	signalHandler_t old = signal(sig, sig == SIGPIPE ? SIG_IGN : Sys_SignalHandler);
	if (old == SIG_ERR) {
		if (sig < MAX_SAVED_SIGNALS) {
			savedHandlers[sig] = nullptr;
		}
		fprintf(stderr, "failed to register signal %d catcher!\n", sig);
		return;
	}
	if (sig < MAX_SAVED_SIGNALS) {
		savedHandlers[sig] = old;
	}
}

void Sys_InitSignals(void)
{
	static const int signals[] = {SIGSEGV, SIGILL, SIGFPE, SIGTERM, SIGABRT, SIGTRAP,
	                              SIGQUIT, SIGHUP, SIGBUS, SIGPIPE, SIGINT, SIGVTALRM};
	Sys_StartWatchdog();
	memset(savedHandlers, 0, sizeof(savedHandlers));
	for (int sig : signals) {
		Sys_CatchSignal(sig);
	}
}

void Sys_CrashOnThread(bool goOn)
{
	if (goOn) {
		// The game goes on once the fault is being handled, as it would
		// after a fault on the sound decoder's thread.
		std::thread([] { raise(SIGSEGV); }).detach();
		const struct timespec step = {0, 1000 * 1000};
		while (!shutdownThread) {
			nanosleep(&step, nullptr);
		}
		return;
	}
	// The main thread waits for the faulting thread inside the console's
	// output, as a thread waits that the clean-up needs: whatever the
	// clean-up prints through it waits for ever, and only the watchdog ends
	// the process.
	flockfile(stderr);
	std::thread([] { raise(SIGSEGV); }).join();
	funlockfile(stderr);
}
