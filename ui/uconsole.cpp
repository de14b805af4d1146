/*
 * Keeps console output in a ring of text items, wraps them to the console's width, and runs an
 * input line with history and name completion below them. AddText() fills the last item,
 * CalcLineBreaks() turns an item into line tables, and Draw() prints the lines the scroll bar
 * selects. The scroll bar is shared state: it holds the line total, page height and top line, so
 * code that changes line counts must update it too. The floating window holds such a console and a
 * status bar, and hands them its stored colours and handler once they exist.
 */
#include "ui/uconsole.h"

#include <algorithm>
#include <string>

#include "client/keycodes.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent W_Console_ChildSizeChanged("_console_childsizechanged", EVFLAG_DEFAULT, nullptr, nullptr,
                                  "Signal that the child area of the floating window has changed");

ResponseDef<mClass> UIConsole::Responses[] = {
	{&W_SizeChanged, MResponse(&UIConsole::OnSizeChanged)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIConsole, "UIConsole", "UIWidget", nullptr)

ResponseDef<mClass> UIFloatingConsole::Responses[] = {
	{&W_Console_ChildSizeChanged, MResponse(&UIFloatingConsole::OnChildSizeChanged)},
	{&UIFloatingWindow::W_ClosePressed, MResponse(&UIFloatingConsole::OnClosePressed)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIFloatingConsole, "UIFloatingConsole", "UIFloatingWindow", nullptr)

static constexpr int BREAKS_PER_ITEM = UIConsole::ITEM_LINES - 1;
static constexpr int CLOSING_LINES = 9;
static constexpr int BLINK_MSEC = 750;
static constexpr int BLINK_ON = 376;
static constexpr int WHEEL_LINES = 2;

UIConsole::UIConsole()
{
	scrollBar = new UIVertScroll;
	AllowActivate(true);
}

UIConsole::~UIConsole()
{
	delete scrollBar.Pointer();
}

int UIConsole::FontHeight() const
{
	// At least 1, because the frame height is divided by it.
	return std::max(font ? font->getHeight() : 16, 1);
}

int UIConsole::CharWidth(char c) const
{
	return font ? font->getCharWidth(c) : 0;
}

int UIConsole::TextWidth(const char *text, int maxLen) const
{
	return font ? font->getWidth(text, maxLen) : 0;
}

int UIConsole::getNextItem(int index) const
{
	if (index < 0 || numItems == 0 || index == getLastItem()) {
		return -1;
	}
	return (index + 1) % ITEM_RING;
}

int UIConsole::getLastItem() const
{
	// Adding ITEM_RING keeps the result from going negative: with firstItem and numItems both 0 it
	// names the ring's last slot, so AddLine() then starts at slot 0.
	return (firstItem + numItems - 1 + ITEM_RING) % ITEM_RING;
}

int UIConsole::AddLine()
{
	// Worked out before the counts change. In a full ring this is the oldest item's slot: if there
	// were 8 slots and firstItem were 3, the last item would be 2, the new one would take 3 and
	// firstItem would move to 4.
	const int next = (getLastItem() + 1) % ITEM_RING;
	if (numItems < ITEM_RING) {
		numItems++;
	} else {
		firstItem = (firstItem + 1) % ITEM_RING;
	}
	return next;
}

int UIConsole::TotalLines() const
{
	int total = 0;
	for (int i = firstItem; i >= 0; i = getNextItem(i)) {
		total += items[i].lineCount;
	}
	return numItems ? total : 0;
}

// A slot taken over from a dropped item takes its lines out of the view.
int UIConsole::OpenNextItem(int current, int &top)
{
	CalcLineBreaks(items[current]);
	const int next = AddLine();
	// Read before the slot is reset. If the dropped item had 3 lines, the top moves up by 3 and
	// stays on the same text.
	top -= items[next].lineCount;
	items[next] = item{};
	return next;
}

void UIConsole::AddText(const char *text)
{
	if (!text) {
		return;
	}
	const int page = scrollBar->getPageHeight();
	// Sampled before any text is added. With a page of 10 and 30 lines, top 20 follows the new
	// output, while top 15 stays where the reader scrolled.
	const bool atEnd = scrollBar->getTopItem() + page >= scrollBar->getNumItems();
	int top = scrollBar->getTopItem();
	if (numItems == 0) {
		numItems = 1;
		items[firstItem] = item{};
	}
	int current = getLastItem();
	for (const char *p = text; *p; p++) {
		if (*p == '\n') {
			current = OpenNextItem(current, top);
		} else {
			// Text without a line end leaves the item open, and the next call continues it.
			items[current].text += *p;
		}
	}
	CalcLineBreaks(items[current]);
	const int total = TotalLines();
	scrollBar->setNumItems(total);
	if (atEnd || top > total - page) {
		top = total - page;
	} else {
		top = std::max(top, 0);
	}
	scrollBar->setTopItem(top);
	// Long output goes on in a new item rather than past the line tables.
	if (items[current].lineCount == CLOSING_LINES) {
		// One level of recursion is enough: the new last item is empty and has no lines.
		AddText("\n");
	}
}

void UIConsole::Clear()
{
	for (item &it : items) {
		it.lineCount = 0;
	}
	numItems = 0;
	firstItem = 0;
	cursor = 0;
	input = "";
	scrollBar->setNumItems(0);
}

// At most nine breaks; whatever is left is one last line to the end of the
// text, so the tables never take more than ten entries.
void UIConsole::CalcLineBreaks(item &it)
{
	const float available = frame.width - scrollBar->getFrame().width;
	const char *text = it.text.c_str();
	const int length = (int)it.text.length();
	int lineLength = 0;
	float lineWidth = 0;
	int wordLength = 0;
	float wordWidth = 0;
	int breaks = 0;
	int i = 0;
	it.lineCount = 0;
	for (; i < length && breaks < BREAKS_PER_ITEM; i++) {
		const char c = text[i];
		if (c == ' ') {
			lineLength += wordLength + 1;
			lineWidth += wordWidth + CharWidth(' ');
			wordLength = 0;
			wordWidth = 0;
			continue;
		}
		const int w = CharWidth(c);
		if (lineWidth + wordWidth + w <= available) {
			wordLength++;
			wordWidth += w;
			continue;
		}
		// The break goes before the current word if the line already holds something. With room
		// for five characters of width 1, "ab cdefg" overflows at "e": the first line takes the 3
		// characters "ab ", and "cd" is carried down to a second line starting at 3.
		if (lineLength > 0) {
			it.lineLength[it.lineCount++] = lineLength;
			lineLength = wordLength;
			lineWidth = wordWidth;
		} else {
			// A word wider than the console is a line of its own.
			it.lineLength[it.lineCount++] = wordLength;
			lineLength = 0;
			lineWidth = 0;
		}
		wordLength = 1;
		wordWidth = (float)w;
		breaks++;
	}
	// -1 stands for the rest of the text. An empty text gets no line at all.
	if (i < length || lineLength > 0 || wordLength > 0) {
		it.lineLength[it.lineCount++] = -1;
	}
	int start = 0;
	for (int k = 0; k < it.lineCount; k++) {
		it.lineStart[k] = start;
		start += std::max(it.lineLength[k], 0);
	}
}

void UIConsole::FrameInitialized()
{
	Connect(this, W_SizeChanged, W_SizeChanged);
	// The first layout is run by hand; the null event says that there is no earlier view to
	// preserve.
	OnSizeChanged(nullptr);
}

void UIConsole::OnSizeChanged(mEvent *ev)
{
	const int visible = UI_Truncate(frame.height / FontHeight());
	// Placed first, since the wrapping below subtracts the bar's width.
	scrollBar->InitFrameAlignRight(this);
	const int oldTop = scrollBar->getTopItem();
	const int oldPage = scrollBar->getPageHeight();
	const bool wasAtTop = ev && oldTop == 0;
	const bool wasAtEnd = ev && oldTop + oldPage >= scrollBar->getNumItems();
	// One row is kept for the input line.
	const int page = std::max(visible - 1, 1);
	scrollBar->setPageHeight(page);

	int oldSum = 0;
	int anchor = -1;
	int total = 0;
	int upToAnchor = 0;
	for (int i = numItems ? firstItem : -1; i >= 0; i = getNextItem(i)) {
		// The old count is added before CalcLineBreaks() overwrites it. With a page of 4, ten
		// items of 2 lines and the top at 3 anchor on the second item; if each now wraps to 1
		// line, the top becomes 2.
		oldSum += items[i].lineCount;
		CalcLineBreaks(items[i]);
		total += items[i].lineCount;
		if (anchor < 0 && oldSum >= oldTop) {
			anchor = i;
			upToAnchor = total;
		}
	}
	scrollBar->setNumItems(total);
	int top;
	// The end wins over the top, so a console whose text all fits on the page is placed at its
	// end.
	if (anchor < 0 || upToAnchor > total - page || wasAtEnd) {
		top = total - page;
	} else if (wasAtTop) {
		top = 0;
	} else {
		top = upToAnchor;
	}
	scrollBar->setTopItem(top);
}

void UIConsole::Draw()
{
	if (font) {
		font->setColor(foregroundColor);
	}
	scrollBar->setSolidBorderColor(backgroundColor);
	scrollBar->setBackgroundColor(backgroundColor, true);
	scrollBar->setBackgroundAlpha(alpha);
	scrollBar->setForegroundColor(foregroundColor);
	if (!font) {
		return;
	}
	if (numItems) {
		const int page = scrollBar->getPageHeight();
		const int h = FontHeight();
		// One line above the top is drawn too, to fill the partial row at the upper edge. For a
		// height of 200 and a font height of 16 the page is 11 and y0 is -8; the last line lands
		// at 168 and the input line at 184.
		const int first = scrollBar->getTopItem() - 1;
		const int y0 = UI_Truncate(frame.height - (double)h * (page + 2));
		int line = 0;
		for (int i = firstItem; i >= 0 && line <= first + page; i = getNextItem(i)) {
			const item &it = items[i];
			for (int k = 0; k < it.lineCount; k++, line++) {
				if (line >= first && line <= first + page) {
					font->Print(0, (float)(y0 + (line - first) * h), it.text.c_str() + it.lineStart[k],
					            it.lineLength[k]);
				}
			}
		}
	}
	DrawBottomLine();
}

void UIConsole::DrawBottomLine()
{
	const int h = FontHeight();
	const float y = (float)UI_Truncate(frame.height - h);
	const int promptWidth = TextWidth(">", -1);
	// While completing, the typed part prints plainly and the added part gets a red frame: base
	// "ab" and input "abcd " show ">ab" and then "cd " framed. This takes the match to begin with
	// the base.
	if (!completionDone && completionBase.length() < input.length()) {
		const str shown = str(">") + completionBase;
		font->Print(0, y, shown.c_str(), -1);
		const char *rest = input.c_str() + completionBase.length();
		const float x = (float)TextWidth(shown.c_str(), -1);
		font->Print(x, y, rest, -1);
		DrawBoxWithSolidBorder(UIRect2D(x, y, (float)TextWidth(rest, -1), (float)h), UBlack, URed, 1, 2, 1);
	} else {
		font->Print(0, y, (str(">") + input).c_str(), -1);
	}
	cursor = std::clamp(cursor, 0, (int)input.length());
	if (uid.time % BLINK_MSEC >= BLINK_ON && IsActive()) {
		DrawBox((float)(promptWidth + TextWidth(input.c_str(), cursor)), y, 1, (float)h, foregroundColor, 1);
	}
}

// Signed: control codes and bytes from 128 up are both refused.
void UIConsole::CharEvent(int ch)
{
	if ((signed char)ch < 32) {
		return;
	}
	completionDone = true;
	cursor = std::clamp(cursor, 0, (int)input.length());
	std::string text = input.c_str();
	text.insert((size_t)cursor, 1, (char)ch);
	input = text.c_str();
	cursor++;
}

void UIConsole::AddHistory()
{
	if (history.empty() || history.back() != input) {
		history.push_back(input);
	}
	while ((int)history.size() > HISTORY_ENTRIES) {
		history.pop_front();
	}
	historyPos = -1;
}

void UIConsole::Submit()
{
	if (!input.length()) {
		return;
	}
	AddHistory();
	// Echoed before the handler runs, so output from the command comes below its own line.
	AddText((str(">") + input + "\n").c_str());
	if (consoleHandler) {
		consoleHandler((input + "\n").c_str());
	}
	input = "";
	cursor = 0;
}

void UIConsole::Complete()
{
	// The first Tab fixes the base and restarts both counters. With two matching commands and one
	// cvar, the first three Tabs show them in that order, the fourth restores the base and the
	// fifth starts again.
	if (completionDone) {
		completionBase = input;
		commandMatch = 0;
		cvarMatch = 0;
		completionDone = false;
	}
	const char *name = uii.Cmd_CompleteCommandByNumber(completionBase.c_str(), commandMatch++);
	if (!name) {
		name = uii.Cvar_CompleteVariableByNumber(completionBase.c_str(), cvarMatch++);
	}
	if (name) {
		input = str(name) + " ";
	} else {
		input = completionBase;
		completionDone = true;
	}
	cursor = (int)input.length();
}

void UIConsole::Recall(bool older)
{
	const int count = (int)history.size();
	if (older) {
		if (!count || historyPos == 0) {
			return;
		}
		// With 3 entries, up goes 2, 1, 0 and stays there; down past 2 leaves an empty line.
		historyPos = historyPos < 0 ? count - 1 : historyPos - 1;
	} else {
		if (historyPos < 0) {
			return;
		}
		if (++historyPos >= count) {
			historyPos = -1;
			input = "";
			cursor = 0;
			return;
		}
	}
	input = history[historyPos];
	cursor = (int)input.length();
}

bool UIConsole::KeyEvent(int key, unsigned)
{
	// Tab and Backspace still need the completion state; another key accepts what is shown.
	if (key != K_TAB && key != K_BACKSPACE) {
		completionDone = true;
	}
	const bool ctrl = uii.IsKeyDown && uii.IsKeyDown(K_CTRL);
	const int top = scrollBar->getTopItem();
	const int page = scrollBar->getPageHeight();
	const int count = scrollBar->getNumItems();
	const int length = (int)input.length();
	cursor = std::clamp(cursor, 0, length);
	switch (key) {
	case K_TAB:
		Complete();
		break;
	case K_ENTER:
	case K_KP_ENTER:
		Submit();
		break;
	case K_BACKSPACE:
		if (cursor > 0) {
			// The first Backspace during a completion takes back all that was added, not one
			// character.
			if (!completionDone) {
				input = completionBase;
				cursor = (int)input.length();
				commandMatch = 0;
				cvarMatch = 0;
				completionDone = true;
			} else {
				std::string text = input.c_str();
				text.erase((size_t)--cursor, 1);
				input = text.c_str();
			}
		}
		break;
	case K_UPARROW:
		if (!ctrl) {
			Recall(true);
		} else if (top > 0) {
			scrollBar->setTopItem(top - 1);
		}
		break;
	case K_DOWNARROW:
		if (!ctrl) {
			Recall(false);
		} else if (top + page < count) {
			scrollBar->setTopItem(top + 1);
		}
		break;
	case K_LEFTARROW:
		cursor = std::max(cursor - 1, 0);
		break;
	case K_RIGHTARROW:
		cursor = std::min(cursor + 1, length);
		break;
	case K_DEL:
		if (cursor < length) {
			std::string text = input.c_str();
			text.erase((size_t)cursor, 1);
			input = text.c_str();
		}
		break;
	case K_PGUP:
		if (count >= page) {
			scrollBar->setTopItem(std::max(top - page, 0));
		}
		break;
	case K_PGDN:
		if (count >= page) {
			scrollBar->setTopItem(std::min(top + page, count - page));
		}
		break;
	case K_HOME:
		if (ctrl) {
			scrollBar->setTopItem(0);
		} else {
			cursor = 0;
		}
		break;
	case K_END:
		if (ctrl) {
			scrollBar->setTopItem(count - page);
		} else {
			cursor = length;
		}
		break;
	case K_MWHEELDOWN:
		scrollBar->AttemptScrollTo(top + WHEEL_LINES);
		break;
	case K_MWHEELUP:
		scrollBar->AttemptScrollTo(top - WHEEL_LINES);
		break;
	default:
		break;
	}
	return true;
}

UIFloatingConsole::UIFloatingConsole()
{
	// No child exists yet; the setters store the values and FrameInitialized() applies them again.
	setConsoleColor(UWhite);
	setConsoleBackground(UBlack, 1);
}

UIFloatingConsole::~UIFloatingConsole()
{
	delete console.Pointer();
	delete statusBar.Pointer();
}

void UIFloatingConsole::FrameInitialized()
{
	UIFloatingWindow::FrameInitialized();
	UIStatusBar *bar = new UIStatusBar(UIStatusBar::STATUSBAR_ALIGN_BOTTOM, 20);
	statusBar = bar;
	bar->InitFrame(childSpace, 0, 0, 20, 20, BORDERSTYLE_NONE, "verdana-12");
	bar->EnableSizeBox(this);
	bar->setTitle("");
	UIConsole *c = new UIConsole;
	console = c;
	// The 20 by 20 size is provisional; OnChildSizeChanged() below gives the console its real one.
	c->InitFrame(childSpace, 0, 0, 20, 20, BORDERSTYLE_NONE, "verdana-14");
	setConsoleColor(consoleColor);
	setConsoleBackground(consoleBackground, consoleAlpha);
	c->setConsoleHandler(consoleHandler);
	childSpace->Connect(this, W_SizeChanged, W_Console_ChildSizeChanged);
	childSpace->AllowActivate(false);
	OnChildSizeChanged(nullptr);
	UColor clear = backgroundColor;
	clear.a = 0;
	setBackgroundColor(clear, false);
	// setConsoleBackground() above also wrote the console's alpha to the window; here the window
	// goes back to 1, and only its background colour is transparent.
	alpha = 1;
}

void UIFloatingConsole::setConsoleHandler(consoleHandler_t handler)
{
	if (console) {
		console->setConsoleHandler(handler);
	} else {
		consoleHandler = handler;
	}
}

void UIFloatingConsole::setConsoleColor(const UColor &c)
{
	consoleColor = c;
	if (console) {
		console->setForegroundColor(c);
	}
	if (statusBar) {
		statusBar->setForegroundColor(c);
	}
}

void UIFloatingConsole::setConsoleBackground(const UColor &c, float a)
{
	consoleBackground = c;
	consoleAlpha = a;
	alpha = a;
	for (UIWidget *w : {(UIWidget *)console.Pointer(), (UIWidget *)statusBar.Pointer()}) {
		if (w) {
			w->setBackgroundAlpha(a);
			w->setBackgroundColor(c, true);
		}
	}
}

void UIFloatingConsole::Clear()
{
	if (console) {
		console->Clear();
	}
}

void UIFloatingConsole::AddText(const char *text)
{
	// Text sent before the console is created is dropped, not kept for later.
	if (console) {
		console->AddText(text);
	}
}

void UIFloatingConsole::OnChildSizeChanged(mEvent *)
{
	if (!console) {
		return;
	}
	const UISize2D space = childSpace->getSize();
	const float barHeight = statusBar ? statusBar->getSize().height : 0;
	// The console gets what the status bar leaves: a space 300 high with a bar of 20 gives 280.
	console->setFrame(UIRect2D(0, 0, space.width, space.height - barHeight));
}

// The console window is hidden by its owner, never destroyed by its own
// close button.
void UIFloatingConsole::OnClosePressed(mEvent *)
{
	SendSignal(W_ClosePressed);
}
