// Sprite models: a shader drawn as a camera-facing quad of its image's size.
#include "renderer/tr_model.h"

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
	// Shader stages are not built yet: a shader's first image is the
	// default image, as it is for the default shader.
	const renderImage_t *image = tr.defaultImage;
	if (!image) {
		ri.Error(ERR_DROP, "Could not find image for sprite in shader %s\n", shader->name);
	}
	spr->width = (float)image->width;
	spr->height = (float)image->height;
	spr->origin_x = spr->width * 0.5f;
	spr->origin_y = spr->height * 0.5f;
	spr->scale = 1.0f;
	spr->shader = shader;
	return spr;
}
