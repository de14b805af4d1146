// The renderer's records: the global state `tr`, the back end's `backEnd`,
// the per-frame data with its command list, the GL state cache, the view
// records the commands carry, and the entry points the files share.
#pragma once

#include <cstddef>

#include "common/entity_state.h"
#include "common/q_math.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_types.h"

// --- GL state word (GL_State) ---
#define GLSTATE_SRCBLEND_ZERO 0x00000001
#define GLSTATE_SRCBLEND_ONE 0x00000002
#define GLSTATE_SRCBLEND_DST_COLOR 0x00000003
#define GLSTATE_SRCBLEND_ONE_MINUS_DST_COLOR 0x00000004
#define GLSTATE_SRCBLEND_SRC_ALPHA 0x00000005
#define GLSTATE_SRCBLEND_ONE_MINUS_SRC_ALPHA 0x00000006
#define GLSTATE_SRCBLEND_DST_ALPHA 0x00000007
#define GLSTATE_SRCBLEND_ONE_MINUS_DST_ALPHA 0x00000008
#define GLSTATE_SRCBLEND_ALPHA_SATURATE 0x00000009
#define GLSTATE_SRCBLEND_BITS 0x0000000f

#define GLSTATE_DSTBLEND_ZERO 0x00000010
#define GLSTATE_DSTBLEND_ONE 0x00000020
#define GLSTATE_DSTBLEND_SRC_COLOR 0x00000030
#define GLSTATE_DSTBLEND_ONE_MINUS_SRC_COLOR 0x00000040
#define GLSTATE_DSTBLEND_SRC_ALPHA 0x00000050
#define GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA 0x00000060
#define GLSTATE_DSTBLEND_DST_ALPHA 0x00000070
#define GLSTATE_DSTBLEND_ONE_MINUS_DST_ALPHA 0x00000080
#define GLSTATE_DSTBLEND_BITS 0x000000f0

#define GLSTATE_DEPTHMASK_TRUE 0x00000100
#define GLSTATE_POLYMODE_LINE 0x00000200
#define GLSTATE_DEPTHTEST_DISABLE 0x00000400
#define GLSTATE_DEPTHFUNC_EQUAL 0x00000800
#define GLSTATE_CLAMP 0x00001000
#define GLSTATE_TEXENV_INTERPOLATE 0x00002000
#define GLSTATE_TEXENV_COMBINE4 0x00004000
#define GLSTATE_TEXENV_BITS 0x00006000
#define GLSTATE_FOG 0x00008000

#define GLSTATE_ATEST_GT_0 0x10000000
#define GLSTATE_ATEST_LT_HALF 0x20000000
#define GLSTATE_ATEST_GE_HALF 0x40000000
#define GLSTATE_ATEST_BITS 0x70000000

#define FACECULL_FRONT 0
#define FACECULL_BACK 1
#define FACECULL_NONE 2

#define GL_TEXENV_COMBINE4 0x8503
#define COMBINE_MARKER_INTERPOLATE 0x2000

typedef struct {
	int currentTextures[2];  // GL names bound on unit 0 and unit 1
	int currentTmu;
	int finishCalled;  // glFinish already issued this frame, or not wanted
	int texEnv[2];
	int faceCulling;    // FACECULL_*, -1 unknown
	int combineMarker;  // COMBINE_MARKER_INTERPOLATE once GL_State set the combiners
	int combineMode;
	unsigned stateBits;
	unsigned forcedStateBits;  // ORed into every requested word
} glStateCache_t;

extern glStateCache_t glState;

// --- images ---
#define MAX_DRAWIMAGES 1536

typedef struct renderImage_s {
	char name[64];  // empty: a free record
	int width, height;
	int uploadWidth, uploadHeight;
	int textureNumber;
	int lastBoundFrame;
	int internalFormat;
	int TMU;
	int mipmap;
	int lightmapD;
	int allowPicmip;
	int force32bit;
	int glWrapClampMode;
	int registrationSequence;  // -1: built-in
	struct renderImage_s *next;
} renderImage_t;

