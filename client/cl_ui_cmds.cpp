// The UI host's console commands and the functions behind them: the menu
// stack from the console and the ESC key, widget commands, dialogs, the
// start-up intro, the HUD switch, weapon groups, prints, the console
// window's position, the restart check after option menus and a list test
// window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "client/cg_public.h"
#include "client/cl_invwidgets.h"
#include "client/cl_filepicker.h"
#include "client/cl_minicon.h"
#include "client/cl_ref.h"
#include "client/cl_scrn.h"
#include "client/cl_ui.h"
#include "client/client.h"
#include "client/keycodes.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "sound/snd_public.h"
#include "ui/uconsole.h"
#include "ui/udialog.h"
#include "ui/ui_main.h"
#include "ui/ulayout.h"
#include "ui/ulistctrl.h"
#include "ui/umenu.h"
#include "ui/unotepad.h"
#include "ui/uwidgetcontainer.h"
#include "ui/uwinman.h"

// Item names are configstrings from here on.
#define UI_CSTR_ITEMS 896
#define UI_MAX_ITEMS 64
// The player-state item slots of the held weapons.
#define UI_ITEM_LEFT 2
#define UI_ITEM_RIGHT 3
#define UI_ITEM_BOTH 4

static bool UI_IsCurrentMenu(const char *name)
{
	const Menu *menu = menuManager.CurrentMenu();
	return menu && name && !strcmp(menu->getName().c_str(), name);
}

//
// The menu stack
//

void UI_PushMenu(const char *name)
{
	if (!UI_IsCurrentMenu(name)) {
		menuManager.PushMenu(name);
	}
	UI_FocusMenuIfExists();
}

// Where the menu cannot be shown (a mod's broken menu file) while no game
// runs, nothing else would be on screen: the console comes down with the
// reasons, the menu manager's and, last, the layout reader's.
void UI_PushMenuOrConsole(const char *name)
{
	UI_PushMenu(name);
	if (!menuManager.CurrentMenu() && cls.state < CA_ACTIVE) {
		UI_RepeatLayoutReport();
		UI_ShowConsole();
	}
}

void UI_ForceMenu(const char *name)
{
	if (!UI_IsCurrentMenu(name)) {
		menuManager.ForceMenu(name);
	}
	UI_FocusMenuIfExists();
}

void UI_ShowMenu(const char *name)
{
	menuManager.ShowMenu(name);
	UI_FocusMenuIfExists();
}

void UI_PopMenu(int restoreCvars)
{
	if (menuManager.CurrentMenu()) {
		menuManager.PopMenu(restoreCvars);
	}
	UI_FocusMenuIfExists();
}

void UI_ForceMenuOff(bool force)
{
	menuManager.ClearMenus(force);
	UI_FocusMenuIfExists();
}

void UI_ToggleMenu(str name)
{
	if (menuManager.CurrentMenu()) {
		const bool other = !UI_IsCurrentMenu(name.c_str());
		UI_ForceMenuOff(false);
		if (other) {
			UI_PushMenu(name.c_str());
		}
	} else {
		UI_PushMenu(name.c_str());
	}
	UI_FocusMenuIfExists();
}

static bool UI_IsContainer(const UIWidget *w)
{
	return w->inheritsFrom(&UIWidgetContainer::ClassInfo);
}

static std::vector<mSafePtr<UIWidget>> UI_Containers(void)
{
	std::vector<mSafePtr<UIWidget>> found;
	for (int i = 1; i <= uWinMan.children.NumObjects(); i++) {
		UIWidget *w = uWinMan.children.ObjectAt(i);
		if (UI_IsContainer(w)) {
			found.emplace_back(w);
		}
	}
	return found;
}

// A file read again replaces its menus: an older container goes when one
// read since has its name. Containers sit below the windows in the tree,
// so only the pointers tell old from new.
static void UI_RemoveReplacedContainers(const std::vector<mSafePtr<UIWidget>> &older)
{
	std::vector<str> names;
	for (const mSafePtr<UIWidget> &w : UI_Containers()) {
		if (std::find(older.begin(), older.end(), w) == older.end()) {
			names.push_back(w->getName());
		}
	}
	for (const mSafePtr<UIWidget> &w : older) {
		auto named = [&w](const str &name) { return !w->getName().icmp(name.c_str()); };
		if (w && std::any_of(names.begin(), names.end(), named)) {
			delete w.Pointer();
		}
	}
}

