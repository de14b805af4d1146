// Crash handling of the porting library.
#include "unix/brem_signals.h"

#include "unix/brem_paths.h"
#include "unix/brem_startup.h"
#include "unix/brem_tools.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

constexpr int MAX_FRAMES = 64;

volatile sig_atomic_t handlerEntered;
// Set once the stack dump is written. A second signal after that still starts the support tool,
// while one during the dump just exits.
volatile sig_atomic_t runSupportTool;
// The 32 extra bytes hold "/stack-trace.txt" (16) and the terminator behind the longest
// preferences path. Being static, it is still there for a nested run of the handler.
char tracePath[BREM_MAX_PATH + 32];
brem_cleanup_t cleanupCallback;

// write may take only part of the text, so the loop goes on from where it stopped. An error or a
// zero count ends it quietly.
void writeAll(int fd, const char *text, size_t len)
{
	while (len > 0) {
		ssize_t written = write(fd, text, len);
		if (written <= 0) {
			return;
		}
		text += written;
		len -= static_cast<size_t>(written);
	}
}

void writeError(const char *text)
{
	writeAll(STDERR_FILENO, text, strlen(text));
}

} // namespace

void brem_initsignals(void)
{
	// The first backtrace loads the unwinder, which allocates; better here
	// than inside a handler running on a broken heap.
	void *frames[2];
	backtrace(frames, 2);

	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_handler = brem_signalhandler;
	sigemptyset(&action.sa_mask);
	// A crash inside the handler must reach it again, so it can give up at once.
	action.sa_flags = SA_NODEFER;
	for (int sig : { SIGHUP, SIGQUIT, SIGABRT, SIGSEGV }) {
		sigaction(sig, &action, nullptr);
	}
}

void brem_signalcleanup(brem_cleanup_t callback)
{
	cleanupCallback = callback;
}

void brem_signalmessage(int fd, const char *format, ...)
{
	char text[4096];
	va_list ap;
	va_start(ap, format);
	int len = vsnprintf(text, sizeof(text), format, ap);
	va_end(ap);
	if (len <= 0) {
		return;
	}
	// vsnprintf returns the full length even when it cuts the text: for a 5000-character message
	// len is 5000, but only 4095 characters were stored.
	size_t size = strlen(text);
	if (fd >= 0) {
		writeAll(fd, text, size);
	}
	writeAll(STDERR_FILENO, text, size);
}

void brem_printstack(int ignored, int fd)
{
	(void)ignored;
	void *frames[MAX_FRAMES];
	int count = backtrace(frames, MAX_FRAMES);
	brem_signalmessage(fd, "Stack dump:\n");
	brem_signalmessage(fd, "{\n");
	// Unlike backtrace_symbols, this variant writes straight to the descriptor without calling
	// malloc, which matters on a broken heap.
	backtrace_symbols_fd(frames, count, STDERR_FILENO);
	if (fd >= 0) {
		backtrace_symbols_fd(frames, count, fd);
	}
	brem_signalmessage(fd, "}\n");
}

void brem_signalhandler(int sig)
{
	// A signal that arrives while an earlier one is being handled, for instance from the cleanup
	// callback, ends here. The cleanup is not tried again.
	if (handlerEntered) {
		if (sig == SIGABRT) {
			writeError("Failed assertion in cleanup -- aborting\n");
		} else if (sig != SIGSEGV) {
			writeError("Caught signal in cleanup -- aborting\n");
		}
		if (runSupportTool) {
			brem_runkordo(tracePath);
		}
		_exit(sig);
	}
	handlerEntered = 1;

	tracePath[0] = 0;
	const char *prefs = brem_getprefpath();
	if (prefs[0]) {
		snprintf(tracePath, sizeof(tracePath), "%s/stack-trace.txt", prefs);
	}
	// With -1 for no file, brem_signalmessage writes to standard error only.
	int fd = tracePath[0] ? open(tracePath, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;

	brem_signalmessage(fd, "\n");
	switch (sig) {
	case SIGHUP:
		brem_signalmessage(fd, "Hangup signal caught, cleaning up.\n");
		break;
	case SIGQUIT:
		brem_signalmessage(fd, "Interrupt signal caught, cleaning up.\n");
		break;
	case SIGABRT:
		brem_signalmessage(fd, "BUG!  Exception triggered, cleaning up.\n");
		break;
	case SIGSEGV:
		brem_signalmessage(fd, "BUG! (Segmentation Fault)  Going down hard...\n");
		break;
	default:
		brem_signalmessage(fd, "Unknown signal (%d) caught, cleaning up.\n", sig);
		break;
	}

	bool crash = sig == SIGABRT || sig == SIGSEGV;
	if (crash) {
		brem_signalmessage(fd, "%s\n", brem_getgamedescription());
		brem_signalmessage(fd, "Built with glibc-%d.%d on %s\n", 2, 1, brem_getarch());
		brem_printstack(0, fd);
		runSupportTool = 1;
		if (fd >= 0) {
			brem_signalmessage(-1, "\nThe game has crashed. Please send a bug report to Brem with the file\n"
			                       "%s\nand a few words on what you were doing.\n", tracePath);
		} else {
			brem_signalmessage(-1, "\nThe game has crashed. Please send a bug report to Brem with the\n"
			                       "messages above and a few words on what you were doing.\n");
		}
	}

	if (fd >= 0) {
		close(fd);
	}
	// Runs after the trace is written and closed, so a crash in the callback does not cost the
	// report.
	if (cleanupCallback) {
		cleanupCallback();
	}
	if (runSupportTool) {
		brem_runkordo(tracePath);
	}
	// _exit skips the atexit handlers and stdio flushing, which could fail again on damaged state.
	// The other signals end with a normal exit.
	if (crash) {
		_exit(sig);
	}
	exit(sig);
}
