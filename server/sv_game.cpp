// The game module as the server sees it: loading and unloading, the import
// table, the module's error report and the small services that exist only
// for the module (prints to one client, far plane, sky portal, the exported
// helpers).
#include "server/sv_game.h"

#include <climits>
#include <cstdarg>
#include <cstring>

#include "common/checksum.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "common/q_math.h"
#include "unix/unix_modules.h"
#include "sound/snd_public.h"
#include "unix/unix_shared.h"

gameExport_t *ge;
static gameImport_t gi;

struct debugline_s *DebugLines;
int numDebugLines;

/*
==============================================================================
The module's error report
==============================================================================
*/

void SV_CheckGameError(void)
{
	if (!ge || !ge->errorMessage) {
		return;
	}
	const char *text = ge->errorMessage;
	ge->errorMessage = nullptr;
	Com_Error(ERR_DROP, "%s", text);
}

/*
==============================================================================
Records of the module
==============================================================================
*/

gentity_t *SV_GentityNum(int num)
{
	return (gentity_t *)((byte *)sv.gentities + (ptrdiff_t)sv.gentitySize * num);
}

gclient_t *SV_GameClientNum(int num)
{
	return (gclient_t *)((byte *)sv.gameClients + (ptrdiff_t)sv.gameClientSize * num);
}

int SV_NumForGentity(const gentity_t *ent)
{
	if (!sv.gentities || sv.gentitySize <= 0) {
		return -1;
	}
	return (int)(((const byte *)ent - (const byte *)sv.gentities) / sv.gentitySize);
}

svEntity_t *SV_SvEntityForGentity(const gentity_t *gEnt)
{
	if (!gEnt || gEnt->s.number < 0 || gEnt->s.number >= MAX_GENTITIES) {
		Com_Error(ERR_DROP, "SV_SvEntityForGentity: bad gEnt");
	}
	return &sv.svEntities[gEnt->s.number];
}

gentity_t *SV_GEntityForSvEntity(const svEntity_t *svEnt)
{
	return SV_GentityNum((int)(svEnt - sv.svEntities));
}

// The module's arrays are trusted only as far as the server can check
// them: every scan of entities runs over the server's own 1024 records.
void SV_LocateGameData(gentity_t *gEnts, int numGEntities, int entitySize, gclient_t *clients, int clientSize)
{
	if (numGEntities < 0 || numGEntities > MAX_GENTITIES) {
		Com_Error(ERR_DROP, "SV_LocateGameData: bad numGEntities %i", numGEntities);
	}
	if (numGEntities > 0 && (!gEnts || entitySize < (int)sizeof(gentity_t))) {
		Com_Error(ERR_DROP, "SV_LocateGameData: bad entity size %i", entitySize);
	}
	if (clients && clientSize < (int)sizeof(gclient_t)) {
		Com_Error(ERR_DROP, "SV_LocateGameData: bad client size %i", clientSize);
	}
	sv.gentities = gEnts;
	sv.gentitySize = entitySize;
	sv.num_entities = numGEntities;
	sv.gameClients = clients;
	sv.gameClientSize = clientSize;
}

/*
==============================================================================
Loading and unloading
==============================================================================
*/

// Every pointer the server holds into the module's memory dies with it.
static void SV_ForgetGameData(void)
{
	sv.gentities = nullptr;
	sv.gentitySize = 0;
	sv.num_entities = 0;
	sv.gameClients = nullptr;
	sv.gameClientSize = 0;
	DebugLines = nullptr;
	numDebugLines = 0;
	if (svs.clients && sv_maxclients) {
		for (int i = 0; i < sv_maxclients->integer; i++) {
			svs.clients[i].gentity = nullptr;
		}
	}
}

void SV_ShutdownGameProgs(void)
{
	if (!ge) {
		return;
	}
	ge->Shutdown();

	char text[MAX_GAME_ERROR_CHARS];
	const bool failed = ge->errorMessage != nullptr;
	if (failed) {
		Q_strncpyz(text, ge->errorMessage, sizeof(text));
	}

	Sys_UnloadGame();
	// The table lay in the module just unloaded. Freeing the game's memory
	// may meet a block written past its end, whose fatal error shuts the
	// server down again: that shutdown must find no module to call.
	ge = nullptr;
	Z_FreeTags(TAG_GAME);
	SV_ForgetGameData();

	if (failed) {
		// A drop error raised while another error is being handled would
		// end the program as a recursive error; the module's text is only
		// worth reporting, so it is printed instead.
		if (com_errorEntered) {
			Com_Printf("%s\n", text);
			return;
		}
		Com_Error(ERR_DROP, "%s", text);
	}
}

