// An on/off widget bound to a cvar: a small square left of its title that a
// click or the space bar toggles, writing the state to the cvar and
// stuffing the link command with it. Layouts make it with "CheckBox".
#pragma once

#include "ui/uwidget.h"

class UIReggedMaterial;

extern mEvent EV_UICheckBox_CheckedCommand;
extern mEvent EV_UICheckBox_UncheckedCommand;
extern mEvent EV_UICheckBox_CheckedShader;
extern mEvent EV_UICheckBox_UnCheckedShader;

class UICheckBox : public UIWidget {
	CLASS_PROTOTYPE(UICheckBox);

public:
	str checkedCommand;
	str uncheckedCommand;
	UIReggedMaterial *checkedMaterial = nullptr;
	UIReggedMaterial *uncheckedMaterial = nullptr;
	bool checked = false;
	bool depressed = false;
	float boxWidth = 16;
	float boxHeight = 16;

	UICheckBox();

	void Draw() override;
	void CharEvent(int ch) override;
	void UpdateData() override;

	bool isChecked() const { return checked; }
	void UpdateCvar();

	void Pressed(mEvent *ev);
	void Released(mEvent *ev);
	void MouseEntered(mEvent *ev);
	void MouseExited(mEvent *ev);
	void SetCheckedCommand(mEvent *ev);
	void SetUncheckedCommand(mEvent *ev);
	void SetCheckedShader(mEvent *ev);
	void SetUncheckedShader(mEvent *ev);
};
