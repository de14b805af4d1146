// Decal fragments: the parts of the world's faces and grids that a convex
// polygon covers when it is swept along a projection, clipped to its
// outline, for the client-game module to build its marks from.
#include "renderer/tr_world.h"
#include "world/cm_public.h"

namespace {

constexpr int MAX_VERTS_ON_POLY = 64;
// Once this many candidates are found, the tree walk adds no more, and the surfaces left over get
// no fragments.
constexpr int MAX_MARK_SURFACES = 64;
// Points within half a unit of a plane count as on it and are kept uncut, so a fragment can
// overrun the outline by that much.
constexpr float MARK_CLIP_EPSILON = 0.5f;

enum { SIDE_FRONT, SIDE_BACK, SIDE_ON };

// The part of a polygon in front of a plane; out holds MAX_VERTS_ON_POLY
// points, and an input that could outgrow it gives nothing.
int R_ClipPolygonToPlane(int numIn, const vec3_t *in, const vec3_t normal, float dist, float epsilon, vec3_t *out)
{
	if (numIn >= MAX_VERTS_ON_POLY - 2) {
		return 0;
	}
	float dists[MAX_VERTS_ON_POLY + 1];
	int sides[MAX_VERTS_ON_POLY + 1];
	int counts[3] = {0, 0, 0};
	for (int i = 0; i < numIn; i++) {
		dists[i] = DotProduct(in[i], normal) - dist;
		sides[i] = dists[i] > epsilon ? SIDE_FRONT : dists[i] < -epsilon ? SIDE_BACK : SIDE_ON;
		counts[sides[i]]++;
	}
	// Repeating the first entry lets the last edge look at i + 1 without wrapping; the arrays are
	// one longer for this.
	sides[numIn] = sides[0];
	dists[numIn] = dists[0];
	if (!counts[SIDE_FRONT]) {
		return 0;
	}
	// Nothing to cut, but the points are still copied, because the caller switches to the other
	// buffer after each plane.
	if (!counts[SIDE_BACK]) {
		for (int i = 0; i < numIn; i++) {
			VectorCopy(in[i], out[i]);
		}
		return numIn;
	}
	int numOut = 0;
	for (int i = 0; i < numIn; i++) {
		const float *p1 = in[i];
		if (sides[i] == SIDE_ON) {
			VectorCopy(p1, out[numOut]);
			numOut++;
			continue;
		}
		if (sides[i] == SIDE_FRONT) {
			VectorCopy(p1, out[numOut]);
			numOut++;
		}
		// Only an edge from front to back, or back to front, needs a new point. An end on the
		// plane is output by itself.
		if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) {
			continue;
		}
		const float *p2 = in[(i + 1) % numIn];
		const float diff = dists[i] - dists[i + 1];
		// The share of the edge before the crossing: distances of 6 and -2 give 6 / 8 = 0.75.
		const float t = diff == 0 ? 0 : dists[i] / diff;
		for (int k = 0; k < 3; k++) {
			out[numOut][k] = p1[k] + t * (p2[k] - p1[k]);
		}
		numOut++;
	}
	return numOut;
}

// The candidates of one call: bodies of faces and grids the box reaches.
struct markSearch_t {
	vec3_t mins, maxs, dir;
	drawSurfType_t *list[MAX_MARK_SURFACES];
	int count;
};

bool R_SurfaceTakesNoMarks(const worldSurface_t *surf)
{
	const shader_t *shader = surf->shader;
	return shader && ((shader->surfaceFlags & (SURF_NOIMPACT | SURF_NOMARKS)) || (shader->contentFlags & CONTENTS_FOG));
}

