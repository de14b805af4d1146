// The UI host: tables, start-up and shutdown, the UI frame by connection
// state, console routing, keys, focus and resolution changes.
#include "client/cl_ui.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_invwidgets.h"
#include "client/cl_filepicker.h"
#include "client/cl_minicon.h"
#include "client/cl_ref.h"
#include "client/cl_scrn.h"
#include "client/client.h"
#include "client/keys.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "sound/snd_public.h"
#include "ui/uconsole.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/ulayout.h"
#include "ui/umenu.h"
#include "ui/uwinman.h"
#include "unix/unix_shared.h"
#include "world/alias.h"

View3D *ui_view3d;
UIFloatingConsole *ui_console_window;
VexlMiniconsole *ui_mini_console;
Menu *ui_main_menu;
Menu *ui_hud_weapon;
Menu *ui_hud_dualweapon;
Menu *ui_hud_health;
Menu *ui_hud_boss;
int ui_hud_enabled = 1;
int ui_loading;
int ui_pause_state;
uiIntro_t ui_intro;
UIReggedMaterial *ui_static_materials[3];
ConsoleHider ui_console_hider;

static str *ui_console_backlog;

static cvar_t *ui_minicon;
static cvar_t *ui_console;
static cvar_t *ui_newvidmode;

// The player-state slots the frame reads.
#define UI_STAT_CLOSE_INVENTORY 14  // bit 0: close the inventory
#define UI_STAT_BOSS_HEALTH 13      // above 0 while a boss fight runs
#define UI_ITEM_BOTH_HANDS 4        // item held in both hands, -1 for none

static const vec4_t ui_black = {0, 0, 0, 1};
static const vec4_t ui_white = {1, 1, 1, 1};

static const char *const ui_static_material_names[3] = {
    "textures/menu/loading",
    "textures/menu/pelmor",
    "textures/menu/halvern",
};

//
// The console window's listener
//

ResponseDef<mClass> ConsoleHider::Responses[] = {
    {&UIFloatingWindow::W_ClosePressed, MResponse(&ConsoleHider::HideConsole)},
    {&W_Destroyed, MResponse(&ConsoleHider::DeadConsole)},
    {nullptr, nullptr},
};
CLASS_DECLARATION(ConsoleHider, "ConsoleHider", "Listener", nullptr)

void ConsoleHider::HideConsole(mEvent *)
{
	UI_CloseConsole();
}

void ConsoleHider::DeadConsole(mEvent *)
{
	UIFloatingConsole *window = ui_console_window;
	if (!window) {
		return;
	}
	// The slot is cleared in both cases: a window already being destroyed
	// must not stay behind as a dangling pointer. A live window is removed
	// through the pending events, never inside its own signal.
	ui_console_window = nullptr;
	if (!window->IsDying()) {
		window->PostEvent(new mEvent(mEV_Remove), 0);
	}
}

//
// Tables
//

static void ListFilesForUI(const char *extension)
{
	int count = 0;
	char **list = FS_ListFiles("", extension, &count);
	for (int i = 0; i < count; i++) {
		uie.AddFileToList(list[i]);
	}
	FS_FreeFileList(list);
}

static const char *CvarGetForUI(const char *name, const char *def)
{
	const cvar_t *var = Cvar_FindVar(name);
	if (!var) {
		return def;
	}
	return var->latchedString && var->latchedString[0] ? var->latchedString : var->string;
}

static void UI_Cvar_Set(const char *name, const char *value)
{
	Cvar_Set2(name, value, qfalse);
}

static bool IsKeyDown(int key)
{
	return key >= 0 && key < MAX_KEYS && keys[key].down;
}

static void UI_WantsKeyboard(void)
{
	cls.keyOwners |= KEYOWNER_UI;
}

static void UI_AliasAdd(const char *alias, const char *realPath, const char *parameters)
{
	Alias_Add(alias, realPath, parameters);
}

