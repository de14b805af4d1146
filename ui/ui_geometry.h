// Points, sizes and rectangles of the widget library, in pixels with the
// origin at the top left and y downwards.
#pragma once

class UIPoint2D {
public:
	float x = 0;
	float y = 0;

	constexpr UIPoint2D() = default;
	constexpr UIPoint2D(float px, float py) : x(px), y(py) {}
};

class UISize2D {
public:
	float width = 0;
	float height = 0;

	constexpr UISize2D() = default;
	constexpr UISize2D(float w, float h) : width(w), height(h) {}
};

class UIRect2D {
public:
	float x = 0;
	float y = 0;
	float width = 0;
	float height = 0;

	constexpr UIRect2D() = default;
	constexpr UIRect2D(float rx, float ry, float rw, float rh) : x(rx), y(ry), width(rw), height(rh) {}

	UIPoint2D pos() const { return UIPoint2D(x, y); }
	UISize2D size() const { return UISize2D(width, height); }
	// Half-open: the left and top edges are inside, the right and bottom
	// edges outside, so an empty rectangle holds no point.
	bool contains(const UIPoint2D &p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};
