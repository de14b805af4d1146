// The library's tables towards the engine, its file list and the wrappers
// the widgets use over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "client/client.h"
#include "common/cvar.h"
#include "tests/ui/support_host.h"
#include "ui/ui_main.h"

using uitest::UIHost;

namespace {

// Walks the list with its own cursor, so two walks must not be nested. An empty list makes
// IterateFromHead return false and gives an empty vector. The names are copied into strings, so a
// result stays valid when a later UI_ListFiles changes the list.
std::vector<std::string> FileList()
{
	std::vector<std::string> names;
	for (bool more = ui.fileList.IterateFromHead(); more; more = ui.fileList.IterateNext()) {
		names.push_back(ui.fileList.getCurrent().c_str());
	}
	return names;
}

class BoundaryTest : public testing::Test {
protected:
	UIHost host;
};

}  // namespace

TEST_F(BoundaryTest, TablesHoldTheirEntriesInOrder)
{
	// Every entry is a function pointer, so the entry at index i must start at i * slot; with
	// 8-byte pointers SetColor, at index 3, starts at byte 24.
	constexpr size_t slot = sizeof(void (*)());
	const size_t importSlots[] = {
	    offsetof(uiimport_t, RegisterShaderNoMip), offsetof(uiimport_t, RefreshShaderNoMip),
	    offsetof(uiimport_t, Set2DWindow), offsetof(uiimport_t, SetColor),
	    offsetof(uiimport_t, Scissor), offsetof(uiimport_t, StretchPic),
	    offsetof(uiimport_t, TilePic), offsetof(uiimport_t, LoadFont),
	    offsetof(uiimport_t, DrawString), offsetof(uiimport_t, DrawBox),
	    offsetof(uiimport_t, GetShaderWidth), offsetof(uiimport_t, GetShaderHeight),
	    offsetof(uiimport_t, PickFile), offsetof(uiimport_t, ListFilesForUI),
	    offsetof(uiimport_t, FS_ReadFile), offsetof(uiimport_t, FS_FreeFile),
	    offsetof(uiimport_t, FS_WriteTextFile), offsetof(uiimport_t, S_RegisterSound),
	    offsetof(uiimport_t, S_StartLocalSound), offsetof(uiimport_t, Alias_Add),
	    offsetof(uiimport_t, Alias_FindRandom), offsetof(uiimport_t, CvarGetForUI),
	    offsetof(uiimport_t, Cvar_FindVar), offsetof(uiimport_t, UI_Cvar_Set),
	    offsetof(uiimport_t, Cvar_Reset), offsetof(uiimport_t, Cbuf_AddText),
	    offsetof(uiimport_t, Printf), offsetof(uiimport_t, Error),
	    offsetof(uiimport_t, DPrintf), offsetof(uiimport_t, Milliseconds),
	    offsetof(uiimport_t, IsKeyDown), offsetof(uiimport_t, GetWholeClipboard),
	    offsetof(uiimport_t, SetClipboard), offsetof(uiimport_t, Cmd_CompleteCommandByNumber),
	    offsetof(uiimport_t, Cvar_CompleteVariableByNumber), offsetof(uiimport_t, UI_WantsKeyboard),
	    offsetof(uiimport_t, TranslateWidgetName), offsetof(uiimport_t, Key_GetKeynameForCommand),
	    offsetof(uiimport_t, Key_GetBinding), offsetof(uiimport_t, Key_SetBinding),
	    offsetof(uiimport_t, Key_GetKeysForCommand), offsetof(uiimport_t, Key_KeynumToString),
	};
	// The loop below checks listed entries only. The total size catches one added at the end: a
	// 43rd pointer would make the table 43 slots long.
	EXPECT_EQ(sizeof(uiimport_t), 42 * slot);
	// Swapping two entries of the same signature would still compile, but calls would then reach
	// the wrong function; the offsets expose that.
	for (size_t i = 0; i < std::size(importSlots); i++) {
		EXPECT_EQ(importSlots[i], i * slot) << "import slot " << i;
	}

	// Emptied first, so that the pointers compared below can only come from UI_InitExports.
	uie = uiexport_t{};
	UI_InitExports();
	// AddFileToList has a signature of its own and is cast to the common pointer type. The cast
	// pointers are only compared, never called.
	const struct {
		size_t offset;
		void (*entry)();
		void (*expected)();
	} exports[] = {
	    {offsetof(uiexport_t, AddFileToList), (void (*)())uie.AddFileToList, (void (*)())UIE_AddFileToList},
	    {offsetof(uiexport_t, ResolutionChanged), uie.ResolutionChanged, UIE_ResolutionChanged},
	    {offsetof(uiexport_t, Init), uie.Init, UI_Init},
	    {offsetof(uiexport_t, Shutdown), uie.Shutdown, UI_Shutdown},
	};
	EXPECT_EQ(sizeof(uiexport_t), std::size(exports) * slot);
	for (size_t i = 0; i < std::size(exports); i++) {
		EXPECT_EQ(exports[i].offset, i * slot) << "export slot " << i;
		EXPECT_EQ(exports[i].entry, exports[i].expected) << "export slot " << i;
	}
}

