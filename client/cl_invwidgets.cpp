/*
 * Shows the inventory as a bar of type buttons with a column of items beside it, and turns keys,
 * clicks and console commands into item use. UI_DoInventory copies client_inv into inv_shown and
 * opens one bar, kept in inv_widget. VerifyTypeUp is where the current type changes and the column
 * is replaced; VerifyItemUp is where the selection changes. Input ends in UseItem, which queues
 * console text. Inactivity, a cinematic or a choice made without mouse mode leads to
 * UI_CloseInventory, which hides the widgets at once and leaves their deletion to a later event.
 */
#include "client/cl_invwidgets.h"

#include <cmath>
#include <cstring>

#include "client/cl_ref.h"
#include "client/cl_ui.h"
#include "client/client.h"
#include "client/keycodes.h"
#include "client/keys.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "renderer/tr_types.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"
#include "world/tiki_public.h"

// The one open bar, null when there is none. It is cleared as soon as closing starts, while the
// bar object itself lives a little longer.
mSafePtr<VexlInventory> inv_widget;
// The bar and its column point into this copy, so it must not be reassigned under an open bar;
// UI_DoInventory returns early when one exists.
inventory_t inv_shown;

mEvent EV_Inv_Timeout("_timeout", EVFLAG_DEFAULT, nullptr, nullptr, "Timeout of the menu from inactivity");

// Seconds without input before the bar closes, and what a used key adds.
#define INV_TIMEOUT 5.0f
// Player-state slot whose bit 0 is set while a cinematic runs.
#define INV_STAT_CINEMATIC 14
// 1/333: the bob and spin rate per millisecond.
#define INV_MOTION_RATE 0.003003003f
// Puts the largest extent of a model of scale 1 just inside a 30-degree view.
#define INV_VIEW_DISTANCE 3.7313433f

static bool CL_InCinematic(void)
{
	return (cl.snap.ps.stats[INV_STAT_CINEMATIC] & 1) != 0;
}

static const float inv_white[4] = {1, 1, 1, 1};

//
// The bar
//

ResponseDef<mClass> VexlInventory::Responses[] = {
    {&W_MouseMoved, MResponse(&VexlInventory::OnMouseMove)},
    {&W_MouseEntered, MResponse(&VexlInventory::OnMouseEnter)},
    {&W_MouseExited, MResponse(&VexlInventory::OnMouseLeave)},
    {&W_LeftMouseDown, MResponse(&VexlInventory::OnMouseDown)},
    {&W_RightMouseDown, MResponse(&VexlInventory::OnMouseDown)},
    {&EV_Inv_Timeout, MResponse(&VexlInventory::Timeout)},
    {nullptr, nullptr},
};
CLASS_DECLARATION(VexlInventory, "VexlInventory", "UIWidget", nullptr)

VexlInventory::VexlInventory()
{
	AllowActivate(true);
	setBackgroundColor(UColor(0, 0, 0, 0), true);
}

VexlInventory::~VexlInventory()
{
	// The column is a window of its own and would outlive the bar, so dropping the current type
	// deletes it here. Once the window manager is gone, this is skipped.
	if (!UI_WindowManagerDead()) {
		VerifyTypeUp(nullptr, 0);
	}
}

int VexlInventory::TypeIndex(const inventory_type_t *type) const
{
	// Counts from 1, with 0 for no inventory or no type, which callers test before using it as an
	// index.
	return inventory && type ? inventory->types.IndexOfObject(const_cast<inventory_type_t *>(type)) : 0;
}

void VexlInventory::RestartTimeout()
{
	// Cancelling first keeps a single timeout pending; otherwise an older one would still close
	// the bar early.
	CancelEventsOfType(EV_Inv_Timeout);
	PostEvent(new mEvent(EV_Inv_Timeout), INV_TIMEOUT);
}

void VexlInventory::PlaySound(invsound_t which)
{
	if (!inventory || !uii.S_StartLocalSound) {
		return;
	}
	switch (which) {
	case INVSOUND_SELECT:
		uii.S_StartLocalSound(inventory->selectSound.c_str());
		break;
	case INVSOUND_REJECT:
		uii.S_StartLocalSound(inventory->rejectSound.c_str());
		break;
	case INVSOUND_CHANGE:
		uii.S_StartLocalSound(inventory->changeSound.c_str());
		break;
	}
}

