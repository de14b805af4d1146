// The command buffer, tokenizer, commands, aliases and cvars, driven the way
// the engine drives them: text goes into the buffer, passes run it, and the
// printed output and the cvars are checked.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "tests/support/drop_error.h"

using vexltest::DropError;

// ---------------------------------------------------------------------------

static std::string printed;
// Appends, because one command can print in several calls; whoever wants only fresh output clears
// the string first.
static void Capture(const char *text)
{
	printed += text;
}

class CmdTest : public testing::Test {
protected:
	void SetUp() override { Restart(); }
	void TearDown() override { Com_SetPrintHook(nullptr); }

	// The state Com_PreInit leaves: empty buffer, built-in commands, "cheats".
	static void Restart()
	{
		// The hook stays off while the state is rebuilt, so start-up prints do not reach the
		// capture. It goes back on last, after the string is cleared.
		Com_SetPrintHook(nullptr);
		Cmd_ClearForTest();
		Cbuf_Init();
		Cmd_Init();
		Cvar_Init();
		printed.clear();
		Com_SetPrintHook(Capture);
	}

	// Appends text and runs execution passes; returns what they printed.
	static std::string Run(const char *text, int passes = 1, int msec = 0)
	{
		// Dropping earlier output here makes the return value cover this call alone. The command
		// buffer is not emptied, so text held back by a wait in an earlier call would still run.
		printed.clear();
		Cbuf_AddText(text);
		// Every pass reports the same elapsed time. With 20 ms a pass, "wait 50" has used 40 ms
		// after two passes and still holds; the third brings it to 60 and the rest of the line
		// runs.
		for (int i = 0; i < passes; i++) {
			Cbuf_Execute(msec);
		}
		return printed;
	}

	static std::string Str(const char *name)
	{
		const cvar_t *var = Cvar_FindVar(name);
		// The marker lets a test state that a cvar must not exist, with the same comparison it
		// uses for values.
		return var ? var->string : "<missing>";
	}
};

// ---------------------------------------------------------------------------
// One table of scripts: each runs on a fresh engine state and must print
// exactly the given text and leave the given cvars.

struct ScriptCase {
	const char *what;
	// May be null, in which case the script runs on the plain state Restart leaves. It runs after
	// Restart, so the cvars it makes are still there for the script.
	std::function<void()> setup;  // cvars the engine's code would create
	const char *script;
	int passes;
	int msec;
	const char *output;
	std::vector<std::pair<const char *, const char *>> cvars;  // name, string ("<missing>")
};

// Values at and past the longest a "set" takes (253 characters).
static const std::string fullWords = std::string(240, 'a') + " " + std::string(12, 'b');
// 240 letters, a space and 12 letters make exactly 253 characters, so the limit is met by the
// joined text and not by a single word.
static const std::string fullValue = "set pw old; set pw " + fullWords + "\n";
static const std::string longValue = "set pw old; set pw " + std::string(300, 'x') + "\n";
// Neither word is too long by itself, but 250 + 1 + 4 = 255 passes the limit of 253. The leading
// "set pw old" gives the refusal a value to preserve.
static const std::string longWords = "set pw old; set pw " + std::string(250, 'x') + " yyyy\n";
static const std::string longArchived = "set pw old; seta pw " + std::string(300, 'x') + "\n";

