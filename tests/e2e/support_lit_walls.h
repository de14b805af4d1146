// The colours the demo map's walls and ceilings can show, computed from its
// map writer and its pictures, for the tests that look at them.
#pragma once

#include <array>
#include <string>

// The colours a wall or a ceiling of the demo map can show at a point: each
// channel between the darkest and the brightest texel of its picture, times
// the lightmap there. The map's writer gives the room's light; a window
// without gamma control uploads it brightened by the map's two overbright
// bits.
struct ColourRange {
	std::array<int, 3> lo{}, hi{};
	bool valid = false;
};

// `picture` under the demo content's game folder ("textures/demo/wall.tga"),
// in room 0 or 1, at a point of a face looking along `normal`.
ColourRange LitWallColours(const std::string &picture, int room, const std::array<float, 3> &point,
                           const std::array<float, 3> &normal);

bool Within(const std::array<int, 3> &rgb, const ColourRange &range, int tolerance);

std::string Describe(const ColourRange &range);