// Makes type the current one and its column the open one; null closes the column. With an
// unchanged type the column and its selection stay, and only the timeout and, if asked for, the
// mouse position are refreshed.
void VexlInventory::VerifyTypeUp(inventory_type_t *type, int warp)
{
	RestartTimeout();
	if (type != currentType) {
		if (currentType && itemList) {
			delete itemList.Pointer();
		}
		currentType = type;
		if (type) {
			VexlItemList *list = new VexlItemList();
			itemList = list;
			// The type has to be set before Create, which measures the items to size the column.
			list->setType(type);
			if (inventory && inventory->cascade == INVCASCADE_RIGHT) {
				list->Create(screenFrame.x + screenFrame.width, screenFrame.y, this);
			} else {
				list->Create(screenFrame.x, screenFrame.y, this);
			}
		}
		if (currentType) {
			PlaySound(INVSOUND_CHANGE);
		}
	}
	if (warp && itemList && inventory) {
		// Puts the mouse in the middle of the type's button. With buttons of 100 by 64, the second
		// type gives x + 50 and y + 64 + 32 = 96. A null type never gets here, because its column
		// has just been deleted.
		const int position = TypeIndex(type);
		CL_SetMousePos(Q_SaturateToInt(screenFrame.x + (float)(inventory->width / 2)),
		               Q_SaturateToInt(screenFrame.y + (float)((position - 1) * inventory->height + inventory->height / 2)));
	}
}

void VexlInventory::WarpTo(int index)
{
	if (inventory && index >= 1 && index <= inventory->types.NumObjects()) {
		VerifyTypeUp(inventory->types.ObjectAt(index), 1);
	}
}

void VexlInventory::WarpTo(const char *name)
{
	if (!inventory) {
		return;
	}
	for (int i = 1; i <= inventory->types.NumObjects(); i++) {
		inventory_type_t *type = inventory->types.ObjectAt(i);
		// A null name takes the first type and stops there; a real name also selects that type's
		// first item. A name that matches nothing leaves the bar as it was.
		if (!name || !type->name.icmp(name)) {
			VerifyTypeUp(type, 1);
			// Read after VerifyTypeUp, which may have replaced the column.
			VexlItemList *list = itemList;
			if (name && list && currentType && currentType->items.NumObjects()) {
				list->VerifyItemUp(currentType->items.ObjectAt(1), 1);
			}
			return;
		}
	}
}

// Walks from start by step to the next item the player holds. A result outside 1 to count means
// none was found: with 3 items of which only the first is held, start 2 and step 1 end at 4.
int VexlInventory::FindFirstItem(int start, int step)
{
	const int count = currentType ? currentType->items.NumObjects() : 0;
	int i = start;
	while (i >= 1 && i <= count) {
		if (CL_HasInventoryItem(currentType->items.ObjectAt(i)->name.c_str())) {
			return i;
		}
		i += step;
	}
	return i;
}

void VexlInventory::ChangeItem(int step)
{
	if (!inventory || !inventory->types.NumObjects()) {
		return;
	}
	if (!currentType && !itemList) {
		WarpTo(1);
	}
	VexlItemList *list = itemList;
	if (!list || !currentType) {
		return;
	}
	// Zero means nothing is selected yet. The step is then skipped and item 1 is taken, held or
	// not.
	const int b = list->selected ? currentType->IndexOfItemPtr(list->selected) : 0;
	int c = 1;
	if (b) {
		c = FindFirstItem(b + step, step);
		if (c < 1 || c > currentType->items.NumObjects()) {
			const int numTypes = inventory->types.NumObjects();
			const int position = TypeIndex(currentType);
			if (!position) {
				VerifyTypeUp(inventory->types.ObjectAt(1), 0);
				c = FindFirstItem(1, step);
			} else {
				// Past the end of this type the search moves to the neighbouring type, wrapping at
				// both ends: with 4 types, 4 + 1 becomes 1 and 1 - 1 becomes 4.
				int e = position + step;
				if (e > numTypes) {
					e = 1;
				} else if (e < 1) {
					e = numTypes;
				}
				inventory_type_t *next = inventory->types.ObjectAt(e);
				VerifyTypeUp(next, 0);
				// Enters the new type from the side the step comes from, its first item going
				// forward and its last going back. If the player holds nothing there, item 1 is
				// shown anyway; no further type is tried.
				c = FindFirstItem(step > 0 ? 1 : next->items.NumObjects(), step);
				if (c < 1 || c > next->items.NumObjects()) {
					c = 1;
				}
			}
		}
	}
	// VerifyTypeUp may have deleted the list fetched above, so it is read again before use.
	list = itemList;
	if (list && currentType && c >= 1 && c <= currentType->items.NumObjects()) {
		list->VerifyItemUp(currentType->items.ObjectAt(c), 0);
	}
}

