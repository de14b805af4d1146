// The spinner list: the item shown follows the linked cvar, steps write the
// cvar and stuff the link command, the arrows answer the mouse and the
// arrow keys, and an empty list does nothing at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/keycodes.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/uspinner.h"
#include "ui/uwinman.h"

using uitest::handled;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// A 120 x 20 spinner at (100, 100) linked to "ui_spin" and "spincmd",
// holding 0 "Off" and 1 "On".
class SpinnerTest : public testing::Test {
public:
	UIHost host;
	UIList *list = nullptr;
	int now = 0;

	void Make()
	{
		handled.clear();
		list = new UIList;
		list->InitFrame(nullptr, UIRect2D(100, 100, 120, 20), -1, "verdana-12");
		list->LinkCvar("ui_spin");
		list->LinkCommand("spincmd");
		list->InitializeCommandHandler(uitest::RecordHandler);
	}
	// One frame with the pointer at (x, y); what the list printed.
	std::string Frame(int x = 0, int y = 0, int buttons = 0)
	{
		host.draws.clear();
		host.UIFrame(now += 10, x, y, buttons);
		const Lines strings = host.Draws("DrawString");
		return strings.empty() ? "nothing" : strings.front();
	}
	void Click(int x, int y)
	{
		Frame(x, y, 0);
		Frame(x, y, UI_MOUSE_LEFT);
		Frame(x, y, 0);
	}
	static std::string Shows(const char *text, int x)
	{
		return "DrawString verdana-12 \"" + std::string(text) + "\" " + std::to_string(x) + " 3 -1";
	}
	static std::string Cvar(const char *name)
	{
		const cvar_t *var = Cvar_FindVar(name);
		return var ? var->string : "missing";
	}
};

}  // namespace

TEST_F(SpinnerTest, Cases)
{
	struct Case {
		const char *name;
		std::function<void(SpinnerTest &)> run;
		std::string shown;
		std::string cvar;  // "ui_spin" after the case
		Lines commands;
		Lines handlerCalls;
	} cases[] = {
	    {"cvar 1 shows On; Left writes 0 and shows Off",
	     [](SpinnerTest &t) {
		     Cvar_Set("ui_spin", "1");
		     EXPECT_EQ(t.Frame(), Shows("On", 54));
		     EXPECT_TRUE(t.list->KeyEvent(K_LEFTARROW, 0));
	     },
	     Shows("Off", 51), "0", {"spincmd 0\n"}, {"0 null"}},
	    {"Left on the first item stays and writes again",
	     [](SpinnerTest &t) {
		     Cvar_Set("ui_spin", "0");
		     t.Frame();
		     t.list->KeyEvent(K_LEFTARROW, 0);
		     t.list->KeyEvent(K_LEFTARROW, 0);
	     },
	     Shows("Off", 51), "0", {"spincmd 0\n", "spincmd 0\n"}, {"0 null", "0 null"}},
	    {"Right on the last item stays and writes again",
	     [](SpinnerTest &t) {
		     Cvar_Set("ui_spin", "1");
		     t.Frame();
		     EXPECT_TRUE(t.list->KeyEvent(K_RIGHTARROW, 0));
	     },
	     Shows("On", 54), "1", {"spincmd 1\n"}, {"1 null"}},
	    {"an unmatched value keeps the item shown",
	     [](SpinnerTest &t) {
		     Cvar_Set("ui_spin", "1");
		     t.Frame();
		     Cvar_Set("ui_spin", "7");
	     },
	     Shows("On", 54), "7", {}, {}},
	    {"values match with their letter case",
	     [](SpinnerTest &t) {
		     t.list->AddItem("fast", "");
		     t.list->AddItem("FAST", "Loud");
		     Cvar_Set("ui_spin", "FAST");
	     },
	     Shows("Loud", 48), "FAST", {}, {}},
	    {"a fresh list shows its first item until the cvar picks one",
	     [](SpinnerTest &) { Cvar_Set("ui_spin", "9"); }, Shows("Off", 51), "9", {}, {}},
	    {"a missing cvar picks the first item and writes it",
	     [](SpinnerTest &t) {
		     t.list->LinkCvar("ui_spin_missing");
		     EXPECT_EQ(Cvar("ui_spin_missing"), "missing");
		     t.Frame();
		     EXPECT_EQ(Cvar("ui_spin_missing"), "0");
		     t.list->LinkCvar("ui_spin");
	     },
	     Shows("Off", 51), "", {"spincmd 0\n"}, {}},
	    {"an item of one argument shows its value",
	     [](SpinnerTest &t) {
		     uitest::Send(t.list, "additem", {"800x600"});
		     uitest::Send(t.list, "additem", {"1024x768", "Large"});
		     Cvar_Set("ui_spin", "800x600");
	     },
	     Shows("800x600", 39), "800x600", {}, {}},
	    {"arrow clicks step without the handler; the middle does nothing",
	     [](SpinnerTest &t) {
		     Cvar_Set("ui_spin", "0");
		     t.Frame();
		     t.Click(160, 110);
		     EXPECT_EQ(t.host.commands, Lines{});
		     t.Click(219, 110);  // the right arrow's last pixel
		     EXPECT_EQ(Cvar("ui_spin"), "1");
		     t.Click(220, 110);  // one past it
		     t.Click(100, 100);  // the left arrow's first pixel
	     },
	     Shows("Off", 51), "0", {"spincmd 1\n", "spincmd 0\n"}, {}},
	    {"other keys are not taken",
	     [](SpinnerTest &t) {
		     EXPECT_FALSE(t.list->KeyEvent(K_UPARROW, 0));
		     EXPECT_FALSE(t.list->KeyEvent(K_ENTER, 0));
		     t.list->CharEvent('a');
	     },
	     Shows("Off", 51), "", {}, {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Make();
		Cvar_Set("ui_spin", "");
		host.commands.clear();
		list->AddItem("0", "Off");
		list->AddItem("1", "On");
		c.run(*this);
		EXPECT_EQ(Frame(), c.shown);
		EXPECT_EQ(host.commands, c.commands);
		EXPECT_EQ(handled, c.handlerCalls);
		EXPECT_EQ(Cvar("ui_spin"), c.cvar);
		delete list;
	}
}

// An empty spinner driven by arrows, keys and a missing cvar: nothing is
// shown, written or stuffed, and nothing reads a missing item.
TEST_F(SpinnerTest, AnEmptyListDoesNothing)
{
	Make();
	list->LinkCvar("ui_spin_empty");
	for (int key : {K_LEFTARROW, K_RIGHTARROW, K_LEFTARROW}) {
		EXPECT_TRUE(list->KeyEvent(key, 0));
		EXPECT_EQ(list->currentItem, 0);
	}
	EXPECT_EQ(Frame(), "nothing");
	Click(100, 110);
	Click(219, 110);
	EXPECT_EQ(Frame(), "nothing");
	EXPECT_EQ(list->currentItem, 0);
	EXPECT_EQ(Cvar("ui_spin_empty"), "missing");
	EXPECT_EQ(host.commands, Lines{});
	EXPECT_EQ(handled, Lines{});
	// The arrows are still drawn, with their pictures.
	EXPECT_EQ(host.Draws("StretchPic").size(), 2u);
}
