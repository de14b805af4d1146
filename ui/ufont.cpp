/*
 * Prints and measures text with a font header obtained from the renderer. Measuring adds up widths
 * from the glyph table and scales the sum by 256 to whole pixels; PrintJustified uses those
 * measurements to find a corner and leaves the drawing to Print. A font must be loaded before the
 * print calls, while the measuring methods also cope with a missing header.
 */
#include "ui/ufont.h"

#include "ui/ui_main.h"

UIFont::UIFont() : color(UBlack)
{
	header = uii.LoadFont("verdana-14");
	if (!header) {
		uii.Error(ERR_DROP, "Couldn't load font Verdana\n");
	}
}

UIFont::UIFont(const char *name) : color(0, 0, 0, 1)
{
	setFont(name);
}

void UIFont::setFont(const char *name)
{
	header = uii.LoadFont(name);
	if (!header) {
		uii.Error(ERR_DROP, "Couldn't load font %s\n", name ? name : "");
	}
}

void UIFont::Print(float x, float y, const char *text, int maxLen)
{
	const float rgba[4] = {color.r, color.g, color.b, color.a};
	uii.SetColor(rgba);
	uii.DrawString(header, text, (float)UI_Truncate(x), (float)UI_Truncate(y), maxLen);
}

void UIFont::PrintJustified(const UIRect2D &rect, horzjustify_t h, vertjustify_t v, const char *text)
{
	if (h == HJ_LEFT && v == VJ_TOP) {
		Print(rect.x, rect.y, text, -1);
		return;
	}
	// Left-aligned text does not need its width, so the measuring is skipped.
	const float width = h == HJ_LEFT ? 0 : (float)getWidth(text, -1);
	const float height = (float)getHeight(text, -1);
	float x = 0;
	switch (h) {
	case HJ_CENTER:
		// Text 40 wide in a rectangle at x 10 and 100 wide starts at 40.
		x = rect.x + (rect.width - width) * 0.5f;
		break;
	case HJ_LEFT:
		x = rect.x;
		break;
	case HJ_RIGHT:
		x = rect.x + rect.width - width;
		break;
	}
	float y = 0;
	switch (v) {
	case VJ_TOP:
		y = rect.y;
		break;
	case VJ_CENTER:
		y = rect.y + (rect.height - height) * 0.5f;
		break;
	case VJ_BOTTOM:
		y = rect.y + rect.height - height;
		break;
	}
	Print(x, y, text, -1);
}

float UIFont::GlyphWidth(unsigned char ch) const
{
	const int glyph = header->indirections[ch];
	if (glyph < 0 || glyph > 255) {
		return 0;
	}
	// Still unscaled; the callers multiply by 256.
	return header->locations[glyph][2];
}

int UIFont::getWidth(const char *text, int maxLen) const
{
	if (!header || !text) {
		return 0;
	}
	float line = 0;
	float widest = 0;
	for (int i = 0; text[i] && (maxLen == -1 || i < maxLen); i++) {
		const unsigned char ch = (unsigned char)text[i];
		if (ch == '\t') {
			line += 3 * GlyphWidth(' ');
		} else if (ch == '\n') {
			line = 0;
		} else {
			line += GlyphWidth(ch);
		}
		if (line > widest) {
			widest = line;
		}
	}
	// Truncated once, after summing, so this can exceed the sum of getCharWidth: two glyphs of 7.5
	// pixels give 15 here, but 7 each there. Of several lines, the widest counts.
	return UI_Truncate(widest * 256.0);
}

int UIFont::getCharWidth(char ch) const
{
	if (!header) {
		return 0;
	}
	const float w = ch == '\t' ? 3 * GlyphWidth(' ') : GlyphWidth((unsigned char)ch);
	return UI_Truncate(w * 256.0);
}

int UIFont::getHeight() const
{
	return header ? UI_Truncate(header->height) : 16;
}

int UIFont::getHeight(const char *text, int maxLen) const
{
	if (!header || !text) {
		return 0;
	}
	// Starts at one line, so an empty string is one line high and "a\nb" two.
	int height = getHeight();
	for (int i = 0; text[i] && (maxLen == -1 || i < maxLen); i++) {
		if (text[i] == '\n') {
			height += getHeight();
		}
	}
	return height;
}
