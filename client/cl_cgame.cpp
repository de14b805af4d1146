// The client-game module host: loading and unloading the module with the
// level, the import table it gets, the snapshots, user commands and server
// commands it asks for, and the game clock kept in step with the server.
#include "client/cl_ui.h"
#include "client/client.h"
#include "client/cg_public.h"
#include "client/cl_ref.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdlib.h>
#include <string.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "server/server.h"
#include "sound/snd_public.h"
#include "unix/unix_modules.h"
#include "unix/unix_shared.h"
#include "world/alias.h"
#include "world/cm_public.h"

static_assert(sizeof(cgGameState_t) == sizeof(gameState_t), "the module reads the client's game state");
static_assert(offsetof(cgGameState_t, dataCount) == offsetof(gameState_t, dataCount), "game state layout");

const cgameExport_t *cge;

//
// Services behind the import table
//

static void *CL_CG_Malloc(int size)
{
	return Z_TagMalloc(size, TAG_CGAME);
}

static void CL_CG_Free(void *block)
{
	Z_Free(block);
}

// Registered without a handler: the command reaches cge.ConsoleCommand.
static void CL_AddCgameCommand(const char *name)
{
	Cmd_AddCommand(name, nullptr);
}

static void CL_CM_LoadMap(const char *name)
{
	int checksum;
	CM_LoadMap(name, 1, &checksum);
	if (re.SetWorldVisData) {
		re.SetWorldVisData(CM_VisibilityPointer());
	}
}

static void CL_GetGameState(cgGameState_t *gs)
{
	memcpy(gs, &cl.gameState, sizeof(*gs));
}

static void CL_GetGlconfig(glconfig_t *config)
{
	*config = cls.glconfig;
}

static void CL_GetCurrentSnapshotNumber(int *snapshotNumber, int *serverTime)
{
	*snapshotNumber = cl.snap.messageNum;
	*serverTime = cl.snap.serverTime;
}

static int CL_GetCurrentCmdNumber(void)
{
	return cl.cmdNumber;
}

int CL_GetUserCmd(int cmdNumber, usercmd_t *ucmd)
{
	if (cmdNumber > cl.cmdNumber) {
		Com_Error(ERR_DROP, "CL_GetUserCmd: %i >= %i", cmdNumber, cl.cmdNumber);
	}
	if (cmdNumber <= cl.cmdNumber - CMD_BACKUP) {
		return 0;  // overwritten
	}
	*ucmd = cl.cmds[cmdNumber & CMD_MASK];
	return 1;
}

int CL_GetParseEntityState(int index, entityState_t *state)
{
	if (index >= cl.parseEntitiesNum) {
		Com_Error(ERR_DROP, "CL_GetParseEntityState: %i >= %i", index, cl.parseEntitiesNum);
	}
	if (index <= cl.parseEntitiesNum - MAX_PARSE_ENTITIES) {
		return 0;
	}
	*state = cl.parseEntities[index & (MAX_PARSE_ENTITIES - 1)];
	return 1;
}

// The module's media take long to load: it asks for the loading screen in
// between.
static void CL_CG_UpdateLoadingScreen(void)
{
	CL_UpdateLoadingScreen();
}

extern "C" Q_EXPORT void CL_CgameError(const char *text)
{
	Com_Error(ERR_DROP, "%s", text);
}

// The renderer's registration for the level, started by the module.
void CL_BeginRegistration(void)
{
	if (!cls.rendererRegistered && re.BeginRegistration) {
		cls.rendererRegistered = 1;
		re.BeginRegistration(&cls.glconfig);
	}
}

//
// Snapshots
//

