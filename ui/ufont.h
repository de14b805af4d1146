// The widget library's handle on a font the renderer loaded: a print colour,
// printing through the import table, and text measured from the renderer's
// glyph table.
#pragma once

#include "ui/ucolor.h"
#include "ui/ui_geometry.h"
#include "ui/ui_public.h"

class UIFont {
public:
	typedef enum { HJ_CENTER, HJ_LEFT, HJ_RIGHT } horzjustify_t;
	typedef enum { VJ_TOP, VJ_CENTER, VJ_BOTTOM } vertjustify_t;

	UColor color;
	fontheader_t *header = nullptr;  // the renderer's cache owns it

	// Both raise a drop error when the font cannot be loaded.
	UIFont();
	explicit UIFont(const char *name);

	void setFont(const char *name);
	void setColor(const UColor &c) { color = c; }
	void setAlpha(float a) { color.a = a; }

	// maxLen -1 prints or measures the whole text.
	void Print(float x, float y, const char *text, int maxLen);
	void PrintJustified(const UIRect2D &rect, horzjustify_t h, vertjustify_t v, const char *text);
	int getWidth(const char *text, int maxLen) const;
	int getCharWidth(char ch) const;
	int getHeight() const;
	int getHeight(const char *text, int maxLen) const;

private:
	float GlyphWidth(unsigned char ch) const;  // pixels; 0 without a glyph
};
