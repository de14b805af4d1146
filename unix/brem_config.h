// The porting library's key=value configuration store, loaded from the
// "userprofile.txt" files and filled by the command-line options.
#pragma once

#include "unix/brem_export.h"

typedef struct brem_configitem_s {
	char *key;
	char *value;  // may be null
	struct brem_configitem_s *next;
} brem_configitem_t;

// Insert and replace return 1, or 0 when the item could not be stored (the
// store is then left as it was).
BREM_EXPORT int brem_insertconfig(const char *key, const char *value);
BREM_EXPORT void brem_deleteconfig(const char *key);
BREM_EXPORT void brem_configdefault(const char *value);

BREM_EXPORT const char *brem_getconfig_str(const char *key);
BREM_EXPORT int brem_getconfig_bool(const char *key);
BREM_EXPORT int brem_getconfig_int(const char *key);
BREM_EXPORT float brem_getconfig_float(const char *key);
BREM_EXPORT int brem_getconfig_optstr(const char *key, const char **out);

// Empties the store and loads the user profiles (home, data, preferences:
// later ones override earlier ones key by key).
BREM_EXPORT void brem_initconfig(void);
// Null path: "userprofile.txt" in the preferences directory. 0 on failure.
BREM_EXPORT int brem_writeconfig(const char *path);