// Every entity follows the one it is attached to. A parent table over the
// entity numbers: -1 not seen, -2 placed, else waiting for that parent.
static void CL_OrderSnapshotEntities(const clSnap_t &clSnap, int count, snapshot_t *snap)
{
	static int state[MAX_GENTITIES];
	for (int &s : state) {
		s = -1;
	}
	const auto entity = [&](int i) -> const entityState_t & {
		return cl.parseEntities[(clSnap.parseEntitiesNum + i) & (MAX_PARSE_ENTITIES - 1)];
	};
	// The parent travels in 16 bits: a number the table cannot hold counts
	// as no parent.
	const auto parentOf = [](const entityState_t &e) {
		return e.parent >= 0 && e.parent < ENTITYNUM_NONE ? e.parent : ENTITYNUM_NONE;
	};
	const auto place = [&](const entityState_t &e) {
		snap->entities[snap->numEntities++] = e;
		state[e.number & (MAX_GENTITIES - 1)] = -2;
	};

	snap->numEntities = 0;
	for (int i = 0; i < count; i++) {
		const entityState_t &e = entity(i);
		const int parent = parentOf(e);
		if (parent == ENTITYNUM_NONE || state[parent] == -2) {
			place(e);
		} else {
			state[e.number & (MAX_GENTITIES - 1)] = parent;
		}
	}
	for (int pass = 0; pass < 8 && snap->numEntities < count; pass++) {
		for (int i = 0; i < count; i++) {
			const entityState_t &e = entity(i);
			const int waiting = state[e.number & (MAX_GENTITIES - 1)];
			if (waiting >= 0 && state[waiting] == -2) {
				place(e);
			}
		}
	}
	if (snap->numEntities == count) {
		return;
	}
	Com_DPrintf("CL_GetSnapshot: Not all children could find their parents.\n");
	for (int i = 0; i < count; i++) {
		const entityState_t &e = entity(i);
		const int waiting = state[e.number & (MAX_GENTITIES - 1)];
		if (waiting < 0) {
			continue;
		}
		const int model = e.modelindex >= 0 && e.modelindex < MAX_MODELS ? e.modelindex : 0;
		Com_DPrintf("CL_GetSnapshot: entity %d with parent %d and model '%s' at %.2f %.2f %.2f, could not find "
		            "parent.\n",
		            e.number, waiting, CL_ConfigString(CSTR_MODELS + model), e.origin[0], e.origin[1], e.origin[2]);
	}
}

int CL_GetSnapshot(int snapshotNumber, snapshot_t *snap)
{
	if (snapshotNumber > cl.snap.messageNum) {
		Com_Error(ERR_DROP, "CL_GetSnapshot: snapshotNumber > cl.snap.messageNum");
	}
	if ((int64_t)cl.snap.messageNum - snapshotNumber >= PACKET_BACKUP) {
		return 0;
	}
	const clSnap_t &clSnap = cl.snapshots[snapshotNumber & PACKET_MASK];
	if (!clSnap.valid || (clSnap.snapFlags & SNAPFLAG_SERVERCOUNT) != (cl.snap.snapFlags & SNAPFLAG_SERVERCOUNT)) {
		return 0;
	}
	// The entities are intact while the ring has not come round to the
	// first of them: with full snapshots it holds only the newest few,
	// and what a passed one carried (its sounds) is lost with it.
	if (cl.parseEntitiesNum - clSnap.parseEntitiesNum > MAX_PARSE_ENTITIES) {
		Com_DPrintf("CL_GetSnapshot: the entities of snapshot %i were overwritten\n", snapshotNumber);
		return 0;
	}
	snap->snapFlags = clSnap.snapFlags;
	snap->serverCommandSequence = clSnap.serverCommandNum;
	snap->ping = clSnap.ping;
	snap->serverTime = clSnap.serverTime;
	memcpy(snap->areamask, clSnap.areamask, sizeof(snap->areamask));
	snap->ps = clSnap.ps;
	snap->numSounds = clSnap.numSounds;
	memcpy(snap->sounds, clSnap.sounds, sizeof(snap->sounds));

	int count = clSnap.numEntities;
	if (count > CG_MAX_ENTITIES_IN_SNAPSHOT) {
		Com_DPrintf("CL_GetSnapshot: truncated %i entities to %i\n", count, CG_MAX_ENTITIES_IN_SNAPSHOT);
		count = CG_MAX_ENTITIES_IN_SNAPSHOT;
	}
	CL_OrderSnapshotEntities(clSnap, count, snap);
	return 1;
}

//
// Server commands
//

