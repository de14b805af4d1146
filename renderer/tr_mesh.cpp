// The surfaces of MD3 and MD4 model entities: level of detail, culling by
// the frames' bounds, fog, the shader of each surface, and the two
// tessellators that pose their vertices.
#include <cstring>

#include "renderer/tr_light.h"
#include "renderer/tr_model.h"

namespace {

// Caps r_lodscale at 20, so a setting of 50 acts as 20. There is no floor here; both callers clamp
// the level they compute from it.
float LodScaleCvar(void)
{
	const float most = r_lodscale->value;
	return most > 20 ? 20 : most;
}

// MD3 frames have a fixed size, so plain pointer arithmetic finds one. The frame number is not
// checked here: ValidateFrames must have run on the entity first.
const md3Frame_t *MD3Frame(const md3Header_t *header, int frame)
{
	return (const md3Frame_t *)((const byte *)header + header->ofsFrames) + frame;
}

const md4Frame_t *MD4Frame(const md4Header_t *header, int frame)
{
	// An MD4 frame carries its bones, so its size depends on the model and md4Frame_t cannot be
	// indexed as an array. With 10 bones a frame takes 56 + 10 * 48 = 536 bytes, and frame 3
	// starts 1608 bytes after ofsFrames.
	const int size = MD4_FRAME_HEADER + header->numBones * (int)sizeof(md4Bone_t);
	return (const md4Frame_t *)((const byte *)header + header->ofsFrames + (size_t)frame * size);
}

// Frame numbers come from the network: both are kept inside the model, with
// the message the model's author sees when an animation asks for too much.
void ValidateFrames(renderEntity_t *ent, int numFrames, const char *function)
{
	// One bad number resets both. In a 10-frame model, frame 5 with oldframe 99 becomes 0 and 0,
	// which also turns interpolation off, since the tessellators compare the two.
	if (ent->e.frame >= numFrames || ent->e.frame < 0 || ent->e.oldframe >= numFrames || ent->e.oldframe < 0) {
		ri.Printf(PRINT_DEVELOPER, "%s: no such frame %d to %d for '%s'\n", function, ent->e.oldframe,
		          ent->e.frame, tr.currentModel->name);
		ent->e.frame = 0;
		ent->e.oldframe = 0;
	}
}

// Picks by precedence: the entity's custom shader, then its custom skin, then the shader list in
// the model file, then the default shader.
shader_t *MD3SurfaceShader(const md3Surface_t *surf, const renderEntity_t *ent)
{
	if (ent->e.customShader) {
		return R_GetShaderByHandle(ent->e.customShader);
	}
	// A skin handle of 0 or out of range falls through to the model's own shaders. A valid skin
	// that does not name this surface ends in the default shader instead.
	if (ent->e.customSkin > 0 && ent->e.customSkin < tr.numSkins) {
		const renderSkin_t *skin = R_GetSkinByHandle(ent->e.customSkin);
		for (int j = 0; j < skin->numSurfaces; j++) {
			if (!strcmp(skin->surfaces[j]->name, surf->name)) {
				return skin->surfaces[j]->shader;
			}
		}
		return tr.defaultShader;
	}
	if (surf->numShaders > 0) {
		// A negative skin number counts as 0, because the remainder below would otherwise be a
		// negative index. Numbers past the end wrap: skin 5 of 3 shaders uses entry 2.
		const int skinNum = ent->e.skinNum > 0 ? ent->e.skinNum : 0;
		const md3Shader_t *shaders = (const md3Shader_t *)((const byte *)surf + surf->ofsShaders);
		return tr.shaders[shaders[skinNum % surf->numShaders].shaderIndex];
	}
	return tr.defaultShader;
}

// A model surface's triangles, after the batch's vertices so far.
void AppendTriangles(const int *tris, int numTriangles)
{
	// Indexes in the file count from the surface's first vertex, so with 100 vertices already
	// batched index 2 becomes 102. Callers must therefore advance tess.numVertexes only after this
	// call.
	for (int i = 0; i < numTriangles * 3; i++) {
		tess.indexes[tess.numIndexes + i] = (unsigned)(tess.numVertexes + tris[i]);
	}
	tess.numIndexes += numTriangles * 3;
}

}  // namespace

