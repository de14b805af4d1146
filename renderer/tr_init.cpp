// The renderer's start and shutdown: its global records, cvars and
// commands, the video mode table, the default GL state, the "gfxinfo"
// report and the export table.
#include <cmath>
#include <cstdarg>
#include <initializer_list>

#include "renderer/tr_ghost.h"
#include "renderer/tr_local.h"
#include "renderer/tr_world.h"
#include "unix/unix_shared.h"

// The engine's services, copied in by GetRefAPI before anything else runs. No renderer code may
// call through it earlier.
refimport_t ri;
// Not cleared by R_Init, unlike tr, backEnd and tess: R_InitGL reads vidWidth from it to tell
// whether a window is already open.
glconfig_t glConfig;
glStateCache_t glState;
// Zeroed at the start of each R_Init, so whatever it points to must have been released by
// RE_Shutdown before a restart.
trGlobals_t tr;
backEndState_t backEnd;
shaderCommands_t tess;
// Holds the last report BuildGfxInfo wrote. RE_GetGraphicsInfo hands out this very buffer, so its
// text changes under a caller when the report is built again.
char gfxInfoText[4096];

// These handles are null until R_Register fills them. Code that runs earlier in R_Init, such as
// the wave tables, must not read them.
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
cvar_t *r_measureOverdraw;
cvar_t *r_speeds;
cvar_t *r_skipBackEnd;
cvar_t *r_showSmp;
cvar_t *r_smp;
cvar_t *r_clear;
cvar_t *r_showImages;
cvar_t *r_nobind;
cvar_t *r_gamma;
cvar_t *r_intensity;
cvar_t *r_overBrightBits;
cvar_t *r_fastsky;
cvar_t *r_primitives;
cvar_t *r_texturebits;
cvar_t *r_vertexLight;
cvar_t *r_znear;
cvar_t *r_displayRefresh;
cvar_t *r_colorMipLevels;
// Its console name is "cg_shadows", not the name of the handle.
cvar_t *r_shadows;
// Registered under the plain name "fps".
cvar_t *r_fps;
// Read while drawing: registered once with the rest, never looked up by name.
cvar_t *r_ambientScale;
cvar_t *r_debuglight;
cvar_t *r_debuglines_depthmask;
cvar_t *r_debugSort;
cvar_t *r_debugSurface;
cvar_t *r_detailtextures;
cvar_t *r_directedScale;
cvar_t *r_drawentities;
cvar_t *r_drawsprites;
cvar_t *r_drawSun;
cvar_t *r_drawworld;
cvar_t *r_dynamiclight;
cvar_t *r_facePlaneCull;
cvar_t *r_farplane;
cvar_t *r_farplane_color;
cvar_t *r_farplane_nocull;
cvar_t *r_farplane_nofog;
cvar_t *r_flareFade;
cvar_t *r_flares;
cvar_t *r_flareSize;
cvar_t *r_fullbright;
cvar_t *r_ignoreFastPath;
cvar_t *r_lerpmodels;
cvar_t *r_light_emphasize;
cvar_t *r_light_emphasizePercent;
cvar_t *r_light_lines;
cvar_t *r_light_nolight;
cvar_t *r_light_sun_line;
cvar_t *r_lightcoronasize;
cvar_t *r_lightmap;
cvar_t *r_lockpvs;
cvar_t *r_lodbias;
cvar_t *r_lodCurveError;
cvar_t *r_lodscale;
cvar_t *r_mapOverBrightBits;
cvar_t *r_nocull;
cvar_t *r_nocurves;
cvar_t *r_noportals;
cvar_t *r_norefresh;
cvar_t *r_novis;
cvar_t *r_offsetfactor;
cvar_t *r_offsetunits;
cvar_t *r_place_sunflare;
cvar_t *r_portalOnly;
cvar_t *r_printShaders;
cvar_t *r_railCoreWidth;
cvar_t *r_railSegmentLength;
cvar_t *r_railWidth;
cvar_t *r_showcluster;
cvar_t *r_showlod;
cvar_t *r_shownormals;
cvar_t *r_showskel;
cvar_t *r_showsky;
cvar_t *r_showtris;
cvar_t *r_singleShader;
cvar_t *r_skyportal;
cvar_t *r_skyportal_origin;
cvar_t *r_stipplelines;
cvar_t *r_subdivisions;
cvar_t *r_sunflare;
cvar_t *r_sunflare_inportalsky;
cvar_t *r_useglfog;
cvar_t *g_numdebuglines;

// The index is the mode number, which the description repeats, so rows cannot be reordered or
// inserted without renumbering. The last member is the shape of one pixel and divides the aspect
// in R_GetModeInfo.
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

// The three results are written only when qtrue is returned; after qfalse the caller's variables
// hold what they held before. Mode -1 reads cvars, so R_Register must have run.
qboolean R_GetModeInfo(int *width, int *height, float *windowAspect, int mode)
{
	if (mode < -1 || mode >= NUM_VID_MODES) {
		return qfalse;
	}
	// For a custom mode the aspect cvar is taken as the aspect of the whole window and is not
	// worked out from width and height.
	if (mode == -1) {
		*width = r_customwidth->integer;
		*height = r_customheight->integer;
		*windowAspect = r_customaspect->value;
		return qtrue;
	}
	// Mode 8 gives 1280 / (1024 * 1) = 1.25. The cast and the float pixelAspect keep the division
	// from being done in integers.
	const videoMode_t &vm = r_vidModes[mode];
	*width = vm.width;
	*height = vm.height;
	*windowAspect = (float)vm.width / (vm.height * vm.pixelAspect);
	return qtrue;
}

