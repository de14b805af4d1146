// The console commands with which an operator starts and changes maps,
// restarts, kicks players, looks at the server and shuts it down.
#include "server/sv_ccmds.h"

#include <string.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/files.h"
#include "server/sv_main.h"
#include "server/sv_savegame.h"

// Each operator command is a handler without parameters that reads its words through Cmd_Argc and
// Cmd_Argv, and SV_AddOperatorCommands binds the handlers to console words. Handlers that need a
// live server leave early through SV_RequireRunning, and the player commands then turn argument 1
// into a slot with SV_ClientForArgument. Map commands check the name first, settle the "current"
// save next and call SV_SpawnServer last. The state they work on is the shared `svs` and `sv`; the
// file keeps only a registration flag of its own.
static bool SV_Running(void)
{
	return com_sv_running && com_sv_running->integer;
}

static bool SV_RequireRunning(void)
{
	if (!SV_Running()) {
		Com_Printf("Server is not running.\n");
		return false;
	}
	return true;
}

client_t *SV_ClientForArgument(void)
{
	if (!SV_Running() || !svs.clients) {
		return nullptr;
	}
	if (Cmd_Argc() < 2) {
		Com_Printf("No player specified.\n");
		return nullptr;
	}
	const char *s = Cmd_Argv(1);

	// A leading digit always means a slot number, so a player whose name starts with a digit can
	// be picked only by slot. Zombie slots are accepted too; just CS_FREE is refused.
	if (s[0] >= '0' && s[0] <= '9') {
		const int idnum = atoi(s);
		if (idnum < 0 || idnum >= sv_maxclients->integer) {
			Com_Printf("Bad client slot: %i\n", idnum);
			return nullptr;
		}
		client_t *cl = &svs.clients[idnum];
		if (cl->state == CS_FREE) {
			Com_Printf("Client %i is not active\n", idnum);
			return nullptr;
		}
		return cl;
	}

	// The lowest matching slot wins when names repeat. Each name is tried as stored, then as a
	// copy run through Q_CleanStr, which edits in place and must not touch the slot's own name.
	for (int i = 0; i < sv_maxclients->integer; i++) {
		client_t *cl = &svs.clients[i];
		if (cl->state == CS_FREE) {
			continue;
		}
		if (!Q_stricmp(cl->name, s)) {
			return cl;
		}
		char cleanName[MAX_NAME_LENGTH];
		Q_strncpyz(cleanName, cl->name, sizeof(cleanName));
		Q_CleanStr(cleanName);
		if (!Q_stricmp(cleanName, s)) {
			return cl;
		}
	}
	Com_Printf("User %s is not on the server\n", s);
	return nullptr;
}

/*
==============================================================================

Maps

==============================================================================
*/

void SV_Map_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("USAGE: map <map>\n");
		return;
	}

	char map[MAX_QPATH];
	const char *mapdir = Cvar_VariableString("mapdir");
	// With developer set and mapdir "test", "map e1" becomes "test/e1"; the joined name is what
	// gets validated.
	if (Cvar_VariableIntegerValue("developer") && mapdir[0]) {
		Com_sprintf(map, sizeof(map), "%s/%s", mapdir, Cmd_Argv(1));
	} else {
		Q_strncpyz(map, Cmd_Argv(1), sizeof(map));
	}
	Com_BackslashToSlash(map);
	// The name becomes part of "nextmap", which runs as command text, and of
	// file names: only plain names get that far.
	if (!SV_ValidMapName(map)) {
		Com_Printf("Bad map name %s\n", map);
		return;
	}

	// Only the part before '$' names the file: "e1$north" is looked up as maps/e1.bsp, while `map`
	// keeps the whole text for SV_SpawnServer.
	char base[MAX_QPATH];
	Q_strncpyz(base, map, sizeof(base));
	if (char *spawn = strchr(base, '$')) {
		*spawn = 0;
	}
	const char *expanded = va("maps/%s.bsp", base);
	// A null buffer asks only whether the file exists, so nothing is loaded that would have to be
	// freed.
	if (FS_ReadFile(expanded, nullptr) == -1) {
		Com_Printf("Can't find map %s\n", expanded);
		return;
	}

	// SV_GetChallenge answers nobody while g_gametype is 2, so a map started here falls back to 0.
	cvar_t *gametype = Cvar_Get("g_gametype", "0", CVAR_SERVERINFO | CVAR_LATCH);
	if (gametype->integer == 2) {
		Cvar_Set("g_gametype", "0");
	}
	if (!Cvar_VariableIntegerValue("developer")) {
		// "map" and "devmap" share this handler, and the command word alone decides about cheats.
		// With developer set, the cvar stays as it was.
		Cvar_Set("cheats", !strcmp(Cmd_Argv(0), "devmap") ? "1" : "0");
	}

	// The wipe waits until every check has passed, so a mistyped map name costs no saved progress.
	Com_WipeSavegame("current");
	SV_SpawnServer(map, 0, 0);
}

