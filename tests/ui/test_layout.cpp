// The layout events every widget answers: what each sets, the argument
// counts that change nothing, missing arguments reported and read as 0,
// hostile numbers, and the documentation the event listings print.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/cvar.h"
#include "tests/support/drop_error.h"
#include "tests/ui/support_host.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwidget.h"
#include "ui/uwidgetcontainer.h"
#include "ui/uwinman.h"

using uitest::Rect;
using uitest::UIHost;
using Lines = std::vector<std::string>;
using Line = std::initializer_list<const char *>;  // event name, then arguments

namespace {

// Drives widgets through the same named events a layout uses and checks the state, messages,
// sounds and aliases that result. Make creates a widget by class name, Send turns each line into
// an event and processes it at once, and a check then inspects the widget. The host logs printed
// text, sounds and draw calls, while this list collects aliases; table rows share these logs, so
// they are cleared before each row. The later tests cover extreme rectangles, a font that fails to
// load, and the event descriptions.
Lines aliases;

// Stands in for the engine's alias call. It is a plain function with no fixture to reach, hence
// the list at namespace scope. The bars keep an empty parameter text and a trailing space visible
// in comparisons.
void RecordAlias(const char *alias, const char *realPath, const char *parameters)
{
	aliases.push_back(std::string(alias) + "|" + realPath + "|" + parameters);
}

class LayoutTest : public testing::Test {
protected:
	UIHost host;

	LayoutTest()
	{
		aliases.clear();
		// The host member is constructed before this body runs, so the hook is installed after the
		// host's own setup.
		uii.Alias_Add = RecordAlias;
	}

	// Sends each line to the widget as the layout reader does.
	static void Send(UIWidget *w, std::initializer_list<Line> lines)
	{
		for (const Line &line : lines) {
			// The first word names the event, so a line must not be empty. Each line gets a new
			// event, which is handed to ProcessEvent and not touched again here.
			mEvent *ev = new mEvent(*line.begin());
			for (auto arg = line.begin() + 1; arg != line.end(); ++arg) {
				ev->AddToken(*arg);
			}
			w->ProcessEvent(ev);
		}
	}
	static UIWidget *Make(const char *className)
	{
		// The cast is unchecked, so className must name a registered widget class. The caller
		// deletes the result.
		UIWidget *w = static_cast<UIWidget *>(CL_getClass(className)->newInstance());
		// This frame is also the expected value where a rect event with three or five arguments
		// must change nothing.
		w->InitFrame(nullptr, 0, 0, 100, 20, -1, nullptr);
		return w;
	}
};

std::string Color(const UColor &c)
{
	char text[96];
	// %g drops trailing zeros, so expected colours can be written as "1 0.5 0 0".
	snprintf(text, sizeof(text), "%g %g %g %g", c.r, c.g, c.b, c.a);
	return text;
}

}  // namespace

