// The TIKI model system as the rest of the engine, the renderer and both
// game modules see it: model handles, the loaded model block, the queries,
// tags and alias lists of a model.
#pragma once

#include "common/q_shared.h"
#include "renderer/tr_types.h"
#include "world/tiki_files.h"

typedef int tikiHandle_t;  // 0 .. 383, -1 for failure

struct AliasList_s;

// Surface flags of a model definition; the low two bits select a skin.
#define TIKI_SURF_SKIN1 1
#define TIKI_SURF_SKIN2 2
#define TIKI_SURF_SKIN3 3
#define TIKI_SURF_NODRAW 4
#define TIKI_SURF_CROSSFADE 0x40
#define TIKI_SURF_NODAMAGE 0x80
#define TIKI_SURF_NOMIPMAPS 0x100
#define TIKI_SURF_NOPICMIP 0x200

// Animation flags.
#define TIKI_ANIM_DELTADRIVEN 1
#define TIKI_ANIM_DEFAULT_ANGLES 8
#define TIKI_ANIM_NOTIMECHECK 0x10

// Frame numbers of frame commands that fire on no single frame.
#define TIKI_FRAME_EVERY -1
#define TIKI_FRAME_EXIT -2
#define TIKI_FRAME_ENTRY -3

#define TIKI_MAX_MODEL_ANIMS 511
#define TIKI_MAX_SKINS 4
#define TIKI_MAX_CMD_ARGS 10
#define TIKI_MAX_COMMANDS 128  // of one query result
#define TIKI_MAX_NAME 128      // model, skeleton and animation file names
#define TIKI_MAX_ALIAS 48
#define TIKI_NUM_BONE_CONTROLLERS 5

// ---------------------------------------------------------------------------
// The loaded model block: one contiguous, self-relative TAG_TIKI block. Every
// ofs_ field is a byte offset from the start of the block, or from the record
// holding it where that record says so. Records follow one another at 4-byte
// boundaries; the model cache file stores the same records packed, with the
// header's pointer slot written as a 32-bit zero.

typedef struct {
	int frame_num;  // a frame, TIKI_FRAME_EVERY / EXIT / ENTRY, 0 for init commands
	int num_args;   // at most TIKI_MAX_CMD_ARGS
	int ofs_args[32];  // from the start of this record
} dtikicmd_t;
static_assert(sizeof(dtikicmd_t) == 136, "dtikicmd_t is a cache file record");

typedef struct {
	char name[64];
	char shader[TIKI_MAX_SKINS][64];
	int hShader[TIKI_MAX_SKINS];  // filled by the renderer
	int num_skins;
	int flags;
	float damage_multiplier;
} dtikisurface_t;
static_assert(sizeof(dtikisurface_t) == 348, "dtikisurface_t is a cache file record");

typedef struct {
	char alias[TIKI_MAX_ALIAS];
	char name[TIKI_MAX_NAME];  // the file path
	float weight;
	int crossblend;  // milliseconds
	tikiAnimHandle_t anim_handle;
	int flags;
	int num_client_cmds;
	int ofs_client_cmds;  // from the start of this record
	int num_server_cmds;
	int ofs_server_cmds;  // from the start of this record
} dtikianim_t;
static_assert(sizeof(dtikianim_t) == 208, "dtikianim_t is a cache file record");

typedef struct dtiki_s {
	char name[TIKI_MAX_NAME];
	int num_surfaces;
	int num_tags;  // tags of a vertex model, bones of a skeletal one
	int num_anims;
	struct AliasList_s *alias_list;  // NULL until the first alias is added
	int num_client_initcmds;
	int ofs_client_initcmds;
	int num_server_initcmds;
	int ofs_server_initcmds;
	int ofs_surfaces;
	float scale;
	float lod_scale;
	float lod_bias;
	vec3_t lightoffset;
	vec3_t origin;
	vec3_t mins;
	vec3_t maxs;
	float radius;
	tikiSkelHandle_t skel_handle;  // -1 for a vertex model
	char skelmodel[TIKI_MAX_NAME];
	int ofs_anims[];  // num_anims offsets, in alias order
} dtiki_s;

// Bytes before ofs_anims, in memory and in the cache file.
#define DTIKI_HEADER_SIZE ((int)sizeof(dtiki_s))
#define DTIKI_FILE_HEADER_SIZE 360