void SV_GameMap_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("USAGE: gamemap <map>\n");
		return;
	}
	char map[MAX_QPATH];
	Q_strncpyz(map, Cmd_Argv(1), sizeof(map));
	Com_DPrintf("SV_GameMap(%s)\n", map);
	if (!SV_ValidMapName(map)) {
		Com_Printf("Bad map name %s\n", map);
		return;
	}

	Q_strncpyz(svs.saveName, "current", sizeof(svs.saveName));
	// A leading '*' discards the "current" save. Any other name first archives the persistent data
	// of the level being left, which must happen before the spawn replaces that level.
	if (map[0] == '*') {
		Com_WipeSavegame("current");
	} else if (sv.state == SS_GAME) {
		SV_ArchivePersistantFile(0);
	}
	SV_SpawnServer(map, 0, 0);

	// The text is only queued, so it runs after this handler has returned.
	if (!com_dedicated->integer) {
		Cbuf_AddText("wait 1500; pause ; autosavegame ; pause\n");
	}
}

void SV_MapRestart_f(void)
{
	if (sv.serverId == com_frameTime) {
		return;  // spawned in this very frame
	}
	if (!SV_RequireRunning()) {
		return;
	}
	// The copy keeps the name intact even if the spawn rewrites svs.spawnName while still reading
	// its argument.
	char spawnName[MAX_QPATH];
	Q_strncpyz(spawnName, svs.spawnName, sizeof(spawnName));
	SV_SpawnServer(spawnName, 0, 1);
}

void SV_KillServer_f(void)
{
	SV_Shutdown("killserver");
}

/*
==============================================================================

Players

==============================================================================
*/

void SV_Kick_f(void)
{
	if (!SV_RequireRunning()) {
		return;
	}
	if (Cmd_Argc() != 2) {
		Com_Printf("Usage: kick <user>\n");
		return;
	}
	client_t *cl = SV_ClientForArgument();
	if (!cl) {
		return;
	}
	if (cl->netchan.remoteAddress.type == NA_LOOPBACK) {
		Com_Printf("Can not kick host player\n");
		return;
	}
	// The reason follows the player's name in the broadcast, as in "Bob was kicked". The slot
	// becomes a zombie rather than free, so `cl` may still be written to below.
	SV_DropClient(cl, "was kicked");
	cl->lastPacketTime = svs.time;  // its zombie time starts now
}

// Appends `text` and then blanks up to `width` characters.
static void SV_AppendPadded(char *line, size_t size, const char *text, size_t width)
{
	// Padding never truncates: "Bob" at width 16 gets 13 blanks, while a 20-character name gets
	// none and pushes the later columns right.
	Q_strcat(line, (int)size, text);
	for (size_t l = strlen(text); l < width; l++) {
		Q_strcat(line, (int)size, " ");
	}
}

void SV_Status_f(void)
{
	if (!SV_RequireRunning() || !svs.clients) {
		return;
	}
	Com_Printf("map: %s\n", Cvar_VariableString("mapname"));
	Com_Printf("num score ping name            lastmsg address               qport rate\n");
	Com_Printf("--- ----- ---- --------------- ------- --------------------- ----- -----\n");
	for (int i = 0; i < sv_maxclients->integer; i++) {
		const client_t *cl = &svs.clients[i];
		if (cl->state == CS_FREE) {
			continue;
		}
		char line[256];
		Com_sprintf(line, sizeof(line), "%3i ", i);
		if (cl->state == CS_CONNECTED) {
			Q_strcat(line, sizeof(line), "CNCT ");
		} else if (cl->state == CS_ZOMBIE) {
			Q_strcat(line, sizeof(line), "ZMBI ");
		} else {
			// The cap keeps the ping within its four columns.
			Q_strcat(line, sizeof(line), va("%4i ", cl->ping < 9999 ? cl->ping : 9999));
		}
		SV_AppendPadded(line, sizeof(line), cl->name, 16);
		// SV_DirectConnect sets lastPacketTime 800 ahead of svs.time, so a slot that has just
		// connected can show a negative value.
		Q_strcat(line, sizeof(line), va("%7i ", svs.time - cl->lastPacketTime));
		SV_AppendPadded(line, sizeof(line), NET_AdrToString(cl->netchan.remoteAddress), 22);
		Q_strcat(line, sizeof(line), va("%5i", cl->netchan.qport));
		Q_strcat(line, sizeof(line), va(" %5i", cl->rate));
		Com_Printf("%s\n", line);
	}
	Com_Printf("\n");
}

