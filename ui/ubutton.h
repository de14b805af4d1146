// Buttons: a left click plays the click sound, stuffs the link command and
// signals "button_pressed"; UIButton draws a pressed and an unpressed face.
// ToggleCVar and ExecCmd are small listeners that flip a cvar or run a
// command when the button they listen to is pressed.
#pragma once

#include "ui/uwidget.h"

extern mEvent W_Button_Pressed;
extern mEvent W_Button_HoverSound;

class UIButtonBase : public UIWidget {
	CLASS_PROTOTYPE(UIButtonBase);

public:
	int pressed = 0;  // 1 from a left press until the next left release
	str hoverSound;

	UIButtonBase();

	// The keyboard form of a click: sound and command, but no signal.
	void Action();

	void Pressed(mEvent *ev);
	void Released(mEvent *ev);
	void Dragged(mEvent *ev);
	void MouseEntered(mEvent *ev);
	void MouseExited(mEvent *ev);
	void SetHoverSound(mEvent *ev);

private:
	bool InClient(mEvent *ev);
};

class UIButton : public UIButtonBase {
	CLASS_PROTOTYPE(UIButton);

public:
	UIButton();

	void Draw() override;
	bool KeyEvent(int key, unsigned time) override;
	virtual void DrawPressed();
	virtual void DrawUnpressed();
};

// Neither listener owns its button; the button may die first, so both hold
// it through a safe pointer.
class ToggleCVar : public USignal {
	CLASS_PROTOTYPE(ToggleCVar);

public:
	str cvarName;
	mSafePtr<UIButton> button;

	ToggleCVar(UIButton *b = nullptr, const char *cvar = nullptr);

	void setButton(UIButton *b);
	void setCVar(const char *cvar) { cvarName = cvar ? cvar : ""; }
	void Press(mEvent *ev);
};

class ExecCmd : public USignal {
	CLASS_PROTOTYPE(ExecCmd);

public:
	mSafePtr<UIButton> button;
	str command;

	ExecCmd(UIButton *b = nullptr, const char *cmd = nullptr);

	void setButton(UIButton *b);
	void setCommand(const char *cmd) { command = cmd ? cmd : ""; }
	void Press(mEvent *ev);
};
