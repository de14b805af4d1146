// The boundary between the server and the game module: the import table the
// server fills (`gi`), the export table the module returns from
// "GetGameAPI" (`ge`), and the heads of the entity and client records both
// sides read and write in place. A module is built against this header and
// the engine's exported functions only.
//
// Both tables are arrays of pointer-sized slots: a slot's number is its
// offset divided by the size of a pointer, and no slot may move.
#pragma once

#include <cstddef>

#include "common/cvar.h"
#include "common/entity_state.h"
#include "common/q_shared.h"
#include "world/cm_public.h"
#include "world/tiki_public.h"

#define GAME_API_VERSION 4

// The module's error text is kept by the server up to this length.
#define MAX_GAME_ERROR_CHARS 4096

// Server flag bits of an entity (gentity_t.svFlags); they decide what the
// snapshots carry.
#define SVF_NOCLIENT 0x1          // never sent; its children are not sent either
#define SVF_NOSNAPSHOT 0x2        // on a client's own entity: that client gets no snapshot
#define SVF_BROADCAST 0x4         // sent to every client
#define SVF_PORTAL 0x8            // entities visible from s.origin2 are added too
#define SVF_SENDWITHOUTMODEL 0x10 // sent even without a model or looping sound
#define SVF_SENDALWAYS 0x4000     // sent to every client
#define SVF_SCANNED 0x8000        // set by the server while it builds a snapshot

// gentity_t.solidType
typedef enum {
	SOLID_NOT,      // no interaction with other entities
	SOLID_TRIGGER,  // only touches
	SOLID_BBOX,     // its box blocks
	SOLID_BSP       // its inline brush model blocks
} solid_t;

struct debugline_s;  // the renderer's debug-line record
struct AliasList_s;

// The module's per-client record begins with the player state; the server
// copies it into every snapshot and writes the slot's ping into ps.pad.
typedef struct gclient_s {
	playerState_t ps;
} gclient_t;

// The head of the module's entity record. The module's records are
// entitySize bytes apart and may carry anything after these fields.
typedef struct gentity_s {
	entityState_t s;            // sent to clients; s.number is 0..1023
	struct gclient_s *client;   // NULL for non-players
	int inuse;                  // entities not in use are never linked or sent
	int linked;                 // set by gi.LinkEntity, cleared by gi.UnlinkEntity
	int linkcount;              // incremented by every successful link
	int svFlags;                // SVF_*
	int bmodel;                 // uses an inline brush model
	vec3_t mins, maxs;          // bounds relative to the origin
	int contents;               // CONTENTS_* the entity occupies
	vec3_t absmin, absmax;      // world bounds, written by gi.LinkEntity
	float radius;               // far-plane culling radius
	vec3_t centroid;            // far-plane culling centre
	int areanum;                // first area touched, written by gi.LinkEntity
	vec3_t currentOrigin;       // origin for linking, traces and clipping
	vec3_t currentAngles;       // angles of a rotated brush model
	int ownerNum;               // owner's entity number, ENTITYNUM_NONE = none
	int solidType;              // solid_t
} gentity_t;

// Past the client pointer the head is laid out as on every other build.
static_assert(offsetof(gentity_t, client) == sizeof(entityState_t));
static_assert(offsetof(gentity_t, solidType) - offsetof(gentity_t, inuse) == 616 - 8 - 488);

