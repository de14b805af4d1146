// The window manager: mouse routing and capture, focus, window cycling and
// the tab order, the cursor, the bindable commands, and the library's
// start-up, shutdown and resolution change around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cvar.h"
#include "tests/support/drop_error.h"
#include "tests/ui/support_host.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/ulabel.h"
#include "ui/uwidgetcontainer.h"
#include "ui/uwinman.h"

using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// What the probes heard, with the pointer's whole-pixel floats written short.
Lines Heard()
{
	// Works on copies, so uitest::heard keeps its text. "A mouse_moved 250.000000 50.000000 0"
	// comes out as "A mouse_moved 250 50 0", which is the form the expected lines in these tests
	// use.
	Lines lines;
	for (std::string line : uitest::heard) {
		// Each pass erases the point and its six zeros, seven characters in all. A fractional
		// value such as 10.500000 has no such run and stays as it is.
		for (size_t at; (at = line.find(".000000")) != std::string::npos;) {
			line.erase(at, 7);
		}
		lines.push_back(line);
	}
	return lines;
}

// Makes a widget whose name starts every line it logs. With a null parent it sits directly under
// uWinMan, at the end of uWinMan.children; otherwise x and y count from the parent's corner.
// Callers do not free it unless the test is about deletion.
UIProbeWidget *Probe(const char *name, UIWidget *parent, float x, float y, float w, float h)
{
	UIProbeWidget *p = new UIProbeWidget;
	p->InitFrame(parent, x, y, w, h, BORDERSTYLE_NONE, nullptr);
	p->setName(name);
	return p;
}

// gtest builds a new fixture for every test, so host and clock start afresh each time.
class WinManTest : public testing::Test {
protected:
	UIHost host;
	int now = 0;

	// One frame; what the probes heard in it.
	Lines Frame(int x, int y, int buttons)
	{
		// Cleared before the frame, so lines logged by set-up code or by an earlier frame never
		// reach the result.
		uitest::heard.clear();
		// The clock moves on before the call: frames run at 10, 20, 30 and so on, and no two share
		// a time.
		host.UIFrame(now += 10, x, y, buttons);
		return Heard();
	}
};

}  // namespace

