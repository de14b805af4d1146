// The controls table: the widgets a bind-menu file builds, a key captured
// through the client's real key handling and tables (it shows in
// "bindlist" and in the written bindings), keyboard navigation with the
// scroll bar, clicks on cells, the key pictures and the press-key picture,
// and hostile definitions.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "client/cl_bind.h"
#include "client/client.h"
#include "client/keys.h"
#include "common/cmd.h"
#include "common/files.h"
#include "tests/ui/support_host.h"
#include "ui/ubind.h"
#include "ui/ulayout.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Six rows of 20 pixels under a 20-pixel header in a list 100 high: four
// rows show at a time.
const char *const kControls =
    "bind_fillwidth 10 textures/menu/fill\n"
    "bind_commandwidth 100\n"
    "bind_commandheight 20\n"
    "bind_primarykeywidth 90\n"
    "bind_alternatekeywidth 80\n"
    "header 1 Action\nheader 2 Primary\nheader 3 Alternate\n"
    "inactiveforegroundcolor 1 1 1 1\ninactivebackgroundcolor 0 0 0.5 1\n"
    "highlightforegroundcolor 1 1 0 1\nhighlightbackgroundcolor 0 0.5 0 1\n"
    "selectforegroundcolor 0 0 0 1\nselectbackgroundcolor 1 1 1 1\n"
    "activeforegroundcolor 1 0 0 1\nactivebackgroundcolor 0.5 0 0 1\nactivebordercolor 1 0 1 1\n"
    "changesound sound/change.wav\nactivesound sound/active.wav\nentersound sound/enter.wav\n"
    "binditem Forward +forward\n"
    "binditem Back +back\n"
    "binditem Jump +moveup\n"
    "binditem Use +use\n"
    "binditem Inventory inventory\n"
    "binditem Crouch +movedown\n";

// The header takes 20 of the 100 pixels of height, which leaves 80 for four rows. The columns and
// their fillers take 100 + 10 + 90 + 10 + 80 + 10 = 300 of the 340 pixels of width.
const UIRect2D kListRect(100, 100, 340, 100);

std::string Color(const UColor &c)
{
	char text[64];
	snprintf(text, sizeof(text), "%g %g %g %g", c.r, c.g, c.b, c.a);
	return text;
}

// Keys enter through the client's key handling and mouse buttons through the window manager's
// frame, so each test covers the path from input to the key tables. Those tables and the client
// state are globals that outlive a fixture, which is why SetUp puts them into a known state.
class BindList : public testing::Test {
protected:
	UIHost host;
	// A plain pointer: a test that deletes the list must assign a new one or null before it uses
	// the helpers again.
	UIVexlBindList *list = nullptr;
	// The time given to key events and frames. The helpers move it on by 10 ms at a time, so it
	// does not run backwards within a test.
	int now = 0;

	// Registers the key commands once for the suite, before the first SetUp runs "unbindall" and
	// the tests run "bind" and "bindlist".
	static void SetUpTestSuite() { CL_InitKeyCommands(); }

	void SetUp() override
	{
		// The client's own key tables stand behind the window manager.
		uii.Key_GetBinding = Key_GetBinding;
		uii.Key_SetBinding = Key_SetBinding;
		uii.Key_GetKeysForCommand = Key_GetKeysForCommand;
		uii.Key_KeynumToString = Key_KeynumToString;
		Key_SetUiCalls(nullptr);
		// Bindings of an earlier test would still be in the tables and would change what the cells
		// show.
		Cmd_ExecuteString("unbindall");
		Key_ClearStates();
		cls.state = CA_DISCONNECTED;
		cls.keyOwners = KEYOWNER_UI;
		cls.uiInitialized = 1;
		in_guimouse = 1;
		// The size behind the "200 50" in the rectangle that the press-key picture is checked
		// against.
		host.SetShaderSize("textures/menu/presskey", 200, 50);
		list = Build(kControls);
	}
	void TearDown() override
	{
		cls.uiInitialized = 0;
		cls.keyOwners = 0;
		in_guimouse = 0;
	}

