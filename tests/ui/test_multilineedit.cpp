// The multi-line edit: text in and out, caret keys with and without Shift,
// deleting and typing, clicks and drags that scroll, the clipboard, the
// cvar and "edit" events, the scroll bar, drawing of selection and caret,
// and hostile sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/umultilineedit.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Key presses are numbers; typed characters are written as negative codes,
// a held Shift or Ctrl as flags added to the key.
constexpr int SHIFT = 0x10000;
constexpr int CTRL = 0x20000;
constexpr int Char(int ch)
{
	return -1000 - ch;
}

std::string clipboardText;
const char *clipboardReply = nullptr;
void RecordClipboard(const char *text)
{
	clipboardText = text ? text : "null";
}
char *ReplyClipboard()
{
	return const_cast<char *>(clipboardReply);
}

// A 200 x 70 edit at (100, 50): five lines of 14 pixels show, glyphs are
// 7 pixels wide.
class MultiLineEditTest : public testing::Test {
public:
	UIHost host;
	UIMultiLineEdit *edit = nullptr;
	int now = 0;

	void SetUp() override
	{
		edit = new UIMultiLineEdit;
		edit->InitFrame(nullptr, UIRect2D(100, 50, 200, 70), -1, "verdana-14");
		clipboardText.clear();
		clipboardReply = nullptr;
		uii.SetClipboard = RecordClipboard;
		uii.GetWholeClipboard = ReplyClipboard;
	}
	void Press(std::initializer_list<int> keys)
	{
		for (int k : keys) {
			if (k < 0) {
				edit->CharEvent(-1000 - k);
				continue;
			}
			host.heldKeys.clear();
			if (k & SHIFT) {
				host.heldKeys.insert(K_SHIFT);
			}
			if (k & CTRL) {
				host.heldKeys.insert(K_CTRL);
			}
			edit->KeyEvent(k & 0xFFFF, 0);
			host.heldKeys.clear();
		}
	}
	std::string Text()
	{
		str out;
		edit->getData(out);
		return out.c_str();
	}
	// "anchor line,column caret line,column"
	std::string Points() const
	{
		const auto &a = edit->selectionStart;
		const auto &c = edit->selectionEnd;
		return std::to_string(a.line) + "," + std::to_string(a.column) + " " + std::to_string(c.line) + "," +
		       std::to_string(c.column);
	}
	int Top() const { return edit->vertScroll->getTopItem(); }
	// One window-manager frame with the pointer at the edit's client point.
	void Frame(float x, float y, int buttons)
	{
		host.UIFrame(now, 100 + (int)x, 50 + (int)y, buttons);
	}
};

std::string Numbered(int count)
{
	std::string text;
	for (int i = 0; i < count; i++) {
		text += (i ? "\n" : "") + std::to_string(i);
	}
	return text;
}

}  // namespace

TEST_F(MultiLineEditTest, DataInAndOut)
{
	struct Case {
		const char *in;
		int lines;
		const char *out;
	} cases[] = {
	    {"a\r\nb\n", 3, "a\nb\n"},
	    {"", 1, ""},
	    {"\n", 2, "\n"},
	    {"one\rtwo", 1, "onetwo"},
	};
	for (const Case &c : cases) {
		edit->setChanged(true);
		edit->setData(c.in);
		EXPECT_EQ(edit->lines.getCount(), c.lines) << c.in;
		EXPECT_EQ(Text(), c.out) << c.in;
		EXPECT_EQ(edit->vertScroll->getNumItems(), c.lines) << c.in;
		EXPECT_FALSE(edit->IsChanged());
	}
	edit->setData(nullptr);
	EXPECT_EQ(edit->lines.getCount(), 1);
	EXPECT_EQ(Text(), "");
}

