// The bind list: a controls table built from a bind-menu definition, its
// keyboard navigation and the colours of the current row and cell.
#include <memory>

#include "client/cl_bind.h"
#include "client/keycodes.h"
#include "common/common.h"
#include "ui/ubind.h"
#include "ui/ui_main.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

// Builds a table of key bindings from a definition named by an event, then runs it as a grid with
// one current cell. Filename loads the definition and fills a flat widget list, three entries per
// row, which the navigation, colouring and placement code all index by the same arithmetic. Keys
// and clicks change only the current row, column or scroll position; Draw then derives colours,
// positions and visibility from that state each time it runs. While one of its buttons captures a
// key, Draw makes that button the current cell and shows the press-key picture.
mEvent EV_UIVexlBindList_Filename("filename", EVFLAG_DEFAULT, "s", "filename",
                                  "Filename that holds bind definitions");

ResponseDef<mClass> UIVexlBindList::Responses[] = {
	{&EV_UIVexlBindList_Filename, MResponse(&UIVexlBindList::Filename)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIVexlBindList, "UIVexlBindList", "UIWidget", nullptr)

ResponseDef<mClass> UIVexlBindListLabel::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UIVexlBindListLabel::Pressed)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIVexlBindListLabel, "UIVexlBindListLabel", "UILabel", nullptr)

static const char *const BIND_FONT = "verdana-12";

void UIVexlBindListLabel::Pressed(mEvent *)
{
	// A label built by the default constructor has no owner, so its clicks do nothing.
	if (owner) {
		owner->Highlight(this);
	}
}

UIVexlBindList::UIVexlBindList()
{
	// Created without a parent; Filename places it in the list once a definition has loaded, and
	// until then the destructor has to free it.
	scrollBar = new UIVertScroll;
	pressKeyMaterial = uWinMan.RegisterShader("textures/menu/presskey");
	AllowActivate(true);
}

// The rows go with the widget tree; the scroll bar only once it is placed
// in it, and the press-key picture lives under the root.
UIVexlBindList::~UIVexlBindList()
{
	if (scrollBar && !scrollBar->getParent()) {
		delete scrollBar.Pointer();
	}
	// The picture's label is not a child of the list, so it needs its own delete, which is skipped
	// once the window manager is gone.
	if (!UI_WindowManagerDead() && pressKeyLabel) {
		delete pressKeyLabel.Pointer();
	}
	delete bind;
}

void UIVexlBindList::FrameInitialized()
{
}

// The list takes ownership: b is later freed with delete by the destructor or DeleteBindWidgets,
// so the caller must not free it. No cells are built here.
void UIVexlBindList::setBind(bind_t *b)
{
	bind = b;
}

// A file that cannot be read, or a token too long, is the tokenizer's drop
// error: caught here, it leaves an empty list with the printed message
// instead of failing the whole UI start-up at every frame.
void UIVexlBindList::Filename(mEvent *ev)
{
	const str name = ev->GetString(1);
	DeleteBindWidgets();
	if (!scrollBar) {
		return;
	}
	// Holds the definition until loading succeeds, so the early return after an error frees it and
	// bind stays null, which Draw and KeyEvent check for.
	std::unique_ptr<bind_t> loaded(new bind_t);
	try {
		CL_LoadBind(name.c_str(), loaded.get());
	} catch (const comError_t &) {
		return;
	}
	bind = loaded.release();
	const int h = bind->commandHeight;
	// Counts the whole rows that fit under the header. With a height of 240 and rows of 20 this is
	// (240 - 20) / 20 = 11. A row height of zero or less gives 0 and avoids the division.
	scrollBar->setPageHeight(h > 0 ? UI_Truncate(((double)frame.height - h) / h) : 0);
	scrollBar->setNumItems(bind->items.NumObjects());
	scrollBar->setTopItem(0);
	scrollBar->InitFrameAlignRight(this);
	CreateBindWidgets();
}

