// The client's life cycle: start-up with its cvars and commands, the frame,
// ending a connection, the local server's map loads and shutdown.
#include "client/client.h"
#include "client/cl_ref.h"
#include "client/cl_scrn.h"
#include "client/cl_ui.h"
#include "client/cg_public.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/memory.h"
#include "framework/doc_commands.h"
#include "framework/listener.h"
#include "server/server.h"
#include "sound/snd_public.h"
#include "world/alias.h"
#include "world/tiki_public.h"

clientPersistent_t cls;
serverConnection_t clc;
clientLevel_t cl;

int CL_RealTime(void)
{
	return cls.realTime;
}

int CL_ServerTime(void)
{
	return cl.serverTime;
}

int CL_KeyOwners(void)
{
	return cls.keyOwners;
}

int CL_InSaveShot(void)
{
	return cls.inSaveShot;
}

int CL_PlayerStat(int index)
{
	if (index < 0 || index >= MAX_PLAYERSTATE_ARRAY) {
		return 0;
	}
	return cl.snap.ps.stats[index];
}

cvar_t *cl_timeout;
cvar_t *cl_shownet;
cvar_t *cl_showSend;
cvar_t *cl_avidemo;
cvar_t *cl_running;
static cvar_t *m_pitch;
static bool cl_initialized;

struct clientCvar_t {
	cvar_t **store;
	const char *name;
	const char *value;
	int flags;
};

// Registered by CL_Init, in this order.
static const clientCvar_t cl_cvars[] = {
    {nullptr, "cl_motd", "1", 0},
    {&cl_timeout, "cl_timeout", "125", 0},
    {nullptr, "cl_timeNudge", "0", CVAR_TEMP},
    {&cl_shownet, "cl_shownet", "0", CVAR_TEMP},
    {&cl_showSend, "cl_showSend", "0", CVAR_TEMP},
    {nullptr, "cl_showTimeDelta", "0", CVAR_TEMP},
    {nullptr, "cl_freezeDemo", "0", CVAR_TEMP},
    {nullptr, "rconPassword", "", CVAR_TEMP},
    {nullptr, "activeAction", "", CVAR_TEMP},
    {nullptr, "timedemo", "0", 0},
    {&cl_avidemo, "cl_avidemo", "0", 0},
    {nullptr, "rconAddress", "", 0},
    {nullptr, "cl_yawspeed", "140", CVAR_ARCHIVE},
    {nullptr, "cl_pitchspeed", "140", CVAR_ARCHIVE},
    {nullptr, "cl_anglespeedkey", "1.5", 0},
    {nullptr, "cl_maxpackets", "30", CVAR_ARCHIVE},
    {nullptr, "cl_packetdup", "1", CVAR_ARCHIVE},
    {nullptr, "cl_run", "0", CVAR_ARCHIVE},
    {nullptr, "freelook", "1", CVAR_ARCHIVE},
    {nullptr, "sensitivity", "5", CVAR_ARCHIVE},
    {nullptr, "cl_mouseAccel", "0", CVAR_ARCHIVE},
    {nullptr, "cl_showmouserate", "0", 0},
    {nullptr, "cl_altbindings", "0", CVAR_ARCHIVE},
    {nullptr, "cl_ctrlbindings", "0", CVAR_ARCHIVE},
    {&m_pitch, "m_pitch", "0.022", CVAR_ARCHIVE},
    {nullptr, "m_yaw", "0.022", CVAR_ARCHIVE},
    {nullptr, "m_forward", "0.25", CVAR_ARCHIVE},
    {nullptr, "m_up", "0", CVAR_ARCHIVE},
    {nullptr, "m_side", "0.25", CVAR_ARCHIVE},
    {nullptr, "m_filter", "0", CVAR_ARCHIVE},
    {nullptr, "cl_updateInfoString", "", CVAR_ROM},
    {nullptr, "cg_autoswitch", "1", CVAR_ARCHIVE},
    {nullptr, "cl_maxPing", "800", CVAR_ARCHIVE},
    {nullptr, "name", "UnnamedPlayer", CVAR_ARCHIVE | CVAR_USERINFO},
    {nullptr, "rate", "3000", CVAR_ARCHIVE | CVAR_USERINFO},
    {nullptr, "snaps", "20", CVAR_ARCHIVE | CVAR_USERINFO},
    {nullptr, "password", "", CVAR_USERINFO},
    {nullptr, "cg_predictItems", "1", CVAR_ARCHIVE | CVAR_USERINFO},
    {nullptr, "com_blood", "1", CVAR_ARCHIVE | CVAR_USERINFO | CVAR_SERVERINFO},
    {nullptr, "s_milesdriver", "auto", CVAR_ARCHIVE | CVAR_SOUND_LATCH},
    {nullptr, "s_reverb", "0", CVAR_ARCHIVE | CVAR_SOUND_LATCH},
    {nullptr, "s_speaker_type", "0", CVAR_ARCHIVE},
};

