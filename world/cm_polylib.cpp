// Windings: make, clip, measure, check and hull convex polygons.
#include "world/cm_polylib.h"

#include "common/memory.h"

// Distances are float throughout; the epsilons are float too, so a point at
// exactly the epsilon's float value counts as on the plane.
static const float ON_EPSILON = 0.1f;
// Half the side of the square BaseWindingForPlane makes, so that square measures 32768 units along
// an edge.
static const float BASE_HALF_SIZE = 16384.0f;
static const float MAX_MAP_BOUNDS = 16384.0f;
// Cosine of the smallest turn RemoveColinearPoints keeps as a corner, about 2.6 degrees.
static const float COLINEAR_DOT = 0.999f;
// Written over numpoints by FreeWinding so that a second free of the same block can be recognised.
static const int FREED_MARKER = (int)0xDEADDEAD;

int c_winding_allocs;
int c_winding_points;
int c_active_windings;
int c_peak_windings;
int c_removed;

// The count and the points share one block: 4 points take 4 + 4 * 12 = 52 bytes.
static int WindingBytes(int points)
{
	return (int)(sizeof(int) + sizeof(vec3_t) * points);
}

// points is the room reserved, not the count; numpoints is left to the caller. The clip functions
// append from numpoints without setting it, so they rely on Z_Malloc handing back zeroed memory.
winding_t *AllocWinding(int points)
{
	c_winding_allocs++;
	c_winding_points += points;
	c_active_windings++;
	if (c_active_windings > c_peak_windings) {
		c_peak_windings = c_active_windings;
	}
	return (winding_t *)Z_Malloc(WindingBytes(points));
}

// w must not be NULL, since its count is read first. The marker has to go in before Z_Free, while
// the block still belongs to this code.
void FreeWinding(winding_t *w)
{
	if (w->numpoints == FREED_MARKER) {
		Com_Error(ERR_FATAL, "FreeWinding: freed a freed winding");
	}
	w->numpoints = FREED_MARKER;
	c_active_windings--;
	Z_Free(w);
}

// The copy has room for exactly the points it holds, so nothing can be appended to it.
winding_t *CopyWinding(const winding_t *w)
{
	winding_t *c = AllocWinding(w->numpoints);
	memcpy(c, w, WindingBytes(w->numpoints));
	return c;
}

// Walking the outline the other way turns the facing round: WindingPlane gives the opposite normal
// for the result.
winding_t *ReverseWinding(const winding_t *w)
{
	winding_t *c = AllocWinding(w->numpoints);
	for (int i = 0; i < w->numpoints; i++) {
		VectorCopy(w->p[w->numpoints - 1 - i], c->p[i]);
	}
	c->numpoints = w->numpoints;
	return c;
}

// Builds a huge square on the plane for callers to clip down. normal must have unit length: the
// projection of vup and the centre point normal * dist both depend on it.
winding_t *BaseWindingForPlane(const vec3_t normal, float dist)
{
	int x = -1;
	vec_t max = -BASE_HALF_SIZE * 4;  // below any |component|
	for (int i = 0; i < 3; i++) {
		const vec_t v = std::fabs(normal[i]);
		if (v > max) {
			x = i;
			max = v;
		}
	}
	// Any ordinary number is above -65536, so x stays -1 only when all three components are NaN.
	if (x == -1) {
		Com_Error(ERR_DROP, "BaseWindingForPlane: no axis found");
	}

	vec3_t vup = {0, 0, 0};
	// Start from an axis that is not the normal's largest one. A vup parallel to the normal would
	// shrink to nothing in the projection below.
	if (x == 0 || x == 1) {
		vup[2] = 1;
	} else {
		vup[0] = 1;
	}

	// Take out the part of vup that lies along the normal, which leaves a direction within the
	// plane.
	const vec_t v = DotProduct(vup, normal);
	VectorMA(vup, -v, normal, vup);
	VectorNormalize(vup);

	vec3_t org, vright;
	VectorScale(normal, dist, org);
	CrossProduct(vup, normal, vright);
	VectorScale(vup, BASE_HALF_SIZE, vup);
	VectorScale(vright, BASE_HALF_SIZE, vright);

	winding_t *w = AllocWinding(4);
	// The corners run clockwise seen from the side the normal points to, the order from which
	// WindingPlane gets the same normal back. For normal (0,0,1) vup is +x and vright is -y, so
	// the square starts at (+,+) and goes on to (+,-), (-,-) and (-,+).
	VectorSubtract(org, vright, w->p[0]);
	VectorAdd(w->p[0], vup, w->p[0]);
	VectorAdd(org, vright, w->p[1]);
	VectorAdd(w->p[1], vup, w->p[1]);
	VectorAdd(org, vright, w->p[2]);
	VectorSubtract(w->p[2], vup, w->p[2]);
	VectorSubtract(org, vright, w->p[3]);
	VectorSubtract(w->p[3], vup, w->p[3]);
	w->numpoints = 4;
	return w;
}