void VexlInventory::OnMouseDown(mEvent *ev)
{
	if (!inventory || !inventory->height) {
		return;
	}
	const UIPoint2D p = MouseEventToClientPoint(ev);
	// Rows count from 1: with buttons 64 high, y = 130 gives floor(2.03) + 1 = 3. The zero height
	// that would break the division is turned away above.
	const int index = Q_SaturateToInt(floorf(p.y / (float)inventory->height) + 1.0f);
	if (index < 1 || index > inventory->types.NumObjects()) {
		return;
	}
	// Remembered before VerifyTypeUp overwrites it. The first click on a button opens its type; a
	// click on the type already open goes on to its first item.
	inventory_type_t *before = currentType;
	inventory_type_t *type = inventory->types.ObjectAt(index);
	VerifyTypeUp(type, 1);
	VexlItemList *list = itemList;
	if (list && before == type && type->items.NumObjects()) {
		list->VerifyItemUp(type->items.ObjectAt(1), 1);
	}
}

void VexlInventory::OnMouseEnter(mEvent *)
{
	SetHovermaterialActive(true);
}

void VexlInventory::OnMouseMove(mEvent *)
{
}

void VexlInventory::OnMouseLeave(mEvent *)
{
}

void VexlInventory::Timeout(mEvent *)
{
	UI_CloseInventory();
}

// Word n (from 0) of the key's binding, words separated by blanks; the
// binding is read as at most 1023 characters.
static str BoundWord(int key, int n)
{
	char binding[1024];
	const char *bound = Key_GetBinding(key);
	Q_strncpyz(binding, bound ? bound : "", sizeof(binding));
	char *p = binding;
	for (;;) {
		while (*p == ' ' || *p == '\t') {
			p++;
		}
		const char *start = p;
		while (*p && *p != ' ' && *p != '\t') {
			p++;
		}
		// The test reads n before lowering it. For word 1 of "warpinv a", the first word sees 1
		// and moves on, the second sees 0 and is cut off and returned. Asking for word 2 reaches
		// the end and gives an empty string.
		if (!n--) {
			*p = 0;
			return str(start);
		}
		if (!*p) {
			return str();
		}
	}
}

// Up and the wheel up go back, the other keys forward, wrapping at both ends.
static int StepIndex(int index, int count, int key)
{
	// No valid current position, such as 0 for nothing selected, starts at 1 whatever the key.
	if (index < 1 || index > count) {
		return 1;
	}
	index += key == K_UPARROW || key == K_MWHEELUP ? -1 : 1;
	if (index < 1) {
		return count;
	}
	return index > count ? 1 : index;
}

void VexlInventory::StepType(int key)
{
	const int index = StepIndex(TypeIndex(currentType), inventory->types.NumObjects(), key);
	VerifyTypeUp(inventory->types.ObjectAt(index), 1);
}

void VexlInventory::StepItem(int key)
{
	VexlItemList *list = itemList;
	// KeyEvent calls this only with a selected item and a type that has items, so neither pointer
	// is null and the index is valid.
	const int index = StepIndex(currentType->IndexOfItemPtr(list->selected), currentType->items.NumObjects(), key);
	list->VerifyItemUp(currentType->items.ObjectAt(index), 1);
}

