// The inventory in process, on the UI tests' recording host: the reader of
// the inventory file and its errors, the ownership queries on the current
// snapshot, the shared item records, the bar and item column driven by
// their commands, keys and mouse, their drawing, the HUD label and the
// mini console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_inv.h"
#include "client/cl_invwidgets.h"
#include "client/cl_minicon.h"
#include "client/cl_ref.h"
#include "client/cl_scrn.h"
#include "client/cl_ui.h"
#include "client/cl_vexllabel.h"
#include "client/client.h"
#include "client/keycodes.h"
#include "client/keys.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "renderer/tr_types.h"
#include "tests/client/support_ui_client.h"
#include "tests/support/drop_error.h"
#include "tests/ui/support_host.h"
#include "ui/umenu.h"
#include "ui/uwinman.h"

using Lines = std::vector<std::string>;

namespace {

// Two types; the player of the fixture holds Crate, Lamp and Horn but not
// Stalk, which comes first.
const char kInventory[] =
    "inv_width 64\n"
    "inv_height 32\n"
    "inv_selectsound sel.wav\n"
    "inv_rejectsound rej.wav\n"
    "inv_changesound chg.wav\n"
    "width 99 // before any type: no effect\n"
    "typedef weapons\n"
    "{\n"
    "button_shader inv/btn\n"
    "hover_shader inv/hover\n"
    "sel_shader inv/sel\n"
    "bg inv/bg\n"
    "width 48\n"
    "height 40\n"
    "item Stalk\n"
    "model models/stalk.tik\n"
    "hudmodel models/stalk_hud.tik\n"
    "checkammo 1\n"
    "ammo Shells\n"
    "modelwindow 0.25 0 0.5 1\n"
    "angles \"0 90 0\"\n"
    "item Crate\n"
    "width 50\n"
    "model models/crate.tik\n"
    "equip left right\n"
    "ammo Shells\n"
    "barshader inv/bar\n"
    "checkammo true\n"
    "}\n"
    "typedef tools\n"
    "button_shader inv/btn\n"
    "hover_shader inv/hover\n"
    "sel_shader inv/sel\n"
    "width 48\n"
    "height 40\n"
    "item Lamp\n"
    "model models/lamp.md3\n"
    "equip dual\n"
    "item Horn\n"
    "model models/crate.tik\n"
    "command \"say hello\"\n";

enum { kCrate = 1, kStalk = 2, kLamp = 3, kShells = 4, kHorn = 5 };

std::vector<std::string> scene;  // the model drawing entries, in order

class ClInv : public testing::Test {
protected:
	uitest::UIHost host;

	void SetUp() override
	{
		uiclient::UseRecordingRenderer();
		re.RegisterModel = [](const char *name) -> refHandle_t {
			return !strcmp(name, "models/crate.tik") ? 7 : 8;
		};
		re.ModelBounds = [](refHandle_t, vec3_t mins, vec3_t maxs) {
			VectorSet(mins, -8, -4, 0);
			VectorSet(maxs, 8, 4, 32);
		};
		re.TIKI_GetHandle = [](refHandle_t) -> tikiHandle_t { return 0; };
		re.ClearScene = []() { scene.push_back("ClearScene"); };
		re.AddRefEntityToScene = [](const refEntity_t *e) {
			scene.push_back(std::string("Entity ") + std::to_string(e->hModel) + " " + Vec(e->origin));
		};
		re.RenderScene = [](const refSceneDef_t *s) {
			scene.push_back("RenderScene " + std::to_string(s->x) + " " + std::to_string(s->y) + " " +
			                std::to_string(s->width) + " " + std::to_string(s->height));
		};
		re.TilePicOffset = [](float x, float y, float w, float h, refHandle_t, int, int) {
			scene.push_back("TilePicOffset " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h));
		};
		scene.clear();
		memset(&cl, 0, sizeof(cl));
		memset(&cls, 0, sizeof(cls));
		for (int &item : cl.snap.ps.items) {
			item = -1;
		}
		cls.state = CA_ACTIVE;
		cls.glconfig.vidWidth = 640;
		cls.glconfig.vidHeight = 480;
		com_developer = Cvar_Get("developer", "0", 0);
		Cvar_Set("developer", "0");
		for (const char *name : {"ui_console", "ui_minicon"}) {
			Cvar_Get(name, "0", 0);
			Cvar_Set(name, "0");
		}
		Cvar_Get("ui_inventoryfile", "global/inventory.scr", 0);
		Cvar_Set("ui_inventoryfile", "global/inventory.scr");
		const char *wait = Cmd_CompleteCommand("wait");
		if (!wait || strcmp(wait, "wait")) {
			Cmd_Init();
		}
		SCR_Init();
		host.AddFont("vexlfont-20", {20, 10, ""});
		host.WriteGameFile("global/inventory.scr", kInventory);
		uiclient::SetItemName(kCrate, "Crate");
		uiclient::SetItemName(kStalk, "Stalk");
		uiclient::SetItemName(kLamp, "Lamp");
		uiclient::SetItemName(kShells, "Shells");
		uiclient::SetItemName(kHorn, "Horn");
		Hold({kCrate, kLamp, kHorn});
		cl.snap.ps.ammo[2] = kShells;
		cl.snap.ps.ammo_amount[2] = 30;
		cl.snap.ps.max_ammo_amount[2] = 60;
	}

