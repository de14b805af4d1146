/*
 * Runs a menu bar by press, drag and release, and builds one from layout events. The container
 * turns each addpopup line into an item with its own copy of the text, and the bar files the item
 * under its title. A press makes the bar first responder and opens the title's UIPopupMenu; drags
 * switch titles or are passed on to the menus, and the release is handed to the menu under the
 * pointer before the bar closes it. The selected index and the popup pointer carry this state
 * between events. The bar owns its titles and the container owns the items and strings, so the bar
 * has to be destroyed first.
 */
#include "ui/upulldownmenu.h"

#include <algorithm>
#include <cstring>

#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent EV_Pulldown_ChildKilled("_ev_pulldown_child_killed", EVFLAG_DEFAULT, nullptr, nullptr,
                               "Signaled when the sub menu is killed for one reason or another");
mEvent EV_Pulldown_HighlightBGColor("highlight_bgcolor", EVFLAG_DEFAULT, "fff", "r g b",
                                    "Set the background color of the highlighted text when a pulldown is used");
mEvent EV_Pulldown_HighlightFGColor("highlight_fgcolor", EVFLAG_DEFAULT, "fff", "r g b",
                                    "Set the foreground color of the highlighted text when a pulldown is used");

mEvent EV_PulldownContainer_AddPopup("addpopup", EVFLAG_DEFAULT, "ssss", "menuname title type string",
                                     "Adds a popup to the container.\n"
                                     "menuname - the name of the menu to add this to\n"
                                     "title - the string to display\n"
                                     "type - the type of popup\n"
                                     "string - the data of the popup");
mEvent EV_PulldownContainer_MenuShader("menushader", EVFLAG_DEFAULT, "ss", "menuname shader",
                                       "Adds a menu to the container and sets the shader.\n"
                                       "menuname - the name of the menu to add this to\n"
                                       "shader - the string to display");
mEvent EV_PulldownContainer_SelMenuShader("selmenushader", EVFLAG_DEFAULT, "ss", "menuname shader",
                                          "Adds a menu to the container and sets the shader when it's selected.\n"
                                          "menuname - the name of the menu to add this to\n"
                                          "shader - the string to display");
mEvent EV_PulldownContainer_PopupFGColor("popup_fgcolor", EVFLAG_DEFAULT, "sffff", "menu r g b a",
                                         "Set the foreground color of a popup menu");
mEvent EV_PulldownContainer_PopupBGColor("popup_bgcolor", EVFLAG_DEFAULT, "sffff", "menu r g b a",
                                         "Set the background color of a popup menu");
mEvent EV_PulldownContainer_PopupHighlightFGColor("popup_highlight_fgcolor", EVFLAG_DEFAULT, "sffff",
                                                  "menu r g b a",
                                                  "Set the highlighted text color of a popup menu");
mEvent EV_PulldownContainer_PopupHighlightBGColor("popup_highlight_bgcolor", EVFLAG_DEFAULT, "sffff",
                                                  "menu r g b a",
                                                  "Set the highlight box color of a popup menu");
// Events go by name: these answer the same events as the bar's colour
// events, with the container's own reading of the arguments.
static mEvent EV_PulldownContainer_HighlightFGColor("highlight_fgcolor", EVFLAG_DEFAULT, "sffff", "menu r g b a",
                                                   nullptr);
static mEvent EV_PulldownContainer_HighlightBGColor("highlight_bgcolor", EVFLAG_DEFAULT, "sffff", "menu r g b a",
                                                   nullptr);

ResponseDef<mClass> UIPulldownMenu::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UIPulldownMenu::MousePressed)},
	{&W_LeftMouseUp, MResponse(&UIPulldownMenu::MouseReleased)},
	{&W_LeftMouseDragged, MResponse(&UIPulldownMenu::MouseDragged)},
	{&EV_Pulldown_ChildKilled, MResponse(&UIPulldownMenu::ChildKilled)},
	{&EV_Pulldown_HighlightBGColor, MResponse(&UIPulldownMenu::HighlightBGColor)},
	{&EV_Pulldown_HighlightFGColor, MResponse(&UIPulldownMenu::HighlightFGColor)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIPulldownMenu, "UIPulldownMenu", "UIWidget", nullptr)

