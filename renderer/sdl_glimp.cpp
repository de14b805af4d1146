// The game window: SDL opens it with a GL context, the driver chain picks the
// GL library, and glConfig is filled from what the driver reports.
#include <cctype>

#include "renderer/qgl.h"
#include "renderer/sdl_input.h"
#include "renderer/sdl_video.h"
#include "renderer/tr_local.h"
#include "unix/unix_main.h"

#ifndef GL_MAX_TEXTURE_UNITS_ARB
#define GL_MAX_TEXTURE_UNITS_ARB 0x84E2
#endif

static const char VOODOO_DRIVER[] = "libMesaVoodooGL.so.3.1";
static const char DEFAULT_DRIVER[] = "libGL.so";
// Without the development package only the versioned name exists.
static const char LAST_RESORT_DRIVER[] = "libGL.so.1";

// Archived, so it outlasts the process: the renderer string of the last start that got a window,
// by which GLimp_Init tells a new card.
static cvar_t *r_lastValidRenderer;
static cvar_t *r_allowSoftwareGL;
// Names the driver that worked last. A later GLimp_Init in the same process copies it back into
// r_glDriver before the chain runs.
static cvar_t *r_previousglDriver;

enum { RSERR_OK, RSERR_INVALID_FULLSCREEN, RSERR_INVALID_MODE };

// Needs ZGL_Init to have bound the pointers. glGetString gives null when there is no usable
// context; the empty string lets callers compare and copy without a check of their own.
static const char *GLW_String(GLenum name)
{
	const GLubyte *s = zglGetString(name);
	return s ? (const char *)s : "";
}

// Case-insensitive search of a word in a text.
static bool GLW_FindSubstring(const char *text, const char *word)
{
	const size_t n = strlen(word);
	// The word may start anywhere, so "EXT_texture_env_add" is found inside
	// "GL_EXT_texture_env_add", and a longer name that contains the word matches too. An empty
	// text never matches.
	for (; *text; text++) {
		if (!Q_stricmpn(text, word, (int)n)) {
			return true;
		}
	}
	return false;
}

// One step down the sizes a pixel format falls back through.
static int GLW_LowerSize(int bits, int otherwise)
{
	// 24 becomes 16 and 16 becomes 8; any other size gives what the caller chose: the size itself
	// to stay where it is, or 0 to do without the buffer.
	if (bits == 24) {
		return 16;
	}
	if (bits == 16) {
		return 8;
	}
	return otherwise;
}

// Set once full screen failed at this start. The window falls back for this
// start only: "r_fullscreen" is the player's choice, archived, and keeps
// asking for full screen at the next start; what the window is, the input
// reads from the window itself.
static bool fullscreenRefused;

