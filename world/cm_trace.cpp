// Box, point and capsule traces through the loaded map, an inline model or
// the temporary box model, and position tests where start equals end.
#include "common/common.h"
#include "common/cvar.h"
#include "world/cm_local.h"
#include "world/cm_patch.h"

// Finds how far a box, capsule or point gets before it hits something, as a fraction of its way.
// Both entries end in CM_Trace, which centres the box on its path and fills a traceWork_t shared
// by the helpers. Equal start and end lead to a position test. Other sweeps go down the tree, or
// straight to a model's one leaf, and from there to brushes and patches. A brush replaces the
// result only if it is hit nearer, and cm.checkcount keeps shared brushes and patches from being
// tested twice.
int c_traces;
int c_brush_traces;
int c_patch_traces;

// Beyond this many leaves a position test ignores the rest.
#define MAX_POSITION_LEAFS 1024

// On a sloped plane every box gets this fixed reach in the tree walk.
#define NONAXIAL_BOX_REACH 2048.0f

static bool CM_CurvesEnabled(void)
{
	return !(cm_noCurves && cm_noCurves->integer);
}

// The brush a leaf lists at k, when this query has not met it yet and it
// holds contents the trace stops at; marked as met.
static cbrush_t *CM_UntestedBrush(const traceWork_t *tw, const cLeaf_t *leaf, int k)
{
	cbrush_t *b = &cm.brushes[cm.leafBrushes[leaf->firstLeafBrush + k]];
	if (b->checkcount == cm.checkcount) {
		return nullptr;
	}
	// Marked before the contents test, so a brush the mask rejects is not looked at again in later
	// leaves.
	b->checkcount = cm.checkcount;
	return (b->contents & tw->contents) ? b : nullptr;
}

// The same for a leaf's curved surfaces; NULL too for a surface that is no patch.
static cPatch_t *CM_UntestedPatch(const traceWork_t *tw, const cLeaf_t *leaf, int k)
{
	cPatch_t *patch = cm.patches[cm.leafSurfaces[leaf->firstLeafSurface + k]];
	if (!patch || patch->checkcount == cm.checkcount) {
		return nullptr;
	}
	patch->checkcount = cm.checkcount;
	return (patch->contents & tw->contents) ? patch : nullptr;
}

// ---------------------------------------------------------------------------
// Position tests

static void CM_TestBoxInBrush(traceWork_t *tw, const cbrush_t *brush)
{
	if (!brush->numsides) {
		return;
	}
	// Touching bounds count as overlap.
	for (int i = 0; i < 3; i++) {
		if (brush->bounds[1][i] < tw->bounds[0][i] || brush->bounds[0][i] > tw->bounds[1][i]) {
			return;
		}
	}

	// The six axial sides were covered by the bounds test.
	for (int i = 6; i < brush->numsides; i++) {
		const plane_t *plane = brush->sides[i].plane;
		float d;
		if (tw->sphere.use) {
			vec3_t nearest;
			const float dist = plane->dist + tw->sphere.radius;
			if (DotProduct(tw->sphere.offset, plane->normal) > 0) {
				VectorSubtract(tw->start, tw->sphere.offset, nearest);
			} else {
				VectorAdd(tw->start, tw->sphere.offset, nearest);
			}
			d = DotProduct(nearest, plane->normal) - dist;
		} else {
			// offsets[signbits] is the box corner reaching farthest behind the plane, so the box
			// can be tested as a point against a plane moved outwards. For normal (0.6, 0, 0.8)
			// and half-sizes 15, 15, 20 the corner is (-15, -15, -20), the product -25, and the
			// plane moves out by 25.
			const float dist = plane->dist - DotProduct(tw->offsets[plane->signbits], plane->normal);
			d = DotProduct(tw->start, plane->normal) - dist;
		}
		if (d > 0) {
			return;  // in front of this side: outside the brush
		}
	}

	// Reached only when no side has the shape in front of it. allsolid is also what ends the loops
	// in CM_TestInLeaf and CM_PositionTest.
	tw->trace.startsolid = tw->trace.allsolid = 1;
	tw->trace.fraction = 0;
	tw->trace.contents = brush->contents;
}

