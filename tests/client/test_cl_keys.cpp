// Key names both ways, the binding commands and what a key event runs: the
// command text a binding queues, what goes to the widget library instead,
// ESC and demo keys, and bad names and key numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "client/keys.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "tests/server/sv_start.h"
#include "tests/support/print_capture.h"

namespace {

using vexltest::captured;

// Every command the bindings ran and every call the widget library got,
// one line each, in order.
std::vector<std::string> journal;

// One handler stands behind each test command, so Cmd_Argv(0) tells them apart. The line is
// rebuilt from the arguments with single spaces, which shows the key and time that a + command is
// given, as in "+forward 97 1234".
void RecordCommand()
{
	std::string line = Cmd_Argv(0);
	for (int i = 1; i < Cmd_Argc(); i++) {
		line += std::string(" ") + Cmd_Argv(i);
	}
	journal.push_back(line);
}

// Answers 0 without a journal entry, so that being asked does not upset the tests that compare the
// whole journal.
int RecMenuUp() { return 0; }
void RecMenuEscape(const char *name) { journal.push_back(std::string("UI_MenuEscape ") + name); }
// Returns 1 after noting the key and time. The call is made at once, while a binding's text waits
// in the command buffer until Cbuf_Execute.
int RecKeyEvent(int key, unsigned time)
{
	journal.push_back("UI_KeyEvent " + std::to_string(key) + " " + std::to_string(time));
	return 1;
}
int RecBindActive() { return 0; }
void RecToggleConsole() { journal.push_back("UI_ToggleConsole"); }
void RecCharEvent(int ch) { journal.push_back("UI_CharEvent " + std::to_string(ch)); }

// The entries are matched by position. RecMenuUp and RecBindActive have the same signature, so the
// compiler would not notice those two being swapped.
const keyUiCalls_t kRecordingUi = {RecMenuUp, RecMenuEscape, RecKeyEvent, RecBindActive, RecToggleConsole, RecCharEvent};

class ClKeys : public testing::Test {
protected:
	// Runs once for the suite. The commands and cvars registered here stay for the tests that
	// follow, and SetUp resets just their values.
	static void SetUpTestSuite()
	{
		svtest::StartServerServices("0");
		CL_InitKeyCommands();
		// Both the + and the - names are needed, because letting go of a key runs the - form of
		// its + binding as a command of its own.
		for (const char *name : {"+forward", "-forward", "+attackleft", "-attackleft", "rec", "skipcinematic"}) {
			Cmd_AddCommand(name, RecordCommand);
		}
		Cvar_Get("cl_altbindings", "0", CVAR_ARCHIVE);
		Cvar_Get("cl_ctrlbindings", "0", CVAR_ARCHIVE);
	}

	// KeyEventDispatch also calls this directly before each of its cases, so it has to work from
	// whatever state the last events left, not just from a fresh process.
	void SetUp() override
	{
		Key_SetUiCalls(&kRecordingUi);
		Cmd_ExecuteString("unbindall");
		// The unbindall command clears the normal bindings but leaves the ALT and CTRL layers, so
		// those two are emptied key by key.
		for (int k = 0; k < MAX_KEYS; k++) {
			Key_SetAltBinding(k, "");
			Key_SetCtrlBinding(k, "");
		}
		// Keys still held from earlier are let go here, and anything that queues is run before the
		// journal is cleared. Done later, it would show up as the next test's first entries.
		Key_ClearStates();
		Cbuf_Execute(0);
		memset(&clc, 0, sizeof(clc));
		memset(&cl, 0, sizeof(cl));
		cls.state = CA_ACTIVE;
		cls.keyOwners = 0;
		in_guimouse = 0;
		Cvar_Set("cl_altbindings", "0");
		Cvar_Set("cl_ctrlbindings", "0");
		journal.clear();
		vexltest::StartPrintCapture();
	}

	void TearDown() override
	{
		vexltest::StopPrintCapture();
		Key_SetUiCalls(nullptr);
	}

	// An ESC pairs with the process's last one, whichever test pressed it:
	// each test's ESC times come after every earlier test's.
	static int LaterSecond()
	{
		// The static keeps counting across tests: 100000, then 200000 and so on. The step has to
		// stay larger than the latest event offset used with it, 50000 in KeyEventDispatch, plus
		// the 1000 ms in which two ESC presses pair.
		static int clock = 0;
		return clock += 100000;
	}

