// The model registry: names to handles, one record per model, and the
// registration passes that free what a level no longer uses. Model data
// lives in the renderer's static memory and goes with the pass.
#include "renderer/tr_flare.h"
#include "renderer/tr_model.h"
#include "renderer/tr_world.h"

#include <cmath>

model_t *loadmodel;

// The records themselves; tr.models points into them. TIKI records outlive
// a renderer restart's R_FreeModels, so they are not zone memory.
static model_t modelSlots[MAX_MOD_KNOWN];

shader_t *R_ModelShader(const char *name, int mipmap, int picmip, int repeat)
{
	return R_FindShader(name, LIGHTMAP_NONE, mipmap, picmip, repeat);
}

int R_ModelShaderIndex(const char *name, int mipmap, int picmip)
{
	if (!name[0]) {
		return 0;
	}
	const shader_t *sh = R_ModelShader(name, mipmap, picmip, qtrue);
	return (!sh || sh->defaultShader) ? 0 : sh->index;
}

model_t *R_GetModelByHandle(refHandle_t handle)
{
	if (handle < 1 || handle >= tr.numModels) {
		return tr.models[0];
	}
	return tr.models[handle];
}

model_t *R_AllocModel(void)
{
	int slot = 0;
	while (slot < tr.numModels && tr.models[slot]->name[0]) {
		slot++;
	}
	if (slot == tr.numModels) {
		if (tr.numModels == MAX_MOD_KNOWN) {
			return nullptr;
		}
		tr.models[slot] = &modelSlots[slot];
		tr.numModels++;
	}
	model_t *mod = tr.models[slot];
	mod->index = slot;
	mod->registrationSequence = r_sequencenumber;
	return mod;
}

static void R_FreeModel(model_t *mod)
{
	if (mod->type == MOD_TIKI) {
		ri.TIKI_FreeTiki(mod->tikiHandle);
	}
	memset(mod, 0, sizeof(*mod));
}

void R_ModelInit(void)
{
	memset(modelSlots, 0, sizeof(modelSlots));
	tr.numModels = 0;
	model_t *bad = R_AllocModel();
	Q_strncpyz(bad->name, "** BAD MODEL **", sizeof(bad->name));
	bad->type = MOD_BAD;
}

void R_FreeModels(void)
{
	for (int i = 0; i < tr.numModels; i++) {
		if (tr.models[i]->type != MOD_TIKI) {
			memset(tr.models[i], 0, sizeof(model_t));
		}
	}
}

static int R_DistinctLevels(const model_t *mod)
{
	int levels = 1;
	for (int lod = 1; lod < 3; lod++) {
		if (mod->md3[lod] && mod->md3[lod] != mod->md3[lod - 1]) {
			levels++;
		}
	}
	return levels;
}

void R_Modellist_f(void)
{
	int total = 0;
	for (int i = 1; i < tr.numModels; i++) {
		const model_t *mod = tr.models[i];
		ri.Printf(PRINT_ALL, "%8i : (%i) %s\n", mod->dataSize, R_DistinctLevels(mod), mod->name);
		total += mod->dataSize;
	}
	ri.Printf(PRINT_ALL, "%8i : Total models\n", total);
}

// Registers the skin shaders of every surface of a TIKI model; `keepEmpty`
// leaves the index of an empty name as it was.
static void R_RegisterTikiShaders(tikiHandle_t handle, int keepEmpty)
{
	dtiki_s *tiki = ri.TIKI_GetTiki(handle);
	if (!tiki) {
		return;
	}
	dtikisurface_t *surf = (dtikisurface_t *)((byte *)tiki + tiki->ofs_surfaces);
	for (int i = 0; i < tiki->num_surfaces; i++, surf++) {
		const int skins = surf->num_skins < TIKI_MAX_SKINS ? surf->num_skins : TIKI_MAX_SKINS;
		for (int j = 0; j < skins; j++) {
			if (!surf->shader[j][0] && keepEmpty) {
				continue;
			}
			surf->hShader[j] = R_ModelShaderIndex(surf->shader[j], !(surf->flags & TIKI_SURF_NOMIPMAPS),
			                                      !(surf->flags & TIKI_SURF_NOPICMIP));
		}
	}
}