TEST_F(LayoutTest, EventsSetTheirProperties)
{
	// On a plain widget, align and stretch set both flags, even for a stretch word that is not
	// known; align on a container sets neither.
	const int screenOnly = UIFLAG_NOPARENTCLIP | UIFLAG_NOPARENTADJUST;
	const struct {
		const char *what;
		const char *className;
		std::initializer_list<Line> lines;
		// A std::function, since some checks capture the host or the flags above while others
		// capture nothing.
		std::function<void(UIWidget *)> check;
		const char *printed;  // a text the events print, or "" for silence
	} cases[] = {
	    {"rect", "UIWidget", {{"rect", "10", "20", "100", "50"}},
	     [](UIWidget *w) {
		     EXPECT_EQ(Rect(w->getFrame()), "10 20 100 50");
		     // The event records the position as the starting position too: 10 + 20 = 30.
		     EXPECT_EQ(w->startingPos.x + w->startingPos.y, 30);
	     },
	     ""},
	    {"size is rect", "UIWidget", {{"size", "1", "2", "3", "4"}},
	     [](UIWidget *w) { EXPECT_EQ(Rect(w->getFrame()), "1 2 3 4"); }, ""},
	    {"rect with three", "UIWidget", {{"rect", "10", "20", "100"}},
	     [](UIWidget *w) { EXPECT_EQ(Rect(w->getFrame()), "0 0 100 20"); }, ""},
	    {"rect with five", "UIWidget", {{"rect", "1", "2", "3", "4", "5"}},
	     [](UIWidget *w) { EXPECT_EQ(Rect(w->getFrame()), "0 0 100 20"); }, ""},
	    {"align left right", "UIWidget", {{"align", "left", "RIGHT", "middle"}},
	     [=](UIWidget *w) {
		     // Words match in any case, and the unknown "middle" is skipped without a message.
		     EXPECT_EQ(w->getAlign(), UIALIGN_LEFT | UIALIGN_RIGHT);
		     EXPECT_EQ(w->flags, screenOnly);
		     w->AlignPosition();
		     // With both sides set, right decides: 640 - 100 = 540 on the 640 wide screen.
		     EXPECT_EQ(w->getFrame().x, 540);
	     },
	     ""},
	    {"align accumulates", "UIWidget", {{"align", "top"}, {"align", "centerx"}},
	     [](UIWidget *w) { EXPECT_EQ(w->getAlign(), UIALIGN_TOP | UIALIGN_CENTERX); }, ""},
	    {"align on a container", "UIWidgetContainer", {{"align", "centerx"}},
	     [](UIWidget *w) {
		     EXPECT_EQ(w->getAlign(), UIALIGN_CENTERX);
		     EXPECT_EQ(w->flags, 0);
	     },
	     ""},
	    {"stretch sideways", "UIWidget", {{"stretch", "sideways"}},
	     [=](UIWidget *w) { EXPECT_EQ(w->flags, screenOnly); }, ""},
	    {"stretch both", "UIWidget", {{"stretch", "Both"}},
	     [=](UIWidget *w) {
		     EXPECT_EQ(w->flags, screenOnly | UIFLAG_STRETCH_VERTICAL | UIFLAG_STRETCH_HORIZONTAL);
	     },
	     ""},
	    {"direction unknown", "UIWidget", {{"direction", "sideways", "2"}},
	     [](UIWidget *w) {
		     EXPECT_EQ(w->getDirection(), DIR_NONE);
		     // The time is still taken when the direction word is unknown.
		     EXPECT_EQ(w->getMotionTime(), 2);
		     // Unlike align, direction leaves UIFLAG_NOPARENTADJUST unset.
		     EXPECT_EQ(w->flags, UIFLAG_NOPARENTCLIP);
	     },
	     ""},
	    {"direction without time", "UIWidget", {{"direction", "from_top"}},
	     [](UIWidget *w) {
		     EXPECT_EQ(w->getDirection(), DIR_FROM_TOP);
		     EXPECT_EQ(w->configuredDirection, DIR_FROM_TOP);
		     EXPECT_EQ(w->getMotionTime(), 0);
	     },
	     ""},
	    {"fadein alone", "UIWidget", {{"fadein", "0.5"}},
	     [](UIWidget *w) {
		     EXPECT_EQ(w->fadeTime, 0.5f);
		     // On its own, fadein supplies the motion time as well.
		     EXPECT_EQ(w->getMotionTime(), 0.5f);
	     },
	     ""},
	    {"fadein after direction", "UIWidget", {{"direction", "from_left", "1"}, {"fadein", "0.5"}},
	     [](UIWidget *w) {
		     EXPECT_EQ(w->fadeTime, 0.5f);
		     // A motion time already given by direction is kept: 1 here, not the 0.5 of the fade.
		     EXPECT_EQ(w->getMotionTime(), 1);
	     },
	     ""},
	    {"borderstyle lower case", "UIWidget", {{"borderstyle", "3d_border"}},
	     [](UIWidget *w) { EXPECT_EQ(w->getBorderStyle(), BORDERSTYLE_3D); }, ""},
	    {"borderstyle unknown", "UIWidget", {{"borderstyle", "NONE"}, {"borderstyle", "SOLID"}},
	     [](UIWidget *w) { EXPECT_EQ(w->getBorderStyle(), BORDERSTYLE_NONE); }, ""},
	    {"borderstyle missing", "UIWidget", {{"borderstyle"}},
	     [](UIWidget *w) { EXPECT_EQ(w->getBorderStyle(), BORDERSTYLE_INDENT); }, "Index 1 out of range."},
	    {"showcommand joins", "UIWidget", {{"showcommand", "set", "x"}, {"hidecommand", "a", "b", "c"}},
	     [](UIWidget *w) {
		     ASSERT_EQ(w->showCommands.NumObjects(), 1);
		     // The arguments of one event are joined with nothing between them into a single
		     // entry, so a command that needs spaces must arrive as one argument.
		     EXPECT_STREQ(w->showCommands.ObjectAt(1)->c_str(), "setx");
		     EXPECT_STREQ(w->hideCommands.ObjectAt(1)->c_str(), "abc");
	     },
	     ""},
	    {"aliascache wav", "UIWidget", {{"aliascache", "a1", "snd/x.wav", "p1", "p2"}},
	     [&](UIWidget *) {
		     // Each parameter is followed by a space, including the last; without parameters the
		     // text is empty.
		     EXPECT_EQ(aliases, Lines{"a1|snd/x.wav|p1 p2 "});
		     EXPECT_EQ(host.sounds, Lines{"register snd/x.wav"});
	     },
	     ""},
	    {"aliascache mp3, no parameters", "UIWidget", {{"aliascache", "a1", "m.mp3"}},
	     [&](UIWidget *) {
		     EXPECT_EQ(aliases, Lines{"a1|m.mp3|"});
		     EXPECT_EQ(host.sounds, Lines{"register m.mp3"});
	     },
	     ""},
	    {"aliascache picture", "UIWidget", {{"aliascache", "a1", "p.tga"}},
	     [&](UIWidget *) {
		     EXPECT_EQ(aliases.size(), 1u);
		     // The picture gets its alias but no sound registration, which the .wav and .mp3 rows
		     // do get.
		     EXPECT_TRUE(host.sounds.empty());
	     },
	     ""},
	    {"aliascache alone", "UIWidget", {{"aliascache", "a1"}},
	     [&](UIWidget *) { EXPECT_TRUE(aliases.empty() && host.sounds.empty()); }, ""},
	    {"initdata first", "UIWidget", {{"initdata", "5"}, {"linkcvar", "ui_layouttest"}},
	     [](UIWidget *w) {
		     EXPECT_STREQ(w->linkCvarName.c_str(), "ui_layouttest");
		     // Data that comes before the link has no cvar to go to, and linking alone does not
		     // create one. In the opposite order, as in the next row, the cvar receives "5".
		     EXPECT_EQ(Cvar_FindVar("ui_layouttest"), nullptr);
	     },
	     ""},
	    {"initdata after linkcvar", "UIWidget", {{"linkcvar", "ui_layouttest2"}, {"initdata", "5"}},
	     [](UIWidget *) { EXPECT_STREQ(UI_GetCvarString("ui_layouttest2", "none"), "5"); }, ""},
	    {"bgcolor with three", "UIWidget", {{"bgcolor", "1", "0.5", "0"}},
	     [](UIWidget *w) {
		     EXPECT_EQ(Color(w->getBackgroundColor()), "1 0.5 0 0");
		     // The background event recolours the border too. The missing fourth argument is
		     // reported and read as an alpha of 0.
		     EXPECT_EQ(Color(w->getBorderColor().base), "1 0.5 0 0");
	     },
	     "Index 4 out of range."},
	    {"bordercolor", "UIWidget", {{"bordercolor", "0", "0", "1", "1"}},
	     [](UIWidget *w) {
		     EXPECT_EQ(Color(w->getBorderColor().base), "0 0 1 1");
		     EXPECT_EQ(Color(w->getBorderColor().darker), Color(UBorderColor(UBlue).darker));
		     // The reverse does not hold: a border colour leaves the background at its default.
		     EXPECT_EQ(Color(w->getBackgroundColor()), Color(UGrey));
	     },
	     ""},
	    {"fgcolor", "UIWidget", {{"fgcolor", "0", "1", "0", "0.5"}},
	     [](UIWidget *w) { EXPECT_EQ(Color(w->getForegroundColor()), "0 1 0 0.5"); }, ""},
	    {"shaders", "UIWidget", {{"tileshader", "t"}, {"hovershader", "h"}},
	     [](UIWidget *w) {
		     EXPECT_STREQ(w->material->name.c_str(), "t");
		     EXPECT_STREQ(w->hoverMaterial->name.c_str(), "h");
		     EXPECT_EQ(w->flags, UIFLAG_TILESHADER);
		     // Registering a name again returns the same material, so pointers can be compared.
		     EXPECT_EQ(uWinMan.RegisterShader("t"), w->material);
	     },
	     ""},
	    {"shader clears tiling", "UIWidget", {{"tileshader", "t"}, {"shader", "s"}},
	     [](UIWidget *w) {
		     EXPECT_STREQ(w->material->name.c_str(), "s");
		     // A later shader event replaces the material and also drops the tiling flag set by
		     // tileshader.
		     EXPECT_EQ(w->flags, 0);
	     },
	     ""},
	    {"sounds", "UIWidget", {{"stopsound", "a.wav"}, {"clicksound", "b.wav"}},
	     [&](UIWidget *w) {
		     EXPECT_STREQ(w->stopSound.c_str(), "a.wav");
		     EXPECT_STREQ(w->clickSound.c_str(), "b.wav");
		     // Sounds are registered while the layout is read, in the order of the lines, before
		     // anything plays them.
		     EXPECT_EQ(host.sounds, (Lines{"register a.wav", "register b.wav"}));
	     },
	     ""},
	    {"texts", "UIWidget",
	     {{"name", "n"}, {"title", "t"}, {"stuffcommand", "quit\n"}, {"font", "verdana-14"}},
	     [](UIWidget *w) {
		     EXPECT_STREQ(w->getName().c_str(), "n");
		     EXPECT_STREQ(w->getTitle().c_str(), "t");
		     EXPECT_STREQ(w->linkCommand.c_str(), "quit\n");
		     // Guards the call below. A failed ASSERT leaves only this lambda, so the loop goes on
		     // and still deletes the widget.
		     ASSERT_NE(w->font, nullptr);
		     EXPECT_EQ(w->font->getHeight(), 14);
	     },
	     ""},
	    {"ordernumber", "UIWidget", {{"ordernumber", "3"}}, [](UIWidget *w) { EXPECT_EQ(w->getOrderNum(), 3); },
	     ""},
	    {"ordernumber missing", "UIWidget", {{"ordernumber", "3"}, {"ordernumber"}},
	     [](UIWidget *w) { EXPECT_EQ(w->getOrderNum(), 0); }, "Index 1 out of range."},
	    {"clip and adjust", "UIWidget", {{"noparentclip"}, {"noparentadjust"}},
	     [=](UIWidget *w) { EXPECT_EQ(w->flags, screenOnly); }, ""},
	    {"fadein 0", "UIWidget", {{"fadein", "0"}},
	     [&](UIWidget *w) {
		     EXPECT_EQ(w->fadeTime, 0);
		     w->ResetMotion(MOTION_IN);
		     host.Frame(100);
		     // With a fade time of 0 the widget must be fully shown by this frame; a fraction
		     // worked out as elapsed time over fade time would divide by zero.
		     EXPECT_EQ(w->getBackgroundAlpha(), 1);
	     },
	     ""},
	};
	for (const auto &c : cases) {
		host.sounds.clear();
		aliases.clear();
		UIWidget *w = Make(c.className);
		// Cleared after Make, so only messages from the events themselves count.
		host.ClearPrinted();
		Send(w, c.lines);
		if (*c.printed) {
			EXPECT_NE(host.Printed().find(c.printed), std::string::npos) << c.what << ": " << host.Printed();
		} else {
			// An empty expectation demands complete silence, where a given text need only occur
			// somewhere in the output.
			EXPECT_EQ(host.Printed(), "") << c.what;
		}
		c.check(w);
		delete w;
	}
}

