// Loading the game and client-game modules as shared objects, and the
// loaders kept for module kinds this program never loads.
#pragma once

#include "common/q_shared.h"

// The game module's path below a base directory.
extern const char *gamename;

// One attempt at one path; null (with the reason printed) on failure.
void *Sys_TryLoadLibrary(const char *path);
// The first of the base, CD and user directories that holds the module.
void *Sys_LoadModuleLibrary(const char *name);
// The loader's text for the most recent failed attempt.
const char *Sys_LastLoadError(void);

// parms is the game module's import table; the result its export table, or
// null when the module has no entry point.
void *Sys_GetGameAPI(void *parms);
void Sys_UnloadGame(void);
void *Sys_GetCGameAPI(void);
void Sys_UnloadCGame(void);
void Sys_UnloadDll(void *handle);

typedef intptr_t (*vmMainProc_t)(int command, ...);
typedef intptr_t (*dllSyscall_t)(intptr_t arg, ...);
void *Sys_LoadDll(const char *name, vmMainProc_t *entryPoint, dllSyscall_t systemCalls);
void *Sys_GetUIAPI(void);
void Sys_UnloadUI(void);
void *Sys_GetBotLibAPI(void *import);
void Sys_UnloadBotLib(void);
void *Sys_GetBotAIAPI(void);
