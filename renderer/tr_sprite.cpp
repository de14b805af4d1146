// Sprite models: a shader drawn as a quad of its image's size, turned to
// the viewer as the shader's sprite type says.
#include <cmath>

#include "renderer/tr_model.h"
#include "renderer/tr_swipe.h"

namespace {

// The picture a sprite takes its size from: the first stage's first image,
// from the fogged list when the plain one has none.
const renderImage_t *R_SpriteImage(const shader_t *shader)
{
	if (shader->stages[0] && shader->stages[0]->bundle[0].image[0]) {
		return shader->stages[0]->bundle[0].image[0];
	}
	if (shader->foggedStages[0] && shader->foggedStages[0]->bundle[0].image[0]) {
		return shader->foggedStages[0]->bundle[0].image[0];
	}
	return nullptr;
}

// The quad's left and up axes by the sprite type; false when the sprite
// cannot face the viewer (an upright sprite seen from straight above).
bool R_SpriteAxes(const renderSprite_t *spr, int spriteType, vec3_t left, vec3_t up)
{
	const viewOrientation_t &view = backEnd.viewParms.orientation;
	switch (spriteType) {
	case SPRITE_PARALLEL_ORIENTED: {
		const float a = atan2f(spr->axis[1][2], spr->axis[1][1]);
		const float c = cosf(a), s = sinf(a);
		for (int k = 0; k < 3; k++) {
			left[k] = view.axis[1][k] * c + view.axis[2][k] * s;
			up[k] = view.axis[2][k] * c - view.axis[1][k] * s;
		}
		return true;
	}
	case SPRITE_ORIENTED:
		VectorCopy(spr->axis[1], left);
		VectorCopy(spr->axis[2], up);
		return true;
	case SPRITE_PARALLEL_UPRIGHT: {
		const float *forward = view.axis[0];
		if (forward[2] > 0.999848f || forward[2] < -0.999848f) {
			return false;
		}
		VectorSet(up, 0, 0, 1);
		VectorSet(left, forward[1], -forward[0], 0);
		VectorNormalize(left);
		return true;
	}
	default:
		VectorCopy(view.axis[2], up);
		if (backEnd.viewParms.isMirror) {
			VectorCopy(view.axis[1], left);
		} else {
			VectorNegate(view.axis[1], left);
		}
		return true;
	}
}

// A quad is culled when some frustum plane has none of its corners strictly
// in front.
bool R_SpriteCulled(const vec3_t corners[4])
{
	const int planes = 4 + backEnd.viewParms.numExtraPlanes;
	for (int p = 0; p < planes && p < 5; p++) {
		const plane_t &plane = backEnd.viewParms.frustum[p];
		bool front = false;
		for (int k = 0; k < 4 && !front; k++) {
			front = DotProduct(corners[k], plane.normal) > plane.dist;
		}
		if (!front) {
			return true;
		}
	}
	return false;
}

}  // namespace

sprite_t *SPR_RegisterSprite(const char *name)
{
	char shaderName[MAX_QPATH];
	COM_StripExtension(name, shaderName);
	shader_t *shader = R_ModelShader(shaderName, qfalse, qfalse, qfalse);
	if (!shader) {
		return nullptr;
	}
	sprite_t *spr = (sprite_t *)ri.StaticMalloc(sizeof(sprite_t));
	if (!spr) {
		ri.Error(ERR_DROP, "Could not allocate memory for sprite %s\n", name);
	}
	const renderImage_t *image = R_SpriteImage(shader);
	if (!image) {
		ri.Error(ERR_DROP, "Could not find image for sprite in shader %s\n", shader->name);
	}
	int width, height;
	R_ImagePictureSize(image, &width, &height);
	spr->width = (float)width;
	spr->height = (float)height;
	spr->origin_x = spr->width * 0.5f;
	spr->origin_y = spr->height * 0.5f;
	spr->scale = shader->spriteScale;
	spr->shader = shader;
	return spr;
}

void RB_DrawSprite(void *surface)
{
	const renderSprite_t *spr = (const renderSprite_t *)surface;
	if (!spr->hModel) {
		ri.Printf(PRINT_WARNING, "No model found for Sprite\n");
		return;
	}
	const model_t *model = R_GetModelByHandle(spr->hModel);
	const sprite_t *sprite = model ? model->sprite : nullptr;
	if (!sprite) {
		return;
	}
	vec3_t left, up;
	if (!R_SpriteAxes(spr, sprite->shader->spriteType, left, up)) {
		return;
	}
	const float scale = spr->scale * sprite->scale;
	VectorScale(left, scale * sprite->origin_x, left);
	VectorScale(up, scale * sprite->origin_y, up);
	vec3_t corners[4];
	for (int k = 0; k < 3; k++) {
		corners[0][k] = spr->origin[k] + up[k] - left[k];
		corners[1][k] = spr->origin[k] + up[k] + left[k];
		corners[2][k] = spr->origin[k] - up[k] - left[k];
		corners[3][k] = spr->origin[k] - up[k] + left[k];
	}
	if (R_SpriteCulled(corners)) {
		return;
	}
	RB_CheckOverflow(4, 6);
	const int v = tess.numVertexes;
	const float st[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
	for (int k = 0; k < 4; k++) {
		VectorCopy(corners[k], tess.xyz[v + k]);
		tess.texCoords[v + k][0][0] = st[k][0];
		tess.texCoords[v + k][0][1] = st[k][1];
		memcpy(tess.vertexColors[v + k], spr->shaderRGBA, 4);
	}
	const unsigned quad[6] = {2, 1, 0, 2, 3, 1};
	for (int k = 0; k < 6; k++) {
		tess.indexes[tess.numIndexes + k] = (unsigned)v + quad[k];
	}
	tess.numVertexes += 4;
	tess.numIndexes += 6;
	tess.vertexColorsValid = 1;
}
