/*
 * Converts colours between RGB and hue, saturation and value, derives bevel shades from a base
 * colour and draws filled rectangles. The shades take two routes: the dark ones are scaled in RGB,
 * the light one goes through the HSV form and back. The bevels and frames are built from
 * DrawBox(), which sets the colour with its combined alpha just before the rectangle is drawn.
 */
#include "ui/ucolor.h"

#include <algorithm>
#include <cmath>

#include "ui/ui_main.h"

// Constant-initialised, so widgets built by other static constructors may
// already use them.
constinit UColor UClear(0, 0, 0, 0);
constinit UColor UWhite(1, 1, 1, 1);
constinit UColor UBlack(0, 0, 0, 1);
constinit UColor ULightGrey(0.875f, 0.875f, 0.875f, 1);
constinit UColor UGrey(0.75f, 0.75f, 0.75f, 1);
constinit UColor UDarkGrey(0.5f, 0.5f, 0.5f, 1);
constinit UColor URed(1, 0, 0, 1);
constinit UColor UGreen(0.3f, 0.8f, 0, 1);
constinit UColor UBlue(0, 0, 1, 1);
constinit UColor UYellow(1, 1, 0, 1);

// Below this saturation a colour counts as grey and has no hue.
static constexpr float GREY_SATURATION = 0.035f;

UColorHSV::UColorHSV(const UColor &c) : a(c.a)
{
	const float max = std::max({c.r, c.g, c.b});
	const float min = std::min({c.r, c.g, c.b});
	v = max;
	s = max != 0 ? (max - min) / max : 0;
	// Negated so that a saturation that is not a number also ends up as grey.
	if (!(std::fabs(s) > GREY_SATURATION)) {
		h = -1;
		return;
	}
	const float delta = max - min;
	// The largest component picks the sector, the other two the place in it. (1, 0.5, 0) gives 0.5
	// and so 30 degrees; (1, 0, 0.5) gives -30, which is wrapped to 330.
	if (c.r == max) {
		h = (c.g - c.b) / delta;
	} else if (c.g == max) {
		h = 2 + (c.b - c.r) / delta;
	} else {
		h = 4 + (c.r - c.g) / delta;
	}
	h *= 60;
	if (h < 0) {
		h += 360;
	}
}

// Hues from -60 up to 360 fall into one of the six sectors (a negative one
// into the first, with a negative fraction); anything else is first wrapped
// into [0, 360), and a hue that is no number counts as 0.
static float SectorHue(float h)
{
	if (!std::isfinite(h)) {
		return 0;
	}
	if (h > -60 && h < 360) {
		return h;
	}
	h = std::fmod(h, 360.0f);
	if (h < 0) {
		h += 360;
	}
	// A tiny negative remainder rounds up to 360 itself.
	return h < 360 ? h : 0;
}

UColor::UColor(const UColorHSV &c) : a(c.a)
{
	if (!(std::fabs(c.s) > GREY_SATURATION)) {
		r = g = b = c.v;
		return;
	}
	const float sector = SectorHue(c.h) * (1.0f / 60.0f);
	int i = UI_Truncate(sector);
	// Taken before i is reset below: a sector of 6 then has the fraction 0 that the start of the
	// first sector needs.
	const float f = sector - (float)i;
	// Just below 360 the product can round up to 6: the end of the last
	// sector is the start of the first.
	if (i == 6) {
		i = 0;
	}
	// p is the lowest component, while q falls and t rises across a sector. Hue 90 at full
	// saturation and value gives sector 1, f = 0.5 and q = 0.5, so the colour is (0.5, 1, 0).
	const float p = c.v * (1 - c.s);
	const float q = c.v * (1 - c.s * f);
	const float t = c.v * (1 - c.s * (1 - f));
	switch (i) {
	case 0:
		r = c.v, g = t, b = p;
		break;
	case 1:
		r = q, g = c.v, b = p;
		break;
	case 2:
		r = p, g = c.v, b = t;
		break;
	case 3:
		r = p, g = q, b = c.v;
		break;
	case 4:
		r = t, g = p, b = c.v;
		break;
	default:
		r = c.v, g = p, b = q;
		break;
	}
}