static void CM_TestInLeaf(traceWork_t *tw, const cLeaf_t *leaf)
{
	for (int k = 0; k < leaf->numLeafBrushes; k++) {
		const cbrush_t *b = CM_UntestedBrush(tw, leaf, k);
		if (!b) {
			continue;
		}
		CM_TestBoxInBrush(tw, b);
		if (tw->trace.allsolid) {
			return;
		}
	}

	if (!CM_CurvesEnabled()) {
		return;
	}
	for (int k = 0; k < leaf->numLeafSurfaces; k++) {
		const cPatch_t *patch = CM_UntestedPatch(tw, leaf, k);
		if (!patch) {
			continue;
		}
		if (CM_PositionTestInPatchCollide(tw, patch->pc)) {
			tw->trace.startsolid = tw->trace.allsolid = 1;
			tw->trace.fraction = 0;
			return;
		}
	}
}

static void CM_PositionTest(traceWork_t *tw)
{
	vec3_t mins, maxs;
	for (int i = 0; i < 3; i++) {
		// Grown by one unit each way, so leaves the box merely touches are visited too.
		mins[i] = tw->start[i] + tw->size[0][i] - 1;
		maxs[i] = tw->start[i] + tw->size[1][i] + 1;
	}
	int leafs[MAX_POSITION_LEAFS];
	const boxLeafQuery_t ll = CM_BoxQuery(mins, maxs, leafs, MAX_POSITION_LEAFS, CM_StoreLeafs);
	cm.checkcount++;  // a fresh stamp for the brush tests that follow

	for (int i = 0; i < ll.count; i++) {
		CM_TestInLeaf(tw, &cm.leafs[leafs[i]]);
		if (tw->trace.allsolid) {
			break;
		}
	}
}

// ---------------------------------------------------------------------------
// Sweeps

static void CM_TraceThroughPatch(traceWork_t *tw, const cPatch_t *patch)
{
	c_patch_traces++;
	const float oldFrac = tw->trace.fraction;
	CM_TraceThroughPatchCollide(tw, patch->pc);
	// Taken only if this patch shortened the trace; otherwise an earlier, nearer hit would lose
	// its own surface details.
	if (tw->trace.fraction < oldFrac) {
		tw->trace.surfaceFlags = patch->surfaceFlags;
		tw->trace.contents = patch->contents;
	}
}

// Clips the sweep against the sides: enterFrac is the latest crossing inwards, leaveFrac the
// earliest crossing outwards, and the brush is hit only if entry comes first. Entering at 0.3 and
// 0.6 but leaving at 0.5 is a miss.
static void CM_TraceThroughBrush(traceWork_t *tw, const cbrush_t *brush)
{
	if (!brush->numsides) {
		return;
	}
	c_brush_traces++;

	float enterFrac = -1;
	float leaveFrac = 1;
	const plane_t *clipplane = nullptr;
	const cbrushside_t *leadside = nullptr;
	int getout = 0, startout = 0;

	for (int i = 0; i < brush->numsides; i++) {
		const cbrushside_t *side = &brush->sides[i];
		const plane_t *plane = side->plane;
		float d1, d2;
		if (tw->sphere.use) {
			vec3_t startp, endp;
			const float dist = plane->dist + tw->sphere.radius;
			// The sphere centre that lies deeper behind the plane decides, with the plane moved
			// out by the radius. For normal (0, 0, 1), plane distance 0, offset (0, 0, 12) and
			// radius 16, the capsule touches when its middle is at z = 28.
			if (DotProduct(tw->sphere.offset, plane->normal) > 0) {
				VectorSubtract(tw->start, tw->sphere.offset, startp);
				VectorSubtract(tw->end, tw->sphere.offset, endp);
			} else {
				VectorAdd(tw->start, tw->sphere.offset, startp);
				VectorAdd(tw->end, tw->sphere.offset, endp);
			}
			d1 = DotProduct(startp, plane->normal) - dist;
			d2 = DotProduct(endp, plane->normal) - dist;
		} else {
			const float dist = plane->dist - DotProduct(tw->offsets[plane->signbits], plane->normal);
			d1 = DotProduct(tw->start, plane->normal) - dist;
			d2 = DotProduct(tw->end, plane->normal) - dist;
		}

		if (d2 > 0) {
			getout = 1;
		}
		if (d1 > 0) {
			startout = 1;
		}
		// Wholly in front of one side: the sweep never enters the brush.
		if (d1 > 0 && (d2 >= CONTACT_EPSILON || d2 >= d1)) {
			return;
		}
		if (d1 <= 0 && d2 <= 0) {
			continue;
		}

		// Equal distances never get here, since the two tests above cover both signs, so the
		// divisor is not zero. With d1 = 10 and d2 = -10 the entry falls just short of 0.5,
		// because CONTACT_EPSILON stops the shape a little before the surface.
		if (d1 > d2) {
			float f = (d1 - CONTACT_EPSILON) / (d1 - d2);
			if (f < 0) {
				f = 0;
			}
			if (f > enterFrac) {
				enterFrac = f;
				clipplane = plane;
				leadside = side;
			}
		} else {
			float f = (d1 + CONTACT_EPSILON) / (d1 - d2);
			if (f > 1) {
				f = 1;
			}
			if (f < leaveFrac) {
				leaveFrac = f;
			}
		}
	}

	// The start is behind every side. If the end is outside, only startsolid is set and the
	// fraction stays, so a shape can move out of a brush it starts in; with the end inside too, it
	// is stopped at 0.
	if (!startout) {
		tw->trace.startsolid = 1;
		if (!getout) {
			tw->trace.allsolid = 1;
			tw->trace.fraction = 0;
		}
		return;
	}

	if (enterFrac < leaveFrac && enterFrac > -1 && enterFrac < tw->trace.fraction && clipplane) {
		tw->trace.fraction = enterFrac < 0 ? 0 : enterFrac;
		tw->trace.plane = *clipplane;
		tw->trace.surfaceFlags = leadside->surfaceFlags;
		tw->trace.contents = brush->contents;
	}
}

