/*
 * Turns presses, drags and timed repeats on a vertical bar into a new top item for its owner.
 * Scrolling goes through AttemptScrollTo, which clamps, stores and signals. A press on an arrow or
 * on the track posts a scroll event to the bar itself, and that event posts its own successor
 * until the range ends or MouseUp cancels it. A press on the thumb only records an offset, which
 * MouseDragged then applies. Draw stores the thumb rectangle that MouseDown tests, so the hit
 * areas are those of the last drawing.
 */
#include "ui/uvertscroll.h"

#include <algorithm>
#include <climits>

#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent W_Scrollbar_Positioned("scrollbar_positioned", EVFLAG_DEFAULT, "i", "new_position",
                              "Signaled when the user scrolls the view");
mEvent EV_Scrollbar_Scroll("_scrollbar_scroll", EVFLAG_DEFAULT, "ii", "scrollrate autorepeat",
                           "scroll the scrollbar, at the specified rate.\n"
                           "The autorepeat is used for autoscrolling with the mouse button held down");

ResponseDef<mClass> UIVertScroll::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UIVertScroll::MouseDown)},
	{&W_LeftMouseUp, MResponse(&UIVertScroll::MouseUp)},
	{&W_LeftMouseDragged, MResponse(&UIVertScroll::MouseDragged)},
	{&W_MouseEntered, MResponse(&UIVertScroll::MouseEnter)},
	{&W_MouseExited, MResponse(&UIVertScroll::MouseLeave)},
	{&EV_Scrollbar_Scroll, MResponse(&UIVertScroll::Scroll)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIVertScroll, "UIVertScroll", "UIWidget", nullptr)

static constexpr float ARROW_SIZE = 16;
static constexpr float MIN_THUMB = 6;
// A thumb drag snaps back once the pointer is this far to the side.
static constexpr float DRAG_REACH = 24;
static constexpr float FIRST_REPEAT = 0.2f;
static constexpr float NEXT_REPEAT = 0.1f;

// Item counts and offsets come from the owner and from pointer positions:
// their sums are formed wide and brought back into the int range.
static int Saturate(long long value)
{
	return (int)std::clamp(value, (long long)INT_MIN, (long long)INT_MAX);
}

UIVertScroll::UIVertScroll() : marlettFont("marlett"), thumbColor(UDarkGrey), solidBorderColor(UBlack)
{
}

// Returns whether the top item moved; Scroll relies on false to end its repeats. With 100 items
// and a page of 20 the last top item is 80, so a request for 95 gives 80.
bool UIVertScroll::AttemptScrollTo(int item)
{
	// A page larger than the list would make this negative, and clamp needs its upper bound to be
	// at least the lower one.
	const long long last = std::max((long long)numItems - pageHeight, 0LL);
	const int to = (int)std::clamp((long long)item, 0LL, last);
	if (to == topItem) {
		return false;
	}
	// Stored before the signal goes out, so a listener that reads the bar sees the new value.
	topItem = to;
	mEvent signal(W_Scrollbar_Positioned);
	signal.AddInteger(topItem);
	SendSignal(signal);
	return true;
}

// A bar too short for a track has no item under any point.
int UIVertScroll::getItemFromHeight(float y) const
{
	const double track = (double)frame.height - 2 * ARROW_SIZE;
	if (!(track > 0)) {
		return 0;
	}
	// With a height of 232 the track is 200, so for 100 items y = 116 gives item 50. Points over
	// the arrows give results outside the list; AttemptScrollTo clamps them.
	return UI_Truncate(((double)y - ARROW_SIZE) * numItems / track);
}

void UIVertScroll::InitFrameAlignRight(UIWidget *parentWidget)
{
	const UISize2D size = parentWidget ? parentWidget->getSize() : uWinMan.getSize();
	const UIRect2D r(size.width - ARROW_SIZE, 0, ARROW_SIZE, size.height);
	// Later calls only refit the frame, without setting the parent and the font again.
	if (frameInitialized) {
		setFrame(r);
		return;
	}
	InitFrame(parentWidget, r, -1, "verdana-12");
	frameInitialized = true;
}

void UIVertScroll::MouseDown(mEvent *ev)
{
	const UIPoint2D local = MouseEventToClientPoint(ev);
	const float w = frame.width;
	const float h = frame.height;
	// Cleared first, so a press that is refused below leaves no part marked as held.
	pressedPart = PART_NONE;
	if (local.x < 0 || local.x > w || local.y < 0 || local.y > h || pageHeight >= numItems) {
		return;
	}
	int step = 0;
	if (local.y < ARROW_SIZE) {
		pressedPart = PART_UP;
		step = -1;
	} else if (local.y > h - ARROW_SIZE) {
		pressedPart = PART_DOWN;
		step = 1;
	} else if (local.y < thumbRect.y) {
		pressedPart = PART_TRACK_ABOVE;
		// Negated in the wide type, because the lowest int has no positive counterpart.
		step = Saturate(-(long long)pageHeight);
	} else if (local.y < thumbRect.y + thumbRect.height) {
		pressedPart = PART_THUMB;
		// Keeps the thumb from jumping to the pointer: with top item 30 and item 35 under the
		// pointer the offset is -5, so dragging to item 50 scrolls to 45.
		dragOffset = Saturate((long long)topItem - getItemFromHeight(local.y));
		dragStartTop = topItem;
		uWinMan.setFirstResponder(this);
	} else {
		pressedPart = PART_TRACK_BELOW;
		step = pageHeight;
	}
	if (step) {
		// A pending repeat would otherwise run alongside the new one and double the scrolling
		// rate.
		CancelEventsOfType(EV_Scrollbar_Scroll);
		mEvent *scroll = new mEvent(EV_Scrollbar_Scroll);
		scroll->AddInteger(step);
		// No autorepeat yet, which makes Scroll wait the longer pause after this first step.
		scroll->AddInteger(0);
		PostEvent(scroll, 0);
		uWinMan.setFirstResponder(this);
	}
}

