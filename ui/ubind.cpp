// The bind button: the capture of one key for one command, and its face,
// the picture of the bound key or its name.
#include "ui/ubind.h"

#include "client/keycodes.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent EV_UIBindButton_Command("bindcommand", EVFLAG_DEFAULT, "s", "cmd", "Command to bind");

ResponseDef<mClass> UIBindButton::Responses[] = {
	{&W_AnyMouseDown, MResponse<UIBindButton>(&UIBindButton::Pressed)},
	{&EV_UIBindButton_Command, MResponse<UIBindButton>(&UIBindButton::SetCommand)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIBindButton, "UIBindButton", "UIButton", nullptr)

static const char *const EMPTY_KEY_PICTURE = "textures/bind/emptykey";
// Mouse buttons 1 to 5 are bits 0 to 4 of a mouse event's button argument.
static const int MOUSE_BUTTON_BITS = 5;

UIBindButton::UIBindButton() = default;

UIBindButton::UIBindButton(str done, str start) : doneSound(done), startSound(start)
{
	keyMaterial = uWinMan.RegisterShader(EMPTY_KEY_PICTURE);
	material = keyMaterial;
}

// A capturing button that goes (its list rebuilt, its menu deleted) must
// not stay behind as the window manager's bind-active widget.
UIBindButton::~UIBindButton()
{
	if (!UI_WindowManagerDead() && uWinMan.BindActive() == this) {
		uWinMan.SetBindActive(nullptr);
	}
}

void UIBindButton::SetCommand(str text)
{
	command = text;
	bindingIndex = uWinMan.AddBinding(command);
}

void UIBindButton::SetCommand(mEvent *ev)
{
	SetCommand(str(ev->GetString(1)));
}

void UIBindButton::StartCapture()
{
	capturing = true;
	uWinMan.SetBindActive(this);
}

void UIBindButton::Pressed()
{
	StartCapture();
}

void UIBindButton::Pressed(mEvent *ev)
{
	const int buttons = ev->GetInteger(3);
	if (capturing) {
		// The first button ends the capture; any further one of the same
		// press then reaches the button as an ordinary key.
		for (int i = 0; i < MOUSE_BUTTON_BITS; i++) {
			if (buttons & (1 << i)) {
				KeyEvent(K_MOUSE1 + i, 0);
			}
		}
		return;
	}
	if (!(buttons & UI_MOUSE_LEFT)) {
		return;
	}
	// In a list the first click only makes the cell current.
	if (parent && parent->inheritsFrom(&UIVexlBindList::ClassInfo) &&
	    !static_cast<UIVexlBindList *>(parent)->SetActiveRow(this)) {
		return;
	}
	StartCapture();
	if (startSound.length()) {
		uii.S_StartLocalSound(startSound.c_str());
	}
}

bool UIBindButton::KeyEvent(int key, unsigned)
{
	if (!capturing) {
		// The window manager is what handed us the key: giving it back would
		// come straight here again.
		if (!parent || parent == &uWinMan) {
			return false;
		}
		return parent->KeyEvent(key, 0);
	}
	if (key != K_ESCAPE) {
		uWinMan.BindKeyToCommand(command, key, bindingIndex, alternate);
	}
	capturing = false;
	if (uWinMan.BindActive() == this) {
		uWinMan.SetBindActive(nullptr);
	}
	if (doneSound.length()) {
		uii.S_StartLocalSound(doneSound.c_str());
	}
	return true;
}

void UIBindButton::Clear()
{
	int key1 = -1;
	int key2 = -1;
	uWinMan.GetKeyStringForCommand(command, bindingIndex, alternate, &key1, &key2);
	const int key = alternate ? key2 : key1;
	if (key > 0) {
		uWinMan.BindKeyToCommand("", key, bindingIndex, alternate);
	}
}

void UIBindButton::DrawPressed()
{
	DrawUnpressed();
}

// The key's picture is the widget's material, drawn by the widget base
// before this: only a key without a picture has its name printed.
void UIBindButton::DrawUnpressed()
{
	const UIRect2D client = getClientFrame();
	if (uWinMan.BindActive() == this) {
		DrawBoxWithSolidBorder(client, UClear, borderColor.base, 2, 2, 1);
	}
	if (bindingIndex <= 0) {
		return;
	}
	const str keyName = uWinMan.GetKeyStringForCommand(command, bindingIndex, alternate, nullptr, nullptr);
	if (font) {
		font->setColor(foregroundColor);
	}
	if (keyName != lastKeyName) {
		keyMaterial = uWinMan.RegisterShader("textures/bind/" + keyName);
		material = keyMaterial && keyMaterial->handle ? keyMaterial : uWinMan.RegisterShader(EMPTY_KEY_PICTURE);
		lastKeyName = keyName;
	}
	if ((keyMaterial && keyMaterial->handle) || !font) {
		return;
	}
	font->PrintJustified(UIRect2D(client.x + 1, client.y + 1, client.width, client.height), UIFont::HJ_CENTER,
	                     UIFont::VJ_CENTER, keyName.c_str());
}
