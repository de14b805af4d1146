// The model files the registry loads (MD3 and MD4) and the sprite record.
// A loaded model is a copy of its file: every record below is the file's
// record, and every offset in the file is valid in the copy.
#pragma once

#include <bit>
#include <cstdint>

#include "renderer/tr_local.h"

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
