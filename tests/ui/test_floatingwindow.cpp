// Floating windows and dialogs: double clicks minimize, the title bar
// drags, small windows keep their children, close removes the window only
// when the pending events run, and the dialog's message, buttons and class.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/ubutton.h"
#include "ui/udialog.h"
#include "ui/ulabel.h"
#include "ui/ustatusbar.h"
#include "ui/uwinman.h"

using uitest::Rect;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Logs the keys that reach the window.
class KeyWindow : public UIFloatingWindow {
public:
	std::vector<std::string> keys;
	bool KeyEvent(int key, unsigned time) override
	{
		keys.push_back(std::to_string(key) + " " + std::to_string(time));
		return true;
	}
};

class FloatingWindowTest : public testing::Test {
public:
	UIHost host;
	mSafePtr<UIFloatingWindow> win;
	int now = 1000;

	// A 200 x 150 window at (100, 100).
	template <typename W = UIFloatingWindow> W *Make(const char *title = "Win")
	{
		W *w = new W;
		w->Create(nullptr, UIRect2D(100, 100, 200, 150), title, UColor(0.2f, 0.4f, 0.6f, 1), UWhite);
		win = w;
		return w;
	}
	void Frame(int x, int y, int buttons) { host.UIFrame(now, x, y, buttons); }
	// A press and release at the window's client point, the press at `at`.
	void Click(int at, float x, float y)
	{
		now = at;
		Frame(100 + (int)x, 100 + (int)y, UI_MOUSE_LEFT);
		Frame(100 + (int)x, 100 + (int)y, 0);
	}
};

}  // namespace

TEST_F(FloatingWindowTest, DoubleClicksToggleMinimizeOnce)
{
	struct Case {
		const char *what;
		int gap;
		float y, dx, dy;
		bool minimized;
	};
	const Case cases[] = {
	    {"499 ms, same point", 499, 10, 0, 0, true},
	    {"500 ms apart", 500, 10, 0, 0, false},
	    {"2 pixels apart on each axis", 100, 10, 2, -2, true},
	    {"3 pixels apart on one axis", 100, 10, 0, 3, false},
	    {"below the drag zone", 100, 19, 0, 0, true},
	};
	for (const Case &c : cases) {
		Make();
		Click(now + 1000, 50, c.y);
		Click(now + c.gap, 50 + c.dx, c.y + c.dy);
		EXPECT_EQ(win->IsMinimized(), c.minimized) << c.what;
		delete win.Pointer();
	}
	// A third quick press starts a new pair.
	Make();
	Click(now + 1000, 50, 10);
	Click(now + 100, 50, 10);
	Click(now + 100, 50, 10);
	EXPECT_TRUE(win->IsMinimized());
	EXPECT_EQ(win->lastClickTime, now);
	Click(now + 100, 50, 10);
	EXPECT_FALSE(win->IsMinimized());
}

TEST_F(FloatingWindowTest, MinimizeRestoresTheExactHeight)
{
	Make();
	win->setSize(UISize2D(200, 150.75f));
	uitest::Send(win.Pointer(), "floatingwindow_minimize_pressed", {});
	EXPECT_EQ(Rect(win->getFrame()), "100 100 200 20");
	EXPECT_EQ(win->minimizeButton->getTitle(), "1");
	EXPECT_EQ(Rect(win->getChildSpace()->getFrame()), "2 20 196 128.75");  // kept, clipped away
	uitest::Send(win.Pointer(), "floatingwindow_minimize_pressed", {});
	EXPECT_EQ(Rect(win->getFrame()), "100 100 200 150.75");
	EXPECT_EQ(win->minimizeButton->getTitle(), "0");
	EXPECT_EQ(uWinMan.ActiveControl(), win.Pointer());  // no control to pass the focus on to
	delete win.Pointer();
}

TEST_F(FloatingWindowTest, TheTitleBarDragsUpToRow18)
{
	Make();
	uitest::Send(win.Pointer(), "left_mouse_down", {"150", "118.5", "1"});
	EXPECT_FALSE(win->dragging);
	host.SetTime(now += 1000);
	uitest::Send(win.Pointer(), "left_mouse_down", {"150", "118", "1"});
	EXPECT_TRUE(win->dragging);
	EXPECT_EQ(uWinMan.getFirstResponder(), win.Pointer());
	uitest::Send(win.Pointer(), "left_mouse_up", {"150", "118", "0"});

	// Through the window manager, the grab point stays under the pointer,
	// without bounds.
	Frame(150, 110, 0);
	now += 1000;
	Frame(150, 110, UI_MOUSE_LEFT);
	Frame(10, 5, UI_MOUSE_LEFT);
	EXPECT_EQ(Rect(win->getFrame()), "-40 -5 200 150");
	Frame(10, 5, 0);
	EXPECT_FALSE(win->dragging);
	EXPECT_NE(uWinMan.getFirstResponder(), win.Pointer());
	delete win.Pointer();
}

