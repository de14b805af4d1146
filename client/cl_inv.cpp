/*
 * Turns an inventory text into types and items, manages their lifetime and answers lookups by item
 * name. CL_LoadInventory empties the target and gives the script to an invlistener, whose Load
 * makes one event from each line: the first token is the keyword, the rest are string arguments.
 * The handlers share the cursor curtype and curitem, so a typedef has to come before its items,
 * and an item before its own settings. A handler that rejects its line throws an invError_t; Load
 * catches it, prints it and empties the types. The closing lookups change nothing.
 */
#include "client/cl_inv.h"

#include "client/client.h"
#include "common/common.h"
#include "framework/script.h"
#include "ui/uwinman.h"

inventory_t client_inv;

//
// Items, types and the definition
//

void inventory_item_t::ReleaseOwner()
{
	// Pairs with one earlier AddOwner. An item held by client_inv and by inv_shown counts 2: the
	// first release leaves 1 and keeps it, the second reaches 0 and deletes it. Callers must not
	// touch the item after this call.
	if (--owners <= 0) {
		delete this;
	}
}

inventory_type_t::inventory_type_t(const inventory_type_t &other)
    : name(other.name), bgTile(other.bgTile), buttonMaterial(other.buttonMaterial), bgMaterial(other.bgMaterial),
      hoverMaterial(other.hoverMaterial), selMaterial(other.selMaterial)
{
	// The pointers are shared, not the items duplicated. Going through AddItem gives every shared
	// item one more owner; copying the container alone would leave the count short, and the first
	// list to go would delete items the other still shows.
	for (int i = 1; i <= other.items.NumObjects(); i++) {
		AddItem(other.items.ObjectAt(i));
	}
}

inventory_type_t::~inventory_type_t()
{
	// From the end down, because each removal shifts the entries behind it; counting up would skip
	// every second item.
	for (int i = items.NumObjects(); i >= 1; i--) {
		RemoveItemAt(i);
	}
}

void inventory_type_t::AddItem(inventory_item_t *item)
{
	// The list takes its count here and RemoveItemAt gives it back, so items should change through
	// these two only.
	item->AddOwner();
	items.AddObject(item);
}

void inventory_type_t::RemoveItemAt(int index)
{
	// The pointer is fetched before its slot disappears and released last, since the release may
	// delete the item and the list must no longer hold it by then.
	inventory_item_t *item = items.ObjectAt(index);
	items.RemoveObjectAt(index);
	item->ReleaseOwner();
}

// Compares addresses, not names. Positions start at 1, and callers take 0 as not in this list.
int inventory_type_t::IndexOfItemPtr(inventory_item_t *item) const
{
	return items.IndexOfObject(item);
}

void inventory_t::Clear()
{
	for (int i = types.NumObjects(); i >= 1; i--) {
		inventory_type_t *type = types.ObjectAt(i);
		// Unlinked before the delete, so the list never holds a freed type. The type's destructor
		// then releases its items, which survive if another definition still owns them.
		types.RemoveObjectAt(i);
		delete type;
	}
	types.FreeObjectList();
}

inventory_t &inventory_t::operator=(const inventory_t &other)
{
	// Without this test Clear would empty the source before it is copied.
	if (this == &other) {
		return *this;
	}
	Clear();
	width = other.width;
	height = other.height;
	horizOffset = other.horizOffset;
	vertOffset = other.vertOffset;
	align = other.align;
	cascade = other.cascade;
	selectSound = other.selectSound;
	rejectSound = other.rejectSound;
	changeSound = other.changeSound;
	for (int i = 1; i <= other.types.NumObjects(); i++) {
		// Each definition gets type objects of its own, so an item or type can be dropped from the
		// copy while the source keeps its lists. When inv_shown is assigned again from client_inv,
		// Clear takes a shared item from 2 owners to 1, and this copy brings it back to 2.
		types.AddObject(new inventory_type_t(*other.types.ObjectAt(i)));
	}
	return *this;
}

//
// The reader's keywords
//