// Opens the window with the first pixel format that SDL accepts. The GL library must already be
// bound by ZGL_Init, since the renderer string is read through the GL pointers once the window is
// up.
int GLW_SetMode(const char *, int mode)
{
	Uint32 flags = SDL_OPENGL;
	if (r_fullscreen->integer && !fullscreenRefused) {
		flags |= SDL_FULLSCREEN;
	}
	ri.Printf(PRINT_ALL, "Initializing SDL OpenGL display\n");
	ri.Printf(PRINT_ALL, "...setting mode %d:", mode);
	// Width, height and aspect go into glConfig before any window exists; the mode set below reads
	// its size from there.
	if (!R_GetModeInfo(&glConfig.vidWidth, &glConfig.vidHeight, &glConfig.windowAspect, mode)) {
		ri.Printf(PRINT_ALL, " invalid mode\n");
		return RSERR_INVALID_MODE;
	}
	ri.Printf(PRINT_ALL, " %d %d\n", glConfig.vidWidth, glConfig.vidHeight);

	int colorBits = R_SaturateToInt(r_colorbits->value);
	if (!colorBits) {
		colorBits = 24;
	}
	if (!Q_stricmp(r_glDriver->string, VOODOO_DRIVER)) {
		colorBits = 16;
	}
	int depthBits = R_SaturateToInt(r_depthbits->value);
	if (!depthBits) {
		depthBits = 24;
	}
	// Unlike colour and depth, a stencil size of 0 is not replaced by a default: it asks for no
	// stencil buffer.
	int stencilBits = R_SaturateToInt(r_stencilbits->value);

	// The grab that goes with setting the mode is wanted only where the game
	// grabs the pointer later. When another program holds the pointer there
	// is none to be had; full screen would wait for it as well, so a window
	// opens instead. A grab that is had stays the game's until the mode set
	// takes it over, so no other program can take it between the two.
	const bool wantGrab = (flags & SDL_FULLSCREEN) || Cvar_VariableIntegerValue("in_mousegrab");
	bool grabbed = false;
	GLW_ModeSetGrab(true);
	if (wantGrab) {
		grabbed = sdlv.WM_GrabInput(SDL_GRAB_ON) == SDL_GRAB_ON;
		if (!grabbed && (flags & SDL_FULLSCREEN)) {
			ri.Printf(PRINT_ALL, "...WARNING: the pointer is held elsewhere, opening a window instead\n");
			flags &= ~SDL_FULLSCREEN;
			fullscreenRefused = true;
		}
	}

	// A null screen after the loop is how total failure is recognised, so no pointer from an
	// earlier window may remain.
	screen = nullptr;
	// Sixteen attempts in four rounds. Starting from colour 24, depth 24, stencil 8, attempts 0 to
	// 3 ask for 24/24/8, 24/24/0, 24/16/8 and 16/24/8. Attempt 4 lowers the depth to 16 for good,
	// and attempt 8 lowers the colour to 16. Attempt 12 lowers the stencil again, which changes
	// something only if it is still above 8.
	for (int i = 0; i < 16; i++) {
		if (i == 4) {
			depthBits = GLW_LowerSize(depthBits, depthBits);
			stencilBits = GLW_LowerSize(stencilBits, stencilBits);
		} else if (i == 8 && colorBits == 24) {
			colorBits = 16;
		} else if (i == 12) {
			stencilBits = GLW_LowerSize(stencilBits, stencilBits);
		}
		// The copies carry the change of a single attempt; the sizes lowered at the start of a
		// round stay lowered for the rounds after it.
		int c = colorBits, d = depthBits, s = stencilBits;
		if (i % 4 == 1) {
			s = GLW_LowerSize(s, 0);
		} else if (i % 4 == 2) {
			d = GLW_LowerSize(d, d);
		} else if (i % 4 == 3 && c == 24) {
			c = 16;
		}

		// Only a colour depth of exactly 24 asks for 8 bits a channel; every other value asks for
		// 4.
		const int channelBits = c == 24 ? 8 : 4;
		ri.Printf(PRINT_ALL, "Attempting %d/%d/%d Color bits, %d depth, %d stencil display...\n", channelBits,
		          channelBits, channelBits, d, s);
		sdlv.GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
		sdlv.GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits);
		sdlv.GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
		sdlv.GL_SetAttribute(SDL_GL_DEPTH_SIZE, d);
		sdlv.GL_SetAttribute(SDL_GL_STENCIL_SIZE, s);
		sdlv.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
		sdlv.ShowCursor(0);
		if (grabbed) {
			sdlv.WM_GrabInput(SDL_GRAB_ON);
		}
		sdlv.ClearError();
		screen = sdlv.SetVideoMode(glConfig.vidWidth, glConfig.vidHeight, d, flags);
		if (screen) {
			// The grab was held for the mode set alone and is given back once the window is open.
			if (grabbed) {
				sdlv.WM_GrabInput(SDL_GRAB_OFF);
			}
			IN_WindowOpened();
			// These are the sizes that were asked for in the attempt that succeeded, not sizes
			// read back from the context.
			glConfig.colorBits = c;
			glConfig.depthBits = d;
			glConfig.stencilBits = s;
			break;
		}
		ri.Printf(PRINT_ALL, " SDL_SetVideoMode() failed!\n");
		ri.Printf(PRINT_ALL, " SDL_GetError() reports [%s] ...\n", sdlv.GetError());
	}
	// Ends what the call before the loop began, and so must run whether or not a window opened.
	GLW_ModeSetGrab(false);
	if (!screen) {
		ri.Printf(PRINT_ALL, "Failed to find acceptable OpenGL surface.\n");
		return RSERR_INVALID_MODE;
	}

	sdlv.WM_SetCaption("Night Orchard: VEXL2", "VEXL2");
	// Key events then carry the typed character as well as the key. A held key repeats after 500
	// milliseconds, then every 30.
	sdlv.EnableUNICODE(1);
	sdlv.EnableKeyRepeat(500, 30);

	// The whole renderer string has to match, apart from case; a longer string that merely
	// contains these words counts as hardware.
	if (!Q_stricmp(GLW_String(GL_RENDERER), "Mesa X11")) {
		if (r_allowSoftwareGL->integer) {
			ri.Printf(PRINT_ALL, "...using software emulation\n");
			return RSERR_OK;
		}
		ri.Printf(PRINT_ALL, "****************************************\n"
		                     "  ...no hardware acceleration found...\n"
		                     "       If this is in error, add\n"
		                     "       \"+set r_allowSoftwareGL 1\"\n"
		                     "       to the command line.\n"
		                     "****************************************\n");
		GLimp_Shutdown();
		return RSERR_INVALID_MODE;
	}
	return RSERR_OK;
}