TEST_F(FloatingWindowTest, ChildrenFollowOnlySizesThatHoldThem)
{
	Make(nullptr);
	EXPECT_EQ(win->getTitle(), "");
	struct Case {
		float w, h;
		const char *childSpace, *close;
	};
	const Case cases[] = {
	    {300, 200, "2 20 296 178", "282 2 16 16"},
	    {4, 200, "2 20 296 178", "282 2 16 16"},
	    {300, 22, "2 20 296 178", "282 2 16 16"},
	    {5, 23, "2 20 1 1", "-13 2 16 16"},
	};
	for (const Case &c : cases) {
		win->setSize(UISize2D(c.w, c.h));
		EXPECT_EQ(Rect(win->getChildSpace()->getFrame()), c.childSpace) << c.w << "x" << c.h;
		EXPECT_EQ(Rect(win->closeButton->getFrame()), c.close) << c.w << "x" << c.h;
	}
	delete win.Pointer();
}

// The grip in the window's status bar shrinks the window only as far as
// the title bar and the bar still fit: the grip stays inside, and the
// same grip enlarges the window again.
TEST_F(FloatingWindowTest, TheSmallestSizeKeepsTheGripToEnlargeItAgain)
{
	UIFloatingWindow *w = Make();
	UIStatusBar *bar = new UIStatusBar(UIStatusBar::STATUSBAR_ALIGN_BOTTOM, 20);
	bar->InitFrame(w->getChildSpace(), 0, 0, 20, 20, BORDERSTYLE_NONE, "verdana-12");
	bar->EnableSizeBox(w);
	auto grip = [&] {
		const UIRect2D &f = bar->sizer->screenFrame;
		return UIPoint2D(f.x + f.width / 2, f.y + f.height / 2);
	};
	UIPoint2D at = grip();
	Frame((int)at.x, (int)at.y, 0);
	Frame((int)at.x, (int)at.y, UI_MOUSE_LEFT);
	Frame((int)at.x - 400, (int)at.y - 400, UI_MOUSE_LEFT);
	Frame((int)at.x - 400, (int)at.y - 400, 0);
	EXPECT_EQ(Rect(w->getFrame()), "100 100 36 42");
	at = grip();
	const UIRect2D &f = w->screenFrame;
	ASSERT_TRUE(at.x > f.x && at.x < f.x + f.width && at.y > f.y && at.y < f.y + f.height)
	    << Rect(bar->sizer->screenFrame) << " in " << Rect(f);
	Frame((int)at.x, (int)at.y, 0);
	Frame((int)at.x, (int)at.y, UI_MOUSE_LEFT);
	Frame((int)at.x + 100, (int)at.y + 50, UI_MOUSE_LEFT);
	Frame((int)at.x + 100, (int)at.y + 50, 0);
	EXPECT_EQ(Rect(w->getFrame()), "100 100 136 92");
}

TEST_F(FloatingWindowTest, TheBarShowsTheFocus)
{
	Make();
	uWinMan.ActivateControl(win.Pointer());
	host.draws.clear();
	host.Frame(now);
	// The active bar, then its bevel in the brighter, less saturated colour.
	const Lines active = {"SetColor 0.2 0.4 0.6 1", "DrawBox 0 0 200 20", "SetColor 0.4 0.6 0.8 1"};
	EXPECT_NE(std::search(host.draws.begin(), host.draws.end(), active.begin(), active.end()), host.draws.end());

	uWinMan.ActivateControl(nullptr);
	UIWidget *other = new UIWidget;
	other->InitFrame(nullptr, UIRect2D(0, 0, 10, 10), -1, nullptr);
	other->AllowActivate(true);
	uWinMan.ActivateControl(other);
	win->setSize(UISize2D(200, 12));
	host.draws.clear();
	host.Frame(now);
	const Lines grey = {"SetColor 0.75 0.75 0.75 1", "DrawBox 0 0 200 12", "SetColor 0.5 0.5 0.5 1"};
	EXPECT_NE(std::search(host.draws.begin(), host.draws.end(), grey.begin(), grey.end()), host.draws.end());
	delete other;
	delete win.Pointer();
}

// The close button posts the removal: the window outlives the click and is
// gone, with its children, once the pending events run; pressing twice in
// one frame removes it once.
TEST_F(FloatingWindowTest, CloseRemovesAfterThePendingEvents)
{
	Make();
	mSafePtr<UIWidget> child = win->getChildSpace();
	Frame(100 + 190, 110, 0);
	Click(now + 1000, 190, 10);
	ASSERT_NE(win.Pointer(), nullptr);
	Frame(0, 0, 0);
	EXPECT_EQ(win.Pointer(), nullptr);
	EXPECT_EQ(child.Pointer(), nullptr);
	EXPECT_EQ(uWinMan.ActiveControl(), nullptr);
	Frame(150, 150, UI_MOUSE_LEFT);  // routes by hit test to what lies there now
	Frame(150, 150, 0);

	Make();
	uitest::Send(win.Pointer(), "floatingwindow_close_pressed", {});
	uitest::Send(win.Pointer(), "floatingwindow_close_pressed", {});
	Frame(0, 0, 0);
	EXPECT_EQ(win.Pointer(), nullptr);
}