// clang-format off
mEvent EV_Inv_ChangeSound("inv_changesound", EVFLAG_DEFAULT, "s", "soundname", "Set the sound to play when the inventory changes items");
mEvent EV_Inv_SelectSound("inv_selectsound", EVFLAG_DEFAULT, "s", "soundname", "Set the sound to play when an inventory item is selected");
mEvent EV_Inv_RejectSound("inv_rejectsound", EVFLAG_DEFAULT, "s", "soundname", "Set the sound to play when an invalid inventory item is selected");
mEvent EV_Inv_Width("inv_width", EVFLAG_DEFAULT, "i", "width", "Specifies the width of each of the main inv buttons");
mEvent EV_Inv_Height("inv_height", EVFLAG_DEFAULT, "i", "height", "Specifies the height of each of the main inv buttons");
mEvent EV_Inv_VertOffset("inv_vert_offset", EVFLAG_DEFAULT, "i", "offset", "Specifies the vertical offset from the top of the screen for the inventory");
mEvent EV_Inv_HorizOffset("inv_horiz_offset", EVFLAG_DEFAULT, "i", "offset", "Specifies the horizontal offset from the right of the screen for the inventory");
mEvent EV_Inv_Align("inv_align", EVFLAG_DEFAULT, "s", "side", "Specifies the horizontal offset from the right of the screen for the inventory");
mEvent EV_Inv_Cascade("inv_cascade", EVFLAG_DEFAULT, "s", "side", "Specifies the side which to cascade inventory items");
mEvent EV_Inv_Typedef("typedef", EVFLAG_DEFAULT, "s", "type", "Specifies which class of item you're editing");
mEvent EV_Inv_OpenBrace("{", EVFLAG_DEFAULT, nullptr, nullptr, "Open brace, useless");
mEvent EV_Inv_CloseBrace("}", EVFLAG_DEFAULT, nullptr, nullptr, "Close brace, useless");
mEvent EV_Inv_ButtonShader("button_shader", EVFLAG_DEFAULT, "s", "shader", "The shader for the class button");
mEvent EV_Inv_HoverShader("hover_shader", EVFLAG_DEFAULT, "s", "shader", "The shader for the class button when hovering");
mEvent EV_Inv_SelShader("sel_shader", EVFLAG_DEFAULT, "s", "shader", "The shader for the class button when selected");
mEvent EV_Inv_Background("bg", EVFLAG_DEFAULT, "s", "shader", "Shader for the background of the class submenu");
mEvent EV_Inv_BackgroundTile("bg_tile", EVFLAG_DEFAULT, nullptr, nullptr, "Specifies to tile the background of the class submenu");
mEvent EV_Inv_ItemWidth("width", EVFLAG_DEFAULT, "i", "width", "The width of the current item, or default width of all items depending on context");
mEvent EV_Inv_ItemHeight("height", EVFLAG_DEFAULT, "i", "height", "The height of the current item, or default width of all items depending on context");
mEvent EV_Inv_ItemBarWidth("barwidth", EVFLAG_DEFAULT, "i", "width", "The width of the current item's ammo bar or default width of all items bar's depending on context");
mEvent EV_Inv_ItemBarHeight("barheight", EVFLAG_DEFAULT, "i", "barheight", "The height of the current item's ammo bar, or default width of all items bar's depending on context");
mEvent EV_Inv_ItemBarOffsetX("baroffsetx", EVFLAG_DEFAULT, "i", "width", "The x offset used to calculate ammo bar");
mEvent EV_Inv_ItemBarOffsetY("baroffsety", EVFLAG_DEFAULT, "i", "width", "The y offset used to calculate ammo bar");
mEvent EV_Inv_Item("item", EVFLAG_DEFAULT, "s", "item_name", "The name of the current item");
mEvent EV_Inv_Ammo("ammo", EVFLAG_DEFAULT, "s", "ammo_name", "The name of the current item's ammo");
mEvent EV_Inv_Equip("equip", EVFLAG_DEFAULT, "sSSSSSSSSS", "use use use use use use use use use use", "Which ways you can use this item");
mEvent EV_Inv_CheckAmmo("checkammo", EVFLAG_DEFAULT, "b", "bool", "Check if the weapon has ammo before using it");
mEvent EV_Inv_Command("command", EVFLAG_DEFAULT, "s", "command", "Command to execute");
mEvent EV_Inv_Model("model", EVFLAG_DEFAULT, "s", "name", "Which model this item is");
mEvent EV_Inv_Anim("anim", EVFLAG_DEFAULT, "s", "anim", "Which anim this item uses");
mEvent EV_Inv_Scale("scale", EVFLAG_DEFAULT, "f", "scale", "How much to scale the model");
mEvent EV_Inv_Angles("angles", EVFLAG_DEFAULT, "v", "angles", "The orientation of the model");
mEvent EV_Inv_AngleDeltas("angledeltas", EVFLAG_DEFAULT, "v", "angles", "How to spin or bob the model");
mEvent EV_Inv_Move("move", EVFLAG_DEFAULT, "s", "movetype", "How to move the model when selected.\n either bob or spin");
mEvent EV_Inv_RotateOffset("rotateoffset", EVFLAG_DEFAULT, "v", "offset", "Offsets the origin of the model for rotation");
mEvent EV_Inv_Offset("offset", EVFLAG_DEFAULT, "v", "offset", "Offsets the origin of the model for moving");
mEvent EV_Inv_HudModel("hudmodel", EVFLAG_DEFAULT, "s", "name", "Which model this item is");
mEvent EV_Inv_HudAnim("hudanim", EVFLAG_DEFAULT, "s", "anim", "Which anim this item uses");
mEvent EV_Inv_HudScale("hudscale", EVFLAG_DEFAULT, "f", "scale", "How much to scale the model");
mEvent EV_Inv_HudAngles("hudangles", EVFLAG_DEFAULT, "v", "angles", "The orientation of the model");
mEvent EV_Inv_HudAngleDeltas("hudangledeltas", EVFLAG_DEFAULT, "v", "angles", "How to spin or bob the model");
mEvent EV_Inv_HudMove("hudmove", EVFLAG_DEFAULT, "s", "movetype", "How to move the model when selected.\n either bob or spin");
mEvent EV_Inv_HudRotateOffset("hudrotateoffset", EVFLAG_DEFAULT, "v", "offset", "Offsets the origin of the model for rotation");
mEvent EV_Inv_HudOffset("hudoffset", EVFLAG_DEFAULT, "v", "offset", "Offsets the origin of the model for moving");
mEvent EV_Inv_BGShader("bgshader", EVFLAG_DEFAULT, "s", "shader", "Shader to draw on the background of the item widget");
mEvent EV_Inv_BarShader("barshader", EVFLAG_DEFAULT, "s", "shader", "Shader to draw on the background of the item widget to display ammo counts");
mEvent EV_Inv_SelItemShader("selitem_shader", EVFLAG_DEFAULT, "s", "shader", "The shader for an item that is currently selected in the class submenu");
mEvent EV_Inv_SelItemShaderOnTop("selitem_shaderontop", EVFLAG_DEFAULT, nullptr, nullptr, "Whether the sel shader should be rendered after the model");
mEvent EV_Inv_ModelWindow("modelwindow", EVFLAG_DEFAULT, "ffff", "x y width height", "Specifies the dimensions of the model window for the inventory in normalized coordinates");
// clang-format on

