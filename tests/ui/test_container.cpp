// The top-level container of a menu: its place on the screen, its tab
// order, its full-screen fill and its three layout events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/support_host.h"
#include "ui/uwidgetcontainer.h"
#include "ui/uwinman.h"

using uitest::Send;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Make's container has no parent and is placed against the 640 x 480 screen. Child hangs a 10 x 10
// widget under it; order number 0 keeps that widget out of the tab order.
class ContainerTest : public testing::Test {
protected:
	UIHost host;

	static UIWidgetContainer *Make(float w, float h)
	{
		UIWidgetContainer *c = new UIWidgetContainer;
		c->InitFrame(nullptr, 0, 0, w, h, BORDERSTYLE_NONE, nullptr);
		return c;
	}
	static UIWidget *Child(UIWidgetContainer *c, int order)
	{
		UIWidget *w = new UIWidget;
		w->InitFrame(c, 0, 0, 10, 10, -1, nullptr);
		w->orderNum = order;
		return w;
	}
};

}  // namespace

TEST_F(ContainerTest, PlacesItselfOnTheScreen)
{
	// Centred means (640 - 200) / 2 = 220 and (480 - 100) / 2 = 190, which is also the place on an
	// axis with no align bit. Right gives 640 - 200 = 440 and bottom 480 - 100 = 380. Right wins
	// over left when both are set, and the stretch flags change neither place nor width.
	const struct {
		int align;
		int flags;
		float x, y;
	} cases[] = {
	    {0, 0, 220, 190},
	    {UIALIGN_RIGHT | UIALIGN_BOTTOM, 0, 440, 380},
	    {UIALIGN_LEFT | UIALIGN_TOP, 0, 0, 0},
	    {UIALIGN_LEFT | UIALIGN_RIGHT, 0, 440, 190},
	    {UIALIGN_CENTERX | UIALIGN_CENTERY, 0, 220, 190},
	    {0, UIFLAG_STRETCH_HORIZONTAL | UIFLAG_STRETCH_VERTICAL, 220, 190},
	};
	for (const auto &c : cases) {
		for (bool realign : {false, true}) {
			// A new container for each pass, so that Realign and AlignPosition each have to find
			// the place from scratch.
			UIWidgetContainer *w = Make(200, 100);
			EXPECT_FALSE(w->allowActivate);
			w->setAlign(c.align);
			w->flags = c.flags;
			if (realign) {
				w->Realign();
			} else {
				w->AlignPosition();
			}
			EXPECT_EQ(w->getFrame().x, c.x) << c.align << " " << realign;
			EXPECT_EQ(w->getFrame().y, c.y) << c.align << " " << realign;
			EXPECT_EQ(w->getFrame().width, 200);
			EXPECT_EQ(w->startingPos.x, c.x);
			EXPECT_EQ(w->startingPos.y, c.y);
			delete w;
		}
	}
}

TEST_F(ContainerTest, TabOrder)
{
	// A step looks for the neighbouring number, not the nearest one. With children 1 and 3 and the
	// position at 1, the first step finds no 2 and returns null, the second begins again at 1, and
	// 3 is never reached. Children numbered 0 are passed over, and with no others both directions
	// return null.
	const struct {
		const char *what;
		std::vector<int> orders;
		int current;
		std::vector<char> steps;  // '+' next, '-' previous
		std::vector<int> reached;  // order number of the child returned, 0 for none
	} cases[] = {
	    {"forward wraps", {1, 2, 3}, 0, {'+', '+', '+', '+'}, {1, 2, 3, 1}},
	    {"from the last", {1, 2, 3}, 3, {'+'}, {1}},
	    {"back from the first", {1, 2, 3}, 1, {'-', '-'}, {3, 2}},
	    {"back before the first step", {3, 1, 2}, 0, {'-'}, {3}},
	    {"a gap stops the tab", {1, 3}, 1, {'+', '+', '+'}, {0, 1, 0}},
	    {"unordered children", {0, 1, 0}, 0, {'+', '+'}, {1, 1}},
	    {"nothing ordered", {0, 0}, 0, {'+', '-'}, {0, 0}},
	};
	for (const auto &c : cases) {
		UIWidgetContainer *w = Make(200, 100);
		for (int order : c.orders) {
			Child(w, order);
		}
		w->currentOrder = c.current;
		std::vector<int> reached;
		for (char step : c.steps) {
			UIWidget *next = step == '+' ? w->GetNextWidgetInOrder() : w->GetPrevWidgetInOrder();
			// 0 can stand for null here because a child with that number is never returned.
			reached.push_back(next ? next->getOrderNum() : 0);
			if (next) {
				EXPECT_EQ(next->getParent(), w);
			}
		}
		EXPECT_EQ(reached, c.reached) << c.what;
		delete w;
	}
}

