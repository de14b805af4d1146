// The demo player's items: their names as item configstrings, the player's
// inventory and ammunition entries, and the "use" command, which this
// stand-in answers with a print on the server's console and to the player.
#include "modules/game/g_local.h"

#include <cstring>
#include <initializer_list>

#define CSTR_ITEMS 896

// Player-state item slots of the hands; -1 holds nothing.
#define ITEM_SLOT_RIGHT 3

namespace {

struct demoItem_t {
	const char *name;
	int offset;  // from CSTR_ITEMS
};

const demoItem_t demoItems[] = {
    {"Crate", 1},
    {"Stalk", 2},
    {"Lamp", 3},
};
const demoItem_t demoAmmo = {"Shells", 4};
const int demoAmmoAmount = 30;
const int demoAmmoMax = 60;

}  // namespace

void G_GiveDemoItems(playerState_t *ps)
{
	for (const demoItem_t &item : demoItems) {
		gi.SetConfigstring(CSTR_ITEMS + item.offset, item.name);
	}
	gi.SetConfigstring(CSTR_ITEMS + demoAmmo.offset, demoAmmo.name);
	for (int i = 0; i < MAX_PLAYERSTATE_ARRAY; i++) {
		ps->items[i] = -1;
	}
	int slot = 0;
	for (const demoItem_t &item : demoItems) {
		ps->inventory[slot++] = item.offset;
	}
	ps->items[ITEM_SLOT_RIGHT] = demoItems[0].offset;
	ps->ammo[0] = demoAmmo.offset;
	ps->ammo_amount[0] = demoAmmoAmount;
	ps->max_ammo_amount[0] = demoAmmoMax;
}

bool G_ItemCommand(int clientNum)
{
	if (Q_stricmp(gi.Cmd_Argv(0), "use")) {
		return false;
	}
	if (gi.Cmd_Argc() < 2) {
		gi.GameSendServerCommand(clientNum, "print \"Usage: use <item> [hand]\n\"");
		return true;
	}
	// The server's own console shows the command as it came.
	gi.Printf("client %i: use \"%s\" %s\n", clientNum, gi.Cmd_Argv(1), gi.Cmd_Argc() > 2 ? gi.Cmd_Argv(2) : "");
	// The names go back inside a quoted print: a quote of the player's
	// would end it early.
	char name[64];
	char hand[32];
	Q_strncpyz(name, gi.Cmd_Argv(1), sizeof(name));
	Q_strncpyz(hand, gi.Cmd_Argc() > 2 ? gi.Cmd_Argv(2) : "", sizeof(hand));
	for (char *p : {name, hand}) {
		for (; *p; p++) {
			if (*p == '"') {
				*p = '\'';
			}
		}
	}
	gi.GameSendServerCommand(clientNum, "print \"use %s %s\n\"", name, hand);
	return true;
}
