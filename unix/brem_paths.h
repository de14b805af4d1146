// Data, preferences and CD-ROM paths of the porting library.
#pragma once

#include "unix/brem_export.h"

#define BREM_MAX_PATH 4096

typedef int (*brem_cdprompt_t)(const char *file);

// Finds the home, data and preferences directories, creating the latter.
BREM_EXPORT void brem_initpaths(const char *argv0);
BREM_EXPORT const char *brem_gethomedir(void);

BREM_EXPORT const char *brem_getdatapath(void);
BREM_EXPORT const char *brem_getprefpath(void);
BREM_EXPORT const char *brem_getcdrompath(void);
BREM_EXPORT void brem_setcdrompath(const char *path);
BREM_EXPORT int brem_hascdrompath(void);

// Each builds "<directory>/<file>" in the caller's buffer (cut to size) and
// returns the buffer, or null when there is no buffer.
BREM_EXPORT char *brem_getdatafile(const char *file, char *buffer, int size);
BREM_EXPORT char *brem_promptdatafile(const char *file, char *buffer, int size);
BREM_EXPORT char *brem_getpreffile(const char *file, char *buffer, int size);
BREM_EXPORT char *brem_getcdromfile(const char *file, char *buffer, int size);
BREM_EXPORT void brem_cdpromptfunction(brem_cdprompt_t callback);

// No part is ever longer than the path itself: every output buffer given
// must hold strlen(path) + 1 bytes. Outputs other than file may be null.
BREM_EXPORT void brem_splitpath(const char *path, char *drive, char *directory, char *file, char *extension);

// Kilobytes free for unprivileged users on the file system holding path; 0 when unknown.
BREM_EXPORT long long brem_getavailablespace(const char *path);

// 1 with the mount directory of device in buffer, 0 when it is not mounted,
// -1 on an error (null or unresolvable device, unreadable table, a mount
// directory that does not fit the buffer).
BREM_EXPORT int brem_getmountpoint(const char *device, char *buffer, int size);

// Test seam: the mount table read by brem_getmountpoint; null restores "/etc/mtab".
BREM_EXPORT void brem_setmounttable(const char *path);
