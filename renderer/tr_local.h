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

// Bounds the mode table below: valid indexes run from 0 to 11, and -1 is the custom size, which
// has no row. The array's definition must keep the same length.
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
// The cvars read while drawing, registered once at start-up (tr_init.cpp).
extern cvar_t *r_ambientScale;
extern cvar_t *r_debuglight;
extern cvar_t *r_debuglines_depthmask;
extern cvar_t *r_debugSort;
extern cvar_t *r_debugSurface;
extern cvar_t *r_detailtextures;
extern cvar_t *r_directedScale;
extern cvar_t *r_drawentities;
extern cvar_t *r_drawsprites;
extern cvar_t *r_drawSun;
extern cvar_t *r_drawworld;
extern cvar_t *r_dynamiclight;
extern cvar_t *r_facePlaneCull;
// Any non-zero value replaces the far plane distance the view came with; zero leaves that distance
// in force. A sky portal view ignores both.
extern cvar_t *r_farplane;
// Text holding three numbers, red, green and blue, separated by blanks. A component that cannot be
// read stays 0, so "1" gives pure red. It is read while r_farplane is non-zero.
extern cvar_t *r_farplane_color;
// Non-zero keeps the far plane out of the culling tests. It has a say only while r_farplane
// overrides the view's own distance.
extern cvar_t *r_farplane_nocull;
// Non-zero switches off the far plane's fog but not its culling, which is decided separately.
extern cvar_t *r_farplane_nofog;
extern cvar_t *r_flareFade;
extern cvar_t *r_flares;
extern cvar_t *r_flareSize;
extern cvar_t *r_fullbright;
extern cvar_t *r_ignoreFastPath;
extern cvar_t *r_lerpmodels;
extern cvar_t *r_light_emphasize;
extern cvar_t *r_light_emphasizePercent;
extern cvar_t *r_light_lines;
extern cvar_t *r_light_nolight;
extern cvar_t *r_light_sun_line;
extern cvar_t *r_lightcoronasize;
extern cvar_t *r_lightmap;
extern cvar_t *r_lockpvs;
extern cvar_t *r_lodbias;
extern cvar_t *r_lodCurveError;
extern cvar_t *r_lodscale;
extern cvar_t *r_mapOverBrightBits;
// Non-zero makes the frustum tests answer CULL_CLIPPED without looking at a plane, so they reject
// nothing.
extern cvar_t *r_nocull;
extern cvar_t *r_nocurves;
extern cvar_t *r_noportals;
extern cvar_t *r_norefresh;
extern cvar_t *r_novis;
extern cvar_t *r_offsetfactor;
extern cvar_t *r_offsetunits;
extern cvar_t *r_place_sunflare;
extern cvar_t *r_portalOnly;
extern cvar_t *r_printShaders;
extern cvar_t *r_railCoreWidth;
extern cvar_t *r_railSegmentLength;
extern cvar_t *r_railWidth;
extern cvar_t *r_showcluster;
extern cvar_t *r_showlod;
extern cvar_t *r_shownormals;
extern cvar_t *r_showskel;
extern cvar_t *r_showsky;
extern cvar_t *r_showtris;
extern cvar_t *r_singleShader;
extern cvar_t *r_skyportal;
extern cvar_t *r_skyportal_origin;
// Non-zero makes the debug lines honour their own width and stipple; otherwise those fields are
// ignored.
extern cvar_t *r_stipplelines;
extern cvar_t *r_subdivisions;
extern cvar_t *r_sunflare;
extern cvar_t *r_sunflare_inportalsky;
extern cvar_t *r_useglfog;

#include "renderer/tr_state.h"
#include "renderer/tr_view.h"

// The window and its GL context.
void GLimp_Init(void);
void GLimp_Shutdown(void);
void GLimp_EndFrame(void);
// One table per colour channel, indexed by a byte value. The sizes in the brackets are not
// enforced by the language, so the caller must really pass 256 entries.
void GLimp_SetGamma(const unsigned char red[256], const unsigned char green[256], const unsigned char blue[256]);
void GLimp_LogComment(const char *comment);
// No render thread is ever started.
qboolean GLimp_SpawnRenderThread(void (*function)(void));
void *GLimp_RendererSleep(void);
void GLimp_FrontEndSleep(void);
void GLimp_WakeRenderer(void *data);
void GLimp_RenderThreadWrapper(void);