ResponseDef<mClass> invlistener::Responses[] = {
    {&EV_Inv_ChangeSound, MResponse(&invlistener::InvChangeSound)},
    {&EV_Inv_SelectSound, MResponse(&invlistener::InvSelectSound)},
    {&EV_Inv_RejectSound, MResponse(&invlistener::InvRejectSound)},
    {&EV_Inv_Width, MResponse(&invlistener::InvWidth)},
    {&EV_Inv_Height, MResponse(&invlistener::InvHeight)},
    {&EV_Inv_VertOffset, MResponse(&invlistener::InvVertOffset)},
    {&EV_Inv_HorizOffset, MResponse(&invlistener::InvHorizOffset)},
    {&EV_Inv_Align, MResponse(&invlistener::InvAlign)},
    {&EV_Inv_Cascade, MResponse(&invlistener::InvCascade)},
    {&EV_Inv_Typedef, MResponse(&invlistener::Typedef)},
    {&EV_Inv_OpenBrace, MResponse(&invlistener::Brace)},
    {&EV_Inv_CloseBrace, MResponse(&invlistener::Brace)},
    {&EV_Inv_ButtonShader, MResponse(&invlistener::ButtonShader)},
    {&EV_Inv_HoverShader, MResponse(&invlistener::HoverShader)},
    {&EV_Inv_SelShader, MResponse(&invlistener::SelShader)},
    {&EV_Inv_Background, MResponse(&invlistener::Background)},
    {&EV_Inv_BackgroundTile, MResponse(&invlistener::BackgroundTile)},
    {&EV_Inv_ItemWidth, MResponse(&invlistener::Width)},
    {&EV_Inv_ItemHeight, MResponse(&invlistener::Height)},
    {&EV_Inv_ItemBarWidth, MResponse(&invlistener::BarWidth)},
    {&EV_Inv_ItemBarHeight, MResponse(&invlistener::BarHeight)},
    {&EV_Inv_ItemBarOffsetX, MResponse(&invlistener::BarOffsetX)},
    {&EV_Inv_ItemBarOffsetY, MResponse(&invlistener::BarOffsetY)},
    {&EV_Inv_Item, MResponse(&invlistener::Item)},
    {&EV_Inv_Ammo, MResponse(&invlistener::Ammo)},
    {&EV_Inv_Equip, MResponse(&invlistener::Equip)},
    {&EV_Inv_CheckAmmo, MResponse(&invlistener::CheckAmmo)},
    {&EV_Inv_Command, MResponse(&invlistener::Command)},
    {&EV_Inv_Model, MResponse(&invlistener::Model)},
    {&EV_Inv_Anim, MResponse(&invlistener::Anim)},
    {&EV_Inv_Scale, MResponse(&invlistener::Scale)},
    {&EV_Inv_Angles, MResponse(&invlistener::Angles)},
    {&EV_Inv_AngleDeltas, MResponse(&invlistener::AngleDeltas)},
    {&EV_Inv_Move, MResponse(&invlistener::Move)},
    {&EV_Inv_RotateOffset, MResponse(&invlistener::RotateOffset)},
    {&EV_Inv_Offset, MResponse(&invlistener::Offset)},
    {&EV_Inv_HudModel, MResponse(&invlistener::HudModel)},
    {&EV_Inv_HudAnim, MResponse(&invlistener::HudAnim)},
    {&EV_Inv_HudScale, MResponse(&invlistener::HudScale)},
    {&EV_Inv_HudAngles, MResponse(&invlistener::HudAngles)},
    {&EV_Inv_HudAngleDeltas, MResponse(&invlistener::HudAngleDeltas)},
    {&EV_Inv_HudMove, MResponse(&invlistener::HudMove)},
    {&EV_Inv_HudRotateOffset, MResponse(&invlistener::HudRotateOffset)},
    {&EV_Inv_HudOffset, MResponse(&invlistener::HudOffset)},
    {&EV_Inv_BGShader, MResponse(&invlistener::BGShader)},
    {&EV_Inv_BarShader, MResponse(&invlistener::BarShader)},
    {&EV_Inv_SelItemShader, MResponse(&invlistener::SelShaderItem)},
    {&EV_Inv_SelItemShaderOnTop, MResponse(&invlistener::SelShaderOnTop)},
    {&EV_Inv_ModelWindow, MResponse(&invlistener::ModelWindow)},
    {nullptr, nullptr},
};
CLASS_DECLARATION(invlistener, "invlistener", "Listener", nullptr)