static const std::vector<ScriptCase> scriptCases = {
	// Line splitting and tokenizing.
	{"a ';' inside quotes belongs to the value", nullptr, "set a \"x;y\"; echo done\n", 1, 0, "done \n",
	 {{"a", "x;y"}}},
	{"CR LF gives a line and an empty one", nullptr, "echo one\r\necho two\n", 1, 0, "one \ntwo \n", {}},
	{"'//' ends the token and the line", nullptr, "echo a//b c\n", 1, 0, "a \n", {}},
	{"block comments are skipped", nullptr, "echo a /* x y */ b\n", 1, 0, "a b \n", {}},
	{"unterminated block comment ends the line", nullptr, "echo a /* b\n", 1, 0, "a \n", {}},
	{"quoted word then unquoted word: two arguments", nullptr, "echo \"a  b\"c\n", 1, 0, "a  b c \n", {}},
	{"byte 0x80 splits a word", nullptr, "echo a\x80z\n", 1, 0, "a z \n", {}},
	{"last line without separator runs", nullptr, "echo tail", 1, 0, "tail \n", {}},
	{"blank runs collapse", nullptr, "echo  \t hello    world \n", 1, 0, "hello world \n", {}},

	// wait.
	{"wait holds the rest until the next pass", nullptr, "echo 1; wait; echo 2\n", 1, 0, "1 \n", {}},
	{"the next pass runs the rest", nullptr, "echo 1; wait; echo 2\n", 2, 0, "1 \n2 \n", {}},
	{"timed wait still pending after 40 of 50 ms", nullptr, "wait 50; echo late\n", 2, 20, "", {}},
	{"timed wait runs once the time is used up", nullptr, "wait 50; echo late\n", 3, 20, "late \n", {}},
	{"wait 0 does not wait", nullptr, "wait 0; echo now\n", 1, 0, "now \n", {}},

	// Aliases.
	{"self-calling alias: fifteen expansions, the sixteenth refused", nullptr,
	 "alias loop \"echo 1; loop\"; loop\n", 1, 0,
	 "1 \n1 \n1 \n1 \n1 \n1 \n1 \n1 \n1 \n1 \n1 \n1 \n1 \n1 \n1 \nALIAS_LOOP_COUNT\n", {}},
	{"alias listing shows the stored newline", nullptr, "alias greet echo hi; alias\n", 1, 0,
	 "Current alias commands:\ngreet : echo hi\n\n", {}},
	{"alias names are matched ignoring case when run", nullptr, "alias Greet echo hi; GREET\n", 1, 0, "hi \n",
	 {}},
	{"alias name of 32 characters is refused", nullptr, "alias abcdefghijklmnopqrstuvwxyz012345 echo\n", 1,
	 0, "Alias name is too long\n", {}},
	{"vstr runs a cvar's text", nullptr, "set cmd \"echo from cvar\"; vstr cmd\n", 1, 0, "from cvar \n", {}},
	{"vstr usage", nullptr, "vstr\n", 1, 0, "vstr <variablename> : execute a variable command\n", {}},
	{"exec usage", nullptr, "exec a b\n", 1, 0, "exec <filename> : execute a script file\n", {}},

	// Setting from the console.
	{"set joins its words", nullptr, "set msg hello big world\n", 1, 0, "", {{"msg", "hello big world"}}},
	{"set with one argument prints the usage", nullptr, "set lonely\n", 1, 0, "usage: set <variable> <value>\n",
	 {{"lonely", "<missing>"}}},
	{"seta with three arguments prints its usage", nullptr, "seta a b c\n", 1, 0,
	 "usage: seta <variable> <value>\n", {{"a", "<missing>"}}},
	{"set takes a value of 253 characters", nullptr, fullValue.c_str(), 1, 0, "",
	 {{"pw", fullWords.c_str()}}},
	{"set refuses a longer value and keeps the old one", nullptr, longValue.c_str(), 1, 0,
	 "Value for pw is too long (at most 253 characters)\n", {{"pw", "old"}}},
	{"words that join past the limit are refused too", nullptr, longWords.c_str(), 1, 0,
	 "Value for pw is too long (at most 253 characters)\n", {{"pw", "old"}}},
	{"seta refuses it too", nullptr, longArchived.c_str(), 1, 0,
	 "Value for pw is too long (at most 253 characters)\n", {{"pw", "old"}}},
	{"typing a cvar's name shows it", [] { Cvar_Get("sensitivity", "5", 0); }, "sensitivity\n", 1, 0,
	 "\"sensitivity\" is:\"5\" default:\"5\"\n", {}},
	{"typing a name and a value sets it", [] { Cvar_Get("sensitivity", "5", 0); }, "SENSITIVITY 7 extra\n", 1, 0,
	 "", {{"sensitivity", "7"}}},
	{"toggle creates a missing cvar as 1 and flips it", nullptr, "toggle t; set u 1; toggle u\n", 1, 0, "",
	 {{"t", "1"}, {"u", "0"}}},
	{"add writes %f for fractions and %i for whole numbers", nullptr,
	 "set f 1; add f 0.5; set i 1; add i 1; subtract m 3; set s 3; scale s 0.5\n", 1, 0, "",
	 {{"f", "1.500000"}, {"i", "2"}, {"m", "-3"}, {"s", "1.500000"}}},
	{"add usage", nullptr, "add x\n", 1, 0, "usage: add <variable> <amount>\n", {}},
	{"reset returns to the default", [] { Cvar_Get("fov", "90", 0); }, "fov 110; reset fov\n", 1, 0, "",
	 {{"fov", "90"}}},
	{"a name holding ';' is stored as BADNAME", nullptr, "set \"a;b\" 1\n", 1, 0,
	 "invalid cvar name string: a;b\n", {{"BADNAME", "1"}}},

	// Protection.
	{"read-only refuses the console", [] { Cvar_Get("version", "1.02", CVAR_ROM); }, "set version 9; version 9\n",
	 1, 0, "version is read only.\nversion is read only.\n", {{"version", "1.02"}}},
	{"init-only refuses the console", [] { Cvar_Get("journal", "0", CVAR_INIT); }, "set journal 1\n", 1, 0,
	 "journal is write protected.\n", {{"journal", "0"}}},
	{"cheat protection while cheats is 0",
	 [] {
		 // A fresh state has cheats at 1, as the cvarlist row shows, so protection has to be
		 // switched on before the script runs.
		 Cvar_Set("cheats", "0");
		 Cvar_Get("timescale", "1", CVAR_CHEAT);
	 },
	 "timescale 5\n", 1, 0, "timescale is cheat protected.\n", {{"timescale", "1"}}},
	{"a latched cheat cvar cannot be latched past the protection",
	 [] {
		 // With both flags on one cvar, the cheat check has to come before the latch. Otherwise
		 // the new value would wait as a latched string and take effect at the next fetch.
		 Cvar_Set("cheats", "0");
		 Cvar_Get("r_lockpvs", "0", CVAR_CHEAT | CVAR_LATCH);
	 },
	 "r_lockpvs 1\n", 1, 0, "r_lockpvs is cheat protected.\n", {{"r_lockpvs", "0"}}},
	{"cheats on lets it through", [] { Cvar_Get("timescale", "1", CVAR_CHEAT); }, "timescale 5\n", 1, 0, "",
	 {{"timescale", "5"}}},
	{"latched: same value silent, new values replace the latch", [] { Cvar_Get("r_mode", "3", CVAR_LATCH); },
	 "r_mode 3; r_mode 4; r_mode 5; r_mode 5; r_mode\n", 1, 0,
	 "r_mode will be changed upon restarting.\nr_mode will be changed upon restarting.\n"
	 "\"r_mode\" is:\"3\" default:\"3\"\nlatched: \"5\"\n",
	 {{"r_mode", "3"}}},

	// The end of the chain.
	{"unknown command goes to the server", nullptr, "nosuchthing 1 2\n", 1, 0,
	 "Unknown command \"nosuchthing\"\n", {}},
	{"a '-' command is dropped silently", nullptr, "-attack\n", 1, 0, "", {}},

	// Listings.
	{"cmdlist lists recent commands first", nullptr, "cmdlist\n", 1, 0,
	 "cmdlist\nscale\nsubtract\nadd\ncvar_restart\ncvarlist\nreset\nseta\nsetu\nsets\nset\ntoggle\nalias\nwait\n"
	 "echo\nvstr\nexec\n17 commands\n",
	 {}},
	{"cvarlist columns and total", [] { Cvar_Get("name", "player", CVAR_USERINFO | CVAR_ARCHIVE); },
	 "cvarlist\n", 1, 0, " U  A   name \"player\"\n  R     cheats \"1\"\n\n2 total cvars\n", {}},
	{"cmdlist with a pattern, ignoring case", nullptr, "cmdlist SE*\n", 1, 0,
	 "seta\nsetu\nsets\nset\n4 commands\n", {}},
	{"cvarlist with a pattern still counts every cvar",
	 [] {
		 // Two cvars made here plus "cheats" give the total of 3, though only one line matches the
		 // pattern.
		 Cvar_Get("sv_fps", "20", CVAR_SERVERINFO);
		 Cvar_Get("cl_maxpackets", "30", CVAR_ARCHIVE | CVAR_LATCH | CVAR_CHEAT);
	 },
	 "cvarlist cl_*\n", 1, 0, "    ALC cl_maxpackets \"30\"\n\n3 total cvars\n", {}},
	{"password values are never printed",
	 [] { Cvar_Get("sv_password", "", 0); },
	 "sv_password hunter2; sv_password; cvarlist\n", 1, 0,
	 "\"sv_password\" is:\"********\" default:\"\"\n        sv_password \"********\"\n"
	 "  R     cheats \"1\"\n\n2 total cvars\n",
	 {{"sv_password", "hunter2"}}},
};

