// The mini console: a small text box of the HUD that the UI host prints
// short notices into. This is its least form: it keeps the newest lines that
// fit and shows them while the host allows it; the slide in and out from
// the screen edge comes with the HUD widgets.
#pragma once

#include "common/str.h"
#include "framework/container.h"
#include "ui/uwidget.h"

class VexlMiniconsole : public UIWidget {
	CLASS_PROTOTYPE(VexlMiniconsole);

public:
	Container<str> lines;  // oldest first; the last one receives new text
	int maxLines = 0;
	bool realShow = true;

	void Draw() override;

	void Create(const UISize2D &size, const UColor &fg, const UColor &bg, float alpha);
	void Print(const char *text);
	void setRealShow(bool show);

private:
	void DropOldLines();
};
