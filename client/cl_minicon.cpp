#include "client/cl_minicon.h"

#include "ui/ufont.h"
#include "ui/ui_main.h"

ResponseDef<mClass> VexlMiniconsole::Responses[] = {
    {nullptr, nullptr},
};
CLASS_DECLARATION(VexlMiniconsole, "VexlMiniconsole", "UIWidget", nullptr)

// A line longer than this is ended, so the next text starts a new one.
#define MINICON_LINE_CHARS 128

void VexlMiniconsole::Create(const UISize2D &size, const UColor &fg, const UColor &bg, float alpha)
{
	// Without the slide the box stands where it would end its slide in.
	InitFrame(nullptr, (float)uid.vidWidth - size.width, 0, size.width, size.height, -1, "verdana-12");
	setBorderStyle(BORDERSTYLE_NONE);
	setBackgroundColor(bg, true);
	setForegroundColor(fg);
	setBackgroundAlpha(alpha);
	const int fontHeight = font ? font->getHeight() : 0;
	maxLines = fontHeight > 0 ? (int)(size.height / (float)fontHeight) : 1;
	setRealShow(realShow);
}

void VexlMiniconsole::Print(const char *text)
{
	if (!text) {
		return;
	}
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
	DropOldLines();
}

void VexlMiniconsole::DropOldLines()
{
	if (maxLines < 1) {
		maxLines = 1;
	}
	while (lines.NumObjects() > maxLines) {
		lines.RemoveObjectAt(1);
	}
}

void VexlMiniconsole::setRealShow(bool show)
{
	realShow = show;
	setShow(realShow);
}

void VexlMiniconsole::Draw()
{
	UIWidget::Draw();
	if (!font) {
		return;
	}
	const float fontHeight = (float)font->getHeight();
	font->setColor(foregroundColor);
	float y = frame.height - fontHeight;
	for (int i = lines.NumObjects(); i >= 1 && y > -fontHeight; i--, y -= fontHeight) {
		font->Print(0, y, lines.ObjectAt(i).c_str(), -1);
	}
}
