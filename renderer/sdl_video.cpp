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

typedef struct {
	xGrabPointer_t grab;
	xUngrabPointer_t ungrab;
	xFlush_t flush;
} xlibCalls_t;

// Null where the library or a call is missing.
static const xlibCalls_t &GLW_Xlib(void)
{
	static const xlibCalls_t calls = [] {
		xlibCalls_t found{};
		if (void *xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) {
			found.grab = (xGrabPointer_t)dlsym(xlib, "XGrabPointer");
			found.ungrab = (xUngrabPointer_t)dlsym(xlib, "XUngrabPointer");
			found.flush = (xFlush_t)dlsym(xlib, "XFlush");
		}
		return found;
	}();
	return calls;
}

// SDL's own X connection; false when SDL does not draw through X.
static bool GLW_SdlX11(SDL_SysWMinfo &info)
{
	SDL_VERSION(&info.version);
	return SDL_GetWMInfo(&info) > 0 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display;
}

// SDL's connection is shared with its event thread, under SDL's lock.
static void GLW_LockX11(const SDL_SysWMinfo &info, bool lock)
{
	void (*const func)(void) = lock ? info.info.x11.lock_func : info.info.x11.unlock_func;
	if (func) {
		func();
	}
}

// While a mode set is made ready, a grab taken with no window open to find
// the pointer free is kept: SDL's grab in the mode set comes from the same
// connection, and X grants it at once, where a grab let go here could be
// taken by another program first and hold the mode set until that program
// lets go. At any other time a grab asked for with no window open only
// waits, in SDL, for a mode set that may never come.
static bool modeSetGrab;
static bool rootGrabKept;

// `release`: the grab taken to find out is let go again, for a caller whose
// next step may not grab it (a toggle that fails).
static bool GLW_PointerFree(bool release)
{
	SDL_SysWMinfo info;
	if (!GLW_SdlX11(info)) {
		return true;  // no X: nothing waits on another program
	}
	const xlibCalls_t &x = GLW_Xlib();
	if (!x.grab || !x.ungrab || !x.flush) {
		return false;  // cannot tell: better no grab than a hang
	}
	Display *display = info.info.x11.display;
	GLW_LockX11(info, true);
	int result;
	if (screen && info.info.x11.window) {
		// The grab SDL is about to take, on its own connection: a grab that
		// succeeds is simply taken over by SDL's; an unmapped window fails too.
		const Window window = info.info.x11.window;
		result = x.grab(display, window, True, 0, GrabModeAsync, GrabModeAsync, window, None, CurrentTime);
		if (result == GrabSuccess && release) {
			x.ungrab(display, CurrentTime);
		}
	} else {
		// No window yet: the screen's root window stands in, kept only for
		// a mode set that is to take it over.
		result = x.grab(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None, None,
		                CurrentTime);
		if (result == GrabSuccess && (release || !modeSetGrab)) {
			x.ungrab(display, CurrentTime);
		}
		rootGrabKept = result == GrabSuccess && !release && modeSetGrab;
	}
	x.flush(display);
	GLW_LockX11(info, false);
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

void GLW_ModeSetGrab(bool begin)
{
	modeSetGrab = begin;
	if (begin) {
		// With no window open SDL's grab is only a wish, kept for the next
		// mode set since the input asked for it, unchecked since: the mode
		// set asks again and has the pointer checked then.
		SDL_WM_GrabInput(SDL_GRAB_OFF);
		return;
	}
	if (!rootGrabKept) {
		return;
	}
	rootGrabKept = false;
	// A window's mode set took the grab over; without one SDL lets go of
	// nothing, and the grab is let go here.
	SDL_SysWMinfo info;
	const xlibCalls_t &x = GLW_Xlib();
	if (screen || !GLW_SdlX11(info) || !x.ungrab || !x.flush) {
		return;
	}
	GLW_LockX11(info, true);
	x.ungrab(info.info.x11.display, CurrentTime);
	x.flush(info.info.x11.display);
	GLW_LockX11(info, false);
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
