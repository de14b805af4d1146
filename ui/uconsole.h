// The engine console as a widget: a scroll-back of the newest 300 items of
// output, each wrapped to the width, a scroll bar, and an input line with
// history and name completion; and the floating window that holds it above
// a status bar with a size box.
#pragma once

#include <deque>

#include "ui/ufloatingwindow.h"
#include "ui/ustatusbar.h"
#include "ui/uvertscroll.h"

typedef void (*consoleHandler_t)(const char *text);

class UIConsole : public UIWidget {
	CLASS_PROTOTYPE(UIConsole);

public:
	static constexpr int ITEM_RING = 300;
	static constexpr int ITEM_LINES = 10;
	static constexpr int HISTORY_ENTRIES = 20;

	struct item {
		str text;
		int lineCount = 0;
		int lineStart[ITEM_LINES] = {};
		int lineLength[ITEM_LINES] = {};  // -1: to the end of the text
	};

	std::deque<str> history;  // oldest first
	int historyPos = -1;      // the entry last recalled, -1 for none
	item items[ITEM_RING];
	str input;
	// Placed as a child, so the tree may delete it first.
	mSafePtr<UIVertScroll> scrollBar;
	int firstItem = 0;
	int numItems = 0;
	int cursor = 0;
	str completionBase;
	bool completionDone = true;
	int commandMatch = 0;
	int cvarMatch = 0;
	consoleHandler_t consoleHandler = nullptr;

	UIConsole();
	~UIConsole() override;

	void Draw() override;
	void FrameInitialized() override;
	bool KeyEvent(int key, unsigned time) override;
	void CharEvent(int ch) override;

	void AddText(const char *text);
	void Clear();
	void setConsoleHandler(consoleHandler_t handler) { consoleHandler = handler; }
	int getFirstItem() const { return firstItem; }
	int getNextItem(int index) const;
	int getLastItem() const;
	int AddLine();
	void CalcLineBreaks(item &it);
	void OnSizeChanged(mEvent *ev);
	void DrawBottomLine();
	void AddHistory();

private:
	int FontHeight() const;
	int CharWidth(char c) const;
	int TextWidth(const char *text, int maxLen) const;
	int OpenNextItem(int current, int &top);
	int TotalLines() const;
	void Complete();
	void Submit();
	void Recall(bool older);
};

extern mEvent W_Console_ChildSizeChanged;

class UIFloatingConsole : public UIFloatingWindow {
	CLASS_PROTOTYPE(UIFloatingConsole);

public:
	mSafePtr<UIStatusBar> statusBar;
	mSafePtr<UIConsole> console;
	consoleHandler_t consoleHandler = nullptr;
	UColor consoleColor;
	UColor consoleBackground;
	float consoleAlpha = 1;

	UIFloatingConsole();
	~UIFloatingConsole() override;

	void FrameInitialized() override;

	void setConsoleHandler(consoleHandler_t handler);
	void setConsoleColor(const UColor &c);
	void setConsoleBackground(const UColor &c, float a);
	void Clear();
	void AddText(const char *text);

	void OnChildSizeChanged(mEvent *ev);
	void OnClosePressed(mEvent *ev);
};
