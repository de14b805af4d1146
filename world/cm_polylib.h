// Convex polygons ("windings") in 3D: the patch collision builder uses them
// to validate facets and test bevel planes, the patch debug view to make the
// polygons it draws. Exported by name so the game modules may use them too.
#pragma once

#include "common/q_shared.h"

// Clipping's working tables hold this many points plus four; a winding with
// more points than this is refused by the clip functions.
#define MAX_POINTS_ON_WINDING 64
// A convex hull grows to at most this many points.
#define MAX_HULL_POINTS 128

#define SIDE_FRONT 0
#define SIDE_BACK 1
#define SIDE_ON 2
#define SIDE_CROSS 3

// numpoints, then that many points, in one zone block of 4 + 12 x points
// bytes. The points follow the outline; the first three give the facing.
typedef struct {
	int numpoints;
	vec3_t p[];  // sized at allocation
} winding_t;
static_assert(sizeof(winding_t) == 4, "the point array starts right after the count");

// Statistics; nothing in the engine prints them.
Q_EXPORT int c_winding_allocs;
Q_EXPORT int c_winding_points;
Q_EXPORT int c_active_windings;
Q_EXPORT int c_peak_windings;
Q_EXPORT int c_removed;

Q_EXPORT winding_t *AllocWinding(int points);
Q_EXPORT void FreeWinding(winding_t *w);
Q_EXPORT winding_t *CopyWinding(const winding_t *w);
Q_EXPORT winding_t *ReverseWinding(const winding_t *w);
Q_EXPORT winding_t *BaseWindingForPlane(const vec3_t normal, float dist);

// front and back receive new windings (or NULL); w itself stays.
Q_EXPORT void ClipWindingEpsilon(winding_t *w, const vec3_t normal, float dist, float eps, winding_t **front,
                                 winding_t **back);
// The front part with epsilon 0.1; in is freed.
Q_EXPORT winding_t *ChopWinding(winding_t *in, const vec3_t normal, float dist);
// *w becomes its front part, or NULL when nothing is left.
Q_EXPORT void ChopWindingInPlace(winding_t **w, const vec3_t normal, float dist, float eps);

Q_EXPORT int WindingOnPlaneSide(const winding_t *w, const vec3_t normal, float dist);
Q_EXPORT void WindingPlane(const winding_t *w, vec3_t normal, float *dist);
Q_EXPORT float WindingArea(const winding_t *w);
Q_EXPORT void WindingBounds(const winding_t *w, vec3_t mins, vec3_t maxs);
Q_EXPORT void WindingCenter(const winding_t *w, vec3_t center);
Q_EXPORT void RemoveColinearPoints(winding_t *w);
Q_EXPORT void CheckWinding(const winding_t *w);
Q_EXPORT void AddWindingToConvexHull(const winding_t *w, winding_t **hull, const vec3_t normal);
Q_EXPORT void pw(const winding_t *w);
