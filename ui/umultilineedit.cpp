/*
 * Edits plain text kept as a list of lines, from keys, typed characters, the clipboard and the
 * mouse, and draws it with a selection and a blinking caret. The selection is two points with
 * lines and columns counted from 0: selectionStart is the anchor and selectionEnd the caret, and
 * either may come first in the text. Movements may push the caret out of range and are bounded
 * afterwards; edits delete the selection first and then leave both points at one place. The line
 * list has a single current position that lookups, edits and drawing share, so code that needs it
 * on a certain line must not look up another in between. Changes in the number of lines are
 * reported to the scroll bar.
 */
#include "ui/umultilineedit.h"

#include <algorithm>
#include <climits>
#include <string>

#include "client/keycodes.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

mEvent EV_UIMultiLineEdit_DragTimer("_umledit_drag_timer", EVFLAG_DEFAULT, nullptr, nullptr,
                                    "Used to time mouse drag events");
mEvent EV_UIMultiLineEdit_UpdateCvar("updatecvar", EVFLAG_DEFAULT, nullptr, nullptr,
                                     "Causes text box to update itself using the assigned cvar");
mEvent EV_UIMultiLineEdit_SetEdit("edit", EVFLAG_DEFAULT, "b", "bool", "Set whether or not the text is editable");

ResponseDef<mClass> UIMultiLineEdit::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UIMultiLineEdit::MouseDown)},
	{&W_LeftMouseUp, MResponse(&UIMultiLineEdit::MouseUp)},
	{&W_LeftMouseDragged, MResponse(&UIMultiLineEdit::MouseDragged)},
	{&EV_UIMultiLineEdit_DragTimer, MResponse(&UIMultiLineEdit::DragTimer)},
	{&W_SizeChanged, MResponse(&UIMultiLineEdit::SizeChanged)},
	{&EV_UIMultiLineEdit_UpdateCvar, MResponse(&UIMultiLineEdit::UpdateCvarEvent)},
	{&EV_UIMultiLineEdit_SetEdit, MResponse(&UIMultiLineEdit::SetEdit)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIMultiLineEdit, "UIMultiLineEdit", "UIWidget", nullptr)

// Columns beyond any line: bounding turns this into "end of line".
static constexpr int END_OF_LINE = 999999;
// Seconds between two scroll steps while a drag is held outside the view.
static constexpr float DRAG_REPEAT = 0.25f;
static const UColor SELECTION_COLOR(0, 0, 0.5f, 1);

// Line sums are made in long long and clipped here, so a huge value stays at the limit instead of
// wrapping to the other sign.
static int Saturate(long long value)
{
	return (int)std::clamp(value, (long long)INT_MIN, (long long)INT_MAX);
}

// Any range is accepted: the start is clipped to the text and the end to what follows the start,
// so INT_MAX means "to the end" and a reversed range gives an empty string. The result is a copy,
// so callers may assign it over the text it was cut from.
static str Slice(const str &text, int from, int to)
{
	from = std::clamp(from, 0, text.length());
	to = std::clamp(to, from, text.length());
	return str(std::string(text.c_str() + from, text.c_str() + to).c_str());
}

UIMultiLineEdit::UIMultiLineEdit()
{
	Empty();
}

UIMultiLineEdit::~UIMultiLineEdit()
{
	lines.RemoveAllItems();
}

/*
==============================================================================
Text and selection
==============================================================================
*/

void UIMultiLineEdit::SetLineCount()
{
	if (vertScroll) {
		vertScroll->setNumItems(lines.getCount());
	}
}

void UIMultiLineEdit::Empty()
{
	lines.RemoveAllItems();
	// Empty text is one empty line, not zero lines, so the caret has a line to stand on.
	lines.AddTail(str());
	selectionStart = selectionpoint_s();
	selectionEnd = selectionpoint_s();
	if (vertScroll) {
		vertScroll->setNumItems(1);
		vertScroll->setTopItem(0);
	}
	changed = false;
}

