// Curved patch collision: refining the control grid into surface points,
// building facets with border and bevel planes, and testing traces and
// positions against them. Traces and the debug view are in the second half.
#include "world/cm_patch.h"

#include "common/common.h"
#include "common/cvar.h"
#include "common/memory.h"
#include "world/cm_polylib.h"

// Tolerances, all float like the distances they are compared with.
static const float POINT_EPSILON = 0.1f;         // grid points that are the same point
// Half-thickness of a plane in the point side tests. Up to 0.1 units off either way still counts
// as on the plane, which also decides when two grid triangles share one plane.
static const float PLANE_TRI_EPSILON = 0.1f;     // a point lies on a plane
static const float NORMAL_EPSILON = 0.0001f;     // plane equality, per normal component
static const float DIST_EPSILON = 0.02f;         // plane equality, distance
static const float BEVEL_FIT_EPSILON = 0.1f;    // a bevel leaves every facet point behind it
static const float CHOP_EPSILON = 0.1f;          // every winding chop
// Compared with the winding's extent on each axis separately, not with its diagonal.
static const float MAX_FACET_SIZE = 16384.0f;    // larger facets come from bad planes
static const float SURFACE_CLIP_EPSILON = CONTACT_EPSILON;

// Running total of grid cells over the patches built. It is added to for each patch and not reset
// here.
int c_totalPatchBlocks;

// Build tables, reset for every patch and copied out at the end.
static int numPlanes;
// Shared scratch, so one patch is built at a time. Facets refer to planes by index, which is why
// the tables can be copied out whole without fixing anything up.
static facetPlane_t planes[MAX_PATCH_PLANES];
static int numFacets;
static facet_t facets[MAX_FACETS];
// Plane index for the two triangles of each cell, -1 where a triangle has no area. Triangle 0 is
// (i,j), (i+1,j), (i+1,j+1) and holds the top and right edges; triangle 1 is (i+1,j+1), (i,j+1),
// (i,j) and holds the bottom and left edges.
static int gridPlanes[MAX_GRID_SIZE][MAX_GRID_SIZE][2];

// What the debug view follows.
static const patchCollide_t *debugPatchCollide;
// Points into the facets of debugPatchCollide, so the two are set and cleared together.
static const facet_t *debugFacet;
static bool debugBlock;
static vec3_t debugBlockPoints[4];

void CM_ClearLevelPatches(void)
{
	// Both pointers lead into hunk memory owned by a map's patches. They have to be dropped when
	// that memory goes, or the debug view would read whatever is allocated there next.
	debugPatchCollide = nullptr;
	debugFacet = nullptr;
}

// ---------------------------------------------------------------------------
// Grid refinement

int CM_PointsNearlyEqual(const vec3_t p1, const vec3_t p2)
{
	// The test is per axis, not by distance: points 0.09 apart on all three axes are equal
	// although they lie about 0.156 apart.
	for (int i = 0; i < 3; i++) {
		if (std::fabs(p1[i] - p2[i]) > POINT_EPSILON) {
			return qfalse;
		}
	}
	return qtrue;
}

void CM_DetectGridWrap(patchGrid_t *grid)
{
	// Assumed closed until one row disagrees. Only the width direction is examined; the other
	// direction gets its turn after CM_SwapGridAxes, which carries this result over to
	// closedHeight.
	grid->closedWidth = qtrue;
	for (int j = 0; j < grid->height; j++) {
		if (!CM_PointsNearlyEqual(grid->points[0][j], grid->points[grid->width - 1][j])) {
			grid->closedWidth = qfalse;
			return;
		}
	}
}

int CM_CurveNeedsSplit(const vec3_t a, const vec3_t b, const vec3_t c, float tolerance)
{
	// pmid works out to (a + 2b + c) / 4, the middle of the quadratic curve, and cmid is the
	// middle of its chord. For a = (0,0,0), b = (8,8,0), c = (16,0,0) they are (8,4,0) and
	// (8,0,0), so the curve bulges by 4 and is split for a tolerance of 4 or less.
	vec3_t cmid, lmid, pmid, delta;
	for (int i = 0; i < 3; i++) {
		cmid[i] = 0.5f * (a[i] + c[i]);
		lmid[i] = 0.5f * (a[i] + b[i]) + 0.5f * (b[i] + c[i]);
		pmid[i] = 0.5f * lmid[i];
	}
	VectorSubtract(pmid, cmid, delta);
	return VectorLength(delta) >= tolerance;
}

// The control point b between a and c becomes two control points around a
// new point on the curve.
static void CM_SplitCurve(const vec3_t a, const vec3_t b, const vec3_t c, vec3_t out1, vec3_t out2, vec3_t out3)
{
	for (int i = 0; i < 3; i++) {
		// out2 lies on the curve, out1 and out3 are the control points of its two halves. With
		// (0,0), (8,8), (16,0) the results are (4,4), (8,4) and (12,4). The bulge of each half is
		// a quarter of the old one, here 1 instead of 4, so repeated splitting converges quickly.
		out1[i] = 0.5f * (a[i] + b[i]);
		out3[i] = 0.5f * (b[i] + c[i]);
		out2[i] = 0.5f * (out1[i] + out3[i]);
	}
}

static void CM_RemoveColumn(patchGrid_t *grid, int column)
{
	// Columns to the right move one step left in ascending order, so no column is overwritten
	// before it has been copied.
	for (int j = 0; j < grid->height; j++) {
		for (int k = column + 1; k < grid->width; k++) {
			VectorCopy(grid->points[k][j], grid->points[k - 1][j]);
		}
	}
	grid->width--;
}