static void UI_SaveCVarsOfNewMenus(const std::vector<mSafePtr<UIWidget>> &older)
{
	auto saveIfNew = [&older](Menu *m) {
		const mSafePtr<UIWidget> container(m ? m->GetContainerWidget() : nullptr);
		if (container && std::find(older.begin(), older.end(), container) == older.end()) {
			m->SaveCVars();
		}
		return false;
	};
	menuManager.menuStack.Any(saveIfNew);
	menuManager.showStack.Any(saveIfNew);
}

void UI_LoadMenu(const char *name)
{
	char path[128];
	char stripped[128];
	Com_sprintf(path, sizeof(path), "ui/%s", name ? name : "");
	COM_StripExtension(path, stripped);
	Q_strcat(stripped, sizeof(stripped), ".urc");
	const menuStacks_t stacks = menuManager.SaveStacks();
	const std::vector<mSafePtr<UIWidget>> older = UI_Containers();
	{
		UILayout layout(stripped);
	}
	// The menus go first: they hold the containers about to be replaced.
	menuManager.DeleteAllMenus();
	UI_RemoveReplacedContainers(older);
	uWinMan.CreateMenus();
	// The rebuild deleted every menu the host held by pointer.
	UI_FindHostMenus();
	// A main menu read anew offers "Back to game" again: not without a game.
	UI_UpdateBackToGame();
	// The rebuild emptied both stacks: they come back, and what was on
	// screen is shown where it was.
	menuManager.RestoreStacks(stacks);
	// A menu built anew has no values to restore at ESC yet: the ones of
	// the moment it came back. A menu kept keeps those of its showing.
	UI_SaveCVarsOfNewMenus(older);
	UI_FocusMenuIfExists();
}

// What the main menu's "Back to game" was last set to: 1 offered, 0 not,
// -1 not yet set.
static int ui_backToGameOffered = -1;

// Wherever the main menu stands, also under other menus: a menu that a
// disconnect, a demo's end or an error brings up must not lead back to a
// game that has gone.
void UI_UpdateBackToGame(void)
{
	if (ui_main_menu) {
		const bool running = cls.state >= CA_ACTIVE;
		ui_main_menu->PassEventToWidget("backtogame", new mEvent(running ? EV_Widget_Enable : EV_Widget_Disable));
		ui_backToGameOffered = running;
	}
}

// However the main menu comes to be shown (ESC, a bound "pushmenu main",
// the intro's end), it offers the way back exactly while a game runs.
void UI_BackToGameFollowsTheGame(void)
{
	if (ui_backToGameOffered != (cls.state >= CA_ACTIVE)) {
		UI_UpdateBackToGame();
	}
}

static void UI_SendBackToGame(mEvent &ev)
{
	menuManager.PassEventToWidget("backtogame", new mEvent(ev));
}

void UI_MenuEscape(const char *name)
{
	if (uWinMan.BindActive()) {
		UI_KeyEvent(K_ESCAPE, 0);
		return;
	}
	if (ui_loading) {
		return;
	}
	// With no game and no join there is nothing behind the main menu: it
	// stays. A join waiting for its server is behind it: ESC shows its
	// connection screen, from which one more ESC leaves the join.
	const bool mainOverAJoin = ui_main_menu && menuManager.CurrentMenu() == ui_main_menu && CL_NoGameYet();
	if (mainOverAJoin && !CL_Joining()) {
		return;
	}
	if (UI_CloseInventory()) {
		return;
	}
	if (menuManager.CurrentMenu()) {
		menuManager.PopMenu(1);
		if (mainOverAJoin) {
			// The menu brought up over the intro ended it, even when no frame
			// has drawn the menu yet: the connection screen comes next, not
			// the rest of the intro.
			ui_intro.state = -1;
		}
	} else {
		// ESC on the connection screen: the player leaves the join, for the
		// menus as with no join at all, instead of waiting on a server that
		// may never answer, and is told so. Behind the intro the join goes on
		// and ESC only ends the intro. A local map loading is no such join
		// (ui_loading above).
		if (UI_ConnectionScreenShown()) {
			Com_Printf("Left the join to %s.\n", cls.serverName);
			CL_Disconnect();
		}
		UI_PushMenuOrConsole(name);
	}
	UI_FocusMenuIfExists();
	if (menuManager.CurrentMenu() && name && !strcmp(name, "main")) {
		UI_SendBackToGame(cls.state >= CA_ACTIVE ? EV_Widget_Enable : EV_Widget_Disable);
	}
}

