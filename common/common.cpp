// The print path with its four targets, developer prints, and the error
// levels with their recovery.
#include "common/common.h"

#include <cstdio>
#include <ctime>
#include <exception>

#include "common/cvar.h"
#include "common/files.h"
#include "server/server.h"
#include "unix/unix_shared.h"

char com_errorMessage[4096];
int com_errorEntered;

static comPrintHook_t com_printHook;

static char *rd_buffer;
static int rd_buffersize;
static redirectFlush_t rd_flush;

static fileHandle_t logfile;
static FILE *logStream;  // the log's stream, for the flush at a signal exit
static qboolean logfileOpening;

static qboolean com_errorGuards;
static int lastErrorTime;
static int errorCount;
static qboolean errorBurstHeld;

void Com_SetPrintHook(comPrintHook_t hook)
{
	com_printHook = hook;
}

void Com_SetErrorGuards(qboolean on)
{
	com_errorGuards = on;
	lastErrorTime = 0;
	errorCount = 0;
}

void Com_HoldErrorBurst(qboolean hold)
{
	errorBurstHeld = hold;
}

void Com_BeginRedirect(char *buffer, int buffersize, redirectFlush_t flush)
{
	// A buffer without room for one character and its terminator could
	// never take any text.
	if (!buffer || buffersize < 2 || !flush) {
		return;
	}
	rd_buffer = buffer;
	rd_buffersize = buffersize;
	rd_flush = flush;
	*rd_buffer = 0;
}

void Com_EndRedirect(void)
{
	if (rd_flush) {
		rd_flush(rd_buffer);
	}
	rd_buffer = nullptr;
	rd_buffersize = 0;
	rd_flush = nullptr;
}

// Appends to the remote-console buffer, flushing first when the message would
// not fit; a message larger than the whole buffer goes out in pieces so that
// nothing is ever copied past its end.
static void Com_RedirectAppend(const char *msg)
{
	size_t len = strlen(msg);
	while (len > 0) {
		size_t used = strlen(rd_buffer);
		size_t room = (size_t)rd_buffersize - 1 - used;
		if (len > room && used > 0) {
			rd_flush(rd_buffer);
			*rd_buffer = 0;
			continue;
		}
		size_t n = len < room ? len : room;
		memcpy(rd_buffer + used, msg, n);
		rd_buffer[used + n] = 0;
		msg += n;
		len -= n;
	}
}

static void Com_LogPrint(const char *msg)
{
	if (!com_logfile || !com_logfile->integer) {
		return;
	}
	if (!logfile) {
		if (logfileOpening) {
			return;
		}
		logfileOpening = qtrue;
		logfile = FS_FOpenTextFileWrite("qconsole.log");
		logfileOpening = qfalse;
		if (!logfile) {
			return;
		}
		// The buffering is chosen before the first write. A dedicated
		// server's log is read while it runs and must survive a kill.
		logStream = FS_FileForHandle(logfile);
		if (com_logfile->integer > 1) {
			FS_ForceFlush(logfile);
		} else if (com_dedicated && com_dedicated->integer) {
			setvbuf(logStream, nullptr, _IOLBF, 0);
		}
		time_t now = time(nullptr);
		Com_Printf("logfile opened on %s\n", asctime(localtime(&now)));
	}
	if (FS_Initialized()) {
		FS_Write(msg, (int)strlen(msg), logfile);
	}
}

void Com_Printf(const char *fmt, ...)
{
	char msg[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(msg, sizeof(msg), fmt, ap);
	va_end(ap);

	if (com_printHook) {
		com_printHook(msg);
	}
	if (rd_buffer) {
		Com_RedirectAppend(msg);
		return;
	}
	if (com_dedicated && !com_dedicated->integer) {
		UI_PrintConsole(msg);
	}
	// Byte 7 only marks a line for the console window.
	const char *text = msg[0] == 7 ? msg + 1 : msg;
	Sys_Print(text);
	Com_LogPrint(text);
}

// Developer output exists only while "developer" is set; both forms share
// the check and the formatting.
static bool Com_DeveloperFormat(char *msg, size_t size, const char *fmt, va_list ap)
{
	if (!com_developer || !com_developer->integer) {
		return false;
	}
	vsnprintf(msg, size, fmt, ap);
	return true;
}

void Com_DPrintf(const char *fmt, ...)
{
	char msg[4096];
	va_list ap;
	va_start(ap, fmt);
	bool on = Com_DeveloperFormat(msg, sizeof(msg), fmt, ap);
	va_end(ap);
	if (on) {
		Com_Printf("%s", msg);
	}
}

void Com_DebugPrintf(const char *fmt, ...)
{
	char msg[4096];
	va_list ap;
	va_start(ap, fmt);
	bool on = Com_DeveloperFormat(msg, sizeof(msg), fmt, ap);
	va_end(ap);
	if (on) {
		fputs(msg, stderr);
	}
}

void Com_Error(int level, const char *fmt, ...)
{
	if (com_buildScript && com_buildScript->integer) {
		level = ERR_FATAL;
	}
	FS_SetPureServerString("");

	if (com_errorGuards && !errorBurstHeld) {
		int now = Sys_Milliseconds();
		if (now - lastErrorTime < 100) {
			if (++errorCount > 3) {
				level = ERR_FATAL;
			}
		} else {
			errorCount = 0;
		}
		lastErrorTime = now;
	}

	// An error raised while an earlier one unwinds the stack (from a
	// destructor) cannot be thrown: it is as recursive as one raised during
	// the clean-up.
	if (std::uncaught_exceptions() > 0) {
		char message[sizeof(com_errorMessage)];
		va_list ap;
		va_start(ap, fmt);
		vsnprintf(message, sizeof(message), fmt, ap);
		va_end(ap);
		Com_Printf("ERROR: %s\n", message);
		com_errorEntered = 1;
	}
	if (com_errorEntered) {
		Sys_Error("recursive error after: %s", com_errorMessage);
	}
	com_errorEntered = 1;

	va_list ap;
	va_start(ap, fmt);
	vsnprintf(com_errorMessage, sizeof(com_errorMessage), fmt, ap);
	va_end(ap);

	if (level == ERR_DROP) {
		Com_Printf("********************\nERROR: %s\n********************\n", com_errorMessage);
	}
	if (level == ERR_DROP || level == ERR_DISCONNECT) {
		// The clean-up runs in the frame loop's catch, after the unwind, so
		// that no module code is unloaded under a live frame.
		com_errorEntered = 0;
		throw comError_t{level};
	}

	Sys_BeginShutdown();
	CL_Shutdown();
	SV_Shutdown(va("Server fatal crashed: %s\n", com_errorMessage));
	Com_Shutdown();
	Sys_Error("%s", com_errorMessage);
}

void Com_ErrorCleanup(const comError_t &error)
{
	com_errorEntered = 1;
	if (error.level == ERR_DROP) {
		SV_Shutdown(va("Server crashed: %s\n", com_errorMessage));
	}
	CL_AbnormalDisconnect();
	CL_FlushMemory();
	CL_StartHunkUsers();
	com_errorEntered = 0;
}

void Com_CloseLogFile(void)
{
	if (logfile) {
		FS_FCloseFile(logfile);
		logfile = 0;
		logStream = nullptr;
	}
}

void Com_FlushLogFile(void)
{
	if (logStream) {
		fflush(logStream);
	}
}
