// The SDL video calls of the window and GL layers, behind one table so that
// tests can script what SDL answers (a refused mode, a software renderer,
// a library without some entry point).
#pragma once

#include <SDL/SDL.h>

typedef struct {
	int (*Init)(Uint32 flags);
	void (*QuitSubSystem)(Uint32 flags);
	char *(*GetError)(void);
	void (*ClearError)(void);
	int (*GL_LoadLibrary)(const char *path);
	void *(*GL_GetProcAddress)(const char *proc);
	int (*GL_SetAttribute)(SDL_GLattr attr, int value);
	SDL_Surface *(*SetVideoMode)(int width, int height, int bpp, Uint32 flags);
	int (*ShowCursor)(int toggle);
	SDL_GrabMode (*WM_GrabInput)(SDL_GrabMode mode);
	void (*WM_SetCaption)(const char *title, const char *icon);
	int (*WM_ToggleFullScreen)(SDL_Surface *surface);
	int (*EnableUNICODE)(int enable);
	int (*EnableKeyRepeat)(int delay, int interval);
	void (*GL_SwapBuffers)(void);
	int (*SetGammaRamp)(const Uint16 *red, const Uint16 *green, const Uint16 *blue);
} sdlVideoCalls_t;

// The calls in use.
extern sdlVideoCalls_t sdlv;
// Test seam: the given table replaces SDL's own calls; null restores them.
void GLimp_SetVideoCalls(const sdlVideoCalls_t *calls);

// Around a mode set: from `begin` on, the pointer found free with no window
// open stays the game's until the mode set's own grab takes it over; the end
// lets go of it when no window did.
void GLW_ModeSetGrab(bool begin);

// The window's surface; null while no window is open.
extern SDL_Surface *screen;
