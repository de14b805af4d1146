// The world walk: the leaves a view can see (PVS and area mask), walked
// front to back with node culling, each surface culled and lit by the
// scene's dynamic lights before it joins the draw-surface list.
#include "renderer/tr_world.h"

#include "renderer/tr_sky.h"

namespace {


// Falls back to the novis row when the map has no visibility data or the cluster is out of range.
// Otherwise the rows lie clusterBytes apart, one bit per cluster.
const byte *R_VisRowForCluster(const bspWorld_t *world, int cluster)
{
	if (!world->vis || cluster < 0 || cluster >= world->numClusters) {
		return world->novis;
	}
	return world->vis + cluster * world->clusterBytes;
}

// Stamps the leaves that can be seen, and their ancestors, with tr.visCount; R_WalkWorldNode
// enters only nodes carrying the current stamp. The marks are reused while the eye stays in one
// cluster and the area mask is unchanged.
void R_MarkVisibleLeaves(void)
{
	bspWorld_t *world = R_World();
	if (r_lockpvs->integer) {
		return;
	}
	const worldNode_t *leaf = R_PointInLeaf(tr.viewParms.pvsOrigin);
	const int cluster = leaf->cluster;
	cvar_t *showcluster = r_showcluster;
	if (cluster == tr.viewCluster && !tr.refdef.areamaskModified && !showcluster->modified) {
		return;
	}
	if (showcluster->modified || showcluster->integer) {
		showcluster->modified = qfalse;
		if (showcluster->integer) {
			ri.Printf(PRINT_ALL, "cluster:%i  area:%i\n", cluster, leaf->area);
		}
	}
	// Raising the count makes the old marks stale at once, so no node has to be cleared.
	tr.visCount++;
	tr.viewCluster = cluster;
	// Without a usable cluster everything but solid leaves is marked, and the area mask is not
	// consulted.
	if (r_novis->integer || cluster == -1) {
		for (int i = 0; i < world->numNodes; i++) {
			if (world->nodes[i].contents != CONTENTS_SOLID) {
				world->nodes[i].visframe = tr.visCount;
			}
		}
		return;
	}
	const byte *row = R_VisRowForCluster(world, cluster);
	for (int i = 0; i < world->numNodes; i++) {
		worldNode_t *node = &world->nodes[i];
		const int c = node->cluster;
		// Cluster 13, for example, is bit 5 of byte 1: 13 >> 3 is 1 and 13 & 7 is 5.
		if (c < 0 || c >= world->numClusters || !(row[c >> 3] & (1 << (c & 7)))) {
			continue;
		}
		const int area = node->area;
		// The 32-byte mask covers areas 0 to 255; a leaf with an area outside that range is not
		// hidden by it.
		if (area >= 0 && area < 256 && (tr.refdef.areamask[area >> 3] & (1 << (area & 7)))) {
			continue;
		}
		// The climb stops at the first node already stamped, since whoever stamped it went on to
		// the root.
		for (worldNode_t *n = node; n && n->visframe != tr.visCount; n = n->parent) {
			n->visframe = tr.visCount;
		}
	}
}

// Returns true when the patch is to be dropped. The sphere settles the clear cases; the box is
// tested only when the sphere straddles the frustum.
bool R_CullPatchGrid(const srfGridMesh_t *grid)
{
	if (r_nocurves->integer) {
		return true;
	}
	const int sphere = tr.currentEntityNum == ENTITYNUM_WORLD
	                       ? R_CullPointAndRadius(grid->localOrigin, grid->meshRadius)
	                       : R_CullLocalPointAndRadius(grid->localOrigin, grid->meshRadius);
	if (sphere == CULL_OUTSIDE) {
		tr.pc.c_sphere_cull_patch_out++;
		return true;
	}
	if (sphere == CULL_INSIDE) {
		tr.pc.c_sphere_cull_patch_in++;
		return false;
	}
	tr.pc.c_sphere_cull_patch_clip++;
	const int box = R_CullLocalBox(grid->meshBounds);
	if (box == CULL_OUTSIDE) {
		tr.pc.c_box_cull_patch_out++;
		return true;
	}
	if (box == CULL_CLIPPED) {
		tr.pc.c_box_cull_patch_clip++;
	} else {
		tr.pc.c_box_cull_patch_in++;
	}
	return false;
}

// True drops the surface. Patches and triangle soups are tested by their bounds, faces by the side
// of their plane the eye is on; other types are kept.
bool R_CullWorldSurface(const drawSurfType_t *body, const shader_t *shader)
{
	if (r_nocull->integer) {
		return false;
	}
	if (*body == SF_GRID) {
		return R_CullPatchGrid((const srfGridMesh_t *)body);
	}
	if (*body == SF_TRIANGLES) {
		return R_CullLocalBox(((const srfTriangles_t *)body)->bounds) == CULL_OUTSIDE;
	}
	if (*body != SF_FACE || !shader || shader->cullType == CULL_NONE || !r_facePlaneCull->integer) {
		return false;
	}
	const srfSurfaceFace_t *face = (const srfSurfaceFace_t *)body;
	// The eye is taken in the current entity's space, like the plane. The 8 units of slack keep a
	// face while the eye is near its plane: with dist 100, CULL_FRONT drops it below 92, the other
	// case above 108.
	const float d = DotProduct(tr.ori.viewOrigin, face->plane.normal);
	if (shader->cullType == CULL_FRONT) {
		return d < face->plane.dist - 8;
	}
	return d > face->plane.dist + 8;
}

// Clears the bits of lights whose sphere misses the face's plane. The plane is unbounded here, so
// a light far to the side keeps its bit. Needs R_TransformDlights to have run for the face's
// space.
unsigned R_DlightPlanarFace(srfSurfaceFace_t *face, unsigned dlightBits)
{
	for (int i = 0; i < tr.refdef.num_dlights; i++) {
		if (!(dlightBits & (1u << i))) {
			continue;
		}
		const renderDlight_t &dl = tr.refdef.dlights[i];
		const float d = DotProduct(dl.transformed, face->plane.normal) - face->plane.dist;
		if (d < -dl.radius || d > dl.radius) {
			dlightBits &= ~(1u << i);
		}
	}
	if (!dlightBits) {
		tr.pc.c_dlightSurfacesCulled++;
	}
	face->dlightBits[tr.smpFrame] = dlightBits;
	return dlightBits;
}

unsigned R_DlightPatchGrid(srfGridMesh_t *grid, unsigned dlightBits)
{
	for (int i = 0; i < tr.refdef.num_dlights; i++) {
		if (!(dlightBits & (1u << i))) {
			continue;
		}
		const renderDlight_t &dl = tr.refdef.dlights[i];
		for (int a = 0; a < 3; a++) {
			// One axis on which the light's box and the mesh bounds are apart is enough to rule
			// the light out.
			if (dl.transformed[a] - dl.radius > grid->meshBounds[1][a] ||
			    dl.transformed[a] + dl.radius < grid->meshBounds[0][a]) {
				dlightBits &= ~(1u << i);
				break;
			}
		}
	}
	if (!dlightBits) {
		tr.pc.c_dlightSurfacesCulled++;
	}
	grid->dlightBits[tr.smpFrame] = dlightBits;
	return dlightBits;
}

unsigned R_DlightWorldSurface(worldSurface_t *surf, unsigned dlightBits)
{
	unsigned left = 0;
	switch (*surf->data) {
	case SF_FACE: left = R_DlightPlanarFace((srfSurfaceFace_t *)surf->data, dlightBits); break;
	case SF_GRID: left = R_DlightPatchGrid((srfGridMesh_t *)surf->data, dlightBits); break;
	// A soup takes the incoming mask as it is, with no test against its own bounds.
	case SF_TRIANGLES:
		((srfTriangles_t *)surf->data)->dlightBits[tr.smpFrame] = dlightBits;
		left = dlightBits;
		break;
	default: left = 0;
	}
	if (left) {
		tr.pc.c_dlightSurfaces++;
	}
	return left;
}

void R_AddOneWorldSurface(worldSurface_t *surf, unsigned dlightBits)
{
	// Several leaves may list the same surface. The stamp is set before culling, so a rejected
	// surface is not tested again in this view.
	if (surf->viewCount == tr.viewCount) {
		return;
	}
	surf->viewCount = tr.viewCount;
	if (R_CullWorldSurface(surf->data, surf->shader)) {
		return;
	}
	if (dlightBits) {
		// Only a yes or no goes on to the draw-surface list; the mask itself stays in the surface.
		dlightBits = R_DlightWorldSurface(surf, dlightBits) ? 1 : 0;
	}
	if (surf->shader && surf->shader->isPortalSky) {
		R_Sky_AddSurf(surf);  // the sky portal's view shows through it
		return;
	}
	R_AddDrawSurf(surf->data, surf->shader, surf->fogIndex, dlightBits);
}

// planeBits holds the frustum planes still to be tested and is passed by value, so each subtree
// narrows its own copy. children[0] is walked first wherever the eye stands; children[1] is taken
// by the loop, which saves a recursion.
void R_WalkWorldNode(worldNode_t *node, int planeBits, unsigned dlightBits)
{
	const bool nocull = r_nocull->integer != 0;
	for (;;) {
		if (node->visframe != tr.visCount) {
			return;
		}
		if (!nocull) {
			const int planes = tr.viewParms.numExtraPlanes ? 5 : 4;
			for (int i = 0; i < planes; i++) {
				if (!(planeBits & (1 << i))) {
					continue;
				}
				const int side = BoxOnPlaneSide(node->mins, node->maxs, &tr.viewParms.frustum[i]);
				if (side == 2) {
					return;
				}
				// A box wholly in front of a plane holds children that are too, so the bit is
				// dropped for the subtree: clearing plane 2 turns 31 into 27.
				if (side == 1) {
					planeBits &= ~(1 << i);
				}
			}
		}
		if (node->contents != -1) {
			break;
		}
		R_WalkWorldNode(node->children[0], planeBits, dlightBits);
		node = node->children[1];
	}
	tr.pc.c_leafs++;
	AddPointToBounds(node->mins, tr.viewParms.visBounds[0], tr.viewParms.visBounds[1]);
	AddPointToBounds(node->maxs, tr.viewParms.visBounds[0], tr.viewParms.visBounds[1]);
	tr.currentLeaf = node;
	for (int i = 0; i < node->numLeafSurfaces; i++) {
		R_AddOneWorldSurface(node->firstLeafSurface[i], dlightBits);
	}
}

// Expects tr.ori to be the entity's orientation. Every surface gets one mask, made from the whole
// model's bounds; R_AddOneWorldSurface narrows it later.
void R_DlightBmodel(const brushModel_t *bmodel)
{
	R_TransformDlights(tr.refdef.num_dlights, tr.refdef.dlights, &tr.ori);
	unsigned mask = 0;
	for (int i = 0; i < tr.refdef.num_dlights; i++) {
		const renderDlight_t &dl = tr.refdef.dlights[i];
		bool touches = true;
		for (int a = 0; a < 3 && touches; a++) {
			touches = dl.transformed[a] - dl.radius <= bmodel->bounds[1][a] &&
			          dl.transformed[a] + dl.radius >= bmodel->bounds[0][a];
		}
		if (touches) {
			mask |= 1u << i;
		}
	}
	tr.currentEntity->needDlights = mask != 0;
	// The mask is written even when it is 0, which wipes bits left from an earlier use of this
	// frame slot.
	for (int i = 0; i < bmodel->numSurfaces; i++) {
		drawSurfType_t *body = bmodel->firstSurface[i].data;
		if (*body == SF_FACE) {
			((srfSurfaceFace_t *)body)->dlightBits[tr.smpFrame] = mask;
		} else if (*body == SF_GRID) {
			((srfGridMesh_t *)body)->dlightBits[tr.smpFrame] = mask;
		} else if (*body == SF_TRIANGLES) {
			((srfTriangles_t *)body)->dlightBits[tr.smpFrame] = mask;
		}
	}
}

unsigned BodyDlightBits(const drawSurfType_t *body)
{
	switch (*body) {
	case SF_FACE: return ((const srfSurfaceFace_t *)body)->dlightBits[tr.smpFrame];
	case SF_GRID: return ((const srfGridMesh_t *)body)->dlightBits[tr.smpFrame];
	case SF_TRIANGLES: return ((const srfTriangles_t *)body)->dlightBits[tr.smpFrame];
	default: return 0;
	}
}

}  // namespace

