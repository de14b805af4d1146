// The check box: clicks and the space bar toggle it, the cvar, the link
// command and the state's own command are written in their order, the box
// follows its cvar, and its square and title sit where they belong.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cmd.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/ucheckbox.h"
#include "ui/uwinman.h"

using uitest::handled;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// A 120 x 20 box at (100, 100) linked to "ui_check" and "checkcmd", with
// "echo on;" as its checked command and none for clearing.
class CheckBoxTest : public testing::Test {
public:
	UIHost host;
	UICheckBox *box = nullptr;
	int now = 0;

	void Make()
	{
		delete box;
		box = new UICheckBox;
		box->InitFrame(nullptr, UIRect2D(100, 100, 120, 20), -1, "verdana-12");
		box->LinkCvar("ui_check");
		box->LinkCommand("checkcmd");
		uitest::Send(box, "checked_command", {"echo on;"});
		box->InitializeCommandHandler(uitest::RecordHandler);
		handled.clear();
	}
	void Frame(int x, int y, int buttons)
	{
		host.draws.clear();
		host.UIFrame(now += 10, x, y, buttons);
	}
	// Over the box: pointer in, press, release.
	void Click()
	{
		Frame(150, 110, 0);
		Frame(150, 110, UI_MOUSE_LEFT);
		Frame(150, 110, 0);
	}
	std::string Cvar() const
	{
		const cvar_t *var = Cvar_FindVar("ui_check");
		return var ? var->string : "missing";
	}
	std::string Buffer() const
	{
		std::string text;
		for (const std::string &c : host.commands) {
			text += c;
		}
		return text;
	}
	bool Drew(const Lines &run) const
	{
		return std::search(host.draws.begin(), host.draws.end(), run.begin(), run.end()) != host.draws.end();
	}
};

}  // namespace