//
// Console commands
//

static void CL_Configstrings_f(void)
{
	if (cls.state != CA_ACTIVE) {
		Com_Printf("Not connected to a server.\n");
		return;
	}
	for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
		const char *text = CL_ConfigString(i);
		if (text[0]) {
			Com_Printf("%4i: %s\n", i, text);
		}
	}
}

static void CL_Snd_Restart_f(void)
{
	if (S_NeedFullRestart()) {
		S_Shutdown(1);
		S_Init(1);
		CL_Vid_Restart_f();
	} else {
		S_Shutdown(0);
		S_Init(0);
	}
	if (cls.state != CA_ACTIVE) {
		MUSIC_NewSoundtrack("music/intro");
	}
}

// The value words each followed by one blank, the last one too.
static void CL_Setenv_f(void)
{
	const int argc = Cmd_Argc();
	if (argc < 2) {
		return;
	}
	char name[MAX_STRING_CHARS];
	Q_strncpyz(name, Cmd_Argv(1), sizeof(name));
	if (argc == 2) {
		const char *value = getenv(name);
		if (value) {
			Com_Printf("%s=%s\n", name, value);
		} else {
			Com_Printf("%s undefined\n", name);
		}
		return;
	}
	// The whole assignment fits the working text; longer values are cut.
	char value[MAX_STRING_CHARS];
	value[0] = 0;
	const int room = (int)sizeof(value) - (int)strlen(name) - 1;
	for (int i = 2; i < argc && room > 1; i++) {
		Q_strcat(value, room, Cmd_Argv(i));
		Q_strcat(value, room, " ");
	}
	// setenv(3) copies both texts, so a later "setenv" changes nothing here.
	if (setenv(name, value, 1)) {
		Com_Printf("setenv: can't set \"%s\"\n", name);
	}
}

static void CL_TikiInfo_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("usage: tiki tikiname\n");
		return;
	}
	char name[128];
	const char *arg = Cmd_Argv(1);
	if (strchr(arg, '/')) {
		Q_strncpyz(name, arg, sizeof(name));
	} else {
		Com_sprintf(name, sizeof(name), "models/%s", arg);
	}
	COM_DefaultExtension(name, sizeof(name), ".tik");
	TIKI_ModelInfo(re.TIKI_GetHandle(re.RegisterModel(name)));
}

// Clears the flag however the screenshot ends, a drop error included.
struct saveShotScope_t {
	saveShotScope_t() { cls.inSaveShot = 1; }
	~saveShotScope_t() { cls.inSaveShot = 0; }
	saveShotScope_t(const saveShotScope_t &) = delete;
	saveShotScope_t &operator=(const saveShotScope_t &) = delete;
};

// Save names reach 127 characters in their archive file name; a line that
// does not fit is refused, since a cut name would put the shot elsewhere.
#define SAVESHOT_LINE 256

static void CL_SaveShot_f(void)
{
	if (!cls.rendererRegistered) {
		return;
	}
	std::string line = "screenshot";
	for (int i = 1; i < Cmd_Argc(); i++) {
		line += ' ';
		line += Cmd_Argv(i);
	}
	line += '\n';
	if (line.size() >= SAVESHOT_LINE) {
		Com_Printf("saveshot: command too long, no screenshot taken\n");
		return;
	}
	saveShotScope_t scope;
	UpdateStereoSide(0);
	Cbuf_ExecuteText(EXEC_NOW, line.c_str());
}

// Each text has 64 bytes; longer ones are cut.
#define DIALOG_TEXT 64