// Rewrites only transformed, so it can be called again for each new space. With axis[0] (0,1,0)
// and axis[1] (-1,0,0), a light 10 units along world x becomes (0,-10,0).
void R_TransformDlights(int count, renderDlight_t *dlights, const viewOrientation_t *orientation)
{
	for (int i = 0; i < count; i++) {
		vec3_t temp;
		VectorSubtract(dlights[i].origin, orientation->origin, temp);
		for (int k = 0; k < 3; k++) {
			dlights[i].transformed[k] = DotProduct(temp, orientation->axis[k]);
		}
	}
}

worldNode_t *R_PointInLeaf(const vec3_t p)
{
	bspWorld_t *world = R_World();
	if (!world) {
		ri.Error(ERR_DROP, "R_PointInLeaf: bad model");
	}
	worldNode_t *node = world->nodes;
	while (node->contents == -1) {
		// A point exactly on the plane goes to children[1].
		node = DotProduct(p, node->plane->normal) - node->plane->dist > 0 ? node->children[0] : node->children[1];
	}
	return node;
}

void R_AddWorldSurfaces(void)
{
	if (!R_World() || !r_drawworld->integer || (tr.refdef.sceneFlags & SCENEFLAG_NOWORLDMODEL)) {
		return;
	}
	// Set before the walk, because R_CullPatchGrid picks its sphere test by this number.
	tr.currentEntityNum = ENTITYNUM_WORLD;
	tr.shiftedEntityNum = ENTITYNUM_WORLD << QSORT_ENTITYNUM_SHIFT;
	R_MarkVisibleLeaves();
	ClearBounds(tr.viewParms.visBounds[0], tr.viewParms.visBounds[1]);
	// The walk tests the lights' transformed origins: in world space they
	// are the origins themselves. (Left as they were, they would hold the
	// last brush model's space, or nothing yet in a new scene.)
	R_TransformDlights(tr.refdef.num_dlights, tr.refdef.dlights, &tr.viewParms.world);
	const int lights = tr.refdef.num_dlights;
	// One bit per light: 5 lights give 31. Shifting a 32-bit value by 32 is undefined, hence the
	// separate case.
	const unsigned dlightBits = lights >= 32 ? ~0u : (1u << lights) - 1;
	R_WalkWorldNode(R_World()->nodes, 31, dlightBits);
}

// The entity must already be tr.currentEntity, since needDlights is written and read through that
// pointer, and tr.ori must be set for it.
void R_AddBrushModelSurfaces(renderEntity_t *ent)
{
	const model_t *model = R_GetModelByHandle(ent->e.hModel);
	const brushModel_t *bmodel = model->bmodel;
	if (!bmodel || R_CullLocalBox(bmodel->bounds) == CULL_OUTSIDE) {
		return;
	}
	R_DlightBmodel(bmodel);
	for (int i = 0; i < bmodel->numSurfaces; i++) {
		worldSurface_t *surf = &bmodel->firstSurface[i];
		R_AddOneWorldSurface(surf, tr.currentEntity->needDlights ? BodyDlightBits(surf->data) : 0);
	}
}

void RE_SetWorldVisData(const byte *vis)
{
	// Keeps the pointer and copies nothing, so the caller's data has to outlive its use.
	tr.externalVisData = vis;
}
