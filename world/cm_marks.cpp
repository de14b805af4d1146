// Decals on the world's collision brushes: a small convex polygon is
// projected onto each brush face that looks back against the projection
// and clipped to that brush's other faces.
#include "common/common.h"
#include "world/cm_local.h"

// Brushes considered for one mark.
#define MAX_MARK_BRUSHES 32
// Points a clipped polygon can hold, and the most points a polygon may
// have and still be clipped.
#define MAX_MARK_POINTS 16
#define MAX_CLIP_INPUT 13

#define MARK_FACING -0.9f
#define MARK_CLIP_EPSILON 0.5f

enum { SIDE_FRONT, SIDE_BACK, SIDE_ON };

// Keeps the part of the polygon in front of the plane. A result that would
// not fit the output buffer (only a non-convex polygon can grow so) is
// dropped whole.
static int CM_ClipMarkPolygon(int numPoints, const vec3_t *in, vec3_t *out, const vec3_t normal, float dist,
                              float epsilon)
{
	if (numPoints > MAX_CLIP_INPUT) {
		return 0;
	}
	float dists[MAX_CLIP_INPUT + 1];
	int sides[MAX_CLIP_INPUT + 1];
	int counts[3] = {0, 0, 0};
	for (int i = 0; i < numPoints; i++) {
		const float d = DotProduct(in[i], normal) - dist;
		dists[i] = d;
		sides[i] = d > epsilon ? SIDE_FRONT : d < -epsilon ? SIDE_BACK : SIDE_ON;
		counts[sides[i]]++;
	}
	sides[numPoints] = sides[0];
	dists[numPoints] = dists[0];

	if (!counts[SIDE_FRONT]) {
		return 0;
	}
	if (!counts[SIDE_BACK]) {
		for (int i = 0; i < numPoints; i++) {
			VectorCopy(in[i], out[i]);
		}
		return numPoints;
	}

	int n = 0;
	for (int i = 0; i < numPoints; i++) {
		const float *p1 = in[i];
		if (sides[i] != SIDE_BACK) {
			if (n == MAX_MARK_POINTS) {
				return 0;
			}
			VectorCopy(p1, out[n]);
			n++;
		}
		if (sides[i] == SIDE_ON || sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) {
			continue;
		}
		const float *p2 = in[(i + 1) % numPoints];
		const float diff = dists[i] - dists[i + 1];
		const float f = diff == 0 ? 0 : dists[i] / diff;
		if (n == MAX_MARK_POINTS) {
			return 0;
		}
		for (int j = 0; j < 3; j++) {
			out[n][j] = p1[j] + f * (p2[j] - p1[j]);
		}
		n++;
	}
	return n;
}

int CM_MarkFragments(int numPoints, const vec3_t *points, const vec3_t projection, int maxPoints,
                     vec3_t *pointBuffer, int maxFragments, markFragment_t *fragmentBuffer)
{
	// More points than the clip can take would overrun its buffers.
	if (numPoints <= 0 || numPoints > MAX_CLIP_INPUT || maxFragments <= 0) {
		return 0;
	}

	vec3_t dir;
	VectorCopy(projection, dir);
	const float reach = VectorNormalize(dir);

	vec3_t mins, maxs;
	ClearBounds(mins, maxs);
	for (int i = 0; i < numPoints; i++) {
		vec3_t p;
		AddPointToBounds(points[i], mins, maxs);
		VectorAdd(points[i], projection, p);
		AddPointToBounds(p, mins, maxs);
	}

	cbrush_t *brushes[MAX_MARK_BRUSHES];
	const int numBrushes = CM_BoxBrushes(mins, maxs, brushes, MAX_MARK_BRUSHES);

	int count = 0, total = 0;
	for (int b = 0; b < numBrushes; b++) {
		const cbrush_t *brush = brushes[b];
		for (int s = 0; s < brush->numsides; s++) {
			const cbrushside_t *side = &brush->sides[s];
			if (side->surfaceFlags & (SURF_NOIMPACT | SURF_NOMARKS)) {
				continue;
			}
			const plane_t *plane = side->plane;
			const float d = DotProduct(dir, plane->normal);
			if (d > MARK_FACING) {
				continue;  // the face must look back against the projection
			}

			// Projected onto the face, one unit short of it.
			vec3_t clip[2][MAX_MARK_POINTS];
			int i;
			for (i = 0; i < numPoints; i++) {
				const float t = (plane->dist - DotProduct(points[i], plane->normal)) / d - 1;
				if (t > reach || t < -reach) {
					break;
				}
				VectorMA(points[i], t, dir, clip[0][i]);
			}
			if (i != numPoints) {
				continue;
			}

			int n = numPoints, cur = 0;
			for (int j = 0; j < brush->numsides && n; j++) {
				if (j == s) {
					continue;
				}
				vec3_t normal;
				VectorNegate(brush->sides[j].plane->normal, normal);
				n = CM_ClipMarkPolygon(n, clip[cur], clip[cur ^ 1], normal, -brush->sides[j].plane->dist,
				                       MARK_CLIP_EPSILON);
				cur ^= 1;
			}
			if (!n) {
				continue;
			}

			if (total + n > maxPoints) {
				return count;
			}
			fragmentBuffer[count].firstPoint = total;
			fragmentBuffer[count].numPoints = n;
			memcpy(pointBuffer[total], clip[cur], sizeof(vec3_t) * (size_t)n);
			total += n;
			count++;
			if (count >= maxFragments) {
				return count;
			}
		}
	}
	return count;
}
