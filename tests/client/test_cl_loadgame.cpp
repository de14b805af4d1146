// The saved-game list on the UI tests' recording host, over headers written
// by tests/fixtures/savegame.py into the output folder of a temporary game
// folder: which saves are listed (configuration, hostile or short headers),
// their texts and order, the screenshot of the selection, the keys and the
// commands the list queues, deleting and saving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "client/cl_loadgame.h"
#include "client/keycodes.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support_host.h"
#include "ui/ulayout.h"
#include "ui/umenu.h"
#include "ui/uwinman.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// SetUp looks the list up by the name savelist, and Shot finds the picture as its sibling
// LoadSaveShot, so both names must stay as they are.
const char kLayout[] =
    "menu loadsave 640 480 none\n"
    "resource VEXLLoadGameClass\n{\nname savelist\nrect 0 0 500 300\n}\n"
    "resource Widget\n{\nname LoadSaveShot\nrect 500 0 128 128\n}\n";

// File and header name are separate so that a test can make them disagree. time is in seconds
// since 1970, serverTime in milliseconds: 59000 is listed as 0:00:59.
struct Save {
	std::string file;  // below save/
	std::string name;  // in the header
	int time;
	int serverTime;
	std::string comment = "Demo room";
	int truncate = 0;  // bytes kept; 0 the whole header
};

// SetUp leaves an empty save folder and a menu with the list in it. A test then calls Write, has
// the list read the folder with UpdateUIElement, and checks Rows, Selected and Shot. The members
// are public because FakeSavegame calls Write from outside the class.
class ClLoadGame : public testing::Test {
public:
	uitest::UIHost host;
	fs::path saveDir;
	// Points at a widget held by the menu; the fixture never deletes it.
	UIVEXLLoadGameClass *list = nullptr;

	void SetUp() override
	{
		// The rows hold dates as local time, so the zone is fixed: 1000000000 must read 01:46:40
		// on every machine.
		setenv("TZ", "UTC", 1);
		tzset();
		Cvar_Get("config", "", 0);
		// The configuration's name without its extension is the prefix of the saves that are
		// listed: vexl_old.ssv belongs to it, other_x.ssv does not.
		Cvar_Set("config", "vexl.cfg");
		// Deletes go to the output folder and reads come from the search
		// path: as in a user's home, both are one folder.
		saveDir = fs::path(Cvar_VariableString("fs_outputpath")) / BASEGAME / "save";
		fs::create_directories(saveDir);
		fs::create_directory_symlink(saveDir, fs::path(Cvar_VariableString("fs_userpath")) / BASEGAME / "save");
		host.WriteGameFile("ui/loadsave.urc", kLayout);
		{
			UILayout layout("ui/loadsave.urc");
		}
		uWinMan.CreateMenus();
		Menu *menu = menuManager.FindMenu("loadsave");
		ASSERT_TRUE(menu);
		// The container counts from 1, so the last index is NumObjects() itself.
		for (int i = 1; i <= menu->widgets.NumObjects(); i++) {
			if (menu->widgets.ObjectAt(i)->getName() == "savelist") {
				// A widget of another class gives null here, which the assertion after the loop
				// turns into a failed setup.
				list = dynamic_cast<UIVEXLLoadGameClass *>((UIWidget *)menu->widgets.ObjectAt(i));
			}
		}
		ASSERT_TRUE(list);
	}

	// Describes the saves as a JSON array and has the fixture script write them. A failed
	// assertion in here returns from Write only; the calling test goes on.
	void Write(const std::vector<Save> &saves)
	{
		std::vector<std::string> jobs;
		for (const Save &s : saves) {
			std::string job = "{\"path\":" + vexltest::JsonString((saveDir / s.file).string()) +
			                  ",\"saveName\":" + vexltest::JsonString(s.name) + ",\"time\":" + std::to_string(s.time) +
			                  ",\"serverTime\":" + std::to_string(s.serverTime) +
			                  ",\"comment\":" + vexltest::JsonString(s.comment);
			if (s.truncate) {
				job += ",\"truncate\":" + std::to_string(s.truncate);
			}
			jobs.push_back(job + "}");
		}
		// Kept beside the save folder, not in it, so the job file never lies among the saves.
		const fs::path json = saveDir.parent_path() / "jobs.json";
		vexltest::WriteText(json, vexltest::JsonArray(jobs));
		const auto r = vexltest::RunCommand(vexltest::FixtureWriter("savegame.py") + " " +
		                                    vexltest::ShellQuote(json.string()));
		ASSERT_EQ(r.status, 0);
		fs::remove(json);
	}