namespace {

// A handler's complaint: ends the reading, reported with the line number.
struct invError_t {
	str message;
};

// Does not return, which is why MoveFromWord can end on this call without a value and why code
// after a check may rely on what was checked. Throw only while Load is running: its two try blocks
// are where these errors are caught.
[[noreturn]] void Fail(const char *message)
{
	throw invError_t{message};
}

void NeedOneArg(mEvent *ev)
{
	if (ev->NumArgs() != 1) {
		Fail("bad arg count");
	}
}

}  // namespace

// Guards the keywords that write to a type; curtype stays null until the first typedef of the
// file.
static void NeedType(const invlistener *l)
{
	if (!l->curtype) {
		Fail("no current type");
	}
}

// Typedef sets curitem back to null, so an item keyword placed between a typedef and its first
// item fails here instead of changing the last item of the previous type.
static void NeedItem(const invlistener *l)
{
	if (!l->curitem) {
		Fail("no current item");
	}
}

// Both checks run before the shader is registered, so a misplaced line registers nothing. Callers
// store the result in a local first and use curtype only after this has shown it is set.
static UIReggedMaterial *TypeMaterial(invlistener *l, mEvent *ev)
{
	NeedOneArg(ev);
	NeedType(l);
	return uWinMan.RegisterShader(ev->GetString(1));
}

static void CopyVector(float out[3], const Vector &v)
{
	out[0] = v[0];
	out[1] = v[1];
	out[2] = v[2];
}

// "bob" and "spin", case exact; anything else ends the reading.
static int MoveFromWord(const char *word)
{
	if (!strcmp(word, "bob")) {
		return INVMOVE_BOB;
	}
	if (!strcmp(word, "spin")) {
		return INVMOVE_SPIN;
	}
	Fail("bad move arguments");
}

