#include "renderer/sdl_video.h"

static const sdlVideoCalls_t sdlRealCalls = {
    SDL_Init,         SDL_QuitSubSystem,     SDL_GetError,       SDL_ClearError,
    SDL_GL_LoadLibrary, SDL_GL_GetProcAddress, SDL_GL_SetAttribute, SDL_SetVideoMode,
    SDL_ShowCursor,   SDL_WM_GrabInput,      SDL_WM_SetCaption,  SDL_WM_ToggleFullScreen,
    SDL_EnableUNICODE, SDL_EnableKeyRepeat,  SDL_GL_SwapBuffers, SDL_SetGammaRamp,
};

sdlVideoCalls_t sdlv = sdlRealCalls;
SDL_Surface *screen;

void GLimp_SetVideoCalls(const sdlVideoCalls_t *calls)
{
	sdlv = calls ? *calls : sdlRealCalls;
}