static void R_CacheModel(model_t *mod)
{
	mod->registrationSequence = r_sequencenumber;
	if (mod->type == MOD_TIKI && mod->tikiHandle >= 0) {
		R_RegisterTikiShaders(mod->tikiHandle, qtrue);
	}
}

// The file of a level of detail: the name itself for level 0, otherwise
// the name without its extension and with "_<lod>.md3".
static void R_LodFileName(const char *name, int lod, char *out, size_t size)
{
	if (lod == 0) {
		Q_strncpyz(out, name, (int)size);
		return;
	}
	char base[MAX_QPATH];
	Q_strncpyz(base, name, sizeof(base));
	char *dot = strrchr(base, '.');
	if (dot) {
		*dot = '\0';
	}
	snprintf(out, size, "%s_%d.md3", base, lod);
}

// Loads one file into the model. Returns 1 when loaded, 0 when it failed,
// -1 when the file is missing; an unknown ident marks the model bad (-2).
static int R_LoadModelLevel(model_t *mod, int lod, const char *fileName, int *isMD4)
{
	void *buffer = nullptr;
	const int length = ri.FS_ReadFile(fileName, &buffer);
	if (!buffer) {
		return -1;
	}
	loadmodel = mod;
	int32_t ident = 0;
	if (length >= 4) {
		memcpy(&ident, buffer, sizeof(ident));
	}
	int loaded;
	try {
		if (ident == MD4_IDENT) {
			*isMD4 = qtrue;
			loaded = R_LoadMD4(mod, buffer, length, mod->name);
		} else if (ident == MD3_IDENT) {
			loaded = R_LoadMD3(mod, lod, buffer, length, mod->name);
		} else {
			ri.Printf(PRINT_WARNING, "RE_RegisterModel: unknown fileid for %s\n", mod->name);
			loaded = -2;
		}
	} catch (...) {
		// A drop error out of the loader: the file is released and the
		// model left bad before the error goes on.
		ri.FS_FreeFile(buffer);
		mod->type = MOD_BAD;
		throw;
	}
	ri.FS_FreeFile(buffer);
	return loaded;
}

static refHandle_t R_RegisterMesh(model_t *mod)
{
	const int lodbias = r_lodbias->integer;
	char fileName[MAX_QPATH + 8];
	int isMD4 = qfalse;
	int finest = -1;
	mod->numLods = 0;
	for (int lod = 2; lod >= 0; lod--) {
		R_LodFileName(mod->name, lod, fileName, sizeof(fileName));
		const int loaded = R_LoadModelLevel(mod, lod, fileName, &isMD4);
		if (loaded == -1) {
			continue;
		}
		if (loaded == -2 || (loaded == 0 && lod == 0)) {
			mod->type = MOD_BAD;
			return 0;
		}
		if (loaded == 0) {
			break;
		}
		mod->numLods++;
		if (isMD4) {
			return mod->index;  // a bone model has one level: the search ends
		}
		finest = lod;
		if (lod <= lodbias) {
			break;
		}
	}
	if (finest < 0) {
		mod->type = MOD_BAD;
		return 0;
	}
	for (int lod = finest - 1; lod >= 0; lod--) {
		mod->md3[lod] = mod->md3[lod + 1];
		mod->numLods++;
	}
	return mod->index;
}

static refHandle_t R_RegisterTiki(model_t *mod)
{
	mod->tikiHandle = ri.TIKI_RegisterTiki(mod->name);
	if (mod->tikiHandle < 0) {
		mod->type = MOD_BAD;
		return 0;
	}
	R_RegisterTikiShaders(mod->tikiHandle, qfalse);
	mod->type = MOD_TIKI;
	mod->dataSize = 0;
	return mod->index;
}