TEST_F(CheckBoxTest, TogglesWriteTheirCommandsInOrder)
{
	struct Case {
		const char *name;
		const char *cvarBefore;
		std::function<void(CheckBoxTest &)> run;
		std::string cvar;
		std::string buffer;
		Lines handlerCalls;
	} cases[] = {
	    {"a click checks: the checked text, then the link command", "0",
	     [](CheckBoxTest &t) { t.Click(); },
	     "1", "echo on;checkcmd 1\n", {"1 widget"}},
	    {"a release toggles after a press elsewhere", "0",
	     [](CheckBoxTest &t) {
		     t.Frame(400, 300, 0);
		     t.Frame(400, 300, UI_MOUSE_LEFT);
		     t.Frame(150, 110, UI_MOUSE_LEFT);
		     EXPECT_TRUE(t.box->depressed);  // entered with the button held
		     t.Frame(150, 110, 0);
	     },
	     "1", "echo on;checkcmd 1\n", {"1 widget"}},
	    {"cvar 7 shows checked; a click clears it, with the empty unchecked command", "7",
	     [](CheckBoxTest &t) {
		     t.Frame(150, 110, 0);
		     EXPECT_TRUE(t.box->isChecked());
		     t.Frame(150, 110, UI_MOUSE_LEFT);
		     t.Frame(150, 110, 0);
		     EXPECT_EQ(t.host.commands, (Lines{"", "checkcmd 0\n"}));
	     },
	     "0", "checkcmd 0\n", {"0 widget"}},
	    // Without a link command after it, the box ends the line of its own
	    // command: a bound key's command queued in the same frame stays a
	    // command of its own.
	    {"without a link command the checked text's line is ended", "0",
	     [](CheckBoxTest &t) {
		     t.box->LinkCommand("");
		     uitest::Send(t.box, "checked_command", {"chkon"});
		     Cbuf_Init();
		     t.Click();
		     Cbuf_AddText("keynine\n");
		     t.host.ClearPrinted();
		     Cbuf_Execute(0);
		     EXPECT_EQ(t.host.Printed(), "Unknown command \"chkon\"\nUnknown command \"keynine\"\n");
	     },
	     "1", "chkon\n", {"1 widget"}},
	    {"a text that ends its line gets no second line end", "0",
	     [](CheckBoxTest &t) {
		     t.box->LinkCommand("");
		     uitest::Send(t.box, "checked_command", {"echo on\n"});
		     t.Click();
	     },
	     "1", "echo on\n", {"1 widget"}},
	    {"an empty unchecked command queues nothing to end", "1",
	     [](CheckBoxTest &t) {
		     t.box->LinkCommand("");
		     t.Click();
	     },
	     "0", "", {"0 widget"}},
	    {"space writes the cvar and the link command only", "0",
	     [](CheckBoxTest &t) {
		     t.Frame(0, 0, 0);
		     t.box->CharEvent(' ');
		     t.box->CharEvent('x');
	     },
	     "1", "checkcmd 1\n", {"1 widget"}},
	    {"keys are not taken", "0",
	     [](CheckBoxTest &t) {
		     EXPECT_FALSE(t.box->KeyEvent(K_SPACE, 0));
		     EXPECT_FALSE(t.box->KeyEvent(K_ENTER, 0));
	     },
	     "0", "", {}},
	    {"leaving with the button held, then releasing elsewhere: no toggle", "0",
	     [](CheckBoxTest &t) {
		     t.Frame(150, 110, 0);
		     t.Frame(150, 110, UI_MOUSE_LEFT);
		     t.Frame(400, 300, UI_MOUSE_LEFT);
		     EXPECT_FALSE(t.box->depressed);
		     t.Frame(400, 300, 0);
	     },
	     "0", "", {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Make();
		Cvar_Set("ui_check", c.cvarBefore);
		host.commands.clear();
		c.run(*this);
		EXPECT_EQ(Cvar(), c.cvar);
		EXPECT_EQ(Buffer(), c.buffer);
		EXPECT_EQ(handled, c.handlerCalls);
	}
}

// A 20-pixel box: the square at (16, 2), 16 x 16, black or blue, and the
// title from x 48; the raised frame only while the button is not held.
TEST_F(CheckBoxTest, Draws)
{
	Make();
	box->setTitle("Sound");
	Cvar_Set("ui_check", "0");
	Frame(0, 0, 0);
	EXPECT_TRUE(Drew({"SetColor 0 0 0 1", "DrawBox 16 2 16 16"}));
	EXPECT_EQ(host.Draws("DrawString"), Lines{"DrawString verdana-12 \"Sound\" 48 3 -1"});
	EXPECT_TRUE(Drew({"DrawBox 118 1 1 18"}));  // the raised frame's inner right edge

	Cvar_Set("ui_check", "1");
	Frame(150, 110, UI_MOUSE_LEFT);
	EXPECT_TRUE(Drew({"SetColor 0 0 1 1", "DrawBox 16 2 16 16"}));
	EXPECT_FALSE(Drew({"DrawBox 118 1 1 18"}));
	Frame(400, 300, UI_MOUSE_LEFT);
	Frame(400, 300, 0);

	// Pictures of the square, when given.
	uitest::Send(box, "checked_shader", {"gfx/check_on"});
	uitest::Send(box, "unchecked_shader", {"gfx/check_off"});
	Frame(0, 0, 0);
	const std::string on = std::to_string(host.ShaderHandle("gfx/check_on"));
	EXPECT_EQ(host.Draws("StretchPic"), Lines{"StretchPic 16 2 16 16 0 0 1 1 " + on});
	Cvar_Set("ui_check", "0");
	Frame(0, 0, 0);
	const std::string off = std::to_string(host.ShaderHandle("gfx/check_off"));
	EXPECT_EQ(host.Draws("StretchPic"), Lines{"StretchPic 16 2 16 16 0 0 1 1 " + off});

	// Without a linked cvar the box keeps its own state.
	box->LinkCvar("");
	box->CharEvent(' ');
	Frame(0, 0, 0);
	EXPECT_TRUE(box->isChecked());
	EXPECT_EQ(Cvar(), "0");
}

TEST_F(CheckBoxTest, LayoutEventsWithoutArguments)
{
	Make();
	uitest::Send(box, "checked_command", {});
	uitest::Send(box, "unchecked_shader", {});
	EXPECT_EQ(box->checkedCommand, str(""));
	EXPECT_NE(host.Printed().find("Client: 'checked_command' : Index 1 out of range."), std::string::npos);
	EXPECT_NE(box->uncheckedMaterial, nullptr);
}
