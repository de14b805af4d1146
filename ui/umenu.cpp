#include "ui/umenu.h"

#include "common/cvar.h"
#include "ui/ui_main.h"
#include "ui/uwidget.h"
#include "ui/uwidgetcontainer.h"
#include "ui/uwinman.h"

// The events stand before menuManager in this file, so that they are built
// before it and outlive it at program exit.
mEvent EV_PushMenu("pushmenu", EVFLAG_DEFAULT, "s", "menuname", "Pushes the menu on the stack");
mEvent EV_LockMenus("lock", EVFLAG_DEFAULT, nullptr, nullptr, "Lock out the menu from receiving input");
mEvent EV_UnlockMenus("unlock", EVFLAG_DEFAULT, nullptr, nullptr, "Unlock the menu from receiving input");
mEvent EV_ShowMenu("showmenu", EVFLAG_DEFAULT, "B", "activate", "Shows the menu.");
mEvent EV_HideMenu("hidemenu", EVFLAG_DEFAULT, nullptr, nullptr, "Hides the menu.");

ResponseDef<mClass> Menu::Responses[] = {
	{&EV_HideMenu, MResponse(&Menu::HideMenu)},
	{&EV_ShowMenu, MResponse(&Menu::ShowMenu)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(Menu, "Menu", "Listener", nullptr)

ResponseDef<mClass> MenuManager::Responses[] = {
	{&EV_PushMenu, MResponse(&MenuManager::PushMenu)},
	{&EV_LockMenus, MResponse(&MenuManager::Lock)},
	{&EV_UnlockMenus, MResponse(&MenuManager::Unlock)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(MenuManager, "MenuManager", "Listener", nullptr)

MenuManager menuManager;

// r_gamma at the last showing of any menu: one value for all of them.
static float menuSavedGamma;

// The renderer's gamma as its cvar holds it now; 0 before the renderer has
// registered it.
static float GammaValue()
{
	const cvar_t *gamma = uii.Cvar_FindVar("r_gamma");
	return gamma ? gamma->value : 0;
}

/*
==============================================================================
Menu
==============================================================================
*/

Menu::Menu()
{
	menuManager.AddMenu(this);
}

Menu::Menu(str menuName) : name(menuName)
{
	menuManager.AddMenu(this);
}

// A deleted menu leaves no trace in the manager: CreateMenus deletes menus
// that either stack may still hold. Its posted events go with it (mListener).
Menu::~Menu()
{
	menuManager.showStack.Remove(this);
	menuManager.menuStack.Remove(this);
	menuManager.DeleteMenu(this);
}

UIWidget *Menu::WidgetAt(int i) const
{
	return widgets.ObjectAt(i).Pointer();
}

void Menu::AddMenuItem(UIWidget *w)
{
	widgets.AddObject(mSafePtr<UIWidget>(w));
	for (int i = 1; i <= w->children.NumObjects(); i++) {
		widgets.AddObject(mSafePtr<UIWidget>(w->children.ObjectAt(i)));
	}
}

void Menu::Activate()
{
	UIWidget *top = GetContainerWidget();
	if (!top) {
		return;
	}
	uWinMan.ActivateControl(top);
	if (top->inheritsFrom(&UIWidgetContainer::ClassInfo)) {
		static_cast<UIWidgetContainer *>(top)->SetLastActiveWidgetOrderNum();
	}
}

void Menu::ActivateMenu()
{
	if (!widgets.NumObjects()) {
		return;
	}
	Activate();
	uWinMan.setFirstResponder(nullptr);
}

void Menu::ShowMenu(mEvent *ev)
{
	menuSavedGamma = GammaValue();
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		UIWidget *w = WidgetAt(i);
		if (!w || !w->isEnabled()) {
			continue;
		}
		w->setShow(true);
		w->ResetMotion(MOTION_IN);
		w->UpdateUIElement();
		w->UpdateData();
		w->ExecuteShowCommands();
	}
	const bool activate = !ev || !ev->NumArgs() || ev->GetInteger(1) != 0;
	if (activate && widgets.NumObjects()) {
		Activate();
	}
	uWinMan.setFirstResponder(nullptr);
}

// Widgets already moving out (or out) are left alone, so a second
// "hidemenu" neither restarts their slide nor posts "hide" again.
void Menu::HideMenu(mEvent *ev)
{
	const float t = GetMaxMotionTime();
	const bool now = ev && ev->NumArgs() && ev->GetInteger(1) != 0;
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		UIWidget *w = WidgetAt(i);
		if (!w || w->getMotionType() == MOTION_OUT) {
			continue;
		}
		w->ResetMotion(MOTION_OUT);
		if (now) {
			w->setShow(false);
		} else {
			w->PostEvent(EV_Widget_Hide, t);
		}
	}
}

void Menu::ForceShow()
{
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		UIWidget *w = WidgetAt(i);
		if (w && w->isEnabled()) {
			w->setShow(true);
		}
	}
}

void Menu::ForceHide()
{
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		UIWidget *w = WidgetAt(i);
		if (w) {
			w->ExecuteHideCommands();
			w->setShow(false);
		}
	}
}

