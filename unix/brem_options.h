// Command-line options of the porting library.
#pragma once

#include "unix/brem_export.h"

#define BREM_MAX_OPTIONS 255

enum {
	BREM_ARG_NONE = 0,
	BREM_ARG_REQUIRED = 1,
	BREM_ARG_OPTIONAL = 2
};

// Returns 1 when registered, 0 when ignored (table full, no long name, bad kind).
BREM_EXPORT int brem_registeroption_as(const char *longName, int shortChar, const char *help, int kind);
BREM_EXPORT void brem_register_stdoptions(void);
BREM_EXPORT char **brem_parseargs(int argc, char **argv, const char *extraUsage);
BREM_EXPORT void brem_printusage(const char *program, const char *extraUsage);
BREM_EXPORT char **brem_getarguments(void);
