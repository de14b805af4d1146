// Pop-up menus: size and placement against the screen, the item under the
// pointer, submenu chains, what a release does and how the chain goes away,
// and drawing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/support_host.h"
#include "ui/upopupmenu.h"
#include "ui/uwinman.h"

using uitest::heard;
using uitest::Rect;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Items are 14 pixels high and glyphs 7 wide in the menu font; the screen
// is 640 x 480.
class PopupMenuTest : public testing::Test {
public:
	UIHost host;
	UIProbe probe{"probe"};
	std::vector<std::unique_ptr<uipopup_describe>> owned;
	std::vector<std::unique_ptr<Container<uipopup_describe *>>> lists;
	int now = 0;

	Container<uipopup_describe *> *List(std::initializer_list<uipopup_describe *> items)
	{
		lists.push_back(std::make_unique<Container<uipopup_describe *>>());
		for (uipopup_describe *d : items) {
			lists.back()->AddObject(d);
		}
		return lists.back().get();
	}
	uipopup_describe *Item(const char *title, int type, void *data = nullptr)
	{
		owned.push_back(std::make_unique<uipopup_describe>(title, 0, type, data));
		return owned.back().get();
	}
	uipopup_describe *Action(const char *title) { return Item(title, UIP_EVENT_STRING, (void *)"uitest_ping"); }
	uipopup_describe *Sub(const char *title, Container<uipopup_describe *> *items)
	{
		return Item(title, UIP_SUBMENU, items);
	}
	UIPopupMenu *Open(Container<uipopup_describe *> *items, float x, float y)
	{
		UIPopupMenu *m = new UIPopupMenu;
		m->Create(items, &probe, UIPoint2D(x, y));
		return m;
	}
	void Frame(int x, int y, int buttons = 0) { host.UIFrame(now += 10, x, y, buttons); }
	void Click(int x, int y)
	{
		Frame(x, y);
		Frame(x, y, UI_MOUSE_LEFT);
		Frame(x, y);
	}
	int Popups() const
	{
		int n = 0;
		for (int i = 1; i <= uWinMan.children.NumObjects(); i++) {
			n += uWinMan.children.ObjectAt(i)->inheritsFrom(&UIPopupMenu::ClassInfo) ? 1 : 0;
		}
		return n;
	}
};

}  // namespace

TEST_F(PopupMenuTest, TypeWords)
{
	struct Case {
		const char *word;
		int type;
	} cases[] = {{"event_string", UIP_EVENT_STRING}, {"command", UIP_CMD},  {"cvar", UIP_CVAR},
	             {"separator", UIP_SEPARATOR},       {"Command", UIP_NONE}, {"", UIP_NONE},
	             {"submenu", UIP_NONE}};
	for (const Case &c : cases) {
		EXPECT_EQ(UI_PopupTypeStringToInt(c.word), c.type) << c.word;
	}
}

// Two items of four glyphs make a 52 x 36 menu.
TEST_F(PopupMenuTest, SizeAndPlacement)
{
	auto *two = List({Action("Open"), Action("Save")});
	Container<uipopup_describe *> *tall = List({});
	for (int i = 0; i < 40; i++) {
		tall->AddObject(Action("Item"));
	}
	struct Case {
		const char *name;
		Container<uipopup_describe *> *items;
		UIRect2D anchor;
		uipopup_where where;
		float width;
		const char *frame;  // "" when nothing is placed
	} cases[] = {
	    {"right of a point", two, UIRect2D(100, 100, 0, 0), UIP_WHERE_RIGHT, -1, "100 100 52 36"},
	    {"below a title", two, UIRect2D(100, 100, 30, 20), UIP_WHERE_DOWN, -1, "100 120 52 36"},
	    {"right flips left", two, UIRect2D(600, 100, 10, 20), UIP_WHERE_RIGHT, -1, "548 100 52 36"},
	    {"down flips to end at the right edge", two, UIRect2D(600, 10, 30, 20), UIP_WHERE_DOWN, -1,
	     "578 30 52 36"},
	    {"too wide for both sides", two, UIRect2D(30, 100, 0, 0), UIP_WHERE_RIGHT, 600, "16 100 624 36"},
	    {"wider than the screen", two, UIRect2D(30, 100, 0, 0), UIP_WHERE_RIGHT, 700, "0 100 724 36"},
	    {"right flips up, bottoms aligned", two, UIRect2D(100, 460, 0, 10), UIP_WHERE_RIGHT, -1, "100 434 52 36"},
	    {"down flips above", two, UIRect2D(100, 460, 30, 10), UIP_WHERE_DOWN, -1, "100 424 52 36"},
	    {"taller than the screen", tall, UIRect2D(100, 100, 0, 0), UIP_WHERE_RIGHT, -1, "100 0 52 568"},
	    {"empty list", List({}), UIRect2D(100, 100, 0, 0), UIP_WHERE_RIGHT, -1, ""},
	    {"separators only", List({Item("-", UIP_SEPARATOR), Item("-", UIP_SEPARATOR)}), UIRect2D(100, 100, 0, 0),
	     UIP_WHERE_RIGHT, -1, ""},
	    {"no items", nullptr, UIRect2D(100, 100, 0, 0), UIP_WHERE_RIGHT, -1, ""},
	};
	for (const Case &c : cases) {
		UIPopupMenu *m = new UIPopupMenu;
		m->Create(c.items, &probe, c.anchor, c.where, c.width);
		EXPECT_EQ(m->getParent() ? Rect(m->getFrame()) : "", c.frame) << c.name;
		if (m->getParent()) {
			EXPECT_EQ(m->getBorderStyle(), BORDERSTYLE_3D) << c.name;
		}
		delete m;
	}
	UIPopupMenu *m = new UIPopupMenu;
	m->Create(two, nullptr, UIPoint2D(10, 10));
	EXPECT_EQ(m->getParent(), nullptr);
	delete m;
}