// Corrects a cvar by setting it again through the engine, by name, with a warning for each
// correction. The whole-number check comes before the range check. The range is inclusive at both
// ends: r_picmip at 16 stays, while 20 is set to "16.000000".
void R_ClampCvar(cvar_t *cvar, float min, float max, int integral)
{
	if (integral && R_SaturateToInt(cvar->value) != cvar->integer) {
		ri.Printf(PRINT_WARNING, "WARNING: cvar '%s' must be integral (%f)\n", cvar->name, cvar->value);
		ri.Cvar_Set(cvar->name, va("%d", cvar->integer));
	}
	// Written so that a value that is not a number counts as below the minimum.
	if (!(cvar->value >= min)) {
		ri.Printf(PRINT_WARNING, "WARNING: cvar '%s' out of range (%f < %f)\n", cvar->name, cvar->value, min);
		ri.Cvar_Set(cvar->name, va("%f", min));
	} else if (cvar->value > max) {
		ri.Printf(PRINT_WARNING, "WARNING: cvar '%s' out of range (%f > %f)\n", cvar->name, cvar->value, max);
		ri.Cvar_Set(cvar->name, va("%f", max));
	}
}

namespace {

// One row of the registration table. A row with min and max both 0 has no range, and its integral
// member is then not looked at.
struct rendererCvar_t {
	cvar_t **handle;  // null: registered for the configuration only
	const char *name;
	const char *value;
	int flags;
	float min, max;  // checked when min < max
	int integral;
};

// Short names for the flag sets, to keep the rows below on one line. A row with a plain 0 in that
// place has no flags.
constexpr int AL = CVAR_ARCHIVE | CVAR_LATCH;
constexpr int AR = CVAR_ARCHIVE;
constexpr int LA = CVAR_LATCH;
constexpr int LC = CVAR_LATCH | CVAR_CHEAT;
constexpr int CH = CVAR_CHEAT;
constexpr int TM = CVAR_TEMP;

// Every registration, in order; r_skyportal and r_skyportal_origin are
// registered twice, as the configuration has always had them.
const rendererCvar_t rendererCvars[] = {
    {&r_glDriver, "r_glDriver", "libGL.so", AL, 0, 0, 0},
    {&r_allowExtensions, "r_allowExtensions", "1", AL, 0, 0, 0},
    {&r_ext_compress_textures, "r_ext_compress_textures", "0", AL, 0, 0, 0},
    {nullptr, "r_ext_gamma_control", "1", AL, 0, 0, 0},
    {&r_ext_multitexture, "r_ext_multitexture", "1", AL, 0, 0, 0},
    {&r_ext_compiled_vertex_array, "r_ext_compiled_vertex_array", "1", AL, 0, 0, 0},
    {&r_ext_texture_env_add, "r_ext_texture_env_add", "1", AL, 0, 0, 0},
    {nullptr, "r_ext_texture_env_combine", "0", AR, 0, 0, 0},
    {&r_colorMipLevels, "r_colorMipLevels", "0", LA, 0, 0, 0},
    {&r_picmip, "r_picmip", "0", AL, 0, 16, 1},
    {nullptr, "r_roundImagesDown", "1", AL, 0, 0, 0},
    {&r_texturebits, "r_texturebits", "0", AL, 0, 0, 0},
    {&r_colorbits, "r_colorbits", "16", AL, 0, 0, 0},
    {nullptr, "r_stereo", "0", AL, 0, 0, 0},
    {&r_stencilbits, "r_stencilbits", "0", AL, 0, 0, 0},
    {&r_depthbits, "r_depthbits", "0", AL, 0, 0, 0},
    {&r_overBrightBits, "r_overBrightBits", "0", AL, 0, 0, 0},
    {nullptr, "r_ignorehwgamma", "0", AL, 0, 0, 0},
    {&r_mode, "r_mode", "3", AL, 0, 0, 0},
    {&r_fullscreen, "r_fullscreen", "1", AL, 0, 0, 0},
    {&r_customwidth, "r_customwidth", "1600", AL, 0, 0, 0},
    {&r_customheight, "r_customheight", "1024", AL, 0, 0, 0},
    {&r_customaspect, "r_customaspect", "1", AL, 0, 0, 0},
    {nullptr, "r_simpleMipMaps", "1", AL, 0, 0, 0},
    {&r_vertexLight, "r_vertexLight", "0", AL, 0, 0, 0},
    {&r_smp, "r_smp", "0", AL, 0, 0, 0},
    {&r_ignoreFastPath, "r_ignoreFastPath", "0", AL, 0, 0, 0},
    {&r_subdivisions, "r_subdivisions", "4", AL, 0, 0, 0},
    {&r_detailtextures, "r_detailtextures", "1", AR, 0, 0, 0},
    {&r_lodCurveError, "r_lodCurveError", "250", AR, 0, 0, 0},
    {&r_lodbias, "r_lodbias", "0", AR, 0, 0, 0},
    {&r_flares, "r_flares", "0", AR, 0, 0, 0},
    {&r_ignoreGLErrors, "r_ignoreGLErrors", "1", AR, 0, 0, 0},
    {&r_fastsky, "r_fastsky", "0", AR, 0, 0, 0},
    {nullptr, "r_fastdlights", "0", AR, 0, 0, 0},
    {&r_drawSun, "r_drawSun", "0", AR, 0, 0, 0},
    {&r_dynamiclight, "r_dynamiclight", "1", AR, 0, 0, 0},
    {nullptr, "r_dlightBacks", "1", AR, 0, 0, 0},
    {&r_finish, "r_finish", "0", AR, 0, 0, 0},
    {&r_textureMode, "r_textureMode", "GL_LINEAR_MIPMAP_NEAREST", AR, 0, 0, 0},
    {nullptr, "r_swapInterval", "0", AR, 0, 0, 0},
    {&r_gamma, "r_gamma", "1", AR, 0, 0, 0},
    {&r_facePlaneCull, "r_facePlaneCull", "1", AR, 0, 0, 0},
    {&r_railWidth, "r_railWidth", "16", AR, 0, 0, 0},
    {&r_railCoreWidth, "r_railCoreWidth", "6", AR, 0, 0, 0},
    {&r_railSegmentLength, "r_railSegmentLength", "32", AR, 0, 0, 0},
    {&r_primitives, "r_primitives", "0", AR, 0, 0, 0},
    {&r_stipplelines, "r_stipplelines", "1", AR, 0, 0, 0},
    {&r_light_lines, "r_light_lines", "0", AR, 0, 0, 0},
    {&r_light_sun_line, "r_light_sun_line", "0", AR, 0, 0, 0},
    {nullptr, "r_light_int_scale", "0.05", AR, 0, 0, 0},
    {&r_light_nolight, "r_light_nolight", "0", AR, 0, 0, 0},
    {&r_lightcoronasize, "r_lightcoronasize", ".1", AR, 0, 0, 0},
    {&r_useglfog, "r_useglfog", "1", AR, 0, 0, 0},
    {&r_debuglines_depthmask, "r_debuglines_depthmask", "0", AR, 0, 0, 0},
    {&r_displayRefresh, "r_displayRefresh", "0", LA, 0, 200, 1},
    {&r_mapOverBrightBits, "r_mapOverBrightBits", "2", LA, 0, 0, 0},
    {&r_intensity, "r_intensity", "1", LA, 0, 0, 0},
    {&g_numdebuglines, "g_numdebuglines", "4096", LA, 0, 0, 0},
    {&r_fullbright, "r_fullbright", "0", LC, 0, 0, 0},
    {&r_singleShader, "r_singleShader", "0", LC, 0, 0, 0},
    {&r_znear, "r_znear", "4", CH, 0.001f, 200, 1},
    {&r_ambientScale, "r_ambientScale", "0.5", CH, 0, 0, 0},
    {&r_directedScale, "r_directedScale", "1", CH, 0, 0, 0},
    {&r_debugSort, "r_debugSort", "0", CH, 0, 0, 0},
    {&r_nocurves, "r_nocurves", "0", CH, 0, 0, 0},
    {&r_drawworld, "r_drawworld", "1", CH, 0, 0, 0},
    {&r_portalOnly, "r_portalOnly", "0", CH, 0, 0, 0},
    {&r_flareSize, "r_flareSize", "40", CH, 0, 0, 0},
    {&r_flareFade, "r_flareFade", "7", CH, 0, 0, 0},
    {&r_showSmp, "r_showSmp", "0", CH, 0, 0, 0},
    {&r_skipBackEnd, "r_skipBackEnd", "0", CH, 0, 0, 0},
    {&r_measureOverdraw, "r_measureOverdraw", "0", CH, 0, 0, 0},
    {&r_norefresh, "r_norefresh", "0", CH, 0, 0, 0},
    {&r_drawentities, "r_drawentities", "1", CH, 0, 0, 0},
    {&r_drawsprites, "r_drawsprites", "1", CH, 0, 0, 0},
    {nullptr, "r_ignore", "1", CH, 0, 0, 0},
    {&r_nocull, "r_nocull", "0", CH, 0, 0, 0},
    {&r_novis, "r_novis", "0", CH, 0, 0, 0},
    {&r_showcluster, "r_showcluster", "0", CH, 0, 0, 0},
    {&r_speeds, "r_speeds", "0", CH, 0, 0, 0},
    {nullptr, "r_verbose", "0", CH, 0, 0, 0},
    {&r_logFile, "r_logFile", "0", CH, 0, 0, 0},
    {&r_debugSurface, "r_debugSurface", "0", CH, 0, 0, 0},
    {&r_nobind, "r_nobind", "0", CH, 0, 0, 0},
    {&r_showtris, "r_showtris", "0", CH, 0, 0, 0},
    {&r_showsky, "r_showsky", "0", CH, 0, 0, 0},
    {&r_shownormals, "r_shownormals", "0", CH, 0, 0, 0},
    {&r_showskel, "r_showskel", "0", CH, 0, 0, 0},
    {&r_clear, "r_clear", "0", CH, 0, 0, 0},
    {&r_offsetfactor, "r_offsetfactor", "-1", CH, 0, 0, 0},
    {&r_offsetunits, "r_offsetunits", "-2", CH, 0, 0, 0},
    {&r_lockpvs, "r_lockpvs", "0", CH, 0, 0, 0},
    {&r_noportals, "r_noportals", "0", CH, 0, 0, 0},
    {&r_showImages, "r_showImages", "0", TM, 0, 0, 0},
    {&r_showlod, "r_showlod", "0", TM, 0, 0, 0},
    {&r_debuglight, "r_debuglight", "0", TM, 0, 0, 0},
    {&r_lerpmodels, "r_lerpmodels", "1", 0, 0, 0, 0},
    {&r_printShaders, "r_printShaders", "0", 0, 0, 0, 0},
    {&r_lightmap, "r_lightmap", "0", 0, 0, 0, 0},
    {&r_lodscale, "r_lodscale", "5", 0, 0, 0, 0},
    {&r_drawBuffer, "r_drawBuffer", "GL_BACK", 0, 0, 0, 0},
    {&r_shadows, "cg_shadows", "1", 0, 0, 0, 0},
    {&r_light_emphasize, "r_light_emphasize", "0", 0, 0, 0, 0},
    {&r_light_emphasizePercent, "r_light_emphasizePercent", "0", 0, 0, 0, 0},
    {&r_skyportal, "r_skyportal", "0", 0, 0, 0, 0},
    {&r_skyportal_origin, "r_skyportal_origin", "0 0 0", 0, 0, 0, 0},
    {nullptr, "r_skyportal", "0", 0, 0, 0, 0},
    {nullptr, "r_skyportal_origin", "0 0 0", 0, 0, 0, 0},
    {&r_farplane, "r_farplane", "0", 0, 0, 0, 0},
    {&r_farplane_color, "r_farplane_color", ".5 .5 .5", 0, 0, 0, 0},
    {&r_farplane_nocull, "r_farplane_nocull", "0", 0, 0, 0, 0},
    {&r_farplane_nofog, "r_farplane_nofog", "0", 0, 0, 0, 0},
    {&r_sunflare, "r_sunflare", "0", 0, 0, 0, 0},
    {&r_place_sunflare, "r_place_sunflare", "0", 0, 0, 0, 0},
    {&r_sunflare_inportalsky, "r_sunflare_inportalsky", "0", 0, 0, 0, 0},
    {&r_fps, "fps", "0", 0, 0, 0, 0},
};
// Counts rows, not distinct names: r_skyportal and r_skyportal_origin count twice. A new cvar
// needs a row, a handle if the code reads it, and this number raised.
static_assert(sizeof(rendererCvars) / sizeof(rendererCvars[0]) == 117, "the renderer registers 117 times");

// A console command and its handler. RE_Shutdown keeps its own list of the same names, so a
// command added here must be added there as well, or it stays registered with a handler of a
// renderer that has shut down.
struct rendererCommand_t {
	const char *name;
	void (*function)(void);
};

// Registered in this order; removed by RE_Shutdown in its own order.
const rendererCommand_t rendererCommands[] = {
    {"imagelist", R_ImageList_f}, {"shaderlist", R_ShaderList_f},   {"skinlist", R_SkinList_f},
    {"modellist", R_Modellist_f}, {"modelist", R_PrintModes_f},     {"screenshot", R_ScreenShot_f},
    {"gfxinfo", R_GfxInfo_f},
};

}  // namespace