	// Writes the text as global/controls.bind, replacing an earlier one, then lets the "filename"
	// event load it and create the cells. The list is made the active control last, so that keys
	// reach it.
	UIVexlBindList *Build(const std::string &text)
	{
		host.WriteGameFile("global/controls.bind", text);
		UIVexlBindList *l = new UIVexlBindList;
		l->InitFrame(nullptr, kListRect, -1, "verdana-12");
		uitest::Send(l, "filename", {"global/controls.bind"});
		uWinMan.ActivateControl(l);
		return l;
	}

	// Rows count from 0 and columns from 1, with three widgets per row: label, primary key,
	// alternate key. Cell(2, 1) is widget 3 * 2 + 1 = 7. The pair has the same meaning as in
	// Current().
	UIWidget *Cell(int row, int column) const { return list->widgets.ObjectAt(3 * row + column); }
	// The cast is unchecked, so pass only columns 2 and 3; column 1 holds a row label.
	UIBindButton *Button(int row, int column) const { return static_cast<UIBindButton *>(Cell(row, column)); }

	// A press and release through the client's key handling.
	void Key(int key)
	{
		now += 10;
		CL_KeyEvent(key, 1, now);
		CL_KeyEvent(key, 0, now);
	}
	void Keys(std::initializer_list<int> keys)
	{
		for (int k : keys) {
			Key(k);
		}
	}
	// Two frames at the same point, the first with the button down and the second with it up,
	// since the window manager is told button states and not click events.
	void Click(int x, int y, int buttons = UI_MOUSE_LEFT)
	{
		now += 10;
		host.UIFrame(now, x, y, buttons);
		now += 10;
		host.UIFrame(now, x, y, 0);
	}
	// The pointer rests in the screen corner, outside the list, with no button down. Tests call
	// this before they look at shown cells, colours or key names, which are brought up to date by
	// a frame.
	void Frame() { host.UIFrame(now += 10, 0, 0, 0); }
	// The screen centre of a shown cell.
	UIPoint2D Centre(int row, int column) const
	{
		// screenFrame is in screen coordinates, as the pointer is, whereas getFrame() is relative
		// to the list.
		const UIRect2D &f = Cell(row, column)->screenFrame;
		return UIPoint2D(f.x + f.width / 2, f.y + f.height / 2);
	}
	void ClickCell(int row, int column)
	{
		const UIPoint2D p = Centre(row, column);
		Click((int)p.x, (int)p.y);
	}
	// Turns a null binding into "", so an unbound key compares as text.
	std::string Bound(int key) const
	{
		const char *b = Key_GetBinding(key);
		return b ? b : "";
	}
	// "row,column" in the numbering of Cell: "0,2" is the primary key of the first row.
	std::string Current() const
	{
		return std::to_string(list->currentRow) + "," + std::to_string(list->currentColumn);
	}
	// Looks among the window manager's own children, because the picture hangs at the root and not
	// inside the list. Each match adds 1, so a leftover from an earlier list would show as 2.
	int PressKeyLabels() const
	{
		int n = 0;
		for (int i = 1; i <= uWinMan.children.NumObjects(); i++) {
			const UIWidget *w = uWinMan.children.ObjectAt(i);
			n += w->material && w->material->name == "textures/menu/presskey";
		}
		return n;
	}
};

