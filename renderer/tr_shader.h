// The shader record: what the script parser fills, the finishing step
// completes, the registry hands out by handle and the back end's iterators
// read. The numbers of every enumeration are shared by those files.
#pragma once

#include "common/q_math.h"

struct renderImage_s;

#define MAX_SHADERS 1024
#define MAX_SHADER_STAGES 8
#define NUM_TEXTURE_BUNDLES 2
#define MAX_IMAGE_ANIMATIONS 64
#define TR_MAX_TEXMODS 4
#define MAX_SHADER_DEFORMS 3

// Lightmap indexes below zero.
#define LIGHTMAP_NONE -1
#define LIGHTMAP_WHITE -2
#define LIGHTMAP_VERTEX -3
#define LIGHTMAP_2D -4

// A waveform parameter written "fromEntity"; the generators take the
// entity's own value instead.
#define FROM_ENTITY 1234567.0f

#define SHADER_ANIMMAP 0x1

typedef enum {
	WAVE_NONE = 0,
	WAVE_SIN = 1,
	WAVE_SQUARE = 2,
	WAVE_TRIANGLE = 3,
	WAVE_SAWTOOTH = 4,
	WAVE_INVERSE_SAWTOOTH = 5,
	WAVE_NOISE = 8
} genFunc_t;

typedef enum {
	RGBGEN_BAD = 0,
	RGBGEN_IDENTITY = 1,
	RGBGEN_IDENTITY_LIGHTING = 2,
	RGBGEN_ENTITY = 3,
	RGBGEN_ONE_MINUS_ENTITY = 4,
	RGBGEN_EXACT_VERTEX = 5,
	RGBGEN_VERTEX = 6,
	RGBGEN_ONE_MINUS_VERTEX = 7,
	RGBGEN_WAVE = 8,
	RGBGEN_COLORWAVE = 9,
	RGBGEN_LIGHTING_DIFFUSE = 10,
	RGBGEN_FOG = 11,
	RGBGEN_CONST = 12,
	RGBGEN_GLOBAL = 15,
	RGBGEN_FARPLANE_FOG = 16
} colorGen_t;

typedef enum {
	ALPHAGEN_IDENTITY = 0,
	ALPHAGEN_SKIP = 1,
	ALPHAGEN_ENTITY = 2,
	ALPHAGEN_ONE_MINUS_ENTITY = 3,
	ALPHAGEN_VERTEX = 4,
	ALPHAGEN_ONE_MINUS_VERTEX = 5,
	ALPHAGEN_LIGHTING_SPECULAR = 6,
	ALPHAGEN_WAVE = 7,
	ALPHAGEN_PORTAL = 8,
	ALPHAGEN_DOT = 13,
	ALPHAGEN_ONE_MINUS_DOT = 14,
	ALPHAGEN_CONST = 15,
	ALPHAGEN_GLOBAL = 16,
	ALPHAGEN_FARPLANE_FOG = 18,
	ALPHAGEN_SKY_ALPHA = 19,
	ALPHAGEN_ONE_MINUS_SKY_ALPHA = 20
} alphaGen_t;

typedef enum {
	TCGEN_BAD = 0,
	TCGEN_ZERO = 1,
	TCGEN_LIGHTMAP = 2,
	TCGEN_TEXTURE = 3,
	TCGEN_ENVIRONMENT = 4,
	TCGEN_FOG = 5,
	TCGEN_VECTOR = 6
} texCoordGen_t;

typedef enum {
	TCMOD_NONE = 0,
	TCMOD_TRANSFORM = 1,
	TCMOD_TURB = 2,
	TCMOD_SCROLL = 3,
	TCMOD_SCALE = 4,
	TCMOD_STRETCH = 5,
	TCMOD_ROTATE = 6,
	TCMOD_ENTITY_TRANSLATE = 7,
	TCMOD_OFFSET = 9,
	TCMOD_PARALLAX = 10,
	TCMOD_MACRO = 11
} texMod_t;