// Projects a point |r| above the view axis at the sphere's depth and returns its height after the
// perspective divide. With m[5] = 1, m[11] = -1 and the other terms zero, radius 16 at depth 64
// gives 16 / 64 = 0.25.
float R_ProjectRadiusInView(const viewParameters_t *view, float r, const vec3_t point)
{
	const float d = DotProduct(view->orientation.axis[0], point) -
	                DotProduct(view->orientation.axis[0], view->orientation.origin);
	// Callers treat 0 as a case of its own, a centre level with or behind the eye, and choose full
	// detail for it.
	if (d <= 0) {
		return 0;
	}
	const float *m = view->projectionMatrix;
	const float y = fabsf(r) * m[5] - d * m[9] + m[13];
	const float w = fabsf(r) * m[7] - d * m[11] + m[15];
	const float p = w != 0 ? y / w : 1;
	return p > 1 ? 1 : p;
}

float R_ProjectRadius(float r, const vec3_t point)
{
	return R_ProjectRadiusInView(&tr.viewParms, r, point);
}

float R_CalcLodInView(const viewParameters_t *view, const vec3_t point, float radius, float lodScale, float lodBias)
{
	const float p = R_ProjectRadiusInView(view, radius, point);
	const float value = p == 0 ? 1 : lodScale * p * LodScaleCvar();
	const float lod = value - (r_lodbias->value + lodBias);
	// A view or model placed at NaN gives the least detail, not a NaN.
	return !(lod >= 0) ? 0 : lod > 1 ? 1 : lod;
}

float R_CalcLod(const vec3_t point, float radius, float lodScale, float lodBias)
{
	return R_CalcLodInView(&tr.viewParms, point, radius, lodScale, lodBias);
}

int R_ComputeLOD(const renderEntity_t *ent)
{
	const model_t *model = tr.currentModel;
	int lod = 0;
	if (model->numLods > 1) {
		const md3Frame_t *frame = MD3Frame(model->md3[0], ent->e.frame);
		const float radius = RadiusFromBounds(frame->bounds[0], frame->bounds[1]);
		const float p = R_ProjectRadius(radius, ent->e.origin);
		const float lodFraction = p == 0 ? 0 : 1.0f - p * LodScaleCvar();
		lod = R_SaturateToInt(lodFraction * model->numLods);
		// A near model can have a projected size times scale above 1, which makes the fraction
		// negative; it then gets level 0.
		lod = lod < 0 ? 0 : lod >= model->numLods ? model->numLods - 1 : lod;
	}
	// The bias is added after the first clamp, so the sum needs a clamp of its own. A positive
	// r_lodbias moves towards coarser levels, and a model with one level stays at 0.
	lod += r_lodbias->integer;
	const int last = model->numLods > 1 ? model->numLods - 1 : 0;
	return lod < 0 ? 0 : lod > last ? last : lod;
}

int R_CullModelSpheres(const renderEntity_t *ent, const vec3_t centre, float radius, const vec3_t oldCentre,
                       float oldRadius, bool sameFrame)
{
	// A radius in model units does not describe a model scaled by its axes, so the decision is
	// left to the box.
	if (ent->e.nonNormalizedAxes) {
		return -1;
	}
	frontEndCounters_t &pc = tr.pc;
	const int cull = R_CullLocalPointAndRadius(centre, radius);
	if (sameFrame) {
		switch (cull) {
		case CULL_INSIDE: pc.c_sphere_cull_md3_in++; return CULL_INSIDE;
		case CULL_OUTSIDE: pc.c_sphere_cull_md3_out++; return CULL_OUTSIDE;
		default: pc.c_sphere_cull_md3_clip++; return -1;
		}
	}
	// While two frames are blended, one sphere decides only if both give the same answer. One
	// inside and one outside returns -1 without touching the sphere counters.
	const int oldCull = R_CullLocalPointAndRadius(oldCentre, oldRadius);
	if (cull != oldCull) {
		return -1;
	}
	switch (cull) {
	case CULL_INSIDE: pc.c_sphere_cull_md3_in++; return CULL_INSIDE;
	case CULL_OUTSIDE: pc.c_sphere_cull_md3_out++; return CULL_OUTSIDE;
	default: pc.c_sphere_cull_md3_clip++; return -1;
	}
}

int R_CullModelBox(const vec3_t bounds[2])
{
	const int cull = R_CullLocalBox(bounds);
	switch (cull) {
	case CULL_INSIDE: tr.pc.c_box_cull_md3_in++; break;
	case CULL_CLIPPED: tr.pc.c_box_cull_md3_clip++; break;
	default: tr.pc.c_box_cull_md3_out++; break;
	}
	return cull;
}

