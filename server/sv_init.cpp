// The server's two global records, its cvars, the configstring table and
// the per-slot userinfo accessors the game module uses.
#include "server/server.h"

#include <string.h>

#include "common/common.h"
#include "common/files.h"
#include "common/memory.h"
#include "server/sv_game.h"
#include "world/tiki_public.h"

serverStatic_t svs;
server_t sv;

cvar_t *sv_maxclients;
cvar_t *sv_privateClients;
cvar_t *sv_privatePassword;
cvar_t *sv_hostname;
cvar_t *sv_maxRate;
cvar_t *sv_floodProtect;
cvar_t *sv_serverid;
cvar_t *sv_pure;
cvar_t *sv_rconPassword;
cvar_t *sv_timeout;
cvar_t *sv_zombietime;
cvar_t *sv_allowDownload;
cvar_t *sv_master[5];
cvar_t *sv_reconnectlimit;
cvar_t *sv_padPackets;
cvar_t *sv_killserver;
cvar_t *sv_mapChecksum;
cvar_t *sv_gametype;
cvar_t *sv_mapname;
cvar_t *sv_nextmap;

void SV_RegisterCvars(void)
{
	Cvar_Get("dmflags", "0", CVAR_SERVERINFO);
	Cvar_Get("fraglimit", "20", CVAR_SERVERINFO);
	Cvar_Get("timelimit", "0", CVAR_SERVERINFO);
	sv_gametype = Cvar_Get("g_gametype", "0", CVAR_SERVERINFO | CVAR_LATCH);
	Cvar_Get("sv_keywords", "", CVAR_SERVERINFO);
	Cvar_Get("protocol", va("%i", PROTOCOL_VERSION), CVAR_SERVERINFO | CVAR_ROM);
	sv_mapname = Cvar_Get("mapname", "nomap", CVAR_SERVERINFO | CVAR_ROM);
	sv_privateClients = Cvar_Get("sv_privateClients", "0", CVAR_SERVERINFO);
	sv_hostname = Cvar_Get("sv_hostname", "noname", CVAR_SERVERINFO | CVAR_ARCHIVE);
	sv_maxclients = Cvar_Get("sv_maxclients", "1", CVAR_SERVERINFO | CVAR_LATCH);
	sv_maxRate = Cvar_Get("sv_maxRate", "0", CVAR_ARCHIVE | CVAR_SERVERINFO);
	sv_floodProtect = Cvar_Get("sv_floodProtect", "1", CVAR_ARCHIVE | CVAR_SERVERINFO);

	Cvar_Get("cheats", "1", CVAR_SYSTEMINFO | CVAR_ROM);
	sv_serverid = Cvar_Get("sv_serverid", "0", CVAR_SYSTEMINFO | CVAR_ROM);
	sv_pure = Cvar_Get("sv_pure", "0", CVAR_SYSTEMINFO);
	Cvar_Get("sv_paks", "", CVAR_SYSTEMINFO | CVAR_ROM);

	sv_rconPassword = Cvar_Get("rconPassword", "", CVAR_TEMP);
	sv_privatePassword = Cvar_Get("sv_privatePassword", "", CVAR_TEMP);
	Cvar_Get("sv_fps", "20", CVAR_TEMP);
	sv_timeout = Cvar_Get("sv_timeout", "120", CVAR_TEMP);
	sv_zombietime = Cvar_Get("sv_zombietime", "2", CVAR_TEMP);
	sv_nextmap = Cvar_Get("nextmap", "", CVAR_TEMP);

	sv_allowDownload = Cvar_Get("sv_allowdownload", "1", 0);
	// No master server is built in: an operator names one if wanted.
	sv_master[0] = Cvar_Get("sv_master1", "", 0);
	for (int i = 1; i < 5; i++) {
		sv_master[i] = Cvar_Get(va("sv_master%i", i + 1), "", CVAR_ARCHIVE);
	}
	sv_reconnectlimit = Cvar_Get("sv_reconnectlimit", "3", 0);
	sv_padPackets = Cvar_Get("sv_padPackets", "0", 0);
	sv_killserver = Cvar_Get("sv_killserver", "0", 0);
	sv_mapChecksum = Cvar_Get("sv_mapChecksum", "", CVAR_ROM);

	Q_strncpyz(svs.saveName, "current", sizeof(svs.saveName));
}

