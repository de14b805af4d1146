#include "common/common.h"

char com_errorMessage[4096];

static comPrintHook_t com_printHook;

void Com_SetPrintHook(comPrintHook_t hook)
{
	com_printHook = hook;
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
	// Byte 7 only marks a line for the console window.
	Sys_Print(msg[0] == 7 ? msg + 1 : msg);
}

void Com_DPrintf(const char *fmt, ...)
{
	// Grows into the "developer" check when cvars arrive.
	Q_UNUSED(fmt);
}

void Com_Error(int level, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(com_errorMessage, sizeof(com_errorMessage), fmt, ap);
	va_end(ap);

	if (level == ERR_DROP) {
		Com_Printf("********************\nERROR: %s\n********************\n", com_errorMessage);
	}
	if (level == ERR_DROP || level == ERR_DISCONNECT) {
		throw comError_t{level};
	}
	Sys_Error("%s", com_errorMessage);
}
