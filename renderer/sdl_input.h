// Keyboard, mouse and joystick through SDL, turned into system events.
#pragma once

void IN_Init(void);
void IN_Shutdown(void);
void IN_Frame(void);
void Sys_SendKeyEvents(void);
