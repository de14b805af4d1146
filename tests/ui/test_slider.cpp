// The slider: the value through a real cvar and the link command, arrow
// steps and their repeats, thumb drags and their restore, clicks past the
// ends, the thumb's place, the layout events, and hostile numbers.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/uslider.h"
#include "ui/uwinman.h"

using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// A 200 x 20 slider at (100, 100) linked to "ui_slide": arrows 100..114 and
// 285..299, the thumb centre from 120 to 280.
class SliderTest : public testing::Test {
public:
	UIHost host;
	UISlider *slider = nullptr;
	int now = 0;

	void Make(const char *cvar)
	{
		delete slider;
		slider = new UISlider;
		slider->InitFrame(nullptr, UIRect2D(100, 100, 200, 20), -1, "verdana-12");
		slider->LinkCvar("ui_slide");
		Cvar_Set("ui_slide", cvar);
		host.commands.clear();
		Frame(0, 0, 0);
	}
	void Frame(int x, int y, int buttons)
	{
		host.draws.clear();
		host.UIFrame(now += 10, x, y, buttons);
	}
	// Holds the pointer still for `ms`, a frame every 10 ms, noting the time
	// of every change of the cvar.
	std::vector<int> Hold(int x, int y, int buttons, int ms, std::vector<int> changes = {})
	{
		std::string last = Cvar();
		for (int end = now + ms; now < end;) {
			Frame(x, y, buttons);
			if (Cvar() != last) {
				changes.push_back(now);
				last = Cvar();
			}
		}
		return changes;
	}
	static std::string Cvar() { return Cvar_FindVar("ui_slide")->string; }
	// Where the last frame drew the thumb.
	std::string Thumb() const
	{
		const std::string handle = std::to_string(host.ShaderHandle("textures/menu/slider_thumb"));
		for (const std::string &line : host.Draws("StretchPic")) {
			if (line.size() > handle.size() && line.compare(line.size() - handle.size() - 1, std::string::npos,
			                                                " " + handle) == 0) {
				return line.substr(11, line.find(' ', 11) - 11);
			}
		}
		return "none";
	}
};

}  // namespace

