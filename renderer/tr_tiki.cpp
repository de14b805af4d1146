// TIKI model entities in the front end: vertex models choose their frames
// and add mesh records from a ring; skeletal models are posed into the
// scene's bone buffer. Both pick a level of detail, a fog and per-surface
// shaders. Every animation and frame number arrives from the network and is
// checked before it reaches a file image.
#include <cstring>

#include "renderer/tr_model.h"

// Skeletal entities take consecutive ranges of this buffer within a scene. R_AddSkelSurfaces poses
// from TIKI_Skel_boneindex on, keeps that index in the entity's firstBone and then advances it.
// RB_SkelMesh reads the same slots when the queued surface is drawn, so a range must stay
// untouched until then.
skelBone_t TIKI_Skel_Bones[MAX_SKELBONES];
int TIKI_Skel_boneindex;

namespace {

// Slots are picked by masking with TIKI_MESH_RING - 1, which only works while the size is a power
// of two. The index runs on from scene to scene; only the count of used records is reset.
tikiMeshSurf_t meshRing[TIKI_MESH_RING];
int meshRingIndex;
// Ring records this scene took: a scene never overwrites its own.
int meshRingSceneUsed;
// The frame whose queued commands still read the bones or the ring.
int posedFrame = -1;

// The animation file of a model's animation, of the kind the model needs.
void *AnimFile(dtiki_s *tiki, int anim, int ident)
{
	// The caller must have range-checked anim. The first int of a loaded file is its ident, so a
	// file of the other animation kind comes back as null here.
	const tikiAnimHandle_t handle = TIKI_Anim(tiki, anim)->anim_handle;
	void *file = handle >= 0 ? ri.TIKI_GetAnim(handle) : nullptr;
	if (!file || *(const int *)file != ident) {
		return nullptr;
	}
	return file;
}

// Holds pointers into the loaded animation files. The set is complete only when ValidateTikiFrames
// returned true.
struct TikiFrames {
	tikiHeader_t *anim, *oldAnim;
	tikiFrame_t *frame, *oldFrame;
};

// One animation and frame pair; `old` names the pair in the messages.
tikiHeader_t *ValidateTikiFrame(model_t *model, dtiki_s *tiki, int *anim, short *frame, const char *old)
{
	// The fallback is written through the pointers into the entity itself, because the back end
	// later indexes vertices with the same frame numbers. Animation 7 of a model with 5 becomes
	// animation 0, frame 0.
	if (*anim < 0 || *anim >= tiki->num_anims) {
		ri.Printf(PRINT_DEVELOPER, "R_AddTikiSurfaces: no such %sanim %d for '%s'\n", old, *anim, model->name);
		*anim = 0;
		*frame = 0;
	}
	// A model without animations has no animation 0 to fall back on, so the lookup is skipped and
	// the caller gets null.
	tikiHeader_t *file = tiki->num_anims > 0 ? (tikiHeader_t *)AnimFile(tiki, *anim, TIKI_IDENT) : nullptr;
	if (!file) {
		ri.Printf(PRINT_DEVELOPER, "R_AddTikiSurfaces: couldn't get anim %d in '%s'\n", *anim, model->name);
		return nullptr;
	}
	if (*frame < 0 || *frame >= file->numFrames) {
		ri.Printf(PRINT_DEVELOPER, "R_AddTikiSurfaces: no such %sframe %d in anim %d for '%s'\n", old, *frame, *anim,
		          model->name);
		*frame = 0;
	}
	return file;
}

// Both pairs must resolve: an old animation that can't be loaded drops the entity just as a
// missing current one does. Frame addresses are taken last, once the numbers are known to be in
// range.
bool ValidateTikiFrames(renderEntity_t *ent, model_t *model, dtiki_s *tiki, TikiFrames *out)
{
	refEntity_t &e = ent->e;
	out->anim = ValidateTikiFrame(model, tiki, &e.anim, &e.frame, "");
	if (!out->anim) {
		return false;
	}
	out->oldAnim = ValidateTikiFrame(model, tiki, &e.oldanim, &e.oldframe, "old");
	if (!out->oldAnim) {
		return false;
	}
	out->frame = TIKI_TanFrame(out->anim, e.frame);
	out->oldFrame = TIKI_TanFrame(out->oldAnim, e.oldframe);
	return true;
}

}  // namespace

