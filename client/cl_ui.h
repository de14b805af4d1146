// The UI host: the client's side of the widget library. It fills the
// library's tables, starts and stops it, keeps the client's permanent
// widgets (the 3D view, the console window, the mini console) and the menus
// it knows by name, runs one UI frame per drawn frame, and routes console
// text, keys and characters into the library. The console commands that
// drive menus, dialogs, the intro and the HUD live in cl_ui_cmds.cpp.
#pragma once

#include "common/str.h"
#include "framework/listener.h"
#include "renderer/tr_public.h"
#include "ui/ui_geometry.h"
#include "ui/ui_public.h"

class View3D;
class UIFloatingConsole;
class VexlMiniconsole;
class Menu;
class UIReggedMaterial;

// The renderer's twelve drawing entries, the first slots of the import
// table: the client fills them from its renderer, and so does anything
// else that draws the library on a real renderer.
inline void UI_FillDrawImports(uiimport_t &table, const refexport_t &r)
{
	table.RegisterShaderNoMip = r.RegisterShaderNoMip;
	table.RefreshShaderNoMip = r.RefreshShaderNoMip;
	table.Set2DWindow = r.Set2DWindow;
	table.SetColor = r.SetColor;
	table.Scissor = r.Scissor;
	table.StretchPic = r.StretchPic;
	table.TilePic = r.TilePic;
	table.LoadFont = r.LoadFont;
	table.DrawString = r.DrawString;
	table.DrawBox = r.DrawBox;
	table.GetShaderWidth = r.GetShaderWidth;
	table.GetShaderHeight = r.GetShaderHeight;
}

// The intro's display state; the intro commands write it, the frame draws it.
struct uiIntro_t {
	int state;         // -1 off, 0..7 the next step
	float scale;       // picture scale, 0 counts as 1
	float fadeTime;    // milliseconds, 0 = no fade
	float fadeStart;   // cls.realTime when the fade began
	float alphaStart;
	float alphaEnd;
	UIReggedMaterial *material;  // null for none
};

// Receives the console window's close and destroy signals.
class ConsoleHider : public mListener {
	CLASS_PROTOTYPE(ConsoleHider);

public:
	void HideConsole(mEvent *ev);
	void DeadConsole(mEvent *ev);
};

extern View3D *ui_view3d;
extern UIFloatingConsole *ui_console_window;
extern VexlMiniconsole *ui_mini_console;
extern Menu *ui_main_menu;
extern Menu *ui_hud_weapon;
extern Menu *ui_hud_dualweapon;
extern Menu *ui_hud_health;
extern Menu *ui_hud_boss;
extern int ui_hud_enabled;
extern int ui_loading;
extern int ui_pause_state;
extern uiIntro_t ui_intro;
extern UIReggedMaterial *ui_static_materials[3];
extern ConsoleHider ui_console_hider;

// Most text the console keeps for a console window not made yet: the
// newest part of it.
#define UI_CONSOLE_BACKLOG_MAX 65536

// Life cycle and frame.
void CL_InitializeUI(void);
void CL_ShutdownUI(void);
void UI_Update(void);
void UI_ResolutionChange(void);
void CL_EndRegistration(void);
void CL_FillUIDef(void);
void CL_FillUIImports(void);
// The connection screen is what a join shows: no intro plays over it. One
// ESC on it leaves the join.
bool UI_ConnectionScreenShown(void);
void UI_DrawConnect(void);

// Routing and queries.
void UI_PrintConsole(const char *text);
int UI_KeyEvent(int key, unsigned time);
void UI_CharEvent(int ch);
int UI_MenuActive(void);
int UI_MenuUp(void);
int UI_BindActive(void);
void UI_UpdateMenus(void);
void UI_OpenConsole(void);
void UI_CloseConsole(void);
void UI_ToggleConsole(void);
// The console window shown, made first when ui_console left it out.
void UI_ShowConsole(void);
// What reading the layout files reported, printed again.
void UI_RepeatLayoutReport(void);
void UI_FocusMenuIfExists(void);
void UI_ActivateView3D(void);
void UI_ServerLoading(void);
void UI_ServerLoaded(void);
void UI_ClearState(void);
void UI_ClearBackground(void);
void UI_DrawIntro(void);
void UI_ConsoleHandler(const char *line);
void UI_UpdateCenterPrint(const char *text, float alpha);
void UI_UpdateLocationPrint(int x, int y, const char *text, float alpha);
UIRect2D UI_GetConsoleRect(void);
// The console window and the mini console as start-up makes them.
void UI_CreateConsoleWindow(void);
void UI_CreateMiniConsole(void);

// Menus, dialogs and the weapons text (cl_ui_cmds.cpp).
void UI_PushMenu(const char *name);
void UI_PushMenuOrConsole(const char *name);
void UI_ForceMenu(const char *name);
void UI_ShowMenu(const char *name);
void UI_PopMenu(int restoreCvars);
void UI_ForceMenuOff(bool force);
void UI_ToggleMenu(str name);
void UI_LoadMenu(const char *name);
void UI_MenuEscape(const char *name);
// The main menu's "Back to game", offered only while a game runs: set now,
// and kept in step each frame as a game starts and ends.
void UI_UpdateBackToGame(void);
void UI_BackToGameFollowsTheGame(void);
void UI_CreateDialog(const char *title, const char *cvarName, const char *okCommand, int width, int height,
                     const char *labelMaterial, const char *okMaterial, const char *cancelMaterial);
char *CL_GetCurrentWeaponsStringCommand(void);
// Looks the host's menu slots up again by name, after the menus were rebuilt.
void UI_FindHostMenus(void);

// The console commands the host registers, in their order; a null handler
// marks a command whose window this build does not have yet.
struct uiCommand_t {
	const char *name;
	void (*handler)(void);
};
extern const uiCommand_t ui_commands[33];