void CM_RefineGridColumns(patchGrid_t *grid, float tolerance)
{
	// Column i is the start of a curve, i + 1 its control column and i + 2 its end, which is also
	// the start of the next curve. A column is split for all rows as soon as one row bends too
	// much, because the grid must stay rectangular.
	int i = 0;
	while (i < grid->width - 2) {
		int j;
		for (j = 0; j < grid->height; j++) {
			if (CM_CurveNeedsSplit(grid->points[i][j], grid->points[i + 1][j], grid->points[i + 2][j], tolerance)) {
				break;
			}
		}
		if (j == grid->height) {
			// Flat enough everywhere: the control column is not needed.
			CM_RemoveColumn(grid, i + 1);
			// With the control column gone, the end of this curve sits at i + 1, and that is where
			// the next curve starts.
			i++;
			continue;
		}

		// Steep or huge curves keep splitting; the grid table has a fixed size.
		if (grid->width + 2 > MAX_GRID_SIZE) {
			Com_Error(ERR_DROP, "CM_GeneratePatchFacets: refined grid is > MAX_GRID_SIZE");
		}
		for (j = 0; j < grid->height; j++) {
			vec3_t prev, mid, next;
			// Copies are taken first because the shift below and the writes after it reuse these
			// columns.
			VectorCopy(grid->points[i][j], prev);
			VectorCopy(grid->points[i + 1][j], mid);
			VectorCopy(grid->points[i + 2][j], next);
			// Opens a gap of two columns, running from the right end so that nothing is
			// overwritten early. The old end column i + 2 lands on i + 4, leaving i + 1 to i + 3
			// for the split result.
			for (int k = grid->width - 1; k > i + 1; k--) {
				VectorCopy(grid->points[k][j], grid->points[k + 2][j]);
			}
			CM_SplitCurve(prev, mid, next, grid->points[i + 1][j], grid->points[i + 2][j], grid->points[i + 3][j]);
		}
		// Raised after the last row, since the shift in each row still relies on the old width.
		grid->width += 2;
		// i stays: the new control column is tested again.
	}
}

void CM_DropDuplicateColumns(patchGrid_t *grid)
{
	// Two neighbouring columns merge only if they coincide in every row; a column that collapses
	// in some rows stays and yields triangles without area there.
	for (int i = 0; i < grid->width - 1; i++) {
		int j;
		for (j = 0; j < grid->height; j++) {
			if (!CM_PointsNearlyEqual(grid->points[i][j], grid->points[i + 1][j])) {
				break;
			}
		}
		if (j != grid->height) {
			continue;
		}
		CM_RemoveColumn(grid, i + 1);
		// Column i is compared again with its new neighbour, so a run of equal columns shrinks to
		// one.
		i--;
	}
}

void CM_SwapGridAxes(patchGrid_t *grid)
{
	// The transpose covers the square of the larger dimension, so one swap loop serves grids that
	// are wider than high and the reverse. The closed flags must travel with the dimensions they
	// describe.
	const int l = grid->width > grid->height ? grid->width : grid->height;
	for (int i = 0; i < l; i++) {
		for (int j = i + 1; j < l; j++) {
			vec3_t temp;
			VectorCopy(grid->points[i][j], temp);
			VectorCopy(grid->points[j][i], grid->points[i][j]);
			VectorCopy(temp, grid->points[j][i]);
		}
	}
	int t = grid->width;
	grid->width = grid->height;
	grid->height = t;
	t = grid->closedWidth;
	grid->closedWidth = grid->closedHeight;
	grid->closedHeight = t;
}

// ---------------------------------------------------------------------------
// Plane table

int CM_PlaneEqual(const facetPlane_t *p, const float plane[4], int *flipped)
{
	// Writes flipped only on a match; after qfalse it still holds the caller's old value, which is
	// why CM_FindPlane2 sets it itself before adding a plane.
	if (std::fabs(p->plane[0] - plane[0]) < NORMAL_EPSILON && std::fabs(p->plane[1] - plane[1]) < NORMAL_EPSILON &&
	    std::fabs(p->plane[2] - plane[2]) < NORMAL_EPSILON && std::fabs(p->plane[3] - plane[3]) < DIST_EPSILON) {
		*flipped = qfalse;
		return qtrue;
	}

	// The same surface facing the other way counts as a match too, with both normal and distance
	// negated.
	float invplane[4];
	VectorNegate(plane, invplane);
	invplane[3] = -plane[3];
	if (std::fabs(p->plane[0] - invplane[0]) < NORMAL_EPSILON &&
	    std::fabs(p->plane[1] - invplane[1]) < NORMAL_EPSILON &&
	    std::fabs(p->plane[2] - invplane[2]) < NORMAL_EPSILON &&
	    std::fabs(p->plane[3] - invplane[3]) < DIST_EPSILON) {
		*flipped = qtrue;
		return qtrue;
	}
	return qfalse;
}

void CM_SnapVector(vec3_t normal)
{
	// Makes a nearly axial unit vector exactly axial: (0.00005, 0, 0.99995) becomes (0, 0, 1).
	// CM_AddEdgeBevels depends on this, as it compares components with exactly 1 and -1.
	for (int i = 0; i < 3; i++) {
		if (std::fabs(normal[i] - 1) < NORMAL_EPSILON) {
			VectorClear(normal);
			normal[i] = 1;
			break;
		}
		if (std::fabs(normal[i] - -1) < NORMAL_EPSILON) {
			VectorClear(normal);
			normal[i] = -1;
			break;
		}
	}
}

static int CM_NormalSignbits(const vec3_t normal)
{
	// A normal of (0.5, -0.5, -0.7) gives 2 + 4 = 6. The traces use this number to pick the box
	// corner from traceWork_t.offsets, so it has to describe the stored plane, not a flipped copy.
	int bits = 0;
	for (int j = 0; j < 3; j++) {
		if (normal[j] < 0) {
			bits |= 1 << j;
		}
	}
	return bits;
}

static int CM_AddPlane(const float plane[4])
{
	// The limit also bounds the per-plane static arrays in the traces, which are indexed by these
	// plane numbers. The error leaves by exception, so callers that hold a winding must release
	// it.
	if (numPlanes == MAX_PATCH_PLANES) {
		Com_Error(ERR_DROP, "MAX_PATCH_PLANES");
	}
	Vector4Copy(plane, planes[numPlanes].plane);
	planes[numPlanes].signbits = CM_NormalSignbits(plane);
	numPlanes++;
	return numPlanes - 1;
}

static int CM_FindPlane2(const float plane[4], int *flipped)
{
	// Linear search, first match wins. When flipped comes back true, the stored plane faces
	// opposite to the one asked for, and the caller must turn it round or record the facet as
	// lying in front of it.
	for (int i = 0; i < numPlanes; i++) {
		if (CM_PlaneEqual(&planes[i], plane, flipped)) {
			return i;
		}
	}
	*flipped = qfalse;
	return CM_AddPlane(plane);
}

static int CM_PointSideOfPlaneEq(const vec3_t p, const float plane[4])
{
	const float d = DotProduct(p, plane) - plane[3];
	if (d > PLANE_TRI_EPSILON) {
		return SIDE_FRONT;
	}
	if (d < -PLANE_TRI_EPSILON) {
		return SIDE_BACK;
	}
	return SIDE_ON;
}

