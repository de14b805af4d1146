// The console text buffer: bytes in the ring, wrapping at a pixel width,
// the ring running over, line counting and scrolling, the registry of
// named buffers and the change signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/support_host.h"
#include "ui/uconsolebuffer.h"
#include "ui/ufont.h"

using uitest::heard;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Glyphs of the font "ten" are 10 pixels wide.
class ConsoleBufferTest : public testing::Test {
public:
	UIHost host;
	std::unique_ptr<UIFont> font;

	void SetUp() override
	{
		host.AddFont("ten", {16, 10, ""});
		font = std::make_unique<UIFont>("ten");
	}
	// The ring from 0 up to and including the write position, a zero byte
	// shown as '|'.
	static std::string Stored(const Console &c)
	{
		std::string out;
		for (int i = 0; i <= c.writePos; i++) {
			out += c.ring[i] ? c.ring[i] : '|';
		}
		return out;
	}
};

}  // namespace

TEST_F(ConsoleBufferTest, StoresAndWraps)
{
	struct Case {
		const char *text;
		float width;
		float indent;
		const char *stored;
	} cases[] = {
	    {"ab\ncd", 100, 0, "ab|cd|"},
	    {"abcdef ghijkl", 100, 0, "abcdef |ghijkl|"},
	    {"abcdefghij", 100, 0, "abcdefghij|"},     // exactly the width: no line feed
	    {"abcdefghijkl", 100, 0, "|a|b|cdefghijkl|"},  // too wide: feeds until the rest fits
	    {"abcdefgh ij", 100, 30, "|a|bcdefgh |ij|"},
	    {"a\x01" "bc\x80" "de", 30, 0, "a\x01" "bc\x80" "|de|"},
	};
	for (const Case &c : cases) {
		Console console("wrap", c.width, 50, font.get(), c.indent);
		console.Print(c.text);
		EXPECT_EQ(Stored(console), c.stored) << c.text;
	}
	Console console("pos", 100, 50, font.get(), 0);
	console.Print("ab\ncd");
	EXPECT_EQ(console.writePos, 5);
	EXPECT_EQ(console.startPos, 5);
	EXPECT_EQ(console.column, 0);
	EXPECT_EQ(console.x, 20);
}

// 8192 bytes run the ring over: the oldest text is overwritten; scrolling
// stays between 0 and the line count.
TEST_F(ConsoleBufferTest, RingAndScrolling)
{
	Console console("ring", 1e9f, 50, font.get(), 0);
	EXPECT_EQ(console.NumLines(), 8191);
	console.ScrollDown();
	EXPECT_EQ(console.scroll, 0);
	console.Home();
	EXPECT_EQ(console.scroll, 8191);
	console.ScrollUp();
	EXPECT_EQ(console.scroll, 8191);

	console.Print("first\n");
	console.Print(std::string(8192, 'x').c_str());
	EXPECT_EQ(console.writePos, 6);
	EXPECT_EQ(std::string(console.ring, 6), "xxxxxx");
	EXPECT_EQ(console.ring[6], 0);
	EXPECT_EQ(console.NumLines(), 1);
	console.ScrollUp();
	console.ScrollUp();
	EXPECT_EQ(console.scroll, 1);
	console.End();
	EXPECT_EQ(console.scroll, 0);

	// Much more than the ring holds, with words and line ends.
	std::string big;
	while (big.size() < 100 * 1024) {
		big += "word\tmore \x90\xff end\n";
	}
	Console narrow("narrow", 200, 50, font.get(), 5);
	narrow.Print(big.c_str());
	EXPECT_GE(narrow.writePos, 0);
	EXPECT_LT(narrow.writePos, Console::RING_SIZE);
	EXPECT_EQ(narrow.ring[(narrow.writePos + Console::RING_SIZE - 1) % Console::RING_SIZE], 0);  // the last line end
}

TEST_F(ConsoleBufferTest, RegistryAndSignal)
{
	auto *one = new Console("Chat", 100, 50, font.get(), 0);
	auto *two = new Console("chat", 100, 50, font.get(), 0);
	auto *unnamed = new Console;
	EXPECT_EQ(unnamed->name, "NOCON");
	EXPECT_EQ(consoleManager.FindConsole("Chat"), one);
	EXPECT_EQ(consoleManager.FindConsole("chat"), two);
	EXPECT_EQ(consoleManager.FindConsole("CHAT"), nullptr);
	EXPECT_EQ(consoleManager.FindConsole("NOCON"), nullptr);

	UIProbe probe;
	one->Connect(&probe, EV_TextChanged, EV_UITest_Pong);
	one->Print("hello");
	one->Print("");
	EXPECT_EQ(heard, (Lines{"probe uitest_pong", "probe uitest_pong"}));

	delete one;
	EXPECT_EQ(consoleManager.FindConsole("Chat"), nullptr);
	EXPECT_EQ(consoleManager.FindConsole("chat"), two);
	delete two;
	delete unnamed;
	EXPECT_EQ(consoleManager.NumObjects(), 0);
}