// Runs the table in order. SCOPED_TRACE adds the row's description to a failure, and the EXPECT
// checks let the remaining rows run after one fails.
TEST_F(CmdTest, Scripts)
{
	for (const ScriptCase &c : scriptCases) {
		SCOPED_TRACE(c.what);
		// SetUp has prepared only the first row. Later rows reuse names such as "pw", "a" and
		// "r_mode", so without a restart they would see values and flags left by earlier ones.
		Restart();
		if (c.setup) {
			c.setup();
		}
		// The script must run before the cvars are looked up, since they are checked as it leaves
		// them.
		EXPECT_EQ(Run(c.script, c.passes, c.msec), c.output);
		for (const auto &[name, value] : c.cvars) {
			EXPECT_EQ(Str(name), value) << name;
		}
	}
}

// ---------------------------------------------------------------------------

TEST_F(CmdTest, DoublingAliasEndsInOnePass)
{
	// Each expansion queues two more; refusing every one past the limit
	// must drain the buffer instead of refilling it for ever.
	const std::string out = Run("alias a \"a;a\"; a\n");
	EXPECT_NE(out.find("ALIAS_LOOP_COUNT\n"), std::string::npos);
	// The buffer has to drain because expansions are refused, not because it became too full to
	// take more text.
	EXPECT_EQ(out.find("overflow"), std::string::npos);
	// A new line that runs at once and prints nothing else shows that no alias text was left
	// queued.
	EXPECT_EQ(Run("echo clean\n"), "clean \n");
}