// A border of -1 has no plane, so every point counts as on it.
static int CM_PointSideOfPlane(const vec3_t p, int planeNum)
{
	if (planeNum == -1) {
		return SIDE_ON;
	}
	return CM_PointSideOfPlaneEq(p, planes[planeNum].plane);
}

static int CM_FindTrianglePlane(const vec3_t p1, const vec3_t p2, const vec3_t p3)
{
	float plane[4];
	// Three points in a line span no plane. Such triangles come from collapsed grid points and are
	// marked -1 from here on.
	if (!PlaneFromPoints(plane, p1, p2, p3)) {
		return -1;
	}
	// Neighbouring cells on one flat part of the surface share a plane.
	for (int i = 0; i < numPlanes; i++) {
		// A plane facing the other way is not shared, even if the three points lie on it, because
		// facets are hit from the front of their surface plane.
		if (DotProduct(plane, planes[i].plane) < 0) {
			continue;
		}
		if (CM_PointSideOfPlaneEq(p1, planes[i].plane) != SIDE_ON ||
		    CM_PointSideOfPlaneEq(p2, planes[i].plane) != SIDE_ON ||
		    CM_PointSideOfPlaneEq(p3, planes[i].plane) != SIDE_ON) {
			continue;
		}
		return i;
	}
	// The first stored plane that fits within tolerance wins, so which plane a triangle gets can
	// depend on the order in which cells are visited.
	return CM_AddPlane(plane);
}

// ---------------------------------------------------------------------------
// Facets

namespace {
enum { EN_TOP, EN_RIGHT, EN_BOTTOM, EN_LEFT };
}

static int CM_GridPlane(int i, int j, int tri)
{
	// A triangle without area borrows the plane of its partner in the same cell, so an edge plane
	// can still be raised on it.
	int p = gridPlanes[i][j][tri];
	if (p != -1) {
		return p;
	}
	p = gridPlanes[i][j][!tri];
	if (p != -1) {
		return p;
	}
	Com_Printf("WARNING: CM_GridPlane unresolvable\n");
	return -1;
}

// A plane through two points of the cell standing upright on one of its
// triangles. A cell with no triangle plane has no upright: -1, and such a
// cell never makes a facet.
static int CM_EdgePlaneNum(const patchGrid_t *grid, int i, int j, int k)
{
	// Says which triangle each edge belongs to: top and right to 0, bottom and left to 1, then one
	// diagonal for each.
	static const int triangleOf[6] = {0, 0, 1, 1, 0, 1};
	const vec_t *p1;
	const vec_t *p2;
	switch (k) {
	case 0:  // top border
		p1 = grid->points[i][j];
		p2 = grid->points[i + 1][j];
		break;
	case 2:  // bottom border
		p1 = grid->points[i][j + 1];
		p2 = grid->points[i + 1][j + 1];
		break;
	case 3:  // left border
		p1 = grid->points[i][j];
		p2 = grid->points[i][j + 1];
		break;
	case 1:  // right border
		p1 = grid->points[i + 1][j];
		p2 = grid->points[i + 1][j + 1];
		break;
	case 4:  // diagonal of triangle 0
		p1 = grid->points[i + 1][j + 1];
		p2 = grid->points[i][j];
		break;
	default:  // diagonal of triangle 1
		p1 = grid->points[i][j];
		p2 = grid->points[i + 1][j + 1];
		break;
	}

	const int p = CM_GridPlane(i, j, triangleOf[k]);
	if (p == -1) {
		return -1;
	}
	vec3_t up;
	// A third point 4 units along the triangle's normal makes the plane stand at a right angle to
	// the surface.
	VectorMA(p1, 4, planes[p].plane, up);
	// Bottom and left are listed against the direction of travel round the cell. Swapping their
	// ends makes the four outer edges run the same way round, so their uprights face alike.
	// CM_SetBorderInward still measures the side, since a similar stored plane may be returned.
	if (k == 2 || k == 3) {
		return CM_FindTrianglePlane(p2, p1, up);
	}
	return CM_FindTrianglePlane(p1, p2, up);
}

// which: -1 the whole quad, 0 or 1 one triangle of cell (i, j).
static void CM_SetBorderInward(facet_t *facet, const patchGrid_t *grid, int i, int j, int which)
{
	const vec_t *points[4];
	int numPoints;
	switch (which) {
	case -1:
		points[0] = grid->points[i][j];
		points[1] = grid->points[i + 1][j];
		points[2] = grid->points[i + 1][j + 1];
		points[3] = grid->points[i][j + 1];
		numPoints = 4;
		break;
	case 0:
		points[0] = grid->points[i][j];
		points[1] = grid->points[i + 1][j];
		points[2] = grid->points[i + 1][j + 1];
		numPoints = 3;
		break;
	default:
		points[0] = grid->points[i + 1][j + 1];
		points[1] = grid->points[i][j + 1];
		points[2] = grid->points[i][j];
		numPoints = 3;
		break;
	}

	// The side is measured from the corners, not assumed, because a border may be a neighbour's
	// surface plane and can face either way. Corners within tolerance of the plane have no vote: a
	// quad with two corners on the border and two in front is inward.
	for (int k = 0; k < facet->numBorders; k++) {
		int front = 0;
		int back = 0;
		for (int l = 0; l < numPoints; l++) {
			const int side = CM_PointSideOfPlane(points[l], facet->borderPlanes[k]);
			if (side == SIDE_FRONT) {
				front++;
			}
			if (side == SIDE_BACK) {
				back++;
			}
		}

		if (front && !back) {
			facet->borderInward[k] = qtrue;
		} else if (back && !front) {
			facet->borderInward[k] = qfalse;
		} else if (!front && !back) {
			facet->borderPlanes[k] = -1;  // flat: no border at all
		} else {
			Com_DPrintf("WARNING: CM_SetBorderInward: mixed plane sides\n");
			facet->borderInward[k] = qfalse;
			// Only the first such cell is remembered, for CM_DrawDebugSurface.
			if (!debugBlock) {
				debugBlock = true;
				VectorCopy(grid->points[i][j], debugBlockPoints[0]);
				VectorCopy(grid->points[i + 1][j], debugBlockPoints[1]);
				VectorCopy(grid->points[i + 1][j + 1], debugBlockPoints[2]);
				VectorCopy(grid->points[i][j + 1], debugBlockPoints[3]);
			}
		}
	}
}

