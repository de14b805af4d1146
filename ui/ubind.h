// The controls menu's widgets. A bind button shows the key bound to one
// command and, once activated, takes the next key or mouse button as that
// command's primary or alternate key. The bind list builds a whole table of
// such buttons from a bind-menu definition, with row labels, a scroll bar,
// keyboard navigation and a press-key picture while a button captures.
#pragma once

#include "ui/ubutton.h"
#include "ui/ulabel.h"

class bind_t;
class UIVertScroll;

extern mEvent EV_UIBindButton_Command;
extern mEvent EV_UIVexlBindList_Filename;

class UIBindButton : public UIButton {
	CLASS_PROTOTYPE(UIBindButton);

public:
	str command;
	int bindingIndex = -1;
	bool capturing = false;
	int alternate = 0;  // 0 edits the primary key, 1 the alternate one
	str doneSound;
	str startSound;
	str lastKeyName;
	UIReggedMaterial *keyMaterial = nullptr;

	UIBindButton();
	UIBindButton(str doneSound, str startSound);
	~UIBindButton() override;

	bool KeyEvent(int key, unsigned time) override;
	void DrawPressed() override;
	void DrawUnpressed() override;

	void SetCommand(str text);
	void SetCommand(mEvent *ev);
	void SetAlternate(int which) { alternate = which; }
	// Starts a capture without sound: the list's Enter key.
	void Pressed();
	void Pressed(mEvent *ev);
	void Clear();

private:
	void StartCapture();
};

class UIVexlBindList : public UIWidget {
	CLASS_PROTOTYPE(UIVexlBindList);

public:
	mSafePtr<UIVertScroll> scrollBar;  // unparented until a definition places it
	UIReggedMaterial *pressKeyMaterial = nullptr;
	mSafePtr<UILabel> pressKeyLabel;  // under the window manager root
	Container<UIWidget *> widgets;    // label, primary, alternate of each row
	Container<UIWidget *> decorations;  // the header and filler labels
	int currentRow = 0;
	int currentColumn = 2;
	bind_t *bind = nullptr;  // owned

	UIVexlBindList();
	~UIVexlBindList() override;

	void Draw() override;
	void FrameInitialized() override;
	bool KeyEvent(int key, unsigned time) override;

	void setBind(bind_t *b);
	bool isDying() const { return dying; }
	void CreateBindWidgets();
	void DrawPressKey(const UIRect2D &rect);
	void Highlight(UIWidget *w);
	bool SetActiveRow(UIWidget *w);

	void Filename(mEvent *ev);

private:
	void DeleteBindWidgets();
	UIWidget *CurrentCell() const;
	int NumRows() const { return widgets.NumObjects() / 3; }
	void PlaySound(const str &name) const;
	void ColorRows(UIWidget *capturing);
	void PlaceRows(int top);
};

class UIVexlBindListLabel : public UILabel {
	CLASS_PROTOTYPE(UIVexlBindListLabel);

public:
	UIVexlBindList *owner = nullptr;

	UIVexlBindListLabel() = default;
	explicit UIVexlBindListLabel(UIVexlBindList *list) : owner(list) {}

	void Pressed(mEvent *ev);
};