//
// Dialogs
//

void UI_CreateDialog(const char *title, const char *cvarName, const char *okCommand, int width, int height,
                     const char *labelMaterial, const char *okMaterial, const char *cancelMaterial)
{
	const int W = cls.glconfig.vidWidth;
	const int H = cls.glconfig.vidHeight;
	// On the screen and big enough for both buttons: a dialog whose buttons
	// lie off screen cannot be answered.
	width = std::min(std::max(width, UI_DIALOG_MIN_WIDTH), std::max(W, 0));
	height = std::min(std::max(height, UI_DIALOG_MIN_HEIGHT), std::max(H, 0));
	UIDialog *dialog = new UIDialog();
	dialog->Create(nullptr, UIRect2D((float)((W - width) / 2), (float)((H - height) / 2), (float)width, (float)height),
	               title, UColor(0.1f, 0.1f, 0.1f, 1.0f), UWhite);
	dialog->LinkCvar(cvarName);
	dialog->SetOKCommand(okCommand);
	if (labelMaterial && labelMaterial[0]) {
		dialog->SetLabelMaterial(uWinMan.RegisterShader(labelMaterial));
	}
	if (okMaterial && okMaterial[0]) {
		dialog->SetOkMaterial(uWinMan.RegisterShader(okMaterial));
	}
	if (cancelMaterial && cancelMaterial[0]) {
		dialog->SetCancelMaterial(uWinMan.RegisterShader(cancelMaterial));
	}
	uWinMan.ActivateControl(dialog);
}

//
// Weapon groups
//

static const char *UI_ItemName(int item)
{
	if (item < 0 || item >= UI_MAX_ITEMS) {
		return "";
	}
	return CL_ConfigString(UI_CSTR_ITEMS + item);
}

// Item names come from the server; a name that could end the quoted word
// or start a second command must not reach an alias.
static bool UI_ItemNameIsSafe(const char *name)
{
	return !strpbrk(name, "\";\n\r");
}

static char ui_weaponsCommand[1024];

// The weapons text, or null when an item name is refused.
static const char *UI_BuildWeaponsCommand(void)
{
	const playerState_t &ps = cl.snap.ps;
	const char *both = UI_ItemName(ps.items[UI_ITEM_BOTH]);
	const char *left = UI_ItemName(ps.items[UI_ITEM_LEFT]);
	const char *right = UI_ItemName(ps.items[UI_ITEM_RIGHT]);
	const bool dual = ps.items[UI_ITEM_BOTH] >= 0;
	if (dual ? !UI_ItemNameIsSafe(both) : !UI_ItemNameIsSafe(left) || !UI_ItemNameIsSafe(right)) {
		ui_weaponsCommand[0] = 0;
		return nullptr;
	}
	if (dual) {
		Com_sprintf(ui_weaponsCommand, sizeof(ui_weaponsCommand), "use \"%s\" dual", both);
	} else if (left[0] && right[0]) {
		Com_sprintf(ui_weaponsCommand, sizeof(ui_weaponsCommand), "dualwield \"%s\" \"%s\"\n", left, right);
	} else if (left[0]) {
		Com_sprintf(ui_weaponsCommand, sizeof(ui_weaponsCommand), "use \"%s\" left\n", left);
	} else if (right[0]) {
		Com_sprintf(ui_weaponsCommand, sizeof(ui_weaponsCommand), "use \"%s\" right\n", right);
	} else {
		Q_strncpyz(ui_weaponsCommand, "holster\n", sizeof(ui_weaponsCommand));
	}
	return ui_weaponsCommand;
}

char *CL_GetCurrentWeaponsStringCommand(void)
{
	UI_BuildWeaponsCommand();
	return ui_weaponsCommand;
}

static void UI_SaveWeapons_f(void)
{
	if (Cmd_Argc() < 2) {
		Com_Printf("Usage: saveweaps <groupnum>\n");
	}
	const str group = Cmd_Argv(1);
	const char *text = UI_BuildWeaponsCommand();
	if (!text) {
		Com_Printf("saveweaps: an item name holds a quote, ';' or a line break; group not saved\n");
		return;
	}
	if (text[0]) {
		Cmd_Alias(va("weapgroup%s", group.c_str()), text);
	}
	char confirm[64];
	Com_sprintf(confirm, sizeof(confirm), "centerprint \"Saved Weapon Group %d\"\n", atoi(group.c_str()));
	Cmd_ExecuteString(confirm);
}