// Turns the two tables into live cvars and commands. R_Init calls it before it reads r_smp and
// before R_InitGL, whose report and default state read many of these handles.
void R_Register(void)
{
	for (const rendererCvar_t &c : rendererCvars) {
		// The default is given as text, as the engine keeps it. A value the user has already set
		// normally wins over this default, which is why the range is checked on the returned cvar
		// and not on the table.
		cvar_t *cvar = ri.Cvar_Get(c.name, c.value, c.flags);
		// The second rows of the sky portal cvars have no handle, so the pointers stored by their
		// first rows stay.
		if (c.handle) {
			*c.handle = cvar;
		}
		// True for three rows: r_picmip (0 to 16), r_displayRefresh (0 to 200) and r_znear (0.001
		// to 200).
		if (c.min < c.max) {
			R_ClampCvar(cvar, c.min, c.max, c.integral);
		}
	}
	for (const rendererCommand_t &c : rendererCommands) {
		ri.Cmd_AddCommand(c.name, c.function);
	}
}

// Stops the program on a pending GL error unless r_ignoreGLErrors is set, which is its default.
// Reads one error per call.
void GL_CheckErrors(void)
{
	// Asked for before the cvar is tested, because reading the error also clears it. An ignored
	// error is thus not left behind to be reported by a later, unrelated check.
	const GLenum err = zglGetError();
	if (err == GL_NO_ERROR || r_ignoreGLErrors->integer) {
		return;
	}
	char name[64];
	switch (err) {
	case GL_INVALID_ENUM: Q_strncpyz(name, "GL_INVALID_ENUM", sizeof(name)); break;
	case GL_INVALID_VALUE: Q_strncpyz(name, "GL_INVALID_VALUE", sizeof(name)); break;
	case GL_INVALID_OPERATION: Q_strncpyz(name, "GL_INVALID_OPERATION", sizeof(name)); break;
	case GL_STACK_OVERFLOW: Q_strncpyz(name, "GL_STACK_OVERFLOW", sizeof(name)); break;
	case GL_STACK_UNDERFLOW: Q_strncpyz(name, "GL_STACK_UNDERFLOW", sizeof(name)); break;
	case GL_OUT_OF_MEMORY: Q_strncpyz(name, "GL_OUT_OF_MEMORY", sizeof(name)); break;
	// A code without a name here is shown as a decimal number.
	default: Com_sprintf(name, sizeof(name), "%i", (int)err); break;
	}
	ri.Error(ERR_FATAL, "GL_CheckErrors: %s", name);
}