// Layout type words whose widgets are the client's own classes.
static const struct {
	const char *word;
	const char *replacement;
} widgetTranslationTable[] = {
    {"Label", "VexlLabel"},
    {nullptr, nullptr},
};

static const char *TranslateWidgetName(const char *word)
{
	for (int i = 0; word && widgetTranslationTable[i].word; i++) {
		if (!strcmp(widgetTranslationTable[i].word, word)) {
			return widgetTranslationTable[i].replacement;
		}
	}
	return nullptr;
}

void CL_FillUIImports(void)
{
	UI_FillDrawImports(uii, re);
	uii.PickFile = PickFile;
	uii.ListFilesForUI = ListFilesForUI;
	uii.FS_ReadFile = FS_ReadFile;
	uii.FS_FreeFile = FS_FreeFile;
	uii.FS_WriteTextFile = FS_WriteTextFile;
	uii.S_RegisterSound = S_RegisterSound;
	uii.S_StartLocalSound = S_StartLocalSound;
	uii.Alias_Add = UI_AliasAdd;
	uii.Alias_FindRandom = Alias_FindRandom;
	uii.CvarGetForUI = CvarGetForUI;
	uii.Cvar_FindVar = Cvar_FindVar;
	uii.UI_Cvar_Set = UI_Cvar_Set;
	uii.Cvar_Reset = Cvar_Reset;
	uii.Cbuf_AddText = Cbuf_AddText;
	uii.Printf = Com_Printf;
	uii.Error = Com_Error;
	uii.DPrintf = Com_DPrintf;
	uii.Milliseconds = Sys_Milliseconds;
	uii.IsKeyDown = IsKeyDown;
	uii.GetWholeClipboard = Sys_GetWholeClipboard;
	uii.SetClipboard = Sys_SetClipboard;
	uii.Cmd_CompleteCommandByNumber = Cmd_CompleteCommandByNumber;
	uii.Cvar_CompleteVariableByNumber = Cvar_CompleteVariableByNumber;
	uii.UI_WantsKeyboard = UI_WantsKeyboard;
	uii.TranslateWidgetName = TranslateWidgetName;
	uii.Key_GetKeynameForCommand = Key_GetKeynameForCommand;
	uii.Key_GetBinding = Key_GetBinding;
	uii.Key_SetBinding = Key_SetBinding;
	uii.Key_GetKeysForCommand = Key_GetKeysForCommand;
	uii.Key_KeynumToString = Key_KeynumToString;
}

void CL_FillUIDef(void)
{
	uid.time = cls.realTime;
	uid.vidWidth = cls.glconfig.vidWidth;
	uid.vidHeight = cls.glconfig.vidHeight;
	CL_GetMouseState(&uid.mouseX, &uid.mouseY, &uid.mouseButtons);
	uid.guiMouse = in_guimouse ? 1 : 0;
}

void CL_EndRegistration(void)
{
	S_EndRegistration();
	if (re.EndRegistration) {
		re.EndRegistration();
	}
	// The level's data is all loaded now: page it in before play rather
	// than in the first frames, and catch an overrun made while loading.
	Com_TouchMemory();
}

//
// Start-up and shutdown
//

static void UI_RegisterCvars(void)
{
	Cvar_Get("ui_drawcoords", "0", 0);
	ui_minicon = Cvar_Get("ui_minicon", "0", CVAR_ARCHIVE);
	Cvar_Get("ui_consoleposition", "", CVAR_ARCHIVE);
	Cvar_Get("ui_inventoryfile", "global/inventory.scr", 0);
	ui_console = Cvar_Get("ui_console", "0", CVAR_ARCHIVE);
	ui_newvidmode = Cvar_Get("ui_newvidmode", "-1", 0);
	Cvar_Get("dlg_badsave", "This save game is invalid", 0);
}

