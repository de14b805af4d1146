// Keyboard, mouse and joystick through SDL, turned into system events.
#include "renderer/sdl_input.h"

#include <SDL/SDL.h>

#include "common/cvar.h"

void IN_Init(void)
{
	Cvar_Get("in_mouse", "1", CVAR_ARCHIVE);
	Cvar_Get("in_joyBallScale", "0.02", CVAR_ARCHIVE);
	Cvar_Get("joy_threshold", "0.15", CVAR_ARCHIVE);
	Cvar_Get("in_mousegrab", "1", CVAR_ARCHIVE);
	Cvar_Get("in_joystick", "0", CVAR_ARCHIVE | CVAR_LATCH);
}

void IN_Shutdown(void) {}

void IN_Frame(void) {}

void Sys_SendKeyEvents(void)
{
	if (!SDL_WasInit(SDL_INIT_VIDEO)) {
		return;
	}
	// Without a window there is nothing to translate yet; drain the queue
	// so SDL never blocks on a full one.
	SDL_Event event;
	while (SDL_PollEvent(&event)) {
	}
}
