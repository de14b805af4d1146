// The renderer's boundary as the client sees it: the import table the client
// fills with the engine's services, and the GL configuration it gets back.
#pragma once

#include "common/cvar.h"
#include "common/q_shared.h"
#include "world/cm_public.h"
#include "world/tiki_public.h"

#define REF_API_VERSION 8

typedef enum {
	PRINT_ALL,          // always shown
	PRINT_DEVELOPER,    // only with developer set
	PRINT_DEVELOPER_2,  // only with developer 2
	PRINT_WARNING       // only with developer set
} printLevel_t;

typedef enum {
	HWTYPE_GENERIC,
	HWTYPE_VOODOO,
	HWTYPE_RIVA128,
	HWTYPE_RAGEPRO,
	HWTYPE_PERMEDIA2
} hardwareType_t;

// Copied out whole to the client and from there to the client-game module.
typedef struct {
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
	void (*Error)(int errorLevel, const char *fmt, ...) __attribute__((noreturn, format(printf, 2, 3)));
	int (*Milliseconds)(void);
	void (*StaticClear)(void);
	void *(*StaticMalloc)(int size);
	void *(*Hunk_AllocateTempMemory)(int size);
	void (*Hunk_FreeTempMemory)(void *block);
	void *(*Malloc)(int size);
	void (*Free)(void *block);
	cvar_t *(*Cvar_Get)(const char *name, const char *value, int flags);
	cvar_t *(*Cvar_Set)(const char *name, const char *value);
	void (*Cmd_AddCommand)(const char *name, void (*function)(void));
	void (*Cmd_RemoveCommand)(const char *name);
	int (*Cmd_Argc)(void);
	const char *(*Cmd_Argv)(int n);
	void (*Cbuf_ExecuteText)(int execWhen, const char *text);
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
	struct debugline_s **DebugLines;
	int *numDebugLines;
} refimport_t;
