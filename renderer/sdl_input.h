// Keyboard, mouse and joystick through SDL, turned into system events.
#pragma once

#include <SDL/SDL.h>

void IN_Init(void);
void IN_Shutdown(void);
void IN_Frame(void);
void Sys_SendKeyEvents(void);
void IN_ActivateMouse(void);
void IN_DeactivateMouse(void);
void IN_Activate(void);
// A new window was opened: the pointer's state starts afresh.
void IN_WindowOpened(void);
void KBD_Init(void);
void KBD_Close(void);
void IN_StartupJoystick(void);
void IN_ShutdownJoystick(void);
void IN_JoyMove(void);
float JoyToF(int value);

// The SDL joystick calls, behind one table so that tests can stand in a
// joystick of their own.
typedef struct {
	int (*NumJoysticks)(void);
	const char *(*JoystickName)(int index);
	SDL_Joystick *(*JoystickOpen)(int index);
	void (*JoystickClose)(SDL_Joystick *joystick);
	void (*JoystickUpdate)(void);
	int (*JoystickNumButtons)(SDL_Joystick *joystick);
	int (*JoystickNumAxes)(SDL_Joystick *joystick);
	int (*JoystickNumHats)(SDL_Joystick *joystick);
	int (*JoystickNumBalls)(SDL_Joystick *joystick);
	Uint8 (*JoystickGetButton)(SDL_Joystick *joystick, int button);
	Sint16 (*JoystickGetAxis)(SDL_Joystick *joystick, int axis);
	Uint8 (*JoystickGetHat)(SDL_Joystick *joystick, int hat);
	int (*JoystickGetBall)(SDL_Joystick *joystick, int ball, int *dx, int *dy);
	char *(*GetError)(void);
} inJoystickCalls_t;

// Test seam: the given table replaces SDL's joystick calls; null restores them.
void IN_SetJoystickCalls(const inJoystickCalls_t *calls);
