// Reading back a 640 x 480 window's colours before the swap, and comparing
// them with computed ones within the ±2 a channel that GL tests allow.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "renderer/qgl.h"

namespace vexltest {

using Rgb = std::array<int, 3>;

// The colour at (x, y), y down from the top.
inline Rgb WindowPixel(int x, int y)
{
	unsigned char p[4] = {};
	zglReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
	return {p[0], p[1], p[2]};
}

// The whole window read back at once, for checks over many pixels.
class WindowImage {
public:
	WindowImage() : rgba(640 * 480 * 4) { zglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data()); }
	// The colour at (x, y), y down from the top.
	Rgb At(int x, int y) const
	{
		const unsigned char *p = &rgba[((size_t)(479 - y) * 640 + x) * 4];
		return {p[0], p[1], p[2]};
	}

private:
	std::vector<unsigned char> rgba;
};

inline void ExpectRgbNear(const Rgb &got, const Rgb &want, const std::string &what)
{
	for (int c = 0; c < 3; c++) {
		EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c << " got " << got[0] << "," << got[1] << ","
		                                << got[2];
	}
}

}  // namespace vexltest
