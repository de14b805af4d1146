// Entity lighting from the light grid and the scene's dynamic lights.
#pragma once

#include "renderer/tr_local.h"

// Fills the entity's ambient light, directed light and light direction (in
// its own axes) once per scene.
void R_SetupEntityLighting(const sceneState_t *scene, renderEntity_t *ent, const vec3_t lightOrigin);
// The grid's sample at a point: ambient and directed light into the
// entity, the world direction of the light into lightDir.
void R_GridLightForEntity(renderEntity_t *ent, const vec3_t lightOrigin, vec3_t lightDir);