//
// The intro
//

static void UI_IntroPicture(int material, float alphaStart, float alphaEnd, bool fade)
{
	ui_intro.material = ui_static_materials[material];
	ui_intro.scale = 1.5f;
	ui_intro.alphaStart = alphaStart;
	ui_intro.alphaEnd = alphaEnd;
	ui_intro.fadeTime = fade ? 1000.0f : 0;
	ui_intro.fadeStart = fade ? (float)cls.realTime : 0;
}

static void UI_EndIntro(void)
{
	ui_intro.state = 0;
	ui_intro.fadeTime = 0;
	ui_intro.fadeStart = 0;
	ui_intro.alphaStart = 0;
	ui_intro.alphaEnd = 0;
	ui_intro.material = nullptr;
}

static void UI_DoIntro_f(void)
{
	int wait;
	switch (ui_intro.state) {
	case 0:
		MUSIC_NewSoundtrack("music/intro");
		wait = 3000;
		break;
	case 1:
		UI_IntroPicture(1, 0, 1, true);
		wait = 1000;
		break;
	case 2:
		UI_IntroPicture(1, 1, 1, false);
		wait = 3000;
		break;
	case 3:
		UI_IntroPicture(1, 1, 0, true);
		wait = 1000;
		break;
	case 4:
		UI_IntroPicture(2, 0, 1, true);
		wait = 1000;
		break;
	case 5:
		UI_IntroPicture(2, 1, 1, false);
		wait = 3000;
		break;
	case 6:
		UI_IntroPicture(2, 1, 0, true);
		wait = 1000;
		break;
	case 7:
		// A game that runs stays on screen, and so does a join its server
		// has answered (the connection screen until its game comes): the
		// menu would hide them. A join still waiting for an answer may wait
		// until it times out: the menu comes up, and gives way to the game
		// when its game state arrives.
		if (CL_NoGameYet()) {
			UI_PushMenuOrConsole("main");
			UI_SendBackToGame(EV_Widget_Disable);
		}
		UI_EndIntro();
		return;
	default:  // cancelled
		UI_EndIntro();
		return;
	}
	ui_intro.state++;
	char next[64];
	Com_sprintf(next, sizeof(next), "wait %d; _intro\n", wait);
	Cbuf_AddText(next);
}

static void UI_StartIntro_f(void)
{
	if (menuManager.CurrentMenu()) {
		return;
	}
	// The intro would end on a menu that is not there (a mod's broken menu
	// file): the reasons are shown at once instead.
	if (!ui_main_menu) {
		UI_PushMenuOrConsole("main");
		return;
	}
	ui_intro.state = 0;
	IN_MouseOff();
	UI_DoIntro_f();
}

//
// Console window position
//

// Runs fn on the window restored, leaving it minimized again when it was.
static void UI_WithConsoleRestored(void (*fn)(UIFloatingConsole *))
{
	UIFloatingConsole *window = ui_console_window;
	if (!window) {
		return;
	}
	const bool minimized = window->IsMinimized();
	if (minimized) {
		window->ProcessEvent(UIFloatingWindow::W_MinimizePressed);
	}
	if (!window->IsMinimized()) {
		fn(window);
	}
	if (minimized) {
		window->ProcessEvent(UIFloatingWindow::W_MinimizePressed);
	}
}

static void UI_SaveConsolePosition_f(void)
{
	UI_WithConsoleRestored([](UIFloatingConsole *window) {
		const UIRect2D &f = window->getFrame();
		Cvar_Set("ui_consoleposition", va("%d %d %d %d", UI_Truncate(f.x), UI_Truncate(f.y), UI_Truncate(f.width),
		                                  UI_Truncate(f.height)));
	});
}

static void UI_LoadConsolePosition_f(void)
{
	UI_WithConsoleRestored([](UIFloatingConsole *window) { window->setFrame(UI_GetConsoleRect()); });
}

//
// Restart check and the test window
//

static void UI_CheckRestart(void)
{
	const int console = Cvar_VariableIntegerValue("ui_console");
	if (console && !ui_console_window) {
		UI_CreateConsoleWindow();
	}
	if (!console && ui_console_window) {
		ui_console_window->SendSignal(W_Destroyed);
	}
	const int minicon = Cvar_VariableIntegerValue("ui_minicon");
	if (minicon && !ui_mini_console) {
		UI_CreateMiniConsole();
	} else if (!minicon && ui_mini_console) {
		delete ui_mini_console;
		ui_mini_console = nullptr;
	}
	menuManager.CheckRestart();
}

