/*
 * Lays out a chain of pop-up menus, follows the pointer through it and carries out the chosen
 * item. Create measures the items and fits the frame to the screen. Pointer events then turn a
 * point into a 1-based item number, which setSelection stores and which may open or close a
 * submenu of the same class. A release acts on the stored selection, not on its own point. Sizing,
 * hit testing, submenu placing and drawing all take row heights from getDescribeHeight, so they
 * must keep walking the list alike.
 */
#include "ui/upopupmenu.h"

#include <algorithm>

#include "ui/ui_main.h"
#include "ui/uwinman.h"

ResponseDef<mClass> UIPopupMenu::Responses[] = {
	{&W_LeftMouseUp, MResponse(&UIPopupMenu::MouseReleased)},
	{&W_MouseMoved, MResponse(&UIPopupMenu::MouseMoved)},
	{&W_MouseExited, MResponse(&UIPopupMenu::MouseExited)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIPopupMenu, "UIPopupMenu", "UIWidget", nullptr)

// Client coordinates: items start below a 4-pixel band, titles 4 pixels in.
static constexpr float ITEM_TOP = 4;
static constexpr float TITLE_X = 4;
static constexpr float SEPARATOR_HEIGHT = 8;
static constexpr float EXTRA_WIDTH = 24;
// ITEM_TOP above the first row and as much again below the last.
static constexpr float EXTRA_HEIGHT = 8;
// A submenu overlaps its parent's right edge by this much.
static constexpr float SUBMENU_INSET = 20;

// Event and submenu items have no word here: their data points at an object, while a layout line
// can supply text only.
int UI_PopupTypeStringToInt(str word)
{
	static const struct {
		const char *word;
		int type;
	} words[] = {
	    {"event_string", UIP_EVENT_STRING},
	    {"command", UIP_CMD},
	    {"cvar", UIP_CVAR},
	    {"separator", UIP_SEPARATOR},
	};
	for (const auto &w : words) {
		if (word == w.word) {
			return w.type;
		}
	}
	return UIP_NONE;
}

UIPopupMenu::UIPopupMenu() : glyphFont("marlett"), highlightBGColor(UWhite)
{
}

// The parent forgets this menu first, so no path leads back to it while
// the chain below goes.
UIPopupMenu::~UIPopupMenu()
{
	if (parentMenu && parentMenu->submenu == this) {
		parentMenu->submenuIndex = -1;
		parentMenu->submenu = nullptr;
	}
	parentMenu = nullptr;
	// The child's back pointer is cleared first, so its destructor does not reach into this
	// half-destroyed menu. That destructor deletes the next submenu in turn, down to the end of
	// the chain.
	if (UIPopupMenu *child = submenu) {
		submenu = nullptr;
		submenuIndex = -1;
		child->parentMenu = nullptr;
		delete child;
	}
}

// A null item counts as a text row, 16 high without a font, so it still takes up space in the
// list.
float UIPopupMenu::getDescribeHeight(uipopup_describe *d)
{
	if (d && d->type == UIP_SEPARATOR) {
		return SEPARATOR_HEIGHT;
	}
	return font ? (float)font->getHeight() : 16;
}

float UIPopupMenu::getDescribeWidth(uipopup_describe *d)
{
	return font && d ? (float)font->getWidth(d->title.c_str(), -1) : 0;
}

// One axis of the fit against the screen: the preferred start, else the
// flipped one, else against the far screen edge, else 0.
static float Fit(float start, float size, float flipped, float screen)
{
	// On an 800-wide screen a 200-wide menu starting at 700 would end at 900. A flipped start of
	// 500 is then taken, while one of -50 gives way to 800 - 200 = 600. The max keeps an oversized
	// menu from getting a negative start.
	if (start + size <= screen) {
		return start;
	}
	if (flipped >= 0) {
		return flipped;
	}
	return std::max(screen - size, 0.0f);
}

// A width of -1 means measure the titles; another value replaces the measurement, but EXTRA_WIDTH
// is still added. On the early returns InitFrame is not called and the menu gets no frame.
void UIPopupMenu::Create(Container<uipopup_describe *> *items, mListener *target, const UIRect2D &anchor,
                         uipopup_where where, float width)
{
	describes = items;
	listener = target;
	// Set before measuring, because the row heights and title widths below come from the font.
	setFont("verdana-14");
	if (!describes || !listener) {
		return;
	}
	// Three 16-high rows and a separator give 56, and 64 with EXTRA_HEIGHT.
	float height = 0;
	float widest = 0;
	for (int i = 1; i <= describes->NumObjects(); i++) {
		uipopup_describe *d = describes->ObjectAt(i);
		height += getDescribeHeight(d);
		if (d && d->type != UIP_SEPARATOR) {
			widest = std::max(widest, getDescribeWidth(d));
		}
	}
	if (width != -1) {
		widest = width;
	}
	// Separators add no width, so a list of nothing else stops here unless a width was given.
	if (!(widest != 0 && height != 0)) {
		return;
	}
	widest += EXTRA_WIDTH;
	height += EXTRA_HEIGHT;

	const float screenW = (float)uid.vidWidth;
	const float screenH = (float)uid.vidHeight;
	float x, y;
	if (where == UIP_WHERE_RIGHT) {
		// The flipped positions are left of the anchor and, on the next line, with the bottom
		// edges aligned.
		x = Fit(anchor.x + anchor.width, widest, anchor.x - widest, screenW);
		y = Fit(anchor.y, height, anchor.y + anchor.height - height, screenH);
	} else {
		// Here they are right edges aligned and, on the next line, above the anchor.
		x = Fit(anchor.x, widest, anchor.x + anchor.width - widest, screenW);
		y = Fit(anchor.y + anchor.height, height, anchor.y - height, screenH);
	}
	InitFrame(nullptr, x, y, widest, height, BORDERSTYLE_3D, "verdana-14");
}

void UIPopupMenu::Create(Container<uipopup_describe *> *items, mListener *target, const UIPoint2D &point)
{
	// With an empty anchor the menu's corner sits on the point itself, and flipping puts the menu
	// left of or above it.
	Create(items, target, UIRect2D(point.x, point.y, 0, 0), UIP_WHERE_RIGHT, -1);
}

/*
==============================================================================
Items under the pointer
==============================================================================
*/

// Points beside or above the items hit nothing; the band below the last
// item still hits it, but a point off the menu's bottom edge does not.
int UIPopupMenu::ItemNumberFromPoint(const UIPoint2D &p)
{
	const int count = NumItems();
	if (!count || p.y < ITEM_TOP || p.x < 2 || p.x >= frame.width - 2 || p.y >= frame.height) {
		return -1;
	}
	// With 16-high rows, item 1 covers y 4 to 20 and item 2 covers 20 to 36, so y = 21 gives 2.
	float top = ITEM_TOP;
	for (int i = 1; i <= count; i++) {
		const float h = getDescribeHeight(describes->ObjectAt(i));
		if (p.y >= top && p.y < top + h) {
			return i;
		}
		top += h;
	}
	return count;
}

uipopup_describe *UIPopupMenu::getDescribeFromPoint(const UIPoint2D &p)
{
	const int n = ItemNumberFromPoint(p);
	return n == -1 ? nullptr : describes->ObjectAt(n);
}

uipopup_describe *UIPopupMenu::getSelectedDescribe()
{
	if (selected < 1 || selected > NumItems()) {
		return nullptr;
	}
	return describes->ObjectAt(selected);
}

void UIPopupMenu::MouseMoved(mEvent *ev)
{
	setSelection(ItemNumberFromPoint(MouseEventToClientPoint(ev)));
}

// An exit is judged by its point, as a move is: still over the submenu's item it keeps the submenu
// open, off the menu it clears the highlight and closes the submenu.
void UIPopupMenu::MouseExited(mEvent *ev)
{
	MouseMoved(ev);
}

bool UIPopupMenu::MouseInSubmenus()
{
	if (submenuIndex == -1 || !submenu) {
		return false;
	}
	const UIPoint2D p((float)uid.mouseX, (float)uid.mouseY);
	return submenu->screenFrame.contains(p) || submenu->MouseInSubmenus();
}

/*
==============================================================================
Selection and submenus
==============================================================================
*/

void UIPopupMenu::setSelection(int n)
{
	const int count = NumItems();
	if (n > count) {
		selected = count;
		return;
	}
	selected = n;
	int open = -1;
	if (n >= 1) {
		uipopup_describe *d = describes->ObjectAt(n);
		if (d && d->type == UIP_SUBMENU) {
			open = n;
		}
	}
	// Moves within one submenu item stop here, so its open menu is not rebuilt on every move.
	if (open == submenuIndex) {
		return;
	}
	// Unlinked before the delete, so the old menu's destructor no longer finds itself in its
	// parent and leaves these fields alone.
	if (UIPopupMenu *old = submenu) {
		submenu = nullptr;
		submenuIndex = -1;
		delete old;
	}
	// Must be set before MakeSubMenu, which reads it to find the item.
	submenuIndex = open;
	if (open != -1) {
		MakeSubMenu();
	}
}

void UIPopupMenu::MakeSubMenu()
{
	if (submenuIndex < 1 || submenuIndex > NumItems()) {
		return;
	}
	// The sum leaves out ITEM_TOP, so the submenu starts 4 above the item's lower edge: for item 2
	// of 16-high rows at 32, where the row ends at 36.
	float bottom = 0;
	for (int i = 1; i <= submenuIndex; i++) {
		bottom += getDescribeHeight(describes->ObjectAt(i));
	}
	uipopup_describe *item = describes->ObjectAt(submenuIndex);
	UIRect2D anchor(SUBMENU_INSET, bottom, frame.width - 2 * SUBMENU_INSET, getDescribeHeight(item) + 8);
	if (frame.width < 2 * SUBMENU_INSET) {
		anchor.width = 0;
		anchor.x = SUBMENU_INSET + (2 * SUBMENU_INSET - frame.width) / 2;
	}
	anchor.x += screenFrame.x;
	anchor.y += screenFrame.y;
	UIPopupMenu *menu = new UIPopupMenu;
	// Linked before Create, so a submenu whose item has no list, and which therefore gets no
	// frame, is still owned and deleted with the chain.
	menu->YouAreASubmenu(this);
	submenu = menu;
	menu->Create(static_cast<Container<uipopup_describe *> *>(item ? item->data : nullptr), listener, anchor,
	             UIP_WHERE_RIGHT, -1);
}

// The chain disappears at once; it is deleted when the pending events next
// run, never inside the handler that acted.
void UIPopupMenu::Dismiss()
{
	UIPopupMenu *root = this;
	while (root->parentMenu) {
		root = root->parentMenu;
	}
	for (UIPopupMenu *m = root; m; m = m->submenu) {
		m->setShow(false);
	}
	// Posting to the root is enough, since its destructor deletes the submenus. The check keeps a
	// second call from queuing another removal.
	if (!root->EventPending(mEV_Remove)) {
		root->PostEvent(new mEvent(mEV_Remove), 0);
	}
}

// Everything the action needs is copied first: with the chain dismissed
// or the listener acting, no member is read afterwards.
void UIPopupMenu::MouseReleased(mEvent *)
{
	uipopup_describe *d = getSelectedDescribe();
	if (!d || d->type == UIP_SEPARATOR || d->type == UIP_SUBMENU) {
		return;
	}
	const int kind = d->type;
	void *const data = d->data;
	const mSafePtr<mListener> target(listener);
	if (autoDismiss) {
		Dismiss();
	}
	switch (kind) {
	case UIP_EVENT:
		if (target && data) {
			target->ProcessEvent(*static_cast<mEvent *>(data));
		}
		break;
	case UIP_EVENT_STRING:
		if (target && data) {
			target->ProcessEvent(new mEvent(static_cast<const char *>(data)));
		}
		break;
	case UIP_CMD:
	case UIP_CVAR:
		if (data) {
			uii.Cbuf_AddText(static_cast<const char *>(data));
			UI_EndCommandLine(static_cast<const char *>(data));
		}
		break;
	// An item of type UIP_NONE ends here: it closes the chain but does nothing else.
	default:
		break;
	}
}

/*
==============================================================================
Drawing
==============================================================================
*/

void UIPopupMenu::Draw()
{
	if (!font) {
		return;
	}
	const float w = frame.width;
	const float lineHeight = (float)font->getHeight();
	float top = ITEM_TOP;
	for (int i = 1; i <= NumItems(); i++) {
		uipopup_describe *d = describes->ObjectAt(i);
		const float h = getDescribeHeight(d);
		// A null item draws nothing but still moves down a row, which keeps the rows below in step
		// with the hit test.
		if (!d) {
			top += h;
			continue;
		}
		if (d->type == UIP_SEPARATOR) {
			// The line lies in the middle of the 8-high row; in a 100-wide menu it runs from 8 to
			// 92.
			DrawBox(8, top + 4, w - 16, 1, UColor(foregroundColor.r, foregroundColor.g, foregroundColor.b, 1),
			        localAlpha);
			top += h;
			continue;
		}
		UColor text = foregroundColor;
		if (i == selected || i == submenuIndex) {
			DrawBox(2, top, w - 4, lineHeight, highlightBGColor, localAlpha);
			text = highlightFGColor;
		}
		text.a *= localAlpha;
		font->setColor(text);
		font->Print(TITLE_X, top, d->title.c_str(), -1);
		if (d->type == UIP_SUBMENU) {
			glyphFont.setColor(text);
			// In the Marlett font the character 4 is drawn as a right-pointing arrow.
			glyphFont.PrintJustified(UIRect2D(0, top, w - 4, h), UIFont::HJ_RIGHT, UIFont::VJ_CENTER, "4");
		}
		top += h;
	}
}