bool VexlInventory::KeyEvent(int key, unsigned time)
{
	if (CL_InCinematic()) {
		UI_CloseInventory();
		return false;
	}
	if (!inventory || !inventory->types.NumObjects()) {
		return true;
	}
	VexlItemList *list = itemList;
	// Decides what the keys mean: without a selected item they move along the types, with one they
	// move along the items of the open column.
	const bool itemActive = currentType && list && list->selected;

	const str word = BoundWord(key, 0);
	const str second = BoundWord(key, 1);
	int hand = 0;  // 1 left, 2 right
	str name;
	bool hasName = false;
	if (!word.icmp("+attackleft")) {
		hand = 1;
		name = word;
		hasName = true;
	} else if (!word.icmp("+attackright")) {
		hand = 2;
		name = word;
		hasName = true;
	} else if (!word.icmp("warpinv")) {
		name = second;
		hasName = second.length() > 0;
	} else if (!word.icmp("inventory")) {
		UI_CloseInventory();
		return true;
	} else if (!word.icmp("nextinv")) {
		NextItem();
		return true;
	} else if (!word.icmp("previnv")) {
		PrevItem();
		return true;
	}

	// Arrows steer the bar only in mouse mode, while the wheel does so in either mode.
	const bool upDown = (key == K_UPARROW || key == K_DOWNARROW) && mouseMode;
	const bool wheel = key == K_MWHEELUP || key == K_MWHEELDOWN;
	const bool leftRight = (key == K_LEFTARROW || key == K_RIGHTARROW) && mouseMode;
	// The arrow that points from the bar to the column. It enters the column, and the opposite
	// arrow returns to the type button.
	const int towardsColumn = inventory->cascade == INVCASCADE_LEFT ? K_LEFTARROW : K_RIGHTARROW;
	if (!itemActive) {
		if (upDown || wheel) {
			StepType(key);
			return true;
		}
		if (leftRight) {
			if (!currentType || !list) {
				return true;
			}
			if (key == towardsColumn && currentType->items.NumObjects()) {
				list->VerifyItemUp(currentType->items.ObjectAt(1), 1);
			}
		} else if (hasName) {
			WarpTo(name.c_str());
		}
	} else {
		if (leftRight) {
			if (key != towardsColumn) {
				VerifyTypeUp(currentType, 1);
				list->VerifyItemUp(nullptr, 0);
			}
		} else if (upDown || wheel || (hasName && !name.icmp(currentType->name.c_str()))) {
			// Also reached by a warpinv key naming the open type, so pressing that key repeatedly
			// steps forward through its items and wraps.
			if (!currentType->items.NumObjects()) {
				return true;
			}
			StepItem(key);
		} else if (hand == 1) {
			list->OnLeftMouseDown(nullptr);
		} else if (hand == 2) {
			list->OnRightMouseDown(nullptr);
		} else if (hasName) {
			WarpTo(name.c_str());
		} else {
			CL_Key_ForceCommand(key, (int)time);
			return true;
		}
	}
	// The use of an item above may already have closed the bar. This object still exists then,
	// because its removal is only a posted event, and its timeout has been cancelled.
	PostponeEvent(EV_Inv_Timeout, INV_TIMEOUT);
	return true;
}

void VexlInventory::Draw()
{
	if (!inventory) {
		return;
	}
	const UIWidget *under = uWinMan.FindResponder(UIPoint2D((float)uid.mouseX, (float)uid.mouseY));
	uii.SetColor(inv_white);
	for (int i = 1; i <= inventory->types.NumObjects(); i++) {
		const inventory_type_t *type = inventory->types.ObjectAt(i);
		const UIReggedMaterial *m = type->buttonMaterial;
		// Only the current type leaves its plain button look: hover while the mouse is over the
		// bar, selected while it is elsewhere, for instance in the column.
		if (type == currentType) {
			m = under == this ? type->hoverMaterial : type->selMaterial;
		}
		if (m) {
			uii.StretchPic(0, (float)((i - 1) * inventory->height), (float)inventory->width,
			               (float)inventory->height, 0, 0, 1, 1, m->handle);
		}
	}
}

//
// The item column
//

ResponseDef<mClass> VexlItemList::Responses[] = {
    {&W_LeftMouseDown, MResponse(&VexlItemList::OnLeftMouseDown)},
    {&W_RightMouseDown, MResponse(&VexlItemList::OnRightMouseDown)},
    {&W_LeftMouseUp, MResponse(&VexlItemList::Nothing)},
    {&W_RightMouseUp, MResponse(&VexlItemList::Nothing)},
    {&W_MouseExited, MResponse(&VexlItemList::Nothing)},
    {&W_MouseMoved, MResponse(&VexlItemList::OnMouseMove)},
    {&W_MouseEntered, MResponse(&VexlItemList::OnMouseEnter)},
    {&W_Destroyed, MResponse(&VexlItemList::OnMenuKilled)},
    {nullptr, nullptr},
};
CLASS_DECLARATION(VexlItemList, "VexlItemList", "UIWidget", nullptr)

VexlItemList::VexlItemList()
{
	setBackgroundColor(UColor(0, 0, 0, 0), true);
}