	void TearDown() override
	{
		CL_ShutdownUI();
		client_inv.Clear();
		for (int key : {(int)'n', (int)'p', (int)'w', (int)'i', (int)K_MOUSE1, (int)K_MOUSE2}) {
			Key_SetBinding(key, "");
		}
		Cbuf_Init();
	}

	static std::string Num(double v)
	{
		char text[32];
		snprintf(text, sizeof(text), "%g", v);
		return text;
	}
	static std::string Vec(const float *v) { return Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]); }

	static void Hold(std::initializer_list<int> items)
	{
		memset(cl.snap.ps.inventory, 0, sizeof(cl.snap.ps.inventory));
		int slot = 5;  // not the first entry: the search walks all 32
		for (int item : items) {
			cl.snap.ps.inventory[slot++] = item;
		}
	}

	// Start-up, with the recording import slots back for sounds and the
	// command buffer (the host's start-up fills the engine's own).
	void Start()
	{
		CL_InitializeUI();
		ASSERT_TRUE(cls.uiInitialized);
		host.FillImports();
		Cbuf_Init();
		Cmd_ExecuteString("wait 0");  // the intro's timed wait
		host.commands.clear();
		host.sounds.clear();
	}

	void Run(const char *command)
	{
		Cmd_ExecuteString(command);
		host.Advance(1);
	}

	static VexlItemList *List() { return inv_widget ? (VexlItemList *)inv_widget->itemList : nullptr; }
	static std::string Selected()
	{
		const VexlItemList *list = List();
		return list && list->selected ? list->selected->name.c_str() : "-";
	}
	static inventory_item_t *Item(const char *name) { return CL_GetInvItemByName(&inv_shown, name); }

	void Key(int key)
	{
		UI_KeyEvent(key, (unsigned)uid.time);
		host.Advance(1);
	}

	std::string LastCommand() const { return host.commands.empty() ? "-" : host.commands.back(); }
};

//
// The reader
//

TEST_F(ClInv, ReaderFillsTheDefinition)
{
	ASSERT_TRUE(CL_LoadInventory("global/inventory.scr", &client_inv));
	EXPECT_NE(host.Printed().find("Loading inventory...\n"), std::string::npos);
	ASSERT_EQ(client_inv.types.NumObjects(), 2);
	EXPECT_EQ(client_inv.width, 64);
	EXPECT_EQ(client_inv.height, 32);
	const inventory_type_t *weapons = client_inv.types.ObjectAt(1);
	EXPECT_STREQ(weapons->name.c_str(), "weapons");
	EXPECT_TRUE(weapons->hoverMaterial && weapons->selMaterial && weapons->buttonMaterial && weapons->bgMaterial);
	EXPECT_EQ(weapons->bgTile, 0);
	ASSERT_EQ(weapons->items.NumObjects(), 2);

	const inventory_item_t *stalk = weapons->items.ObjectAt(1);
	const inventory_item_t *crate = weapons->items.ObjectAt(2);
	// "width" sets the type's default until the first item, then the item's.
	EXPECT_EQ(stalk->width, 48);
	EXPECT_EQ(stalk->height, 40);
	EXPECT_EQ(crate->width, 50);
	EXPECT_EQ(stalk->equip, EQUIP_USE);
	EXPECT_EQ(crate->equip, EQUIP_LEFT | EQUIP_RIGHT);
	// "true" reads as the integer 0.
	EXPECT_TRUE(stalk->checkAmmo);
	EXPECT_FALSE(crate->checkAmmo);
	EXPECT_STREQ(stalk->hud.model.c_str(), "models/stalk_hud.tik");
	EXPECT_STREQ(crate->hud.model.c_str(), "models/crate.tik");
	EXPECT_EQ(stalk->world.angles[1], 90);
	EXPECT_EQ(stalk->modelWindow[0], 0.25f);
	EXPECT_EQ(stalk->modelWindow[2], 0.5f);
	EXPECT_STREQ(client_inv.types.ObjectAt(2)->items.ObjectAt(2)->command.c_str(), "say hello");

	// Case is ignored, and the first of two equal names wins.
	EXPECT_EQ(CL_GetInvItemByName(&client_inv, "crate"), crate);
	EXPECT_EQ(CL_GetInvItemByName(&client_inv, "Nothing"), nullptr);
	EXPECT_EQ(CL_GetInvItemByName(nullptr, "Crate"), nullptr);
}

