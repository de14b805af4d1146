// The base of scrolling lists, with a 1-based selection moved by keys, a
// scroll bar along the right edge and the selection signals, and the list
// box of plain strings on top of it, with clicks, double clicks and an
// optional cvar that receives the selected string.
#pragma once

#include "ui/uvertscroll.h"
#include "ui/uwidget.h"

extern mEvent EV_UIListBase_ItemSelected;
extern mEvent EV_UIListBase_ItemDoubleClicked;
extern mEvent EV_Layout_AddListItem;

// Two clicks on one item count as a double click within this time and
// distance.
#define UI_DOUBLECLICK_MSEC 500
#define UI_DOUBLECLICK_PIXELS 2

// The previous click of a list, for double clicks. No click is remembered
// at creation, nor after a double click, so a third click starts anew.
struct uiListClick_t {
	int time = 0;
	int item = -1;  // -1: none remembered
	float x = 0;
	float y = 0;

	// Whether a click at (x, y) on `current` now completes a double click;
	// remembers it otherwise, forgets it when it does.
	bool Completes(int current, float px, float py);
};

class UIListBase : public UIWidget {
	CLASS_PROTOTYPE(UIListBase);

public:
	int currentItem = 0;
	// A child: the children go first at shutdown, and a list that clears its
	// items in its destructor must find the bar gone, not freed.
	mSafePtr<UIVertScroll> scrollBar;

	UIListBase();

	void FrameInitialized() override;
	bool KeyEvent(int key, unsigned time) override;
	virtual void TrySelectItem(int index);
	virtual int getNumItems();
	virtual void DeleteAllItems();
	virtual void DeleteItem(int index);

	int getCurrentItem() const { return currentItem; }

protected:
	// Lines are never thinner than a pixel, so rows can be counted.
	int LineHeight() const;
	int TopItem() const;
	int PageHeight() const;
	void SetScrollItems(int count);
	void SendIndexSignal(mEvent &signal, int index);
	// After a subclass removed an item: the bar counts the rest, and a
	// selection past the end moves to the new last item.
	void ItemRemoved(int count);
	// After a subclass removed every item.
	void ItemsCleared();
};

class UIListBox : public UIListBase {
	CLASS_PROTOTYPE(UIListBox);

public:
	Container<str> items;
	uiListClick_t lastClick;

	void Draw() override;
	void FrameInitialized() override;
	void TrySelectItem(int index) override;
	int getNumItems() override { return items.NumObjects(); }
	void DeleteAllItems() override;
	void DeleteItem(int index) override;

	void AddItem(const char *text);
	str getItemText(int index) const;

	void MousePressed(mEvent *ev);
	void MouseReleased(mEvent *ev);
	void LayoutAddListItem(mEvent *ev);
};