static void CM_TraceToLeaf(traceWork_t *tw, const cLeaf_t *leaf)
{
	for (int k = 0; k < leaf->numLeafBrushes; k++) {
		const cbrush_t *b = CM_UntestedBrush(tw, leaf, k);
		if (!b) {
			continue;
		}
		CM_TraceThroughBrush(tw, b);
		// No later hit can be nearer than 0.
		if (!tw->trace.fraction) {
			return;
		}
	}

	if (!CM_CurvesEnabled()) {
		return;
	}
	for (int k = 0; k < leaf->numLeafSurfaces; k++) {
		const cPatch_t *patch = CM_UntestedPatch(tw, leaf, k);
		if (!patch) {
			continue;
		}
		CM_TraceThroughPatch(tw, patch);
		if (!tw->trace.fraction) {
			return;
		}
	}
}

// p1 and p2 are the ends of the part of the sweep still to test, p1f and
// p2f their fractions of the whole sweep.
static void CM_TraceThroughTree(traceWork_t *tw, int num, float p1f, float p2f, const vec3_t p1, const vec3_t p2)
{
	if (tw->trace.fraction <= p1f) {
		return;  // something nearer was already hit
	}
	if (num < 0) {
		CM_TraceToLeaf(tw, &cm.leafs[-1 - num]);
		return;
	}

	const cTreeNode_t *node = &cm.nodes[num];
	const plane_t *plane = node->plane;
	float t1, t2, offset;
	// offset is the reach of the box to either side of the plane: its half-size for an axial
	// plane, 0 for a point, and otherwise the fixed bound.
	if (plane->type < 3) {
		t1 = p1[plane->type] - plane->dist;
		t2 = p2[plane->type] - plane->dist;
		offset = tw->extents[plane->type];
	} else {
		t1 = DotProduct(plane->normal, p1) - plane->dist;
		t2 = DotProduct(plane->normal, p2) - plane->dist;
		offset = tw->isPoint ? 0 : NONAXIAL_BOX_REACH;
	}

	if (t1 >= offset + 1 && t2 >= offset + 1) {
		CM_TraceThroughTree(tw, node->children[0], p1f, p2f, p1, p2);
		return;
	}
	if (t1 < -offset - 1 && t2 < -offset - 1) {
		CM_TraceThroughTree(tw, node->children[1], p1f, p2f, p1, p2);
		return;
	}

	// The two parts overlap around the plane by the box's reach, so a brush
	// that straddles it is reached from both sides.
	int side;
	float frac, frac2;
	// side is the child on the start's side, visited first so that a hit there can cut the second
	// visit short. With t1 = 100, t2 = -100 and offset 16, the near part ends at about 0.58 and
	// the far part begins at about 0.42.
	if (t1 < t2) {
		const float idist = 1.0f / (t1 - t2);
		side = 1;
		frac2 = (t1 + offset + CONTACT_EPSILON) * idist;
		frac = (t1 - offset + CONTACT_EPSILON) * idist;
	} else if (t1 > t2) {
		const float idist = 1.0f / (t1 - t2);
		side = 0;
		frac2 = (t1 - offset - CONTACT_EPSILON) * idist;
		frac = (t1 + offset + CONTACT_EPSILON) * idist;
	} else {
		// A path parallel to the plane has no crossing, so both children get the whole segment.
		side = 0;
		frac = 1;
		frac2 = 0;
	}

	vec3_t mid;
	if (frac < 0) {
		frac = 0;
	}
	if (frac > 1) {
		frac = 1;
	}
	// frac runs along this segment, midf along the whole sweep: on a segment from 0.5 to 1, a frac
	// of 0.58 gives 0.79.
	float midf = p1f + (p2f - p1f) * frac;
	for (int i = 0; i < 3; i++) {
		mid[i] = p1[i] + frac * (p2[i] - p1[i]);
	}
	CM_TraceThroughTree(tw, node->children[side], p1f, midf, p1, mid);

	if (frac2 < 0) {
		frac2 = 0;
	}
	if (frac2 > 1) {
		frac2 = 1;
	}
	midf = p1f + (p2f - p1f) * frac2;
	for (int i = 0; i < 3; i++) {
		mid[i] = p1[i] + frac2 * (p2[i] - p1[i]);
	}
	CM_TraceThroughTree(tw, node->children[side ^ 1], midf, p2f, mid, p2);
}

