// A menu bar: a row of titles (texts or pictures) along the top of its
// parent, each with a list of pop-up items. A press on a title opens its
// menu below it; with the button held the pointer slides along the bar and
// down through the menus; the release makes the item under it act and
// closes the menu. The container is the bar as layout files build it.
#pragma once

#include "ui/upopupmenu.h"
#include "ui/uwidget.h"

class UIReggedMaterial;

extern mEvent EV_Pulldown_ChildKilled;
extern mEvent EV_Pulldown_HighlightBGColor;
extern mEvent EV_Pulldown_HighlightFGColor;
extern mEvent EV_PulldownContainer_AddPopup;
extern mEvent EV_PulldownContainer_MenuShader;
extern mEvent EV_PulldownContainer_SelMenuShader;
extern mEvent EV_PulldownContainer_PopupFGColor;
extern mEvent EV_PulldownContainer_PopupBGColor;
extern mEvent EV_PulldownContainer_PopupHighlightFGColor;
extern mEvent EV_PulldownContainer_PopupHighlightBGColor;

// One title of the bar; its items belong to whoever built them.
class uipull_describe {
public:
	str title;
	UColor popupHighlightFGColor;
	UColor popupHighlightBGColor;
	UColor popupFGColor;
	UColor popupBGColor;
	UIReggedMaterial *material = nullptr;
	UIReggedMaterial *selectedMaterial = nullptr;
	Container<uipopup_describe *> items;

	explicit uipull_describe(str t);
};

class UIPulldownMenu : public UIWidget {
	CLASS_PROTOTYPE(UIPulldownMenu);

public:
	Container<uipull_describe *> pulldowns;  // owned, left to right
	mListener *listener = nullptr;
	int selected = -1;
	// A top-level widget: the window manager may delete it first.
	mSafePtr<UIPopupMenu> popup;
	UColor highlightBGColor;
	UColor highlightFGColor;

	UIPulldownMenu();
	~UIPulldownMenu() override;

	void Draw() override;
	void Realign() override;

	void Create(UIWidget *parentWidget, mListener *target, const UIRect2D &r);
	void CreateAligned(UIWidget *parentWidget, mListener *target);
	UIRect2D getAlignmentRect(UIWidget *parentWidget);

	void AddUIPopupDescribe(const char *pulldownTitle, uipopup_describe *item);
	void setPulldownShader(const char *pulldownTitle, UIReggedMaterial *m);
	void setSelectedPulldownShader(const char *pulldownTitle, UIReggedMaterial *m);
	void setPopupHighlightFGColor(str pulldownTitle, const UColor &c);
	void setPopupHighlightBGColor(str pulldownTitle, const UColor &c);
	void setPopupFGColor(str pulldownTitle, const UColor &c);
	void setPopupBGColor(str pulldownTitle, const UColor &c);
	void setHighlightFGColor(const UColor &c) { highlightFGColor = c; }
	void setHighlightBGColor(const UColor &c) { highlightBGColor = c; }
	uipull_describe *getPulldown(str pulldownTitle);

	void MousePressed(mEvent *ev);
	void MouseDragged(mEvent *ev);
	void MouseReleased(mEvent *ev);
	void ChildKilled(mEvent *ev);
	void HighlightBGColor(mEvent *ev);
	void HighlightFGColor(mEvent *ev);

private:
	uipull_describe *FindOrAdd(const char *pulldownTitle);
	float TitleWidth(uipull_describe *p);
	float TitleHeight(uipull_describe *p);
	void ClosePopup();
	void OpenPopup(int index, float left);
};

class UIPulldownMenuContainer : public UIWidget {
	CLASS_PROTOTYPE(UIPulldownMenuContainer);

public:
	Container<uipopup_describe *> describes;  // owned
	Container<char *> dataStrings;            // owned
	// A child: the tree may delete it first.
	mSafePtr<UIPulldownMenu> menu;

	UIPulldownMenuContainer();
	~UIPulldownMenuContainer() override;

	void FrameInitialized() override;
	void setBackgroundColor(const UColor &c, bool deriveBorder) override;
	void setForegroundColor(const UColor &c) override;
	void setBackgroundAlpha(float a) override;

	void AddPopup(mEvent *ev);
	void PopupFGColor(mEvent *ev);
	void PopupBGColor(mEvent *ev);
	void PopupHighlightFGColor(mEvent *ev);
	void PopupHighlightBGColor(mEvent *ev);
	void MenuShader(mEvent *ev);
	void SelMenuShader(mEvent *ev);
	void HighlightFGColor(mEvent *ev);
	void HighlightBGColor(mEvent *ev);
	void SizeChanged(mEvent *ev);
};
