/*
 * Keeps a selectable, scrollable list: the base class handles the selection, the keys and the
 * scroll bar, and the list box adds text rows, mouse input and drawing. Items are numbered from 1
 * and a current item of 0 means none, while the bar's top item counts the rows above the view, so
 * the first visible item is top + 1. Keys and clicks both end in TrySelectItem, which clamps the
 * index, signals a change and scrolls the item into view. The bar exists only after
 * FrameInitialized, so most code here checks for it.
 */
#include "ui/ulistbox.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "client/keycodes.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

mEvent EV_UIListBase_ItemSelected("listbase_item_selected", EVFLAG_DEFAULT, "i", "index",
                                  "Signaled when an item is selected");
mEvent EV_UIListBase_ItemDoubleClicked("listbase_item_doubleclicked", EVFLAG_DEFAULT, "i", "index",
                                       "Signaled when an item is double clicked");
mEvent EV_Layout_AddListItem("additem", EVFLAG_DEFAULT, "s", "itemname", "Add an item to the list");

ResponseDef<mClass> UIListBase::Responses[] = {
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIListBase, "UIListBase", "UIWidget", nullptr)

ResponseDef<mClass> UIListBox::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UIListBox::MousePressed)},
	{&W_LeftMouseUp, MResponse(&UIListBox::MouseReleased)},
	{&EV_Layout_AddListItem, MResponse(&UIListBox::LayoutAddListItem)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIListBox, "UIListBox", "UIListBase", nullptr)

bool uiListClick_t::Completes(int current, float px, float py)
{
	// An item of -1 means no click is pending. The sum is formed in long long because time plus
	// the interval could overflow an int.
	const bool completes = item != -1 && (long long)uid.time < (long long)time + UI_DOUBLECLICK_MSEC &&
	                       item == current && std::fabs(x - px) <= UI_DOUBLECLICK_PIXELS &&
	                       std::fabs(y - py) <= UI_DOUBLECLICK_PIXELS;
	if (completes) {
		// Forgets the pair, so a third quick click starts a new one instead of completing a second
		// double click.
		time = 0;
		item = -1;
		return true;
	}
	time = uid.time;
	item = current;
	x = px;
	y = py;
	return false;
}

UIListBase::UIListBase()
{
	AllowActivate(true);
}

// The bar is made once; later runs (after a slide, a reset motion) only
// place it again, so one bar follows the list.
void UIListBase::FrameInitialized()
{
	if (scrollBar) {
		scrollBar->InitFrameAlignRight(this);
		return;
	}
	scrollBar = new UIVertScroll;
	scrollBar->InitFrameAlignRight(this);
	scrollBar->setTopItem(0);
}

int UIListBase::LineHeight() const
{
	// At least 1, because callers divide by it.
	return std::max(font ? font->getHeight() : 16, 1);
}

int UIListBase::TopItem() const
{
	return scrollBar ? scrollBar->getTopItem() : 0;
}

int UIListBase::PageHeight() const
{
	return scrollBar ? scrollBar->getPageHeight() : 0;
}

void UIListBase::SetScrollItems(int count)
{
	if (scrollBar) {
		scrollBar->setNumItems(count);
	}
}

void UIListBase::SendIndexSignal(mEvent &signal, int index)
{
	// The signal is a shared global event: adding the index to it directly would leave one more
	// argument behind at each send.
	mEvent sent(signal);
	sent.AddInteger(index);
	SendSignal(sent);
}

void UIListBase::TrySelectItem(int index)
{
	const int n = getNumItems();
	if (n == 0) {
		currentItem = 0;
		return;
	}
	if (index != currentItem) {
		const int old = currentItem;
		// Clamped before the change is judged: with item 5 of 5 current, a request for 6 gives 5
		// again and sends no signal.
		currentItem = std::max(std::min(index, n), 1);
		if (currentItem != old) {
			SendIndexSignal(EV_UIListBase_ItemSelected, currentItem);
		}
	}
	// Set directly, without the bar's clamping or signal.
	if (scrollBar) {
		long long top = scrollBar->getTopItem();
		const long long page = scrollBar->getPageHeight();
		// Scrolls just far enough, even when the selection did not change. With a page of 10 and
		// top 0, items 1 to 10 show; selecting 11 makes top 1, and selecting 1 from top 5 makes it
		// 0.
		if (currentItem < top + 1) {
			top = currentItem - 1;
		}
		if (currentItem >= top + page + 1) {
			top = currentItem - page;
		}
		scrollBar->setTopItem((int)std::clamp(top, (long long)INT_MIN, (long long)INT_MAX));
	}
}

void UIListBase::ItemRemoved(int count)
{
	SetScrollItems(count);
	// Only a current item past the new end needs moving: with 5 of 5 current, a removal leaves 4
	// and selects item 4.
	if (count < currentItem) {
		TrySelectItem(count);
	}
}

void UIListBase::ItemsCleared()
{
	currentItem = 0;
	if (scrollBar) {
		scrollBar->setNumItems(0);
		scrollBar->setTopItem(0);
	}
}

int UIListBase::getNumItems()
{
	return -1;
}

void UIListBase::DeleteAllItems()
{
}

void UIListBase::DeleteItem(int)
{
}

