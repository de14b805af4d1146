// Records the client, the client-game module and the renderer share: the
// scene entity, the scene definition and the polygon vertex.
#pragma once

#include <cstddef>

#include "common/q_shared.h"
#include "world/tiki_files.h"

typedef int refHandle_t;  // a model, shader or skin; 0 is none

typedef enum {
	RT_MODEL = 0,
	RT_SPRITE = 2,  // 1 is no type and is rejected
	RT_BEAM,
	RT_RAILCORE,
	RT_RAILRINGS,
	RT_LIGHTNINGBOLT,
	RT_PORTALSURFACE
} refEntityType_t;

struct dtiki_s;

// A scene entity. The fields keep their order; the three pointers near the
// end are filled by the renderer in its own copy.
typedef struct refEntity_s {
	int reType;  // refEntityType_t; an int, because callers may send any value
	int renderfx;
	refHandle_t hModel;
	vec3_t lightingOrigin;
	float shadowPlane;
	mat3_t axis;
	int nonNormalizedAxes;
	vec3_t origin;
	int anim;  // legs or whole body
	int oldanim;
	short oldframe;
	short frame;
	float scale;
	int useBoneControllers;
	int torso_anim;
	int torso_oldanim;
	short torso_frame;
	short torso_oldframe;
	float crossblend_lerp;  // negative: no cross-blend
	int unused0;
	int crossblend_anim;
	short crossblend_frame;
	int anim_active;
	float torso_crossblend_lerp;
	int unused1;
	int torso_crossblend_anim;
	short torso_crossblend_frame;
	int torso_active;
	vec3_t oldorigin;
	float backlerp;  // weight of the old frame
	float torso_backlerp;
	int skinNum;
	refHandle_t customSkin;
	refHandle_t customShader;
	byte shaderRGBA[4];
	float texCoordTranslate[2];
	float shaderTime;
	int entityNumber;
	byte surfaces[32];
	short shader_data[2];
	int bone_tag[5];  // controlled bones, -1 for none
	float bone_quat[5][4];
	tikiFrame_t *oldFrameData;
	tikiFrame_t *frameData;
	struct dtiki_s *tikiData;
	int firstBone;
	float radius;
	float rotation;
} refEntity_t;
static_assert(offsetof(refEntity_t, backlerp) == 164 && offsetof(refEntity_t, bone_quat) == 260,
              "refEntity_t keeps its field offsets up to the renderer's pointers");

#define RENDERFX_HIDE_IN_MAINVIEW 0x1
#define RENDERFX_HIDE_IN_PORTALS 0x2
#define RENDERFX_NEAR_DEPTHRANGE 0x4
#define RENDERFX_TORCHFLARE 0x8
#define RENDERFX_CULL_TO_OLDORIGIN 0x10
#define RENDERFX_CORONA 0x100
#define RENDERFX_LIGHTING_SPHERE 0x200
#define RENDERFX_STENCILSHADOW 0x800
#define RENDERFX_SKYPORTAL 0x4000
#define RENDERFX_ADDCOLORLIGHT 0x8000
#define RENDERFX_CUSTOMSHADER_PASS 0x10000
#define RENDERFX_MINLIGHT 0x20000
#define RENDERFX_FIXEDLIGHT 0x40000
#define RENDERFX_LIGHTINGORIGIN 0x80000
#define RENDERFX_PROJSHADOW 0x100000
#define RENDERFX_PORTALONLY 0x400000
#define RENDERFX_INPORTALS 0x800000
#define RENDERFX_CASTSHADOW 0x4000000
#define RENDERFX_SPECIALLIGHTS 0x8000000

// refSceneDef_t.sceneFlags.
#define SCENEFLAG_NOWORLDMODEL 1
#define SCENEFLAG_GREYCLEAR 4

// A scene as the caller sees it; y runs down from the top of the window.
typedef struct refSceneDef_s {
	int x, y, width, height;
	float fov_x, fov_y;  // degrees
	vec3_t vieworg;
	mat3_t viewaxis;  // forward, left, up
	int time;         // milliseconds
	int sceneFlags;
	byte areamask[32];  // a set bit hides the area
	char text[256];
	float farplane_distance;  // 0: no far plane
	vec3_t farplane_color;
	int farplane_cull;
	int sky_portal;
	float sky_alpha;
	vec3_t sky_origin;
	mat3_t sky_axis;
} refSceneDef_t;
static_assert(sizeof(refSceneDef_t) == 444 && offsetof(refSceneDef_t, areamask) == 80 &&
                  offsetof(refSceneDef_t, farplane_distance) == 368 && offsetof(refSceneDef_t, sky_axis) == 408,
              "refSceneDef_t keeps its field offsets");

typedef struct polyVert_s {
	vec3_t xyz;
	float st[2];
	byte modulate[4];
} polyVert_t;
static_assert(sizeof(polyVert_t) == 24, "polyVert_t is three vectors' worth of a vertex");

// A debug line of the game module's array, drawn over the view.
typedef struct debugline_s {
	vec3_t start;
	vec3_t end;
	float color[3];
	float alpha;
	float width;
	unsigned short stippleFactor;
	unsigned short stipplePattern;
} debugline_t;
static_assert(sizeof(debugline_t) == 48, "debugline_t is the game module's record");
