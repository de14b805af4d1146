// The saved-game list. It only reads the headers the server wrote and
// queues commands; the server saves, loads and checks the saves themselves.
#include "client/cl_loadgame.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/keycodes.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/files.h"
#include "ui/ui_main.h"
#include "ui/ui_public.h"
#include "ui/uwinman.h"

mEvent EV_VEXLLoadGame_LoadGame("loadgame", EVFLAG_DEFAULT, nullptr, nullptr, "Load the currently selected game");
mEvent EV_VEXLLoadGame_RemoveGame("removegame", EVFLAG_DEFAULT, nullptr, nullptr,
                                  "Delete the currently selected game");
mEvent EV_VEXLLoadGame_SaveGame("savegame", EVFLAG_DEFAULT, nullptr, nullptr, "Save the currently selected game");

ResponseDef<mClass> UIVEXLLoadGameClass::Responses[] = {
    {&EV_UIListBase_ItemSelected, MResponse(&UIVEXLLoadGameClass::SelectGame)},
    {&EV_UIListBase_ItemDoubleClicked, MResponse(&UIVEXLLoadGameClass::LoadGame)},
    {&EV_VEXLLoadGame_RemoveGame, MResponse(&UIVEXLLoadGameClass::RemoveGame)},
    {&EV_VEXLLoadGame_LoadGame, MResponse(&UIVEXLLoadGameClass::LoadGame)},
    {&EV_VEXLLoadGame_SaveGame, MResponse(&UIVEXLLoadGameClass::SaveGame)},
    {nullptr, nullptr},
};
CLASS_DECLARATION(UIVEXLLoadGameClass, "UIVEXLLoadGameClass", "UIListCtrl", nullptr)

// The server's header: two little-endian 32-bit numbers, then the comment,
// the map name and the save name, 64 bytes each.
#define LOADGAME_HEADER_SIZE 200
#define LOADGAME_TEXT_LENGTH 64
#define LOADGAME_COMMENT_OFFSET 8
#define LOADGAME_NAME_OFFSET 136

static const char *const LOADGAME_NO_SAVES = "textures/menu/no_saved_games.tga";

/*
==============================================================================
Rows
==============================================================================
*/

str VEXLLoadGameItem::getListItemString(int column) const
{
	if (column == 1) {
		const int s = atoi(strings[1].c_str());
		const int minutes = s % 3600 / 60;
		const int seconds = s % 60;
		char text[32];
		Com_sprintf(text, sizeof(text), "%d:%s%d:%s%d", s / 3600, minutes < 10 ? "0" : "", minutes,
		            seconds < 10 ? "0" : "", seconds);
		return text;
	}
	if (column == 2) {
		const time_t t = (time_t)atoi(strings[2].c_str());
		char text[64];
		return ctime_r(&t, text) ? text : "";
	}
	return column >= 0 && column < 4 ? strings[column] : str();
}

int VEXLLoadGameItem::getListItemValue(int column) const
{
	return column >= 0 && column < 4 ? (int)strtol(strings[column].c_str(), nullptr, 10) : 0;
}

/*
==============================================================================
The list
==============================================================================
*/

UIVEXLLoadGameClass::UIVEXLLoadGameClass()
{
	setBackgroundColor(UWhite, true);
	Connect(this, EV_UIListBase_ItemDoubleClicked, EV_UIListBase_ItemDoubleClicked);
	Connect(this, EV_UIListBase_ItemSelected, EV_UIListBase_ItemSelected);
	AllowActivate(true);
}

UIVEXLLoadGameClass::~UIVEXLLoadGameClass()
{
	// The children (the scroll bar among them) may be gone already: only
	// the row pointers are dropped, before the rows themselves.
	rows.ClearObjectList();
	owned.clear();
}

void UIVEXLLoadGameClass::ClearRows()
{
	DeleteAllItems();
	owned.clear();
}

void UIVEXLLoadGameClass::UpdateUIElement()
{
	RemoveAllColumns();
	const float w = getClientFrame().width;
	AddColumn("Location", 0, UI_Truncate(w * 0.4f), false, false);
	AddColumn("Elapased Time", 1, UI_Truncate(w * 0.2f), true, true);
	AddColumn("Date & Time", 2, UI_Truncate(w * 0.4f), true, true);
	uWinMan.ActivateControl(this);
	SetupFiles();
}

