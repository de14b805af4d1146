// Menus and the menu manager. A menu is one top-level container of a layout
// file with its direct children, shown and hidden together with their
// motions. The manager keeps every menu, the menu stack (the top is the
// visible menu) and the show stack (menus shown over it), and locks out
// further changes while a change is still moving.
#pragma once

#include <vector>

#include "common/str.h"
#include "framework/container.h"
#include "framework/listener.h"
#include "ui/ustack.h"

class UIWidget;

extern mEvent EV_PushMenu;
extern mEvent EV_LockMenus;
extern mEvent EV_UnlockMenus;
extern mEvent EV_ShowMenu;
extern mEvent EV_HideMenu;

class Menu : public mListener {
	CLASS_PROTOTYPE(Menu);

public:
	int fullscreen = 0;
	int vidMode = 0;
	// The container first, then its direct children. The widget tree owns
	// them, and a console command can remove one: hence safe pointers.
	Container<mSafePtr<UIWidget>> widgets;
	str name;

	Menu();
	explicit Menu(str menuName);
	~Menu() override;
	Menu(const Menu &) = delete;
	Menu &operator=(const Menu &) = delete;

	void setName(str n) { name = n; }
	const str &getName() const { return name; }
	int isFullscreen() const { return fullscreen; }
	void setFullscreen(int on) { fullscreen = on; }
	int getVidMode() const { return vidMode; }
	void setVidMode(int mode) { vidMode = mode; }

	void AddMenuItem(UIWidget *w);
	void ShowMenu(mEvent *ev);
	void HideMenu(mEvent *ev);
	void ForceShow();
	void ForceHide();
	void ActivateMenu();
	void RealignWidgets();
	void Update();
	float GetMaxMotionTime() const;
	UIWidget *GetContainerWidget() const;
	bool isVisible() const;
	void PassEventToWidget(str widgetName, mEvent *ev);

	void SaveCVars();
	void RestoreCVars();
	void ResetCVars();
	void CheckRestart();

private:
	UIWidget *WidgetAt(int i) const;
	void Activate();
};

// The menus on both stacks by name, bottom first: what outlives a rebuild
// of the menus, whose pointers it does not.
struct menuStacks_t {
	std::vector<str> menus;
	std::vector<str> shown;
};

class MenuManager : public mListener {
	CLASS_PROTOTYPE(MenuManager);

public:
	Container<Menu *> menus;
	UStack<Menu *> showStack;
	UStack<Menu *> menuStack;
	bool locked = false;

	MenuManager() = default;
	~MenuManager() override;
	MenuManager(const MenuManager &) = delete;
	MenuManager &operator=(const MenuManager &) = delete;

	void AddMenu(Menu *m);
	void DeleteMenu(Menu *m);
	Menu *FindMenu(str menuName) const;
	Menu *CurrentMenu() const;

	bool PushMenu(str menuName);
	bool ForceMenu(str menuName);
	bool ShowMenu(str menuName);
	void PopMenu(int restoreCvars);
	bool ClearMenus(bool force);
	void PassEventToWidget(str widgetName, mEvent *ev);

	void RealignMenus();
	void UpdateAllMenus();
	void DeleteAllMenus();
	menuStacks_t SaveStacks() const;
	void RestoreStacks(const menuStacks_t &saved);
	void ListMenus() const;
	void ResetCVars();
	void CheckRestart();

	void PushMenu(mEvent *ev);
	void Lock(mEvent *ev);
	void Unlock(mEvent *ev);

private:
	Menu *FindOrReport(str menuName) const;
	Menu *NewTop(str menuName) const;
	void LockFor(float seconds);
};

extern MenuManager menuManager;