TEST_F(FloatingWindowTest, KeysOfTheChildSpaceReachTheWindow)
{
	KeyWindow *w = Make<KeyWindow>();
	uWinMan.ActivateControl(w->getChildSpace());
	EXPECT_TRUE(uWinMan.KeyEvent('a', 1234));
	EXPECT_EQ(w->keys, Lines{"97 0"});
	UIChildSpaceWidget orphan;
	EXPECT_FALSE(orphan.KeyEvent('a', 1));
	delete w;
}

namespace {

class DialogTest : public FloatingWindowTest {
public:
	UIDialog *dialog = nullptr;

	// A 300 x 150 dialog at (100, 100): its child space is 296 x 128 at
	// (102, 120), so Ok is at (108, 210) and Cancel at (328, 210).
	void MakeDialog(const char *message)
	{
		dialog = new UIDialog;
		dialog->Create(nullptr, UIRect2D(100, 100, 300, 150), "Question", UBlack, UWhite);
		win = dialog;
		if (message) {
			Cvar_Set("ui_message", message);
		}
		dialog->LinkCvar("ui_message");
		dialog->SetOKCommand("okcmd");
		uWinMan.ActivateControl(dialog);
	}
	void Press(int x, int y)
	{
		now += 1000;
		Frame(x, y, 0);
		Frame(x, y, UI_MOUSE_LEFT);
		Frame(x, y, 0);
	}
};

}  // namespace

TEST_F(DialogTest, TheMessageIsCutAtDollarsAnd127Characters)
{
	const std::string long128(128, 'x');
	struct Case {
		std::string value, label;
	};
	const Case cases[] = {
	    {"one$two", "one\ntwo\n"},
	    {"one$$two", "one\n\ntwo\n"},
	    {"", "\n"},
	    {"$", "\n\n"},
	    {long128, std::string(127, 'x') + "\n"},
	    {"\x01\xff$\x7f", "\x01\xff\n\x7f\n"},
	};
	for (const Case &c : cases) {
		MakeDialog(c.value.c_str());
		EXPECT_EQ(std::string(dialog->label->label.c_str()), c.label) << c.value;
		delete dialog;
	}
	// A missing cvar and setters before the frame change nothing.
	UIDialog bare;
	bare.LinkCvar("ui_message");
	bare.SetOKCommand("x");
	bare.SetOkMaterial(nullptr);
	MakeDialog(nullptr);
	dialog->label->SetLabel("kept");
	dialog->LinkCvar("ui_no_such_cvar");
	EXPECT_EQ(std::string(dialog->label->label.c_str()), "kept");
	delete dialog;
}

TEST_F(DialogTest, ButtonsRunTheirCommandAndRemoveTheDialog)
{
	struct Case {
		const char *what;
		int x, y;
		Lines commands;
	};
	const Case cases[] = {
	    {"Ok", 140, 226, {"okcmd\n"}},
	    {"Cancel", 360, 226, {}},
	    {"title-bar close", 100 + 290, 110, {}},
	};
	for (const Case &c : cases) {
		MakeDialog("Sure?");
		EXPECT_EQ(Rect(dialog->okButton->getFrame()), "6 90 64 32");
		EXPECT_EQ(Rect(dialog->cancelButton->getFrame()), "226 90 64 32");
		EXPECT_FALSE(dialog->minimizeButton->IsVisible());
		host.commands.clear();
		Press(c.x, c.y);
		EXPECT_EQ(host.commands, c.commands) << c.what;
		Frame(0, 0, 0);
		EXPECT_EQ(win.Pointer(), nullptr) << c.what;
	}
}

TEST_F(DialogTest, IsAFloatingWindowAndEnterKeepsItOpen)
{
	MakeDialog("Sure?");
	EXPECT_STREQ(dialog->getClassname(), "UIFloatingWindow");
	EXPECT_TRUE(dialog->inheritsFrom("UIFloatingWindow"));
	EXPECT_EQ(uWinMan.ActiveControl(), dialog->okButton);
	host.commands.clear();
	uWinMan.KeyEvent(K_ENTER, 0);
	Frame(0, 0, 0);
	EXPECT_EQ(host.commands, Lines{"okcmd\n"});
	EXPECT_NE(win.Pointer(), nullptr);
	// The layout does not follow resizes.
	dialog->setSize(UISize2D(400, 300));
	EXPECT_EQ(Rect(dialog->okButton->getFrame()), "6 90 64 32");
	delete dialog;
}
