// A floating window with a message from a cvar and "Ok" and "Cancel"
// buttons; either button closes it, "Ok" also runs its command. It has no
// class of its own: every class test sees a floating window.
#pragma once

#include "ui/ufloatingwindow.h"
#include "ui/ulabel.h"

// The least size that still shows both buttons whole.
static constexpr int UI_DIALOG_MIN_WIDTH = 144;
static constexpr int UI_DIALOG_MIN_HEIGHT = 60;

class UIDialog : public UIFloatingWindow {
public:
	// Owned, in safe pointers as the window's own children are.
	mSafePtr<UILabel> label;
	mSafePtr<UIButton> okButton;
	mSafePtr<UIButton> cancelButton;

	UIDialog() = default;
	~UIDialog() override;

	void FrameInitialized() override;
	void LinkCvar(str cvarName) override;

	void SetOKCommand(str command);
	void SetLabelMaterial(UIReggedMaterial *m);
	void SetOkMaterial(UIReggedMaterial *m);
	void SetCancelMaterial(UIReggedMaterial *m);
};