namespace {

class TestListItem final : public UIListCtrlItem {
public:
	str columns[3];

	TestListItem(const char *name, const char *ping, const char *ip) : columns{name, ping, ip} {}
	int getListItemType(int) const override { return LISTITEM_TEXT; }
	str getListItemString(int column) const override { return column >= 0 && column < 3 ? columns[column] : str(); }
	int getListItemValue(int column) const override
	{
		return (int)strtol(getListItemString(column).c_str(), nullptr, 10);
	}
	void DrawListItem(int, const UIRect2D &, bool) override {}
};

// The list keeps row pointers only; this one owns the rows it shows.
class TestListCtrl : public UIListCtrl {
public:
	std::vector<std::unique_ptr<TestListItem>> owned;

	~TestListCtrl() override { DeleteAllItems(); }
};

}  // namespace

static void UI_TestListCtrl_f(void)
{
	UIFloatingWindow *window = new UIFloatingWindow();
	window->Create(nullptr, UIRect2D(20, 20, 400, 300), "Test list control", UColor(0.1f, 0.1f, 0.1f, 1.0f), UWhite);
	UIWidget *space = window->getChildSpace();
	TestListCtrl *list = new TestListCtrl();
	list->InitFrame(space, space->getClientFrame(), 0, "verdana-12");
	list->setBackgroundColor(UWhite, true);
	list->AddColumn("Name", 0, 100, false, false);
	list->AddColumn("Ping", 1, 64, false, false);
	list->AddColumn("IP", 2, 64, false, false);
	static const char *const rows[3][3] = {{"Item 1", "123", "1"}, {"Item 2", "60", "2"}, {"Item 3", "-5", "3"}};
	for (int i = 0; i < 100; i++) {
		for (const auto &row : rows) {
			list->owned.push_back(std::make_unique<TestListItem>(row[0], row[1], row[2]));
			list->AddItem(list->owned.back().get());
		}
	}
}

//
// Console commands
//

static void UI_PushMenu_f(void)
{
	if (Cmd_Argc() < 2) {
		Com_Printf("Usage: pushmenu <menuname>\n");
		return;
	}
	UI_PushMenu(Cmd_Argv(1));
}

static void UI_ForceMenu_f(void)
{
	if (Cmd_Argc() < 2) {
		Com_Printf("Usage: forcemenu <menuname>\n");
		return;
	}
	UI_ForceMenu(Cmd_Argv(1));
}

static void UI_PopMenu_f(void)
{
	if (Cmd_Argc() < 2) {
		Com_Printf("Usage: popmenu <restore_cvars - set to 1 if you want all cvars restored to their original values>");
	}
	UI_PopMenu((int)strtol(Cmd_Argv(1), nullptr, 10));
}

static void UI_ShowMenu_f(void)
{
	if (Cmd_Argc() < 2) {
		Com_Printf("Usage: showmenu <menuname>\n");
		return;
	}
	UI_ShowMenu(Cmd_Argv(1));
}

static void UI_WidgetCommand_f(void)
{
	if (Cmd_Argc() < 3) {
		Com_Printf("Usage: widgetcommand <name> <args1...argsN>\n");
		return;
	}
	mEvent *ev = new mEvent(Cmd_Argv(2));
	for (int i = 3; i < Cmd_Argc(); i++) {
		ev->AddString(Cmd_Argv(i));
	}
	menuManager.PassEventToWidget(Cmd_Argv(1), ev);
}

static void UI_ListMenus_f(void)
{
	menuManager.ListMenus();
}

static void UI_ToggleMenu_f(void)
{
	if (Cmd_Argc() < 2) {
		Com_Printf("Usage: togglemenu <menuname>\n");
		return;
	}
	UI_ToggleMenu(Cmd_Argv(1));
}

static void UI_LoadMenu_f(void)
{
	UI_LoadMenu(Cmd_Argv(1));
}

static void UI_ShowMouse_f(void)
{
	if (ui_view3d && uWinMan.ActiveControl() == ui_view3d) {
		uWinMan.DeactivateCurrentControl();
	}
}

static void UI_HideMouse_f(void)
{
	if (ui_view3d && uWinMan.ActiveControl() != ui_view3d) {
		UI_ActivateView3D();
		IN_MouseOff();
	}
}