	// Every row as "<column 0>|<column 1>|<column 2>|<name>".
	Lines Rows() const
	{
		Lines out;
		for (int i = 1; i <= list->getNumItems(); i++) {
			const UIListCtrlItem *row = list->GetItem(i);
			// Rows count from 1 but their strings from 0. String 3 has no column of its own: it is
			// the save's name, which Selected reads too.
			out.push_back(std::string(row->getListItemString(0).c_str()) + "|" + row->getListItemString(1).c_str() +
			              "|" + row->getListItemString(2).c_str() + "|" + row->getListItemString(3).c_str());
		}
		return out;
	}

	std::string Shot() const
	{
		const UIWidget *shot = list->findSibling("LoadSaveShot");
		return shot && shot->material ? shot->material->name.c_str() : "<none>";
	}

	std::string Selected() const
	{
		// Index 0 means that nothing is selected, as in an empty list.
		const int i = list->getCurrentItem();
		return i >= 1 ? list->GetItem(i)->getListItemString(3).c_str() : "<none>";
	}

	bool Exists(const std::string &name) const { return fs::exists(saveDir / name); }
};

TEST_F(ClLoadGame, ListsThisConfigurationsTrustworthySavesNewestFirst)
{
	// Written out of order, so that the sorting shows. The saves that must be left out carry the
	// latest times: if one slipped through, it would head the list and take the selection.
	Write({
	    {"vexl_old.ssv", "old", 1000000000, 59000, "Starting demo"},
	    {"vexl_new.ssv", "new", 1000000300, 90061000},
	    {"vexl_mid.ssv", "mid", 1000000100, 3725999},
	    {"other_x.ssv", "x", 1000000400, 1000},
	    // A header naming another save, or a name made to end the command.
	    {"vexl_b.ssv", "c", 1000000500, 1000},
	    {"vexl_a.ssv", "../a", 1000000500, 1000},
	    {"vexl_x\";quit;\".ssv", "x\";quit;\"", 1000000500, 1000},
	    // Cut inside the save name: the rest reads as zeros.
	    {"vexl_short.ssv", "short", 999999000, 2000, "Cut", 150},
	});
	list->UpdateUIElement();

	// Hours do not wrap into days: 90061000 ms is 90061 s, or 25:01:01. Part seconds are dropped:
	// 3725999 ms gives 1:02:05. The line break inside each row ends the date text.
	EXPECT_EQ(Rows(), (Lines{
	                      "Demo room|25:01:01|Sun Sep  9 01:51:40 2001\n|new",
	                      "Demo room|1:02:05|Sun Sep  9 01:48:20 2001\n|mid",
	                      "Starting demo|0:00:59|Sun Sep  9 01:46:40 2001\n|old",
	                      "Cut|0:00:02|Sun Sep  9 01:30:00 2001\n|short",
	                  }));
	ASSERT_EQ(list->columns.NumObjects(), 3);
	// Columns count from 1 here, so this is the heading over string 1 of a row.
	EXPECT_STREQ(list->columns.ObjectAt(2).title.c_str(), "Elapased Time");
	EXPECT_EQ(list->columns.ObjectAt(1).width, 200);
	EXPECT_EQ(list->columns.ObjectAt(2).width, 100);
	EXPECT_EQ(Selected(), "new");
	EXPECT_EQ(Shot(), "save/vexl_new.tga");
	// Read again, so that a newer screenshot under the same name shows.
	EXPECT_FALSE(host.Draws("RefreshShaderNoMip").empty());
	EXPECT_EQ(host.Draws("RefreshShaderNoMip").back(), "RefreshShaderNoMip save/vexl_new.tga");
}

TEST_F(ClLoadGame, KeysEventsAndDoubleClickLoadMoveAndDelete)
{
	Write({
	    {"vexl_one.ssv", "one", 1000000000, 1000},
	    {"vexl_two.ssv", "two", 1000000100, 1000},
	    {"vexl_three.ssv", "three", 1000000200, 1000},
	});
	// Only "three" gets these companion files; deleting it must take them along with the .ssv.
	for (const char *ext : {"sav", "spv", "tga"}) {
		vexltest::WriteText(saveDir / (std::string("vexl_three.") + ext), "x");
	}
	list->UpdateUIElement();
	ASSERT_EQ(Selected(), "three");

	// A key that cannot move the selection returns false, and the selection does not wrap: up
	// fails on the first row, as down does on the last.
	EXPECT_FALSE(list->KeyEvent(K_UPARROW, 0));
	EXPECT_TRUE(list->KeyEvent(K_DOWNARROW, 0));
	EXPECT_EQ(Selected(), "two");
	EXPECT_EQ(Shot(), "save/vexl_two.tga");
	EXPECT_TRUE(list->KeyEvent(K_DOWNARROW, 0));
	EXPECT_FALSE(list->KeyEvent(K_DOWNARROW, 0));
	EXPECT_TRUE(list->KeyEvent(K_UPARROW, 0));
	EXPECT_TRUE(list->KeyEvent(K_UPARROW, 0));
	ASSERT_EQ(Selected(), "three");

	// Enter, the loadgame event and a double click must each queue the same command, so the record
	// starts empty.
	host.commands.clear();
	EXPECT_TRUE(list->KeyEvent(K_ENTER, 0));
	uitest::Send(list, "loadgame", {});
	mEvent doubleClick(EV_UIListBase_ItemDoubleClicked);
	doubleClick.AddInteger(1);
	list->SendSignal(doubleClick);
	EXPECT_EQ(host.commands, (Lines{"loadgame three\n", "loadgame three\n", "loadgame three\n"}));

	// The row below moves up into the deleted one's place and becomes the selection.
	EXPECT_TRUE(list->KeyEvent(K_DEL, 0));
	for (const char *ext : {"ssv", "sav", "spv", "tga"}) {
		EXPECT_FALSE(Exists(std::string("vexl_three.") + ext)) << ext;
	}
	EXPECT_EQ(list->getNumItems(), 2);
	EXPECT_EQ(Selected(), "two");
	// The event deletes like the key, here for a save without companion files.
	uitest::Send(list, "removegame", {});
	EXPECT_FALSE(Exists("vexl_two.ssv"));
	EXPECT_EQ(Selected(), "one");
	EXPECT_EQ(Shot(), "save/vexl_one.tga");
}