// --- shaders, models, skins: what start-up creates of them ---
#define MAX_MOD_KNOWN 700
#define MAX_SKINS 1024


typedef enum { MOD_BAD, MOD_BRUSH, MOD_MD3, MOD_MD4, MOD_TIKI = 5, MOD_SPRITE } modtype_t;

struct bmodel_s;
struct md3Header_s;
struct md4Header_s;
struct sprite_s;

typedef struct model_s {
	char name[64];  // empty: a free slot
	int type;       // modtype_t
	int index;
	int dataSize;
	struct bmodel_s *bmodel;
	struct md3Header_s *md3[3];  // level of detail 0 is the most detailed
	struct md4Header_s *md4;
	tikiHandle_t tikiHandle;
	struct sprite_s *sprite;
	int numLods;
	int registrationSequence;
} model_t;

#define MAX_SKIN_SURFACES 32
typedef struct {
	char name[64];  // the model surface it dresses, lower case
	shader_t *shader;
} renderSkinSurface_t;

typedef struct skin_s {
	char name[64];
	int numSurfaces;
	renderSkinSurface_t *surfaces[MAX_SKIN_SURFACES];
} renderSkin_t;
typedef renderSkin_t skin_t;

// --- views ---
typedef struct {
	vec3_t origin;
	mat3_t axis;
	vec3_t viewOrigin;
	float modelMatrix[16];
} viewOrientation_t;

// A fog volume of the world; entry 0 of the world's list is all zero and
// means no fog.
typedef struct {
	int originalBrushNumber;
	vec3_t bounds[2];
	unsigned colorInt;  // packed RGBA
	float tcScale;
	fogParms_t parms;
	float surface[4];  // the visible side's plane turned around
	int hasSurface;
} worldFog_t;

// The far-plane fog of a view, which batches name with the fog number 9999.
typedef struct {
	float distance;
	float distanceRecip;
	worldFog_t fog;
} farPlaneFog_t;

typedef struct {
	viewOrientation_t orientation;
	viewOrientation_t world;
	vec3_t pvsOrigin;
	int isPortal;
	int isMirror;
	int frameSceneNum;
	int frameCount;
	plane_t portalPlane;
	int viewportX, viewportY, viewportWidth, viewportHeight;
	float fovX, fovY;
	float projectionMatrix[16];
	plane_t frustum[5];
	vec3_t visBounds[2];
	float zFar;
	farPlaneFog_t farPlaneFog;
	int farPlaneFogOn;
	int numExtraPlanes;
	float farplane_distance;
	vec3_t farplane_color;
	int farplane_cull;
	int skyPortalView;  // the sky portal's view, which draws no lens flares
} viewParameters_t;

typedef struct renderEntity_s {
	refEntity_t e;
	int needDlights;
	int lightingCalculated;
	vec3_t lightDir;
	vec3_t ambientLight;
	int ambientLightInt;
	vec3_t directedLight;
	float lodpercentage[2];
} renderEntity_t;

struct renderSprite_s;
struct dlight_s;
struct srfPoly_s;
struct drawSurfEntry_s;

typedef struct {
	int x, y, width, height;
	float fov_x, fov_y;
	vec3_t vieworg;
	mat3_t viewaxis;
	int time;
	int sceneFlags;
	byte areamask[32];
	int areamaskModified;
	float floatTime;
	char text[256];
	int num_entities;
	renderEntity_t *entities;
	int num_sprites;
	struct renderSprite_s *sprites;
	int num_dlights;
	struct dlight_s *dlights;
	int numPolys;
	struct srfPoly_s *polys;
	int numDrawSurfs;
	struct drawSurfEntry_s *drawSurfs;
	int numSpriteSurfs;
	struct drawSurfEntry_s *spriteSurfs;
	int sky_portal;
	float sky_alpha;
	vec3_t sky_origin;
	mat3_t sky_axis;
} sceneState_t;

