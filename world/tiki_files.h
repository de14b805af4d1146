// The three binary model files kept in memory by the TIKI system: vertex
// animations ("TAN "), skeletal animations ("SKAN") and skeletons ("SKL ").
// Each file is loaded whole into one TAG_TIKI block, checked, and then read
// in place by the model code and the renderer. None of the records below
// holds a pointer, so their memory layout is the file's on every host.
#pragma once

#include "common/q_shared.h"

typedef int tikiAnimHandle_t;  // 0 .. TIKI_MAX_ANIMS - 1, -1 for failure
typedef int tikiSkelHandle_t;  // 0 .. TIKI_MAX_SKELS - 1, -1 for failure

#define TIKI_MAX_ANIMS 1500
#define TIKI_MAX_SKELS 1024
#define TIKI_CACHE_PATH 96  // cache key: at most 95 characters

#define TIKI_IDENT (('T') | ('A' << 8) | ('N' << 16) | (' ' << 24))      // 541999444
#define TIKI_SKEL_ANIM_IDENT (('S') | ('K' << 8) | ('A' << 16) | ('N' << 24))  // 1312901971
#define TIKI_SKEL_IDENT (('S') | ('K' << 8) | ('L' << 16) | (' ' << 24))
#define TIKI_VERSION 2
#define TIKI_SKEL_ANIM_VERSION 3
#define TIKI_SKEL_VERSION 3

#define TIKI_MAX_TAGS 16
#define TIKI_MAX_BONES 100
#define TIKI_MAX_VERTS 1000      // more only warns
#define TIKI_MAX_TRIANGLES 2000  // more only warns
#define TIKI_NAME_LENGTH 64

// A tag's place at one frame: origin and three axis vectors.
typedef struct {
	vec3_t origin;
	vec3_t axis[3];
} orientation_t;
static_assert(sizeof(orientation_t) == 48, "orientation_t is a file record");

// ---------------------------------------------------------------------------
// Vertex animation

typedef struct {
	int ident;
	int version;
	char name[TIKI_NAME_LENGTH];
	int numFrames;
	int numTags;
	int numSurfaces;
	float totalTime;
	vec3_t totalDelta;
	int ofsFrames;
	int ofsSurfaces;
	int ofsTags[TIKI_MAX_TAGS];
	int ofsEnd;
} tikiHeader_t;
static_assert(sizeof(tikiHeader_t) == 176, "tikiHeader_t is a file record");

typedef struct {
	vec3_t mins;
	vec3_t maxs;
	vec3_t scale;   // of the packed vertex coordinates
	vec3_t offset;
	vec3_t delta;
	float radius;
	float frametime;
} tikiFrame_t;
static_assert(sizeof(tikiFrame_t) == 68, "tikiFrame_t is a file record");

// At ofsTags[i]: the name, then one orientation per frame.
typedef struct {
	char name[TIKI_NAME_LENGTH];
	orientation_t frames[1];
} tikiTag_t;
#define TIKI_TAG_SIZE(numFrames) (TIKI_NAME_LENGTH + 48 * (numFrames))

typedef struct {
	int ident;
	char name[TIKI_NAME_LENGTH];
	int numFrames;
	int numVerts;
	int minLodVerts;
	int numTriangles;
	int ofsTriangles;    // from the surface header
	int ofsCollapseMap;
	int ofsTexCoords;
	int ofsXyzNormals;
	int ofsEnd;          // the next surface starts there
} tikiSurface_t;
static_assert(sizeof(tikiSurface_t) == 104, "tikiSurface_t is a file record");

typedef struct {
	unsigned short xyz[3];  // times the frame's scale plus its offset
	short normal;           // low byte latitude, high byte longitude
} tikiXyzNormal_t;
static_assert(sizeof(tikiXyzNormal_t) == 8, "tikiXyzNormal_t is a file record");

// ---------------------------------------------------------------------------
// Skeletal animation

typedef struct {
	int ident;
	int version;
	char name[TIKI_NAME_LENGTH];
	int unused;
	int numFrames;
	int numBones;
	float totalTime;
	float frameTime;
	vec3_t totalDelta;
	int ofsFrames;
} skelAnimHeader_t;
static_assert(sizeof(skelAnimHeader_t) == 108, "skelAnimHeader_t is a file record");

#define SKEL_QUAT_SCALE (1.0f / 32767.0f)
#define SKEL_OFFSET_SCALE (1.0f / 63.0f)

typedef struct {
	short quat[4];    // x, y, z, w times SKEL_QUAT_SCALE
	short offset[3];  // position in the parent's frame, times SKEL_OFFSET_SCALE
	short unused;
} skelAnimBone_t;
static_assert(sizeof(skelAnimBone_t) == 16, "skelAnimBone_t is a file record");