ResponseDef<mClass> UIPulldownMenuContainer::Responses[] = {
	{&EV_PulldownContainer_AddPopup, MResponse(&UIPulldownMenuContainer::AddPopup)},
	{&EV_PulldownContainer_MenuShader, MResponse(&UIPulldownMenuContainer::MenuShader)},
	{&EV_PulldownContainer_SelMenuShader, MResponse(&UIPulldownMenuContainer::SelMenuShader)},
	{&EV_PulldownContainer_PopupFGColor, MResponse(&UIPulldownMenuContainer::PopupFGColor)},
	{&EV_PulldownContainer_PopupBGColor, MResponse(&UIPulldownMenuContainer::PopupBGColor)},
	{&EV_PulldownContainer_PopupHighlightFGColor, MResponse(&UIPulldownMenuContainer::PopupHighlightFGColor)},
	{&EV_PulldownContainer_PopupHighlightBGColor, MResponse(&UIPulldownMenuContainer::PopupHighlightBGColor)},
	{&EV_PulldownContainer_HighlightFGColor, MResponse(&UIPulldownMenuContainer::HighlightFGColor)},
	{&EV_PulldownContainer_HighlightBGColor, MResponse(&UIPulldownMenuContainer::HighlightBGColor)},
	{&W_SizeChanged, MResponse(&UIPulldownMenuContainer::SizeChanged)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIPulldownMenuContainer, "UIPulldownMenuContainer", "UIWidget", nullptr)

// Text titles are printed this far in, and hit this far further right.
static constexpr float TITLE_PAD = 4;
static constexpr float HIT_SHIFT = 2;

uipull_describe::uipull_describe(str t)
    : title(t), popupHighlightFGColor(UBlack), popupHighlightBGColor(UWhite), popupFGColor(UWhite),
      popupBGColor(UBlack)
{
}

/*
==============================================================================
The bar
==============================================================================
*/

UIPulldownMenu::UIPulldownMenu() : highlightBGColor(UBlack), highlightFGColor(UWhite)
{
}

// An open menu goes with the bar: it would otherwise keep a listener that
// may be gone with the bar's owner.
UIPulldownMenu::~UIPulldownMenu()
{
	// Must come before the titles go, because the open menu points at the item list inside one of
	// them.
	ClosePopup();
	for (int i = 1; i <= pulldowns.NumObjects(); i++) {
		// Frees the title and its list of pointers; the items themselves stay with their owner.
		delete pulldowns.ObjectAt(i);
	}
	pulldowns.FreeObjectList();
}

void UIPulldownMenu::Create(UIWidget *parentWidget, mListener *target, const UIRect2D &r)
{
	listener = target;
	InitFrame(parentWidget, r, BORDERSTYLE_NONE, "verdana-14");
}

void UIPulldownMenu::CreateAligned(UIWidget *parentWidget, mListener *target)
{
	// The bar's height is measured from the font before Create runs, so waiting for InitFrame to
	// set it would be too late.
	setFont("verdana-14");
	Create(parentWidget, target, getAlignmentRect(parentWidget));
}

// Drawing, hit testing and the menu's anchor all use this width, so the titles stay in line. Text
// 40 wide gives 48, with 4 of padding on both sides; a picture gets no padding.
float UIPulldownMenu::TitleWidth(uipull_describe *p)
{
	if (p->material) {
		return (float)uii.GetShaderWidth(p->material->handle);
	}
	return (float)(font ? font->getWidth(p->title.c_str(), -1) : 0) + 2 * TITLE_PAD;
}

// Draw uses this height for pictures only; the highlight box behind a title takes the full bar
// height.
float UIPulldownMenu::TitleHeight(uipull_describe *p)
{
	if (p->material) {
		return (float)uii.GetShaderHeight(p->material->handle);
	}
	return (float)(font ? font->getHeight() : 16);
}

// The bar lies at its parent's top left corner and spans the client width. The parent passed in
// comes first because CreateAligned calls this before the bar has one of its own; the window
// manager stands in when there is neither. With a 16-high font and a 32-high picture the bar is 32
// + 4 = 36 high. Pictures for the selected state are not measured.
UIRect2D UIPulldownMenu::getAlignmentRect(UIWidget *parentWidget)
{
	UIWidget *ref = parentWidget ? parentWidget : parent ? parent : &uWinMan;
	float h = (float)(font ? font->getHeight() : 16);
	for (int i = 1; i <= pulldowns.NumObjects(); i++) {
		uipull_describe *p = pulldowns.ObjectAt(i);
		if (p->material) {
			h = std::max(h, (float)uii.GetShaderHeight(p->material->handle));
		}
	}
	return UIRect2D(0, 0, ref->getClientFrame().width, h + 4);
}

void UIPulldownMenu::Realign()
{
	setFrame(getAlignmentRect(nullptr));
}

// Returns the first title that matches, or null. FindOrAdd looks here before adding, so it does
// not create a second entry for the same title.
uipull_describe *UIPulldownMenu::getPulldown(str pulldownTitle)
{
	for (int i = 1; i <= pulldowns.NumObjects(); i++) {
		if (pulldowns.ObjectAt(i)->title == pulldownTitle) {
			return pulldowns.ObjectAt(i);
		}
	}
	return nullptr;
}

// New titles go at the end, so their order on the bar is the order in which items or pictures
// first name them.
uipull_describe *UIPulldownMenu::FindOrAdd(const char *pulldownTitle)
{
	if (uipull_describe *p = getPulldown(pulldownTitle)) {
		return p;
	}
	uipull_describe *p = new uipull_describe(pulldownTitle);
	pulldowns.AddObject(p);
	return p;
}

// Stores the pointer only. The caller keeps ownership and must keep the item alive as long as the
// bar can open this title.
void UIPulldownMenu::AddUIPopupDescribe(const char *pulldownTitle, uipopup_describe *item)
{
	FindOrAdd(pulldownTitle)->items.AddObject(item);
}

void UIPulldownMenu::setPulldownShader(const char *pulldownTitle, UIReggedMaterial *m)
{
	FindOrAdd(pulldownTitle)->material = m;
	// A new picture may be taller than the bar, so the frame is measured again.
	Realign();
}

void UIPulldownMenu::setSelectedPulldownShader(const char *pulldownTitle, UIReggedMaterial *m)
{
	FindOrAdd(pulldownTitle)->selectedMaterial = m;
	Realign();
}

// Unlike the item and shader calls, the four colour setters do not create a title: a colour given
// before the title exists is dropped. OpenPopup hands the colours over, so a change shows the next
// time the menu is opened.
void UIPulldownMenu::setPopupHighlightFGColor(str pulldownTitle, const UColor &c)
{
	if (uipull_describe *p = getPulldown(pulldownTitle)) {
		p->popupHighlightFGColor = c;
	}
}

void UIPulldownMenu::setPopupHighlightBGColor(str pulldownTitle, const UColor &c)
{
	if (uipull_describe *p = getPulldown(pulldownTitle)) {
		p->popupHighlightBGColor = c;
	}
}

void UIPulldownMenu::setPopupFGColor(str pulldownTitle, const UColor &c)
{
	if (uipull_describe *p = getPulldown(pulldownTitle)) {
		p->popupFGColor = c;
	}
}

void UIPulldownMenu::setPopupBGColor(str pulldownTitle, const UColor &c)
{
	if (uipull_describe *p = getPulldown(pulldownTitle)) {
		p->popupBGColor = c;
	}
}

// The bar's own colour events carry three numbers and are always opaque; the container's events of
// the same name read alpha as a fourth.
void UIPulldownMenu::HighlightBGColor(mEvent *ev)
{
	highlightBGColor = UColor(ev->GetFloat(1), ev->GetFloat(2), ev->GetFloat(3), 1);
}

void UIPulldownMenu::HighlightFGColor(mEvent *ev)
{
	highlightFGColor = UColor(ev->GetFloat(1), ev->GetFloat(2), ev->GetFloat(3), 1);
}

// The bar stops listening before it deletes the menu, so only a deletion
// by someone else reaches ChildKilled.
void UIPulldownMenu::ClosePopup()
{
	if (UIPopupMenu *m = popup) {
		m->Disconnect(this, W_Destroyed);
		popup = nullptr;
		delete m;
	}
}

// The index must be a valid 1-based title. The left edge is in the bar's client coordinates and
// already includes HIT_SHIFT.
void UIPulldownMenu::OpenPopup(int index, float left)
{
	ClosePopup();
	selected = index;
	uipull_describe *p = pulldowns.ObjectAt(index);
	// The anchor is as high as the whole bar, not the title, so the menu starts at the bar's lower
	// edge. For a bar at the screen's corner, 20 high, and a left of 50, the menu's preferred
	// corner is (50, 20).
	const UIRect2D anchor(screenFrame.x + left, screenFrame.y, TitleWidth(p), frame.height);
	UIPopupMenu *m = new UIPopupMenu;
	popup = m;
	// The menu gets the address of the title's own list, not a copy. A title without items gives a
	// total height of 0, so its menu gets no frame.
	m->Create(&p->items, listener, anchor, UIP_WHERE_DOWN, -1);
	m->setHighlightFGColor(p->popupHighlightFGColor);
	m->setHighlightBGColor(p->popupHighlightBGColor);
	m->setBackgroundColor(p->popupBGColor, true);
	m->setForegroundColor(p->popupFGColor);
	// If someone else deletes the menu, ChildKilled resets the bar; without that the title would
	// still count as selected.
	m->Connect(this, W_Destroyed, EV_Pulldown_ChildKilled);
}

// Being first responder is what lets MouseReleased treat the release as the end of this press. The
// press is then handled as a drag, so titles open by a single path.
void UIPulldownMenu::MousePressed(mEvent *ev)
{
	uWinMan.setFirstResponder(this);
	MouseDragged(ev);
}

// The menu of a pop-up chain: the root reached through the parents.
static UIPopupMenu *RootMenu(UIPopupMenu *m)
{
	while (m->parentMenu) {
		m = m->parentMenu;
	}
	return m;
}

// First looks for a title under the pointer and opens its menu if it is not the selected one.
// Otherwise the move goes to the menus: to the one under the pointer if it belongs to this bar's
// chain, else to the deepest open one.
void UIPulldownMenu::MouseDragged(mEvent *ev)
{
	const UIPoint2D p = MouseEventToClientPoint(ev);
	int hit = -1;
	float hitLeft = 0;
	if (getClientFrame().contains(p)) {
		float left = 0;
		for (int i = 1; i <= pulldowns.NumObjects() && left < frame.width; i++) {
			const float w = TitleWidth(pulldowns.ObjectAt(i));
			// The range is shifted by HIT_SHIFT: with two 48-wide titles the first is hit from 2
			// up to 50 and the second from 50 up to 98. The first two units of the bar hit
			// nothing.
			if (p.x >= left + HIT_SHIFT && p.x < left + HIT_SHIFT + w) {
				hit = i;
				hitLeft = left + HIT_SHIFT;
				break;
			}
			left += w;
		}
	}
	// Staying on the selected title does not rebuild its menu.
	if (hit != -1 && hit != selected) {
		OpenPopup(hit, hitLeft);
		return;
	}
	UIPopupMenu *open = popup;
	if (selected == -1 || !open) {
		return;
	}
	// The event's first two arguments are passed as they come, while the title search above uses
	// the point converted to client coordinates.
	UIWidget *under = uWinMan.FindResponder(UIPoint2D(ev->GetFloat(1), ev->GetFloat(2)));
	if (under && under->inheritsFrom(&UIPopupMenu::ClassInfo)) {
		UIPopupMenu *menu = static_cast<UIPopupMenu *>(under);
		if (RootMenu(menu) == open) {
			menu->MouseMoved(ev);
		}
		return;
	}
	// The pointer is over none of the menus, so the deepest one finds no item there and clears its
	// highlight. Its parents are not told, which keeps the chain of submenus open while the
	// pointer is outside.
	UIPopupMenu *deepest = open;
	while (deepest->submenuIndex != -1 && deepest->submenu) {
		deepest = deepest->submenu;
	}
	deepest->MouseMoved(ev);
}

// A release on a menu of another chain does nothing: that menu never saw
// this drag, so its highlight is not the user's choice.
void UIPulldownMenu::MouseReleased(mEvent *ev)
{
	const mSafePtr<UIPulldownMenu> self(this);
	if (uWinMan.getFirstResponder() == this) {
		uWinMan.setFirstResponder(nullptr);
		UIWidget *under = uWinMan.FindResponder(UIPoint2D(ev->GetFloat(1), ev->GetFloat(2)));
		UIPopupMenu *open = popup;
		if (open && under && under->inheritsFrom(&UIPopupMenu::ClassInfo) &&
		    RootMenu(static_cast<UIPopupMenu *>(under)) == open) {
			static_cast<UIPopupMenu *>(under)->MouseReleased(ev);
		}
		// The item's listener acted at once and may have deleted the bar.
		if (!self) {
			return;
		}
	}
	// Read again rather than taken from the local above, since the action may have deleted the
	// menu; the safe pointer is then null.
	if (popup) {
		ClosePopup();
	}
	// Cleared so that a new press on the same title counts as a change and opens its menu again.
	selected = -1;
}

// The menu is already going, so it is only forgotten here, not deleted. Giving up the first
// responder role ends the press, and the release that follows is no longer handed to a menu.
void UIPulldownMenu::ChildKilled(mEvent *)
{
	selected = -1;
	popup = nullptr;
	if (uWinMan.getFirstResponder() == this) {
		uWinMan.setFirstResponder(nullptr);
	}
}

// Titles run left to right from 0, and those starting beyond the frame's width are skipped, just
// as in the hit test. While a title is open, its selected picture or the highlight box takes the
// place of its normal picture; a text title is still printed on top, in the highlight colour.
void UIPulldownMenu::Draw()
{
	float left = 0;
	for (int i = 1; i <= pulldowns.NumObjects() && left < frame.width; i++) {
		uipull_describe *p = pulldowns.ObjectAt(i);
		const float w = TitleWidth(p);
		const float h = TitleHeight(p);
		UColor text = foregroundColor;
		const bool open = i == selected;
		if (open) {
			text = highlightFGColor;
			if (p->selectedMaterial) {
				SetColor(UWhite, localAlpha);
				// The selected picture is stretched to the size of the normal title, so opening a
				// title does not move its neighbours.
				uii.StretchPic(left, 0, w, h, 0, 0, 1, 1, p->selectedMaterial->handle);
			} else {
				DrawBox(left, 0, w, frame.height, highlightBGColor, localAlpha);
			}
		}
		if (p->material) {
			if (!open) {
				SetColor(UWhite, localAlpha);
				uii.StretchPic(left, 0, w, h, 0, 0, 1, 1, p->material->handle);
			}
		} else if (font) {
			text.a *= localAlpha;
			font->setColor(text);
			font->Print(left + TITLE_PAD, 2, p->title.c_str(), -1);
		}
		left += w;
	}
}

/*
==============================================================================
The container
==============================================================================
*/

// Set once by the first item that names the sound driver, in any container,
// and never cleared: the whole program holds at most one such item.
static bool driverItemBuilt = false;

// The container is both the bar's parent and its listener, so event items chosen in the menus are
// sent to the container. It has no frame yet; FrameInitialized aligns the bar again once it has.
UIPulldownMenuContainer::UIPulldownMenuContainer()
{
	menu = new UIPulldownMenu;
	menu->CreateAligned(this, this);
	// Connects the container's size change to itself, which brings it to SizeChanged below.
	Connect(this, W_SizeChanged, W_SizeChanged);
}

// The bar and its open menu go before the items they point at.
UIPulldownMenuContainer::~UIPulldownMenuContainer()
{
	// The pointer is null if the widget tree has already deleted the bar, and deleting null does
	// nothing.
	delete menu.Pointer();
	for (int i = 1; i <= describes.NumObjects(); i++) {
		delete describes.ObjectAt(i);
	}
	describes.FreeObjectList();
	// The items point at these strings but do not free them. They were made with new char[], hence
	// delete[].
	for (int i = 1; i <= dataStrings.NumObjects(); i++) {
		delete[] dataStrings.ObjectAt(i);
	}
	dataStrings.FreeObjectList();
}

void UIPulldownMenuContainer::FrameInitialized()
{
	AllowActivate(false);
	if (menu) {
		menu->setBackgroundColor(backgroundColor, true);
		menu->setForegroundColor(foregroundColor);
		menu->Realign();
	}
}

// The bar keeps the container's width, however the frame was set.
void UIPulldownMenuContainer::SizeChanged(mEvent *)
{
	if (menu) {
		menu->Realign();
	}
}

// The container's colour and alpha setters also pass the value to the bar, so the two look alike;
// the checks cover a bar that has already been deleted.
void UIPulldownMenuContainer::setBackgroundColor(const UColor &c, bool deriveBorder)
{
	UIWidget::setBackgroundColor(c, deriveBorder);
	if (menu) {
		menu->setBackgroundColor(c, deriveBorder);
	}
}

void UIPulldownMenuContainer::setForegroundColor(const UColor &c)
{
	UIWidget::setForegroundColor(c);
	if (menu) {
		menu->setForegroundColor(c);
	}
}

void UIPulldownMenuContainer::setBackgroundAlpha(float a)
{
	UIWidget::setBackgroundAlpha(a);
	if (menu) {
		menu->setBackgroundAlpha(a);
	}
}

// Makes one item from a layout line. A type word that is not known gives UIP_NONE, an item that is
// shown but has no action.
void UIPulldownMenuContainer::AddPopup(mEvent *ev)
{
	const str menuName = ev->GetString(1);
	str title = ev->GetString(2);
	const str type = ev->GetString(3);
	str data = ev->GetString(4);
	// Only this copy is lowered, so the search ignores case while the stored text keeps its own.
	str lowered = data;
	lowered.tolower();
	if (strstr(lowered.c_str(), "s_milesdriver")) {
		// Returns before anything is allocated, so a later driver line leaves no item behind. The
		// first one keeps its menu and type but has its title and text replaced.
		if (driverItemBuilt) {
			return;
		}
		title = "OpenAL";
		data = "set s_milesdriver OpenAL";
		driverItemBuilt = true;
	}
	// The item keeps a bare pointer, so the text needs storage that outlives the event. The extra
	// byte is for the terminating zero.
	char *copy = new char[data.length() + 1];
	memcpy(copy, data.c_str(), (size_t)data.length() + 1);
	dataStrings.AddObject(copy);
	uipopup_describe *item = new uipopup_describe(title, 0, UI_PopupTypeStringToInt(type), copy);
	// Owned here before the bar sees it, so the item is freed even when there is no bar to show
	// it.
	describes.AddObject(item);
	if (menu) {
		menu->AddUIPopupDescribe(menuName.c_str(), item);
	}
}

// The colour lines: a menu name, then red, green, blue and alpha.
static UColor ColorFrom(mEvent *ev, int first)
{
	// The first index is 2 when a menu name comes before the numbers and 1 when they start the
	// line.
	const float r = ev->GetFloat(first);
	const float g = ev->GetFloat(first + 1);
	const float b = ev->GetFloat(first + 2);
	const float a = ev->GetFloat(first + 3);
	return UColor(r, g, b, a);
}

// A colour line for one title: the menu name, then the colour.
static void SetTitleColor(UIPulldownMenu *bar, mEvent *ev, void (UIPulldownMenu::*set)(str, const UColor &))
{
	// The member pointer chooses which of the four colours to set, so the handlers below differ in
	// that alone. The title must already exist on the bar.
	const str name = ev->GetString(1);
	const UColor c = ColorFrom(ev, 2);
	if (bar) {
		(bar->*set)(name, c);
	}
}

void UIPulldownMenuContainer::PopupFGColor(mEvent *ev)
{
	SetTitleColor(menu, ev, &UIPulldownMenu::setPopupFGColor);
}

void UIPulldownMenuContainer::PopupBGColor(mEvent *ev)
{
	SetTitleColor(menu, ev, &UIPulldownMenu::setPopupBGColor);
}

void UIPulldownMenuContainer::PopupHighlightFGColor(mEvent *ev)
{
	SetTitleColor(menu, ev, &UIPulldownMenu::setPopupHighlightFGColor);
}

void UIPulldownMenuContainer::PopupHighlightBGColor(mEvent *ev)
{
	SetTitleColor(menu, ev, &UIPulldownMenu::setPopupHighlightBGColor);
}

// A picture line: the menu name and the shader, registered here.
static void SetTitleShader(UIPulldownMenu *bar, mEvent *ev,
                           void (UIPulldownMenu::*set)(const char *, UIReggedMaterial *))
{
	const str name = ev->GetString(1);
	const str shader = ev->GetString(2);
	// The shader is registered only if there is a bar to take it. Unlike a colour line, this one
	// creates a title that does not exist yet.
	if (bar) {
		(bar->*set)(name.c_str(), uWinMan.RegisterShader(shader));
	}
}

void UIPulldownMenuContainer::MenuShader(mEvent *ev)
{
	SetTitleShader(menu, ev, &UIPulldownMenu::setPulldownShader);
}

void UIPulldownMenuContainer::SelMenuShader(mEvent *ev)
{
	SetTitleShader(menu, ev, &UIPulldownMenu::setSelectedPulldownShader);
}

// Declared with a menu name first, but read from the first argument on.
void UIPulldownMenuContainer::HighlightFGColor(mEvent *ev)
{
	// The arguments 1 0 0 1 give opaque red for the open title's text.
	const UColor c = ColorFrom(ev, 1);
	if (menu) {
		menu->setHighlightFGColor(c);
	}
}

// Reads its arguments in the same way; the colour fills the box behind an open title that has no
// selected picture.
void UIPulldownMenuContainer::HighlightBGColor(mEvent *ev)
{
	const UColor c = ColorFrom(ev, 1);
	if (menu) {
		menu->setHighlightBGColor(c);
	}
}