void Menu::RealignWidgets()
{
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		if (UIWidget *w = WidgetAt(i)) {
			w->Realign();
		}
	}
}

void Menu::Update()
{
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		if (UIWidget *w = WidgetAt(i)) {
			w->UpdateUIElement();
			w->UpdateData();
		}
	}
}

float Menu::GetMaxMotionTime() const
{
	float longest = 0;
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		const UIWidget *w = WidgetAt(i);
		if (w && w->getMotionTime() > longest) {
			longest = w->getMotionTime();
		}
	}
	return longest;
}

UIWidget *Menu::GetContainerWidget() const
{
	return widgets.NumObjects() ? WidgetAt(1) : nullptr;
}

bool Menu::isVisible() const
{
	const UIWidget *top = GetContainerWidget();
	return top && top->IsVisible();
}

void Menu::PassEventToWidget(str widgetName, mEvent *ev)
{
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		UIWidget *w = WidgetAt(i);
		if (w && w->getName() == widgetName && w->ValidEvent(*ev)) {
			w->ProcessEvent(ev);
			return;
		}
	}
	delete ev;
}

void Menu::SaveCVars()
{
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		UIWidget *w = WidgetAt(i);
		if (w && w->linkCvarName.length()) {
			const char *value = UI_GetCvarString(w->linkCvarName.c_str(), nullptr);
			w->savedCvarValue = value ? value : "";
		}
	}
}

void Menu::RestoreCVars()
{
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		const UIWidget *w = WidgetAt(i);
		if (w && w->linkCvarName.length()) {
			uii.UI_Cvar_Set(w->linkCvarName.c_str(), w->savedCvarValue.c_str());
		}
	}
}

void Menu::ResetCVars()
{
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		const UIWidget *w = WidgetAt(i);
		if (w && w->linkCvarName.length()) {
			uii.Cvar_Reset(w->linkCvarName.c_str());
		}
	}
}

// A video restart covers a sound restart, so at most one is queued.
void Menu::CheckRestart()
{
	bool video = false;
	bool sound = false;
	for (int i = 1; i <= widgets.NumObjects(); i++) {
		const UIWidget *w = WidgetAt(i);
		if (!w || !w->linkCvarName.length()) {
			continue;
		}
		const cvar_t *var = uii.Cvar_FindVar(w->linkCvarName.c_str());
		if (!var || !var->latchedString || !str::icmp(var->latchedString, w->savedCvarValue.c_str())) {
			continue;
		}
		if (var->flags & CVAR_LATCH) {
			video = true;
		} else if (var->flags & CVAR_SOUND_LATCH) {
			sound = true;
		}
	}
	const float gamma = GammaValue();
	if (gamma != menuSavedGamma) {
		menuSavedGamma = gamma;
		video = true;
	}
	if (video) {
		uii.Cbuf_AddText("vid_restart\n");
	} else if (sound) {
		uii.Cbuf_AddText("snd_restart\n");
	}
}

/*
==============================================================================
MenuManager
==============================================================================
*/

// Menus left at program exit are not deleted: the event queue their
// destructors would cancel from may be gone already.
MenuManager::~MenuManager() = default;

void MenuManager::AddMenu(Menu *m)
{
	menus.AddObject(m);
}

void MenuManager::DeleteMenu(Menu *m)
{
	menus.RemoveObject(m);
}

Menu *MenuManager::FindMenu(str menuName) const
{
	for (int i = 1; i <= menus.NumObjects(); i++) {
		Menu *m = menus.ObjectAt(i);
		if (!m->getName().icmp(menuName.c_str())) {
			return m;
		}
	}
	return nullptr;
}

Menu *MenuManager::CurrentMenu() const
{
	if (!showStack.Empty()) {
		return showStack.Top();
	}
	return menuStack.Top();
}

Menu *MenuManager::FindOrReport(str menuName) const
{
	Menu *m = FindMenu(menuName);
	if (!m) {
		uii.Printf("Couldn't find menu %s\n", menuName.c_str());
	}
	return m;
}

// The menu to push, or null when there is none of that name or it is on top
// of the menu stack already.
Menu *MenuManager::NewTop(str menuName) const
{
	Menu *m = FindOrReport(menuName);
	return m && m != menuStack.Top() ? m : nullptr;
}

void MenuManager::LockFor(float seconds)
{
	locked = true;
	PostEvent(EV_UnlockMenus, seconds);
}

// Only the menu stack counts as current here: a menu shown over it does not.
bool MenuManager::PushMenu(str menuName)
{
	if (locked) {
		return false;
	}
	Menu *m = NewTop(menuName);
	if (!m) {
		return false;
	}
	Menu *current = menuStack.Top();
	m->SaveCVars();
	float t = 0;
	if (current) {
		t = current->GetMaxMotionTime();
		current->ProcessEvent(EV_HideMenu);
	}
	// The new menu slides in after the old one has slid out.
	if (t == 0) {
		m->ProcessEvent(EV_ShowMenu);
	} else {
		m->PostEvent(EV_ShowMenu, t);
	}
	LockFor(t + m->GetMaxMotionTime());
	menuStack.Push(m);
	return true;
}

