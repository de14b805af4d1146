// The saved-game list of the load and save menus: one row per save of the
// current configuration, read from the server's header files, newest first,
// with the selected save's screenshot shown in the sibling "LoadSaveShot".
#pragma once

#include <memory>
#include <vector>

#include "common/str.h"
#include "ui/ulistctrl.h"

extern mEvent EV_VEXLLoadGame_LoadGame;
extern mEvent EV_VEXLLoadGame_RemoveGame;
extern mEvent EV_VEXLLoadGame_SaveGame;

// Comment, elapsed seconds, save time (seconds since 1970) and save name.
class VEXLLoadGameItem final : public UIListCtrlItem {
public:
	str strings[4];

	VEXLLoadGameItem(const str &comment, const str &seconds, const str &date, const str &name)
	    : strings{comment, seconds, date, name}
	{
	}
	int getListItemType(int) const override { return LISTITEM_TEXT; }
	str getListItemString(int column) const override;
	int getListItemValue(int column) const override;
	void DrawListItem(int, const UIRect2D &, bool) override {}
};

class UIVEXLLoadGameClass : public UIListCtrl {
	CLASS_PROTOTYPE(UIVEXLLoadGameClass);

public:
	UIVEXLLoadGameClass();
	~UIVEXLLoadGameClass() override;

	bool KeyEvent(int key, unsigned time) override;
	void UpdateUIElement() override;

	void SetupFiles();
	void SelectGame(mEvent *ev);
	void LoadGame(mEvent *ev);
	void RemoveGame(mEvent *ev);
	void SaveGame(mEvent *ev);

private:
	// The list keeps row pointers only; the widget owns them.
	std::vector<std::unique_ptr<VEXLLoadGameItem>> owned;

	void ClearRows();
	void AddSave(const char *fileName, const str &prefix);
	// The selected row, or null.
	const VEXLLoadGameItem *SelectedRow() const;
};
