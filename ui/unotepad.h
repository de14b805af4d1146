// A small text editor in a floating window: "File" and "Edit" menus, an
// edit area, and a status bar that shows the caret, one-line prompts (go to
// line, find, save as, save before closing) and messages that vanish after
// a time. Files are read and written in the game file system.
#pragma once

#include "ui/ufloatingwindow.h"
#include "ui/umultilineedit.h"
#include "ui/upulldownmenu.h"
#include "ui/ustatusbar.h"

extern mEvent EV_Notepad_SaveAs;
extern mEvent EV_Notepad_Save;
extern mEvent EV_Notepad_Open;
extern mEvent EV_Notepad_OpenFile;
extern mEvent EV_Notepad_Find;
extern mEvent EV_Notepad_Goto;
extern mEvent EV_Notepad_Copy;
extern mEvent EV_Notepad_Cut;
extern mEvent EV_Notepad_Paste;
extern mEvent EV_Notepad_ChildSizeChanged;

class UINotepad;

class UINotepadEdit : public UIMultiLineEdit {
	CLASS_PROTOTYPE(UINotepadEdit);

public:
	UINotepad *notepad = nullptr;  // not owned

	void CharEvent(int ch) override;

	void setNotepad(UINotepad *n) { notepad = n; }
	bool GotoLine(int line);
	bool FindText(const char *text, int offset);
	void MousePressed(mEvent *ev);
};

typedef enum {
	NOTEPAD_NORMAL,
	NOTEPAD_GOTO,
	NOTEPAD_FIND,
	NOTEPAD_SAVEAS,
	NOTEPAD_MESSAGE,
	NOTEPAD_CLOSECONFIRM
} notepadState_t;

class UINotepad : public UIFloatingWindow {
	CLASS_PROTOTYPE(UINotepad);

public:
	Container<Container<uipopup_describe *> *> menuDescribes;  // owned, lists and items
	int state = NOTEPAD_NORMAL;
	str input;
	int messageExpiry = 0;
	str message;
	str lastSearch;
	str fileName;
	// Children of the child space: the tree may delete them first.
	mSafePtr<UINotepadEdit> edit;
	mSafePtr<UIStatusBar> statusBar;
	mSafePtr<UIPulldownMenu> menu;
	// Set by a "yes" to the closing question for a text without a name:
	// the window closes once the Save As that follows has written it.
	bool closeAfterSave = false;

	~UINotepad() override;

	void Draw() override;

	bool Create(UIWidget *parentWidget, const UIRect2D &r, const char *file);
	bool OpenFile(const char *file);
	void setFileName(const char *name);
	void TimeMessage(const char *text, int milliseconds);
	bool ProcessControlEvents(int ch);
	bool ProcessCharEvent(int ch);

	void SaveAs(mEvent *ev);
	void Save(mEvent *ev);
	void Open(mEvent *ev);
	void OpenFile(mEvent *ev);
	void ClosePressed(mEvent *ev);
	void OnFind(mEvent *ev);
	void OnGoto(mEvent *ev);
	void OnCopy(mEvent *ev);
	void OnPaste(mEvent *ev);
	void OnCut(mEvent *ev);
	void ChildSizeChanged(mEvent *ev);

private:
	void AddMenu(const char *menuTitle, std::initializer_list<std::pair<const char *, mEvent *>> items);
	bool SaveText();
	void PromptEnter();
	void PostRemove();
};

// Opens a notepad window on a file of the game file system, or an empty
// one for a null name; false when the file cannot be read.
bool UI_LoadNotepadFile(const char *file);