static refHandle_t R_RegisterSpriteModel(model_t *mod)
{
	mod->sprite = SPR_RegisterSprite(mod->name);
	if (!mod->sprite) {
		mod->type = MOD_BAD;
		return 0;
	}
	mod->dataSize = 0;
	mod->type = MOD_SPRITE;
	return mod->index;
}

refHandle_t RE_RegisterModel(const char *name)
{
	if (!name || !name[0]) {
		ri.Printf(PRINT_ALL, "RE_RegisterModel: NULL name\n");
		return 0;
	}
	if (strlen(name) >= MAX_QPATH) {
		Com_Printf("Model name exceeds MAX_QPATH\n");
		return 0;
	}
	for (int i = 1; i < tr.numModels; i++) {
		model_t *mod = tr.models[i];
		if (strcmp(mod->name, name)) {
			continue;
		}
		if (r_registration_active && mod->registrationSequence != r_sequencenumber) {
			R_CacheModel(mod);
		}
		return mod->type == MOD_BAD ? 0 : i;
	}
	model_t *mod = R_AllocModel();
	if (!mod) {
		ri.Printf(PRINT_WARNING, "RE_RegisterModel: R_AllocModel() failed for '%s'\n", name);
		return 0;
	}
	Q_strncpyz(mod->name, name, sizeof(mod->name));
	R_SyncRenderThread();
	const char *dot = strrchr(name, '.');
	if (dot && !Q_stricmp(dot + 1, "spr")) {
		return R_RegisterSpriteModel(mod);
	}
	if (dot && !Q_stricmp(dot + 1, "tik")) {
		return R_RegisterTiki(mod);
	}
	return R_RegisterMesh(mod);
}

void RE_BeginRegistration(glconfig_t *config)
{
	R_SyncRenderThread();
	for (int i = 1; i < tr.numModels; i++) {
		if (tr.models[i]->name[0] && tr.models[i]->type != MOD_TIKI) {
			R_FreeModel(tr.models[i]);
		}
	}
	ri.StaticClear();
	R_ClearWorld();  // its arrays lived in the memory just cleared
	*config = glConfig;
	// The new pass begins before anything below finds a shader: an image
	// found with the old sequence would be freed at the end of this pass
	// while its shader (a flare's, the corona's) still draws with it.
	r_sequencenumber++;
	r_registration_active = qtrue;
	tr.viewCluster = -1;
	R_ClearFlares();
	RE_ClearScene();
	R_SetupShaders();
	R_InitSkins();  // the skins lived in the static memory just cleared
	R_InitLensFlare();
	tr.registered = qtrue;
}

void RE_EndRegistration(void)
{
	r_registration_active = qfalse;
	R_SyncRenderThread();
	RB_ShowImages(qtrue);
	for (int i = 1; i < tr.numModels; i++) {
		model_t *mod = tr.models[i];
		if (mod->name[0] && mod->registrationSequence != r_sequencenumber) {
			R_FreeModel(mod);
		}
	}
	R_FreeUnusedImages();
}

// A sprite's quad, half its size on each side, scaled by the shader.
static void R_SpriteHalfSize(const sprite_t *spr, float *w, float *hgt)
{
	*w = spr->width * spr->scale * 0.5f;
	*hgt = spr->height * spr->scale * 0.5f;
}

