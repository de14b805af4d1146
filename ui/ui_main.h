// The library-wide globals, start-up and shutdown, and the thin wrappers over
// `uii` and `uid` that the widgets use instead of reaching the tables
// themselves.
#pragma once

#include "common/str.h"
#include "ui/ui_public.h"
#include "ui/ulist.h"

struct cvar_s;
class UIFont;

struct uiGlobals_s {
	UList<str> fileList;     // filled by uie.AddFileToList
	UIFont *font = nullptr;  // the default font, owned, between UI_Init and UI_Shutdown
};

extern uiGlobals_s ui;

void UI_Init(void);
void UI_Shutdown(void);
void UIE_ResolutionChanged(void);
void UIE_AddFileToList(const char *name);

void UI_GetMouseState(int *x, int *y, int *buttons);
int UI_GetCvarInt(const char *name, int def);
float UI_GetCvarFloat(const char *name, float def);
const char *UI_GetCvarString(const char *name, const char *def);
struct cvar_s *UI_FindCvar(const char *name);
void UI_SetCvarInt(const char *name, int value);
void UI_SetCvarFloat(const char *name, float value);
void UI_ListFiles(const char *extension);
// Ends the line of the command text a widget queued as stored, `last` being
// the last non-empty text it queued, unless that text ended the line
// itself: a command queued without a line end would run on into whatever
// is queued next (a bound key's command, the intro).
void UI_EndCommandLine(const char *last);

// The library's one float-to-int conversion: toward zero, NaN gives 0 and
// values beyond the int range give its nearest end. Layout files and cvar
// texts can hold "nan" or huge numbers, and a plain cast of those is
// undefined.
int UI_Truncate(double value);
