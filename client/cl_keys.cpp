// Key names, the three binding layers, their console commands and the
// configuration lines, and the dispatch of every key event.
#include "client/keys.h"

#include <stdio.h>
#include <string.h>

#include "client/client.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"

qkey_t keys[MAX_KEYS];
qkey_t altkeys[MAX_KEYS];
qkey_t ctrlkeys[MAX_KEYS];
int menubound[MAX_KEYS];
int anykeydown;

static int alt_down;
static int ctrl_down;
static int key_overstrikeMode;
// The time of the last ESC that was not taken as the second of a pair.
static int key_lastEscapeTime;

// A second ESC within this time always goes to the menus.
#define KEY_DOUBLE_ESCAPE_MSEC 1000
// Unbound keys from here on (the joystick's upper buttons and the aux keys)
// say so; the player has no other way to learn their names.
#define KEY_FIRST_ANNOUNCED_UNBOUND K_JOY16
// The player-state statistic whose bit 0 is set while a cinematic runs.
#define KEY_CINEMATIC_STAT 14

static const keyUiCalls_t keyUiDefault = {
    UI_MenuUp, UI_MenuEscape, UI_KeyEvent, UI_BindActive, UI_ToggleConsole, UI_CharEvent,
};
static keyUiCalls_t keyUi = keyUiDefault;

void Key_SetUiCalls(const keyUiCalls_t *calls)
{
	keyUi = calls ? *calls : keyUiDefault;
}

struct keyname_t {
	const char *name;
	int keynum;
};

// Looked up first to last; the order decides which name a number gets.
static const keyname_t keynames[] = {
    {"TAB", K_TAB}, {"ENTER", K_ENTER}, {"ESCAPE", K_ESCAPE}, {"SPACE", K_SPACE},
    {"BACKSPACE", K_BACKSPACE},
    {"UPARROW", K_UPARROW}, {"DOWNARROW", K_DOWNARROW}, {"LEFTARROW", K_LEFTARROW},
    {"RIGHTARROW", K_RIGHTARROW},
    {"ALT", K_ALT}, {"CTRL", K_CTRL}, {"SHIFT", K_SHIFT},
    {"COMMAND", K_COMMAND}, {"CAPSLOCK", K_CAPSLOCK},
    {"F1", K_F1}, {"F2", K_F2}, {"F3", K_F3}, {"F4", K_F4}, {"F5", K_F5}, {"F6", K_F6},
    {"F7", K_F7}, {"F8", K_F8}, {"F9", K_F9}, {"F10", K_F10}, {"F11", K_F11}, {"F12", K_F12},
    {"INS", K_INS}, {"DEL", K_DEL}, {"PGDN", K_PGDN}, {"PGUP", K_PGUP}, {"HOME", K_HOME},
    {"END", K_END},
    {"MOUSE1", K_MOUSE1}, {"MOUSE2", K_MOUSE2}, {"MOUSE3", K_MOUSE3}, {"MOUSE4", K_MOUSE4},
    {"MOUSE5", K_MOUSE5},
    {"MWHEELUP", K_MWHEELUP}, {"MWHEELDOWN", K_MWHEELDOWN},
    {"JOY1", K_JOY1}, {"JOY2", K_JOY1 + 1}, {"JOY3", K_JOY1 + 2}, {"JOY4", K_JOY1 + 3},
    {"JOY5", K_JOY1 + 4}, {"JOY6", K_JOY1 + 5}, {"JOY7", K_JOY1 + 6}, {"JOY8", K_JOY1 + 7},
    {"JOY9", K_JOY1 + 8}, {"JOY10", K_JOY1 + 9}, {"JOY11", K_JOY1 + 10}, {"JOY12", K_JOY1 + 11},
    {"JOY13", K_JOY1 + 12}, {"JOY14", K_JOY1 + 13}, {"JOY15", K_JOY1 + 14}, {"JOY16", K_JOY16},
    {"JOY17", K_JOY17}, {"JOY18", K_JOY18}, {"JOY19", K_JOY19}, {"JOY20", K_JOY20},
    {"JOY21", K_JOY21}, {"JOY22", K_JOY22}, {"JOY23", K_JOY23}, {"JOY24", K_JOY24},
    {"JOY25", K_JOY25}, {"JOY26", K_JOY26}, {"JOY27", K_JOY27}, {"JOY28", K_JOY27 + 1},
    {"JOY29", K_JOY27 + 2}, {"JOY30", K_JOY27 + 3}, {"JOY31", K_JOY27 + 4}, {"JOY32", K_JOY32},
    {"AUX1", K_AUX1}, {"AUX2", K_AUX1 + 1}, {"AUX3", K_AUX1 + 2}, {"AUX4", K_AUX1 + 3},
    {"AUX5", K_AUX1 + 4}, {"AUX6", K_AUX1 + 5}, {"AUX7", K_AUX1 + 6}, {"AUX8", K_AUX1 + 7},
    {"AUX9", K_AUX1 + 8}, {"AUX10", K_AUX1 + 9}, {"AUX11", K_AUX1 + 10}, {"AUX12", K_AUX1 + 11},
    {"AUX13", K_AUX1 + 12}, {"AUX14", K_AUX1 + 13}, {"AUX15", K_AUX1 + 14}, {"AUX16", K_AUX16},
    {"KP_HOME", K_KP_HOME}, {"KP_UPARROW", K_KP_UPARROW}, {"KP_PGUP", K_KP_PGUP},
    {"KP_LEFTARROW", K_KP_LEFTARROW}, {"KP_5", K_KP_5}, {"KP_RIGHTARROW", K_KP_RIGHTARROW},
    {"KP_END", K_KP_END}, {"KP_DOWNARROW", K_KP_DOWNARROW}, {"KP_PGDN", K_KP_PGDN},
    {"KP_ENTER", K_KP_ENTER}, {"KP_INS", K_KP_INS}, {"KP_DEL", K_KP_DEL},
    {"KP_SLASH", K_KP_SLASH}, {"KP_MINUS", K_KP_MINUS}, {"KP_PLUS", K_KP_PLUS},
    {"KP_NUMLOCK", K_KP_NUMLOCK}, {"KP_STAR", K_KP_STAR}, {"KP_EQUALS", K_KP_EQUALS},
    {"PAUSE", K_PAUSE},
    {"SEMICOLON", ';'},
    {nullptr, 0},
};
static_assert(sizeof(keynames) / sizeof(keynames[0]) == 107 + 1);

