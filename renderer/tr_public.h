// The renderer's boundary as the client sees it: the import table the client
// fills with the engine's services, and the GL configuration it gets back.
#pragma once

#include "common/cvar.h"
#include "common/q_shared.h"
#include "world/cm_public.h"
#include "world/tiki_public.h"
#include "renderer/tr_types.h"

// GetRefAPI returns null for another number. Both tables are called by slot position, so moving a
// slot or changing its signature needs a new number here, or a client built against the old layout
// would be accepted and call the wrong function.
#define REF_API_VERSION 8

typedef enum {
	PRINT_ALL,          // always shown
	PRINT_DEVELOPER,    // only with developer set
	PRINT_DEVELOPER_2,  // only with developer 2
	PRINT_WARNING       // only with developer set
} printLevel_t;

// glconfig_t stores this as a plain int. HWTYPE_GENERIC is 0, so a zeroed configuration reads as
// generic hardware; tr_scene.cpp drops dynamic lights for HWTYPE_RIVA128 and HWTYPE_PERMEDIA2.
typedef enum {
	HWTYPE_GENERIC,
	HWTYPE_VOODOO,
	HWTYPE_RIVA128,
	HWTYPE_RAGEPRO,
	HWTYPE_PERMEDIA2
} hardwareType_t;

// Copied out whole to the client and from there to the client-game module.
typedef struct {
	// The strings are arrays rather than pointers, so a plain struct copy carries the text with
	// it. The terminator has to fit too, which leaves 1023 characters here and 2047 for
	// extensions.
	char renderer[1024];
	char vendor[1024];
	char version[1024];
	char extensions[2048];
	int maxTextureSize;
	int maxActiveTextures;
	int colorBits;
	int depthBits;
	int stencilBits;
	int driverType;
	int hardwareType;
	int hardwareGamma;
	int textureCompression;
	int textureEnvAdd;
	int vidWidth;   // 0 while no window is open
	int vidHeight;
	float windowAspect;
	int displayRefresh;
	int fullscreen;
	int stereoEnabled;
	int smpActive;
} glconfig_t;

struct debugline_s;