// --- surfaces ---
typedef enum {
	SF_BAD,
	SF_SKIP,
	SF_FACE,
	SF_GRID,
	SF_TRIANGLES,
	SF_POLYCHAIN,
	SF_MESH,
	SF_ANIM,
	SF_FLARE,
	SF_ENTITY,
	SF_DISPLAYLIST,
	SF_TIKIMESH,
	SF_SKELMESH,
	SF_SWIPE,
	SF_SPRITE,
	SF_NUM_SURFACE_TYPES
} drawSurfType_t;
static_assert(SF_NUM_SURFACE_TYPES == 15, "fifteen tessellators");

// A world vertex: position, texture and lightmap coordinates, normal, colour.
typedef struct {
	vec3_t xyz;
	float st[2];
	float lightmap[2];
	vec3_t normal;
	byte color[4];
} drawVert_t;

#define VERTEXSIZE 8  // words of a face point: position, st, lightmap st, colour

// A planar face; its index array lies ofsIndices bytes from the record's start.
typedef struct srfSurfaceFace_s {
	drawSurfType_t surfaceType;
	plane_t plane;
	unsigned dlightBits[2];  // one word per frame record, bit l for light l
	int numPoints;
	int numIndices;
	int ofsIndices;
	float points[][VERTEXSIZE];
} srfSurfaceFace_t;

// A triangle soup.
typedef struct srfTriangles_s {
	drawSurfType_t surfaceType;
	unsigned dlightBits[2];
	vec3_t bounds[2];
	vec3_t localOrigin;
	float radius;
	int numIndexes;
	int *indexes;
	int numVerts;
	drawVert_t *verts;
} srfTriangles_t;

typedef struct drawSurfEntry_s {
	unsigned sort;
	drawSurfType_t *surface;  // the surface record's first word is its type
} drawSurfEntry_t;

// --- the command list ---
#define MAX_RENDER_COMMANDS 0x40000
#define MAX_DRAWSURFS 0x10000
#define MAX_DLIGHTS 32
#define DLIGHT_SCREENBLEND 0x4
#define MAX_REFENTITIES 1023
#define MAX_POLYS 768
#define MAX_POLYVERTS 3072
#define MAX_SPRITES 1024

typedef enum {
	RC_END_OF_LIST,
	RC_DRAW_SURFS,
	RC_SPRITE_SURFS,
	RC_DRAW_BUFFER,
	RC_SWAP_BUFFERS
} renderCommand_t;

typedef struct {
	int commandId;
	sceneState_t scene;
	viewParameters_t viewParms;
	drawSurfEntry_t *drawSurfs;
	int numDrawSurfs;
} drawSurfsCommand_t;

typedef struct {
	int commandId;
	int buffer;
} drawBufferCommand_t;

typedef struct {
	int commandId;
} swapBuffersCommand_t;

typedef struct {
	byte cmds[MAX_RENDER_COMMANDS];
	int used;
} renderCommandList_t;

// --- the scene lists (tr_scene.cpp) ---
typedef struct renderSprite_s {
	int surfaceType;  // SF_SPRITE: the record is its own draw surface
	refHandle_t hModel;
	int shader;  // filled by the sprite surface pass
	vec3_t origin;
	float scale;
	mat3_t axis;
	byte shaderRGBA[4];
	byte frame;
	int renderfx;
	float shaderTime;
	int fogNum;  // filled by the sprite surface pass
} renderSprite_t;

typedef struct dlight_s {
	vec3_t origin;
	vec3_t color;
	float radius;
	int type;
	vec3_t transformed;  // origin in the current model space
} renderDlight_t;

typedef struct srfPoly_s {
	int surfaceType;  // SF_POLYCHAIN
	refHandle_t hShader;
	int fogNum;
	int numVerts;
	polyVert_t *verts;  // a run of the frame's vertex list
	int renderfx;
} renderPoly_t;