static void CL_Dialog_f(void)
{
	if (Cmd_Argc() <= 3) {
		Com_Printf("usage: dialog title cvar_name command [width] [height]\n");
	}
	char texts[6][DIALOG_TEXT];
	static const int args[6] = {1, 2, 3, 6, 7, 8};
	for (int i = 0; i < 6; i++) {
		Q_strncpyz(texts[i], Cmd_Argv(args[i]), DIALOG_TEXT);
	}
	const int width = Cmd_Argc() > 4 ? atoi(Cmd_Argv(4)) : 300;
	const int height = Cmd_Argc() > 5 ? atoi(Cmd_Argv(5)) : 200;
	UI_CreateDialog(texts[0], texts[1], texts[2], width, height, texts[3], texts[4], texts[5]);
}

static void CL_ForwardToServer_f(void)
{
	if (cls.state != CA_ACTIVE || clc.demoPlaying) {
		Com_Printf("Not connected to a server.\n");
		return;
	}
	if (Cmd_Argc() > 1) {
		CL_AddReliableCommand(Cmd_Args());
	}
}

static void CL_Disconnect_f(void)
{
	if (cls.state != CA_DISCONNECTED) {
		Com_Error(ERR_DROP, "Disconnected from server");
	}
}

static void CL_Reconnect_f(void)
{
	if (!cls.serverName[0] || !strcmp(cls.serverName, "localhost")) {
		Com_Printf("Can't reconnect to localhost.\n");
		return;
	}
	Cbuf_AddText(va("connect %s\n", cls.serverName));
}

static void CL_Clientinfo_f(void)
{
	Com_Printf("--------- Client Information ---------\n");
	Com_Printf("state: %i\n", cls.state);
	Com_Printf("Server: %s\n", cls.serverName);
	Com_Printf("User info settings:\n");
	// Passwords are never printed, not even the player's own.
	char userinfo[MAX_INFO_STRING];
	SV_HidePasswords(Cvar_InfoString(CVAR_USERINFO), userinfo, sizeof(userinfo));
	Info_Print(userinfo);
	Com_Printf("--------------------------------------\n");
}

struct clientCommand_t {
	const char *name;
	cmdFunction_t function;
};

static const clientCommand_t cl_commands[] = {
    {"cmd", CL_ForwardToServer_f},
    {"disconnect", CL_Disconnect_f},
    {"connect", CL_Connect_f},
    {"reconnect", CL_Reconnect_f},
    {"configstrings", CL_Configstrings_f},
    {"clientinfo", CL_Clientinfo_f},
    {"snd_restart", CL_Snd_Restart_f},
    {"vid_restart", CL_Vid_Restart_f},
    {"rcon", CL_Rcon_f},
    {"setenv", CL_Setenv_f},
    {"vidmode", CL_VidMode_f},
    {"tikilist", TIKI_ModelList},
    {"tiki", CL_TikiInfo_f},
    {"cachealltikis", TIKI_CacheAll},
    {"aliasdump", Alias_Dump},
    {"saveshot", CL_SaveShot_f},
    {"dialog", CL_Dialog_f},
    {"cl_eventlist", CL_EventList_f},
    {"cl_eventhelp", CL_EventHelp_f},
    {"cl_dumpevents", CL_DumpEvents_f},
    {"cl_pendingevents", CL_PendingEvents_f},
    {"cl_classlist", CL_ClassList_f},
    {"cl_classtree", CL_ClassTree_f},
    {"cl_classevents", CL_ClassEvents_f},
    {"cl_dumpclassevents", CL_DumpClassEvents_f},
    {"cl_dumpallclasses", CL_DumpAllClasses_f},
};

// What CL_Shutdown removes; "clientinfo", "reconnect" and "cachealltikis"
// stay registered.
static const char *const cl_shutdownCommands[] = {
    "cmd",    "configstrings", "snd_restart",   "vid_restart", "disconnect", "record",   "demo",
    "stoprecord", "connect",   "localservers",  "globalservers", "rcon",     "setenv",   "ping",
    "tikilist", "tiki",        "vidmode",       "saveshot",    "dialog",     "aliasdump",
};

//
// Reliable commands and configstrings
//

void CL_AddReliableCommand(const char *text)
{
	if (clc.reliableSequence - clc.reliableAcknowledge >= MAX_RELIABLE_COMMANDS) {
		Com_Error(ERR_DROP, "Client command overflow");
	}
	clc.reliableSequence++;
	Q_strncpyz(clc.reliableCommands[clc.reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], text, MAX_STRING_CHARS);
}

