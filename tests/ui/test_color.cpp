// Colour conversions, the shades of a bevel, and the rectangles of the box
// drawers as the renderer receives them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui/support_host.h"
#include "ui/ucolor.h"

using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// The tolerance absorbs float rounding of values such as 1/3. A NaN component fails this check
// even where NaN is wanted, so such results are tested with isnan instead.
void ExpectColor(const UColor &got, const UColor &want, const std::string &what)
{
	EXPECT_NEAR(got.r, want.r, 1e-6) << what;
	EXPECT_NEAR(got.g, want.g, 1e-6) << what;
	EXPECT_NEAR(got.b, want.b, 1e-6) << what;
	EXPECT_NEAR(got.a, want.a, 1e-6) << what;
}

}  // namespace

TEST(UIColor, ToHueSaturationValue)
{
	// Hue -1 stands for grey. For (0.2, 0.1, 0.4) the largest part is 0.4 and the spread 0.3, so
	// saturation is 0.3 / 0.4 = 0.75 and hue 60 * (4 + 0.1 / 0.3) = 260. For (1, 0, 0.5) the hue
	// comes to -30 and is lifted by 360 to 330.
	const struct {
		UColor rgb;
		UColorHSV hsv;
	} cases[] = {
	    {UGrey, {-1, 0, 0.75f, 1}},
	    {URed, {0, 1, 1, 1}},
	    {UColor(0, 0, 1, 1), {240, 1, 1, 1}},
	    {UGreen, {97.5f, 1, 0.8f, 1}},
	    {UColor(1, 0, 0.5f, 1), {330, 1, 1, 1}},
	    {UColor(0.2f, 0.1f, 0.4f, 0.7f), {260, 0.75f, 0.4f, 0.7f}},
	    {UColor(1, 0.97f, 0.97f, 0.4f), {-1, 0.03f, 1, 0.4f}},  // saturation 0.03 counts as grey
	    {UBlack, {-1, 0, 0, 1}},
	};
	for (const auto &c : cases) {
		const UColorHSV hsv(c.rgb);
		const std::string what = std::to_string(c.rgb.r) + " " + std::to_string(c.rgb.g) + " " +
		                         std::to_string(c.rgb.b);
		// Hue is in degrees, where floats are spaced more coarsely than between 0 and 1, hence the
		// wider tolerance.
		EXPECT_NEAR(hsv.h, c.hsv.h, 1e-4) << what;
		EXPECT_NEAR(hsv.s, c.hsv.s, 1e-6) << what;
		EXPECT_NEAR(hsv.v, c.hsv.v, 1e-6) << what;
		EXPECT_EQ(hsv.a, c.hsv.a) << what;
	}
}

TEST(UIColor, FromHueSaturationValue)
{
	const float nan = NAN;
	// The largest float below 360: still inside the valid range, yet it must come out as the red
	// of hue 0.
	const float below360 = std::nextafter(360.0f, 0.0f);
	// Hue 30 at saturation 0.5 lies halfway through the first sector: green is 1 - 0.5 * (1 - 0.5)
	// = 0.75 and blue 1 - 0.5 = 0.5. Hue -30 has the fraction -0.5, so green becomes 1 - 1.5 =
	// -0.5 and is not clamped. Hue -90 wraps to 270. Hue -1 gives grey at saturation 0.03 but
	// counts as an ordinary angle at 0.5.
	const struct {
		UColorHSV hsv;
		UColor rgb;
	} cases[] = {
	    {{-1, 0, 0.75f, 1}, {0.75f, 0.75f, 0.75f, 1}},
	    {{-1, 0.03f, 0.6f, 0.4f}, {0.6f, 0.6f, 0.6f, 0.4f}},  // a grey of its value
	    {{0, 1, 1, 1}, URed},
	    {{60, 1, 1, 1}, UYellow},
	    {{30, 0.5f, 1, 1}, {1, 0.75f, 0.5f, 1}},
	    {{240, 1, 1, 1}, UBlue},
	    {{360, 1, 1, 1}, URed},
	    {{below360, 1, 1, 1}, URed},  // rounds into a seventh sector
	    // Between -60 and 0 the first sector with a negative fraction.
	    {{-30, 1, 1, 1}, {1, -0.5f, 0, 1}},
	    {{-1, 0.5f, 1, 1}, {1, 1 - 0.5f * (1 + 1 / 60.0f), 0.5f, 1}},
	    // Beyond that range the hue is wrapped into [0, 360).
	    {{-60, 1, 1, 1}, {1, 0, 1, 1}},
	    {{-90, 1, 1, 1}, {0.5f, 0, 1, 1}},
	    {{720, 1, 1, 1}, URed},
	    {{nan, 1, 1, 1}, URed},
	};
	for (const auto &c : cases) {
		ExpectColor(UColor(c.hsv), c.rgb, "hue " + std::to_string(c.hsv.h) + " s " + std::to_string(c.hsv.s));
	}
}