TEST_F(ClInv, ReaderErrorsNameTheLineOrTheRecord)
{
	const std::string type = "typedef weapons\nbutton_shader b\nhover_shader h\nsel_shader s\n";
	const std::string item = type + "width 10\nheight 10\nitem sword\nmodel m\n";
	struct Case {
		std::string text;
		const char *message;
	};
	const Case cases[] = {
	    {"", "inv: error after load: no inventory types specified\n"},
	    {"; nothing but a comment\n// and another\n", "inv: error after load: no inventory types specified\n"},
	    {"inv_width 0\n" + item, "inv: error after load: type width/height not specified\n"},
	    {"item sword\n", "inv: error on line 1: no current type\n"},
	    {"typedef weapons {\n", "inv: error on line 1: bad arg count\n"},
	    {item + "equip\n", "inv: error on line 9: equip needs one or more args\n"},
	    {item + "equip left Right\n", "inv: error on line 9: bad equip arguments\n"},
	    {item + "move Bob\n", "inv: error on line 9: bad move arguments\n"},
	    {item + "angles 0 90 0\n", "inv: error on line 9: bad arg count\n"},
	    {item + "command\n", "inv: error on line 9: command needs one or more args\n"},
	    {"modelwindow 0 0 1\n", "inv: error on line 1: ModelWindow: bad arg count\n"},
	    {"modelwindow 0 0 1 1\n", "inv: error on line 1: no current item\n"},
	    {type + "bg_tile\n", "inv: error on line 5: bad arg count\n"},
	    {type + "frobnicate 1\n", "inv: error on line 5: invalid token\n"},
	    {type + "width 10\nheight 10\nitem sword\n", "inv: error after load: type weapons: item sword: no model\n"},
	    {type + "item sword\nmodel m\n", "inv: error after load: type weapons: item sword: bad item width/height\n"},
	    {item + "equip none\nitem axe\nmodel m\nequip left\nwidth 0\n",
	     "inv: error after load: type weapons: item axe: bad item width/height\n"},
	    {"typedef weapons\nbutton_shader b\nsel_shader s\nwidth 10\nheight 10\nitem sword\nmodel m\n",
	     "inv: error after load: type weapons: no hover shader\n"},
	    {type, "inv: error after load: type weapons: no items\n"},
	    {type + "item", "inv: error on line 5: bad arg count\n"},  // last line without a line end
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		host.WriteGameFile("global/bad.scr", c.text);
		host.ClearPrinted();
		inventory_t inv;  // fresh: a load keeps the scalars of the one before
		EXPECT_FALSE(CL_LoadInventory("global/bad.scr", &inv));
		EXPECT_NE(host.Printed().find(c.message), std::string::npos) << host.Printed();
		EXPECT_EQ(inv.types.NumObjects(), 0);
	}
}

TEST_F(ClInv, ReaderSidesBracesSoundsAndRepeatedLoads)
{
	Cvar_Set("developer", "1");
	const std::string rest =
	    "typedef a\n{\nbutton_shader b\nhover_shader h\nsel_shader s\nwidth 8\nheight 8\n}\nitem x\nmodel m\n"
	    "typedef a\nbutton_shader b\nhover_shader h\nsel_shader s\nwidth 8\nheight 8\nitem y\nmodel m\n";
	host.WriteGameFile("global/one.scr", "inv_align LEFT\ninv_cascade right\ninv_selectsound one.wav\n" + rest);
	host.WriteGameFile("global/two.scr", "inv_align middle\ninv_cascade up\n" + rest);
	inventory_t inv;
	ASSERT_TRUE(CL_LoadInventory("global/one.scr", &inv));
	EXPECT_EQ(inv.align, INVALIGN_LEFT);
	EXPECT_EQ(inv.cascade, INVCASCADE_RIGHT);
	// Two types of the same name are both kept, in file order.
	ASSERT_EQ(inv.types.NumObjects(), 2);
	EXPECT_STREQ(inv.types.ObjectAt(2)->items.ObjectAt(1)->name.c_str(), "y");

	host.ClearPrinted();
	ASSERT_TRUE(CL_LoadInventory("global/two.scr", &inv));
	EXPECT_NE(host.Printed().find("Invalid align side 'middle'"), std::string::npos) << host.Printed();
	EXPECT_NE(host.Printed().find("Invalid cascade side 'up'"), std::string::npos);
	// A keyword the second file omits keeps the value of the first load.
	EXPECT_EQ(inv.align, INVALIGN_LEFT);
	EXPECT_EQ(inv.cascade, INVCASCADE_RIGHT);
	EXPECT_STREQ(inv.selectSound.c_str(), "one.wav");
	Cvar_Set("developer", "0");
}