int R_CullTikiBounds(const renderEntity_t *ent, float scale, const vec3_t originOffset, const float *mins,
                     const float *maxs, float radius, const float *oldMins, const float *oldMaxs, float oldRadius,
                     bool sameFrame)
{
	const int sphere =
	    R_CullModelSpheres(ent, originOffset, scale * radius, originOffset, scale * oldRadius, sameFrame);
	// A negative result means the spheres did not decide, and only then is the costlier box built.
	if (sphere >= 0) {
		return sphere;
	}
	vec3_t bounds[2];
	for (int i = 0; i < 3; i++) {
		// A blended vertex lies between its places in the two frames, so the box must hold both.
		// With minimums of -10 and -14, scale 2 and offset 5, the edge is -14 * 2 + 5 = -23.
		bounds[0][i] = (mins[i] < oldMins[i] ? mins[i] : oldMins[i]) * scale + originOffset[i];
		bounds[1][i] = (maxs[i] > oldMaxs[i] ? maxs[i] : oldMaxs[i]) * scale + originOffset[i];
	}
	if (ent->e.renderfx & RENDERFX_CULL_TO_OLDORIGIN) {
		for (int i = 0; i < 3; i++) {
			const float d = ent->e.origin[i] - ent->e.oldorigin[i];
			bounds[d > 0 ? 1 : 0][i] += d;
		}
	}
	return R_CullModelBox(bounds);
}

namespace {

// The flag byte of a model surface: the entity carries 32 of them.
int SurfaceFlags(const renderEntity_t *ent, int surface)
{
	// Surfaces past the array read as 0, so they are drawn, without a crossfade and without a skin
	// offset.
	return surface < NUM_ENTITY_SURFACES ? ent->e.surfaces[surface] : 0;
}

int SkinNum(const renderEntity_t *ent)
{
	// Negative numbers count as 0, which keeps the skin sums built on this from going below zero.
	return ent->e.skinNum > 0 ? ent->e.skinNum : 0;
}

// The shader index of skin k of a surface, or of its first skin when it has
// no such skin.
int SurfaceSkin(const dtikisurface_t *ds, int k)
{
	// The limit is the smaller of the model's count and the array size. With 2 skins, k = 3 gives
	// skin 0, not the last one.
	const int skins = ds->num_skins < TIKI_MAX_SKINS ? ds->num_skins : TIKI_MAX_SKINS;
	return ds->hShader[k >= 0 && k < skins ? k : 0];
}

// The order of choice is a replacing custom shader, then a custom skin, then the surface's own
// skins. A custom shader with the pass flag is ignored here, since R_AddTikiModelSurface draws it
// on top of the base one.
const shader_t *TikiSurfaceShader(const renderEntity_t *ent, const dtikisurface_t *ds, int surface, int flags)
{
	if (ent->e.customShader && !(ent->e.renderfx & RENDERFX_CUSTOMSHADER_PASS)) {
		return R_GetShaderByHandle(ent->e.customShader);
	}
	if (ent->e.customSkin > 0 && ent->e.customSkin < tr.numSkins) {
		const renderSkin_t *skin = R_GetSkinByHandle(ent->e.customSkin);
		if (skin->numSurfaces > 0) {
			// The modulo lets a short skin serve a longer model: surface 5 with a skin of 3
			// entries takes entry 2.
			return skin->surfaces[surface % skin->numSurfaces]->shader;
		}
		return tr.defaultShader;
	}
	// The low two flag bits step 0 to 3 skins on from the entity's own number: flags 2 with
	// skinNum 1 asks for skin 3.
	return R_GetShaderByHandle(SurfaceSkin(ds, (flags & 3) + SkinNum(ent)));
}

}  // namespace