//
// Configstrings
//

// Characters the client's game state would need with `value` at `index`:
// every non-empty text with its terminator, after the empty string at 0.
static int SV_GameStateChars(int index, const char *value)
{
	int total = 1;
	for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
		const char *s = i == index ? value : sv.configstrings[i];
		if (s && *s) {
			total += (int)strlen(s) + 1;
		}
	}
	return total;
}

// 1 when the text is stored (or was already), 0 when it was refused.
static int SV_StoreConfigstring(int index, const char *value)
{
	if (index < 0 || index >= MAX_CONFIGSTRINGS) {
		Com_Error(ERR_DROP, "SV_SetConfigstring: bad index %i\n", index);
	}
	if (!value) {
		value = "";
	}
	if (sv.configstrings[index] && !strcmp(value, sv.configstrings[index])) {
		return 1;
	}
	if (*value && SV_GameStateChars(index, value) > MAX_GAMESTATE_CHARS) {
		Com_Printf("WARNING: configstring %i refused: the game state would pass %i characters\n", index,
		           MAX_GAMESTATE_CHARS);
		return 0;
	}
	if (sv.configstrings[index]) {
		Z_Free(sv.configstrings[index]);
	}
	sv.configstrings[index] = CopyString(value);

	if (sv.state == SS_GAME || sv.restarting) {
		SV_SendServerCommand(NULL, "cs %i \"%s\"\n", index, value);
	}
	return 1;
}

void SV_SetConfigstring(int index, const char *value)
{
	SV_StoreConfigstring(index, value);
}

const char *SV_GetConfigstring(int index)
{
	if (index < 0 || index >= MAX_CONFIGSTRINGS) {
		Com_Error(ERR_DROP, "SV_GetConfigstring: bad index %i\n", index);
	}
	return sv.configstrings[index] ? sv.configstrings[index] : "";
}

int SV_FindIndex(const char *name, int start, int max, int create)
{
	if (!name || !*name) {
		return 0;
	}
	if (start < 0 || start >= MAX_CONFIGSTRINGS) {
		Com_Error(ERR_DROP, "SV_FindIndex: bad start index %i\n", start);
	}
	if (max >= MAX_CONFIGSTRINGS || start + max > MAX_CONFIGSTRINGS) {
		Com_Error(ERR_DROP, "SV_FindIndex: bad max index %i\n", max);
	}

	int i;
	for (i = 1; i < max && sv.configstrings[start + i] && sv.configstrings[start + i][0]; i++) {
		if (!Q_stricmp(sv.configstrings[start + i], name)) {
			return i;
		}
	}
	if (!create) {
		return 0;
	}
	if (i == max) {
		Com_Error(ERR_DROP, "SV_FindIndex: overflow");
	}
	// A name the game state has no room for gets no index.
	return SV_StoreConfigstring(start + i, name) ? i : 0;
}

int SV_ModelIndex(const char *name)
{
	return SV_FindIndex(name, CSTR_MODELS, MAX_MODELS, 1);
}

int SV_SoundIndex(const char *name)
{
	return SV_FindIndex(name, CSTR_SOUNDS, MAX_SOUNDS, 1);
}

int SV_ImageIndex(const char *name)
{
	return SV_FindIndex(name, CSTR_IMAGES, MAX_IMAGES, 1);
}

int SV_ItemIndex(const char *name)
{
	return SV_FindIndex(name, CSTR_ITEMS, MAX_ITEMS, 1);
}

