// The vertical scroll bar along the right edge of lists, the console and the
// edit areas. It knows its owner's item count, page height and top item,
// scrolls by the arrows (with auto-repeat), by pages on the track and by
// dragging the thumb, and announces every new top item with
// "scrollbar_positioned".
#pragma once

#include "ui/ufont.h"
#include "ui/uwidget.h"

extern mEvent W_Scrollbar_Positioned;
extern mEvent EV_Scrollbar_Scroll;

class UIVertScroll : public UIWidget {
	CLASS_PROTOTYPE(UIVertScroll);

public:
	// The part held down.
	enum {
		PART_NONE,
		PART_UP,
		PART_DOWN,
		PART_THUMB,
		PART_TRACK_BELOW,
		PART_TRACK_ABOVE
	};

	int numItems = 0;
	int pageHeight = 0;
	int topItem = 0;
	UIFont marlettFont;
	int pressedPart = PART_NONE;
	UIRect2D thumbRect;  // client coordinates, from the last drawing
	int dragOffset = 0;
	int dragStartTop = 0;
	bool frameInitialized = false;
	UColor thumbColor;
	UColor solidBorderColor;

	UIVertScroll();

	void Draw() override;

	void setNumItems(int n) { numItems = n; }
	void setPageHeight(int n) { pageHeight = n; }
	void setTopItem(int n) { topItem = n; }
	int getNumItems() const { return numItems; }
	int getPageHeight() const { return pageHeight; }
	int getTopItem() const { return topItem; }
	bool isEnoughItems() const { return pageHeight < numItems; }
	void setThumbColor(const UColor &c) { thumbColor = c; }
	void setSolidBorderColor(const UColor &c) { solidBorderColor = c; }

	bool AttemptScrollTo(int item);
	int getItemFromHeight(float y) const;
	void InitFrameAlignRight(UIWidget *parentWidget);

	void MouseDown(mEvent *ev);
	void MouseUp(mEvent *ev);
	void MouseDragged(mEvent *ev);
	void MouseEnter(mEvent *ev);
	void MouseLeave(mEvent *ev);
	void Scroll(mEvent *ev);

private:
	UIRect2D ThumbFor(float trackHeight) const;
	void DrawArrow(const UIRect2D &r, const char *glyph, bool held);
};