// Shared by vertex and skeletal models. The record is queued by pointer, so it must begin with its
// surface type and outlive the draw.
void R_AddTikiModelSurface(drawSurfType_t *record, const renderEntity_t *ent, const dtikisurface_t *ds,
                           int surface, int fogNum, bool personal)
{
	const int flags = SurfaceFlags(ent, surface);
	const shader_t *shader = TikiSurfaceShader(ent, ds, surface, flags);
	R_AddModelShadowSurfaces(record, ent, shader, fogNum, personal);
	if (!personal) {
		if ((flags & TIKI_SURF_CROSSFADE) && ds->num_skins > 1) {
			// Bit 2 chooses the pair to fade between. With skinNum 0 that is skins 0 and 1, or 2
			// and 3; if the surface has just 3 skins, the second pair draws skin 2 alone.
			const int j = (flags & 2) + SkinNum(ent);
			const int skins = ds->num_skins < TIKI_MAX_SKINS ? ds->num_skins : TIKI_MAX_SKINS;
			R_AddDrawSurf(record, R_GetShaderByHandle(SurfaceSkin(ds, j)), fogNum, 0);
			if (j + 1 < skins) {
				R_AddDrawSurf(record, R_GetShaderByHandle(ds->hShader[j + 1]), fogNum, 0);
			}
		} else {
			R_AddDrawSurf(record, shader, fogNum, 0);
		}
	}
	if (ent->e.customShader && (ent->e.renderfx & RENDERFX_CUSTOMSHADER_PASS)) {
		R_AddDrawSurf(record, R_GetShaderByHandle(ent->e.customShader), fogNum, 0);
	}
}

// To be called whenever bones or ring records were handed to the queue; R_TikiBeginScene relies on
// it to know whether it must wait.
void R_TikiPosed(void)
{
	posedFrame = tr.frameCount;
}

void R_ShowTikiLod(const renderEntity_t *ent, int skeletal)
{
	if (!r_showlod->integer) {
		return;
	}
	const float lod = ent->lodpercentage[0];
	int survivors = 0, total = 0;
	R_CountTikiLodTris(ent, lod, &survivors, &total, skeletal);
	// Packs two counts into one number, survivors before the point and total after it: 120 of 450
	// triangles has 3 digits and shows as 120.450.
	const int digits = total >= 1000 ? 4 : total >= 100 ? 3 : total >= 10 ? 2 : 1;
	float number = (float)survivors;
	float place = 1;
	for (int i = 0; i < digits; i++) {
		place *= 0.1f;
	}
	number += total * place;
	vec3_t origin;
	VectorCopy(ent->e.origin, origin);
	origin[2] += 100;
	R_DrawDebugNumber(origin, number, lod != 0 ? 1.0f / lod : 1.0f, 1, 1, 0, digits);
}

void R_TikiBeginScene(void)
{
	// A second scene in one frame would overwrite bones and records that the first scene's queued
	// commands still read, so the render thread has to finish first. The counters may only be
	// reset after that wait.
	if (posedFrame == tr.frameCount && (TIKI_Skel_boneindex > 0 || meshRingSceneUsed > 0)) {
		R_SyncRenderThread();
	}
	TIKI_Skel_boneindex = 0;
	meshRingSceneUsed = 0;
}

float R_TikiCalcLod(const vec3_t point, const dtiki_s *tiki, float radius)
{
	return R_CalcLod(point, radius, tiki->lod_scale, tiki->lod_bias);
}

int R_CalcFogNum(const vec3_t point, float radius)
{
	// Treats the point as the bottom of the model: radius 64 gives a sphere of radius 32 centred
	// 32 units up, reaching from the point to 64 above it.
	const float half = radius * 0.5f;
	const vec3_t centre = {point[0], point[1], point[2] + half};
	return R_SpriteFogNum(centre, half);
}

