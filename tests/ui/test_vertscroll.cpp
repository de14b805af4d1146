// The vertical scroll bar: clamping and signalling, where a press lands, the
// auto-repeat of a held arrow or track, thumb drags, the thumb's size and
// colours, placement along the owner's right edge, and hostile sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui/support_host.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

using uitest::heard;
using uitest::Rect;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// The owner is 200 wide at (100, 50); the bar lies along its right edge, so
// its client point (x, y) is the screen point (284 + x, 50 + y).
class VertScrollTest : public testing::Test {
public:
	UIHost host;
	UIProbeWidget *owner = nullptr;
	UIVertScroll *bar = nullptr;
	UIProbe probe{"probe"};
	std::vector<int> signalTimes;
	int now = 0;

	void SetUp() override
	{
		owner = new UIProbeWidget;
		owner->InitFrame(nullptr, UIRect2D(100, 50, 200, 200), BORDERSTYLE_NONE, nullptr);
		bar = new UIVertScroll;
		bar->InitFrameAlignRight(owner);
		bar->setThumbColor(UColor(0.25f, 0.5f, 0.75f, 1));
		bar->Connect(&probe, W_Scrollbar_Positioned, EV_UITest_Pong);
		probe.onHeard = [this](mEvent *) { signalTimes.push_back(uid.time); };
	}
	void Setup(int items, int page, float height)
	{
		owner->setSize(UISize2D(200, height));
		bar->InitFrameAlignRight(owner);
		bar->setNumItems(items);
		bar->setPageHeight(page);
		bar->setTopItem(0);
		Frame(0, 0);  // a first drawing places the thumb
		heard.clear();
		signalTimes.clear();
	}
	// One client frame with the pointer at the bar's client point.
	void Frame(float x, float y, int buttons = 0)
	{
		host.UIFrame(now, 284 + (int)x, 50 + (int)y, buttons);
	}
	// Holds the pointer still for `ms`, a frame every 10 ms.
	void Hold(float x, float y, int buttons, int ms)
	{
		for (int end = now + ms; now < end;) {
			now += 10;
			Frame(x, y, buttons);
		}
	}
	Lines Signals() const { return heard; }
	// The colour each arrow glyph is printed in.
	Lines GlyphColors() const
	{
		Lines colors;
		for (size_t i = 1; i < host.draws.size(); i++) {
			const std::string &line = host.draws[i];
			if (line.rfind("DrawString marlett", 0) == 0) {
				colors.push_back(host.draws[i - 1] + " " + line.substr(19, 3));
			}
		}
		return colors;
	}
	// The box drawn right after the given colour was set.
	Lines BoxesIn(const std::string &color) const
	{
		Lines boxes;
		for (size_t i = 1; i < host.draws.size(); i++) {
			if (host.draws[i - 1] == "SetColor " + color && host.draws[i].rfind("DrawBox", 0) == 0) {
				boxes.push_back(host.draws[i]);
			}
		}
		return boxes;
	}
};

Lines Positions(std::initializer_list<int> items)
{
	Lines lines;
	for (int i : items) {
		lines.push_back("probe uitest_pong " + std::to_string(i));
	}
	return lines;
}

}  // namespace