typedef struct {
	drawSurfEntry_t drawSurfs[MAX_DRAWSURFS];
	drawSurfEntry_t spriteSurfs[MAX_DRAWSURFS];
	renderDlight_t dlights[MAX_DLIGHTS];
	renderEntity_t entities[MAX_REFENTITIES];
	renderSprite_t sprites[MAX_SPRITES];
	renderPoly_t polys[MAX_POLYS];
	polyVert_t polyVerts[MAX_POLYVERTS];
	renderCommandList_t commands;
} frameData_t;

// Entities a frame accepts: the last two slots of the list stay free.
#define MAX_SCENE_ENTITIES (MAX_REFENTITIES - 2)
void R_RenderView(const viewParameters_t *view);

extern frameData_t *backEndData[2];

// --- front-end and back-end state ---
#define FUNCTABLE_SIZE 1024

typedef struct {
	int c_surfaces, c_shaders, c_vertexes, c_indexes, c_totalIndexes;
	int c_characterlights;
	float c_overDraw;
	int c_dlightVertexes, c_dlightIndexes;
	int c_flareAdds, c_flareTests, c_flareRenders;
} backEndCounters_t;

typedef struct {
	int c_sphere_cull_patch_in, c_sphere_cull_patch_clip, c_sphere_cull_patch_out;
	int c_box_cull_patch_in, c_box_cull_patch_clip, c_box_cull_patch_out;
	int c_sphere_cull_md3_in, c_sphere_cull_md3_clip, c_sphere_cull_md3_out;
	int c_box_cull_md3_in, c_box_cull_md3_clip, c_box_cull_md3_out;
	int c_leafs;
	int c_dlightSurfaces, c_dlightSurfacesCulled;
	int c_realDlightMaps, c_realDlightTexels;
} frontEndCounters_t;

// A static light of the map, for the light spheres.
#define MAX_SPHERE_LIGHTS 1532
struct worldNode_s;
typedef struct spherel_s {
	vec3_t origin;
	vec3_t color;
	float intensity;  // negative: a special light
	struct worldNode_s *leaf;
	int needsTrace;
	int spot;
	float spotRadius;
	vec3_t spotDirection;
	int lastSeen;
} spherel_t;

typedef struct {
	int registered;
	int visCount;
	int frameCount;
	int sceneCount;
	int viewCount;
	int smpFrame;
	int frameSceneNum;
	int worldMapLoaded;
	void *world;
	const byte *externalVisData;
	renderImage_t *defaultImage, *scratchImage, *fogImage, *dlightImage, *unusedImage, *whiteImage,
	    *identityLightImage;
	shader_t *defaultShader, *shadowShader, *projectionShadowShader, *flareShader, *sunShader;
	int numLightmaps;
	renderImage_t *lightmaps[256];
	vec3_t sunLight;      // colour times intensity, from a script's zxmap_sun
	vec3_t sunDirection;
	renderEntity_t *currentEntity;
	renderEntity_t worldEntity;
	int currentEntityNum, currentSpriteNum, shiftedEntityNum;
	model_t *currentModel;
	viewParameters_t viewParms;
	float identityLight;
	int identityLightByte;
	int overbrightBits;
	int mapOverBrightBits;
	viewOrientation_t ori;
	int skyPortalView;       // drawing the sky-portal view now
	int skyPortalDrawn;      // this scene drew its sky portal
	struct worldNode_s *currentLeaf;  // the leaf whose surfaces the walk adds
	void *skySurfs[32];      // portal-sky world surfaces of this view
	int numSkySurfs;
	vec3_t skyMins, skyMaxs;  // the leaves that held them
	int numSLights;
	spherel_t sLights[MAX_SPHERE_LIGHTS];
	int portalsDrawn;        // this scene drew a portal or mirror view
	sceneState_t refdef;
	int viewCluster;
	frontEndCounters_t pc;
	int frontEndMsec;
	model_t *models[MAX_MOD_KNOWN];
	int numModels;
	int numImages;
	renderImage_t images[MAX_DRAWIMAGES];
	int numShaders;
	shader_t *shaders[MAX_SHADERS];
	shader_t *sortedShaders[MAX_SHADERS];
	int numSkins;
	skin_t *skins[MAX_SKINS];
	float sinTable[FUNCTABLE_SIZE];
	float squareTable[FUNCTABLE_SIZE];
	float triangleTable[FUNCTABLE_SIZE];
	float sawToothTable[FUNCTABLE_SIZE];
	float inverseSawToothTable[FUNCTABLE_SIZE];
	float fogTable[256];
} trGlobals_t;