void VexlItemList::Create(float x, float y, VexlInventory *listOwner)
{
	float W = 0;
	float H = 0;
	// The column is as wide as its widest item and as high as all of them together: 64 by 32 and
	// 96 by 48 give 96 by 80.
	for (int i = 1; type && i <= type->items.NumObjects(); i++) {
		const inventory_item_t *item = type->items.ObjectAt(i);
		W = (float)item->width > W ? (float)item->width : W;
		H += (float)item->height;
	}
	const int cascade = listOwner && listOwner->inventory ? listOwner->inventory->cascade : INVCASCADE_LEFT;
	if (cascade == INVCASCADE_RIGHT) {
		InitFrame(nullptr, x, y, W, H, BORDERSTYLE_NONE, "verdana-12");
	} else if (cascade == INVCASCADE_LEFT) {
		// The x given is the bar's left edge, so the column is moved by its own width to end where
		// the bar begins.
		InitFrame(nullptr, x - W, y, W, H, BORDERSTYLE_NONE, "verdana-12");
	} else {
		Com_DPrintf("VexlItemList::Create : Invalid cascade for inventory list\n");
	}
	if (listOwner) {
		owner = listOwner;
	}
}

bool VexlItemList::HasAnyItems()
{
	for (int i = 1; type && i <= type->items.NumObjects(); i++) {
		if (CL_HasInventoryItem(type->items.ObjectAt(i)->name.c_str())) {
			return true;
		}
	}
	return false;
}

void VexlItemList::VerifyItemUp(inventory_item_t *item, int warp)
{
	if (owner) {
		owner->RestartTimeout();
	}
	// Both follow together: selected is what gets drawn and stepped from, hovered is what UseItem
	// acts on. Null clears both, and a click then does nothing.
	selected = hovered = item;
	if (owner) {
		owner->PlaySound(INVSOUND_CHANGE);
	}
	const int index = item && type ? type->IndexOfItemPtr(item) : 0;
	if (warp && index) {
		int top = 0;
		// Items differ in height, so the rows above are added up. For heights 32, 48 and 40 the
		// third item starts at 80, and the mouse goes to 80 + 20 = 100.
		for (int i = 1; i < index; i++) {
			top += type->items.ObjectAt(i)->height;
		}
		CL_SetMousePos(Q_SaturateToInt(screenFrame.x + (float)(item->width / 2)),
		               Q_SaturateToInt(screenFrame.y + (float)(top + item->height / 2)));
	}
}

void VexlItemList::OnMouseMove(mEvent *ev)
{
	if (!type) {
		return;
	}
	const UIPoint2D p = MouseEventToClientPoint(ev);
	float top = 0;
	for (int i = 1; i <= type->items.NumObjects(); i++) {
		inventory_item_t *item = type->items.ObjectAt(i);
		if (p.x >= 0 && p.x < (float)item->width && p.y >= top && p.y < top + (float)item->height) {
			// Movement within the selected item is ignored, otherwise every mouse event would
			// replay the change sound and restart the timeout.
			if (item != selected) {
				VerifyItemUp(item, 0);
			}
			return;
		}
		top += (float)item->height;
	}
}

void VexlItemList::OnMenuKilled(mEvent *)
{
	VerifyItemUp(nullptr, 0);
}

void VexlItemList::Nothing(mEvent *)
{
}

void VexlItemList::OnMouseEnter(mEvent *)
{
	SetHovermaterialActive(true);
}

void VexlItemList::OnLeftMouseDown(mEvent *ev)
{
	MouseDown(ev, true);
}

void VexlItemList::OnRightMouseDown(mEvent *ev)
{
	MouseDown(ev, false);
}

// A real click (with an event) follows the binding of its button: the other
// hand's attack acts as the other button, and any other command is left to
// the button alone. Keys of the bar call this without an event.
void VexlItemList::MouseDown(mEvent *ev, bool left)
{
	if (CL_InCinematic()) {
		UI_CloseInventory();
		return;
	}
	if (!hovered) {
		return;
	}
	if (owner) {
		owner->RestartTimeout();
	}
	if (ev) {
		const str word = BoundWord(left ? K_MOUSE1 : K_MOUSE2, 0);
		if (!word.icmp(left ? "+attackright" : "+attackleft")) {
			// Passing no event skips the binding test the second time, so two buttons bound
			// crosswise cannot send each other round in circles.
			MouseDown(nullptr, !left);
			return;
		}
		if (word.length() && word.icmp(left ? "+attackleft" : "+attackright")) {
			return;
		}
	}
	UseItem(left);
}