// The server's save command, standing in: a new save written at once.
ClLoadGame *savingTest;
// A command handler is a plain function without arguments, so it reaches the fixture through
// savingTest, which must be set before the command runs.
void FakeSavegame()
{
	savingTest->Write({{"vexl_fresh.ssv", "fresh", 1000009000, 1000}});
}

TEST_F(ClLoadGame, SavingRebuildsTheListAndNoSavesShowThePlaceholder)
{
	list->UpdateUIElement();
	EXPECT_EQ(list->getNumItems(), 0);
	EXPECT_EQ(list->getCurrentItem(), 0);
	EXPECT_EQ(Shot(), "textures/menu/no_saved_games.tga");
	host.commands.clear();
	list->KeyEvent(K_ENTER, 0);
	list->KeyEvent(K_DEL, 0);
	EXPECT_TRUE(host.commands.empty());

	savingTest = this;
	Cmd_AddCommand("savegame", FakeSavegame);
	// Nothing refreshes the list afterwards: the command must run and the folder be read again
	// within this one event.
	uitest::Send(list, "savegame", {});
	// Removed before the test ends, since savingTest would then point at a destroyed fixture.
	Cmd_RemoveCommand("savegame");
	EXPECT_EQ(Selected(), "fresh");
	EXPECT_EQ(Shot(), "save/vexl_fresh.tga");
}

// The demo's menu: the list and the picture are siblings, and each button
// sends its event to the list.
TEST(ClLoadGameDemoMenu, ButtonsSendTheirEventsToTheList)
{
	uitest::UIHost host;
	Cvar_Get("config", "", 0);
	Cvar_Set("config", "vexl.cfg");
	// The layout comes from the source tree, so a change to the demo's menu is tested as well.
	host.WriteGameFile("ui/loadsave.urc", vexltest::ReadText(VEXL_SOURCE_DIR "/tools/demo/vexl/ui/loadsave.urc"));
	{
		UILayout layout("ui/loadsave.urc");
	}
	EXPECT_EQ(host.Printed().find("UI:"), std::string::npos) << host.Printed();
	uWinMan.CreateMenus();
	ASSERT_TRUE(menuManager.PushMenu("loadsave"));
	host.Frame(0);
	const Menu *menu = menuManager.CurrentMenu();
	ASSERT_TRUE(menu);
	UIWidget *list = nullptr;
	for (int i = 1; i <= menu->widgets.NumObjects(); i++) {
		if (menu->widgets.ObjectAt(i)->getName() == "savelist") {
			list = menu->widgets.ObjectAt(i);
		}
	}
	ASSERT_TRUE(list && list->inheritsFrom(&UIVEXLLoadGameClass::ClassInfo));
	const UIWidget *shot = list->findSibling("LoadSaveShot");
	ASSERT_TRUE(shot && shot->material);
	EXPECT_STREQ(shot->material->name.c_str(), "textures/menu/no_saved_games.tga");

	host.commands.clear();
	int now = 1000;
	// Centres of the load, remove and save buttons along one row, 88 pixels apart.
	for (int x : {400, 488, 576}) {
		// Hover, press and release take a frame each, with the clock 10 further every time: nine
		// frames, from 1010 to 1090.
		for (int buttons : {0, UI_MOUSE_LEFT, 0}) {
			host.UIFrame(now += 10, x, 376, buttons);
		}
	}
	// The buttons address the list by its widget name, so renaming it in the layout breaks them.
	EXPECT_EQ(host.commands, (Lines{"widgetcommand savelist loadgame\n", "widgetcommand savelist removegame\n",
	                                "widgetcommand savelist savegame\n"}));
}

}  // namespace