typedef enum {
	DEFORM_NONE = 0,
	DEFORM_WAVE = 1,
	DEFORM_NORMAL = 2,
	DEFORM_BULGE = 3,
	DEFORM_MOVE = 4,
	DEFORM_PROJECTION_SHADOW = 5,
	DEFORM_AUTOSPRITE = 6,
	DEFORM_AUTOSPRITE2 = 7,
	DEFORM_TEXT0 = 8,
	DEFORM_TEXT1,
	DEFORM_TEXT2,
	DEFORM_TEXT3,
	DEFORM_TEXT4,
	DEFORM_TEXT5,
	DEFORM_TEXT6,
	DEFORM_TEXT7
} deform_t;
static_assert(DEFORM_TEXT7 == 15, "text deforms run 8..15");

// Sort values; a script may give any number in between.
#define SORT_PORTAL 1
#define SORT_PORTALSKY 2
#define SORT_SKY 3
#define SORT_OPAQUE 4
#define SORT_DECAL 5
#define SORT_SEETHROUGH 6
#define SORT_BANNER 7
#define SORT_FOG 8
#define SORT_UNDERWATER 9
#define SORT_BLEND 10
#define SORT_ADDITIVE 11
#define SORT_STENCIL_SHADOW 15
#define SORT_NEAREST 17

#define SPRITE_PARALLEL 0
#define SPRITE_PARALLEL_ORIENTED 1
#define SPRITE_ORIENTED 2
#define SPRITE_PARALLEL_UPRIGHT 3

#define CULL_FRONT 0
#define CULL_BACK 1
#define CULL_NONE 2

#define MTENV_NONE 0
#define MTENV_MODULATE 1
#define MTENV_ADD 2

#define FOGADJUST_NONE 0
#define FOGADJUST_RGB 1
#define FOGADJUST_RGBA 2
#define FOGADJUST_ALPHA 3

// GL state bits of a stage, the values GL_State takes.
#define GLS_SRCBLEND_ZERO 0x00000001
#define GLS_SRCBLEND_ONE 0x00000002
#define GLS_SRCBLEND_DST_COLOR 0x00000003
#define GLS_SRCBLEND_ONE_MINUS_DST_COLOR 0x00000004
#define GLS_SRCBLEND_SRC_ALPHA 0x00000005
#define GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA 0x00000006
#define GLS_SRCBLEND_DST_ALPHA 0x00000007
#define GLS_SRCBLEND_ONE_MINUS_DST_ALPHA 0x00000008
#define GLS_SRCBLEND_ALPHA_SATURATE 0x00000009
#define GLS_SRCBLEND_BITS 0x0000000f
#define GLS_DSTBLEND_ZERO 0x00000010
#define GLS_DSTBLEND_ONE 0x00000020
#define GLS_DSTBLEND_SRC_COLOR 0x00000030
#define GLS_DSTBLEND_ONE_MINUS_SRC_COLOR 0x00000040
#define GLS_DSTBLEND_SRC_ALPHA 0x00000050
#define GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA 0x00000060
#define GLS_DSTBLEND_DST_ALPHA 0x00000070
#define GLS_DSTBLEND_ONE_MINUS_DST_ALPHA 0x00000080
#define GLS_DSTBLEND_BITS 0x000000f0
#define GLS_DEPTHMASK_TRUE 0x00000100
#define GLS_POLYMODE_LINE 0x00000200
#define GLS_DEPTHTEST_DISABLE 0x00000400
#define GLS_DEPTHFUNC_EQUAL 0x00000800
#define GLS_FOG 0x00008000
#define GLS_ATEST_GT_0 0x10000000
#define GLS_ATEST_LT_80 0x20000000
#define GLS_ATEST_GE_80 0x40000000
#define GLS_ATEST_BITS 0x70000000

typedef struct {
	int func;  // genFunc_t
	float base;
	float amplitude;
	float phase;
	float frequency;
} waveForm_t;

typedef struct {
	int type;  // texMod_t
	waveForm_t wave;
	float matrix[2][2];
	float translate[2];
	float scale[2];
	float rate[2];
	float scroll[2];
	float rotateSpeed;
} texModInfo_t;
static_assert(sizeof(texModInfo_t) == 76, "texModInfo_t is 76 bytes");