void UI_CreateConsoleWindow(void)
{
	ui_console_window = new UIFloatingConsole();
	ui_console_window->Create(nullptr, UI_GetConsoleRect(), "VEXL2 Console", UColor(0.1f, 0.1f, 0.1f, 1.0f), UWhite);
	ui_console_window->setConsoleHandler(UI_ConsoleHandler);
	ui_console_window->setConsoleBackground(UBlack, 0.8f);
	ui_console_window->setShow(false);
	ui_console_window->Connect(&ui_console_hider, UIFloatingWindow::W_ClosePressed, UIFloatingWindow::W_ClosePressed);
	ui_console_window->Connect(&ui_console_hider, W_Destroyed, W_Destroyed);
}

void UI_CreateMiniConsole(void)
{
	ui_mini_console = new VexlMiniconsole();
	ui_mini_console->Create(UISize2D(500, 100), UWhite, UColor(0, 0.5f, 1.0f, 1.0f), 0.2f);
	ui_mini_console->setAlwaysOnBottom(true);
	ui_mini_console->setBorderStyle(BORDERSTYLE_NONE);
}

void UI_FindHostMenus(void)
{
	ui_hud_weapon = menuManager.FindMenu("weaphud");
	ui_hud_dualweapon = menuManager.FindMenu("dualweaphud");
	ui_hud_health = menuManager.FindMenu("healthhud");
	ui_hud_boss = menuManager.FindMenu("bosshud");
	ui_main_menu = menuManager.FindMenu("main");
}

// What reading the layout files printed, their errors: said again when the
// console comes down for want of a menu, where the lines printed since
// (the sound's start, say) would have pushed it out of sight.
static std::string ui_layoutReport;
static bool ui_readingLayouts;
#define UI_LAYOUT_REPORT_MAX 2048

static void UI_KeepLayoutReport(const char *text)
{
	ui_layoutReport += text;
	if (ui_layoutReport.size() > UI_LAYOUT_REPORT_MAX) {
		ui_layoutReport.erase(0, ui_layoutReport.size() - UI_LAYOUT_REPORT_MAX);
	}
}

void UI_RepeatLayoutReport(void)
{
	if (!ui_layoutReport.empty()) {
		Com_Printf("Reading the layout files reported:\n%s", ui_layoutReport.c_str());
	}
}

static void UI_ReadLayouts(void)
{
	// A client started without a game file system (headless test
	// programs) has no layouts to read.
	if (!FS_Initialized()) {
		return;
	}
	int count = 0;
	char **list = FS_ListFiles("ui", "urc", &count);
	// The list is freed also when a layout raises a drop error.
	struct FreeList {
		char **list;
		~FreeList() { FS_FreeFileList(list); }
	} freeList{list};
	// Each file's error is caught below: a mod with many broken files is
	// no error loop, and every one of them is reported, and kept.
	struct HoldBurst {
		HoldBurst()
		{
			Com_HoldErrorBurst(qtrue);
			ui_layoutReport.clear();
			ui_readingLayouts = true;
		}
		~HoldBurst()
		{
			ui_readingLayouts = false;
			Com_HoldErrorBurst(qfalse);
		}
	} holdBurst;
	for (int i = 0; i < count; i++) {
		char path[64];
		Com_sprintf(path, sizeof(path), "ui/%s", list[i]);
		// One broken file (a mod's, say) costs its own menus, not the UI.
		try {
			UILayout layout(path);
		} catch (const comError_t &) {
			Com_Printf("UI: skipped layout file %s\n", path);
		}
	}
}