static bool Key_InRange(int keynum)
{
	return keynum >= 0 && keynum < MAX_KEYS;
}

//
// Names
//

static int Key_HexDigit(char c)
{
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	return 0;
}

int Key_StringToKeynum(const char *str)
{
	if (!str || !str[0]) {
		return -1;
	}
	if (!str[1]) {
		// A byte above 127 is not a key of its own (and would index the
		// tables below 0 as a signed character).
		return (unsigned char)str[0] < 128 ? str[0] : -1;
	}
	if (str[0] == '0' && str[1] == 'x' && strlen(str) == 4) {
		return Key_HexDigit(str[2]) * 16 + Key_HexDigit(str[3]);
	}
	for (const keyname_t *kn = keynames; kn->name; kn++) {
		if (!Q_stricmp(str, kn->name)) {
			return kn->keynum;
		}
	}
	return -1;
}

const char *Key_KeynumToString(int keynum)
{
	static char text[5];

	if (keynum == -1) {
		return "<KEY NOT FOUND>";
	}
	if (!Key_InRange(keynum)) {
		return "<OUT OF RANGE>";
	}
	// Quotes and semicolons would end the word on a configuration line.
	if (keynum > 32 && keynum < 127 && keynum != '"' && keynum != ';') {
		text[0] = (char)keynum;
		text[1] = 0;
		return text;
	}
	for (const keyname_t *kn = keynames; kn->name; kn++) {
		if (kn->keynum == keynum) {
			return kn->name;
		}
	}
	Com_sprintf(text, sizeof(text), "0x%02x", keynum);
	return text;
}

//
// Bindings
//

static bool Key_Bindable(int keynum, const char *binding)
{
	if (!Key_InRange(keynum) || !binding) {
		return false;
	}
	// Written back between quotes on a line of its own, such a text would
	// read back as something else.
	if (strpbrk(binding, "\"\r\n")) {
		Com_Printf("Can't bind %s: a binding may not hold '\"' or a line break\n", Key_KeynumToString(keynum));
		return false;
	}
	return true;
}

static void Key_SetLayerBinding(qkey_t *layer, int keynum, const char *binding)
{
	if (!Key_Bindable(keynum, binding)) {
		return;
	}
	if (layer[keynum].binding) {
		Z_Free(layer[keynum].binding);
	}
	layer[keynum].binding = CopyString(binding);
	cvar_modifiedFlags |= CVAR_ARCHIVE;
}

void Key_SetBinding(int keynum, const char *binding)
{
	Key_SetLayerBinding(keys, keynum, binding);
}

void Key_SetAltBinding(int keynum, const char *binding)
{
	Key_SetLayerBinding(altkeys, keynum, binding);
}