inline dtikianim_t *TIKI_Anim(dtiki_s *tiki, int anim)
{
	return (dtikianim_t *)((byte *)tiki + tiki->ofs_anims[anim]);
}
inline dtikisurface_t *TIKI_Surfaces(dtiki_s *tiki)
{
	return (dtikisurface_t *)((byte *)tiki + tiki->ofs_surfaces);
}
inline dtikicmd_t *TIKI_ServerInitCmds(dtiki_s *tiki)
{
	return (dtikicmd_t *)((byte *)tiki + tiki->ofs_server_initcmds);
}
inline dtikicmd_t *TIKI_ClientInitCmds(dtiki_s *tiki)
{
	return (dtikicmd_t *)((byte *)tiki + tiki->ofs_client_initcmds);
}
inline dtikicmd_t *TIKI_AnimServerCmds(dtikianim_t *anim)
{
	return (dtikicmd_t *)((byte *)anim + anim->ofs_server_cmds);
}
inline dtikicmd_t *TIKI_AnimClientCmds(dtikianim_t *anim)
{
	return (dtikicmd_t *)((byte *)anim + anim->ofs_client_cmds);
}
inline char *TIKI_CmdArg(dtikicmd_t *cmd, int arg)
{
	return (char *)cmd + cmd->ofs_args[arg];
}

// ---------------------------------------------------------------------------
// Command query results, filled in memory of the caller. The argument
// pointers point into the model block and stay valid while it is loaded.

typedef struct {
	int num_args;
	char *args[TIKI_MAX_CMD_ARGS];
} tiki_singlecmd_t;

typedef struct {
	int num_cmds;
	tiki_singlecmd_t cmds[TIKI_MAX_COMMANDS];
} tiki_cmd_t;

// ---------------------------------------------------------------------------
// Models

Q_EXPORT tikiHandle_t TIKI_RegisterTiki(const char *name);
Q_EXPORT dtiki_s *TIKI_GetTiki(tikiHandle_t handle);
Q_EXPORT int TIKI_TikiHandleValid(tikiHandle_t handle, const char *name);
Q_EXPORT void TIKI_FreeTiki(tikiHandle_t handle);
Q_EXPORT void TIKI_FreeAll(void);

// Parses a ".tik" and hands back a new block and its size.
Q_EXPORT qboolean TIKI_LoadTIKIfile(const char *path, dtiki_s **out, int *size);
Q_EXPORT qboolean TIKI_LoadCachedTIKIfile(const char *name, dtiki_s **out, int *size);
Q_EXPORT void TIKI_SaveCachedTIKIfile(const char *name, dtiki_s *block, int size);
Q_EXPORT qboolean TIKI_RefreshCachedFile(const char *name);

// ---------------------------------------------------------------------------
// Queries

Q_EXPORT const char *TIKI_NameForNum(tikiHandle_t handle);
Q_EXPORT int TIKI_NumAnims(tikiHandle_t handle);
Q_EXPORT int TIKI_NumSurfaces(tikiHandle_t handle);
Q_EXPORT int TIKI_NumTags(tikiHandle_t handle);
Q_EXPORT void TIKI_CalculateBounds(tikiHandle_t handle, float scale, vec3_t mins, vec3_t maxs);
Q_EXPORT float TIKI_GlobalRadius(tikiHandle_t handle);
Q_EXPORT int TIKI_InitCommands_Server(tikiHandle_t handle, tiki_cmd_t *out);
Q_EXPORT int TIKI_InitCommands_Client(tikiHandle_t handle, tiki_cmd_t *out);
Q_EXPORT const char *TIKI_Anim_NameForNum(tikiHandle_t handle, int anim);
Q_EXPORT int TIKI_Anim_NumForName(tikiHandle_t handle, const char *name);
Q_EXPORT int TIKI_Anim_Random(tikiHandle_t handle, const char *prefix);
Q_EXPORT int TIKI_Anim_NumFrames(tikiHandle_t handle, int anim);
Q_EXPORT float TIKI_Anim_Time(tikiHandle_t handle, int anim);
Q_EXPORT void TIKI_Anim_Delta(tikiHandle_t handle, int anim, vec3_t delta);
Q_EXPORT void TIKI_Anim_AbsoluteDelta(tikiHandle_t handle, int anim, vec3_t delta);
Q_EXPORT int TIKI_Anim_Flags(tikiHandle_t handle, int anim);
Q_EXPORT int TIKI_Anim_HasServerCommands(tikiHandle_t handle, int anim);
Q_EXPORT int TIKI_Anim_HasClientCommands(tikiHandle_t handle, int anim);
Q_EXPORT int TIKI_Anim_CrossblendTime(tikiHandle_t handle, int anim);
Q_EXPORT int TIKI_Frame_Commands_Server(tikiHandle_t handle, int anim, int frame, tiki_cmd_t *out);
Q_EXPORT int TIKI_Frame_Commands_Client(tikiHandle_t handle, int anim, int frame, tiki_cmd_t *out);
Q_EXPORT void TIKI_Frame_Delta(tikiHandle_t handle, int anim, int frame, vec3_t delta);
Q_EXPORT float TIKI_Frame_Time(tikiHandle_t handle, int anim, int frame);
Q_EXPORT float TIKI_Frame_Radius(tikiHandle_t handle, int anim, int frame);
Q_EXPORT void TIKI_Frame_Bounds(tikiHandle_t handle, int anim, int frame, float scale, vec3_t mins, vec3_t maxs);
Q_EXPORT int TIKI_Surface_NameToNum(tikiHandle_t handle, const char *name);
Q_EXPORT const char *TIKI_Surface_NumToName(tikiHandle_t handle, int surface);
Q_EXPORT float TIKI_Surface_DamageMultiplier(tikiHandle_t handle, int surface);
Q_EXPORT int TIKI_Surface_Flags(tikiHandle_t handle, int surface);
Q_EXPORT int TIKI_Surface_NumSkins(tikiHandle_t handle, int surface);
Q_EXPORT int TIKI_Tag_NameToNum(tikiHandle_t handle, const char *name);
Q_EXPORT const char *TIKI_Tag_NumToName(tikiHandle_t handle, int tag);