typedef struct gameImport_s {
	void (*Printf)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));                // 0
	void (*DPrintf)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));               // 1
	void (*DebugPrintf)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));           // 2
	void (*Error)(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));      // 3
	int (*Milliseconds)(void);                                                                  // 4
	void *(*Malloc)(int size);                                                                  // 5
	void (*Free)(void *ptr);                                                                    // 6
	cvar_t *(*Cvar_Get)(const char *name, const char *value, int flags);                        // 7
	void (*Cvar_Set)(const char *name, const char *value);                                      // 8
	int (*Cmd_Argc)(void);                                                                      // 9
	const char *(*Cmd_Argv)(int n);                                                             // 10
	const char *(*Cmd_Args)(void);                                                              // 11
	void (*AddGameCommand)(const char *name);                                                   // 12
	int (*FS_ReadFileEx)(const char *name, void **buffer, qboolean quiet);                      // 13
	void (*FS_FreeFile)(void *buffer);                                                          // 14
	void (*FS_WriteFile)(const char *name, const void *buffer, int length);                     // 15
	fileHandle_t (*FS_FOpenFileWrite)(const char *name);                                        // 16
	fileHandle_t (*FS_FOpenFileAppend)(const char *name);                                       // 17
	const char *(*FS_PrepFileWrite)(const char *name);                                          // 18
	int (*FS_Write)(const void *buffer, int length, fileHandle_t f);                            // 19
	int (*FS_Read)(void *buffer, int length, fileHandle_t f);                                   // 20
	void (*FS_FCloseFile)(fileHandle_t f);                                                      // 21
	int (*FS_FTell)(fileHandle_t f);                                                            // 22
	void (*FS_Seek)(fileHandle_t f, int offset, int origin);                                    // 23
	void (*FS_ForceFlush)(fileHandle_t f);                                                      // 24
	const char *(*GetArchiveFileName)(const char *name, const char *extension);                 // 25
	void (*Cbuf_AddText)(const char *text);                                                     // 26
	void (*DebugGraph)(float value, int color);                                                 // 27
	void (*GameSendServerCommand)(int clientNum, const char *fmt, ...)
	    __attribute__((format(printf, 2, 3)));                                                  // 28
	void (*SetConfigstring)(int index, const char *value);                                      // 29
	const char *(*GetConfigstring)(int index);                                                  // 30
	void (*SetUserinfo)(int clientNum, const char *userinfo);                                   // 31
	void (*GetUserinfo)(int clientNum, char *buffer, int size);                                 // 32
	void (*SetBrushModel)(gentity_t *ent, const char *name);                                    // 33
	void (*Trace)(trace_t *results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
	              const vec3_t end, int passEntityNum, int contentmask, int capsule);           // 34
	int (*PointContents)(const vec3_t point, int passEntityNum);                                // 35
	int (*CM_PointBrushNum)(const vec3_t point, clipHandle_t model);                            // 36
	int (*inPVS)(const vec3_t p1, const vec3_t p2);                                             // 37
	int (*inPVSIgnorePortals)(const vec3_t p1, const vec3_t p2);                                // 38
	void (*AdjustAreaPortalState)(gentity_t *ent, qboolean open);                               // 39
	int (*CM_AreasConnected)(int area1, int area2);                                             // 40
	void (*LinkEntity)(gentity_t *ent);                                                         // 41
	void (*UnlinkEntity)(gentity_t *ent);                                                       // 42
	int (*AreaEntities)(const vec3_t mins, const vec3_t maxs, int *list, int maxcount);         // 43
	void (*ClipToEntity)(trace_t *results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
	                     const vec3_t end, int entityNum, int contentmask);                     // 44
	int (*ImageIndex)(const char *name);                                                        // 45
	int (*ItemIndex)(const char *name);                                                         // 46
	int (*SoundIndex)(const char *name);                                                        // 47
	int (*ModelIndex)(const char *name);                                                        // 48
	void (*SetLightStyle)(int style, const char *value);                                        // 49
	const char *(*FS_Gamedir)(void);                                                            // 50
	int (*IsModel)(int modelIndex);                                                             // 51
	void (*setmodel)(gentity_t *ent, const char *name);                                         // 52

	// TIKI queries by model index (a model configstring number).
	int (*NumAnims)(int modelIndex);                                                            // 53
	int (*NumSkins)(int modelIndex);                                                            // 54
	int (*NumSurfaces)(int modelIndex);                                                         // 55
	int (*NumTags)(int modelIndex);                                                             // 56
	int (*InitCommands)(int modelIndex, tiki_cmd_t *out);                                       // 57
	void (*CalculateBounds)(int modelIndex, float scale, vec3_t mins, vec3_t maxs);             // 58
	const char *(*Anim_NameForNum)(int modelIndex, int anim);                                   // 59
	int (*Anim_NumForName)(int modelIndex, const char *name);                                   // 60
	int (*Anim_Random)(int modelIndex, const char *name);                                       // 61
	int (*Anim_NumFrames)(int modelIndex, int anim);                                            // 62
	float (*Anim_Time)(int modelIndex, int anim);                                               // 63
	void (*Anim_Delta)(int modelIndex, int anim, vec3_t delta);                                 // 64
	void (*Anim_AbsoluteDelta)(int modelIndex, int anim, vec3_t delta);                         // 65
	int (*Anim_Flags)(int modelIndex, int anim);                                                // 66
	int (*Anim_HasCommands)(int modelIndex, int anim);                                          // 67
	int (*Frame_Commands)(int modelIndex, int anim, int frame, tiki_cmd_t *out);                // 68
	void (*Frame_Delta)(int modelIndex, int anim, int frame, vec3_t delta);                     // 69
	float (*Frame_Time)(int modelIndex, int anim, int frame);                                   // 70
	void (*Frame_Bounds)(int modelIndex, int anim, int frame, float scale, vec3_t mins,
	                     vec3_t maxs);                                                          // 71
	int (*Surface_NumForName)(int modelIndex, const char *name);                                // 72
	const char *(*Surface_NameForNum)(int modelIndex, int surface);                             // 73
	int (*SurfaceFlags)(int modelIndex, int surface);                                           // 74
	int (*SurfaceNumSkins)(int modelIndex, int surface);                                        // 75
	int (*Tag_NumForName)(int modelIndex, const char *name);                                    // 76
	const char *(*Tag_NameForNum)(int modelIndex, int tag);                                     // 77
	orientation_t (*Tag_Orientation)(int modelIndex, int anim, int frame, int tag, float scale,
	                                 int *bone_tag, vec4_t *bone_quat);                         // 78
	orientation_t (*Tag_OrientationEx)(int modelIndex, int anim, int frame, int tag, float scale,
	                                   int *bone_tag, vec4_t *bone_quat, int oldanim, int oldframe,
	                                   float backlerp, int anim_active, int torso_active,
	                                   int torso_anim, int torso_frame, int torso_oldanim,
	                                   int torso_oldframe, float torso_backlerp);               // 79

	// The alias list of a model, by model index.
	int (*ModelAlias_Add)(int modelIndex, const char *alias, const char *realName,
	                      const char *parameters);                                              // 80
	const char *(*ModelAlias_FindRandom)(int modelIndex, const char *alias);                    // 81
	void (*ModelAlias_Dump)(int modelIndex);                                                    // 82
	void (*ModelAlias_Clear)(int modelIndex);                                                   // 83
	const char *(*ModelAlias_FindDialog)(int modelIndex, const char *alias, int random,
	                                     int actor);                                            // 84
	struct AliasList_s *(*ModelAlias_GetList)(int modelIndex);                                  // 85
	void (*ModelAlias_UpdateDialog)(int modelIndex, const char *alias, int numTimesUsed, int used,
	                                int lastTimeUsed);                                          // 86
	void (*ModelAlias_AddActorDialog)(int modelIndex, const char *alias, int actor,
	                                  int numTimesUsed, int used, int lastTimeUsed);            // 87
	const char *(*NameForNum)(int modelIndex);                                                  // 88

	// The global alias list.
	int (*Alias_Add)(const char *alias, const char *realName, const char *parameters);          // 89
	const char *(*Alias_FindRandom)(const char *alias);                                         // 90
	void (*Alias_Dump)(void);                                                                   // 91
	void (*Alias_Clear)(void);                                                                  // 92

	void (*centerprintf)(gentity_t *ent, const char *fmt, ...)
	    __attribute__((format(printf, 2, 3)));                                                  // 93
	void (*locationprintf)(gentity_t *ent, int x, int y, const char *fmt, ...)
	    __attribute__((format(printf, 4, 5)));                                                  // 94
	void (*Sound)(const vec3_t *origin, int entnum, int channel, const char *name, float volume,
	              float minDist);                                                               // 95
	void (*StopSound)(int entnum, int channel);                                                 // 96
	float (*GetLipLength)(const char *soundName);                                               // 97
	const byte *(*GetLipAmplitudes)(const char *soundName, int *count);                         // 98
	unsigned short (*CRC_Block)(const byte *data, int length);                                  // 99

	// The module points *DebugLines at an array of its own and keeps the
	// count in *numDebugLines; the renderer draws them.
	struct debugline_s **DebugLines;                                                            // 100
	int *numDebugLines;                                                                         // 101

	void (*LocateGameData)(gentity_t *gEnts, int numGEntities, int entitySize, gclient_t *clients,
	                       int clientSize);                                                     // 102
	void (*SetFarPlane)(int distance);                                                          // 103
	void (*SetSkyPortal)(qboolean on);                                                          // 104
} gameImport_t;