TEST_F(ContainerTest, TabPositionFollowsTheFocus)
{
	UIWidgetContainer *w = Make(200, 100);
	UIWidget *one = Child(w, 1);
	UIWidget *two = Child(w, 2);
	UIWidget *loose = Child(w, 0);
	UIWidget *nested = new UIWidget;
	nested->InitFrame(two, 0, 0, 5, 5, -1, nullptr);
	nested->orderNum = 7;

	EXPECT_EQ(w->GetNextWidgetInOrder(), one);
	// Counted at the first step only: a later child never joins.
	Child(w, 3);
	// Only two children were counted, so the walk goes from 2 back to 1 although a child numbered
	// 3 now exists.
	EXPECT_EQ(w->GetNextWidgetInOrder(), two);
	EXPECT_EQ(w->GetNextWidgetInOrder(), one);

	two->ActivateOrder();
	EXPECT_EQ(w->currentOrder, 2);
	// Its parent is "two", so its 7 must not become the container's position.
	nested->ActivateOrder();  // not a direct child
	EXPECT_EQ(w->currentOrder, 2);
	// A direct child outside the tab order sets the position to 0, so the next step forward begins
	// at 1 again.
	loose->ActivateOrder();
	EXPECT_EQ(w->currentOrder, 0);
	w->SetActiveWidgetOrderNum(nested);
	EXPECT_EQ(w->currentOrder, 0);

	// The position is 0 at this point, so the 1 expected below can only come from the hover flags.
	// With both set, the child numbered 1 gives the position and the flag of the other is cleared.
	one->hoverMaterialActive = true;
	two->hoverMaterialActive = true;
	w->SetLastActiveWidgetOrderNum();
	EXPECT_EQ(w->currentOrder, 1);
	EXPECT_FALSE(two->hoverMaterialActive);
}

TEST_F(ContainerTest, FillsTheScreenBehindItsChildren)
{
	const struct {
		const char *fill;
		float alpha;
		Lines drawn;
	} cases[] = {
	    {"0 0 1 0.5", 1, {"SetColor 0 0 1 0.5", "DrawBox 0 0 640 480"}},
	    {"0 0 1 0.5", 0.5f, {"SetColor 0 0 1 0.25", "DrawBox 0 0 640 480"}},
	    {"0 0 1 0", 1, {}},
	};
	for (const auto &c : cases) {
		UIWidgetContainer *w = Make(200, 100);
		w->AlignPosition();
		// Clear backgrounds on container and child, and no border on the child, leave the fill as
		// the only box that can be drawn.
		w->setBackgroundColor(UClear, false);
		w->setBackgroundAlpha(c.alpha);
		char r[8], g[8], b[8], a[8];
		// The event takes the four components as separate arguments; %7s leaves room for the
		// closing zero in each 8-byte buffer.
		sscanf(c.fill, "%7s %7s %7s %7s", r, g, b, a);
		Send(w, "bgfill", {r, g, b, a});
		UIWidget *child = Child(w, 0);
		child->setBackgroundColor(UClear, false);
		child->setBorderStyle(BORDERSTYLE_NONE);
		host.draws.clear();
		host.Frame(0);
		// The container's window is set first, then widened to the whole screen for the fill, then
		// set back before the children draw. The fill's alpha is multiplied by the widget's, 0.5 *
		// 0.5 = 0.25. At alpha 0 the box is left out, but the window changes remain.
		Lines expected = {
		    "Set2DWindow 220 190 200 100 0 200 100 0 -1 1",
		    "Scissor 220 190 200 100",
		    std::string("SetColor 1 1 1 ") + (c.alpha == 1 ? "1" : "0.5"),
		    "Set2DWindow 0 0 640 480 0 640 480 0 -1 1",
		    "Scissor 0 0 640 480",
		};
		expected.insert(expected.end(), c.drawn.begin(), c.drawn.end());
		expected.insert(expected.end(), {"Set2DWindow 220 190 200 100 0 200 100 0 -1 1", "Scissor 220 190 200 100"});
		// The window's y counts from the bottom of the screen: the child's lower edge is at 190 +
		// 10 = 200, and 480 - 200 = 280.
		expected.insert(expected.end(), {"Set2DWindow 220 280 10 10 0 10 10 0 -1 1", "Scissor 220 280 10 10"});
		expected.push_back(std::string("SetColor 1 1 1 ") + (c.alpha == 1 ? "1" : "0.5"));
		EXPECT_EQ(host.draws, expected) << c.fill << " " << c.alpha;
		delete w;
	}
}

TEST_F(ContainerTest, LayoutEvents)
{
	UIWidgetContainer *w = Make(200, 100);
	Send(w, "fullscreen", {"1"});
	Send(w, "vidmode", {"3"});
	EXPECT_TRUE(w->isFullscreen());
	EXPECT_EQ(w->getVidMode(), 3);
	// Emptied here so that the message looked for below must come from the events that follow.
	host.ClearPrinted();
	Send(w, "fullscreen", {"0"});
	// Without its argument the event prints an error and still stores 0, instead of keeping the 3.
	Send(w, "vidmode", {});
	EXPECT_FALSE(w->isFullscreen());
	EXPECT_EQ(w->getVidMode(), 0);
	EXPECT_NE(host.Printed().find("Index 1 out of range."), std::string::npos);
	// Components that are not given end up as 0, so a fill without its alpha is not drawn.
	Send(w, "bgfill", {"1", "0.5"});
	EXPECT_EQ(w->bgFill.g, 0.5f);
	EXPECT_EQ(w->bgFill.a, 0);
	// -1 tells a mode that was never set from mode 0.
	EXPECT_EQ(UIWidgetContainer().getVidMode(), -1);
}