TEST_F(BindList, BuildsHeadersFillersAndRowsFromTheFile)
{
	// Headers, fillers, then the scroll bar is placed before the rows.
	ASSERT_EQ(list->widgets.NumObjects(), 18);
	// Three headers and three fillers. The check must stop the test on failure, since the loop
	// below reads exactly six entries.
	ASSERT_EQ(list->decorations.NumObjects(), 6);
	const Lines decorations = {
	    "Action 0 0 100 20",    "Primary 110 0 90 20", "Alternate 210 0 80 20",
	    " 100 0 10 100",        " 200 0 10 100",       " 290 0 10 100",
	};
	for (int i = 1; i <= 6; i++) {
		const UIWidget *w = list->decorations.ObjectAt(i);
		// Fillers have no name, so their expected text begins with a space. Each column starts
		// where the filler before it ends: 100 + 10 = 110, then 110 + 90 + 10 = 210.
		EXPECT_EQ(std::string(w->getName().c_str()) + " " + uitest::Rect(w->getFrame()), decorations[i - 1]);
	}
	EXPECT_EQ(list->decorations.ObjectAt(1)->getBorderStyle(), BORDERSTYLE_3D);
	EXPECT_STREQ(list->decorations.ObjectAt(2)->getTitle().c_str(), "Primary");
	EXPECT_TRUE(list->decorations.ObjectAt(4)->flags & UIFLAG_TILESHADER);
	EXPECT_STREQ(list->decorations.ObjectAt(4)->material->name.c_str(), "textures/menu/fill");

	EXPECT_TRUE(Cell(2, 1)->inheritsFrom(&UIVexlBindListLabel::ClassInfo));
	EXPECT_STREQ(Cell(2, 1)->getTitle().c_str(), "Jump");
	// Row 2 lies below the header and two rows: 20 + 2 * 20 = 60.
	EXPECT_EQ(uitest::Rect(Cell(2, 1)->getFrame()), "0 60 100 20");
	EXPECT_EQ(uitest::Rect(Cell(2, 2)->getFrame()), "110 60 90 20");
	EXPECT_EQ(uitest::Rect(Cell(2, 3)->getFrame()), "210 60 80 20");
	EXPECT_STREQ(Button(2, 2)->command.c_str(), "+moveup");
	// The two key cells of a row share one binding index and differ in `alternate`, which picks
	// the first or second key of the command.
	EXPECT_EQ(Button(2, 2)->alternate, 0);
	EXPECT_EQ(Button(2, 3)->alternate, 1);
	EXPECT_EQ(Button(2, 3)->bindingIndex, Button(2, 2)->bindingIndex);

	// (100 - 20) / 20 = 4 rows to a page.
	EXPECT_EQ(list->scrollBar->getPageHeight(), 4);
	EXPECT_EQ(list->scrollBar->getNumItems(), 6);
	EXPECT_EQ(list->scrollBar->getParent(), list);
	// The picture's widget exists as soon as the list is built, but stays hidden until a capture
	// starts.
	EXPECT_EQ(PressKeyLabels(), 1);
	EXPECT_FALSE(list->pressKeyLabel->getShow());
	EXPECT_EQ(Current(), "0,2");
}

TEST_F(BindList, EnterThenSpaceBindsThePrimaryKeyInTheClientsTables)
{
	// Enter starts a capture on the current cell, here the first row's primary key. The next key
	// then becomes the binding and ends the capture.
	Key(K_ENTER);
	EXPECT_EQ(uWinMan.BindActive(), Cell(0, 2));
	EXPECT_EQ(host.sounds, Lines({"play sound/active.wav"}));
	Key(K_SPACE);
	EXPECT_EQ(uWinMan.BindActive(), nullptr);
	// The sounds were not cleared in between, so the log shows the order: one when the capture
	// starts, one when it ends.
	EXPECT_EQ(host.sounds, Lines({"play sound/active.wav", "play sound/enter.wav"}));
	EXPECT_EQ(Bound(K_SPACE), "+forward");

	host.ClearPrinted();
	Cmd_ExecuteString("bindlist");
	EXPECT_NE(host.Printed().find("SPACE \"+forward\""), std::string::npos) << host.Printed();
	const fileHandle_t f = FS_FOpenFileWrite("bindings.cfg");
	ASSERT_TRUE(f);
	Key_WriteBindings(f);
	// Closed before the file is read back, so that buffered text has reached it.
	FS_FCloseFile(f);
	EXPECT_NE(host.ReadOutputFile("bindings.cfg").find("bind SPACE \"+forward\"\n"), std::string::npos);

	// A second key for the same cell moves the binding.
	Keys({K_ENTER, 'w'});
	// The cell held SPACE, so capturing 'w' unbinds SPACE instead of adding a second key to the
	// command.
	EXPECT_EQ(Bound('w'), "+forward");
	EXPECT_EQ(Bound(K_SPACE), "");
}

