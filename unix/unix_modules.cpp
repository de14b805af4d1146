/*
 * Finds shared objects below the configured directories, opens them and hands back what their
 * entry functions return. Sys_GetGameAPI and Sys_GetCGameAPI go through Sys_LoadModuleLibrary,
 * which makes one Sys_TryLoadLibrary attempt per usable directory and stops at the first success.
 * Open handles live in file-level pointers, null while nothing is loaded, and the matching unload
 * functions close them. A failed attempt leaves its reason in sys_loadError for later messages.
 * Once a module is unloaded, pointers obtained from it must not be used again.
 */
#include "unix/unix_modules.h"

#include <dlfcn.h>

#include "common/cvar.h"
#include "common/files.h"

const char *gamename = "vexl/vgame.so";
static const char *cgamename = "vexl/cgame.so";

static void *game_library;
static void *cgame_library;
static void *ui_library;
static void *botlib_library;

// The loader forgets its error text once it has been read, and the messages
// that follow a failed search still have to name it.
static char sys_loadError[1024];

const char *Sys_LastLoadError(void)
{
	return sys_loadError;
}

void *Sys_TryLoadLibrary(const char *path)
{
	Com_Printf("------- Attempting to load %s -------\n", path);
	// Clears any error left by an earlier dl call, so the text read after a failure belongs to
	// this dlopen.
	dlerror();
	// RTLD_NOW resolves the module's undefined functions during dlopen, so a module that lacks one
	// fails here, with a reason, and not at its first call.
	void *handle = dlopen(path, RTLD_NOW);
	if (!handle) {
		const char *reason = dlerror();
		snprintf(sys_loadError, sizeof(sys_loadError), "%s", reason ? reason : "");
		Com_Printf("Load of \"%s\" failed!\n", path);
		Com_Printf("Reason: \"%s\".\n", sys_loadError);
	}
	return handle;
}

void *Sys_LoadModuleLibrary(const char *name)
{
	// Only the game's own directories are searched: the working directory
	// could hold any shared object at all. An empty directory cvar would
	// turn the path into one below the root, so it is skipped.
	static const char *const searchCvars[] = {"fs_basepath", "fs_cdpath", "fs_userpath"};
	// The order sets the priority: a copy below fs_basepath hides one below fs_cdpath or
	// fs_userpath.
	for (const char *cvarName : searchCvars) {
		const char *dir = Cvar_Get(cvarName, ".", 0)->string;
		if (!dir[0]) {
			continue;
		}
		char path[MAX_OSPATH];
		// snprintf returns the length the whole path needs, without the terminator, so a result
		// equal to the buffer size already means a cut path.
		if (snprintf(path, sizeof(path), "%s/%s", dir, name) >= (int)sizeof(path)) {
			snprintf(sys_loadError, sizeof(sys_loadError), "path too long");
			continue;
		}
		void *handle = Sys_TryLoadLibrary(path);
		if (handle) {
			return handle;
		}
	}
	return nullptr;
}

void Sys_UnloadDll(void *handle)
{
	if (handle) {
		dlclose(handle);
	}
}

/*
==============================================================================
Game and client-game modules
==============================================================================
*/

void *Sys_GetGameAPI(void *parms)
{
	// game_library is the only record of the handle; loading over it would lose the means to close
	// the old module. Sys_UnloadGame has to run first.
	if (game_library) {
		Com_Error(ERR_FATAL, "Sys_GetGameAPI without Sys_UnloadingGame");
	}

	game_library = Sys_LoadModuleLibrary(gamename);
	if (!game_library) {
		Com_Printf("LoadLibrary(\"%s\") failed\n", gamename);
		Com_Printf("...reason: '%s'\n", sys_loadError);
		Com_Error(ERR_FATAL, "Couldn't load game");
	}
	Com_DPrintf("LoadLibrary (%s)\n", gamename);

	typedef void *(*getGameAPI_t)(void *);
	getGameAPI_t GetGameAPI = (getGameAPI_t)dlsym(game_library, "GetGameAPI");
	// Unloading also resets game_library, so a later attempt is not stopped by the check at the
	// top.
	if (!GetGameAPI) {
		Sys_UnloadGame();
		return nullptr;
	}
	return GetGameAPI(parms);
}

void Sys_UnloadGame(void)
{
	Com_Printf("------ Unloading %s ------\n", gamename);
	if (game_library) {
		dlclose(game_library);
	}
	game_library = nullptr;
}

