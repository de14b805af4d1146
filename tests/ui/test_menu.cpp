// Menus and the menu manager on the shared clock: pushes, shows, pops and
// clears with their motions and the lock, hiding, events for widgets, the
// linked cvars and the restarts they ask for, and menus rebuilt while the
// stacks still hold them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/ulayout.h"
#include "ui/umenu.h"
#include "ui/uwidget.h"
#include "ui/uwinman.h"

using uitest::Send;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Menu a moves for 0.5 s, b for 0.25 s, c not at all.
const char menus[] =
    "menu a 200 100 none 0.5\n"
    "fullscreen 1\n"
    "vidmode 3\n"
    "hidecommand \"echo a hidden\\n\"\n"
    "resource Widget\n{\nname wa\nlinkcvar ui_test_value\n}\n"
    "resource ProbeWidget\n{\nname OK\n}\n"
    "menu b 200 100 from_left 0.25\n"
    "resource Widget\n{\nname wb\n}\n"
    "menu c 100 50 none\n"
    "resource Widget\n{\nname wc\n}\n"
    "menu opts 100 50 none\n"
    "resource Widget\n{\nlinkcvar ui_test_video\n}\n"
    "resource Widget\n{\nlinkcvar ui_test_sound\n}\n";

class MenuTest : public testing::Test {
protected:
	UIHost host;

	MenuTest()
	{
		Cvar_Get("ui_test_value", "1", 0);
		Cvar_Get("ui_test_video", "1", CVAR_LATCH);
		Cvar_Get("ui_test_sound", "1", CVAR_SOUND_LATCH);
		host.WriteGameFile("ui/menus.urc", menus);
		UILayout layout("ui/menus.urc");
		uWinMan.CreateMenus();
	}

	static Menu *Find(const char *name) { return menuManager.FindMenu(name); }

	// "cur=<current> <menu stack>/<show stack> [locked] vis=<menus shown>".
	static std::string State()
	{
		const Menu *current = menuManager.CurrentMenu();
		std::string text = std::string("cur=") + (current ? current->getName().c_str() : "-") + " " +
		                   std::to_string(menuManager.menuStack.Count()) + "/" +
		                   std::to_string(menuManager.showStack.Count()) + (menuManager.locked ? " locked" : "") +
		                   " vis=";
		for (int i = 1; i <= menuManager.menus.NumObjects(); i++) {
			const Menu *m = menuManager.menus.ObjectAt(i);
			if (m->isVisible()) {
				text += m->getName().c_str();
			}
		}
		return text;
	}

	// "push a", "force a", "show a", "pop", "pop 1", "clear", "clear force"
	// or nothing; the result ("-" for none) and the state after it.
	static std::string Run(const std::string &op)
	{
		std::istringstream in(op);
		std::string verb;
		std::string arg;
		in >> verb >> arg;
		std::string result = "-";
		if (verb == "push") {
			result = menuManager.PushMenu(arg.c_str()) ? "true" : "false";
		} else if (verb == "force") {
			result = menuManager.ForceMenu(arg.c_str()) ? "true" : "false";
		} else if (verb == "show") {
			result = menuManager.ShowMenu(arg.c_str()) ? "true" : "false";
		} else if (verb == "pop") {
			menuManager.PopMenu(arg == "1");
		} else if (verb == "clear") {
			result = menuManager.ClearMenus(arg == "force") ? "true" : "false";
		}
		return result + " " + State();
	}
};

}  // namespace