// The first step comes at once, the next after a pause, then the steps
// repeat faster until the range ends or the button is released.
void UIVertScroll::Scroll(mEvent *ev)
{
	const int rate = ev->GetInteger(1);
	const int autorepeat = ev->GetInteger(2);
	if (!AttemptScrollTo(Saturate((long long)topItem + rate))) {
		return;
	}
	mEvent *again = new mEvent(EV_Scrollbar_Scroll);
	again->AddInteger(rate);
	again->AddInteger(1);
	PostEvent(again, autorepeat ? NEXT_REPEAT : FIRST_REPEAT);
}

void UIVertScroll::MouseUp(mEvent *)
{
	CancelEventsOfType(EV_Scrollbar_Scroll);
	// Given up only if the bar still holds it, so another widget's hold is left alone.
	if (uWinMan.getFirstResponder() == this) {
		uWinMan.setFirstResponder(nullptr);
	}
	pressedPart = PART_NONE;
}

void UIVertScroll::MouseDragged(mEvent *ev)
{
	if (pressedPart != PART_THUMB) {
		return;
	}
	const UIPoint2D local = MouseEventToClientPoint(ev);
	if (local.x < -DRAG_REACH || local.x > frame.width + DRAG_REACH) {
		// The thumb stays pressed, so moving back within reach resumes the drag.
		AttemptScrollTo(dragStartTop);
		return;
	}
	AttemptScrollTo(Saturate((long long)getItemFromHeight(local.y) + dragOffset));
}

void UIVertScroll::MouseEnter(mEvent *)
{
	uWinMan.ActivateControl(this);
}

void UIVertScroll::MouseLeave(mEvent *)
{
}

/*
==============================================================================
Drawing
==============================================================================
*/

// Kept inside the track; no items (or a negative page) draw no thumb.
UIRect2D UIVertScroll::ThumbFor(float trackHeight) const
{
	if (!isEnoughItems() || numItems <= 0) {
		return UIRect2D();
	}
	// A track of 200 with 100 items and a page of 20 gives a height of 40. With 1000 items it
	// would be 4, so the minimum of 6 applies.
	const float height = std::max(trackHeight * (float)pageHeight / (float)numItems, MIN_THUMB);
	float top = ARROW_SIZE + trackHeight * (float)topItem / (float)numItems;
	// Needed when the height was raised to the minimum: with 1000 items and top item 980 the top
	// would be 212, and the cap of 210 keeps the thumb off the lower arrow.
	top = std::min(top, ARROW_SIZE + trackHeight - height);
	return UIRect2D(0, top, frame.width, height);
}

void UIVertScroll::DrawArrow(const UIRect2D &r, const char *glyph, bool held)
{
	const bool enough = isEnoughItems();
	UColor fill = backgroundColor;
	UColor glyphColor = enough ? foregroundColor : borderColor.dark;
	if (held) {
		fill = borderColor.dark;
		const bool black = backgroundColor.r == 0 && backgroundColor.g == 0 && backgroundColor.b == 0;
		glyphColor = black ? UGrey : borderColor.light;
	}
	DrawBoxWithSolidBorder(r, fill, solidBorderColor, 1, 3, localAlpha);
	if (enough) {
		DrawMac3DBox(r, held, borderColor, 1, localAlpha);
	}
	glyphColor.a *= localAlpha;
	marlettFont.setColor(glyphColor);
	marlettFont.PrintJustified(r, UIFont::HJ_CENTER, UIFont::VJ_CENTER, glyph);
}

void UIVertScroll::Draw()
{
	const float w = frame.width;
	const float h = frame.height;
	const float track = h - 2 * ARROW_SIZE;
	DrawBoxWithSolidBorder(getClientFrame(), backgroundColor, solidBorderColor, 1, 3, localAlpha);
	DrawArrow(UIRect2D(0, 0, w, ARROW_SIZE), "5", pressedPart == PART_UP);
	DrawArrow(UIRect2D(0, h - ARROW_SIZE, w, ARROW_SIZE), "6", pressedPart == PART_DOWN);

	// Stored even when no thumb is drawn, so that MouseDown never tests a rectangle left from a
	// longer list.
	thumbRect = ThumbFor(track);
	if (!isEnoughItems() || numItems <= 0) {
		return;
	}
	UColor fill = thumbColor;
	if (pressedPart == PART_THUMB) {
		fill.r = std::max(fill.r - 0.25f, 0.0f);
		fill.g = std::max(fill.g - 0.25f, 0.0f);
		fill.b = std::max(fill.b - 0.25f, 0.0f);
	}
	DrawBoxWithSolidBorder(thumbRect, fill, solidBorderColor, 1, 3, localAlpha);
	DrawMac3DBox(thumbRect, false, UBorderColor(fill), 1, localAlpha);
	// While a page step is held, the stretch of track between the thumb and the arrow on that side
	// is shaded.
	if (pressedPart == PART_TRACK_ABOVE) {
		DrawBox(0, ARROW_SIZE, w, thumbRect.y - ARROW_SIZE, borderColor.dark, localAlpha);
	} else if (pressedPart == PART_TRACK_BELOW) {
		const float bottom = thumbRect.y + thumbRect.height;
		DrawBox(0, bottom, w, h - ARROW_SIZE - bottom, borderColor.dark, localAlpha);
	}
}