namespace {

// Distances and sides of every point against a plane, the first repeated
// after the last so that edges can be walked without wrapping.
struct planeSides_t {
	vec_t dists[MAX_POINTS_ON_WINDING + 4];
	int sides[MAX_POINTS_ON_WINDING + 4];
	// Indexed by SIDE_FRONT, SIDE_BACK and SIDE_ON, so those must stay 0, 1 and 2.
	int counts[3];
};

// A distance of exactly epsilon still counts as on the plane: with 0.1, a point 0.05 in front is
// SIDE_ON and one 0.2 in front is SIDE_FRONT.
void ClassifyPoints(const winding_t *in, const vec3_t normal, vec_t dist, vec_t epsilon, planeSides_t &ps)
{
	// The tables hold 64 points and the repeat; a bigger winding would run
	// off their end.
	if (in->numpoints > MAX_POINTS_ON_WINDING) {
		Com_Error(ERR_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
	}
	ps.counts[0] = ps.counts[1] = ps.counts[2] = 0;
	for (int i = 0; i < in->numpoints; i++) {
		const vec_t dot = DotProduct(in->p[i], normal) - dist;
		ps.dists[i] = dot;
		if (dot > epsilon) {
			ps.sides[i] = SIDE_FRONT;
		} else if (dot < -epsilon) {
			ps.sides[i] = SIDE_BACK;
		} else {
			ps.sides[i] = SIDE_ON;
		}
		ps.counts[ps.sides[i]]++;
	}
	ps.sides[in->numpoints] = ps.sides[0];
	ps.dists[in->numpoints] = ps.dists[0];
}

// The point where the edge from p1 to p2 meets the plane. Axial planes give
// the exact distance, so split points on them carry no rounding.
void SplitPoint(const vec_t *p1, const vec_t *p2, vec_t d1, vec_t d2, const vec3_t normal, vec_t dist, vec3_t mid)
{
	// Callers pass edges whose ends lie on opposite sides, so d1 and d2 differ in sign and the
	// divisor is not zero. With d1 = 3 and d2 = -1 the point lies 0.75 of the way to p2.
	const vec_t dot = d1 / (d1 - d2);
	for (int j = 0; j < 3; j++) {
		if (normal[j] == 1) {
			mid[j] = dist;
		} else if (normal[j] == -1) {
			mid[j] = -dist;
		} else {
			mid[j] = p1[j] + dot * (p2[j] - p1[j]);
		}
	}
}

// Adds a point to an output of room for maxpts points. Non-convex input can
// produce more points than the estimate; refuse before writing past it.
void AddClipPoint(winding_t *w, int maxpts, const vec3_t p, winding_t *other)
{
	// Com_Error does not come back here, so both outputs are released first or they would leak.
	if (w->numpoints >= maxpts) {
		FreeWinding(w);
		if (other) {
			FreeWinding(other);
		}
		Com_Error(ERR_DROP, "ClipWinding: points exceeded estimate");
	}
	VectorCopy(p, w->p[w->numpoints]);
	w->numpoints++;
}

// Cutting one corner off a 64-point winding leaves 65 points, which fit the output but not the
// tables of a later clip. Such a result is refused here.
void CheckClipResult(winding_t *w, winding_t *other)
{
	if (w->numpoints > MAX_POINTS_ON_WINDING) {
		FreeWinding(w);
		if (other) {
			FreeWinding(other);
		}
		Com_Error(ERR_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
	}
}

}  // namespace

// The caller owns and must free both results. Cutting the square (0,0) (4,0) (4,4) (0,4) at x = 1
// gives a front of (1,0) (4,0) (4,4) (1,4) and a back of (0,0) (1,0) (1,4) (0,4).
void ClipWindingEpsilon(winding_t *in, const vec3_t normal, float dist, float epsilon, winding_t **front,
                        winding_t **back)
{
	planeSides_t ps;
	ClassifyPoints(in, normal, dist, epsilon, ps);

	*front = *back = nullptr;
	// A winding lying wholly on the plane has no front points either, so it ends up as the back
	// part.
	if (!ps.counts[SIDE_FRONT]) {
		*back = CopyWinding(in);
		return;
	}
	if (!ps.counts[SIDE_BACK]) {
		*front = CopyWinding(in);
		return;
	}

	const int maxpts = in->numpoints + 4;
	winding_t *f = AllocWinding(maxpts);
	winding_t *b = AllocWinding(maxpts);

	for (int i = 0; i < in->numpoints; i++) {
		const vec_t *p1 = in->p[i];
		// A point on the plane belongs to both halves and needs no split.
		if (ps.sides[i] == SIDE_ON) {
			AddClipPoint(f, maxpts, p1, b);
			AddClipPoint(b, maxpts, p1, f);
			continue;
		}
		if (ps.sides[i] == SIDE_FRONT) {
			AddClipPoint(f, maxpts, p1, b);
		} else {
			AddClipPoint(b, maxpts, p1, f);
		}
		// Split just the edges that pass from one side to the other. If the next point is on the
		// plane, it becomes the shared corner on its own turn.
		if (ps.sides[i + 1] == SIDE_ON || ps.sides[i + 1] == ps.sides[i]) {
			continue;
		}
		// The points are not repeated after the last as the sides are, so the closing edge has to
		// wrap.
		const vec_t *p2 = in->p[(i + 1) % in->numpoints];
		vec3_t mid;
		SplitPoint(p1, p2, ps.dists[i], ps.dists[i + 1], normal, dist, mid);
		// Both halves get the identical point, so no gap opens along the cut.
		AddClipPoint(f, maxpts, mid, b);
		AddClipPoint(b, maxpts, mid, f);
	}

	CheckClipResult(f, b);
	CheckClipResult(b, f);
	*front = f;
	*back = b;
}

// Takes ownership of in, which must not be used afterwards. The result is NULL when nothing lies
// in front, including when the winding lies on the plane.
winding_t *ChopWinding(winding_t *in, const vec3_t normal, float dist)
{
	winding_t *f, *b;
	ClipWindingEpsilon(in, normal, dist, ON_EPSILON, &f, &b);
	FreeWinding(in);
	if (b) {
		FreeWinding(b);
	}
	return f;
}

// Works like ClipWindingEpsilon but builds just the front half. After a cut the old block is freed
// and *inout points to a new one, so other pointers to the old winding go stale.
void ChopWindingInPlace(winding_t **inout, const vec3_t normal, float dist, float epsilon)
{
	winding_t *in = *inout;
	planeSides_t ps;
	ClassifyPoints(in, normal, dist, epsilon, ps);

	if (!ps.counts[SIDE_FRONT]) {
		FreeWinding(in);
		*inout = nullptr;
		return;
	}
	// Nothing to cut off: the same block stays in place, with no allocation.
	if (!ps.counts[SIDE_BACK]) {
		return;
	}

	const int maxpts = in->numpoints + 4;
	winding_t *f = AllocWinding(maxpts);
	for (int i = 0; i < in->numpoints; i++) {
		const vec_t *p1 = in->p[i];
		if (ps.sides[i] == SIDE_ON) {
			AddClipPoint(f, maxpts, p1, nullptr);
			continue;
		}
		if (ps.sides[i] == SIDE_FRONT) {
			AddClipPoint(f, maxpts, p1, nullptr);
		}
		if (ps.sides[i + 1] == SIDE_ON || ps.sides[i + 1] == ps.sides[i]) {
			continue;
		}
		const vec_t *p2 = in->p[(i + 1) % in->numpoints];
		vec3_t mid;
		SplitPoint(p1, p2, ps.dists[i], ps.dists[i + 1], normal, dist, mid);
		AddClipPoint(f, maxpts, mid, nullptr);
	}

	CheckClipResult(f, nullptr);
	FreeWinding(in);
	*inout = f;
}

// Points within 0.1 of the plane are ignored, so a winding that dips less than that through it is
// not SIDE_CROSS. With no point outside that band, the answer is SIDE_ON.
int WindingOnPlaneSide(const winding_t *w, const vec3_t normal, float dist)
{
	bool front = false;
	bool back = false;
	for (int i = 0; i < w->numpoints; i++) {
		const vec_t d = DotProduct(w->p[i], normal) - dist;
		if (d < -ON_EPSILON) {
			if (front) {
				return SIDE_CROSS;
			}
			back = true;
			continue;
		}
		if (d > ON_EPSILON) {
			if (back) {
				return SIDE_CROSS;
			}
			front = true;
		}
	}
	if (back) {
		return SIDE_BACK;
	}
	if (front) {
		return SIDE_FRONT;
	}
	return SIDE_ON;
}

// Uses the first three points, which must not lie on one line or the cross product is zero. Taking
// v2 x v1 makes the normal face the side that sees the outline clockwise: (0,0,0), (0,4,0),
// (4,4,0) gives (0,0,1).
void WindingPlane(const winding_t *w, vec3_t normal, float *dist)
{
	vec3_t v1, v2;
	VectorSubtract(w->p[1], w->p[0], v1);
	VectorSubtract(w->p[2], w->p[0], v2);
	CrossProduct(v2, v1, normal);
	VectorNormalize(normal);
	*dist = DotProduct(w->p[0], normal);
}

// Adds up a fan of triangles from point 0, which is right for convex outlines. A 4 x 4 square is
// two triangles of 8, so 16; fewer than three points give 0.
float WindingArea(const winding_t *w)
{
	float total = 0;
	for (int i = 2; i < w->numpoints; i++) {
		vec3_t d1, d2, cross;
		VectorSubtract(w->p[i - 1], w->p[0], d1);
		VectorSubtract(w->p[i], w->p[0], d2);
		CrossProduct(d1, d2, cross);
		total += 0.5f * VectorLength(cross);
	}
	return total;
}

// An empty winding leaves the bounds inside out, with mins at 99999 and maxs at -99999.
void WindingBounds(const winding_t *w, vec3_t mins, vec3_t maxs)
{
	mins[0] = mins[1] = mins[2] = 99999;
	maxs[0] = maxs[1] = maxs[2] = -99999;
	for (int i = 0; i < w->numpoints; i++) {
		for (int j = 0; j < 3; j++) {
			const vec_t v = w->p[i][j];
			if (v < mins[j]) {
				mins[j] = v;
			}
			if (v > maxs[j]) {
				maxs[j] = v;
			}
		}
	}
}

// The average of the corners, not the centre of the area: extra points along one edge pull it that
// way. At least one point is needed, as the count is a divisor.
void WindingCenter(const winding_t *w, vec3_t center)
{
	VectorClear(center);
	for (int i = 0; i < w->numpoints; i++) {
		VectorAdd(w->p[i], center, center);
	}
	const float scale = 1.0f / w->numpoints;
	VectorScale(center, scale, center);
}

// Drops points where the outline barely turns. In (0,0) (2,0) (4,0) (4,4) the directions before
// and after (2,0) have a dot product of 1, so it goes and three points remain.
void RemoveColinearPoints(winding_t *w)
{
	const int n = w->numpoints;
	if (n <= 0) {
		return;
	}
	// Compact in place: the kept points never overtake the point being
	// tested, so only the original previous and first points need saving.
	// No fixed table, so any size of winding is safe.
	vec3_t first, prev;
	VectorCopy(w->p[0], first);
	VectorCopy(w->p[n - 1], prev);
	int kept = 0;
	for (int i = 0; i < n; i++) {
		vec3_t cur;
		VectorCopy(w->p[i], cur);
		// Slot 0 may already hold a later point by now, so the last point looks at the saved first
		// one.
		const vec_t *next = (i + 1 == n) ? first : w->p[i + 1];
		vec3_t v1, v2;
		VectorSubtract(next, cur, v1);
		VectorSubtract(cur, prev, v2);
		VectorNormalize(v1);
		VectorNormalize(v2);
		if (DotProduct(v1, v2) < COLINEAR_DOT) {
			VectorCopy(cur, w->p[kept]);
			kept++;
		}
		// A dropped point still becomes prev, so the next corner is judged against its original
		// neighbour.
		VectorCopy(cur, prev);
	}
	if (kept == n) {
		return;
	}
	c_removed += n - kept;
	w->numpoints = kept;
}

// Raises ERR_DROP at the first rule broken. Count and area are tested first because WindingPlane
// needs three points that span a surface.
void CheckWinding(const winding_t *w)
{
	if (w->numpoints < 3) {
		Com_Error(ERR_DROP, "CheckWinding: %i points", w->numpoints);
	}
	const float area = WindingArea(w);
	if (area < 1) {
		Com_Error(ERR_DROP, "CheckWinding: %f area", area);
	}

	vec3_t facenormal;
	float facedist;
	WindingPlane(w, facenormal, &facedist);

	for (int i = 0; i < w->numpoints; i++) {
		const vec_t *p1 = w->p[i];
		for (int j = 0; j < 3; j++) {
			if (p1[j] > MAX_MAP_BOUNDS || p1[j] < -MAX_MAP_BOUNDS) {
				Com_Error(ERR_DROP, "CheckFace: BUGUS_RANGE: %f", p1[j]);
			}
		}

		// The plane comes from the first three points, so this mainly catches a later point that
		// bends away from it.
		const vec_t d = DotProduct(p1, facenormal) - facedist;
		if (d < -ON_EPSILON || d > ON_EPSILON) {
			Com_Error(ERR_DROP, "CheckWinding: point off plane");
		}

		const vec_t *p2 = w->p[(i + 1) % w->numpoints];
		vec3_t dir;
		VectorSubtract(p2, p1, dir);
		if (VectorLength(dir) < ON_EPSILON) {
			Com_Error(ERR_DROP, "CheckWinding: degenerate edge");
		}

		// For the clockwise order, facenormal x dir points out of the polygon. Another corner more
		// than 0.1 beyond the edge on that side means the outline is not convex.
		vec3_t edgenormal;
		CrossProduct(facenormal, dir, edgenormal);
		VectorNormalize2(edgenormal, edgenormal);
		vec_t edgedist = DotProduct(p1, edgenormal);
		edgedist += ON_EPSILON;

		for (int j = 0; j < w->numpoints; j++) {
			if (j == i) {
				continue;
			}
			if (DotProduct(w->p[j], edgenormal) > edgedist) {
				Com_Error(ERR_DROP, "CheckWinding: non-convex");
			}
		}
	}
}

// Grows the hull by one point of w at a time; both must lie in the plane of normal and run
// clockwise around it. A first call with *hull NULL just copies w, and later calls free the old
// hull and store a new one.
void AddWindingToConvexHull(const winding_t *w, winding_t **hull, const vec3_t normal)
{
	if (!*hull) {
		*hull = CopyWinding(w);
		return;
	}
	// The working tables are fixed; a hull that would not fit is refused
	// rather than written past their end.
	if ((*hull)->numpoints > MAX_HULL_POINTS) {
		Com_Error(ERR_DROP, "AddWindingToConvexHull: MAX_HULL_POINTS");
	}

	vec3_t hullPoints[MAX_HULL_POINTS];
	vec3_t newHullPoints[MAX_HULL_POINTS];
	vec3_t hullDirs[MAX_HULL_POINTS];
	bool hullSide[MAX_HULL_POINTS];

	int numHullPoints = (*hull)->numpoints;
	memcpy(hullPoints, (*hull)->p, numHullPoints * sizeof(vec3_t));

	for (int i = 0; i < w->numpoints; i++) {
		const vec_t *p = w->p[i];

		// Worked out again for each point, since the previous one may have changed the hull. The
		// directions point outwards.
		for (int j = 0; j < numHullPoints; j++) {
			const int k = (j + 1) % numHullPoints;
			vec3_t dir;
			VectorSubtract(hullPoints[k], hullPoints[j], dir);
			VectorNormalize2(dir, dir);
			CrossProduct(normal, dir, hullDirs[j]);
		}

		bool outside = false;
		for (int j = 0; j < numHullPoints; j++) {
			vec3_t dir;
			VectorSubtract(p, hullPoints[j], dir);
			const vec_t d = DotProduct(dir, hullDirs[j]);
			if (d >= ON_EPSILON) {
				outside = true;
			}
			// Edges the point is nearly in line with count as facing it too, so the corner between
			// such an edge and a facing one is dropped instead of staying as a needless point.
			hullSide[j] = d >= -ON_EPSILON;
		}
		if (!outside) {
			continue;
		}

		// Find where the edges change from facing away to facing the point; the new outline is
		// rebuilt from there. Without such a change there is no place to insert it, and the point
		// is skipped.
		int j;
		for (j = 0; j < numHullPoints; j++) {
			if (!hullSide[j % numHullPoints] && hullSide[(j + 1) % numHullPoints]) {
				break;
			}
		}
		if (j == numHullPoints) {
			continue;
		}

		// The new point comes first, then the old corners in order, leaving out those between two
		// facing edges. Adding (6,2) to (0,0) (0,4) (4,4) (4,0), only edge 2 faces it, so j = 1
		// and the hull becomes (6,2) (4,0) (0,0) (0,4) (4,4).
		VectorCopy(p, newHullPoints[0]);
		int numNew = 1;
		for (int k = 0; k < numHullPoints; k++) {
			if (hullSide[(j + k + 1) % numHullPoints] && hullSide[(j + k + 2) % numHullPoints]) {
				continue;
			}
			if (numNew >= MAX_HULL_POINTS) {
				Com_Error(ERR_DROP, "AddWindingToConvexHull: MAX_HULL_POINTS");
			}
			VectorCopy(hullPoints[(j + k + 2) % numHullPoints], newHullPoints[numNew]);
			numNew++;
		}

		numHullPoints = numNew;
		memcpy(hullPoints, newHullPoints, numHullPoints * sizeof(vec3_t));
	}

	// The loop worked on local copies, so the old hull can go before the new one, sized exactly,
	// is made.
	FreeWinding(*hull);
	winding_t *out = AllocWinding(numHullPoints);
	out->numpoints = numHullPoints;
	memcpy(out->p, hullPoints, numHullPoints * sizeof(vec3_t));
	*hull = out;
}

// Prints one point per line, rounded to a tenth, for use while debugging.
void pw(const winding_t *w)
{
	for (int i = 0; i < w->numpoints; i++) {
		printf("(%5.1f, %5.1f, %5.1f)\n", w->p[i][0], w->p[i][1], w->p[i][2]);
	}
}