void SV_SetLightStyle(int style, const char *value)
{
	SV_SetConfigstring(CSTR_LIGHTSTYLES + style, value);
}

//
// Userinfo of a slot, for the game module
//

void SV_SetUserinfo(int clientNum, const char *userinfo)
{
	if (!svs.clients || clientNum < 0 || clientNum >= sv_maxclients->integer) {
		Com_Error(ERR_DROP, "SV_SetUserinfo: bad index %i\n", clientNum);
	}
	if (!userinfo) {
		userinfo = "";
	}
	client_t *cl = &svs.clients[clientNum];
	Q_strncpyz(cl->userinfo, userinfo, sizeof(cl->userinfo));
	SV_CleanName(Info_ValueForKey(cl->userinfo, "name"), cl->name, sizeof(cl->name));
}

void SV_GetUserinfo(int clientNum, char *buffer, int size)
{
	if (size < 1) {
		Com_Error(ERR_DROP, "SV_GetUserinfo: bufferSize == %i", size);
	}
	if (!svs.clients || clientNum < 0 || clientNum >= sv_maxclients->integer) {
		Com_Error(ERR_DROP, "SV_GetUserinfo: bad index %i\n", clientNum);
	}
	Q_strncpyz(buffer, svs.clients[clientNum].userinfo, size);
}

//
// Map names
//

qboolean SV_ValidMapName(const char *name)
{
	if (!name || !name[0] || strlen(name) >= MAX_QPATH) {
		return qfalse;
	}
	if (name[0] == '/' || strstr(name, "..") || strstr(name, "//")) {
		return qfalse;
	}
	for (int i = 0; name[i]; i++) {
		const unsigned char c = (unsigned char)name[i];
		if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
			continue;
		}
		if (c == '_' || c == '-' || c == '.' || c == '/' || c == '$') {
			continue;
		}
		if (c == '*' && i == 0) {
			continue;  // "gamemap *name": a fresh start of the game
		}
		return qfalse;
	}
	return qtrue;
}

//
// Client slots and the snapshot entity ring
//

// The map whose collision model and module state are loaded.
static char sv_lastLoadedMap[MAX_QPATH];

// The ring is sized from the slot count and every frame indexes it modulo
// that size, so it is made anew whenever the count changes. Frames of the
// old ring are out of date from here on.
static void SV_AllocSnapshotEntities(void)
{
	if (svs.snapshotEntities) {
		Z_Free(svs.snapshotEntities);
	}
	svs.snapshotEntities =
	    (entityState_t *)Z_Malloc((int)sizeof(entityState_t) * svs.numSnapshotEntities);
	svs.nextSnapshotEntities += svs.numSnapshotEntities;
}

static void SV_BoundMaxClients(int minimum)
{
	Cvar_Get("sv_maxclients", "8", 0);  // takes a latched value
	if (sv_maxclients->integer < minimum) {
		Cvar_Set("sv_maxclients", va("%i", minimum));
	} else if (sv_maxclients->integer > MAX_CLIENTS) {
		Cvar_Set("sv_maxclients", va("%i", MAX_CLIENTS));
	}
	sv_maxclients->modified = qfalse;
}

static int SV_CountConnectedSlots(int count)
{
	int n = 0;
	for (int i = 0; i < count; i++) {
		if (svs.clients[i].state >= CS_CONNECTED) {
			n++;
		}
	}
	return n;
}

static void SV_Startup(void)
{
	if (svs.initialized) {
		Com_Error(ERR_FATAL, "SV_Startup: svs.initialized");
	}
	SV_BoundMaxClients(1);
	svs.clients = (client_t *)Z_Malloc((int)sizeof(client_t) * sv_maxclients->integer);
	svs.numSnapshotEntities = sv_maxclients->integer * PACKET_BACKUP * 64;
	svs.initialized = 1;
	sv_lastLoadedMap[0] = 0;
	Cvar_Set("sv_running", "1");
}

