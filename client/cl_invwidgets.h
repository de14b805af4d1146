// The inventory on screen: the bar of type buttons and the column of the
// chosen type's items, the commands that open them, and the small scene
// renderer that draws one model into a screen rectangle (item cells and
// the HUD's item labels).
#pragma once

#include "client/cl_inv.h"
#include "ui/uwidget.h"

typedef enum {
	INVSOUND_SELECT,
	INVSOUND_REJECT,
	INVSOUND_CHANGE
} invsound_t;

extern mEvent EV_Inv_Timeout;

class VexlItemList;

class VexlInventory : public UIWidget {
	CLASS_PROTOTYPE(VexlInventory);

public:
	inventory_t *inventory = nullptr;
	mSafePtr<VexlItemList> itemList;
	inventory_type_t *currentType = nullptr;
	int mouseMode = 0;

	VexlInventory();
	~VexlInventory() override;

	void Draw() override;
	bool KeyEvent(int key, unsigned time) override;

	void setInventory(inventory_t *inv) { inventory = inv; }
	bool isDying() const { return dying; }
	int FindFirstItem(int start, int step);
	void ChangeItem(int step);
	void NextItem() { ChangeItem(1); }
	void PrevItem() { ChangeItem(-1); }
	void PlaySound(invsound_t which);
	void VerifyTypeUp(inventory_type_t *type, int warp);
	void WarpTo(int index);
	void WarpTo(const char *name);
	void RestartTimeout();

	void OnMouseDown(mEvent *ev);
	void OnMouseEnter(mEvent *ev);
	void OnMouseMove(mEvent *ev);
	void OnMouseLeave(mEvent *ev);
	void Timeout(mEvent *ev);

private:
	int TypeIndex(const inventory_type_t *type) const;
	void StepType(int key);
	void StepItem(int key);
};

class VexlItemList : public UIWidget {
	CLASS_PROTOTYPE(VexlItemList);

public:
	inventory_type_t *type = nullptr;
	inventory_item_t *selected = nullptr;
	inventory_item_t *hovered = nullptr;
	VexlInventory *owner = nullptr;

	VexlItemList();

	void Draw() override;

	void setType(inventory_type_t *t) { type = t; }
	void Create(float x, float y, VexlInventory *listOwner);
	bool HasAnyItems();
	void VerifyItemUp(inventory_item_t *item, int warp);

	void OnLeftMouseDown(mEvent *ev);
	void OnRightMouseDown(mEvent *ev);
	void OnMouseMove(mEvent *ev);
	void OnMenuKilled(mEvent *ev);
	void Nothing(mEvent *ev);
	void OnMouseEnter(mEvent *ev);

private:
	void MouseDown(mEvent *ev, bool left);
	void UseItem(bool left);
};

// The open bar, none while the inventory is closed.
extern mSafePtr<VexlInventory> inv_widget;
// What the open bar shows: a copy of client_inv sharing its items.
extern inventory_t inv_shown;

void UI_DoInventory(int mouseMode);
int UI_CloseInventory(void);
bool CL_DoIHaveThisItem(const char *name);
// origin is moved by offset in place.
void CL_Draw3DModel(float x, float y, float width, float height, int model, float *origin, float *rotateOffset,
                    float *offset, float *angles, str anim);
// An item's model in a screen rectangle, placed by its properties as an item
// cell places it; moving applies the bob or spin.
void CL_DrawItemModel(const item_properties_t &props, float x, float y, float width, float height, bool moving,
                      const str &anim);

// The console commands.
void UI_DoInventory_f(void);
void UI_WarpInventory(void);
void UI_NextInventory(void);
void UI_PrevInventory(void);
void UI_LoadInventory_f(void);
