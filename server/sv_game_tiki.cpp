// Model indexes for the game module: the module names models by their
// configstring number, the TIKI system by handle. A cache of one handle per
// model index joins the two, and re-registers a model whose handle went
// stale when the TIKI caches were rebuilt.
#include "server/sv_game.h"

#include <cstring>

#include "common/common.h"
#include "common/q_math.h"
#include "world/alias.h"

// One entry per model index: 0 for no TIKI model, else the handle + 1.
static int sv_modelHandles[MAX_MODELS];

// SV_SpawnServer runs this on a full spawn only, once the configstrings have been emptied and
// before the level's entities spawn. Model indexes are handed out afresh from then on, so a handle
// kept from the old level would sit under an index that now names another model. A restart that
// keeps the level skips this, because its configstrings and therefore its indexes stay the same.
void SV_ClearGameInterface(void)
{
	memset(sv_modelHandles, 0, sizeof(sv_modelHandles));
}

// Only the last three letters are compared, without regard to case, so "models/a.TIK" passes and
// the dot is not asked for. The length test comes first because name + len - 3 would point before
// the text for a shorter name. A null name must be ruled out by the caller, as strlen reads it at
// once.
static bool SV_IsTikiName(const char *name)
{
	const size_t len = strlen(name);
	return len > 2 && !Q_stricmp(name + len - 3, "tik");
}

// Registers a TIKI model for a cache entry; the new handle, -1 on failure.
static tikiHandle_t SV_RegisterTikiForIndex(int modelIndex, const char *name)
{
	CL_UpdateLoadingScreen();
	const tikiHandle_t handle = TIKI_RegisterTiki(name);
	// The shift by one lets zeroed memory mean "no TIKI model" although 0 is itself a handle:
	// handle 4 is stored as 5, handle 0 as 1, and a failure (-1) as 0. After a failure the queries
	// answer -1 without another attempt; only a new PF_ModelIndex or PF_setmodel call with the
	// name tries again.
	sv_modelHandles[modelIndex] = handle + 1;  // 0 when the registration failed
	return handle;
}

// Every wrapper below goes through here, so a query by the module can itself register a model
// again when its cached handle no longer fits. The result is -1 when there is no TIKI model, and
// callers must test for below zero, since 0 is a usable handle.
tikiHandle_t TIKI_Handle_For_ModelIndex(int modelIndex)
{
	// The index comes from the module: anything outside the model
	// configstrings has no model.
	if (modelIndex < 0 || modelIndex >= MAX_MODELS) {
		return -1;
	}
	char name[MAX_QPATH];
	// SV_GetConfigstring raises a drop error for an index outside its table and gives "" for an
	// unset one, so after the range check above the text is never null.
	const char *text = SV_GetConfigstring(CSTR_MODELS + modelIndex);
	// COM_Parse moves only the local pointer, so the configstring itself is left alone. Its first
	// word is copied out because the parser reuses its token buffer on the next call.
	Q_strncpyz(name, COM_Parse(&text), sizeof(name));

	// An empty entry ends the query here: a model is registered for the first time by
	// PF_ModelIndex or PF_setmodel, never by a mere question about it.
	if (!sv_modelHandles[modelIndex]) {
		return -1;
	}
	const tikiHandle_t handle = sv_modelHandles[modelIndex] - 1;
	// The name is passed along with the handle because a number alone proves little once the
	// caches were rebuilt: the same number may then stand for a different model.
	if (TIKI_TikiHandleValid(handle, name)) {
		return handle;
	}
	// This also rewrites the cache entry, so the next query finds the new handle. Should the
	// registration fail, the entry becomes 0 and later queries stop at the test above.
	return SV_RegisterTikiForIndex(modelIndex, name);
}

// SV_ModelIndex finds the name among the model configstrings or adds it, which also tells the
// clients while the game runs. A null or empty name gets index 0, and entry 0 is then cleared like
// that of any other name without a TIKI model.
int PF_ModelIndex(const char *name)
{
	const int index = SV_ModelIndex(name);
	if (!name || !SV_IsTikiName(name)) {
		sv_modelHandles[index] = 0;
		return index;
	}
	// A filled entry is accepted without checking that its handle is still good; that is left to
	// TIKI_Handle_For_ModelIndex at the next query.
	if (sv_modelHandles[index]) {
		return index;
	}
	// The module gets -1 when the TIKI cannot be registered, but the configstring stays set. A
	// later call with the same name finds the same index with an empty entry and tries the
	// registration again.
	return SV_RegisterTikiForIndex(index, name) < 0 ? -1 : index;
}