void VexlItemList::UseItem(bool left)
{
	const inventory_item_t *item = hovered;
	// MouseDown has already made sure that hovered is set. The item is refused if the player lacks
	// it, if it is marked EQUIP_NONE, or if it asks for an ammunition check and the count is 0.
	bool usable = CL_HasInventoryItem(item->name.c_str()) && !(item->equip & EQUIP_NONE);
	if (usable && item->checkAmmo) {
		int amount, maxAmount;
		CL_AmmoCount(item->ammoName.c_str(), &amount, &maxAmount);
		usable = amount != 0;
	}
	str text;
	if (usable) {
		const char *name = item->name.c_str();
		const int handBit = left ? EQUIP_LEFT : EQUIP_RIGHT;
		// The first match wins: an own command, then both hands, then the hand of the button, then
		// plain use. An item with only EQUIP_LEFT clicked with the right button matches none,
		// leaves the text empty and is rejected.
		if (item->command.length()) {
			text = va("%s\n", item->command.c_str());
		} else if (item->equip & EQUIP_DUAL) {
			text = va("use \"%s\" dualhand\n", name);
		} else if (item->equip & handBit) {
			text = va(left ? "use \"%s\" lefthand\n" : "use \"%s\" righthand\n", name);
		} else if (item->equip & EQUIP_USE) {
			text = va("use \"%s\"\n", name);
		}
	}
	if (!text.length()) {
		if (owner) {
			owner->PlaySound(INVSOUND_REJECT);
		}
		return;
	}
	uii.Cbuf_AddText(text.c_str());
	if (owner) {
		owner->PlaySound(INVSOUND_SELECT);
		// Without mouse mode the bar is there for one quick choice, so using an item closes it; in
		// mouse mode it stays open for more.
		if (!owner->mouseMode) {
			UI_CloseInventory();
		}
	}
}

void VexlItemList::Draw()
{
	if (!type) {
		return;
	}
	uii.SetColor(inv_white);
	if (const UIReggedMaterial *bg = type->bgMaterial) {
		if (type->bgTile) {
			uii.TilePic(0, 0, frame.width, frame.height, bg->handle);
		} else {
			uii.StretchPic(0, 0, frame.width, frame.height, 0, 0, 1, 1, bg->handle);
		}
	}
	float top = 0;
	for (int i = 1; i <= type->items.NumObjects(); i++) {
		const inventory_item_t *item = type->items.ObjectAt(i);
		const float w = (float)item->width;
		const float h = (float)item->height;
		const bool isSelected = item == selected;
		if (item->ammoName.length() && item->barMaterial) {
			int amount, maxAmount;
			CL_AmmoCount(item->ammoName.c_str(), &amount, &maxAmount);
			// A maximum of 0, as for unknown ammunition, gives an empty bar instead of a division
			// by zero, and the ratio is kept within 0 and 1.
			float r = maxAmount ? (float)amount / (float)maxAmount : 0;
			r = r < 0 ? 0 : r > 1 ? 1 : r;
			const refHandle_t bar = item->barMaterial->handle;
			if (item->barWidth || item->barHeight) {
				const float bh = (float)item->barHeight * r;
				re.TilePicOffset(0, top + h - bh, (float)item->barWidth, bh, bar, item->barOffsetX,
				                 item->barOffsetY);
			} else {
				// The bar grows from the bottom edge. For 25 of 100 rounds in an item 64 high, it
				// starts 48 below the top and is 16 high.
				re.TilePicOffset(0, top + h * (1 - r), w, h * r, bar, item->barOffsetX, item->barOffsetY);
			}
		}
		if (item->bgMaterial) {
			uii.StretchPic(0, top, w, h, 0, 0, 1, 1, item->bgMaterial->handle);
		}
		if (isSelected && item->selItemMaterial && !item->selItemShaderOnTop) {
			uii.StretchPic(0, top, w, h, 0, 0, 1, 1, item->selItemMaterial->handle);
		}
		if (CL_HasInventoryItem(item->name.c_str())) {
			const float *mw = item->modelWindow;
			// The model is placed in screen coordinates, so the column's position is added, unlike
			// for the pictures, which count from its corner. A window of 0.25 0 0.5 1 on an item
			// 80 wide starts at 20 and is 40 wide.
			CL_DrawItemModel(item->world, screenFrame.x + w * mw[0], screenFrame.y + top + h * mw[1], w * mw[2],
			                 h * mw[3], isSelected, item->world.anim);
		}
		// Returns to 2D drawing after the model's scene; the overlay and the next item's pictures
		// depend on it.
		set2D();
		if (isSelected && item->selItemMaterial && item->selItemShaderOnTop) {
			uii.SetColor(inv_white);
			uii.StretchPic(0, top, w, h, 0, 0, 1, 1, item->selItemMaterial->handle);
		}
		top += h;
	}
}

