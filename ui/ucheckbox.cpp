/*
 * Keeps a two-state flag in step with a cvar and reports each toggle. Mouse release and the space
 * bar flip the flag and then share UpdateCvar(), which writes the cvar, queues the link command
 * and calls the handler. Drawing goes the other way: it reads the cvar back first, so a linked
 * cvar decides what is shown.
 */
#include "ui/ucheckbox.h"

#include "client/keycodes.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent EV_UICheckBox_CheckedCommand("checked_command", EVFLAG_DEFAULT, "s", "command",
                                    "Command to execute when checkbox is checked");
mEvent EV_UICheckBox_UncheckedCommand("unchecked_command", EVFLAG_DEFAULT, "s", "command",
                                      "Command to execute when checkbox is unchecked");
mEvent EV_UICheckBox_CheckedShader("checked_shader", EVFLAG_DEFAULT, "s", "shader",
                                   "Set the shader of the small button when it is checked");
mEvent EV_UICheckBox_UnCheckedShader("unchecked_shader", EVFLAG_DEFAULT, "s", "shader",
                                     "Set the shader of the small button when it is unchecked");

ResponseDef<mClass> UICheckBox::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UICheckBox::Pressed)},
	{&W_LeftMouseUp, MResponse(&UICheckBox::Released)},
	{&W_MouseEntered, MResponse(&UICheckBox::MouseEntered)},
	{&W_MouseExited, MResponse(&UICheckBox::MouseExited)},
	{&EV_UICheckBox_CheckedCommand, MResponse(&UICheckBox::SetCheckedCommand)},
	{&EV_UICheckBox_UncheckedCommand, MResponse(&UICheckBox::SetUncheckedCommand)},
	{&EV_UICheckBox_CheckedShader, MResponse(&UICheckBox::SetCheckedShader)},
	{&EV_UICheckBox_UnCheckedShader, MResponse(&UICheckBox::SetUncheckedShader)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UICheckBox, "UICheckBox", "UIWidget", nullptr)

UICheckBox::UICheckBox()
{
	indent = 16;
	AllowActivate(true);
}

void UICheckBox::UpdateCvar()
{
	// Each of the three outputs is optional. A link command "x" is queued as "x 1" when checked
	// and "x 0" when not, with the line end included.
	if (linkCvarName.length()) {
		UI_SetCvarInt(linkCvarName.c_str(), checked ? 1 : 0);
	}
	if (linkCommand.length()) {
		uii.Cbuf_AddText((linkCommand + (checked ? " 1\n" : " 0\n")).c_str());
	}
	if (commandHandler) {
		commandHandler(checked ? "1" : "0", this);
	}
}

void UICheckBox::Pressed(mEvent *)
{
	depressed = true;
}

// Wherever the press began. The state's own command goes as stored, an
// empty one too, and the link command follows it directly; the line of
// what the box queued is ended after them.
void UICheckBox::Released(mEvent *)
{
	checked = !checked;
	const str &command = checked ? checkedCommand : uncheckedCommand;
	uii.Cbuf_AddText(command.c_str());
	// With checked command "a;" and link command "x" the buffer receives "a;x 1" and the line end
	// from UpdateCvar(); ending the line here would split the two.
	if (!linkCommand.length()) {
		UI_EndCommandLine(command.c_str());
	}
	depressed = false;
	UpdateCvar();
}

void UICheckBox::MouseEntered(mEvent *ev)
{
	uWinMan.ActivateControl(this);
	// Coming back with the left button still held restores the look that MouseExited() cleared.
	if (ev->GetInteger(3) & UI_MOUSE_LEFT) {
		depressed = true;
	}
}

void UICheckBox::MouseExited(mEvent *)
{
	depressed = false;
}

void UICheckBox::CharEvent(int ch)
{
	if (ch != K_SPACE) {
		return;
	}
	// The space bar reports through UpdateCvar() alone; the checked and unchecked commands belong
	// to the mouse release.
	checked = !checked;
	UpdateCvar();
}

void UICheckBox::UpdateData()
{
	if (linkCvarName.length()) {
		// Runs on each draw, so a change made elsewhere to the cvar shows up, and a flag set
		// without writing the cvar is lost. Any value but 0 is checked.
		checked = UI_GetCvarInt(linkCvarName.c_str(), 0) != 0;
	}
}

void UICheckBox::SetCheckedCommand(mEvent *ev)
{
	checkedCommand = ev->GetString(1);
}

void UICheckBox::SetUncheckedCommand(mEvent *ev)
{
	uncheckedCommand = ev->GetString(1);
}

void UICheckBox::SetCheckedShader(mEvent *ev)
{
	checkedMaterial = uWinMan.RegisterShader(ev->GetString(1));
}

void UICheckBox::SetUncheckedShader(mEvent *ev)
{
	uncheckedMaterial = uWinMan.RegisterShader(ev->GetString(1));
}

void UICheckBox::Draw()
{
	UpdateData();
	if (!depressed) {
		Draw3DBox(getClientFrame(), false, borderColor, localAlpha);
	}
	SetColor(foregroundColor, localAlpha);
	const UIRect2D square(indent, (frame.height - boxHeight) * 0.5f, boxWidth, boxHeight);
	UIReggedMaterial *material = checked ? checkedMaterial : uncheckedMaterial;
	if (material) {
		uii.StretchPic(square.x, square.y, square.width, square.height, 0, 0, 1, 1, material->handle);
	} else {
		DrawBox(square, checked ? UBlue : UBlack, localAlpha);
	}
	// The indent is applied on both sides of the square: 2 * 16 + 16 starts the title at x = 48.
	DrawTitle(2 * indent + boxWidth, (frame.height - (float)getTitleHeight()) * 0.5f - 1);
}