// A second definition replaces the first: its widgets, and the definition
// itself, would otherwise stay stacked under the new ones.
void UIVexlBindList::DeleteBindWidgets()
{
	for (Container<UIWidget *> *list : {&widgets, &decorations}) {
		// Containers count from 1, so the walk runs from NumObjects down to 1. Deleting a button
		// that is capturing also clears it as the bind-active widget, through its destructor.
		for (int i = list->NumObjects(); i > 0; i--) {
			delete list->ObjectAt(i);
		}
		list->FreeObjectList();
	}
	if (pressKeyLabel) {
		delete pressKeyLabel.Pointer();
	}
	delete bind;
	bind = nullptr;
	currentRow = 0;
	currentColumn = 2;
}

// Lays out header, fillers and rows from the definition's sizes, so bind must be set. With F 10, W
// 200, P 100 and A 100, the columns start at 0, 210 and 320, and the fillers at 200, 310 and 420.
void UIVexlBindList::CreateBindWidgets()
{
	const float F = (float)bind->fillWidth;
	const float W = (float)bind->commandWidth;
	const float H = (float)bind->commandHeight;
	const float P = (float)bind->primaryKeyWidth;
	const float A = (float)bind->alternateKeyWidth;

	const UIRect2D headerRects[3] = {
	    UIRect2D(0, 0, W, H),
	    UIRect2D(F + W, 0, P, H),
	    UIRect2D(W + P + 2 * F, 0, A, H),
	};
	for (int c = 0; c < 3; c++) {
		UILabel *header = new UILabel;
		header->InitFrame(this, headerRects[c], BORDERSTYLE_3D, BIND_FONT);
		header->setName(bind->headers[c]);
		if (bind->headerMaterials[c]) {
			header->setMaterial(bind->headerMaterials[c]);
		} else {
			header->setTitle(bind->headers[c]);
		}
		header->setForegroundColor(bind->titleForegroundColor);
		header->setBackgroundColor(bind->titleBackgroundColor, true);
		decorations.AddObject(header);
	}

	if (bind->fillWidth != 0) {
		for (const float x : {W, W + P + F, W + P + A + 2 * F}) {
			UILabel *filler = new UILabel;
			filler->InitFrame(this, x, 0, F, frame.height, BORDERSTYLE_NONE, BIND_FONT);
			filler->setMaterial(bind->fillMaterial);
			filler->AddFlag(UIFLAG_TILESHADER);
			filler->setShow(true);
			decorations.AddObject(filler);
		}
	}

	for (int i = 1; i <= bind->items.NumObjects(); i++) {
		const bind_item_t *item = bind->items.ObjectAt(i);
		// Items count from 1, so the first row lands one row height down, just below the header.
		// PlaceRows gives the same position when the top item is 0.
		const float y = (float)i * H;

		UIVexlBindListLabel *label = new UIVexlBindListLabel(this);
		label->InitFrame(this, 0, y, W, H, BORDERSTYLE_NONE, BIND_FONT);
		label->setName(item->name);
		label->setForegroundColor(bind->inactiveForegroundColor);
		label->setBackgroundColor(bind->inactiveBackgroundColor, true);
		if (item->material) {
			label->setMaterial(item->material);
		} else {
			label->setTitle(item->name);
		}
		widgets.AddObject(label);

		// Label, primary, alternate is the order in which each row must be added: the cell index 3
		// * row + column relies on it.
		for (int alt = 0; alt < 2; alt++) {
			// The first sound is played when a capture ends, the second when a mouse click starts
			// one.
			UIBindButton *button = new UIBindButton(bind->enterSound, bind->activeSound);
			button->SetCommand(item->command);
			button->SetAlternate(alt);
			if (alt) {
				button->InitFrame(this, W + P + 2 * F, y, A, (float)bind->alternateKeyHeight, BORDERSTYLE_NONE,
				                  BIND_FONT);
			} else {
				button->InitFrame(this, F + W, y, P, (float)bind->primaryKeyHeight, BORDERSTYLE_NONE, BIND_FONT);
			}
			button->setForegroundColor(bind->inactiveForegroundColor);
			button->setBackgroundColor(bind->inactiveBackgroundColor, true);
			widgets.AddObject(button);
		}
	}

	UILabel *pressKey = new UILabel;
	// The size is provisional: DrawPressKey sets the real frame from the picture before showing
	// the label.
	pressKey->InitFrame(nullptr, 0, 0, 100, 100, BORDERSTYLE_NONE, BIND_FONT);
	pressKey->setMaterial(pressKeyMaterial);
	pressKey->setShow(false);
	pressKeyLabel = pressKey;
}