// Tries the cheap spheres first and the box only when they return -1. The result is for the blend
// of both frames, not just the current one.
int R_CullMD3Model(const md3Header_t *header, const renderEntity_t *ent)
{
	const md3Frame_t *frame = MD3Frame(header, ent->e.frame);
	const md3Frame_t *old = MD3Frame(header, ent->e.oldframe);
	const int sphere = R_CullModelSpheres(ent, frame->localOrigin, frame->radius, old->localOrigin, old->radius,
	                                      ent->e.frame == ent->e.oldframe);
	if (sphere >= 0) {
		return sphere;
	}
	// The union of both frames' boxes. A vertex blended between two poses lies on the line between
	// them, so it stays within this box: minimums of -8 and -12 give -12.
	vec3_t bounds[2];
	for (int i = 0; i < 3; i++) {
		bounds[0][i] = frame->bounds[0][i] < old->bounds[0][i] ? frame->bounds[0][i] : old->bounds[0][i];
		bounds[1][i] = frame->bounds[1][i] > old->bounds[1][i] ? frame->bounds[1][i] : old->bounds[1][i];
	}
	return R_CullModelBox(bounds);
}

// Only the current frame's sphere is used. A nonzero result also keeps R_AddModelShadowSurfaces
// from adding shadows.
int R_ComputeFogNum(const md3Header_t *header, const renderEntity_t *ent)
{
	const md3Frame_t *frame = MD3Frame(header, ent->e.frame);
	vec3_t centre;
	VectorAdd(frame->localOrigin, ent->e.origin, centre);
	return R_SpriteFogNum(centre, frame->radius);
}

void R_LatLongToNormal(int lat, int lng, vec3_t out)
{
	// Turns a byte angle into a table index. The cosine is the sine a quarter turn further on, and
	// the mask wraps that index, which needs a table size that is a power of two. Latitude 0 gives
	// (0, 0, 1) for any longitude; latitude 64 with longitude 0 gives (1, 0, 0).
	const int a = (lat & 0xff) * (FUNCTABLE_SIZE / 256);
	const int b = (lng & 0xff) * (FUNCTABLE_SIZE / 256);
	const int quarter = FUNCTABLE_SIZE / 4;
	const float sinLat = tr.sinTable[a], cosLat = tr.sinTable[(a + quarter) & (FUNCTABLE_SIZE - 1)];
	const float sinLng = tr.sinTable[b], cosLng = tr.sinTable[(b + quarter) & (FUNCTABLE_SIZE - 1)];
	out[0] = cosLng * sinLat;
	out[1] = sinLng * sinLat;
	out[2] = cosLat;
}

void R_AddModelShadowSurfaces(drawSurfType_t *surface, const renderEntity_t *ent, const shader_t *shader,
                              int fogNum, bool personal)
{
	const int shadows = r_shadows->integer;
	const int fx = ent->e.renderfx;
	if (fogNum || shader->sort != SORT_OPAQUE || !(fx & RENDERFX_CASTSHADOW)) {
		return;
	}
	// Stencil shadows are withheld from a personal model, while the projection shadow below does
	// not test for it. A model hidden in the main view can thus still cast a projected shadow.
	if (!personal && shadows == 2 && (fx & RENDERFX_STENCILSHADOW) && !(fx & RENDERFX_NEAR_DEPTHRANGE)) {
		R_AddDrawSurf(surface, tr.shadowShader, 0, 0);
	}
	if (shadows == 3 && (fx & RENDERFX_PROJSHADOW)) {
		R_AddDrawSurf(surface, tr.projectionShadowShader, 0, 0);
	}
}

