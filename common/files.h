// The file system: every file the engine and its modules read is found along
// one search path of game directories and the pk3 archives in them; every
// file it writes goes below the output directory. Open files are reached
// through small integer handles, at most seven at a time.
#pragma once

#include "common/q_shared.h"

#define BASEGAME "vexl"          // the base game directory
#define MAX_FILE_HANDLES 8       // handle 0 is never given out
#define MAX_FS_OSPATH 128        // operating-system paths are cut to 127 characters
#define MAX_PURE_PAKS 64

typedef enum {
	FS_READ,
	FS_WRITE,
	FS_APPEND,
	FS_APPEND_SYNC  // flushed after every write
} fsMode_t;

// Seek origins; not the stdio numbering.
typedef enum {
	FS_SEEK_CUR,
	FS_SEEK_END,
	FS_SEEK_SET
} fsOrigin_t;

// Start, stop, paths.
Q_EXPORT void FS_InitFilesystem(void);
Q_EXPORT void FS_Restart(void);
Q_EXPORT void FS_Startup(const char *gameName);
Q_EXPORT void FS_Shutdown(void);
Q_EXPORT qboolean FS_Initialized(void);
Q_EXPORT const char *FS_Gamedir(void);
// Two results stay valid at once.
Q_EXPORT char *FS_BuildOSPath(const char *base, const char *game, const char *qpath);
Q_EXPORT void FS_CreatePath(const char *ospath);
Q_EXPORT int FS_LoadStack(void);
Q_EXPORT void FS_CheckGameData(void);

// Handles.
Q_EXPORT fileHandle_t FS_HandleForFile(void);
Q_EXPORT FILE *FS_FileForHandle(fileHandle_t f);
Q_EXPORT int FS_filelength(fileHandle_t f);
Q_EXPORT void FS_ForceFlush(fileHandle_t f);
Q_EXPORT void FS_Flush(fileHandle_t f);
Q_EXPORT int FS_FTell(fileHandle_t f);
Q_EXPORT void FS_FCloseFile(fileHandle_t f);

// Reading.
Q_EXPORT int FS_FOpenFileRead(const char *filename, fileHandle_t *file, qboolean uniqueFILE, qboolean quiet);
Q_EXPORT int FS_FileIsInPAK(const char *filename);
// The file a read of a game path opens: a pack's entry, or a file of a
// folder as the operating system names it (links followed). Names in packs
// ignore case and names in folders may not, so two spellings are one file
// exactly when their identities are equal.
typedef struct fsFileId_s {
	const void *pack;           // the pack, or NULL for a file in a folder
	unsigned long long file;    // the entry's place in the pack, or the file's inode
	unsigned long long device;  // the folder file's device
	bool operator==(const fsFileId_s &) const = default;
} fsFileId_t;
// The length of that file and its identity; -1 and an identity that names
// no file when no read would find one.
Q_EXPORT int FS_FileIdentity(const char *qpath, fsFileId_t *id);
Q_EXPORT int FS_Read(void *buffer, int len, fileHandle_t f);
Q_EXPORT int FS_Seek(fileHandle_t f, long offset, int origin);
// The buffer holds the file and a 0 byte after it; release it with FS_FreeFile.
// A NULL buffer asks for the length only.
Q_EXPORT int FS_ReadFileEx(const char *qpath, void **buffer, qboolean quiet);
Q_EXPORT int FS_ReadFile(const char *qpath, void **buffer);
Q_EXPORT int FS_ReadFileAndCache(const char *qpath, void **buffer);
Q_EXPORT void FS_FreeFile(void *buffer);

// Writing, always below fs_outputpath/<game directory>. Names holding "..",
// "::" or a leading separator are refused.
Q_EXPORT fileHandle_t FS_FOpenFileWrite(const char *qpath);
Q_EXPORT fileHandle_t FS_FOpenTextFileWrite(const char *qpath);
Q_EXPORT fileHandle_t FS_FOpenFileAppend(const char *qpath);
Q_EXPORT int FS_FOpenFileByMode(const char *qpath, fileHandle_t *f, int mode);
Q_EXPORT int FS_Write(const void *buffer, int len, fileHandle_t f);
Q_EXPORT void FS_Printf(fileHandle_t f, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
Q_EXPORT void FS_WriteFile(const char *qpath, const void *buffer, int size);
// Whether the whole text was written.
Q_EXPORT bool FS_WriteTextFile(const char *qpath, const void *buffer, int size);
Q_EXPORT char *FS_PrepFileWrite(const char *qpath);
Q_EXPORT int FS_DeleteFile(const char *qpath);
Q_EXPORT void FS_CopyFile(const char *fromOSPath, const char *toOSPath);
Q_EXPORT void FS_CopyGameFile(const char *from, const char *to);
Q_EXPORT void FS_FileTime(const char *qpath, int *created, int *modified);
Q_EXPORT int FS_FileNewer(const char *source, const char *destination);

// Listing.
Q_EXPORT char **FS_ListFiles(const char *path, const char *extension, int *numfiles);
Q_EXPORT void FS_FreeFileList(char **list);
Q_EXPORT int FS_GetFileList(const char *path, const char *extension, char *listbuf, int bufsize);

// Packs and the pure list.
Q_EXPORT int FS_FileNameHash(const char *name);
Q_EXPORT int FS_FilenameCompare(const char *s1, const char *s2);
Q_EXPORT void FS_AddSearchDir(const char *path, const char *gamedir);
Q_EXPORT int FS_SortCompare(const void *a, const void *b);
Q_EXPORT const char *FS_PureServerString(void);
Q_EXPORT void FS_SetPureServerString(const char *list);

// Console commands.
void FS_Path_f(void);
void FS_Dir_f(void);
void FS_TouchFile_f(void);