static void SV_ChangeMaxClients(void)
{
	const int oldMax = sv_maxclients->integer;
	SV_BoundMaxClients(SV_CountConnectedSlots(oldMax));
	const int newMax = sv_maxclients->integer;
	if (newMax == oldMax) {
		return;
	}

	// A connected slot numbered at or above the new maximum has no place
	// in the new array: it is dropped (which sends its disconnection at
	// once).
	for (int i = newMax; i < oldMax; i++) {
		client_t *cl = &svs.clients[i];
		if (cl->state >= CS_CONNECTED) {
			SV_DropClient(cl, "was dropped: the server has fewer slots now");
		}
	}

	client_t *clients = (client_t *)Z_Malloc((int)sizeof(client_t) * newMax);
	for (int i = 0; i < oldMax && i < newMax; i++) {
		if (svs.clients[i].state >= CS_CONNECTED) {
			clients[i] = svs.clients[i];
		}
	}
	Z_Free(svs.clients);
	svs.clients = clients;

	svs.numSnapshotEntities = newMax * (com_dedicated && com_dedicated->integer ? PACKET_BACKUP * 64 : 256);
	SV_AllocSnapshotEntities();
}

//
// Map spawn
//

static void SV_CreateBaseline(void)
{
	for (int e = 1; e < sv.num_entities; e++) {
		svEntity_t *svent = &sv.svEntities[e];
		svent->baseline.number = -1;
		gentity_t *ent = SV_GentityNum(e);
		if (!ent->inuse || !ent->linked) {
			continue;
		}
		ent->s.number = e;
		svent->baseline = ent->s;
	}
}

static void SV_ClearConfigstrings(void)
{
	for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
		if (sv.configstrings[i]) {
			Z_Free(sv.configstrings[i]);
			sv.configstrings[i] = NULL;
		}
	}
}

// Clears `sv` for a new level. The module was loaded just before and may
// have located its records already; they stay valid.
static void SV_ClearServerRecord(void)
{
	gentity_t *gentities = sv.gentities;
	const int gentitySize = sv.gentitySize, numEntities = sv.num_entities;
	gclient_t *gameClients = sv.gameClients;
	const int gameClientSize = sv.gameClientSize;

	SV_ClearConfigstrings();
	memset(&sv, 0, sizeof(sv));
	sv.gentities = gentities;
	sv.gentitySize = gentitySize;
	sv.num_entities = numEntities;
	sv.gameClients = gameClients;
	sv.gameClientSize = gameClientSize;

	for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
		sv.configstrings[i] = CopyString("");
	}
}

// Offers every carried-over slot to the module again. After a full spawn
// the accepted ones wait for a new game state; after a spawn that kept the
// level those that hold its game state enter the world at once with their
// last command.
static void SV_ReconnectClients(bool fullSpawn)
{
	for (int i = 0; i < sv_maxclients->integer; i++) {
		client_t *cl = &svs.clients[i];
		if (cl->state < CS_CONNECTED) {
			continue;
		}
		if (fullSpawn && cl->netchan.remoteAddress.type == NA_BOT && Cvar_VariableIntegerValue("g_gametype") == 2) {
			SV_DropClient(cl, "");
			continue;
		}
		const char *denied = ge->ClientConnect(i, qfalse);
		SV_CheckGameError();
		if (denied) {
			char reason[MAX_STRING_CHARS];
			Q_strncpyz(reason, denied, sizeof(reason));
			SV_DropClient(cl, reason);
			continue;
		}
		// A bot needs no game state. Any other slot that has not named the
		// level kept may not have that level's game state (lost on the way,
		// or an older one still loading): in the world, it would be sent
		// snapshots of a level its client does not hold. Nor may one whose
		// client did not see the restart before this one (its link was
		// down through both): the restart marker of the snapshots would be
		// back where its client last saw it, and the clock gone back.
		const bool holdsLevel = (cl->gamestateHeld && cl->namedServerId == sv.restartedServerId) ||
		                        cl->netchan.remoteAddress.type == NA_BOT;
		if (fullSpawn || !holdsLevel) {
			// The old level's game state was acknowledged already, or never
			// came; the new one goes out with the next packet, whatever it
			// acknowledges.
			cl->state = CS_CONNECTED;
			cl->gamestateMessageNum = -1;
			cl->gamestateHeld = qfalse;
			cl->waitingSince = svs.time;
		} else {
			// The client turns its view angles back to zero when it sees
			// the restart; the module sets the view (a loaded game's, say)
			// against the angles of this command, so they must be the
			// client's next ones, not its last. Its time is the restarted
			// clock's, which a load or restart has set back: at the last
			// command's time the movement code would take every command
			// up to that time for one already run, and the player would
			// neither move nor turn until the clock caught up.
			usercmd_t cmd = cl->lastUsercmd;
			cmd.angles[0] = cmd.angles[1] = cmd.angles[2] = 0;
			cmd.serverTime = svs.time;
			SV_ClientEnterWorld(cl, &cmd);
		}
	}
}