// Items start at y 4; the 4-pixel band under the last item is still the
// last item; beside the items, above them and below the menu is none.
TEST_F(PopupMenuTest, ItemUnderThePointer)
{
	UIPopupMenu *m = Open(List({Action("Open"), Item("-", UIP_SEPARATOR), Action("Save")}), 100, 100);
	ASSERT_EQ(Rect(m->getFrame()), "100 100 52 44");
	struct Case {
		int x, y;
		int selected;
	} cases[] = {{110, 104, 1}, {110, 117, 1}, {110, 118, 2}, {110, 126, 3}, {110, 143, 3}, {110, 144, -1},
	             {110, 103, -1}, {101, 110, -1}, {102, 110, 1},  {149, 110, 1}, {150, 110, -1}, {300, 300, -1}};
	for (const Case &c : cases) {
		Frame(c.x, c.y);
		EXPECT_EQ(m->selected, c.selected) << c.x << " " << c.y;
	}
	m->setSelection(9);
	EXPECT_EQ(m->selected, 3);
}

// The submenu opens 20 pixels inside its parent's right edge, from 4
// pixels above the bottom of its item; the pointer passes into it through
// that overlap. Releases on submenu items and separators keep everything
// open; an action deep in the chain closes all of it before the listener
// hears it, once.
TEST_F(PopupMenuTest, SubmenuChain)
{
	auto *inner = List({Action("Deep"), Item("-", UIP_SEPARATOR), Action("Other")});
	UIPopupMenu *root = Open(List({Action("Open"), Sub("More", inner), Item("-", UIP_SEPARATOR)}), 100, 100);
	const mSafePtr<UIPopupMenu> rootRef(root);
	Frame(110, 125);
	ASSERT_EQ(root->submenuIndex, 2);
	const mSafePtr<UIPopupMenu> sub(root->submenu);
	ASSERT_TRUE(sub);
	EXPECT_EQ(Rect(sub->getFrame()), "132 128 59 44");
	EXPECT_EQ(sub->parentMenu, root);

	Frame(110, 110);  // onto "Open": the submenu closes
	EXPECT_FALSE(sub);
	EXPECT_EQ(root->submenuIndex, -1);

	Frame(140, 126);  // the submenu item again, then through the overlap
	const mSafePtr<UIPopupMenu> again(root->submenu);
	ASSERT_TRUE(again);
	Frame(140, 130);
	EXPECT_TRUE(again);
	Frame(140, 134);
	EXPECT_EQ(again->selected, 1);
	Click(140, 148);  // the separator
	Click(110, 125);  // the submenu item
	EXPECT_TRUE(again);
	EXPECT_TRUE(rootRef);
	EXPECT_TRUE(heard.empty());

	Frame(140, 126);
	Frame(140, 130);
	Frame(140, 135);
	Frame(140, 135, UI_MOUSE_LEFT);
	Frame(140, 135);
	EXPECT_FALSE(rootRef->IsVisible());
	EXPECT_FALSE(again->IsVisible());
	EXPECT_EQ(heard, Lines{"probe uitest_ping"});
	host.Advance(10);
	EXPECT_FALSE(rootRef);
	EXPECT_FALSE(again);
	EXPECT_EQ(Popups(), 0);
	EXPECT_EQ(heard, Lines{"probe uitest_ping"});
}