TEST_F(CmdTest, BufferLimits)
{
	// Append: the text must leave the buffer strictly below 8192 bytes.
	std::string big(CMD_BUFFER_SIZE - 10, ' ');
	// The filler is 8192 - 10 = 8182 spaces, so nine more characters end at 8191 and a tenth
	// reaches the size that appending refuses.
	Cbuf_AddText(big.c_str());
	printed.clear();
	Cbuf_AddText("123456789");  // 8191: fits
	Cbuf_AddText("x");          // 8192: refused
	EXPECT_EQ(printed, "Cbuf_AddText: overflow\n");

	// Insert: may bring the buffer to exactly 8192 bytes, newline included.
	Cbuf_Init();
	Cbuf_AddText(big.c_str());
	printed.clear();
	Cbuf_InsertText("12345678");  // 8182 + 8 + 1 = 8191
	// An insert adds a newline of its own, so even empty text costs one byte and takes the buffer
	// from 8191 to 8192.
	Cbuf_InsertText("");          // 8192
	EXPECT_EQ(printed, "");
	// The newline alone would need byte 8193, so this insert is refused.
	Cbuf_InsertText("");
	EXPECT_EQ(printed, "Cbuf_InsertText overflowed\n");

	// A buffer filled to the last byte with one line still runs.
	Cbuf_Init();
	// "echo " is 5 characters and the word 8192 - 6 = 8186, which makes 8191; the newline added by
	// the insert fills the last byte.
	std::string line = "echo " + std::string(CMD_BUFFER_SIZE - 6, 'w');
	Cbuf_InsertText(line.c_str());
	printed.clear();
	Cbuf_Execute(0);
	// Only the start is compared, because the tokenizer cuts a word this long.
	EXPECT_EQ(printed.substr(0, 5), "wwwww");
}

TEST_F(CmdTest, TokenizerStaysInsideItsAreas)
{
	// One very long word is cut to what the token area holds.
	const std::string longWord = "echo " + std::string(2000, 'x');
	Cmd_TokenizeString(longWord.c_str());
	ASSERT_EQ(Cmd_Argc(), 2);
	// The area also holds "echo" with its terminator, 5 bytes, and the terminator of the long
	// word, 1 byte. What remains is the length the word is cut to.
	EXPECT_EQ(strlen(Cmd_Argv(1)), (size_t)(CMD_TOKENIZED_SIZE - 1 - 5));

	// More than 256 words: the first 256 are kept.
	std::string many;
	for (int i = 0; i < 300; i++) {
		many += "ab ";
	}
	Cmd_TokenizeString(many.c_str());
	EXPECT_EQ(Cmd_Argc(), MAX_STRING_TOKENS);

	// The joined arguments are cut to 1,023 characters.
	std::string wide = "cmd";
	for (int i = 0; i < 200; i++) {
		// 200 words of 7 characters, space included, give about 1,400 characters, well past the
		// 1,023 that the joined form keeps.
		wide += " abcdef";
	}
	Cmd_TokenizeString(wide.c_str());
	EXPECT_EQ(strlen(Cmd_Args()), (size_t)(MAX_STRING_CHARS - 1));

	Cmd_TokenizeString("one two");
	// Indexes on either side of the valid range give an empty string and not null, so callers can
	// use the result without a check.
	EXPECT_STREQ(Cmd_Argv(-1), "");
	EXPECT_STREQ(Cmd_Argv(2), "");
	EXPECT_STREQ(Cmd_Args(), "two");
	char small[3];
	// Three bytes hold two characters and the terminator, so "one" becomes "on".
	Cmd_ArgvBuffer(0, small, sizeof(small));
	EXPECT_STREQ(small, "on");
	// Null input must also clear the arguments of the line before, or "one two" would still be
	// visible.
	Cmd_TokenizeString(NULL);
	EXPECT_EQ(Cmd_Argc(), 0);
	EXPECT_STREQ(Cmd_Args(), "");
}

TEST_F(CmdTest, AliasTextIsBounded)
{
	std::string cmd = "alias big";
	// 300 words of 5 characters make 1,500, more than an alias can store.
	for (int i = 0; i < 300; i++) {
		cmd += " word";
	}
	cmd += "\nalias\n";
	const std::string out = Run(cmd.c_str());
	const size_t start = out.find("big : ");
	ASSERT_NE(start, std::string::npos);
	const std::string text = out.substr(start + 6);
	// Stored text: at most 1,023 characters with its newline.
	EXPECT_EQ(text.size(), (size_t)(MAX_STRING_CHARS - 1) + 1);
}

static int firstCalls, secondCalls;
static void FirstHandler() { firstCalls++; }
static void SecondHandler() { secondCalls++; }

