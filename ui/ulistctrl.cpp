/*
 * Shows a table of rows it does not own under a header of columns, and turns mouse presses into
 * selection, double-click signals, sorting or column resizing. Rows and columns count from 1 while
 * the scroll bar's top counts the rows above the view, so the first row drawn is TopItem() + 1.
 * Adding, inserting and deleting rows pass the new count to the base, which keeps the bar in step.
 * A header press near an edge records the column and its left side for the drags that follow,
 * until the release clears them. A sort hands its column, direction and list to the callback
 * through statics, so only one can run at a time.
 */
#include "ui/ulistctrl.h"

#include <algorithm>

#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

ResponseDef<mClass> UIListCtrl::Responses[] = {
	{&W_SizeChanged, MResponse(&UIListCtrl::OnSizeChanged)},
	{&W_LeftMouseDown, MResponse(&UIListCtrl::MousePressed)},
	{&W_LeftMouseUp, MResponse(&UIListCtrl::MouseReleased)},
	{&W_LeftMouseDragged, MResponse(&UIListCtrl::MouseDragged)},
	{&W_MouseEntered, MResponse(&UIListCtrl::MouseEntered)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIListCtrl, "UIListCtrl", "UIListBase", nullptr)

int UIListCtrl::s_qsortcolumn;
UIListCtrl *UIListCtrl::s_qsortobject;
bool UIListCtrl::s_qsortreverse;

static constexpr int HEADER_INSET = 2;
static constexpr int MAX_COLUMN_WIDTH = 600;
// A header press this close to a column's right edge grabs the edge.
static constexpr int EDGE_REACH = 2;

// Every size change lays the scroll bar out again.
UIListCtrl::UIListCtrl()
{
	Connect(this, W_SizeChanged, W_SizeChanged);
}

void UIListCtrl::AddColumn(str title, int id, int width, bool numeric, bool reverse)
{
	columndef_t c;
	c.title = title;
	c.id = id;
	c.width = width;
	c.numeric = numeric;
	c.reverse = reverse;
	columns.AddObject(c);
}

void UIListCtrl::AddItem(UIListCtrlItem *row)
{
	rows.AddObject(row);
	SetScrollItems(rows.NumObjects());
}

// An index outside 1 to n, and so any index on an empty list, appends. Otherwise the last row is
// doubled to grow the list and the rows from the index on move up from the back: inserting X at 2
// in A B C goes A B C C, A B B C, A X B C.
void UIListCtrl::InsertItem(UIListCtrlItem *row, int index)
{
	const int n = rows.NumObjects();
	if (index < 1 || index > n) {
		AddItem(row);
		return;
	}
	rows.AddObject(rows.ObjectAt(n));
	for (int i = n; i > index; i--) {
		rows.SetObjectAt(i, rows.ObjectAt(i - 1));
	}
	rows.SetObjectAt(index, row);
	SetScrollItems(rows.NumObjects());
}

// A bad index is the container's drop error; the row object is not ours.
void UIListCtrl::DeleteItem(int index)
{
	rows.RemoveObjectAt(index);
	ItemRemoved(rows.NumObjects());
}

void UIListCtrl::DeleteAllItems()
{
	rows.ClearObjectList();
	ItemsCleared();
}

// The page height, the hit test and the drawing all take the header from here, so they agree on
// where the rows begin. A font 16 high gives 20.
int UIListCtrl::getHeaderHeight() const
{
	return font ? font->getHeight() + 2 * HEADER_INSET : 12;
}

void UIListCtrl::FrameInitialized()
{
	UIListBase::FrameInitialized();
	// The handler ignores its event, so null will do.
	OnSizeChanged(nullptr);
}

// The bar runs over the header too; the page counts the rows below it.
void UIListCtrl::OnSizeChanged(mEvent *)
{
	if (!scrollBar) {
		return;
	}
	scrollBar->InitFrameAlignRight(this);
	// Only whole rows count: a frame 200 high with a header of 20 and lines of 16 gives 180 / 16 =
	// 11.25, a page of 11.
	scrollBar->setPageHeight(UI_Truncate(((double)frame.height - getHeaderHeight()) / LineHeight()));
	scrollBar->setNumItems(rows.NumObjects());
}

/*
==============================================================================
Sorting
==============================================================================
*/

int UIListCtrl::StringCompareFunction(const UIListCtrlItem *a, const UIListCtrlItem *b, int column)
{
	// Only text cells can be compared by text; a pair with any other kind counts as equal.
	if (a->getListItemType(column) != LISTITEM_TEXT || b->getListItemType(column) != LISTITEM_TEXT) {
		return 0;
	}
	return a->getListItemString(column).icmp(b->getListItemString(column).c_str());
}

int UIListCtrl::StringNumberCompareFunction(const UIListCtrlItem *a, const UIListCtrlItem *b, int column)
{
	// Compared rather than subtracted, since the difference of two distant values could overflow
	// an int.
	const int va = a->getListItemValue(column);
	const int vb = b->getListItemValue(column);
	return va < vb ? -1 : va > vb ? 1 : 0;
}

// The array elements are row pointers, so the callback receives pointers to pointers. A reversed
// column only flips the sign of the result.
static int CompareRows(const void *a, const void *b)
{
	const UIListCtrl *list = UIListCtrl::s_qsortobject;
	const int order = list->compareFunction(*static_cast<UIListCtrlItem *const *>(a),
	                                        *static_cast<UIListCtrlItem *const *>(b), UIListCtrl::s_qsortcolumn);
	return UIListCtrl::s_qsortreverse ? -order : order;
}

// The selection follows its row; the view follows only a row that was on
// screen.
void UIListCtrl::SortByColumn(int id)
{
	// The id is what rows are asked with, not the column's position, so the position is searched
	// for. An unknown id changes nothing.
	int at = 0;
	for (int i = 1; i <= columns.NumObjects() && !at; i++) {
		if (columns.ObjectAt(i).id == id) {
			at = i;
		}
	}
	if (!at) {
		return;
	}
	const columndef_t &column = columns.ObjectAt(at);
	s_qsortcolumn = id;
	s_qsortobject = this;
	s_qsortreverse = column.reverse;

	UIListCtrlItem *selected = nullptr;
	bool visible = false;
	if (currentItem >= 1 && currentItem <= rows.NumObjects()) {
		// The row itself is remembered, because its index means nothing once the rows have moved.
		selected = rows.ObjectAt(currentItem);
		const long long top = TopItem();
		// With a top of 3 and a page of 10, rows 4 to 13 are on screen. The sum is taken in long
		// long so that it cannot overflow.
		visible = top + 1 <= currentItem && currentItem <= top + PageHeight();
	}
	compareFunction = column.numeric ? StringNumberCompareFunction : StringCompareFunction;
	rows.Sort(CompareRows);
	if (!selected) {
		return;
	}
	const int moved = rows.IndexOfObject(selected);
	if (visible) {
		TrySelectItem(moved);
	} else {
		// Setting the field alone leaves the scroll position untouched.
		currentItem = moved;
	}
}

/*
==============================================================================
Mouse
==============================================================================
*/

// The last column whose right edge is within reach is resized; otherwise
// the last one strictly around the pointer is sorted by.
void UIListCtrl::HeaderPress(float x)
{
	int resize = 0;
	long long resizeLeft = 0;
	int sort = 0;
	long long right = 0;
	for (int i = 1; i <= columns.NumObjects(); i++) {
		const long long left = right;
		right += columns.ObjectAt(i).width;
		// Truncation widens the reach to just under 3 pixels on either side: 2.9 becomes 2 and
		// still grabs the edge, 3 does not.
		const int distance = UI_Truncate((double)right - x);
		if (distance >= -EDGE_REACH && distance <= EDGE_REACH) {
			// The search goes on, so of columns sharing an edge the last wins. A column dragged
			// down to zero width can thus be pulled open again, instead of its left neighbour
			// being resized.
			resize = i;
			resizeLeft = left;
		} else if ((double)left < x && x < (double)right) {
			sort = i;
		}
	}
	if (resize) {
		resizingColumn = resize;
		resizeColumnLeft = UI_Truncate((double)resizeLeft);
		uWinMan.setFirstResponder(this);
	} else if (sort) {
		SortByColumn(columns.ObjectAt(sort).id);
	}
}

void UIListCtrl::MousePressed(mEvent *ev)
{
	const UIPoint2D p = MouseEventToClientPoint(ev);
	if (clickSound.length()) {
		uii.S_StartLocalSound(clickSound.c_str());
	}
	const int header = getHeaderHeight();
	if (p.y < header) {
		HeaderPress(p.x);
		return;
	}
	// With a header of 20, lines of 16 and a top of 3, a press at y 55 lies 2 whole lines into the
	// rows and picks 3 + 1 + 2 = row 6.
	TrySelectItem(UI_Truncate((double)TopItem() + 1 + UI_Truncate(((double)p.y - header) / LineHeight())));
	if (lastClick.Completes(currentItem, p.x, p.y)) {
		SendIndexSignal(EV_UIListBase_ItemDoubleClicked, currentItem);
	}
}

void UIListCtrl::MouseDragged(mEvent *ev)
{
	// The columns can be removed in the middle of a drag, leaving a position past the end.
	if (!resizingColumn || resizingColumn > columns.NumObjects()) {
		return;
	}
	const UIPoint2D p = MouseEventToClientPoint(ev);
	const int width = UI_Truncate((double)p.x - resizeColumnLeft);
	// With the left side at 100, a pointer at 260 makes the column 160 wide, and one left of 100
	// makes it 0.
	columns.ObjectAt(resizingColumn).width = std::clamp(width, 0, MAX_COLUMN_WIDTH);
}

void UIListCtrl::MouseReleased(mEvent *)
{
	resizingColumn = 0;
	// Row presses end here too without having taken the responder, so it is given up only if this
	// list holds it.
	if (uWinMan.getFirstResponder() == this) {
		uWinMan.setFirstResponder(nullptr);
	}
}

void UIListCtrl::MouseEntered(mEvent *)
{
	uWinMan.ActivateControl(this);
}

/*
==============================================================================
Drawing
==============================================================================
*/

static UColor Opaque(UColor c)
{
	// The background colour's own alpha is dropped, so rows fade by localAlpha alone.
	c.a = 1;
	return c;
}

void UIListCtrl::Draw()
{
	if (!font) {
		return;
	}
	DrawColumns();
	DrawContent();
}

// Neighbouring cells share their border pixel.
void UIListCtrl::DrawColumns()
{
	const float height = (float)getHeaderHeight();
	const UColor fill(0.3f, 0.3f, 0.3f, 1);
	font->setColor(UColor(1, 1, 1, localAlpha));
	float x = 0;
	for (int i = 1; i <= columns.NumObjects(); i++) {
		const columndef_t &c = columns.ObjectAt(i);
		DrawBoxWithSolidBorder(UIRect2D(x, 0, (float)c.width + 1, height), fill, UWhite, 1, 3, localAlpha);
		font->Print(x + HEADER_INSET, HEADER_INSET, c.title.c_str(), -1);
		x += (float)c.width;
	}
	if (frame.width > x) {
		DrawBoxWithSolidBorder(UIRect2D(x, 0, frame.width - x + 1, height), fill, UWhite, 1, 3, localAlpha);
	}
}

// A row starting exactly at the bottom edge is still drawn.
void UIListCtrl::DrawContent()
{
	const float line = (float)LineHeight();
	float y = (float)getHeaderHeight();
	for (int i = std::max(TopItem(), 0) + 1; i <= rows.NumObjects(); i++) {
		UIListCtrlItem *row = rows.ObjectAt(i);
		const bool current = i == currentItem;
		const UColor fill = current ? UWhite : Opaque(backgroundColor);
		UColor text = current ? UBlack : foregroundColor;
		text.a = localAlpha;
		font->setColor(text);
		if (y > frame.height) {
			break;
		}
		float x = 0;
		for (int c = 1; c <= columns.NumObjects(); c++) {
			const columndef_t &column = columns.ObjectAt(c);
			const UIRect2D cell(x, y, (float)column.width, line);
			switch (row->getListItemType(column.id)) {
			case LISTITEM_TEXT:
				DrawBox(cell, fill, localAlpha);
				font->Print(x, y, row->getListItemString(column.id).c_str(), -1);
				break;
			case LISTITEM_OWNERDRAW:
				// The row paints the whole cell, background included; no fill is drawn for it.
				row->DrawListItem(column.id, cell, current);
				break;
			default:
				break;
			}
			x += (float)column.width;
		}
		// The fill continues to the right edge, so the highlight spans the full width.
		if (frame.width > x) {
			DrawBox(x, y, frame.width - x, line, fill, localAlpha);
		}
		y += line;
	}
}