// The screen: A and B side by side; a window W (which takes the focus)
// holding the label L; a disabled button D inside its parent P.
TEST(WinManRouting, RoutesTheMouse)
{
	struct Scene {
		UIProbeWidget *a, *b, *w, *l, *p, *d;
	};
	// One frame of input and the exact lines it must cause, in order. The buttons are a bit mask
	// of what is held: 1 left, 2 right, 4 center, so 3 is left with right and 7 is all three.
	struct Step {
		int x, y, buttons;
		Lines heard;
	};
	// The first step of each case only sets the starting position and held buttons, and what it
	// causes is not compared. A case that opens with {50, 50, 1} therefore starts with the left
	// button already down over A.
	const struct {
		const char *what;
		std::function<void(Scene &)> before;  // after the first step
		std::vector<Step> steps;
		const char *focus;  // name of the focused widget at the end, "" for none
	} cases[] = {
	    {"exit before enter, then motion",
	     nullptr,
	     {{50, 50, 0, {}}, {250, 50, 0, {"A mouse_exited 250 50 0", "B mouse_entered 250 50 0", "B mouse_moved 250 50 0"}}},
	     ""},
	    {"holding still sends nothing", nullptr, {{50, 50, 0, {}}, {50, 50, 0, {}}}, ""},
	    {"a left drag is no plain motion",
	     nullptr,
	     {{50, 50, 1, {}},
	      {60, 55, 1, {"A left_mousedragged 60 55 1"}},
	      {70, 55, 0, {"A mouse_moved 70 55 0", "A left_mouse_up 70 55 0", "A any_mouse_up 70 55 0"}}},
	     ""},
	    {"drags of all three buttons",
	     nullptr,
	     {{50, 50, 7, {}},
	      {51, 50, 7, {"A left_mousedragged 51 50 7", "A right_mousedragged 51 50 7", "A center_mousedragged 51 50 7"}}},
	     ""},
	    {"a button pressed while moving is no drag yet",
	     nullptr,
	     {{50, 50, 0, {}}, {55, 50, 2, {"A right_mouse_down 55 50 2", "A any_mouse_down 55 50 2"}}},
	     ""},
	    {"press and release",
	     nullptr,
	     {{50, 50, 0, {}},
	      {50, 50, 1, {"A left_mouse_down 50 50 1", "A any_mouse_down 50 50 1"}},
	      {50, 50, 0, {"A left_mouse_up 50 50 0", "A any_mouse_up 50 50 0"}},
	      {50, 50, 4, {"A center_mouse_down 50 50 4", "A any_mouse_down 50 50 4"}},
	      {50, 50, 0, {"A center_mouse_up 50 50 0", "A any_mouse_up 50 50 0"}}},
	     ""},
	    {"right while left is held",
	     nullptr,
	     {{50, 50, 1, {}}, {50, 50, 3, {"A right_mouse_down 50 50 3", "A any_mouse_down 50 50 3"}}},
	     ""},
	    {"one button down and another up in one frame",
	     nullptr,
	     {{50, 50, 1, {}},
	      {50, 50, 2,
	       {"A left_mouse_up 50 50 2", "A right_mouse_down 50 50 2", "A any_mouse_down 50 50 2",
	        "A any_mouse_up 50 50 2"}}},
	     ""},
	    {"a press on a label focuses its window",
	     nullptr,
	     {{315, 215, 0, {}}, {315, 215, 1, {"L left_mouse_down 315 215 1", "L any_mouse_down 315 215 1"}}},
	     "W"},
	    {"a press on empty screen keeps the focus",
	     [](Scene &s) { uWinMan.ActivateControl(s.w); },
	     {{600, 450, 0, {}}, {600, 450, 1, {}}},
	     "W"},
	    {"the capturer hears the pointer outside itself",
	     [](Scene &s) { uWinMan.setFirstResponder(s.a); },
	     {{50, 50, 0, {}},
	      {250, 50, 0, {"A mouse_moved 250 50 0"}},
	      {250, 50, 1, {"A left_mouse_down 250 50 1", "A any_mouse_down 250 50 1"}}},
	     ""},
	    {"a deleted capturer hands the pointer back",
	     [](Scene &s) {
		     // The capture has to be in place before the deletion. On the next frame B then hears
		     // an enter and a motion, with no exit from the deleted A.
		     uWinMan.setFirstResponder(s.a);
		     delete s.a;
	     },
	     {{50, 50, 0, {}}, {250, 50, 0, {"B mouse_entered 250 50 0", "B mouse_moved 250 50 0"}}},
	     ""},
	    {"a disabled button and its parent hear nothing",
	     [](Scene &s) { s.d->enabled = false; },
	     {{50, 50, 0, {}}, {415, 15, 0, {"A mouse_exited 415 15 0"}}, {415, 15, 1, {}}, {420, 15, 1, {}}},
	     ""},
	};
	// Cases move the focus, set a capturer, disable a widget or delete one, so each builds its own
	// host and widgets.
	for (const auto &c : cases) {
		UIHost host;
		int now = 0;
		Scene s;
		s.a = Probe("A", nullptr, 0, 0, 100, 100);
		s.b = Probe("B", nullptr, 200, 0, 100, 100);
		s.w = Probe("W", nullptr, 300, 200, 200, 200);
		// W is the only widget here that accepts the focus. The press on L can thus end with W
		// focused, while presses on A leave the focus empty.
		s.w->AllowActivate(true);
		// On screen L covers x 310 to 360 and y 210 to 230, so the press at 315, 215 lands on it
		// and not on the bare part of W.
		s.l = Probe("L", s.w, 10, 10, 50, 20);
		s.p = Probe("P", nullptr, 400, 0, 100, 100);
		// On screen D covers 410 to 440 by 10 to 40. The points 415, 15 and 420, 15 are inside
		// both D and P, which shows that a disabled D does not pass the event up to P.
		s.d = Probe("D", s.p, 10, 10, 30, 30);
		for (size_t i = 0; i < c.steps.size(); i++) {
			const Step &step = c.steps[i];
			uitest::heard.clear();
			host.UIFrame(now += 10, step.x, step.y, step.buttons);
			const Lines heard = Heard();
			if (i > 0) {
				EXPECT_EQ(heard, step.heard) << c.what << ", step " << i;
			}
			// Runs after the first frame, when the pointer already has its starting place.
			// Anything the change itself logs is cleared before the next step.
			if (i == 0 && c.before) {
				c.before(s);
			}
		}
		// No focus is a null pointer, which is compared as the empty name.
		UIWidget *focus = uWinMan.ActiveControl();
		EXPECT_EQ(focus ? focus->getName().c_str() : "", std::string(c.focus)) << c.what;
	}
}