TEST_F(ClInv, HostileFiles)
{
	// A token of 256 characters is the tokenizer's drop error.
	host.WriteGameFile("global/long.scr", "typedef " + std::string(256, 'w') + "\n");
	EXPECT_NE(vexltest::DropError([] { CL_LoadInventory("global/long.scr", &client_inv); }).find("Token too large"),
	          std::string::npos);
	EXPECT_NE(vexltest::DropError([] { CL_LoadInventory("global/none.scr", &client_inv); }).find("Couldn't load"),
	          std::string::npos);

	// A thousand items load, and go again with the next load.
	std::string many = "typedef t\nbutton_shader b\nhover_shader h\nsel_shader s\nwidth 8\nheight 8\n";
	for (int i = 0; i < 1000; i++) {
		many += "item i" + std::to_string(i) + "\nmodel m\n";
	}
	host.WriteGameFile("global/many.scr", many);
	const int before = m_numclassesallocated;
	ASSERT_TRUE(CL_LoadInventory("global/many.scr", &client_inv));
	EXPECT_EQ(client_inv.types.ObjectAt(1)->items.NumObjects(), 1000);
	client_inv.Clear();
	EXPECT_EQ(m_numclassesallocated, before);
}

//
// Queries and shared items
//

TEST_F(ClInv, OwnershipAndAmmunitionFromTheSnapshot)
{
	EXPECT_TRUE(CL_HasInventoryItem("crate"));
	EXPECT_FALSE(CL_HasInventoryItem("Stalk"));
	int amount = -1, maximum = -1;
	CL_AmmoCount("SHELLS", &amount, &maximum);
	EXPECT_EQ(amount, 30);
	EXPECT_EQ(maximum, 60);

	memset(cl.snap.ps.inventory, 0, sizeof(cl.snap.ps.inventory));
	memset(cl.snap.ps.ammo, 0, sizeof(cl.snap.ps.ammo));
	EXPECT_FALSE(CL_HasInventoryItem("Crate"));
	CL_AmmoCount("Shells", &amount, &maximum);
	EXPECT_EQ(amount, 0);
	EXPECT_EQ(maximum, 0);

	// An offset past the configstrings is the accessor's drop error.
	cl.snap.ps.inventory[0] = 400;
	EXPECT_NE(vexltest::DropError([] { CL_HasInventoryItem("Crate"); }).find("bad index"), std::string::npos);
}

TEST_F(ClInv, SharedItemsLiveAsLongAsTheirLastOwner)
{
	const int before = m_numclassesallocated;
	ASSERT_TRUE(CL_LoadInventory("global/inventory.scr", &client_inv));
	inv_shown = client_inv;
	mSafePtr<inventory_item_t> crate = CL_GetInvItemByName(&client_inv, "Crate");
	ASSERT_EQ(CL_GetInvItemByName(&inv_shown, "Crate"), crate.Pointer());

	// The copy keeps the items the definition let go of.
	client_inv.Clear();
	EXPECT_EQ(crate.Pointer(), CL_GetInvItemByName(&inv_shown, "Crate"));
	EXPECT_STREQ(crate->name.c_str(), "Crate");
	inv_shown.Clear();
	EXPECT_EQ(crate.Pointer(), nullptr);
	EXPECT_EQ(m_numclassesallocated, before);
}

//
// The bar and the item column
//

TEST_F(ClInv, NextInvOpensAtTheRightEdgeAndStepsThroughHeldItems)
{
	Start();
	Key_SetBinding('n', "nextinv");
	Run("nextinv");
	ASSERT_TRUE(inv_widget);
	EXPECT_EQ(uitest::Rect(inv_widget->getFrame()), "576 0 64 64");
	EXPECT_EQ(inv_widget->mouseMode, 0);
	EXPECT_EQ(uWinMan.ActiveControl(), inv_widget.Pointer());
	// The first item of the first type, though the player lacks it.
	EXPECT_EQ(Selected(), "Stalk");
	// The column opens to the left of the bar, as wide as its widest item.
	EXPECT_EQ(uitest::Rect(List()->getFrame()), "526 0 50 80");
	EXPECT_EQ(host.sounds, (Lines{"play chg.wav", "play chg.wav"}));

	Lines seen;
	for (int i = 0; i < 4; i++) {
		Key('n');
		seen.push_back(Selected());
	}
	EXPECT_EQ(seen, (Lines{"Crate", "Lamp", "Horn", "Crate"}));
	Key('p');  // unbound while the bar shows no column key: swallowed
	EXPECT_EQ(Selected(), "Crate");
}