TEST_F(VertScrollTest, Behaviour)
{
	constexpr int L = UI_MOUSE_LEFT;
	struct Case {
		const char *name;
		int items, page;
		float height;
		std::function<void(VertScrollTest &)> run;
		Lines signals;
		std::vector<int> times;  // checked when not empty
		int top;
	} cases[] = {
	    {"clamps and signals only a change", 100, 10, 200,
	     [](VertScrollTest &t) {
		     EXPECT_TRUE(t.bar->AttemptScrollTo(95));
		     EXPECT_FALSE(t.bar->AttemptScrollTo(95));
		     EXPECT_FALSE(t.bar->AttemptScrollTo(90));
		     EXPECT_TRUE(t.bar->AttemptScrollTo(-5));
		     EXPECT_FALSE(t.bar->AttemptScrollTo(-5));
	     },
	     Positions({90, 0}), {}, 0},
	    {"nothing to scroll: presses do nothing", 10, 10, 200,
	     [](VertScrollTest &t) {
		     for (float y : {8.0f, 100.0f, 192.0f}) {
			     t.Frame(8, y, L);
			     EXPECT_EQ(t.bar->pressedPart, 0);
			     t.Hold(8, y, L, 300);
			     t.Frame(8, y, 0);
		     }
		     EXPECT_FALSE(t.bar->AttemptScrollTo(3));
	     },
	     {}, {}, 0},
	    {"a held down arrow: at once, after 0.2 s, then every 0.1 s, until released", 100, 10, 200,
	     [](VertScrollTest &t) {
		     t.Frame(8, 192, L);
		     EXPECT_EQ(t.bar->pressedPart, UIVertScroll::PART_DOWN);
		     EXPECT_EQ(uWinMan.getFirstResponder(), t.bar);
		     t.host.SetTime(t.now);  // the next frame's pending events
		     t.Hold(8, 192, L, 450);
		     t.Frame(8, 192, 0);
		     EXPECT_EQ(uWinMan.getFirstResponder(), nullptr);
		     EXPECT_EQ(t.bar->pressedPart, 0);
		     t.Hold(8, 192, 0, 500);
	     },
	     Positions({1, 2, 3, 4}), {0, 200, 300, 400}, 4},
	    {"a held up arrow stops at the top", 100, 10, 200,
	     [](VertScrollTest &t) {
		     t.bar->setTopItem(2);
		     t.Frame(8, 4, L);
		     t.Hold(8, 4, L, 600);
		     t.Frame(8, 4, 0);
	     },
	     Positions({1, 0}), {10, 210}, 0},
	    {"a held track pages on past the pointer", 100, 10, 200,
	     [](VertScrollTest &t) {
		     t.Frame(8, 60, L);
		     EXPECT_EQ(t.bar->pressedPart, UIVertScroll::PART_TRACK_BELOW);
		     t.Hold(8, 60, L, 1500);
		     t.Frame(8, 60, 0);
	     },
	     Positions({10, 20, 30, 40, 50, 60, 70, 80, 90}), {10, 210, 310, 410, 510, 610, 710, 810, 910}, 90},
	    {"a drag 30 pixels aside returns to its start and resumes", 100, 10, 200,
	     [](VertScrollTest &t) {
		     t.bar->AttemptScrollTo(20);  // thumb from 16 + 168 * 0.2 = 49.6
		     t.Frame(8, 50);
		     t.Frame(8, 52, L);
		     EXPECT_EQ(t.bar->pressedPart, UIVertScroll::PART_THUMB);
		     // Item 71 under the pointer, less the 1 grabbed above it; 24
		     // pixels to either side is still in reach.
		     const struct {
			     float x, y;
			     int top;
		     } drag[] = {{8, 136, 70}, {-24, 136, 70}, {-30, 136, 20}, {-25, 136, 20},
		                 {46, 136, 20},  {40, 136, 70},  {40, 180, 90}};
		     for (const auto &d : drag) {
			     t.Frame(d.x, d.y, L);
			     EXPECT_EQ(t.bar->getTopItem(), d.top) << d.x << "," << d.y;
		     }
		     t.Frame(40, 180, 0);
		     EXPECT_EQ(t.bar->pressedPart, 0);
		     EXPECT_EQ(uWinMan.getFirstResponder(), nullptr);
	     },
	     Positions({20, 70, 20, 70, 90}), {}, 90},
	    {"releasing ends the drag", 100, 10, 200,
	     [](VertScrollTest &t) {
		     t.Frame(8, 20, L);
		     t.Frame(8, 20, 0);
		     t.Frame(8, 120, L);  // a new press on the track, not a drag
		     t.Frame(8, 120, 0);
	     },
	     Positions({10}), {}, 10},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		now += 1000;
		Setup(c.items, c.page, c.height);
		c.run(*this);
		EXPECT_EQ(Signals(), c.signals);
		if (!c.times.empty()) {
			std::vector<int> relative;
			for (int t : signalTimes) {
				relative.push_back(t - signalTimes.front() + c.times.front());
			}
			EXPECT_EQ(relative, c.times);
		}
		EXPECT_EQ(bar->getTopItem(), c.top);
		Frame(0, 0, 0);
	}
}

