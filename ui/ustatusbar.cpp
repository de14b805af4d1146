/*
 * Provides a bar that can keep itself along the bottom edge of its parent, and a corner grip that
 * resizes a target widget when dragged. FrameInitialized connects the bar to its own size signal
 * and to its parent's. SelfSized then creates, retargets or removes the grip and puts it in the
 * corner, while ParentSized sets the bar's frame. The grip turns pointer movement into setSize
 * calls on its target, never below a minimum.
 */
#include "ui/ustatusbar.h"

#include <algorithm>

#include "ui/ufloatingwindow.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

ResponseDef<mClass> UIWindowSizer::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UIWindowSizer::MouseDown)},
	{&W_LeftMouseUp, MResponse(&UIWindowSizer::MouseUp)},
	{&W_LeftMouseDragged, MResponse(&UIWindowSizer::MouseDragged)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIWindowSizer, "UIWindowSizer", "UIWidget", nullptr)

ResponseDef<mClass> UIStatusBar::Responses[] = {
	{&W_SizeChanged, MResponse(&UIStatusBar::SelfSized)},
	{&W_RealignWidget, MResponse(&UIStatusBar::ParentSized)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIStatusBar, "UIStatusBar", "UIWidget", nullptr)

static constexpr float MIN_WIDTH = 32;
static constexpr float MIN_HEIGHT = 16;
static constexpr float SIZER_SIZE = 16;

void UIWindowSizer::FrameInitialized()
{
	// Draw prints the letters "o" and "p" for their shapes in this font, so the two belong
	// together.
	setFont("marlett");
}

// Two glyphs of the symbol font overlap into the grip.
void UIWindowSizer::Draw()
{
	if (!font) {
		return;
	}
	font->setColor(UWhite);
	font->Print(0, 0, "o", -1);
	font->setColor(UBlack);
	font->Print(0, 0, "p", -1);
}

void UIWindowSizer::MouseDown(mEvent *ev)
{
	lastX = ev->GetFloat(1);
	lastY = ev->GetFloat(2);
	// 1 marks a drag in progress. MouseDragged ignores movement in any other state, and MouseUp
	// sets it back to 0.
	mouseState = 1;
	uWinMan.setFirstResponder(this);
}

// The last position follows the pointer even when the size is held at its
// minimum, so moving back grows the widget at once.
void UIWindowSizer::MouseDragged(mEvent *ev)
{
	if (mouseState != 1) {
		return;
	}
	const float x = ev->GetFloat(1);
	const float y = ev->GetFloat(2);
	const float dx = x - lastX;
	const float dy = y - lastY;
	if (dx == 0 && dy == 0) {
		return;
	}
	lastX = x;
	lastY = y;
	if (!draggingWidget) {
		return;
	}
	const UISize2D size = draggingWidget->getSize();
	const UISize2D least = MinimumSize();
	// Each direction is limited by itself. A width of 100 moved by -80 gives 20 and is held at a
	// least width of 32, while the height still follows dy.
	draggingWidget->setSize(UISize2D(std::max(size.width + dx, least.width), std::max(size.height + dy, least.height)));
}

// A window's child space holds the bar and this grip: a window smaller
// than its title bar and the bar would leave the grip outside, and nothing
// could enlarge it again.
UISize2D UIWindowSizer::MinimumSize() const
{
	// Needs a non-null draggingWidget, which MouseDragged checks before calling.
	const UISize2D least(MIN_WIDTH, MIN_HEIGHT);
	if (!draggingWidget->inheritsFrom(&UIFloatingWindow::ClassInfo)) {
		return least;
	}
	const UIStatusBar *bar =
	    parent && parent->inheritsFrom(&UIStatusBar::ClassInfo) ? static_cast<const UIStatusBar *>(parent) : nullptr;
	// A bar 24 high gives max(24, 16) = 24, so SizeAround is asked for a window around a child
	// space of 32 by 24.
	const float barHeight = bar ? std::max(bar->height, SIZER_SIZE) : SIZER_SIZE;
	return UIFloatingWindow::SizeAround(UISize2D(least.width, std::max(least.height, barHeight)));
}

void UIWindowSizer::MouseUp(mEvent *)
{
	// Gives the role up only if the grip still has it, so that another widget's claim is not
	// cleared.
	if (uWinMan.getFirstResponder() == this) {
		uWinMan.setFirstResponder(nullptr);
	}
	mouseState = 0;
}

/*
==============================================================================
UIStatusBar
==============================================================================
*/

UIStatusBar::UIStatusBar(alignment_t a, float h)
{
	AlignBar(a, h);
}

void UIStatusBar::AlignBar(alignment_t a, float h)
{
	alignment = a;
	height = h;
}

void UIStatusBar::EnableSizeBox(UIWidget *target)
{
	// Before initialization the target is just stored, and FrameInitialized applies it. Later
	// changes take effect at once; a null target removes the grip.
	sizeBoxTarget = target;
	if (initialized) {
		SelfSized(nullptr);
	}
}

void UIStatusBar::FrameInitialized()
{
	initialized = true;
	// Both connections answer a W_SizeChanged, so the parent's arrives as W_RealignWidget to reach
	// a handler of its own. They are made before the first placement, so that size signals sent
	// during it are heard.
	Connect(this, W_SizeChanged, W_SizeChanged);
	if (parent) {
		parent->Connect(this, W_SizeChanged, W_RealignWidget);
	}
	SelfSized(nullptr);
	ParentSized(nullptr);
}

void UIStatusBar::ParentSized(mEvent *)
{
	if (alignment != STATUSBAR_ALIGN_BOTTOM || !parent) {
		return;
	}
	const UISize2D p = parent->getSize();
	// In a parent of 300 by 200, a bar 24 high gets the frame (0, 176, 300, 24).
	setFrame(UIRect2D(0, p.height - height, p.width, height));
}

void UIStatusBar::SelfSized(mEvent *)
{
	if (sizeBoxTarget) {
		if (!sizer) {
			sizer = new UIWindowSizer(sizeBoxTarget);
			sizer->InitFrame(this, 0, 0, SIZER_SIZE, SIZER_SIZE, BORDERSTYLE_NONE, "verdana-12");
		} else if (sizer->getDraggingWidget() != sizeBoxTarget) {
			sizer->setDraggingWidget(sizeBoxTarget);
		}
	} else if (sizer) {
		// The member is cleared before the delete, so that nothing run by the destruction finds a
		// dying grip through it.
		UIWindowSizer *old = sizer;
		sizer = nullptr;
		delete old;
	}
	PlaceSizer();
}

void UIStatusBar::PlaceSizer()
{
	if (!sizer) {
		return;
	}
	const UISize2D s = sizer->getSize();
	// Bottom right corner: in a bar of 300 by 24, a grip of 16 by 16 goes to (284, 8).
	sizer->setFrame(UIRect2D(frame.width - s.width, frame.height - s.height, s.width, s.height));
}

void UIStatusBar::Draw()
{
	if (alignment == STATUSBAR_ALIGN_BOTTOM) {
		DrawBox(0, 0, frame.width, 1, borderColor.dark, 1);
	}
	if (font) {
		font->setColor(foregroundColor);
		font->PrintJustified(getClientFrame(), UIFont::HJ_LEFT, UIFont::VJ_CENTER, title.c_str());
	}
	if (sizer) {
		// Passed on at each drawing, so that the grip follows later colour changes of the bar.
		sizer->setForegroundColor(foregroundColor);
		sizer->setBackgroundColor(backgroundColor, true);
		sizer->setBackgroundAlpha(0);
	}
}
