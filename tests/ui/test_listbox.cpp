// The list base and the list box: the selection moved by keys and clicks,
// what scrolls into view, double clicks, the linked cvar, deleting items,
// drawing, and one scroll bar however often the list is initialised.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cvar.h"
#include "tests/support/drop_error.h"
#include "tests/ui/support_host.h"
#include "ui/ulistbox.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

using uitest::heard;
using uitest::Rect;
using uitest::handled;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// A 200 x 60 list at (50, 40): rows of 12 pixels, five to a page. The probe
// hears "uitest_ping <index>" for a selection and "uitest_other <index>"
// for a double click.
class ListBoxTest : public testing::Test {
public:
	UIHost host;
	UIListBox *list = nullptr;
	UIProbe probe{"probe"};
	int now = 0;

	void Make(int count)
	{
		delete list;
		list = new UIListBox;
		list->InitFrame(nullptr, UIRect2D(50, 40, 200, 60), -1, "verdana-12");
		for (int i = 1; i <= count; i++) {
			list->AddItem(("item" + std::to_string(i)).c_str());
		}
		list->Connect(&probe, EV_UIListBase_ItemSelected, EV_UITest_Ping);
		list->Connect(&probe, EV_UIListBase_ItemDoubleClicked, EV_UITest_Other);
		list->InitializeCommandHandler(uitest::RecordHandler);
		heard.clear();
		handled.clear();
	}
	void Start(int current, int top)
	{
		list->currentItem = current;
		list->scrollBar->setTopItem(top);
	}
	int Top() const { return list->scrollBar->getTopItem(); }
	// A click on the screen point (x, y), `ms` after the previous one.
	void Click(int ms, int x, int y)
	{
		now += ms;
		host.UIFrame(now, x, y, UI_MOUSE_LEFT);
		host.UIFrame(now, x, y, 0);
	}
	static int RowY(int row) { return 40 + (row - 1) * 12 + 6; }
};

Lines Selected(std::initializer_list<int> items)
{
	Lines lines;
	for (int i : items) {
		lines.push_back("probe uitest_ping " + std::to_string(i));
	}
	return lines;
}

}  // namespace

