/*
 * Turns left mouse events into clicks and passes each completed click on as a sound, a queued
 * console command and a signal. A press sets the pressed state and takes the pointer, drags update
 * the hover look, and the release decides whether the click counts. Drawing picks one of two faces
 * from that same pressed state and the pointer position. The listener classes connect to a
 * button's signal and toggle a cvar or queue a command when it arrives.
 */
#include "ui/ubutton.h"

#include "client/keycodes.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent W_Button_Pressed("button_pressed", EVFLAG_DEFAULT, nullptr, nullptr, "Signal that the button was pressed");
mEvent W_Button_HoverSound("hoversound", EVFLAG_DEFAULT, nullptr, nullptr,
                           "Set the sound to be played when the mouse enters the button");

ResponseDef<mClass> UIButtonBase::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UIButtonBase::Pressed)},
	{&W_LeftMouseUp, MResponse(&UIButtonBase::Released)},
	{&W_LeftMouseDragged, MResponse(&UIButtonBase::Dragged)},
	{&W_MouseEntered, MResponse(&UIButtonBase::MouseEntered)},
	{&W_MouseExited, MResponse(&UIButtonBase::MouseExited)},
	{&W_Button_HoverSound, MResponse(&UIButtonBase::SetHoverSound)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIButtonBase, "UIButtonBase", "UIWidget", nullptr)

ResponseDef<mClass> UIButton::Responses[] = {
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIButton, "UIButton", "UIButtonBase", nullptr)

ResponseDef<mClass> ToggleCVar::Responses[] = {
	{&W_Button_Pressed, MResponse(&ToggleCVar::Press)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(ToggleCVar, "ToggleCVar", "USignal", nullptr)

ResponseDef<mClass> ExecCmd::Responses[] = {
	{&W_Button_Pressed, MResponse(&ExecCmd::Press)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(ExecCmd, "ExecCmd", "USignal", nullptr)

static void StuffLine(const str &command)
{
	// An empty command queues nothing. The line end is added here, so callers pass the command
	// without one and the next text queued starts a line of its own.
	if (command.length()) {
		uii.Cbuf_AddText((command + "\n").c_str());
	}
}

UIButtonBase::UIButtonBase()
{
	AllowActivate(true);
}

void UIButtonBase::Action()
{
	if (clickSound.length()) {
		uii.S_StartLocalSound(clickSound.c_str());
	}
	StuffLine(linkCommand);
}

bool UIButtonBase::InClient(mEvent *ev)
{
	return getClientFrame().contains(MouseEventToClientPoint(ev));
}

// The button captures the pointer, so the release reaches it even off it.
void UIButtonBase::Pressed(mEvent *)
{
	pressed = 1;
	SetHovermaterialActive(true);
	uWinMan.setFirstResponder(this);
}

void UIButtonBase::Dragged(mEvent *ev)
{
	SetHovermaterialActive(InClient(ev));
}

// A release off the button cancels the click.
void UIButtonBase::Released(mEvent *ev)
{
	// A release whose press did not begin on this button is dropped before the capture or the
	// hover flag is touched.
	if (pressed != 1) {
		pressed = 0;
		return;
	}
	// Given up only while this button still holds it; otherwise another widget's capture would be
	// cleared.
	if (uWinMan.getFirstResponder() == this) {
		uWinMan.setFirstResponder(nullptr);
	}
	pressed = 0;
	if (!InClient(ev)) {
		SetHovermaterialActive(false);
		return;
	}
	// The same sound and command as in Action(), with the signal last: a link command "a" is
	// queued before the "b" of a listening ExecCmd.
	if (clickSound.length()) {
		uii.S_StartLocalSound(clickSound.c_str());
	}
	StuffLine(linkCommand);
	SendSignal(W_Button_Pressed);
}

void UIButtonBase::MouseEntered(mEvent *)
{
	SetHovermaterialActive(true);
	uWinMan.ActivateControl(this);
	if (hoverSound.length()) {
		uii.S_StartLocalSound(hoverSound.c_str());
	}
}

// The hover flag stays until a drag or a release off the button.
void UIButtonBase::MouseExited(mEvent *)
{
}

void UIButtonBase::SetHoverSound(mEvent *ev)
{
	hoverSound = ev->GetString(1);
}

/*
==============================================================================
UIButton
==============================================================================
*/

UIButton::UIButton()
{
	borderStyle = BORDERSTYLE_NONE;
}

bool UIButton::KeyEvent(int key, unsigned)
{
	if (key != K_ENTER && key != K_KP_ENTER) {
		return false;
	}
	Action();
	return true;
}

// The pressed face only while the pointer is still on the button.
void UIButton::Draw()
{
	if (pressed == 1 && screenFrame.contains(UIPoint2D((float)uid.mouseX, (float)uid.mouseY))) {
		DrawPressed();
	} else {
		DrawUnpressed();
	}
}

void UIButton::DrawPressed()
{
	const UIRect2D client = getClientFrame();
	if (borderStyle != BORDERSTYLE_NONE) {
		Draw3DBox(client, true, borderColor, localAlpha);
	} else {
		// Flags 2 draws the frame alone, so the white fill passed here is not painted.
		DrawBoxWithSolidBorder(client, UWhite, UWhite, 2, 2, localAlpha);
	}
	if (!font) {
		return;
	}
	font->setColor(foregroundColor);
	// One pixel right and down from the unpressed title, so the text seems to sink with the
	// button.
	font->PrintJustified(UIRect2D(client.x + 1, client.y + 1, client.width, client.height), UIFont::HJ_CENTER,
	                     UIFont::VJ_CENTER, title.c_str());
}

void UIButton::DrawUnpressed()
{
	if (!font) {
		return;
	}
	// A copy, so replacing the alpha leaves the widget's own foreground colour as it was.
	UColor c = foregroundColor;
	c.a = localAlpha;
	font->setColor(c);
	font->PrintJustified(getClientFrame(), UIFont::HJ_CENTER, UIFont::VJ_CENTER, title.c_str());
}

/*
==============================================================================
Listeners
==============================================================================
*/

// A listener connects to the button's signal with the signal itself as its
// response; the old button is left first, when it still lives.
template <class L>
static void AttachToButton(L *listener, mSafePtr<UIButton> &held, UIButton *b)
{
	// Must come before held is overwritten, or the old button could no longer be found. Setting
	// the same button again disconnects and reconnects it, and a null button only detaches.
	if (UIButton *old = held) {
		old->Disconnect(listener, W_Button_Pressed);
	}
	held = b;
	if (b) {
		b->Connect(listener, W_Button_Pressed, W_Button_Pressed);
	}
}

ToggleCVar::ToggleCVar(UIButton *b, const char *cvar)
{
	setButton(b);
	if (cvar) {
		setCVar(cvar);
	}
}

void ToggleCVar::setButton(UIButton *b)
{
	AttachToButton(this, button, b);
}

void ToggleCVar::Press(mEvent *)
{
	if (cvarName.length()) {
		// Any value but 0 counts as on: 2 becomes 0, and 0 becomes 1.
		UI_SetCvarInt(cvarName.c_str(), UI_GetCvarInt(cvarName.c_str(), 0) == 0 ? 1 : 0);
	}
}

ExecCmd::ExecCmd(UIButton *b, const char *cmd)
{
	setButton(b);
	setCommand(cmd);
}

void ExecCmd::setButton(UIButton *b)
{
	AttachToButton(this, button, b);
}

void ExecCmd::Press(mEvent *)
{
	StuffLine(command);
}
