// The client's life cycle and the services the core calls into it.
#include "client/client.h"
#include "client/cl_ref.h"

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/memory.h"
#include "framework/doc_commands.h"
#include "framework/listener.h"
#include "world/tiki_public.h"

clientStatic_t cls;
cvar_t *cl_shownet;

static void CL_TikiInfo_f(void)
{
	// The renderer registers models for the client; until it exists the
	// model loader is asked directly.
	TIKI_ModelInfo(TIKI_RegisterTiki(Cmd_Argv(1)));
}

struct clientCommand_t {
	const char *name;
	cmdFunction_t function;
};

// The client's console commands, added by CL_Init and removed again by
// CL_Shutdown so that a restart of the client registers them afresh.
static const clientCommand_t cl_commands[] = {
    {"cl_eventlist", CL_EventList_f},           {"cl_eventhelp", CL_EventHelp_f},
    {"cl_dumpevents", CL_DumpEvents_f},         {"cl_pendingevents", CL_PendingEvents_f},
    {"cl_classlist", CL_ClassList_f},           {"cl_classtree", CL_ClassTree_f},
    {"cl_classevents", CL_ClassEvents_f},       {"cl_dumpclassevents", CL_DumpClassEvents_f},
    {"cl_dumpallclasses", CL_DumpAllClasses_f}, {"tikilist", TIKI_ModelList},
    {"tiki", CL_TikiInfo_f},                    {"cachealltikis", TIKI_CacheAll},
};

static qboolean cl_initialized;
static qboolean cl_shuttingDown;

void CL_Init(void)
{
	cls.realTime = 0;
	L_InitEvents();
	for (const clientCommand_t &c : cl_commands) {
		Cmd_AddCommand(c.name, c.function);
	}
	cl_shownet = Cvar_Get("cl_shownet", "0", CVAR_TEMP);
	CL_InitRef();
	CL_StartRendererRegistration();
	cl_initialized = qtrue;
	Cvar_Set("cl_running", "1");
}

void CL_Frame(int msec)
{
	if (!cl_initialized) {
		return;
	}
	cls.realTime += msec;
	L_ProcessPendingEvents();
	CL_RefFrame();
}

void CL_Shutdown(void)
{
	if (cl_shuttingDown || !cl_initialized) {
		return;
	}
	cl_shuttingDown = qtrue;
	Cvar_Set("cl_running", "0");
	CL_ShutdownRef();
	L_ShutdownEvents();
	ShutdownClasses();
	for (const clientCommand_t &c : cl_commands) {
		Cmd_RemoveCommand(c.name);
	}
	Z_FreeTags(TAG_CLIENT);
	cl_initialized = qfalse;
	cl_shuttingDown = qfalse;
}

void CL_UpdateLoadingScreen(void) {}
void SCR_UpdateScreen(void) {}
void SCR_DebugGraph(float, int) {}
void CL_InitKeyCommands(void) {}

void Key_WriteBindings(fileHandle_t)
{
	// Nothing is bound until the key-binding commands exist.
}

void CL_AbnormalDisconnect(void) {}
void CL_FlushMemory(void) {}
void CL_StartHunkUsers(void) {}
void CL_KeyEvent(int, int, int) {}
void CL_CharEvent(int) {}
void CL_MouseEvent(int, int, int) {}

void CL_JoystickEvent(int axis, int, int)
{
	if (axis < 0 || axis > 5) {
		Com_Error(ERR_DROP, "CL_JoystickEvent: bad axis %i", axis);
	}
}

void CL_PacketEvent(netadr_t, msg_t *) {}
void CL_MapLoading(int) {}

int CL_GameCommand(void)
{
	return 0;  // no client-game module is loaded yet
}

void CL_ForwardCommandToServer(void)
{
	const char *cmd = Cmd_Argv(0);
	if (cmd[0] == '-') {
		return;
	}
	// Until the client can connect, nothing is ever sent to a server.
	Com_Printf("Unknown command \"%s\"\n", cmd);
}

void UI_PrintConsole(const char *) {}