TEST_F(WinManTest, TheBindingWidgetTakesEveryEvent)
{
	UIProbeWidget *a = Probe("A", nullptr, 0, 0, 100, 100);
	UIProbeWidget *b = Probe("B", nullptr, 200, 0, 100, 100);
	Frame(50, 50, 0);
	// The pointer stays at 50, 50, inside A and well outside B. Binding alone makes the next frame
	// send A an exit and B an enter, and the press then goes to B.
	uWinMan.SetBindActive(b);
	EXPECT_EQ(Frame(50, 50, 1), (Lines{"A mouse_exited 50 50 1", "B mouse_entered 50 50 1", "B left_mouse_down 50 50 1",
	                                   "B any_mouse_down 50 50 1"}));
	EXPECT_EQ(uWinMan.BindActive(), b);
	(void)a;
}

TEST_F(WinManTest, ALeftPressAsksForTheKeyboardBeforeTheFocus)
{
	UIProbeWidget *w = Probe("W", nullptr, 0, 0, 100, 100);
	w->AllowActivate(true);
	UIProbe probe("watch");
	// Runs while W's activation is being signalled. A count of 1 at that moment proves that the
	// keyboard was asked for before the focus changed, which a check after the frame could not
	// tell.
	probe.onHeard = [&](mEvent *) {
		uitest::heard.push_back("keyboard requests " + std::to_string(host.keyboardRequests));
	};
	w->Connect(&probe, W_Activated, EV_UITest_Pong);
	Frame(50, 50, 0);
	EXPECT_EQ(Frame(50, 50, 1),
	          (Lines{"watch uitest_pong", "keyboard requests 1", "W left_mouse_down 50 50 1", "W any_mouse_down 50 50 1"}));
	EXPECT_EQ(uWinMan.ActiveControl(), w);
	EXPECT_TRUE(w->hoverMaterialActive);
}

TEST_F(WinManTest, FocusChanges)
{
	UIProbeWidget *one = Probe("one", nullptr, 0, 0, 100, 100);
	UIProbeWidget *two = Probe("two", nullptr, 0, 0, 100, 100);
	UIProbeWidget *three = Probe("three", nullptr, 0, 0, 100, 100);
	for (UIWidget *w : {(UIWidget *)one, (UIWidget *)two, (UIWidget *)three}) {
		w->AllowActivate(true);
	}
	UIProbe watch("watch");
	one->Connect(&watch, W_Deactivated, EV_UITest_Pong);
	// Containers count from 1. The widget starts as child 1 of three, and activation moves it to
	// index 3, the last place, which is the front.
	uWinMan.ActivateControl(one);
	EXPECT_EQ(uWinMan.children.ObjectAt(3), one);  // raised to the front
	EXPECT_TRUE(one->hoverMaterialActive);

	// A "deactivated" handler that moves the focus itself wins.
	watch.onHeard = [&](mEvent *) { uWinMan.ActivateControl(three); };
	// Taking the focus from one signals watch, whose handler activates three while this call is
	// still running. When control returns here, the outer call must not go on to focus two, so
	// three stays active and two never gets its hover material.
	uWinMan.ActivateControl(two);
	// Without this, the later steps that take the focus from one would call the handler again and
	// activate three.
	watch.onHeard = nullptr;
	EXPECT_EQ(uWinMan.ActiveControl(), three);
	EXPECT_FALSE(one->hoverMaterialActive);
	EXPECT_FALSE(two->hoverMaterialActive);

	// A disabled widget does not take the focus.
	two->enabled = false;
	uWinMan.ActivateControl(two);
	EXPECT_EQ(uWinMan.ActiveControl(), three);

	// Hiding the focused widget hands the focus to a neighbour; when the
	// neighbour refuses it the focus is cleared, never left on the hidden one.
	three->setShow(false);
	// The widget two is still disabled at this point, so one is the only neighbour able to take
	// the focus. Once one is hidden as well, nobody is left and the focus becomes null.
	EXPECT_EQ(uWinMan.ActiveControl(), one);
	one->setShow(false);
	EXPECT_EQ(uWinMan.ActiveControl(), nullptr);
	one->setShow(true);
	uWinMan.ActivateControl(one);
	// Deleting the focused widget must clear the pointer too, or ActiveControl would return freed
	// memory.
	delete one;
	EXPECT_EQ(uWinMan.ActiveControl(), nullptr);
}