TEST_F(CmdTest, RegistryKeepsTheFirstHandler)
{
	// The counters are file-level and Restart does not touch them, so the test zeroes them itself.
	firstCalls = secondCalls = 0;
	Cmd_AddCommand("doit", FirstHandler);
	printed.clear();
	Cmd_AddCommand("doit", SecondHandler);
	EXPECT_EQ(printed, "Cmd_AddCommand: doit already defined\n");
	printed.clear();
	// Registering a known name without a handler also leaves the first handler in place, as the
	// calls below confirm.
	Cmd_AddCommand("doit", NULL);  // silent
	EXPECT_EQ(printed, "");
	// Running a command ignores case, unlike the removal further down.
	Run("DoIt\n");
	EXPECT_EQ(firstCalls, 1);
	EXPECT_EQ(secondCalls, 0);

	Cmd_RemoveCommand("DOIT");  // case matters for removal
	// The removal above used the wrong case, so the command is still there and the count goes to
	// 2.
	Run("doit\n");
	EXPECT_EQ(firstCalls, 2);
	Cmd_RemoveCommand("doit");
	EXPECT_EQ(Run("doit\n"), "Unknown command \"doit\"\n");
}

TEST_F(CmdTest, DispatchChainOrder)
{
	// A name registered without a handler falls through to the alias.
	Cmd_AddCommand("reserved", NULL);
	EXPECT_EQ(Run("alias reserved echo via alias; reserved\n"), "via alias \n");

	// A cvar is found before the modules are asked; a line nobody takes,
	// with both sides running, still ends at the forward to the server.
	Cvar_Set("cl_running", "1");
	Cvar_Set("sv_running", "1");
	// Cvar_Set created sv_running, so the value it was given is shown as the default too. The name
	// alone prints the cvar and goes no further; only "neither" reaches the end of the chain.
	EXPECT_EQ(Run("sv_running; neither\n"),
	          "\"sv_running\" is:\"1\" default:\"1\"\nUnknown command \"neither\"\n");
}

TEST_F(CmdTest, Completion)
{
	Run("alias Echoes echo; alias zap echo\n");
	// Empty text has no completion, although every name would match it as a prefix.
	EXPECT_EQ(Cmd_CompleteCommand(""), nullptr);
	EXPECT_STREQ(Cmd_CompleteCommand("ECHO"), "echo");     // exact, any case
	EXPECT_STREQ(Cmd_CompleteCommand("Echoes"), "Echoes");  // exact alias
	// EXPECT_STREQ against nullptr passes only for a null result, not for an empty string.
	EXPECT_STREQ(Cmd_CompleteCommand("ECHOE"), nullptr);    // alias prefixes keep case
	EXPECT_STREQ(Cmd_CompleteCommand("Ec"), "echo");        // command prefix, any case
	EXPECT_STREQ(Cmd_CompleteCommand("za"), "zap");
	// Matches are numbered newest first, in the order cmdlist prints them: seta 0, setu 1, sets 2,
	// set 3. Number 4 is past the end and gives null.
	EXPECT_STREQ(Cmd_CompleteCommandByNumber("se", 0), "seta");
	EXPECT_STREQ(Cmd_CompleteCommandByNumber("se", 3), "set");
	EXPECT_STREQ(Cmd_CompleteCommandByNumber("E", 0), "Echoes");  // commands are lower case
	EXPECT_EQ(Cmd_CompleteCommandByNumber("se", 4), nullptr);

	Cvar_Get("sv_hostname", "x", 0);
	Cvar_Get("sv_host", "x", 0);
	EXPECT_STREQ(Cvar_CompleteVariable("SV_HOSTNAME"), "sv_hostname");
	// Both names start with "sv_h"; sv_host wins because it was registered last, not because it is
	// shorter.
	EXPECT_STREQ(Cvar_CompleteVariable("sv_h"), "sv_host");  // newest first
	// Numbering follows the same order, so sv_host is 0 and sv_hostname is 1, and the prefix is
	// matched in any case.
	EXPECT_STREQ(Cvar_CompleteVariableByNumber("SV_", 1), "sv_hostname");
	EXPECT_EQ(Cvar_CompleteVariableByNumber("sv_", 2), nullptr);
	EXPECT_EQ(Cvar_CompleteVariable(""), nullptr);
}

TEST_F(CmdTest, BadExecWhenIsFatal)
{
	// The call ends the process, so EXPECT_EXIT runs it in a child and checks the exit code and
	// the error text there.
	EXPECT_EXIT(Cbuf_ExecuteText(7, "echo"), testing::ExitedWithCode(1), "Cbuf_ExecuteText: bad exec_when");
}

// ---------------------------------------------------------------------------
// Cvars beyond the console