TEST_F(BindList, WhatEndsACapture)
{
	struct Case {
		const char *what;
		std::function<void()> end;
		int key;  // -1: nothing is bound
	};
	// Mouse buttons and the wheel are bound like keys during a capture, even with the pointer off
	// the list. Escape alone ends it without binding.
	const Case cases[] = {
	    {"escape", [this] { Key(K_ESCAPE); }, -1},
	    {"left click off the list", [this] { Click(5, 5); }, K_MOUSE1},
	    {"right click", [this] { Click(5, 5, UI_MOUSE_RIGHT); }, K_MOUSE1 + 1},
	    {"wheel up", [this] { Key(K_MWHEELUP); }, K_MWHEELUP},
	    {"wheel down", [this] { Key(K_MWHEELDOWN); }, K_MWHEELDOWN},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Clears the key the previous case bound, so the lookup below sees this case's result
		// only.
		Cmd_ExecuteString("unbindall");
		Key(K_ENTER);
		ASSERT_EQ(uWinMan.BindActive(), Cell(0, 2));
		// Drops the sound of the capture's start; what follows is the sound of its end, which
		// Escape plays as well.
		host.sounds.clear();
		c.end();
		EXPECT_EQ(uWinMan.BindActive(), nullptr);
		EXPECT_EQ(host.sounds, Lines({"play sound/enter.wav"}));
		int key1 = -1;
		int key2 = -1;
		Key_GetKeysForCommand("+forward", &key1, &key2);
		EXPECT_EQ(key1, c.key);
		// No second key: an ending input must not be bound twice.
		EXPECT_EQ(key2, -1);
	}
}

TEST_F(BindList, AClickSelectsACellAndASecondClickCaptures)
{
	// The first click only moves the current cell from "0,2" to "2,3", and silently. A capture
	// needs a click on the cell that is already current.
	ClickCell(2, 3);
	EXPECT_EQ(Current(), "2,3");
	EXPECT_EQ(uWinMan.BindActive(), nullptr);
	EXPECT_TRUE(host.sounds.empty());
	ClickCell(2, 3);
	EXPECT_EQ(uWinMan.BindActive(), Cell(2, 3));
	EXPECT_EQ(host.sounds, Lines({"play sound/active.wav"}));
	Key(K_F1);
	EXPECT_EQ(Bound(K_F1), "+moveup");
	// Without a primary key the command's only key shows as its primary.
	Frame();
	EXPECT_STREQ(Button(2, 2)->lastKeyName.c_str(), "F1");
	EXPECT_STREQ(Button(2, 3)->lastKeyName.c_str(), "None");

	// The row label selects its row with the change sound.
	host.sounds.clear();
	ClickCell(1, 1);
	// A click can make the label column current, which the arrow keys can't reach.
	EXPECT_EQ(Current(), "1,1");
	EXPECT_EQ(host.sounds, Lines({"play sound/change.wav"}));
	Key(K_ENTER);
	EXPECT_EQ(uWinMan.BindActive(), nullptr) << "Enter on a label captures nothing";
}

TEST_F(BindList, DeleteClearsTheKeyOfTheCurrentCell)
{
	// A command's only key counts as its primary, so the alternate cell that the right arrow moves
	// to is empty.
	Cmd_ExecuteString("bind w +forward");
	Key(K_RIGHTARROW);
	host.sounds.clear();
	Key(K_DEL);
	// The sound plays even though there was no key to clear.
	EXPECT_EQ(host.sounds, Lines({"play sound/active.wav"}));
	EXPECT_EQ(Bound('w'), "+forward") << "the alternate cell had no key";
	// Back on the primary cell, Backspace clears the key in the same way as Delete.
	Keys({K_LEFTARROW, K_BACKSPACE});
	EXPECT_EQ(Bound('w'), "");
}

