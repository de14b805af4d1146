// The script tokenizer, driven by a small program of reads over a buffer:
// each case lists what every read returned (token@line) and ends with the
// drop error, when one was raised.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/script.h"
#include "tests/framework/support_classes.h"
#include "tests/framework/support_fs.h"

using namespace fwtest;

// Reads, separated by blanks: T0/T1 GetToken, S GetString, E GetExpression,
// L GetLine, R GetRaw, A TokenAvailable, C CommentAvailable, Q AtString (the
// digit is crossline), U UnGetToken, I/F/V number reads, N LinesInFile,
// M/B mark and restore the position, G:word GetSpecific.
static std::string Reads(Script &script, const std::string &program)
{
	std::ostringstream out;
	std::istringstream ops(program);
	// There is one marker, so a second M overwrites the first, and B returns to the latest marked
	// position.
	scriptmarker_t marker{};
	std::string op;
	bool first = true;
	auto put = [&](const std::string &s) {
		out << (first ? "" : "|") << s;
		first = false;
	};
	// The line number after the read.
	auto tokenAt = [&](const char *token) { put(std::string(token) + "@" + std::to_string(script.GetLineNumber())); };
	// The try surrounds the whole loop: the first drop error ends the program, the remaining
	// operations are not run, and the results gathered so far stay in front of the ERR entry.
	try {
		while (ops >> op) {
			// Crossline is set by a '1' right after the letter. Anything else counts as 0,
			// including a missing digit or the colon of G:word.
			const int cross = op.size() > 1 && op[1] == '1';
			switch (op[0]) {
			case 'T':
				// The read happens while the argument is evaluated, before tokenAt asks for the
				// line, so the number belongs to the position after the token.
				tokenAt(script.GetToken(cross));
				break;
			case 'S':
				tokenAt(script.GetString(cross));
				break;
			case 'E':
				tokenAt(script.GetExpression(cross));
				break;
			case 'L':
				tokenAt(script.GetLine(cross));
				break;
			case 'R':
				tokenAt(script.GetRaw());
				break;
			case 'A':
				put(std::to_string(script.TokenAvailable(cross)));
				break;
			case 'C':
				put(std::to_string(script.CommentAvailable(cross)));
				break;
			case 'Q':
				put(std::to_string(script.AtString(cross)));
				break;
			case 'U':
				// Records nothing; the effect shows in the next read. "T0 U T0" over "a b" returns
				// a twice.
				script.UnGetToken();
				break;
			case 'I':
				put(std::to_string(script.GetInteger(cross)));
				break;
			case 'F': {
				char buf[32];
				snprintf(buf, sizeof(buf), "%g", script.GetFloat(cross));
				put(buf);
				break;
			}
			case 'V': {
				// Takes three numbers from the script in one operation, so a single V consumes "1
				// 2 3".
				const Vector v = script.GetVector(cross);
				char buf[64];
				snprintf(buf, sizeof(buf), "(%g %g %g)", v.x, v.y, v.z);
				put(buf);
				break;
			}
			case 'N':
				put(std::to_string(script.LinesInFile()));
				break;
			case 'M':
				script.MarkPosition(&marker);
				break;
			case 'B':
				script.RestorePosition(&marker);
				break;
			case 'G':
				// Skips the "G:" prefix. The word cannot hold blanks, because the program itself
				// is split at them. After a hit, reading goes on behind the word, so the next
				// token in the "specific word" case is c.
				put(std::to_string(script.GetSpecific(op.substr(2).c_str())));
				break;
			}
		}
	} catch (const comError_t &) {
		put("ERR:" + std::string(com_errorMessage));
	}
	return out.str();
}

// One row of the table: `what` names the case in a failure message, `text` is the script,
// `program` the operations for Reads, and `expected` its full result joined with '|'.
struct ScriptCase {
	const char *what;
	std::string text;
	const char *program;
	std::string expected;
};

// Sized around the limits: tokens and strings may have 255 characters and fail at 256, while
// GetLine takes 254 and fails at 255. These must stay above the table, since statics of one file
// are initialised in order and the rows copy them.
static const std::string s255(255, 'x');
static const std::string s256(256, 'x');
static const std::string s254(254, 'y');