// The facet's polygon: the surface plane cut down by its borders. NULL when
// nothing is left. skipSurface leaves out borders on the surface plane.
static winding_t *CM_FacetWinding(const facet_t *facet, bool skipSurface)
{
	// Neither surfacePlane nor a border that gets chopped may be -1, as both index the plane
	// table. CM_FacetIsValid checks this before it calls.
	const facetPlane_t *surface = &planes[facet->surfacePlane];
	winding_t *w = BaseWindingForPlane(surface->plane, surface->plane[3]);
	for (int j = 0; j < facet->numBorders && w; j++) {
		if (skipSurface && facet->borderPlanes[j] == facet->surfacePlane) {
			continue;
		}
		float plane[4];
		Vector4Copy(planes[facet->borderPlanes[j]].plane, plane);
		// The chop keeps what is in front of the plane, so a border with the facet behind it is
		// turned round first. The caller owns the winding that comes back.
		if (!facet->borderInward[j]) {
			VectorNegate(plane, plane);
			plane[3] = -plane[3];
		}
		ChopWindingInPlace(&w, plane, plane[3], CHOP_EPSILON);
	}
	return w;
}

static bool CM_FacetIsValid(const facet_t *facet)
{
	// Both tests for -1 must come before the winding is built, because CM_FacetWinding indexes the
	// table without looking.
	if (facet->surfacePlane == -1) {
		return false;
	}
	for (int j = 0; j < facet->numBorders; j++) {
		if (facet->borderPlanes[j] == -1) {
			return false;
		}
	}

	winding_t *w = CM_FacetWinding(facet, false);
	if (!w) {
		return false;  // the borders chopped it away
	}
	vec3_t bounds[2];
	WindingBounds(w, bounds[0], bounds[1]);
	FreeWinding(w);

	for (int j = 0; j < 3; j++) {
		if (bounds[1][j] - bounds[0][j] > MAX_FACET_SIZE) {
			return false;  // we must be missing a plane
		}
	}
	return true;
}

// One entry is always kept free for the back plane, so the table of 26
// entries is never overrun however many bevels a facet would want.
static void CM_AddFacetBorder(facet_t *facet, int planeNum, int inward)
{
	// A quad could ask for 4 borders, 6 axial bevels and 4 * 6 edge bevels, 34 in total, so the
	// limit is real. Further bevels are dropped and the facet stays usable with those it has.
	if (facet->numBorders >= CM_FACET_BORDERS - 1) {
		Com_DPrintf("ERROR: too many bevels\n");
		return;
	}
	facet->borderPlanes[facet->numBorders] = planeNum;
	facet->borderInward[facet->numBorders] = inward;
	facet->numBorders++;
}

static bool CM_PlaneIsBorder(const facet_t *facet, const float plane[4])
{
	int flipped;
	for (int j = 0; j < facet->numBorders; j++) {
		if (CM_PlaneEqual(&planes[facet->borderPlanes[j]], plane, &flipped)) {
			return true;
		}
	}
	return false;
}

static void CM_AddAxialBevels(facet_t *facet, const winding_t *w)
{
	// Box traces push each plane out by the reach of the box. At a sharp corner the pushed planes
	// meet far from the facet, and a box would be stopped in empty air; planes along the axes cut
	// that excess off.
	vec3_t mins, maxs;
	WindingBounds(w, mins, maxs);

	for (int axis = 0; axis < 3; axis++) {
		for (int dir = -1; dir <= 1; dir += 2) {
			float plane[4] = {0, 0, 0, 0};
			plane[axis] = (float)dir;
			// The distance is set so the facet lies behind both planes. For x from 10 to 50 the
			// planes are +x at 50 and -x at -10, and a point at x = 30 is at -20 to each.
			plane[3] = dir == 1 ? maxs[axis] : -mins[axis];

			int flipped;
			if (CM_PlaneEqual(&planes[facet->surfacePlane], plane, &flipped)) {
				continue;
			}
			if (CM_PlaneIsBorder(facet, plane)) {
				continue;
			}
			const int planeNum = CM_FindPlane2(plane, &flipped);
			// flipped doubles as the inward value: the facet is behind the wanted plane, hence in
			// front of a stored plane that faces the other way.
			CM_AddFacetBorder(facet, planeNum, flipped);
		}
	}
}

static void CM_AddEdgeBevels(facet_t *facet, const winding_t *w)
{
	for (int j = 0; j < w->numpoints; j++) {
		const int next = (j + 1) % w->numpoints;
		vec3_t vec;
		VectorSubtract(w->p[j], w->p[next], vec);
		// VectorNormalize returns the former length, so edges shorter than half a unit are
		// skipped; their direction is too uncertain to build a plane on.
		if (VectorNormalize(vec) < 0.5f) {
			continue;
		}
		CM_SnapVector(vec);
		int k;
		for (k = 0; k < 3; k++) {
			if (vec[k] == -1 || vec[k] == 1) {
				break;
			}
		}
		if (k < 3) {
			continue;  // axial edges are covered by the axial bevels
		}

		for (int axis = 0; axis < 3; axis++) {
			for (int dir = -1; dir <= 1; dir += 2) {
				vec3_t vec2 = {0, 0, 0};
				vec2[axis] = (float)dir;
				float plane[4];
				// The plane contains the edge and runs parallel to one axis. Both inputs have unit
				// length, so the length of the product is the sine of the angle between them, and
				// axes within 30 degrees of the edge are skipped below.
				CrossProduct(vec, vec2, plane);
				if (VectorNormalize(plane) < 0.5f) {
					continue;
				}
				plane[3] = DotProduct(w->p[j], plane);

				// A proper bevel leaves the whole facet behind it.
				int l;
				for (l = 0; l < w->numpoints; l++) {
					const float d = DotProduct(w->p[l], plane) - plane[3];
					if (d > BEVEL_FIT_EPSILON) {
						break;
					}
				}
				if (l < w->numpoints) {
					continue;
				}

				int flipped;
				if (CM_PlaneEqual(&planes[facet->surfacePlane], plane, &flipped)) {
					continue;
				}
				if (CM_PlaneIsBorder(facet, plane)) {
					continue;
				}

				const int planeNum = CM_FindPlane2(plane, &flipped);
				for (l = 0; l < facet->numBorders; l++) {
					if (planeNum == facet->borderPlanes[l]) {
						Com_DPrintf("WARNING: bevel plane already used\n");
					}
				}

				// Chopping consumes its winding, so the trial works on a copy. The plane is turned
				// to face the facet; if nothing is left in front, the bevel would exclude the
				// facet itself and is not used. Its plane may remain in the table, where later
				// facets can pick it up.
				winding_t *w2 = CopyWinding(w);
				float newplane[4];
				Vector4Copy(planes[planeNum].plane, newplane);
				if (!flipped) {
					VectorNegate(newplane, newplane);
					newplane[3] = -newplane[3];
				}
				ChopWindingInPlace(&w2, newplane, newplane[3], CHOP_EPSILON);
				if (!w2) {
					if (Cvar_VariableIntegerValue("developer") == 2) {
						Com_DPrintf("WARNING: CM_AddFacetBevels... invalid bevel\n");
					}
					continue;
				}
				FreeWinding(w2);
				CM_AddFacetBorder(facet, planeNum, flipped);
			}
		}
	}
}

