// The console widget and the floating console: wrapping into at most ten
// display lines an item, the 300-item scroll-back and its view, the input
// line with history and completion from the real command and cvar tables,
// and the floating console that only signals its close button.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cmd.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/uconsole.h"
#include "ui/uwinman.h"

using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// RecordLine is a free function with no fixture to write to, so the lines land in this shared
// list. SetUp empties it for the fixture's tests, and the floating console test, which has no
// fixture, does so itself.
Lines submitted;
void RecordLine(const char *text)
{
	submitted.push_back(text);
}

// A console of 216 x 154 pixels in "verdana-14" (7 pixels a character, 14
// high): with the 16-pixel scroll bar a line holds 28 characters, and the
// page is 10 lines above the input line.
class ConsoleTest : public testing::Test {
public:
	UIHost host;
	UIConsole *console = nullptr;

	void SetUp() override
	{
		console = new UIConsole;
		console->InitFrame(nullptr, UIRect2D(0, 0, 216, 154), BORDERSTYLE_NONE, "verdana-14");
		submitted.clear();
	}
	void TearDown() override { delete console; }
	const UIConsole::item &Newest() const { return console->items[console->getLastItem()]; }
	// Joins the line lengths with blanks, as in "28 -1". A closing -1 marks a last line that takes
	// whatever text is left.
	std::string Lengths(const UIConsole::item &it) const
	{
		std::string text;
		for (int k = 0; k < it.lineCount; k++) {
			text += (k ? " " : "") + std::to_string(it.lineLength[k]);
		}
		return text;
	}
	void Type(const std::string &text)
	{
		for (char c : text) {
			// Where char is signed, a byte such as 0xe9 would arrive as a negative number without
			// the cast.
			console->CharEvent((unsigned char)c);
		}
	}
	std::string Input() const { return console->input.c_str(); }
};

}  // namespace

TEST_F(ConsoleTest, OutputWrapsIntoAtMostTenLines)
{
	struct Case {
		const char *what;
		std::string text;
		int width;
		const char *lengths;
		int items;
	};
	const std::string x28(28, 'x');
	// 40 letters give a line of 28 and a rest of 12; 20 * 28 letters give nine full lines and a
	// tenth that holds the other 308. At 1 pixel each line after the empty first one still takes a
	// character, so the wrapping moves on: a, b, c with its blank, d, e and the rest, f.
	const Case cases[] = {
	    {"words that fit", "aaa bbb", 216, "-1", 1},
	    {"a word wider than the console", std::string(40, 'x'), 216, "28 -1", 1},
	    {"words move to the next line", "aaaa " + x28, 216, "5 -1", 1},
	    {"20 lines of output: 9 and the rest", std::string(20 * 28, 'x'), 216, "28 28 28 28 28 28 28 28 28 -1", 1},
	    {"exactly 9 lines close the item", std::string(8 * 28 + 5, 'x'), 216, "", 2},
	    {"10 KB without a space", std::string(10240, 'y'), 216, "28 28 28 28 28 28 28 28 28 -1", 1},
	    {"control bytes and bytes from 128", "\x01\x1f\xe9\xff ok", 216, "-1", 1},
	    {"a console 1 pixel wide", "abc def", 1, "0 1 1 2 1 1 -1", 1},
	};
	for (const Case &c : cases) {
		console->Clear();
		console->setSize(UISize2D((float)c.width, 154));
		console->AddText(c.text.c_str());
		EXPECT_EQ(console->numItems, c.items) << c.what;
		const UIConsole::item &first = console->items[console->getFirstItem()];
		// Two items mean that the text closed its item at nine lines and opened an empty one. The
		// next output must land in that one, and the lengths column is not used.
		if (c.items == 2) {
			EXPECT_EQ(first.lineCount, 9) << c.what;
			EXPECT_EQ(Newest().lineCount, 0) << c.what;
			console->AddText("next");
			EXPECT_EQ(std::string(Newest().text.c_str()), "next");
		} else {
			EXPECT_EQ(Lengths(first), c.lengths) << c.what;
		}
		host.Frame(0);  // draws without reading past a table
	}
	console->Clear();
	console->AddText("");
	EXPECT_EQ(Newest().lineCount, 0);
}

