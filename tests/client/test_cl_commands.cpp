// The client's smaller console commands in process, on the headless
// renderer: the remote console against the UDP peer of tests/fixtures, the
// process environment, the names "tiki" builds, "configstrings" by state,
// the scripted dialog and the save-game screenshot's command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_ref.h"
#include "client/client.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "support_peer.h"
#include "tests/server/sv_start.h"
#include "tests/support/headless_renderer.h"
#include "tests/support/print_capture.h"
#include "ui/udialog.h"
#include "ui/uwinman.h"
#include "unix/unix_net.h"

using Lines = std::vector<std::string>;

namespace {

// Kept outside the test because the lambdas put into the renderer's table capture nothing and need
// somewhere to write.
std::vector<std::string> registered;  // names "tiki" registered
std::vector<std::string> shots;       // "<inSaveShot> <arguments>" of each "screenshot"

// One client, started once, serves the whole suite: cvars, environment, commands and client state
// carry over from test to test, so each test sets what it depends on.
class ClCommands : public testing::Test {
protected:
	static inline UdpPeer *peer;

	static void SetUpTestSuite()
	{
		svtest::StartServerServices("0");
		Netchan_Init(4712);
		// The headless renderer must be in place before CL_Init, which registers with whatever
		// renderer it finds.
		vexltest::UseHeadlessRenderer();
		CL_Init();
		OpenClientSocket();
		peer = new UdpPeer;
	}

	static void TearDownTestSuite()
	{
		delete peer;
		peer = nullptr;
	}

	void SetUp() override
	{
		// A fatal failure here makes gtest skip the test body, so no test runs against a peer that
		// did not start.
		ASSERT_TRUE(peer->started);
		cls.state = CA_DISCONNECTED;
		vexltest::StartPrintCapture();
	}

	void TearDown() override { vexltest::StopPrintCapture(); }