void R_AddMD3Surfaces(renderEntity_t *ent)
{
	const model_t *model = tr.currentModel;
	const md3Header_t *first = model->md3[0];
	// True for a model hidden from the main view while that view is being drawn; in a portal view
	// the same model is drawn normally.
	const bool personal = (ent->e.renderfx & RENDERFX_HIDE_IN_MAINVIEW) && !tr.viewParms.isPortal;
	// Wrapping comes before validation, so frame 13 of 10 plays as frame 3 rather than being
	// reset. A negative remainder is left for ValidateFrames, which sets both frames to 0.
	if (ent->e.renderfx & RENDERFX_WRAP_FRAMES) {
		ent->e.frame = (short)(ent->e.frame % first->numFrames);
		ent->e.oldframe = (short)(ent->e.oldframe % first->numFrames);
	}
	// Must precede R_ComputeLOD and the culling, which use the frame numbers to address the file's
	// data.
	ValidateFrames(ent, first->numFrames, "R_AddMD3Surfaces");
	int lod = R_ComputeLOD(ent);
	const md3Header_t *header = model->md3[lod];
	// A coarser level made by another tool may hold fewer frames.
	if (ent->e.frame >= header->numFrames || ent->e.oldframe >= header->numFrames) {
		header = first;
	}
	if (R_CullMD3Model(header, ent) == CULL_OUTSIDE) {
		return;
	}
	// Shadows need the light's direction before the surfaces are sorted.
	if (r_shadows->integer > 1) {
		R_SetupEntityLighting(&tr.refdef, ent,
		                      (ent->e.renderfx & RENDERFX_LIGHTINGORIGIN) ? ent->e.lightingOrigin : ent->e.origin);
	}
	const int fogNum = R_ComputeFogNum(header, ent);
	md3Surface_t *surf = (md3Surface_t *)((byte *)header + header->ofsSurfaces);
	for (int i = 0; i < header->numSurfaces; i++) {
		const shader_t *shader = MD3SurfaceShader(surf, ent);
		R_AddModelShadowSurfaces((drawSurfType_t *)surf, ent, shader, fogNum, personal);
		if (!personal) {
			R_AddDrawSurf((drawSurfType_t *)surf, shader, fogNum, 0);
		}
		// Surfaces vary in length and follow one another; ofsEnd is counted from the start of the
		// current surface.
		surf = (md3Surface_t *)((byte *)surf + surf->ofsEnd);
	}
}

// Queues the surfaces of the first level of detail only, with fog number 0 and no culling or
// shadow surfaces. A model without levels draws nothing.
void R_AddAnimSurfaces(renderEntity_t *ent)
{
	const md4Header_t *header = tr.currentModel->md4;
	ValidateFrames(ent, header->numFrames, "R_AddAnimSurfaces");
	if (header->numLODs < 1) {
		return;
	}
	const md4LOD_t *lod = (const md4LOD_t *)((const byte *)header + header->ofsLODs);
	// The surface offset counts from the level's record, not from the file header.
	md4Surface_t *surf = (md4Surface_t *)((byte *)lod + lod->ofsSurfaces);
	for (int i = 0; i < lod->numSurfaces; i++) {
		R_AddDrawSurf((drawSurfType_t *)surf, R_GetShaderByHandle(surf->shaderIndex), 0, 0);
		surf = (md4Surface_t *)((byte *)surf + surf->ofsEnd);
	}
}

void RB_SurfaceMesh(void *surface)
{
	const md3Surface_t *surf = (const md3Surface_t *)surface;
	const refEntity_t &e = backEnd.currentEntity->e;
	// Equal frames force the blend to 0 whatever the entity holds, which selects the cheaper
	// single-pose path below.
	const float backlerp = e.frame == e.oldframe ? 0 : e.backlerp;
	RB_CheckOverflow(surf->numVerts, surf->numTriangles * 3);

	// Read after the overflow check, because making room can flush the batch and change the vertex
	// count.
	const int first = tess.numVertexes;
	AppendTriangles((const int *)((const byte *)surf + surf->ofsTriangles), surf->numTriangles);

	const md3XyzNormal_t *verts = (const md3XyzNormal_t *)((const byte *)surf + surf->ofsXyzNormals);
	// Vertices are stored frame after frame: with 100 vertices, frame 3 starts at record 300.
	const md3XyzNormal_t *now = verts + (size_t)e.frame * surf->numVerts;
	const md3XyzNormal_t *old = verts + (size_t)e.oldframe * surf->numVerts;
	const float front = 1.0f - backlerp;
	for (int i = 0; i < surf->numVerts; i++) {
		float *xyz = tess.xyz[first + i];
		float *normal = tess.normal[first + i];
		R_LatLongToNormal(now[i].normal & 0xff, (now[i].normal >> 8) & 0xff, normal);
		if (backlerp == 0) {
			for (int k = 0; k < 3; k++) {
				xyz[k] = now[i].xyz[k] * (1.0f / 64);
			}
			continue;
		}
		vec3_t oldNormal;
		R_LatLongToNormal(old[i].normal & 0xff, (old[i].normal >> 8) & 0xff, oldNormal);
		for (int k = 0; k < 3; k++) {
			// Positions are in 64ths of a unit. An old value of 64 and a new one of 128 at
			// backlerp 0.25 give 0.25 + 1.5 = 1.75.
			xyz[k] = old[i].xyz[k] * backlerp / 64 + now[i].xyz[k] * front / 64;
			normal[k] = normal[k] * front + oldNormal[k] * backlerp;
		}
		// A blend of two unit normals is shorter than one unit: halfway between perpendicular ones
		// it is about 0.707 long.
		VectorNormalize(normal);
	}
	// Texture coordinates are stored once and shared by the frames, so no frame offset applies.
	const md3St_t *st = (const md3St_t *)((const byte *)surf + surf->ofsSt);
	for (int i = 0; i < surf->numVerts; i++) {
		tess.texCoords[first + i][0][0] = st[i].st[0];
		tess.texCoords[first + i][0][1] = st[i].st[1];
	}
	tess.numVertexes += surf->numVerts;
}

