// Binding the GL library's entry points to the public and driver tables.
#include <sys/stat.h>

#include <cstdlib>

#include "renderer/qgl_local.h"
#include "renderer/sdl_video.h"
#include "renderer/tr_local.h"

#define QGL_ENTRY(ret, name, params, args) ret(*zgl##name) params;
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

#define QGL_ENTRY(ret, name, params, args) ret(*dll##name) params;
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

void (*zglActiveTextureARB)(GLenum texture);
void (*zglClientActiveTextureARB)(GLenum texture);
void (*zglMultiTexCoord2fARB)(GLenum target, GLfloat s, GLfloat t);
void (*zglLockArraysEXT)(GLint first, GLsizei count);
void (*zglUnlockArraysEXT)(void);
int zglTextureEnvCombineExists;

enum {
#define QGL_ENTRY(ret, name, params, args) QGL_INDEX_##name,
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
	QGL_NUM_ENTRIES
};
static_assert(QGL_NUM_ENTRIES == 336, "OpenGL 1.1 has 336 entry points");

static const char *const qglNames[QGL_NUM_ENTRIES] = {
#define QGL_ENTRY(ret, name, params, args) "gl" #name,
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
};

// The library name comes from an archived cvar: only a bare name (found on
// the system's library path) or an absolute path to an existing file is
// handed to the loader, never a path relative to the working folder.
static bool ZGL_DriverNameAllowed(const char *name)
{
	if (!name[0] || strstr(name, "..")) {
		return false;
	}
	if (name[0] == '/') {
		struct stat st;
		return stat(name, &st) == 0 && S_ISREG(st.st_mode);
	}
	return !strchr(name, '/');
}

int ZGL_Init(const char *driverName)
{
	if (!getenv("MESA_GLX_FX")) {
		setenv("MESA_GLX_FX", "f", 1);
	}
	setenv("FX_GLIDE_NO_SPLASH", "1", 1);
	setenv("MESA_FX_NO_SIGNALS", "ihatesegfaults", 1);

	if (!ZGL_DriverNameAllowed(driverName)) {
		ri.Printf(PRINT_ALL, "refusing \"%s\": not a library name or an absolute path to a file\n", driverName);
		return 0;
	}

	sdlv.ClearError();
	const int rc = sdlv.GL_LoadLibrary(driverName);
	if (rc < 0) {
		ri.Printf(PRINT_ALL, "SDL: SDL_GL_LoadLibrary() failed! rc == (%d).\n", rc);
		ri.Printf(PRINT_ALL, "SDL_GetError() reports \"%s\".\n", sdlv.GetError());
		return 0;
	}

	// Every entry point is resolved before any pointer changes, so that a
	// library lacking one is refused whole and no null pointer is ever called.
	void *found[QGL_NUM_ENTRIES];
	for (int i = 0; i < QGL_NUM_ENTRIES; i++) {
		found[i] = sdlv.GL_GetProcAddress(qglNames[i]);
		if (!found[i]) {
			ri.Printf(PRINT_ALL, "SDL_GL_GetProcAddress() found no \"%s\" in %s\n", qglNames[i], driverName);
			return 0;
		}
	}

#define QGL_ENTRY(ret, name, params, args) \
	dll##name = reinterpret_cast<ret(*) params>(found[QGL_INDEX_##name]);
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
	ZGL_BindDriver();

	zglActiveTextureARB = nullptr;
	zglClientActiveTextureARB = nullptr;
	zglMultiTexCoord2fARB = nullptr;
	zglLockArraysEXT = nullptr;
	zglUnlockArraysEXT = nullptr;
	return 1;
}

void ZGL_BindDriver(void)
{
#define QGL_ENTRY(ret, name, params, args) zgl##name = dll##name;
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
}

void ZGL_Shutdown(void)
{
#define QGL_ENTRY(ret, name, params, args) zgl##name = nullptr;
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
}
