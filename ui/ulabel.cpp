/*
 * Draws one text centred in the widget and switches the hover material as the pointer enters and
 * leaves. Draw gets the words from DisplayedText: without a linked cvar they are the label or,
 * failing that, the title; with one they are its value, unless a linkstring pair matches and
 * supplies other words. LinkString adds those pairs to a list the label owns and deletes with
 * itself.
 */
#include "ui/ulabel.h"

#include "common/cvar.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent EV_UILabel_LinkString("linkstring", EVFLAG_DEFAULT, "is", "value string",
                             "Creates a link from the specified value to a string.Use this if you want the label to "
                             "display a string different from the value of the cvar");

ResponseDef<mClass> UILabel::Responses[] = {
	{&W_MouseEntered, MResponse(&UILabel::MouseEntered)},
	{&W_MouseExited, MResponse(&UILabel::MouseExited)},
	{&EV_UILabel_LinkString, MResponse(&UILabel::LinkString)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UILabel, "UILabel", "UIWidget", nullptr)

UILabel::UILabel()
{
	AllowActivate(false);
}

UILabel::~UILabel()
{
	for (int i = 1; i <= linkStrings.NumObjects(); i++) {
		delete linkStrings.ObjectAt(i);
	}
}

int UILabel::FindLinkString(str value)
{
	// Indexes start at 1, which leaves 0 free to mean no match. The first match wins, so a later
	// pair for the same value is not reached.
	for (int i = 1; i <= linkStrings.NumObjects(); i++) {
		if (!linkStrings.ObjectAt(i)->value.icmp(value.c_str())) {
			return i;
		}
	}
	return 0;
}

// Read anew every frame, so the label always shows the cvar as it is now.
str UILabel::DisplayedText()
{
	if (!linkCvarName.length()) {
		return label.length() ? label : title;
	}
	const char *value = uii.CvarGetForUI(linkCvarName.c_str(), "");
	str text(value ? value : "");
	if (linkStrings.NumObjects()) {
		if (const cvar_t *var = UI_FindCvar(linkCvarName.c_str())) {
			// A latched value has yet to take effect but is matched first: with pairs 0/Off and
			// 1/On, a cvar at 0 latched to 1 shows On.
			const char *raw = var->latchedString ? var->latchedString : var->string;
			if (const int i = FindLinkString(raw ? raw : "")) {
				text = linkStrings.ObjectAt(i)->text;
			}
		}
	}
	return text;
}

void UILabel::Draw()
{
	const str text = DisplayedText();
	if (!text.length() || !font) {
		return;
	}
	UColor c = foregroundColor;
	// Fades the copy; scaling foregroundColor itself would darken it further each frame.
	c.a *= localAlpha;
	font->setColor(c);
	font->PrintJustified(getClientFrame(), UIFont::HJ_CENTER, UIFont::VJ_CENTER, text.c_str());
}

void UILabel::LinkString(mEvent *ev)
{
	const str value(ev->GetString(1));
	const str text(ev->GetString(2));
	linkStrings.AddObject(new linkstring(value, text));
}

void UILabel::MouseEntered(mEvent *)
{
	SetHovermaterialActive(true);
}

void UILabel::MouseExited(mEvent *)
{
	SetHovermaterialActive(false);
}