#define GAME_IMPORT_SLOTS 105
static_assert(sizeof(gameImport_t) == GAME_IMPORT_SLOTS * sizeof(void *));

typedef struct gameExport_s {
	int apiversion;  // GAME_API_VERSION                                                          0
	void (*Init)(int startTime, int randomSeed);                                                // 1
	void (*Shutdown)(void);                                                                     // 2
	void (*Cleanup)(void);                                                                      // 3
	void (*SpawnEntities)(const char *mapName, const char *entityString, int reserved);          // 4
	// NULL accepts; any text rejects the client with that text.
	const char *(*ClientConnect)(int clientNum, qboolean firstTime);                            // 5
	void (*ClientBegin)(gentity_t *ent, usercmd_t *cmd);                                        // 6
	void (*ClientUserinfoChanged)(gentity_t *ent, const char *userinfo);                        // 7
	void (*ClientDisconnect)(gentity_t *ent);                                                   // 8
	void (*ClientCommand)(gentity_t *ent);                                                      // 9
	void (*ClientThink)(gentity_t *ent, usercmd_t *cmd);                                        // 10
	void *reserved11;                                                                           // 11
	void *reserved12;                                                                           // 12
	void *reserved13;                                                                           // 13
	void (*RunFrame)(int levelTime, int frameMsec);                                             // 14
	qboolean (*ConsoleCommand)(void);                                                           // 15
	void (*WritePersistant)(const char *spvPath);                                               // 16
	qboolean (*ReadPersistant)(const char *spvPath);                                            // 17
	void (*WriteLevel)(const char *savPath, int reserved);                                      // 18
	qboolean (*ReadLevel)(const char *savPath);                                                 // 19
	qboolean (*LevelArchiveValid)(const char *savPath);                                         // 20
	void *reserved21;                                                                           // 21
	void *reserved22;                                                                           // 22
	void *reserved23;                                                                           // 23
	void *reserved24;                                                                           // 24
	// The module's error report: set it and return; the server clears it
	// and drops the level with the text.
	const char *errorMessage;                                                                   // 25
} gameExport_t;

#define GAME_EXPORT_SLOTS 26
static_assert(sizeof(gameExport_t) == GAME_EXPORT_SLOTS * sizeof(void *));

// The module's only entry point, looked up by name.
typedef gameExport_t *(*getGameAPI_t)(gameImport_t *import);

// Server services the executable exports by name for the module only.
Q_EXPORT void SV_GameError(const char *text) __attribute__((noreturn));
Q_EXPORT void SV_GamePrint(const char *text);
Q_EXPORT int SV_NumForGentity(const gentity_t *ent);
Q_EXPORT void SV_GameDropClient(int clientNum, const char *reason);
Q_EXPORT int SV_EntityContact(const vec3_t mins, const vec3_t maxs, const gentity_t *gEnt);
Q_EXPORT void SV_GetServerinfo(char *buffer, int bufferSize);
Q_EXPORT void SV_GetUsercmd(int clientNum, usercmd_t *cmd);
Q_EXPORT float PF_Surface_DamageMultiplier(int modelIndex, int surface);