void Key_SetCtrlBinding(int keynum, const char *binding)
{
	Key_SetLayerBinding(ctrlkeys, keynum, binding);
}

const char *Key_GetBinding(int keynum)
{
	if (!Key_InRange(keynum)) {
		return "";
	}
	return keys[keynum].binding;
}

static int Key_NextKeyForCommand(const char *command, int from)
{
	for (int i = from; i < MAX_KEYS; i++) {
		if (keys[i].binding && !Q_stricmp(command, keys[i].binding)) {
			return i;
		}
	}
	return -1;
}

const char *Key_GetKeynameForCommand(const char *command)
{
	const int key = Key_NextKeyForCommand(command, 0);
	return key < 0 ? "Unknown Command" : Key_KeynumToString(key);
}

void Key_GetKeysForCommand(const char *command, int *key1, int *key2)
{
	*key1 = Key_NextKeyForCommand(command, 0);
	*key2 = *key1 < 0 ? -1 : Key_NextKeyForCommand(command, *key1 + 1);
}

int Key_IsDown(int keynum)
{
	return Key_InRange(keynum) ? keys[keynum].down : 0;
}

int Key_GetOverstrikeMode(void)
{
	return key_overstrikeMode;
}

void Key_SetOverstrikeMode(int state)
{
	key_overstrikeMode = state;
}

void Key_WriteBindings(fileHandle_t f)
{
	FS_Printf(f, "unbindall\n");
	for (int i = 0; i < MAX_KEYS; i++) {
		if (keys[i].binding && keys[i].binding[0]) {
			FS_Printf(f, "bind %s \"%s\"\n", Key_KeynumToString(i), keys[i].binding);
		}
		if (altkeys[i].binding && altkeys[i].binding[0]) {
			FS_Printf(f, "altbind %s \"%s\"\n", Key_KeynumToString(i), altkeys[i].binding);
		}
		if (ctrlkeys[i].binding && ctrlkeys[i].binding[0]) {
			FS_Printf(f, "ctrlbind %s \"%s\"\n", Key_KeynumToString(i), ctrlkeys[i].binding);
		}
	}
}

//
// Console commands
//

struct bindLayer_t {
	qkey_t *table;
	void (*set)(int keynum, const char *binding);
	const char *bindUsage;
	const char *unbindUsage;
};

static const bindLayer_t bindNormal = {keys, Key_SetBinding, "bind <key> [command] : attach a command to a key\n",
                                       "unbind <key> : remove commands from a key\n"};
static const bindLayer_t bindAlt = {altkeys, Key_SetAltBinding, "altbind <key> [command] : attach a command to a key\n",
                                    "unaltbind <key> : remove commands from a key\n"};
static const bindLayer_t bindCtrl = {ctrlkeys, Key_SetCtrlBinding,
                                     "ctrlbind <key> [command] : attach a command to a key\n",
                                     "unctrlbind <key> : remove commands from a key\n"};

// The key named by the first argument, or -1 after saying it is none.
static int Key_ArgumentKey(void)
{
	const int key = Key_StringToKeynum(Cmd_Argv(1));
	if (key == -1) {
		Com_Printf("\"%s\" isn't a valid key\n", Cmd_Argv(1));
	}
	return key;
}

static void Key_BindLayer(const bindLayer_t &layer)
{
	const int argc = Cmd_Argc();
	if (argc < 2) {
		Com_Printf("%s", layer.bindUsage);
		return;
	}
	const int key = Key_ArgumentKey();
	if (key == -1) {
		return;
	}
	if (argc == 2) {
		if (layer.table[key].binding) {
			Com_Printf("\"%s\" = \"%s\"\n", Cmd_Argv(1), layer.table[key].binding);
		} else {
			Com_Printf("\"%s\" is not bound\n", Cmd_Argv(1));
		}
		return;
	}
	char command[MAX_STRING_CHARS] = "";
	for (int i = 2; i < argc; i++) {
		Q_strcat(command, sizeof(command), Cmd_Argv(i));
		if (i != argc - 1) {
			Q_strcat(command, sizeof(command), " ");
		}
	}
	layer.set(key, command);
}

static void Key_UnbindLayer(const bindLayer_t &layer)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("%s", layer.unbindUsage);
		return;
	}
	const int key = Key_ArgumentKey();
	if (key != -1) {
		layer.set(key, "");
	}
}

static void Key_ListLayer(const bindLayer_t &layer)
{
	for (int i = 0; i < MAX_KEYS; i++) {
		if (layer.table[i].binding && layer.table[i].binding[0]) {
			Com_Printf("%s \"%s\"\n", Key_KeynumToString(i), layer.table[i].binding);
		}
	}
}