typedef struct {
	vec3_t mins;
	vec3_t maxs;
	float radius;
	vec3_t delta;
	skelAnimBone_t bones[1];  // numBones of them
} skelAnimFrame_t;
#define SKEL_ANIM_FRAME_SIZE(numBones) (40 + 16 * (numBones))

// ---------------------------------------------------------------------------
// Skeleton

typedef struct {
	int ident;
	int version;
	char name[TIKI_NAME_LENGTH];
	int numSurfaces;
	int numBones;
	int ofsBones;
	int ofsSurfaces;
	int ofsEnd;
} skelHeader_t;
static_assert(sizeof(skelHeader_t) == 92, "skelHeader_t is a file record");

typedef struct {
	int parent;   // -1 for a root
	int channel;  // 1: driven by the legs while a torso animation runs
	char name[TIKI_NAME_LENGTH];
} skelBoneDef_t;
static_assert(sizeof(skelBoneDef_t) == 72, "skelBoneDef_t is a file record");

typedef struct {
	int ident;
	char name[TIKI_NAME_LENGTH];
	int numTriangles;
	int numVerts;
	int minLodVerts;
	int ofsTriangles;
	int ofsVerts;
	int ofsCollapseMap;
	int ofsEnd;
} skelSurface_t;
static_assert(sizeof(skelSurface_t) == 96, "skelSurface_t is a file record");

typedef struct {
	int boneIndex;
	float boneWeight;
	vec3_t offset;  // the vertex in that bone's frame
} skelWeight_t;
static_assert(sizeof(skelWeight_t) == 20, "skelWeight_t is a file record");

// Vertices are of variable size and follow one another.
typedef struct {
	vec3_t normal;
	float texCoords[2];
	int numWeights;
	skelWeight_t weights[1];
} skelVertex_t;
#define SKEL_VERTEX_SIZE(numWeights) (24 + 20 * (numWeights))

// ---------------------------------------------------------------------------
// Caches

typedef struct {
	char path[TIKI_CACHE_PATH];
	void *data;  // the file image, NULL when the entry is free
	int size;
	int numuses;
} tancache_t;

typedef struct {
	char path[TIKI_CACHE_PATH];
	void *data;
	int size;
	int numuses;
} skelcache_t;

Q_EXPORT void TIKI_Error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
Q_EXPORT void TIKI_Warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

Q_EXPORT tikiAnimHandle_t TIKI_RegisterAnim(const char *path);
// A tikiHeader_t or a skelAnimHeader_t, told apart by the first word.
Q_EXPORT void *TIKI_GetAnim(tikiAnimHandle_t handle);
Q_EXPORT void TIKI_FreeAnim(tikiAnimHandle_t handle);
Q_EXPORT tancache_t *TIKI_FindAnim(const char *path);
Q_EXPORT tancache_t *TIKI_FindFreeAnim(void);

Q_EXPORT tikiSkelHandle_t TIKI_RegisterSkel(const char *path);
Q_EXPORT skelHeader_t *TIKI_GetSkel(tikiSkelHandle_t handle);
Q_EXPORT void TIKI_FreeSkel(tikiSkelHandle_t handle);
Q_EXPORT skelcache_t *TIKI_FindSkel(const char *path);
Q_EXPORT skelcache_t *TIKI_FindFreeSkel(void);

// Record access inside a checked image.
inline tikiFrame_t *TIKI_TanFrame(tikiHeader_t *h, int frame)
{
	return (tikiFrame_t *)((byte *)h + h->ofsFrames) + frame;
}
inline tikiTag_t *TIKI_TanTag(tikiHeader_t *h, int tag)
{
	return (tikiTag_t *)((byte *)h + h->ofsTags[tag]);
}
inline tikiSurface_t *TIKI_TanFirstSurface(tikiHeader_t *h)
{
	return (tikiSurface_t *)((byte *)h + h->ofsSurfaces);
}
inline tikiSurface_t *TIKI_TanNextSurface(tikiSurface_t *s)
{
	return (tikiSurface_t *)((byte *)s + s->ofsEnd);
}
inline skelAnimFrame_t *TIKI_SkanFrame(skelAnimHeader_t *h, int frame)
{
	return (skelAnimFrame_t *)((byte *)h + h->ofsFrames + (size_t)frame * SKEL_ANIM_FRAME_SIZE(h->numBones));
}
inline skelBoneDef_t *TIKI_SkelBones(skelHeader_t *h)
{
	return (skelBoneDef_t *)((byte *)h + h->ofsBones);
}
inline skelSurface_t *TIKI_SkelFirstSurface(skelHeader_t *h)
{
	return (skelSurface_t *)((byte *)h + h->ofsSurfaces);
}
inline skelSurface_t *TIKI_SkelNextSurface(skelSurface_t *s)
{
	return (skelSurface_t *)((byte *)s + s->ofsEnd);
}