TEST(UIColor, NaNComponentsGiveNoHue)
{
	const float nan = NAN;
	// The NaN reaches the value, but the hue must still be the grey marker and not NaN.
	const UColorHSV grey(UColor(nan, 0, 0, 1));
	EXPECT_EQ(grey.h, -1);
	EXPECT_TRUE(std::isnan(grey.v));
	// A hue that is no number draws as hue 0.
	ExpectColor(UColor(UColorHSV(UColor(1, nan, 0, 1))), URed, "green nan");
	// NaN passes through the shade arithmetic instead of being replaced by a number.
	const UBorderColor border(UColor(nan, nan, nan, nan));
	EXPECT_TRUE(std::isnan(border.light.r));
}

TEST(UIColor, BorderShades)
{
	// The expected shades lie in steps of a third of the largest component. Grey 0.75 has steps of
	// 0.25: dark 0.5, darker 0.25, light 1. Light raises all three channels, so red gains 1/3 of
	// green and blue, while the dark shades stop at 0. Alpha is carried over unchanged.
	const struct {
		UColor base;
		UColor dark, darker, light;
	} cases[] = {
	    {UGrey, {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.25f, 1}, {1, 1, 1, 1}},
	    // Not clamped: a bright base gives a light shade above 1.
	    {URed, {2 / 3.0f, 0, 0, 1}, {1 / 3.0f, 0, 0, 1}, {4 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1}},
	    {UColor(0, 0, 1, 0.5f), {0, 0, 2 / 3.0f, 0.5f}, {0, 0, 1 / 3.0f, 0.5f}, {1 / 3.0f, 1 / 3.0f, 4 / 3.0f, 0.5f}},
	};
	for (const auto &c : cases) {
		const UBorderColor b(c.base);
		const std::string what = std::to_string(c.base.r) + " " + std::to_string(c.base.b);
		ExpectColor(b.dark, c.dark, "dark of " + what);
		ExpectColor(b.darker, c.darker, "darker of " + what);
		ExpectColor(b.light, c.light, "light of " + what);
		ExpectColor(b.base, c.base, "base of " + what);
	}
}

namespace {

class BoxTest : public testing::Test {
protected:
	UIHost host;
	const UBorderColor grey{UGrey};

	// What one coloured rectangle costs the renderer: the colour, the box.
	static Lines Box(const char *rgba, const char *rect)
	{
		return {std::string("SetColor ") + rgba, std::string("DrawBox ") + rect};
	}
	static Lines Boxes(std::initializer_list<Lines> boxes)
	{
		// Order is kept, and the tests compare whole lists, so a box drawn too early, twice or not
		// at all fails.
		Lines all;
		for (const Lines &b : boxes) {
			all.insert(all.end(), b.begin(), b.end());
		}
		return all;
	}
	Lines Drawn(const std::function<void()> &draw)
	{
		// Cleared first, so the returned copy holds only what this one call drew.
		host.draws.clear();
		draw();
		return host.draws;
	}
};

}  // namespace