// Console items add their text as it is, then end its line unless it ends
// it itself; an unknown kind and a kept-open menu do nothing on release.
TEST_F(PopupMenuTest, ReleaseActions)
{
	mEvent *event = new mEvent(EV_UITest_Other);
	struct Case {
		uipopup_describe *item;
		bool autoDismiss;
		Lines heard;
		std::vector<std::string> commands;
		bool dismissed;
	} cases[] = {
	    {Item("Cmd", UIP_CMD, (void *)"echo one"), true, {}, {"echo one", "\n"}, true},
	    {Item("Cvar", UIP_CVAR, (void *)"set a 1"), true, {}, {"set a 1", "\n"}, true},
	    {Item("Ended", UIP_CMD, (void *)"echo two\n"), true, {}, {"echo two\n"}, true},
	    {Item("Event", UIP_EVENT, event), true, {"probe uitest_other"}, {}, true},
	    {Action("Name"), false, {"probe uitest_ping"}, {}, false},
	    {Item("Odd", UIP_NONE, (void *)"echo no"), true, {}, {}, true},
	};
	for (const Case &c : cases) {
		heard.clear();
		host.commands.clear();
		UIPopupMenu *m = Open(List({c.item}), 100, 100);
		const mSafePtr<UIPopupMenu> ref(m);
		m->setAutoDismiss(c.autoDismiss);
		Frame(300, 300);
		Click(110, 110);
		EXPECT_EQ(heard, c.heard) << c.item->title.c_str();
		EXPECT_EQ(host.commands, c.commands) << c.item->title.c_str();
		host.Advance(10);
		EXPECT_EQ(!ref, c.dismissed) << c.item->title.c_str();
		delete ref.Pointer();
	}
	delete event;
	// A release with nothing highlighted does nothing.
	UIPopupMenu *m = Open(List({Action("A")}), 100, 100);
	Click(110, 102);
	EXPECT_TRUE(m->IsVisible());
	delete m;
}

// Five nested submenus open one by one; deleting the root deletes the
// chain, and deleting a middle menu first unlinks it from its parent.
TEST_F(PopupMenuTest, DeepChains)
{
	Container<uipopup_describe *> *items = List({Action("Leaf")});
	for (int i = 0; i < 5; i++) {
		items = List({Sub("Next", items)});
	}
	UIPopupMenu *root = Open(items, 10, 10);
	std::vector<mSafePtr<UIPopupMenu>> chain{root};
	for (int i = 0; i < 5; i++) {
		chain.back()->setSelection(1);
		ASSERT_NE(chain.back()->submenu, nullptr) << i;
		chain.emplace_back(chain.back()->submenu);
	}
	EXPECT_EQ(Popups(), 6);
	delete chain[3].Pointer();
	EXPECT_EQ(chain[2]->submenuIndex, -1);
	EXPECT_EQ(chain[2]->submenu, nullptr);
	EXPECT_FALSE(chain[4]);
	EXPECT_FALSE(chain[5]);
	delete root;
	EXPECT_EQ(Popups(), 0);
}

// The highlight box and text colours, the separator line and the submenu
// arrow.
TEST_F(PopupMenuTest, Draws)
{
	UIPopupMenu *m = Open(List({Action("AB"), Item("-", UIP_SEPARATOR), Sub("CD", List({Action("E")}))}), 100, 100);
	m->setForegroundColor(UColor(0, 1, 0, 1));
	m->setHighlightBGColor(UColor(1, 0, 0, 1));
	m->setHighlightFGColor(UColor(0, 0, 1, 1));
	m->setSelection(1);
	host.draws.clear();
	host.Frame(now);
	const Lines &d = host.draws;
	auto after = [&](const std::string &line) {
		for (size_t i = 1; i < d.size(); i++) {
			if (d[i] == line) {
				return d[i - 1];
			}
		}
		return std::string("<missing " + line + ">");
	};
	EXPECT_EQ(after("DrawBox 2 4 34 14"), "SetColor 1 0 0 1");
	EXPECT_EQ(after("DrawString verdana-14 \"AB\" 4 4 -1"), "SetColor 0 0 1 1");
	EXPECT_EQ(after("DrawBox 8 22 22 1"), "SetColor 0 1 0 1");
	EXPECT_EQ(after("DrawString verdana-14 \"CD\" 4 26 -1"), "SetColor 0 1 0 1");
	EXPECT_EQ(after("DrawString marlett \"4\" 18 25 -1"), "SetColor 0 1 0 1");
}
