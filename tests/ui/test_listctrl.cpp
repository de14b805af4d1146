// The list control: header presses that resize or sort, column drags, the
// text and numeric orders, the selection across a sort, deleting rows,
// drawing of the header and the rows, and hostile shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/drop_error.h"
#include "tests/ui/support_host.h"
#include "ui/ulistctrl.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

using uitest::heard;
using uitest::Rect;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

enum { COL_NAME = 1, COL_SIZE, COL_SIZETEXT, COL_PICTURE };

Lines ownerDraws;

// A row of the test program: a name, a size (also as text) and a picture
// cell it draws itself. Its name cell may be owner-drawn too.
class TestRow : public UIListCtrlItem {
public:
	std::string name;
	int size;
	bool nameOwnerDrawn = false;

	TestRow(const char *n, int s) : name(n), size(s) {}

	int getListItemType(int column) const override
	{
		if (column == COL_PICTURE || (column == COL_NAME && nameOwnerDrawn)) {
			return LISTITEM_OWNERDRAW;
		}
		return column > COL_PICTURE ? 7 : LISTITEM_TEXT;
	}
	str getListItemString(int column) const override
	{
		return column == COL_NAME ? str(name.c_str()) : str(std::to_string(size).c_str());
	}
	int getListItemValue(int) const override { return size; }
	void DrawListItem(int column, const UIRect2D &cell, bool selected) override
	{
		ownerDraws.push_back(name + " " + std::to_string(column) + " " + Rect(cell) + (selected ? " selected" : ""));
	}
};

// A 300 x 112 list at (20, 30): a 16-pixel header, rows of 12, a page of 8.
class ListCtrlTest : public testing::Test {
public:
	UIHost host;
	UIListCtrl *list = nullptr;
	UIProbe probe{"probe"};
	std::vector<TestRow> rows;
	int now = 0;

	void SetUp() override
	{
		ownerDraws.clear();
		list = new UIListCtrl;
		list->InitFrame(nullptr, UIRect2D(20, 30, 300, 112), -1, "verdana-12");
		list->clickSound = "sound/click.wav";
		list->Connect(&probe, EV_UIListBase_ItemSelected, EV_UITest_Ping);
		list->Connect(&probe, EV_UIListBase_ItemDoubleClicked, EV_UITest_Other);
	}
	void Columns(std::initializer_list<UIListCtrl::columndef_t> defs)
	{
		list->RemoveAllColumns();
		for (const auto &c : defs) {
			list->AddColumn(c.title, c.id, c.width, c.numeric, c.reverse);
		}
	}
	// Rows are added once, before any pointer to them is taken.
	void Rows(std::initializer_list<TestRow> made)
	{
		rows.assign(made);
		for (TestRow &r : rows) {
			list->AddItem(&r);
		}
	}
	std::string Order() const
	{
		std::string text;
		for (int i = 1; i <= list->getNumItems(); i++) {
			text += (i > 1 ? " " : "") + static_cast<TestRow *>(list->GetItem(i))->name;
		}
		return text;
	}
	void Pointer(int x, int y, int buttons) { host.UIFrame(now += 10, 20 + x, 30 + y, buttons); }
	void Press(int x, int y)
	{
		Pointer(x, y, 0);
		Pointer(x, y, UI_MOUSE_LEFT);
	}
	int Width(int position) const { return list->columns.ObjectAt(position).width; }
};

UIListCtrl::columndef_t Column(const char *title, int id, int width, bool numeric = false, bool reverse = false)
{
	UIListCtrl::columndef_t c;
	c.title = title;
	c.id = id;
	c.width = width;
	c.numeric = numeric;
	c.reverse = reverse;
	return c;
}

}  // namespace