// Numbers no screen has go through the saturating conversion, so they reach
// the renderer as the nearest ints and never trap.
TEST_F(LayoutTest, HostileRectangles)
{
	const struct {
		std::initializer_list<const char *> rect;
		// The viewport's y counts up from the bottom: 480 minus the lower edge, y + height. In the
		// first row that edge saturates at 2147483647. In the second, NaN plus 1e30 is NaN, read
		// as 0, which gives 480. In the third the edge saturates at the lowest int, and
		// subtracting that from 480 would overflow, so the result is held at the highest int.
		double window[4];  // viewport x, y, width, height
	} cases[] = {
	    {{"rect", "nan", "1e30", "-1e30", "5"}, {0, 480.0 - 2147483647, -2147483648.0, 5}},
	    {{"rect", "-1e30", "nan", "nan", "1e30"}, {-2147483648.0, 480, 0, 2147483647}},
	    {{"rect", "inf", "-inf", "10", "10"}, {2147483647, 2147483647, 10, 10}},
	};
	for (const auto &c : cases) {
		UIWidget *w = Make("UIWidget");
		UIWidget *child = Make("UIWidget");
		// The child gives the odd frame something to clip, so the clip rectangle is worked out
		// against it as well.
		child->setParent(w);
		Send(w, {c.rect});
		host.draws.clear();
		host.Frame(0);
		// Must stop the test when nothing was drawn, since the first entry is read next.
		ASSERT_FALSE(host.Draws("Set2DWindow").empty());
		const std::string first = host.Draws("Set2DWindow")[0];
		double window[4];
		ASSERT_EQ(sscanf(first.c_str(), "Set2DWindow %lf %lf %lf %lf", &window[0], &window[1], &window[2],
		                 &window[3]),
		          4)
		    << first;
		for (int i = 0; i < 4; i++) {
			// 2147483647 is logged as 2.14748e+09, which is 3647 away and so within the 10000
			// allowed.
			EXPECT_NEAR(window[i], c.window[i], 1e4) << first;  // the log prints six digits
		}
		// Written as a negated "less than", which a NaN size passes, because comparisons with NaN
		// are false.
		EXPECT_FALSE(child->clipRect.width < 0 || child->clipRect.height < 0);
		delete w;
	}
}

