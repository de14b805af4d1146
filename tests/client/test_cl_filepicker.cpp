// The file pickers on the UI tests' recording host, over a tree written into
// its temporary game folder: the rows of a directory (hidden directories,
// dotted files, the ".." row), walking down and up, where each command and
// uii.PickFile open, what a pick queues or sets, names refused before they
// reach a command, and the picker's end by a pick or by the close button.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/cl_filepicker.h"
#include "common/cmd.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/uwinman.h"

using Lines = std::vector<std::string>;

namespace {

// What a command opened, found through the widgets it made.
struct Opened {
	UIFloatingWindow *window = nullptr;
	UIListCtrl *list = nullptr;
	mSafePtr<mListener> picker;
};

class ClFilePicker : public testing::Test {
protected:
	uitest::UIHost host;

	void SetUp() override
	{
		for (const char *file : {"maps/dm/arena.bsp", "maps/top.bsp", "maps/notes.txt", "maps/.hidden/secret.bsp",
		                         "maps/a;quit.bsp", "sound/a/b.wav", "sound/.x.wav", "sound/c.wav",
		                         "models/q\"uote.tik"}) {
			host.WriteGameFile(file, "x");
		}
		Cvar_Get("ui_pickedsound", "", 0);
		Cvar_Set("ui_pickedsound", "");
	}

	static Opened Run(const char *command, void (*function)(void))
	{
		Cmd_TokenizeString(command);
		function();
		return Newest();
	}

	// The newest top-level floating window, its list and the picker that
	// listens to the list.
	static Opened Newest()
	{
		Opened o;
		for (int i = uWinMan.children.NumObjects(); i >= 1 && !o.window; i--) {
			o.window = dynamic_cast<UIFloatingWindow *>(uWinMan.children.ObjectAt(i));
		}
		if (!o.window || !o.window->getChildSpace()) {
			return o;
		}
		o.list = dynamic_cast<UIListCtrl *>(o.window->getChildSpace()->children.ObjectAt(1));
		if (o.list && o.list->connections.NumObjects()) {
			UConnection *c = o.list->connections.ObjectAt(o.list->connections.NumObjects());
			o.picker = c->listeners.ObjectAt(1);
		}
		return o;
	}

	// Rows as "<name>|<date>|<size>", the ".." row first and the rest sorted
	// (the file system lists in directory order).
	static Lines Rows(const Opened &o)
	{
		Lines out;
		for (int i = 1; i <= o.list->getNumItems(); i++) {
			const UIListCtrlItem *row = o.list->GetItem(i);
			out.push_back(std::string(row->getListItemString(0).c_str()) + "|" + row->getListItemString(1).c_str() +
			              "|" + row->getListItemString(2).c_str());
		}
		std::sort(out.begin() + (!out.empty() && out[0] == "..||" ? 1 : 0), out.end());
		return out;
	}

	static std::string Title(const Opened &o) { return o.window->title.c_str(); }

	static int Find(const Opened &o, const std::string &name)
	{
		for (int i = 1; i <= o.list->getNumItems(); i++) {
			if (name == o.list->GetItem(i)->getListItemString(0).c_str()) {
				return i;
			}
		}
		return 0;
	}

	static void Select(const Opened &o, const std::string &name)
	{
		const int i = Find(o, name);
		ASSERT_NE(i, 0) << name;
		o.list->TrySelectItem(i);
	}

	static void DoubleClick(const Opened &o, const std::string &name)
	{
		Select(o, name);
		mEvent ev(EV_UIListBase_ItemDoubleClicked);
		ev.AddInteger(o.list->getCurrentItem());
		o.list->SendSignal(ev);
	}