// Over columns of 100 and 50: within 2 pixels of a right edge resizes,
// strictly inside a column sorts, past the last column nothing happens;
// every press plays the click sound.
TEST_F(ListCtrlTest, HeaderPresses)
{
	struct Case {
		int x;
		int resizing;
		int left;
		const char *order;
	} cases[] = {
	    {99, 1, 0, "b c a"}, {102, 1, 0, "b c a"}, {50, 0, 0, "a b c"},
	    {149, 2, 100, "b c a"}, {175, 0, 0, "b c a"}, {100, 1, 0, "b c a"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.x);
		delete list;
		SetUp();
		Columns({Column("Name", COL_NAME, 100), Column("Size", COL_SIZE, 50, true)});
		Rows({{"b", 2}, {"c", 3}, {"a", 1}});
		host.sounds.clear();
		Press(c.x, 5);
		EXPECT_EQ(list->resizingColumn, c.resizing);
		EXPECT_EQ(list->resizeColumnLeft, c.left);
		EXPECT_EQ(uWinMan.getFirstResponder(), c.resizing ? list : nullptr);
		EXPECT_EQ(Order(), c.order);
		EXPECT_EQ(host.sounds, Lines{"play sound/click.wav"});
		Pointer(c.x, 5, 0);
		EXPECT_EQ(list->resizingColumn, 0);
		EXPECT_EQ(uWinMan.getFirstResponder(), nullptr);
	}
	// A row press sounds too.
	delete list;
	SetUp();
	Columns({Column("Name", COL_NAME, 100)});
	Rows({{"b", 2}});
	host.sounds.clear();
	Press(10, 20);
	EXPECT_EQ(host.sounds, Lines{"play sound/click.wav"});
}

// The width follows the pointer live, between 0 and 600.
TEST_F(ListCtrlTest, DraggingAColumnEdge)
{
	Columns({Column("Name", COL_NAME, 100), Column("Size", COL_SIZE, 50, true)});
	Press(149, 5);
	for (auto [x, width] : std::vector<std::pair<int, int>>{{160, 60}, {90, 0}, {-10, 0}, {700, 600}, {130, 30}}) {
		Pointer(x, 5, UI_MOUSE_LEFT);
		EXPECT_EQ(Width(2), width) << x;
	}
	Pointer(130, 5, 0);
	Pointer(200, 5, UI_MOUSE_LEFT);  // not a drag of the edge any more
	EXPECT_EQ(Width(2), 30);
	EXPECT_EQ(Width(1), 100);
}

TEST_F(ListCtrlTest, SortOrders)
{
	Columns({Column("Name", COL_NAME, 60), Column("Size", COL_SIZE, 40, true), Column("Text", COL_SIZETEXT, 40),
	         Column("Down", 9, 40, true, true), Column("Pic", COL_PICTURE, 40)});
	Rows({{"ten", 10}, {"Nine", 9}, {"nine", 9}, {"hundred", 100}});
	struct Case {
		int id;
		const char *order;
	} cases[] = {
	    {COL_SIZE, "Nine nine ten hundred"},
	    {COL_SIZETEXT, "ten hundred Nine nine"},  // "10" < "100" < "9"
	    {COL_NAME, "hundred Nine nine ten"},      // letter case ignored, equal rows keep their order
	    {9, "hundred ten Nine nine"},             // numeric, descending
	    {COL_PICTURE, "hundred ten Nine nine"},   // owner-drawn cells are all equal
	    {42, "hundred ten Nine nine"},            // no such column
	};
	for (const Case &c : cases) {
		list->SortByColumn(c.id);
		EXPECT_EQ(Order(), c.order) << c.id;
	}
	EXPECT_EQ(list->compareFunction, &UIListCtrl::StringCompareFunction);

	// An owner-drawn cell equals every row in a text sort, either way round.
	rows[0].nameOwnerDrawn = true;
	EXPECT_EQ(UIListCtrl::StringCompareFunction(&rows[0], &rows[3], COL_NAME), 0);
	EXPECT_EQ(UIListCtrl::StringCompareFunction(&rows[3], &rows[0], COL_NAME), 0);
	EXPECT_EQ(UIListCtrl::StringCompareFunction(&rows[3], &rows[1], COL_NAME), -1);
	EXPECT_EQ(UIListCtrl::StringNumberCompareFunction(&rows[3], &rows[1], COL_SIZE), 1);
	EXPECT_EQ(UIListCtrl::StringNumberCompareFunction(&rows[1], &rows[2], COL_SIZE), 0);
}

