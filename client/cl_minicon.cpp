/*
 * Keeps recent text as a list of lines and moves the box that shows it by a small state machine.
 * Print stores text and starts the slide into view, Draw advances the slide through
 * PerformMovement, and reaching BOX_OUT posts the timed event that starts the way back. ApplyShow
 * combines boxState with the host's realShow.
 */
#include "client/cl_minicon.h"

#include "ui/ufont.h"
#include "ui/ui_main.h"

mEvent EV_Minicon_Goin("_minicon_goin", EVFLAG_DEFAULT, nullptr, nullptr, "Event to make the miniconsole disappear");

ResponseDef<mClass> VexlMiniconsole::Responses[] = {
    {&W_SizeChanged, MResponse(&VexlMiniconsole::OnSizeChanged)},
    {&EV_Minicon_Goin, MResponse(&VexlMiniconsole::MoveInEvent)},
    {nullptr, nullptr},
};
CLASS_DECLARATION(VexlMiniconsole, "VexlMiniconsole", "UIWidget", nullptr)

// A line longer than this is ended, so the next text starts a new one.
#define MINICON_LINE_CHARS 128
// Seconds the box stays fully shown after the last print.
#define MINICON_SHOW_TIME 5.0f

void VexlMiniconsole::Create(const UISize2D &size, const UColor &fg, const UColor &bg, float alpha)
{
	// Starts just past the right edge, which matches the initial BOX_IN.
	InitFrame(nullptr, (float)uid.vidWidth, 0, size.width, size.height, -1, "verdana-12");
	setBorderStyle(BORDERSTYLE_NONE);
	setBackgroundColor(bg, true);
	setForegroundColor(fg);
	setBackgroundAlpha(alpha);
	Connect(this, W_SizeChanged, W_SizeChanged);
	OnSizeChanged(nullptr);
	// Three widths a second: a box 200 wide moves at 600 and crosses in a third of a second.
	moveSpeed = (int)(3 * size.width);
	ApplyShow();
}

void VexlMiniconsole::OnSizeChanged(mEvent *)
{
	// A font of height 0 would divide by zero: the box keeps one line.
	const int fontHeight = font ? font->getHeight() : 0;
	maxLines = fontHeight > 0 ? Q_SaturateToInt(frame.height / (float)fontHeight) : 1;
}

void VexlMiniconsole::Print(const char *text)
{
	if (!text) {
		return;
	}
	// Indices start at 1, and the last line must exist before text is appended to it.
	if (!lines.NumObjects()) {
		lines.AddObject(str());
	}
	for (const char *p = text; *p; p++) {
		if (*p == '\n') {
			lines.AddObject(str());
		} else {
			lines.ObjectAt(lines.NumObjects()) += *p;
		}
	}
	if (lines.ObjectAt(lines.NumObjects()).length() > MINICON_LINE_CHARS) {
		lines.AddObject(str());
	}
	if (maxLines < 1) {
		maxLines = 1;
	}
	while (lines.NumObjects() > maxLines) {
		lines.RemoveObjectAt(1);
	}
	// A fully shown box only restarts its timer; one sliding away turns back from where it is.
	if (boxState == BOX_OUT) {
		PostMoveIn();
	} else if (boxState != BOX_MOVING_OUT) {
		ChangeBoxState(BOX_MOVING_OUT);
	}
}

void VexlMiniconsole::ChangeBoxState(boxstate_t state)
{
	boxState = state;
	boxTime = uid.time;
	ApplyShow();
	if (state == BOX_OUT) {
		PostMoveIn();
	}
}

void VexlMiniconsole::PostMoveIn()
{
	// An earlier pending event would hide the box too soon after a newer print.
	CancelEventsOfType(EV_Minicon_Goin);
	PostEvent(EV_Minicon_Goin, MINICON_SHOW_TIME);
}

void VexlMiniconsole::MoveInEvent(mEvent *)
{
	ChangeBoxState(BOX_MOVING_IN);
}

void VexlMiniconsole::ApplyShow()
{
	setShow(realShow && boxState != BOX_IN);
}

void VexlMiniconsole::setRealShow(bool show)
{
	realShow = show;
	ApplyShow();
}

void VexlMiniconsole::PerformMovement()
{
	if (boxState == BOX_OUT || boxState == BOX_IN) {
		return;
	}
	const int step = moveSpeed > 0 ? (uid.time - boxTime) * moveSpeed / 1000 : 0;
	if (moveSpeed > 0) {
		// Advances only by the time the whole pixels took, so the rest carries over: at speed 600,
		// 16 ms give 9 pixels and use 15 ms.
		boxTime += step * 1000 / moveSpeed;
	}
	UIRect2D r = frame;
	const float W = (float)uid.vidWidth;
	if (boxState == BOX_MOVING_OUT) {
		r.x -= (float)step;
		if (r.x <= W - r.width) {
			r.x = W - r.width;
			ChangeBoxState(BOX_OUT);
		}
	} else if (boxState == BOX_MOVING_IN) {
		r.x += (float)step;
		if (r.x >= W) {
			r.x = W;
			ChangeBoxState(BOX_IN);
		}
	} else {
		ChangeBoxState(BOX_IN);
	}
	setFrame(r);
}

void VexlMiniconsole::Draw()
{
	PerformMovement();
	UIWidget::Draw();
	if (!font) {
		return;
	}
	const float fontHeight = (float)font->getHeight();
	font->setColor(foregroundColor);
	float y = frame.height - fontHeight;
	// Newest line at the bottom, then upwards; a row partly above the top is still drawn.
	for (int i = lines.NumObjects(); i >= 1 && y > -fontHeight; i--, y -= fontHeight) {
		font->Print(0, y, lines.ObjectAt(i).c_str(), -1);
	}
}