// Everything the start-up made, undone; also what a failed start-up leaves.
static void UI_TearDown(void)
{
	// Before the window manager's shutdown: each picker deletes its window.
	CL_DeleteFilePickers();
	delete ui_console_backlog;
	ui_console_backlog = nullptr;
	for (const uiCommand_t &c : ui_commands) {
		if (c.handler) {
			Cmd_RemoveCommand(c.name);
		}
	}
	delete ui_view3d;
	ui_view3d = nullptr;
	UIFloatingConsole *window = ui_console_window;
	ui_console_window = nullptr;
	delete window;
	delete ui_mini_console;
	ui_mini_console = nullptr;
	for (Menu **slot : {&ui_hud_weapon, &ui_hud_dualweapon, &ui_hud_health, &ui_hud_boss}) {
		delete *slot;
		*slot = nullptr;
	}
	ui_main_menu = nullptr;
	if (uie.Shutdown) {
		uie.Shutdown();
	}
	// After the widgets: an open bar still points into the shown copy.
	client_inv.Clear();
	inv_shown.Clear();
	menuManager.DeleteAllMenus();
	for (UIReggedMaterial *&m : ui_static_materials) {
		m = nullptr;  // the window manager owned them
	}
	ui_intro = uiIntro_t{};
}

static void UI_StartUp(void)
{
	UI_RegisterCvars();
	CL_FillUIDef();
	CL_FillUIImports();
	UI_InitExports();
	uie.Init();
	UI_LoadInventory_f();
	for (const uiCommand_t &c : ui_commands) {
		if (c.handler) {
			Cmd_AddCommand(c.name, c.handler);
		}
	}
	ui_view3d = new View3D();
	ui_view3d->setAlwaysOnBottom(true);
	ui_view3d->InitFrame(nullptr, 0, 0, (float)cls.glconfig.vidWidth, (float)cls.glconfig.vidHeight, -1,
	                     "vexlfont-20");
	ui_intro = uiIntro_t{};
	for (int i = 0; i < 3; i++) {
		ui_static_materials[i] = uWinMan.RegisterShader(ui_static_material_names[i]);
	}
	if (ui_console->integer || (com_developer && com_developer->integer > 0)) {
		UI_CreateConsoleWindow();
		UI_CreateMiniConsole();
	}
	UI_ReadLayouts();
	uWinMan.CreateMenus();
	UI_FindHostMenus();
	UI_UpdateBackToGame();
	for (Menu *m : {ui_hud_weapon, ui_hud_dualweapon, ui_hud_health}) {
		if (m) {
			m->ShowMenu(nullptr);
		}
	}
	IN_MouseOn();
	if (com_developer && com_developer->integer) {
		UI_ToggleConsole();
	} else if (FS_Initialized()) {
		// Without a game file system (headless test programs) there are no
		// pictures or soundtrack to show, and the intro's timed waits would
		// only hold back the command buffer.
		Cbuf_AddText("dointro\n");
	}
	menuManager.RealignMenus();
}

void CL_InitializeUI(void)
{
	// All or nothing: a drop error part way (a missing font, a broken
	// layout) leaves nothing registered, so the next try starts clean.
	try {
		UI_StartUp();
	} catch (...) {
		UI_TearDown();
		throw;
	}
	cls.uiInitialized = 1;
}

void CL_ShutdownUI(void)
{
	if (!cls.uiInitialized) {
		return;
	}
	UI_TearDown();
	cls.uiInitialized = 0;
}

//
// Frame
//

static float UI_ClampedFrameValue(float v, float lowest)
{
	return std::isfinite(v) && v >= lowest ? v : lowest;
}

UIRect2D UI_GetConsoleRect(void)
{
	const float W = (float)cls.glconfig.vidWidth;
	const float H = (float)cls.glconfig.vidHeight;
	float x, y, w, h;
	const char *text = Cvar_VariableString("ui_consoleposition");
	if (sscanf(text, "%f %f %f %f", &x, &y, &w, &h) < 4) {
		return UIRect2D(25, 25, W - 50, (float)(cls.glconfig.vidHeight / 2));
	}
	x = UI_ClampedFrameValue(floorf(x), 0);
	y = UI_ClampedFrameValue(floorf(y), 0);
	w = UI_ClampedFrameValue(floorf(w), 50);
	h = UI_ClampedFrameValue(floorf(h), 50);
	return UIRect2D(x > W ? W : x, y > H ? H : y, w, h);
}

