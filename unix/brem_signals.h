// Crash handling of the porting library: "stack-trace.txt" in the
// preferences directory, then the support tool.
#pragma once

#include "unix/brem_export.h"

typedef void (*brem_cleanup_t)(void);

BREM_EXPORT void brem_initsignals(void);
BREM_EXPORT void brem_signalcleanup(brem_cleanup_t callback);
BREM_EXPORT void brem_signalhandler(int sig);
BREM_EXPORT void brem_printstack(int ignored, int fd);
BREM_EXPORT void brem_signalmessage(int fd, const char *format, ...) __attribute__((format(printf, 2, 3)));
