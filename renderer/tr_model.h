// The model files the registry loads (MD3 and MD4) and the sprite record.
// A loaded model is a copy of its file: every record below is the file's
// record, and every offset in the file is valid in the copy.
#pragma once

#include <bit>
#include <cstdint>

#include "renderer/tr_local.h"
#include "world/tiki_public.h"

static_assert(std::endian::native == std::endian::little,
              "model files are little-endian and are used in place after loading");

#define MD3_IDENT (('3' << 24) + ('P' << 16) + ('D' << 8) + 'I')
#define MD4_IDENT (('4' << 24) + ('P' << 16) + ('D' << 8) + 'I')
#define MD3_VERSION 15
#define MD4_VERSION 1
#define MD3_MAX_VERTS SHADER_MAX_VERTEXES
#define MD3_MAX_TRIANGLES (SHADER_MAX_INDEXES / 3)

typedef struct {
	vec3_t bounds[2];
	vec3_t localOrigin;
	float radius;
	char name[16];
} md3Frame_t;
static_assert(sizeof(md3Frame_t) == 56);

typedef struct {
	char name[64];
	vec3_t origin;
	vec3_t axis[3];
} md3Tag_t;
static_assert(sizeof(md3Tag_t) == 112);

typedef struct {
	int32_t ident;  // SF_MESH once loaded
	char name[64];
	int32_t flags;
	int32_t numFrames;
	int32_t numShaders;
	int32_t numVerts;
	int32_t numTriangles;
	int32_t ofsTriangles;
	int32_t ofsShaders;
	int32_t ofsSt;
	int32_t ofsXyzNormals;
	int32_t ofsEnd;
} md3Surface_t;
static_assert(sizeof(md3Surface_t) == 108);

typedef struct {
	char name[64];
	int32_t shaderIndex;
} md3Shader_t;
static_assert(sizeof(md3Shader_t) == 68);

typedef struct {
	int32_t indexes[3];
} md3Triangle_t;

typedef struct {
	float st[2];
} md3St_t;

typedef struct {
	int16_t xyz[3];  // 1/64 units
	int16_t normal;  // low byte and high byte: two angles in 256ths of a turn
} md3XyzNormal_t;
static_assert(sizeof(md3XyzNormal_t) == 8);

typedef struct md3Header_s {
	int32_t ident;
	int32_t version;
	char name[64];
	int32_t flags;
	int32_t numFrames;
	int32_t numTags;
	int32_t numSurfaces;
	int32_t numSkins;
	int32_t ofsFrames;
	int32_t ofsTags;
	int32_t ofsSurfaces;
	int32_t ofsEnd;
} md3Header_t;
static_assert(sizeof(md3Header_t) == 108);

typedef struct {
	int32_t boneIndex;
	float boneWeight;
	vec3_t offset;
} md4Weight_t;
static_assert(sizeof(md4Weight_t) == 20);

typedef struct {
	vec3_t unused;
	vec3_t normal;
	float texCoords[2];
	int32_t numWeights;
	md4Weight_t weights[1];  // numWeights of them
} md4Vertex_t;
#define MD4_VERTEX_HEADER 36

typedef struct {
	int32_t ident;  // SF_ANIM once loaded
	char name[64];
	char shader[64];
	int32_t shaderIndex;
	int32_t ofsHeader;  // back to the file header: minus the surface's offset
	int32_t numVerts;
	int32_t ofsVerts;
	int32_t numTriangles;
	int32_t ofsTriangles;
	int32_t numBoneReferences;
	int32_t ofsBoneReferences;
	int32_t ofsEnd;
} md4Surface_t;
static_assert(sizeof(md4Surface_t) == 168);

typedef struct {
	int32_t numSurfaces;
	int32_t ofsSurfaces;  // from this record
	int32_t ofsEnd;       // from this record
} md4LOD_t;

typedef struct {
	float matrix[3][4];
} md4Bone_t;

typedef struct {
	vec3_t bounds[2];
	vec3_t localOrigin;
	float radius;
	char name[16];
	md4Bone_t bones[1];  // numBones of them
} md4Frame_t;
#define MD4_FRAME_HEADER 56

typedef struct md4Header_s {
	int32_t ident;
	int32_t version;
	char name[64];
	int32_t numFrames;
	int32_t numBones;
	int32_t ofsFrames;
	int32_t numLODs;
	int32_t ofsLODs;
	int32_t ofsEnd;
} md4Header_t;
static_assert(sizeof(md4Header_t) == 96);

typedef struct sprite_s {
	float width, height;
	float origin_x, origin_y;  // half the size: the quad's extent from the origin
	float scale;
	shader_t *shader;
} sprite_t;

extern model_t *loadmodel;

// The loaders check the whole file before they change the copy: a damaged
// file prints a warning and fails; a surface over the drawing limits raises
// the drop error.
int R_LoadMD3(model_t *mod, int lod, const void *buffer, int length, const char *modName);
int R_LoadMD4(model_t *mod, const void *buffer, int length, const char *modName);
md3Tag_t *R_FindTagInFrame(md3Header_t *header, int frame, const char *tagName);

// The shader a model's file names, and the index the model records for it
// (0 for the default shader).
shader_t *R_ModelShader(const char *name, int mipmap, int picmip, int repeat);
int R_ModelShaderIndex(const char *name, int mipmap, int picmip);