void CL_ForwardCommandToServer(void)
{
	const char *cmd = Cmd_Argv(0);
	if (cmd[0] == '-') {
		return;
	}
	if (clc.demoPlaying || cls.state != CA_ACTIVE || cmd[0] == '+') {
		Com_Printf("Unknown command \"%s\"\n", cmd);
		return;
	}
	if (Cmd_Argc() > 1) {
		char line[MAX_STRING_CHARS];
		Com_sprintf(line, sizeof(line), "%s %s", cmd, Cmd_Args());
		CL_AddReliableCommand(line);
	} else {
		CL_AddReliableCommand(cmd);
	}
}

const char *CL_ConfigString(int index)
{
	if (index < 0 || index >= MAX_CONFIGSTRINGS) {
		Com_Error(ERR_DROP, "CL_ConfigString: bad index: %i", index);
	}
	return cl.gameState.stringData + cl.gameState.offsets[index];
}

//
// The frame
//

static void CL_CheckUserinfo(void)
{
	if (cls.state < CA_CHALLENGING || !(cvar_modifiedFlags & CVAR_USERINFO)) {
		return;
	}
	cvar_modifiedFlags &= ~CVAR_USERINFO;
	CL_AddReliableCommand(va("userinfo \"%s\"", Cvar_InfoString(CVAR_USERINFO)));
}

// Frames in a row a connection may stay silent past cl_timeout before it is
// given up; one long frame (a map load) is no reason to drop.
#define CL_TIMEOUT_FRAMES 5

void CL_CheckTimeout(void)
{
	const bool counting = !Cvar_VariableIntegerValue("paused") && cls.state > CA_CHALLENGING &&
	                      cls.state != CA_CINEMATIC &&
	                      (float)(cls.realTime - clc.lastPacketTime) > cl_timeout->value * 1000;
	if (!counting) {
		cl.timeoutCount = 0;
		return;
	}
	if (++cl.timeoutCount > CL_TIMEOUT_FRAMES) {
		Com_Error(ERR_DROP, "Server connection timed out.");
	}
}

void CL_Frame(int msec)
{
	if (!cl_running || !cl_running->integer) {
		return;
	}
	CL_StartHunkUsers();
	if (cl_avidemo->integer > 0) {
		if (cls.state == CA_ACTIVE) {
			Cbuf_ExecuteText(EXEC_NOW, "screenshot silent\n");
		}
		msec = 1000 / cl_avidemo->integer;
	}
	cls.frameTime = msec;
	cls.realTime += msec;
	if (Cvar_VariableIntegerValue("timegraph")) {
		SCR_DebugGraph(msec * 0.25f, 0);
	}
	CL_CheckUserinfo();
	CL_CheckTimeout();
	CL_SendCmd();
	CL_CheckForResend();
	CL_SetCGameTime();
	L_ProcessPendingEvents();
	SCR_UpdateScreen();
	S_Update();
}

//
// Ending a connection
//

// Connected to a server, local or not, as opposed to playing a demo or
// being at the menus.
bool CL_ConnectedToServer(void)
{
	return cls.state >= CA_CONNECTED && cls.state <= CA_ACTIVE && !clc.demoPlaying;
}

void CL_ClearState(void)
{
	// Nothing of the old connection's sound outlives it, music included.
	S_StopAllSounds(1);
	CL_ShutdownCGame();
	UI_ClearState();
	memset(&cl, 0, sizeof(cl));
}

void CL_Disconnect(void)
{
	if (!cl_running || !cl_running->integer) {
		return;
	}
	CL_CloseDemo();
	if (cls.state >= CA_CONNECTED) {
		// A full ring (the overflow that ended the connection) takes no
		// more; the server's time-out then ends the slot.
		if (clc.reliableSequence - clc.reliableAcknowledge < MAX_RELIABLE_COMMANDS) {
			CL_AddReliableCommand("disconnect");
		}
		CL_WritePacket();
		CL_WritePacket();
		CL_WritePacket();
	}
	CL_ClearState();
	memset(&clc, 0, sizeof(clc));
	cls.state = CA_DISCONNECTED;
	CL_RestoreSystemInfo();
	Cvar_Set("cheats", "1");
	UI_UpdateBackToGame();
}

static void CL_BackToMenus(void)
{
	// A dedicated server (or a client whose UI never started) has no menus
	// to go back to.
	if (!cls.uiInitialized) {
		return;
	}
	UI_ServerLoaded();
	if (com_developer && com_developer->integer) {
		UI_OpenConsole();
	} else {
		UI_PushMenuOrConsole("main");
	}
}

