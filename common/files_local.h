// State and records shared by the parts of the file system (files.cpp,
// files_pack.cpp, files_list.cpp). Nothing outside the file system and its
// tests includes this.
#pragma once

#include <sys/stat.h>

#include "common/files.h"
#include "common/unzip.h"
#include "common/cvar.h"

#define FILE_HASH_SIZE 1024
#define MAX_PAKS_PER_DIR 1024
#define MAX_ZPATH 80  // names of pack entries and handles, terminator included

typedef struct packEntry_s {
	char name[MAX_ZPATH];        // lower case
	unsigned int nameHash;       // FS_FullNameHash of name, checked before the name
	int length;                  // uncompressed
	unzPosition_t zipPos;        // the reader standing on this entry
	struct packEntry_s *next;    // same hash bucket
} packEntry_t;

typedef struct {
	char pakFilename[MAX_FS_OSPATH];
	unzFile handle;              // open while the pack is on the search path
	int checksum;                // stored through LittleLong
	int numfiles;
	packEntry_t *hashTable[FILE_HASH_SIZE];
	packEntry_t *entries;
} pack_t;

typedef struct {
	char path[MAX_FS_OSPATH];
	char gamedir[MAX_FS_OSPATH];
} searchDir_t;

typedef struct searchpath_s {
	struct searchpath_s *next;
	pack_t *pack;                // exactly one of pack and dir is set
	searchDir_t *dir;
} searchpath_t;

typedef struct {
	FILE *o;                     // a plain file
	unzFile z;                   // or a pk3 entry
} qfile_t;

typedef struct {
	qfile_t file;                // both NULL: the record is free
	qboolean unique;             // the reader was reopened for this handle alone
	qboolean syncWrites;
	int startPos;
	int fileSize;
	qboolean isZip;
	char name[MAX_ZPATH];
} fsHandle_t;

extern fsHandle_t fsh[MAX_FILE_HANDLES];
extern searchpath_t *fs_searchPath;
extern char fs_gamedir[MAX_FS_OSPATH];
extern int fs_pureCount;
extern int fs_pureChecksums[MAX_PURE_PAKS];

extern cvar_t *fs_debug;
extern cvar_t *fs_copyfiles;
extern cvar_t *fs_cdpath;
extern cvar_t *fs_basepath;
extern cvar_t *fs_game;
extern cvar_t *fs_mapdir;
extern cvar_t *fs_filedir;
extern cvar_t *fs_outputpath;
extern cvar_t *fs_userpath;

// A hash of the whole name as FS_FilenameCompare sees it (case and the
// separators '\\', ':' and '/' folded): names that compare equal hash equal.
unsigned int FS_FullNameHash(const char *name);
// Whether a folder's name is a regular file, its facts in *st; any other
// kind of file but a folder is told once a name.
bool FS_IsRegularOSFile(const char *ospath, struct stat *st);
pack_t *FS_LoadPk3(const char *path);
void FS_FreePack(pack_t *pack);
bool FS_PakIsPure(const pack_t *pack);
// The name's index of its last separator ('/' or '\', -1 without one) and,
// through `count`, how many separators it holds.
int FS_DirectoryOf(const char *name, int *count);
// Rejects names that could leave a game directory: "..", "::".
bool FS_IsRelativeEscape(const char *name);