void RE_LerpTag(orientation_t *tag, refHandle_t handle, int startFrame, int endFrame, float frac,
                const char *tagName)
{
	const model_t *mod = R_GetModelByHandle(handle);
	md3Tag_t *start = nullptr, *end = nullptr;
	if (mod->md3[0]) {
		start = R_FindTagInFrame(mod->md3[0], startFrame, tagName);
		end = R_FindTagInFrame(mod->md3[0], endFrame, tagName);
	}
	if (!start || !end) {
		VectorClear(tag->origin);
		AxisClear(tag->axis);
		return;
	}
	const float frontLerp = 1.0f - frac;
	const float backLerp = frac;
	for (int i = 0; i < 3; i++) {
		tag->origin[i] = start->origin[i] * frontLerp + end->origin[i] * backLerp;
		tag->axis[0][i] = start->axis[0][i] * frontLerp + end->axis[0][i] * backLerp;
		tag->axis[1][i] = start->axis[1][i] * frontLerp + end->axis[1][i] * backLerp;
		tag->axis[2][i] = start->axis[2][i] * frontLerp + end->axis[2][i] * backLerp;
	}
	VectorNormalize(tag->axis[0]);
	VectorNormalize(tag->axis[1]);
	VectorNormalize(tag->axis[2]);
}

// Bounds of frame 0 of level 0, or zero when the model has no MD3 level.
static void R_MeshBounds(const model_t *mod, vec3_t mins, vec3_t maxs)
{
	if (!mod->md3[0]) {
		VectorClear(mins);
		VectorClear(maxs);
		return;
	}
	const md3Frame_t *frame = (const md3Frame_t *)((const byte *)mod->md3[0] + mod->md3[0]->ofsFrames);
	VectorCopy(frame->bounds[0], mins);
	VectorCopy(frame->bounds[1], maxs);
}

void RE_ModelBounds(refHandle_t handle, vec3_t mins, vec3_t maxs)
{
	const model_t *mod = R_GetModelByHandle(handle);
	if (mod->bmodel) {
		const brushModel_t *bmodel = (const brushModel_t *)mod->bmodel;
		VectorCopy(bmodel->bounds[0], mins);
		VectorCopy(bmodel->bounds[1], maxs);
	} else if (mod->type == MOD_TIKI) {
		ri.TIKI_CalculateBounds(mod->tikiHandle, 1.0f, mins, maxs);
	} else if (mod->type == MOD_SPRITE) {
		float w, hgt;
		R_SpriteHalfSize(mod->sprite, &w, &hgt);
		VectorSet(mins, -w, -hgt, 0);
		VectorSet(maxs, w, hgt, 0);
	} else {
		R_MeshBounds(mod, mins, maxs);
	}
}

float RE_ModelRadius(refHandle_t handle)
{
	const model_t *mod = R_GetModelByHandle(handle);
	if (mod->type == MOD_TIKI && !mod->bmodel) {
		return ri.TIKI_GlobalRadius(mod->tikiHandle);
	}
	if (mod->type == MOD_SPRITE) {
		float w, hgt;
		R_SpriteHalfSize(mod->sprite, &w, &hgt);
		return w >= hgt ? w : hgt;
	}
	if (!mod->bmodel && !mod->md3[0]) {
		return 0;
	}
	vec3_t bounds[2];
	RE_ModelBounds(handle, bounds[0], bounds[1]);
	float radius = 0;
	for (int corner = 0; corner < 8; corner++) {
		const vec3_t v = {bounds[corner & 1][0], bounds[(corner >> 1) & 1][1], bounds[(corner >> 2) & 1][2]};
		const float len = VectorLength(v);
		if (len > radius) {
			radius = len;
		}
	}
	return radius;
}

tikiHandle_t RE_TIKI_GetHandle(refHandle_t handle)
{
	const model_t *mod = R_GetModelByHandle(handle);
	return mod->type == MOD_TIKI ? mod->tikiHandle : -1;
}

void RE_TIKI_FlushAll(void)
{
	for (int i = 1; i < tr.numModels; i++) {
		model_t *mod = tr.models[i];
		if (!mod->name[0] || mod->type != MOD_TIKI) {
			continue;
		}
		char name[MAX_QPATH];
		Q_strncpyz(name, mod->name, sizeof(name));
		R_FreeModel(mod);
		RE_RegisterModel(name);
	}
}