void SV_SpawnServer(const char *spawnName, int loadGame, int restart)
{
	// The name goes into command text ("map %s", "vstr nextmap") and file
	// names, whoever asked for it.
	if (!SV_ValidMapName(spawnName)) {
		Com_Printf("SV_SpawnServer: refused a map name with unsafe characters\n");
		return;
	}
	// "restart" passes svs.spawnName itself, which is written below.
	char server[MAX_QPATH];
	Q_strncpyz(server, spawnName, sizeof(server));

	if (Cvar_VariableIntegerValue("paused")) {
		Cvar_Set("paused", "0");
	}

	Q_strncpyz(svs.spawnName, server, sizeof(svs.spawnName));
	Cvar_Set("nextmap", va("map %s", server));
	Q_strncpyz(svs.mapName, server, sizeof(svs.mapName));
	char *dollar = strchr(svs.mapName, '$');
	if (dollar) {
		*dollar = 0;
	}

	bool full = !(ge && !Q_stricmp(svs.mapName, sv_lastLoadedMap) && (restart || loadGame));

	Com_Printf("------ Server Initialization ------\n");
	Com_Printf("Server: %s\n", server);

	if (!svs.initialized) {
		SV_Startup();
		full = true;
		restart = 0;
	} else if (sv_maxclients->modified) {
		SV_ChangeMaxClients();
	}

	Q_strncpyz(sv_lastLoadedMap, svs.mapName, sizeof(sv_lastLoadedMap));
	CL_MapLoading(full);

	if (full) {
		SV_ShutdownGameProgs();
		Hunk_Clear();
		SV_InitGameProgs();
		SV_AllocSnapshotEntities();
		SV_ClearServerRecord();
	}
	if (ge) {
		ge->Cleanup();
	} else {
		SV_InitGameProgs();
	}

	if (full) {
		SV_ClearGameInterface();
		int checksum = 0;
		CM_LoadMap(va("maps/%s.bsp", svs.mapName), 0, &checksum);
		Cvar_Set("sv_mapChecksum", va("%i", checksum));
		Cvar_Set("mapname", server);
		sv.serverId = com_frameTime;
		sv.restartedServerId = com_frameTime;
	} else {
		sv.restartedServerId = sv.serverId;
		sv.serverId = com_frameTime;
	}

	Cvar_Set("sv_serverid", va("%i", sv.serverId));
	svs.snapFlagServerBit ^= SNAPFLAG_SERVERBIT;
	CM_ResetAreaPortals();

	if (!loadGame) {
		SV_SetConfigstring(8, "none");
	}

	SV_ClearWorld();
	TIKI_FreeLevelData();

	sv.state = SS_LOADING;
	if (restart) {
		sv.restarting = 1;
	}

	bool loaded = false;
	if (loadGame) {
		if (!full) {
			sv.restarting = 1;
		}
		loaded = SV_ArchiveLevelFile(1) != 0;
		if (!loaded) {
			sv.restarting = 0;
		}
	}

	if (!loaded) {
		svs.time = 0;
		ge->SpawnEntities(Cvar_VariableString("mapname"), CM_EntityString(), 0);
		SV_CheckGameError();
		ge->ReadPersistant(Com_GetArchiveFileName(svs.saveName, "spv"));
		if (sv_gametype) {
			sv_gametype->modified = qfalse;
		}
		for (int i = 0; i < 3; i++) {
			ge->RunFrame(svs.time, 100);
			SV_CheckGameError();
			svs.time += 100;
		}
	}

	if (full) {
		SV_CreateBaseline();
		SV_ReconnectClients(true);

		Cvar_Set("sv_paks", sv_pure->integer ? FS_PureServerString() : "");
		SV_PublishInfoStrings(true);

		sv.state = SS_GAME;
		SV_Heartbeat_f();
		Hunk_SetMark();
	} else {
		sv.restarting = 0;
		sv.state = SS_GAME;
		// The new id goes out now, not with the next frame: a packet read
		// before it would draw a game state naming the id just replaced,
		// which the slot's client would name, and wait for a world that
		// never comes. The slots in the world are told it as well.
		SV_PublishInfoStrings(false);
		SV_ReconnectClients(false);
	}

	Q_strncpyz(svs.saveName, "current", sizeof(svs.saveName));
	Com_Printf("-----------------------------------\n");
}