TEST_F(CmdTest, CodeClaimsAUserCreatedCvar)
{
	Run("set cl_fov 110\n");
	const cvar_t *var = Cvar_FindVar("cl_fov");
	ASSERT_NE(var, nullptr);
	EXPECT_TRUE(var->flags & CVAR_USER_CREATED);

	// Cleared so that the check below sees only the flags added when code claims the cvar.
	cvar_modifiedFlags = 0;
	// The lookup ignores case and must return the same cvar, since code keeps these pointers.
	// Claiming replaces the default with 90 but leaves the typed 110 in force.
	EXPECT_EQ(Cvar_Get("CL_FOV", "90", CVAR_ARCHIVE), var);
	EXPECT_FALSE(var->flags & CVAR_USER_CREATED);
	EXPECT_TRUE(var->flags & CVAR_ARCHIVE);
	EXPECT_STREQ(var->resetString, "90");
	EXPECT_STREQ(var->string, "110");
	EXPECT_EQ(var->integer, 110);
	EXPECT_EQ(cvar_modifiedFlags, CVAR_ARCHIVE);

	// A later caller with another default keeps the first one.
	Cvar_Get("cl_fov", "80", 0);
	EXPECT_STREQ(var->resetString, "90");
	// Unless it asks for its default to win.
	Cvar_Get("cl_fov", "80", CVAR_NEW_DEFAULT);
	// CVAR_NEW_DEFAULT replaces the stored default even though an earlier caller had set one.
	EXPECT_STREQ(var->resetString, "80");
}

TEST_F(CmdTest, MarkingSetsReportTheFlagTheyAdd)
{
	// Also for a cvar the set itself creates, so a "seta" reaches the file.
	const struct {
		const char *command;
		int flag;
	} cases[] = {{"seta", CVAR_ARCHIVE}, {"sets", CVAR_SERVERINFO}, {"setu", CVAR_USERINFO}};
	for (const auto &c : cases) {
		cvar_modifiedFlags = 0;
		// The command is part of the name, as in fresh_seta, so each round creates a new cvar
		// instead of changing one from the round before.
		Run((std::string(c.command) + " fresh_" + c.command + " 1\n").c_str());
		EXPECT_EQ(cvar_modifiedFlags & c.flag, c.flag) << c.command;
	}
}

TEST_F(CmdTest, LatchedValueAppliesWhenFetchedAgain)
{
	cvar_t *var = Cvar_Get("r_mode", "3", CVAR_LATCH);
	const int count = var->modificationCount;
	Run("r_mode 6\n");
	EXPECT_STREQ(var->string, "3");
	EXPECT_STREQ(var->latchedString, "6");
	// Storing a latched value counts as a modification even though the current string has not
	// changed.
	EXPECT_EQ(var->modificationCount, count + 1);

	// The second fetch moves the waiting value into place: string and integer become 6, the latch
	// is emptied and the pointer stays valid.
	EXPECT_EQ(Cvar_Get("r_mode", "3", CVAR_LATCH), var);
	EXPECT_STREQ(var->string, "6");
	EXPECT_EQ(var->integer, 6);
	EXPECT_EQ(var->latchedString, nullptr);

	// A forced set drops a pending latch.
	Run("r_mode 7\n");
	// Cvar_Set takes effect at once despite CVAR_LATCH. If the waiting 7 were kept, the next fetch
	// would overwrite the 4.
	Cvar_Set("r_mode", "4");
	EXPECT_EQ(var->latchedString, nullptr);
	EXPECT_STREQ(var->string, "4");
}

TEST_F(CmdTest, NumbersAreParsedAndWritten)
{
	const cvar_t *var = Cvar_Get("n", "2.5x", 0);
	// Parsing stops at the first character that is not part of the number, so "2.5x" gives 2.5,
	// and the integer drops the fraction.
	EXPECT_FLOAT_EQ(var->value, 2.5f);
	EXPECT_EQ(var->integer, 2);
	Cvar_Set("n", "junk");
	EXPECT_EQ(var->value, 0.0f);
	EXPECT_EQ(var->integer, 0);
	Cvar_Set("n", "99999999999");
	// The text is beyond int range, and the integer is held at the largest int instead of
	// wrapping.
	EXPECT_EQ(var->integer, INT_MAX);

	Cvar_SetValue("n", 1.5f);
	EXPECT_STREQ(var->string, "1.500000");
	Cvar_SetValue("n", -2);
	EXPECT_STREQ(var->string, "-2");
	// Whole numbers past int range keep every digit.
	Cvar_SetValue("n", 1e30f);
	// The value is read back through the float, so the test does not depend on the exact digits
	// written.
	EXPECT_FLOAT_EQ(var->value, 1e30f);
}

