// The renderer's global records, its cvars and the video mode table.
#include "renderer/tr_local.h"

refimport_t ri;
glconfig_t glConfig;
glstate_t glState;

cvar_t *r_glDriver;
cvar_t *r_mode;
cvar_t *r_fullscreen;
cvar_t *r_customwidth;
cvar_t *r_customheight;
cvar_t *r_customaspect;
cvar_t *r_colorbits;
cvar_t *r_depthbits;
cvar_t *r_stencilbits;
cvar_t *r_allowExtensions;
cvar_t *r_ext_compress_textures;
cvar_t *r_ext_texture_env_add;
cvar_t *r_ext_multitexture;
cvar_t *r_ext_compiled_vertex_array;
cvar_t *r_drawBuffer;
cvar_t *r_logFile;
cvar_t *r_textureMode;
cvar_t *r_picmip;
cvar_t *r_finish;
cvar_t *r_ignoreGLErrors;

const videoMode_t r_vidModes[NUM_VID_MODES] = {
    {"Mode  0: 320x240", 320, 240, 1},
    {"Mode  1: 400x300", 400, 300, 1},
    {"Mode  2: 512x384", 512, 384, 1},
    {"Mode  3: 640x480", 640, 480, 1},
    {"Mode  4: 800x600", 800, 600, 1},
    {"Mode  5: 960x720", 960, 720, 1},
    {"Mode  6: 1024x768", 1024, 768, 1},
    {"Mode  7: 1152x864", 1152, 864, 1},
    {"Mode  8: 1280x1024", 1280, 1024, 1},
    {"Mode  9: 1600x1200", 1600, 1200, 1},
    {"Mode 10: 2048x1536", 2048, 1536, 1},
    {"Mode 11: 856x480 (wide)", 856, 480, 1},
};

qboolean R_GetModeInfo(int *width, int *height, float *windowAspect, int mode)
{
	if (mode < -1 || mode >= NUM_VID_MODES) {
		return qfalse;
	}
	if (mode == -1) {
		*width = r_customwidth->integer;
		*height = r_customheight->integer;
		*windowAspect = r_customaspect->value;
		return qtrue;
	}
	const videoMode_t &vm = r_vidModes[mode];
	*width = vm.width;
	*height = vm.height;
	*windowAspect = (float)vm.width / (vm.height * vm.pixelAspect);
	return qtrue;
}

void R_Register(void)
{
	const int archiveLatch = CVAR_ARCHIVE | CVAR_LATCH;
	r_glDriver = ri.Cvar_Get("r_glDriver", "libGL.so", archiveLatch);
	r_allowExtensions = ri.Cvar_Get("r_allowExtensions", "1", archiveLatch);
	r_ext_compress_textures = ri.Cvar_Get("r_ext_compress_textures", "0", archiveLatch);
	r_ext_multitexture = ri.Cvar_Get("r_ext_multitexture", "1", archiveLatch);
	r_ext_compiled_vertex_array = ri.Cvar_Get("r_ext_compiled_vertex_array", "1", archiveLatch);
	r_ext_texture_env_add = ri.Cvar_Get("r_ext_texture_env_add", "1", archiveLatch);
	r_picmip = ri.Cvar_Get("r_picmip", "0", archiveLatch);
	r_colorbits = ri.Cvar_Get("r_colorbits", "16", archiveLatch);
	r_stencilbits = ri.Cvar_Get("r_stencilbits", "0", archiveLatch);
	r_depthbits = ri.Cvar_Get("r_depthbits", "0", archiveLatch);
	r_mode = ri.Cvar_Get("r_mode", "3", archiveLatch);
	r_fullscreen = ri.Cvar_Get("r_fullscreen", "1", archiveLatch);
	r_customwidth = ri.Cvar_Get("r_customwidth", "1600", archiveLatch);
	r_customheight = ri.Cvar_Get("r_customheight", "1024", archiveLatch);
	r_customaspect = ri.Cvar_Get("r_customaspect", "1", archiveLatch);

	r_ignoreGLErrors = ri.Cvar_Get("r_ignoreGLErrors", "1", CVAR_ARCHIVE);
	r_finish = ri.Cvar_Get("r_finish", "0", CVAR_ARCHIVE);
	r_textureMode = ri.Cvar_Get("r_textureMode", "GL_LINEAR_MIPMAP_NEAREST", CVAR_ARCHIVE);

	r_logFile = ri.Cvar_Get("r_logFile", "0", CVAR_CHEAT);
	r_drawBuffer = ri.Cvar_Get("r_drawBuffer", "GL_BACK", 0);
}