typedef struct {
	int deformation;  // deform_t
	vec3_t moveVector;
	waveForm_t deformationWave;
	float deformationSpread;
	float bulgeWidth;
	float bulgeHeight;
	float bulgeSpeed;
} deformStage_t;
static_assert(sizeof(deformStage_t) == 52, "deformStage_t is 52 bytes");

typedef struct {
	vec3_t color;
	float depthForOpaque;
	waveForm_t wave;
} fogParms_t;
static_assert(sizeof(fogParms_t) == 36, "fogParms_t is 36 bytes");

typedef struct {
	float cloudHeight;  // 0: no cloud layer
	struct renderImage_s *outerbox[6];  // rt, bk, lf, ft, up, dn
	struct renderImage_s *innerbox[6];
} skyParms_t;

typedef struct {
	struct renderImage_s *image[MAX_IMAGE_ANIMATIONS];
	int numImageAnimations;
	float imageAnimationSpeed;
	int tcGen;  // texCoordGen_t
	vec3_t tcGenVectors[2];
	int numTexMods;
	texModInfo_t *texMods;
	int isLightmap;
	int frameFromEntity;
	int animMapOnce;
} textureBundle_t;

typedef struct {
	int active;
	int alphaFog;
	textureBundle_t bundle[NUM_TEXTURE_BUNDLES];
	int multitextureEnv;  // MTENV_*, low two bits only
	waveForm_t rgbWave;
	int rgbGen;  // colorGen_t
	waveForm_t alphaWave;
	int alphaGen;  // alphaGen_t
	int stateBits;
	int adjustColorsForFog;
	int isDetail;
	int noMipMaps;
	int noPicMip;
	int force32Bit;
	float dotMin;
	// alphaGen dot's upper value, or lightingSpecular's exponent: no stage
	// uses both generators.
	float dotMax;
	vec3_t specularOrigin;
	byte constantColor[4];
} shaderStage_t;

typedef struct shader_s {
	char name[MAX_QPATH];
	int lightmapIndex;
	int index;        // the handle
	int sortedIndex;  // carried by draw-surface sort keys
	float sort;       // 0 while parsing: not set yet
	int defaultShader;
	int explicitlyDefined;
	int surfaceFlags;
	int contentFlags;
	int entityMergable;
	int isSky;
	skyParms_t sky;
	int spriteType;
	float spriteScale;
	int isPortalSky;
	float subdivisions;
	float portalRange;
	int cullType;
	int polygonOffset;
	int needsNormal;
	int needsST1;
	int needsST2;
	int needsColor;
	fogParms_t fogParms;
	int numDeforms;
	deformStage_t deforms[MAX_SHADER_DEFORMS];
	int numUnfoggedPasses;
	shaderStage_t *stages[MAX_SHADER_STAGES];
	int numFoggedPasses;
	shaderStage_t *foggedStages[MAX_SHADER_STAGES];
	int numFarPlanePasses;
	shaderStage_t *farPlaneStages[MAX_SHADER_STAGES];
	int hasLightingDiffuse;
	int allowGLFog;
	int fogDensityFlags;  // 0x2 fogged stages, 0x4 far-plane stages take vertex fog densities
	int flags;            // SHADER_ANIMMAP
	void (*optimalStageIterator)(void);
	struct shader_s *next;  // same name, other lightmap index; newest first
} shader_t;

// A shader name found in the scripts (or asked for without one).
typedef struct shaderText_s {
	char name[MAX_QPATH];
	const char *text;  // just after the name in the script text; null: no body
	shader_t *shaders;  // newest built from the name
	struct shaderText_s *next;  // same hash bucket
} shaderText_t;

int R_ShaderNameHash(const char *name);
// The record of a name, its extension stripped, ignoring case; null when the
// scripts never named it.
shaderText_t *R_FindShaderText(const char *name);
// Stamps a shader's images with the current registration sequence so the
// purge of unused images keeps them. Exported for the modules; the engine
// itself never calls it.
Q_EXPORT void R_CacheShader(shader_t *shader);
Q_EXPORT void R_CacheShaderStage(shaderStage_t *stage);