// The inv_ handlers write straight to inv and need neither type nor item, so their lines may stand
// anywhere in the file; if one is repeated, the last wins.
void invlistener::InvSelectSound(mEvent *ev)
{
	NeedOneArg(ev);
	inv->selectSound = ev->GetString(1);
}

void invlistener::InvRejectSound(mEvent *ev)
{
	NeedOneArg(ev);
	inv->rejectSound = ev->GetString(1);
}

void invlistener::InvChangeSound(mEvent *ev)
{
	NeedOneArg(ev);
	inv->changeSound = ev->GetString(1);
}

void invlistener::InvWidth(mEvent *ev)
{
	NeedOneArg(ev);
	inv->width = ev->GetInteger(1);
}

void invlistener::InvHeight(mEvent *ev)
{
	NeedOneArg(ev);
	inv->height = ev->GetInteger(1);
}

void invlistener::InvVertOffset(mEvent *ev)
{
	NeedOneArg(ev);
	inv->vertOffset = ev->GetInteger(1);
}

void invlistener::InvHorizOffset(mEvent *ev)
{
	NeedOneArg(ev);
	inv->horizOffset = ev->GetInteger(1);
}

void invlistener::InvAlign(mEvent *ev)
{
	NeedOneArg(ev);
	const str side = ev->GetString(1);
	if (!side.icmp("left")) {
		inv->align = INVALIGN_LEFT;
	} else if (!side.icmp("right")) {
		inv->align = INVALIGN_RIGHT;
	} else {
		// Unlike most bad input, an unknown side only warns: align keeps the value it had and the
		// reading goes on. The words are compared without regard to case.
		warning("Align", "Invalid align side '%s'\n", side.c_str());
	}
}

// Selects the side of the bar on which VexlItemList::Create places the item column, and with it
// the arrow key that leads from the bar into that column.
void invlistener::InvCascade(mEvent *ev)
{
	NeedOneArg(ev);
	const str side = ev->GetString(1);
	if (!side.icmp("left")) {
		inv->cascade = INVCASCADE_LEFT;
	} else if (!side.icmp("right")) {
		inv->cascade = INVCASCADE_RIGHT;
	} else {
		warning("Cascade", "Invalid cascade side '%s'\n", side.c_str());
	}
}

void invlistener::Typedef(mEvent *ev)
{
	NeedOneArg(ev);
	curtype = new inventory_type_t();
	curtype->name = ev->GetString(1);
	// The type joins inv before it is complete, so the Clear after a failed line frees it along
	// with the finished ones.
	inv->types.AddObject(curtype);
	// With no current item, the size keywords that follow set defaults again. Those defaults
	// restart at 0 for every type, so a width or height given for one type does not carry over to
	// the next.
	curitem = nullptr;
	defaultWidth = defaultHeight = 0;
	defaultBarWidth = defaultBarHeight = 0;
	defaultBarOffsetX = defaultBarOffsetY = 0;
}

// Braces have no effect on the cursor: a block ends only where the next item or typedef begins.
// They need a line of their own, since Load would pass a brace after a typedef name as a second
// argument, and NeedOneArg would reject the line.
void invlistener::Brace(mEvent *)
{
}

void invlistener::ButtonShader(mEvent *ev)
{
	UIReggedMaterial *m = TypeMaterial(this, ev);
	curtype->buttonMaterial = m;
}

void invlistener::HoverShader(mEvent *ev)
{
	UIReggedMaterial *m = TypeMaterial(this, ev);
	curtype->hoverMaterial = m;
}

void invlistener::SelShader(mEvent *ev)
{
	UIReggedMaterial *m = TypeMaterial(this, ev);
	curtype->selMaterial = m;
}

void invlistener::Background(mEvent *ev)
{
	UIReggedMaterial *m = TypeMaterial(this, ev);
	curtype->bgMaterial = m;
}

void invlistener::BackgroundTile(mEvent *ev)
{
	UIReggedMaterial *m = TypeMaterial(this, ev);
	curtype->bgMaterial = m;
	curtype->bgTile = 1;
}

// Before the first item of a type the value is the default of the items to
// come; from then on it belongs to the current item.
void invlistener::SetItemDefault(mEvent *ev, int inventory_item_t::*field, int invlistener::*fallback)
{
	NeedOneArg(ev);
	const int value = ev->GetInteger(1);
	// For a typedef followed by width 64, item a, width 32, item b, the first width sets the
	// default, the second changes a alone, and b starts again from 64. The field and fallback
	// passed in must describe the same dimension.
	if (curitem) {
		curitem->*field = value;
	} else {
		this->*fallback = value;
	}
}

