// The colours of the demo map's walls and ceilings.
#include "support_lit_walls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tests/support/temp_dir.h"

// Predicts the span of colours a lit surface can show, for a test to hold a measured pixel
// against. A Python child decodes the picture to each channel's darkest and brightest value and
// asks the map fixture for the light at the point; the C++ side scales the first by the second.
// Within then checks a pixel against that span, and Describe puts the span into words for a
// message.
ColourRange LitWallColours(const std::string &picture, int room, const std::array<float, 3> &point,
                           const std::array<float, 3> &normal)
{
	// The picture is a true-colour TGA, plain or run-length (whose packets
	// may run on from one row into the next).
	const std::string script = "import runpy, sys\n"
	                           "m = runpy.run_path(sys.argv[1])\n"
	                           "a = [float(v) for v in sys.argv[4:10]]\n"
	                           "light = m['room_light'](m['DEMO_LIGHTS'][int(sys.argv[3])], a[:3], a[3:])\n"
	                           "d = open(sys.argv[2], 'rb').read()\n"
	                           "n, b, p, px = (d[12] | d[13] << 8) * (d[14] | d[15] << 8), d[16] // 8, 18 + d[0], []\n"
	                           "while len(px) < n:\n"
	                           "    h, c = (d[p], d[p] % 128 + 1) if d[2] == 10 else (0, 1)\n"
	                           "    p += d[2] == 10\n"
	                           "    px += [d[p:p + 3]] * c if h & 128 else [d[p + i * b:p + i * b + 3] for i in range(c)]\n"
	                           "    p += b if h & 128 else c * b\n"
	                           "print(*[f(t[k] for t in px) for k in (2, 1, 0) for f in (min, max)], *light)\n";
	std::string command = vexltest::ShellQuote(VEXL_PYTHON) + " -c " + vexltest::ShellQuote(script) + " " +
	                      vexltest::ShellQuote(std::string(VEXL_SOURCE_DIR) + "/tests/fixtures/bspmap.py") + " " +
	                      vexltest::ShellQuote(std::string(VEXL_BINARY_DIR) + "/demo/vexl/" + picture) + " " +
	                      std::to_string(room);
	// Point before normal: the script takes its first three floats as the one, the last three as
	// the other.
	for (const std::array<float, 3> &v : {point, normal}) {
		for (float f : v) {
			command += " " + std::to_string(f);
		}
	}
	// With stderr merged in, a Python traceback ends up in the failure message below.
	const vexltest::CommandResult result = vexltest::RunCommand(command + " 2>&1");
	int ends[6], light[3];
	ColourRange range;
	if (sscanf(result.output.c_str(), "%d %d %d %d %d %d %d %d %d", &ends[0], &ends[1], &ends[2], &ends[3], &ends[4],
	           &ends[5], &light[0], &light[1], &light[2]) != 9) {
		ADD_FAILURE() << result.output;
		return range;
	}
	int most = 0;
	for (int &l : light) {
		l <<= 2;
		most = std::max(most, l);
	}
	for (int c = 0; c < 3; c++) {
		// Too bright a light is scaled by its largest channel, which keeps its hue where clamping
		// would not: 400,200,100 becomes 255,127,63.
		const int l = most > 255 ? light[c] * 255 / most : light[c];
		range.lo[c] = ends[c * 2] * l / 255;
		range.hi[c] = ends[c * 2 + 1] * l / 255;
	}
	range.valid = true;
	return range;
}

// Both ends count as inside, and a range not marked valid matches no colour.
bool Within(const std::array<int, 3> &rgb, const ColourRange &range, int tolerance)
{
	for (int c = 0; c < 3; c++) {
		if (!range.valid || rgb[c] < range.lo[c] - tolerance || rgb[c] > range.hi[c] + tolerance) {
			return false;
		}
	}
	return true;
}

// Low ends come first, as in "10,20,30 .. 40,50,60"; `valid` is not shown.
std::string Describe(const ColourRange &range)
{
	std::ostringstream text;
	text << range.lo[0] << "," << range.lo[1] << "," << range.lo[2] << " .. " << range.hi[0] << "," << range.hi[1]
	     << "," << range.hi[2];
	return text.str();
}