// Presses are told apart in a fixed order: arrows first, then the track
// above the thumb, the thumb, and the track below it.
TEST_F(VertScrollTest, WhereAPressLands)
{
	Setup(100, 10, 200);
	bar->setTopItem(50);
	Frame(0, 0);  // thumb 100 to 116.8
	ASSERT_EQ(Rect(bar->thumbRect), "0 100 16 16.8");
	struct Case {
		float x, y;
		int part;
	} cases[] = {
	    {8, 0, UIVertScroll::PART_UP},           {8, 15.9f, UIVertScroll::PART_UP},
	    {8, 16, UIVertScroll::PART_TRACK_ABOVE}, {8, 99.9f, UIVertScroll::PART_TRACK_ABOVE},
	    {8, 100, UIVertScroll::PART_THUMB},      {8, 116.7f, UIVertScroll::PART_THUMB},
	    {8, 116.8f, UIVertScroll::PART_TRACK_BELOW}, {8, 184, UIVertScroll::PART_TRACK_BELOW},
	    {8, 184.1f, UIVertScroll::PART_DOWN},    {16, 200, UIVertScroll::PART_DOWN},
	    {8, 200.1f, 0},                          {-0.1f, 50, 0},
	    {16.1f, 50, 0},
	};
	for (const Case &c : cases) {
		mEvent *down = new mEvent(W_LeftMouseDown);
		down->AddFloat(284 + c.x);
		down->AddFloat(50 + c.y);
		down->AddInteger(UI_MOUSE_LEFT);
		bar->ProcessEvent(down);
		EXPECT_EQ(bar->pressedPart, c.part) << c.x << "," << c.y;
		uitest::Send(bar, "left_mouse_up", {"0", "0", "0"});
	}
	EXPECT_EQ(Signals(), Lines{});
}

// A 200-pixel bar over 20 items, a page of 5, top item 10: the thumb is 42
// pixels from row 100, in the thumb colour, darker while dragged; a held
// track is darkened between the thumb and the arrow.
TEST_F(VertScrollTest, DrawsTheThumbAndTheArrows)
{
	Setup(20, 5, 200);
	bar->setTopItem(10);
	host.draws.clear();
	Frame(0, 0);
	EXPECT_EQ(Rect(bar->thumbRect), "0 100 16 42");
	EXPECT_EQ(BoxesIn("0.25 0.5 0.75 1"), Lines{"DrawBox 1 101 14 40"});
	EXPECT_EQ(GlyphColors(), (Lines{"SetColor 1 1 1 1 \"5\"", "SetColor 1 1 1 1 \"6\""}));

	host.draws.clear();
	Frame(8, 110, UI_MOUSE_LEFT);
	EXPECT_EQ(BoxesIn("0.25 0.5 0.75 1"), Lines{});
	EXPECT_EQ(BoxesIn("0 0.25 0.5 1"), Lines{"DrawBox 1 101 14 40"});
	Frame(8, 110, 0);

	// The held track above the thumb, and the held up arrow.
	host.draws.clear();
	Frame(8, 50, UI_MOUSE_LEFT);
	EXPECT_NE(std::find(host.draws.begin(), host.draws.end(), "DrawBox 0 16 16 84"), host.draws.end());
	Frame(8, 50, 0);
	bar->setBackgroundColor(UBlack, true);
	host.draws.clear();
	Frame(8, 4, UI_MOUSE_LEFT);
	EXPECT_EQ(GlyphColors(), (Lines{"SetColor 0.75 0.75 0.75 1 \"5\"", "SetColor 1 1 1 1 \"6\""}));
	Frame(8, 4, 0);

	// Nothing to scroll: no thumb, and both glyphs in the dark border colour.
	bar->setBackgroundColor(UGrey, true);
	bar->setPageHeight(20);
	host.draws.clear();
	Frame(0, 0);
	EXPECT_EQ(BoxesIn("0.25 0.5 0.75 1"), Lines{});
	EXPECT_EQ(GlyphColors(), (Lines{"SetColor 0.5 0.5 0.5 1 \"5\"", "SetColor 0.5 0.5 0.5 1 \"6\""}));
	EXPECT_EQ(Rect(bar->thumbRect), "0 0 0 0");

	// Many items: the thumb keeps 6 pixels and stays inside the track.
	Setup(1000, 10, 100);
	EXPECT_EQ(Rect(bar->thumbRect), "0 16 16 6");
	bar->AttemptScrollTo(1000);
	Frame(0, 0);
	EXPECT_EQ(Rect(bar->thumbRect), "0 78 16 6");
}

