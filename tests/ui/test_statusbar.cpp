// The status bar along its window's bottom edge, its size grip, and resizing
// a window by dragging the grip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/support_host.h"
#include "ui/ufont.h"
#include "ui/ustatusbar.h"
#include "ui/uwinman.h"

using uitest::heard;
using uitest::Rect;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// A 300 x 200 window at (40, 30) whose resizes the probe hears.
class StatusBarTest : public testing::Test {
protected:
	UIHost host;
	UIProbeWidget *window = nullptr;
	UIProbe probe{"probe"};
	int now = 0;

	void SetUp() override
	{
		window = new UIProbeWidget;
		window->InitFrame(nullptr, UIRect2D(40, 30, 300, 200), BORDERSTYLE_NONE, nullptr);
		window->Connect(&probe, W_SizeChanged, EV_UITest_Pong);
	}
	UIStatusBar *Bar(UIWidget *sizeBoxTarget)
	{
		UIStatusBar *bar = new UIStatusBar(UIStatusBar::STATUSBAR_ALIGN_BOTTOM, 20);
		bar->EnableSizeBox(sizeBoxTarget);
		bar->InitFrame(window, 0, 0, 50, 10, -1, "verdana-12");
		return bar;
	}
	void Frame(int x, int y, int buttons)
	{
		host.UIFrame(now += 10, x, y, buttons);
	}
};

}  // namespace

TEST_F(StatusBarTest, FollowsTheWindowsBottomEdge)
{
	UIStatusBar *bar = Bar(window);
	EXPECT_TRUE(bar->initialized);
	EXPECT_EQ(Rect(bar->getFrame()), "0 180 300 20");
	ASSERT_NE(bar->sizer, nullptr);
	EXPECT_EQ(Rect(bar->sizer->getFrame()), "284 4 16 16");
	EXPECT_EQ(bar->sizer->getDraggingWidget(), window);

	struct Case {
		UIRect2D windowFrame;
		const char *bar;
		const char *grip;
	} cases[] = {
	    {UIRect2D(40, 30, 400, 250), "0 230 400 20", "384 4 16 16"},
	    {UIRect2D(0, 0, 100, 10), "0 -10 100 20", "84 4 16 16"},
	    {UIRect2D(5, 5, 100, 10), "0 -10 100 20", "84 4 16 16"},  // moved only
	};
	for (const Case &c : cases) {
		window->setFrame(c.windowFrame);
		EXPECT_EQ(Rect(bar->getFrame()), c.bar) << Rect(c.windowFrame);
		EXPECT_EQ(Rect(bar->sizer->getFrame()), c.grip) << Rect(c.windowFrame);
	}

	// An unaligned bar keeps its own frame; a resize of the bar itself
	// still moves the grip into its corner.
	bar->DontAlignBar();
	window->setSize(UISize2D(300, 200));
	EXPECT_EQ(Rect(bar->getFrame()), "0 -10 100 20");
	bar->setSize(UISize2D(120, 30));
	EXPECT_EQ(Rect(bar->sizer->getFrame()), "104 14 16 16");
}

// The grip of a bar: "none", or its frame in the bar, the only child.
static std::string Grip(const UIStatusBar *bar)
{
	if (!bar->sizer) {
		return bar->children.NumObjects() ? "stray children" : "none";
	}
	return bar->children.NumObjects() == 1 ? Rect(bar->sizer->getFrame()) : "extra children";
}

TEST_F(StatusBarTest, TheSizeBoxComesAndGoes)
{
	UIStatusBar *bar = Bar(nullptr);
	EXPECT_EQ(Grip(bar), "none");
	bar->EnableSizeBox(window);
	EXPECT_EQ(Grip(bar), "284 4 16 16");
	EXPECT_EQ(bar->sizer->font->header->name, std::string("marlett"));

	// Another target keeps the grip and points it elsewhere.
	UIWindowSizer *first = bar->sizer;
	UIProbeWidget other;
	bar->EnableSizeBox(&other);
	EXPECT_EQ(bar->sizer, first);
	EXPECT_EQ(first->getDraggingWidget(), &other);

	bar->EnableSizeBox(nullptr);
	EXPECT_EQ(Grip(bar), "none");
	bar->EnableSizeBox(window);
	EXPECT_EQ(Grip(bar), "284 4 16 16");

	// Before its first frame a bar only remembers the target.
	UIStatusBar *late = new UIStatusBar;
	late->EnableSizeBox(window);
	EXPECT_EQ(late->sizer, nullptr);
	late->InitFrame(window, 0, 0, 50, 20, -1, "verdana-12");
	EXPECT_EQ(Grip(late), "34 4 16 16");
}