TEST_F(MenuTest, CreateMenusMakesHiddenMenus)
{
	menuManager.ListMenus();
	EXPECT_NE(host.Printed().find("a\nb\nc\nopts\n"), std::string::npos);
	Menu *a = Find("A");
	ASSERT_TRUE(a);
	EXPECT_EQ(a->getName(), "a");
	EXPECT_EQ(a->isFullscreen(), 1);
	EXPECT_EQ(a->getVidMode(), 3);
	EXPECT_EQ(Find("b")->getVidMode(), -1);
	EXPECT_EQ(a->widgets.NumObjects(), 3);
	EXPECT_EQ(a->GetContainerWidget()->getName(), "a");
	EXPECT_EQ(State(), "cur=- 0/0 vis=");
	EXPECT_EQ(host.commands, Lines{"echo a hidden\n"});
	EXPECT_FALSE(Find("nothing"));
	EXPECT_FALSE(menuManager.PushMenu("nothing"));
	EXPECT_FALSE(menuManager.ForceMenu("nothing"));
	EXPECT_FALSE(menuManager.ShowMenu("nothing"));
	EXPECT_NE(host.Printed().find("Couldn't find menu nothing\nCouldn't find menu nothing\nCouldn't find menu "
	                              "nothing\n"),
	          std::string::npos);
	EXPECT_EQ(State(), "cur=- 0/0 vis=");
}

// One run on the clock; steps at the same time share a frame. A posted event
// fires in the first frame at or after its time (the framework runs what
// falls due within the next millisecond).
// A widget's commands go to the command buffer as stored, one entry going
// on in the next; the last ends its line, so whatever is queued after them
// (the engine's intro, once the menus are built) is a command of its own.
TEST_F(MenuTest, AWidgetsCommandsEndTheirLine)
{
	const struct {
		std::vector<std::string> entries;
		std::string queued;
	} cases[] = {
	    {{"echo hidden"}, "echo hidden\n"},
	    {{"echo hidden\n"}, "echo hidden\n"},
	    {{"echo a\r"}, "echo a\r"},
	    {{"echo a;"}, "echo a;\n"},
	    {{"set ", "x 1"}, "set x 1\n"},
	    {{"echo a", ""}, "echo a\n"},
	    {{""}, ""},
	    {{}, ""},
	};
	for (const auto &c : cases) {
		UIWidget w;
		for (const std::string &e : c.entries) {
			w.showCommands.AddObject(new str(e.c_str()));
			w.hideCommands.AddObject(new str(e.c_str()));
		}
		for (auto run : {&UIWidget::ExecuteShowCommands, &UIWidget::ExecuteHideCommands}) {
			host.commands.clear();
			(w.*run)();
			std::string queued;
			for (const std::string &text : host.commands) {
				queued += text;
			}
			EXPECT_EQ(queued, c.queued) << c.entries.size() << " entries, the first "
			                            << (c.entries.empty() ? "" : c.entries[0]);
		}
	}
}

