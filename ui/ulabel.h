// The plain text widget: a fixed text, its title, or the value of a linked
// cvar, which value-to-text pairs may show as other words.
#pragma once

#include "ui/uwidget.h"

extern mEvent EV_UILabel_LinkString;

class linkstring {
public:
	str value;
	str text;

	linkstring(str v, str t) : value(v), text(t) {}
};

class UILabel : public UIWidget {
	CLASS_PROTOTYPE(UILabel);

public:
	str label;
	Container<linkstring *> linkStrings;  // owned, in the order given

	UILabel();
	~UILabel() override;

	void Draw() override;

	void SetLabel(str text) { label = text; }
	int FindLinkString(str value);

	void LinkString(mEvent *ev);
	void MouseEntered(mEvent *ev);
	void MouseExited(mEvent *ev);

private:
	str DisplayedText();
};
