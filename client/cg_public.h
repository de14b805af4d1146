// The boundary between the client and the client-game module: the import
// table the client fills (`cgi`), the export table the module returns from
// "GetCGameAPI" (`cge`), and the snapshot record the module reads. A module
// is built against this header and the engine's exported functions only.
//
// Both tables are arrays of pointer-sized slots: a slot's number is its
// offset divided by the size of a pointer, and no slot may move.
#pragma once

#include <cstddef>

#include "common/cvar.h"
#include "common/entity_state.h"
#include "common/q_shared.h"
#include "renderer/tr_public.h"
#include "world/cm_public.h"
#include "world/tiki_public.h"

// Fixes the binary contract between the engine and a separately built game module, so every type
// here must have the same layout on both sides. The module receives the import table in Init and
// calls engine services through it, while the engine drives the module through the small export
// table. Bulk data goes the same way each time: the caller owns a struct and passes its address,
// as with GetGameState and GetSnapshot. Array bounds are part of the contract too, since changing
// one moves the fields behind it.
typedef int sfxHandle_t;

// This bound and the next three size arrays inside snapshot_t and cgGameState_t; after changing
// one, engine and module must be rebuilt together.
#define CG_MAX_ENTITIES_IN_SNAPSHOT 256
#define CG_MAX_AREA_BYTES 32
#define CG_MAX_CONFIGSTRINGS 1200
#define CG_MAX_GAMESTATE_CHARS 16000
#define CG_CMD_BACKUP 64

// Snapshot flags.
#define SNAPFLAG_RATEDELAYED 1
// The flags are separate bits and can be combined: a snapFlags of 5 is SNAPFLAG_RATEDELAYED with
// SNAPFLAG_SERVERCOUNT.
#define SNAPFLAG_NOT_ACTIVE 2
// Compare this bit between two snapshots; its value in a single one says nothing about a restart.
#define SNAPFLAG_SERVERCOUNT 4  // flips when the server restarts

// Configstring indexes the module reads (the server's own values).
#define CSTR_SERVERINFO 0
#define CSTR_SYSTEMINFO 1
#define CSTR_MODELS 32
// Models end exactly where sounds begin: 32 + 384 = 416. Sounds then run to 416 + 256 - 1 = 671,
// below CG_MAX_CONFIGSTRINGS. Raising MAX_MODELS without moving this index would make the two
// ranges overlap.
#define CSTR_SOUNDS 416
#define MAX_MODELS 384
#define MAX_SOUNDS 256

// Packs the configstrings into one buffer: string i starts at stringData + offsets[i]. Since
// offset 0 stands for the empty string, stringData[0] has to be a zero byte and real strings start
// later.
typedef struct {
	int offsets[CG_MAX_CONFIGSTRINGS];  // 0: the empty string
	// Shared by all the strings with their terminators. If all 1200 were in use, they would
	// average about 13 bytes each, so the buffer can fill up long before the indexes run out.
	char stringData[CG_MAX_GAMESTATE_CHARS];
	int dataCount;
} cgGameState_t;

// The entity and sound arrays are stored inline, which makes this a large struct: pass it by
// pointer and think twice before putting one on the stack.
typedef struct {
	int snapFlags;
	int ping;
	int serverTime;
	byte areamask[CG_MAX_AREA_BYTES];
	playerState_t ps;
	// Only the first numEntities entries of the array below are meaningful, so loops stop here and
	// not at the array bound.
	int numEntities;
	entityState_t entities[CG_MAX_ENTITIES_IN_SNAPSHOT];
	// Holds its place so that the command number and the sounds keep their offsets; reading it
	// yields whatever the caller's memory held.
	int unused;  // never written
	int serverCommandSequence;
	int numSounds;
	serverSound_t sounds[MAX_SERVER_SOUNDS];
} snapshot_t;