void invlistener::Width(mEvent *ev)
{
	SetItemDefault(ev, &inventory_item_t::width, &invlistener::defaultWidth);
}

void invlistener::Height(mEvent *ev)
{
	SetItemDefault(ev, &inventory_item_t::height, &invlistener::defaultHeight);
}

void invlistener::BarWidth(mEvent *ev)
{
	SetItemDefault(ev, &inventory_item_t::barWidth, &invlistener::defaultBarWidth);
}

void invlistener::BarHeight(mEvent *ev)
{
	SetItemDefault(ev, &inventory_item_t::barHeight, &invlistener::defaultBarHeight);
}

void invlistener::BarOffsetX(mEvent *ev)
{
	SetItemDefault(ev, &inventory_item_t::barOffsetX, &invlistener::defaultBarOffsetX);
}

void invlistener::BarOffsetY(mEvent *ev)
{
	SetItemDefault(ev, &inventory_item_t::barOffsetY, &invlistener::defaultBarOffsetY);
}

void invlistener::Item(mEvent *ev)
{
	NeedOneArg(ev);
	NeedType(this);
	inventory_item_t *item = new inventory_item_t();
	item->name = ev->GetString(1);
	// An item without an equip line is used without naming a hand. Equip replaces this value
	// instead of adding to it.
	item->equip = EQUIP_USE;
	item->width = defaultWidth;
	item->height = defaultHeight;
	item->barWidth = defaultBarWidth;
	item->barHeight = defaultBarHeight;
	item->barOffsetX = defaultBarOffsetX;
	item->barOffsetY = defaultBarOffsetY;
	// Gives the item its first owner. From here on the type frees it, also when a later line of
	// the file fails.
	curtype->AddItem(item);
	curitem = item;
}

void invlistener::Ammo(mEvent *ev)
{
	NeedOneArg(ev);
	NeedItem(this);
	curitem->ammoName = ev->GetString(1);
}

void invlistener::Equip(mEvent *ev)
{
	static const struct {
		const char *word;
		int bit;
	} words[] = {
	    {"left", EQUIP_LEFT}, {"right", EQUIP_RIGHT}, {"dual", EQUIP_DUAL}, {"use", EQUIP_USE}, {"none", EQUIP_NONE},
	};
	NeedItem(this);
	if (ev->NumArgs() < 1) {
		Fail("equip needs one or more args");
	}
	// Starts from nothing so that the EQUIP_USE set by Item does not linger. The words then add
	// up: left and right give 1 | 2 = 3.
	curitem->equip = 0;
	for (int i = 1; i <= ev->NumArgs(); i++) {
		const char *word = ev->GetString(i);
		int bit = 0;
		for (const auto &w : words) {
			if (!strcmp(word, w.word)) {
				bit = w.bit;
				break;
			}
		}
		// Zero can stand for an unknown word because every word in the table has a bit, "none"
		// included with 16. The match is case exact.
		if (!bit) {
			Fail("bad equip arguments");
		}
		curitem->equip |= bit;
	}
}

void invlistener::CheckAmmo(mEvent *ev)
{
	NeedItem(this);
	curitem->checkAmmo = ev->GetInteger(1) != 0;
}

void invlistener::Command(mEvent *ev)
{
	NeedItem(this);
	if (ev->NumArgs() < 1) {
		Fail("command needs one or more args");
	}
	// Only the first argument is kept, so a command of several words has to arrive as a single
	// token.
	curitem->command = ev->GetString(1);
}

// Common entry of the model keywords and their hud twins: it checks the line, then returns a
// reference into the current item, so an assignment through it changes the item itself. The world
// set is what the item column draws.
item_properties_t &invlistener::WorldOrHud(mEvent *ev, bool hud)
{
	NeedOneArg(ev);
	NeedItem(this);
	return hud ? curitem->hud : curitem->world;
}

void invlistener::Model(mEvent *ev)
{
	WorldOrHud(ev, false).model = ev->GetString(1);
}

void invlistener::Anim(mEvent *ev)
{
	WorldOrHud(ev, false).anim = ev->GetString(1);
}

void invlistener::Scale(mEvent *ev)
{
	WorldOrHud(ev, false).scale = ev->GetFloat(1);
}

void invlistener::Angles(mEvent *ev)
{
	CopyVector(WorldOrHud(ev, false).angles, ev->GetVector(1));
}