TEST_F(MultiLineEditTest, KeySessions)
{
	struct Case {
		const char *name;
		const char *text;
		std::initializer_list<int> keys;
		const char *out;
		const char *points;
		bool changed;
	} cases[] = {
	    {"left at the start stays", "ab\ncd", {K_LEFTARROW, K_UPARROW}, "ab\ncd", "0,0 0,0", false},
	    {"right at the end of the text stays", "ab\ncd", {K_END | CTRL, K_RIGHTARROW, K_DOWNARROW}, "ab\ncd",
	     "1,2 1,2", false},
	    {"right at a line end goes to the next line", "ab\ncd", {K_END, K_RIGHTARROW}, "ab\ncd", "1,0 1,0", false},
	    {"left at a line start goes to the previous end", "ab\ncd", {K_DOWNARROW, K_LEFTARROW}, "ab\ncd",
	     "0,2 0,2", false},
	    {"up keeps the column bounded", "abcd\nx", {K_END | CTRL, K_UPARROW, K_END}, "abcd\nx", "0,4 0,4", false},
	    {"delete at a line end joins", "ab\ncd", {K_END, K_DEL}, "abcd", "0,2 0,2", true},
	    {"delete at the end of the text does nothing", "ab\ncd", {K_END | CTRL, K_DEL}, "ab\ncd", "1,2 1,2",
	     false},
	    {"backspace at a line start joins", "ab\ncd", {K_DOWNARROW, Char(8)}, "abcd", "0,2 0,2", true},
	    {"backspace at the start does nothing", "ab\ncd", {Char(8)}, "ab\ncd", "0,0 0,0", false},
	    {"shift extends from the anchor", "abc\ndef", {K_RIGHTARROW, K_RIGHTARROW | SHIFT, K_DOWNARROW | SHIFT},
	     "abc\ndef", "0,1 1,2", false},
	    {"an arrow without shift collapses", "abc\ndef", {K_RIGHTARROW | SHIFT, K_RIGHTARROW | SHIFT, K_LEFTARROW},
	     "abc\ndef", "0,1 0,1", false},
	    {"shift-home selects back to column 0", "abc", {K_END, K_HOME | SHIFT}, "abc", "0,3 0,0", false},
	    {"typing replaces the selection at the anchor", "abc\ndef",
	     {K_RIGHTARROW, K_DOWNARROW | SHIFT, Char('X')}, "aXef", "0,2 0,2", true},
	    {"delete removes a selection over lines", "abc\ndef\nghi",
	     {K_RIGHTARROW, K_DOWNARROW | SHIFT, K_DOWNARROW | SHIFT, K_DEL}, "ahi", "0,1 0,1", true},
	    {"enter splits the line", "abcd", {K_RIGHTARROW, K_RIGHTARROW, Char(13), Char('x')}, "ab\nxcd", "1,1 1,1",
	     true},
	    {"tab and printable characters are typed, others dropped", "",
	     {Char(9), Char('~'), Char(' '), Char(10), Char(127), Char(200), Char(27)}, "\t~ ", "0,3 0,3", true},
	    {"ctrl-home and ctrl-end", "ab\ncd\nef", {K_END | CTRL, K_HOME | CTRL, K_END}, "ab\ncd\nef", "0,2 0,2",
	     false},
	    {"unhandled keys change nothing", "ab", {K_TAB, K_ESCAPE, 'a'}, "ab", "0,0 0,0", false},
	};
	for (const Case &c : cases) {
		edit->setData(c.text);
		Press(c.keys);
		EXPECT_EQ(Text(), c.out) << c.name;
		EXPECT_EQ(Points(), c.points) << c.name;
		EXPECT_EQ(edit->IsChanged(), c.changed) << c.name;
	}
	EXPECT_FALSE(edit->KeyEvent(K_TAB, 0));
	EXPECT_TRUE(edit->KeyEvent(K_MWHEELDOWN, 0));
}

// Pages of five lines over twelve lines: the first Page Down goes to the
// last visible line, the next a page further; the view follows.
TEST_F(MultiLineEditTest, PagesAndWheel)
{
	edit->setData(Numbered(12).c_str());
	ASSERT_EQ(edit->vertScroll->getPageHeight(), 5);
	Press({K_PGDN});
	EXPECT_EQ(Points(), "4,0 4,0");
	EXPECT_EQ(Top(), 0);
	Press({K_PGDN});
	EXPECT_EQ(Points(), "9,0 9,0");
	EXPECT_EQ(Top(), 5);
	Press({K_PGDN, K_PGDN});
	EXPECT_EQ(Points(), "11,0 11,0");
	EXPECT_EQ(Top(), 7);
	Press({K_PGUP});
	EXPECT_EQ(Points(), "7,0 7,0");
	Press({K_PGUP});
	EXPECT_EQ(Points(), "2,0 2,0");
	EXPECT_EQ(Top(), 2);
	Press({K_MWHEELDOWN, K_MWHEELDOWN, K_MWHEELDOWN, K_MWHEELDOWN});
	EXPECT_EQ(Top(), 7);  // clamped by the scroll bar
	Press({K_MWHEELUP});
	EXPECT_EQ(Top(), 5);
	EXPECT_EQ(Points(), "2,0 2,0");  // the wheel moves only the view
}