void *Sys_GetCGameAPI(void)
{
	// Unlike the game module, a client-game module that is still loaded is simply replaced, which
	// makes the table it returned earlier invalid.
	Sys_UnloadCGame();

	cgame_library = Sys_LoadModuleLibrary(cgamename);
	if (!cgame_library) {
		Com_Printf("LoadLibrary (%s)\n", cgamename);
		Com_Error(ERR_FATAL, "Couldn't load cgame: %s", sys_loadError);
	}

	typedef void *(*getCGameAPI_t)(void);
	getCGameAPI_t GetCGameAPI = (getCGameAPI_t)dlsym(cgame_library, "GetCGameAPI");
	if (!GetCGameAPI) {
		Com_Error(ERR_FATAL, "dlsym() failed on GetCGameAPI");
	}
	return GetCGameAPI();
}

void Sys_UnloadCGame(void)
{
	if (cgame_library) {
		dlclose(cgame_library);
	}
	cgame_library = nullptr;
}

/*
==============================================================================
Loaders kept for other module kinds; nothing in the program calls them
==============================================================================
*/

void *Sys_LoadDll(const char *name, vmMainProc_t *entryPoint, dllSyscall_t systemCalls)
{
	const char *const gamedir = FS_Gamedir();
	// Only two bases are tried here, without fs_userpath, and the game directory goes between base
	// and name: "ui" becomes base/gamedir/ui.so.
	const char *const bases[] = {Cvar_Get("fs_basepath", ".", 0)->string,
	                             Cvar_Get("fs_cdpath", ".", 0)->string};

	void *libHandle = nullptr;
	for (const char *base : bases) {
		if (!base[0]) {
			continue;
		}
		char path[MAX_OSPATH];
		if (snprintf(path, sizeof(path), "%s/%s/%s.so", base, gamedir, name) >= (int)sizeof(path)) {
			continue;
		}
		libHandle = Sys_TryLoadLibrary(path);
		if (libHandle) {
			break;
		}
	}
	if (!libHandle) {
		return nullptr;
	}

	typedef void (*dllEntry_t)(dllSyscall_t);
	dllEntry_t dllEntry = (dllEntry_t)dlsym(libHandle, "dllEntry");
	*entryPoint = (vmMainProc_t)dlsym(libHandle, "vmMain");
	// Both symbols are required. The caller may use entryPoint only when a handle is returned.
	if (!*entryPoint || !dllEntry) {
		dlclose(libHandle);
		return nullptr;
	}
	// The module receives its system-call pointer before the caller can issue a first command
	// through vmMain.
	dllEntry(systemCalls);
	return libHandle;
}

// These two used to come from the working directory; they are searched for
// like the game modules so that no stray shared object there is loaded.
static void *Sys_LoadNamedModule(void **library, const char *name, const char *entry,
                                 const char *what)
{
	// The handle is stored through library, in a static of this file, so that the matching unload
	// function can close it later.
	Com_Printf("------- Loading %s -------\n", name);
	*library = Sys_LoadModuleLibrary(name);
	if (!*library) {
		Com_Error(ERR_FATAL, "Couldn't load %s: %s", what, sys_loadError);
	}
	void *proc = dlsym(*library, entry);
	if (!proc) {
		Com_Error(ERR_FATAL, "dlsym() failed on %s", entry);
	}
	return proc;
}

// Sys_UnloadUI comes before a second load, because the stored handle is overwritten.
void *Sys_GetUIAPI(void)
{
	typedef void *(*getUIAPI_t)(void);
	getUIAPI_t GetUIAPI = (getUIAPI_t)Sys_LoadNamedModule(&ui_library, "uii386.so", "GetUIAPI", "ui");
	return GetUIAPI();
}

void Sys_UnloadUI(void)
{
	Sys_UnloadDll(ui_library);
	ui_library = nullptr;
}

void *Sys_GetBotLibAPI(void *import)
{
	typedef void *(*getBotLibAPI_t)(void *);
	getBotLibAPI_t GetBotLibAPI =
	    (getBotLibAPI_t)Sys_LoadNamedModule(&botlib_library, "zvboti386.so", "GetBotLibAPI", "botlib");
	return GetBotLibAPI(import);
}

void Sys_UnloadBotLib(void)
{
	Sys_UnloadDll(botlib_library);
	botlib_library = nullptr;
}

void *Sys_GetBotAIAPI(void)
{
	return nullptr;
}