static bool GLW_TryMode(int mode)
{
	const int err = GLW_SetMode(r_glDriver->string, mode);
	if (err == RSERR_INVALID_FULLSCREEN) {
		ri.Printf(PRINT_ALL, "...WARNING: fullscreen unavailable in this mode\n");
		return false;
	}
	if (err == RSERR_INVALID_MODE) {
		ri.Printf(PRINT_ALL, "...WARNING: could not set the given mode (%d)\n", mode);
		return false;
	}
	return true;
}

// Tries the configured mode, then mode 3, then both again in a window if full screen was still
// being asked for. With r_mode 8 that is 8, 3, 8, 3; with r_mode 3 each round has one attempt.
// After a failure the public GL pointers are null again, ready for the next driver.
static bool GLW_TryDriver(const char *driverName)
{
	ri.Printf(PRINT_ALL, "...loading %s: ", driverName);
	if (!ZGL_Init(driverName)) {
		ri.Printf(PRINT_ALL, "failed\n");
		ZGL_Shutdown();
		return false;
	}
	if (GLW_TryMode(r_mode->integer)) {
		return true;
	}
	if (r_mode->integer != 3 && GLW_TryMode(3)) {
		return true;
	}
	// A display that cannot go full screen still gets a window that works.
	if (r_fullscreen->integer && !fullscreenRefused) {
		ri.Printf(PRINT_ALL, "...WARNING: full screen unavailable, opening a window instead\n");
		// Stays set for the drivers tried after this one too; only GLimp_Init clears it.
		fullscreenRefused = true;
		if (GLW_TryMode(r_mode->integer) || (r_mode->integer != 3 && GLW_TryMode(3))) {
			return true;
		}
	}
	ZGL_Shutdown();
	return false;
}

// A driver of the chain that worked becomes the configured one.
static bool GLW_TryFallbackDriver(const char *driverName)
{
	if (!GLW_TryDriver(driverName)) {
		return false;
	}
	ri.Cvar_Set("r_glDriver", driverName);
	// The program made this change itself, so it is not left standing as a pending change of
	// driver.
	r_glDriver->modified = qfalse;
	return true;
}

