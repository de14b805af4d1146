// The collision model of the map as the rest of the engine and both game
// modules see it: clip handles, traces, contents, areas, visibility and
// mark fragments. One map is loaded at a time.
#pragma once

#include "common/q_shared.h"

// Contents bits of brushes and patches, written by the map compiler from
// the shader scripts' surface parameters.
#define CONTENTS_SOLID 0x1
#define CONTENTS_LAVA 0x8
#define CONTENTS_SLIME 0x10
#define CONTENTS_WATER 0x20
#define CONTENTS_FOG 0x40
#define CONTENTS_AREAPORTAL 0x8000
#define CONTENTS_PLAYERCLIP 0x10000
#define CONTENTS_MONSTERCLIP 0x20000
#define CONTENTS_CAMERACLIP 0x40000
#define CONTENTS_WEAPONCLIP 0x80000
#define CONTENTS_ORIGIN 0x1000000
#define CONTENTS_BODY 0x2000000
#define CONTENTS_DETAIL 0x8000000
#define CONTENTS_STRUCTURAL 0x10000000
#define CONTENTS_TRANSLUCENT 0x20000000
#define CONTENTS_NODROP 0x80000000

// Surface flags of faces, brush sides and patches.
#define SURF_NODAMAGE 0x1
#define SURF_SLICK 0x2
#define SURF_SKY 0x4
#define SURF_LADDER 0x8
#define SURF_NOIMPACT 0x10
#define SURF_NOMARKS 0x20
#define SURF_CASTSHADOW 0x40
#define SURF_NODRAW 0x80
#define SURF_NOLIGHTMAP 0x400
#define SURF_ALPHASHADOW 0x800
#define SURF_NOSTEPS 0x2000
#define SURF_NONSOLID 0x4000
#define SURF_WOOD 0x10000
#define SURF_METAL 0x20000
#define SURF_ROCK 0x40000
#define SURF_DIRT 0x80000
#define SURF_GRILL 0x100000
#define SURF_ORGANIC 0x200000
#define SURF_SQUISHY 0x400000
#define SURF_NODLIGHT 0x800000
#define SURF_HINT 0x1000000

// Clip handles: 0 .. numInlineModels - 1 are the inline models (0 is the
// world); the temporary box model has a handle of its own.
#define MAX_SUBMODELS 384
#define BOX_MODEL_HANDLE 383

// A snapshot carries the visible areas in 32 bytes, so no map may have more
// areas than those bits can name.
#define MAX_MAP_AREA_BYTES 32
#define MAX_MAP_AREAS (MAX_MAP_AREA_BYTES * 8)

// The result of a box or capsule trace; the modules receive it in this
// 60-byte layout.
typedef struct trace_s {
	int allsolid;      // the whole sweep lies in solid; fraction is 0
	int startsolid;    // the start position lies in solid
	float fraction;    // part of the sweep done before the first contact
	vec3_t endpos;
	plane_t plane;     // plane of the side or patch facet hit
	int surfaceFlags;
	int contents;
	int entityNum;     // filled by the server, not by the collision model
	int reserved;
} trace_t;
static_assert(sizeof(trace_t) == 60, "trace_t is handed to the modules");

// One fragment of a clipped decal: a run of points in the caller's buffer.
typedef struct markFragment_s {
	int firstPoint;
	int numPoints;
} markFragment_t;
static_assert(sizeof(markFragment_t) == 8, "markFragment_t is handed to the modules");

// The map file's header as the loader reads it (host order).
#define BSP_VERSION 12
#define HEADER_LUMPS 20