// Splits at newlines and drops carriage returns: "a\r\nb\n" becomes the lines "a", "b" and "". The
// selection returns to the start, and the text counts as unchanged.
void UIMultiLineEdit::setData(const char *text)
{
	if (!text) {
		Empty();
		return;
	}
	lines.RemoveAllItems();
	std::string line;
	for (const char *p = text; *p; p++) {
		if (*p == '\n') {
			lines.AddTail(str(line.c_str()));
			line.clear();
		} else if (*p != '\r') {
			line += *p;
		}
	}
	// The piece after the last newline is added even when empty, so the list has at least one
	// line.
	lines.AddTail(str(line.c_str()));
	selectionStart = selectionpoint_s();
	selectionEnd = selectionpoint_s();
	if (vertScroll) {
		vertScroll->setNumItems(lines.getCount());
		vertScroll->setTopItem(0);
	}
	changed = false;
}

// Newlines go between lines and not after the last, so text passed through setData comes back the
// same, less its carriage returns.
void UIMultiLineEdit::getData(str &out)
{
	std::string text;
	for (bool more = lines.IterateFromHead(); more;) {
		text += lines.getCurrent().c_str();
		more = lines.IterateNext();
		if (more) {
			text += '\n';
		}
	}
	out = text.c_str();
}

bool UIMultiLineEdit::IsSelectionEmpty() const
{
	return selectionStart.line == selectionEnd.line && selectionStart.column == selectionEnd.column;
}

// The results point at the members themselves, so they follow later changes to the selection.
// Equal points come out with selectionStart first.
void UIMultiLineEdit::SortSelection(selectionpoint_s **first, selectionpoint_s **last)
{
	const bool endFirst = selectionEnd.line < selectionStart.line ||
	                      (selectionEnd.line == selectionStart.line && selectionEnd.column < selectionStart.column);
	*first = endFirst ? &selectionEnd : &selectionStart;
	*last = endFirst ? &selectionStart : &selectionEnd;
}

// Walks from the head on each call. With restorePosition false the list stays positioned on the
// line found, for a caller about to add or remove lines there, who must rewind it afterwards. A
// number outside the list yields a shared blank string, cleared on each such call, so text written
// to it is lost.
str &UIMultiLineEdit::LineFromLineNumber(int n, bool restorePosition)
{
	static str pastTheEnd;
	str *found = nullptr;
	int i = 0;
	for (bool more = lines.IterateFromHead(); more; more = lines.IterateNext(), i++) {
		if (i == n) {
			found = &lines.getCurrent();
			break;
		}
	}
	if (restorePosition) {
		lines.IterateFromHead();
	}
	if (!found) {
		pastTheEnd = "";
		return pastTheEnd;
	}
	return *found;
}

// At least 1, because positions and page heights are divided by it.
int UIMultiLineEdit::LineHeight() const
{
	return std::max(font ? font->getHeight() : 16, 1);
}

int UIMultiLineEdit::PageSize() const
{
	return vertScroll ? vertScroll->getPageHeight() : 0;
}

int UIMultiLineEdit::TopItem() const
{
	return vertScroll ? vertScroll->getTopItem() : 0;
}

// A click on a line's last character always puts the caret at its end.
void UIMultiLineEdit::PointToSelectionPoint(const UIPoint2D &point, selectionpoint_s &out)
{
	long long line = (long long)TopItem() + UI_Truncate(point.y / LineHeight());
	if (line >= lines.getCount()) {
		line = lines.getCount() - 1;
	}
	if (line < 0) {
		out = selectionpoint_s();
		return;
	}
	out.line = (int)line;
	out.column = 0;
	const str &text = LineFromLineNumber(out.line, true);
	if (!text.length() || point.x <= 0 || !font) {
		return;
	}
	float sum = 0;
	for (int i = 0; i < text.length(); i++) {
		const float w = (float)font->getCharWidth(text[i]);
		sum += w;
		if (i == text.length() - 1) {
			out.column = text.length();
			return;
		}
		if (point.x <= sum) {
			// The caret goes to the nearer side of the character: with characters 8 wide, x 11
			// gives column 1 and x 13 gives column 2.
			out.column = point.x > sum - w / 2 ? i + 1 : i;
			return;
		}
	}
}