// The selected row stays selected where the sort put it; the view follows
// it only when it was on screen, and only a visible move signals.
TEST_F(ListCtrlTest, TheSelectionFollowsItsRowThroughASort)
{
	Columns({Column("Name", COL_NAME, 100), Column("Size", COL_SIZE, 50, true)});
	Rows({{"r1", 12}, {"r2", 11}, {"r3", 10}, {"r4", 9}, {"r5", 8}, {"r6", 7}, {"r7", 6}, {"r8", 5}, {"r9", 4},
	      {"r10", 3}, {"r11", 2}, {"r12", 1}});
	list->TrySelectItem(2);
	heard.clear();
	list->SortByColumn(COL_SIZE);  // r2 moves to 11, off the page
	EXPECT_EQ(list->getCurrentItem(), 11);
	EXPECT_EQ(list->scrollBar->getTopItem(), 3);
	EXPECT_EQ(heard, (Lines{"probe uitest_ping 11"}));

	list->scrollBar->setTopItem(0);  // r2 is now out of view
	heard.clear();
	list->SortByColumn(COL_NAME);  // r1 r10 r11 r12 r2 ...: r2 at 5
	EXPECT_EQ(list->getCurrentItem(), 5);
	EXPECT_EQ(static_cast<TestRow *>(list->GetItem(5))->name, "r2");
	EXPECT_EQ(list->scrollBar->getTopItem(), 0);
	EXPECT_EQ(heard, Lines{});

	list->scrollBar->setTopItem(4);
	list->SortByColumn(COL_NAME);  // visible, unmoved: no signal
	EXPECT_EQ(list->getCurrentItem(), 5);
	EXPECT_EQ(heard, Lines{});
}

TEST_F(ListCtrlTest, RowsComeAndGo)
{
	Columns({Column("Name", COL_NAME, 100)});
	Rows({{"a", 1}, {"b", 2}, {"c", 3}});
	TestRow first("first", 0), middle("middle", 0), last("last", 0);
	list->InsertItem(&first, 1);
	list->InsertItem(&middle, 3);
	list->InsertItem(&last, 6);
	EXPECT_EQ(Order(), "first a middle b c last");
	EXPECT_EQ(list->FindItem(&middle), 3);
	EXPECT_EQ(list->FindItem(nullptr), 0);
	EXPECT_EQ(list->scrollBar->getNumItems(), 6);
	EXPECT_EQ(vexltest::DropError([&] { list->GetItem(7); }), "Container::ObjectAt : index out of range");

	// Deleting the current last row selects the new last one.
	list->TrySelectItem(6);
	heard.clear();
	list->DeleteItem(6);
	EXPECT_EQ(list->getCurrentItem(), 5);
	EXPECT_EQ(heard, (Lines{"probe uitest_ping 5"}));
	EXPECT_EQ(list->scrollBar->getNumItems(), 5);
	list->DeleteAllItems();
	EXPECT_EQ(list->getNumItems(), 0);
	EXPECT_EQ(list->getCurrentItem(), 0);
	EXPECT_EQ(list->scrollBar->getTopItem(), 0);
}

// Row presses select (a press below the last row picks the last), and a
// second press on one row within 500 ms and 2 pixels is a double click.
TEST_F(ListCtrlTest, RowClicks)
{
	Columns({Column("Name", COL_NAME, 100)});
	Rows({{"a", 1}, {"b", 2}, {"c", 3}});
	Press(10, 16 + 12 + 3);  // row 2
	Pointer(10, 31, 0);
	Press(11, 33);
	Pointer(11, 33, 0);
	Press(11, 33);  // a third press starts anew
	Pointer(11, 33, 0);
	Press(10, 100);
	Pointer(10, 100, 0);
	EXPECT_EQ(heard, (Lines{"probe uitest_ping 2", "probe uitest_other 2", "probe uitest_ping 3"}));
	EXPECT_EQ(list->getCurrentItem(), 3);
}