static void SV_InitGameImports(gameImport_t *import);

const gameImport_t *SV_GameImports(void)
{
	return &gi;
}

void SV_InitGameProgs(void)
{
	SV_ShutdownGameProgs();

	SV_InitGameImports(&gi);
	ge = (gameExport_t *)Sys_GetGameAPI(&gi);
	if (!ge) {
		// A module whose entry point answered nothing stays loaded and
		// would make every later load fail.
		Sys_UnloadGame();
		Com_Error(ERR_DROP, "failed to load game DLL");
	}
	if (ge->apiversion != GAME_API_VERSION) {
		// A table of another version cannot be called, not even to shut
		// the module down.
		const int version = ge->apiversion;
		ge = nullptr;
		Sys_UnloadGame();
		Com_Error(ERR_DROP, "game is version %i, not %i", version, GAME_API_VERSION);
	}

	ge->Init(svs.time, Com_Milliseconds());
	SV_CheckGameError();

	if (svs.clients && sv_maxclients) {
		for (int i = 0; i < sv_maxclients->integer; i++) {
			svs.clients[i].gentity = nullptr;
		}
	}
}

/*
==============================================================================
Import-table services
==============================================================================
*/

static void *PF_Malloc(int size)
{
	return Z_TagMalloc(size, TAG_GAME);
}

static void PF_Cvar_Set(const char *name, const char *value)
{
	Cvar_Set(name, value);
}

static void PF_AddGameCommand(const char *name)
{
	// A command without a handler reaches ge.ConsoleCommand when typed.
	Cmd_AddCommand(name, nullptr);
}

static float PF_GetLipLength(const char *soundName)
{
	return get_lip_length(soundName);
}

static const byte *PF_GetLipAmplitudes(const char *soundName, int *count)
{
	return get_lip_amplitudes(soundName, count);
}

static const char *PF_FS_PrepFileWrite(const char *name)
{
	return FS_PrepFileWrite(name);
}

static void PF_FS_Seek(fileHandle_t f, int offset, int origin)
{
	FS_Seek(f, offset, origin);
}

// The client slot a module value names, or NULL when it names none.
static client_t *SV_GameClientSlot(int clientNum)
{
	if (!svs.clients || !sv_maxclients || clientNum < 0 || clientNum >= sv_maxclients->integer) {
		return nullptr;
	}
	return &svs.clients[clientNum];
}

void SV_GameSendServerCommand(int clientNum, const char *fmt, ...)
{
	char text[MAX_STRING_CHARS];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);

	if (clientNum == -1) {
		SV_SendServerCommand(nullptr, "%s", text);
		return;
	}
	client_t *cl = SV_GameClientSlot(clientNum);
	if (cl) {
		SV_SendServerCommand(cl, "%s", text);
	}
}

void SV_SetBrushModel(gentity_t *ent, const char *name)
{
	if (!name) {
		Com_Error(ERR_DROP, "SV_SetBrushModel: NULL");
	}
	if (name[0] != '*') {
		Com_Error(ERR_DROP, "SV_SetBrushModel: %s isn't a brush model", name);
	}
	ent->s.modelindex = atoi(name + 1);
	const clipHandle_t h = CM_InlineModel(ent->s.modelindex);
	CM_ModelBounds(h, ent->mins, ent->maxs);
	ent->bmodel = 1;
	if (!ent->contents) {
		ent->contents = -1;
	}
	SV_LinkEntity(ent);
}

static int SV_PointCluster(const vec3_t p, int *area)
{
	const int leafnum = CM_PointLeafnum(p);
	*area = CM_LeafArea(leafnum);
	return CM_LeafCluster(leafnum);
}