TEST_F(ClInv, ClicksSendTheUseCommandOfTheirHand)
{
	Start();
	Hold({kCrate, kLamp, kHorn, kStalk});
	struct Case {
		const char *type;
		const char *item;
		bool left;
		const char *mouse1;
		const char *command;  // "-" for none
		const char *sound;
	};
	const Case cases[] = {
	    {"weapons", "Crate", true, "", "use \"Crate\" lefthand\n", "play sel.wav"},
	    {"weapons", "Crate", false, "", "use \"Crate\" righthand\n", "play sel.wav"},
	    {"weapons", "Crate", true, "+attackleft", "use \"Crate\" lefthand\n", "play sel.wav"},
	    {"weapons", "Crate", true, "+attackright", "use \"Crate\" righthand\n", "play sel.wav"},
	    {"weapons", "Crate", true, "+forward", "-", "-"},
	    {"tools", "Lamp", true, "", "use \"Lamp\" dualhand\n", "play sel.wav"},
	    {"tools", "Lamp", false, "", "use \"Lamp\" dualhand\n", "play sel.wav"},
	    {"tools", "Horn", false, "", "say hello\n", "play sel.wav"},
	    {"weapons", "Stalk", true, "", "use \"Stalk\"\n", "play sel.wav"},
	};
	Run("inventory");
	ASSERT_TRUE(inv_widget);
	EXPECT_EQ(inv_widget->mouseMode, 1);
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.item) + (c.left ? " left " : " right ") + c.mouse1);
		Key_SetBinding(K_MOUSE1, c.mouse1);
		inv_widget->WarpTo(c.type);
		List()->VerifyItemUp(Item(c.item), 0);
		host.commands.clear();
		host.sounds.clear();
		uitest::Send(List(), c.left ? "left_mouse_down" : "right_mouse_down", {"10", "10", "1"});
		EXPECT_EQ(LastCommand(), c.command);
		EXPECT_EQ(host.sounds.empty() ? "-" : host.sounds.back(), c.sound);
		// Opened by "inventory": using an item leaves it open.
		EXPECT_TRUE(inv_widget);
	}

	// Without the item, or with checkammo and no ammunition: the reject sound.
	for (auto change : {+[] { Hold({kCrate}); }, +[] { memset(cl.snap.ps.ammo, 0, sizeof(cl.snap.ps.ammo)); }}) {
		Hold({kCrate, kStalk});
		cl.snap.ps.ammo[2] = kShells;
		change();
		inv_widget->WarpTo("weapons");
		List()->VerifyItemUp(Item("Stalk"), 0);
		host.commands.clear();
		host.sounds.clear();
		uitest::Send(List(), "left_mouse_down", {"10", "10", "1"});
		EXPECT_EQ(LastCommand(), "-");
		EXPECT_EQ(host.sounds, Lines{"play rej.wav"});
	}
}

TEST_F(ClInv, KeysOfTheBarAndItsTimeout)
{
	Start();
	Key_SetBinding('w', "warpinv tools");
	Key_SetBinding('i', "inventory");
	Key_SetBinding(K_MOUSE1, "+attackleft");
	host.SetTime(10000);
	Run("warpinv tools");
	ASSERT_TRUE(inv_widget);
	EXPECT_EQ(Selected(), "Lamp");
	// The type's own warp key steps through its items.
	Key('w');
	EXPECT_EQ(Selected(), "Horn");
	// Arrows do not navigate with a bound key's bar; the wheel does.
	Key(K_DOWNARROW);
	EXPECT_EQ(Selected(), "Horn");
	Key(K_MWHEELDOWN);
	EXPECT_EQ(Selected(), "Lamp");

	// Five seconds after the last choice; a key the bar uses adds five more.
	host.SetTime(12000);
	Key(K_MWHEELDOWN);
	host.SetTime(21990);
	EXPECT_TRUE(inv_widget);
	host.SetTime(22010);
	EXPECT_FALSE(inv_widget);

	// A key the bar does not use runs its own binding and adds nothing.
	static int forced;
	forced = 0;
	Cmd_AddCommand("inv_forced", [] { forced++; });
	Key_SetBinding(K_DOWNARROW, "inv_forced");
	Run("warpinv tools");
	host.SetTime(24000);
	Key(K_DOWNARROW);
	Cbuf_Execute(0);
	Cmd_RemoveCommand("inv_forced");
	EXPECT_EQ(forced, 1);
	EXPECT_TRUE(inv_widget);
	host.SetTime(27100);
	EXPECT_FALSE(inv_widget);
	Key_SetBinding(K_DOWNARROW, "");

	// The attack key uses the item with its hand, and closes a bound key's bar.
	Run("warpinv tools");
	host.commands.clear();
	Key(K_MOUSE1);
	EXPECT_EQ(LastCommand(), "use \"Lamp\" dualhand\n");
	EXPECT_FALSE(inv_widget);

	// The inventory key closes it; ESC only closes it.
	Run("warpinv tools");
	Key('i');
	EXPECT_FALSE(inv_widget);
	Run("warpinv tools");
	UI_MenuEscape("main");
	host.Advance(1);
	EXPECT_FALSE(inv_widget);
	EXPECT_FALSE(menuManager.CurrentMenu());

	// Without a name: the usage, a bar and no type.
	host.ClearPrinted();
	Run("warpinv");
	EXPECT_NE(host.Printed().find("Usage: warpinv <slot_name>"), std::string::npos);
	ASSERT_TRUE(inv_widget);
	EXPECT_EQ(inv_widget->currentType, nullptr);
}