void invlistener::AngleDeltas(mEvent *ev)
{
	CopyVector(WorldOrHud(ev, false).angleDeltas, ev->GetVector(1));
}

void invlistener::Move(mEvent *ev)
{
	WorldOrHud(ev, false).move = MoveFromWord(ev->GetString(1));
}

void invlistener::RotateOffset(mEvent *ev)
{
	CopyVector(WorldOrHud(ev, false).rotateOffset, ev->GetVector(1));
}

void invlistener::Offset(mEvent *ev)
{
	CopyVector(WorldOrHud(ev, false).offset, ev->GetVector(1));
}

void invlistener::HudModel(mEvent *ev)
{
	WorldOrHud(ev, true).model = ev->GetString(1);
}

void invlistener::HudAnim(mEvent *ev)
{
	WorldOrHud(ev, true).anim = ev->GetString(1);
}

void invlistener::HudScale(mEvent *ev)
{
	WorldOrHud(ev, true).scale = ev->GetFloat(1);
}

void invlistener::HudAngles(mEvent *ev)
{
	CopyVector(WorldOrHud(ev, true).angles, ev->GetVector(1));
}

void invlistener::HudAngleDeltas(mEvent *ev)
{
	CopyVector(WorldOrHud(ev, true).angleDeltas, ev->GetVector(1));
}

void invlistener::HudMove(mEvent *ev)
{
	WorldOrHud(ev, true).move = MoveFromWord(ev->GetString(1));
}

void invlistener::HudRotateOffset(mEvent *ev)
{
	CopyVector(WorldOrHud(ev, true).rotateOffset, ev->GetVector(1));
}

void invlistener::HudOffset(mEvent *ev)
{
	CopyVector(WorldOrHud(ev, true).offset, ev->GetVector(1));
}

void invlistener::BGShader(mEvent *ev)
{
	NeedOneArg(ev);
	NeedItem(this);
	curitem->bgMaterial = uWinMan.RegisterShader(ev->GetString(1));
}

void invlistener::BarShader(mEvent *ev)
{
	NeedOneArg(ev);
	NeedItem(this);
	curitem->barMaterial = uWinMan.RegisterShader(ev->GetString(1));
}

void invlistener::SelShaderItem(mEvent *ev)
{
	NeedOneArg(ev);
	NeedItem(this);
	curitem->selItemMaterial = uWinMan.RegisterShader(ev->GetString(1));
}

void invlistener::SelShaderOnTop(mEvent *)
{
	NeedItem(this);
	curitem->selItemShaderOnTop = true;
}

void invlistener::ModelWindow(mEvent *ev)
{
	if (ev->NumArgs() != 4) {
		Fail("ModelWindow: bad arg count");
	}
	NeedItem(this);
	for (int i = 0; i < 4; i++) {
		// Arguments count from 1 and the array from 0: x, y, width and height land in 0 to 3. They
		// are fractions of the item's rectangle, scaled by its size when the column is drawn.
		curitem->modelWindow[i] = ev->GetFloat(i + 1);
	}
}

//
// Reading and validation
//

static void ValidateItem(inventory_item_t *item)
{
	if (!item->equip) {
		Fail("no equip types");
	}
	// Both sizes come from the item's own lines or the type's defaults, and those begin at 0, so a
	// file that gives neither is stopped here. A zero size would leave a row that the mouse cannot
	// hit.
	if (!item->width || !item->height) {
		Fail("bad item width/height");
	}
	if (!item->world.model.length()) {
		Fail("no model");
	}
	if (!item->hud.model.length()) {
		// Only the model name falls back to the world one; the hud scale, angles, offsets and
		// animation keep their own values.
		item->hud.model = item->world.model;
	}
	if (!item->name.length()) {
		Fail("no name");
	}
}

static void ValidateType(inventory_type_t *type)
{
	// The bar picks one of these three materials for each button by its state, so all three are
	// required. The background of the column is optional, and its Draw checks for it.
	if (!type->hoverMaterial) {
		Fail("no hover shader");
	}
	if (!type->selMaterial) {
		Fail("no selected shader");
	}
	if (!type->buttonMaterial) {
		Fail("no button shader");
	}
	if (!type->name.length()) {
		Fail("no name");
	}
	if (!type->items.NumObjects()) {
		Fail("no items");
	}
	for (int i = 1; i <= type->items.NumObjects(); i++) {
		inventory_item_t *item = type->items.ObjectAt(i);
		try {
			ValidateItem(item);
		} catch (invError_t &e) {
			// Each level puts its own name in front while the error travels up, so the printed
			// text reads like "type a: item b: no model".
			throw invError_t{str("item ") + item->name + ": " + e.message};
		}
	}
}

