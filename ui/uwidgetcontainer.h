// The top-level widget of one menu: it can fill the screen behind its
// contents, carries the menu's full-screen flag and video mode, places
// itself on the screen and keeps the tab order of its direct children.
#pragma once

#include "ui/uwidget.h"

extern mEvent EV_Layout_BGFill;
extern mEvent EV_Layout_Fullscreen;
extern mEvent EV_Layout_VidMode;

class UIWidgetContainer : public UIWidget {
	CLASS_PROTOTYPE(UIWidgetContainer);

public:
	UColor bgFill{0, 0, 0, 0};
	bool fullscreen = false;
	int vidMode = -1;
	int currentOrder = 0;
	int orderCount = 0;  // counted at the first tab step, never again

	UIWidgetContainer();

	void Draw() override;
	void AlignPosition() override;
	void Realign() override;

	bool isFullscreen() const { return fullscreen; }
	int getVidMode() const { return vidMode; }

	UIWidget *GetNextWidgetInOrder();
	UIWidget *GetPrevWidgetInOrder();
	void SetActiveWidgetOrderNum(UIWidget *w);
	void SetActiveWidgetOrderNum(int n);
	void SetLastActiveWidgetOrderNum();

	void SetBGFill(mEvent *ev);
	void SetFullscreen(mEvent *ev);
	void SetVidMode(mEvent *ev);

private:
	void CountOrdered();
	UIWidget *ChildWithOrder(int n) const;
};