// The line is settled first, since the column's limit is the length of that line. A line past the
// end becomes the last one.
void UIMultiLineEdit::BoundSelectionPoint(selectionpoint_s &p)
{
	if (p.line >= lines.getCount()) {
		p.line = lines.getCount() - 1;
	}
	if (p.line < 0) {
		p.line = 0;
	}
	p.column = std::clamp(p.column, 0, LineFromLineNumber(p.line, true).length());
}

void UIMultiLineEdit::EnsureSelectionPointVisible(const selectionpoint_s &p)
{
	if (!vertScroll) {
		return;
	}
	const int top = vertScroll->getTopItem();
	const int page = vertScroll->getPageHeight();
	if (p.line < top) {
		vertScroll->setTopItem(p.line);
	} else if ((long long)p.line > (long long)top + page - 1) {
		vertScroll->setTopItem(std::max(Saturate((long long)p.line - page + 1), 0));
	}
}

void UIMultiLineEdit::DeleteSelection()
{
	if (IsSelectionEmpty()) {
		return;
	}
	changed = true;
	selectionpoint_s *firstPtr, *lastPtr;
	SortSelection(&firstPtr, &lastPtr);
	const selectionpoint_s first = *firstPtr;
	const selectionpoint_s last = *lastPtr;
	if (first.line == last.line) {
		str &text = LineFromLineNumber(first.line, true);
		text = Slice(text, 0, first.column) + Slice(text, last.column, text.length());
	} else {
		// The tail is copied before the second lookup, which must come last: it leaves the list on
		// the first line, where the removal below begins.
		const str tail = Slice(LineFromLineNumber(last.line, true), last.column, INT_MAX);
		str &head = LineFromLineNumber(first.line, false);
		head = Slice(head, 0, first.column) + tail;
		// The lines after the first, up to and including the last, go.
		lines.IterateNext();
		for (int n = first.line + 1; n <= last.line; n++) {
			lines.RemoveCurrent();
		}
		lines.IterateFromHead();
		SetLineCount();
	}
	selectionStart = first;
	selectionEnd = first;
	EnsureSelectionPointVisible(first);
}

void UIMultiLineEdit::CopySelection()
{
	if (IsSelectionEmpty()) {
		return;
	}
	selectionpoint_s *first, *last;
	SortSelection(&first, &last);
	const str &firstLine = LineFromLineNumber(first->line, true);
	// On a single line the copy stops at the last column; otherwise it takes the rest of the first
	// line, and the loop adds the others with a newline before each.
	str text = Slice(firstLine, first->column, first->line == last->line ? last->column : firstLine.length());
	for (int n = first->line + 1; n <= last->line; n++) {
		const str &line = LineFromLineNumber(n, true);
		text += "\n";
		text += n == last->line ? Slice(line, 0, last->column) : line;
	}
	uii.SetClipboard(text.c_str());
}

// The text takes the way of typed characters, so it obeys `editable` and
// loses carriage returns and other control characters.
void UIMultiLineEdit::PasteSelection()
{
	const char *clip = uii.GetWholeClipboard();
	const std::string text = clip ? clip : "";
	DeleteSelection();
	for (char ch : text) {
		// 13 would be Enter: a carriage return vanishes like other control bytes.
		if (ch != '\r') {
			// A newline is sent as Enter's code and splits the line. The cast keeps bytes above
			// 127 positive; they fall outside the accepted range and are dropped.
			CharEvent(ch == '\n' ? 13 : (unsigned char)ch);
		}
	}
}