// ---------------------------------------------------------------------------
// Alias lists of a model: nothing (NULL or 0) for a bad handle or a model
// without a list.

Q_EXPORT int TIKI_Alias_Add(tikiHandle_t handle, const char *alias, const char *realName, const char *parameters);
Q_EXPORT const char *TIKI_Alias_Find(tikiHandle_t handle, const char *alias);
Q_EXPORT const char *TIKI_Alias_FindRandom(tikiHandle_t handle, const char *alias);
Q_EXPORT const char *TIKI_Alias_FindDialog(tikiHandle_t handle, const char *alias, int random, int actor);
Q_EXPORT void TIKI_Alias_UpdateDialog(tikiHandle_t handle, const char *alias, int numTimesUsed, int used,
                                      int lastTimeUsed);
Q_EXPORT void TIKI_Alias_AddActorDialog(tikiHandle_t handle, const char *alias, int actor, int numTimesUsed,
                                        int used, int lastTimeUsed);
Q_EXPORT void TIKI_Alias_Dump(tikiHandle_t handle);
Q_EXPORT void TIKI_Alias_Clear(tikiHandle_t handle);
Q_EXPORT struct AliasList_s *TIKI_Alias_GetList(tikiHandle_t handle);

// ---------------------------------------------------------------------------
// Tags. Bone controllers come as five bone indexes (a value that is no bone,
// such as -1, does nothing) and five quaternions x, y, z, w; both may be
// NULL. Failures give the all-zero orientation (TIKI_Tag_Orientation) or
// the identity (the blending forms), after a report.

Q_EXPORT orientation_t TIKI_Tag_Orientation(tikiHandle_t handle, int anim, int frame, int tag, float scale,
                                            int *bone_tag, float (*bone_quat)[4]);
Q_EXPORT orientation_t TIKI_Tag_OrientationEx(tikiHandle_t handle, int anim, int frame, int tag, float scale,
                                              int *bone_tag, float (*bone_quat)[4], int oldanim, int oldframe,
                                              float backlerp, int anim_active, int torso_active, int torso_anim,
                                              int torso_frame, int torso_oldanim, int torso_oldframe,
                                              float torso_backlerp);
Q_EXPORT orientation_t TIKI_Tag_NamedOrientation(tikiHandle_t handle, int anim, int frame, float scale,
                                                 const char *tagName, int *bone_tag, float (*bone_quat)[4]);

// The tag of a render entity, with all the blending it asks for; the
// identity, after a report, when anything is out of range.
Q_EXPORT orientation_t TIKI_Tag_LerpOrientation(tikiHandle_t handle, refEntity_t *ent, int tag);

Q_EXPORT skelAnimFrame_t *TIKI_ValidateSkelFrame(dtiki_s *tiki, int anim, int frame);
// The bone, its parent and so on up to the root; out holds TIKI_MAX_BONES.
Q_EXPORT int TIKI_GetBoneDependencies(skelHeader_t *skel, int bone, int *out);

// The result of a ray test: one record, overwritten by every call.
typedef struct {
	int hit;
	int surface;
	vec3_t position;
	vec3_t normal;
	float damage_multiplier;
} tikiRayResult_t;

Q_EXPORT tikiRayResult_t *TIKI_RayIntersect(tikiHandle_t handle, int anim, int frame, float scale, float *origin,
                                            float (*axis)[3], float *start, float *end, unsigned char *surfaceFlags,
                                            float radius);
Q_EXPORT int TIKI_RayTriangleIntersect(float *start, float *dir, unsigned short *xyz, int *tri, float epsilon,
                                       float *t);

// ---------------------------------------------------------------------------
// Console commands and level data. The client registers "tikilist", "tiki"
// and "cachealltikis" on these.

Q_EXPORT void TIKI_ModelList(void);
Q_EXPORT void TIKI_ModelInfo(tikiHandle_t handle);
Q_EXPORT void TIKI_CacheAll(void);
Q_EXPORT void TIKI_FreeLevelData(void);