void R_AddTikiSurfaces(renderEntity_t *ent)
{
	model_t *model = tr.currentModel;
	dtiki_s *tiki = ri.TIKI_GetTiki(model->tikiHandle);
	if (!tiki) {
		ri.Printf(PRINT_DEVELOPER, "R_AddTikiSurfaces: couldn't get tiki '%s'\n", model->name);
		return;
	}
	// A model hidden from the main view still draws normally in portal views.
	const bool personal = (ent->e.renderfx & RENDERFX_HIDE_IN_MAINVIEW) && !tr.viewParms.isPortal;
	if (tiki->skel_handle >= 0) {
		R_AddSkelSurfaces(ent, model, tiki, personal);
		return;
	}
	TikiFrames f;
	if (!ValidateTikiFrames(ent, model, tiki, &f)) {
		return;
	}
	const float scale = tiki->scale * ent->e.scale;
	vec3_t originOffset;
	VectorScale(tiki->origin, scale, originOffset);
	if (R_CullTikiBounds(ent, scale, originOffset, f.frame->mins, f.frame->maxs, f.frame->radius, f.oldFrame->mins,
	                  f.oldFrame->maxs, f.oldFrame->radius, f.frame == f.oldFrame) == CULL_OUTSIDE) {
		return;
	}
	vec3_t point;
	VectorAdd(ent->e.origin, originOffset, point);
	const float radius = scale * f.frame->radius;
	// Main and portal views have a slot each, so that one doesn't overwrite the detail chosen for
	// the other. EntityLod picks the slot by the same test.
	ent->lodpercentage[tr.viewParms.isPortal ? 1 : 0] = R_TikiCalcLod(point, tiki, radius);
	const int fogNum = R_CalcFogNum(point, radius);

	const dtikisurface_t *ds = TIKI_Surfaces(tiki);
	tikiSurface_t *surf = TIKI_TanFirstSurface(f.anim);
	tikiSurface_t *oldSurf = TIKI_TanFirstSurface(f.oldAnim);
	// Both files are walked in step with the model's surface list, so the shortest of the three
	// sets the end.
	int count = tiki->num_surfaces;
	count = count < f.anim->numSurfaces ? count : f.anim->numSurfaces;
	count = count < f.oldAnim->numSurfaces ? count : f.oldAnim->numSurfaces;
	for (int i = 0; i < count; i++, surf = TIKI_TanNextSurface(surf), oldSurf = TIKI_TanNextSurface(oldSurf)) {
		if (SurfaceFlags(ent, i) & TIKI_SURF_NODRAW) {
			continue;
		}
		if (meshRingSceneUsed >= TIKI_MESH_RING) {
			break;  // the ring holds one scene's records and no more
		}
		tikiMeshSurf_t *record = &meshRing[meshRingIndex & (TIKI_MESH_RING - 1)];
		record->surfaceType = SF_TIKIMESH;
		record->surface = surf;
		record->oldSurface = oldSurf;
		R_AddTikiModelSurface((drawSurfType_t *)record, ent, &ds[i], i, fogNum, personal);
		meshRingIndex = (meshRingIndex + 1) & (TIKI_MESH_RING - 1);
		meshRingSceneUsed++;
		R_TikiPosed();
	}
	// RB_TikiMesh draws nothing unless all three are set. They must also be in place before
	// R_ShowTikiLod, whose count reads tikiData.
	ent->e.oldFrameData = f.oldFrame;
	ent->e.frameData = f.frame;
	ent->e.tikiData = tiki;
	R_ShowTikiLod(ent, 0);
}

// The Hamilton product a * b with w last. The result goes through locals because callers pass the
// same array as input and output.
void QuatMult(const float a[4], const float b[4], float out[4])
{
	const float x = a[3] * b[0] + b[3] * a[0] + a[1] * b[2] - a[2] * b[1];
	const float y = a[3] * b[1] + b[3] * a[1] + a[2] * b[0] - a[0] * b[2];
	const float z = a[3] * b[2] + b[3] * a[2] + a[0] * b[1] - a[1] * b[0];
	const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
	out[0] = x;
	out[1] = y;
	out[2] = z;
	out[3] = w;
}

void QuatUnprojectVector(const float q[4], const vec3_t v, vec3_t out)
{
	mat3_t m;
	QuatToMat(q, m);
	// The inverse of a rotation is its transpose.
	vec3_t t;
	for (int i = 0; i < 3; i++) {
		t[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
	}
	VectorCopy(t, out);
}

// Fills only the rotation and offset; the matrix is left for PoseHierarchy. The index must be
// below the file's bone count, which BoneOf checks.
void R_GetBone(int index, const skelAnimFrame_t *frame, int, skelBone_t *out)
{
	const skelAnimBone_t &bone = frame->bones[index];
	for (int i = 0; i < 4; i++) {
		out->quat[i] = bone.quat[i] * SKEL_QUAT_SCALE;
	}
	for (int i = 0; i < 3; i++) {
		out->offset[i] = bone.offset[i] * SKEL_OFFSET_SCALE;
	}
}

// Multiplies a row vector by the matrix, so (1, 0, 0) yields row 0. The temporary lets in and out
// be the same vector.
void LocalMatrixTransformVector(const vec3_t in, const float matrix[3][3], vec3_t out)
{
	vec3_t t;
	for (int i = 0; i < 3; i++) {
		t[i] = in[0] * matrix[0][i] + in[1] * matrix[1][i] + in[2] * matrix[2][i];
	}
	VectorCopy(t, out);
}