TEST_F(WinManTest, WalksTheWholeTreeForControls)
{
	UIProbeWidget *top = Probe("top", nullptr, 0, 0, 100, 100);
	UIProbeWidget *a = Probe("a", top, 0, 0, 10, 10);
	UIProbeWidget *inner = Probe("inner", top, 0, 0, 10, 10);
	UIProbeWidget *b = Probe("b", inner, 0, 0, 10, 10);
	UIProbeWidget *off = Probe("off", inner, 0, 0, 10, 10);
	UIProbeWidget *c = Probe("c", nullptr, 0, 0, 10, 10);
	// Neither top nor inner is in this list. The walk has to pass through them to reach a and b
	// without returning them.
	for (UIWidget *w : {(UIWidget *)a, (UIWidget *)b, (UIWidget *)off, (UIWidget *)c}) {
		w->AllowActivate(true);
	}
	off->enabled = false;
	std::string walk;
	// Null starts the walk at the first control and also marks its end, so the walk does not wrap.
	// The disabled off is passed over, which leaves a, b and c.
	for (UIWidget *w = uWinMan.FindNextControl(nullptr); w; w = uWinMan.FindNextControl(w)) {
		walk += std::string(w->getName().c_str()) + " ";
	}
	EXPECT_EQ(walk, "a b c ");
	// Going back from c, a top-level widget, descends into top and inner to find b. From a there
	// is nothing earlier, so the result is null, and a null start gives the last control.
	EXPECT_EQ(uWinMan.FindPrevControl(c), b);
	EXPECT_EQ(uWinMan.FindPrevControl(a), nullptr);
	EXPECT_EQ(uWinMan.FindPrevControl(nullptr), c);
	EXPECT_EQ(uWinMan.FindPrevControl(inner), nullptr);  // never reached
}

TEST_F(WinManTest, CtrlTabCyclesTheWindows)
{
	UIProbeWidget *w1 = Probe("W1", nullptr, 0, 0, 100, 100);
	UIProbeWidget *w2 = Probe("W2", nullptr, 0, 0, 100, 100);
	UIProbeWidget *w3 = Probe("W3", nullptr, 0, 0, 100, 100);
	// The container is the last child and so lies in front, but it never allows activation, and
	// the cycle must not stop at it.
	UIWidgetContainer *menu = new UIWidgetContainer;
	menu->InitFrame(nullptr, 0, 0, 100, 100, -1, nullptr);
	for (UIWidget *w : {(UIWidget *)w1, (UIWidget *)w2, (UIWidget *)w3}) {
		w->AllowActivate(true);
	}
	// W2 accepts the focus, yet being always on bottom keeps it out of the cycle. From W1 the
	// three presses give W3, W1, W3.
	w2->setAlwaysOnBottom(true);
	host.heldKeys.insert(K_CTRL);
	EXPECT_TRUE(uWinMan.KeyEvent(K_TAB, 0));
	EXPECT_EQ(uWinMan.ActiveControl(), w1);  // no focus: the first that takes it
	std::string order;
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(uWinMan.KeyEvent(K_TAB, 0));
		order += std::string(uWinMan.ActiveControl()->getName().c_str()) + " ";
	}
	EXPECT_EQ(order, "W3 W1 W3 ");
}