void RB_SurfaceAnim(void *surface)
{
	const md4Surface_t *surf = (const md4Surface_t *)surface;
	const md4Header_t *header = (const md4Header_t *)((const byte *)surf + surf->ofsHeader);
	const refEntity_t &e = backEnd.currentEntity->e;
	const float backlerp = e.frame == e.oldframe ? 0 : e.backlerp;
	const float frontlerp = 1.0f - backlerp;
	const md4Frame_t *frame = MD4Frame(header, e.frame);
	const md4Frame_t *old = MD4Frame(header, e.oldframe);

	RB_CheckOverflow(surf->numVerts, surf->numTriangles * 3);
	const int first = tess.numVertexes;
	AppendTriangles((const int *)((const byte *)surf + surf->ofsTriangles), surf->numTriangles);

	// Temporary memory: the bone count is the file's and has no fixed bound.
	const int numBones = header->numBones;
	// Asks for at least one bone, so that a model without bones does not request zero bytes.
	md4Bone_t *bones = (md4Bone_t *)ri.Hunk_AllocateTempMemory((int)sizeof(md4Bone_t) * (numBones > 0 ? numBones : 1));
	// The bones are blended once per surface, element by element, before the vertex loop; each
	// vertex then needs only one matrix per weight.
	for (int b = 0; b < numBones; b++) {
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 4; c++) {
				bones[b].matrix[r][c] = backlerp == 0 ? frame->bones[b].matrix[r][c]
				                                      : frontlerp * frame->bones[b].matrix[r][c] +
				                                            backlerp * old->bones[b].matrix[r][c];
			}
		}
	}
	const byte *v = (const byte *)surf + surf->ofsVerts;
	for (int i = 0; i < surf->numVerts; i++) {
		const md4Vertex_t *vert = (const md4Vertex_t *)v;
		vec3_t xyz = {0, 0, 0}, normal = {0, 0, 0};
		// Each weight places the vertex in its own bone's space, and the results are summed by
		// weight. Weights of 0.75 and 0.25 with x at 4 and 8 give 5. The normal is only rotated,
		// without the translation in column 3, and is not normalized here.
		for (int w = 0; w < vert->numWeights; w++) {
			const md4Weight_t &weight = vert->weights[w];
			const md4Bone_t &bone = bones[weight.boneIndex];
			for (int k = 0; k < 3; k++) {
				xyz[k] += weight.boneWeight * (DotProduct(bone.matrix[k], weight.offset) + bone.matrix[k][3]);
				normal[k] += weight.boneWeight * DotProduct(bone.matrix[k], vert->normal);
			}
		}
		VectorCopy(xyz, tess.xyz[first + i]);
		VectorCopy(normal, tess.normal[first + i]);
		tess.texCoords[first + i][0][0] = vert->texCoords[0];
		tess.texCoords[first + i][0][1] = vert->texCoords[1];
		// Vertices vary in size with their weights, so the walk is in bytes: one with 3 weights
		// takes 36 + 3 * 20 = 96.
		v += MD4_VERTEX_HEADER + vert->numWeights * sizeof(md4Weight_t);
	}
	ri.Hunk_FreeTempMemory(bones);
	tess.numVertexes += surf->numVerts;
}