// Walks down to the leaves the box touches, going on in the loop when it lies on one side of a
// plane and recursing when it straddles. Contents of -1 mark an inner node.
void R_BoxSurfaces_r(const worldNode_t *node, markSearch_t *search)
{
	while (node->contents == -1) {
		const int side = BoxOnPlaneSide(search->mins, search->maxs, node->plane);
		if (side == 1) {
			node = node->children[0];
		} else if (side == 2) {
			node = node->children[1];
		} else {
			R_BoxSurfaces_r(node->children[0], search);
			node = node->children[1];
		}
	}
	for (int i = 0; i < node->numLeafSurfaces && search->count < MAX_MARK_SURFACES; i++) {
		worldSurface_t *surf = node->firstLeafSurface[i];
		const drawSurfType_t type = *surf->data;
		bool excluded = R_SurfaceTakesNoMarks(surf) || (type != SF_FACE && type != SF_GRID);
		if (!excluded && type == SF_FACE) {
			const plane_t &plane = ((const srfSurfaceFace_t *)surf->data)->plane;
			// A face must be crossed by the box and be turned against the projection, within 60
			// degrees of head-on. For a projection straight down, a floor gives -1 and stays,
			// while a wall gives 0 and is dropped.
			excluded = BoxOnPlaneSide(search->mins, search->maxs, &plane) != 3 ||
			           DotProduct(plane.normal, search->dir) > -0.5f;
		}
		if (excluded) {
			// A surface can be listed in several leaves. This stamp makes the test below fail here
			// and in the leaves to come, and an accepted surface is stamped likewise, so none is
			// listed twice.
			surf->viewCount = tr.viewCount;
		}
		if (surf->viewCount != tr.viewCount) {
			surf->viewCount = tr.viewCount;
			search->list[search->count++] = surf->data;
		}
	}
}

struct markOutput_t {
	int numPlanes;
	const vec3_t *normals;
	const float *dists;
	int maxPoints;
	vec3_t *pointBuffer;
	int maxFragments;
	markFragment_t *fragmentBuffer;
	int numPoints;
	int numFragments;
};

// Clips one triangle by the planes in turn, swapping two buffers, and stores what is left as a
// fragment. There must be room for one more fragment on entry; the callers check that after each
// call, and R_MarkFragments refuses a limit of zero.
void R_AddMarkFragments(const vec3_t a, const vec3_t b, const vec3_t c, markOutput_t *out)
{
	vec3_t polys[2][MAX_VERTS_ON_POLY];
	VectorCopy(a, polys[0][0]);
	VectorCopy(b, polys[0][1]);
	VectorCopy(c, polys[0][2]);
	int count = 3;
	int ping = 0;
	for (int i = 0; i < out->numPlanes && count; i++) {
		count = R_ClipPolygonToPlane(count, polys[ping], out->normals[i], out->dists[i], MARK_CLIP_EPSILON,
		                             polys[!ping]);
		ping = !ping;
	}
	// A fragment whose points do not fit is dropped whole, never cut short; a later, smaller one
	// may still fit.
	if (!count || out->numPoints + count > out->maxPoints) {
		return;
	}
	markFragment_t &fragment = out->fragmentBuffer[out->numFragments++];
	fragment.firstPoint = out->numPoints;
	fragment.numPoints = count;
	for (int i = 0; i < count; i++, out->numPoints++) {
		VectorCopy(polys[ping][i], out->pointBuffer[out->numPoints]);
	}
}

// Splits each cell of the grid into the triangles a, b, c and c, b, d. A curved grid has no single
// plane, so each triangle is tested against the projection by its own normal.
void R_MarkGrid(const srfGridMesh_t *grid, const vec3_t dir, markOutput_t *out)
{
	for (int m = 0; m + 1 < grid->height; m++) {
		for (int k = 0; k + 1 < grid->width; k++) {
			const float *a = grid->verts[m * grid->width + k].xyz;
			const float *b = grid->verts[(m + 1) * grid->width + k].xyz;
			const float *c = grid->verts[m * grid->width + k + 1].xyz;
			const float *d = grid->verts[(m + 1) * grid->width + k + 1].xyz;
			vec3_t v1, v2, normal;
			VectorSubtract(a, b, v1);
			VectorSubtract(c, b, v2);
			CrossProduct(v1, v2, normal);
			VectorNormalize(normal);
			if (DotProduct(normal, dir) < -0.1f) {
				R_AddMarkFragments(a, b, c, out);
				if (out->numFragments >= out->maxFragments) {
					return;
				}
			}
			VectorSubtract(d, b, v1);
			CrossProduct(v2, v1, normal);
			VectorNormalize(normal);
			if (DotProduct(normal, dir) < -0.05f) {
				R_AddMarkFragments(c, b, d, out);
				if (out->numFragments >= out->maxFragments) {
					return;
				}
			}
		}
	}
}