// Rebuilds the game state with one configstring replaced.
static void CL_ConfigstringModified(void)
{
	const int index = atoi(Cmd_Argv(1));
	if (index < 0 || index >= MAX_CONFIGSTRINGS) {
		Com_Error(ERR_DROP, "configstring > MAX_CONFIGSTRINGS");
	}
	const char *text = Cmd_Argv(2);
	if (!strcmp(text, cl.gameState.stringData + cl.gameState.offsets[index])) {
		return;
	}
	static gameState_t old;
	old = cl.gameState;
	memset(&cl.gameState, 0, sizeof(cl.gameState));
	cl.gameState.dataCount = 1;
	for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
		const char *dup = i == index ? text : old.stringData + old.offsets[i];
		if (!dup[0]) {
			continue;
		}
		const int length = (int)strlen(dup);
		if (cl.gameState.dataCount + length + 1 > MAX_GAMESTATE_CHARS) {
			Com_Error(ERR_DROP, "MAX_GAMESTATE_CHARS exceeded");
		}
		cl.gameState.offsets[i] = cl.gameState.dataCount;
		memcpy(cl.gameState.stringData + cl.gameState.dataCount, dup, (size_t)length + 1);
		cl.gameState.dataCount += length + 1;
	}
	if (index == CSTR_SYSTEMINFO) {
		CL_SystemInfoChanged();
	}
}

// A server that drops a player for a full ring sends its last words, why
// and its disconnect, past the commands the player never acknowledged: the
// client game finds the next command it would run cycled out, and the
// connection ends as the server said.
static void CL_DisconnectPastTheRing(void)
{
	const int64_t latest = clc.serverCommandSequence;
	for (int64_t i = std::max<int64_t>(latest - MAX_RELIABLE_COMMANDS + 1, 1); i <= latest; i++) {
		if (!strcmp(clc.serverCommands[i & (MAX_RELIABLE_COMMANDS - 1)], "disconnect")) {
			CL_ServerDisconnected(INT64_MIN, (int)i);
		}
	}
}

int CL_GetServerCommand(int serverCommandNumber)
{
	if (serverCommandNumber <= (int64_t)clc.serverCommandSequence - MAX_RELIABLE_COMMANDS) {
		CL_DisconnectPastTheRing();
		Com_Error(ERR_DROP, "CL_GetServerCommand: a reliable command was cycled out");
	}
	if (serverCommandNumber > clc.serverCommandSequence) {
		Com_Error(ERR_DROP, "CL_GetServerCommand: requested a command not received");
	}
	const char *s = clc.serverCommands[serverCommandNumber & (MAX_RELIABLE_COMMANDS - 1)];
	if (Cvar_VariableIntegerValue("developer") == 2) {
		Com_Printf("serverCommand: %i : %s\n", serverCommandNumber, s);
	}
	Cmd_TokenizeString(s);
	const char *cmd = Cmd_Argv(0);
	if (!strcmp(cmd, "disconnect")) {
		Com_Error(ERR_DISCONNECT, "Server disconnected\n");
	}
	if (!strcmp(cmd, "cs")) {
		CL_ConfigstringModified();
		Cmd_TokenizeString(s);
		return 1;
	}
	if (!strcmp(cmd, "fadesound")) {
		// The server counts the fade in seconds, the sound system in
		// milliseconds. A fade of a negative or no number of seconds would
		// never end and set the volume to no number on every frame.
		const double msec = atof(Cmd_Argv(1)) * 1000.0;
		if (!std::isfinite(msec) || msec < 0 || msec > FLT_MAX) {
			Com_Printf("fadesound %s refused\n", Cmd_Argv(1));
			return 0;
		}
		S_FadeSound((float)msec);
		return 0;
	}
	if (!strcmp(cmd, "updatemenus")) {
		UI_UpdateMenus();
		return 0;
	}
	if (!strcmp(cmd, "restart")) {
		memset(cl.cmds, 0, sizeof(cl.cmds));
		return 1;
	}
	if (!strcmp(cmd, "clientLevelShot")) {
		if (!com_sv_running || !com_sv_running->integer) {
			return 0;
		}
		Cbuf_AddText("wait ; wait ; wait ; wait ; screenshot levelshot\n");
		return 1;
	}
	return 1;
}

//
// Loading and unloading the module
//

