/*
 * Runs a window with a title bar, two buttons and a child space, mostly by connecting signals back
 * to the window's own handlers. The constructor makes the parts and FrameInitialized places and
 * connects them; SizeChanged later repeats the same layout. Pressed, Dragged and Released share
 * dragging and clickOffset to move the window, and a double click takes the same path as the
 * minimize button. Focus that lands on the window is passed on to a control in the child space.
 */
#include "ui/ufloatingwindow.h"

#include <cmath>

#include "ui/ubutton.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent UIFloatingWindow::W_ClosePressed("floatingwindow_close_pressed", EVFLAG_DEFAULT, nullptr, nullptr,
                                        "Signal that the window was closed");
mEvent UIFloatingWindow::W_MinimizePressed("floatingwindow_minimize_pressed", EVFLAG_DEFAULT, nullptr, nullptr,
                                           "Signal that the window was minimized");

ResponseDef<mClass> UIChildSpaceWidget::Responses[] = {
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIChildSpaceWidget, "UIChildSpaceWidget", "UIWidget", nullptr)

ResponseDef<mClass> UIFloatingWindow::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UIFloatingWindow::Pressed)},
	{&W_LeftMouseDragged, MResponse(&UIFloatingWindow::Dragged)},
	{&W_LeftMouseUp, MResponse(&UIFloatingWindow::Released)},
	{&UIFloatingWindow::W_ClosePressed, MResponse(&UIFloatingWindow::ClosePressed)},
	{&UIFloatingWindow::W_MinimizePressed, MResponse(&UIFloatingWindow::MinimizePressed)},
	{&W_SizeChanged, MResponse(&UIFloatingWindow::SizeChanged)},
	{&W_Activated, MResponse(&UIFloatingWindow::OnActivated)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIFloatingWindow, "UIFloatingWindow", "UIWidget", nullptr)

static constexpr float TITLE_BAR_HEIGHT = 20;
// Measured from the window's top; a press lower than this does not start a drag.
static constexpr float DRAG_ZONE = 18;
static constexpr int DOUBLE_CLICK_MSEC = 500;
static constexpr float DOUBLE_CLICK_DISTANCE = 2;

bool UIChildSpaceWidget::KeyEvent(int key, unsigned)
{
	// The window gets 0 in place of the key's time.
	return parent ? parent->KeyEvent(key, 0) : false;
}

UIFloatingWindow::UIFloatingWindow()
{
	childSpace = new UIChildSpaceWidget;
	closeButton = new UIButton;
	minimizeButton = new UIButton;
	allowActivate = true;
	closeButton->setBorderStyle(BORDERSTYLE_NONE);
	minimizeButton->setBorderStyle(BORDERSTYLE_NONE);
}

// The three are children once the frame is set; deleting them first takes
// them out of the child list before the widget base empties it.
UIFloatingWindow::~UIFloatingWindow()
{
	delete minimizeButton.Pointer();
	delete closeButton.Pointer();
	delete childSpace.Pointer();
}

void UIFloatingWindow::Create(UIWidget *parentWidget, const UIRect2D &r, const char *windowTitle,
                              const UColor &barColor, const UColor &textColor)
{
	// Colours and title are stored before InitFrame, so they are in place when the frame is set
	// up.
	titleBarColor = barColor;
	titleTextColor = textColor;
	setTitle(windowTitle ? windowTitle : "");
	InitFrame(parentWidget, r.x, r.y, r.width, r.height, BORDERSTYLE_NONE, "verdana-14");
}

UISize2D UIFloatingWindow::SizeAround(const UISize2D &client)
{
	// Two at either side, the title bar's 20 above and 2 below: a client of 640 by 480 needs 644
	// by 502. FrameInitialized and SizeChanged subtract the same 4 and 22, so the three must
	// change together.
	return UISize2D(client.width + 4, client.height + 22);
}

void UIFloatingWindow::FrameInitialized()
{
	const float w = frame.width;
	const float h = frame.height;
	closeButton->InitFrame(this, w - 18, 2, 16, 16, -1, "marlett");
	closeButton->setTitle("r");
	minimizeButton->InitFrame(this, w - 36, 2, 16, 16, -1, "marlett");
	minimizeButton->setTitle("0");
	closeButton->Connect(this, W_Button_Pressed, W_ClosePressed);
	minimizeButton->Connect(this, W_Button_Pressed, W_MinimizePressed);
	// The window listens to its own signals; these two connections bring them to SizeChanged and
	// OnActivated through the response table.
	Connect(this, W_SizeChanged, W_SizeChanged);
	Connect(this, W_Activated, W_Activated);
	childSpace->InitFrame(this, 2, 20, w - 4, h - 22, BORDERSTYLE_NONE, "verdana-12");
	childSpace->setTitle("Child space");
	childSpace->AllowActivate(true);
}

