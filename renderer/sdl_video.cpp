#include "renderer/sdl_video.h"

#include <dlfcn.h>

#include "common/common.h"
// After the engine's headers: Xlib defines words such as None and Bool.
#include <SDL/SDL_syswm.h>

// SDL's X11 grab retries until it succeeds: while another program holds
// the pointer (a second game on the same desktop) it would wait for ever,
// deaf to Ctrl-C. The pointer is tried once first, through the Xlib SDL
// itself uses, and a grab that cannot be had is left out.
typedef int (*xGrabPointer_t)(Display *, Window, Bool, unsigned int, int, int, Window, Cursor, Time);
typedef int (*xUngrabPointer_t)(Display *, Time);
typedef int (*xFlush_t)(Display *);

// `release`: the grab taken on the window to find out is let go again, for
// a caller whose next step may not grab it (a toggle that fails).
static bool GLW_PointerFree(bool release)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) {
		return true;  // no X: nothing waits on another program
	}
	static void *xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
	const auto grab = xlib ? (xGrabPointer_t)dlsym(xlib, "XGrabPointer") : nullptr;
	const auto ungrab = xlib ? (xUngrabPointer_t)dlsym(xlib, "XUngrabPointer") : nullptr;
	const auto flush = xlib ? (xFlush_t)dlsym(xlib, "XFlush") : nullptr;
	if (!grab || !ungrab || !flush) {
		return false;  // cannot tell: better no grab than a hang
	}
	Display *display = info.info.x11.display;
	if (info.info.x11.lock_func) {
		info.info.x11.lock_func();
	}
	int result;
	if (screen && info.info.x11.window) {
		// The grab SDL is about to take, on its own connection: a grab that
		// succeeds is simply taken over by SDL's; an unmapped window fails too.
		const Window window = info.info.x11.window;
		result = grab(display, window, True, 0, GrabModeAsync, GrabModeAsync, window, None, CurrentTime);
		if (result == GrabSuccess && release) {
			ungrab(display, CurrentTime);
		}
	} else {
		// No window yet: the screen's root window stands in, and is let go at once.
		result = grab(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None, None,
		              CurrentTime);
		if (result == GrabSuccess) {
			ungrab(display, CurrentTime);
		}
	}
	flush(display);
	if (info.info.x11.unlock_func) {
		info.info.x11.unlock_func();
	}
	return result == GrabSuccess;
}

// SDL_WM_GrabInput that never waits: a grab another program holds the
// pointer against is not taken, and the answer is then "off".
static SDL_GrabMode GLW_GrabInput(SDL_GrabMode mode)
{
	if (mode == SDL_GRAB_ON && SDL_WM_GrabInput(SDL_GRAB_QUERY) != SDL_GRAB_ON && !GLW_PointerFree(false)) {
		Com_Printf("...another program holds the pointer: going on without the grab\n");
		return SDL_GRAB_OFF;
	}
	return SDL_WM_GrabInput(mode);
}

// SDL_WM_ToggleFullScreen that never waits: full screen grabs the pointer,
// which SDL waits for as long as another program holds it. The window then
// stays a window, and 0 says that nothing was toggled. A pointer the game
// holds itself is free.
static int GLW_ToggleFullScreen(SDL_Surface *surface)
{
	const bool toFullscreen = surface && !(surface->flags & SDL_FULLSCREEN);
	if (toFullscreen && SDL_WM_GrabInput(SDL_GRAB_QUERY) != SDL_GRAB_ON && !GLW_PointerFree(true)) {
		Com_Printf("Another program holds the pointer: the game stays in its window\n");
		return 0;
	}
	return SDL_WM_ToggleFullScreen(surface);
}

static const sdlVideoCalls_t sdlRealCalls = {
    SDL_Init,         SDL_QuitSubSystem,     SDL_GetError,       SDL_ClearError,
    SDL_GL_LoadLibrary, SDL_GL_GetProcAddress, SDL_GL_SetAttribute, SDL_SetVideoMode,
    SDL_ShowCursor,   GLW_GrabInput,         SDL_WM_SetCaption,  GLW_ToggleFullScreen,
    SDL_EnableUNICODE, SDL_EnableKeyRepeat,  SDL_GL_SwapBuffers, SDL_SetGammaRamp,
};

sdlVideoCalls_t sdlv = sdlRealCalls;
SDL_Surface *screen;

void GLimp_SetVideoCalls(const sdlVideoCalls_t *calls)
{
	sdlv = calls ? *calls : sdlRealCalls;
}