void PF_setmodel(gentity_t *ent, const char *name)
{
	// Com_Error with ERR_DROP does not return, which is why the name can be read right after this
	// test.
	if (!name) {
		Com_Error(ERR_DROP, "PF_setmodel: NULL");
	}
	// A name such as "*1" means a brush model inside the map. It has no TIKI, so it leaves here
	// before a configstring is looked up or a cache entry touched.
	if (name[0] == '*') {
		SV_SetBrushModel(ent, name);
		return;
	}
	const int index = SV_ModelIndex(name);
	// The index is stored before any registration and stays on the entity even if that fails,
	// whereas PF_ModelIndex reports the failure as -1.
	ent->s.modelindex = index;
	ent->bmodel = 0;
	if (!SV_IsTikiName(name)) {
		sv_modelHandles[index] = 0;
	} else if (!sv_modelHandles[index]) {
		SV_RegisterTikiForIndex(index, name);
	}
}

/*
==============================================================================
TIKI wrappers: a model index in place of the handle; without a TIKI model
the query is not made and a neutral value is returned.
==============================================================================
*/

static int PF_IsModel(int modelIndex)
{
	// Handle 0 counts as a model, hence the comparison with zero instead of a plain truth test.
	return TIKI_Handle_For_ModelIndex(modelIndex) >= 0;
}

// Gives null without a TIKI model, so the result must be tested before it is used as text.
static const char *PF_NameForNum(int modelIndex)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? nullptr : TIKI_NameForNum(h);
}

static int PF_NumAnims(int modelIndex)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_NumAnims(h);
}

// Answers 0 for every index and never looks at the cache; skins are counted per surface, by
// PF_SurfaceNumSkins.
static int PF_NumSkins(int)
{
	return 0;
}

static int PF_NumSurfaces(int modelIndex)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_NumSurfaces(h);
}

static int PF_NumTags(int modelIndex)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_NumTags(h);
}

static int PF_InitCommands(int modelIndex, tiki_cmd_t *out)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_InitCommands_Server(h, out);
}

// Without a TIKI model mins and maxs keep what the caller had in them, so they need a value before
// the call.
static void PF_CalculateBounds(int modelIndex, float scale, vec3_t mins, vec3_t maxs)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h >= 0) {
		TIKI_CalculateBounds(h, scale, mins, maxs);
	}
}

static const char *PF_Anim_NameForNum(int modelIndex, int anim)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? nullptr : TIKI_Anim_NameForNum(h, anim);
}

// A missing model gives -1, not the 0 used for counts, because 0 could be taken for the number of
// the first animation.
static int PF_Anim_NumForName(int modelIndex, const char *name)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? -1 : TIKI_Anim_NumForName(h, name);
}

static int PF_Anim_Random(int modelIndex, const char *name)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? -1 : TIKI_Anim_Random(h, name);
}

static int PF_Anim_NumFrames(int modelIndex, int anim)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_Anim_NumFrames(h, anim);
}

static float PF_Anim_Time(int modelIndex, int anim)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0.0f : TIKI_Anim_Time(h, anim);
}

// Here the output is cleared when there is no TIKI model, so the caller reads no movement.
// PF_Frame_Delta differs: it leaves its output as it was.
static void PF_Anim_Delta(int modelIndex, int anim, vec3_t delta)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h < 0) {
		VectorClear(delta);
		return;
	}
	TIKI_Anim_Delta(h, anim, delta);
}

static void PF_Anim_AbsoluteDelta(int modelIndex, int anim, vec3_t delta)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h < 0) {
		VectorClear(delta);
		return;
	}
	TIKI_Anim_AbsoluteDelta(h, anim, delta);
}

static int PF_Anim_Flags(int modelIndex, int anim)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_Anim_Flags(h, anim);
}

static int PF_Anim_HasCommands(int modelIndex, int anim)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_Anim_HasServerCommands(h, anim);
}

