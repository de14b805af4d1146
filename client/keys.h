// Key numbers and their names, the three binding layers and what a key event
// does: the widget library, the console toggle or the bound command text.
#pragma once

#include "client/keycodes.h"
#include "common/q_shared.h"

#define MAX_KEYS 256

typedef struct {
	int down;     // in `keys` held; in `altkeys`/`ctrlkeys` pressed with ALT/CTRL held
	int repeats;  // down events since the press (`keys` only)
	char *binding;  // zone copy, or null when never bound
} qkey_t;

extern qkey_t keys[MAX_KEYS];
extern qkey_t altkeys[MAX_KEYS];
extern qkey_t ctrlkeys[MAX_KEYS];
// Keys whose bindings still run while the widget library owns the keyboard.
extern int menubound[MAX_KEYS];
extern int anykeydown;

int Key_StringToKeynum(const char *str);
const char *Key_KeynumToString(int keynum);
void Key_SetBinding(int keynum, const char *binding);
void Key_SetAltBinding(int keynum, const char *binding);
void Key_SetCtrlBinding(int keynum, const char *binding);
const char *Key_GetBinding(int keynum);
const char *Key_GetKeynameForCommand(const char *command);
void Key_GetKeysForCommand(const char *command, int *key1, int *key2);
int Key_IsDown(int keynum);
void Key_ClearStates(void);
int Key_GetOverstrikeMode(void);
void Key_SetOverstrikeMode(int state);
void CL_Key_ForceCommand(int key, int time);

// What the key handling asks of the widget library.
int UI_MenuUp(void);
void UI_MenuEscape(const char *name);
int UI_KeyEvent(int key, unsigned time);
int UI_BindActive(void);
void UI_ToggleConsole(void);
void UI_CharEvent(int character);

typedef struct {
	int (*MenuUp)(void);
	void (*MenuEscape)(const char *name);
	int (*KeyEvent)(int key, unsigned time);
	int (*BindActive)(void);
	void (*ToggleConsole)(void);
	void (*CharEvent)(int character);
} keyUiCalls_t;

// Test seam: the given table replaces the widget library's calls above;
// null restores them.
void Key_SetUiCalls(const keyUiCalls_t *calls);