TEST_F(ConsoleTest, ScrollBackKeeps300ItemsAndTheView)
{
	for (int i = 0; i < 320; i++) {
		console->AddText(("line " + std::to_string(i) + "\n").c_str());
	}
	EXPECT_EQ(console->numItems, 300);
	EXPECT_EQ(std::string(console->items[console->getFirstItem()].text.c_str()), "line 21");
	UIVertScroll *bar = console->scrollBar;
	EXPECT_EQ(bar->getNumItems(), 299);
	EXPECT_EQ(bar->getTopItem(), 289);  // at the end
	console->AddText("more\n");
	EXPECT_EQ(bar->getTopItem(), 289);

	// Scrolled back, the view moves up by the dropped item's lines.
	bar->setTopItem(100);
	console->AddText("again\n");
	EXPECT_EQ(bar->getTopItem(), 99);
	// A page is 10 lines, from 99 to 89, and a wheel step is 2, from 89 to 91.
	console->KeyEvent(K_PGUP, 0);
	EXPECT_EQ(bar->getTopItem(), 89);
	console->KeyEvent(K_MWHEELDOWN, 0);
	EXPECT_EQ(bar->getTopItem(), 91);
	// With Ctrl held, Home and End move the view; without it, Home moves the cursor in the input
	// line.
	host.heldKeys = {K_CTRL};
	console->KeyEvent(K_HOME, 0);
	EXPECT_EQ(bar->getTopItem(), 0);
	console->KeyEvent(K_END, 0);
	EXPECT_EQ(bar->getTopItem(), 289);

	// A resize keeps the end in view.
	console->setSize(UISize2D(216, 294));
	// 294 pixels hold 21 rows of 14, and one of them is the input line.
	EXPECT_EQ(bar->getPageHeight(), 20);
	EXPECT_EQ(bar->getTopItem(), 299 - 20);
}

// The client types Backspace, Tab, Enter and Escape as characters after
// their key: the console acts on the key alone.
TEST_F(ConsoleTest, ControlKeysTypedAfterTheirKeyActOnce)
{
	console->setConsoleHandler(RecordLine);
	Type("abc");
	const struct {
		int key;
		int typed;
	} presses[] = {{K_BACKSPACE, 8}, {K_ESCAPE, 27}, {K_ENTER, 13}};
	// The submitted "ab" shows that character 8 erased no second letter and that Escape kept the
	// line. The "d" typed later shows that 13 left nothing in the input.
	for (const auto &p : presses) {
		console->KeyEvent(p.key, 0);
		console->CharEvent(p.typed);
	}
	// The keypad's Enter is Enter.
	Type("d");
	console->KeyEvent(K_KP_ENTER, 0);
	console->CharEvent(13);
	EXPECT_EQ(submitted, (Lines{"ab\n", "d\n"}));
	EXPECT_EQ(Input(), "");
}

TEST_F(ConsoleTest, EnterEchoesAndKeepsTheHistory)
{
	console->setConsoleHandler(RecordLine);
	// Enter on an empty input neither echoes nor calls the handler.
	console->KeyEvent(K_ENTER, 0);
	EXPECT_EQ(console->numItems, 0);
	Type("ine");
	console->KeyEvent(K_HOME, 0);
	Type("l");
	console->CharEvent(7);
	console->CharEvent(0xe9);
	console->KeyEvent(K_ENTER, 0);
	Type("line");
	console->KeyEvent(K_ENTER, 0);
	EXPECT_EQ(submitted, (Lines{"line\n", "line\n"}));
	EXPECT_EQ(std::string(console->items[console->getFirstItem()].text.c_str()), ">line");
	// The same line entered twice in a row is kept once, though it is submitted both times.
	ASSERT_EQ(console->history.size(), 1u);

	// With "line" this makes 22 entries. The history keeps 20, so "line" and "l0" go and "l1" is
	// the oldest.
	for (int i = 0; i < 21; i++) {
		Type("l" + std::to_string(i));
		console->KeyEvent(K_ENTER, 0);
	}
	ASSERT_EQ(console->history.size(), 20u);
	EXPECT_EQ(std::string(console->history.front().c_str()), "l1");
	// Down has nothing newer to show at first. Up twice passes "l20" to reach "l19", and Down past
	// the newest entry gives the empty input back.
	console->KeyEvent(K_DOWNARROW, 0);
	EXPECT_EQ(Input(), "");
	console->KeyEvent(K_UPARROW, 0);
	console->KeyEvent(K_UPARROW, 0);
	EXPECT_EQ(Input(), "l19");
	console->KeyEvent(K_DOWNARROW, 0);
	EXPECT_EQ(Input(), "l20");
	console->KeyEvent(K_DOWNARROW, 0);
	EXPECT_EQ(Input(), "");
}