static void Key_Bind_f(void) { Key_BindLayer(bindNormal); }
static void Key_AltBind_f(void) { Key_BindLayer(bindAlt); }
static void Key_CtrlBind_f(void) { Key_BindLayer(bindCtrl); }
static void Key_Unbind_f(void) { Key_UnbindLayer(bindNormal); }
static void Key_UnAltBind_f(void) { Key_UnbindLayer(bindAlt); }
static void Key_UnCtrlBind_f(void) { Key_UnbindLayer(bindCtrl); }
static void Key_Bindlist_f(void) { Key_ListLayer(bindNormal); }
static void Key_AltBindlist_f(void) { Key_ListLayer(bindAlt); }
static void Key_CtrlBindlist_f(void) { Key_ListLayer(bindCtrl); }

static void Key_Unbindall_f(void)
{
	for (int i = 0; i < MAX_KEYS; i++) {
		if (keys[i].binding) {
			Key_SetBinding(i, "");
		}
	}
}

void CL_InitKeyCommands(void)
{
	Cmd_AddCommand("bind", Key_Bind_f);
	Cmd_AddCommand("altbind", Key_AltBind_f);
	Cmd_AddCommand("ctrlbind", Key_CtrlBind_f);
	Cmd_AddCommand("unbind", Key_Unbind_f);
	Cmd_AddCommand("unaltbind", Key_UnAltBind_f);
	Cmd_AddCommand("unctrlbind", Key_UnCtrlBind_f);
	Cmd_AddCommand("unbindall", Key_Unbindall_f);
	Cmd_AddCommand("bindlist", Key_Bindlist_f);
	Cmd_AddCommand("altbindlist", Key_AltBindlist_f);
	Cmd_AddCommand("ctrlbindlist", Key_CtrlBindlist_f);
	for (int key = K_F1; key <= K_F12; key++) {
		menubound[key] = 1;
	}
}

//
// Key events
//

static const char *Key_LayerBinding(const qkey_t *layer, int key)
{
	const char *binding = layer[key].binding;
	return binding && binding[0] ? binding : nullptr;
}

// A "+" command carries the key and the time, so that its release can
// find the press; anything else runs as it is.
static void Key_AddBindingPress(const char *binding, int key, int time)
{
	if (binding[0] == '+') {
		Cbuf_AddText(va("%s %i %i\n", binding, key, time));
	} else {
		Cbuf_AddText(binding);
		Cbuf_AddText("\n");
	}
}

static void Key_AddBindingRelease(const char *binding, int key, int time)
{
	if (binding && binding[0] == '+') {
		Cbuf_AddText(va("-%s %i %i\n", binding + 1, key, time));
	}
}

static void Key_AnnounceUnbound(int key)
{
	if (key >= KEY_FIRST_ANNOUNCED_UNBOUND) {
		Com_Printf("%s is unbound, use controls menu to set.\n", Key_KeynumToString(key));
	}
}

static void Key_Escape(int time)
{
	const int menuUp = keyUi.MenuUp();
	if ((long long)time - key_lastEscapeTime < KEY_DOUBLE_ESCAPE_MSEC) {
		keyUi.MenuEscape("main");
		return;
	}
	key_lastEscapeTime = time;
	if (menuUp) {
		keyUi.MenuEscape("main");
		return;
	}
	if (cls.state == CA_ACTIVE && (cl.snap.ps.stats[KEY_CINEMATIC_STAT] & 1)) {
		Cbuf_AddText("skipcinematic\n");
		return;
	}
	// A join runs no game yet, whatever its step: ESC goes to the menus
	// (UI_MenuEscape, which tells whether the join is left) as it brings
	// them up with no game at all. A demo not yet showing and a cinematic
	// take none.
	if (CL_NoGameYet() || CL_Joining() || cls.state == CA_ACTIVE) {
		keyUi.MenuEscape("main");
	}
}

static void Key_Press(int key, int time)
{
	if (((cls.keyOwners & KEYOWNER_UI) && !menubound[key]) || keyUi.BindActive()) {
		keyUi.KeyEvent(key, (unsigned)time);
		return;
	}
	if (cls.state == CA_DISCONNECTED && !menubound[key]) {
		return;
	}
	const char *binding = nullptr;
	if (altkeys[key].down) {
		binding = Key_LayerBinding(altkeys, key);
	}
	if (!binding && ctrlkeys[key].down) {
		binding = Key_LayerBinding(ctrlkeys, key);
	}
	if (!binding) {
		binding = Key_LayerBinding(keys, key);
	}
	if (!binding) {
		Key_AnnounceUnbound(key);
		return;
	}
	Key_AddBindingPress(binding, key, time);
}