// Adds formatted text to the end of dst, which must already hold a terminated string. size is that
// of the whole buffer, not of the room left. With 4096 the joined length must stay below 4095, so
// the longest text is 4094 characters. After one piece has been dropped, a shorter one may still
// fit.
void AppendString(char *dst, unsigned size, const char *fmt, ...)
{
	char piece[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(piece, sizeof(piece), fmt, ap);
	va_end(ap);
	// A piece that does not fit is dropped whole, never cut.
	if (strlen(dst) + strlen(piece) < size - 1) {
		strcat(dst, piece);
	}
}

// Puts a GL context into the state the renderer starts from and notes it in glState. Needs a
// current context and the registered r_textureMode, so R_InitGL calls it last.
void GL_SetDefaultState(void)
{
	zglClearDepth(1.0);
	zglCullFace(GL_FRONT);
	zglColor4f(1, 1, 1, 1);
	// The pointer is null without multitexture, and then there is no second unit to set up. Unit 1
	// goes first so that unit 0 is the selected one afterwards; the texture calls that follow act
	// on it. Unit 1 is left with texturing off.
	if (zglActiveTextureARB) {
		GL_SelectTexture(1);
		GL_TextureMode(r_textureMode->string);
		GL_TexEnv(GL_MODULATE);
		zglDisable(GL_TEXTURE_2D);
		GL_SelectTexture(0);
	}
	zglEnable(GL_TEXTURE_2D);
	GL_TextureMode(r_textureMode->string);
	GL_TexEnv(GL_MODULATE);
	zglShadeModel(GL_SMOOTH);
	// Equal depth passes, so a further pass over the same geometry can draw on top of the first.
	zglDepthFunc(GL_LEQUAL);
	zglEnableClientState(GL_VERTEX_ARRAY);
	// The cached bits must describe what GL is really set to. They match the calls below: depth
	// writes on, depth test off, blending off, filled polygons. Change one side and the other must
	// follow, since code that compares against the cache would skip a change GL still needs.
	glState.stateBits = GLSTATE_DEPTHMASK_TRUE | GLSTATE_DEPTHTEST_DISABLE;
	zglPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
	zglDepthMask(GL_TRUE);
	zglDisable(GL_DEPTH_TEST);
	// Stays on, so drawing and clearing are limited to the current scissor box.
	zglEnable(GL_SCISSOR_TEST);
	zglDisable(GL_CULL_FACE);
	zglDisable(GL_BLEND);
	// Sets the fog formula only; fog itself is not switched on here.
	zglFogi(GL_FOG_MODE, GL_LINEAR);
}

// Writes the whole report afresh into gfxInfoText from glConfig, the cvars and the GL entry points
// that were found. Needs an open window and registered cvars. AppendString drops what does not
// fit, so a long extension list can push later lines out.
static void BuildGfxInfo(void)
{
	char *const out = gfxInfoText;
	const unsigned size = sizeof(gfxInfoText);
	// AppendString looks for the end of the old text, so emptying the buffer here is what starts a
	// new report.
	out[0] = 0;
	AppendString(out, size, "\nGL_VENDOR: %s\n", glConfig.vendor);
	AppendString(out, size, "GL_RENDERER: %s\n", glConfig.renderer);
	AppendString(out, size, "GL_VERSION: %s\n", glConfig.version);
	// Splits the space-separated list into one line per extension without altering the string. For
	// "GL_A  GL_B" it prints GL_A, meets an empty word between the two spaces and skips it, then
	// prints GL_B.
	const char *p = glConfig.extensions;
	while (*p) {
		const char *end = strchr(p, ' ');
		const size_t len = end ? (size_t)(end - p) : strlen(p);
		// Drops empty and one-character words, so doubled or trailing spaces give no blank
		// entries.
		if (len >= 2) {
			AppendString(out, size, "GL_EXTENSIONS: %.*s\n", (int)len, p);
		}
		p += len;
		// Steps over a single space. At the last word p already stands on the terminator, which
		// must not be passed, or the loop would run beyond the string.
		if (*p == ' ') {
			p++;
		}
	}
	AppendString(out, size, "GL_MAX_TEXTURE_SIZE: %d\n", glConfig.maxTextureSize);
	AppendString(out, size, "GL_MAX_ACTIVE_TEXTURES_ARB: %d\n", glConfig.maxActiveTextures);
	AppendString(out, size, "\nPIXELFORMAT: color(%d-bits) Z(%d-bit) stencil(%d-bits)\n", glConfig.colorBits,
	             glConfig.depthBits, glConfig.stencilBits);
	// Left without a line end: the refresh rate, or "N/A" when it is 0, completes the line. Only
	// the value 1 counts as fullscreen here.
	AppendString(out, size, "MODE: %d, %d x %d %s hz:", r_mode->integer, glConfig.vidWidth, glConfig.vidHeight,
	             r_fullscreen->integer == 1 ? "fullscreen" : "windowed");
	if (glConfig.displayRefresh) {
		AppendString(out, size, "%d\n", glConfig.displayRefresh);
	} else {
		AppendString(out, size, "N/A\n");
	}
	// Both formats take the same single argument, so the choice can be made inside the call.
	AppendString(out, size, glConfig.hardwareGamma ? "GAMMA: hardware w/ %d overbright bits\n"
	                                               : "GAMMA: software w/ %d overbright bits\n",
	             tr.overbrightBits);
	// Not one of the renderer's own cvars, so it is fetched by name, with an empty text as its
	// default.
	AppendString(out, size, "CPU: %s\n", ri.Cvar_Get("sys_cpustring", "", 0)->string);
	AppendString(out, size, "rendering primitives: ");
	int primitives = r_primitives->integer;
	// 0 means choose automatically: 2 when compiled vertex arrays are present, otherwise 1. The
	// cvar itself keeps its 0; just this local copy is resolved for the report.
	if (primitives == 0) {
		primitives = zglLockArraysEXT ? 2 : 1;
	}
	switch (primitives) {
	case -1: AppendString(out, size, "none\n"); break;
	case 2: AppendString(out, size, "single glDrawElements\n"); break;
	case 1: AppendString(out, size, "multiple glArrayElement\n"); break;
	case 3: AppendString(out, size, "multiple glColor4ubv + glTexCoord2fv + glVertex3fv\n"); break;
	default: break;
	}
	AppendString(out, size, "texturemode: %s\n", r_textureMode->string);
	AppendString(out, size, "picmip: %d\n", r_picmip->integer);
	AppendString(out, size, "texture bits: %d\n", r_texturebits->integer);
	// Tells what was found, not what was asked for: the entry point is tested and not
	// r_ext_multitexture. The next line does the same for compiled vertex arrays.
	AppendString(out, size, "multitexture: %s\n", zglActiveTextureARB ? "enabled" : "disabled");
	AppendString(out, size, "compiled vertex arrays: %s\n", zglLockArraysEXT ? "enabled" : "disabled");
	AppendString(out, size, "texenv add: %s\n", glConfig.textureEnvAdd ? "enabled" : "disabled");
	AppendString(out, size, "compressed textures: %s\n", glConfig.textureCompression ? "enabled" : "disabled");
	if (r_vertexLight->integer || glConfig.hardwareType == HWTYPE_PERMEDIA2) {
		AppendString(out, size, "HACK: using vertex lightmap approximation\n");
	}
	if (glConfig.hardwareType == HWTYPE_RAGEPRO) {
		AppendString(out, size, "HACK: ragePro approximations\n");
	}
	if (glConfig.hardwareType == HWTYPE_RIVA128) {
		AppendString(out, size, "HACK: riva128 approximations\n");
	}
	if (glConfig.smpActive) {
		AppendString(out, size, "Using dual processor acceleration\n");
	}
	if (r_finish->integer) {
		AppendString(out, size, "Forcing glFinish\n");
	}
}

// Serves as the "gfxinfo" command and as a step of R_InitGL, which is how the text first gets
// filled. The report is also published in the cvar r_gfxinfo.
void R_GfxInfo_f(void)
{
	BuildGfxInfo();
	// Passed as an argument and not as the format, because driver strings in the report could
	// contain percent signs.
	ri.Printf(PRINT_ALL, "%s", gfxInfoText);
	ri.Cvar_Set("r_gfxinfo", gfxInfoText);
}

// Lists the fixed table; the custom mode -1 does not appear.
void R_PrintModes_f(void)
{
	ri.Printf(PRINT_ALL, "\n");
	for (const videoMode_t &vm : r_vidModes) {
		ri.Printf(PRINT_ALL, "%s\n", vm.description);
	}
	ri.Printf(PRINT_ALL, "\n");
}

// Opens the window if needed, then prepares the command buffers, the report and the default state.
// The report reads glConfig, so it has to come after GLimp_Init.
static void R_InitGL(void)
{
	// A width of 0 means no window has been opened. After a restart that kept the window, glConfig
	// still holds its size, and the window and the texture limit are used as they are.
	if (glConfig.vidWidth == 0) {
		GLimp_Init();
		// Starts at 0 because a failed query leaves the variable untouched; a limit of 0 then
		// stands for unknown and not for stray memory.
		GLint size = 0;
		zglGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
		glConfig.maxTextureSize = size > 0 ? size : 0;
	}
	R_InitCommandBuffers();
	R_GfxInfo_f();
	GL_SetDefaultState();
}

// Does nothing when the combine extension was not found. Runs after R_InitGL because it needs a GL
// context.
static void R_InitExtensions(void)
{
	if (!zglTextureEnvCombineExists) {
		return;
	}
	// R_Init does not clear glState, so values cached before a restart would otherwise survive
	// into the new setup.
	glState.combineMarker = 0;
	glState.combineMode = 0;
	GL_SetInterpolateCombine();
}

// Fills one period of each wave, indexed by position in the period. The loop must run upwards,
// because the triangle wave is built from entries already written.
static void R_InitWaveTables(void)
{
	for (int i = 0; i < FUNCTABLE_SIZE; i++) {
		// Divided by one less than the size, so the last entry is a full 360 degrees and about
		// equals the first.
		tr.sinTable[i] = (float)sin(i * 360.0 / (FUNCTABLE_SIZE - 1) * M_PI / 180.0);
		tr.squareTable[i] = i < FUNCTABLE_SIZE / 2 ? 1.0f : -1.0f;
		// Divided by the size itself, so it climbs from 0 and stays just below 1; the inverse
		// starts at 1 and stays just above 0.
		tr.sawToothTable[i] = (float)i / FUNCTABLE_SIZE;
		tr.inverseSawToothTable[i] = 1.0f - tr.sawToothTable[i];
		// The first quarter rises, the second is 1 minus the entry a quarter back, and the second
		// half is the first negated. With a size of 8 that gives 0, 0.5, 1, 0.5, 0, -0.5, -1,
		// -0.5.
		if (i < FUNCTABLE_SIZE / 2) {
			tr.triangleTable[i] = i < FUNCTABLE_SIZE / 4 ? (float)i / (FUNCTABLE_SIZE / 4)
			                                             : 1.0f - tr.triangleTable[i - FUNCTABLE_SIZE / 4];
		} else {
			tr.triangleTable[i] = -tr.triangleTable[i - FUNCTABLE_SIZE / 2];
		}
	}
}

// Brings the whole renderer up, once per GetRefAPI call with a matching version. The order
// matters: cleared records and tables, then cvars, frame data, the GL context, and last the
// images, shaders, skins and models that build on them.
void R_Init(void)
{
	ri.Printf(PRINT_ALL, "----- R_Init -----\n");
	memset(&tr, 0, sizeof(tr));
	memset(&backEnd, 0, sizeof(backEnd));
	memset(&tess, 0, sizeof(tess));
	Swap_Init();
	// Tests the low four bits of the address, which are zero on a 16-byte boundary. A bad address
	// is reported and the start goes on.
	if ((uintptr_t)tess.xyz & 15) {
		Com_Printf("WARNING: tess.xyz not 16 byte aligned\n");
	}
	// Has to follow the clearing of tess. Every byte is 255, which makes each colour opaque white.
	memset(tess.constantColor255, 255, sizeof(tess.constantColor255));
	R_InitWaveTables();
	R_InitFogTable();
	R_NoiseInit();
	R_Sky_Init();
	R_Register();

	// Cleared by hand after the allocation, so the frame starts from zeros whatever ri.Malloc
	// returns.
	backEndData[0] = (frameData_t *)ri.Malloc(sizeof(frameData_t));
	memset(backEndData[0], 0, sizeof(frameData_t));
	// The second frame exists only when r_smp is set, so that one can be filled while the other is
	// drawn. Otherwise it is null, which RE_Shutdown tests before freeing.
	if (r_smp->integer) {
		backEndData[1] = (frameData_t *)ri.Malloc(sizeof(frameData_t));
		memset(backEndData[1], 0, sizeof(frameData_t));
	} else {
		backEndData[1] = nullptr;
	}
	// Comes after both pointers are set, since it selects the frame data to work with.
	R_ToggleSmpFrame();

	R_InitGL();
	R_InitExtensions();
	// Textures need the context from R_InitGL, and shaders refer to images, so images come first.
	R_InitImages();
	R_StartupShaders();
	R_InitSkins();
	R_ModelInit();

	// Reports an error left by the steps above and carries on. Unlike GL_CheckErrors it does not
	// consult r_ignoreGLErrors and does not stop the program.
	const GLenum err = zglGetError();
	if (err != GL_NO_ERROR) {
		ri.Printf(PRINT_ALL, "glGetError() = 0x%x\n", err);
	}
	ri.Printf(PRINT_ALL, "----- finished R_Init -----\n");
}

// Undoes R_Init. With destroyWindow 0 the window and context stay for the next R_Init. Everything
// that owns GL objects is released before GLimp_Shutdown, because deleting textures needs the
// context.
void RE_Shutdown(int destroyWindow)
{
	ri.Printf(PRINT_ALL, "RE_Shutdown( %i )\n", destroyWindow);
	for (const char *name : {"modellist", "screenshot", "imagelist", "shaderlist", "skinlist", "gfxinfo", "modelist"}) {
		ri.Cmd_RemoveCommand(name);
	}
	// Skipped when tr.registered is not set. The render thread is brought to rest first, as it may
	// still be using the command buffers and textures freed next.
	if (tr.registered) {
		R_SyncRenderThread();
		R_ShutdownCommandBuffers();
		R_DeleteTextures();
	}
	R_FreeGhostTextures();
	tr.registered = qfalse;
	R_ShutdownShaders();
	// The loop variable is a reference to the array's own pointer, so clearing it changes
	// backEndData and a second shutdown does not free the block again.
	for (frameData_t *&data : backEndData) {
		if (data) {
			ri.Free(data);
			data = nullptr;
		}
	}
	R_FreeModels();
	if (destroyWindow) {
		GLimp_Shutdown();
	}
	ri.StaticClear();
	R_ClearWorld();
}

// Turns milliseconds into the seconds the shaders run on: 1500 becomes 1.5. The time is stored
// before the ghost textures are updated.
static void RE_SetRenderTime(int msec)
{
	backEnd.shaderTime = msec * 0.001f;
	R_UpdateGhostTextures();
}

// The mode argument is unnamed and unused; GLimp_ChangeMode is called without it. The
// configuration is copied after the change, so the caller sees the new values, and it is copied
// whatever the result says.
static int RE_SetMode(int, glconfig_t *config)
{
	const int result = GLimp_ChangeMode();
	*config = glConfig;
	return result;
}

// Works as RE_SetMode does, with its first argument likewise unused.
static int RE_SetFullscreen(int, glconfig_t *config)
{
	const int result = GLimp_ChangeFullscreen();
	*config = glConfig;
	return result;
}

// Returns the renderer's own buffer: the caller must not free it, and must copy the text to keep
// it past the next report.
static const char *RE_GetGraphicsInfo(void)
{
	return gfxInfoText;
}

// The renderer's own copy; the client keeps another.
static refexport_t exports;

// The way in from the engine: takes its services, starts the renderer and returns the functions it
// offers. Null means the versions differ and nothing was started.
const refexport_t *GetRefAPI(int apiVersion, const refimport_t *rimp)
{
	// Copied before the version test because the mismatch message is itself printed through ri.
	ri = *rimp;
	memset(&exports, 0, sizeof(exports));
	if (apiVersion != REF_API_VERSION) {
		ri.Printf(PRINT_ALL, "Mismatched REF_API_VERSION: expected %i, got %i\n", REF_API_VERSION, apiVersion);
		return nullptr;
	}
	// Complete before the table is returned, so the caller can use any entry at once.
	R_Init();

	// Because the table was zeroed above, a member without an assignment here stays null. A new
	// export needs its line in this list.
	exports.Shutdown = RE_Shutdown;
	exports.BeginRegistration = RE_BeginRegistration;
	exports.RegisterModel = RE_RegisterModel;
	exports.RegisterSkin = RE_RegisterSkin;
	exports.RegisterShader = RE_RegisterShader;
	exports.RegisterShaderNoMip = RE_RegisterShaderNoMip;
	exports.RefreshShaderNoMip = RE_RefreshShaderNoMip;
	exports.EndRegistration = RE_EndRegistration;
	exports.SetWorldVisData = RE_SetWorldVisData;
	exports.LoadWorldMap = RE_LoadWorldMap;
	exports.ClearScene = RE_ClearScene;
	exports.AddRefEntityToScene = RE_AddRefEntityToScene;
	exports.AddRefSpriteToScene = RE_AddRefSpriteToScene;
	exports.AddPolyToScene = RE_AddPolyToScene;
	exports.AddLightToScene = RE_AddLightToScene;
	exports.RenderScene = RE_RenderScene;
	exports.GetRenderEntity = RE_GetRenderEntity;
	exports.SavePerformanceCounters = RE_SavePerformanceCounters;
	exports.SetColor = RE_SetColor;
	exports.Set2DWindow = RE_Set2DWindow;
	exports.StretchPic = RE_StretchPic;
	exports.TilePic = RE_TilePic;
	exports.TilePicOffset = RE_TilePicOffset;
	exports.StretchRaw = RE_StretchRaw;
	exports.DebugLine = R_DebugLine;
	exports.DrawBox = RE_DrawBox;
	exports.AddBox = RE_AddBox;
	exports.BeginFrame = RE_BeginFrame;
	exports.Scissor = RE_Scissor;
	exports.DrawLineLoop = RE_DrawLineLoop;
	exports.EndFrame = RE_EndFrame;
	exports.MarkFragments = R_MarkFragments;
	exports.LerpTag = RE_LerpTag;
	exports.ModelBounds = RE_ModelBounds;
	exports.ModelRadius = RE_ModelRadius;
	exports.TIKI_GetHandle = RE_TIKI_GetHandle;
	exports.TIKI_FlushAll = RE_TIKI_FlushAll;
	exports.DrawString = RE_DrawString;
	exports.GetFontHeight = RE_GetFontHeight;
	exports.GetFontStringWidth = RE_GetFontStringWidth;
	exports.LoadFont = RE_LoadFont;
	exports.SwipeBegin = RE_SwipeBegin;
	exports.SwipePoint = RE_SwipePoint;
	exports.SwipeEnd = RE_SwipeEnd;
	exports.SetRenderTime = RE_SetRenderTime;
	exports.NoiseGet4f = RE_NoiseGet4f;
	exports.SetMode = RE_SetMode;
	exports.SetFullscreen = RE_SetFullscreen;
	exports.GetShaderWidth = RE_GetShaderWidth;
	exports.GetShaderHeight = RE_GetShaderHeight;
	exports.GetGraphicsInfo = RE_GetGraphicsInfo;
	// Points to static storage, so it outlives the call; another call to GetRefAPI clears and
	// refills the same table.
	return &exports;
}