// The lumps of the map file, in directory order.
enum {
	LUMP_SHADERS,
	LUMP_PLANES,
	LUMP_LIGHTMAPS,
	LUMP_SURFACES,
	LUMP_DRAWVERTS,
	LUMP_DRAWINDEXES,
	LUMP_LEAFBRUSHES,
	LUMP_LEAFSURFACES,
	LUMP_LEAFS,
	LUMP_NODES,
	LUMP_BRUSHSIDES,
	LUMP_BRUSHES,
	LUMP_FOGS,
	LUMP_MODELS,
	LUMP_ENTITIES,
	LUMP_VISIBILITY,
	LUMP_LIGHTGRID,
	LUMP_SPHERELIGHTS,
	LUMP_SPHERELIGHTVIS,
	LUMP_UNUSED
};

typedef struct {
	int fileofs;
	int filelen;
} bspLump_t;

typedef struct {
	int ident;
	int version;
	int checksum;
	bspLump_t lumps[HEADER_LUMPS];
} bspHeader_t;

struct cmodel_s;

// Loading and accessors.
Q_EXPORT void CM_LoadMap(const char *name, int clientLoad, int *checksum);
Q_EXPORT struct cmodel_s *CM_ClipHandleToModel(clipHandle_t handle);
Q_EXPORT clipHandle_t CM_InlineModel(int index);
Q_EXPORT int CM_NumInlineModels(void);
Q_EXPORT int CM_NumClusters(void);
Q_EXPORT char *CM_EntityString(void);
Q_EXPORT int CM_LeafCluster(int leafnum);
Q_EXPORT int CM_LeafArea(int leafnum);
Q_EXPORT void CM_ModelBounds(clipHandle_t model, vec3_t mins, vec3_t maxs);
Q_EXPORT byte *CM_VisibilityPointer(void);
Q_EXPORT clipHandle_t CM_TempBoxModel(const vec3_t mins, const vec3_t maxs, int contents);
Q_EXPORT int CM_Checksum(const bspHeader_t *header);

// Points, boxes, areas and visibility.
Q_EXPORT int CM_PointLeafnum(const vec3_t p);
Q_EXPORT int CM_BoxLeafnums(const vec3_t mins, const vec3_t maxs, int *list, int listsize, int *lastLeaf);
Q_EXPORT int CM_PointContents(const vec3_t p, clipHandle_t model);
Q_EXPORT int CM_PointBrushNum(const vec3_t p, clipHandle_t model);
Q_EXPORT int CM_TransformedPointContents(const vec3_t p, clipHandle_t model, const vec3_t origin,
                                         const vec3_t angles);
Q_EXPORT byte *CM_ClusterPVS(int cluster);
Q_EXPORT int CM_AreasConnected(int area1, int area2);
Q_EXPORT void CM_AdjustAreaPortalState(int area1, int area2, int open);
Q_EXPORT void CM_ResetAreaPortals(void);
Q_EXPORT void CM_WritePortalState(fileHandle_t f);
Q_EXPORT void CM_ReadPortalState(fileHandle_t f);
Q_EXPORT int CM_WriteAreaBits(byte *buffer, int area);
Q_EXPORT void CM_FloodAreaConnections(void);

// Traces.
Q_EXPORT void CM_BoxTrace(trace_t *results, const vec3_t start, const vec3_t end, const vec3_t mins,
                          const vec3_t maxs, clipHandle_t model, int brushmask, int capsule);
Q_EXPORT void CM_TransformedBoxTrace(trace_t *results, const vec3_t start, const vec3_t end,
                                     const vec3_t mins, const vec3_t maxs, clipHandle_t model,
                                     int brushmask, const vec3_t origin, const vec3_t angles,
                                     int capsule);

// Decals.
Q_EXPORT int CM_MarkFragments(int numPoints, const vec3_t *points, const vec3_t projection, int maxPoints,
                              vec3_t *pointBuffer, int maxFragments, markFragment_t *fragmentBuffer);

// Per-frame counters that "com_showtrace" prints and resets.
Q_EXPORT int c_traces;
Q_EXPORT int c_brush_traces;
Q_EXPORT int c_patch_traces;
Q_EXPORT int c_pointcontents;