static void CM_AddFacetBevels(facet_t *facet)
{
	winding_t *w = CM_FacetWinding(facet, true);
	if (!w) {
		return;
	}
	// The plane table can run out while a bevel is added; give the winding
	// back before the error unwinds to the frame.
	try {
		CM_AddAxialBevels(facet, w);
		CM_AddEdgeBevels(facet, w);
	} catch (const comError_t &) {
		FreeWinding(w);
		throw;
	}
	FreeWinding(w);

	// The back side of the facet, always last.
	facet->borderPlanes[facet->numBorders] = facet->surfacePlane;
	// Inward on the surface plane means the traces see it turned round, which closes the facet
	// from behind. CM_TraceThroughPatchCollide recognises a hit from behind by this last position,
	// so no border may be added after it.
	facet->borderInward[facet->numBorders] = qtrue;
	facet->numBorders++;
}

static facet_t *CM_StartFacet(void)
{
	// The slot is only lent: numFacets goes up in CM_KeepFacetIfValid, so a rejected facet is
	// simply overwritten by the next one.
	if (numFacets == MAX_FACETS) {
		Com_Error(ERR_DROP, "MAX_FACETS");
	}
	facet_t *facet = &facets[numFacets];
	memset(facet, 0, sizeof(*facet));
	return facet;
}

static void CM_KeepFacetIfValid(facet_t *facet)
{
	if (CM_FacetIsValid(facet)) {
		CM_AddFacetBevels(facet);
		numFacets++;
	}
}

static void CM_CellBorders(const patchGrid_t *grid, int i, int j, int borders[4])
{
	const int width = grid->width;
	const int height = grid->height;
	const int tri0 = gridPlanes[i][j][0];
	const int tri1 = gridPlanes[i][j][1];

	// Each border is preferably the surface plane of the triangle across the edge, so that
	// neighbouring facets meet exactly at the crease. The neighbour above touches this cell with
	// its triangle 1, the one below with its triangle 0. On a closed grid the search wraps: with
	// height 5 the cells are 0 to 3, and cell 0 looks at cell height - 2 = 3.
	if (j > 0) {
		borders[EN_TOP] = gridPlanes[i][j - 1][1];
	} else if (grid->closedHeight) {
		borders[EN_TOP] = gridPlanes[i][height - 2][1];
	} else {
		borders[EN_TOP] = -1;
	}
	// A missing neighbour, or one on the same plane as this triangle, gives no crease to cut with,
	// so an upright plane through the edge is used instead.
	if (borders[EN_TOP] == -1 || borders[EN_TOP] == tri0) {
		borders[EN_TOP] = CM_EdgePlaneNum(grid, i, j, 0);
	}

	if (j < height - 2) {
		borders[EN_BOTTOM] = gridPlanes[i][j + 1][0];
	} else if (grid->closedHeight) {
		borders[EN_BOTTOM] = gridPlanes[i][0][0];
	} else {
		borders[EN_BOTTOM] = -1;
	}
	if (borders[EN_BOTTOM] == -1 || borders[EN_BOTTOM] == tri1) {
		borders[EN_BOTTOM] = CM_EdgePlaneNum(grid, i, j, 2);
	}

	if (i > 0) {
		borders[EN_LEFT] = gridPlanes[i - 1][j][0];
	} else if (grid->closedWidth) {
		borders[EN_LEFT] = gridPlanes[width - 2][j][0];
	} else {
		borders[EN_LEFT] = -1;
	}
	if (borders[EN_LEFT] == -1 || borders[EN_LEFT] == tri1) {
		borders[EN_LEFT] = CM_EdgePlaneNum(grid, i, j, 3);
	}

	if (i < width - 2) {
		borders[EN_RIGHT] = gridPlanes[i + 1][j][1];
	} else if (grid->closedWidth) {
		borders[EN_RIGHT] = gridPlanes[0][j][1];
	} else {
		borders[EN_RIGHT] = -1;
	}
	if (borders[EN_RIGHT] == -1 || borders[EN_RIGHT] == tri0) {
		borders[EN_RIGHT] = CM_EdgePlaneNum(grid, i, j, 1);
	}
}

static void CM_BuildCellFacets(const patchGrid_t *grid, int i, int j)
{
	int borders[4];
	CM_CellBorders(grid, i, j, borders);
	const int tri0 = gridPlanes[i][j][0];
	const int tri1 = gridPlanes[i][j][1];

	// Equal planes mean the cell is flat and one quad with four borders covers it. Otherwise each
	// triangle becomes a facet, cut along the diagonal by the plane of the other.
	if (tri0 == tri1) {
		if (tri0 == -1) {
			return;  // degenerate cell
		}
		facet_t *facet = CM_StartFacet();
		facet->surfacePlane = tri0;
		facet->numBorders = 4;
		facet->borderPlanes[0] = borders[EN_TOP];
		facet->borderPlanes[1] = borders[EN_RIGHT];
		facet->borderPlanes[2] = borders[EN_BOTTOM];
		facet->borderPlanes[3] = borders[EN_LEFT];
		CM_SetBorderInward(facet, grid, i, j, -1);
		CM_KeepFacetIfValid(facet);
		return;
	}

	// Two triangles of their own.
	facet_t *facet = CM_StartFacet();
	facet->surfacePlane = tri0;
	facet->numBorders = 3;
	facet->borderPlanes[0] = borders[EN_TOP];
	facet->borderPlanes[1] = borders[EN_RIGHT];
	facet->borderPlanes[2] = tri1;
	// If the other triangle has no plane, the far edge of the cell stands in for the diagonal, and
	// an upright on the diagonal is the last resort.
	if (facet->borderPlanes[2] == -1) {
		facet->borderPlanes[2] = borders[EN_BOTTOM];
		if (facet->borderPlanes[2] == -1) {
			facet->borderPlanes[2] = CM_EdgePlaneNum(grid, i, j, 4);
		}
	}
	CM_SetBorderInward(facet, grid, i, j, 0);
	CM_KeepFacetIfValid(facet);

	facet = CM_StartFacet();
	// tri1 can be -1 here, as tri0 can above. CM_FacetIsValid then rejects that facet and only the
	// other triangle is kept.
	facet->surfacePlane = tri1;
	facet->numBorders = 3;
	facet->borderPlanes[0] = borders[EN_BOTTOM];
	facet->borderPlanes[1] = borders[EN_LEFT];
	facet->borderPlanes[2] = tri0;
	if (facet->borderPlanes[2] == -1) {
		facet->borderPlanes[2] = borders[EN_TOP];
		if (facet->borderPlanes[2] == -1) {
			facet->borderPlanes[2] = CM_EdgePlaneNum(grid, i, j, 5);
		}
	}
	CM_SetBorderInward(facet, grid, i, j, 1);
	CM_KeepFacetIfValid(facet);
}

