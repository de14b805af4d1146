#include "ui/ui_main.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cvar.h"
#include "ui/ufont.h"
#include "ui/uwinman.h"

uiimport_t uii;
uiexport_t uie;
uidef_t uid;
uiGlobals_s ui;

// The frame record holds no pointers: seven 32-bit fields.
static_assert(sizeof(uidef_t) == 28);

void UI_InitExports(void)
{
	uie.AddFileToList = UIE_AddFileToList;
	uie.ResolutionChanged = UIE_ResolutionChanged;
	uie.Init = UI_Init;
	uie.Shutdown = UI_Shutdown;
}

// A font that cannot be loaded is a drop error: the old default font is
// gone first, so a later start-up begins from nothing.
void UI_Init(void)
{
	delete ui.font;
	ui.font = nullptr;
	ui.font = new UIFont();
	uWinMan.Init(UIRect2D(0, 0, (float)uid.vidWidth, (float)uid.vidHeight), "verdana-12");
	uWinMan.setBackgroundColor(UClear, true);
}

void UI_Shutdown(void)
{
	delete ui.font;
	ui.font = nullptr;
	uWinMan.Shutdown();
}

void UIE_ResolutionChanged(void)
{
	uWinMan.setFrame(UIRect2D(0, 0, (float)uid.vidWidth, (float)uid.vidHeight));
	uWinMan.RegisterShadersFromList();
}

void UIE_AddFileToList(const char *name)
{
	ui.fileList.AddTail(str(name));
}

void UI_GetMouseState(int *x, int *y, int *buttons)
{
	if (x) {
		*x = uid.mouseX;
	}
	if (y) {
		*y = uid.mouseY;
	}
	if (buttons) {
		*buttons = uid.mouseButtons;
	}
}

int UI_GetCvarInt(const char *name, int def)
{
	const cvar_t *var = uii.Cvar_FindVar(name);
	if (!var) {
		return def;
	}
	if (!var->latchedString) {
		return var->integer;
	}
	// strtol saturates at the long range; the int range is narrower.
	const long value = strtol(var->latchedString, nullptr, 10);
	return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : (int)value;
}

float UI_GetCvarFloat(const char *name, float def)
{
	const cvar_t *var = uii.Cvar_FindVar(name);
	if (!var) {
		return def;
	}
	return var->latchedString ? strtof(var->latchedString, nullptr) : var->value;
}

const char *UI_GetCvarString(const char *name, const char *def)
{
	return uii.CvarGetForUI(name, def);
}

cvar_t *UI_FindCvar(const char *name)
{
	return uii.Cvar_FindVar(name);
}

void UI_SetCvarInt(const char *name, int value)
{
	char text[16];
	snprintf(text, sizeof(text), "%d", value);
	uii.UI_Cvar_Set(name, text);
}

void UI_EndCommandLine(const char *last)
{
	const size_t length = last ? strlen(last) : 0;
	if (length && last[length - 1] != '\n' && last[length - 1] != '\r') {
		uii.Cbuf_AddText("\n");
	}
}

void UI_SetCvarFloat(const char *name, float value)
{
	// Room for "%f" of the largest float: 39 digits, the sign and six decimals.
	char text[64];
	snprintf(text, sizeof(text), "%f", value);
	uii.UI_Cvar_Set(name, text);
}

void UI_ListFiles(const char *extension)
{
	ui.fileList.RemoveAllItems();
	uii.ListFilesForUI(extension);
}

int UI_Truncate(double value)
{
	return Q_SaturateToInt(value);
}