TEST_F(WinManTest, ArrowsFollowTheTabOrder)
{
	UIWidgetContainer *menu = new UIWidgetContainer;
	menu->InitFrame(nullptr, 0, 0, 300, 100, -1, nullptr);
	UIProbeWidget *controls[3];
	for (int i = 0; i < 3; i++) {
		const std::string name = std::to_string(i + 1);
		controls[i] = Probe(name.c_str(), menu, 100.0f * i, 0, 100, 100);
		// The tab order runs 1, 2, 3. The keys below step along it and wrap at both ends.
		controls[i]->orderNum = i + 1;
		controls[i]->AllowActivate(true);
	}
	// The key still counts as handled although there is no control to move from.
	EXPECT_TRUE(uWinMan.KeyEvent(K_DOWNARROW, 0));  // no focus: nothing moves
	EXPECT_EQ(uWinMan.ActiveControl(), nullptr);
	uWinMan.ActivateControl(controls[0]);
	std::string order;
	// From control 1: down gives 2, right 3, tab wraps to 1, up wraps back to 3, left 2, left 1,
	// and 'x' stays on 1. The casts give the braced list the single type int.
	for (int key : {(int)K_DOWNARROW, (int)K_KP_RIGHTARROW, (int)K_TAB, (int)K_UPARROW, (int)K_KP_LEFTARROW, (int)K_LEFTARROW, (int)'x'}) {
		host.heldKeys.insert(K_SHIFT);  // does not reverse the tab
		EXPECT_TRUE(uWinMan.KeyEvent(key, 0));
		order += std::string(uWinMan.ActiveControl()->getName().c_str()) + " ";
	}
	EXPECT_EQ(order, "2 3 1 3 2 1 1 ");
}

TEST_F(WinManTest, KeysAndCharactersGoToTheFocusedControl)
{
	// Records what reaches it. With uses left true it reports each key as consumed, so the down
	// arrow below is delivered to the control and does not start a move through the tab order.
	struct KeyProbe : public UIWidget {
		std::vector<int> keys;
		std::vector<int> chars;
		bool uses = true;
		bool KeyEvent(int key, unsigned) override
		{
			keys.push_back(key);
			return uses;
		}
		void CharEvent(int ch) override { chars.push_back(ch); }
	};
	UIWidgetContainer *menu = new UIWidgetContainer;
	menu->InitFrame(nullptr, 0, 0, 300, 100, -1, nullptr);
	KeyProbe *k = new KeyProbe;
	k->InitFrame(menu, 0, 0, 10, 10, -1, nullptr);
	k->orderNum = 1;
	k->AllowActivate(true);
	// Never allowed to take the focus and without an order number, so keys can reach it only while
	// it is the binding widget.
	KeyProbe *bind = new KeyProbe;
	bind->InitFrame(menu, 0, 0, 10, 10, -1, nullptr);

	// With no focus the character is dropped. It must not be kept for k, whose list holds only the
	// later 'a'.
	uWinMan.CharEvent('q');  // nobody focused
	uWinMan.ActivateControl(k);
	EXPECT_TRUE(uWinMan.KeyEvent(K_DOWNARROW, 0));
	uWinMan.CharEvent('a');
	// k keeps the focus here, but the binding widget comes first: 'b' reaches bind and is missing
	// from k's keys.
	uWinMan.SetBindActive(bind);
	EXPECT_TRUE(uWinMan.KeyEvent('b', 0));
	uWinMan.SetBindActive(nullptr);
	EXPECT_EQ(k->keys, (std::vector<int>{K_DOWNARROW}));
	EXPECT_EQ(k->chars, (std::vector<int>{'a'}));
	EXPECT_EQ(bind->keys, (std::vector<int>{'b'}));
}

