// The renderer's copy of the loaded world: what the loader (tr_bsp.cpp)
// builds, the walk (tr_world.cpp) visits and the tessellators draw.
#pragma once

#include "renderer/tr_local.h"

#define MAX_FACE_POINTS 64
#define MAX_RENDER_GRID_SIZE 65
#define MAX_PATCH_POINTS 1024
#define LIGHTMAP_SIZE 128
#define MAX_WORLD_FOGS 32  // the draw-surface sort key holds fog numbers 0..31

// A face, grid or soup that is not drawn points here.
extern drawSurfType_t skipSurface;

typedef struct {
	drawSurfType_t surfaceType;  // SF_FLARE
	vec3_t origin;
	vec3_t normal;
	vec3_t color;
} srfFlare_t;

// A curved patch subdivided into rows and columns.
typedef struct srfGridMesh_s {
	drawSurfType_t surfaceType;  // SF_GRID
	unsigned dlightBits[2];
	vec3_t meshBounds[2];
	vec3_t localOrigin;
	float meshRadius;
	vec3_t lodOrigin;
	float lodRadius;
	int lodFixed;
	int width, height;
	float *widthLodError;
	float *heightLodError;
	drawVert_t verts[1];  // width x height, row by row
} srfGridMesh_t;

// A surface drawn by calling a GL display list.
typedef struct {
	drawSurfType_t surfaceType;
	int listNum;
} srfDisplayList_t;

typedef struct {
	int viewCount;
	shader_t *shader;
	int fogIndex;  // fogNum + 1: 0 is no fog
	drawSurfType_t *data;
} worldSurface_t;

typedef struct worldNode_s {
	int contents;  // -1 for a decision node
	int visframe;
	vec3_t mins, maxs;
	struct worldNode_s *parent;
	plane_t *plane;
	struct worldNode_s *children[2];
	int cluster;
	int area;
	worldSurface_t **firstLeafSurface;
	int numLeafSurfaces;
	struct spherel_s **sphereLights;  // the sphere lights that reach this leaf
	int numSphereLights;
} worldNode_t;

typedef struct bmodel_s {
	vec3_t bounds[2];
	worldSurface_t *firstSurface;
	int numSurfaces;
} brushModel_t;

// The map's own shader record, as the file holds it.
typedef struct {
	char name[64];
	int surfaceFlags;
	int contents;
	int subdivisions;
} worldShaderRecord_t;

typedef struct {
	char name[64];
	char baseName[64];
	int numShaders;
	worldShaderRecord_t *shaders;
	int numBModels;
	brushModel_t *bmodels;
	int numPlanes;
	plane_t *planes;
	int numNodes;  // decision nodes and leafs
	int numDecisionNodes;
	worldNode_t *nodes;
	int numSurfaces;
	worldSurface_t *surfaces;
	int numLeafSurfaces;
	worldSurface_t **leafSurfaces;
	int numFogs;
	worldFog_t *fogs;
	int numClusters;
	int clusterBytes;
	const byte *vis;
	byte *novis;
	vec3_t lightGridOrigin;
	vec3_t lightGridSize;
	vec3_t lightGridInverseSize;
	int lightGridBounds[3];
	byte *lightGridData;  // 8 bytes a cell; null without a usable grid
} bspWorld_t;

extern bspWorld_t r_worldData;

// The loaded world, or null while none is.
static inline bspWorld_t *R_World(void)
{
	return (bspWorld_t *)tr.world;
}

// Forgets the world whose memory a registration is about to free.
void R_ClearWorld(void);
// Scales a lightmap or vertex colour by the map's overbright shift,
// keeping its hue when it would saturate.
void R_ShiftLightBytes(const byte in[4], byte out[4]);

// Curved patches (tr_curve.cpp).
srfGridMesh_t *R_SubdividePatchToGrid(int width, int height, float subdivisions, const drawVert_t *points);
void R_FixSharedVertexLodError(void);

worldNode_t *R_PointInLeaf(const vec3_t p);

// The map's lighting lumps (tr_light.cpp), read after the tree and the
// brush models.
void R_LoadLightGrid(const byte *data, int length);
void R_LoadSphereLights(const byte *data, int length);
void R_LoadSphereLightVis(const byte *data, int length);

// A free model record, or null when the registry is full (tr_model.cpp).
model_t *R_AllocModel(void);
void R_TransformDlights(int count, renderDlight_t *dlights, const viewOrientation_t *orientation);