// Indexes are formed wide: a page can be as large as the owner says.
static int Index(long long value)
{
	return (int)std::clamp(value, (long long)INT_MIN, (long long)INT_MAX);
}

bool UIListBase::KeyEvent(int key, unsigned)
{
	const long long current = currentItem;
	const long long top = TopItem();
	const long long page = PageHeight();
	switch (key) {
	case K_UPARROW:
	case K_LEFTARROW:
		TrySelectItem(Index(current - 1));
		break;
	case K_DOWNARROW:
	case K_RIGHTARROW:
		TrySelectItem(Index(current + 1));
		break;
	case K_PGUP:
		// The first press goes to the top visible item, the next a page further. With page 10, top
		// 20 and item 25 current, that is 21, then 11.
		TrySelectItem(Index(current - 1 == top ? current - page : top + 1));
		break;
	case K_PGDN:
		// The mirror of page up: from item 25 with top 20 and page 10 it goes to 30, then 40,
		// which moves top to 30.
		TrySelectItem(Index(current == top + page ? current + page : top + page));
		break;
	case K_HOME:
		TrySelectItem(1);
		break;
	case K_END:
		TrySelectItem(getNumItems());
		break;
	case K_MWHEELDOWN:
		if (scrollBar) {
			// The wheel moves the view by two rows and leaves the selection alone.
			scrollBar->AttemptScrollTo(Index(top + 2));
		}
		break;
	case K_MWHEELUP:
		if (scrollBar) {
			scrollBar->AttemptScrollTo(Index(top - 2));
		}
		break;
	default:
		return false;
	}
	return true;
}

/*
==============================================================================
UIListBox
==============================================================================
*/

void UIListBox::AddItem(const char *text)
{
	items.AddObject(str(text ? text : ""));
	// The first item becomes current directly, so neither the selection signal nor the linked cvar
	// is touched.
	if (currentItem == 0) {
		currentItem = 1;
	}
	SetScrollItems(items.NumObjects());
}

str UIListBox::getItemText(int index) const
{
	// Any index outside the list, 0 included, gives an empty text and never reaches the container.
	return index >= 1 && index <= items.NumObjects() ? items.ObjectAt(index) : str();
}

void UIListBox::FrameInitialized()
{
	// Must run first: it makes the bar that the next lines use unchecked.
	UIListBase::FrameInitialized();
	// Whole rows only: a height of 100 with 16-pixel lines gives a page of 6. The count is set
	// again below because items added before the bar existed could not reach it.
	scrollBar->setPageHeight(UI_Truncate((double)frame.height / LineHeight()));
	scrollBar->setNumItems(items.NumObjects());
}

void UIListBox::TrySelectItem(int index)
{
	UIListBase::TrySelectItem(index);
	// Runs after the base has clamped the index, and writes the cvar even if the selection stayed
	// the same. An empty list leaves it untouched.
	if (items.NumObjects() && linkCvarName.length()) {
		uii.UI_Cvar_Set(linkCvarName.c_str(), getItemText(currentItem).c_str());
	}
}

// A bad index is the container's drop error.
void UIListBox::DeleteItem(int index)
{
	items.RemoveObjectAt(index);
	ItemRemoved(items.NumObjects());
}

void UIListBox::DeleteAllItems()
{
	items.ClearObjectList();
	ItemsCleared();
}

void UIListBox::MousePressed(mEvent *ev)
{
	const float x = ev->GetFloat(1) - screenFrame.x;
	const float y = ev->GetFloat(2) - screenFrame.y;
	// With top 20 and 16-pixel lines, a press at y 40 is row 2 and selects 20 + 1 + 2 = 23. A
	// press below the last row selects the last item.
	TrySelectItem(UI_Truncate((double)TopItem() + 1 + UI_Truncate((double)y / LineHeight())));
	if (!lastClick.Completes(currentItem, x, y)) {
		return;
	}
	SendIndexSignal(EV_UIListBase_ItemDoubleClicked, currentItem);
	if (commandHandler) {
		commandHandler(getItemText(currentItem).c_str(), nullptr);
	}
}

void UIListBox::MouseReleased(mEvent *)
{
}

void UIListBox::LayoutAddListItem(mEvent *ev)
{
	AddItem(ev->GetString(1));
}

void UIListBox::Draw()
{
	if (!font) {
		return;
	}
	const float line = (float)LineHeight();
	const float width = frame.width - 16;
	float y = 0;
	// The row that crosses the bottom edge is drawn too: a height of 100 with 16-pixel lines takes
	// 7 rows, the last at y 96.
	for (int i = std::max(TopItem(), 0) + 1; y < frame.height && i <= items.NumObjects(); i++) {
		const bool current = i == currentItem;
		if (current) {
			// The fill goes under the text and the border over it, hence the two separate checks
			// for the current row.
			DrawBox(0, y, width, line, UColor(0, 1, 1, 1), 1);
		}
		font->setColor(current ? UBlack : foregroundColor);
		font->Print(indent, y, items.ObjectAt(i).c_str(), -1);
		if (current) {
			DrawBoxWithSolidBorder(UIRect2D(0, y, width, line), UWhite, UWhite, 1, 2, 0.5f);
		}
		y += line;
	}
}