TEST_F(WinManTest, DrawsTheCursorWhileTheUIOwnsThePointer)
{
	// Start-up loads the window manager's own font, verdana-12, in which the coordinates are
	// written.
	uie.Init();
	Cvar_Set("ui_drawcoords", "1");
	host.draws.clear();
	host.UIFrame(10, 100, 200, 0);
	EXPECT_EQ(uWinMan.cursorName, str("gfx/2d/mouse_arrow"));
	EXPECT_EQ(host.Draws("RegisterShaderNoMip"), (Lines{"RegisterShaderNoMip gfx/2d/mouse_arrow"}));
	EXPECT_TRUE(host.Draws("StretchPic").empty());  // uid.guiMouse is 0

	// The cursor was registered in the frame before, but its picture is drawn only once the UI
	// owns the pointer.
	uid.guiMouse = 1;
	host.draws.clear();
	host.UIFrame(20, 100, 200, 0);
	const refHandle_t arrow = host.ShaderHandle("gfx/2d/mouse_arrow");
	EXPECT_EQ(host.Draws("StretchPic"), (Lines{"StretchPic 100 200 0 0 0 0 1 1 " + std::to_string(arrow)}));
	// The text stands at the pointer's x plus 10 and y minus 10, so 100, 200 gives 110, 190.
	EXPECT_EQ(host.Draws("DrawString"), (Lines{"DrawString verdana-12 \"100:200\" 110 190 -1"}));
	// Copied so that both iterators below refer to one list, in which the lines just before and
	// after the picture can be read.
	const Lines draws = host.draws;
	const auto pic = std::find(draws.begin(), draws.end(), host.Draws("StretchPic")[0]);
	// Has to stop the test on failure, since pic - 1 is read next.
	ASSERT_NE(pic, draws.begin());
	EXPECT_EQ(*(pic - 1), "SetColor 1 1 1 1");
	EXPECT_EQ(*(pic + 1), "SetColor 1 1 1 1");  // the font colour, white

	Cvar_Set("ui_drawcoords", "0");
	// Hiding the cursor is a switch of its own: uid.guiMouse is still 1, and yet no picture is
	// drawn.
	uWinMan.showCursor(false);
	host.draws.clear();
	host.UIFrame(30, 100, 200, 0);
	EXPECT_TRUE(host.Draws("StretchPic").empty());
	uWinMan.showCursor(true);
	host.draws.clear();
	host.UIFrame(40, 100, 200, 0);
	EXPECT_EQ(host.Draws("StretchPic").size(), 1u);
	EXPECT_TRUE(host.Draws("DrawString").empty());
}

TEST_F(WinManTest, DrawsTheBackgroundWidgetFirst)
{
	UIProbeWidget *front = Probe("front", nullptr, 0, 0, 100, 100);
	// Made after front, so by child order alone it would be drawn over it. Being the background
	// widget must reverse that.
	UIProbeWidget *back = Probe("back", nullptr, 0, 0, 10, 10);
	uWinMan.setBackgroundWidget(back);
	// Becoming the background stretches the widget from its own width of 10 to that of the screen.
	EXPECT_EQ(back->getFrame().width, 640);
	host.draws.clear();
	host.UIFrame(10, 300, 300, 0);
	Lines drawn;
	for (const std::string &line : host.draws) {
		// Matches only at the start of the line, and the blank after the word leaves out
		// DrawString and DrawBox.
		if (line.rfind("Draw ", 0) == 0) {
			drawn.push_back(line);
		}
	}
	EXPECT_EQ(drawn, (Lines{"Draw back", "Draw front"}));
	// Hit tests skip it until nothing else is under the pointer.
	EXPECT_EQ(uWinMan.getResponder(UIPoint2D(50, 50)), front);
	EXPECT_EQ(uWinMan.getResponder(UIPoint2D(300, 300)), back);
	delete back;
	// With the background gone the window manager answers for empty screen itself. The frame that
	// follows would fail if a pointer to the deleted widget were still in use.
	EXPECT_EQ(uWinMan.getResponder(UIPoint2D(300, 300)), &uWinMan);
	host.UIFrame(20, 300, 300, 0);
}