/*
==============================================================================
Cells and keys
==============================================================================
*/

UIWidget *UIVexlBindList::CurrentCell() const
{
	// Rows count from 0 but columns and the container from 1, so row 1, column 2 is entry 5. The
	// range check yields null for an empty list.
	const int at = 3 * currentRow + currentColumn;
	return at >= 1 && at <= widgets.NumObjects() ? widgets.ObjectAt(at) : nullptr;
}

void UIVexlBindList::PlaySound(const str &name) const
{
	if (name.length()) {
		uii.S_StartLocalSound(name.c_str());
	}
}

void UIVexlBindList::Highlight(UIWidget *w)
{
	// IndexOfObject gives 0 for a widget that is not a cell, and the current cell then stays as it
	// was.
	const int at = widgets.IndexOfObject(w);
	if (!at) {
		return;
	}
	currentRow = (at - 1) / 3;
	currentColumn = (at - 1) % 3 + 1;
	if (bind) {
		PlaySound(bind->changeSound);
	}
}

// Makes w the current cell and returns true only if it already was. UIBindButton::Pressed starts a
// capture only on true, so a click on another cell just selects it. Entry 6 gives row (6 - 1) / 3
// = 1 and column 5 % 3 + 1 = 3.
bool UIVexlBindList::SetActiveRow(UIWidget *w)
{
	const int at = widgets.IndexOfObject(w);
	if (!at) {
		return false;
	}
	const int row = (at - 1) / 3;
	const int column = (at - 1) % 3 + 1;
	const bool already = row == currentRow && column == currentColumn;
	currentRow = row;
	currentColumn = column;
	return already;
}

bool UIVexlBindList::KeyEvent(int key, unsigned)
{
	if (!bind || !scrollBar) {
		return false;
	}
	UIWidget *cell = CurrentCell();
	// Column 1 holds a label, so after a click on a label there is no button, and Enter and Delete
	// are consumed without effect.
	UIBindButton *button =
	    cell && cell->inheritsFrom(&UIBindButton::ClassInfo) ? static_cast<UIBindButton *>(cell) : nullptr;
	const int top = scrollBar->getTopItem();
	switch (key) {
	case K_ENTER:
	case K_KP_ENTER:
		if (button) {
			// This overload starts the capture silently, so the list plays the sound itself.
			button->Pressed();
			PlaySound(bind->activeSound);
		}
		return true;
	case K_BACKSPACE:
	case K_DEL:
		if (button) {
			button->Clear();
			PlaySound(bind->activeSound);
		}
		return true;
	case K_UPARROW:
		if (currentRow == 0) {
			return true;
		}
		// On the top visible row the view has to move first; the row is then read back from the
		// scroll bar, so it matches wherever the bar ended up.
		if (currentRow == top) {
			scrollBar->AttemptScrollTo(top - 1);
			currentRow = scrollBar->getTopItem();
		} else {
			currentRow--;
		}
		PlaySound(bind->changeSound);
		return true;
	case K_DOWNARROW:
		if (currentRow >= NumRows() - 1) {
			return true;
		}
		// True on the last visible row: with top 0 and a page of 11, row 10 gives 10 - 0 + 1 = 11.
		// The next row is then requested as the new top, which turns a whole page instead of one
		// line.
		if (currentRow - top + 1 >= scrollBar->getPageHeight()) {
			if (scrollBar->AttemptScrollTo(currentRow + 1)) {
				currentRow++;
			}
			return true;
		}
		currentRow++;
		PlaySound(bind->changeSound);
		return true;
	case K_LEFTARROW:
		// Arrow keys stay within the two button columns, 2 and 3. From a label in column 1, both
		// left and right lead to column 2.
		currentColumn = currentColumn - 1 < 2 ? 2 : currentColumn - 1;
		PlaySound(bind->changeSound);
		return true;
	case K_RIGHTARROW:
		currentColumn = currentColumn + 1 > 3 ? 3 : currentColumn + 1;
		PlaySound(bind->changeSound);
		return true;
	case K_MWHEELUP:
		// The wheel moves the view only; the current cell stays where it is.
		scrollBar->AttemptScrollTo(top - 1);
		PlaySound(bind->changeSound);
		return true;
	case K_MWHEELDOWN:
		scrollBar->AttemptScrollTo(top + 1);
		PlaySound(bind->changeSound);
		return true;
	default:
		return false;
	}
}

