/*
 * Printed bytes go into a ring as zero-terminated lines, wrapped while printing by measuring words
 * in the font. Print hands characters to Store and ends lines through Linefeed; Wrap then sets
 * startPos to writePos, the oldest byte once the ring is full, so NumLines can walk from old to
 * new. Buffers built with a name enter the registry on construction.
 */
#include "ui/uconsolebuffer.h"

#include <algorithm>

#include "ui/ufont.h"
#include "ui/ui_main.h"

mEvent EV_TextChanged("textchanged", EVFLAG_DEFAULT, nullptr, nullptr, "Called anytime the text has changed.");

ResponseDef<mClass> Console::Responses[] = {
	{nullptr, nullptr},
};
CLASS_DECLARATION(Console, "Console", "USignal", nullptr)

ConsoleManager consoleManager;

Console *ConsoleManager::FindConsole(str consoleName)
{
	// Positions in the container start at 1, and the first of two equal names wins.
	for (int i = 1; i <= NumObjects(); i++) {
		Console *c = ObjectAt(i);
		if (c->name == consoleName) {
			return c;
		}
	}
	return nullptr;
}

Console::Console() : name("NOCON"), font(ui.font)
{
}

Console::Console(str consoleName, float w, float h, UIFont *f, float lineIndent)
    : name(consoleName), width(w), height(h), font(f), x(lineIndent), indent(lineIndent)
{
	consoleManager.AddObject(this);
}

Console::~Console()
{
	consoleManager.RemoveObject(this);
}

// Words end at a space, a control character or a byte of 128 and above.
static bool EndsWord(unsigned char c)
{
	return c <= 32 || c >= 128;
}

float Console::CharWidth(unsigned char c) const
{
	return font ? (float)font->getCharWidth((char)c) : 0;
}

float Console::WordWidth(const char *word) const
{
	float w = 0;
	for (const char *p = word; *p && !EndsWord((unsigned char)*p); p++) {
		w += CharWidth((unsigned char)*p);
	}
	return w;
}

void Console::Store(char c)
{
	ring[writePos] = c;
	writePos = (writePos + 1) % RING_SIZE;
}

void Console::Print(const char *text)
{
	if (text) {
		for (const char *p = text; *p; p++) {
			const unsigned char c = (unsigned char)*p;
			// With width 100, indent 0 and x at 60, a word 50 wide makes 110 and moves whole to
			// the next line. Inside a word x grows by what WordWidth loses, so a word that fits is
			// not split.
			if (x + WordWidth(p) > width) {
				Linefeed();
			}
			if (c == '\n') {
				Linefeed();
				continue;
			}
			Store((char)c);
			// Ends the unfinished line, at the cost of the oldest byte; the next character
			// overwrites this zero.
			ring[writePos] = 0;
			Wrap();
			x += CharWidth(c);
		}
	}
	// Printing never moves the column; it is kept inside the buffer all the same.
	lineBuffer[std::clamp(column, 0, LINE_SIZE - 1)] = 0;
	SendSignal(EV_TextChanged);
}

void Console::Linefeed()
{
	column = 0;
	x = indent;
	Store(0);
	Wrap();
}

void Console::Wrap()
{
	if (writePos >= RING_SIZE || writePos < 0) {
		writePos = 0;
	}
	startPos = writePos;
}

// Never-written bytes are zero and count as line ends.
int Console::NumLines() const
{
	int lines = 0;
	for (int i = 0; i < RING_SIZE - 1; i++) {
		if (!ring[(startPos + i) % RING_SIZE]) {
			lines++;
		}
	}
	return lines;
}

void Console::ScrollUp()
{
	scroll = std::min(scroll + 1, NumLines());
}

void Console::ScrollDown()
{
	scroll = std::max(scroll - 1, 0);
}

void Console::Home()
{
	// On an unused ring this is 8191, as the count leaves out the byte before writePos.
	scroll = NumLines();
}

void Console::End()
{
	scroll = 0;
}
