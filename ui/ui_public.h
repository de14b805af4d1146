// The widget library's three tables towards the engine: the import table the
// client fills with the services the library may use, the per-frame facts
// the client writes before the library runs, and the export table the
// library fills for the client. The library reaches the engine through
// nothing else, so every call goes through `uii` at the moment it is made:
// the client may refill the table at any time (a renderer restart).
#pragma once

#include "common/q_shared.h"
#include "renderer/tr_font.h"

struct cvar_s;
struct shader_s;
class mListener;
class mEvent;

typedef int refHandle_t;  // a renderer handle; 0 is a failed registration
typedef int sfxHandle_t;  // a registered sound; 0 is none

typedef struct {
	// Copies of the renderer's entries of the same service.
	refHandle_t (*RegisterShaderNoMip)(const char *name);
	refHandle_t (*RefreshShaderNoMip)(const char *name);
	void (*Set2DWindow)(int x, int y, int w, int h, float left, float right, float bottom, float top, float znear,
	                    float zfar);
	void (*SetColor)(const float rgba[4]);
	void (*Scissor)(int x, int y, int w, int h);
	void (*StretchPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                   refHandle_t shader);
	void (*TilePic)(float x, float y, float w, float h, refHandle_t shader);
	fontheader_t *(*LoadFont)(const char *name);
	void (*DrawString)(fontheader_t *font, const char *text, float x, float y, int maxLen);
	void (*DrawBox)(float x, float y, float w, float h);
	int (*GetShaderWidth)(refHandle_t shader);
	int (*GetShaderHeight)(refHandle_t shader);

	// Engine and client services.
	void (*PickFile)(const char *path, mListener *target, mEvent &event);
	void (*ListFilesForUI)(const char *extension);
	int (*FS_ReadFile)(const char *path, void **buffer);
	void (*FS_FreeFile)(void *buffer);
	bool (*FS_WriteTextFile)(const char *path, const void *text, int length);  // whether all was written
	sfxHandle_t (*S_RegisterSound)(const char *name);
	void (*S_StartLocalSound)(const char *name);
	void (*Alias_Add)(const char *alias, const char *realPath, const char *parameters);
	const char *(*Alias_FindRandom)(const char *alias);
	const char *(*CvarGetForUI)(const char *name, const char *def);
	struct cvar_s *(*Cvar_FindVar)(const char *name);
	void (*UI_Cvar_Set)(const char *name, const char *value);
	void (*Cvar_Reset)(const char *name);
	void (*Cbuf_AddText)(const char *text);
	void (*Printf)(const char *format, ...);
	void (*Error)(int level, const char *format, ...);  // does not return
	void (*DPrintf)(const char *format, ...);
	int (*Milliseconds)(void);
	bool (*IsKeyDown)(int key);
	char *(*GetWholeClipboard)(void);
	void (*SetClipboard)(const char *text);
	const char *(*Cmd_CompleteCommandByNumber)(const char *partial, int n);
	const char *(*Cvar_CompleteVariableByNumber)(const char *partial, int n);
	void (*UI_WantsKeyboard)(void);
	const char *(*TranslateWidgetName)(const char *typeWord);
	const char *(*Key_GetKeynameForCommand)(const char *command);
	const char *(*Key_GetBinding)(int key);
	void (*Key_SetBinding)(int key, const char *command);
	void (*Key_GetKeysForCommand)(const char *command, int *key1, int *key2);
	const char *(*Key_KeynumToString)(int key);
} uiimport_t;

typedef struct {
	void (*AddFileToList)(const char *name);
	void (*ResolutionChanged)(void);
	void (*Init)(void);
	void (*Shutdown)(void);
} uiexport_t;

// Held pointer buttons in uidef_t::mouseButtons.
#define UI_MOUSE_LEFT 1
#define UI_MOUSE_RIGHT 2
#define UI_MOUSE_CENTER 4

typedef struct {
	int time;       // client real time, milliseconds
	int vidWidth;   // screen size in pixels
	int vidHeight;
	int mouseX;     // pointer, pixels from the top left
	int mouseY;
	int mouseButtons;  // UI_MOUSE_* bits; 0 unless the UI owns the pointer
	int guiMouse;      // 1 while the UI owns the pointer and draws the cursor
} uidef_t;

extern uiimport_t uii;
extern uiexport_t uie;
extern uidef_t uid;

// Fills uie; the client calls it before uie.Init.
void UI_InitExports(void);