TEST_F(BoundaryTest, MouseStateSkipsNullPointers)
{
	uid.mouseX = 31;
	uid.mouseY = 42;
	uid.mouseButtons = UI_MOUSE_LEFT | UI_MOUSE_CENTER;
	// Each row says which pointers are passed. The last passes none, and the call must simply
	// return.
	const struct {
		bool x, y, buttons;
	} cases[] = {{true, true, true}, {false, true, false}, {true, false, true}, {false, false, false}};
	for (const auto &c : cases) {
		// None of the expected values is -1, so a variable that still holds it was not written.
		int x = -1, y = -1, buttons = -1;
		UI_GetMouseState(c.x ? &x : nullptr, c.y ? &y : nullptr, c.buttons ? &buttons : nullptr);
		EXPECT_EQ(x, c.x ? 31 : -1);
		EXPECT_EQ(y, c.y ? 42 : -1);
		EXPECT_EQ(buttons, c.buttons ? 5 : -1);
	}
}

// A latched cvar keeps its current value while a change waits; the widgets
// show the waiting value.
TEST_F(BoundaryTest, CvarReadersPreferThePendingText)
{
	Cvar_Get("ui_t_plain", "12", 0);
	Cvar_Get("ui_t_latched", "1", CVAR_LATCH);
	// The latched rows run in order, each replacing the pending text of the one before. The
	// integer reader stops at the first character that is no digit, so "1e30" gives 1 where the
	// float reader takes the exponent, and "-17x" gives -17. A number too large for an int
	// saturates: 99999999999 becomes INT_MAX.
	const struct {
		const char *name;
		const char *pending;  // set without forcing; null for none
		int asInt;
		float asFloat;
		const char *asString;
	} cases[] = {
	    {"ui_t_plain", nullptr, 12, 12.0f, "12"},
	    {"ui_t_latched", "3", 3, 3.0f, "3"},
	    {"ui_t_latched", "0.5", 0, 0.5f, "0.5"},
	    {"ui_t_latched", "-17x", -17, -17.0f, "-17x"},
	    {"ui_t_latched", "99999999999", INT_MAX, 99999999999.0f, "99999999999"},
	    {"ui_t_latched", "1e30", 1, 1e30f, "1e30"},
	    {"ui_t_missing", nullptr, -4, -4.5f, "def"},
	};
	for (const auto &c : cases) {
		if (c.pending) {
			uii.UI_Cvar_Set(c.name, c.pending);
		}
		// The defaults -4, -4.5 and "def" match no existing cvar's value, so a reader that wrongly
		// fell back to its default would show.
		EXPECT_EQ(UI_GetCvarInt(c.name, -4), c.asInt) << c.name << " " << (c.pending ? c.pending : "");
		EXPECT_EQ(UI_GetCvarFloat(c.name, -4.5f), c.asFloat) << c.name << " " << (c.pending ? c.pending : "");
		EXPECT_STREQ(UI_GetCvarString(c.name, "def"), c.asString) << c.name;
	}
	// Five pending texts later the current value is still 1, so the readers cannot have taken
	// their results from it.
	EXPECT_EQ(Cvar_FindVar("ui_t_latched")->integer, 1);
	EXPECT_EQ(UI_FindCvar("ui_t_latched"), Cvar_FindVar("ui_t_latched"));
	EXPECT_EQ(UI_FindCvar("ui_t_missing"), nullptr);

	uii.UI_Cvar_Set("ui_t_latched", "nan");
	// The text has no leading digits, so it reads as 0 for an integer, while the float reader
	// recognises the word. NaN is unequal even to itself and needs isnan.
	EXPECT_EQ(UI_GetCvarInt("ui_t_latched", 0), 0);
	EXPECT_TRUE(std::isnan(UI_GetCvarFloat("ui_t_latched", 0)));
}

TEST_F(BoundaryTest, CvarWritersFormatTheirValues)
{
	// The lambdas capture nothing and so convert to plain function pointers. The last text is the
	// exact value of the float nearest to -1e30 with six decimals: 39 characters, so a formatting
	// buffer needs at least 40 with the terminator.
	const struct {
		void (*set)();
		const char *text;
	} cases[] = {
	    {[] { UI_SetCvarInt("ui_t_written", -7); }, "-7"},
	    {[] { UI_SetCvarInt("ui_t_written", INT_MIN); }, "-2147483648"},
	    {[] { UI_SetCvarFloat("ui_t_written", 0.5f); }, "0.500000"},
	    {[] { UI_SetCvarFloat("ui_t_written", -1e30f); }, "-1000000015047466219876688855040.000000"},
	};
	for (const auto &c : cases) {
		c.set();
		EXPECT_STREQ(Cvar_VariableString("ui_t_written"), c.text);
	}
	// Written without forcing: a read-only cvar keeps its value.
	Cvar_Get("ui_t_readonly", "1", CVAR_ROM);
	UI_SetCvarInt("ui_t_readonly", 2);
	EXPECT_STREQ(Cvar_VariableString("ui_t_readonly"), "1");
}