TEST_F(WinManTest, BindableCommands)
{
	// The result is the command's place in the table, counted from 1. Adding the same command
	// again returns the same place and makes no second entry.
	const int attack = uWinMan.AddBinding("+attack");
	EXPECT_EQ(attack, 1);
	EXPECT_EQ(uWinMan.AddBinding("+attack"), 1);
	// The value 5 is a marker: the lookup must overwrite it with -1 when no key is bound, and must
	// leave it alone when the index is refused.
	int k1 = 5;
	int k2 = 5;
	EXPECT_EQ(uWinMan.GetKeyStringForCommand("+attack", 1, 0, &k1, &k2), str("None"));
	EXPECT_EQ(k1, -1);
	EXPECT_EQ(k2, -1);

	// Outside the table, or another command: never a container error.
	for (int index : {0, -1, 2, 1000}) {
		k1 = k2 = 5;
		const std::string error = vexltest::DropError([&] {
			EXPECT_EQ(uWinMan.GetKeyStringForCommand("+attack", index, 0, &k1, &k2), str("Invalid Command")) << index;
			uWinMan.BindKeyToCommand("+attack", 'x', index, 0);
		});
		EXPECT_EQ(error, "<none>") << index;
		EXPECT_EQ(k1, 5);
	}
	EXPECT_EQ(uWinMan.GetKeyStringForCommand("+use", 1, 0, nullptr, nullptr), str("Invalid Command"));
	EXPECT_TRUE(host.bindings.empty());

	// The last argument picks the slot: 0 is the primary key, 1 the secondary.
	// GetKeyStringForCommand reads it the same way.
	uWinMan.BindKeyToCommand("+attack", 'a', 1, 0);
	uWinMan.BindKeyToCommand("+attack", 'b', 1, 1);
	EXPECT_EQ(host.bindings, (std::map<int, std::string>{{'a', "+attack"}, {'b', "+attack"}}));
	EXPECT_EQ(uWinMan.GetKeyStringForCommand("+attack", 1, 1, &k1, &k2), str("b"));
	EXPECT_EQ(uWinMan.GetKeyStringForCommand("+attack", 1, 0, &k1, &k2), str("a"));

	// The secondary key made primary: both old keys unbound, then bound.
	uWinMan.BindKeyToCommand("+attack", 'b', 1, 0);
	EXPECT_EQ(host.bindings, (std::map<int, std::string>{{'a', ""}, {'b', "+attack"}}));
	EXPECT_EQ(uWinMan.bindings.ObjectAt(1)->key1, 'b');
	EXPECT_EQ(uWinMan.bindings.ObjectAt(1)->key2, -1);

	// The primary key bound to something else: the secondary moves up.
	uWinMan.BindKeyToCommand("+attack", 'c', 1, 1);
	// Changes the client's binding behind the window manager's back. The next lookup must notice
	// that 'b' no longer runs +attack, move 'c' into the primary slot and leave the secondary at
	// -1.
	host.bindings['b'] = "+jump";
	EXPECT_EQ(uWinMan.GetKeyStringForCommand("+attack", 1, 0, &k1, &k2), str("c"));
	EXPECT_EQ(k1, 'c');
	EXPECT_EQ(k2, -1);

	// As secondary with the primary key: only the old secondary goes.
	uWinMan.BindKeyToCommand("+attack", 'd', 1, 1);
	uWinMan.BindKeyToCommand("+attack", 'c', 1, 1);
	EXPECT_EQ(host.bindings['d'], "");
	EXPECT_EQ(host.bindings['c'], "+attack");
	EXPECT_EQ(uWinMan.bindings.ObjectAt(1)->key2, 'd');

	// Another command is refused; an empty one unbinds the key.
	uWinMan.BindKeyToCommand("+jump", 'e', 1, 0);
	// Uses count because operator[] would itself add an entry for 'e'.
	EXPECT_EQ(host.bindings.count('e'), 0u);
	uWinMan.BindKeyToCommand("", 'c', 1, 0);
	EXPECT_EQ(host.bindings['c'], "");

	// Keys found anew are named by the client.
	uWinMan.AddBinding("+use");
	// The client has no name for a key numbered 300, and its text for that case is passed on. Null
	// is accepted for both key results.
	host.bindings[300] = "+use";
	EXPECT_EQ(uWinMan.GetKeyStringForCommand("+use", 2, 0, nullptr, nullptr), str("<OUT OF RANGE>"));
}

