// The inventory definition: the item selector's types and items as the
// inventory file describes them, its loader (a framework listener whose
// events are the file's keywords) and the queries that answer, from the
// current snapshot, whether the player holds an item and how much
// ammunition it has.
#pragma once

#include "common/str.h"
#include "framework/container.h"
#include "framework/listener.h"

class UIReggedMaterial;
class Script;

#define INVALIGN_LEFT 1
#define INVALIGN_RIGHT 2

#define INVCASCADE_LEFT 0
#define INVCASCADE_RIGHT 1

#define EQUIP_LEFT 1
#define EQUIP_RIGHT 2
#define EQUIP_DUAL 4
#define EQUIP_USE 8
#define EQUIP_NONE 16

#define INVMOVE_NONE 0
#define INVMOVE_BOB 1
#define INVMOVE_SPIN 2

// Item names are configstrings from here on; the player state holds
// offsets into that range.
#define INV_CSTR_ITEMS 896

// One way of showing an item's model.
class item_properties_t : public mClass {
public:
	float scale = 1.0f;
	float angles[3] = {0, 0, 0};
	float angleDeltas[3] = {45, 0, 0};
	float rotateOffset[3] = {0, 0, 0};
	float offset[3] = {0, 0, 0};
	int move = INVMOVE_NONE;
	str model;
	str anim;
};

// One item. Items are shared by a definition and its copies: each type list
// that holds one counts as an owner, and the last owner deletes it, which
// clears the safe pointers of the HUD labels that show it.
class inventory_item_t : public mClass {
public:
	str name;
	str ammoName;
	int equip = 0;
	int width = 0;
	int height = 0;
	int barWidth = 0;
	int barHeight = 0;
	int barOffsetY = 0;
	int barOffsetX = 0;
	float modelWindow[4] = {0, 0, 1, 1};
	bool selItemShaderOnTop = false;
	bool checkAmmo = false;
	str command;
	item_properties_t hud;
	item_properties_t world;
	UIReggedMaterial *bgMaterial = nullptr;
	UIReggedMaterial *barMaterial = nullptr;
	UIReggedMaterial *selItemMaterial = nullptr;

	void AddOwner() { owners++; }
	// Deletes the item when its last owner lets go.
	void ReleaseOwner();

private:
	int owners = 0;
};

class inventory_type_t {
public:
	str name;
	int bgTile = 0;
	UIReggedMaterial *buttonMaterial = nullptr;
	UIReggedMaterial *bgMaterial = nullptr;
	UIReggedMaterial *hoverMaterial = nullptr;
	UIReggedMaterial *selMaterial = nullptr;
	Container<inventory_item_t *> items;

	inventory_type_t() = default;
	// Shares the items of other.
	inventory_type_t(const inventory_type_t &other);
	inventory_type_t &operator=(const inventory_type_t &) = delete;
	~inventory_type_t();

	void AddItem(inventory_item_t *item);
	void RemoveItemAt(int index);
	int IndexOfItemPtr(inventory_item_t *item) const;
};

class inventory_t {
public:
	int width = 100;
	int height = 100;
	int horizOffset = 0;
	int vertOffset = 0;
	int align = INVALIGN_RIGHT;
	int cascade = INVCASCADE_LEFT;
	str selectSound;
	str rejectSound;
	str changeSound;
	Container<inventory_type_t *> types;

	inventory_t() = default;
	inventory_t(const inventory_t &) = delete;
	~inventory_t() { Clear(); }

	// Types only: the scalars and the sounds keep their values.
	void Clear();
	// A copy that shares the items of other and has its own types.
	inventory_t &operator=(const inventory_t &other);
};

// The reader of one inventory file; lives for one CL_LoadInventory.
class invlistener : public mListener {
	CLASS_PROTOTYPE(invlistener);

public:
	inventory_t *inv = nullptr;
	inventory_type_t *curtype = nullptr;
	inventory_item_t *curitem = nullptr;
	int defaultWidth = 0;
	int defaultHeight = 0;
	int defaultBarWidth = 0;
	int defaultBarHeight = 0;
	int defaultBarOffsetX = 0;
	int defaultBarOffsetY = 0;

	invlistener() = default;
	explicit invlistener(inventory_t *target) : inv(target) {}

	bool Load(Script &script);

	void InvSelectSound(mEvent *ev);
	void InvRejectSound(mEvent *ev);
	void InvChangeSound(mEvent *ev);
	void InvWidth(mEvent *ev);
	void InvHeight(mEvent *ev);
	void InvVertOffset(mEvent *ev);
	void InvHorizOffset(mEvent *ev);
	void InvAlign(mEvent *ev);
	void InvCascade(mEvent *ev);
	void Typedef(mEvent *ev);
	void Brace(mEvent *ev);
	void ButtonShader(mEvent *ev);
	void HoverShader(mEvent *ev);
	void SelShader(mEvent *ev);
	void Background(mEvent *ev);
	void BackgroundTile(mEvent *ev);
	void Width(mEvent *ev);
	void Height(mEvent *ev);
	void BarWidth(mEvent *ev);
	void BarHeight(mEvent *ev);
	void BarOffsetX(mEvent *ev);
	void BarOffsetY(mEvent *ev);
	void Item(mEvent *ev);
	void Ammo(mEvent *ev);
	void Equip(mEvent *ev);
	void CheckAmmo(mEvent *ev);
	void Command(mEvent *ev);
	void Model(mEvent *ev);
	void Anim(mEvent *ev);
	void Scale(mEvent *ev);
	void Angles(mEvent *ev);
	void AngleDeltas(mEvent *ev);
	void Move(mEvent *ev);
	void RotateOffset(mEvent *ev);
	void Offset(mEvent *ev);
	void HudModel(mEvent *ev);
	void HudAnim(mEvent *ev);
	void HudScale(mEvent *ev);
	void HudAngles(mEvent *ev);
	void HudAngleDeltas(mEvent *ev);
	void HudMove(mEvent *ev);
	void HudRotateOffset(mEvent *ev);
	void HudOffset(mEvent *ev);
	void BGShader(mEvent *ev);
	void BarShader(mEvent *ev);
	void SelShaderItem(mEvent *ev);
	void SelShaderOnTop(mEvent *ev);
	void ModelWindow(mEvent *ev);

private:
	void Validate();
	void SetItemDefault(mEvent *ev, int inventory_item_t::*field, int invlistener::*fallback);
	item_properties_t &WorldOrHud(mEvent *ev, bool hud);
};

// The client's definition, loaded at UI start-up and by "inv_restart".
extern inventory_t client_inv;

bool CL_LoadInventory(const char *file, inventory_t *inv);
inventory_item_t *CL_GetInvItemByName(inventory_t *inv, const char *name);
bool CL_HasInventoryItem(const char *name);
void CL_AmmoCount(const char *name, int *amount, int *maxAmount);