void invlistener::Validate()
{
	// Both start at 100, so this fires only after a file has set one of them to 0. The bar divides
	// the mouse position by the height to find the clicked button.
	if (!inv->width || !inv->height) {
		Fail("type width/height not specified");
	}
	if (!inv->types.NumObjects()) {
		Fail("no inventory types specified");
	}
	for (int i = 1; i <= inv->types.NumObjects(); i++) {
		inventory_type_t *type = inv->types.ObjectAt(i);
		try {
			ValidateType(type);
		} catch (invError_t &e) {
			throw invError_t{str("type ") + type->name + ": " + e.message};
		}
	}
}

bool invlistener::Load(Script &script)
{
	try {
		// True lets the search for a keyword cross line ends; the inner loop passes false and
		// stops at the end of the line. The line break is therefore what closes an argument list.
		while (script.TokenAvailable(true)) {
			const str keyword = script.GetToken(true);
			if (!keyword.length() || !ValidEvent(keyword.c_str())) {
				Fail("invalid token");
			}
			mEvent *ev = new mEvent(keyword);
			while (script.TokenAvailable(false)) {
				ev->AddString(script.GetToken(false));
			}
			ProcessEvent(ev);
		}
	} catch (invError_t &e) {
		Com_Printf("inv: error on line %d: %s\n", script.GetLineNumber(), e.message.c_str());
		// Frees the types read so far, so a broken file leaves an empty inventory and not half of
		// one. It also leaves curtype and curitem pointing at freed objects, so the listener must
		// not handle further keywords.
		inv->Clear();
		return false;
	}
	// A second try, because errors found after the last line have no line number worth printing.
	try {
		Validate();
	} catch (invError_t &e) {
		Com_Printf("inv: error after load: %s\n", e.message.c_str());
		inv->Clear();
		return false;
	}
	return true;
}

bool CL_LoadInventory(const char *file, inventory_t *inv)
{
	Com_Printf("Loading inventory...\n");
	// The old types are gone before the file is opened, so a failed load does not bring them back.
	// Sizes, offsets, sides and sounds are kept, and a keyword that the new file omits leaves the
	// earlier value in force.
	inv->Clear();
	Script script;
	script.LoadFile(file);
	invlistener listener(inv);
	return listener.Load(script);
}

//
// Queries
//

inventory_item_t *CL_GetInvItemByName(inventory_t *inv, const char *name)
{
	// A null argument gives null, like a name that is not found. The search ignores case and runs
	// in file order, so of two items with the same name the first type's wins.
	if (!inv || !name) {
		return nullptr;
	}
	for (int t = 1; t <= inv->types.NumObjects(); t++) {
		const inventory_type_t *type = inv->types.ObjectAt(t);
		for (int i = 1; i <= type->items.NumObjects(); i++) {
			inventory_item_t *item = type->items.ObjectAt(i);
			if (!item) {
				return nullptr;
			}
			if (!item->name.icmp(name)) {
				return item;
			}
		}
	}
	return nullptr;
}

bool CL_HasInventoryItem(const char *name)
{
	for (const int entry : cl.snap.ps.inventory) {
		// A slot holds an offset, not a configstring number: entry 5 names configstring 896 + 5 =
		// 901. Entry 0 is an empty slot and is skipped before any lookup.
		if (entry && !str::icmp(CL_ConfigString(INV_CSTR_ITEMS + entry), name)) {
			return true;
		}
	}
	return false;
}

// Both outputs must be valid pointers. They are zeroed first, so an ammunition name the player
// state does not list reports 0 of 0.
void CL_AmmoCount(const char *name, int *amount, int *maxAmount)
{
	*amount = 0;
	*maxAmount = 0;
	const playerState_t &ps = cl.snap.ps;
	for (int i = 0; i < MAX_PLAYERSTATE_ARRAY; i++) {
		// The three ammo arrays run in parallel: the slot whose name matches also holds the amount
		// and the maximum. The first match ends the search.
		if (ps.ammo[i] && !str::icmp(CL_ConfigString(INV_CSTR_ITEMS + ps.ammo[i]), name)) {
			*amount = ps.ammo_amount[i];
			*maxAmount = ps.max_ammo_amount[i];
			return;
		}
	}
}