TEST_F(LayoutTest, FontThatDoesNotLoad)
{
	UIWidget *w = Make("UIWidget");
	// A font that loads comes first, so the null check below shows that the failed event dropped
	// it instead of keeping it.
	Send(w, {{"font", "verdana-12"}});
	const std::string error = vexltest::DropError([&] { Send(w, {{"font", "nosuch"}}); });
	EXPECT_EQ(error, "Couldn't load font nosuch\n");
	EXPECT_EQ(w->font, nullptr);
	// A widget without a font must still get through a frame.
	host.Frame(0);
	delete w;
}

TEST_F(LayoutTest, Documentation)
{
	const struct {
		mEvent *event;
		const char *name;
		// Capital letters stand for arguments that may be left out without a message, such as the
		// time in "sF". Events without arguments have a null format, and EXPECT_STREQ tells null
		// from an empty string.
		const char *format;
		const char *arguments;
		const char *text;
	} cases[] = {
	    {&EV_Layout_Direction, "direction", "sF", "direction time",
	     "Set the direction the widget will appear from on the screen\n(from_top, from_bottom, from_left, or "
	     "from_right)\nTime is specified to determine how fast the widget will scroll in\n"},
	    {&EV_Layout_Borderstyle, "borderstyle", "s", "style",
	     "Set the borderstyle of the widget(NONE, 3D_BORDER, INDENT_BORDER) "},
	    {&EV_Layout_HoverShader, "hovershader", "s", "shaderName",
	     "Set the shader to on the background of the widget when the mouse is over the widget"},
	    {&EV_Layout_Font, "font", "s", "title", "Set the font of the widget"},
	    {&EV_Widget_OrderNumber, "ordernumber", "d", "num", "Set the order the widget should be activated in"},
	    {&EV_Layout_AliasCache, "aliascache", "ssSSSSSS", "alias realPath arg1 arg2 arg3 arg4 arg5 arg6",
	     "Create an alias to the specified path and cache the resource"},
	    {&W_OriginChanged, "origin_changed", nullptr, nullptr, "Specifies that the origin f the widget has changed."},
	    {&EV_Widget_Disable, "disable", nullptr, nullptr, "enable the widget."},
	    {&EV_Layout_Fullscreen, "fullscreen", "b", "fullscreen",
	     "Set container to be fullscreen.  This will disable the game rendering if it's active"},
	};
	for (const auto &c : cases) {
		EXPECT_STREQ(c.event->getName(), c.name);
		EXPECT_STREQ(c.event->formatSpec, c.format) << c.name;
		EXPECT_STREQ(c.event->argumentNames, c.arguments) << c.name;
		// Compared character for character, so line breaks and trailing blanks in the descriptions
		// count too.
		EXPECT_STREQ(c.event->documentation, c.text) << c.name;
	}
	// The unknown letter of "ordernumber" passes the argument parser quietly.
	host.ClearPrinted();
	mEvent::PrintEventDocumentation(&EV_Widget_OrderNumber, 0, 0);
	// Shows that something was printed, so the two absences checked next cannot pass on an empty
	// log.
	EXPECT_NE(host.Printed().find("ordernumber"), std::string::npos);
	EXPECT_EQ(host.Printed().find("defintion"), std::string::npos) << host.Printed();
	EXPECT_EQ(host.Printed().find("specifiers"), std::string::npos) << host.Printed();
}