UBorderColor::UBorderColor(const UColor &c) : base(c)
{
	// A grey of 0.75 gets 0.5 and 0.25 as its dark shades and 1 as the light one. White's light
	// shade has a value of 4/3, which is left above 1.
	const float twoThirds = 2.0f / 3.0f;
	const float third = 1.0f / 3.0f;
	dark = UColor(c.r * twoThirds, c.g * twoThirds, c.b * twoThirds, c.a);
	darker = UColor(c.r * third, c.g * third, c.b * third, c.a);
	UColorHSV hsv(c);
	hsv.s *= 0.75f;
	hsv.v *= 4.0f / 3.0f;
	light = UColor(hsv);
}

void SetColor(const UColor &c, float alpha)
{
	const float rgba[4] = {c.r, c.g, c.b, c.a * alpha};
	uii.SetColor(rgba);
}

void DrawBox(float x, float y, float w, float h, const UColor &c, float alpha)
{
	SetColor(c, alpha);
	uii.DrawBox(x, y, w, h);
}

void DrawBox(const UIRect2D &r, const UColor &c, float alpha)
{
	DrawBox(r.x, r.y, r.width, r.height, c, alpha);
}

void Draw3DBox(float x, float y, float w, float h, bool indent, const UBorderColor &b, float alpha)
{
	// Sunken puts the two dark shades at the top and left, raised at the bottom and right; the
	// light shade is a single line on the opposite edges.
	if (indent) {
		DrawBox(x, y, 1, h - 1, b.dark, alpha);
		DrawBox(x + 1, y + 1, 1, h - 3, b.darker, alpha);
		DrawBox(x, y, w - 1, 1, b.dark, alpha);
		DrawBox(x + 1, y + 1, w - 3, 1, b.darker, alpha);
		DrawBox(x + w - 1, y, 1, h, b.light, alpha);
		DrawBox(x, y + h - 1, w, 1, b.light, alpha);
	} else {
		DrawBox(x + w - 2, y + 1, 1, h - 2, b.dark, alpha);
		DrawBox(x + w - 1, y, 1, h, b.darker, alpha);
		DrawBox(x + 1, y + h - 2, w - 2, 1, b.dark, alpha);
		DrawBox(x, y + h - 1, w, 1, b.darker, alpha);
		DrawBox(x, y, 1, h - 1, b.light, alpha);
		DrawBox(x, y, w - 1, 1, b.light, alpha);
	}
}

void Draw3DBox(const UIRect2D &r, bool indent, const UBorderColor &b, float alpha)
{
	Draw3DBox(r.x, r.y, r.width, r.height, indent, b, alpha);
}

void DrawMac3DBox(const UIRect2D &r, bool pressed, const UBorderColor &b, int inset, float alpha)
{
	const float x = r.x + inset;
	const float y = r.y + inset;
	const float w = r.width - 2 * inset;
	const float h = r.height - 2 * inset;
	// The four edge strips meet without overlapping, so a translucent corner is blended once.
	if (pressed) {
		DrawBox(x + 1, y + 1, w - 2, h - 2, b.dark, alpha);
		DrawBox(x, y, w, 1, b.darker, alpha);
		DrawBox(x, y + 1, 1, h - 2, b.darker, alpha);
		DrawBox(x + w - 1, y + 1, 1, h - 1, b.light, alpha);
		DrawBox(x, y + h - 1, w - 1, 1, b.light, alpha);
	} else {
		DrawBox(x, y, w, 1, b.light, alpha);
		DrawBox(x, y + 1, 1, h - 2, b.light, alpha);
		DrawBox(x + w - 1, y + 1, 1, h - 1, b.dark, alpha);
		DrawBox(x, y + h - 1, w - 1, 1, b.dark, alpha);
	}
}

void DrawBoxWithSolidBorder(const UIRect2D &r, const UColor &fill, const UColor &border, int thickness, int flags,
                            float alpha)
{
	const float t = (float)thickness;
	if (flags & 1) {
		DrawBox(r.x + t, r.y + t, r.width - 2 * t, r.height - 2 * t, fill, alpha);
	}
	if (thickness && (flags & 2)) {
		// Each strip stops where the next begins: a 10 by 10 frame 2 thick is four strips of 2 by
		// 8, with no corner painted twice.
		DrawBox(r.x, r.y, t, r.height - t, border, alpha);
		DrawBox(r.x + t, r.y, r.width - t, t, border, alpha);
		DrawBox(r.x + r.width - t, r.y + t, t, r.height - t, border, alpha);
		DrawBox(r.x, r.y + r.height - t, r.width - t, t, border, alpha);
	}
}