static void Key_Release(int key, int time)
{
	if (altkeys[key].down) {
		altkeys[key].down = 0;
		Key_AddBindingRelease(altkeys[key].binding, key, time);
	}
	if (ctrlkeys[key].down) {
		ctrlkeys[key].down = 0;
		Key_AddBindingRelease(ctrlkeys[key].binding, key, time);
	}
	Key_AddBindingRelease(keys[key].binding, key, time);
}

// The widgets read Enter, Backspace, Tab and Escape as characters, and the
// input glue queues none for them: the client types them after the key.
// The keypad's Enter types what Enter types.
// The console reads these as keys only and refuses control characters, so
// nothing reaches it twice.
static int Key_TypedControl(int key)
{
	switch (key) {
	case K_BACKSPACE: return 8;
	case K_TAB: return 9;
	case K_ENTER:
	case K_KP_ENTER: return 13;
	case K_ESCAPE: return 27;
	default: return 0;
	}
}

static void Key_Dispatch(int key, int down, int time);

void CL_KeyEvent(int key, int down, int time)
{
	Key_Dispatch(key, down, time);
	if (down && Key_InRange(key) && Key_TypedControl(key)) {
		CL_CharEvent(Key_TypedControl(key));
	}
}

static void Key_Dispatch(int key, int down, int time)
{
	if (!Key_InRange(key)) {
		Com_DPrintf("CL_KeyEvent: bad key %i\n", key);
		return;
	}
	keys[key].down = down;
	if (down) {
		if (++keys[key].repeats == 1) {
			anykeydown++;
		}
	} else {
		keys[key].repeats = 0;
		if (--anykeydown < 0) {
			anykeydown = 0;
		}
	}

	if (key == K_ALT && Cvar_VariableIntegerValue("cl_altbindings")) {
		alt_down = down;
	}
	if (key == K_CTRL && Cvar_VariableIntegerValue("cl_ctrlbindings")) {
		ctrl_down = down;
	}

	if (key == '`' || key == '~') {
		if (down) {
			keyUi.ToggleConsole();
		}
		return;
	}

	if (down) {
		if (alt_down && key != K_ALT) {
			altkeys[key].down = 1;
		}
		if (ctrl_down && key != K_CTRL) {
			ctrlkeys[key].down = 1;
		}
	}

	if (key >= K_MOUSE1 && key <= K_MOUSE5) {
		const int bit = 1 << (key - K_MOUSE1);
		if (down) {
			cl.mouseButtons |= bit;
			if (in_guimouse) {
				cl.mouseClicks |= bit;
			}
		} else {
			cl.mouseButtons &= ~bit;
		}
		if (in_guimouse) {
			return;
		}
	}

	// Any key ends a demo loop, as ESC.
	if (down && (key < 128 || key == K_MOUSE1) && (clc.demoPlaying || cls.state == CA_CINEMATIC) &&
	    !cls.keyOwners) {
		Cvar_Set("nextdemo", "");
		key = K_ESCAPE;
	}

	if (key == K_ESCAPE && down) {
		Key_Escape(time);
		return;
	}
	if (down) {
		Key_Press(key, time);
	} else {
		Key_Release(key, time);
	}
}

// The input glue sends bytes from 128 up as negative numbers; the widgets
// read byte values.
void CL_CharEvent(int character)
{
	character &= 0xff;
	if (character == '`' || character == '~') {
		return;
	}
	if ((cls.keyOwners & KEYOWNER_UI) && !(cls.keyOwners & KEYOWNER_RESERVED)) {
		keyUi.CharEvent(character);
	}
}

void CL_Key_ForceCommand(int key, int time)
{
	if (!Key_InRange(key) || cls.state == CA_DISCONNECTED) {
		return;
	}
	const char *binding = Key_LayerBinding(keys, key);
	if (!binding) {
		Key_AnnounceUnbound(key);
		return;
	}
	Key_AddBindingPress(binding, key, time);
}

void Key_ClearStates(void)
{
	anykeydown = 0;
	for (int i = 0; i < MAX_KEYS; i++) {
		if (keys[i].down) {
			CL_KeyEvent(i, 0, 0);
		}
		keys[i].down = 0;
		keys[i].repeats = 0;
		altkeys[i].down = 0;
		altkeys[i].repeats = 0;
		ctrlkeys[i].down = 0;
		ctrlkeys[i].repeats = 0;
	}
}