// Expected line numbers start at 1. In the last row the literal is split before "b" because b is a
// hex digit and would otherwise be read as part of the \xff escape.
static const ScriptCase cases[] = {
	{"tokens across lines", "a b\nc", "T1 T1 T1 A1", "a@1|b@1|c@2|0"},
	{"commas separate", "a,b , c", "T0 T0 T0", "a@1|b@1|c@1"},
	{"comments run to the line end", "a ; x y\nb // z\n//w\nc", "T1 T1 T1", "a@1|b@2|c@4"},
	{"a comment ends a token", "ab//c\nd", "T0 A0 A1 T0", "ab@1|0|1|d@2"},
	{"a single slash is part of a token", "a/b ;c", "T0", "a/b@1"},
	{"a token may not cross a line", "a\nb", "T0 T0", "a@1|ERR:Line 1 is incomplete in file test.txt\n"},
	{"comma then newline", "a ,\nb", "T0 A0 T0", "a@1|1|ERR:Line 1 is incomplete in file test.txt\n"},
	{"comment then newline", "a ; rest\nb", "T0 T0", "a@1|ERR:Line 1 is incomplete in file test.txt\n"},
	{"escapes", "\\t \\\"q\\' a\\nb\\r \\\\ x\\", "T0 T0 T0 T0 T0", "t@1|\"q'@1|a\nb\n@1|\\@1|x\\@1"},
	{"quoted strings", "\"hello, world\" \"a\\\"b\" next", "T0 S0 T0", "hello, world@1|a\"b@1|next@1"},
	{"string expected", "abc", "S0", "ERR:Expecting string on line 1 in file test.txt\n"},
	{"newline inside a string", "\"abc\ndef\"", "S1", "ERR:Line 1 is incomplete while reading string in file test.txt\n"},
	{"string without its end", "\n\"abc", "S1",
	 "ERR:End of token file reached prematurely while reading string on\nline 2 in file test.txt\n"},
	{"token of 255", s255 + " z", "T0 T0", s255 + "@1|z@1"},
	{"token of 256", s256, "T0", "ERR:Token too large on line 1 in file test.txt\n"},
	{"string of 255", "\"" + s255 + "\"", "S0", s255 + "@1"},
	{"string of 256", "\"" + s256 + "\"", "S0", "ERR:String too large on line 1 in file test.txt\n"},
	{"line of 254", s254 + "\nz", "L0 T1", s254 + "@1|z@2"},
	{"line of 255", s254 + "y", "L0", "ERR:Token too large on line 1 in file test.txt\n"},
	{"reading past the end", "a  ", "T1 T1", "a@1|ERR:End of token file reached prematurely reading test.txt\n"},
	{"expression keeps blanks and newlines", "x + y\n z, w; c", "E1 E1", "x + y\n z@1|w@1"},
	{"quoted expression", "\"q, r\",s", "E0 E0", "q, r@1|s@1"},
	{"line keeps comments", "  first line ; note\nsecond", "L1 L1", "first line ; note@1|second@2"},
	{"raw line after blank lines", "a\n\n , raw; text\n", "T0 R", "a@1|raw; text@3"},
	{"push-back", "a b", "T0 U T0 T0 U L0", "a@1|a@1|b@1|b@1"},
	{"numbers", "12 -3.5 1 2 3", "I0 F0 V0", "12|-3.5|(1 2 3)"},
	{"specific word", "a b target c", "G:target T1 G:none", "1|c@1|0"},
	{"lines that hold tokens", "a\n\n; comment\nb c\n  \nd", "T1 N T1", "a@1|3|b@4"},
	{"empty text", "", "A1 N", "0|0"},
	{"marker gives the same tokens again", "a b\nc d", "M T1 T1 T1 B T1 T1 T1", "a@1|b@1|c@2|a@1|b@1|c@2"},
	{"comment lookahead", "a   \nb", "T0 C0 C1 T1", "a@1|0|1|b@2"},
	{"at a string", "  \"x\" y", "Q0 S0 Q0", "1|x@1|0"},
	{"high bytes are blanks", "a\x80\xff" "b", "T0 T0", "a@1|b@1"},
};

TEST(Script, ReadsFromBuffers)
{
	for (const ScriptCase &c : cases) {
		Script script;
		// The size is passed explicitly and the text stays owned by the table row, which outlives
		// the script.
		script.Parse(c.text.data(), (int)c.text.size(), "test.txt");
		EXPECT_EQ(Reads(script, c.program), c.expected) << c.what;
	}
}

TEST(Script, TheTextNeedsNoTerminator)
{
	const char text[] = {'a', 'b', ' ', 'c', 'd'};  // no 0 byte
	Script script;
	// Passes 4 of the 5 characters: the second token must end as "c", and the 'd' just behind the
	// given length must not be read.
	script.Parse(text, 4, "t");
	EXPECT_EQ(Reads(script, "T0 T0 A0"), "ab@1|c@1|0");
}

TEST(Script, LoadsThroughTheFileSystem)
{
	ScratchFiles files;
	files.WriteGameFile("global/test.scr", "// header\nitem \"Long Sword\"\n{\n  damage 12\n}\n");
	Script script;
	script.LoadFile("global/test.scr");
	EXPECT_STREQ(script.Filename(), "global/test.scr");
	EXPECT_TRUE(script.ownsBuffer);
	// Counts the lines that hold tokens, so the comment line is left out of the five. Counting
	// does not move the read position: the reads below still begin at item.
	EXPECT_EQ(script.LinesInFile(), 4);
	EXPECT_EQ(Reads(script, "T1 S0 T1 T1 I0 T1 A1"), "item@2|Long Sword@2|{@3|damage@4|12|}@5|0");

	// Loading again replaces the text; a missing file is a drop error that
	// leaves the script empty.
	files.WriteGameFile("empty.scr", "");
	// An empty file is a valid load, unlike a missing one: there are no tokens and no lines, and
	// no error is raised.
	script.LoadFile("empty.scr");
	EXPECT_EQ(script.TokenAvailable(1), 0);
	EXPECT_EQ(script.LinesInFile(), 0);
	EXPECT_EQ(DropMessage([&] { script.LoadFile("missing.scr"); }), "Script::LoadFile : Couldn't load missing.scr\n\n");
	// After the failed load nothing of the earlier text may remain, and asking for a token must
	// still answer 0 without a buffer.
	EXPECT_EQ(script.buffer, nullptr);
	EXPECT_EQ(script.TokenAvailable(1), 0);
}

TEST(Script, IsARegisteredClass)
{
	// The lookup ignores case: "script" finds the class that calls itself "Script". The new
	// instance belongs to the caller, hence the delete below.
	Script *script = static_cast<Script *>(CL_getClass("script")->newInstance());
	EXPECT_STREQ(script->getClassname(), "Script");
	EXPECT_STREQ(script->getSuperclass(), "Class");
	delete script;
}