TEST_F(ListBoxTest, Keys)
{
	struct Case {
		const char *name;
		int items, current, top;
		std::vector<int> keys;
		int endCurrent, endTop;
		Lines signals;
	} cases[] = {
	    {"down on the last item scrolls to it, no signal", 10, 10, 0, {K_DOWNARROW}, 10, 5, {}},
	    {"up and left, down and right", 10, 3, 0, {K_UPARROW, K_LEFTARROW, K_RIGHTARROW, K_DOWNARROW}, 3, 0,
	     Selected({2, 1, 2, 3})},
	    {"up on the first item", 10, 1, 0, {K_UPARROW}, 1, 0, {}},
	    {"home on an empty list", 0, 0, 0, {K_HOME, K_END, K_DOWNARROW}, 0, 0, {}},
	    {"page down from the middle, then a page further", 10, 3, 0, {K_PGDN, K_PGDN, K_PGDN}, 10, 5,
	     Selected({5, 10})},
	    {"page up to the first visible row, then a page further", 10, 8, 5, {K_PGUP, K_PGUP}, 1, 0,
	     Selected({6, 1})},
	    {"end and home", 10, 4, 0, {K_END, K_HOME}, 1, 0, Selected({10, 1})},
	    {"the wheel scrolls two rows and keeps the selection", 10, 1, 0,
	     {K_MWHEELDOWN, K_MWHEELDOWN, K_MWHEELDOWN, K_MWHEELUP}, 1, 3, {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Make(c.items);
		Start(c.current, c.top);
		for (int key : c.keys) {
			EXPECT_TRUE(list->KeyEvent(key, 0));
		}
		EXPECT_EQ(list->getCurrentItem(), c.endCurrent);
		EXPECT_EQ(Top(), c.endTop);
		EXPECT_EQ(heard, c.signals);
	}
	Make(3);
	EXPECT_FALSE(list->KeyEvent(K_ENTER, 0));
	EXPECT_FALSE(list->KeyEvent('a', 0));
}

// Clicks select the row under the pointer; two on one item within 500 ms
// and 2 pixels are a double click, and a third starts anew.
TEST_F(ListBoxTest, Clicks)
{
	struct Shot {
		int ms;  // after the previous click
		int x, row;
	};
	struct Case {
		const char *name;
		int items;
		std::vector<Shot> clicks;
		Lines signals;
		Lines handlerCalls;
	} cases[] = {
	    {"499 ms apart, 2 pixels off: a double click", 10, {{100, 60, 3}, {499, 62, 3}},
	     {"probe uitest_ping 3", "probe uitest_other 3"}, {"item3 null"}},
	    {"500 ms apart: two clicks", 10, {{100, 60, 3}, {500, 60, 3}}, Selected({3}), {}},
	    {"3 pixels off: two clicks", 10, {{100, 60, 3}, {100, 63, 3}}, Selected({3}), {}},
	    {"a third quick click starts anew", 10, {{100, 60, 3}, {100, 60, 3}, {100, 60, 3}},
	     {"probe uitest_ping 3", "probe uitest_other 3"}, {"item3 null"}},
	    {"quick clicks on different items", 10, {{100, 60, 3}, {100, 60, 4}}, Selected({3, 4}), {}},
	    {"the first click after creation is no second click", 10, {{0, 60, 1}}, {}, {}},
	    {"a click below the last row selects the last", 3, {{100, 60, 5}, {600, 60, 3}}, Selected({3}), {}},
	    {"quick clicks on an empty list: a double click on item 0", 0, {{100, 60, 1}, {100, 60, 1}},
	     {"probe uitest_other 0"}, {" null"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		now = 10;
		host.SetTime(now);
		Make(c.items);
		for (const Shot &s : c.clicks) {
			Click(s.ms, s.x, RowY(s.row));
		}
		EXPECT_EQ(heard, c.signals);
		EXPECT_EQ(handled, c.handlerCalls);
	}
}

// Selections write the chosen text; adding the first item does not.
TEST_F(ListBoxTest, TheLinkedCvarFollowsTheSelection)
{
	delete list;
	list = new UIListBox;
	list->LinkCvar("ui_listpick");
	list->InitFrame(nullptr, UIRect2D(50, 40, 200, 60), -1, "verdana-12");
	list->AddItem("alpha");
	list->AddItem("beta");
	EXPECT_EQ(Cvar_FindVar("ui_listpick"), nullptr);
	EXPECT_EQ(list->getCurrentItem(), 1);
	list->KeyEvent(K_DOWNARROW, 0);
	EXPECT_STREQ(Cvar_FindVar("ui_listpick")->string, "beta");
	Click(100, 60, RowY(1));
	EXPECT_STREQ(Cvar_FindVar("ui_listpick")->string, "alpha");
}

TEST_F(ListBoxTest, SelectingPastBothEnds)
{
	Make(10);
	for (int index : {-5, 0, INT_MIN}) {
		list->TrySelectItem(index);
		EXPECT_EQ(list->getCurrentItem(), 1) << index;
		EXPECT_EQ(Top(), 0);
	}
	for (int index : {11, 99, INT_MAX}) {
		list->TrySelectItem(index);
		EXPECT_EQ(list->getCurrentItem(), 10) << index;
		EXPECT_EQ(Top(), 5);
	}
	EXPECT_EQ(heard, Selected({10}));
}

TEST_F(ListBoxTest, DeletingItems)
{
	Make(4);
	Start(4, 0);
	list->DeleteItem(4);
	EXPECT_EQ(list->getCurrentItem(), 3);
	EXPECT_EQ(heard, Selected({3}));
	EXPECT_EQ(list->scrollBar->getNumItems(), 3);
	list->DeleteItem(1);
	EXPECT_EQ(list->getCurrentItem(), 2);
	EXPECT_EQ(heard, Selected({3, 2}));
	EXPECT_EQ(list->getItemText(1), str("item2"));
	EXPECT_EQ(list->getItemText(0), str(""));
	EXPECT_EQ(list->getItemText(3), str(""));
	list->DeleteItem(1);
	EXPECT_EQ(list->getCurrentItem(), 1);
	EXPECT_EQ(vexltest::DropError([&] { list->DeleteItem(7); }), "Container::RemoveObjectAt : index out of range");
	list->DeleteAllItems();
	EXPECT_EQ(list->getCurrentItem(), 0);
	EXPECT_EQ(list->scrollBar->getNumItems(), 0);
	EXPECT_EQ(Top(), 0);
}

// The current row: a cyan box with black text, then a half-transparent
// white outline; the rows start at the top item.
TEST_F(ListBoxTest, Draws)
{
	Make(10);
	Start(7, 5);
	host.draws.clear();
	host.Frame(now);
	const Lines strings = host.Draws("DrawString");
	ASSERT_GE(strings.size(), 5u);
	EXPECT_EQ(Lines(strings.begin(), strings.begin() + 5),
	          (Lines{"DrawString verdana-12 \"item6\" 10 0 -1", "DrawString verdana-12 \"item7\" 10 12 -1",
	                 "DrawString verdana-12 \"item8\" 10 24 -1", "DrawString verdana-12 \"item9\" 10 36 -1",
	                 "DrawString verdana-12 \"item10\" 10 48 -1"}));
	const Lines current{"SetColor 0 1 1 1",   "DrawBox 0 12 184 12",     "SetColor 0 0 0 1",
	                    "DrawString verdana-12 \"item7\" 10 12 -1", "SetColor 1 1 1 0.5", "DrawBox 0 12 1 11"};
	EXPECT_NE(std::search(host.draws.begin(), host.draws.end(), current.begin(), current.end()), host.draws.end());
}

// However often the list is initialised (a slide-in ends, a motion is
// reset), one scroll bar follows its right edge.
TEST_F(ListBoxTest, TwentySlideInsLeaveOneScrollBar)
{
	Make(10);
	UIVertScroll *bar = list->scrollBar;
	list->setDirection(DIR_FROM_LEFT);
	list->setMotionTime(0.05f);
	for (int i = 0; i < 20; i++) {
		list->ResetMotion(MOTION_IN);
		host.Frame(now += 30);
		host.Frame(now += 100);
	}
	EXPECT_EQ(list->children.NumObjects(), 1);
	EXPECT_EQ((UIVertScroll *)list->scrollBar, bar);
	list->setSize(UISize2D(150, 96));
	list->FrameInitialized();
	EXPECT_EQ(Rect(bar->getFrame()), "134 0 16 96");
	EXPECT_EQ(bar->getPageHeight(), 8);
}

namespace {

// A list that empties itself on the way out, as the client's lists do.
class ClearingList : public UIListBox {
public:
	~ClearingList() override { DeleteAllItems(); }
};

}  // namespace

// Shutdown deletes the children before their parent: the bar is gone by
// the time the list's destructor clears it, and the list must notice.
TEST_F(ListBoxTest, AListClearedInItsDestructorOutlivesItsBarAtShutdown)
{
	UIWidget *window = new UIWidget;
	window->InitFrame(nullptr, UIRect2D(10, 10, 300, 200), -1, "verdana-12");
	ClearingList *cleared = new ClearingList;
	cleared->InitFrame(window, UIRect2D(0, 0, 200, 60), -1, "verdana-12");
	cleared->AddItem("one");
	cleared->AddItem("two");
	window->Shutdown();
	delete window;
}
