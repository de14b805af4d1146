// The stand-in game module's own records and functions. The module sees the
// engine only through the import table and the functions the executable
// exports by name (the player movement, the text and math helpers).
#pragma once

#include "server/game_public.h"
#include "world/bg_public.h"

// The version this build reports; a test build reports an older one.
#ifndef VGAME_API_VERSION
#define VGAME_API_VERSION GAME_API_VERSION
#endif

#define GAME_EXPORT extern "C" __attribute__((visibility("default")))

// Configstring the server makes the save comment from.
#define CS_LEVELNAME 2

#define MASK_PLAYERSOLID (CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY)
#define G_MAX_CLIENTS 128
#define G_NAME_CHARS 64
#define G_MAX_SPAWN_POINTS 16

// The entity state's mark of the sky portal's view point.
#define G_RENDERFX_SKYORIGIN 0x2000

// Angles come from the map and from saved games: saturated, never undefined.
#define ANGLE2SHORT(x) (Q_SaturateToInt((x) * 65536.0f / 360.0f) & 65535)

struct GClient : gclient_t {
	int connected;
	char netname[32];
	// A move "setviewpos" asked for, made at the player's next command.
	bool viewPosPending;
	vec3_t viewPosOrigin, viewPosAngles;
};

typedef enum {
	MOVER_CLOSED,
	MOVER_OPENING,
	MOVER_OPEN,
	MOVER_CLOSING
} moverState_t;

struct GEntity : gentity_t {
	char classname[G_NAME_CHARS];
	char targetname[G_NAME_CHARS];
	char parentname[G_NAME_CHARS];  // targetname of the entity this one is attached to
	int spawnflags;

	// doors
	moverState_t moverState;
	vec3_t pos1, pos2;  // closed and open positions
	float speed;        // units a second
	int wait;           // milliseconds the door stays open
	int moveDone;       // level time the current move ends or the wait is over
};

struct LevelLocals {
	int time;
	int randomSeed;
	int maxclients;
	int numEntities;  // entity records in use by number; the server scans these
	char mapname[G_NAME_CHARS];

	// The map's player starts in map order; a joining player takes the
	// first that no other player's body stands on.
	int numSpawnPoints;
	vec3_t spawnOrigins[G_MAX_SPAWN_POINTS];
	vec3_t spawnAngles[G_MAX_SPAWN_POINTS];

	// Read from the persistent file at a fresh spawn; applied when client 0 enters.
	int havePersistant;
	int persistantHealth;

	// Read from a saved level; applied when client 0 enters.
	int haveSavedPlayer;
	vec3_t savedOrigin;
	vec3_t savedAngles;
	int savedHealth;
};

extern gameImport_t gi;
extern gameExport_t globals;
extern LevelLocals level;
extern GEntity *g_entities;
extern GClient *g_clients;

// g_main.cpp
void G_Error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
GEntity *G_Spawn(void);
void G_InitEntity(GEntity *ent, int number);
void G_FreeEntity(GEntity *ent);
void G_ResetLevelEntities(void);
int G_EntityNum(const gentity_t *ent);

// g_spawn.cpp
void G_SpawnEntities(const char *mapName, const char *entityString, int reserved);
// Spawns the entities of an entity text; false after a reported error.
bool G_SpawnEntitiesFromString(const char *entityString);

// g_mover.cpp
// The "wait" key in milliseconds; a value no door could mean gives the default.
int G_DoorWait(double seconds);
// `angle`: the map's "angle" key, or null for a door that rises.
void G_SpawnDoor(GEntity *ent, const char *angle);
void G_RunDoor(GEntity *ent);
void G_SetDoorOpen(GEntity *ent);

// g_client.cpp
const char *G_ClientConnect(int clientNum, qboolean firstTime);
void G_ClientBegin(gentity_t *ent, usercmd_t *cmd);
void G_ClientUserinfoChanged(gentity_t *ent, const char *userinfo);
void G_ClientDisconnect(gentity_t *ent);
void G_ClientCommand(gentity_t *ent);
void G_ClientThink(gentity_t *ent, usercmd_t *cmd);

// g_items.cpp
void G_GiveDemoItems(playerState_t *ps);
// True when the command was an item command, answered here.
bool G_ItemCommand(int clientNum);

// g_save.cpp
void G_WritePersistant(const char *spvPath);
qboolean G_ReadPersistant(const char *spvPath);
void G_WriteLevel(const char *savPath, int reserved);
qboolean G_ReadLevel(const char *savPath);
qboolean G_LevelArchiveValid(const char *savPath);
