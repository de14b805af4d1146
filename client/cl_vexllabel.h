// The HUD's label ("Label" in layout files): a plain label, or a value of
// the player state as a number or a flashing bar, the name of a held item,
// or the 3D model of the item in one hand.
#pragma once

#include "client/cl_inv.h"
#include "ui/ulabel.h"

extern mEvent EV_Layout_PlayerStat;
extern mEvent EV_Layout_MaxPlayerStat;
extern mEvent EV_Layout_ItemIndex;
extern mEvent EV_Layout_InventoryRenderModelIndex;
extern mEvent EV_Layout_Statbar;
extern mEvent EV_Layout_StatbarTileShader;
extern mEvent EV_Layout_StatbarTileShader_Flash;
extern mEvent EV_Layout_StatbarShader;
extern mEvent EV_Layout_StatbarShader_Flash;

class UIVexlLabel : public UILabel {
	CLASS_PROTOTYPE(UIVexlLabel);

public:
	mSafePtr<inventory_item_t> item;
	int playerStat = -1;
	int maxPlayerStat = -1;
	int itemStat = -1;
	int renderModelHand = -1;
	int statbarOrientation = 0;  // 0 number, 1 horizontal bar, 2 vertical bar
	float statbarMin = -1.0f;
	float statbarMax = -1.0f;
	float lastFraction = 0;
	float flashStart = 0;
	UIReggedMaterial *statbarMaterial = nullptr;
	UIReggedMaterial *flashMaterial = nullptr;

	void Draw() override;

	void LayoutPlayerStat(mEvent *ev);
	void LayoutMaxPlayerStat(mEvent *ev);
	void LayoutItemIndex(mEvent *ev);
	void LayoutRenderModelIndex(mEvent *ev);
	void LayoutStatbar(mEvent *ev);
	void LayoutStatbarTileShader(mEvent *ev);
	void LayoutStatbarTileShader_Flash(mEvent *ev);
	void LayoutStatbarShader(mEvent *ev);
	void LayoutStatbarShader_Flash(mEvent *ev);

private:
	void DrawStatbar(float fraction);
	void DrawStatbarPicture(const UIReggedMaterial *m, const UIRect2D &r);
	void DrawItemName();
	void DrawItemModel();
};