typedef struct {
	int smpFrame;
	sceneState_t refdef;
	viewParameters_t viewParms;
	viewOrientation_t ori;
	backEndCounters_t pc;
	int backEndMsec;
	renderEntity_t *currentEntity;
	int projection2D;
	int greyCleared;
	int skyDrawn;
	byte color2D[4];
	float shaderTime;  // seconds, set by re.SetRenderTime
	int streamFirstVertex;  // tess.numVertexes when the stream's draw surface began
	// The light sphere of the current entity (tr_sphere.cpp).
	vec3_t sphereColors[6];  // +X, -X, +Y, -Y, +Z, -Z of the entity's axes
	vec3_t sphereLocalOrigin;
	vec3_t sphereOrigin;
	float sphereRadius;
	struct worldNode_s *sphereLeafs[4];  // null-terminated when fewer
	int numSphereLights;
	struct {
		vec3_t localOrigin;
		int index;
	} sphereDlights[MAX_DLIGHTS];
	int numSphereDlights;
	int sphereHasDlights;
	// The current entity's lighting of a batch's colours; null when none.
	void (*lightingFunc)(byte (*colors)[4]);
} backEndState_t;

extern trGlobals_t tr;
extern backEndState_t backEnd;
extern backEndCounters_t savedBackEndCounters;

// --- the tessellator ---
#define SHADER_MAX_VERTEXES 1000
#define SHADER_MAX_INDEXES 6000

typedef struct {
	alignas(16) float xyz[SHADER_MAX_VERTEXES][4];
	float normal[SHADER_MAX_VERTEXES][4];
	float texCoords[SHADER_MAX_VERTEXES][2][2];  // surface pair, then lightmap pair
	byte vertexColors[SHADER_MAX_VERTEXES][4];
	byte stageColors[SHADER_MAX_VERTEXES][4];
	float stageTexCoords[NUM_TEXTURE_BUNDLES][SHADER_MAX_VERTEXES][2];
	byte constantColor255[SHADER_MAX_VERTEXES][4];  // every byte 255
	float fogDensities[SHADER_MAX_VERTEXES];
	unsigned indexes[SHADER_MAX_INDEXES];
	int numVertexes;
	int numIndexes;
	shader_t *shader;
	int fogNum;  // 0 none, FOG_FARPLANE the view's far-plane fog
	unsigned dlightBits;
	int numPasses;
	void (*currentStageIteratorFunc)(void);
	shaderStage_t **xstages;
	int noFarPlaneFog;
	int vertexColorsValid;
} shaderCommands_t;

#define FOG_FARPLANE 9999

extern shaderCommands_t tess;
extern void (*rb_surfaceTable[SF_NUM_SURFACE_TYPES])(void *);

