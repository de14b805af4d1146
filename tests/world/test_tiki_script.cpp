/*
 * Checks how TikiScript splits text into tokens: comments, macros, quoting, line ends, buffer
 * limits and included files. Text comes in either through Parse, from a string the test keeps
 * alive, or through LoadFile, from files the test writes first. Most tests then drain the script
 * with Tokens and compare the whole list, while the line and limit tests read step by step.
 * Complaints from the script gather in captured and are compared or searched as text.
 */
#include <string>
#include <vector>

#include "tiki_fixture.h"
#include "world/tiki_script.h"

using namespace tiki_test;

namespace {

// Every token of a text read across lines.
std::vector<std::string> Tokens(TikiScript &script)
{
	std::vector<std::string> out;
	while (script.TokenAvailable(qtrue)) {
		const char *t = script.GetToken(qtrue);
		// An empty token ends the list only when the script is also at its end; elsewhere it is
		// kept as a real token.
		if (!t[0] && script.Completed()) {
			break;
		}
		out.emplace_back(t);
	}
	return out;
}

// The text is taken by value and outlives the reading, since the tokens are copied out before it
// goes away.
std::vector<std::string> TokensOf(std::string text)
{
	TikiScript script;
	script.Parse(text.data(), (int)text.size(), "test.txt");
	return Tokens(script);
}

using Strings = std::vector<std::string>;

struct TokenCase {
	const char *name;
	std::string text;
	Strings tokens;
};

}  // namespace

class TikiScriptTest : public TikiTest {};

TEST_F(TikiScriptTest, TokenTable)
{
	// 100 + 200 characters exceed the 255 that fit, so the expansion case keeps all of the prefix
	// and 155 of the value, and loses the tail.
	const std::string longValue(200, 'v');
	const std::string longPrefix(100, 'p');
	// In the macro row $$ gives a single $, the undefined $y$ stays as written, $X$ finds x, and
	// pre$x expands without a closing $. Of the escapes, \n becomes a line break but \t just the
	// letter t. A plain token of 300 characters goes on in a second token, unlike an expansion,
	// whose excess is lost. The literal with the high byte is written in two parts because c and d
	// are hex digits and would join the escape.
	const TokenCase cases[] = {
	    {"comment kinds", "a ; one\nb # two\nc // three\nd /* four\nstill */ rest of line\ne", {"a", "b", "c", "d", "e"}},
	    {"comments end a token", "a;x\nb#x\nc//x\nd/*x*/\ne", {"a", "b", "c", "d", "e"}},
	    {"unclosed block comment", "a /* never closed\nb", {"a"}},
	    {"macros", "$define x 12\na$x$b a$$b a$y$b $X$ pre$x", {"a12b", "a$b", "a$y$b", "12", "pre12"}},
	    {"first definition holds", "$define x 1\n$define X 2\n$x$", {"1"}},
	    {"no command", "$word here\n", {"$word", "here"}},
	    {"quoted string", "abc \"x y\" d", {"abc", "x y", "d"}},
	    {"escapes", "a\\tb a\\nb \"q\\\"q\"", {"atb", "a\nb", "q\"q"}},
	    {"high bytes separate", "ab\xE9" "cd", {"ab", "cd"}},
	    {"long token split", std::string(300, 'k'), {std::string(255, 'k'), std::string(45, 'k')}},
	    // An expansion longer than the token buffer is cut at 255 characters.
	    {"expansion cut", "$define x " + longValue + "\n" + longPrefix + "$x$tail",
	     {(longPrefix + longValue).substr(0, 255)}},
	};
	for (const TokenCase &c : cases) {
		EXPECT_EQ(TokensOf(c.text), c.tokens) << c.name;
	}
}

TEST_F(TikiScriptTest, LineRules)
{
	std::string text = "one two\nthree\n four\n";
	TikiScript script;
	script.Parse(text.data(), (int)text.size(), "lines.txt");

	EXPECT_STREQ(script.GetToken(qfalse), "one");
	EXPECT_TRUE(script.TokenAvailable(qfalse));
	EXPECT_STREQ(script.GetToken(qfalse), "two");
	// Only the line end follows "two", and qfalse does not look past it.
	EXPECT_FALSE(script.TokenAvailable(qfalse));
	// The token put back counts as available on its line again, and the next read returns it
	// unchanged.
	script.UnGetToken();
	EXPECT_TRUE(script.TokenAvailable(qfalse));
	EXPECT_STREQ(script.GetToken(qfalse), "two");

	// A read that may not cross the line end takes the next line's token
	// with a message, and the line count stays behind.
	captured.clear();
	EXPECT_STREQ(script.GetToken(qfalse), "three");
	EXPECT_EQ(captured, "Line 1 is incomplete in file lines.txt\n");
	EXPECT_EQ(script.GetLineNumber(), 1);
	// The next line begins with white space: the empty token.
	EXPECT_STREQ(script.GetToken(qfalse), "");
	// Counting the lines does not move the reading position, as the next read still finds "four".
	EXPECT_EQ(script.LinesInFile(), 3);
	EXPECT_STREQ(script.GetToken(qtrue), "four");
	EXPECT_FALSE(script.TokenAvailable(qtrue));
	captured.clear();
	// At the end of the text a read returns an empty string, not null, along with a message.
	EXPECT_STREQ(script.GetToken(qtrue), "");
	EXPECT_EQ(captured, "End of token file reached prematurely reading lines.txt\n");

	// Skipping the rest of a line drops a word put back on it.
	std::string skipped = "one two\nthree\n";
	// Parsing again on the same object replaces the finished text and starts at its beginning.
	script.Parse(skipped.data(), (int)skipped.size(), "skip.txt");
	EXPECT_STREQ(script.GetToken(qtrue), "one");
	script.UnGetToken();
	script.SkipToEOL();
	EXPECT_STREQ(script.GetToken(qtrue), "three");
}

