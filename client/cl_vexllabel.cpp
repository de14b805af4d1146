/*
 * Draws one HUD label from the current snapshot's player state, in a form that layout commands
 * choose. The response table routes each layout event to a setter that stores an index, a range,
 * an orientation or a material, and Draw reads those fields afresh on each call. With no index set
 * it falls back to the plain UILabel; otherwise a stat takes precedence over an item name, and an
 * item name over an item model. Bars keep their last fraction and flash start between draws, and
 * the model keeps its looked-up item.
 */
#include "client/cl_vexllabel.h"

#include "client/cl_invwidgets.h"
#include "client/client.h"
#include "ui/ucolor.h"
#include "ui/ufont.h"
#include "ui/ui_main.h"
#include "ui/uwinman.h"

mEvent EV_Layout_PlayerStat("playerstat", EVFLAG_DEFAULT, "i", "playerstatValue", "set playerstat for layout\n");
mEvent EV_Layout_MaxPlayerStat("maxplayerstat", EVFLAG_DEFAULT, "i", "maxPlayerstatValue",
                               "set the playerstat that holds the max value for that stat.  Used for statbars\n");
mEvent EV_Layout_ItemIndex("itemstat", EVFLAG_DEFAULT, "i", "itemstatValue", "set itemstat for layout\n");
mEvent EV_Layout_InventoryRenderModelIndex("invmodelrender", EVFLAG_DEFAULT, "i", "handindex",
                                           "set the specified hand index to render a 3d model\n");
mEvent EV_Layout_Statbar("statbar", EVFLAG_DEFAULT, "s", "orientation",
                         "make this label present the stat using a graphical bar");
mEvent EV_Layout_StatbarTileShader("statbar_tileshader", EVFLAG_DEFAULT, "s", "shader",
                                   "set the tile shader for this statbar");
mEvent EV_Layout_StatbarTileShader_Flash("statbar_tileshader_flash", EVFLAG_DEFAULT, "s", "shader",
                                         "set the flash tile shader for this statbar");
mEvent EV_Layout_StatbarShader("statbar_shader", EVFLAG_DEFAULT, "s", "shader", "set the shader for this statbar");
mEvent EV_Layout_StatbarShader_Flash("statbar_shader_flash", EVFLAG_DEFAULT, "s", "shader",
                                     "set the flash shader for this statbar");

// Binds each event to its handler; the row of nulls ends the table. Event arguments count from 1,
// so the handlers begin at GetInteger(1) or GetString(1).
ResponseDef<mClass> UIVexlLabel::Responses[] = {
    {&EV_Layout_PlayerStat, MResponse(&UIVexlLabel::LayoutPlayerStat)},
    {&EV_Layout_MaxPlayerStat, MResponse(&UIVexlLabel::LayoutMaxPlayerStat)},
    {&EV_Layout_ItemIndex, MResponse(&UIVexlLabel::LayoutItemIndex)},
    {&EV_Layout_InventoryRenderModelIndex, MResponse(&UIVexlLabel::LayoutRenderModelIndex)},
    {&EV_Layout_Statbar, MResponse(&UIVexlLabel::LayoutStatbar)},
    {&EV_Layout_StatbarTileShader, MResponse(&UIVexlLabel::LayoutStatbarTileShader)},
    {&EV_Layout_StatbarTileShader_Flash, MResponse(&UIVexlLabel::LayoutStatbarTileShader_Flash)},
    {&EV_Layout_StatbarShader, MResponse(&UIVexlLabel::LayoutStatbarShader)},
    {&EV_Layout_StatbarShader_Flash, MResponse(&UIVexlLabel::LayoutStatbarShader_Flash)},
    {nullptr, nullptr},
};
CLASS_DECLARATION(UIVexlLabel, "UIVexlLabel", "UILabel", nullptr)

// Milliseconds the flash of a changed bar takes to fade.
#define STATBAR_FLASH_TIME 750.0f

// The player state's arrays have this many entries; an index from a layout
// outside them shows nothing.
static bool UI_PlayerStateIndex(int index)
{
	return index >= 0 && index < MAX_PLAYERSTATE_ARRAY;
}

void UIVexlLabel::LayoutPlayerStat(mEvent *ev)
{
	playerStat = ev->GetInteger(1);
}

// A negative index, such as the default -1, makes Draw take the bar's full value from statbarMax -
// statbarMin instead of from a second stat.
void UIVexlLabel::LayoutMaxPlayerStat(mEvent *ev)
{
	maxPlayerStat = ev->GetInteger(1);
}

void UIVexlLabel::LayoutItemIndex(mEvent *ev)
{
	itemStat = ev->GetInteger(1);
}

void UIVexlLabel::LayoutRenderModelIndex(mEvent *ev)
{
	renderModelHand = ev->GetInteger(1);
}

void UIVexlLabel::LayoutStatbar(mEvent *ev)
{
	const str word = ev->GetString(1);
	// icmp ignores case and gives 0 for a match, hence the negation. An unknown word leaves the
	// orientation as it was, so a label with none set goes on showing a number.
	if (!word.icmp("horizontal")) {
		statbarOrientation = 1;
	} else if (!word.icmp("vertical")) {
		statbarOrientation = 2;
	} else {
		warning("LayoutPlayerStat", "Invalid statbar orientation: \"%s\"", word.c_str());
	}
	if (ev->NumArgs() > 1) {
		statbarMin = ev->GetFloat(2);
		statbarMax = ev->GetFloat(3);
	}
}

void UIVexlLabel::LayoutStatbarTileShader(mEvent *ev)
{
	statbarMaterial = uWinMan.RegisterShader(ev->GetString(1));
	// This one flag governs both the bar and its flash in DrawStatbarPicture, so tiling either
	// picture tiles both.
	flags |= UIFLAG_TILESHADER;
}