void RB_BeginSurface(shader_t *shader, int fogNum);
void RB_EndSurface(void);
// Flushes the batch when a surface of that size would not fit in it.
void RB_CheckOverflow(int verts, int indexes);
void RB_DrawTessElements(int numIndexes, const unsigned *indexes);
void RB_BindStageImage(const textureBundle_t *bundle);
void RB_GLFogStageIteratorFunc(void);
// The stage generators the iterators run (tr_shade_calc.cpp).
void ComputeColors(shaderStage_t *stage);
void ComputeTexCoords(shaderStage_t *stage);
void RB_CalcDiffuseColor(byte (*colors)[4]);
float EvalWaveForm(const waveForm_t *wf);
float EvalWaveFormClamped(const waveForm_t *wf);
void RB_DeformTessGeometry(void);
// The per-vertex alpha-fog densities, when the batch's fog and the shader ask for them.
void RB_CheckAlphaFogDensities(void);
void RB_CalcAlphaFogDensities(void);
void RB_CalcFogTexCoords(float (*st)[2]);
void RB_TextureAxisFromPlane(const vec3_t normal, vec3_t sAxis, vec3_t tAxis);
void RB_ProjectDlights(void);
// Quad stamps of the surface code (tr_surface.cpp).
void RB_AddQuadStampExt(const vec3_t origin, const vec3_t left, const vec3_t up, const byte color[4], float s1,
                        float t1, float s2, float t2);
void RB_AddQuadStamp(const vec3_t origin, const vec3_t left, const vec3_t up, const byte color[4]);
float R_NoiseGet4f(float x, float y, float z, float t);
float R_NoiseLatticeValue(int x, int y, int z, int t);

// The immediate-mode stream (tr_stream.cpp).
void RB_StreamBegin(shader_t *shader, int fogNum);
void RB_StreamEnd(void);
void RB_StreamBeginDrawSurf(void);
void RB_StreamEndDrawSurf(void);
void RB_Texcoord2f(float s, float t);
void RB_Texcoord2fv(const float st[2]);
void RB_Color4f(float r, float g, float b, float a);
void RB_Color3f(float r, float g, float b);
void RB_Color3fv(const float rgb[3]);
void RB_Color4bv(const byte rgba[4]);
void RB_Vertex3f(float x, float y, float z);
void RB_Vertex3fv(const float xyz[3]);
void RB_Vertex2f(float x, float y);
void R_DrawDebugNumber(const vec3_t origin, float number, float scale, float r, float g, float b, int decimals);
// Floats that reach integers come from files, cvars and peers: a value past
// the int range saturates and a NaN is 0, never an undefined conversion.
int R_SaturateToInt(double value);
// A float as a colour byte: through the saturated int32, the low byte kept.
byte R_FloatToColorByte(float value);
// Origins and other vectors from outside: all three components finite.
bool R_FiniteVec3(const vec3_t v);
// A model scaled past this would outgrow any map: its bounds, radius and
// level of detail stop meaning anything, so such a scale is refused.
#define R_MAX_ENTITY_SCALE 1024.0f
bool R_SaneEntityScale(float scale);

// --- start-up (tr_init.cpp) ---
extern cvar_t *r_measureOverdraw;
extern cvar_t *r_speeds;
extern cvar_t *r_skipBackEnd;
extern cvar_t *r_showSmp;
extern cvar_t *r_smp;
extern cvar_t *r_clear;
extern cvar_t *r_showImages;
extern cvar_t *r_nobind;
extern cvar_t *r_gamma;
extern cvar_t *r_intensity;
extern cvar_t *r_overBrightBits;
extern cvar_t *r_fastsky;
extern cvar_t *r_primitives;
extern cvar_t *r_texturebits;
extern cvar_t *r_vertexLight;
extern cvar_t *r_znear;
extern cvar_t *r_displayRefresh;
extern cvar_t *r_colorMipLevels;
extern cvar_t *r_shadows;
extern cvar_t *r_fps;