// Only typed characters obey `editable`: Delete, cut and paste still
// change the text.
TEST_F(MultiLineEditTest, NotEditable)
{
	edit->setData("abc\ndef");
	uitest::Send(edit, "edit", {"0"});
	Press({Char('x'), Char(13), Char(8)});
	EXPECT_EQ(Text(), "abc\ndef");
	EXPECT_FALSE(edit->IsChanged());
	Press({K_DEL});
	EXPECT_EQ(Text(), "bc\ndef");
	Press({K_RIGHTARROW | SHIFT, K_DEL | SHIFT});
	EXPECT_EQ(Text(), "c\ndef");
	EXPECT_EQ(clipboardText, "b");
	EXPECT_TRUE(edit->IsChanged());

	uitest::Send(edit, "edit", {"1"});
	EXPECT_TRUE(edit->editable);
	host.ClearPrinted();
	uitest::Send(edit, "edit", {});
	EXPECT_FALSE(edit->editable);
	EXPECT_NE(host.Printed().find("Index 1 out of range."), std::string::npos);
}

TEST_F(MultiLineEditTest, Clipboard)
{
	edit->setData("abc\ndef\nghi");
	Press({K_RIGHTARROW, K_DOWNARROW | SHIFT, K_DOWNARROW | SHIFT, K_INS | CTRL});
	EXPECT_EQ(clipboardText, "bc\ndef\ng");
	EXPECT_EQ(Text(), "abc\ndef\nghi");

	// Pasted text is typed: carriage returns vanish, newlines split lines.
	clipboardReply = "X\r\nY";
	Press({K_INS | SHIFT});
	EXPECT_EQ(Text(), "aX\nYhi");
	EXPECT_EQ(Points(), "1,1 1,1");

	// Nothing on the clipboard still deletes the selection.
	clipboardReply = nullptr;
	Press({K_HOME | CTRL, K_END | SHIFT, K_INS | SHIFT});
	EXPECT_EQ(Text(), "\nYhi");
	clipboardText.clear();
	Press({K_INS | CTRL});  // an empty selection copies nothing
	EXPECT_EQ(clipboardText, "");
}

// A click lands before or after a character by which half it hits; the
// last character of a line always gives the line's end.
TEST_F(MultiLineEditTest, PointsUnderClicks)
{
	edit->setData("abcd\n\nxy");
	struct Case {
		float x, y;
		const char *point;
	} cases[] = {
	    {0, 0, "0,0"},   {3.5f, 1, "0,0"}, {3.6f, 1, "0,1"}, {10, 1, "0,1"},   {11, 1, "0,2"},
	    {22, 1, "0,4"},  {500, 1, "0,4"},  {-5, 20, "1,0"},  {50, 20, "1,0"},  {1, 30, "2,0"},
	    {8, 30, "2,2"},  {1, 900, "2,0"},  {3, -20, "0,0"},
	};
	for (const Case &c : cases) {
		UIMultiLineEdit::selectionpoint_s p;
		edit->PointToSelectionPoint(UIPoint2D(c.x, c.y), p);
		EXPECT_EQ(std::to_string(p.line) + "," + std::to_string(p.column), c.point) << c.x << " " << c.y;
	}
	UIMultiLineEdit::selectionpoint_s p{1, 999999};
	edit->BoundSelectionPoint(p);
	EXPECT_EQ(p.column, 0);
	p = {99, 999999};
	edit->BoundSelectionPoint(p);
	EXPECT_EQ(std::to_string(p.line) + "," + std::to_string(p.column), "2,2");
}

// A press and a drag select through the window manager; the pointer held
// below the text scrolls one step at once, then every 0.25 s, until the
// last line shows; the release stops it and frees the pointer.
TEST_F(MultiLineEditTest, DragBelowTheTextScrolls)
{
	edit->setData(Numbered(10).c_str());
	Frame(1, 1, 0);
	Frame(1, 1, UI_MOUSE_LEFT);
	EXPECT_EQ(edit->mouseSelecting, 1);
	EXPECT_EQ(uWinMan.getFirstResponder(), edit);
	std::vector<int> steps;
	int top = Top();
	for (; now <= 2000; now += 50) {
		Frame(1, 80, UI_MOUSE_LEFT);
		if (Top() != top) {
			top = Top();
			steps.push_back(now);
		}
	}
	EXPECT_EQ(steps, (std::vector<int>{50, 300, 550, 800, 1050}));
	EXPECT_EQ(Top(), 5);
	EXPECT_EQ(Points(), "0,1 9,1");  // a click on a last character is its end
	Frame(1, 80, 0);
	EXPECT_EQ(edit->mouseSelecting, 0);
	EXPECT_EQ(uWinMan.getFirstResponder(), nullptr);
	EXPECT_FALSE(edit->EventPending(EV_UIMultiLineEdit_DragTimer));
}