// Fills the table the module copies during Init; it lives only that long.
static void CL_InitCGameDLL(cgameImport_t *cgi, const cgameExport_t **exports)
{
	*exports = (const cgameExport_t *)Sys_GetCGameAPI();
	if (!*exports) {
		Com_Error(ERR_FATAL, "CL_InitCGameImport failed");
	}
	memset(cgi, 0, sizeof(*cgi));
	cgi->Printf = Com_Printf;
	cgi->DPrintf = Com_DPrintf;
	cgi->DebugPrintf = Com_DebugPrintf;
	cgi->Malloc = CL_CG_Malloc;
	cgi->Free = CL_CG_Free;
	cgi->Error = Com_Error;
	cgi->Milliseconds = Com_Milliseconds;
	cgi->Cvar_Get = Cvar_Get;
	cgi->Cvar_Set = Cvar_Set;
	cgi->Cmd_Argc = Cmd_Argc;
	cgi->Cmd_Argv = Cmd_Argv;
	cgi->Cmd_Args = Cmd_Args;
	cgi->AddCgameCommand = CL_AddCgameCommand;
	cgi->FS_ReadFileEx = FS_ReadFileEx;
	cgi->FS_FreeFile = FS_FreeFile;
	cgi->FS_WriteFile = FS_WriteFile;
	cgi->FS_WriteTextFile = FS_WriteTextFile;
	cgi->Cbuf_AddText = Cbuf_AddText;
	cgi->UpdateLoadingScreen = CL_CG_UpdateLoadingScreen;
	cgi->AddReliableCommand = CL_AddReliableCommand;
	cgi->CM_LoadMap = CL_CM_LoadMap;
	cgi->CM_InlineModel = CM_InlineModel;
	cgi->CM_NumInlineModels = CM_NumInlineModels;
	cgi->CM_PointContents = CM_PointContents;
	cgi->CM_TransformedPointContents = CM_TransformedPointContents;
	cgi->CM_BoxTrace = CM_BoxTrace;
	cgi->CM_TransformedBoxTrace = CM_TransformedBoxTrace;
	cgi->CM_TempBoxModel = CM_TempBoxModel;
	cgi->CM_MarkFragments = CM_MarkFragments;
	cgi->S_StartSound = S_StartSound;
	cgi->S_StartLocalSound = S_StartLocalSound;
	cgi->S_StopSound = S_StopSound;
	cgi->S_ClearLoopingSounds = S_ClearLoopingSounds;
	cgi->S_AddLoopingSound = S_AddLoopingSound;
	cgi->S_Respatialize = S_Respatialize;
	cgi->S_BeginRegistration = S_BeginRegistration;
	cgi->S_RegisterSound = S_RegisterSound;
	cgi->S_EndRegistration = S_EndRegistration;
	cgi->S_UpdateEntity = S_UpdateEntity;
	cgi->S_SetReverb = S_SetReverb;
	cgi->S_SetGlobalAmbientVolumeLevel = S_SetGlobalAmbientVolumeLevel;
	cgi->MUSIC_NewSoundtrack = MUSIC_NewSoundtrack;
	cgi->MUSIC_UpdateMood = MUSIC_UpdateMood;
	cgi->MUSIC_UpdateVolume = MUSIC_UpdateVolume;
	cgi->GetLipLength = get_lip_length;
	cgi->GetLipAmplitudes = get_lip_amplitudes;
	cgi->GetCameraOffset = get_camera_offset;
	cgi->BeginRegistration = CL_BeginRegistration;
	cgi->EndRegistration = re.EndRegistration;
	cgi->ClearScene = re.ClearScene;
	cgi->RenderScene = re.RenderScene;
	cgi->LoadWorldMap = re.LoadWorldMap;
	cgi->RegisterModel = re.RegisterModel;
	cgi->RegisterSkin = re.RegisterSkin;
	cgi->RegisterShader = re.RegisterShader;
	cgi->RegisterShaderNoMip = re.RegisterShaderNoMip;
	cgi->AddRefEntityToScene = re.AddRefEntityToScene;
	cgi->AddRefSpriteToScene = re.AddRefSpriteToScene;
	cgi->AddLightToScene = re.AddLightToScene;
	cgi->AddPolyToScene = re.AddPolyToScene;
	cgi->SetColor = re.SetColor;
	cgi->StretchPic = re.StretchPic;
	cgi->GetRenderEntity = re.GetRenderEntity;
	cgi->ModelBounds = re.ModelBounds;
	cgi->ModelRadius = re.ModelRadius;
	cgi->NoiseGet4f = re.NoiseGet4f;
	cgi->DebugLine = re.DebugLine;
	cgi->SwipeBegin = re.SwipeBegin;
	cgi->SwipePoint = re.SwipePoint;
	cgi->SwipeEnd = re.SwipeEnd;
	cgi->GetShaderWidth = re.GetShaderWidth;
	cgi->GetShaderHeight = re.GetShaderHeight;
	cgi->DrawBox = re.DrawBox;
	cgi->GetGameState = CL_GetGameState;
	cgi->GetSnapshot = CL_GetSnapshot;
	cgi->GetCurrentSnapshotNumber = CL_GetCurrentSnapshotNumber;
	cgi->GetGlconfig = CL_GetGlconfig;
	cgi->GetParseEntityState = CL_GetParseEntityState;
	cgi->GetCurrentCmdNumber = CL_GetCurrentCmdNumber;
	cgi->GetUserCmd = CL_GetUserCmd;
	cgi->GetServerCommand = CL_GetServerCommand;
	cgi->Alias_Add = Alias_Add;
	cgi->Alias_FindRandom = Alias_FindRandom;
	cgi->Alias_Dump = Alias_Dump;
	cgi->Alias_Clear = Alias_Clear;
	cgi->TIKI_GetHandle = re.TIKI_GetHandle;
	cgi->TIKI_NumAnims = TIKI_NumAnims;
	cgi->TIKI_NumSurfaces = TIKI_NumSurfaces;
	cgi->TIKI_NumTags = TIKI_NumTags;
	cgi->TIKI_InitCommands_Client = TIKI_InitCommands_Client;
	cgi->TIKI_CalculateBounds = TIKI_CalculateBounds;
	cgi->TIKI_FlushAll = re.TIKI_FlushAll;
	cgi->TIKI_NameForNum = TIKI_NameForNum;
	cgi->TIKI_Anim_NameForNum = TIKI_Anim_NameForNum;
	cgi->TIKI_Anim_NumForName = TIKI_Anim_NumForName;
	cgi->TIKI_Anim_Random = TIKI_Anim_Random;
	cgi->TIKI_Anim_NumFrames = TIKI_Anim_NumFrames;
	cgi->TIKI_Anim_Time = TIKI_Anim_Time;
	cgi->TIKI_Anim_Delta = TIKI_Anim_Delta;
	cgi->TIKI_Anim_Flags = TIKI_Anim_Flags;
	cgi->TIKI_Anim_CrossblendTime = TIKI_Anim_CrossblendTime;
	cgi->TIKI_Anim_HasClientCommands = TIKI_Anim_HasClientCommands;
	cgi->TIKI_Frame_Commands_Client = TIKI_Frame_Commands_Client;
	cgi->TIKI_Frame_Delta = TIKI_Frame_Delta;
	cgi->TIKI_Frame_Time = TIKI_Frame_Time;
	cgi->TIKI_Frame_Bounds = TIKI_Frame_Bounds;
	cgi->TIKI_Frame_Radius = TIKI_Frame_Radius;
	cgi->TIKI_Surface_NameToNum = TIKI_Surface_NameToNum;
	cgi->TIKI_Surface_NumToName = TIKI_Surface_NumToName;
	cgi->TIKI_Surface_Flags = TIKI_Surface_Flags;
	cgi->TIKI_Surface_NumSkins = TIKI_Surface_NumSkins;
	cgi->TIKI_Tag_NameToNum = TIKI_Tag_NameToNum;
	cgi->TIKI_Tag_NumToName = TIKI_Tag_NumToName;
	cgi->TIKI_Tag_Orientation = TIKI_Tag_Orientation;
	cgi->TIKI_Tag_NamedOrientation = TIKI_Tag_NamedOrientation;
	cgi->TIKI_Tag_LerpOrientation = TIKI_Tag_LerpOrientation;
	cgi->TIKI_Alias_Add = TIKI_Alias_Add;
	cgi->TIKI_Alias_FindRandom = TIKI_Alias_FindRandom;
	cgi->TIKI_Alias_Dump = TIKI_Alias_Dump;
	cgi->TIKI_Alias_Clear = TIKI_Alias_Clear;
	cgi->TIKI_Alias_FindDialog = TIKI_Alias_FindDialog;
	cls.cgameLoaded = 1;
}