// The order is the configured driver, the Voodoo library, libGL.so, then libGL.so.1, leaving out a
// fallback that equals the configured name. Configured as libGL.so, the chain is libGL.so, Voodoo,
// libGL.so.1.
static bool GLW_LoadDriverChain(void)
{
	char configured[MAX_STRING_CHARS];
	Q_strncpyz(configured, r_glDriver->string, sizeof(configured));
	if (GLW_TryDriver(configured)) {
		return true;
	}
	const bool wasDefault = !Q_stricmp(configured, DEFAULT_DRIVER);
	const bool wasVoodoo = !Q_stricmp(configured, VOODOO_DRIVER);
	if (!wasVoodoo && GLW_TryFallbackDriver(VOODOO_DRIVER)) {
		return true;
	}
	if (!wasDefault && GLW_TryFallbackDriver(DEFAULT_DRIVER)) {
		return true;
	}
	// A nonzero comparison means the names differ, so the last resort is not tried twice.
	return Q_stricmp(configured, LAST_RESORT_DRIVER) && GLW_TryFallbackDriver(LAST_RESORT_DRIVER);
}

// Defaults for a card seen for the first time.
static void GLW_NewCardDefaults(const char *rendererLower)
{
	ri.Cvar_Set("r_textureMode", "GL_LINEAR_MIPMAP_NEAREST");
	if (strstr(rendererLower, "voodoo graphics/1 tmu/2 mb")) {
		ri.Cvar_Set("r_picmip", "2");
		ri.Cvar_Get("r_picmip", "1", CVAR_ARCHIVE | CVAR_LATCH);
		return;
	}
	ri.Cvar_Set("r_picmip", "1");
	if (strstr(rendererLower, "rage 128") || strstr(rendererLower, "rage128")) {
		ri.Cvar_Set("r_finish", "0");
	} else if (strstr(rendererLower, "savage3d") || strstr(rendererLower, "s3 savage4")) {
		ri.Cvar_Set("r_texturemode", "GL_LINEAR_MIPMAP_LINEAR");
	}
}

static int GLW_HardwareType(const char *rendererLower)
{
	// The searched words are lower case and strstr minds case, so the caller must pass the lowered
	// copy of the renderer string.
	if (strstr(rendererLower, "banshee") || strstr(rendererLower, "voodoo_graphics")) {
		return HWTYPE_VOODOO;
	}
	if (strstr(rendererLower, "rage pro") || strstr(rendererLower, "ragepro")) {
		return HWTYPE_RAGEPRO;
	}
	if (strstr(rendererLower, "permedia2")) {
		return HWTYPE_PERMEDIA2;
	}
	if (strstr(rendererLower, "riva 128")) {
		return HWTYPE_RIVA128;
	}
	return HWTYPE_GENERIC;
}

// One optional extension: found, wanted by its cvar, or neither.
static int GLW_TakeExtension(const char *name, const char *shownName, const cvar_t *wanted)
{
	// The searched name can be shorter than the one shown in the messages. The result is 1 only if
	// the driver lists the extension and its cvar is nonzero.
	if (!GLW_FindSubstring(glConfig.extensions, name)) {
		ri.Printf(PRINT_ALL, "...%s not found\n", shownName);
		return 0;
	}
	if (!wanted->integer) {
		ri.Printf(PRINT_ALL, "...ignoring %s\n", shownName);
		return 0;
	}
	ri.Printf(PRINT_ALL, "...using %s\n", shownName);
	return 1;
}

template <typename T> static void GLW_GetProc(T &pointer, const char *name)
{
	// The cast takes its type from the pointer passed in. A function the driver lacks leaves null
	// there, which the caller has to check.
	pointer = reinterpret_cast<T>(sdlv.GL_GetProcAddress(name));
}

