// The renderer's own state and services shared between its files.
#pragma once

#include "common/cvar.h"
#include "renderer/qgl.h"
#include "renderer/tr_public.h"
#include "renderer/tr_types.h"

// The engine's services, as the client handed them over.
extern refimport_t ri;
extern glconfig_t glConfig;

typedef struct {
	const char *description;
	int width, height;
	float pixelAspect;
} videoMode_t;

#define NUM_VID_MODES 12
extern const videoMode_t r_vidModes[NUM_VID_MODES];

// Size and aspect of a mode (-1 takes r_customwidth, r_customheight and
// r_customaspect); false, with the outputs untouched, outside the table.
qboolean R_GetModeInfo(int *width, int *height, float *windowAspect, int mode);


extern cvar_t *r_glDriver;
extern cvar_t *r_mode;
extern cvar_t *r_fullscreen;
extern cvar_t *r_customwidth;
extern cvar_t *r_customheight;
extern cvar_t *r_customaspect;
extern cvar_t *r_colorbits;
extern cvar_t *r_depthbits;
extern cvar_t *r_stencilbits;
extern cvar_t *r_allowExtensions;
extern cvar_t *r_ext_compress_textures;
extern cvar_t *r_ext_texture_env_add;
extern cvar_t *r_ext_multitexture;
extern cvar_t *r_ext_compiled_vertex_array;
extern cvar_t *r_drawBuffer;
extern cvar_t *r_logFile;
extern cvar_t *r_textureMode;
extern cvar_t *r_picmip;
extern cvar_t *r_finish;
extern cvar_t *r_ignoreGLErrors;

#include "renderer/tr_state.h"
#include "renderer/tr_view.h"

// The window and its GL context.
void GLimp_Init(void);
void GLimp_Shutdown(void);
void GLimp_EndFrame(void);
void GLimp_SetGamma(const unsigned char red[256], const unsigned char green[256], const unsigned char blue[256]);
void GLimp_LogComment(const char *comment);
// No render thread is ever started.
qboolean GLimp_SpawnRenderThread(void (*function)(void));
void *GLimp_RendererSleep(void);
void GLimp_FrontEndSleep(void);
void GLimp_WakeRenderer(void *data);
void GLimp_RenderThreadWrapper(void);