void CL_AbnormalDisconnect(void)
{
	CL_Disconnect();
	CL_BackToMenus();
}

void CL_ShowDisconnected(void)
{
	// A menu already up (the one the player acted from) stays.
	if (cls.uiInitialized && !UI_MenuActive()) {
		CL_BackToMenus();
	}
}

void CL_FlushMemory(void)
{
	S_StopAllSounds(1);
	CL_ShutdownCGame();
	UI_ClearState();
	cls.rendererRegistered = 0;
}

void CL_MapLoading(int fullLoad)
{
	if (!cl_running || !cl_running->integer) {
		return;
	}
	UI_ServerLoading();
	UI_ForceMenuOff(true);
	SCR_UpdateScreen();
	if (!fullLoad) {
		return;
	}
	if (cls.state >= CA_CONNECTED && !Q_stricmp(cls.serverName, "localhost")) {
		cls.state = CA_CONNECTED;
		cls.motdInfo[0] = 0;
		clc.serverMessage[0] = 0;
		memset(&cl.gameState, 0, sizeof(cl.gameState));
		clc.lastPacketSentTime = -9999;
		SCR_UpdateScreen();
	} else {
		Cvar_Set("nextmap", "");
		CL_Disconnect();
		Q_strncpyz(cls.serverName, "localhost", sizeof(cls.serverName));
		cls.state = CA_CHALLENGING;
		SCR_UpdateScreen();
		clc.connectTime = -3000;
		NET_StringToAdr(cls.serverName, &clc.serverAddress);
		CL_CheckForResend();
	}
	CL_FlushMemory();
}

//
// Start-up and shutdown
//

void CL_Init(void)
{
	Com_Printf("----- Client Initialization -----\n");
	CL_ClearState();
	cls.state = CA_DISCONNECTED;
	cls.keyOwners = KEYOWNER_UI;
	cls.realTime = 0;
	CL_InitInput();
	L_InitEvents();
	for (const clientCvar_t &c : cl_cvars) {
		cvar_t *var = Cvar_Get(c.name, c.value, c.flags);
		if (c.store) {
			*c.store = var;
		}
	}
	cl_running = Cvar_Get("cl_running", "0", CVAR_ROM);
	Cvar_Set("m_invert_pitch", m_pitch->value < 0 ? "1" : "0");
	for (const clientCommand_t &c : cl_commands) {
		Cmd_AddCommand(c.name, c.function);
	}
	CL_InitDemoCommands();
	CL_InitBrowser();
	CL_InitRef();
	SCR_Init();
	CL_StartHunkUsers();
	Cbuf_Execute(0);
	Cvar_Set("cl_running", "1");
	cl_initialized = true;
	CL_StartHunkUsers();
	Com_Printf("----- Client Initialization Complete -----\n");
}

void CL_Shutdown(void)
{
	// Atomic: a shutdown after a fault on another thread may meet one the
	// game started, and only one of them may run.
	static std::atomic<bool> recursive;

	if (!cl_initialized) {
		return;  // a dedicated server never started the client
	}
	Com_Printf("----- CL_Shutdown -----\n");
	if (recursive.exchange(true)) {
		printf("recursive shutdown\n");
		return;
	}
	CL_Disconnect();
	S_Shutdown(1);
	CL_ShutdownCGame();
	CL_ShutdownRef();
	CL_ShutdownUI();
	for (const char *name : cl_shutdownCommands) {
		Cmd_RemoveCommand(name);
	}
	Cvar_Set("cl_running", "0");
	Com_Printf("-----------------------\n");
	L_ShutdownEvents();
	ShutdownClasses();
	Z_FreeTags(TAG_CLIENT);
	cl_initialized = false;
	// The mark comes off only now: freeing the client's memory may meet a
	// block written past its end, whose fatal error shuts the client down
	// too. That shutdown must find this one running, or it would free the
	// same block again, raise again, and so on until the stack ran out.
	recursive = false;
}

//
// The loading screen
//

void CL_UpdateLoadingScreen(void)
{
	// The redraw itself may load (the module, its media): a request from
	// inside it would only draw the same screen again, one level deeper.
	static bool drawing;
	if (drawing || cls.state > CA_LOADING || UI_MenuActive()) {
		return;
	}
	drawing = true;
	struct Done {
		~Done() { drawing = false; }
	} done;
	SCR_UpdateScreen();
}