void UIVexlLabel::LayoutStatbarTileShader_Flash(mEvent *ev)
{
	flashMaterial = uWinMan.RegisterShader(ev->GetString(1));
	flags |= UIFLAG_TILESHADER;
}

void UIVexlLabel::LayoutStatbarShader(mEvent *ev)
{
	statbarMaterial = uWinMan.RegisterShader(ev->GetString(1));
}

void UIVexlLabel::LayoutStatbarShader_Flash(mEvent *ev)
{
	flashMaterial = uWinMan.RegisterShader(ev->GetString(1));
}

void UIVexlLabel::Draw()
{
	// Only -1 means unset. Any other index outside the array passes this test and then draws
	// nothing, not even the plain label.
	if (playerStat == -1 && itemStat == -1 && renderModelHand == -1) {
		UILabel::Draw();
		return;
	}
	const playerState_t &ps = cl.snap.ps;
	if (playerStat != -1) {
		if (!UI_PlayerStateIndex(playerStat)) {
			return;
		}
		const int value = ps.stats[playerStat];
		if (!statbarOrientation) {
			if (font) {
				font->setColor(foregroundColor);
				font->PrintJustified(getClientFrame(), UIFont::HJ_CENTER, UIFont::VJ_CENTER, va("%d", value));
			}
			return;
		}
		float maximum = statbarMax - statbarMin;
		// With a max stat holding 200, a value of 25 gives 0.125. A max index beyond the array
		// gives 0 and so an empty bar, as does a label with neither max stat nor range, since -1 -
		// -1 is 0.
		if (maxPlayerStat >= 0) {
			maximum = UI_PlayerStateIndex(maxPlayerStat) ? (float)ps.stats[maxPlayerStat] : 0;
		}
		// A maximum of 0 would divide by zero: the bar stays empty.
		float fraction = maximum != 0 ? (float)value / maximum : 0;
		// Keeps the bar within its frame: 150 of 100 draws as 1. A negative result becomes 0,
		// which DrawStatbar skips.
		fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
		DrawStatbar(fraction);
	} else if (itemStat != -1) {
		DrawItemName();
	} else {
		DrawItemModel();
	}
}

void UIVexlLabel::DrawStatbar(float fraction)
{
	if (fraction == 0) {
		return;
	}
	const float now = (float)uid.time;
	// Exact comparison works here because an unchanged stat and maximum give the same quotient.
	// lastFraction starts at 0, so the first non-empty bar flashes too.
	if (fraction != lastFraction) {
		flashStart = now;
		lastFraction = fraction;
	}
	// The flash fades linearly from 1: 375 ms after a change it is 0.5, and from 750 ms on the
	// clamp holds it at 0.
	float a = 1 - (now - flashStart) / STATBAR_FLASH_TIME;
	a = a < 0 ? 0 : a > 1 ? 1 : a;
	const float W = frame.width;
	const float H = frame.height;
	// Without a bar material the fill is a plain box, and the early return means that no flash is
	// drawn even when a flash material is set.
	if (!statbarMaterial) {
		DrawBox(0, 0, fraction * W, H, foregroundColor, 1.0f);
		return;
	}
	// A vertical bar's top edge sinks as the stat falls: with H at 100 and a fraction of 0.25 it
	// lies at y 75.
	const UIRect2D r = statbarOrientation == 2 ? UIRect2D(0, H * (1 - fraction), W, H) : UIRect2D(0, 0, fraction * W, H);
	static const float white[4] = {1, 1, 1, 1};
	uii.SetColor(white);
	DrawStatbarPicture(statbarMaterial, r);
	if (a > 0 && flashMaterial) {
		const float flash[4] = {a, a, a, a};
		uii.SetColor(flash);
		DrawStatbarPicture(flashMaterial, r);
	}
}

void UIVexlLabel::DrawStatbarPicture(const UIReggedMaterial *m, const UIRect2D &r)
{
	if (flags & UIFLAG_TILESHADER) {
		uii.TilePic(r.x, r.y, r.width, r.height, m->handle);
	} else {
		uii.StretchPic(r.x, r.y, r.width, r.height, 0, 0, 1, 1, m->handle);
	}
}

void UIVexlLabel::DrawItemName()
{
	if (!UI_PlayerStateIndex(itemStat) || !font) {
		return;
	}
	// The entry is an offset into the item config strings, so 0 is a valid item and only negatives
	// mean none.
	const int offset = cl.snap.ps.items[itemStat];
	if (offset < 0) {
		return;  // an empty hand
	}
	font->setColor(foregroundColor);
	font->PrintJustified(getClientFrame(), UIFont::HJ_CENTER, UIFont::VJ_CENTER,
	                     va("%s", CL_ConfigString(INV_CSTR_ITEMS + offset)));
}

void UIVexlLabel::DrawItemModel()
{
	if (!UI_PlayerStateIndex(renderModelHand)) {
		return;
	}
	const int offset = cl.snap.ps.items[renderModelHand];
	// The lookup by name runs only in milliseconds 501 to 999 of each second: at 12700 it
	// refreshes, at 12300 the stored item is drawn again. A changed or emptied hand can therefore
	// show up to about half a second late.
	if (cls.realTime % 1000 > 500) {
		item = offset >= 0 ? CL_GetInvItemByName(&client_inv, CL_ConfigString(INV_CSTR_ITEMS + offset)) : nullptr;
	}
	const inventory_item_t *shown = item;
	if (!shown) {
		return;
	}
	CL_DrawItemModel(shown->hud, screenFrame.x, screenFrame.y, screenFrame.width, screenFrame.height, true, str());
	set2D();
}