// With no TIKI model the count is 0 and out is not written, so only the returned count tells
// whether it may be read.
static int PF_Frame_Commands(int modelIndex, int anim, int frame, tiki_cmd_t *out)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_Frame_Commands_Server(h, anim, frame, out);
}

static void PF_Frame_Delta(int modelIndex, int anim, int frame, vec3_t delta)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h >= 0) {
		TIKI_Frame_Delta(h, anim, frame, delta);
	}
}

static float PF_Frame_Time(int modelIndex, int anim, int frame)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0.0f : TIKI_Frame_Time(h, anim, frame);
}

static void PF_Frame_Bounds(int modelIndex, int anim, int frame, float scale, vec3_t mins, vec3_t maxs)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h >= 0) {
		TIKI_Frame_Bounds(h, anim, frame, scale, mins, maxs);
	}
}

static int PF_Surface_NumForName(int modelIndex, const char *name)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? -1 : TIKI_Surface_NameToNum(h, name);
}

static const char *PF_Surface_NameForNum(int modelIndex, int surface)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? nullptr : TIKI_Surface_NumToName(h, surface);
}

static int PF_SurfaceFlags(int modelIndex, int surface)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_Surface_Flags(h, surface);
}

static int PF_SurfaceNumSkins(int modelIndex, int surface)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_Surface_NumSkins(h, surface);
}

// The neutral value is 1, not 0, because the result is a factor: 40 points of damage stay 40 on a
// model without a TIKI.
float PF_Surface_DamageMultiplier(int modelIndex, int surface)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 1.0f : TIKI_Surface_DamageMultiplier(h, surface);
}

static int PF_Tag_NumForName(int modelIndex, const char *name)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? -1 : TIKI_Tag_NameToNum(h, name);
}

static const char *PF_Tag_NameForNum(int modelIndex, int tag)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? nullptr : TIKI_Tag_NumToName(h, tag);
}

// Zero angles turn into the three unit axes, so whatever is attached with this result keeps its
// own rotation. A zeroed axis would flatten it to a point instead.
static orientation_t SV_IdentityOrientation(void)
{
	orientation_t o;
	VectorClear(o.origin);
	AnglesToAxis(vec3_origin, o.axis);
	return o;
}

static orientation_t PF_Tag_Orientation(int modelIndex, int anim, int frame, int tag, float scale, int *bone_tag,
                                        vec4_t *bone_quat)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	// On this path bone_tag and bone_quat are not touched. The message appears only in developer
	// mode.
	if (h < 0) {
		Com_DPrintf("PF_Tag_Orientation: not a tiki model\n");
		return SV_IdentityOrientation();
	}
	return TIKI_Tag_Orientation(h, anim, frame, tag, scale, bone_tag, bone_quat);
}

static orientation_t PF_Tag_OrientationEx(int modelIndex, int anim, int frame, int tag, float scale, int *bone_tag,
                                          vec4_t *bone_quat, int oldanim, int oldframe, float backlerp,
                                          int anim_active, int torso_active, int torso_anim, int torso_frame,
                                          int torso_oldanim, int torso_oldframe, float torso_backlerp)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h < 0) {
		Com_DPrintf("PF_Tag_OrientationEx: not a tiki model\n");
		return SV_IdentityOrientation();
	}
	return TIKI_Tag_OrientationEx(h, anim, frame, tag, scale, bone_tag, bone_quat, oldanim, oldframe, backlerp,
	                              anim_active, torso_active, torso_anim, torso_frame, torso_oldanim,
	                              torso_oldframe, torso_backlerp);
}

/*
==============================================================================
Model alias wrappers
==============================================================================
*/

static int PF_ModelAlias_Add(int modelIndex, const char *alias, const char *realName, const char *parameters)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? 0 : TIKI_Alias_Add(h, alias, realName, parameters);
}

static const char *PF_ModelAlias_FindRandom(int modelIndex, const char *alias)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? nullptr : TIKI_Alias_FindRandom(h, alias);
}

static void PF_ModelAlias_Dump(int modelIndex)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h >= 0) {
		TIKI_Alias_Dump(h);
	}
}

