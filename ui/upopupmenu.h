// A transient column of menu items on top of everything: the item under the
// pointer is highlighted, submenu items open a further menu beside
// themselves, and releasing the button on an action item closes the whole
// chain and then sends an event to a listener or runs console text. The
// items belong to whoever built them; a menu only points at them.
#pragma once

#include "framework/container.h"
#include "ui/ufont.h"
#include "ui/uwidget.h"

typedef enum {
	UIP_NONE,
	UIP_EVENT,         // data: an mEvent *
	UIP_EVENT_STRING,  // data: the event's name
	UIP_SUBMENU,       // data: a Container<uipopup_describe *> *
	UIP_CMD,           // data: console text
	UIP_CVAR,          // data: console text
	UIP_SEPARATOR
} uipopup_type;

typedef enum {
	UIP_WHERE_RIGHT,  // beside the anchor, top edges aligned
	UIP_WHERE_DOWN    // below the anchor, left edges aligned
} uipopup_where;

class uipopup_describe {
public:
	str title;
	int extra = 0;
	int type = UIP_NONE;
	void *data = nullptr;

	uipopup_describe() = default;
	uipopup_describe(str t, int e, int kind, void *d) : title(t), extra(e), type(kind), data(d) {}
};

// The item kind of a layout word, compared exactly; 0 for any other word.
int UI_PopupTypeStringToInt(str word);

class UIPopupMenu : public UIWidget {
	CLASS_PROTOTYPE(UIPopupMenu);

public:
	Container<uipopup_describe *> *describes = nullptr;  // not owned
	int selected = -1;
	mListener *listener = nullptr;  // not owned
	UIPopupMenu *parentMenu = nullptr;
	UIPopupMenu *submenu = nullptr;  // owned
	int submenuIndex = -1;
	UIFont glyphFont;
	bool autoDismiss = true;
	UColor highlightFGColor{0, 0, 0, 1};
	UColor highlightBGColor;

	UIPopupMenu();
	~UIPopupMenu() override;

	void Draw() override;
	virtual float getDescribeHeight(uipopup_describe *d);
	virtual float getDescribeWidth(uipopup_describe *d);

	void Create(Container<uipopup_describe *> *items, mListener *target, const UIRect2D &anchor,
	            uipopup_where where, float width);
	void Create(Container<uipopup_describe *> *items, mListener *target, const UIPoint2D &point);

	void setSelection(int n);
	uipopup_describe *getDescribeFromPoint(const UIPoint2D &p);
	uipopup_describe *getSelectedDescribe();
	void Dismiss();
	void MakeSubMenu();
	bool MouseInSubmenus();
	void YouAreASubmenu(UIPopupMenu *parent) { parentMenu = parent; }
	void setAutoDismiss(bool on) { autoDismiss = on; }
	void setHighlightFGColor(const UColor &c) { highlightFGColor = c; }
	void setHighlightBGColor(const UColor &c) { highlightBGColor = c; }

	void MouseReleased(mEvent *ev);
	void MouseMoved(mEvent *ev);
	void MouseExited(mEvent *ev);

private:
	int NumItems() const { return describes ? describes->NumObjects() : 0; }
	int ItemNumberFromPoint(const UIPoint2D &p);
};
