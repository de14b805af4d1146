/*
 * Fills the screen behind a menu, places the menu against the screen's edges or in its middle, and
 * steps the focus through its direct children by their order numbers. The window manager asks for
 * the next or previous child on a key press and activates it; currentOrder remembers where the
 * last step ended. Layout lines set the fill, the full-screen flag and the video mode, and the
 * last two are copied into a Menu by UIWindowManager::CreateMenus, so they have to be set before
 * that call.
 */
#include "ui/uwidgetcontainer.h"

#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent EV_Layout_BGFill("bgfill", EVFLAG_DEFAULT, "ffff", "red green blue alpha",
                        "Set a color to fill the entire background");
mEvent EV_Layout_Fullscreen("fullscreen", EVFLAG_DEFAULT, "b", "fullscreen",
                            "Set container to be fullscreen.  This will disable the game rendering if it's active");
mEvent EV_Layout_VidMode("vidmode", EVFLAG_DEFAULT, "i", "vidmode",
                         "Set container's vidmode to change to when it's active");

// The events this class adds to those of UIWidget; the pair of nulls ends the table.
ResponseDef<mClass> UIWidgetContainer::Responses[] = {
	{&EV_Layout_BGFill, MResponse(&UIWidgetContainer::SetBGFill)},
	{&EV_Layout_Fullscreen, MResponse(&UIWidgetContainer::SetFullscreen)},
	{&EV_Layout_VidMode, MResponse(&UIWidgetContainer::SetVidMode)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIWidgetContainer, "UIWidgetContainer", "UIWidget", nullptr)

UIWidgetContainer::UIWidgetContainer()
{
	AllowActivate(false);
}

// The fill covers the whole screen, the container's own background and
// border included; only the children are drawn over it.
void UIWidgetContainer::Draw()
{
	uii.Set2DWindow(0, 0, uid.vidWidth, uid.vidHeight, 0, (float)uid.vidWidth, (float)uid.vidHeight, 0, -1, 1);
	uii.Scissor(0, 0, uid.vidWidth, uid.vidHeight);
	// An alpha of zero, the default, means no fill.
	if (bgFill.a != 0) {
		DrawBox(0, 0, (float)uid.vidWidth, (float)uid.vidHeight, bgFill, localAlpha);
	}
	// The window and scissor were just widened to the whole screen. This goes back to the
	// container's own before anything else is drawn.
	set2D();
}

// Edges only: a container without an edge bit is centred on the screen.
void UIWidgetContainer::AlignPosition()
{
	const float w = frame.width;
	const float h = frame.height;
	float x;
	float y;
	// Right is tested before left, and bottom before top, so the first wins if both bits are set.
	// On a screen 640 wide a container 200 wide gets x = 440 for right, 0 for left and 220 for
	// neither.
	if (align & UIALIGN_RIGHT) {
		x = (float)uid.vidWidth - w;
	} else if (align & UIALIGN_LEFT) {
		x = 0;
	} else {
		x = ((float)uid.vidWidth - w) * 0.5f;
	}
	if (align & UIALIGN_BOTTOM) {
		y = (float)uid.vidHeight - h;
	} else if (align & UIALIGN_TOP) {
		y = 0;
	} else {
		y = ((float)uid.vidHeight - h) * 0.5f;
	}
	setFrame(UIRect2D(x, y, w, h));
	startingPos = UIPoint2D(x, y);
}

void UIWidgetContainer::Realign()
{
	AlignPosition();
}

void UIWidgetContainer::CountOrdered()
{
	// A count above zero is kept, so ordered children added after the first step do not lengthen
	// the cycle.
	if (orderCount) {
		return;
	}
	for (int i = 1; i <= children.NumObjects(); i++) {
		if (children.ObjectAt(i)->orderNum) {
			orderCount++;
		}
	}
}

// Looks at direct children only. If two share a number the first in the list wins; a number nobody
// has gives null, which the window manager takes as no move.
UIWidget *UIWidgetContainer::ChildWithOrder(int n) const
{
	for (int i = 1; i <= children.NumObjects(); i++) {
		UIWidget *child = children.ObjectAt(i);
		if (child->orderNum == n) {
			return child;
		}
	}
	return nullptr;
}

UIWidget *UIWidgetContainer::GetNextWidgetInOrder()
{
	CountOrdered();
	// Wraps past the end: with three ordered children, 3 becomes 4 and then 1.
	currentOrder++;
	if (currentOrder > orderCount) {
		currentOrder = 1;
	}
	return ChildWithOrder(currentOrder);
}

UIWidget *UIWidgetContainer::GetPrevWidgetInOrder()
{
	CountOrdered();
	// The same ring backwards: with three ordered children, 1 becomes 0 and then 3.
	currentOrder--;
	if (currentOrder <= 0) {
		currentOrder = orderCount;
	}
	return ChildWithOrder(currentOrder);
}

void UIWidgetContainer::SetActiveWidgetOrderNum(UIWidget *w)
{
	// Keeps the tab position in step with a focus gained some other way, such as a click. A widget
	// deeper in the tree leaves it unchanged, because only direct children take part.
	if (w && children.ObjectInList(w)) {
		currentOrder = w->orderNum;
	}
}

void UIWidgetContainer::SetActiveWidgetOrderNum(int n)
{
	for (int i = 1; i <= children.NumObjects(); i++) {
		UIWidget *child = children.ObjectAt(i);
		if (child->orderNum == n) {
			uWinMan.ActivateControl(child);
		} else {
			// Takes the highlight off the other children, whether or not they held the focus;
			// ActivateControl sets it on the one it activates.
			child->hoverMaterialActive = false;
		}
	}
}

void UIWidgetContainer::SetLastActiveWidgetOrderNum()
{
	// Before any step or activation there is no position yet, so the first widget in the order is
	// chosen.
	if (!currentOrder) {
		currentOrder = 1;
	}
	SetActiveWidgetOrderNum(currentOrder);
}

void UIWidgetContainer::SetBGFill(mEvent *ev)
{
	bgFill = UColor(ev->GetFloat(1), ev->GetFloat(2), ev->GetFloat(3), ev->GetFloat(4));
}

void UIWidgetContainer::SetFullscreen(mEvent *ev)
{
	fullscreen = ev->GetInteger(1) != 0;
}

void UIWidgetContainer::SetVidMode(mEvent *ev)
{
	vidMode = ev->GetInteger(1);
}
