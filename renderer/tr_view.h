// Views, culling, portals and the draw-surface list: what the surface
// passes and the back end share with tr_main.cpp and tr_drawsurf.cpp.
#pragma once

// Culling results.
#define CULL_INSIDE 0
#define CULL_CLIPPED 1
#define CULL_OUTSIDE 2

// Sort key layout: shader sorted index, entity number, fog, dynamic lights.
#define QSORT_SHADERNUM_SHIFT 22
#define QSORT_ENTITYNUM_SHIFT 12
#define QSORT_FOGNUM_SHIFT 3
#define QSORT_FOGNUM_MASK 0x1f
#define DRAWSURF_INDEX_MASK (MAX_DRAWSURFS - 1)

// The sprite key's distance part: 2^28 at the eye, 0 beyond 16,384 units.
#define SPRITE_DISTANCE_RANGE 268435456.0f

// --- views (tr_main.cpp) ---
void R_RotateForViewer(void);
void R_RotateForEntity(const renderEntity_t *ent, const viewParameters_t *view, viewOrientation_t *out);
void R_LocalNormalToWorld(const vec3_t local, vec3_t world);
void R_LocalPointToWorld(const vec3_t local, vec3_t world);
void R_WorldToLocal(const vec3_t world, vec3_t local);
void R_TransformModelToClip(const vec3_t src, const float *modelMatrix, const float *projectionMatrix, vec4_t eye,
                            vec4_t dst);
void R_TransformClipToWindow(const vec4_t clip, const viewParameters_t *view, vec4_t normalized, vec4_t window);
void myGlMultMatrix(const float *a, const float *b, float *out);
void R_SetupFrustum(void);
void R_SetupProjection(void);
int R_CullLocalBoxOffset(const vec3_t offset, const vec3_t bounds[2]);
int R_CullLocalBox(const vec3_t bounds[2]);
int R_CullPointAndRadius(const vec3_t point, float radius);
int R_CullLocalPointAndRadius(const vec3_t point, float radius);

// --- mirrors and portals (tr_main.cpp) ---
int R_MirrorViewBySurface(drawSurfEntry_t *drawSurf, int entityNum);
int R_GetPortalOrientations(const drawSurfEntry_t *drawSurf, int entityNum, orientation_t *surface,
                            orientation_t *camera, vec3_t pvsOrigin, int *mirror);
void R_PlaneForSurface(const drawSurfType_t *surfType, plane_t *plane);
int SurfIsOffscreen(const drawSurfType_t *surface, const shader_t *shader, int entityNum);
int R_DrawSurfIsOffscreen(const drawSurfEntry_t *drawSurf);
void R_MirrorPoint(const vec3_t in, const orientation_t *surface, const orientation_t *camera, vec3_t out);
void R_MirrorVector(const vec3_t in, const orientation_t *surface, const orientation_t *camera, vec3_t out);

// --- debug overlays (tr_main.cpp) ---
// The debug-line count the game module sizes its array by (latched).
extern cvar_t *g_numdebuglines;
Q_EXPORT void R_DebugCircle(const vec3_t origin, float radius, float r, float g, float b, float alpha,
                            qboolean horizontal);
void R_DrawDebugLines(void);
void R_DebugPolygon(int color, int numPoints, const float *points);
void R_DebugGraphics(void);

// --- the draw-surface list (tr_drawsurf.cpp) ---
void R_AddDrawSurf(drawSurfType_t *surface, const shader_t *shader, int fogIndex, int dlightMap);
void R_AddSpriteSurf(renderSprite_t *sprite, const shader_t *shader, float distanceSquared);
void R_DecomposeSort(unsigned sort, int *entityNum, shader_t **shader, int *fogNum, int *dlightMap);
void R_SortDrawSurfs(drawSurfEntry_t *drawSurfs, int numDrawSurfs, drawSurfEntry_t *spriteSurfs, int numSpriteSurfs);
void R_GenerateDrawSurfs(void);
void R_AddEntitySurfaces(void);
void R_AddSpriteSurfaces(void);
int R_SpriteFogNum(const vec3_t origin, float radius);
void qsortFast(void *base, unsigned num, unsigned width);

// --- the passes that feed the list, each in its own file ---
void R_AddWorldSurfaces(void);
void R_AddBrushModelSurfaces(renderEntity_t *ent);
// The world's fog volumes, entry 0 the empty one; null and 0 without a world.
// Writable: drawing a fog with a wave rewrites its tcScale.
worldFog_t *R_WorldFogs(int *numFogs);
void R_AddSwipeSurfaces(void);
void R_AddPolygonSurfaces(void);
void R_AddMD3Surfaces(renderEntity_t *ent);
void R_AddAnimSurfaces(renderEntity_t *ent);
void R_AddTikiSurfaces(renderEntity_t *ent);
void R_Sky_Reset(void);
void R_Sky_Render(void);

// The coordinate-axes surface of bad models, beams, rails and lightning.
extern drawSurfType_t entitySurface;
// The renderfx rule for the current view. Entities test
// RENDERFX_HIDE_IN_PORTALS in portal views; sprites and polys test
// RENDERFX_HIDE_IN_MAINVIEW in the main view instead.
bool R_RenderfxVisible(int renderfx, bool hideInMainView);

// Ends and reopens the batch when a surface of these sizes would not fit.
void RB_CheckOverflow(int verts, int indexes);