TEST_F(BoundaryTest, FileListCollectsWhatTheClientLists)
{
	host.WriteGameFile("main.urc", "menu\n");
	host.WriteGameFile("options.urc", "menu\n");
	host.WriteGameFile("notes.txt", "text\n");

	// Fills the list by hand: a null name is stored as an empty string, and both entries must be
	// gone after the next UI_ListFiles.
	uie.AddFileToList("stale");
	uie.AddFileToList(nullptr);
	EXPECT_EQ(FileList(), (std::vector<std::string>{"stale", ""}));

	UI_ListFiles("urc");
	std::vector<std::string> found = FileList();
	// Sorted because the order in which files are listed is not part of what is checked.
	std::sort(found.begin(), found.end());
	EXPECT_EQ(found, (std::vector<std::string>{"main.urc", "options.urc"}));
	EXPECT_EQ(ui.fileList.getCount(), 2);

	// No file matches, and the two names found before must still go: the list is emptied even when
	// nothing is added.
	UI_ListFiles("none");
	EXPECT_EQ(FileList(), std::vector<std::string>{});
}

// The client may refill the table at any moment; the library must use
// whatever it holds now.
TEST_F(BoundaryTest, WrappersCallThroughTheCurrentTable)
{
	Cvar_Get("ui_t_refill", "5", 0);
	EXPECT_EQ(UI_GetCvarInt("ui_t_refill", 0), 5);
	// From here the two readers part. The integer reader looks the cvar up through Cvar_FindVar,
	// gets null and returns its default 9; the string reader goes through CvarGetForUI and returns
	// the stub's text. A pointer cached by the library would still yield 5.
	uii.Cvar_FindVar = [](const char *) -> cvar_t * { return nullptr; };
	uii.CvarGetForUI = [](const char *, const char *) { return "replaced"; };
	EXPECT_EQ(UI_GetCvarInt("ui_t_refill", 9), 9);
	EXPECT_STREQ(UI_GetCvarString("ui_t_refill", "def"), "replaced");
	// Puts the host's own functions back. The cvar itself was never changed, so 5 is read again.
	host.FillImports();
	EXPECT_EQ(UI_GetCvarInt("ui_t_refill", 9), 5);
}

TEST(UITruncate, TowardZeroNaNAsZeroAndSaturating)
{
	// Casting a double beyond the int range is undefined in C++, so the rows sit on both sides of
	// the limits: 2147483647.9 still truncates to INT_MAX, while 2147483648.0 is the first value
	// that must saturate. 2147483520 is the largest float below 2^31 and must come through
	// unchanged.
	const struct {
		double value;
		int expected;
	} cases[] = {
	    {1.9, 1},
	    {-1.9, -1},
	    {-0.5, 0},
	    {NAN, 0},
	    {1e30, INT_MAX},
	    {-1e30, INT_MIN},
	    {INFINITY, INT_MAX},
	    {-INFINITY, INT_MIN},
	    {2147483647.9, INT_MAX},
	    {2147483648.0, INT_MAX},
	    {-2147483648.9, INT_MIN},
	    {-2147483649.0, INT_MIN},
	    {(double)2147483520.0f, 2147483520},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(UI_Truncate(c.value), c.expected) << c.value;
	}
}

// Every timed change of the library is a posted event; the tests' one clock
// must move the library's time and fire what is due.
TEST_F(BoundaryTest, HostClockMovesBothTimesAndFiresDueEvents)
{
	UIProbe probe("P");
	// The record is shared by all probes and may hold lines from earlier tests.
	uitest::heard.clear();
	// The clock is set before posting, because the delay counts from the library's time: 1000 ms
	// plus 0.5 s makes the event due at 1500.
	host.SetTime(1000);
	probe.PostEvent(new mEvent(EV_UITest_Pong), 0.5f);
	// The clock reaches 1400, 1500 and 2500. The event fires exactly at its due time, and since
	// the record is not cleared between steps, the unchanged single line at 2500 shows that it
	// fired once.
	const struct {
		int advance;
		std::vector<std::string> heard;
	} steps[] = {{400, {}}, {100, {"P uitest_pong"}}, {1000, {"P uitest_pong"}}};
	for (const auto &s : steps) {
		host.Advance(s.advance);
		EXPECT_EQ(uitest::heard, s.heard) << uid.time;
	}
	EXPECT_EQ(uid.time, 2500);
	EXPECT_EQ(cls.realTime, 2500);
}
