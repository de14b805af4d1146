// The mini console: a small text box of the HUD that slides in from the
// right edge of the screen whenever text is printed to it, stays five
// seconds and slides out again, while the host allows it on screen.
#pragma once

#include "common/str.h"
#include "framework/container.h"
#include "ui/uwidget.h"

extern mEvent EV_Minicon_Goin;

class VexlMiniconsole : public UIWidget {
	CLASS_PROTOTYPE(VexlMiniconsole);

public:
	typedef enum {
		BOX_MOVING_OUT,  // sliding into view from the right edge
		BOX_MOVING_IN,   // sliding back out of view
		BOX_OUT,         // fully shown
		BOX_IN           // hidden
	} boxstate_t;

	Container<str> lines;  // oldest first; the last one receives new text
	int maxLines = 0;
	bool realShow = true;
	boxstate_t boxState = BOX_IN;
	int boxTime = 0;
	int moveSpeed = 500;  // pixels per second

	void Draw() override;

	void Create(const UISize2D &size, const UColor &fg, const UColor &bg, float alpha);
	void Print(const char *text);
	void setRealShow(bool show);

	void OnSizeChanged(mEvent *ev);
	void MoveInEvent(mEvent *ev);

private:
	void ChangeBoxState(boxstate_t state);
	void PostMoveIn();
	void ApplyShow();
	void PerformMovement();
};