TEST_F(MenuTest, Timeline)
{
	const struct {
		int at;
		const char *op;
		const char *expect;
	} steps[] = {
	    // Onto an empty stack: shown at once, locked for its own motion.
	    {0, "push a", "true cur=a 1/0 locked vis=a"},
	    {100, "push b", "false cur=a 1/0 locked vis=a"},
	    {100, "pop", "- cur=a 1/0 locked vis=a"},
	    // Over a 0.5 s menu: the old one slides out now, the new one comes
	    // 0.5 s later, and the lock lasts 0.5 + 0.25 s.
	    {500, "push b", "true cur=b 2/0 locked vis=a"},
	    {500, "push b", "false cur=b 2/0 locked vis=a"},
	    {990, "", "- cur=b 2/0 locked vis=a"},
	    {1000, "", "- cur=b 2/0 locked vis=b"},
	    {1240, "", "- cur=b 2/0 locked vis=b"},
	    {1250, "", "- cur=b 2/0 vis=b"},
	    {1250, "push b", "false cur=b 2/0 vis=b"},
	    // A menu shown over the current one; a delay of 0 ends in the next
	    // frame, not at once.
	    {1250, "show c", "true cur=c 2/1 locked vis=bc"},
	    {1250, "push a", "false cur=c 2/1 locked vis=bc"},
	    // Popping a shown menu takes no lock and shows nothing else.
	    {1251, "pop", "- cur=b 2/0 vis=bc"},
	    {1252, "", "- cur=b 2/0 vis=b"},
	    {1252, "pop", "- cur=a 1/0 locked vis=b"},
	    {1502, "", "- cur=a 1/0 vis=a"},
	    {1502, "pop", "- cur=- 0/0 locked vis=a"},
	    {2002, "", "- cur=- 0/0 vis="},
	    // With both stacks empty a pop still locks, for no time.
	    {2002, "pop", "- cur=- 0/0 locked vis="},
	    {2003, "show c", "true cur=c 0/1 locked vis=c"},
	    {2004, "clear", "true cur=c 0/1 vis=c"},
	    // Forcing ignores lock and motion, and hides the old menu at once.
	    {2004, "show b", "true cur=b 0/2 locked vis=bc"},
	    {2004, "force a", "true cur=b 1/2 locked vis=abc"},
	    {2004, "force a", "false cur=b 1/2 locked vis=abc"},
	    {2004, "force c", "true cur=b 2/2 locked vis=bc"},
	    {2004, "clear force", "false cur=b 2/2 locked vis=bc"},
	    {2254, "clear force", "true cur=b 0/2 vis=b"},
	    {2254, "pop", "- cur=c 0/1 vis=b"},
	    {2254, "clear", "true cur=c 0/1 vis=b"},
	};
	int now = -1;
	for (const auto &step : steps) {
		SCOPED_TRACE(std::to_string(step.at) + " " + step.op);
		if (step.at != now) {
			host.SetTime(now = step.at);
		}
		EXPECT_EQ(Run(step.op), step.expect);
	}
}

TEST_F(MenuTest, HideMenu)
{
	Menu *a = Find("a");
	ASSERT_TRUE(menuManager.PushMenu("a"));
	Send(a, "hidemenu", {"1"});
	EXPECT_EQ(State(), "cur=a 1/0 locked vis=");
	EXPECT_FALSE(a->widgets.ObjectAt(2)->IsVisible());

	Send(a, "showmenu", {"0"});
	host.SetTime(1000);
	Send(a, "hidemenu", {});
	host.SetTime(1200);
	Send(a, "hidemenu", {});  // sliding out already: nothing restarts
	host.SetTime(1490);
	EXPECT_EQ(State(), "cur=a 1/0 vis=a");
	host.SetTime(1500);
	EXPECT_EQ(State(), "cur=a 1/0 vis=");
	a->ForceShow();
	host.SetTime(1700);
	EXPECT_EQ(State(), "cur=a 1/0 vis=a");
}

TEST_F(MenuTest, EventsForWidgets)
{
	mEvent *ping = new mEvent("uitest_ping");
	menuManager.PassEventToWidget("OK", ping);  // no current menu: dropped
	ASSERT_TRUE(menuManager.PushMenu("a"));
	uitest::heard.clear();
	for (const char *name : {"ok", "wa", "OK"}) {
		menuManager.PassEventToWidget(name, new mEvent("uitest_ping"));
	}
	EXPECT_EQ(uitest::heard, Lines{"OK uitest_ping"});

	// A widget removed by a command leaves the menu usable.
	menuManager.PassEventToWidget("wa", new mEvent("immediateremove"));
	EXPECT_EQ(Find("a")->widgets.ObjectAt(2).Pointer(), nullptr);
	host.SetTime(500);
	menuManager.PopMenu(1);
	host.SetTime(1000);
	EXPECT_TRUE(menuManager.PushMenu("a"));
	EXPECT_EQ(State(), "cur=a 1/0 locked vis=a");
}

// Leaving a menu keeps the user's change or puts the saved value back.
TEST_F(MenuTest, LinkedCvars)
{
	const struct {
		int restore;
		const char *set;
		const char *after;
	} pops[] = {{0, "7", "7"}, {1, "8", "7"}};
	int now = 0;
	for (const auto &p : pops) {
		host.SetTime(now += 500);
		ASSERT_TRUE(menuManager.PushMenu("a"));
		Cvar_Set("ui_test_value", p.set);
		host.SetTime(now += 500);
		menuManager.PopMenu(p.restore);
		EXPECT_STREQ(Cvar_VariableString("ui_test_value"), p.after);
	}
	host.SetTime(now += 500);
	ASSERT_TRUE(menuManager.PushMenu("a"));
	menuManager.ResetCVars();
	EXPECT_STREQ(Cvar_VariableString("ui_test_value"), "1");
}