void UI_ClearBackground(void)
{
	const int W = cls.glconfig.vidWidth;
	const int H = cls.glconfig.vidHeight;
	re.Set2DWindow(0, 0, W, H, 0, (float)W, (float)H, 0, -1, 1);
	re.Scissor(0, 0, W, H);
	re.SetColor(ui_black);
	re.DrawBox(0, 0, (float)W, (float)H);
	re.SetColor(nullptr);
}

static void UI_DrawLoading(void)
{
	const UIReggedMaterial *m = ui_static_materials[0];
	if (!m || !m->handle) {
		return;
	}
	const UIRect2D &f = ui_view3d->getFrame();
	const float pw = (float)re.GetShaderWidth(m->handle);
	const float ph = (float)re.GetShaderHeight(m->handle);
	re.SetColor(ui_white);
	re.StretchPic((f.x + f.width - pw) * 0.5f, (f.y + f.height - ph) * 0.5f, pw, ph, 0, 0, 1, 1,
	              m->handle);
}

void UI_DrawIntro(void)
{
	const UIReggedMaterial *m = ui_intro.material;
	if (ui_intro.state <= 0 || !m || !m->handle) {
		return;
	}
	float alpha = 1;
	if (ui_intro.fadeTime != 0) {
		float t = ((float)cls.realTime - ui_intro.fadeStart) / ui_intro.fadeTime;
		t = t < 0 ? 0 : t > 1 ? 1 : t;
		alpha = ui_intro.alphaStart + t * (ui_intro.alphaEnd - ui_intro.alphaStart);
	}
	const float s = ui_intro.scale != 0 ? ui_intro.scale : 1;
	const UIRect2D &f = ui_view3d->getFrame();
	const float pw = (float)re.GetShaderWidth(m->handle) * s;
	const float ph = (float)re.GetShaderHeight(m->handle) * s;
	const vec4_t colour = {1, 1, 1, alpha};
	re.SetColor(colour);
	re.StretchPic((f.x + f.width - pw) * 0.5f, (f.y + f.height - ph) * 0.5f, pw, ph, 0, 0, 1, 1,
	              m->handle);
	re.SetColor(nullptr);
}

static bool UI_Paused(void)
{
	return Cvar_VariableIntegerValue("paused") != 0;
}

static void UI_TogglePause(void)
{
	Cmd_ExecuteString("pause");
}

// The save-game picture: the view and the weapon and health HUDs alone.
static void UI_DrawSaveShot(void)
{
	ui_view3d->setShow(true);
	ui_view3d->Display(uWinMan.getFrame(), 1.0f);
	if (!ui_hud_enabled || ui_view3d->LetterboxActive()) {
		return;
	}
	Menu *weapon = cl.snap.ps.items[UI_ITEM_BOTH_HANDS] < 0 ? ui_hud_weapon : ui_hud_dualweapon;
	for (Menu *m : {weapon, ui_hud_health}) {
		UIWidget *container = m ? m->GetContainerWidget() : nullptr;
		if (container) {
			m->ForceShow();
			container->Display(uWinMan.getFrame(), 1.0f);
		}
	}
}

static void UI_UpdateScreenByState(const Menu *menu)
{
	if (menu && menu->isFullscreen()) {
		ui_intro.state = -1;
		if (!ui_pause_state) {
			if (!UI_Paused()) {
				UI_TogglePause();
				ui_pause_state = 1;
			} else {
				ui_pause_state = 2;
			}
		}
		ui_view3d->setShow(false);
	} else if (ui_loading) {
		ui_view3d->setShow(false);
		UI_ClearBackground();
		UI_DrawLoading();
	} else if (cls.state < CA_ACTIVE) {
		ui_view3d->setShow(false);
		UI_ClearBackground();
		UI_DrawConnect();
		UI_DrawIntro();
	} else if (cls.state == CA_ACTIVE) {
		ui_intro.state = -1;
		if (ui_pause_state) {
			if (ui_pause_state == 1 && UI_Paused()) {
				UI_TogglePause();
			}
			ui_pause_state = 0;
		}
		ui_view3d->setShow(true);
	} else {
		UI_ClearBackground();
		ui_view3d->setShow(false);
	}
}

