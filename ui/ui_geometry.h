// Rectangles of the widget library, in pixels with the origin at the top
// left and y downwards.
#pragma once

class UIRect2D {
public:
	float x = 0;
	float y = 0;
	float width = 0;
	float height = 0;

	constexpr UIRect2D() = default;
	constexpr UIRect2D(float rx, float ry, float rw, float rh) : x(rx), y(ry), width(rw), height(rh) {}
};
