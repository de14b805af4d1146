// Game identity, start-up and privileges of the porting library. It runs
// before the engine and knows nothing of it.
#pragma once

#include "unix/brem_export.h"

#define BREM_MAX_GAMENAME 100

BREM_EXPORT void brem_setgamename(const char *name, const char *version, const char *title);
BREM_EXPORT const char *brem_getgamename(void);
BREM_EXPORT const char *brem_getgameversion(void);
BREM_EXPORT const char *brem_getgamedescription(void);
BREM_EXPORT const char *brem_getarch(void);

// Drops root, installs the crash handlers, finds the paths, loads the user
// profile and parses the options; returns the arguments left over.
BREM_EXPORT char **brem_initialize(int argc, char **argv, const char *extraUsage);
BREM_EXPORT void brem_initialize_noparse(int argc, char **argv);

// Root is released for good (real, effective and saved ids), so once the
// outermost release has run, brem_acquireroot can no longer regain it.
// brem_acquireroot returns 0 when the effective user id is then root, -1 otherwise.
BREM_EXPORT int brem_acquireroot(void);
BREM_EXPORT void brem_releaseroot(void);