static void PF_ModelAlias_Clear(int modelIndex)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h >= 0) {
		TIKI_Alias_Clear(h);
	}
}

static const char *PF_ModelAlias_FindDialog(int modelIndex, const char *alias, int random, int actor)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? nullptr : TIKI_Alias_FindDialog(h, alias, random, actor);
}

static AliasList_s *PF_ModelAlias_GetList(int modelIndex)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	return h < 0 ? nullptr : TIKI_Alias_GetList(h);
}

static void PF_ModelAlias_UpdateDialog(int modelIndex, const char *alias, int numTimesUsed, int used,
                                       int lastTimeUsed)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h >= 0) {
		TIKI_Alias_UpdateDialog(h, alias, numTimesUsed, used, lastTimeUsed);
	}
}

// The last four arguments are all plain int, so the compiler will not notice two of them swapped;
// actor comes first here and is absent from PF_ModelAlias_UpdateDialog.
static void PF_ModelAlias_AddActorDialog(int modelIndex, const char *alias, int actor, int numTimesUsed, int used,
                                         int lastTimeUsed)
{
	const tikiHandle_t h = TIKI_Handle_For_ModelIndex(modelIndex);
	if (h >= 0) {
		TIKI_Alias_AddActorDialog(h, alias, actor, numTimesUsed, used, lastTimeUsed);
	}
}

// Each slot takes a function of exactly its own type, so a changed wrapper signature has to be
// changed in gameImport_t too. The four Alias_ functions at the end go in directly, with no model
// index to translate.
void SV_InitGameTikiImports(gameImport_t *import)
{
	import->ModelIndex = PF_ModelIndex;
	import->IsModel = PF_IsModel;
	import->setmodel = PF_setmodel;
	import->NumAnims = PF_NumAnims;
	import->NumSkins = PF_NumSkins;
	import->NumSurfaces = PF_NumSurfaces;
	import->NumTags = PF_NumTags;
	import->InitCommands = PF_InitCommands;
	import->CalculateBounds = PF_CalculateBounds;
	import->Anim_NameForNum = PF_Anim_NameForNum;
	import->Anim_NumForName = PF_Anim_NumForName;
	import->Anim_Random = PF_Anim_Random;
	import->Anim_NumFrames = PF_Anim_NumFrames;
	import->Anim_Time = PF_Anim_Time;
	import->Anim_Delta = PF_Anim_Delta;
	import->Anim_AbsoluteDelta = PF_Anim_AbsoluteDelta;
	import->Anim_Flags = PF_Anim_Flags;
	import->Anim_HasCommands = PF_Anim_HasCommands;
	import->Frame_Commands = PF_Frame_Commands;
	import->Frame_Delta = PF_Frame_Delta;
	import->Frame_Time = PF_Frame_Time;
	import->Frame_Bounds = PF_Frame_Bounds;
	import->Surface_NumForName = PF_Surface_NumForName;
	import->Surface_NameForNum = PF_Surface_NameForNum;
	import->SurfaceFlags = PF_SurfaceFlags;
	import->SurfaceNumSkins = PF_SurfaceNumSkins;
	import->Tag_NumForName = PF_Tag_NumForName;
	import->Tag_NameForNum = PF_Tag_NameForNum;
	import->Tag_Orientation = PF_Tag_Orientation;
	import->Tag_OrientationEx = PF_Tag_OrientationEx;
	import->ModelAlias_Add = PF_ModelAlias_Add;
	import->ModelAlias_FindRandom = PF_ModelAlias_FindRandom;
	import->ModelAlias_Dump = PF_ModelAlias_Dump;
	import->ModelAlias_Clear = PF_ModelAlias_Clear;
	import->ModelAlias_FindDialog = PF_ModelAlias_FindDialog;
	import->ModelAlias_GetList = PF_ModelAlias_GetList;
	import->ModelAlias_UpdateDialog = PF_ModelAlias_UpdateDialog;
	import->ModelAlias_AddActorDialog = PF_ModelAlias_AddActorDialog;
	import->NameForNum = PF_NameForNum;
	import->Alias_Add = Alias_Add;
	import->Alias_FindRandom = Alias_FindRandom;
	import->Alias_Dump = Alias_Dump;
	import->Alias_Clear = Alias_Clear;
}