static void UI_ForceShow(Menu *m, bool show)
{
	if (m) {
		show ? m->ForceShow() : m->ForceHide();
	}
}

// The game view fills the window beneath the HUD and the menus, which share
// its always-on-bottom band; activating it (entering a level, a restart, a
// click) raises it to the front of that band, over the HUD. Put it back at
// the band's bottom, the others keeping their order.
static void UI_KeepView3DAtBottom(void)
{
	UIWidget *first = uWinMan.getFirstChild();
	if (!ui_view3d || !first || first == ui_view3d || !first->getAlwaysOnBottom()) {
		return;
	}
	std::vector<UIWidget *> above;
	for (UIWidget *w = first; w && w->getAlwaysOnBottom(); w = uWinMan.getNextChild(w)) {
		if (w != ui_view3d) {
			above.push_back(w);
		}
	}
	for (UIWidget *w : above) {
		w->BringToFront();
	}
}

static void UI_UpdateHud(const Menu *menu)
{
	UI_KeepView3DAtBottom();
	if (!ui_hud_enabled || cls.state != CA_ACTIVE || ui_view3d->LetterboxActive() ||
	    (menu && menu->isFullscreen())) {
		for (Menu *m : {ui_hud_weapon, ui_hud_dualweapon, ui_hud_health, ui_hud_boss}) {
			UI_ForceShow(m, false);
		}
		return;
	}
	const bool dual = cl.snap.ps.items[UI_ITEM_BOTH_HANDS] >= 0;
	UI_ForceShow(ui_hud_dualweapon, dual);
	UI_ForceShow(ui_hud_weapon, !dual);
	if (ui_hud_boss) {
		const bool boss = cl.snap.ps.stats[UI_STAT_BOSS_HEALTH] > 0;
		if (boss && !ui_hud_boss->isVisible()) {
			mEvent ev(EV_ShowMenu);
			ev.AddInteger(0);
			ui_hud_boss->ProcessEvent(ev);
		} else if (!boss && ui_hud_boss->isVisible()) {
			ui_hud_boss->ProcessEvent(EV_HideMenu);
		}
	}
	UI_ForceShow(ui_hud_health, true);
}

void UI_Update(void)
{
	if (re.SetRenderTime) {
		re.SetRenderTime(cls.realTime);
	}
	CL_FillUIDef();
	if (!cls.uiInitialized) {
		return;
	}
	if (cl.snap.ps.stats[UI_STAT_CLOSE_INVENTORY] & 1) {
		UI_CloseInventory();
	}
	uid.mouseButtons |= CL_TakeMouseClicks();
	uWinMan.ServiceEvents();
	UI_BackToGameFollowsTheGame();
	if (cls.inSaveShot && cls.state == CA_ACTIVE) {
		UI_DrawSaveShot();
		return;
	}
	if (ui_console_window && ui_mini_console) {
		ui_mini_console->setRealShow(ui_minicon->integer && !ui_console_window->IsVisible());
	}
	const Menu *menu = menuManager.CurrentMenu();
	UI_UpdateScreenByState(menu);
	UI_UpdateHud(menu);
	uWinMan.UpdateViews();
}

void UI_ResolutionChange(void)
{
	CL_FillUIImports();
	CL_FillUIDef();
	if (!uie.ResolutionChanged) {
		return;
	}
	if (ui_console_window) {
		ui_console_window->setFrame(UI_GetConsoleRect());
	}
	uie.ResolutionChanged();
	menuManager.RealignMenus();
	if (ui_view3d) {
		ui_view3d->setFrame(UIRect2D(0, 0, (float)cls.glconfig.vidWidth, (float)cls.glconfig.vidHeight));
	}
}