void CL_ShutdownCGame(void)
{
	cls.cgameLoaded = 0;
	const cgameExport_t *exports = cge;
	cge = nullptr;
	if (exports) {
		exports->Shutdown();
	}
	Sys_UnloadCGame();
	Z_FreeTags(TAG_CGAME);
}

void CL_InitCGame(void)
{
	const int start = Com_Milliseconds();
	const char *mapname = Info_ValueForKey(CL_ConfigString(CSTR_SERVERINFO), "mapname");
	Com_sprintf(cl.mapName, sizeof(cl.mapName), "maps/%s.bsp", mapname);
	S_BeginRegistration();
	CL_ShutdownCGame();

	cgameImport_t cgi;
	const cgameExport_t *exports;
	CL_InitCGameDLL(&cgi, &exports);
	cge = exports;
	cls.state = CA_LOADING;
	cge->Init(&cgi, clc.serverMessageSequence, clc.serverCommandSequence);
	cls.state = CA_PRIMED;
	Com_Printf("CL_InitCGame: %5.2f seconds\n", (Com_Milliseconds() - start) * 0.001);
}

int CL_GameCommand(void)
{
	return cge ? cge->ConsoleCommand() : 0;
}

//
// The game clock
//

static int cl_lastSnapFlags;  // kept across levels

