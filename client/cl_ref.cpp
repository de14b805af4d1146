// The renderer host: the import table, the renderer's start and stop, and
// the services the renderer calls back into.
#include "client/cl_ref.h"

#include <cstdarg>

#include "client/cg_public.h"
#include "client/client.h"
#include "client/cl_scrn.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/files.h"
#include "common/memory.h"
#include "server/sv_game.h"
#include "sound/snd_public.h"
#include "ui/uwinman.h"
#include "unix/unix_main.h"
#include "unix/unix_shared.h"
#include "world/cm_patch.h"
#include "world/cm_public.h"
#include "world/tiki_public.h"

// Connects the engine to its renderer: CL_InitRef hands over a table of engine services and copies
// the returned function table into re, through which the client then draws. CL_ShutdownRef zeroes
// re, so a null entry means no renderer runs. CL_StartHunkUsers, called at the start of a screen
// update, does the registration, the client-game start and the UI start, steered by flags in cls.
// A video restart swaps the renderer and clears two of those flags, so the next update repeats
// their steps.
refexport_t re;
const refexport_t *(*cl_getRefAPI)(int apiVersion, const refimport_t *rimp) = GetRefAPI;

void CL_RefPrintf(int level, const char *fmt, ...)
{
	// Longer messages are cut to 4095 characters. The finished text is passed on through "%s", so
	// a percent sign in it is not formatted again.
	char text[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	switch (level) {
	case PRINT_ALL: Com_Printf("%s", text); break;
	case PRINT_DEVELOPER:
	case PRINT_WARNING: Com_DPrintf("%s", text); break;
	case PRINT_DEVELOPER_2:
		// Needs the value 2 exactly: 1 or 3 prints nothing at this level.
		if (com_developer && com_developer->integer == 2) {
			Com_DPrintf("%s", text);
		}
		break;
	default: break;
	}
}

void *CL_RefMalloc(int size)
{
	return Z_TagMalloc(size, TAG_RENDERER);
}

void *CL_RefStaticMalloc(int size)
{
	void *block = Z_TagMalloc(size, TAG_STATIC_RENDERER);
	memset(block, 0, size);
	return block;
}

void CL_RefStaticClear(void)
{
	// Frees the whole tag at once, so pointers from CL_RefStaticMalloc are dead afterwards;
	// CL_RefMalloc blocks have another tag and stay.
	Z_FreeTags(TAG_STATIC_RENDERER);
}

void CL_RefSetPerformanceCounters(int a, int b, int c, int d, int e, int f)
{
	// The order is a contract with View3D::DrawFPS, which reads the counters by index and scales
	// the third by a millionth.
	const int values[6] = {a, b, c, d, e, f};
	memcpy(cls.perfCounters, values, sizeof(values));
}

refimport_t CL_RefImports(void)
{
	// The table starts uninitialized, so a slot added to refimport_t holds garbage until it is
	// assigned here.
	refimport_t rimp;
	rimp.Printf = CL_RefPrintf;
	rimp.Error = Com_Error;
	rimp.Milliseconds = Sys_Milliseconds;
	rimp.StaticClear = CL_RefStaticClear;
	rimp.StaticMalloc = CL_RefStaticMalloc;
	rimp.Hunk_AllocateTempMemory = Hunk_AllocateTempMemory;
	rimp.Hunk_FreeTempMemory = Hunk_FreeTempMemory;
	rimp.Malloc = CL_RefMalloc;
	rimp.Free = Z_Free;
	rimp.Cvar_Get = Cvar_Get;
	rimp.Cvar_Set = Cvar_Set;
	rimp.Cmd_AddCommand = Cmd_AddCommand;
	rimp.Cmd_RemoveCommand = Cmd_RemoveCommand;
	rimp.Cmd_Argc = Cmd_Argc;
	rimp.Cmd_Argv = Cmd_Argv;
	rimp.Cbuf_ExecuteText = Cbuf_ExecuteText;
	rimp.CM_DrawDebugSurface = CM_DrawDebugSurface;
	rimp.FS_FOpenFileRead = FS_FOpenFileRead;
	rimp.FS_Read = FS_Read;
	rimp.FS_FCloseFile = FS_FCloseFile;
	rimp.FS_Seek = FS_Seek;
	rimp.FS_FileIsInPAK = FS_FileIsInPAK;
	rimp.FS_ReadFile = FS_ReadFile;
	rimp.FS_FreeFile = FS_FreeFile;
	rimp.FS_ListFiles = FS_ListFiles;
	rimp.FS_FreeFileList = FS_FreeFileList;
	rimp.FS_WriteFile = FS_WriteFile;
	rimp.TIKI_GetAnim = TIKI_GetAnim;
	rimp.TIKI_GetTiki = TIKI_GetTiki;
	rimp.TIKI_FreeTiki = TIKI_FreeTiki;
	rimp.TIKI_RegisterTiki = TIKI_RegisterTiki;
	rimp.TIKI_CalculateBounds = TIKI_CalculateBounds;
	rimp.TIKI_GlobalRadius = TIKI_GlobalRadius;
	rimp.CM_BoxTrace = CM_BoxTrace;
	rimp.CM_EntityString = CM_EntityString;
	rimp.SetPerformanceCounters = CL_RefSetPerformanceCounters;
	rimp.DebugLines = &DebugLines;
	rimp.numDebugLines = &numDebugLines;
	return rimp;
}

void CL_InitRef(void)
{
	Com_Printf("----- Initializing Renderer ----\n");
	const refimport_t rimp = CL_RefImports();
	// rimp lives only until this function returns, so the renderer has to copy the table and not
	// keep the pointer.
	const refexport_t *ret = cl_getRefAPI(REF_API_VERSION, &rimp);
	Com_Printf("-------------------------------\n");
	if (!ret) {
		Com_Error(ERR_FATAL, "Couldn't initialize refresh");
	}
	re = *ret;
	Cvar_Set("paused", "0");
}

void CL_ShutdownRef(void)
{
	// A null entry means already stopped, which makes a second call harmless.
	if (!re.Shutdown) {
		return;
	}
	re.Shutdown(1);
	memset(&re, 0, sizeof(re));
	// Media registered with this renderer are gone with it.
	cls.rendererRegistered = 0;
}

// Each step has its own flag, so clearing one flag redoes exactly that step.
void CL_StartHunkUsers(void)
{
	if (!cl_running || !cl_running->integer) {
		return;
	}
	if (!cls.rendererRegistered) {
		// Set before the calls below, so a screen update nested inside registration does not begin
		// it again.
		cls.rendererRegistered = 1;
		re.BeginRegistration(&cls.glconfig);
		if (cls.uiInitialized) {
			uWinMan.RegisterShadersFromList();
		}
		UI_ResolutionChange();
	}
	if (!cls.cgameLoaded && cls.state >= CA_LOADING && cls.state != CA_CINEMATIC) {
		CL_InitCGame();
		CL_EndRegistration();
	}
	// Comes after BeginRegistration because the UI start registers shaders and sizes its view from
	// cls.glconfig. If it throws, the flag stays 0 and the next update tries again.
	if (!cls.uiInitialized) {
		CL_InitializeUI();
	}
}

int CL_SetVidMode(int mode)
{
	const int result = re.SetMode(mode, &cls.glconfig);
	if (cge && cge->ResolutionChanged) {
		cge->ResolutionChanged();
	}
	UI_ResolutionChange();
	return result;
}

void CL_SetFullscreen(int fullscreen)
{
	re.SetFullscreen(fullscreen, &cls.glconfig);
	if (cge && cge->ResolutionChanged) {
		cge->ResolutionChanged();
	}
}

void CL_VidMode_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("Usage: vidmode [modenum]\n");
		return;
	}
	const int mode = atoi(Cmd_Argv(1));
	// r_mode keeps its old value when the renderer reports 0.
	if (CL_SetVidMode(mode)) {
		Cvar_Set("r_mode", va("%d", mode));
	}
}

// The connection stays: only the renderer and the client-game module start
// again, on the next CL_StartHunkUsers.
void CL_Vid_Restart_f(void)
{
	S_StopAllSounds(1);
	S_BeginRegistration();
	CL_ShutdownRef();
	CL_ShutdownCGame();
	CL_InitRef();
	// The UI's import table was filled from the old re; this call fills it again from the new one.
	UI_ResolutionChange();
	cls.rendererRegistered = 0;
	cls.cgameLoaded = 0;
	Cvar_Set("paused", "0");
	if (cls.state != CA_ACTIVE) {
		MUSIC_NewSoundtrack("music/intro");
	}
}
