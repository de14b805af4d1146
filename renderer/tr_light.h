// Entity lighting from the light grid and the scene's dynamic lights.
#pragma once

#include "renderer/tr_local.h"

// Fills the entity's ambient light, directed light and light direction (in
// its own axes) once per scene.
void R_SetupEntityLighting(const sceneState_t *scene, renderEntity_t *ent, const vec3_t lightOrigin);
// The grid's sample at a point: ambient and directed light into the
// entity, the world direction of the light into lightDir.
void R_GridLightForEntity(renderEntity_t *ent, const vec3_t lightOrigin, vec3_t lightDir);

// Light spheres (tr_sphere.cpp).
// Reads the sun, ambient and sun-flare keys of the loaded map's entity text.
void R_Sphere_InitLights(void);
// Chooses the current entity's lighting function and, for sphere-lit
// entities, its six colours and light direction.
void R_Sphere_SetupEntity(void);
void RB_Light_Sphere(byte (*colors)[4]);
void RB_Light_Sphere_ExactDLights(byte (*colors)[4]);
void RB_Light_FullbrightSphere(byte (*colors)[4]);
// 2 to the power of the map's overbright bits over the display's.
float R_MapOverbrightFactor(void);