TEST_F(ListCtrlTest, Draws)
{
	Columns({Column("Name", COL_NAME, 100), Column("Pic", COL_PICTURE, 50)});
	Rows({{"r1", 1}, {"r2", 2}, {"r3", 3}, {"r4", 4}, {"r5", 5}, {"r6", 6}, {"r7", 7}, {"r8", 8}, {"r9", 9},
	      {"r10", 10}});
	list->TrySelectItem(2);
	host.draws.clear();
	host.Frame(now);
	// Header cells share their borders; the rest of the header is one
	// more cell.
	const Lines header{"SetColor 0.3 0.3 0.3 1", "DrawBox 1 1 99 14",  "SetColor 1 1 1 1", "DrawBox 0 0 1 15",
	                   "SetColor 1 1 1 1",       "DrawBox 1 0 100 1",  "SetColor 1 1 1 1", "DrawBox 100 1 1 15",
	                   "SetColor 1 1 1 1",       "DrawBox 0 15 100 1", "SetColor 1 1 1 1",
	                   "DrawString verdana-12 \"Name\" 2 2 -1"};
	EXPECT_NE(std::search(host.draws.begin(), host.draws.end(), header.begin(), header.end()), host.draws.end());
	EXPECT_NE(std::find(host.draws.begin(), host.draws.end(), "DrawBox 151 1 149 14"), host.draws.end());
	// Rows from y 16; the ninth starts on the bottom edge and is drawn.
	Lines names;
	for (const std::string &line : host.Draws("DrawString")) {
		if (line.find("\"r") != std::string::npos) {
			names.push_back(line);
		}
	}
	ASSERT_EQ(names.size(), 9u);
	EXPECT_EQ(names.front(), "DrawString verdana-12 \"r1\" 0 16 -1");
	EXPECT_EQ(names.back(), "DrawString verdana-12 \"r9\" 0 112 -1");
	// The current row: black text on white, and the owner's cell.
	const Lines current{"SetColor 1 1 1 1", "DrawBox 0 28 100 12", "SetColor 0 0 0 1",
	                    "DrawString verdana-12 \"r2\" 0 28 -1"};
	EXPECT_NE(std::search(host.draws.begin(), host.draws.end(), current.begin(), current.end()), host.draws.end());
	ASSERT_EQ(ownerDraws.size(), 9u);
	EXPECT_EQ(ownerDraws[0], "r1 4 100 16 50 12");
	EXPECT_EQ(ownerDraws[1], "r2 4 100 28 50 12 selected");
	// The rest of each line is filled.
	EXPECT_NE(std::find(host.draws.begin(), host.draws.end(), "DrawBox 150 16 150 12"), host.draws.end());
}

// The bar runs along the whole right edge, header included, and its page
// counts the rows below the header.
TEST_F(ListCtrlTest, TheScrollBarFollowsTheSize)
{
	EXPECT_EQ(Rect(list->scrollBar->getFrame()), "284 0 16 112");
	EXPECT_EQ(list->scrollBar->getPageHeight(), 8);
	list->setSize(UISize2D(200, 64));
	EXPECT_EQ(Rect(list->scrollBar->getFrame()), "184 0 16 64");
	EXPECT_EQ(list->scrollBar->getPageHeight(), 4);
	list->FrameInitialized();
	EXPECT_EQ(list->children.NumObjects(), 1);
	EXPECT_EQ(list->getHeaderHeight(), 16);
}

// A list that never held rows, columns of no width, presses everywhere.
TEST_F(ListCtrlTest, Hostile)
{
	Columns({Column("Zero", COL_NAME, 0), Column("Zero", COL_SIZE, 0, true), Column("Name", COL_SIZETEXT, 40)});
	list->SortByColumn(COL_NAME);
	list->SortByColumn(COL_SIZETEXT);
	EXPECT_EQ(list->getNumItems(), 0);
	Press(0, 5);  // both zero-width edges are in reach: the last wins
	EXPECT_EQ(list->resizingColumn, 2);
	Pointer(-30, 5, UI_MOUSE_LEFT);
	Pointer(-30, 5, 0);
	EXPECT_EQ(Width(2), 0);
	for (int y : {20, 500, -5}) {
		Press(20, y);
		Pointer(20, y, 0);
	}
	EXPECT_EQ(list->getCurrentItem(), 0);
	host.Frame(now);

	// Columns removed while an edge is dragged.
	Press(40, 5);
	EXPECT_EQ(list->resizingColumn, 3);
	list->RemoveAllColumns();
	Pointer(80, 5, UI_MOUSE_LEFT);
	Pointer(80, 5, 0);
	Rows({{"a", 1}});
	host.Frame(now);
}
