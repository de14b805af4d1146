// Buttons: clicks and cancelled clicks, the keyboard form of a click, the
// pressed and unpressed faces, and the two listeners that toggle a cvar or
// run a command when a button is pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/ubutton.h"
#include "ui/uwinman.h"

using uitest::heard;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

struct Pointer {
	int x;
	int y;
	int buttons;
};

// Screen points around the button at (100, 100, 80, 20).
constexpr Pointer onUp{120, 110, 0};
constexpr Pointer onDown{120, 110, UI_MOUSE_LEFT};
constexpr Pointer offDown{300, 300, UI_MOUSE_LEFT};
constexpr Pointer offUp{300, 300, 0};
constexpr Pointer edgeDown{180, 110, UI_MOUSE_LEFT};  // the right edge is outside
constexpr Pointer backDown{150, 115, UI_MOUSE_LEFT};

class ButtonTest : public testing::Test {
protected:
	UIHost host;
	UIButton *button = nullptr;
	UIProbe probe{"probe"};
	int now = 0;

	void SetUp() override
	{
		button = new UIButton;
		button->InitFrame(nullptr, UIRect2D(100, 100, 80, 20), -1, "verdana-12");
		button->setTitle("Go");
		button->LinkCommand("map demo");
		button->clickSound = "sound/click.wav";
		button->hoverSound = "sound/hover.wav";
		button->Connect(&probe, W_Button_Pressed, EV_UITest_Pong);
	}
	void Step(const Pointer &p)
	{
		now += 10;
		host.UIFrame(now, p.x, p.y, p.buttons);
	}
	void Steps(std::initializer_list<Pointer> steps)
	{
		for (const Pointer &p : steps) {
			Step(p);
		}
	}
	// Which face the last frame drew: the pressed title sits one pixel
	// right of and below the unpressed one.
	std::string Face() const
	{
		for (const std::string &line : host.Draws("DrawString")) {
			if (line == "DrawString verdana-12 \"Go\" 35 5 -1") {
				return "pressed";
			}
			if (line == "DrawString verdana-12 \"Go\" 34 4 -1") {
				return "unpressed";
			}
		}
		return "none";
	}
	// The white two-pixel outline of a pressed button without a border.
	bool Outline() const
	{
		const Lines outline{"SetColor 1 1 1 1", "DrawBox 0 0 2 18"};
		return std::search(host.draws.begin(), host.draws.end(), outline.begin(), outline.end()) != host.draws.end();
	}
};

}  // namespace