// The column is in x and the line in y. This is the caret, which is not always the later end of
// the selection.
UIPoint2D UIMultiLineEdit::getEndSelPoint() const
{
	return UIPoint2D((float)selectionEnd.column, (float)selectionEnd.line);
}

// Does not move the selection; the caller advances it past the new text.
void UIMultiLineEdit::InsertText(selectionpoint_s at, const char *text)
{
	str &line = LineFromLineNumber(at.line, true);
	line = Slice(line, 0, at.column) + text + Slice(line, at.column, line.length());
}

/*
==============================================================================
Keys and characters
==============================================================================
*/

bool UIMultiLineEdit::KeyEvent(int key, unsigned)
{
	// The cases below may leave the caret out of range; those that break out of the switch have it
	// bounded at the end.
	selectionpoint_s &caret = selectionEnd;
	const bool ctrl = uii.IsKeyDown(K_CTRL);
	const bool shift = uii.IsKeyDown(K_SHIFT);
	switch (key) {
	case K_UPARROW:
		caret.line--;
		break;
	case K_DOWNARROW:
		caret.line = Saturate((long long)caret.line + 1);
		break;
	case K_LEFTARROW:
		caret.column--;
		if (caret.column < 0) {
			caret.line--;
			// Stepping left from column 0 goes to the end of the line above; on the first line the
			// caret stays at column 0.
			caret.column = END_OF_LINE;
			if (caret.line < 0) {
				caret.column = 0;
			}
		}
		break;
	case K_RIGHTARROW: {
		const int old = caret.column;
		caret.column++;
		BoundSelectionPoint(caret);
		// Bounding undoes a step past the end of the line: in "abc", column 3 becomes 4 and then 3
		// again, which tells that the caret must go on to the next line.
		if (caret.column == old) {
			if (caret.line + 1 < lines.getCount()) {
				caret.line++;
				caret.column = 0;
			} else {
				caret.column = END_OF_LINE;
			}
		}
		break;
	}
	case K_HOME:
		if (ctrl) {
			caret = selectionpoint_s();
		} else {
			caret.column = 0;
		}
		break;
	case K_END:
		if (ctrl) {
			// One past the last line; bounding brings it back to the last.
			caret.line = lines.getCount();
		}
		caret.column = END_OF_LINE;
		break;
	case K_PGUP:
		// The first press goes to the top visible line and the next a page further: with a top of
		// 20 and a page of 10, a caret on 25 moves to 20, then 10. Page down mirrors this with the
		// bottom line: 29, then 39.
		if (caret.line != TopItem()) {
			caret.line = TopItem();
		} else {
			caret.line = Saturate((long long)caret.line - PageSize());
		}
		break;
	case K_PGDN: {
		const int bottom = Saturate((long long)TopItem() + PageSize() - 1);
		if (caret.line != bottom) {
			caret.line = bottom;
		} else {
			caret.line = Saturate((long long)caret.line + PageSize());
		}
		break;
	}
	case K_INS:
		if (ctrl) {
			if (!IsSelectionEmpty()) {
				CopySelection();
			}
		} else if (shift) {
			PasteSelection();
		}
		return true;
	case K_DEL:
		if (IsSelectionEmpty()) {
			// Holds the anchor while the caret steps right, so the next character, or the line
			// break, becomes the selection deleted below. At the end of the text nothing gets
			// selected and nothing is deleted.
			extendSelection = true;
			KeyEvent(K_RIGHTARROW, 0);
			extendSelection = false;
		} else if (shift) {
			CopySelection();
		}
		DeleteSelection();
		return true;
	case K_MWHEELDOWN:
		if (vertScroll) {
			vertScroll->AttemptScrollTo(Saturate((long long)TopItem() + 2));
		}
		return true;
	case K_MWHEELUP:
		if (vertScroll) {
			vertScroll->AttemptScrollTo(Saturate((long long)TopItem() - 2));
		}
		return true;
	default:
		return false;
	}
	BoundSelectionPoint(caret);
	// Without Shift the anchor follows the caret, which drops the selection.
	if (!uii.IsKeyDown(K_SHIFT) && !extendSelection) {
		selectionStart = caret;
	}
	EnsureSelectionPointVisible(caret);
	return true;
}

