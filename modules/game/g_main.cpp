// The module's entry point, its life cycle and its entity records.
#include "modules/game/g_local.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Keeps the entity and client arrays that the server and the other game files share, and hands the
// server the table of calls that drive them. GetGameAPI fills that table, and G_Init must run
// before the entity calls, since it allocates both arrays. Numbers below level.maxclients are
// player slots; G_Spawn gives out the numbers above them. Whenever level.numEntities changes, the
// server is told the new scan range.
gameImport_t gi;
gameExport_t globals;
LevelLocals level;
GEntity *g_entities;
GClient *g_clients;

// The server reads the text after the call returns, so it must outlive it.
static char g_errorText[MAX_STRING_CHARS];

// Only records the message, cut to the buffer's size, and returns; the caller must still back out
// itself.
void G_Error(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(g_errorText, sizeof(g_errorText), fmt, ap);
	va_end(ap);
	globals.errorMessage = g_errorText;
}

int G_EntityNum(const gentity_t *ent)
{
	// Subtracts as GEntity pointers, because the records are larger than gentity_t. The result is
	// not range-checked here.
	return (int)(static_cast<const GEntity *>(ent) - g_entities);
}

// Tells the server how far to scan after the count changed.
static void G_LocateEntities(void)
{
	gi.LocateGameData(g_entities, level.numEntities, sizeof(GEntity), g_clients, sizeof(GClient));
}

void G_InitEntity(GEntity *ent, int number)
{
	// Wipes the linked flag too, so a linked entity must go through G_FreeEntity first.
	memset(ent, 0, sizeof(*ent));
	ent->inuse = 1;
	ent->s.number = number;
	// Zero is a valid entity number, the first player's, so "none" has to be set explicitly.
	ent->s.parent = ENTITYNUM_NONE;
	ent->s.vis_parent = ENTITYNUM_NONE;
	ent->s.groundEntityNum = ENTITYNUM_NONE;
	ent->s.tag_num = -1;
	ent->s.scale = 1.0f;
	ent->s.alpha = 1.0f;
	ent->ownerNum = ENTITYNUM_NONE;
}

GEntity *G_Spawn(void)
{
	// Reuses the first hole past the player slots before growing. With maxclients 1, numEntities 3
	// and slots 1 and 2 in use, i stops at 3 and the count becomes 4.
	int i = level.maxclients;
	while (i < level.numEntities && g_entities[i].inuse) {
		i++;
	}
	if (i == level.numEntities) {
		if (level.numEntities >= ENTITYNUM_WORLD) {
			G_Error("G_Spawn: no free entities");
			return nullptr;
		}
		level.numEntities++;
		G_LocateEntities();
	}
	G_InitEntity(&g_entities[i], i);
	return &g_entities[i];
}

void G_FreeEntity(GEntity *ent)
{
	// Unlinking comes before the wipe, which would clear the flag tested here.
	if (ent->linked) {
		gi.UnlinkEntity(ent);
	}
	const int number = ent->s.number;
	memset(ent, 0, sizeof(*ent));
	ent->s.number = number;
}

void G_ResetLevelEntities(void)
{
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (g_entities[i].inuse) {
			G_FreeEntity(&g_entities[i]);
		}
	}
	// Player slots stay counted even when empty.
	level.numEntities = level.maxclients;
	level.numSpawnPoints = 0;
	G_LocateEntities();
}

/*
==============================================================================
Life cycle
==============================================================================
*/

static void G_Init(int startTime, int randomSeed)
{
	memset(&level, 0, sizeof(level));
	level.time = startTime;
	level.randomSeed = randomSeed;

	int maxclients = gi.Cvar_Get("sv_maxclients", "1", 0)->integer;
	// Clamped to 1..G_MAX_CLIENTS: 0 gives 1, 200 gives 128.
	level.maxclients = maxclients < 1 ? 1 : (maxclients > G_MAX_CLIENTS ? G_MAX_CLIENTS : maxclients);

	g_entities = static_cast<GEntity *>(gi.Malloc(sizeof(GEntity) * MAX_GENTITIES));
	memset(g_entities, 0, sizeof(GEntity) * MAX_GENTITIES);
	g_clients = static_cast<GClient *>(gi.Malloc(sizeof(GClient) * level.maxclients));
	memset(g_clients, 0, sizeof(GClient) * level.maxclients);
	level.numEntities = level.maxclients;
	G_LocateEntities();

	gi.AddGameCommand("entitylist");
	gi.Printf("------- Game Initialization -------\n");
}

static void G_Shutdown(void)
{
	// The server frees every block of the module's tag after unloading it.
	g_entities = nullptr;
	g_clients = nullptr;
}

static void G_Cleanup(void)
{
	G_ResetLevelEntities();
	// Otherwise the next client 0 to enter would take over this saved state.
	level.haveSavedPlayer = 0;
	level.havePersistant = 0;
}

static void G_RunFrame(int levelTime, int)
{
	// Set first, because doors compare it with their moveDone.
	level.time = levelTime;
	for (int i = level.maxclients; i < level.numEntities; i++) {
		GEntity *ent = &g_entities[i];
		if (ent->inuse && !strcmp(ent->classname, "func_door")) {
			G_RunDoor(ent);
		}
	}
}

static qboolean G_ConsoleCommand(void)
{
	if (Q_stricmp(gi.Cmd_Argv(0), "entitylist")) {
		return qfalse;
	}
	for (int i = 0; i < MAX_GENTITIES; i++) {
		const GEntity *ent = &g_entities[i];
		if (ent->inuse) {
			gi.Printf("%4i %s\n", i, ent->classname);
		}
	}
	return qtrue;
}

GAME_EXPORT gameExport_t *GetGameAPI(gameImport_t *import)
{
	// Copied by value, so the module does not depend on the caller's table staying around.
	gi = *import;
	memset(&globals, 0, sizeof(globals));
	globals.apiversion = VGAME_API_VERSION;
	globals.Init = G_Init;
	globals.Shutdown = G_Shutdown;
	globals.Cleanup = G_Cleanup;
	globals.SpawnEntities = G_SpawnEntities;
	globals.ClientConnect = G_ClientConnect;
	globals.ClientBegin = G_ClientBegin;
	globals.ClientUserinfoChanged = G_ClientUserinfoChanged;
	globals.ClientDisconnect = G_ClientDisconnect;
	globals.ClientCommand = G_ClientCommand;
	globals.ClientThink = G_ClientThink;
	globals.RunFrame = G_RunFrame;
	globals.ConsoleCommand = G_ConsoleCommand;
	globals.WritePersistant = G_WritePersistant;
	globals.ReadPersistant = G_ReadPersistant;
	globals.WriteLevel = G_WriteLevel;
	globals.ReadLevel = G_ReadLevel;
	globals.LevelArchiveValid = G_LevelArchiveValid;
	return &globals;
}