TEST_F(SliderTest, Cases)
{
	struct Case {
		const char *name;
		const char *cvarBefore;
		std::function<void(SliderTest &)> run;
		std::string cvar;
		Lines commands;
	} cases[] = {
	    {"42.7 is shown; one step writes 43, read back", "42.7",
	     [](SliderTest &t) {
		     EXPECT_FLOAT_EQ(t.slider->value, 42.7f);
		     EXPECT_EQ(t.Thumb(), "83.32");
		     EXPECT_TRUE(t.slider->KeyEvent(K_RIGHTARROW, 0));
		     t.Frame(0, 0, 0);
		     EXPECT_EQ(t.slider->value, 43);
	     },
	     "43", {"slide 43\n"}},
	    {"the left key steps down; other keys are not taken", "10",
	     [](SliderTest &t) {
		     EXPECT_TRUE(t.slider->KeyEvent(K_LEFTARROW, 0));
		     EXPECT_FALSE(t.slider->KeyEvent(K_UPARROW, 0));
	     },
	     "9", {"slide 9\n"}},
	    {"a click left of the thumb range gives the minimum", "50",
	     [](SliderTest &t) {
		     t.Frame(118, 110, 0);
		     t.Frame(118, 110, UI_MOUSE_LEFT);
		     t.Frame(118, 110, 0);
	     },
	     "0", {"slide 0\n"}},
	    {"a click right of it the maximum", "50",
	     [](SliderTest &t) {
		     t.Frame(282, 110, 0);
		     t.Frame(282, 110, UI_MOUSE_LEFT);
		     t.Frame(282, 110, 0);
	     },
	     "100", {"slide 100\n"}},
	    {"a click on the track is not snapped to the step; the integer slider writes it truncated", "0",
	     [](SliderTest &t) {
		     t.slider->setStep(10);
		     uitest::Send(t.slider, "left_mouse_down", {"161", "110", "1"});
		     EXPECT_FLOAT_EQ(t.slider->value, 25.625f);
		     uitest::Send(t.slider, "left_mouse_up", {"161", "110", "0"});
		     t.Frame(0, 0, 0);
		     EXPECT_EQ(t.slider->value, 25);  // read back from the cvar
	     },
	     "25", {"slide 25\n"}},
	    {"a drag that leaves the slider gives the old value back", "10",
	     [](SliderTest &t) {
		     t.Frame(200, 110, 0);
		     t.Frame(200, 110, UI_MOUSE_LEFT);
		     t.Frame(240, 110, UI_MOUSE_LEFT);
		     EXPECT_EQ(Cvar(), "75");
		     t.Frame(240, 150, UI_MOUSE_LEFT);
		     EXPECT_FALSE(t.slider->thumbDragging);
		     t.Frame(240, 150, 0);
	     },
	     "10", {"slide 50\n", "slide 75\n", "slide 10\n"}},
	    {"entering with the left button held is a press", "10",
	     [](SliderTest &t) {
		     t.Frame(290, 200, UI_MOUSE_LEFT);
		     t.Frame(290, 110, UI_MOUSE_LEFT);
		     EXPECT_TRUE(t.slider->rightPressed);
		     t.Frame(290, 110, 0);
		     EXPECT_FALSE(t.slider->rightPressed);
	     },
	     "11", {"slide 11\n"}},
	    {"dragging onto an arrow presses it", "10",
	     [](SliderTest &t) {
		     t.Frame(120, 50, 0);
		     t.slider->leftPressed = false;
		     uitest::Send(t.slider, "left_mousedragged", {"105", "110", "1"});
		     EXPECT_TRUE(t.slider->leftPressed);
		     uitest::Send(t.slider, "left_mousedragged", {"106", "110", "1"});
		     uitest::Send(t.slider, "left_mouse_up", {"106", "110", "0"});
	     },
	     "9", {"slide 9\n"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Make(c.cvarBefore);
		slider->LinkCommand("slide");
		c.run(*this);
		EXPECT_EQ(Cvar(), c.cvar);
		EXPECT_EQ(host.commands, c.commands);
	}
}

// A held arrow steps at the press, 0.2 s later, then every 0.1 s; leaving
// the arrow stops it at the next repeat, and a release at once.
TEST_F(SliderTest, HeldArrowsRepeat)
{
	Make("10");
	Frame(290, 110, 0);
	const int start = now + 10;
	std::vector<int> changes = Hold(290, 110, UI_MOUSE_LEFT, 450);
	changes = Hold(250, 110, UI_MOUSE_LEFT, 300, changes);  // off the arrow, button held
	EXPECT_FALSE(slider->rightPressed);
	for (int &t : changes) {
		t -= start;
	}
	EXPECT_EQ(changes, (std::vector<int>{0, 200, 300, 400}));
	EXPECT_EQ(Cvar(), "14");

	// Released: the pending repeat does nothing.
	Frame(110, 110, 0);
	Frame(110, 110, UI_MOUSE_LEFT);
	EXPECT_EQ(Cvar(), "13");
	Frame(110, 110, 0);
	EXPECT_EQ(Hold(110, 110, 0, 500), std::vector<int>{});

	// A second press cancels the first one's repeat: one step each 0.1 s.
	Frame(110, 110, UI_MOUSE_LEFT);
	Frame(110, 110, 0);
	Frame(110, 110, UI_MOUSE_LEFT);
	EXPECT_EQ(Cvar(), "11");
	Hold(110, 110, UI_MOUSE_LEFT, 300);
	EXPECT_EQ(Cvar(), "9");
}

TEST_F(SliderTest, FloatSliderCommand)
{
	Make("0");
	slider->LinkCommand("volume");
	uitest::Send(slider, "slidertype", {"FLOAT"});
	uitest::Send(slider, "setrange", {"0", "1"});
	uitest::Send(slider, "stepsize", {"0.25"});
	Frame(200, 110, 0);
	Frame(200, 110, UI_MOUSE_LEFT);
	Frame(200, 110, 0);
	EXPECT_EQ(host.commands, Lines{"volume 0.500\n"});
	EXPECT_EQ(Cvar(), "0.500000");
	slider->KeyEvent(K_RIGHTARROW, 0);
	EXPECT_EQ(host.commands.back(), "volume 0.750\n");
	// Another word keeps the type.
	uitest::Send(slider, "slidertype", {"double"});
	EXPECT_EQ(slider->sliderType, SLIDER_FLOAT);
	uitest::Send(slider, "slidertype", {"Integer"});
	EXPECT_EQ(slider->sliderType, SLIDER_INTEGER);
}

// With the range 5 to 5 the value 5 has no fraction: the thumb stays left;
// above it, right.
TEST_F(SliderTest, TheThumbsPlace)
{
	Make("5");
	slider->setRange(5, 5);
	Frame(0, 0, 0);
	EXPECT_EQ(Thumb(), "15");
	Cvar_Set("ui_slide", "6");
	Frame(0, 0, 0);
	EXPECT_EQ(Thumb(), "175");
	Cvar_Set("ui_slide", "4");
	Frame(0, 0, 0);
	EXPECT_EQ(Thumb(), "15");
}

// The later arrow picture sets the one width of both arrows; the next
// drawing lays the slider out again.
TEST_F(SliderTest, ShaderEvents)
{
	host.SetShaderSize("menu/small_left", 12, 20);
	host.SetShaderSize("menu/big_right", 16, 20);
	host.SetShaderSize("menu/knob", 8, 20);
	Make("0");
	uitest::Send(slider, "leftshader", {"menu/small_left"});
	EXPECT_EQ(slider->arrowWidth, 12);
	uitest::Send(slider, "rightshader", {"menu/big_right", "menu/big_right_sel"});
	uitest::Send(slider, "thumbshader", {"menu/knob"});
	EXPECT_EQ(slider->arrowWidth, 16);
	EXPECT_EQ(slider->thumbWidth, 8);
	EXPECT_FALSE(slider->initialized);
	Frame(0, 0, 0);
	EXPECT_EQ(uitest::Rect(slider->leftArrowRect), "100 100 16 20");
	EXPECT_EQ(uitest::Rect(slider->rightArrowRect), "284 100 16 20");
	EXPECT_EQ(slider->thumbMinX, 120);
	EXPECT_EQ(slider->thumbMaxX, 280);
	// The left arrow has one picture: a bevel with the picture inset; the
	// right one has two: the picture over the whole arrow.
	const std::string left = std::to_string(host.ShaderHandle("menu/small_left"));
	const std::string right = std::to_string(host.ShaderHandle("menu/big_right"));
	const Lines pictures = host.Draws("StretchPic");
	EXPECT_NE(std::find(pictures.begin(), pictures.end(), "StretchPic 2 2 12 16 0 0 1 1 " + left), pictures.end());
	EXPECT_NE(std::find(pictures.begin(), pictures.end(), "StretchPic 184 0 16 20 0 0 1 1 " + right),
	          pictures.end());
}

// Cvar texts that are no sane number, ranges upside down or of no number,
// and steps of 0 or none: the integer slider writes whole numbers through
// the saturating truncation, and nothing crashes.
TEST_F(SliderTest, HostileNumbers)
{
	const std::string longText(300, '9');
	for (const char *text : {"nan", "inf", "1e40", "-1e40", "-nan", longText.c_str()}) {
		for (auto [min, max] : std::vector<std::pair<const char *, const char *>>{
		         {"0", "100"}, {"100", "0"}, {"nan", "nan"}, {"-inf", "inf"}, {"5", "5"}}) {
			for (const char *step : {"1", "0", "nan", "1e40"}) {
				SCOPED_TRACE(std::string(text).substr(0, 8) + " " + min + ".." + max + " step " + step);
				Make(text);
				slider->LinkCommand("slide");
				uitest::Send(slider, "setrange", {min, max});
				uitest::Send(slider, "stepsize", {step});
				Frame(0, 0, 0);
				slider->KeyEvent(K_RIGHTARROW, 0);
				Frame(0, 0, 0);
				slider->KeyEvent(K_LEFTARROW, 0);
				for (int x : {105, 200, 290}) {
					Frame(x, 110, UI_MOUSE_LEFT);
					Frame(x + 3, 110, UI_MOUSE_LEFT);
					Frame(x, 110, 0);
				}
				const std::string written = Cvar();
				EXPECT_TRUE(!written.empty() &&
				            written.find_first_not_of("-0123456789") == std::string::npos)
				    << written;
				for (const std::string &command : host.commands) {
					EXPECT_EQ(command.find_first_not_of("-0123456789", 6), command.size() - 1) << command;
				}
			}
		}
	}
}