void R_Register(void);
void R_ClampCvar(cvar_t *cvar, float min, float max, int integral);
void GL_CheckErrors(void);
void GL_SetDefaultState(void);
void R_GfxInfo_f(void);
void R_PrintModes_f(void);
void AppendString(char *dst, unsigned size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void R_Init(void);
void RE_Shutdown(int destroyWindow);
extern char gfxInfoText[4096];

// --- the command queue (tr_cmds.cpp) ---
void *R_GetCommandBuffer(int bytes);
void R_AddDrawSurfCmd(drawSurfEntry_t *list, int count);
void R_AddSpriteSurfCmd(drawSurfEntry_t *list, int count);
void R_IssueRenderCommands(int runPerformanceCounters);
void R_SyncRenderThread(void);
void R_InitCommandBuffers(void);
void R_ShutdownCommandBuffers(void);
void R_PerformanceCounters(void);
void RE_BeginFrame(int stereoFrame);
void RE_EndFrame(int *frontEndMsec, int *backEndMsec);
void RE_SavePerformanceCounters(void);
void RB_ExecuteRenderCommands(const void *data);

// --- the back end (tr_backend.cpp) ---
void GL_Bind(renderImage_t *image);
void GL_SelectTexture(int unit);
void GL_BindMultitexture(renderImage_t *image0, int env0, renderImage_t *image1, int env1);
void GL_Cull(int cullType);
void GL_TexEnv(int env);
void GL_State(unsigned stateBits);
// The interpolating combine environment of GLSTATE_TEXENV_INTERPOLATE.
void GL_SetInterpolateCombine(void);
void RB_SetGL2D(void);
void RB_ShowImages(int quiet);
void RB_BeginDrawingView(void);
void RB_RenderDrawSurfList(drawSurfEntry_t *drawSurfs, int numDrawSurfs);
void RB_RenderSpriteSurfList(drawSurfEntry_t *drawSurfs, int numDrawSurfs);

// --- images (tr_image.cpp) ---
extern int r_sequencenumber;
extern int r_registration_active;
void R_InitImages(void);
void R_DeleteTextures(void);
void R_FreeUnusedImages(void);
void GL_TextureMode(const char *name);
void R_ImageList_f(void);
int R_SumOfUsedImages(void);
void R_SetColorMappings(void);
void R_GammaCorrect(byte *buffer, int length);
void R_InitFogTable(void);
float R_FogFactor(float s, float t);
// An image already loaded under the name, or loaded from its file; null
// when no file loads.
renderImage_t *R_FindImageFile(const char *name, int mipmap, int allowPicmip, int force32bit, int glWrapClampMode);
// Frees the image and loads its file again; null when it no longer loads.
renderImage_t *R_RefreshImageFile(renderImage_t *image, int mipmap, int allowPicmip, int force32bit,
                                  int glWrapClampMode);
renderImage_t *R_CreateImage(const char *name, const byte *pic, int width, int height, int mipmap,
                             int allowPicmip, int force32bit, int hasAlpha, int glWrapClampMode);
// The size a picture stands for in the world: its file's size rounded to
// powers of two as the upload rounds it, before any texture-quality
// shrinking (picmip, the card's limit), which must not make things smaller.
void R_ImagePictureSize(const renderImage_t *image, int *width, int *height);

// --- shaders, skins, models ---
void R_StartupShaders(void);
// Empties the table and makes the built-in, static and fixed shaders again.
void R_SetupShaders(void);
void R_ShutdownShaders(void);
// Never null: the default shader stands for a name that fails to build.
shader_t *R_FindShader(const char *name, int lightmapIndex, int mipmap, int allowPicmip, int repeat);
shader_t *R_CompleteShader(void);
void RB_StageIteratorGeneric(void);
void RB_StageIteratorSky(void);
void RB_StageIteratorVertexLitTextureUnfogged(void);
void RB_StageIteratorLightmappedMultitextureUnfogged(void);
void R_ShaderList_f(void);
shader_t *R_GetShaderByHandle(refHandle_t handle);
void R_InitSkins(void);
void R_SkinList_f(void);
// The default skin for 0 and for any handle not given out.
renderSkin_t *R_GetSkinByHandle(refHandle_t handle);
void R_ModelInit(void);
void R_FreeModels(void);
void R_Modellist_f(void);
model_t *R_GetModelByHandle(refHandle_t handle);

// --- scenes and views (tr_scene.cpp, tr_main.cpp) ---
void R_ToggleSmpFrame(void);
void R_NoiseInit(void);
void R_Sky_Init(void);
// Precomputes the cloud layer's texture coordinates for a height.
void R_InitSkyTexCoords(float cloudHeight);

// --- screenshots (tr_screenshot.cpp) ---
void R_ScreenShot_f(void);
void R_ScreenshotFilename(int number, char *fileName);
void R_TakeScreenshot(int x, int y, int width, int height, const char *fileName);
void R_ResampledScreenShot(const char *fileName, int width, int height);
void R_LevelShot(void);
// The loaded world's name without folder and extension, or null.
const char *R_WorldBaseName(void);

// The export slots, by the file that holds them.
void RE_BeginRegistration(glconfig_t *config);
void RE_EndRegistration(void);
refHandle_t RE_RegisterModel(const char *name);
void RE_LerpTag(orientation_t *tag, refHandle_t model, int startFrame, int endFrame, float frac,
                const char *tagName);
void RE_ModelBounds(refHandle_t model, vec3_t mins, vec3_t maxs);
float RE_ModelRadius(refHandle_t model);
tikiHandle_t RE_TIKI_GetHandle(refHandle_t model);
void RE_TIKI_FlushAll(void);
refHandle_t RE_RegisterSkin(const char *name);
refHandle_t RE_RegisterShader(const char *name);
refHandle_t RE_RegisterShaderNoMip(const char *name);
refHandle_t RE_RefreshShaderNoMip(const char *name);
int RE_GetShaderWidth(refHandle_t shader);
int RE_GetShaderHeight(refHandle_t shader);
void RE_SetWorldVisData(const byte *vis);
void RE_LoadWorldMap(const char *name);
int R_MarkFragments(int numPoints, const vec3_t *points, const vec3_t projection, int maxPoints,
                    vec3_t *pointBuffer, int maxFragments, markFragment_t *fragmentBuffer);
void RE_ClearScene(void);
void RE_AddRefEntityToScene(const refEntity_t *ent);
void RE_AddRefSpriteToScene(const refEntity_t *ent);
void RE_AddPolyToScene(refHandle_t shader, int numVerts, const struct polyVert_s *verts, int renderfx);
void RE_AddLightToScene(const vec3_t origin, float intensity, float r, float g, float b, int type);
void RE_RenderScene(const struct refSceneDef_s *scene);
void *RE_GetRenderEntity(int entityNumber);
void RE_SetColor(const float *rgba);
void RE_Set2DWindow(int x, int y, int w, int h, float left, float right, float bottom, float top, float znear,
                    float zfar);
void RE_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, refHandle_t shader);
void RE_TilePic(float x, float y, float w, float h, refHandle_t shader);
void RE_TilePicOffset(float x, float y, float w, float h, refHandle_t shader, int offsetX, int offsetY);
void RE_StretchRaw(int x, int y, int w, int h, int cols, int rows, const byte *data);
void RE_DrawBox(float x, float y, float w, float h);
void RE_AddBox(float x, float y, float w, float h);
void RE_Scissor(int x, int y, int w, int h);
void RE_DrawLineLoop(const float (*points)[2], int count, int stippleFactor, unsigned short stipplePattern);
void RE_DrawString(struct fontheader_s *font, const char *text, float x, float y, int maxLen);
float RE_GetFontHeight(const struct fontheader_s *font);
float RE_GetFontStringWidth(const struct fontheader_s *font, const char *text);
struct fontheader_s *RE_LoadFont(const char *name);
void R_DebugLine(const vec3_t start, const vec3_t end, float r, float g, float b, float alpha);
void RE_SwipeBegin(float thistime, float life, refHandle_t shader);
void RE_SwipePoint(const vec3_t point1, const vec3_t point2, float time);
void RE_SwipeEnd(void);
float RE_NoiseGet4f(float x, float y, float z, float t);