TEST_F(ButtonTest, ClicksAndCancelledClicks)
{
	struct Case {
		const char *name;
		std::vector<Pointer> steps;
		Lines sounds;
		Lines commands;
		Lines signals;
		bool hover;
	} cases[] = {
	    {"a click", {onUp, onDown, onUp}, {"play sound/hover.wav", "play sound/click.wav"}, {"map demo\n"},
	     {"probe uitest_pong"}, true},
	    {"press, leave, release: cancelled", {onUp, onDown, offDown, offUp}, {"play sound/hover.wav"}, {}, {}, false},
	    {"the right edge is outside", {onUp, onDown, edgeDown, Pointer{180, 110, 0}}, {"play sound/hover.wav"}, {},
	     {}, false},
	    {"press, leave, return, release: a full click", {onUp, onDown, offDown, backDown, Pointer{150, 115, 0}},
	     {"play sound/hover.wav", "play sound/click.wav"}, {"map demo\n"}, {"probe uitest_pong"}, true},
	    {"a press elsewhere released on the button", {offUp, offDown, onDown, onUp}, {"play sound/hover.wav"}, {}, {},
	     true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Steps({offUp});
		host.sounds.clear();
		host.commands.clear();
		heard.clear();
		for (const Pointer &p : c.steps) {
			Step(p);
		}
		EXPECT_EQ(host.sounds, c.sounds);
		EXPECT_EQ(host.commands, c.commands);
		EXPECT_EQ(heard, c.signals);
		EXPECT_EQ(button->hoverMaterialActive, c.hover);
		EXPECT_EQ(button->pressed, 0);
		EXPECT_EQ(uWinMan.getFirstResponder(), nullptr);
	}
}

TEST_F(ButtonTest, TheFaceFollowsThePointerWhileHeld)
{
	struct Frame {
		Pointer p;
		const char *face;
		bool outline;
	} frames[] = {
	    {onUp, "unpressed", false},  {onDown, "pressed", true},  {offDown, "unpressed", false},
	    {backDown, "pressed", true}, {onUp, "unpressed", false},
	};
	for (const Frame &f : frames) {
		host.draws.clear();
		Step(f.p);
		EXPECT_EQ(Face(), f.face) << f.p.x << "," << f.p.y << " " << f.p.buttons;
		EXPECT_EQ(Outline(), f.outline) << f.p.x << "," << f.p.y << " " << f.p.buttons;
	}

	// With a border the pressed face is a sunken bevel, not the outline.
	button->setBorderStyle(BORDERSTYLE_3D);
	Step(onDown);
	host.draws.clear();
	Step(backDown);
	EXPECT_EQ(Face(), "pressed");
	EXPECT_FALSE(Outline());
	EXPECT_NE(std::find(host.draws.begin(), host.draws.end(), "DrawBox 1 1 1 17"), host.draws.end());
	Step(onUp);
}

TEST_F(ButtonTest, EnterIsAClickWithoutTheSignal)
{
	ToggleCVar toggle(button, "ui_toggled_enter");
	ExecCmd exec(button, "echo pressed");
	Step(onUp);
	ASSERT_EQ(uWinMan.ActiveControl(), button);
	for (int key : {K_ENTER, K_KP_ENTER}) {
		SCOPED_TRACE(key);
		host.sounds.clear();
		host.commands.clear();
		EXPECT_TRUE(uWinMan.KeyEvent(key, 0));
		EXPECT_EQ(host.sounds, Lines{"play sound/click.wav"});
		EXPECT_EQ(host.commands, Lines{"map demo\n"});
		EXPECT_EQ(heard, Lines{});
		EXPECT_EQ(Cvar_FindVar("ui_toggled_enter"), nullptr);
	}
	EXPECT_FALSE(button->KeyEvent('a', 0));
	EXPECT_FALSE(button->KeyEvent(K_SPACE, 0));

	// Without a sound or a command there is nothing to do.
	button->clickSound = "";
	button->LinkCommand("");
	host.sounds.clear();
	host.commands.clear();
	EXPECT_TRUE(button->KeyEvent(K_ENTER, 0));
	EXPECT_EQ(host.sounds, Lines{});
	EXPECT_EQ(host.commands, Lines{});
}

TEST_F(ButtonTest, HoverSoundEvent)
{
	uitest::Send(button, "hoversound", {"sound/other.wav"});
	EXPECT_EQ(button->hoverSound, str("sound/other.wav"));
	uitest::Send(button, "hoversound", {});
	EXPECT_EQ(button->hoverSound, str(""));
	EXPECT_NE(host.Printed().find("Client: 'hoversound' : Index 1 out of range."), std::string::npos);
	// No hover sound: entering plays nothing.
	Step(onUp);
	EXPECT_EQ(host.sounds, Lines{});
}

TEST_F(ButtonTest, ListenersToggleACvarAndRunACommand)
{
	struct Case {
		const char *cvar;
		const char *before;  // nullptr: the cvar does not exist
		const char *after;
	} cases[] = {{"ui_t_five", "5", "0"},
	             {"ui_t_zero", "0", "1"},
	             {"ui_t_missing", nullptr, "1"},
	             {"ui_t_negative", "-1", "0"},
	             {"ui_t_word", "word", "1"}};
	ToggleCVar toggle(button, nullptr);
	ExecCmd exec(button, "echo pressed");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.cvar);
		if (c.before) {
			Cvar_Set(c.cvar, c.before);
		}
		toggle.setCVar(c.cvar);
		host.commands.clear();
		Steps({offUp, onUp, onDown, onUp});
		const cvar_t *var = Cvar_FindVar(c.cvar);
		ASSERT_NE(var, nullptr);
		EXPECT_STREQ(var->string, c.after);
		// Every connected listener hears the one signal.
		EXPECT_EQ(host.commands, (Lines{"map demo\n", "echo pressed\n"}));
	}

	// Detached, neither reacts; the factory's listener has no button.
	toggle.setButton(nullptr);
	exec.setButton(nullptr);
	mClass *made = static_cast<mClass *>(CL_getClass("ExecCmd")->newInstance());
	ExecCmd *factoryExec = dynamic_cast<ExecCmd *>(made);
	ASSERT_NE(factoryExec, nullptr);
	EXPECT_EQ(factoryExec->button.Pointer(), nullptr);
	EXPECT_EQ(factoryExec->command, str(""));
	factoryExec->setCommand("echo factory");
	factoryExec->setButton(button);
	host.commands.clear();
	Steps({offUp, onUp, onDown, onUp});
	EXPECT_EQ(host.commands, (Lines{"map demo\n", "echo factory\n"}));
	EXPECT_STREQ(Cvar_FindVar("ui_t_word")->string, "1");
	delete factoryExec;

	// A listener deleted while connected is simply not served.
	host.commands.clear();
	Steps({offUp, onUp, onDown, onUp});
	EXPECT_EQ(host.commands, Lines{"map demo\n"});
}

// The listeners' button dies first: detaching or moving them afterwards
// must not touch it.
TEST_F(ButtonTest, AListenerOutlivesItsButton)
{
	ToggleCVar toggle(button, "ui_toggled_outlive");
	ExecCmd exec(button, "echo pressed");
	delete button;
	button = nullptr;
	EXPECT_EQ(toggle.button.Pointer(), nullptr);
	toggle.setButton(nullptr);
	exec.setButton(nullptr);

	UIButton *other = new UIButton;
	other->InitFrame(nullptr, UIRect2D(100, 100, 80, 20), -1, "verdana-12");
	toggle.setButton(other);
	exec.setButton(other);
	Steps({offUp, onUp, onDown, onUp});
	EXPECT_EQ(host.commands, Lines{"echo pressed\n"});
	EXPECT_STREQ(Cvar_FindVar("ui_toggled_outlive")->string, "1");
}

// The next frame after the capturing button died routes by hit test again.
TEST_F(ButtonTest, ACapturedButtonDeletedMidPress)
{
	UIProbeWidget *below = new UIProbeWidget;
	below->setName("below");
	below->InitFrame(nullptr, UIRect2D(0, 0, 640, 480), BORDERSTYLE_NONE, nullptr);
	button->BringToFront();
	Steps({onUp, onDown});
	ASSERT_EQ(uWinMan.getFirstResponder(), button);
	delete button;
	button = nullptr;
	heard.clear();
	Steps({Pointer{121, 110, UI_MOUSE_LEFT}, Pointer{121, 110, 0}});
	const std::string at = " 121.000000 110.000000 ";
	EXPECT_EQ(heard, (Lines{"below mouse_entered" + at + "1", "below left_mousedragged" + at + "1",
	                        "below left_mouse_up" + at + "0", "below any_mouse_up" + at + "0"}));
	EXPECT_EQ(host.commands, Lines{});
}
