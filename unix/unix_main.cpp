#include "common/common.h"

#include <unistd.h>

void Sys_Print(const char *text)
{
	fputs(text, stderr);
}

void Sys_Error(const char *fmt, ...)
{
	char text[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	fprintf(stderr, "Error: %s\n", text);
	_exit(1);
}
