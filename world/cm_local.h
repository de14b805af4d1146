// The loaded collision model and the records the collision code shares
// between its files: the loader, the point and area queries, the traces,
// the curved patches and the mark clipper.
#pragma once

#include "common/q_shared.h"
#include "world/cm_public.h"

struct cvar_s;

#define MAX_PATCH_VERTS 1024
// Every contact is kept this far (in plane-distance units) on the near side.
#define CONTACT_EPSILON 0.125f
// Border and bevel planes one patch facet holds, its back plane included.
#define CM_FACET_BORDERS 26

// ---------------------------------------------------------------------------
// Map records after loading (host order)

typedef struct {
	plane_t *plane;
	int children[2];  // >= 0 a node, < 0 the leaf -1 - n
} cTreeNode_t;

typedef struct {
	int cluster;
	int area;
	int firstLeafBrush;
	int numLeafBrushes;
	int firstLeafSurface;
	int numLeafSurfaces;
} cLeaf_t;

typedef struct cmodel_s {
	vec3_t mins, maxs;
	cLeaf_t leaf;  // the model's brushes and patch surfaces
} cmodel_t;

typedef struct {
	plane_t *plane;  // faces out of the brush
	int surfaceFlags;
	int shaderNum;
} cbrushside_t;

typedef struct {
	int shaderNum;
	int contents;
	vec3_t bounds[2];
	int numsides;
	cbrushside_t *sides;
	int checkcount;  // the query that last tested this brush
} cbrush_t;

typedef struct {
	int group;
	int floodStamp;
} cAreaGroup_t;

// The shader lump as stored, 76 bytes a record in the file.
typedef struct {
	char shader[64];
	int surfaceFlags;
	int contents;
	int subdivisions;
} bspShader_t;

// ---------------------------------------------------------------------------
// Curved patches turned into collision facets

typedef struct {
	float plane[4];  // normal and distance
	int signbits;    // bit i set when normal[i] < 0
} facetPlane_t;

typedef struct {
	int surfacePlane;                      // index into the patch's planes, -1 none
	int numBorders;
	int borderPlanes[CM_FACET_BORDERS];    // -1 for a border that turned out flat
	int borderInward[CM_FACET_BORDERS];    // 1: the facet lies in front of the stored plane
} facet_t;

typedef struct patchCollide_s {
	vec3_t bounds[2];
	int numPlanes;
	facetPlane_t *planes;
	int numFacets;
	facet_t *facets;
} patchCollide_t;

typedef struct {
	int checkcount;
	int surfaceFlags;
	int contents;
	int subdivisions;
	patchCollide_t *pc;
} cPatch_t;

// ---------------------------------------------------------------------------
// The one loaded map

typedef struct {
	char name[MAX_QPATH];

	int numShaders;
	bspShader_t *shaders;

	int numBrushSides;
	cbrushside_t *brushSides;  // + 6 spare sides for the box model

	int numPlanes;
	plane_t *planes;  // + 12 spare planes for the box model

	int numNodes;
	cTreeNode_t *nodes;

	int numLeafs;
	cLeaf_t *leafs;

	int numLeafBrushes;
	int *leafBrushes;  // + 1 spare entry for the box model

	int numLeafSurfaces;
	int *leafSurfaces;

	int numInlineModels;
	cmodel_t *inlineModels;

	int numBrushes;
	cbrush_t *brushes;  // + 1 spare brush for the box model

	int numClusters;
	int rowBytes;
	byte *visRows;
	int hasVisibility;

	int entityLength;
	char *entityString;

	int numAreas;
	cAreaGroup_t *areas;
	int *portalCounts;  // numAreas x numAreas reference counts

	int numSurfaces;
	cPatch_t **patches;  // non-null only for patches with collision data

	int floodStamp;
	int checkcount;  // stamp of the current query
} clipMap_t;

extern clipMap_t cm;
extern cmodel_t box_model;
extern plane_t *box_planes;
extern cbrush_t *box_brush;

extern struct cvar_s *cm_noAreas;
extern struct cvar_s *cm_noCurves;
extern struct cvar_s *cm_playerCurveClip;

// ---------------------------------------------------------------------------
// Traces

// An upright capsule inside the traced box: the points within radius of the
// segment centre - offset .. centre + offset.
typedef struct {
	int use;
	float radius;
	vec3_t offset;
} sphere_t;

// The working state of one trace. The capsule lives here rather than in a
// global so that a trace abandoned by an error leaves nothing behind for
// the next one.
typedef struct {
	vec3_t start, end;    // the sweep, moved to the centre of the box
	vec3_t size[2];       // the box about its centre
	vec3_t offsets[8];    // per plane signbits, the corner furthest behind
	vec3_t extents;       // size[1], or zero for a point
	vec3_t bounds[2];     // the box that encloses the whole sweep
	int contents;         // the mask
	int isPoint;
	trace_t trace;        // the result being built
	sphere_t sphere;
} traceWork_t;

// Box queries over the node tree (cm_test.cpp).
typedef struct boxLeafQuery_s {
	int count;
	int maxcount;
	int overflowed;
	void *list;  // int leaf numbers or cbrush_t pointers
	vec3_t bounds[2];
	int lastLeaf;
	void (*storeLeafs)(struct boxLeafQuery_s *ll, int nodenum);
} boxLeafQuery_t;

void CM_StoreLeafs(boxLeafQuery_t *ll, int nodenum);
void CM_StoreBrushes(boxLeafQuery_t *ll, int nodenum);
void CM_BoxLeafnums_r(boxLeafQuery_t *ll, int nodenum);
// A new query stamp, then the tree walked for the box, `store` picking what
// goes into list.
boxLeafQuery_t CM_BoxQuery(const vec3_t mins, const vec3_t maxs, void *list, int listsize,
                           void (*store)(boxLeafQuery_t *, int));
int CM_PointLeafnum_r(const vec3_t p, int num);
Q_EXPORT int CM_BoxBrushes(const vec3_t mins, const vec3_t maxs, cbrush_t **list, int listsize);

void CM_InitBoxHull(void);