void UIMultiLineEdit::CharEvent(int ch)
{
	if (!editable) {
		return;
	}
	if (ch == 8) {
		// Works like Delete, but selects the character or line break before the caret.
		if (IsSelectionEmpty()) {
			extendSelection = true;
			KeyEvent(K_LEFTARROW, 0);
			extendSelection = false;
		}
		DeleteSelection();
	} else if (ch == 9 || (ch >= 32 && ch <= 126)) {
		DeleteSelection();
		changed = true;
		BoundSelectionPoint(selectionStart);
		const char text[2] = {(char)ch, 0};
		InsertText(selectionStart, text);
		selectionStart.column++;
		selectionEnd = selectionStart;
	} else if (ch == 13) {
		DeleteSelection();
		changed = true;
		BoundSelectionPoint(selectionStart);
		// The list must stay on this line, because the rest of it is added right after the current
		// position. Enter at column 2 of "hello" leaves "he" and puts "llo" below, with the caret
		// at its start.
		str &line = LineFromLineNumber(selectionStart.line, false);
		const str rest = Slice(line, selectionStart.column, line.length());
		line = Slice(line, 0, selectionStart.column);
		lines.AddAfterCurrent(rest);
		lines.IterateFromHead();
		selectionStart.line++;
		selectionStart.column = 0;
		selectionEnd = selectionStart;
		SetLineCount();
		EnsureSelectionPointVisible(selectionEnd);
	}
}

/*
==============================================================================
Frame, cvar and mouse
==============================================================================
*/

void UIMultiLineEdit::FrameInitialized()
{
	// A repeated call replaces the old bar; deleting null on the first does nothing.
	delete vertScroll.Pointer();
	UIVertScroll *bar = new UIVertScroll;
	vertScroll = bar;
	bar->setPageHeight(UI_Truncate(frame.height / LineHeight()));
	bar->setTopItem(0);
	bar->setNumItems(lines.getCount());
	bar->InitFrameAlignRight(this);
	Connect(this, W_SizeChanged, W_SizeChanged);
	AllowActivate(true);
}

void UIMultiLineEdit::SizeChanged(mEvent *)
{
	if (!vertScroll) {
		return;
	}
	vertScroll->setPageHeight(UI_Truncate(frame.height / LineHeight()));
	vertScroll->InitFrameAlignRight(this);
}

void UIMultiLineEdit::UpdateCvarEvent(mEvent *)
{
	if (!linkCvarName.length()) {
		return;
	}
	const char *value = uii.CvarGetForUI(linkCvarName.c_str(), "");
	if (value) {
		setData(value);
	}
}

void UIMultiLineEdit::SetEdit(mEvent *ev)
{
	editable = ev->GetInteger(1) != 0;
}

void UIMultiLineEdit::MouseDown(mEvent *ev)
{
	PointToSelectionPoint(MouseEventToClientPoint(ev), selectionStart);
	selectionEnd = selectionStart;
	EnsureSelectionPointVisible(selectionEnd);
	mouseSelecting = 1;
	uWinMan.setFirstResponder(this);
}

void UIMultiLineEdit::MouseDragged(mEvent *ev)
{
	dragPoint = MouseEventToClientPoint(ev);
	PointToSelectionPoint(dragPoint, selectionEnd);
	// One timer at a time: further drags only move dragPoint, which the pending timer reads when
	// it runs.
	if (!EventPending(EV_UIMultiLineEdit_DragTimer)) {
		PostEvent(new mEvent(EV_UIMultiLineEdit_DragTimer), 0);
	}
}