bool UI_ConnectionScreenShown(void)
{
	// A join its server has not answered yet stays behind the intro, as it
	// stays behind the main menu the intro ends on: the player who skips
	// the intro by ESC does not leave a join that never showed.
	return CL_Joining() && !(CL_NoGameYet() && ui_intro.state > 0);
}

// What a join is doing, while no game is drawn: the server it goes to and
// the step it waits on, with the server's last word. A join that hears
// nothing more is then no empty screen, however long it waits.
void UI_DrawConnect(void)
{
	UIFont *font = ui_view3d ? ui_view3d->font : nullptr;
	if (!font) {
		font = ui.font;
	}
	if (!UI_ConnectionScreenShown() || !font) {
		return;
	}
	char step[MAX_QPATH + 16];
	switch (cls.state) {
	case CA_CONNECTING:
		Com_sprintf(step, sizeof(step), "Awaiting challenge...%i", clc.connectPacketCount);
		break;
	case CA_CHALLENGING:
		Com_sprintf(step, sizeof(step), "Awaiting connection...%i", clc.connectPacketCount);
		break;
	case CA_CONNECTED:
		Q_strncpyz(step, "Awaiting gamestate...", sizeof(step));
		break;
	case CA_LOADING:
		Com_sprintf(step, sizeof(step), "Loading %s", cl.mapName);
		break;
	default:
		Q_strncpyz(step, "Awaiting snapshot...", sizeof(step));
		break;
	}
	// The server's word is one line here, whatever it holds.
	char message[sizeof(clc.serverMessage)];
	Q_strncpyz(message, clc.serverMessage, sizeof(message));
	for (size_t n = strlen(message); n > 0 && (message[n - 1] == '\n' || message[n - 1] == '\r'); n--) {
		message[n - 1] = 0;
	}
	for (char *c = message; *c; c++) {
		if (*c == '\n' || *c == '\r') {
			*c = ' ';
		}
	}
	char server[sizeof(cls.serverName) + 16];
	Com_sprintf(server, sizeof(server), "Connecting to %s", cls.serverName);
	const char *lines[3] = {server, step, message};
	const float fh = (float)font->getHeight();
	const float width = (float)cls.glconfig.vidWidth;
	font->setColor(UWhite);
	for (int i = 0; i < 3 && lines[i][0]; i++) {
		font->PrintJustified(UIRect2D(0, fh * (2 + i), width, fh), UIFont::HJ_CENTER, UIFont::VJ_TOP, lines[i]);
	}
	font->setColor(UBlack);
}

//
// Console routing
//

static void UI_AddToConsoleWindow(const char *text)
{
	if (ui_console_window->console) {
		ui_console_window->AddText(text);
	}
}

// What was printed before the console window existed goes into it.
static void UI_FlushConsoleBacklog(void)
{
	if (ui_console_backlog) {
		str *backlog = ui_console_backlog;
		ui_console_backlog = nullptr;
		UI_AddToConsoleWindow(backlog->c_str());
		delete backlog;
	}
}

void UI_PrintConsole(const char *text)
{
	if (!text) {
		return;
	}
	if (ui_readingLayouts) {
		UI_KeepLayoutReport(text);
	}
	if (text[0] == '\a') {
		text++;
		if (ui_mini_console) {
			ui_mini_console->Print(text);
			return;
		}
	}
	if (!ui_console_window) {
		if (!ui_console_backlog) {
			ui_console_backlog = new str();
		}
		*ui_console_backlog += text;
		const int len = ui_console_backlog->length();
		if (len > UI_CONSOLE_BACKLOG_MAX) {
			// Without a console window nothing ever reads the backlog: it
			// keeps its newest part only, so it cannot grow without end.
			str *tail = new str(ui_console_backlog->c_str() + (len - UI_CONSOLE_BACKLOG_MAX));
			delete ui_console_backlog;
			ui_console_backlog = tail;
		}
		return;
	}
	UI_FlushConsoleBacklog();
	UI_AddToConsoleWindow(text);
	if (ui_mini_console) {
		ui_mini_console->Print(text);
	}
}

