// The client's services that the rest of the engine calls. The client is
// built in stages: what stands here is what the core needs of it today.
#pragma once

#include "common/msg.h"
#include "common/net_chan.h"

struct cvar_s;

// Bits of cls.keyOwners: who takes keys before the bindings.
#define KEYOWNER_RESERVED 1  // tested by character input and the input glue, never set
#define KEYOWNER_UI 2        // the widget library owns the keyboard

typedef struct {
	int realTime;   // milliseconds since CL_Init; the framework's clock
	int keyOwners;  // KEYOWNER_* bits
} clientStatic_t;

// The client's per-level state.
typedef struct {
	int mouseX, mouseY;  // the UI cursor, in pixels
	int mouseButtons;    // bit n: key K_MOUSE1 + n held
} clientLevel_t;

extern clientStatic_t cls;
extern clientLevel_t cl;
// UI cursor mode: the mouse moves the UI cursor and its buttons go to the UI.
extern int in_guimouse;
extern struct cvar_s *cl_shownet;

void CL_Init(void);
void CL_Frame(int msec);
void CL_Shutdown(void);
void CL_UpdateLoadingScreen(void);
void CL_InitKeyCommands(void);
void Key_WriteBindings(fileHandle_t f);
void CL_AbnormalDisconnect(void);
void CL_FlushMemory(void);
void CL_StartHunkUsers(void);
void CL_KeyEvent(int key, int down, int time);
void CL_CharEvent(int character);
void CL_MouseEvent(int dx, int dy, int time);
void CL_JoystickEvent(int axis, int value, int time);
void CL_PacketEvent(netadr_t from, msg_t *message);
void CL_MapLoading(int fullReload);
int CL_GameCommand(void);
void CL_ForwardCommandToServer(void);
void UI_PrintConsole(const char *text);

// The UI cursor; each pointer may be null. The buttons are reported only in
// UI cursor mode, else 0.
void CL_GetMouseState(int *x, int *y, int *buttons);
void CL_SetMousePos(int x, int y);
void SCR_UpdateScreen(void);
void SCR_DebugGraph(float value, int color);