// While the pointer stays beyond the text, each step scrolls just far
// enough to show the line under it, until the first or last line shows.
void UIMultiLineEdit::DragTimer(mEvent *)
{
	PointToSelectionPoint(dragPoint, selectionEnd);
	const int top = TopItem();
	EnsureSelectionPointVisible(selectionEnd);
	// An unchanged top means the line was already in view, so the repetition ends; the next drag
	// starts it again.
	if (TopItem() != top) {
		PostEvent(new mEvent(EV_UIMultiLineEdit_DragTimer), DRAG_REPEAT);
	}
}

void UIMultiLineEdit::MouseUp(mEvent *)
{
	// A timer still pending would go on moving the caret and scrolling after the button is up.
	CancelEventsOfType(EV_UIMultiLineEdit_DragTimer);
	if (uWinMan.getFirstResponder() == this) {
		uWinMan.setFirstResponder(nullptr);
	}
	if (mouseSelecting == 1) {
		EnsureSelectionPointVisible(selectionEnd);
	}
	mouseSelecting = 0;
}

/*
==============================================================================
Drawing
==============================================================================
*/

void UIMultiLineEdit::DrawLine(const str &text, int n, float y, const selectionpoint_s &first,
                               const selectionpoint_s &last)
{
	UColor normal = foregroundColor;
	normal.a *= localAlpha;
	UColor selected = UWhite;
	selected.a *= localAlpha;
	int from = 0;
	int to = 0;
	if (n >= first.line && n <= last.line && !IsSelectionEmpty()) {
		// Lines between the first and the last are selected whole. An empty line gives an empty
		// range and is drawn without a highlight.
		from = n == first.line ? first.column : 0;
		to = n == last.line ? last.column : text.length();
		from = std::clamp(from, 0, text.length());
		to = std::clamp(to, from, text.length());
	}
	if (to <= from) {
		font->setColor(normal);
		font->Print(0, y, text.c_str(), -1);
		return;
	}
	// Both positions are measured from the start of the line. In "hello" with columns 1 to 3
	// selected, "h" is drawn plain, "el" over the box and "lo" plain from x2.
	const float x1 = (float)font->getWidth(text.c_str(), from);
	const float x2 = (float)font->getWidth(text.c_str(), to);
	if (from > 0) {
		font->setColor(normal);
		font->Print(0, y, text.c_str(), from);
	}
	DrawBox(x1, y, x2 - x1, (float)LineHeight(), SELECTION_COLOR, localAlpha);
	font->setColor(selected);
	font->Print(x1, y, text.c_str() + from, to - from);
	if (to < text.length()) {
		font->setColor(normal);
		font->Print(x2, y, text.c_str() + to, -1);
	}
}

void UIMultiLineEdit::Draw()
{
	if (!font) {
		return;
	}
	selectionpoint_s *first, *last;
	SortSelection(&first, &last);
	const float lineHeight = (float)LineHeight();
	const int top = std::max(TopItem(), 0);
	// The caret shows in the second half of each 750 of uid.time, for remainders 375 to 749, and
	// only while the box is active.
	const bool caretShows = IsActive() && uid.time % 750 > 374;
	// Drawing walks the list in place instead of looking up every line from the head, so nothing
	// called in the loop may move the list's position.
	bool more = lines.IterateFromHead();
	for (int n = 0; more && n < top; n++) {
		more = lines.IterateNext();
	}
	float y = 0;
	for (int n = top; more && y < frame.height; n++) {
		const str &text = lines.getCurrent();
		DrawLine(text, n, y, *first, *last);
		if (caretShows && n == selectionEnd.line) {
			const float x = (float)font->getWidth(text.c_str(), std::clamp(selectionEnd.column, 0, text.length()));
			DrawBox(x, y, 2, lineHeight, UBlack, localAlpha);
		}
		y += lineHeight;
		more = lines.IterateNext();
	}
	lines.IterateFromHead();
}
