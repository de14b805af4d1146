// A movable window: a title bar with close and minimize buttons over a
// client area (the child space) that owners fill with their controls. It is
// the base of the console window, dialogs, the notepad and the client's
// windows.
#pragma once

#include "ui/ubutton.h"
#include "ui/uwidget.h"

// The client area. Keys reach it only while it has the focus itself, and it
// hands them to its window, so that a derived window sees keys while none
// of its own controls is active.
class UIChildSpaceWidget : public UIWidget {
	CLASS_PROTOTYPE(UIChildSpaceWidget);

public:
	bool KeyEvent(int key, unsigned time) override;
};

class UIFloatingWindow : public UIWidget {
	CLASS_PROTOTYPE(UIFloatingWindow);

public:
	static mEvent W_ClosePressed;
	static mEvent W_MinimizePressed;

	UIPoint2D clickOffset;
	bool dragging = false;
	UColor titleBarColor{0, 0, 0, 1};
	UColor titleTextColor{0, 0, 0, 1};
	// Owned, but children too: the tree may delete them first (a shutdown
	// of the window manager), so they are held in safe pointers.
	mSafePtr<UIChildSpaceWidget> childSpace;
	bool minimized = false;
	float restoreHeight = 0;
	UIPoint2D lastClickPoint{-20, -20};
	int lastClickTime = -20000;
	mSafePtr<UIButton> closeButton;
	mSafePtr<UIButton> minimizeButton;

	UIFloatingWindow();
	~UIFloatingWindow() override;

	void Draw() override;
	void FrameInitialized() override;

	void Create(UIWidget *parentWidget, const UIRect2D &r, const char *windowTitle, const UColor &barColor,
	            const UColor &textColor);
	UIChildSpaceWidget *getChildSpace() const { return childSpace; }
	// The window's size for a child space of that size: the borders and the
	// title bar around it.
	static UISize2D SizeAround(const UISize2D &client);
	bool IsMinimized() const { return minimized; }

	void Pressed(mEvent *ev);
	void Dragged(mEvent *ev);
	void Released(mEvent *ev);
	void ClosePressed(mEvent *ev);
	void MinimizePressed(mEvent *ev);
	void SizeChanged(mEvent *ev);
	void OnActivated(mEvent *ev);
};
