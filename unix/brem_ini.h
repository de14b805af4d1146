// INI files of the porting library. The reader keeps comments and blank lines
// so that a file can be edited and written back without losing them.
#pragma once

#include "unix/brem_export.h"

// One line of the file: a key line, a comment line (comment only) or a blank
// line (all three null).
typedef struct brem_inientry_s {
	char *key;
	char *value;
	char *comment;
	struct brem_inientry_s *next;
	struct brem_inientry_s *prev;
} brem_inientry_t;

typedef struct brem_inisection_s {
	char *name;     // null for the unnamed first section and for unnamed ones added later
	brem_inientry_t *entries;
	struct brem_inisection_s *next;
	struct brem_inisection_s *prev;
} brem_inisection_t;

#define BREM_INI_MAX_PATH 4096

typedef struct brem_inifile_s {
	char path[BREM_INI_MAX_PATH];
	int changed;                        // set by every modification, cleared by writing
	int anySection;                     // lenient mode: every section matches a lookup
	brem_inisection_t *sections;        // always starts with the unnamed section
	brem_inisection_t *sectionCursor;   // for brem_begin/next_inisection
} brem_inifile_t;

typedef struct brem_iniline_s {
	brem_inifile_t *file;
	brem_inisection_t *section;
	brem_inientry_t *entry;
} brem_iniline_t;

typedef int (*brem_inicallback_t)(brem_inifile_t *file, const char *section, const char *key,
                                  const char *value, void *userData);

BREM_EXPORT brem_inifile_t *brem_openinifile(const char *path);
BREM_EXPORT brem_inifile_t *brem_openinifile_internal(const char *path, int lenient);
BREM_EXPORT brem_inifile_t *brem_createinifile(const char *path);
BREM_EXPORT brem_inifile_t *brem_createinifile_internal(const char *path, int lenient);
BREM_EXPORT int brem_closeinifile(brem_inifile_t *file);
BREM_EXPORT int brem_inihaschanged(const brem_inifile_t *file);

BREM_EXPORT const char *brem_getinistring(brem_inifile_t *file, const char *section, const char *key);
BREM_EXPORT int brem_putinistring(brem_inifile_t *file, const char *section, const char *key, const char *value);
BREM_EXPORT int brem_writeinifile(brem_inifile_t *file, const char *path);

BREM_EXPORT brem_iniline_t *brem_begin_iniline(brem_inifile_t *file, const char *section);
BREM_EXPORT int brem_get_iniline(const brem_iniline_t *cursor, const char **key, const char **value);
BREM_EXPORT int brem_next_iniline(brem_iniline_t *cursor);
BREM_EXPORT int brem_update_iniline(brem_iniline_t *cursor, const char *key);
BREM_EXPORT void brem_free_iniline(brem_iniline_t *cursor);
BREM_EXPORT int brem_remove_iniline(brem_inifile_t *file, const char *section, const char *key);
BREM_EXPORT int brem_remove_current_iniline(brem_iniline_t *cursor);

BREM_EXPORT const char *brem_begin_inisection(brem_inifile_t *file);
BREM_EXPORT const char *brem_next_inisection(brem_inifile_t *file);
BREM_EXPORT int brem_iterate_iniline(brem_inifile_t *file, const char *section, brem_inicallback_t callback,
                                     void *userData);