void UIFloatingWindow::Draw()
{
	UColor bar = UGrey;
	UColor text = UBlack;
	UColor frameColor(UGrey.r * 0.6666667f, UGrey.g * 0.6666667f, UGrey.b * 0.6666667f, UGrey.a);
	if (IsThisOrChildActive()) {
		bar = titleBarColor;
		text = titleTextColor;
		// The outline of an active bar is a paler, brighter shade of it: saturation 0.8 and value
		// 0.6 become 0.6 and 0.8. Alpha is copied from the bar afterwards.
		UColorHSV hsv(bar);
		hsv.s *= 0.75f;
		hsv.v *= 1.3333334f;
		frameColor = UColor(hsv);
		frameColor.a = bar.a;
	}
	setForegroundColor(text);
	for (UIButton *b : {closeButton.Pointer(), minimizeButton.Pointer()}) {
		b->setForegroundColor(text);
		b->setBackgroundColor(bar, true);
	}
	const float w = frame.width;
	const float h = frame.height;
	// A minimized window is just its title bar, so the body is left out.
	if (!minimized) {
		DrawBoxWithSolidBorder(UIRect2D(0, 0, w, h), UGrey, UGrey, 1, 2, 1);
	}
	const UIRect2D barRect(0, 0, w, std::min(h, TITLE_BAR_HEIGHT));
	DrawBox(barRect, bar, 1);
	UBorderColor bevel;
	bevel.dark = bevel.darker = bevel.light = frameColor;
	Draw3DBox(barRect, false, bevel, 1);
	DrawTitle(3, 3);
}

void UIFloatingWindow::Pressed(mEvent *ev)
{
	clickOffset = MouseEventToClientPoint(ev);
	// A second press counts within 500 ms and 2 units on both axes: after a press at 1000, one at
	// 1400 passes because 900 is below 1000. The starting value of -20000 keeps the first press
	// from counting.
	if (uid.time - DOUBLE_CLICK_MSEC < lastClickTime &&
	    std::fabs(lastClickPoint.x - clickOffset.x) <= DOUBLE_CLICK_DISTANCE &&
	    std::fabs(lastClickPoint.y - clickOffset.y) <= DOUBLE_CLICK_DISTANCE) {
		ProcessEvent(new mEvent(W_MinimizePressed));
		// Forgets the pair, so a quick third press starts a new one instead of toggling again.
		lastClickTime = -20000;
	} else {
		lastClickTime = uid.time;
	}
	lastClickPoint = clickOffset;
	if (clickOffset.y <= DRAG_ZONE) {
		uWinMan.setFirstResponder(this);
		dragging = true;
	}
}

// No bounds: the window may be dragged partly or wholly off the screen.
void UIFloatingWindow::Dragged(mEvent *ev)
{
	if (!dragging) {
		return;
	}
	const UIPoint2D p = MouseEventToClientPoint(ev);
	// Both points are relative to the window, so their difference is the distance still to move.
	// Grabbed at x 10 with the pointer now at 15, a frame at 100 goes to 105, which puts the
	// pointer back at 10; clickOffset therefore stays unchanged during the drag.
	setFrame(UIRect2D(p.x - clickOffset.x + frame.x, p.y - clickOffset.y + frame.y, frame.width, frame.height));
}

void UIFloatingWindow::Released(mEvent *)
{
	if (!dragging) {
		return;
	}
	uWinMan.setFirstResponder(nullptr);
	dragging = false;
	// Passes the focus to a control if the window itself holds it; the handler does not use its
	// event, so null will do.
	OnActivated(nullptr);
}

// Deferred: the window and all inside it go when the pending events next
// run, never inside the click that asked for it.
void UIFloatingWindow::ClosePressed(mEvent *)
{
	PostEvent(new mEvent(mEV_Remove), 0);
}

void UIFloatingWindow::MinimizePressed(mEvent *)
{
	float h;
	if (minimized) {
		minimized = false;
		h = restoreHeight;
		minimizeButton->setTitle("0");
	} else {
		minimized = true;
		// Saved before the size changes, as restoring has no other record of the height.
		restoreHeight = frame.height;
		h = TITLE_BAR_HEIGHT;
		minimizeButton->setTitle("1");
	}
	setSize(UISize2D(frame.width, h));
	uWinMan.ActivateControl(this);
}

// A window too small for its client area keeps its children where they
// were; a minimized window's child space thus lies below it, clipped away.
void UIFloatingWindow::SizeChanged(mEvent *)
{
	const float w = frame.width;
	const float h = frame.height;
	// A minimized height of 20 gives -2 here. The width has not changed, so the buttons are still
	// in the right place.
	if (!(w - 4 > 0 && h - 22 > 0)) {
		return;
	}
	childSpace->setFrame(UIRect2D(2, 20, w - 4, h - 22));
	closeButton->setFrame(UIRect2D(w - 18, 2, 16, 16));
	minimizeButton->setFrame(UIRect2D(w - 36, 2, 16, 16));
}

void UIFloatingWindow::OnActivated(mEvent *)
{
	// Without this test, a control that already has the focus would lose it to the first one in
	// the child space.
	if (uWinMan.ActiveControl() != this) {
		return;
	}
	// The first child that accepts focus gets it; if none does, the window keeps it.
	for (UIWidget *c = childSpace->getFirstChild(); c; c = childSpace->getNextChild(c)) {
		if (c->CanActivate()) {
			uWinMan.ActivateControl(c);
			return;
		}
	}
}