TEST_F(CmdTest, CvarRestart)
{
	Cvar_Get("keepme", "k", CVAR_ROM);
	Cvar_Get("kept", "k", CVAR_NORESTART);
	Cvar_Get("back", "def", 0);
	Run("set mine 1; set back changed; seta arch 1\n");
	// The console may not change a CVAR_ROM cvar, but a forced set from code can, and the restart
	// must leave that value alone.
	Cvar_Set("keepme", "forced");
	Cvar_Set("kept", "changed");

	// Code holding a cvar the user made first keeps it, even with no default.
	Run("set held typed\n");
	// This fetch turns the typed cvar into one that code owns. Without it, "held" would be removed
	// like "mine" and the pointer would be left without its cvar.
	const cvar_t *held = Cvar_Get("held", "", 0);

	Run("cvar_restart\n");
	EXPECT_EQ(Cvar_FindVar("held"), held);
	EXPECT_EQ(Cvar_FindVar("mine"), nullptr);
	// Being archived does not save a cvar that only the user created.
	EXPECT_EQ(Cvar_FindVar("arch"), nullptr);
	// A cvar made by code is kept but returns to its default.
	EXPECT_EQ(Str("back"), "def");
	EXPECT_EQ(Str("keepme"), "forced");
	EXPECT_EQ(Str("kept"), "changed");
}

TEST_F(CmdTest, TableFullIsFatalButRestartFreesSlots)
{
	// cheats holds one slot; fill the rest with user cvars.
	for (int i = 1; i < MAX_CVARS; i++) {
		// These cvars belong to no code, so the cvar_restart below can remove them and empty their
		// slots.
		Cvar_Set2(("u" + std::to_string(i)).c_str(), "1", qfalse);
	}
	// The fatal exit happens in a child process, so this one carries on with its table still full.
	EXPECT_EXIT(Cvar_Get("onemore", "1", 0), testing::ExitedWithCode(1), "MAX_CVARS");

	// Slots emptied by cvar_restart are used again once the table is full.
	Run("cvar_restart\n");
	for (int i = 1; i < MAX_CVARS; i++) {
		Cvar_Get(("c" + std::to_string(i)).c_str(), "1", 0);
	}
	// The last name of the second round must be present, which shows that the whole table could be
	// filled again.
	EXPECT_EQ(Str("c1023"), "1");
	EXPECT_EXIT(Cvar_Get("onemore", "1", 0), testing::ExitedWithCode(1), "MAX_CVARS");
}

TEST_F(CmdTest, Mirrors)
{
	registeredCvar_t mirror;
	Cvar_Register(&mirror, "cg_fov", "90", CVAR_ARCHIVE);
	EXPECT_STREQ(mirror.string, "90");
	EXPECT_EQ(mirror.integer, 90);
	const int count = mirror.modificationCount;

	Run("cg_fov 100.5\n");
	// A mirror is a copy that changes only here; until this call it still holds 90.
	Cvar_Update(&mirror);
	EXPECT_STREQ(mirror.string, "100.5");
	EXPECT_FLOAT_EQ(mirror.value, 100.5f);
	EXPECT_EQ(mirror.integer, 100);
	EXPECT_EQ(mirror.modificationCount, count + 1);

	// The mirror's string is cut to 255 characters.
	const std::string longValue(400, 'v');
	// The console's limit of 253 characters does not apply to Cvar_Set, so the cvar can be longer
	// than the mirror's buffer.
	Cvar_Set("cg_fov", longValue.c_str());
	Cvar_Update(&mirror);
	EXPECT_EQ(strlen(mirror.string), (size_t)(MAX_CVAR_VALUE_STRING - 1));

	// One past the last valid slot. The update must raise an error that DropError can catch and
	// return as text, not index outside the table.
	mirror.handle = MAX_CVARS;
	EXPECT_EQ(DropError([&] { Cvar_Update(&mirror); }), "Cvar_Update: handle out of range");
}

TEST_F(CmdTest, InfoStringsAndCheatState)
{
	Run("sets sv_hostname Box; sets g_gametype 1; setu name Pat; setu rate 25000\n");
	// Pairs come newest first, so g_gametype, set second, leads.
	EXPECT_STREQ(Cvar_InfoString(CVAR_SERVERINFO), "\\g_gametype\\1\\sv_hostname\\Box");
	char small[12];
	Cvar_InfoStringBuffer(CVAR_USERINFO, small, sizeof(small));
	// "\rate\25000" is 11 characters and fills the 12-byte buffer with its terminator, so the
	// older name pair does not fit.
	EXPECT_STREQ(small, "\\rate\\25000");
	// "cheats" is systeminfo.
	EXPECT_STREQ(Cvar_InfoString(CVAR_SYSTEMINFO), "\\cheats\\1");

	Cvar_Get("timescale", "1", CVAR_CHEAT);
	Run("timescale 3\n");
	// The value 3 was accepted while cheats was 1. After switching it off, Cvar_SetCheatState is
	// what puts cheat cvars back to their defaults.
	Cvar_Set("cheats", "0");
	Cvar_SetCheatState();
	EXPECT_EQ(Str("timescale"), "1");
}

