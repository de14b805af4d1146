// The Unix side of the program's life: terminal output and input, fatal
// exits, and the crash and termination signal handling.
#include "common/common.h"

#include <csignal>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include "client/client.h"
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
static volatile sig_atomic_t signalEntered;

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

char *Sys_ConsoleInput(void)
{
	static char text[256];

	if (!com_dedicated || !com_dedicated->integer || !stdin_active) {
		return nullptr;
	}
	fd_set fdset;
	FD_ZERO(&fdset);
	FD_SET(0, &fdset);
	struct timeval timeout = {0, 0};
	if (select(1, &fdset, nullptr, nullptr, &timeout) == -1 || !FD_ISSET(0, &fdset)) {
		return nullptr;
	}
	ssize_t len = read(0, text, sizeof(text));
	if (len == 0) {
		stdin_active = 0;
		return nullptr;
	}
	if (len < 1) {
		return nullptr;
	}
	text[len - 1] = 0;  // the newline, or the last byte of an over-long line
	return text;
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

void Sys_Quit(void)
{
	Sys_ShutdownConsole();
	_exit(0);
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

static void Sys_SignalHandler(int sig)
{
	if (signalEntered) {
		static const char msg[] = "crash in crash handler! Aborting!\n";
		ssize_t ignored = write(2, msg, sizeof(msg) - 1);
		(void)ignored;
		_exit(-1);
	}
	signalEntered = 1;
	Sys_ShutdownConsole();

	signalHandler_t previous = sig < MAX_SAVED_SIGNALS ? savedHandlers[sig] : nullptr;
	if (previous && previous != SIG_DFL && previous != SIG_IGN) {
		previous(sig);
	}

	switch (sig) {
	case SIGTERM:
	case SIGINT:
	case SIGHUP:
	case SIGQUIT:
	case SIGPIPE:
	case SIGVTALRM:
		_exit(0);
	default:
		// A fault with no stack-trace handler behind it must not look like a
		// clean exit to whoever started the engine.
		_exit(128 + sig);
	}
}

static void Sys_CatchSignal(int sig)
{
	signalHandler_t old = signal(sig, Sys_SignalHandler);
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
	memset(savedHandlers, 0, sizeof(savedHandlers));
	for (int sig : signals) {
		Sys_CatchSignal(sig);
	}
}
