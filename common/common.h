// Printing, errors, start-up and the frame loop of the common layer.
#pragma once

#include "common/q_shared.h"

// What a recoverable Com_Error throws once it has printed. The frame loop
// catches it and runs the clean-up after the stack has unwound; tests catch
// it to check drop errors. Deliberately not derived from std::exception so
// that no generic handler swallows it.
struct comError_t {
	int level;
};

#define ENGINE_TITLE "Night Orchard: VEXL2 1.02"
#define ENGINE_PLATFORM "linux-i386"
#define ENGINE_BUILD_DATE "Oct  9 2001"
#define ENGINE_SHORT_VERSION "1.02"

extern char com_errorMessage[4096];
extern int com_errorEntered;
extern int com_frameTime;
extern int com_frameMsec;
extern int com_frameNumber;
extern int com_fullyInitialized;
extern float currentfps;
extern int time_game, time_frontend, time_backend;

struct cvar_s;
extern struct cvar_s *com_developer;
extern struct cvar_s *com_dedicated;
extern struct cvar_s *com_speeds;
extern struct cvar_s *com_timescale;
extern struct cvar_s *com_fixedtime;
extern struct cvar_s *com_dropsim;
extern struct cvar_s *com_sv_running;
extern struct cvar_s *com_cl_running;
extern struct cvar_s *com_logfile;
extern struct cvar_s *com_maxfps;
extern struct cvar_s *com_timedemo;
extern struct cvar_s *com_viewlog;
extern struct cvar_s *com_buildScript;

// Test seam: when set, every Com_Printf text is also handed here.
typedef void (*comPrintHook_t)(const char *text);
void Com_SetPrintHook(comPrintHook_t hook);

Q_EXPORT void Com_DebugPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

typedef void (*redirectFlush_t)(char *buffer);
Q_EXPORT void Com_BeginRedirect(char *buffer, int buffersize, redirectFlush_t flush);
Q_EXPORT void Com_EndRedirect(void);

// Runs the clean-up of a recoverable error once the stack has unwound to the
// frame loop: server shutdown for drop errors, client disconnect, restart of
// what the client needs. Called by the catch in Com_Frame.
void Com_ErrorCleanup(const comError_t &error);
// Whether the engine's frame loop owns errors: only then do bursts escalate
// to fatal. Unit tests that call subsystems directly leave it off.
void Com_SetErrorGuards(qboolean on);
// While held, recoverable errors neither count toward a burst nor reset it:
// for a caller that catches each error of a known, finite series (the
// layout files read at start-up), which is no per-frame error loop.
void Com_HoldErrorBurst(qboolean hold);

void Com_PreInit(char *commandLine);
void Com_Init(void);
void Com_Frame(void);
void Com_Shutdown(void);
// What "quit" does before the process ends: the server's players are told
// the server quit, then the client and the logs are shut down.
void Com_QuitCleanUp(void);
void Com_CloseLogFile(void);
// Writes out what the console log still buffers, before an exit that skips
// the orderly shutdown (a termination signal).
void Com_FlushLogFile(void);
int Com_ModifyMsec(int msec);
// Real milliseconds as the game's clock runs them (timescale, fixedtime),
// at least 1, before any clamp.
int Com_ScaledMsec(int msec);
// The game time a frame of `msec` real milliseconds will simulate, as
// Com_ModifyMsec reckons it, without its warnings.
int Com_SimulatedMsec(int msec);
// The shortest frame the frame-rate cap allows, in milliseconds.
int Com_MinimumFrameMsec(void);
Q_EXPORT int Com_Milliseconds(void);

void Com_WriteConfiguration(void);
void Com_WriteConfigToFile(const char *filename);
Q_EXPORT const char *Com_GetArchiveFileName(const char *filename, const char *extension);
Q_EXPORT void Com_WipeSavegame(const char *savename);

void Com_StartupVariable(const char *match);
// What the last "set" line of the start-up command line gives the cvar, read
// as an integer (0 when none), without setting anything.
int Com_StartupInteger(const char *name);
qboolean Com_SafeMode(void);
void Com_ParseCommandLine(char *commandLine);
qboolean Com_AddStartupCommands(void);

Q_EXPORT void Info_Print(const char *s);
const char *Com_StringContains(const char *str1, const char *str2, int casesensitive);
int Com_Filter(const char *filter, const char *name, int casesensitive);

// The client (client/): the calls the rest of the engine makes. Its records
// stay inside client/; the few fields others need are read through calls.
void CL_Init(void);
void CL_Frame(int msec);
void CL_Shutdown(void);
void CL_InitKeyCommands(void);
void Key_WriteBindings(fileHandle_t f);
void CL_AbnormalDisconnect(void);
void CL_FlushMemory(void);
void CL_StartHunkUsers(void);
void CL_MapLoading(int fullLoad);
void CL_UpdateLoadingScreen(void);
bool CL_ConnectedToServer(void);
void UI_PrintConsole(const char *text);
void SCR_UpdateScreen(void);
void SCR_DebugGraph(float value, int color);
// The UI cursor; each pointer may be null. The buttons are reported only in
// UI cursor mode, else 0.
void CL_GetMouseState(int *x, int *y, int *buttons);
void CL_SetMousePos(int x, int y);
// Whether the mouse moves the UI cursor and its buttons go to the UI.
int CL_GuiMouse(void);
// Who takes keys before the bindings (KEYOWNER_* bits).
#define KEYOWNER_RESERVED 1
#define KEYOWNER_UI 2
int CL_KeyOwners(void);
// Milliseconds since CL_Init; the framework's clock.
int CL_RealTime(void);
// The server time the client shows.
int CL_ServerTime(void);
// A statistic of the player in the current snapshot; 0 for an index out of range.
int CL_PlayerStat(int index);
// Set while the client draws a save's screenshot.
int CL_InSaveShot(void);

// The platform layer (unix/).
Q_EXPORT void Sys_Print(const char *text);
Q_EXPORT void Sys_Error(const char *fmt, ...) __attribute__((noreturn, format(printf, 1, 2)));
Q_EXPORT void Sys_Warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
Q_EXPORT void Sys_Printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
Q_EXPORT void Sys_ConsoleOutput(const char *text);
Q_EXPORT void Sys_Quit(void) __attribute__((noreturn));
void Sys_Init(void);
char *Sys_ConsoleInput(void);
void Sys_ShutdownConsole(void);
// Makes the calling thread the one that shuts the process down; a thread
// that finds another one doing so stops there for good.
void Sys_BeginShutdown(void);
// Raises a fault on a thread of its own while this one waits for it, or,
// with goOn, goes on once the fault is being handled (the "crash thread"
// test command).
void Sys_CrashOnThread(bool goOn);