TEST_F(MultiLineEditTest, CvarAndScrollBar)
{
	Cvar_Set("ui_notes", "first\nsecond");
	uitest::Send(edit, "updatecvar", {});  // nothing linked yet
	EXPECT_EQ(Text(), "");
	edit->LinkCvar("ui_notes");
	uitest::Send(edit, "updatecvar", {});
	EXPECT_EQ(Text(), "first\nsecond");
	edit->LinkCvar("ui_missing");
	uitest::Send(edit, "updatecvar", {});
	EXPECT_EQ(Text(), "");  // an unknown cvar reads as ""
	EXPECT_STREQ(Cvar_VariableString("ui_notes"), "first\nsecond");

	// A new frame replaces the bar; a resize sets its page and place.
	edit->InitFrame(nullptr, UIRect2D(100, 50, 200, 70), -1, "verdana-14");
	int bars = 0;
	for (UIWidget *c = edit->getFirstChild(); c; c = edit->getNextChild(c)) {
		bars += c->inheritsFrom(&UIVertScroll::ClassInfo) ? 1 : 0;
	}
	EXPECT_EQ(bars, 1);
	edit->setSize(UISize2D(300, 140));
	EXPECT_EQ(edit->vertScroll->getPageHeight(), 10);
	EXPECT_EQ(uitest::Rect(edit->vertScroll->getFrame()), "284 0 16 140");
	EXPECT_TRUE(edit->CanActivate());
}

// Selected text is white on the selection colour; the caret is a 2-pixel
// black box while the edit is active, in the second half of each 750 ms.
TEST_F(MultiLineEditTest, DrawsSelectionAndCaret)
{
	edit->setData("abcd\nef");
	Press({K_RIGHTARROW, K_DOWNARROW | SHIFT});
	uWinMan.ActivateControl(edit);
	struct Case {
		int time;
		bool caret;
	} cases[] = {{374, false}, {375, true}, {749, true}, {750, false}, {1125, true}};
	for (const Case &c : cases) {
		host.draws.clear();
		host.Frame(c.time);
		const Lines boxes = host.Draws("DrawBox");
		Lines strings;
		for (const std::string &s : host.Draws("DrawString")) {
			if (s.rfind("DrawString verdana-14", 0) == 0) {
				strings.push_back(s.substr(22));
			}
		}
		EXPECT_EQ(strings, (Lines{"\"abcd\" 0 0 1", "\"bcd\" 7 0 3", "\"ef\" 0 14 1", "\"f\" 7 14 -1"})) << c.time;
		EXPECT_NE(std::find(boxes.begin(), boxes.end(), "DrawBox 0 14 7 14"), boxes.end()) << c.time;
		const bool hasCaret = std::find(boxes.begin(), boxes.end(), "DrawBox 7 14 2 14") != boxes.end();
		EXPECT_EQ(hasCaret, c.caret) << c.time;
		EXPECT_NE(std::find(boxes.begin(), boxes.end(), "DrawBox 7 0 21 14"), boxes.end()) << c.time;
	}
	uWinMan.DeactivateCurrentControl();
	host.draws.clear();
	host.Frame(1125);
	const Lines boxes = host.Draws("DrawBox");
	EXPECT_EQ(std::find(boxes.begin(), boxes.end(), "DrawBox 7 14 2 14"), boxes.end());
}

TEST_F(MultiLineEditTest, HostileSizes)
{
	const std::string longLine(10240, 'w');
	edit->setData((longLine + "\n" + longLine).c_str());
	Press({K_END, K_DEL, Char('z'), K_END | SHIFT, Char(13)});
	EXPECT_EQ(Text(), longLine + "z\n");
	Frame(150, 1, UI_MOUSE_LEFT);
	Frame(150, 1, 0);
	EXPECT_EQ(Points(), "0,21 0,21");
	UIMultiLineEdit::selectionpoint_s p;
	edit->PointToSelectionPoint(UIPoint2D(1e9f, 1e9f), p);
	EXPECT_EQ(std::to_string(p.line) + "," + std::to_string(p.column), "1,0");
	edit->PointToSelectionPoint(UIPoint2D(-1e30f, -1e30f), p);
	EXPECT_EQ(std::to_string(p.line) + "," + std::to_string(p.column), "0,0");
	host.Frame(400);

	// A widget too short for one line still moves and edits.
	edit->setSize(UISize2D(200, 5));
	edit->setData("a\nb\nc");
	Press({K_PGDN, K_PGDN, K_DOWNARROW, K_PGUP, Char('q')});
	EXPECT_EQ(edit->lines.getCount(), 3);
	host.Frame(800);
}