sprite_t *SPR_RegisterSprite(const char *name);

// --- model entities: level of detail, culling, fog (tr_mesh.cpp) ---
// A cvar the model code reads, registered on first use.
#define RENDERFX_WRAP_FRAMES 0x200000

// The projected size, 0 to 1, of a sphere in a view; 0 behind the eye.
float R_ProjectRadiusInView(const viewParameters_t *view, float r, const vec3_t point);
float R_ProjectRadius(float r, const vec3_t point);
// The fraction of vertices kept, 0 to 1 (1 for a sphere behind the eye).
float R_CalcLodInView(const viewParameters_t *view, const vec3_t point, float radius, float lodScale,
                      float lodBias);
float R_CalcLod(const vec3_t point, float radius, float lodScale, float lodBias);
int R_ComputeLOD(const renderEntity_t *ent);
int R_CullMD3Model(const md3Header_t *header, const renderEntity_t *ent);
int R_ComputeFogNum(const md3Header_t *header, const renderEntity_t *ent);
// The culling both model kinds share: the two frames' spheres, then, when
// they leave it open (-1), the box.
int R_CullModelSpheres(const renderEntity_t *ent, const vec3_t centre, float radius, const vec3_t oldCentre,
                       float oldRadius, bool sameFrame);
int R_CullModelBox(const vec3_t bounds[2]);
// A direction packed as two bytes, latitude then longitude, in 256ths of a turn.
void R_LatLongToNormal(int lat, int lng, vec3_t out);
// The stencil and projection shadow surfaces of one model surface.
void R_AddModelShadowSurfaces(drawSurfType_t *surface, const renderEntity_t *ent, const shader_t *shader,
                              int fogNum, bool personal);
void RB_SurfaceMesh(void *surface);
void RB_SurfaceAnim(void *surface);

// --- TIKI models (tr_tiki.cpp, tr_tiki_mesh.cpp) ---
#define MAX_SKELBONES 2000
#define TIKI_MESH_RING 2048

typedef struct {
	quat_t quat;
	vec3_t offset;  // the bone's origin in model space
	mat3_t matrix;  // the bone's axes in model space, one a row
} skelBone_t;
static_assert(sizeof(skelBone_t) == 64);

typedef struct {
	int surfaceType;  // SF_TIKIMESH
	tikiSurface_t *surface;
	tikiSurface_t *oldSurface;
} tikiMeshSurf_t;

extern skelBone_t TIKI_Skel_Bones[MAX_SKELBONES];
extern int TIKI_Skel_boneindex;

// Called for every scene before its view: runs what earlier scenes of the
// frame queued while their bones and mesh records are still intact, then
// starts the bone buffer over.
void R_TikiBeginScene(void);
void R_AddSkelSurfaces(renderEntity_t *ent, model_t *model, dtiki_s *tiki, int personal);
skelAnimFrame_t *R_ValidateSkelFrame(model_t *model, dtiki_s *tiki, int *anim, short *frame);
float R_TikiCalcLod(const vec3_t point, const dtiki_s *tiki, float radius);
int R_CalcFogNum(const vec3_t point, float radius);
// Spheres of both frames about the model's offset, then the box of both,
// scaled and moved likewise and stretched towards the old origin on request.
int R_CullTikiBounds(const renderEntity_t *ent, float scale, const vec3_t originOffset, const float *mins,
                     const float *maxs, float radius, const float *oldMins, const float *oldMaxs, float oldRadius,
                     bool sameFrame);
// The draw surfaces of one model surface: shadows, its own (two for a
// crossfade) and the custom pass.
void R_AddTikiModelSurface(drawSurfType_t *record, const renderEntity_t *ent, const dtikisurface_t *ds,
                           int surface, int fogNum, bool personal);
// The frame's queued commands now read the bone buffer or the mesh ring.
void R_TikiPosed(void);
// The r_showlod number over the entity.
void R_ShowTikiLod(const renderEntity_t *ent, int skeletal);
void R_CountTikiLodTris(const renderEntity_t *ent, float lod, int *survivors, int *total, int skeletal);
Q_EXPORT void QuatMult(const float a[4], const float b[4], float out[4]);
Q_EXPORT void QuatUnprojectVector(const float q[4], const vec3_t v, vec3_t out);
Q_EXPORT void R_GetBone(int index, const skelAnimFrame_t *frame, int unused, skelBone_t *out);

// The kept vertex count of a surface at a level of detail, 0 when it is not drawn.
int R_TikiLodVerts(int numVerts, int minLodVerts, float lod);
// The triangles that survive keeping the first n vertices, each index plus
// base; returns the count of indexes written to out.
int R_TikiLodIndexes(const int *triangles, int numTriangles, const int *collapse, int numVerts, int n,
                     unsigned base, unsigned *out);
void RB_TikiMesh(void *surface);
void RB_SkelMesh(void *surface);
void RB_LerpTikiVertexes(const tikiSurface_t *surf, const tikiSurface_t *oldSurf, const tikiFrame_t *frame,
                         const tikiFrame_t *oldFrame, float backlerp, vec3_t origin, float scale, int numVerts);
Q_EXPORT void LocalMatrixTransformVector(const vec3_t in, const float matrix[3][3], vec3_t out);