// Whether the cluster of p2 is in the potentially visible set of p1's.
static int SV_ClusterOfPointVisible(const vec3_t p1, const vec3_t p2, int *area1, int *area2)
{
	const int cluster1 = SV_PointCluster(p1, area1);
	const int cluster2 = SV_PointCluster(p2, area2);
	const byte *mask = CM_ClusterPVS(cluster1);
	if (!mask) {
		return 1;
	}
	// A point inside solid lies in no cluster and sees nothing.
	if (cluster2 < 0 || cluster2 >= CM_NumClusters()) {
		return 0;
	}
	return (mask[cluster2 >> 3] & (1 << (cluster2 & 7))) != 0;
}

int SV_inPVS(const vec3_t p1, const vec3_t p2)
{
	int area1, area2;
	if (!SV_ClusterOfPointVisible(p1, p2, &area1, &area2)) {
		return 0;
	}
	return CM_AreasConnected(area1, area2) ? 1 : 0;
}

int SV_inPVSIgnorePortals(const vec3_t p1, const vec3_t p2)
{
	int area1, area2;
	return SV_ClusterOfPointVisible(p1, p2, &area1, &area2);
}

void SV_AdjustAreaPortalState(gentity_t *ent, qboolean open)
{
	const svEntity_t *svEnt = SV_SvEntityForGentity(ent);
	if (svEnt->areanum2 == -1) {
		return;
	}
	CM_AdjustAreaPortalState(svEnt->areanum, svEnt->areanum2, open);
}

// The slot's print text for its next snapshot; a later print replaces it.
static void SV_SetClientPrint(gentity_t *ent, const char *text, const char *overflowMessage)
{
	if (!ent) {
		return;
	}
	client_t *cl = SV_GameClientSlot(ent->s.number);
	if (!cl) {
		return;
	}
	if (strlen(text) > sizeof(cl->centerprint)) {
		Com_DPrintf("%s", overflowMessage);
	}
	Q_strncpyz(cl->centerprint, text, sizeof(cl->centerprint));
	cl->locprint = 0;
}

void PF_centerprintf(gentity_t *ent, const char *fmt, ...)
{
	char text[MAX_STRING_CHARS];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	SV_SetClientPrint(ent, text, "Centerprint text exceeds buffer size\n");
}

void PF_locationprintf(gentity_t *ent, int x, int y, const char *fmt, ...)
{
	char text[MAX_STRING_CHARS];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	SV_SetClientPrint(ent, text, "Locationprint text exceeds buffer size\n");
	client_t *cl = ent ? SV_GameClientSlot(ent->s.number) : nullptr;
	if (cl) {
		cl->locprint = 1;
		cl->locprintX = x;
		cl->locprintY = y;
	}
}

void SV_SetFarPlane(int distance)
{
	if (!distance) {
		sv.farPlane = 0;
		return;
	}
	// The square of a large distance does not fit; the farthest plane
	// that can be stored culls nothing a smaller one would keep.
	const long long d = (long long)distance + 32;
	const long long squared = d * d;
	sv.farPlane = squared > INT_MAX ? INT_MAX : (int)squared;
}

void SV_SetSkyPortal(qboolean on)
{
	sv.skyPortal = on;
}

/*
==============================================================================
Services exported by name
==============================================================================
*/

void SV_GameError(const char *text)
{
	Com_Error(ERR_DROP, "%s", text);
}

void SV_GamePrint(const char *text)
{
	Com_Printf("%s", text);
}

void SV_GameDropClient(int clientNum, const char *reason)
{
	client_t *cl = SV_GameClientSlot(clientNum);
	if (cl) {
		SV_DropClient(cl, reason);
	}
}

int SV_EntityContact(const vec3_t mins, const vec3_t maxs, const gentity_t *gEnt)
{
	trace_t trace;
	const clipHandle_t ch = SV_ClipHandleForEntity(gEnt);
	CM_TransformedBoxTrace(&trace, vec3_origin, vec3_origin, mins, maxs, ch, -1, gEnt->currentOrigin,
	                       gEnt->currentAngles, 0);
	return trace.startsolid;
}