TEST_F(ClInv, ArrowsOfAnInventoryOpenedForThePointer)
{
	Start();
	Run("inventory");
	ASSERT_TRUE(inv_widget);
	ASSERT_TRUE(inv_widget->currentType);
	EXPECT_STREQ(inv_widget->currentType->name.c_str(), "weapons");
	EXPECT_EQ(Selected(), "-");
	Key(K_DOWNARROW);
	EXPECT_STREQ(inv_widget->currentType->name.c_str(), "tools");
	Key(K_UPARROW);
	Key(K_UPARROW);  // wraps
	EXPECT_STREQ(inv_widget->currentType->name.c_str(), "tools");
	// The column cascades left: left enters it, right goes back.
	Key(K_LEFTARROW);
	EXPECT_EQ(Selected(), "Lamp");
	Key(K_DOWNARROW);
	EXPECT_EQ(Selected(), "Horn");
	Key(K_LEFTARROW);
	EXPECT_EQ(Selected(), "Horn");
	Key(K_RIGHTARROW);
	EXPECT_EQ(Selected(), "-");

	// The pointer over the second cell chooses it, with the change sound.
	inv_widget->WarpTo("weapons");
	host.sounds.clear();
	const UIRect2D f = List()->getFrame();
	uitest::Send(List(), "mouse_moved", {std::to_string(f.x + 5).c_str(), std::to_string(f.y + 45).c_str(), "0"});
	EXPECT_EQ(Selected(), "Crate");
	EXPECT_EQ(host.sounds, Lines{"play chg.wav"});
}

TEST_F(ClInv, CinematicsAndAnEmptyDefinitionKeepItClosed)
{
	Start();
	cl.snap.ps.stats[14] = 1;
	Run("inventory");
	EXPECT_FALSE(inv_widget);

	cl.snap.ps.stats[14] = 0;
	Run("inventory");
	ASSERT_TRUE(inv_widget);
	cl.snap.ps.stats[14] = 1;
	// The key is passed on, not used.
	EXPECT_FALSE(inv_widget->KeyEvent(K_MWHEELDOWN, 0));
	host.Advance(1);
	EXPECT_FALSE(inv_widget);
	cl.snap.ps.stats[14] = 0;

	client_inv.Clear();
	Run("nextinv");
	EXPECT_FALSE(inv_widget);
	EXPECT_STREQ(ui_view3d->printText.c_str(), "- No inventory -");
}

TEST_F(ClInv, InvRestartReloadsAndAMissingFileLeavesNoTypes)
{
	Cvar_Set("ui_inventoryfile", "global/missing.scr");
	Start();
	EXPECT_NE(host.Printed().find("Couldn't load global/missing.scr"), std::string::npos);
	EXPECT_EQ(client_inv.types.NumObjects(), 0);

	Cvar_Set("ui_inventoryfile", "global/inventory.scr");
	Run("inv_restart");
	EXPECT_EQ(client_inv.types.NumObjects(), 2);
	Run("inventory");
	ASSERT_TRUE(inv_widget);
	Run("inv_restart");
	EXPECT_FALSE(inv_widget);
	EXPECT_EQ(client_inv.types.NumObjects(), 2);
}