	// Runs one command at once, past the command buffer, and returns only what that command
	// printed: the capture is emptied first.
	static std::string Run(const char *command)
	{
		vexltest::captured.clear();
		Cmd_ExecuteString(command);
		return vexltest::captured;
	}
};

TEST_F(ClCommands, RconSendsThePasswordAndWordsToTheAddressOrExplains)
{
	ASSERT_TRUE(Cvar_FindVar("rconPassword")->flags & CVAR_TEMP);
	Cvar_Set("rconPassword", "pw");
	Cvar_Set("rconAddress", "");
	EXPECT_EQ(Run("rcon status"), "You must either be connected,\nor set the 'rconAddress' cvar\nto issue rcon commands\n");
	// The refusal must also keep the command and its password off the network.
	EXPECT_TRUE(peer->Receive(200).empty());

	Cvar_Set("rconAddress", ("127.0.0.1:" + std::to_string(peer->port)).c_str());
	struct Case {
		std::string command;
		// The whole datagram, compared as a std::string so that the closing zero byte counts too.
		std::string sent;
	};
	const std::string oob = "\xff\xff\xff\xff";
	const std::string longWord(2000, 'w');
	// Each word is followed by a space, the last one included, and quotes are gone once the line
	// is split. In the long case 4 marker bytes, 8 for "rcon pw " and 1 zero leave 1011 of the
	// 2000 letters, and the trailing space is lost as well.
	const Case cases[] = {
	    {"rcon status", oob + "rcon pw status " + std::string(1, '\0')},
	    {"rcon", oob + "rcon pw " + std::string(1, '\0')},
	    {"rcon map \"two words\"", oob + "rcon pw map two words " + std::string(1, '\0')},
	    // Cut to the 1,024-byte working text, its zero included.
	    {"rcon " + longWord, oob + "rcon pw " + longWord.substr(0, 1024 - 4 - 8 - 1) + std::string(1, '\0')},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		EXPECT_EQ(Run(c.command.c_str()), "");
		const std::vector<PeerDatagram> got = peer->Receive(2000, 1);
		ASSERT_EQ(got.size(), 1u);
		EXPECT_EQ(got[0].host, "127.0.0.1");
		EXPECT_EQ(got[0].data, c.sent);
	}
	Cvar_Set("rconPassword", "");
	Cvar_Set("rconAddress", "");
}

TEST_F(ClCommands, SetenvSetsPrintsAndKeepsEachVariable)
{
	// The environment belongs to the process; the first rows expect both variables unset.
	unsetenv("VEXL_P70_A");
	unsetenv("VEXL_P70_B");
	struct Case {
		const char *command;
		const char *printed;
		const char *a;  // VEXL_P70_A afterwards, null when unset
		const char *b;
	};
	// The rows build on each other, so their order matters: the last one prints what the third to
	// fifth left behind. Values keep the space added after each word, hence "x y " with its blank
	// before the newline.
	const Case cases[] = {
	    {"setenv", "", nullptr, nullptr},
	    {"setenv VEXL_P70_A", "VEXL_P70_A undefined\n", nullptr, nullptr},
	    {"setenv VEXL_P70_A x", "", "x ", nullptr},
	    {"setenv VEXL_P70_A x y", "", "x y ", nullptr},
	    // A second variable leaves the first as it was.
	    {"setenv VEXL_P70_B one two three", "", "x y ", "one two three "},
	    {"setenv VEXL_P70_A", "VEXL_P70_A=x y \n", "x y ", "one two three "},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		EXPECT_EQ(Run(c.command), c.printed);
		const char *a = getenv("VEXL_P70_A");
		const char *b = getenv("VEXL_P70_B");
		// A null pointer cannot become a std::string, so both sides turn unset into a visible
		// marker, distinct from an empty value.
		EXPECT_EQ(a ? std::string(a) : "<unset>", c.a ? c.a : "<unset>");
		EXPECT_EQ(b ? std::string(b) : "<unset>", c.b ? c.b : "<unset>");
	}
	unsetenv("VEXL_P70_A");
	unsetenv("VEXL_P70_B");
}

TEST_F(ClCommands, TikiBuildsTheModelNameFromItsForm)
{
	re.RegisterModel = [](const char *name) {
		registered.push_back(name);
		return (refHandle_t)0;
	};
	re.TIKI_GetHandle = [](refHandle_t) { return (tikiHandle_t)-1; };
	struct Case {
		const char *command;
		const char *registered;  // null when only the usage line shows
	};
	// A name without a slash gets "models/" in front, and one without an extension gets ".tik"
	// behind. Whatever is already there stays: "props/crate.tki" passes unchanged.
	const Case cases[] = {
	    {"tiki crate", "models/crate.tik"},
	    {"tiki crate.tik", "models/crate.tik"},
	    {"tiki props/crate", "props/crate.tik"},
	    {"tiki props/crate.tki", "props/crate.tki"},
	    {"tiki", nullptr},
	    {"tiki a b", nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		registered.clear();
		const std::string printed = Run(c.command);
		if (c.registered) {
			EXPECT_EQ(registered, Lines{c.registered});
		} else {
			EXPECT_TRUE(registered.empty());
			EXPECT_EQ(printed, "usage: tiki tikiname\n");
		}
	}
}

TEST_F(ClCommands, ConfigstringsOnlyInAnActiveGame)
{
	cl.gameState = gameState_t{};
	// The leading zero makes offset 0 the empty string, which all indexes not set below share.
	// "three" then starts at byte 1 and, after its own zero, "eleven hundred" at byte 7.
	const char data[] = "\0three\0eleven hundred";
	memcpy(cl.gameState.stringData, data, sizeof(data));
	cl.gameState.offsets[3] = 1;
	cl.gameState.offsets[1100] = 7;
	for (connectionState_t state : {CA_DISCONNECTED, CA_LOADING, CA_PRIMED}) {
		cls.state = state;
		EXPECT_EQ(Run("configstrings"), "Not connected to a server.\n") << state;
	}
	cls.state = CA_ACTIVE;
	// Only the two non-empty strings are listed, with the index right-aligned to four places.
	EXPECT_EQ(Run("configstrings"), "   3: three\n1100: eleven hundred\n");
	cls.state = CA_DISCONNECTED;
	cl.gameState = gameState_t{};
}

TEST_F(ClCommands, DialogWithTwoWordsWarnsAndOpensTheDefaultDialog)
{
	ASSERT_TRUE(cls.uiInitialized);
	const int before = uWinMan.children.NumObjects();
	EXPECT_EQ(Run("dialog Title dlg_badsave"), "usage: dialog title cvar_name command [width] [height]\n");
	ASSERT_EQ(uWinMan.children.NumObjects(), before + 1);
	// The container counts from 1, so its size is the index of the last child, here the dialog
	// just opened.
	UIDialog *dialog = dynamic_cast<UIDialog *>(uWinMan.children.ObjectAt(uWinMan.children.NumObjects()));
	ASSERT_TRUE(dialog);
	EXPECT_EQ(dialog->getFrame().width, 300);
	EXPECT_EQ(dialog->getFrame().height, 200);
	EXPECT_STREQ(dialog->okButton->linkCommand.c_str(), "");
	delete dialog;

	// Texts longer than the 64-byte working texts are cut.
	const std::string longCommand(100, 'c');
	Run(("dialog T dlg_badsave " + longCommand + " 320 240").c_str());
	dialog = dynamic_cast<UIDialog *>(uWinMan.children.ObjectAt(uWinMan.children.NumObjects()));
	ASSERT_TRUE(dialog);
	EXPECT_EQ(dialog->getFrame().width, 320);
	// 63 characters and the closing zero fill the 64 bytes. The width after the overlong command
	// is still read correctly, being a word of its own.
	EXPECT_EQ(std::string(dialog->okButton->linkCommand.c_str()), longCommand.substr(0, 63));
	delete dialog;
}

// Stands in for "screenshot" and notes the flag as it is while the command runs, which cannot be
// seen afterwards.
void RecordShot()
{
	std::string line = std::to_string(cls.inSaveShot);
	for (int i = 1; i < Cmd_Argc(); i++) {
		line += std::string(" ") + Cmd_Argv(i);
	}
	shots.push_back(line);
}

TEST_F(ClCommands, SaveShotTakesTheWholeNameWhileTheFlagIsSet)
{
	Cmd_RemoveCommand("screenshot");
	Cmd_AddCommand("screenshot", RecordShot);
	// The longest archive name a save gets: "save/" + 122 characters.
	const std::string name = "save/" + std::string(118, 'n') + ".tga";
	ASSERT_EQ(name.size(), 127u);
	const std::string command = "saveshot " + name + " 256 256";

	// Without a registered renderer no screenshot command may be issued.
	cls.rendererRegistered = 0;
	shots.clear();
	Run(command.c_str());
	EXPECT_TRUE(shots.empty());

	cls.rendererRegistered = 1;
	Run(command.c_str());
	// The record is there as soon as Run returns, so the screenshot ran inside "saveshot" and not
	// from the command buffer, where the flag would already be cleared.
	EXPECT_EQ(shots, (Lines{"1 " + name + " 256 256"}));
	EXPECT_EQ(cls.inSaveShot, 0);

	// A line that does not fit is refused, not cut into another name.
	shots.clear();
	const std::string tooLong = "saveshot save/" + std::string(300, 'n') + ".tga 256 256";
	// Any message will do; what counts is that the refusal is not silent.
	EXPECT_NE(Run(tooLong.c_str()), "");
	EXPECT_TRUE(shots.empty());
	Cmd_RemoveCommand("screenshot");
}

}  // namespace