	// The pending removals run: the window's, then the picker's own.
	void Settle()
	{
		host.Advance(1);
		host.Advance(1);
	}
};

TEST_F(ClFilePicker, MapListWalksTheTreeAndRunsThePickedMap)
{
	Opened o = Run("maplist", CL_MapList_f);
	ASSERT_TRUE(o.list && o.picker);
	EXPECT_EQ(Title(o), "maps/");
	EXPECT_EQ(Rows(o), (Lines{"[dm]|N/A|", "a;quit.bsp|N/A|N/A", "top.bsp|N/A|N/A"}));

	DoubleClick(o, "[dm]");
	EXPECT_EQ(Title(o), "maps/dm/");
	EXPECT_EQ(Rows(o), (Lines{"..||", "arena.bsp|N/A|N/A"}));
	DoubleClick(o, "..");
	EXPECT_EQ(Title(o), "maps/");
	EXPECT_EQ(Find(o, ".."), 0);

	DoubleClick(o, "[dm]");
	host.commands.clear();
	DoubleClick(o, "arena.bsp");
	EXPECT_EQ(host.commands, (Lines{"map dm/arena\n"}));
	Settle();
	EXPECT_FALSE(o.picker);
	EXPECT_EQ(Newest().window, nullptr);
}

TEST_F(ClFilePicker, CommandsAndPickFileOpenWhereTheirArgumentsSay)
{
	struct Case {
		const char *command;
		void (*function)(void);
		const char *pickedSound;
		const char *title;
		bool parentRow;
	};
	const Case cases[] = {
	    {"maplist .", CL_MapList_f, "", "maps/", false},
	    {"maplist dm", CL_MapList_f, "", "maps/dm/", true},
	    {"viewspawnlist", CL_ViewSpawnList_f, "", "models/", false},
	    {"soundpicker", CL_SoundPicker_f, "", "sound/", false},
	    {"soundpicker", CL_SoundPicker_f, "sound/a/b.wav", "sound/a/", true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.command) + " " + c.pickedSound);
		Cvar_Set("ui_pickedsound", c.pickedSound);
		Opened o = Run(c.command, c.function);
		ASSERT_TRUE(o.list);
		EXPECT_EQ(Title(o), c.title);
		EXPECT_EQ(Find(o, "..") != 0, c.parentRow);
		o.window->ProcessEvent(UIFloatingWindow::W_ClosePressed);
		Settle();
	}

	UIProbe probe;
	PickFile("top.bsp", &probe, EV_UITest_Pong);
	Opened top = Newest();
	EXPECT_EQ(Title(top), "");
	EXPECT_EQ(Find(top, ".."), 0);
	EXPECT_NE(Find(top, "[maps]"), 0);
	top.window->ProcessEvent(UIFloatingWindow::W_ClosePressed);
	Settle();

	PickFile("sound/a/b.wav", &probe, EV_UITest_Pong);
	Opened o = Newest();
	EXPECT_EQ(Title(o), "sound/a/");
	EXPECT_NE(Find(o, ".."), 0);
	uitest::heard.clear();
	DoubleClick(o, "b.wav");
	EXPECT_EQ(uitest::heard, (Lines{"probe uitest_pong sound/a/b.wav"}));
	Settle();
	EXPECT_FALSE(o.picker);
}

TEST_F(ClFilePicker, SoundPickerPlaysOnSelectAndRemembersTheChoice)
{
	Opened o = Run("soundpicker", CL_SoundPicker_f);
	// Dotted files are listed, dotted directories are not.
	EXPECT_EQ(Rows(o), (Lines{".x.wav|N/A|N/A", "[a]|N/A|", "c.wav|N/A|N/A"}));
	DoubleClick(o, "[a]");
	host.sounds.clear();
	Select(o, "b.wav");
	EXPECT_EQ(host.sounds, (Lines{"play sound/a/b.wav"}));
	DoubleClick(o, "b.wav");
	EXPECT_STREQ(Cvar_VariableString("ui_pickedsound"), "sound/a/b.wav");
	Settle();
	EXPECT_FALSE(o.picker);
	Opened again = Run("soundpicker", CL_SoundPicker_f);
	EXPECT_EQ(Title(again), "sound/a/");
}

TEST_F(ClFilePicker, NamesThatWouldEndTheCommandAreRefused)
{
	struct Case {
		const char *command;
		void (*function)(void);
		const char *file;
	};
	const Case cases[] = {
	    {"maplist", CL_MapList_f, "a;quit.bsp"},
	    {"viewspawnlist", CL_ViewSpawnList_f, "q\"uote.tik"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		Opened o = Run(c.command, c.function);
		host.commands.clear();
		host.ClearPrinted();
		DoubleClick(o, c.file);
		EXPECT_TRUE(host.commands.empty());
		EXPECT_NE(host.Printed().find("holds a quote, ';' or a line break"), std::string::npos) << host.Printed();
		Settle();
		EXPECT_FALSE(o.picker);
	}
}

TEST_F(ClFilePicker, TheCloseButtonEndsThePickerToo)
{
	Opened o = Run("maplist dm", CL_MapList_f);
	ASSERT_TRUE(o.picker);
	o.window->closeButton->SendSignal(W_Button_Pressed);
	Settle();
	EXPECT_EQ(Newest().window, nullptr);
	EXPECT_FALSE(o.picker);
}

}  // namespace