// Each case sets cvars after the menu was shown and asks twice.
TEST_F(MenuTest, CheckRestart)
{
	const struct {
		const char *video;  // new values, null for unchanged
		const char *sound;
		const char *gamma;
		Lines first;
		Lines second;
	} cases[] = {
	    {nullptr, nullptr, nullptr, {}, {}},
	    {"2", nullptr, nullptr, {"vid_restart\n"}, {"vid_restart\n"}},
	    {nullptr, "2", nullptr, {"snd_restart\n"}, {"snd_restart\n"}},
	    {"2", "2", nullptr, {"vid_restart\n"}, {"vid_restart\n"}},
	    {nullptr, nullptr, "1.5", {"vid_restart\n"}, {}},
	    {nullptr, "2", "1.5", {"vid_restart\n"}, {"snd_restart\n"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << (c.video ? c.video : "-") << " " << (c.sound ? c.sound : "-") << " "
		                                << (c.gamma ? c.gamma : "-"));
		for (const char *name : {"ui_test_video", "ui_test_sound", "r_gamma"}) {
			Cvar_Set2(name, "1", qtrue);
		}
		menuManager.ClearMenus(true);
		ASSERT_TRUE(menuManager.ForceMenu("opts"));
		// As a widget sets them: latched where the cvar latches.
		if (c.video) {
			uii.UI_Cvar_Set("ui_test_video", c.video);
		}
		if (c.sound) {
			uii.UI_Cvar_Set("ui_test_sound", c.sound);
		}
		if (c.gamma) {
			uii.UI_Cvar_Set("r_gamma", c.gamma);
		}
		host.commands.clear();
		menuManager.CheckRestart();
		EXPECT_EQ(host.commands, c.first);
		host.commands.clear();
		menuManager.CheckRestart();
		EXPECT_EQ(host.commands, c.second);
	}
	// A latched value that matches the saved one but for case asks nothing.
	Cvar_Set2("ui_test_video", "ON", qtrue);
	menuManager.ClearMenus(true);
	ASSERT_TRUE(menuManager.ForceMenu("opts"));
	uii.UI_Cvar_Set("ui_test_video", "on");
	host.commands.clear();
	menuManager.CheckRestart();
	EXPECT_EQ(host.commands, Lines{});
}

// Rebuilding the menus deletes the ones both stacks hold, and their posted
// events with them; the stacks stay usable.
TEST_F(MenuTest, CreateMenusWhileStacked)
{
	ASSERT_TRUE(menuManager.PushMenu("a"));
	host.SetTime(500);
	ASSERT_TRUE(menuManager.ShowMenu("c"));
	host.SetTime(501);
	menuManager.PopMenu(0);
	ASSERT_TRUE(menuManager.PushMenu("b"));  // its "showmenu" waits 0.5 s
	EXPECT_EQ(State(), "cur=b 2/0 locked vis=ac");

	uWinMan.CreateMenus();
	EXPECT_EQ(menuManager.CurrentMenu(), nullptr);
	EXPECT_EQ(State(), "cur=- 0/0 locked vis=");
	host.SetTime(1300);
	EXPECT_EQ(State(), "cur=- 0/0 vis=");
	menuManager.PopMenu(0);
	host.SetTime(1301);
	EXPECT_TRUE(menuManager.PushMenu("b"));
	EXPECT_EQ(menuManager.CurrentMenu(), Find("b"));
	host.SetTime(1600);
	menuManager.PopMenu(0);
	EXPECT_EQ(menuManager.CurrentMenu(), nullptr);
}
