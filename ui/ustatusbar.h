// A one-line text bar that can keep itself along its parent's bottom edge
// and carry a size grip in its right corner, and the grip itself: dragging
// it resizes another widget, usually the window that holds the bar.
#pragma once

#include "ui/uwidget.h"

class UIWindowSizer : public UIWidget {
	CLASS_PROTOTYPE(UIWindowSizer);

public:
	UIWidget *draggingWidget = nullptr;  // not owned
	int mouseState = 0;                  // 1 while a drag is in progress
	float lastX = 0;
	float lastY = 0;

	UIWindowSizer() = default;
	explicit UIWindowSizer(UIWidget *w) : draggingWidget(w) {}

	void Draw() override;
	void FrameInitialized() override;

	void setDraggingWidget(UIWidget *w) { draggingWidget = w; }
	UIWidget *getDraggingWidget() const { return draggingWidget; }

	void MouseDown(mEvent *ev);
	void MouseUp(mEvent *ev);
	void MouseDragged(mEvent *ev);

private:
	UISize2D MinimumSize() const;
};

class UIStatusBar : public UIWidget {
	CLASS_PROTOTYPE(UIStatusBar);

public:
	typedef enum {
		STATUSBAR_UNALIGNED,
		STATUSBAR_ALIGN_BOTTOM
	} alignment_t;

	float height = 0;
	alignment_t alignment = STATUSBAR_UNALIGNED;
	UIWidget *sizeBoxTarget = nullptr;
	bool initialized = false;
	UIWindowSizer *sizer = nullptr;  // a child, so the tree deletes it

	UIStatusBar() = default;
	UIStatusBar(alignment_t a, float h);

	void Draw() override;
	void FrameInitialized() override;

	void AlignBar(alignment_t a, float h);
	void DontAlignBar() { alignment = STATUSBAR_UNALIGNED; }
	void EnableSizeBox(UIWidget *target);

	void SelfSized(mEvent *ev);
	void ParentSized(mEvent *ev);

private:
	void PlaceSizer();
};