static void GLW_SetupMultitexture(void)
{
	// Cleared first, so that each early return below leaves multitexture marked as not in use.
	zglMultiTexCoord2fARB = nullptr;
	zglActiveTextureARB = nullptr;
	zglClientActiveTextureARB = nullptr;
	if (!GLW_FindSubstring(glConfig.extensions, "GL_ARB_multitexture")) {
		ri.Printf(PRINT_ALL, "...GL_ARB_multitexture not found\n");
		return;
	}
	if (!r_ext_multitexture->integer) {
		ri.Printf(PRINT_ALL, "...ignoring GL_ARB_multitexture\n");
		return;
	}
	GLW_GetProc(zglMultiTexCoord2fARB, "glMultiTexCoord2fARB");
	GLW_GetProc(zglActiveTextureARB, "glActiveTextureARB");
	GLW_GetProc(zglClientActiveTextureARB, "glClientActiveTextureARB");
	if (!zglActiveTextureARB) {
		return;
	}
	zglGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &glConfig.maxActiveTextures);
	// A single unit leaves nothing to combine: a reported 1 nulls the pointers again, while 2
	// keeps them.
	if (glConfig.maxActiveTextures < 2) {
		zglMultiTexCoord2fARB = nullptr;
		zglActiveTextureARB = nullptr;
		zglClientActiveTextureARB = nullptr;
		ri.Printf(PRINT_ALL, "...not using GL_ARB_multitexture, < 2 texture units\n");
		return;
	}
	ri.Printf(PRINT_ALL, "...using GL_ARB_multitexture\n");
}

static void GLW_SetupExtensions(void)
{
	// This return leaves the extension pointers at the null that ZGL_Init gave them.
	if (!r_allowExtensions->integer) {
		ri.Printf(PRINT_ALL, "*** IGNORING OPENGL EXTENSIONS ***\n");
		return;
	}
	ri.Printf(PRINT_ALL, "Initializing OpenGL extensions\n");
	glConfig.textureCompression = GLW_TakeExtension("GL_S3_s3tc", "GL_S3_s3tc", r_ext_compress_textures);
	glConfig.textureEnvAdd = GLW_TakeExtension("EXT_texture_env_add", "GL_EXT_texture_env_add", r_ext_texture_env_add);
	GLW_SetupMultitexture();
	if (GLW_TakeExtension("GL_EXT_compiled_vertex_array", "GL_EXT_compiled_vertex_array",
	                      r_ext_compiled_vertex_array)) {
		GLW_GetProc(zglLockArraysEXT, "glLockArraysEXT");
		GLW_GetProc(zglUnlockArraysEXT, "glUnlockArraysEXT");
		// Locking and unlocking work only as a pair, so a driver that lists the extension but
		// lacks either function stops the start.
		if (!zglLockArraysEXT || !zglUnlockArraysEXT) {
			ri.Error(ERR_FATAL, "bad getprocaddress");
		}
	}
}