void UI_ConsoleHandler(const char *line)
{
	Cbuf_AddText(line);
}

//
// Keys, focus and queries
//

int UI_KeyEvent(int key, unsigned time)
{
	return cls.uiInitialized && uWinMan.KeyEvent(key, time) ? 1 : 0;
}

void UI_CharEvent(int ch)
{
	if (cls.uiInitialized) {
		uWinMan.CharEvent(ch);
	}
}

int UI_MenuActive(void)
{
	return menuManager.CurrentMenu() ? 1 : 0;
}

int UI_MenuUp(void)
{
	return UI_MenuActive();
}

int UI_BindActive(void)
{
	return uWinMan.BindActive() ? 1 : 0;
}

void UI_UpdateMenus(void)
{
	menuManager.UpdateAllMenus();
}

void UI_OpenConsole(void)
{
	if (!ui_console_window) {
		return;
	}
	ui_console_window->setShow(true);
	uWinMan.ActivateControl(ui_console_window);
	IN_MouseOn();
}

void UI_ShowConsole(void)
{
	if (!ui_console_window) {
		UI_CreateConsoleWindow();
		UI_FlushConsoleBacklog();
	}
	UI_OpenConsole();
}

void UI_CloseConsole(void)
{
	if (ui_console_window && ui_console_window->getShow()) {
		ui_console_window->setShow(false);
	}
	UI_FocusMenuIfExists();
}

void UI_ToggleConsole(void)
{
	if (!ui_console_window) {
		return;
	}
	if (ui_console_window->IsThisOrChildActive()) {
		UI_CloseConsole();
	} else {
		UI_OpenConsole();
	}
}

void UI_ActivateView3D(void)
{
	if (ui_view3d) {
		ui_view3d->setShow(true);
		uWinMan.ActivateControl(ui_view3d);
	}
}

void UI_FocusMenuIfExists(void)
{
	const int mode = Q_SaturateToInt(Cvar_VariableValue("r_mode"));
	Menu *menu = menuManager.CurrentMenu();
	if (!menu) {
		UI_ActivateView3D();
		IN_MouseOff();
		Cvar_Set("ui_newvidmode", "-1");
		return;
	}
	IN_MouseOn();
	if (ui_view3d && uWinMan.ActiveControl() == ui_view3d) {
		uWinMan.DeactivateCurrentControl();
	}
	menu->ActivateMenu();
	if (Cvar_VariableIntegerValue("ui_newvidmode") == -1) {
		ui_newvidmode = Cvar_Get("ui_newvidmode", va("%d", mode), CVAR_NEW_DEFAULT);
		Cvar_Set("ui_newvidmode", va("%d", mode));
	}
}

void UI_ServerLoading(void)
{
	ui_intro.state = -1;
	ui_loading = 1;
	UI_ClearState();
}

void UI_ServerLoaded(void)
{
	ui_pause_state = 0;
	if (UI_Paused()) {
		UI_TogglePause();
	}
	ui_loading = 0;
	UI_ActivateView3D();
}

void UI_ClearState(void)
{
	S_FadeSound(0);
}

void UI_UpdateCenterPrint(const char *text, float alpha)
{
	if (ui_view3d) {
		ui_view3d->UpdateCenterPrint(text, alpha);
	}
}

void UI_UpdateLocationPrint(int x, int y, const char *text, float alpha)
{
	if (ui_view3d) {
		ui_view3d->UpdateLocationPrint(x, y, text, alpha);
	}
}