TEST_F(TikiScriptTest, BufferLimits)
{
	// A quoted string of 255 characters fits, and a longer one is cut to 255 with a message. An
	// unclosed string still returns what was read, with a different message for a line end than
	// for the end of the text. GetLine holds 254 characters and returns nothing of a longer line.
	struct {
		std::string text;
		bool line;  // GetLine rather than GetToken
		std::string expect;
		const char *message;
	} cases[] = {
	    {"\"" + std::string(255, 's') + "\"", false, std::string(255, 's'), ""},
	    {"\"" + std::string(256, 's') + "\"", false, std::string(255, 's'), "String too large on line 1 in file b.txt\n"},
	    {"\"open\nnext", false, "open", "Line 1 is incomplete while reading string in file b.txt\n"},
	    {"\"open", false, "open", "End of token file reached prematurely while reading string on\nline 1 in file b.txt\n"},
	    {std::string(254, 'l') + "\nx", true, std::string(254, 'l'), ""},
	    {std::string(255, 'l') + "\nx", true, "", "Token too large on line 1 in file b.txt\n"},
	};
	for (auto &c : cases) {
		TikiScript script;
		script.Parse(c.text.data(), (int)c.text.size(), "b.txt");
		// Cleared after Parse, so that only messages from the single read are compared.
		captured.clear();
		EXPECT_EQ(c.line ? script.GetLine(qtrue) : script.GetToken(qtrue), c.expect) << c.text.substr(0, 20);
		EXPECT_EQ(captured, c.message) << c.text.substr(0, 20);
	}
}

TEST_F(TikiScriptTest, IncludesShareMacrosBothWays)
{
	// outer is defined before the include and used inside it, giving in_5; inner is defined inside
	// and used after the return, giving 7.
	WriteText("inc/top.txt", "$define outer 5\nbefore\n$include inc/mid.txt\n$inner$ after $outer$\n");
	WriteText("inc/mid.txt", "// the included file\n$define inner 7\nin_$outer$\n");
	TikiScript script;
	ASSERT_TRUE(script.LoadFile("inc/top.txt", 0));
	EXPECT_EQ(Tokens(script), (Strings{"before", "in_5", "7", "after", "5"}));
}

TEST_F(TikiScriptTest, SelfIncludeEnds)
{
	// The include stands before the word, so the nesting reaches its full depth before any word is
	// read. The count is the outermost file plus TIKI_MAXINCLUDES nested ones.
	WriteText("inc/self.txt", "$include inc/self.txt\nword\n");
	TikiScript script;
	ASSERT_TRUE(script.LoadFile("inc/self.txt", 0));
	// The innermost refuses to nest further; every level then reads its word.
	EXPECT_EQ(Tokens(script), Strings(TIKI_MAXINCLUDES + 1, "word"));
	EXPECT_NE(captured.find("Too many nested $include in file inc/self.txt, skipping inc/self.txt\n"),
	          std::string::npos);
}

TEST_F(TikiScriptTest, MissingFiles)
{
	// A missing include is reported and skipped, and reading goes on with the line after it.
	WriteText("inc/gap.txt", "a\n$include inc/none.txt\nb\n");
	TikiScript script;
	ASSERT_TRUE(script.LoadFile("inc/gap.txt", 0));
	EXPECT_EQ(Tokens(script), (Strings{"a", "b"}));
	EXPECT_NE(captured.find("Tiki:LoadFile Couldn't load inc/none.txt\n"), std::string::npos);

	captured.clear();
	// With 1 as the second argument a missing file fails without the message that the include
	// above produced.
	EXPECT_FALSE(script.LoadFile("inc/none.txt", 1));
	EXPECT_EQ(captured, "");
	EXPECT_FALSE(script.TokenAvailable(qtrue));
}

TEST_F(TikiScriptTest, TooManyMacros)
{
	std::string text;
	// The <= makes one definition more than TIKI_MAXMACROS, to go past the limit.
	for (int i = 0; i <= TIKI_MAXMACROS; i++) {
		text += "$define m" + std::to_string(i) + " " + std::to_string(i) + "\n";
	}
	text += "$m47$ $m48$\n";
	TikiScript script;
	script.Parse(text.data(), (int)text.size(), "many.txt");
	// The last definition that fits is m47; m48 is dropped, so its use stays as plain text.
	EXPECT_EQ(Tokens(script), (Strings{"47", "$m48$"}));
	EXPECT_NE(captured.find("Too many $define in file many.txt\n"), std::string::npos);
}