TEST_F(ClInv, ColumnDrawsGaugesAndHeldModels)
{
	Start();
	Hold({kCrate, kStalk});
	Run("nextinv");
	ASSERT_TRUE(List());
	scene.clear();
	host.draws.clear();
	host.Frame(uid.time + 1);
	// Crate's gauge, 30 of 60: the lower half of its 50 x 40 cell at 40.
	// Both models draw, into the cell's model window; the origin stands off
	// by the largest extent (32) x 0.5 x 3.7313433.
	const Lines expected = {
	    "ClearScene",
	    "Entity 8 59.7015 0 -16",
	    "RenderScene 538 0 24 40",
	    "TilePicOffset 0 60 50 20",
	    "ClearScene",
	    "Entity 7 59.7015 0 -16",
	    "RenderScene 526 40 50 40",
	};
	EXPECT_EQ(scene, expected);
	const refHandle_t bg = host.ShaderHandle("inv/bg");
	const Lines pics = host.Draws("StretchPic");
	EXPECT_NE(std::find(pics.begin(), pics.end(), "StretchPic 0 0 50 80 0 0 1 1 " + std::to_string(bg)), pics.end());

	// Models of items not held are left out.
	Hold({kCrate});
	scene.clear();
	host.Frame(uid.time + 1);
	EXPECT_EQ(std::count(scene.begin(), scene.end(), "ClearScene"), 1);
}

//
// The HUD label
//

class ClHudLabel : public ClInv {
protected:
	UIVexlLabel *label = nullptr;

	void SetUp() override
	{
		ClInv::SetUp();
		label = new UIVexlLabel();
		label->InitFrame(nullptr, 10, 20, 200, 40, 0, "verdana-12");
		label->setBackgroundColor(UClear, true);
		cl.snap.ps.stats[3] = 50;
		cl.snap.ps.stats[4] = 100;
	}
	void TearDown() override
	{
		delete label;
		ClInv::TearDown();
	}

	Lines Pictures(int msec)
	{
		host.draws.clear();
		host.Frame(msec);
		Lines out;
		for (const std::string &line : host.draws) {
			if (!line.compare(0, 10, "StretchPic") || !line.compare(0, 7, "TilePic") ||
			    !line.compare(0, 8, "SetColor") || !line.compare(0, 7, "DrawBox")) {
				out.push_back(line);
			}
		}
		// The frame's own leading colour reset is not the label's.
		out.erase(out.begin());
		return out;
	}
};

TEST_F(ClHudLabel, StatbarsFillTheirShareAndFlashOnChange)
{
	uitest::Send(label, "playerstat", {"3"});
	uitest::Send(label, "maxplayerstat", {"4"});
	uitest::Send(label, "statbar", {"Horizontal"});
	uitest::Send(label, "statbar_shader", {"hud/bar"});
	uitest::Send(label, "statbar_shader_flash", {"hud/flash"});
	const std::string bar = std::to_string(host.ShaderHandle("hud/bar"));
	const std::string flash = std::to_string(host.ShaderHandle("hud/flash"));
	EXPECT_EQ(Pictures(1000), (Lines{"SetColor 1 1 1 1", "StretchPic 0 0 100 40 0 0 1 1 " + bar,
	                                 "SetColor 1 1 1 1", "StretchPic 0 0 100 40 0 0 1 1 " + flash}));
	EXPECT_EQ(Pictures(1375), (Lines{"SetColor 1 1 1 1", "StretchPic 0 0 100 40 0 0 1 1 " + bar,
	                                 "SetColor 0.5 0.5 0.5 0.5", "StretchPic 0 0 100 40 0 0 1 1 " + flash}));
	EXPECT_EQ(Pictures(1750), (Lines{"SetColor 1 1 1 1", "StretchPic 0 0 100 40 0 0 1 1 " + bar}));

	// A vertical tiled bar at a quarter fills the bottom quarter.
	cl.snap.ps.stats[3] = 25;
	uitest::Send(label, "statbar", {"vertical"});
	uitest::Send(label, "statbar_tileshader", {"hud/bar"});
	EXPECT_EQ(Pictures(5000)[1], "TilePic 0 30 200 40 " + bar);

	// Nothing at all for 0, nor for indexes outside the player state.
	cl.snap.ps.stats[3] = 0;
	EXPECT_EQ(Pictures(6000), Lines{});
	cl.snap.ps.stats[3] = 25;
	for (const char *index : {"40", "-2"}) {
		uitest::Send(label, "playerstat", {index});
		EXPECT_EQ(Pictures(7000), Lines{});
	}
	host.ClearPrinted();
	Cvar_Set("developer", "1");
	uitest::Send(label, "statbar", {"diagonal"});
	Cvar_Set("developer", "0");
	EXPECT_NE(host.Printed().find("Invalid statbar orientation: \"diagonal\""), std::string::npos);
}

