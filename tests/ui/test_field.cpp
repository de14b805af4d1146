// The edit field: typing and editing keys through a real cvar, Enter with
// the command handler and the link command, the text read back every frame,
// the scrolled view of long texts and the blinking caret.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/ufield.h"
#include "ui/uwinman.h"

using uitest::handled;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Key presses are numbers; typed characters are written as negative codes.
constexpr int Char(int ch)
{
	return -1000 - ch;
}

// A 200 x 24 field at (50, 50) linked to "ui_field" and "say"; glyphs are
// 6 pixels wide.
class FieldTest : public testing::Test {
public:
	UIHost host;
	UIField *field = nullptr;
	int now = 0;

	void Make(const char *cvar)
	{
		delete field;
		field = new UIField;
		field->InitFrame(nullptr, UIRect2D(50, 50, 200, 24), -1, "verdana-12");
		field->LinkCvar("ui_field");
		field->LinkCommand("say");
		field->InitializeCommandHandler(uitest::RecordHandler);
		Cvar_Set("ui_field", cvar);
		handled.clear();
		host.commands.clear();
		Frame();
	}
	// One frame; what the field printed.
	Lines Frame(int msec = -1)
	{
		host.draws.clear();
		host.Frame(msec < 0 ? now += 10 : now = msec);
		return host.Draws("DrawString");
	}
	// Keys and characters in order; which keys were taken.
	std::string Input(std::initializer_list<int> inputs)
	{
		std::string taken;
		for (int in : inputs) {
			if (in <= -1000) {
				field->CharEvent(-1000 - in);
			} else {
				taken += field->KeyEvent(in, 0) ? "y" : "n";
			}
		}
		return taken;
	}
	static std::string Cvar() { return Cvar_FindVar("ui_field")->string; }
};

}  // namespace

TEST_F(FieldTest, Editing)
{
	const std::string full(255, 'f');
	struct Case {
		const char *name;
		std::string before;
		int cursor;  // placed after the first frame
		std::function<std::string(FieldTest &)> run;
		std::string taken;
		std::string cvar;
		int endCursor;
	} cases[] = {
	    {"typing inserts at the cursor", "ac", 1, [](FieldTest &t) { return t.Input({Char('b'), Char('d')}); }, "",
	     "abdc", 3},
	    {"a full field takes no more", full, 255, [](FieldTest &t) { return t.Input({Char('x')}); }, "", full, 255},
	    {"backspace at the start and delete at the end change nothing", "abc", 0,
	     [](FieldTest &t) {
		     t.Input({Char(8)});
		     t.field->edit.cursor = 3;
		     return t.Input({K_DEL});
	     },
	     "y", "abc", 3},
	    {"backspace and delete inside", "abcd", 2, [](FieldTest &t) { return t.Input({Char(8), K_DEL}); }, "y", "ad",
	     1},
	    {"arrows, home and end move the cursor", "abcd", 2,
	     [](FieldTest &t) { return t.Input({K_LEFTARROW, K_LEFTARROW, K_LEFTARROW, K_END, K_RIGHTARROW, K_HOME}); },
	     "yyyyyy", "abcd", 0},
	    {"Ctrl+A and Ctrl+E as keys", "abcd", 2,
	     [](FieldTest &t) {
		     t.host.heldKeys.insert(K_CTRL);
		     std::string taken = t.Input({'e'});
		     EXPECT_EQ(t.field->edit.cursor, 4);
		     taken += t.Input({'A'});
		     EXPECT_EQ(t.field->edit.cursor, 0);
		     taken += t.Input({'E', 'a', 'l'});
		     t.host.heldKeys.clear();
		     return taken;
	     },
	     "yyyyy", "abcd", 0},
	    {"Ctrl+A and Ctrl+E as codes 1 and 5", "abcd", 2, [](FieldTest &t) { return t.Input({Char(5)}); }, "",
	     "abcd", 4},
	    {"Ctrl+L is swallowed, plain l is not", "abcd", 0,
	     [](FieldTest &t) {
		     t.host.heldKeys.insert(K_CTRL);
		     std::string taken = t.Input({'l'});
		     t.host.heldKeys.clear();
		     return taken + t.Input({'l'});
	     },
	     "yn", "abcd", 0},
	    {"arrows up and down and tab are not taken", "ab", 1,
	     [](FieldTest &t) { return t.Input({K_UPARROW, K_DOWNARROW, K_TAB, K_PGUP, K_ESCAPE}); }, "nnnnn", "ab", 1},
	    {"insert is swallowed, with or without shift", "ab", 1,
	     [](FieldTest &t) {
		     std::string taken = t.Input({K_INS});
		     t.host.heldKeys.insert(K_SHIFT);
		     taken += t.Input({K_INS, K_KP_INS});
		     t.host.heldKeys.clear();
		     return taken + t.Input({K_KP_INS});
	     },
	     "yyyn", "ab", 1},
	    {"control codes are ignored, high bytes typed", "", 0,
	     [](FieldTest &t) { return t.Input({Char(22), Char(3), Char(7), Char(31), Char(127), Char(200), Char(32)}); },
	     "", "\x7f\xc8 ", 3},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Make(c.before.c_str());
		field->edit.cursor = c.cursor;
		EXPECT_EQ(c.run(*this), c.taken);
		EXPECT_EQ(Cvar(), c.cvar);
		EXPECT_EQ(field->edit.cursor, c.endCursor);
		EXPECT_EQ(host.commands, Lines{});
	}
}