// ---------------------------------------------------------------------------
// Entries

// The shared body of both entries. A preset capsule (from the transformed
// trace, already turned into the model's frame) is used as given.
static void CM_Trace(trace_t *results, const vec3_t start, const vec3_t end, const vec3_t mins, const vec3_t maxs,
                     clipHandle_t model, int brushmask, int capsule, const sphere_t *preset)
{
	const cmodel_t *cmod = CM_ClipHandleToModel(model);
	cm.checkcount++;
	c_traces++;

	traceWork_t tw = {};
	tw.trace.fraction = 1;
	if (!cm.numNodes) {
		*results = tw.trace;
		return;
	}

	if (!mins) {
		mins = vec3_origin;
	}
	if (!maxs) {
		maxs = vec3_origin;
	}
	for (int i = 0; i < 3; i++) {
		// Makes the box symmetric around its path. With z from -24 to 32 the centre is 4, the size
		// becomes -28 to 28 and both ends rise by 4, which leaves the fraction unchanged.
		const float centre = (mins[i] + maxs[i]) * 0.5f;
		tw.size[0][i] = mins[i] - centre;
		tw.size[1][i] = maxs[i] - centre;
		tw.start[i] = start[i] + centre;
		tw.end[i] = end[i] + centre;
	}
	tw.contents = brushmask;

	// A preset is taken even when its use is 0; capsule is then not read.
	if (preset) {
		tw.sphere = *preset;
	} else if (capsule) {
		tw.sphere.use = 1;
		// Half-sizes 16, 16, 28 give radius 16 and sphere centres 12 above and below the middle.
		// When x is larger than z the offset is 0, which leaves a single ball.
		tw.sphere.radius = tw.size[1][0] < tw.size[1][2] ? tw.size[1][0] : tw.size[1][2];
		VectorSet(tw.sphere.offset, 0, 0, tw.size[1][2] - tw.sphere.radius);
	}

	// Bit i of s picks the upper bound on axis i, so s = 5 is high x, low y, high z. Planes index
	// this by signbits, whose bits mark the negative parts of the normal.
	for (int s = 0; s < 8; s++) {
		for (int i = 0; i < 3; i++) {
			tw.offsets[s][i] = (s & (1 << i)) ? tw.size[1][i] : tw.size[0][i];
		}
	}
	for (int i = 0; i < 3; i++) {
		if (tw.start[i] < tw.end[i]) {
			tw.bounds[0][i] = tw.start[i] + tw.size[0][i];
			tw.bounds[1][i] = tw.end[i] + tw.size[1][i];
		} else {
			tw.bounds[0][i] = tw.end[i] + tw.size[0][i];
			tw.bounds[1][i] = tw.start[i] + tw.size[1][i];
		}
	}

	if (start[0] == end[0] && start[1] == end[1] && start[2] == end[2]) {
		// Handle 0 is the world, searched through the tree; other models keep their brushes and
		// patches in one leaf.
		if (model) {
			CM_TestInLeaf(&tw, &cmod->leaf);
		} else {
			CM_PositionTest(&tw);
		}
	} else {
		if (tw.size[0][0] == 0 && tw.size[0][1] == 0 && tw.size[0][2] == 0) {
			tw.isPoint = 1;
			VectorClear(tw.extents);
		} else {
			tw.isPoint = 0;
			VectorCopy(tw.size[1], tw.extents);
		}
		if (model) {
			CM_TraceToLeaf(&tw, &cmod->leaf);
		} else {
			CM_TraceThroughTree(&tw, 0, 0, 1, tw.start, tw.end);
		}
	}

	// Copied, not computed, so a free sweep ends exactly at end. A shortened one is measured on
	// the caller's path, not the shifted one.
	if (tw.trace.fraction == 1) {
		VectorCopy(end, tw.trace.endpos);
	} else {
		for (int i = 0; i < 3; i++) {
			tw.trace.endpos[i] = start[i] + tw.trace.fraction * (end[i] - start[i]);
		}
	}
	*results = tw.trace;
}

