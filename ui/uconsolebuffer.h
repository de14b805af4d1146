// A text buffer for a text window: printed text kept in a ring of bytes,
// broken into zero-terminated lines at a pixel width, with a scroll
// position counted back from the end; and the registry of named buffers.
// Every print signals "textchanged" so that a view can redraw.
#pragma once

#include "common/str.h"
#include "framework/container.h"
#include "ui/usignal.h"

class UIFont;

extern mEvent EV_TextChanged;

class Console : public USignal {
	CLASS_PROTOTYPE(Console);

public:
	static constexpr int RING_SIZE = 8192;
	static constexpr int LINE_SIZE = 1024;

	str name;
	float width = 0;
	float height = 0;
	UIFont *font = nullptr;  // not owned
	char lineBuffer[LINE_SIZE] = {};
	int column = 0;
	float x = 0;
	float indent = 0;
	int scroll = 0;
	int writePos = 0;
	int startPos = 0;
	char ring[RING_SIZE] = {};

	Console();
	Console(str consoleName, float w, float h, UIFont *f, float lineIndent);
	~Console() override;
	Console(const Console &) = delete;
	Console &operator=(const Console &) = delete;

	void Print(const char *text);
	void Linefeed();
	void Wrap();
	int NumLines() const;
	void ScrollUp();
	void ScrollDown();
	void Home();
	void End();

private:
	float CharWidth(unsigned char c) const;
	float WordWidth(const char *word) const;
	void Store(char c);
};

class ConsoleManager : public Container<Console *> {
public:
	Console *FindConsole(str consoleName);
};

extern ConsoleManager consoleManager;