// Enter writes the cvar, hands the text with a newline to the handler,
// then stuffs the link command, a blank, the text and a newline.
TEST_F(FieldTest, Enter)
{
	Make("hello");
	EXPECT_TRUE(field->KeyEvent(K_ENTER, 0));
	EXPECT_EQ(handled, Lines{"hello\n null"});
	EXPECT_EQ(host.commands, Lines{"say hello\n"});

	Make("");
	EXPECT_TRUE(field->KeyEvent(K_KP_ENTER, 0));
	EXPECT_EQ(handled, Lines{"\n null"});
	EXPECT_EQ(host.commands, Lines{"say \n"});

	// Without a link command or a handler, and without a cvar: the typed
	// text stays the field's own.
	Make("x");
	field->LinkCommand("");
	field->InitializeCommandHandler(nullptr);
	field->LinkCvar("");
	field->edit.cursor = 1;
	Input({Char('y')});
	EXPECT_TRUE(field->KeyEvent(K_ENTER, 0));
	Frame();
	EXPECT_STREQ(field->edit.buffer, "xy");
	EXPECT_EQ(Cvar(), "x");
	EXPECT_EQ(host.commands, Lines{});
	EXPECT_EQ(handled, Lines{});
}

// The cvar is the content: a change from the console shows on the next
// frame, and a cursor past its new end follows it.
TEST_F(FieldTest, FollowsItsCvar)
{
	Make("a longer text");
	field->edit.cursor = 12;
	Cvar_Set("ui_field", "short");
	EXPECT_EQ(field->edit.cursor, 12);
	Frame();
	EXPECT_STREQ(field->edit.buffer, "short");
	EXPECT_EQ(field->edit.cursor, 5);

	// A text longer than the field can hold is cut to 255 characters.
	Cvar_Set("ui_field", std::string(300, 'z').c_str());
	Frame();
	EXPECT_EQ(std::string(field->edit.buffer), std::string(255, 'z'));
	// Full: a typed character is dropped and nothing is written.
	Input({Char('q')});
	EXPECT_EQ(Cvar(), std::string(300, 'z'));
}

// 40 glyphs of 6 pixels do not fit in 200 pixels after the 10-pixel
// indent: with the cursor at the end the view starts at 10, so the end and
// the caret fit, and at 9 with the cursor at 20; with the cursor at 5,
// short of the overflow, it starts there. The text sits 5 pixels above the bottom; the caret blinks.
TEST_F(FieldTest, ScrollsLongTextsAndBlinks)
{
	const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
	Make(text.c_str());
	field->edit.cursor = 40;
	EXPECT_EQ(Frame(), Lines{"DrawString verdana-12 \"" + text.substr(10) + "\" 10 7 -1"});
	field->edit.cursor = 5;
	EXPECT_EQ(Frame(), Lines{"DrawString verdana-12 \"" + text.substr(5) + "\" 10 7 -1"});
	field->edit.cursor = 20;
	EXPECT_EQ(Frame(), Lines{"DrawString verdana-12 \"" + text.substr(9) + "\" 10 7 -1"});

	uWinMan.ActivateControl(field);
	ASSERT_TRUE(field->IsActive());
	EXPECT_EQ(Frame(250), (Lines{"DrawString verdana-12 \"" + text.substr(9) + "\" 10 7 -1",
	                             "DrawString verdana-12 \"|\" 75 7 -1"}));
	EXPECT_EQ(Frame(500).size(), 1u);
	EXPECT_EQ(Frame(999).size(), 2u);

	// A short text starts at 0; in a low field it is centred.
	Make("abc");
	uWinMan.ActivateControl(field);
	field->edit.cursor = 3;
	field->setSize(UISize2D(200, 20));
	EXPECT_EQ(Frame(1250), (Lines{"DrawString verdana-12 \"abc\" 10 4 -1", "DrawString verdana-12 \"|\" 27 4 -1"}));
}
