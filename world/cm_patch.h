// Collision for curved patches: the control grid is refined into points on
// the surface, each cell becomes one or two flat facets bounded by border
// and bevel planes, and traces test boxes and points against those facets.
#pragma once

#include "world/cm_local.h"

#define MAX_FACETS 1024
#define MAX_PATCH_PLANES 4096
#define MAX_GRID_SIZE 129

// The working grid, indexed [column][row]; the closed flags are set when the
// grid wraps onto itself along that direction.
typedef struct {
	int width;
	int height;
	int closedWidth;
	int closedHeight;
	vec3_t points[MAX_GRID_SIZE][MAX_GRID_SIZE];
} patchGrid_t;

// Grids refined since start-up, in cells.
extern int c_totalPatchBlocks;

// points are width x height control points, row after row; tolerance is
// the shader's subdivision value.
patchCollide_t *CM_GeneratePatchCollide(int width, int height, const vec3_t *points, float tolerance);
void CM_TraceThroughPatchCollide(traceWork_t *tw, const patchCollide_t *pc);
int CM_PositionTestInPatchCollide(traceWork_t *tw, const patchCollide_t *pc);
int CM_CheckFacetPlane(float plane[4], const vec3_t start, const vec3_t end, float *enterFrac, float *leaveFrac,
                       int *hit);
// The renderer's debug view of the last patch a trace hit.
void CM_DrawDebugSurface(void (*drawPoly)(int color, int numPoints, const float *points));
void CM_ClearLevelPatches(void);

// Steps of the build, open to the tests.
void CM_DetectGridWrap(patchGrid_t *grid);
void CM_RefineGridColumns(patchGrid_t *grid, float tolerance);
void CM_DropDuplicateColumns(patchGrid_t *grid);
void CM_SwapGridAxes(patchGrid_t *grid);
int CM_CurveNeedsSplit(const vec3_t a, const vec3_t b, const vec3_t c, float tolerance);
int CM_PointsNearlyEqual(const vec3_t p1, const vec3_t p2);
int CM_PlaneEqual(const facetPlane_t *p, const float plane[4], int *flipped);
void CM_SnapVector(vec3_t normal);