void R_MarkFace(const srfSurfaceFace_t *face, const vec3_t dir, markOutput_t *out)
{
	if (DotProduct(face->plane.normal, dir) > -0.5f) {
		return;
	}
	const int *indexes = (const int *)((const byte *)face + face->ofsIndices);
	for (int i = 0; i + 2 < face->numIndices; i += 3) {
		R_AddMarkFragments(face->points[indexes[i]], face->points[indexes[i + 1]], face->points[indexes[i + 2]],
		                   out);
		if (out->numFragments >= out->maxFragments) {
			return;
		}
	}
}

}  // namespace

int R_MarkFragments(int numPoints, const vec3_t *points, const vec3_t projection, int maxPoints, vec3_t *pointBuffer,
                    int maxFragments, markFragment_t *fragmentBuffer)
{
	// A polygon needs three corners: fewer leave the near and far planes
	// without a corner to stand on.
	const bspWorld_t *world = R_World();
	if (numPoints < 3 || !world || maxFragments <= 0) {
		return 0;
	}
	// A new number makes the stamps of earlier views and searches stale, so the search starts with
	// no surface marked.
	tr.viewCount++;

	markSearch_t search{};
	VectorNormalize2(projection, search.dir);
	ClearBounds(search.mins, search.maxs);
	// The box holds the outline, the outline moved by the projection, and the outline 20 units
	// back. From z = 100 with a projection of (0, 0, -16), it spans 84 to 120.
	for (int i = 0; i < numPoints; i++) {
		vec3_t temp;
		AddPointToBounds(points[i], search.mins, search.maxs);
		VectorAdd(points[i], projection, temp);
		AddPointToBounds(temp, search.mins, search.maxs);
		VectorMA(points[i], -20, search.dir, temp);
		AddPointToBounds(temp, search.mins, search.maxs);
	}
	if (numPoints > MAX_VERTS_ON_POLY) {
		numPoints = MAX_VERTS_ON_POLY;
	}

	vec3_t normals[MAX_VERTS_ON_POLY + 2];
	float dists[MAX_VERTS_ON_POLY + 2];
	for (int i = 0; i < numPoints; i++) {
		vec3_t edge, back;
		VectorSubtract(points[(i + 1) % numPoints], points[i], edge);
		VectorNegate(projection, back);
		// Points inward when the corners run clockwise as seen from where the projection starts.
		// The outline has to be convex, because a fragment must be in front of all these planes.
		CrossProduct(edge, back, normals[i]);
		VectorNormalize(normals[i]);
		dists[i] = DotProduct(normals[i], points[i]);
	}
	// These two planes bound the depth, measured from the first corner and not from the
	// projection's length: 32 units before it to 20 beyond. With that corner at z = 100 and a
	// projection straight down, z from 132 to 80 is kept.
	VectorCopy(search.dir, normals[numPoints]);
	dists[numPoints] = DotProduct(normals[numPoints], points[0]) - 32;
	VectorNegate(search.dir, normals[numPoints + 1]);
	dists[numPoints + 1] = DotProduct(normals[numPoints + 1], points[0]) - 20;

	R_BoxSurfaces_r(world->nodes, &search);

	markOutput_t out{numPoints + 2, normals, dists, maxPoints, pointBuffer, maxFragments, fragmentBuffer, 0, 0};
	for (int i = 0; i < search.count; i++) {
		const drawSurfType_t *body = search.list[i];
		if (*body == SF_GRID) {
			R_MarkGrid((const srfGridMesh_t *)body, search.dir, &out);
		} else if (*body == SF_FACE) {
			R_MarkFace((const srfSurfaceFace_t *)body, search.dir, &out);
		}
		if (out.numFragments >= maxFragments) {
			break;
		}
	}
	return out.numFragments;
}