TEST_F(CmdTest, PasswordsStayOutOfDeveloperPrints)
{
	com_developer = Cvar_Get("developer", "2", 0);
	Cvar_Get("rconpassword", "", 0);
	const std::string out = Run("rconpassword hunter2; set visible shown\n");
	com_developer = nullptr;  // the next test's Cvar_Init frees it
	// The developer print hides the value of a password cvar but shows others in full; the cvar
	// itself keeps the real text.
	EXPECT_EQ(out, "Cvar_Set2: rconpassword ********\nCvar_Set2: visible shown\n");
	EXPECT_EQ(Str("rconpassword"), "hunter2");
}

// ---------------------------------------------------------------------------
// Scripts and the written configuration, through the file system over a
// temporary game directory.

class CmdFileTest : public CmdTest {
protected:
	std::filesystem::path root;

	void SetUp() override
	{
		// The base set-up comes first because it rebuilds the cvars; run later, it would lose the
		// path settings made below.
		CmdTest::SetUp();
		// The process id keeps test processes running at the same time out of each other's
		// folders.
		root = std::filesystem::temp_directory_path() / ("vexl_cmd_" + std::to_string(getpid()));
		std::filesystem::remove_all(root);
		std::filesystem::create_directories(root / "vexl");
		for (const char *name : {"fs_cdpath", "fs_basepath", "fs_userpath", "fs_outputpath"}) {
			// The character after "fs_" picks out fs_cdpath, the only one of the four with a 'c'
			// there. It stays empty while the others point at the scratch folder.
			Cvar_Set(name, name[3] == 'c' ? "" : root.c_str());
		}
		// Needs the path cvars set and the vexl directory in place.
		FS_Startup("vexl");
		printed.clear();
	}

	void TearDown() override
	{
		// The file system is closed before its folder is deleted, and before the base class takes
		// the print hook away.
		FS_Shutdown();
		std::filesystem::remove_all(root);
		CmdTest::TearDown();
	}

	void WriteScript(const char *name, const char *text)
	{
		// The temporary stream closes at the end of the statement, so the script is complete on
		// disk before a test executes it.
		std::ofstream(root / "vexl" / name, std::ios::binary) << text;
	}

	std::string ReadBack(const char *name)
	{
		std::ifstream in(root / "vexl" / name, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
};

TEST_F(CmdFileTest, ExecReadsScripts)
{
	WriteScript("autoexec.cfg", "echo from autoexec; set speed 320\r\n// a comment\nseta hud \"a b\"\n");
	WriteScript("maps.txt", "echo map list\n");
	// A name without an extension is tried with ".cfg", while the message shows the name as typed.
	EXPECT_EQ(Run("exec autoexec\n"), "execing autoexec\nfrom autoexec \n");
	EXPECT_EQ(Str("speed"), "320");
	EXPECT_EQ(Str("hud"), "a b");
	EXPECT_TRUE(Cvar_FindVar("hud")->flags & CVAR_ARCHIVE);

	// A name whose last part has an extension is read as given.
	EXPECT_EQ(Run("exec maps.txt\n"), "execing maps.txt\nmap list \n");
	EXPECT_EQ(Run("exec missing\n"), "couldn't exec missing\n");
}

TEST_F(CmdFileTest, WrittenConfigurationReadsBack)
{
	Cvar_Get("name", "player", CVAR_ARCHIVE | CVAR_USERINFO);
	Cvar_Get("r_mode", "3", CVAR_ARCHIVE | CVAR_LATCH);
	Cvar_Get("sensitivity", "5", CVAR_ARCHIVE);
	Cvar_Get("notsaved", "1", 0);
	// The quotes around the jump text keep its semicolons from splitting the line, which the
	// written file must preserve as well.
	Run("name \"Pat Smith\"; r_mode 6; notsaved 2; alias jump \"+moveup; wait; -moveup\"; alias hi echo hi\n");

	const fileHandle_t f = FS_FOpenFileWrite("written.cfg");
	ASSERT_NE(f, 0);
	Cvar_WriteVariables(f);
	Cmd_WriteAliases(f);
	// The file must be closed before ReadBack opens it through a separate stream.
	FS_FCloseFile(f);

	// Newest first; a latched value is saved; defaults are left out.
	EXPECT_EQ(ReadBack("written.cfg"),
	          "seta r_mode \"6\"\n"
	          "seta name \"Pat Smith\"\n"
	          "alias hi \"echo hi\"\n"
	          "alias jump \"+moveup; wait; -moveup\"\n");

	// Reading the file back restores what was written.
	Run("name other; alias jump echo changed\n");
	// The line before changed both name and jump, so the old values can only come from the file.
	Run("exec written.cfg\n");
	EXPECT_EQ(Str("name"), "Pat Smith");
	// Giving an existing alias new text leaves its place in the list: hi, the newer one, is still
	// first.
	EXPECT_EQ(Run("alias\n"), "Current alias commands:\nhi : echo hi\n\njump : +moveup; wait; -moveup\n\n");
}
