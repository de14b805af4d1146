// Records the client, the client-game module and the renderer share: the
// scene entity.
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
	refEntityType_t reType;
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