void SV_PublishInfoStrings(bool always)
{
	if (always || (cvar_modifiedFlags & CVAR_SYSTEMINFO)) {
		char systemInfo[MAX_INFO_STRING];
		Q_strncpyz(systemInfo, Cvar_InfoString(CVAR_SYSTEMINFO), sizeof(systemInfo));
		cvar_modifiedFlags &= ~CVAR_SYSTEMINFO;
		SV_SetConfigstring(CSTR_SYSTEMINFO, systemInfo);
	}
	if (always || (cvar_modifiedFlags & CVAR_SERVERINFO)) {
		SV_SetConfigstring(CSTR_SERVERINFO, Cvar_InfoString(CVAR_SERVERINFO));
		cvar_modifiedFlags &= ~CVAR_SERVERINFO;
	}
}

//
// Shutdown
//

void SV_FinalMessage(const char *message)
{
	for (int i = 0; i < sv_maxclients->integer; i++) {
		client_t *cl = &svs.clients[i];
		// A player still joining is told as well: it runs the commands
		// itself while its game is not yet running them.
		if (cl->state >= CS_CONNECTED) {
			SV_SendServerCommand(cl, "print \"%s\"", message);
			SV_SendServerCommand(cl, "disconnect");
		}
	}
	// Twice, so a lost datagram does not leave a client waiting.
	for (int pass = 0; pass < 2; pass++) {
		for (int i = 0; i < sv_maxclients->integer; i++) {
			client_t *cl = &svs.clients[i];
			if (cl->state >= CS_CONNECTED) {
				cl->nextSnapshotTime = -1;
				SV_SendClientWords(cl);
			}
		}
	}
}

void SV_ShutdownServer(const char *finalmsg)
{
	if (svs.clients && !com_errorEntered) {
		SV_FinalMessage(finalmsg);
	}
	SV_MasterShutdown();
	SV_ShutdownGameProgs();

	SV_ClearConfigstrings();
	memset(&sv, 0, sizeof(sv));

	if (svs.clients) {
		Z_Free(svs.clients);
	}
	if (svs.snapshotEntities) {
		Z_Free(svs.snapshotEntities);
	}
	memset(&svs, 0, sizeof(svs));
	// The working save stays the one in use when the next map starts.
	Q_strncpyz(svs.saveName, "current", sizeof(svs.saveName));
	sv_lastLoadedMap[0] = 0;
}
