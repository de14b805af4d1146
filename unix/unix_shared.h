// The small platform services of the Unix layer: the millisecond clock,
// directories and their listings, the default directories, and the fixed
// answers that keep the interfaces of other platforms.
#pragma once

#include "common/q_shared.h"

// Longest listing Sys_ListFiles returns; the rest of a directory is ignored.
#define MAX_FOUND_FILES 4096

// Milliseconds since the first call (that call returns 0..999).
int Sys_Milliseconds(void);
// Test seam: while set, Sys_Milliseconds answers this value instead of the
// clock, so time-driven code can be stepped by hand.
void Sys_SetTestMilliseconds(int msec);
void Sys_ClearTestMilliseconds(void);

void Sys_Mkdir(const char *path);
const char *Sys_Cwd(void);
int Sys_FileTime(const char *path);
char *strlwr(char *text);

// Names below a directory, unsorted, as zone copies in a null-terminated zone
// array (null when nothing matched). The extension "/" lists directories,
// anything else regular entries whose name ends in it.
char **Sys_ListFiles(const char *directory, const char *extension, int *numfiles);
void Sys_FreeFileList(char **list);

const char *Sys_DefaultCDPath(void);
const char *Sys_DefaultBasePath(void);
const char *Sys_DefaultUserPath(void);
const char *Sys_DefaultOutputPath(void);

// Fixed answers and stubs.
int Sys_GetProcessorId(void);
void Sys_ShowConsole(int level, qboolean quitOnClose);
const char *Sys_GetCurrentUser(void);
char *Sys_GetWholeClipboard(void);
void Sys_SetClipboard(const char *text);
char *Sys_GetClipboardData(void);
void Sys_DebugPrint(const char *text);
int SaveRegistryInfo(qboolean user, const char *name, void *buffer, int size);
int LoadRegistryInfo(qboolean user, const char *name, void *buffer, int *size);
int GLimp_ChangeMode(void);
int GLimp_ChangeFullscreen(void);
void Sys_BeginProfiling(void);
void Sys_AppActivate(void);
void Sys_InitStreamThread(void);
void Sys_ShutdownStreamThread(void);
void Sys_BeginStreamedFile(fileHandle_t f, int readAhead);
void Sys_EndStreamedFile(fileHandle_t f);
int Sys_StreamedRead(void *buffer, int size, int count, fileHandle_t f);
void Sys_StreamSeek(fileHandle_t f, int offset, int origin);