/*
==============================================================================
Drawing
==============================================================================
*/

void UIVexlBindList::DrawPressKey(const UIRect2D &)
{
	UILabel *label = pressKeyLabel;
	if (!pressKeyMaterial || !label) {
		return;
	}
	const float w = (float)uii.GetShaderWidth(pressKeyMaterial->handle);
	const float h = (float)uii.GetShaderHeight(pressKeyMaterial->handle);
	const UIRect2D &root = uWinMan.getFrame();
	// Centres the picture in the window manager's frame: a 256 wide picture in a 640 wide frame at
	// x 0 starts at (640 - 256) / 2 = 192.
	label->setFrame(UIRect2D((root.x + root.width - w) * 0.5f, (root.y + root.height - h) * 0.5f, w, h));
	label->setShow(true);
	label->BringToFrontPropogated();
}

// Sets colours by state: inactive rows, the current row, and within it the selected or capturing
// cell. Needs a non-null bind; capturing may be null.
void UIVexlBindList::ColorRows(UIWidget *capturing)
{
	const UBorderColor inactiveBorder(bind->inactiveBackgroundColor);
	for (int row = 0; row < NumRows(); row++) {
		for (int column = 1; column <= 3; column++) {
			UIWidget *cell = widgets.ObjectAt(3 * row + column);
			if (row != currentRow) {
				cell->setForegroundColor(bind->inactiveForegroundColor);
				cell->setBackgroundColor(bind->inactiveBackgroundColor, true);
				continue;
			}
			cell->setForegroundColor(bind->highlightForegroundColor);
			cell->setBackgroundColor(bind->highlightBackgroundColor, true);
			if (column != currentColumn) {
				cell->setBorderColor(inactiveBorder);
			} else if (cell == capturing) {
				cell->setForegroundColor(bind->activeForegroundColor);
				cell->setBackgroundColor(bind->activeBackgroundColor, false);
				cell->setBorderColor(UBorderColor(bind->activeBorderColor));
			} else {
				cell->setForegroundColor(bind->selectForegroundColor);
				cell->setBackgroundColor(bind->selectBackgroundColor, true);
			}
		}
	}
}

// The header takes the first band; rows scrolled above the top or below
// the list's bottom are hidden. Only y moves.
void UIVexlBindList::PlaceRows(int top)
{
	const float H = (float)bind->commandHeight;
	for (int row = 0; row < NumRows(); row++) {
		const float y = (float)(row - top + 1) * H;
		// With top 2, rows of 20 and a height of 240, row 2 sits at 20 and row 12 at 220; row 13
		// would start at 240 and is hidden.
		const bool shown = row >= top && y < frame.height;
		for (int column = 1; column <= 3; column++) {
			UIWidget *cell = widgets.ObjectAt(3 * row + column);
			// Frames are set only when y really changes, and hidden cells keep their old position
			// until they are shown again.
			if (shown && cell->getFrame().y != y) {
				const UIRect2D &f = cell->getFrame();
				cell->setFrame(UIRect2D(f.x, y, f.width, f.height));
			}
			if (cell->getShow() != shown) {
				cell->setShow(shown);
			}
		}
	}
}

void UIVexlBindList::Draw()
{
	if (!bind || !scrollBar) {
		return;
	}
	const int top = scrollBar->getTopItem();
	if (UILabel *label = pressKeyLabel) {
		// Hidden first on each draw and shown again below only during a capture, so the picture
		// goes away once the capture ends.
		label->setShow(false);
	}
	UIWidget *capturing = nullptr;
	if (UIWidget *active = uWinMan.BindActive()) {
		// The bind-active widget may be a button outside this list; its index is then 0 and it is
		// ignored.
		if (const int at = widgets.IndexOfObject(active)) {
			capturing = active;
			currentRow = (at - 1) / 3;
			currentColumn = (at - 1) % 3 + 1;
			DrawPressKey(getClientFrame());
		}
	}
	ColorRows(capturing);
	PlaceRows(top);
}