// A demo's clock starts at the frame after the one that showed its first
// snapshot. That frame can be long (the engine's start, the renderer's
// first drawing of the level), and its length is no time the recording
// moved on: counted, it would skip the demo's first seconds unseen.
static bool cl_demoClockWaits;

// Server times come from the server or a demo: sums and differences with
// the client's clock are taken in 64 bits. A distance between the clocks
// that leaves the range of a time is the server's fault.
static int CL_ClockTime(int64_t time)
{
	if (time < INT_MIN || time > INT_MAX) {
		Com_Error(ERR_DROP, "CL_SetCGameTime: server time out of range");
	}
	return (int)time;
}

// The game time runs on to the last time there is and stays there: a level
// whose snapshots reach it ends as any other.
static int CL_GameTime(int64_t time)
{
	return (int)std::clamp(time, (int64_t)INT_MIN, (int64_t)INT_MAX);
}

// Runs "activeAction" once, when a game has become active.
static void CL_RunActiveAction(void)
{
	const char *action = Cvar_VariableString("activeAction");
	if (action[0]) {
		Cbuf_AddText(action);
		Cbuf_AddText("\n");
		Cvar_Set("activeAction", "");
	}
}

// A load or restart of the level in play: the client stays active, so the
// loaded game becomes active here and not at a first snapshot. The server
// set the restored view against angles of zero, and the client's angles
// start from zero too. The commands made until now carry the angles of
// before: replayed by the prediction, or run by the server from a packet
// that repeats them, they would turn the restored view, and where the sum
// passes the pitch limit the movement code would rewrite the restored
// view's base. They go, as on a "restart" command.
static void CL_ServerRestarted(void)
{
	S_StopAllSounds(0);
	UI_ServerLoaded();
	UI_ClearState();
	memset(cl.viewAngles, 0, sizeof(cl.viewAngles));
	memset(cl.cmds, 0, sizeof(cl.cmds));
	CL_RunActiveAction();
}

static void CL_FirstSnapshot(void)
{
	if (cl.snap.snapFlags & SNAPFLAG_NOT_ACTIVE) {
		return;
	}
	cls.state = CA_ACTIVE;
	UI_ServerLoaded();
	cl.oldServerTime = clc.timeDemoBaseTime = cl.snap.serverTime;
	cl.serverTimeDelta = CL_ClockTime((int64_t)cl.snap.serverTime - cls.realTime);
	cl_demoClockWaits = clc.demoPlaying != 0;
	CL_RunActiveAction();
	UI_ActivateView3D();
}