void GLimp_Init(void)
{
	r_lastValidRenderer = ri.Cvar_Get("r_lastValidRenderer", "(uninitialized)", CVAR_ARCHIVE);
	r_allowSoftwareGL = ri.Cvar_Get("r_allowSoftwareGL", "0", CVAR_LATCH);
	r_previousglDriver = ri.Cvar_Get("r_previousglDriver", "", CVAR_ROM);
	fullscreenRefused = false;

	const int rc = sdlv.Init(sdl_flags);
	if (rc < 0) {
		// A failed start of SDL is only reported here; the fatal error comes below, if the driver
		// chain ends without a window.
		ri.Printf(PRINT_ALL, "SDL: SDL_Init() failed! rc == (%d).\n", rc);
		ri.Printf(PRINT_ALL, "SDL_GetError() reports \"%s\".\n", sdlv.GetError());
	}

	glConfig.hardwareGamma = 0;
	if (r_previousglDriver->string[0]) {
		ri.Cvar_Set("r_glDriver", r_previousglDriver->string);
	}
	if (!GLW_LoadDriverChain()) {
		ri.Error(ERR_FATAL, "GLimp_Init() - could not load OpenGL subsystem\n");
	}
	ri.Cvar_Set("r_previousglDriver", r_glDriver->string);
	glConfig.driverType = 0;
	glConfig.hardwareType = HWTYPE_GENERIC;

	Q_strncpyz(glConfig.vendor, GLW_String(GL_VENDOR), sizeof(glConfig.vendor));
	Q_strncpyz(glConfig.renderer, GLW_String(GL_RENDERER), sizeof(glConfig.renderer));
	// A trailing newline would end up in the stored renderer string. The length check keeps an
	// empty string from being indexed before its start.
	const size_t len = strlen(glConfig.renderer);
	if (len && glConfig.renderer[len - 1] == '\n') {
		glConfig.renderer[len - 1] = 0;
	}
	Q_strncpyz(glConfig.version, GLW_String(GL_VERSION), sizeof(glConfig.version));
	// Today's drivers report far more than fits; the rest is cut off.
	Q_strncpyz(glConfig.extensions, GLW_String(GL_EXTENSIONS), sizeof(glConfig.extensions));

	// A separate copy is lowered, so glConfig and the archived cvar keep the driver's own
	// spelling.
	char rendererLower[sizeof(glConfig.renderer)];
	Q_strncpyz(rendererLower, glConfig.renderer, sizeof(rendererLower));
	Q_strlwr(rendererLower);

	// The initial "(uninitialized)" matches no real card, so a first start applies the defaults.
	// With the same card later, the player's own settings are left alone. The cvar may be updated
	// only after this comparison.
	if (Q_stricmp(glConfig.renderer, r_lastValidRenderer->string)) {
		GLW_NewCardDefaults(rendererLower);
	}
	glConfig.hardwareType = GLW_HardwareType(rendererLower);

	ri.Cvar_Set("r_lastValidRenderer", glConfig.renderer);
	GLW_SetupExtensions();
}

void GLimp_Shutdown(void)
{
	// Must come before ZGL_Shutdown: closing a running log points the public pointers back at the
	// driver, which would undo their nulling. It also runs when no window is open.
	ZGL_CloseLog();
	if (!screen) {
		return;
	}
	IN_DeactivateMouse();
	sdlv.QuitSubSystem(sdl_flags);
	screen = nullptr;
	// Both structures describe the context that has just gone, so nothing of it may carry over
	// into the next start.
	memset(&glConfig, 0, sizeof(glConfig));
	memset(&glState, 0, sizeof(glState));
	ZGL_Shutdown();
}

void GLimp_EndFrame(void)
{
	// Drawing to the front buffer is visible at once, so there is nothing to swap.
	if (Q_stricmp(r_drawBuffer->string, "GL_FRONT")) {
		sdlv.GL_SwapBuffers();
	}
	// Called once a frame, this also counts r_logFile down. With 2, this call starts the log, the
	// next lowers the cvar to 1, and the one after reaches 0 and stops it: two whole frames are
	// logged.
	ZGL_EnableLogging(r_logFile->integer);
}

// Each table must hold 256 entries. Multiplying by 257 repeats the byte in both halves of the
// 16-bit value: 128 becomes 32896, which is 0x8080.
void GLimp_SetGamma(const unsigned char red[256], const unsigned char green[256], const unsigned char blue[256])
{
	Uint16 ramps[3][256];
	for (int i = 0; i < 256; i++) {
		// 0..255 spread over the whole 16-bit range: 255 becomes 65535.
		ramps[0][i] = (Uint16)(red[i] * 257);
		ramps[1][i] = (Uint16)(green[i] * 257);
		ramps[2][i] = (Uint16)(blue[i] * 257);
	}
	sdlv.SetGammaRamp(ramps[0], ramps[1], ramps[2]);
}

void GLimp_LogComment(const char *) {}

// False tells the caller that there is no render thread; the sleep and wake functions below
// accordingly do nothing.
qboolean GLimp_SpawnRenderThread(void (*)(void))
{
	return qfalse;
}

void *GLimp_RendererSleep(void)
{
	return nullptr;
}

void GLimp_FrontEndSleep(void) {}
void GLimp_WakeRenderer(void *) {}
void GLimp_RenderThreadWrapper(void) {}