TEST_F(BindList, ArrowsMoveTheCurrentCellAndScroll)
{
	// One key press and the state expected after it: the current cell, the scroll bar's top item
	// and whether the change sound played.
	struct Step {
		int key;
		const char *current;
		int top;
		bool sound;
	};
	// The steps form one sequence, each starting where the one before it stopped, so inserting or
	// moving one changes the expectations after it. With six rows and four shown, the top item
	// can't pass 6 - 4 = 2.
	const Step steps[] = {
	    {K_UPARROW, "0,2", 0, false},   // row 0 stops
	    {K_RIGHTARROW, "0,3", 0, true}, {K_RIGHTARROW, "0,3", 0, true},
	    {K_LEFTARROW, "0,2", 0, true},  {K_LEFTARROW, "0,2", 0, true},  // never the label column
	    {K_DOWNARROW, "1,2", 0, true},  {K_DOWNARROW, "2,2", 0, true},  {K_DOWNARROW, "3,2", 0, true},
	    {K_DOWNARROW, "4,2", 2, false},  // the last shown row scrolls, as far as the rows go
	    {K_DOWNARROW, "5,2", 2, true},  {K_DOWNARROW, "5,2", 2, false},  // the last row stops
	    {K_UPARROW, "4,2", 2, true},    {K_UPARROW, "3,2", 2, true},    {K_UPARROW, "2,2", 2, true},
	    {K_UPARROW, "1,2", 1, true},     // the top row scrolls up with it
	    {K_MWHEELDOWN, "1,2", 2, true}, {K_MWHEELUP, "1,2", 1, true},
	    {K_PGDN, "1,2", 1, false},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(Key_KeynumToString(s.key));
		host.sounds.clear();
		Key(s.key);
		EXPECT_EQ(Current(), s.current);
		EXPECT_EQ(list->scrollBar->getTopItem(), s.top);
		// Compares the whole log, so a sound played twice fails as well as a missing one.
		EXPECT_EQ(host.sounds, s.sound ? Lines({"play sound/change.wav"}) : Lines());
	}
	Frame();
	EXPECT_FALSE(Cell(0, 2)->getShow()) << "above the top";
	// The top item is 1 by now, so row 1 sits right under the header at 20 and row 4 at 20 + 3 *
	// 20 = 80. Row 5 would start at 100, the list's lower edge.
	EXPECT_EQ(uitest::Rect(Cell(1, 2)->getFrame()), "110 20 90 20");
	EXPECT_EQ(uitest::Rect(Cell(4, 3)->getFrame()), "210 80 80 20");
	EXPECT_FALSE(Cell(5, 1)->getShow()) << "below the bottom";
}

TEST_F(BindList, RowAndCellColours)
{
	// Makes row 1 current, which gives three looks at once: row 0 in the inactive colours, the
	// rest of row 1 in the highlight colours and its current cell in the select colours.
	Key(K_DOWNARROW);
	Frame();
	EXPECT_EQ(Color(Cell(0, 2)->getForegroundColor()), "1 1 1 1");
	EXPECT_EQ(Color(Cell(0, 2)->getBackgroundColor()), "0 0 0.5 1");
	EXPECT_EQ(Color(Cell(1, 1)->getForegroundColor()), "1 1 0 1");
	EXPECT_EQ(Color(Cell(1, 1)->getBackgroundColor()), "0 0.5 0 1");
	// The border of a highlighted cell takes the inactive background colour.
	EXPECT_EQ(Color(Cell(1, 1)->getBorderColor().base), "0 0 0.5 1");
	EXPECT_EQ(Color(Cell(1, 2)->getForegroundColor()), "0 0 0 1");
	EXPECT_EQ(Color(Cell(1, 2)->getBackgroundColor()), "1 1 1 1");
	Key(K_ENTER);
	Frame();
	// During a capture the active colours, border included, replace the select colours of the
	// current cell.
	EXPECT_EQ(Color(Cell(1, 2)->getForegroundColor()), "1 0 0 1");
	EXPECT_EQ(Color(Cell(1, 2)->getBackgroundColor()), "0.5 0 0 1");
	EXPECT_EQ(Color(Cell(1, 2)->getBorderColor().base), "1 0 1 1");
}