TEST_F(WinManTest, StartsStopsAndFollowsTheScreen)
{
	// A missing default font is a drop error; a later start-up works.
	host.RemoveFont("verdana-14");
	// A failed start must leave ui.font null, not half set, so that the attempts below can begin
	// again.
	EXPECT_EQ(vexltest::DropError([] { uie.Init(); }), "Couldn't load font Verdana\n");
	EXPECT_EQ(ui.font, nullptr);
	host.AddFont("verdana-14", {14, 7, ""});
	host.RemoveFont("verdana-12");
	EXPECT_EQ(vexltest::DropError([] { uie.Init(); }), "Couldn't load font verdana-12\n");
	host.AddFont("verdana-12", {12, 6, ""});
	host.draws.clear();
	uie.Init();
	// The earlier failures leave nothing behind: the good start loads each font once, the
	// library's before the window manager's.
	EXPECT_EQ(host.Draws("LoadFont"), (Lines{"LoadFont verdana-14", "LoadFont verdana-12"}));
	ASSERT_NE(ui.font, nullptr);
	EXPECT_STREQ(ui.font->header->name, "verdana-14");
	EXPECT_STREQ(uWinMan.font->header->name, "verdana-12");
	EXPECT_EQ(uWinMan.getBackgroundColor().a, 0);

	// Nothing visible of the window manager itself is drawn.
	host.draws.clear();
	uWinMan.UpdateViews();
	EXPECT_TRUE(host.Draws("DrawBox").empty());

	// Materials are shared by name, so asking again returns the same object and not a second one.
	UIReggedMaterial *m = uWinMan.RegisterShader("menu/back");
	EXPECT_EQ(uWinMan.RegisterShader("menu/back"), m);
	EXPECT_NE(uWinMan.RegisterShader("Menu/back"), m);  // names are case-sensitive
	host.missingShaders.insert("nosuch");
	// An unknown shader still yields an object, with handle 0, so the result can be used without a
	// null check.
	EXPECT_EQ(uWinMan.RegisterShader("nosuch")->handle, 0);
	const refHandle_t before = m->handle;

	uid.vidWidth = 800;
	uid.vidHeight = 600;
	// The restart makes old shader handles stale. ResolutionChanged has to renew them inside the
	// existing objects, because widgets hold pointers like m across the change.
	host.RestartRenderer();
	uie.ResolutionChanged();
	EXPECT_EQ(uWinMan.getFrame().x, 0);
	EXPECT_EQ(uWinMan.getFrame().y, 0);
	EXPECT_EQ(uWinMan.getFrame().width, 800);
	EXPECT_EQ(uWinMan.getFrame().height, 600);
	EXPECT_NE(m->handle, before);
	EXPECT_EQ(m->handle, host.ShaderHandle("menu/back"));

	uWinMan.RefreshShader("menu/back");
	// Only names already registered are refreshed, so menu/new causes no renderer call.
	uWinMan.RefreshShader("menu/new");
	EXPECT_EQ(host.Draws("RefreshShaderNoMip"), (Lines{"RefreshShaderNoMip menu/back"}));
	EXPECT_EQ(uWinMan.materials.NumObjects(), 4);

	// Gives the shutdown a binding and a child to remove, so that the zero counts below prove
	// something.
	uWinMan.AddBinding("+attack");
	Probe("child", nullptr, 0, 0, 10, 10);
	uie.Shutdown();
	EXPECT_EQ(ui.font, nullptr);
	EXPECT_EQ(uWinMan.font, nullptr);
	EXPECT_EQ(uWinMan.materials.NumObjects(), 0);
	EXPECT_EQ(uWinMan.bindings.NumObjects(), 0);
	EXPECT_EQ(uWinMan.children.NumObjects(), 0);
	EXPECT_EQ(uWinMan.cursorMaterial, nullptr);
}

// At program exit the window manager dies with widgets still under it (an
// exit without the UI's shutdown): it marks itself dead first, so that no
// widget signals a listener that may be gone, and deletes them cleanly.
TEST(WinManExit, WidgetsLeftAtExit)
{
	// The statement runs in a child process. There exit(0) runs the destructors of static objects,
	// and a crash in one of them would end the child by a signal instead of code 0. The host is
	// allocated and never freed, because exit would not destroy it.
	EXPECT_EXIT(
	    {
		    new UIHost;  // never ended: the event system is still running
		    UIProbeWidget *window = Probe("W", nullptr, 0, 0, 100, 100);
		    window->AllowActivate(true);
		    UIProbeWidget *child = Probe("C", window, 0, 0, 10, 10);
		    child->AllowActivate(true);
		    uWinMan.ActivateControl(child);
		    uWinMan.setFirstResponder(child);
		    uWinMan.setBackgroundWidget(Probe("B", nullptr, 0, 0, 10, 10));
		    uWinMan.AddBinding("+attack");
		    uWinMan.RegisterShader("menu/back");
		    UIProbe *watch = new UIProbe("watch");
		    child->Connect(watch, W_Destroyed, EV_UITest_Pong);
		    uie.Init();
		    exit(0);
	    },
	    testing::ExitedWithCode(0), "");
}
