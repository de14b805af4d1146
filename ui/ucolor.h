// Colours of the widget library, their hue-saturation-value form, the shades
// of a bevelled border derived from one base colour, and the filled
// rectangles every frame, bar and bevel is drawn with.
#pragma once

#include "ui/ui_geometry.h"

class UColorHSV;

// Components are nominally 0 to 1; brighter values are kept, not clamped.
class UColor {
public:
	float r = 0;
	float g = 0;
	float b = 0;
	float a = 1;

	constexpr UColor() = default;
	constexpr UColor(float cr, float cg, float cb, float ca) : r(cr), g(cg), b(cb), a(ca) {}
	explicit UColor(const UColorHSV &c);
};

class UColorHSV {
public:
	float h = -1;  // degrees from 0 up to 360; -1 for a colour without hue
	float s = 0;
	float v = 0;
	float a = 1;

	constexpr UColorHSV() = default;
	constexpr UColorHSV(float ch, float cs, float cv, float ca) : h(ch), s(cs), v(cv), a(ca) {}
	explicit UColorHSV(const UColor &c);
};

class UBorderColor {
public:
	UColor dark;
	UColor darker;
	UColor light;
	UColor base;

	UBorderColor() : UBorderColor(UColor()) {}
	// The shades of a bevel around a face of the base colour.
	explicit UBorderColor(const UColor &c);
};

extern UColor UClear;
extern UColor UWhite;
extern UColor UBlack;
extern UColor ULightGrey;
extern UColor UGrey;
extern UColor UDarkGrey;
extern UColor URed;
extern UColor UGreen;
extern UColor UBlue;
extern UColor UYellow;

// Every drawing function multiplies the colour's alpha by its alpha.
void SetColor(const UColor &c, float alpha);
void DrawBox(float x, float y, float w, float h, const UColor &c, float alpha);
void DrawBox(const UIRect2D &r, const UColor &c, float alpha);
// A two-pixel bevel along the inside of the rectangle: sunken or raised.
void Draw3DBox(float x, float y, float w, float h, bool indent, const UBorderColor &b, float alpha);
void Draw3DBox(const UIRect2D &r, bool indent, const UBorderColor &b, float alpha);
// A one-pixel bevel inset by `inset` pixels, with a filled face when pressed.
void DrawMac3DBox(const UIRect2D &r, bool pressed, const UBorderColor &b, int inset, float alpha);
// Flag bit 1 fills the inside of the frame, bit 2 draws the frame.
void DrawBoxWithSolidBorder(const UIRect2D &r, const UColor &fill, const UColor &border, int thickness, int flags,
                            float alpha);
