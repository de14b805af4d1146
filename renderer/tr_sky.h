// The sky box, its cloud layers and the sky-portal view: the pieces the
// back end's sky iterator and the front end's views share.
#pragma once

#include "renderer/tr_local.h"

#define SKY_SUBDIVISIONS 8
#define HALF_SKY_SUBDIVISIONS (SKY_SUBDIVISIONS / 2)
#define MAX_CLIP_VERTS 64

// The face that shows outer-box image i: the box files run rt, bk, lf, ft,
// up, dn while the faces run +x, -x, +y, -y, +z, -z.
extern const int skyTexOrder[6];
// Per face the s, t and depth axes of a direction, and the position axes of
// a face point; 1-based, negative for the negated component.
extern const int vecToSt[6][3];
extern const int stToVec[6][3];

// Per face the covered range of s and t, each -1 .. 1 (mins > maxs: none).
extern float skyMins[2][6], skyMaxs[2][6];
// The cloud texture coordinates of every face's grid point, for the cloud
// height parsed last.
extern float cloudTexCoords[6][SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1][2];

void R_ClearSkyBounds(void);
void ClipSkyPolygon(int nump, vec3_t *vecs, int stage);
void R_AddSkyPolygonBounds(int nump, const vec3_t *vecs);
void RB_ClipSkyPolygons(const shaderCommands_t *input);
// The point of face `axis` at (s, t), each -1 .. 1, on the box around the
// viewer; its box texture coordinates when st is given.
void R_MakeSkyVertex(float s, float t, int axis, float *st, vec3_t xyz);
void R_BuildCloudData(const shaderCommands_t *input);
void RB_DrawSun(void);

// The sky-portal view (the front end).
void R_Sky_AddSurf(void *surface);
void R_Sky_ChangeFrustum(void);