TEST_F(BindList, KeyPicturesAndThePressKeyPicture)
{
	// Set before the first frame, in which the cells look their pictures up by key name. A name
	// without a picture falls back to the empty key with the name written on it.
	host.missingShaders = {"textures/bind/None", "textures/bind/F1"};
	Cmd_ExecuteString("bind SPACE +forward");
	Cmd_ExecuteString("bind F1 +back");
	Frame();
	const UIBindButton *space = Button(0, 2);
	ASSERT_NE(space->material, nullptr);
	EXPECT_STREQ(space->material->name.c_str(), "textures/bind/SPACE");
	const UIBindButton *f1 = Button(1, 2);
	EXPECT_STREQ(f1->material->name.c_str(), "textures/bind/emptykey");
	EXPECT_STREQ(Button(0, 3)->material->name.c_str(), "textures/bind/emptykey");
	// Keeps the text of a single frame, drawn after the pictures have been chosen.
	host.draws.clear();
	Frame();
	std::string printed;
	for (const std::string &line : host.Draws("DrawString")) {
		printed += line + "\n";
	}
	// The quotes are part of the recorded call, so "F1" can't match a longer key name.
	EXPECT_NE(printed.find("\"F1\""), std::string::npos) << printed;
	EXPECT_NE(printed.find("\"None\""), std::string::npos) << printed;
	EXPECT_EQ(printed.find("\"SPACE\""), std::string::npos) << "a key with a picture shows only it";

	Key(K_ENTER);
	Frame();
	EXPECT_TRUE(list->pressKeyLabel->getShow());
	// Centred on a 640 by 480 screen: (640 - 200) / 2 = 220 and (480 - 50) / 2 = 215.
	EXPECT_EQ(uitest::Rect(list->pressKeyLabel->getFrame()), "220 215 200 50");
	// The shown picture has to be the last of the root's children, behind any widget added before
	// it.
	EXPECT_EQ(uWinMan.children.ObjectAt(uWinMan.children.NumObjects()), list->pressKeyLabel.Pointer());
	Key('x');
	Frame();
	EXPECT_FALSE(list->pressKeyLabel->getShow());
}

TEST_F(BindList, AStandaloneButtonCapturesOnAnyLeftClick)
{
	// Placed directly at the root, with no list to select it first, so a single left click starts
	// the capture.
	UIBindButton *button = new UIBindButton;
	button->InitFrame(nullptr, UIRect2D(500, 400, 80, 20), -1, "verdana-12");
	uitest::Send(button, "bindcommand", {"+attack"});
	// The right button does not start a capture, though it can be bound once one is running.
	Click(510, 405, UI_MOUSE_RIGHT);
	EXPECT_EQ(uWinMan.BindActive(), nullptr);
	Click(510, 405);
	EXPECT_EQ(uWinMan.BindActive(), button);
	Key('f');
	EXPECT_EQ(Bound('f'), "+attack");
	EXPECT_TRUE(host.sounds.empty());
	delete button;
}

// A button at the root has the window manager for its parent, which hands
// keys to the active control: a key it does not capture ends there.
TEST_F(BindList, ARootLevelButtonGivenAKeyItDoesNotCapture)
{
	UIBindButton *button = new UIBindButton;
	button->InitFrame(nullptr, UIRect2D(500, 400, 80, 20), -1, "verdana-12");
	uitest::Send(button, "bindcommand", {"+attack"});
	uWinMan.ActivateControl(button);
	ASSERT_EQ(uWinMan.ActiveControl(), button);
	// Being active is not enough: without a click neither a letter nor Enter starts a capture
	// here. In the table, Enter works because the list handles it.
	Keys({'f', K_ENTER});
	EXPECT_EQ(Bound('f'), "");
	EXPECT_EQ(uWinMan.BindActive(), nullptr);
	delete button;
}