TEST_F(BoxTest, BevelledBoxes)
{
	// The shades of grey at alpha 0.5.
	const char *dark = "0.5 0.5 0.5 0.5";
	const char *darker = "0.25 0.25 0.25 0.5";
	const char *light = "1 1 1 0.5";
	// The box covers x 2 to 11 and y 3 to 12. The dark left and top edges are 9 long and leave the
	// last row and column to the light edges, which run the full 10. The darker lines lie one
	// pixel further in and are 7 long.
	const Lines sunken = Boxes({Box(dark, "2 3 1 9"), Box(darker, "3 4 1 7"), Box(dark, "2 3 9 1"),
	                            Box(darker, "3 4 7 1"), Box(light, "11 3 1 10"), Box(light, "2 12 10 1")});
	const Lines raised = Boxes({Box(dark, "10 4 1 8"), Box(darker, "11 3 1 10"), Box(dark, "3 11 8 1"),
	                            Box(darker, "2 12 10 1"), Box(light, "2 3 1 9"), Box(light, "2 3 9 1")});
	// The Mac style box keeps one pixel inside the rectangle, its edges at x 3 and 10 and y 4 and
	// 11. Only the pressed form fills its middle, 6 x 6 from (4, 5), and does so before the edges;
	// the released form draws the four edges alone.
	const Lines pressed = Boxes({Box(dark, "4 5 6 6"), Box(darker, "3 4 8 1"), Box(darker, "3 5 1 6"),
	                             Box(light, "10 5 1 7"), Box(light, "3 11 7 1")});
	const Lines released =
	    Boxes({Box(light, "3 4 8 1"), Box(light, "3 5 1 6"), Box(dark, "10 5 1 7"), Box(dark, "3 11 7 1")});
	// Must equal the literal numbers in the table, since both overloads are held to the same
	// expected list.
	const UIRect2D r(2, 3, 10, 10);
	const struct {
		const char *what;
		std::function<void()> draw;
		const Lines &expected;
	} cases[] = {
	    {"sunken", [&] { Draw3DBox(2, 3, 10, 10, true, grey, 0.5f); }, sunken},
	    {"sunken rect", [&] { Draw3DBox(r, true, grey, 0.5f); }, sunken},
	    {"raised", [&] { Draw3DBox(2, 3, 10, 10, false, grey, 0.5f); }, raised},
	    {"raised rect", [&] { Draw3DBox(r, false, grey, 0.5f); }, raised},
	    {"pressed", [&] { DrawMac3DBox(r, true, grey, 1, 0.5f); }, pressed},
	    {"released", [&] { DrawMac3DBox(r, false, grey, 1, 0.5f); }, released},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Drawn(c.draw), c.expected) << c.what;
	}
}

TEST_F(BoxTest, SolidBorderFlagsAndThickness)
{
	const UColor halfRed(1, 0, 0, 0.5f);
	const char *fill = "1 0 0 0.25";  // the colour's alpha times the drawing alpha
	const char *border = "0 0 1 0.5";
	// The four bars are laid like a pinwheel: each stops where the next begins, so no corner is
	// painted twice, which would show at half alpha. With thickness 2 the left bar covers y 3 to
	// 10 and the bottom bar takes over at y 11.
	const Lines frame = Boxes({Box(border, "2 3 2 8"), Box(border, "4 3 18 2"), Box(border, "20 5 2 8"),
	                           Box(border, "2 11 18 2")});
	// The rectangle shrunk by the thickness on each side: 20 - 2 * 2 = 16 wide and 10 - 2 * 2 = 6
	// high.
	const Lines inside = Box(fill, "4 5 16 6");
	// Bit 1 fills and bit 2 draws the frame, the fill coming first. The fill is inset even when no
	// frame is asked for. With thickness 0 the frame sends nothing, not even a colour, and the
	// fill takes the whole rectangle.
	const struct {
		int flags, thickness;
		Lines expected;
	} cases[] = {
	    {0, 2, {}},
	    {1, 2, inside},
	    {2, 2, frame},
	    {3, 2, Boxes({inside, frame})},
	    {2, 0, {}},
	    {3, 0, Box(fill, "2 3 20 10")},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Drawn([&] { DrawBoxWithSolidBorder(UIRect2D(2, 3, 20, 10), halfRed, UBlue, c.thickness, c.flags, 0.5f); }),
		          c.expected)
		    << "flags " << c.flags << " thickness " << c.thickness;
	}
}

TEST_F(BoxTest, PlainBoxesAndNaNColours)
{
	const float nan = NAN;
	// Only alpha is multiplied: 0.5 * 2 gives 1, while a blue of 2 passes unclamped. A fully
	// transparent box is still sent. Comparing the recorded text lets NaN be matched, which a
	// numeric comparison could not do.
	const struct {
		const char *what;
		std::function<void()> draw;
		Lines expected;
	} cases[] = {
	    {"numbers", [] { DrawBox(1, 2, 3, 4, UYellow, 0.25f); }, Box("1 1 0 0.25", "1 2 3 4")},
	    {"rect", [] { DrawBox(UIRect2D(1, 2, 3, 4), UClear, 1); }, Box("0 0 0 0", "1 2 3 4")},
	    {"colour only", [] { SetColor(UColor(0.5f, 0.25f, 2, 0.5f), 2); }, {"SetColor 0.5 0.25 2 1"}},
	    {"nan colour", [&] { DrawBox(0, 0, 1, 1, UColor(nan, 0, 0, 1), nan); }, Box("nan 0 0 nan", "0 0 1 1")},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Drawn(c.draw), c.expected) << c.what;
	}
}