	// Runs console lines and then the command buffer.
	static void Run(const std::string &text)
	{
		// The line end completes the command for the buffer. Several commands may be given in one
		// text, separated by semicolons.
		Cbuf_AddText((text + "\n").c_str());
		Cbuf_Execute(0);
	}
};

TEST_F(ClKeys, NamesBothWays)
{
	struct Name {
		int key;
		const char *name;
	};
	// The characters ; and " have a meaning in a console line, so 59 gets a word and 34 a hex
	// name. Keys with no name of their own are written in hex too, 255 being the last valid one;
	// -1 has a text apart from the other bad numbers.
	const Name toName[] = {
	    {59, "SEMICOLON"}, {34, "0x22"},         {97, "a"},         {33, "!"},         {126, "~"},
	    {32, "SPACE"},     {9, "TAB"},           {127, "BACKSPACE"}, {27, "ESCAPE"},   {K_F12, "F12"},
	    {K_JOY16, "JOY16"}, {K_AUX16, "AUX16"},  {K_MWHEELUP, "MWHEELUP"}, {K_KP_EQUALS, "KP_EQUALS"},
	    {K_PAUSE, "PAUSE"}, {0, "0x00"},         {130, "0x82"},     {255, "0xff"},
	    {-1, "<KEY NOT FOUND>"}, {-7, "<OUT OF RANGE>"}, {256, "<OUT OF RANGE>"}, {300, "<OUT OF RANGE>"},
	};
	for (const Name &n : toName) {
		EXPECT_STREQ(Key_KeynumToString(n.key), n.name) << n.key;
	}

	// Word names ignore case, but single characters do not: "a" is 97 and "A" is 65. Hex takes
	// exactly two digits, in lower case: "0xab" is 10 x 16 + 11 = 171, while "0xAB" and "0xZZ"
	// read as key 0 and "0x1" is refused.
	const Name toKey[] = {
	    {171, "0xab"}, {0, "0xAB"},   {0, "0xZZ"},       {9, "0x09"},       {-1, "0x1"},   {-1, "0x123"},
	    {27, "Escape"}, {59, "semicolon"}, {216, "JOY32"}, {K_KP_5, "kp_5"}, {97, "a"},     {65, "A"},
	    {-1, ""},      {-1, "nosuchkey"}, {-1, "\xe9"},   {-1, "\xc3\xa9"},
	};
	for (const Name &n : toKey) {
		EXPECT_EQ(Key_StringToKeynum(n.name), n.key) << n.name;
	}
	EXPECT_EQ(Key_StringToKeynum(nullptr), -1);

	// Every key's name reads back as the key: what the configuration writes
	// is what it reads.
	for (int k = 0; k < MAX_KEYS; k++) {
		// This holds for unnamed keys because their hex is written in lower case: 255 becomes
		// "0xff" and reads back as 15 x 16 + 15. In upper case it would come back as another key.
		EXPECT_EQ(Key_StringToKeynum(Key_KeynumToString(k)), k) << Key_KeynumToString(k);
	}
}

TEST_F(ClKeys, BindingCommands)
{
	struct Case {
		const char *line;
		const char *printed;
	};
	// The lines run in order and build on each other, so a new one can change what later ones
	// print. The words of a binding are joined again with single spaces, q and Q are separate
	// keys, and the lists go by key number (34 before 59) and leave out empty bindings.
	const Case cases[] = {
	    {"bind", "bind <key> [command] : attach a command to a key\n"},
	    {"altbind", "altbind <key> [command] : attach a command to a key\n"},
	    {"ctrlbind", "ctrlbind <key> [command] : attach a command to a key\n"},
	    {"unbind", "unbind <key> : remove commands from a key\n"},
	    {"unaltbind", "unaltbind <key> : remove commands from a key\n"},
	    {"unctrlbind", "unctrlbind <key> : remove commands from a key\n"},
	    // The command tokenizer separates words at bytes above 127, so the
	    // key name never holds one here (Key_StringToKeynum refuses it). A
	    // key once bound stays bound, to "", for the process: z is a key no
	    // other test here binds.
	    {"bind \xc3\xa9 z", "\"z\" is not bound\n"},
	    {"unbind nosuchkey", "\"nosuchkey\" isn't a valid key\n"},
	    {"bind q", "\"q\" is not bound\n"},
	    {"bind q  say   hello  there", ""},
	    {"bind Q", "\"Q\" is not bound\n"},
	    {"bind q", "\"q\" = \"say hello there\"\n"},
	    {"altbind q +attackleft", ""},
	    {"ctrlbind q rec ctrl", ""},
	    {"bind 0xZZ rec zero", ""},
	    {"unbindall", ""},
	    {"bind q", "\"q\" = \"\"\n"},
	    {"bindlist", ""},
	    {"altbindlist", "q \"+attackleft\"\n"},
	    {"ctrlbindlist", "q \"rec ctrl\"\n"},
	    {"unaltbind q", ""},
	    {"altbindlist", ""},
	    {"bind SEMICOLON rec semi", ""},
	    {"bind 0x22 rec quote", ""},
	    {"bindlist", "0x22 \"rec quote\"\nSEMICOLON \"rec semi\"\n"},
	};
	for (const Case &c : cases) {
		captured.clear();
		// Cleared for each line, so an expected "" means that this command printed nothing.
		Run(c.line);
		EXPECT_EQ(captured, c.printed) << c.line;
	}
	EXPECT_STREQ(Key_GetBinding(0), "") << "\"0xZZ\" names key 0, and unbindall cleared it";
	EXPECT_STREQ(Key_GetBinding(-1), "");
	// A key that has not been bound gives null, while a cleared key and the number -1 give "". A
	// caller has to be ready for both.
	EXPECT_EQ(Key_GetBinding(200), nullptr);
}

TEST_F(ClKeys, BindingsThatWouldNotReadBackAreRefused)
{
	Key_SetBinding('k', "+forward");
	// The binding just made has marked the configuration as changed. The flag is cleared so that
	// the check after the loop can tell whether a refused text sets it again.
	cvar_modifiedFlags &= ~CVAR_ARCHIVE;
	// Bindings are saved as quoted text: a quote inside would end it early, and after a line break
	// the rest, here quit, would be read as a command of its own.
	for (const char *text : {"say \"hi\"", "a\nquit", "a\rquit"}) {
		captured.clear();
		Key_SetBinding('k', text);
		Key_SetAltBinding('k', text);
		Key_SetCtrlBinding('k', text);
		EXPECT_NE(captured.find("Can't bind k: a binding may not hold '\"' or a line break\n"), std::string::npos)
		    << captured;
	}
	EXPECT_STREQ(Key_GetBinding('k'), "+forward");
	EXPECT_FALSE(cvar_modifiedFlags & CVAR_ARCHIVE);
	// Key numbers outside the table have to be ignored by the setter, not written past its ends.
	Key_SetBinding(300, "x");
	Key_SetBinding(-7, "x");
	Key_SetBinding('k', "+attackleft");
	EXPECT_TRUE(cvar_modifiedFlags & CVAR_ARCHIVE) << "a changed binding rewrites the configuration";
}

TEST_F(ClKeys, LookupsByCommand)
{
	// Three keys carry the command but a lookup has room for two, so KP_UPARROW is dropped. Case
	// is ignored both in the binding and in the command asked for.
	Run("bind w +forward; bind UPARROW +FORWARD; bind KP_UPARROW +forward");
	int k1, k2;
	Key_GetKeysForCommand("+Forward", &k1, &k2);
	EXPECT_EQ(k1, 'w');
	EXPECT_EQ(k2, K_UPARROW);
	EXPECT_STREQ(Key_GetKeynameForCommand("+forward"), "w");
	EXPECT_STREQ(Key_GetKeynameForCommand("+back"), "Unknown Command");
	// Slots without a key are set to -1, so the values of the lookup before do not linger.
	Key_GetKeysForCommand("+back", &k1, &k2);
	EXPECT_EQ(k1, -1);
	EXPECT_EQ(k2, -1);
}

TEST_F(ClKeys, KeyEventDispatch)
{
	struct Event {
		int key;
		int down;
		int time;
	};
	struct Case {
		const char *name;
		const char *setup;  // console lines before the events
		connectionState_t state;
		int keyOwners;
		bool demoPlaying;
		// ESC pairs within a second: the times of these events are moved
		// past every earlier case's (their texts carry no time).
		bool escapes;
		// Whether the events are to empty the nextdemo cvar, which is what ends the demo loop.
		bool endsDemo;
		std::vector<Event> events;
		std::vector<std::string> ran;  // commands and widget calls, in order
		const char *printed;
	};
	// A release runs the - form of each layer's + binding, whichever layer the press used: with
	// ALT down x runs +attackleft, and its release gives both -attackleft and -forward. It does so
	// even when the UI took the press, so no command stays held. For the ESC pair, 5000 and 5999
	// are 999 ms apart and count; 7000 comes 1001 ms later and does not.
	const Case cases[] = {
	    {"a bound + command carries key and time", "bind a +forward", CA_ACTIVE, 0, false, false, false,
	     {{'a', 1, 1234}, {'a', 1, 1300}, {'a', 0, 1400}},
	     {"+forward 97 1234", "+forward 97 1300", "-forward 97 1400"}, ""},
	    {"another command runs as it is", "bind a rec hello", CA_ACTIVE, 0, false, false, false, {{'a', 1, 5}, {'a', 0, 6}},
	     {"rec hello"}, ""},
	    {"ALT layer with cl_altbindings", "set cl_altbindings 1; bind x +forward; altbind x +attackleft", CA_ACTIVE, 0,
	     false, false, false, {{K_ALT, 1, 10}, {'x', 1, 20}, {K_ALT, 0, 30}, {'x', 0, 40}},
	     {"+attackleft 120 20", "-attackleft 120 40", "-forward 120 40"}, ""},
	    {"ALT layer without cl_altbindings", "bind x +forward; altbind x +attackleft", CA_ACTIVE, 0, false, false, false,
	     {{K_ALT, 1, 10}, {'x', 1, 20}, {'x', 0, 40}, {K_ALT, 0, 50}}, {"+forward 120 20", "-forward 120 40"}, ""},
	    {"CTRL layer with cl_ctrlbindings", "set cl_ctrlbindings 1; bind x +forward; ctrlbind x rec ctrl", CA_ACTIVE, 0,
	     false, false, false, {{K_CTRL, 1, 10}, {'x', 1, 20}, {'x', 0, 40}}, {"rec ctrl", "-forward 120 40"}, ""},
	    {"F1 under a UI owner runs its binding, other keys go to the UI", "bind F1 rec help; bind a +forward",
	     CA_ACTIVE, KEYOWNER_UI, false, false, false, {{K_F1, 1, 7}, {'a', 1, 8}, {'a', 0, 9}},
	     {"rec help", "UI_KeyEvent 97 8", "-forward 97 9"}, ""},
	    {"disconnected: only menu keys run", "bind F1 rec help; bind a +forward", CA_DISCONNECTED, 0, false, false, false,
	     {{'a', 1, 8}, {K_F1, 1, 9}}, {"rec help"}, ""},
	    {"ESC twice in 1000 ms in a demo not showing yet", "", CA_PRIMED, 0, true, true, true,
	     {{K_ESCAPE, 1, 5000}, {K_ESCAPE, 0, 5001}, {K_ESCAPE, 1, 5999}, {K_ESCAPE, 1, 7000}},
	     {"UI_MenuEscape main"}, ""},
	    {"ESC while a join waits for its server", "", CA_CONNECTING, 0, false, true, false,
	     {{K_ESCAPE, 1, 5000}, {K_ESCAPE, 0, 5001}, {K_ESCAPE, 1, 7000}},
	     {"UI_MenuEscape main", "UI_MenuEscape main"}, ""},
	    {"ESC while challenging", "", CA_CHALLENGING, 0, false, true, false, {{K_ESCAPE, 1, 5000}},
	     {"UI_MenuEscape main"}, ""},
	    {"ESC while the game state does not come", "", CA_CONNECTED, 0, false, true, false, {{K_ESCAPE, 1, 5000}},
	     {"UI_MenuEscape main"}, ""},
	    {"ESC while loading", "", CA_LOADING, 0, false, true, false, {{K_ESCAPE, 1, 5000}}, {"UI_MenuEscape main"},
	     ""},
	    {"ESC while the first snapshot does not come", "", CA_PRIMED, 0, false, true, false, {{K_ESCAPE, 1, 5000}},
	     {"UI_MenuEscape main"}, ""},
	    {"ESC when disconnected", "", CA_DISCONNECTED, 0, false, true, false, {{K_ESCAPE, 1, 20000}}, {"UI_MenuEscape main"}, ""},
	    {"in a cinematic state ESC does nothing and a key ends the demo loop", "bind a +forward", CA_CINEMATIC, 0, false, true, true,
	     {{K_ESCAPE, 1, 30000}, {'a', 1, 40000}}, {}, ""},
	    {"a key in demo playback acts as ESC", "bind a +forward", CA_ACTIVE, 0, true, true, true, {{'a', 1, 50000}},
	     {"UI_MenuEscape main"}, ""},
	    {"the console key", "bind ` +forward", CA_ACTIVE, 0, false, false, false, {{'`', 1, 1}, {'`', 0, 2}, {'~', 1, 3}},
	     {"UI_ToggleConsole", "UI_ToggleConsole"}, ""},
	    {"unbound JOY16 says its name, an unbound letter is silent", "", CA_ACTIVE, 0, false, false, false,
	     {{K_JOY16, 1, 1}, {'q', 1, 2}, {K_JOY1 + 14, 1, 3}}, {}, "JOY16 is unbound, use controls menu to set.\n"},
	    {"keys outside the tables are ignored", "", CA_ACTIVE, 0, false, false, false, {{-5, 1, 1}, {300, 1, 2}, {256, 0, 3}}, {},
	     ""},
	};
	int escapeTime = LaterSecond();
	for (const Case &c : cases) {
		SetUp();
		Cmd_ExecuteString("unbindall");
		// The bindings are made while the state is still the active one from SetUp; the case's own
		// state and key owners come after, just before the events.
		Run(c.setup);
		cls.state = c.state;
		cls.keyOwners = c.keyOwners;
		clc.demoPlaying = c.demoPlaying;
		// A marker value: it is still there after the events unless one of them ended the demo
		// loop.
		Cvar_Set("nextdemo", "demo next");
		// A fresh second so that one case's ESC does not pair with the last.
		CL_KeyEvent(K_F12, 1, escapeTime);
		CL_KeyEvent(K_F12, 0, escapeTime);
		escapeTime = LaterSecond();
		Cbuf_Execute(0);
		journal.clear();
		captured.clear();
		for (const Event &e : c.events) {
			// Only the ESC cases are moved in time. The others expect their times in the journal,
			// such as 1234 in "+forward 97 1234".
			CL_KeyEvent(e.key, e.down, e.time + (c.escapes ? escapeTime : 0));
			// Run after each event, not once at the end: widget calls are noted at once but
			// commands wait in the buffer, and the journal would otherwise list them in the wrong
			// order.
			Cbuf_Execute(0);
		}
		EXPECT_EQ(journal, c.ran) << c.name;
		EXPECT_EQ(captured, c.printed) << c.name;
		EXPECT_STREQ(Cvar_VariableString("nextdemo"), c.endsDemo ? "" : "demo next") << c.name;
		Key_ClearStates();
		Cbuf_Execute(0);
		Run("set cl_altbindings 0; set cl_ctrlbindings 0");
	}
}

TEST_F(ClKeys, EscapeSkipsARunningCinematic)
{
	// With this stat set a single ESC is enough, and it queues a command in place of the menu
	// call, so the journal holds just that one line.
	cl.snap.ps.stats[14] = 1;
	CL_KeyEvent(K_ESCAPE, 1, LaterSecond());
	Cbuf_Execute(0);
	EXPECT_EQ(journal, std::vector<std::string>{"skipcinematic"});
}

TEST_F(ClKeys, MouseButtonsAndHeldKeys)
{
	Run("bind MOUSE1 +attackleft");
	CL_KeyEvent(K_MOUSE1, 1, 10);
	CL_KeyEvent(K_MOUSE3, 1, 11);
	// Each button has its own bit, 1 for MOUSE1 and 4 for MOUSE3, while anykeydown counts the keys
	// held, whether bound or not.
	EXPECT_EQ(cl.mouseButtons, 1 | 4);
	EXPECT_EQ(anykeydown, 2);
	CL_KeyEvent(K_MOUSE3, 0, 12);
	EXPECT_EQ(cl.mouseButtons, 1);

	// Switching the UI cursor on releases the held button's command; from
	// then on the buttons only go to the UI cursor.
	IN_MouseOn();
	Cbuf_Execute(0);
	// The release has no event behind it, so it carries the time 0. The number 178 is MOUSE1.
	EXPECT_EQ(journal, (std::vector<std::string>{"+attackleft 178 10", "-attackleft 178 0"}));
	EXPECT_EQ(anykeydown, 0);
	journal.clear();
	CL_KeyEvent(K_MOUSE1, 1, 20);
	Cbuf_Execute(0);
	EXPECT_TRUE(journal.empty());
	int buttons = 0;
	// Null is accepted for the coordinates that are not wanted.
	CL_GetMouseState(nullptr, nullptr, &buttons);
	EXPECT_EQ(buttons, 1);
	IN_MouseOff();
	// The button has not been released since the last call; leaving cursor mode alone turns the
	// answer to 0.
	CL_GetMouseState(nullptr, nullptr, &buttons);
	EXPECT_EQ(buttons, 0) << "buttons are reported only in UI cursor mode";
}

TEST_F(ClKeys, CharactersGoToTheUiOwner)
{
	// Only the h arrives. The two console characters are held back so that the console key does
	// not type itself, i is dropped because a second owner is set beside the UI, and j because
	// there is no owner.
	cls.keyOwners = KEYOWNER_UI;
	CL_CharEvent('h');
	CL_CharEvent('`');
	CL_CharEvent('~');
	cls.keyOwners = KEYOWNER_UI | KEYOWNER_RESERVED;
	CL_CharEvent('i');
	cls.keyOwners = 0;
	CL_CharEvent('j');
	EXPECT_EQ(journal, std::vector<std::string>{"UI_CharEvent 104"});
}

// Enter (the keypad's too), Backspace, Tab and Escape come from the input
// glue as keys only; the widgets that read them as characters get them
// after the key. Bytes from 128 up come signed and reach the widgets as
// byte values.
TEST_F(ClKeys, ControlKeysAndHighBytesReachTheWidgetsAsCharacters)
{
	cls.keyOwners = KEYOWNER_UI;
	const struct {
		int key;
		std::string first;  // the key's own call, before any character
		int typed;          // 0: none
	} cases[] = {
	    {K_BACKSPACE, "UI_KeyEvent 127 ", 8}, {K_TAB, "UI_KeyEvent 9 ", 9}, {K_ENTER, "UI_KeyEvent 13 ", 13},
	    {K_ESCAPE, "UI_MenuEscape main", 27},  {'a', "UI_KeyEvent 97 ", 0},  {K_DEL, "UI_KeyEvent ", 0},
	    {K_KP_ENTER, "UI_KeyEvent " + std::to_string(K_KP_ENTER) + " ", 13},
	};
	int time = LaterSecond();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.key);
		journal.clear();
		CL_KeyEvent(c.key, 1, time);
		CL_KeyEvent(c.key, 0, time);
		// The release adds no call of its own, so a key that also types gives two entries and any
		// other key one. No command buffer run is needed, as these calls are made directly.
		ASSERT_EQ(journal.size(), c.typed ? 2u : 1u);
		// Compares the start only, since the rest of the entry is the event time.
		EXPECT_EQ(journal[0].rfind(c.first, 0), 0u) << journal[0];
		if (c.typed) {
			EXPECT_EQ(journal[1], "UI_CharEvent " + std::to_string(c.typed));
		}
		time += 5000;  // no ESC pair
	}
	journal.clear();
	// As a signed char 0xe9 is -23, and the widgets are to get 256 - 23 = 233; likewise -128
	// becomes 128.
	CL_CharEvent((signed char)0xe9);
	CL_CharEvent((signed char)0x80);
	EXPECT_EQ(journal, (std::vector<std::string>{"UI_CharEvent 233", "UI_CharEvent 128"}));
}

TEST_F(ClKeys, ForcedCommandRunsTheNormalBinding)
{
	Run("bind a +forward; bind b rec b");
	// Acts without a press: a + command still gets the key and time it is called with, other
	// commands run as they are. An unbound AUX1 prints the usual notice, and 400, outside the
	// table, does nothing.
	CL_Key_ForceCommand('a', 77);
	CL_Key_ForceCommand('b', 78);
	CL_Key_ForceCommand(K_AUX1, 79);
	CL_Key_ForceCommand(400, 80);
	Cbuf_Execute(0);
	EXPECT_EQ(journal, (std::vector<std::string>{"+forward 97 77", "rec b"}));
	EXPECT_EQ(captured, "AUX1 is unbound, use controls menu to set.\n");
	journal.clear();
	// Forcing a command does not get round the connection state: when disconnected, the same
	// binding queues nothing.
	cls.state = CA_DISCONNECTED;
	CL_Key_ForceCommand('a', 81);
	Cbuf_Execute(0);
	EXPECT_TRUE(journal.empty());
}

}  // namespace