TEST_F(BindList, HostileDefinitions)
{
	struct Case {
		const char *what;
		std::string text;  // empty: the file is missing
		const char *printed;
		bool bare = false;  // a "filename" line without its name
	};
	const Case cases[] = {
	    {"missing file", "", "Couldn't load global/none.bind"},
	    {"long token", "binditem Forward " + std::string(300, 'x') + "\n", "Token too large on line 1"},
	    {"no name", "", "CL_LoadBind: no file name", true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// An empty text means that no file is written, so the load finds nothing under this name.
		// The bare case does not use the name at all.
		const char *name = c.text.empty() ? "global/none.bind" : "global/hostile.bind";
		if (!c.text.empty()) {
			host.WriteGameFile(name, c.text);
		}
		host.ClearPrinted();
		UIVexlBindList *l = new UIVexlBindList;
		l->InitFrame(nullptr, kListRect, -1, "verdana-12");
		if (c.bare) {
			uitest::Send(l, "filename", {});
		} else {
			uitest::Send(l, "filename", {name});
		}
		EXPECT_NE(host.Printed().find(c.printed), std::string::npos) << host.Printed();
		// After a failed load the list has neither a definition nor children. The Enter key and
		// the frame that follow must cope with that null definition.
		EXPECT_EQ(l->bind, nullptr);
		EXPECT_EQ(l->children.NumObjects(), 0);
		uWinMan.ActivateControl(l);
		Key(K_ENTER);
		Frame();
		EXPECT_EQ(uWinMan.BindActive(), nullptr);
		// Deleted in every round, so the next case does not share the screen with this list.
		delete l;
	}
}

TEST_F(BindList, ACommandTheKeyTablesRefuseBindsNothing)
{
	// Build overwrites the pointer, so the old list has to go first or it would stay on the screen
	// beside the new one.
	delete list;
	list = Build("binditem Quote \"say \\\"hi\\\"\"\n");
	// The file holds backslash-escaped quotes, which the tokenizer turns into plain ones within
	// the command.
	ASSERT_STREQ(Button(0, 2)->command.c_str(), "say \"hi\"");
	host.ClearPrinted();
	Keys({K_ENTER, K_SPACE});
	// The refused binding still ends the capture, and SPACE stays unbound.
	EXPECT_EQ(uWinMan.BindActive(), nullptr);
	EXPECT_EQ(Bound(K_SPACE), "");
	EXPECT_NE(host.Printed().find("Can't bind SPACE"), std::string::npos) << host.Printed();
}

TEST_F(BindList, ManyRows)
{
	// Only the row height is set, so the columns use the defaults: the primary cell starts at 100
	// + 16 = 116 and is 100 wide.
	std::string text = "bind_commandheight 20\n";
	for (int i = 0; i < 5000; i++) {
		text += "binditem Row" + std::to_string(i) + " +row" + std::to_string(i) + "\n";
	}
	delete list;
	list = Build(text);
	ASSERT_EQ(list->widgets.NumObjects(), 15000);
	Keys({K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_MWHEELDOWN});
	Frame();
	EXPECT_EQ(Current(), "4,2");
	// Four presses reach row 4, past the four rows shown, and the wheel then scrolls without
	// moving the current cell. Row 4 is therefore current but hidden, and row 5 is the first one
	// under the header.
	EXPECT_EQ(list->scrollBar->getTopItem(), 5);
	EXPECT_FALSE(Cell(4, 2)->getShow());
	EXPECT_EQ(uitest::Rect(Cell(5, 2)->getFrame()), "116 20 100 20");
	EXPECT_FALSE(Cell(4999, 2)->getShow());
}

TEST_F(BindList, ASecondFileReplacesTheWidgetsOfTheFirst)
{
	Key(K_ENTER);
	ASSERT_NE(uWinMan.BindActive(), nullptr);
	// Loads the file again while a cell is capturing, so the window manager must let go of a
	// widget that is being deleted.
	uitest::Send(list, "filename", {"global/controls.bind"});
	EXPECT_EQ(uWinMan.BindActive(), nullptr) << "the capturing cell went with the first set";
	EXPECT_EQ(list->widgets.NumObjects(), 18);
	// Headers, fillers, cells and the scroll bar. The press-key picture is not counted, as it is a
	// child of the root.
	EXPECT_EQ(list->children.NumObjects(), 3 + 3 + 18 + 1);
	EXPECT_EQ(PressKeyLabels(), 1);
	EXPECT_EQ(Current(), "0,2");
	Keys({K_ENTER, K_SPACE});
	EXPECT_EQ(Bound(K_SPACE), "+forward");
}

TEST_F(BindList, TheListTakesItsPressKeyPictureAndCaptureWithIt)
{
	Key(K_ENTER);
	Frame();
	ASSERT_EQ(PressKeyLabels(), 1);
	// Deleted in the middle of a capture and with the picture shown, both of which the window
	// manager would otherwise keep.
	delete list;
	list = nullptr;
	EXPECT_EQ(PressKeyLabels(), 0);
	EXPECT_EQ(uWinMan.BindActive(), nullptr);
	// With the list gone, the key must find no capturing cell and change no binding.
	Key(K_SPACE);
	EXPECT_EQ(Bound(K_SPACE), "");
}

TEST_F(BindList, TheDemosControlsMenu)
{
	for (const char *name : {"ui/controls.urc", "global/controls.bind"}) {
		// A source file that can't be opened reads as empty, so an empty copy is written; the
		// missing menu then fails further down.
		std::ifstream in(std::string(VEXL_SOURCE_DIR "/tools/demo/vexl/") + name);
		host.WriteGameFile(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
	}
	host.ClearPrinted();
	{
		// The layout object is destroyed at the end of the block, while the menu it built stays
		// under the window manager and is found by name below.
		UILayout layout("ui/controls.urc");
	}
	// Any warning printed while the menu or its bind file loads fails the test.
	EXPECT_EQ(host.Printed(), "");
	UIWidget *menu = uWinMan.FindWidget("controls");
	ASSERT_NE(menu, nullptr);
	UIWidget *found = menu->FindWidget("bindlist");
	ASSERT_NE(found, nullptr);
	ASSERT_TRUE(found->inheritsFrom(&UIVexlBindList::ClassInfo));
	const UIVexlBindList *demo = static_cast<UIVexlBindList *>(found);
	ASSERT_NE(demo->bind, nullptr);
	EXPECT_EQ(demo->widgets.NumObjects(), 3 * 9);
	EXPECT_EQ(demo->scrollBar->getPageHeight(), 10);
	// Widget 3 * 4 + 2 = 14 is the primary key of the fifth row; the label before it is 13.
	EXPECT_STREQ(static_cast<UIBindButton *>(demo->widgets.ObjectAt(3 * 4 + 2))->command.c_str(), "+moveup");
	// The movement has no jump: up-move only swims (and rises in noclip).
	EXPECT_STREQ(demo->widgets.ObjectAt(3 * 4 + 1)->getTitle().c_str(), "Swim up");
	// The current cell's key picture is tinted with its foreground: a dark
	// one blackens it, and it must stand out from the cell.
	auto luminance = [](const UColor &c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
	// The weights add up to 1, so white has luminance 1 and black 0.
	const float picture = luminance(demo->bind->selectForegroundColor);
	EXPECT_GE(picture, 0.5f);
	EXPECT_GE(picture - luminance(demo->bind->selectBackgroundColor), 0.4f);
}

}  // namespace
