// The tessellators of TIKI surfaces: vertex-animated meshes lerped between
// two frames, skeletal meshes skinned on the posed bones. Both drop detail
// by keeping the first vertices of a surface and folding the others into
// them through its collapse map.
#include <vector>

#include "renderer/tr_model.h"

namespace {

// Surfaces keep their arrays at byte offsets from their own start, so an offset must be paired
// with the surface it was read from. The cast checks nothing.
template <typename T> const T *At(const void *base, int ofs)
{
	return (const T *)((const byte *)base + ofs);
}

float EntityLod(const renderEntity_t *ent)
{
	return ent->lodpercentage[backEnd.viewParms.isPortal ? 1 : 0];
}

// Copies the kept triangles of a surface into the batch.
void AppendIndexes(const int *triangles, int numTriangles, const int *collapse, int numVerts, int n)
{
	// The current vertex count is the base of the new indexes, so this must run before the caller
	// advances tess.numVertexes. Room for all triangles must already have been reserved.
	tess.numIndexes += R_TikiLodIndexes(triangles, numTriangles, collapse, numVerts, n, (unsigned)tess.numVertexes,
	                                    &tess.indexes[tess.numIndexes]);
}

void DrawSkeleton(renderEntity_t *ent, const skelBone_t *bones)
{
	// RB_SkelMesh gets here for each surface, but the skeleton should appear once. The -1 marks it
	// as drawn until the front end computes a new level of detail for the entity.
	if (ent->lodpercentage[0] == -1) {
		return;
	}
	ent->lodpercentage[0] = -1;
	const dtiki_s *tiki = ent->e.tikiData;
	skelHeader_t *skel = TIKI_GetSkel(tiki->skel_handle);
	if (!skel) {
		return;
	}
	const skelBoneDef_t *defs = TIKI_SkelBones(skel);
	GL_Bind(tr.whiteImage);
	GL_State(GLSTATE_DEPTHMASK_TRUE);
	static const float colors[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	zglBegin(GL_LINES);
	for (int b = 0; b < skel->numBones; b++) {
		const skelBone_t &bone = bones[b];
		for (int axis = 0; axis < 3; axis++) {
			vec3_t end;
			VectorMA(bone.offset, 4, bone.matrix[axis], end);
			zglColor3f(colors[axis][0], colors[axis][1], colors[axis][2]);
			zglVertex3fv(bone.offset);
			zglVertex3fv(end);
		}
		// A cyan line joins a bone to its parent; a root has none and gets only its axes.
		if (defs[b].parent >= 0) {
			zglColor3f(0, 1, 1);
			zglVertex3fv(bones[defs[b].parent].offset);
			zglVertex3fv(bone.offset);
		}
	}
	zglEnd();
}

}  // namespace

// Returns how many leading vertices to keep. For 100 vertices and a minimum of 20, lod 0.35 keeps
// 35, lod 0.1 keeps 20 and lod 2 keeps 100. Zero tells the callers to draw nothing.
int R_TikiLodVerts(int numVerts, int minLodVerts, float lod)
{
	int n = R_SaturateToInt(numVerts * lod);
	if (n < minLodVerts) {
		n = minLodVerts;
	}
	if (n <= 0) {
		return 0;
	}
	return n > numVerts ? numVerts : n;
}

// Returns the number of indexes written, which may be less than numTriangles * 3; out must still
// have room for that many. At full detail the collapse map isn't read at all.
int R_TikiLodIndexes(const int *triangles, int numTriangles, const int *collapse, int numVerts, int n,
                     unsigned base, unsigned *out)
{
	if (n >= numVerts) {
		for (int i = 0; i < numTriangles * 3; i++) {
			out[i] = base + (unsigned)triangles[i];
		}
		return numTriangles * 3;
	}
	// The loader keeps collapse targets inside the surface and lets more
	// vertices through than a fixed array would hold. A target that is not
	// resolved yet (not below its own vertex) folds into the first vertex,
	// so that every index stays among the kept ones.
	static thread_local std::vector<int> remap;
	// The vector keeps its capacity between calls, and each thread has its own because both the
	// front end's counting and the back end's drawing come through here.
	remap.resize((size_t)numVerts);
	// Ascending order matters, since a target below i is already resolved when it is looked up.
	// With n = 4, collapse[5] = 2 and collapse[6] = 5, vertex 5 maps to 2, and vertex 6 then takes
	// remap[5], also 2.
	for (int i = 0; i < numVerts; i++) {
		const int target = collapse[i];
		remap[i] = i < n ? i : target < n ? target : target < i ? remap[target] : 0;
	}
	int count = 0;
	for (int i = 0; i < numTriangles; i++) {
		const int a = remap[triangles[3 * i]], b = remap[triangles[3 * i + 1]], c = remap[triangles[3 * i + 2]];
		// A triangle with two corners folded together has no area left and is dropped.
		if (a == b || b == c || a == c) {
			continue;
		}
		out[count++] = base + (unsigned)a;
		out[count++] = base + (unsigned)b;
		out[count++] = base + (unsigned)c;
	}
	return count;
}

// Writes positions and normals after the batch's current vertices but leaves the count to the
// caller. When blending, it also changes the caller's origin, and the old surface must hold at
// least numVerts vertices.
void RB_LerpTikiVertexes(const tikiSurface_t *surf, const tikiSurface_t *oldSurf, const tikiFrame_t *frame,
                         const tikiFrame_t *oldFrame, float backlerp, vec3_t origin, float scale, int numVerts)
{
	const refEntity_t &e = backEnd.currentEntity->e;
	const float front = 1.0f - backlerp;
	// Frames lie one after another, so the stride is the surface's full vertex count and not the
	// reduced numVerts.
	const tikiXyzNormal_t *now = At<tikiXyzNormal_t>(surf, surf->ofsXyzNormals) + (size_t)e.frame * surf->numVerts;
	vec3_t newScale;
	for (int k = 0; k < 3; k++) {
		newScale[k] = frame->scale[k] * front * scale;
	}
	const int first = tess.numVertexes;
	// Without a blend the old surface is never touched, which is what lets RB_TikiMesh pass one
	// that is too short.
	if (backlerp == 0) {
		for (int i = 0; i < numVerts; i++) {
			for (int k = 0; k < 3; k++) {
				tess.xyz[first + i][k] = now[i].xyz[k] * newScale[k] + origin[k] + frame->offset[k] * scale;
			}
			R_LatLongToNormal(now[i].normal & 0xff, (now[i].normal >> 8) & 0xff, tess.normal[first + i]);
		}
		return;
	}
	const tikiXyzNormal_t *old =
	    At<tikiXyzNormal_t>(oldSurf, oldSurf->ofsXyzNormals) + (size_t)e.oldframe * oldSurf->numVerts;
	vec3_t oldScale;
	for (int k = 0; k < 3; k++) {
		oldScale[k] = oldFrame->scale[k] * backlerp * scale;
		// The offsets are the same for all vertices, so their weighted sum is folded into the
		// origin once. At backlerp 0.25 the current frame's offset counts 0.75 and the old one's
		// 0.25.
		origin[k] += backlerp * scale * oldFrame->offset[k] + front * scale * frame->offset[k];
	}
	for (int i = 0; i < numVerts; i++) {
		vec3_t n1, n2;
		R_LatLongToNormal(now[i].normal & 0xff, (now[i].normal >> 8) & 0xff, n1);
		R_LatLongToNormal(old[i].normal & 0xff, (old[i].normal >> 8) & 0xff, n2);
		float *normal = tess.normal[first + i];
		for (int k = 0; k < 3; k++) {
			tess.xyz[first + i][k] = now[i].xyz[k] * newScale[k] + old[i].xyz[k] * oldScale[k] + origin[k];
			normal[k] = front * n1[k] + backlerp * n2[k];
		}
		// A weighted mix of two unit normals is shorter than one unit unless they agree, so it is
		// stretched back.
		VectorNormalize(normal);
	}
}

void RB_TikiMesh(void *surface)
{
	const tikiMeshSurf_t *record = (const tikiMeshSurf_t *)surface;
	const renderEntity_t *ent = backEnd.currentEntity;
	const refEntity_t &e = ent->e;
	if (!e.tikiData || !e.frameData || !e.oldFrameData) {
		return;
	}
	const tikiSurface_t *surf = record->surface;
	const tikiSurface_t *oldSurf = record->oldSurface;
	float backlerp = e.backlerp;
	// The same surface in the same frame has nothing to blend, so the cheaper single-frame path is
	// taken.
	if (!r_lerpmodels->integer || (surf == oldSurf && e.frameData == e.oldFrameData)) {
		backlerp = 0;
	}
	// An old animation whose surface holds fewer vertices cannot be blended in.
	if (oldSurf->numVerts < surf->numVerts) {
		backlerp = 0;
	}
	const float scale = e.tikiData->scale * e.scale;
	vec3_t origin;
	VectorScale(e.tikiData->origin, scale, origin);

	const int n = R_TikiLodVerts(surf->numVerts, surf->minLodVerts, EntityLod(ent));
	if (!n) {
		return;
	}
	// Reserves for all triangles, the most that the collapse can leave. It must come before any
	// batch position is used.
	RB_CheckOverflow(n, 3 * surf->numTriangles);
	AppendIndexes(At<int>(surf, surf->ofsTriangles), surf->numTriangles, At<int>(surf, surf->ofsCollapseMap),
	              surf->numVerts, n);
	RB_LerpTikiVertexes(surf, oldSurf, e.frameData, e.oldFrameData, backlerp, origin, scale, n);
	const float(*st)[2] = At<float[2]>(surf, surf->ofsTexCoords);
	for (int i = 0; i < n; i++) {
		tess.texCoords[tess.numVertexes + i][0][0] = st[i][0];
		tess.texCoords[tess.numVertexes + i][0][1] = st[i][1];
	}
	// Advanced last, because the index base, the lerped vertices and the texture coordinates above
	// all start from the old count.
	tess.numVertexes += n;
}

void RB_SkelMesh(void *surface)
{
	const skelSurface_t *surf = (const skelSurface_t *)surface;
	renderEntity_t *ent = backEnd.currentEntity;
	const refEntity_t &e = ent->e;
	// firstBone was set by R_AddSkelSurfaces when it posed this entity; a value outside the buffer
	// draws nothing.
	if (!e.tikiData || e.firstBone < 0 || e.firstBone >= MAX_SKELBONES) {
		return;
	}
	const skelBone_t *bones = &TIKI_Skel_Bones[e.firstBone];
	const float scale = e.tikiData->scale * e.scale;
	const int n = R_TikiLodVerts(surf->numVerts, surf->minLodVerts, EntityLod(ent));
	if (!n) {
		return;
	}
	RB_CheckOverflow(n, 3 * surf->numTriangles);
	// The skeleton is drawn instead of the mesh, so no vertices or indexes are added in this mode.
	if (r_showskel->integer) {
		DrawSkeleton(ent, bones);
		return;
	}
	// Saved because the count is advanced before the vertices are filled in.
	const int first = tess.numVertexes;
	AppendIndexes(At<int>(surf, surf->ofsTriangles), surf->numTriangles, At<int>(surf, surf->ofsCollapseMap),
	              surf->numVerts, n);
	tess.numVertexes += n;
	const byte *v = (const byte *)surf + surf->ofsVerts;
	for (int i = 0; i < n; i++) {
		const skelVertex_t *vert = (const skelVertex_t *)v;
		vec3_t xyz = {0, 0, 0};
		// Each weight has its own offset in its bone's space. The moved points are summed by
		// weight: x of 10 at 0.75 and 14 at 0.25 gives 11.
		for (int w = 0; w < vert->numWeights; w++) {
			const skelWeight_t &weight = vert->weights[w];
			const skelBone_t &bone = bones[weight.boneIndex];
			vec3_t moved;
			LocalMatrixTransformVector(weight.offset, bone.matrix, moved);
			VectorAdd(moved, bone.offset, moved);
			VectorMA(xyz, weight.boneWeight, moved, xyz);
		}
		VectorScale(xyz, scale, tess.xyz[first + i]);
		// The normal follows the first bone alone, without blending. A vertex with no weights
		// keeps its stored normal and sits at zero.
		if (vert->numWeights > 0) {
			LocalMatrixTransformVector(vert->normal, bones[vert->weights[0].boneIndex].matrix, tess.normal[first + i]);
		} else {
			VectorCopy(vert->normal, tess.normal[first + i]);
		}
		tess.texCoords[first + i][0][0] = vert->texCoords[0];
		tess.texCoords[first + i][0][1] = vert->texCoords[1];
		// Vertex records vary in length with their weights, so they can only be reached by walking
		// from the start.
		v += SKEL_VERTEX_SIZE(vert->numWeights);
	}
}

void R_CountTikiLodTris(const renderEntity_t *ent, float lod, int *survivors, int *total, int skeletal)
{
	*survivors = 0;
	*total = 0;
	std::vector<unsigned> scratch;
	auto count = [&](const int *tris, int numTris, const int *collapse, int numVerts, int minLodVerts) {
		int kept = R_SaturateToInt(lod * numVerts);
		const int least = minLodVerts < 0 ? 0 : minLodVerts;
		// A minimum above numVerts may pass through here; R_TikiLodIndexes treats that as full
		// detail. Zero is fine too, as every triangle then collapses.
		kept = kept < least ? least : kept > numVerts ? numVerts : kept;
		scratch.resize((size_t)numTris * 3 + 3);
		*survivors += R_TikiLodIndexes(tris, numTris, collapse, numVerts, kept, 0, scratch.data()) / 3;
		*total += numTris;
	};
	// The caller must have stored tikiData in the entity first, otherwise both counts stay 0.
	dtiki_s *tiki = ent->e.tikiData;
	if (!tiki) {
		return;
	}
	if (skeletal) {
		skelHeader_t *skel = TIKI_GetSkel(tiki->skel_handle);
		if (!skel) {
			return;
		}
		const skelSurface_t *s = TIKI_SkelFirstSurface(skel);
		for (int i = 0; i < skel->numSurfaces; i++, s = TIKI_SkelNextSurface((skelSurface_t *)s)) {
			count(At<int>(s, s->ofsTriangles), s->numTriangles, At<int>(s, s->ofsCollapseMap), s->numVerts,
			      s->minLodVerts);
		}
		return;
	}
	const dtikianim_t *anim = TIKI_Anim(tiki, ent->e.anim);
	tikiHeader_t *file = anim->anim_handle >= 0 ? (tikiHeader_t *)ri.TIKI_GetAnim(anim->anim_handle) : nullptr;
	if (!file || file->ident != TIKI_IDENT) {
		return;
	}
	const tikiSurface_t *s = TIKI_TanFirstSurface(file);
	for (int i = 0; i < file->numSurfaces; i++, s = TIKI_TanNextSurface((tikiSurface_t *)s)) {
		count(At<int>(s, s->ofsTriangles), s->numTriangles, At<int>(s, s->ofsCollapseMap), s->numVerts,
		      s->minLodVerts);
	}
}