// The module sees this table through a const pointer and only calls through it. The marks at every
// tenth entry count from 0, so unused0 is slot 0 and Cmd_Argc slot 10. A changed parameter list is
// as breaking as a moved slot, because each side is compiled on its own and no compiler compares
// the two.
typedef struct {
	void *unused0;
	// The format attribute makes the compiler check the arguments against fmt. Text that comes
	// from data should be passed through "%s", or a percent sign in it is taken as a conversion.
	void (*Printf)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
	void (*DPrintf)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
	void (*DebugPrintf)(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
	void *(*Malloc)(int size);
	// Takes blocks that came from Malloc above; mixing this pair with the module's own allocator
	// would hand a block to the wrong heap.
	void (*Free)(void *block);
	// Being noreturn, it lets the compiler drop whatever follows a call, so an implementation must
	// not come back. The format is parameter 2 here because level stands first.
	void (*Error)(int level, const char *fmt, ...) __attribute__((noreturn, format(printf, 2, 3)));
	int (*Milliseconds)(void);
	cvar_t *(*Cvar_Get)(const char *name, const char *value, int flags);
	cvar_t *(*Cvar_Set)(const char *name, const char *value);
	int (*Cmd_Argc)(void);  // 10
	const char *(*Cmd_Argv)(int n);
	const char *(*Cmd_Args)(void);
	void (*AddCgameCommand)(const char *name);
	int (*FS_ReadFileEx)(const char *qpath, void **buffer, qboolean quiet);
	void (*FS_FreeFile)(void *buffer);
	void (*FS_WriteFile)(const char *qpath, const void *buffer, int size);
	// Returns a one-byte bool, unlike the int results around it; a caller that declared int could
	// read stray upper bytes.
	bool (*FS_WriteTextFile)(const char *qpath, const void *buffer, int size);
	void (*Cbuf_AddText)(const char *text);
	void (*UpdateLoadingScreen)(void);
	void (*AddReliableCommand)(const char *text);  // 20
	void (*CM_LoadMap)(const char *name);
	clipHandle_t (*CM_InlineModel)(int index);
	int (*CM_NumInlineModels)(void);
	int (*CM_PointContents)(const vec3_t p, clipHandle_t model);
	int (*CM_TransformedPointContents)(const vec3_t p, clipHandle_t model, const vec3_t origin, const vec3_t angles);
	void (*CM_BoxTrace)(trace_t *results, const vec3_t start, const vec3_t end, const vec3_t mins, const vec3_t maxs,
	                    clipHandle_t model, int brushmask, int capsule);
	void (*CM_TransformedBoxTrace)(trace_t *results, const vec3_t start, const vec3_t end, const vec3_t mins,
	                               const vec3_t maxs, clipHandle_t model, int brushmask, const vec3_t origin,
	                               const vec3_t angles, int capsule);
	clipHandle_t (*CM_TempBoxModel)(const vec3_t mins, const vec3_t maxs, int contents);
	// The caller supplies both output buffers, and maxPoints and maxFragments give their
	// capacities.
	int (*CM_MarkFragments)(int numPoints, const vec3_t *points, const vec3_t projection, int maxPoints,
	                        vec3_t *pointBuffer, int maxFragments, markFragment_t *fragmentBuffer);
	void (*S_StartSound)(const vec3_t origin, int entnum, int entchannel, sfxHandle_t sfx, float volume,
	                     float minDist);  // 30
	void (*S_StartLocalSound)(const char *name);
	void (*S_StopSound)(int entnum, int entchannel);
	void (*S_ClearLoopingSounds)(void);
	void (*S_AddLoopingSound)(const vec3_t origin, const vec3_t velocity, sfxHandle_t sfx, float volume, float minDist);
	void (*S_Respatialize)(int entnum, const vec3_t origin, vec3_t axis[3]);
	void (*S_BeginRegistration)(void);
	sfxHandle_t (*S_RegisterSound)(const char *name);
	void (*S_EndRegistration)(void);
	void (*S_UpdateEntity)(int entnum, const vec3_t origin, const vec3_t velocity, int atListener);
	void (*S_SetReverb)(int type, float level);  // 40
	void (*S_SetGlobalAmbientVolumeLevel)(float level);
	void (*MUSIC_NewSoundtrack)(const char *name);
	void (*MUSIC_UpdateMood)(int current, int fallback);
	void (*MUSIC_UpdateVolume)(float volume, float fadeTime);
	float (*GetLipLength)(const char *soundName);
	const byte *(*GetLipAmplitudes)(const char *soundName, int *count);
	float *(*GetCameraOffset)(int *lookActive, int *reset);
	// Takes no glconfig_t, unlike the renderer's own entry of this name; the module gets the
	// configuration from GetGlconfig.
	void (*BeginRegistration)(void);
	void (*EndRegistration)(void);
	// A scene is built in order: ClearScene, then the Add calls, then RenderScene. Something added
	// after RenderScene is too late for that view.
	void (*ClearScene)(void);  // 50
	void (*RenderScene)(const struct refSceneDef_s *scene);
	void (*LoadWorldMap)(const char *name);
	refHandle_t (*RegisterModel)(const char *name);
	refHandle_t (*RegisterSkin)(const char *name);
	refHandle_t (*RegisterShader)(const char *name);
	refHandle_t (*RegisterShaderNoMip)(const char *name);
	void (*AddRefEntityToScene)(const refEntity_t *ent);
	void (*AddRefSpriteToScene)(const refEntity_t *ent);
	void (*AddLightToScene)(const vec3_t origin, float intensity, float r, float g, float b, int type);
	void (*AddPolyToScene)(refHandle_t shader, int numVerts, const struct polyVert_s *verts, int renderfx);  // 60
	void (*SetColor)(const float rgba[4]);
	void (*StretchPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2, refHandle_t shader);
	void *(*GetRenderEntity)(int entityNumber);
	void (*ModelBounds)(refHandle_t model, vec3_t mins, vec3_t maxs);
	float (*ModelRadius)(refHandle_t model);
	float (*NoiseGet4f)(float x, float y, float z, float t);
	void (*DebugLine)(const vec3_t start, const vec3_t end, float r, float g, float b, float alpha);
	// The three swipe calls carry no handle, so the points belong to the swipe begun last and two
	// swipes cannot be built interleaved.
	void (*SwipeBegin)(float thistime, float life, refHandle_t shader);
	void (*SwipePoint)(const vec3_t point1, const vec3_t point2, float time);
	void (*SwipeEnd)(void);  // 70
	int (*GetShaderWidth)(refHandle_t shader);
	int (*GetShaderHeight)(refHandle_t shader);
	void (*DrawBox)(float x, float y, float w, float h);
	void (*GetGameState)(cgGameState_t *gs);
	int (*GetSnapshot)(int snapshotNumber, snapshot_t *snapshot);
	void (*GetCurrentSnapshotNumber)(int *snapshotNumber, int *serverTime);
	void (*GetGlconfig)(glconfig_t *config);
	int (*GetParseEntityState)(int parseEntityNumber, entityState_t *state);
	int (*GetCurrentCmdNumber)(void);
	int (*GetUserCmd)(int cmdNumber, usercmd_t *ucmd);  // 80
	int (*GetServerCommand)(int serverCommandNumber);
	int (*Alias_Add)(const char *alias, const char *realName, const char *parameters);
	const char *(*Alias_FindRandom)(const char *alias);
	void (*Alias_Dump)(void);
	void (*Alias_Clear)(void);
	// Turns a renderer model handle into the tikiHandle_t that the TIKI entries below take; the
	// two kinds of handle are not interchangeable.
	tikiHandle_t (*TIKI_GetHandle)(refHandle_t model);
	int (*TIKI_NumAnims)(tikiHandle_t handle);
	// Keeps TIKI_NumSurfaces at slot 89.
	void *unused88;
	int (*TIKI_NumSurfaces)(tikiHandle_t handle);
	int (*TIKI_NumTags)(tikiHandle_t handle);  // 90
	int (*TIKI_InitCommands_Client)(tikiHandle_t handle, tiki_cmd_t *out);
	void (*TIKI_CalculateBounds)(tikiHandle_t handle, float scale, vec3_t mins, vec3_t maxs);
	void (*TIKI_FlushAll)(void);
	const char *(*TIKI_NameForNum)(tikiHandle_t handle);
	const char *(*TIKI_Anim_NameForNum)(tikiHandle_t handle, int anim);
	int (*TIKI_Anim_NumForName)(tikiHandle_t handle, const char *name);
	int (*TIKI_Anim_Random)(tikiHandle_t handle, const char *prefix);
	int (*TIKI_Anim_NumFrames)(tikiHandle_t handle, int anim);
	float (*TIKI_Anim_Time)(tikiHandle_t handle, int anim);
	void (*TIKI_Anim_Delta)(tikiHandle_t handle, int anim, vec3_t delta);  // 100
	int (*TIKI_Anim_Flags)(tikiHandle_t handle, int anim);
	int (*TIKI_Anim_CrossblendTime)(tikiHandle_t handle, int anim);
	int (*TIKI_Anim_HasClientCommands)(tikiHandle_t handle, int anim);
	int (*TIKI_Frame_Commands_Client)(tikiHandle_t handle, int anim, int frame, tiki_cmd_t *out);
	void (*TIKI_Frame_Delta)(tikiHandle_t handle, int anim, int frame, vec3_t delta);
	float (*TIKI_Frame_Time)(tikiHandle_t handle, int anim, int frame);
	void (*TIKI_Frame_Bounds)(tikiHandle_t handle, int anim, int frame, float scale, vec3_t mins, vec3_t maxs);
	float (*TIKI_Frame_Radius)(tikiHandle_t handle, int anim, int frame);
	int (*TIKI_Surface_NameToNum)(tikiHandle_t handle, const char *name);
	const char *(*TIKI_Surface_NumToName)(tikiHandle_t handle, int surface);  // 110
	int (*TIKI_Surface_Flags)(tikiHandle_t handle, int surface);
	int (*TIKI_Surface_NumSkins)(tikiHandle_t handle, int surface);
	int (*TIKI_Tag_NameToNum)(tikiHandle_t handle, const char *name);
	const char *(*TIKI_Tag_NumToName)(tikiHandle_t handle, int tag);
	// bone_quat points to rows of four floats, not to an array of float pointers.
	orientation_t (*TIKI_Tag_Orientation)(tikiHandle_t handle, int anim, int frame, int tag, float scale, int *bone_tag,
	                                      float (*bone_quat)[4]);
	// Without this placeholder the entries from TIKI_Tag_NamedOrientation on would each slip down
	// one slot.
	void *unused116;
	orientation_t (*TIKI_Tag_NamedOrientation)(tikiHandle_t handle, int anim, int frame, float scale,
	                                           const char *tagName, int *bone_tag, float (*bone_quat)[4]);
	orientation_t (*TIKI_Tag_LerpOrientation)(tikiHandle_t handle, refEntity_t *ent, int tag);
	int (*TIKI_Alias_Add)(tikiHandle_t handle, const char *alias, const char *realName, const char *parameters);
	const char *(*TIKI_Alias_FindRandom)(tikiHandle_t handle, const char *alias);  // 120
	void (*TIKI_Alias_Dump)(tikiHandle_t handle);
	void (*TIKI_Alias_Clear)(tikiHandle_t handle);
	const char *(*TIKI_Alias_FindDialog)(tikiHandle_t handle, const char *alias, int random, int actor);
} cgameImport_t;
// The last entry is slot 123, hence 124. This catches an added or dropped entry, but two swapped
// ones still pass.
static_assert(sizeof(cgameImport_t) == 124 * sizeof(void *), "the import table has 124 slots");

// Init has to be called before the rest, since it brings the import table the module needs to
// reach the engine.
typedef struct cgameExport_s {
	void (*Init)(const cgameImport_t *imports, int serverMessageSequence, int serverCommandSequence);
	void (*Shutdown)(void);
	void (*DrawFrame)(int serverTime, int stereoSide, int demoPlaying);
	int (*ConsoleCommand)(void);
	void (*ResolutionChanged)(void);
	void (*Draw2D)(void);
} cgameExport_t;
// Counts Init through Draw2D; a new entry changes this number and the contract with it.
static_assert(sizeof(cgameExport_t) == 6 * sizeof(void *), "the export table has 6 slots");

// Raises a drop error with the module's text; exported by name.
extern "C" Q_EXPORT void CL_CgameError(const char *text);