void CL_AdjustTimeDelta(void)
{
	cl.newSnapshots = 0;
	if (clc.demoPlaying) {
		return;
	}
	const int newDelta = CL_ClockTime((int64_t)cl.snap.serverTime - cls.realTime);
	const int64_t deltaDelta = std::llabs((int64_t)newDelta - cl.serverTimeDelta);
	const bool show = Cvar_VariableIntegerValue("cl_showTimeDelta") != 0;
	if (deltaDelta > 500) {
		cl.serverTimeDelta = newDelta;
		cl.oldServerTime = cl.serverTime = cl.snap.serverTime;
		if (show) {
			Com_Printf("<RESET> ");
		}
	} else if (deltaDelta > 100) {
		cl.serverTimeDelta = (int)(((int64_t)cl.serverTimeDelta + newDelta) >> 1);
		if (show) {
			Com_Printf("<FAST> ");
		}
	} else if (cl.extrapolatedSnapshot) {
		cl.extrapolatedSnapshot = 0;
		cl.serverTimeDelta = CL_ClockTime((int64_t)cl.serverTimeDelta - 2);
	} else {
		cl.serverTimeDelta = CL_ClockTime((int64_t)cl.serverTimeDelta + 1);
	}
	if (show) {
		Com_Printf("%i ", cl.serverTimeDelta);
	}
}

void CL_SetCGameTime(void)
{
	if (cls.state == CA_PRIMED) {
		if (clc.demoPlaying) {
			// The first snapshot must not arrive in the frame of the game
			// state.
			if (!clc.firstDemoFrameSkipped) {
				clc.firstDemoFrameSkipped = 1;
				return;
			}
			CL_ReadDemoMessage();
		}
		if (cl.newSnapshots) {
			cl.newSnapshots = 0;
			CL_FirstSnapshot();
		}
		if (cls.state != CA_ACTIVE) {
			return;
		}
	} else if (cls.state != CA_ACTIVE) {
		return;
	} else if (cl_demoClockWaits) {
		// Runs on from the time the first frame presented.
		cl_demoClockWaits = false;
		cl.serverTimeDelta = CL_ClockTime((int64_t)cl.oldServerTime - cls.realTime);
	}
	if (!cl.snap.valid) {
		Com_Error(ERR_DROP, "CL_SetCGameTime: !cl.snap.valid");
	}
	if (com_sv_running && com_sv_running->integer && Cvar_VariableIntegerValue("paused")) {
		return;
	}
	if ((cl.snap.snapFlags ^ cl_lastSnapFlags) & SNAPFLAG_SERVERCOUNT) {
		CL_ServerRestarted();
	} else if (cl.snap.serverTime < cl.oldFrameServerTime) {
		Com_Error(ERR_DROP, "cl.snap.serverTime < cl.oldFrameServerTime");
	}
	cl_lastSnapFlags = cl.snap.snapFlags;
	cl.oldFrameServerTime = cl.snap.serverTime;

	if (!clc.demoPlaying || !Cvar_VariableIntegerValue("cl_freezeDemo")) {
		const int64_t clock = (int64_t)cls.realTime + cl.serverTimeDelta;
		cl.serverTime = CL_GameTime(clock - Cvar_VariableIntegerValue("cl_timeNudge"));
		if (cl.serverTime < cl.oldServerTime) {
			cl.serverTime = cl.oldServerTime;
		}
		cl.oldServerTime = cl.serverTime;
		if (clock >= (int64_t)cl.snap.serverTime - 5) {
			cl.extrapolatedSnapshot = 1;
		}
	}
	if (cl.newSnapshots) {
		CL_AdjustTimeDelta();
	}
	if (!clc.demoPlaying) {
		return;
	}
	if (Cvar_VariableIntegerValue("timedemo")) {
		// Every frame shows the same slice of game time, however long it
		// took to draw.
		if (!clc.timeDemoStart) {
			clc.timeDemoStart = Sys_Milliseconds();
		}
		clc.timeDemoFrames++;
		cl.serverTime = CL_GameTime(clc.timeDemoBaseTime + (int64_t)clc.timeDemoFrames * 50);
	}
	while (cl.serverTime >= cl.snap.serverTime) {
		CL_ReadDemoMessage();
		if (cls.state != CA_ACTIVE) {
			return;
		}
	}
}