static void CM_BuildFacetsFromGrid(const patchGrid_t *grid, patchCollide_t *pc)
{
	numPlanes = 0;
	numFacets = 0;

	// The planes of the whole grid must exist before the first facet is built, since
	// CM_CellBorders reads those of neighbours on both sides.
	for (int i = 0; i < grid->width - 1; i++) {
		for (int j = 0; j < grid->height - 1; j++) {
			const vec_t *p1 = grid->points[i][j];
			const vec_t *p2 = grid->points[i + 1][j];
			const vec_t *p3 = grid->points[i + 1][j + 1];
			gridPlanes[i][j][0] = CM_FindTrianglePlane(p1, p2, p3);

			p1 = grid->points[i + 1][j + 1];
			p2 = grid->points[i][j + 1];
			p3 = grid->points[i][j];
			gridPlanes[i][j][1] = CM_FindTrianglePlane(p1, p2, p3);
		}
	}

	for (int i = 0; i < grid->width - 1; i++) {
		for (int j = 0; j < grid->height - 1; j++) {
			CM_BuildCellFacets(grid, i, j);
		}
	}

	// Counts are read after the facet pass, because edge planes and bevels add to the plane table
	// too. A patch may end with no facets, in which case the pointer stays null and the loops over
	// it do nothing.
	pc->numPlanes = numPlanes;
	pc->numFacets = numFacets;
	pc->planes = nullptr;
	pc->facets = nullptr;
	if (numPlanes) {
		pc->planes = (facetPlane_t *)Hunk_Alloc(numPlanes * (int)sizeof(*pc->planes));
		memcpy(pc->planes, planes, numPlanes * sizeof(*pc->planes));
	}
	if (numFacets) {
		pc->facets = (facet_t *)Hunk_Alloc(numFacets * (int)sizeof(*pc->facets));
		memcpy(pc->facets, facets, numFacets * sizeof(*pc->facets));
	}
}