//
// One model in a rectangle
//

void CL_DrawItemModel(const item_properties_t &props, float x, float y, float width, float height, bool moving,
                      const str &anim)
{
	const refHandle_t model = re.RegisterModel(props.model.c_str());
	vec3_t angles;
	const float t = (float)uid.time;
	for (int i = 0; i < 3; i++) {
		angles[i] = props.angles[i];
		if (moving && props.move == INVMOVE_BOB) {
			// Swings around the base angle by at most the delta: 45 degrees swings between -45 and
			// +45, about 2.1 seconds per cycle. Spin below grows steadily instead, where 45 turns
			// about 135 degrees per second.
			angles[i] += sinf(t * INV_MOTION_RATE) * props.angleDeltas[i];
		} else if (moving && props.move == INVMOVE_SPIN) {
			angles[i] += props.angleDeltas[i] * INV_MOTION_RATE * t;
		}
	}
	vec3_t mins, maxs;
	re.ModelBounds(model, mins, maxs);
	float extent = 0;
	for (int i = 0; i < 3; i++) {
		const float e = maxs[i] - mins[i];
		extent = e > extent ? e : extent;
	}
	vec3_t origin;
	// Scale stretches the viewing distance, not the model. An extent of 40 at scale 1 stands 20 *
	// 3.73 = 74.6 away; scale 2 doubles that, and the model looks smaller.
	origin[0] = extent * 0.5f * INV_VIEW_DISTANCE * props.scale;
	origin[1] = (mins[1] + maxs[1]) * 0.5f;
	// Half the sum of the bounds is the model's middle. A model reaching from 0 to 20 in height is
	// lowered by 10 to sit centred in the view.
	origin[2] = (mins[2] + maxs[2]) * -0.5f;
	vec3_t rotateOffset, offset;
	VectorCopy(props.rotateOffset, rotateOffset);
	VectorCopy(props.offset, offset);
	CL_Draw3DModel(x, y, width, height, model, origin, rotateOffset, offset, angles, anim);
}

void CL_Draw3DModel(float x, float y, float width, float height, int model, float *origin, float *rotateOffset,
                    float *offset, float *angles, str anim)
{
	refEntity_t entity;
	refSceneDef_t scene;
	memset(&entity, 0, sizeof(entity));
	memset(&scene, 0, sizeof(scene));
	AnglesToAxis(angles, entity.axis);
	vec3_t turned;
	for (int i = 0; i < 3; i++) {
		// Expresses the rotate offset in the model's turned axes, so it swings round with the
		// model, while the plain offset below stays fixed in the view.
		turned[i] = rotateOffset[0] * entity.axis[0][i] + rotateOffset[1] * entity.axis[1][i] +
		            rotateOffset[2] * entity.axis[2][i];
	}
	// Writes the sum back into the caller's origin; a caller that wants to reuse its array has to
	// fill it again.
	VectorAdd(origin, offset, origin);
	VectorAdd(origin, turned, entity.origin);
	entity.scale = 1.0f;
	entity.crossblend_lerp = -1.0f;
	entity.hModel = model;
	entity.anim_active = 1;
	if (anim.length()) {
		entity.anim = entity.oldanim = TIKI_Anim_NumForName(re.TIKI_GetHandle(model), anim.c_str());
	}
	scene.sceneFlags = SCENEFLAG_NOWORLDMODEL;
	AxisClear(scene.viewaxis);
	scene.fov_x = scene.fov_y = 30.0f;
	// Layout files place the model: their numbers saturate.
	scene.x = Q_SaturateToInt(x);
	scene.y = Q_SaturateToInt(y);
	scene.width = Q_SaturateToInt(width);
	scene.height = Q_SaturateToInt(height);
	scene.time = cl.serverTime;
	re.ClearScene();
	re.AddRefEntityToScene(&entity);
	re.RenderScene(&scene);
}

//
// Opening and closing
//

bool CL_DoIHaveThisItem(const char *)
{
	return true;
}