TEST_F(ConsoleTest, CompletionWalksCommandsThenCvars)
{
	Cmd_AddCommand("zqalpha", nullptr);
	Cmd_AddCommand("zqbeta", nullptr);
	Cvar_Get("zqcvar", "1", 0);
	Type("zq");
	// A set, because the order of the two commands does not matter here. The steps count on these
	// three being the only names that begin with "zq".
	std::set<std::string> commands;
	for (int i = 0; i < 2; i++) {
		console->KeyEvent(K_TAB, 0);
		commands.insert(Input());
	}
	EXPECT_EQ(commands, (std::set<std::string>{"zqalpha ", "zqbeta "}));
	console->KeyEvent(K_TAB, 0);
	EXPECT_EQ(Input(), "zqcvar ");
	// After the last match Tab gives back the typed text, and one more Tab starts over. Backspace
	// then drops the whole completion instead of one letter, while typing a character accepts it,
	// blank included.
	console->KeyEvent(K_TAB, 0);
	EXPECT_EQ(Input(), "zq");
	console->KeyEvent(K_TAB, 0);
	EXPECT_NE(Input(), "zq");
	console->KeyEvent(K_BACKSPACE, 0);
	EXPECT_EQ(Input(), "zq");
	EXPECT_EQ(console->cursor, 2);
	console->KeyEvent(K_TAB, 0);
	const std::string name = Input();
	Type("x");
	EXPECT_EQ(Input(), name + "x");

	// Clear has to empty the input line too, or "qqqq" would be added to the accepted name.
	console->Clear();
	Type("qqqq");
	console->KeyEvent(K_TAB, 0);
	EXPECT_EQ(Input(), "qqqq");
	Cmd_RemoveCommand("zqalpha");
	Cmd_RemoveCommand("zqbeta");
}

TEST_F(ConsoleTest, TheCursorBlinksOnlyWhileActive)
{
	Type("ab");
	uWinMan.ActivateControl(console);
	// Three characters of 7 pixels put the cursor at x = 21, and ten lines of 14 above it at y =
	// 140.
	const std::string cursorBox = "DrawBox 21 140 1 14";  // after ">ab"
	// In each 750 ms the cursor is hidden from 0 to 375 and shown from 376 to 749; 750 begins the
	// next round.
	for (int t : {375, 376, 749, 750}) {
		host.draws.clear();
		host.Frame(t);
		const Lines boxes = host.Draws("DrawBox");
		const bool shown = std::find(boxes.begin(), boxes.end(), cursorBox) != boxes.end();
		EXPECT_EQ(shown, t % 750 >= 376) << t;
	}
	UIWidget *other = new UIWidget;
	other->InitFrame(nullptr, UIRect2D(300, 300, 10, 10), -1, nullptr);
	other->AllowActivate(true);
	uWinMan.ActivateControl(other);
	host.draws.clear();
	// 376 falls in the shown part, so the missing box must come from the lost focus.
	host.Frame(376);
	const Lines boxes = host.Draws("DrawBox");
	EXPECT_EQ(std::find(boxes.begin(), boxes.end(), cursorBox), boxes.end());
	delete other;
}

TEST(FloatingConsole, TypesSubmitsAndOnlySignalsItsClose)
{
	UIHost host;
	submitted.clear();
	UIFloatingConsole *win = new UIFloatingConsole;
	win->setConsoleHandler(RecordLine);
	win->Create(nullptr, UIRect2D(50, 50, 300, 200), "Console", UBlack, UWhite);
	ASSERT_NE(win->console.Pointer(), nullptr);
	EXPECT_EQ(uitest::Rect(win->console->getFrame()), "0 0 296 158");
	uWinMan.ActivateControl(win);
	EXPECT_EQ(uWinMan.ActiveControl(), win->console.Pointer());
	// The input goes through the window manager, so it arrives only if the window passed its focus
	// on to the console.
	for (char c : std::string("line")) {
		uWinMan.CharEvent(c);
	}
	uWinMan.KeyEvent(K_ENTER, 0);
	EXPECT_EQ(submitted, Lines{"line\n"});
	win->AddText("out\n");
	// The echo ">line", then "out", then the empty item opened by its newline.
	EXPECT_EQ(win->console->numItems, 3);

	UIProbe probe;
	win->Connect(&probe, UIFloatingWindow::W_ClosePressed, EV_UITest_Pong);
	// Becomes null if the window is deleted. A plain floating window removes itself on this event;
	// this one must outlive both signals and the frame, so the test deletes it.
	mSafePtr<UIFloatingConsole> alive = win;
	uitest::heard.clear();
	uitest::Send(win, "floatingwindow_close_pressed", {});
	uitest::Send(win, "floatingwindow_close_pressed", {});
	host.Frame(10);
	EXPECT_EQ(uitest::heard.size(), 2u);
	EXPECT_NE(alive.Pointer(), nullptr);
	delete win;
}
