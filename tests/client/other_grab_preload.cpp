// Preloaded into a game to play another program on its X server, one that
// takes the pointer and keeps it for good: before the game starts
// (VEXL_TEST_OTHER_GRAB=start), right after the game first asked SDL for
// the grab (=grabinput), or as the game sets its mode, just before SDL's
// mode set runs: the first (=modeset) or the first for a window (=window).
// A connection of its own makes it another client to the server.
// With VEXL_TEST_NO_FULLSCREEN set, every full-screen mode set fails, as on
// a display that cannot go full screen. The file VEXL_TEST_GRAB_LOG names
// gets a line for each mode set ("mode fullscreen" or "mode window") and
// one for the grab ("grab <when> <the server's answer>").
#include <SDL/SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Open for the life of the process, and with it the grab.
Display *other;

void Note(const char *line)
{
	const char *path = getenv("VEXL_TEST_GRAB_LOG");
	if (FILE *f = path ? fopen(path, "a") : nullptr) {
		fprintf(f, "%s\n", line);
		fclose(f);
	}
}

void GrabIfAskedAt(const char *when)
{
	const char *asked = getenv("VEXL_TEST_OTHER_GRAB");
	if (other || !asked || strcmp(asked, when)) {
		return;
	}
	other = XOpenDisplay(nullptr);
	const char *answer = "no display";
	if (other) {
		static const char *const answers[] = {"GrabSuccess", "AlreadyGrabbed", "GrabInvalidTime", "GrabNotViewable",
		                                      "GrabFrozen"};
		const int result = XGrabPointer(other, DefaultRootWindow(other), False, 0, GrabModeAsync, GrabModeAsync,
		                                None, None, CurrentTime);
		answer = result >= 0 && result <= GrabFrozen ? answers[result] : "unknown";
	}
	char line[64];
	snprintf(line, sizeof(line), "grab %s %s", when, answer);
	Note(line);
}

__attribute__((constructor)) void AtStart()
{
	GrabIfAskedAt("start");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) SDL_GrabMode SDL_WM_GrabInput(SDL_GrabMode mode)
{
	auto real = reinterpret_cast<SDL_GrabMode (*)(SDL_GrabMode)>(dlsym(RTLD_NEXT, "SDL_WM_GrabInput"));
	const SDL_GrabMode result = real ? real(mode) : SDL_GRAB_OFF;
	if (mode == SDL_GRAB_ON) {
		GrabIfAskedAt("grabinput");
	}
	return result;
}

extern "C" __attribute__((visibility("default"))) SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp,
                                                                                 Uint32 flags)
{
	const bool fullscreen = flags & SDL_FULLSCREEN;
	Note(fullscreen ? "mode fullscreen" : "mode window");
	GrabIfAskedAt("modeset");
	if (!fullscreen) {
		GrabIfAskedAt("window");
	}
	if (fullscreen && getenv("VEXL_TEST_NO_FULLSCREEN")) {
		SDL_SetError("no full screen on this display");
		return nullptr;
	}
	auto real = reinterpret_cast<SDL_Surface *(*)(int, int, int, Uint32)>(dlsym(RTLD_NEXT, "SDL_SetVideoMode"));
	return real ? real(width, height, bpp, flags) : nullptr;
}