patchCollide_t *CM_GeneratePatchCollide(int width, int height, const vec3_t *points, float tolerance)
{
	if (width <= 2 || height <= 2 || !points) {
		Com_Error(ERR_DROP, "CM_GeneratePatchFacets: bad parameters: (%i, %i, %p)", width, height,
		          (const void *)points);
	}
	// Neighbouring curves share an end column, so a row of n curves has 2n + 1 points: width 5
	// holds columns 0-1-2 and 2-3-4.
	if (!(width & 1) || !(height & 1)) {
		Com_Error(ERR_DROP, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
	}
	if (width > MAX_GRID_SIZE || height > MAX_GRID_SIZE) {
		Com_Error(ERR_DROP, "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE");
	}

	patchGrid_t grid;
	grid.width = width;
	grid.height = height;
	grid.closedWidth = qfalse;
	grid.closedHeight = qfalse;
	for (int i = 0; i < width; i++) {
		for (int j = 0; j < height; j++) {
			// The source is stored row by row, while the grid is indexed by column first.
			VectorCopy(points[j * width + i], grid.points[i][j]);
		}
	}

	// Refine along the width, then along the former height. The grid
	// stays transposed; nothing after this cares about its orientation.
	CM_DetectGridWrap(&grid);
	// Refinement must come before duplicates are dropped: it relies on the alternation of end and
	// control columns, which removing a column would shift.
	CM_RefineGridColumns(&grid, tolerance);
	CM_DropDuplicateColumns(&grid);
	CM_SwapGridAxes(&grid);
	CM_DetectGridWrap(&grid);
	CM_RefineGridColumns(&grid, tolerance);
	CM_DropDuplicateColumns(&grid);

	patchCollide_t *pc = (patchCollide_t *)Hunk_Alloc(sizeof(*pc));
	ClearBounds(pc->bounds[0], pc->bounds[1]);
	for (int i = 0; i < grid.width; i++) {
		for (int j = 0; j < grid.height; j++) {
			AddPointToBounds(grid.points[i][j], pc->bounds[0], pc->bounds[1]);
		}
	}
	// Counted from the refined grid, where n columns enclose n - 1 cells.
	c_totalPatchBlocks += (grid.width - 1) * (grid.height - 1);

	CM_BuildFacetsFromGrid(&grid, pc);

	// Leave a little room for rounding in the traces' bounds tests.
	for (int i = 0; i < 3; i++) {
		pc->bounds[0][i] -= 1;
		pc->bounds[1][i] += 1;
	}
	return pc;
}

// ---------------------------------------------------------------------------
// Traces

int CM_CheckFacetPlane(float plane[4], const vec3_t start, const vec3_t end, float *enterFrac, float *leaveFrac,
                       int *hit)
{
	// Signed distances of both ends; the plane must face out of the facet and already be pushed
	// out by the box. A start in front that stays at least 0.125 away, or does not come closer,
	// rules the facet out.
	const float d1 = DotProduct(start, plane) - plane[3];
	const float d2 = DotProduct(end, plane) - plane[3];

	// Wholly in front: the facet can't be hit.
	if (d1 > 0 && (d2 >= SURFACE_CLIP_EPSILON || d2 >= d1)) {
		return qfalse;
	}
	// Wholly behind: this plane doesn't limit the sweep.
	if (d1 <= 0 && d2 <= 0) {
		return qtrue;
	}

	if (d1 > d2) {  // entering
		// The contact stops 0.125 short of the plane: with d1 = 10 and d2 = -10 the fraction is
		// 9.875 / 20 = 0.49375. A start already inside that margin gives a negative value, taken
		// as 0. The divisor is positive because d1 > d2.
		float f = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
		if (f < 0) {
			f = 0;
		}
		// The sweep is inside the facet's volume only once it has passed its last entering plane,
		// so the largest fraction counts, and hit tells the caller that this plane is now the one.
		if (f > *enterFrac) {
			*enterFrac = f;
			*hit = qtrue;
		}
	} else {  // leaving
		// Here d1 <= 0 < d2, so the divisor is negative and not zero. The earliest exit is kept.
		float f = (d1 + SURFACE_CLIP_EPSILON) / (d1 - d2);
		if (f > 1) {
			f = 1;
		}
		if (f < *leaveFrac) {
			*leaveFrac = f;
		}
	}
	return qtrue;
}

static void CM_NoteDebugHit(const patchCollide_t *pc, const facet_t *facet)
{
	if (Cvar_VariableIntegerValue("r_debugSurfaceUpdate")) {
		debugPatchCollide = pc;
		debugFacet = facet;
	}
}

static void CM_TracePointThroughPatchCollide(traceWork_t *tw, const patchCollide_t *pc)
{
	static bool frontFacing[MAX_PATCH_PLANES];
	static float intersection[MAX_PATCH_PLANES];

	// Every plane is classified once; the facets then only look results up.
	for (int i = 0; i < pc->numPlanes; i++) {
		const facetPlane_t *p = &pc->planes[i];
		const float offset = DotProduct(tw->offsets[p->signbits], p->plane);
		const float d1 = DotProduct(tw->start, p->plane) - p->plane[3] + offset;
		const float d2 = DotProduct(tw->end, p->plane) - p->plane[3] + offset;
		// Signed so that d1 = 8, d2 = -8 crosses at 0.5, while d1 = 8, d2 = 4 gives 2, past the
		// end of the sweep. Parallel movement and crossings at or before the start become 99999,
		// which the facet loop reads as not crossed.
		frontFacing[i] = d1 > 0;
		if (d1 == d2) {
			intersection[i] = 99999;
		} else {
			intersection[i] = d1 / (d1 - d2);
			if (intersection[i] <= 0) {
				intersection[i] = 99999;
			}
		}
	}

	for (int i = 0; i < pc->numFacets; i++) {
		const facet_t *facet = &pc->facets[i];
		if (!frontFacing[facet->surfacePlane]) {
			continue;
		}
		const float intersect = intersection[facet->surfacePlane];
		if (intersect > tw->trace.fraction) {
			continue;
		}

		int j;
		for (j = 0; j < facet->numBorders; j++) {
			const int k = facet->borderPlanes[j];
			// Starting on the wrong side of a border, the point must cross it no later than it
			// reaches the surface. Starting on the right side, it must not cross earlier. With the
			// surface at 0.5, a border at 0.3 is therefore fine in the first case and a miss in
			// the second.
			if ((int)frontFacing[k] != facet->borderInward[j]) {
				if (intersection[k] > intersect) {
					break;
				}
			} else if (intersection[k] < intersect) {
				break;
			}
		}
		if (j != facet->numBorders) {
			continue;
		}

		CM_NoteDebugHit(pc, facet);
		const facetPlane_t *p = &pc->planes[facet->surfacePlane];
		const float offset = DotProduct(tw->offsets[p->signbits], p->plane);
		const float d1 = DotProduct(tw->start, p->plane) - p->plane[3] + offset;
		const float d2 = DotProduct(tw->end, p->plane) - p->plane[3] + offset;
		// The stored intersection is exact, so the fraction is worked out again with the 0.125
		// margin: d1 = 8, d2 = -8 gives 7.875 / 16, about 0.492 instead of 0.5.
		tw->trace.fraction = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
		if (tw->trace.fraction < 0) {
			tw->trace.fraction = 0;
		}
		VectorCopy(p->plane, tw->trace.plane.normal);
		tw->trace.plane.dist = p->plane[3];
	}
}

void CM_TraceThroughPatchCollide(traceWork_t *tw, const patchCollide_t *pc)
{
	if (tw->isPoint) {
		CM_TracePointThroughPatchCollide(tw, pc);
		return;
	}

	for (int i = 0; i < pc->numFacets; i++) {
		const facet_t *facet = &pc->facets[i];
		// The two fractions are narrowed by the surface plane and then by every border, as when
		// clipping a line against a convex solid. -1 marks that no plane has been entered yet.
		float enterFrac = -1.0f;
		float leaveFrac = 1.0f;
		int hitnum = -1;
		float plane[4];
		float bestplane[4] = {0, 0, 0, 0};
		int hit = qfalse;

		// The surface plane, moved out by the box.
		const facetPlane_t *p = &pc->planes[facet->surfacePlane];
		Vector4Copy(p->plane, plane);
		// The corner furthest behind the plane has a negative product with the normal, so
		// subtracting it moves the plane outwards. For a normal of (0,0,1) and a corner at z =
		// -24, a distance of 100 becomes 124, and the box can be traced as its centre.
		plane[3] -= DotProduct(tw->offsets[p->signbits], plane);
		if (!CM_CheckFacetPlane(plane, tw->start, tw->end, &enterFrac, &leaveFrac, &hit)) {
			continue;
		}
		if (hit) {
			Vector4Copy(plane, bestplane);
		}

		int j;
		for (j = 0; j < facet->numBorders; j++) {
			p = &pc->planes[facet->borderPlanes[j]];
			if (facet->borderInward[j]) {
				VectorNegate(p->plane, plane);
				plane[3] = -p->plane[3];
			} else {
				Vector4Copy(p->plane, plane);
			}
			// signbits belongs to the stored plane, so for a negated one the product has the other
			// sign. The box is centred, so its reach is equal both ways and fabs gives the outward
			// shift in either case.
			plane[3] += std::fabs(DotProduct(tw->offsets[p->signbits], plane));
			hit = qfalse;
			if (!CM_CheckFacetPlane(plane, tw->start, tw->end, &enterFrac, &leaveFrac, &hit)) {
				break;
			}
			if (hit) {
				hitnum = j;
				Vector4Copy(plane, bestplane);
			}
		}
		if (j < facet->numBorders) {
			continue;
		}
		// Hitting the back side first means the sweep came from behind.
		if (hitnum == facet->numBorders - 1) {
			continue;
		}

		// A sweep that starts behind all the moved planes enters none, keeps -1 and reports no
		// contact. On a tie the earlier hit stands. The distance returned is that of the plane as
		// moved by the box.
		if (enterFrac < leaveFrac && enterFrac >= 0 && enterFrac < tw->trace.fraction) {
			CM_NoteDebugHit(pc, facet);
			tw->trace.fraction = enterFrac;
			VectorCopy(bestplane, tw->trace.plane.normal);
			tw->trace.plane.dist = bestplane[3];
		}
	}
}

int CM_PositionTestInPatchCollide(traceWork_t *tw, const patchCollide_t *pc)
{
	static int planeSide[MAX_PATCH_PLANES];

	// Boxes that merely touch still go on to the plane tests.
	for (int i = 0; i < 3; i++) {
		if (pc->bounds[0][i] > tw->bounds[1][i] || pc->bounds[1][i] < tw->bounds[0][i]) {
			return qfalse;
		}
	}

	for (int i = 0; i < pc->numPlanes; i++) {
		const facetPlane_t *p = &pc->planes[i];
		// m is the reach of the box along the normal. The box is behind the plane (0), in front of
		// it (1) or across it (2); 0 and 1 are chosen to compare directly with borderInward below.
		const float m = std::fabs(DotProduct(tw->offsets[p->signbits], p->plane));
		const float d = DotProduct(tw->start, p->plane) - p->plane[3];
		if (d < -m) {
			planeSide[i] = 0;
		} else if (d > m) {
			planeSide[i] = 1;
		} else {
			planeSide[i] = 2;
		}
	}

	for (int i = 0; i < pc->numFacets; i++) {
		const facet_t *facet = &pc->facets[i];
		// The box must cut the surface plane itself, and for each border it must straddle it or
		// lie on the facet's side.
		if (planeSide[facet->surfacePlane] != 2) {
			continue;
		}
		int j;
		for (j = 0; j < facet->numBorders; j++) {
			const int side = planeSide[facet->borderPlanes[j]];
			if (side != 2 && side != facet->borderInward[j]) {
				break;
			}
		}
		if (j == facet->numBorders) {
			return qtrue;
		}
	}
	return qfalse;
}

// ---------------------------------------------------------------------------
// Debug view

// The reach of a player-sized box (30 x 30 x 56) against a plane.
static float CM_DebugBoxReach(const float plane[4])
{
	vec3_t v, negNormal;
	for (int n = 0; n < 3; n++) {
		// Half sizes, so the result is 15|x| + 15|y| + 28|z|. A normal of (0.6, 0, 0.8) gives 9 +
		// 22.4 = 31.4.
		const float reach = n == 2 ? 28.0f : 15.0f;
		v[n] = plane[n] > 0 ? reach : -reach;
	}
	VectorNegate(plane, negNormal);
	return std::fabs(DotProduct(v, negNormal));
}

static void CM_FacetPlaneForDebug(const patchCollide_t *pc, const facet_t *facet, int k, float plane[4], int *inward)
{
	// Index numBorders stands for the surface plane, which lets the caller loop over numBorders +
	// 1 planes alike.
	if (k < facet->numBorders) {
		Vector4Copy(pc->planes[facet->borderPlanes[k]].plane, plane);
		*inward = facet->borderInward[k];
	} else {
		Vector4Copy(pc->planes[facet->surfacePlane].plane, plane);
		*inward = qfalse;
	}
}

void CM_DrawDebugSurface(void (*drawPoly)(int color, int numPoints, const float *points))
{
	static cvar_t *cv2;
	if (!cv2) {
		// Registered here so that the variable exists; its value is not read in this function.
		Cvar_Get("r_debugSurface", "0", 0);
		cv2 = Cvar_Get("cm_debugSize", "2", 0);
	}
	if (!debugPatchCollide) {
		return;
	}
	const patchCollide_t *pc = debugPatchCollide;

	for (int i = 0; i < pc->numFacets; i++) {
		const facet_t *facet = &pc->facets[i];

		// Every plane of the facet, moved out by the box, cut down by the others.
		for (int k = 0; k < facet->numBorders + 1; k++) {
			float plane[4];
			int inward;
			CM_FacetPlaneForDebug(pc, facet, k, plane, &inward);
			// Plane k is made to face outwards, so adding to its distance moves it away from the
			// facet: with cm_debugSize at 2, an upward plane rises by 2 + 28 = 30.
			if (inward) {
				VectorNegate(plane, plane);
				plane[3] = -plane[3];
			}
			plane[3] += cv2->value;
			plane[3] += CM_DebugBoxReach(plane);

			winding_t *w = BaseWindingForPlane(plane, plane[3]);
			for (int j = 0; j < facet->numBorders + 1 && w; j++) {
				if (j == k) {
					continue;
				}
				CM_FacetPlaneForDebug(pc, facet, j, plane, &inward);
				// The cutting planes face inwards instead, since the chop keeps the front. Moving
				// them away from the facet therefore means subtracting. plane can be reused
				// because the winding of plane k is already built.
				if (!inward) {
					VectorNegate(plane, plane);
					plane[3] = -plane[3];
				}
				plane[3] -= cv2->value;
				plane[3] -= CM_DebugBoxReach(plane);
				ChopWindingInPlace(&w, plane, plane[3], CHOP_EPSILON);
			}
			if (!w) {
				Com_Printf("winding chopped away by border planes\n");
				continue;
			}
			// The facet last hit gets its own colour. The winding is freed right after, so the
			// callback must be done with the points when it returns.
			drawPoly(facet == debugFacet ? 4 : 1, w->numpoints, w->p[0]);
			FreeWinding(w);
		}
	}

	// The cell that first showed a border with points on both sides.
	vec3_t triangle[3];
	// The quad is drawn as triangles 0-1-2 and 2-3-0. Until a cell has been recorded its points
	// are zero and both triangles collapse to the origin.
	VectorCopy(debugBlockPoints[0], triangle[0]);
	VectorCopy(debugBlockPoints[1], triangle[1]);
	VectorCopy(debugBlockPoints[2], triangle[2]);
	drawPoly(2, 3, triangle[0]);
	VectorCopy(debugBlockPoints[2], triangle[0]);
	VectorCopy(debugBlockPoints[3], triangle[1]);
	VectorCopy(debugBlockPoints[0], triangle[2]);
	drawPoly(2, 3, triangle[0]);
}
