/*
 * Steps through a list of values and publishes the chosen one to the linked cvar and command.
 * Arrow presses and keys move currentItem through ScrollPrev or ScrollNext and then call
 * UpdateData. Draw first calls UpdateUIElement, which picks the item from the cvar, so the cvar
 * decides what is shown. currentItem stays 0 until the first AddItem, and code that uses it as an
 * index checks for that first.
 */
#include "ui/uspinner.h"

#include "client/keycodes.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/ulistbox.h"
#include "ui/uwinman.h"

ResponseDef<mClass> UIList::Responses[] = {
	{&W_LeftMouseDown, MResponse(&UIList::Pressed)},
	{&W_LeftMouseUp, MResponse(&UIList::Released)},
	{&EV_Layout_AddListItem, MResponse(&UIList::LayoutAddListItem)},
	{nullptr, nullptr},
};
CLASS_DECLARATION(UIList, "UIList", "UIWidget", nullptr)

UIList::UIList()
{
	indent = 0;
	AllowActivate(true);
	leftArrowMaterial = uWinMan.RegisterShader("gfx/2d/arrow_left.tga");
	rightArrowMaterial = uWinMan.RegisterShader("gfx/2d/arrow_right.tga");
}

UIList::~UIList()
{
	for (int i = 1; i <= items.NumObjects(); i++) {
		delete items.ObjectAt(i);
	}
}

void UIList::AddItem(str value, str text)
{
	items.AddObject(new UIListItem(value, text));
	// Each added item moves the selection back to the first one; with a linked cvar, the next Draw
	// selects the matching item again.
	currentItem = 1;
}

void UIList::ScrollNext()
{
	// Stops at the last item instead of wrapping round. In an empty list 0 < 0 fails, so
	// currentItem stays 0.
	if (currentItem < items.NumObjects()) {
		currentItem++;
	}
}

// Without items there is no first item to stop at.
void UIList::ScrollPrev()
{
	if (!items.NumObjects()) {
		return;
	}
	if (currentItem > 1) {
		currentItem--;
	} else {
		currentItem = 1;
	}
}

void UIList::FrameInitialized()
{
	leftArrowRect = UIRect2D(clipRect.x, clipRect.y, arrowWidth, frame.height);
	rightArrowRect = UIRect2D(clipRect.x + clipRect.width - arrowWidth, clipRect.y, arrowWidth, frame.height);
}

void UIList::UpdateData()
{
	if (!currentItem) {
		return;
	}
	const str &value = items.ObjectAt(currentItem)->value;
	if (linkCvarName.length()) {
		uii.UI_Cvar_Set(linkCvarName.c_str(), value.c_str());
	}
	if (linkCommand.length()) {
		uii.Cbuf_AddText((linkCommand + " " + value + "\n").c_str());
	}
}

// Values match exactly, letter case included; an unmatched value keeps the
// item shown. A missing cvar takes the first item, when there is one.
void UIList::UpdateUIElement()
{
	if (!linkCvarName.length()) {
		return;
	}
	if (!UI_FindCvar(linkCvarName.c_str())) {
		if (items.NumObjects()) {
			currentItem = 1;
			// This issues the link command as well as writing the first item's value to the cvar.
			UpdateData();
		}
		return;
	}
	const char *text = UI_GetCvarString(linkCvarName.c_str(), nullptr);
	const str value(text ? text : "");
	for (int i = 1; i <= items.NumObjects(); i++) {
		// cmp gives 0 on equality. The search stops at the first match, so of two items with the
		// same value the earlier is selected.
		if (!items.ObjectAt(i)->value.cmp(value.c_str())) {
			currentItem = i;
			return;
		}
	}
}

// The mouse path calls no command handler; only the keys do.
void UIList::Pressed(mEvent *ev)
{
	// Recomputed at each press, so that the hit test uses the current clipRect.
	FrameInitialized();
	const UIPoint2D p(ev->GetFloat(1), ev->GetFloat(2));
	if (leftArrowRect.contains(p)) {
		leftPressed = true;
		ScrollPrev();
		UpdateData();
	} else if (rightArrowRect.contains(p)) {
		rightPressed = true;
		ScrollNext();
		UpdateData();
	}
}

void UIList::Released(mEvent *)
{
	leftPressed = false;
	rightPressed = false;
}

bool UIList::KeyEvent(int key, unsigned)
{
	if (key == K_RIGHTARROW) {
		ScrollNext();
	} else if (key == K_LEFTARROW) {
		ScrollPrev();
	} else {
		return false;
	}
	UpdateData();
	// Runs even when the list was already at its end and the item did not change.
	if (commandHandler && currentItem) {
		commandHandler(items.ObjectAt(currentItem)->value.c_str(), nullptr);
	}
	return true;
}

void UIList::CharEvent(int)
{
}

void UIList::LayoutAddListItem(mEvent *ev)
{
	const str value(ev->GetString(1));
	const str text(ev->NumArgs() >= 2 ? ev->GetString(2) : "");
	AddItem(value, text);
}

void UIList::DrawArrow(float x, bool pressed, UIReggedMaterial *material)
{
	Draw3DBox(x, 0, arrowWidth, frame.height, pressed, borderColor, localAlpha);
	if (material) {
		uii.StretchPic(x + 2, 2, arrowWidth - 4, frame.height - 4, 0, 0, 1, 1, material->handle);
	}
}

void UIList::Draw()
{
	UpdateUIElement();
	if (currentItem && font) {
		const UIListItem *item = items.ObjectAt(currentItem);
		const str &shown = item->text.length() ? item->text : item->value;
		font->setColor(foregroundColor);
		// Centres the text: 60 wide in a frame of 200, it starts at 100 - 30 = 70. A font 12 high
		// in a frame of 20 is printed at y = 4 - 1 = 3.
		const float x = frame.width * 0.5f - (float)(font->getWidth(shown.c_str(), -1) / 2);
		const float y = (frame.height - (float)font->getHeight()) * 0.5f - 1;
		font->Print(x, y, shown.c_str(), -1);
	}
	DrawArrow(0, leftPressed, leftArrowMaterial);
	DrawArrow(frame.width - arrowWidth, rightPressed, rightArrowMaterial);
}