static void UI_ClearConsole_f(void)
{
	if (ui_console_window) {
		ui_console_window->Clear();
	}
}

static void UI_Hud_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("Usage: ui_hud [1|0]");
		return;
	}
	ui_hud_enabled = atoi(Cmd_Argv(1)) != 0;
	for (Menu *m : {ui_hud_health, ui_hud_weapon, ui_hud_dualweapon}) {
		if (m) {
			ui_hud_enabled ? m->ForceShow() : m->ForceHide();
		}
	}
}

static void UI_ResetCvars_f(void)
{
	menuManager.ResetCVars();
}

static void UI_CenterPrint_f(void)
{
	if (Cmd_Argc() < 2) {
		Com_Printf("Usage: centerprint string [alpha]\n");
		return;
	}
	UI_UpdateCenterPrint(Cmd_Argv(1), Cmd_Argc() > 2 ? (float)atof(Cmd_Argv(2)) : 1.0f);
}

static void UI_LocationPrint_f(void)
{
	if (Cmd_Argc() < 4) {
		Com_Printf("Usage: locationprint x y string [alpha]\n");
		return;
	}
	UI_UpdateLocationPrint(atoi(Cmd_Argv(1)), atoi(Cmd_Argv(2)), Cmd_Argv(3),
	                       Cmd_Argc() > 4 ? (float)atof(Cmd_Argv(4)) : 1.0f);
}

static void UI_Notepad_f(void)
{
	UI_LoadNotepadFile(Cmd_Argc() > 1 ? Cmd_Argv(1) : nullptr);
}

static void UI_EditScript_f(void)
{
	if (cls.state != CA_ACTIVE) {
		Com_Printf("You need to load a map to edit its script\n");
		return;
	}
	char name[MAX_QPATH];
	Q_strncpyz(name, Info_ValueForKey(CL_ConfigString(CSTR_SERVERINFO), "mapname"), sizeof(name));
	if (char *dollar = strchr(name, '$')) {
		*dollar = 0;
	}
	if (!name[0]) {
		Com_Printf("No map loaded?\n");
		return;
	}
	const char *path = va("maps/%s.scr", name);
	if (!UI_LoadNotepadFile(path)) {
		Com_Printf("Couldn't load/find script file for %s \n", path);
	}
}

static void UI_EditShader_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("Usage: Editshader <file>\n");
		return;
	}
	if (!UI_LoadNotepadFile(va("scripts/%s.shader", Cmd_Argv(1)))) {
		Com_Printf("Couldn't open shader named %s\n", Cmd_Argv(1));
	}
}

// In registration order.
const uiCommand_t ui_commands[33] = {
    {"pushmenu", UI_PushMenu_f},
    {"forcemenu", UI_ForceMenu_f},
    {"popmenu", UI_PopMenu_f},
    {"showmenu", UI_ShowMenu_f},
    {"widgetcommand", UI_WidgetCommand_f},
    {"listmenus", UI_ListMenus_f},
    {"togglemenu", UI_ToggleMenu_f},
    {"loadmenu", UI_LoadMenu_f},
    {"maplist", CL_MapList_f},
    {"viewspawnlist", CL_ViewSpawnList_f},
    {"soundpicker", CL_SoundPicker_f},
    {"notepad", UI_Notepad_f},
    {"editscript", UI_EditScript_f},
    {"editshader", UI_EditShader_f},
    {"inventory", UI_DoInventory_f},
    {"warpinv", UI_WarpInventory},
    {"nextinv", UI_NextInventory},
    {"previnv", UI_PrevInventory},
    {"inv_restart", UI_LoadInventory_f},
    {"ui_showmouse", UI_ShowMouse_f},
    {"ui_hidemouse", UI_HideMouse_f},
    {"ui_saveconsolepos", UI_SaveConsolePosition_f},
    {"ui_loadconsolepos", UI_LoadConsolePosition_f},
    {"ui_testlist", UI_TestListCtrl_f},
    {"clear", UI_ClearConsole_f},
    {"ui_hud", UI_Hud_f},
    {"ui_resetcvars", UI_ResetCvars_f},
    {"ui_checkrestart", UI_CheckRestart},
    {"dointro", UI_StartIntro_f},
    {"_intro", UI_DoIntro_f},
    {"centerprint", UI_CenterPrint_f},
    {"locationprint", UI_LocationPrint_f},
    {"saveweaps", UI_SaveWeapons_f},
};