void SV_DumpUser_f(void)
{
	if (!SV_RequireRunning()) {
		return;
	}
	if (Cmd_Argc() != 2) {
		Com_Printf("Usage: info <userid>\n");
		return;
	}
	client_t *cl = SV_ClientForArgument();
	if (!cl) {
		return;
	}
	Com_Printf("userinfo\n");
	Com_Printf("--------\n");
	// The private-slot password travels in userinfo; it is never shown.
	char shown[MAX_INFO_STRING];
	SV_HidePasswords(cl->userinfo, shown, sizeof(shown));
	Info_Print(shown);
}

void SV_Say_f(void)
{
	if (!SV_RequireRunning()) {
		return;
	}
	if (Cmd_Argc() < 2) {
		return;
	}
	char text[MAX_STRING_CHARS];
	Q_strncpyz(text, "console: ", sizeof(text));
	const char *p = Cmd_Args();
	// The text is edited below, so it is copied out of the command buffer first.
	char args[MAX_STRING_CHARS];
	Q_strncpyz(args, p, sizeof(args));
	char *said = args;
	if (*said == '"') {
		said++;
		const size_t length = strlen(said);
		// For "hello" in quotes, the opening quote is skipped and the last character cut. A lone
		// quote leaves length 0, where length - 1 would wrap around and write outside the text.
		if (length > 0) {
			said[length - 1] = 0;
		}
	}
	Q_strcat(text, sizeof(text), said);
	SV_SendServerCommand(nullptr, "chat \"%s\n\"", text);
}

/*
==============================================================================

Information

==============================================================================
*/

void SV_Heartbeat_f(void)
{
	// Nothing is sent here; the due time just moves far into the past. SV_DirectConnect and
	// SV_DropClient call this too, when the first player joins, the slots fill up or the last
	// player leaves.
	svs.nextHeartbeatTime = -9999999;
}

void SV_Serverinfo_f(void)
{
	Com_Printf("Server info settings:\n");
	Info_Print(Cvar_InfoString(CVAR_SERVERINFO));
}

void SV_Systeminfo_f(void)
{
	Com_Printf("System info settings:\n");
	Info_Print(Cvar_InfoString(CVAR_SYSTEMINFO));
}

/*
==============================================================================

Registration

==============================================================================
*/

void SV_AddOperatorCommands(void)
{
	// The flag is never cleared and SV_RemoveOperatorCommands removes nothing, so the commands
	// outlive a server and their handlers must cope with none running.
	static bool initialized;
	if (initialized) {
		return;
	}
	initialized = true;

	Cmd_AddCommand("heartbeat", SV_Heartbeat_f);
	Cmd_AddCommand("kick", SV_Kick_f);
	Cmd_AddCommand("status", SV_Status_f);
	Cmd_AddCommand("serverinfo", SV_Serverinfo_f);
	Cmd_AddCommand("systeminfo", SV_Systeminfo_f);
	Cmd_AddCommand("dumpuser", SV_DumpUser_f);
	Cmd_AddCommand("restart", SV_MapRestart_f);
	Cmd_AddCommand("sectorlist", SV_SectorList_f);
	Cmd_AddCommand("map", SV_Map_f);
	Cmd_AddCommand("devmap", SV_Map_f);
	Cmd_AddCommand("gamemap", SV_GameMap_f);
	Cmd_AddCommand("killserver", SV_KillServer_f);
	Cmd_AddCommand("savegame", SV_Savegame_f);
	Cmd_AddCommand("autosavegame", SV_Autosavegame_f);
	Cmd_AddCommand("loadgame", SV_Loadgame_f);
	Cmd_AddCommand("loadbrokengame", SV_Loadbrokengame_f);
	// This is decided once, at the first call; a later change of com_dedicated does not add "say".
	if (com_dedicated && com_dedicated->integer) {
		Cmd_AddCommand("say", SV_Say_f);
	}
}

void SV_RemoveOperatorCommands(void)
{
}