void CM_BoxTrace(trace_t *results, const vec3_t start, const vec3_t end, const vec3_t mins, const vec3_t maxs,
                 clipHandle_t model, int brushmask, int capsule)
{
	CM_Trace(results, start, end, mins, maxs, model, brushmask, capsule, nullptr);
}

void CM_TransformedBoxTrace(trace_t *results, const vec3_t start, const vec3_t end, const vec3_t mins,
                            const vec3_t maxs, clipHandle_t model, int brushmask, const vec3_t origin,
                            const vec3_t angles, int capsule)
{
	if (!mins) {
		mins = vec3_origin;
	}
	if (!maxs) {
		maxs = vec3_origin;
	}

	// Centred here already, because it is the path of the box centre that has to be turned.
	// CM_Trace then finds a centre of 0 and shifts nothing.
	vec3_t symmetricSize[2], startL, endL;
	for (int i = 0; i < 3; i++) {
		const float centre = (mins[i] + maxs[i]) * 0.5f;
		symmetricSize[0][i] = mins[i] - centre;
		symmetricSize[1][i] = maxs[i] - centre;
		startL[i] = start[i] + centre - origin[i];
		endL[i] = end[i] + centre - origin[i];
	}

	const bool rotated = model != BOX_MODEL_HANDLE && (angles[0] || angles[1] || angles[2]);

	sphere_t sphere = {};
	sphere.use = capsule;
	sphere.radius = symmetricSize[1][0] < symmetricSize[1][2] ? symmetricSize[1][0] : symmetricSize[1][2];
	const float t = symmetricSize[1][2] - sphere.radius;

	if (rotated) {
		vec3_t axis[3];
		AnglesToAxis(angles, axis);
		VectorRotate(startL, axis, startL);
		VectorRotate(endL, axis, endL);
		// The box is not turned and lies along the model's axes, but the capsule stays upright in
		// the world: this is (0, 0, t) expressed in the model's axes.
		VectorSet(sphere.offset, axis[0][2] * t, axis[1][2] * t, axis[2][2] * t);
	} else {
		VectorSet(sphere.offset, 0, 0, t);
	}

	trace_t trace;
	CM_Trace(&trace, startL, endL, symmetricSize[0], symmetricSize[1], model, brushmask, capsule, &sphere);

	if (rotated && trace.fraction != 1.0f) {
		vec3_t back, axis[3];
		VectorNegate(angles, back);
		AnglesToAxis(back, axis);
		VectorRotate(trace.plane.normal, axis, trace.plane.normal);
	}

	// CM_Trace left endpos in the model's frame. The fraction is the same in both frames, so the
	// point is worked out again from the caller's path.
	for (int i = 0; i < 3; i++) {
		trace.endpos[i] = start[i] + trace.fraction * (end[i] - start[i]);
	}
	*results = trace;
}