void SV_GetServerinfo(char *buffer, int bufferSize)
{
	if (bufferSize < 1) {
		Com_Error(ERR_DROP, "SV_GetServerinfo: bufferSize == %i", bufferSize);
	}
	const char *info = sv.configstrings[CSTR_SERVERINFO];
	Q_strncpyz(buffer, info ? info : "", bufferSize);
}

void SV_GetUsercmd(int clientNum, usercmd_t *cmd)
{
	const client_t *cl = SV_GameClientSlot(clientNum);
	if (!cl) {
		Com_Error(ERR_DROP, "SV_GetUsercmd: bad clientNum:%i", clientNum);
	}
	*cmd = cl->lastUsercmd;
}

/*
==============================================================================
The import table
==============================================================================
*/

static void SV_InitGameImports(gameImport_t *import)
{
	memset(import, 0, sizeof(*import));
	import->Printf = Com_Printf;
	import->DPrintf = Com_DPrintf;
	import->DebugPrintf = Com_DebugPrintf;
	import->Error = Com_Error;
	import->Milliseconds = Sys_Milliseconds;
	import->Malloc = PF_Malloc;
	import->Free = Z_Free;
	import->Cvar_Get = Cvar_Get;
	import->Cvar_Set = PF_Cvar_Set;
	import->Cmd_Argc = Cmd_Argc;
	import->Cmd_Argv = Cmd_Argv;
	import->Cmd_Args = Cmd_Args;
	import->AddGameCommand = PF_AddGameCommand;
	import->FS_ReadFileEx = FS_ReadFileEx;
	import->FS_FreeFile = FS_FreeFile;
	import->FS_WriteFile = FS_WriteFile;
	import->FS_FOpenFileWrite = FS_FOpenFileWrite;
	import->FS_FOpenFileAppend = FS_FOpenFileAppend;
	import->FS_PrepFileWrite = PF_FS_PrepFileWrite;
	import->FS_Write = FS_Write;
	import->FS_Read = FS_Read;
	import->FS_FCloseFile = FS_FCloseFile;
	import->FS_FTell = FS_FTell;
	import->FS_Seek = PF_FS_Seek;
	import->FS_ForceFlush = FS_ForceFlush;
	import->GetArchiveFileName = Com_GetArchiveFileName;
	import->Cbuf_AddText = Cbuf_AddText;
	import->DebugGraph = SCR_DebugGraph;
	import->GameSendServerCommand = SV_GameSendServerCommand;
	import->SetConfigstring = SV_SetConfigstring;
	import->GetConfigstring = SV_GetConfigstring;
	import->SetUserinfo = SV_SetUserinfo;
	import->GetUserinfo = SV_GetUserinfo;
	import->SetBrushModel = SV_SetBrushModel;
	import->Trace = SV_Trace;
	import->PointContents = SV_PointContents;
	import->CM_PointBrushNum = CM_PointBrushNum;
	import->inPVS = SV_inPVS;
	import->inPVSIgnorePortals = SV_inPVSIgnorePortals;
	import->AdjustAreaPortalState = SV_AdjustAreaPortalState;
	import->CM_AreasConnected = CM_AreasConnected;
	import->LinkEntity = SV_LinkEntity;
	import->UnlinkEntity = SV_UnlinkEntity;
	import->AreaEntities = SV_AreaEntities;
	import->ClipToEntity = SV_ClipToEntity;
	import->ImageIndex = SV_ImageIndex;
	import->ItemIndex = SV_ItemIndex;
	import->SoundIndex = SV_SoundIndex;
	import->SetLightStyle = SV_SetLightStyle;
	import->FS_Gamedir = FS_Gamedir;
	SV_InitGameTikiImports(import);
	import->centerprintf = PF_centerprintf;
	import->locationprintf = PF_locationprintf;
	import->Sound = SV_Sound;
	import->StopSound = SV_StopSound;
	import->GetLipLength = PF_GetLipLength;
	import->GetLipAmplitudes = PF_GetLipAmplitudes;
	import->CRC_Block = CRC_Block;
	import->DebugLines = &DebugLines;
	import->numDebugLines = &numDebugLines;
	import->LocateGameData = SV_LocateGameData;
	import->SetFarPlane = SV_SetFarPlane;
	import->SetSkyPortal = SV_SetSkyPortal;
}