// The engine's services as the renderer reaches them, in slot order.
typedef struct {
	void (*Printf)(int printLevel, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
	// Marked noreturn, so callers need no return after it; an implementation that came back would
	// be undefined behaviour.
	void (*Error)(int errorLevel, const char *fmt, ...) __attribute__((noreturn, format(printf, 2, 3)));
	int (*Milliseconds)(void);
	void (*StaticClear)(void);
	// Of the allocators here, this one has no slot to release a single block. Blocks from
	// Hunk_AllocateTempMemory and Malloc have theirs, Hunk_FreeTempMemory and Free. The model
	// loaders keep their file copies in static memory.
	void *(*StaticMalloc)(int size);
	void *(*Hunk_AllocateTempMemory)(int size);
	void (*Hunk_FreeTempMemory)(void *block);
	void *(*Malloc)(int size);
	void (*Free)(void *block);
	cvar_t *(*Cvar_Get)(const char *name, const char *value, int flags);
	cvar_t *(*Cvar_Set)(const char *name, const char *value);
	// The handler takes no arguments and can read the command line through Cmd_Argc and Cmd_Argv.
	void (*Cmd_AddCommand)(const char *name, void (*function)(void));
	void (*Cmd_RemoveCommand)(const char *name);
	int (*Cmd_Argc)(void);
	const char *(*Cmd_Argv)(int n);
	void (*Cbuf_ExecuteText)(int execWhen, const char *text);
	// Drawing runs through a callback: the renderer passes drawPoly, which receives a colour and
	// the points as a flat float array.
	void (*CM_DrawDebugSurface)(void (*drawPoly)(int color, int numPoints, const float *points));
	int (*FS_FOpenFileRead)(const char *name, fileHandle_t *file, qboolean uniqueFILE, qboolean quiet);
	int (*FS_Read)(void *buffer, int length, fileHandle_t file);
	void (*FS_FCloseFile)(fileHandle_t file);
	int (*FS_Seek)(fileHandle_t file, long offset, int origin);
	int (*FS_FileIsInPAK)(const char *name);
	int (*FS_ReadFile)(const char *name, void **buffer);
	void (*FS_FreeFile)(void *buffer);
	char **(*FS_ListFiles)(const char *directory, const char *extension, int *count);
	void (*FS_FreeFileList)(char **list);
	void (*FS_WriteFile)(const char *name, const void *buffer, int size);
	void *(*TIKI_GetAnim)(tikiAnimHandle_t handle);
	dtiki_s *(*TIKI_GetTiki)(tikiHandle_t handle);
	void (*TIKI_FreeTiki)(tikiHandle_t handle);
	tikiHandle_t (*TIKI_RegisterTiki)(const char *name);
	void (*TIKI_CalculateBounds)(tikiHandle_t handle, float scale, vec3_t mins, vec3_t maxs);
	float (*TIKI_GlobalRadius)(tikiHandle_t handle);
	void (*CM_BoxTrace)(trace_t *results, const vec3_t start, const vec3_t end, const vec3_t mins,
	                    const vec3_t maxs, clipHandle_t model, int brushMask, int capsule);
	char *(*CM_EntityString)(void);
	void (*SetPerformanceCounters)(int a, int b, int c, int d, int e, int f);
	// These two are data, not functions. Both are addresses of variables, so the renderer reads
	// the current array and count without a call, even after the array has moved.
	struct debugline_s **DebugLines;
	int *numDebugLines;
} refimport_t;

typedef enum {
	STEREO_CENTER,  // mono: the only value without stereo buffers
	STEREO_LEFT,
	STEREO_RIGHT
} stereoFrame_t;
#define STEREO_MONO STEREO_CENTER

struct refSceneDef_s;
struct polyVert_s;
struct fontheader_s;

// The renderer's services, in slot order; all null until GetRefAPI fills them.
typedef struct {
	void (*Shutdown)(int destroyWindow);
	void (*BeginRegistration)(glconfig_t *config);
	refHandle_t (*RegisterModel)(const char *name);
	refHandle_t (*RegisterSkin)(const char *name);
	refHandle_t (*RegisterShader)(const char *name);
	refHandle_t (*RegisterShaderNoMip)(const char *name);
	refHandle_t (*RefreshShaderNoMip)(const char *name);
	void (*EndRegistration)(void);
	void (*SetWorldVisData)(const byte *vis);
	void (*LoadWorldMap)(const char *name);
	// Scene order: ClearScene starts an empty run, the Add calls append to it, and RenderScene
	// draws it and starts the next.
	void (*ClearScene)(void);
	void (*AddRefEntityToScene)(const struct refEntity_s *ent);
	void (*AddRefSpriteToScene)(const struct refEntity_s *ent);
	// The vertices are copied into the frame record, so the caller may reuse its array on return.
	void (*AddPolyToScene)(refHandle_t shader, int numVerts, const struct polyVert_s *verts, int renderfx);
	void (*AddLightToScene)(const vec3_t origin, float intensity, float r, float g, float b, int type);
	void (*RenderScene)(const struct refSceneDef_s *scene);
	// Returns a renderEntity_t from the frame's list, or null when no accepted entity has that
	// number. The slot is reused in later frames, so the pointer must not be kept.
	void *(*GetRenderEntity)(int entityNumber);
	void (*SavePerformanceCounters)(void);
	void (*SetColor)(const float rgba[4]);
	// The values from left to zfar follow the argument order of glOrtho.
	void (*Set2DWindow)(int x, int y, int w, int h, float left, float right, float bottom, float top, float znear,
	                    float zfar);
	void (*StretchPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                   refHandle_t shader);
	void (*TilePic)(float x, float y, float w, float h, refHandle_t shader);
	void (*TilePicOffset)(float x, float y, float w, float h, refHandle_t shader, int offsetX, int offsetY);
	void (*StretchRaw)(int x, int y, int w, int h, int cols, int rows, const byte *data);
	void (*DebugLine)(const vec3_t start, const vec3_t end, float r, float g, float b, float alpha);
	void (*DrawBox)(float x, float y, float w, float h);
	void (*AddBox)(float x, float y, float w, float h);
	void (*BeginFrame)(int stereoFrame);
	void (*Scissor)(int x, int y, int w, int h);
	void (*DrawLineLoop)(const float (*points)[2], int count, int stippleFactor, unsigned short stipplePattern);
	void (*EndFrame)(int *frontEndMsec, int *backEndMsec);
	int (*MarkFragments)(int numPoints, const vec3_t *points, const vec3_t projection, int maxPoints,
	                     vec3_t *pointBuffer, int maxFragments, markFragment_t *fragmentBuffer);
	void (*LerpTag)(orientation_t *tag, refHandle_t model, int startFrame, int endFrame, float frac,
	                const char *tagName);
	void (*ModelBounds)(refHandle_t model, vec3_t mins, vec3_t maxs);
	float (*ModelRadius)(refHandle_t model);
	tikiHandle_t (*TIKI_GetHandle)(refHandle_t model);
	void (*TIKI_FlushAll)(void);
	void (*DrawString)(struct fontheader_s *font, const char *text, float x, float y, int maxLen);
	float (*GetFontHeight)(const struct fontheader_s *font);
	float (*GetFontStringWidth)(const struct fontheader_s *font, const char *text);
	struct fontheader_s *(*LoadFont)(const char *name);
	void (*SwipeBegin)(float thistime, float life, refHandle_t shader);
	void (*SwipePoint)(const vec3_t point1, const vec3_t point2, float time);
	void (*SwipeEnd)(void);
	void (*SetRenderTime)(int msec);
	// The lattice repeats after 256 units along each axis: 257.25 falls in the same cell as 1.25
	// and gives the same value.
	float (*NoiseGet4f)(float x, float y, float z, float t);
	int (*SetMode)(int mode, glconfig_t *config);
	int (*SetFullscreen)(int fullscreen, glconfig_t *config);
	int (*GetShaderWidth)(refHandle_t shader);
	int (*GetShaderHeight)(refHandle_t shader);
	const char *(*GetGraphicsInfo)(void);
} refexport_t;
// Adding or removing a slot stops the build here; with 8-byte pointers the table is 408 bytes.
// Swapped slots or a changed signature keep the size, so REF_API_VERSION has to cover those.
static_assert(sizeof(refexport_t) == 51 * sizeof(void *), "the export table has 51 slots");

// The renderer's single entry point: null when the version is not REF_API_VERSION.
const refexport_t *GetRefAPI(int apiVersion, const refimport_t *rimp);