TEST_F(ClHudLabel, ValuesItemNamesAndHandModels)
{
	uitest::Send(label, "playerstat", {"3"});
	host.draws.clear();
	host.Frame(1000);
	EXPECT_EQ(host.Draws("DrawString").size(), 1u);
	EXPECT_NE(host.Draws("DrawString").front().find("50"), std::string::npos);

	// Without a bar picture the box in the foreground colour.
	uitest::Send(label, "statbar", {"horizontal", "0", "200"});
	EXPECT_EQ(Pictures(1100).back(), "DrawBox 0 0 50 40");

	uitest::Send(label, "playerstat", {"-1"});
	uitest::Send(label, "itemstat", {"3"});
	cl.snap.ps.items[3] = kLamp;
	host.draws.clear();
	host.Frame(1200);
	ASSERT_EQ(host.Draws("DrawString").size(), 1u);
	EXPECT_NE(host.Draws("DrawString").front().find("Lamp"), std::string::npos);

	// The hand's model, looked up in the second half of a second.
	ASSERT_TRUE(CL_LoadInventory("global/inventory.scr", &client_inv));
	uitest::Send(label, "itemstat", {"-1"});
	uitest::Send(label, "invmodelrender", {"3"});
	cl.snap.ps.items[3] = kCrate;
	scene.clear();
	host.Frame(2200);
	EXPECT_TRUE(scene.empty());
	host.Frame(2600);
	EXPECT_EQ(scene, (Lines{"ClearScene", "Entity 7 59.7015 0 -16", "RenderScene 10 20 200 40"}));
	// The item goes with the definition.
	client_inv.Clear();
	EXPECT_EQ(label->item.Pointer(), nullptr);
}

TEST_F(ClInv, LayoutLabelsAreTheHudLabel)
{
	host.WriteGameFile("ui/hud.urc",
	                   "menu healthhud 200 40 none\nresource Label\n{\nname health\nplayerstat 0\n}\n");
	Start();
	const Menu *m = menuManager.FindMenu("healthhud");
	ASSERT_TRUE(m);
	const UIWidget *w = nullptr;
	for (int i = 1; i <= m->widgets.NumObjects(); i++) {
		if (m->widgets.ObjectAt(i)->getName() == "health") {
			w = m->widgets.ObjectAt(i);
		}
	}
	ASSERT_TRUE(w);
	ASSERT_TRUE(w->inheritsFrom("UIVexlLabel"));
	EXPECT_EQ(static_cast<const UIVexlLabel *>(w)->playerStat, 0);
}

//
// The mini console
//

TEST_F(ClInv, MiniConsoleSlidesInStaysAndSlidesOut)
{
	host.SetTime(1000);
	VexlMiniconsole *box = new VexlMiniconsole();
	box->Create(UISize2D(500, 100), UWhite, UBlack, 0.5f);
	EXPECT_EQ(box->maxLines, 8);  // 100 / 12
	EXPECT_EQ(box->moveSpeed, 1500);
	EXPECT_FALSE(box->getShow());

	box->Print("one\ntwo");
	Lines lines;
	for (int i = 1; i <= box->lines.NumObjects(); i++) {
		lines.push_back(box->lines.ObjectAt(i).c_str());
	}
	EXPECT_EQ(lines, (Lines{"one", "two"}));
	EXPECT_EQ(box->boxState, VexlMiniconsole::BOX_MOVING_OUT);
	EXPECT_TRUE(box->getShow());

	host.Frame(1200);  // 300 pixels in
	EXPECT_EQ(box->getFrame().x, 340);
	host.Frame(1400);
	EXPECT_EQ(box->getFrame().x, 140);
	EXPECT_EQ(box->boxState, VexlMiniconsole::BOX_OUT);

	// Each print while shown restarts the five seconds.
	host.SetTime(4000);
	box->Print("three\n");
	host.SetTime(8990);
	EXPECT_EQ(box->boxState, VexlMiniconsole::BOX_OUT);
	host.SetTime(9010);
	EXPECT_EQ(box->boxState, VexlMiniconsole::BOX_MOVING_IN);
	host.Frame(9400);
	EXPECT_EQ(box->boxState, VexlMiniconsole::BOX_IN);
	EXPECT_EQ(box->getFrame().x, 640);
	EXPECT_FALSE(box->getShow());
	delete box;

	// A font of height 0 still keeps one line.
	host.AddFont("verdana-12", {0, 6, ""});
	box = new VexlMiniconsole();
	box->Create(UISize2D(500, 100), UWhite, UBlack, 0.5f);
	EXPECT_EQ(box->maxLines, 1);
	box->Print("a\nb\nc");
	EXPECT_EQ(box->lines.NumObjects(), 1);
	delete box;
}

}  // namespace