// The grip's two glyphs in white and black, its own background invisible;
// the bar's text left-aligned and a line along its top.
TEST_F(StatusBarTest, Draws)
{
	UIStatusBar *bar = Bar(window);
	bar->setTitle("Ready");
	bar->setBackgroundColor(UColor(0.3f, 0.3f, 0.3f, 1), true);
	host.draws.clear();
	Frame(0, 0, 0);
	EXPECT_EQ(bar->sizer->getBackgroundAlpha(), 0);
	EXPECT_EQ(host.Draws("DrawString"), (Lines{"DrawString verdana-12 \"Ready\" 0 4 -1",
	                                           "DrawString marlett \"o\" 0 0 -1", "DrawString marlett \"p\" 0 0 -1"}));
	const Lines expected{"SetColor 0.2 0.2 0.2 1", "DrawBox 0 0 300 1"};
	EXPECT_NE(std::search(host.draws.begin(), host.draws.end(), expected.begin(), expected.end()), host.draws.end());
	Lines glyphColors;
	for (size_t i = 1; i < host.draws.size(); i++) {
		if (host.draws[i].rfind("DrawString marlett", 0) == 0) {
			glyphColors.push_back(host.draws[i - 1]);
		}
	}
	EXPECT_EQ(glyphColors, (Lines{"SetColor 1 1 1 1", "SetColor 0 0 0 1"}));
	// The grip takes the bar's colours.
	EXPECT_EQ(bar->sizer->getBackgroundColor().r, 0.3f);
}

TEST_F(StatusBarTest, DraggingTheGripResizesTheWindow)
{
	window->setSize(UISize2D(60, 40));
	UIStatusBar *bar = Bar(window);
	heard.clear();
	// The grip's screen corner: window (40, 30), bar at y 20, grip at x 44.
	const int gx = 40 + 44 + 8;
	const int gy = 30 + 20 + 4 + 8;
	Frame(gx, gy, 0);
	Frame(gx, gy, UI_MOUSE_LEFT);
	EXPECT_EQ(uWinMan.getFirstResponder(), bar->sizer);
	Frame(gx - 50, gy - 40, UI_MOUSE_LEFT);
	EXPECT_EQ(Rect(window->getFrame()), "40 30 32 16");
	// The drag position moved with the pointer although the size stopped:
	// moving back 10 grows the window by 10 at once.
	Frame(gx - 40, gy - 30, UI_MOUSE_LEFT);
	EXPECT_EQ(Rect(window->getFrame()), "40 30 42 26");
	Frame(gx - 40, gy - 30, 0);
	EXPECT_EQ(uWinMan.getFirstResponder(), nullptr);
	EXPECT_EQ(bar->sizer->mouseState, 0);
	EXPECT_EQ(heard, (Lines{"probe uitest_pong", "probe uitest_pong"}));

	// Drags that do not move, or come without a press, change nothing.
	heard.clear();
	UIWindowSizer *sizer = bar->sizer;
	uitest::Send(sizer, "left_mousedragged", {"10", "10", "1"});
	uitest::Send(sizer, "left_mouse_down", {"10", "10", "1"});
	uitest::Send(sizer, "left_mousedragged", {"10", "10", "1"});
	uitest::Send(sizer, "left_mouse_up", {"10", "10", "0"});
	EXPECT_EQ(Rect(window->getFrame()), "40 30 42 26");
	EXPECT_EQ(heard, Lines{});

	// A grip with nothing to resize only follows the pointer.
	sizer->setDraggingWidget(nullptr);
	uitest::Send(sizer, "left_mouse_down", {"10", "10", "1"});
	uitest::Send(sizer, "left_mousedragged", {"30", "30", "1"});
	EXPECT_EQ(sizer->lastX, 30);
	uitest::Send(sizer, "left_mouse_up", {"30", "30", "0"});
}

// A bar at the root connects to the window manager, which outlives the
// event system at program exit: its shutdown lets go of every connection.
TEST_F(StatusBarTest, ARootLevelBarLeavesNoConnectionPastShutdown)
{
	UIStatusBar *bar = new UIStatusBar(UIStatusBar::STATUSBAR_ALIGN_BOTTOM, 20);
	bar->InitFrame(nullptr, 0, 0, 50, 10, -1, "verdana-12");
	ASSERT_GT(uWinMan.connections.NumObjects(), 0);
	uWinMan.Shutdown();
	EXPECT_EQ(uWinMan.connections.NumObjects(), 0);
}