void UI_DoInventory(int mouseMode)
{
	if (CL_InCinematic() || inv_widget) {
		return;
	}
	inv_shown = client_inv;
	// Both loops run backwards because removing an entry shifts those after it. Only the copy
	// loses entries; client_inv keeps its own ownership of the items.
	for (int t = inv_shown.types.NumObjects(); t >= 1; t--) {
		inventory_type_t *type = inv_shown.types.ObjectAt(t);
		for (int i = type->items.NumObjects(); i >= 1; i--) {
			if (!CL_DoIHaveThisItem(type->items.ObjectAt(i)->name.c_str())) {
				type->RemoveItemAt(i);
			}
		}
		if (!type->items.NumObjects()) {
			// Unlinked before the delete, or the next Clear of inv_shown would delete the type a
			// second time.
			inv_shown.types.RemoveObjectAt(t);
			delete type;
		}
	}
	if (!inv_shown.types.NumObjects()) {
		UI_UpdateCenterPrint("- No inventory -", 1.0f);
		return;
	}
	VexlInventory *bar = new VexlInventory();
	inv_widget = bar;
	bar->setInventory(&inv_shown);
	const float w = (float)client_inv.width;
	const float h = (float)(client_inv.types.NumObjects() * client_inv.height);
	const float y = (float)client_inv.vertOffset;
	if (client_inv.align == INVALIGN_LEFT) {
		bar->InitFrame(nullptr, (float)client_inv.horizOffset, y, w, h, BORDERSTYLE_NONE, "verdana-12");
	} else if (client_inv.align == INVALIGN_RIGHT) {
		// The offset is added on this side too, so a negative value moves the bar inwards: 640 -
		// 100 - 20 starts it at 520.
		bar->InitFrame(nullptr, (float)(cls.glconfig.vidWidth - client_inv.width + client_inv.horizOffset), y, w,
		               h, BORDERSTYLE_NONE, "verdana-12");
	} else {
		Com_DPrintf("UI_DoInventory : Invalid alignment specified for inventory\n");
	}
	uWinMan.ActivateControl(bar);
	if (mouseMode) {
		IN_MouseOn();
	}
	bar->mouseMode = mouseMode;
}

int UI_CloseInventory(void)
{
	VexlInventory *bar = inv_widget;
	if (!bar || bar->isDying()) {
		return 0;
	}
	// The bar may be closing from inside its own handlers or its list's:
	// it is hidden and marked now, and removed by the pending events.
	inv_widget = nullptr;
	bar->dying = true;
	// Must come before the removal is posted, or it would cancel that event as well. It also drops
	// the pending timeout.
	bar->CancelPendingEvents();
	bar->setShow(false);
	// The column was created without a parent, so it has to be hidden separately. The bar's
	// destructor deletes it later.
	if (VexlItemList *list = bar->itemList) {
		list->setShow(false);
	}
	bar->PostEvent(new mEvent(mEV_Remove), 0);
	UI_FocusMenuIfExists();
	return 1;
}

//
// Console commands
//

void UI_DoInventory_f(void)
{
	UI_DoInventory(1);
	// Tested because no bar exists after UI_DoInventory during a cinematic or when there are no
	// types to show.
	if (VexlInventory *bar = inv_widget) {
		bar->WarpTo(1);
	}
}

void UI_WarpInventory(void)
{
	UI_DoInventory(0);
	if (Cmd_Argc() != 2) {
		Com_Printf("Usage: warpinv <slot_name>");
	}
	if (VexlInventory *bar = inv_widget) {
		bar->WarpTo(Cmd_Argc() > 1 ? Cmd_Argv(1) : "");
	}
}

void UI_NextInventory(void)
{
	UI_DoInventory(0);
	if (VexlInventory *bar = inv_widget) {
		// Opens the first type, so that there is a current type and a column to step in.
		bar->WarpTo(1);
		bar->NextItem();
	}
}

void UI_PrevInventory(void)
{
	UI_DoInventory(0);
	if (VexlInventory *bar = inv_widget) {
		bar->WarpTo(1);
		bar->PrevItem();
	}
}

// "inv_restart", also run at UI start-up. A file that is missing (or an
// empty name, which the file system refuses as a fatal error) leaves no
// types with the tokenizer's message: a drop error here would repeat at
// every start-up of the UI.
void UI_LoadInventory_f(void)
{
	// An open bar would go on showing the old definition from inv_shown, so it is closed before
	// the reload.
	UI_CloseInventory();
	if (!FS_Initialized()) {
		return;  // headless programs start the UI without game files
	}
	const char *file = Cvar_VariableString("ui_inventoryfile");
	// With a null buffer FS_ReadFile only reports the length, negative when the file is missing.
	// The types are cleared so that nothing of an earlier file stays on offer.
	if (!file[0] || FS_ReadFile(file, nullptr) < 0) {
		Com_Printf("Couldn't load %s\n", file);
		client_inv.Clear();
		return;
	}
	CL_LoadInventory(file, &client_inv);
}