// The first placement is a full frame initialisation, later ones only move
// the bar when the owner is resized.
TEST_F(VertScrollTest, FollowsTheOwnersRightEdge)
{
	EXPECT_TRUE(bar->frameInitialized);
	EXPECT_EQ(bar->getParent(), owner);
	EXPECT_EQ(Rect(bar->getFrame()), "184 0 16 200");
	bar->setFont("verdana-14");
	owner->setSize(UISize2D(320, 150));
	bar->InitFrameAlignRight(owner);
	EXPECT_EQ(Rect(bar->getFrame()), "304 0 16 150");
	host.draws.clear();
	Frame(0, 0);
	EXPECT_EQ(host.Draws("LoadFont"), Lines{});
	EXPECT_EQ(bar->font->header->name, std::string("verdana-14"));
}

// Bars too short for a track, and owners with no or negative items or
// pages: no division by zero, no conversion out of range, no crash.
TEST_F(VertScrollTest, HostileSizesAndCounts)
{
	for (float height : {0.0f, 16.0f, 32.0f}) {
		Setup(100, 10, height);
		for (float y : {-1.0f, 0.0f, 16.0f, 32.0f, 1e30f}) {
			EXPECT_EQ(bar->getItemFromHeight(y), 0) << height << " " << y;
		}
	}
	Setup(100, 10, 200);
	EXPECT_EQ(bar->getItemFromHeight(1e30f), INT_MAX);
	EXPECT_EQ(bar->getItemFromHeight(-1e30f), INT_MIN);

	for (float height : {0.0f, 16.0f, 32.0f, 200.0f}) {
		for (int items : {0, -5, 100, INT_MAX}) {
			for (int page : {10, 0, -3, INT_MIN}) {
				SCOPED_TRACE(std::to_string(height) + " " + std::to_string(items) + " " + std::to_string(page));
				Setup(items, page, height);
				bar->setTopItem(items == INT_MAX ? INT_MAX - 1 : 3);
				for (float y : {1.0f, height / 2, height - 1}) {
					Frame(8, y, UI_MOUSE_LEFT);
					Hold(8, y + 5, UI_MOUSE_LEFT, 350);
					Frame(-40, y, UI_MOUSE_LEFT);
					Frame(8, y, 0);
				}
				EXPECT_GE(bar->getTopItem(), 0);
				bar->AttemptScrollTo(INT_MAX);
				bar->AttemptScrollTo(INT_MIN);
				EXPECT_EQ(bar->getTopItem(), 0);
			}
		}
	}
}