static int LoadGame_GetLong(const unsigned char *p)
{
	return (int)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// A text field up to its first zero byte, never past its 64 bytes.
static str LoadGame_GetText(const unsigned char *p)
{
	char text[LOADGAME_TEXT_LENGTH + 1];
	memcpy(text, p, LOADGAME_TEXT_LENGTH);
	text[LOADGAME_TEXT_LENGTH] = 0;
	return text;
}

// The save name becomes "loadgame" command text and the name of files that
// a delete removes: it must be the name of the listed file itself and hold
// nothing that could end the word or start another command.
static bool LoadGame_NameMatches(const str &name, const std::string &expected)
{
	return name == expected.c_str() && !strpbrk(name.c_str(), "\";\r\n");
}

void UIVEXLLoadGameClass::AddSave(const char *fileName, const str &prefix)
{
	const std::string file = fileName;
	const size_t suffix = strlen(".ssv");
	if (file.size() < (size_t)prefix.length() + suffix || file.compare(0, prefix.length(), prefix.c_str())) {
		return;
	}
	const std::string expected = file.substr(prefix.length(), file.size() - prefix.length() - suffix);

	fileHandle_t f = 0;
	FS_FOpenFileRead((std::string("save/") + file).c_str(), &f, qfalse, qtrue);
	if (!f) {
		return;
	}
	// A short header reads as zeros after its end.
	unsigned char header[LOADGAME_HEADER_SIZE] = {};
	FS_Read(header, (int)sizeof(header), f);
	FS_FCloseFile(f);

	const str name = LoadGame_GetText(header + LOADGAME_NAME_OFFSET);
	if (!LoadGame_NameMatches(name, expected)) {
		Com_DPrintf("save/%s: its header names another save; not listed\n", file.c_str());
		return;
	}
	char seconds[16];
	char date[16];
	Com_sprintf(seconds, sizeof(seconds), "%d", LoadGame_GetLong(header + 4) / 1000);
	Com_sprintf(date, sizeof(date), "%d", LoadGame_GetLong(header));
	owned.push_back(
	    std::make_unique<VEXLLoadGameItem>(LoadGame_GetText(header + LOADGAME_COMMENT_OFFSET), seconds, date, name));
	AddItem(owned.back().get());
}

void UIVEXLLoadGameClass::SetupFiles()
{
	// "save/<config>_*.ssv": the file names start with what is before '*'.
	const std::string pattern = Com_GetArchiveFileName("*", "ssv");
	const size_t star = pattern.find('*');
	const size_t dir = pattern.find('/');
	const str prefix = pattern.substr(dir + 1, star - dir - 1).c_str();

	ClearRows();
	int count = 0;
	char **list = FS_ListFiles(pattern.c_str(), "", &count);
	for (int i = 0; i < count; i++) {
		AddSave(list[i], prefix);
	}
	FS_FreeFileList(list);

	SortByColumn(2);
	TrySelectItem(1);
	SelectGame(nullptr);
}

const VEXLLoadGameItem *UIVEXLLoadGameClass::SelectedRow() const
{
	if (currentItem < 1 || currentItem > rows.NumObjects()) {
		return nullptr;
	}
	// Every row of this list is one of the widget's own.
	return static_cast<const VEXLLoadGameItem *>(rows.ObjectAt(currentItem));
}

void UIVEXLLoadGameClass::SelectGame(mEvent *)
{
	const VEXLLoadGameItem *row = SelectedRow();
	const str picture = row ? str(Com_GetArchiveFileName(row->strings[3].c_str(), "tga")) : str(LOADGAME_NO_SAVES);
	UIWidget *shot = findSibling("LoadSaveShot");
	if (!shot) {
		return;
	}
	uWinMan.RefreshShader(picture);
	shot->setMaterial(uWinMan.RegisterShader(picture));
}

void UIVEXLLoadGameClass::LoadGame(mEvent *)
{
	const VEXLLoadGameItem *row = SelectedRow();
	if (!row) {
		return;
	}
	char command[128];
	Com_sprintf(command, sizeof(command), "loadgame %s\n", row->strings[3].c_str());
	uii.Cbuf_AddText(command);
}

void UIVEXLLoadGameClass::RemoveGame(mEvent *)
{
	const VEXLLoadGameItem *row = SelectedRow();
	if (!row) {
		return;
	}
	Com_WipeSavegame(row->strings[3].c_str());
	SetupFiles();
}

void UIVEXLLoadGameClass::SaveGame(mEvent *)
{
	Cbuf_ExecuteText(EXEC_NOW, "savegame");
	SetupFiles();
}

bool UIVEXLLoadGameClass::KeyEvent(int key, unsigned time)
{
	switch (key) {
	case K_DEL:
		RemoveGame(nullptr);
		return true;
	case K_ENTER:
	case K_KP_ENTER:
		LoadGame(nullptr);
		return true;
	case K_UPARROW:
		if (currentItem < 2) {
			return false;
		}
		TrySelectItem(currentItem - 1);
		SelectGame(nullptr);
		return true;
	case K_DOWNARROW:
		if (currentItem >= getNumItems()) {
			return false;
		}
		TrySelectItem(currentItem + 1);
		SelectGame(nullptr);
		return true;
	default:
		return UIListBase::KeyEvent(key, time);
	}
}