bool MenuManager::ForceMenu(str menuName)
{
	Menu *m = NewTop(menuName);
	if (!m) {
		return false;
	}
	Menu *current = menuStack.Top();
	m->SaveCVars();
	if (current) {
		current->ForceHide();
	}
	m->ProcessEvent(EV_ShowMenu);
	menuStack.Push(m);
	return true;
}

bool MenuManager::ShowMenu(str menuName)
{
	if (locked) {
		return false;
	}
	Menu *m = FindOrReport(menuName);
	if (!m) {
		return false;
	}
	m->SaveCVars();
	m->ProcessEvent(EV_ShowMenu);
	LockFor(m->GetMaxMotionTime());
	showStack.Push(m);
	return true;
}

void MenuManager::PopMenu(int restoreCvars)
{
	if (locked) {
		return;
	}
	if (!showStack.Empty()) {
		Menu *shown = showStack.Pop();
		if (shown) {
			if (restoreCvars) {
				shown->RestoreCVars();
			}
			shown->ProcessEvent(EV_HideMenu);
		}
		return;
	}
	float t = 0;
	Menu *m = menuStack.Pop();
	if (m) {
		if (restoreCvars) {
			m->RestoreCVars();
		}
		t = m->GetMaxMotionTime();
		m->ProcessEvent(EV_HideMenu);
	}
	if (Menu *under = menuStack.Top()) {
		under->PostEvent(EV_ShowMenu, t);
	}
	LockFor(t);
}

bool MenuManager::ClearMenus(bool force)
{
	if (locked) {
		return false;
	}
	if (!menuStack.Top()) {
		return true;
	}
	const float t = menuStack.Top()->GetMaxMotionTime();
	while (!menuStack.Empty()) {
		Menu *m = menuStack.Pop();
		if (!m) {
			continue;
		}
		if (force) {
			m->ForceHide();
		} else {
			m->ProcessEvent(EV_HideMenu);
		}
	}
	if (!force) {
		LockFor(t);
	}
	return true;
}

void MenuManager::PassEventToWidget(str widgetName, mEvent *ev)
{
	Menu *m = CurrentMenu();
	if (m) {
		m->PassEventToWidget(widgetName, ev);
	} else {
		delete ev;
	}
}

void MenuManager::RealignMenus()
{
	for (int i = 1; i <= menus.NumObjects(); i++) {
		menus.ObjectAt(i)->RealignWidgets();
	}
}

void MenuManager::UpdateAllMenus()
{
	for (int i = 1; i <= menus.NumObjects(); i++) {
		menus.ObjectAt(i)->Update();
	}
}

void MenuManager::DeleteAllMenus()
{
	while (menus.NumObjects()) {
		delete menus.ObjectAt(menus.NumObjects());
	}
}

template <class T> static std::vector<str> NamesBottomFirst(const UStack<T> &stack)
{
	std::vector<str> names;
	stack.Any([&names](const Menu *m) {
		names.insert(names.begin(), m ? m->getName() : str());
		return false;
	});
	return names;
}

menuStacks_t MenuManager::SaveStacks() const
{
	return {NamesBottomFirst(menuStack), NamesBottomFirst(showStack)};
}

// The stacks come back as they were, less the menus no longer there, and
// the menus that were on screen are shown again at once: the menus below
// the top stay hidden, as they were. No lock: nothing moves out first.
void MenuManager::RestoreStacks(const menuStacks_t &saved)
{
	for (const str &name : saved.menus) {
		if (Menu *m = FindMenu(name)) {
			menuStack.Push(m);
		}
	}
	if (Menu *top = menuStack.Top()) {
		top->ProcessEvent(EV_ShowMenu);
	}
	for (const str &name : saved.shown) {
		if (Menu *m = FindMenu(name)) {
			showStack.Push(m);
			m->ProcessEvent(EV_ShowMenu);
		}
	}
}

void MenuManager::ListMenus() const
{
	for (int i = 1; i <= menus.NumObjects(); i++) {
		uii.Printf("%s\n", menus.ObjectAt(i)->getName().c_str());
	}
}

void MenuManager::ResetCVars()
{
	if (Menu *m = CurrentMenu()) {
		m->ResetCVars();
	}
}

void MenuManager::CheckRestart()
{
	if (Menu *m = CurrentMenu()) {
		m->CheckRestart();
	}
}

void MenuManager::PushMenu(mEvent *ev)
{
	PushMenu(str(ev->GetString(1)));
}

void MenuManager::Lock(mEvent *)
{
	locked = true;
}

void MenuManager::Unlock(mEvent *)
{
	locked = false;
}
