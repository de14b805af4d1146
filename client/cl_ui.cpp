// The UI host, in its least form: the widget library started with the
// client's tables, the full-window 3D view made at start-up and shown in
// the game, and one UI frame per drawn side. Menus, consoles, the intro,
// the loading picture and the HUD menus come with the full host.
#include "client/cl_scrn.h"

#include "client/cl_ref.h"
#include "client/client.h"
#include "client/keys.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "sound/snd_public.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"
#include "unix/unix_shared.h"
#include "world/alias.h"

View3D *ui_view3d;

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

void CL_FillUIImports(void)
{
	uii.RegisterShaderNoMip = re.RegisterShaderNoMip;
	uii.RefreshShaderNoMip = re.RefreshShaderNoMip;
	uii.Set2DWindow = re.Set2DWindow;
	uii.SetColor = re.SetColor;
	uii.Scissor = re.Scissor;
	uii.StretchPic = re.StretchPic;
	uii.TilePic = re.TilePic;
	uii.LoadFont = re.LoadFont;
	uii.DrawString = re.DrawString;
	uii.DrawBox = re.DrawBox;
	uii.GetShaderWidth = re.GetShaderWidth;
	uii.GetShaderHeight = re.GetShaderHeight;
	uii.PickFile = nullptr;  // the file pickers come with their own windows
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
	uii.TranslateWidgetName = nullptr;  // the client's label class comes with the HUD widgets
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
}

void CL_InitializeUI(void)
{
	CL_FillUIDef();
	CL_FillUIImports();
	UI_InitExports();
	uie.Init();
	ui_view3d = new View3D();
	ui_view3d->setAlwaysOnBottom(true);
	// The view's own font is game data the demo does not have yet: the
	// library's default font draws its texts until then.
	ui_view3d->InitFrame(nullptr, 0, 0, (float)cls.glconfig.vidWidth, (float)cls.glconfig.vidHeight, -1, nullptr);
	cls.uiInitialized = 1;
}

void CL_ShutdownUI(void)
{
	if (!cls.uiInitialized) {
		return;
	}
	delete ui_view3d;
	ui_view3d = nullptr;
	uie.Shutdown();
	cls.uiInitialized = 0;
}

void UI_ResolutionChange(void)
{
	CL_FillUIImports();
	CL_FillUIDef();
	if (!uie.ResolutionChanged) {
		return;
	}
	uie.ResolutionChanged();
	if (ui_view3d) {
		ui_view3d->setFrame(UIRect2D(0, 0, (float)cls.glconfig.vidWidth, (float)cls.glconfig.vidHeight));
	}
}

void UI_DrawConnect(void)
{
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

void UI_Update(void)
{
	if (re.SetRenderTime) {
		re.SetRenderTime(cls.realTime);
	}
	CL_FillUIDef();
	if (!cls.uiInitialized) {
		return;
	}
	uWinMan.ServiceEvents();
	if (cls.inSaveShot && cls.state == CA_ACTIVE) {
		// The save-game picture holds the view alone.
		ui_view3d->setShow(true);
		ui_view3d->Display(uWinMan.getFrame(), 1.0f);
		return;
	}
	ui_view3d->setShow(cls.state == CA_ACTIVE);
	uWinMan.UpdateViews();
}
