// Layout files: the trees they build, the reader's messages, includes, and
// hostile files that must end in a message or a drop error, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/cvar.h"
#include "tests/support/drop_error.h"
#include "tests/ui/support_host.h"
#include "ui/ulayout.h"
#include "ui/ulistctrl.h"
#include "ui/umenu.h"
#include "ui/uwidget.h"
#include "ui/uwidgetcontainer.h"
#include "ui/uwinman.h"

using uitest::UIHost;

namespace {

// "Class:name" for each child, its own children in brackets; the classes
// without their "UI".
std::string Tree(const UIWidget *w)
{
	std::string text;
	for (int i = 1; i <= w->children.NumObjects(); i++) {
		const UIWidget *c = w->children.ObjectAt(i);
		if (!text.empty()) {
			text += " ";
		}
		text += std::string(c->getClassname() + 2) + ":" + c->getName().c_str();
		if (c->children.NumObjects()) {
			text += "[" + Tree(c) + "]";
		}
	}
	return text;
}

class LayoutFileTest : public testing::Test {
protected:
	UIHost host;

	void Read(const char *path) { UILayout layout(path); }
	// Writes the file, reads it, and gives the tree under the window manager.
	std::string Build(const std::string &text, const char *path = "ui/t.urc")
	{
		host.WriteGameFile(path, text);
		Read(path);
		return Tree(&uWinMan);
	}
	UIWidgetContainer *Top(int i) const { return static_cast<UIWidgetContainer *>(uWinMan.children.ObjectAt(i)); }
};

const char prefix[] = "UI: File 'ui/t.urc' around line ";

}  // namespace

TEST_F(LayoutFileTest, GoodFileBuildsOneMenu)
{
	EXPECT_EQ(Build("// a comment\n"
	                "menu main 200 100 from_left 0.5 ; another\n"
	                "bgfill 0 0 1 0.5\n"
	                "resource Widget\n"
	                "{\n"
	                "  name \"say \\\"hi\\\", \\\\ \"\n"
	                "  rect 4,8 , 30 40\n"
	                "}\n"
	                "end.\n"
	                "resource Nothing { %s \"unterminated\n"),
	          "WidgetContainer:main[Widget:say \"hi\", \\ ]");
	EXPECT_EQ(host.Printed(), "");
	UIWidgetContainer *menu = Top(1);
	EXPECT_EQ(menu->getSize().width, 200);
	EXPECT_EQ(menu->getSize().height, 100);
	EXPECT_EQ(menu->getDirection(), DIR_FROM_LEFT);
	EXPECT_FLOAT_EQ(menu->getMotionTime(), 0.5f);
	EXPECT_TRUE(menu->getAlwaysOnBottom());
	EXPECT_FLOAT_EQ(menu->bgFill.a, 0.5f);
	const UIRect2D r = menu->children.ObjectAt(1)->getFrame();
	EXPECT_EQ((std::vector<float>{r.x, r.y, r.width, r.height}), (std::vector<float>{4, 8, 30, 40}));
}

// Each file against the tree it leaves and what it prints.
TEST_F(LayoutFileTest, Files)
{
	host.widgetNames["Label"] = "ProbeWidget";
	const struct {
		const char *text;
		const char *tree;
		std::string printed;
	} cases[] = {
	    {"end.\nmenu m 1 1 none\n", "", ""},
	    {"", "", ""},
	    // No container yet: plain event lines go nowhere, a resource lands
	    // under the window manager.
	    {"bgfill 1 0 0 1\nname x\nresource Widget\n{\nname w\n}\n", "Widget:w", ""},
	    {"menu a 10 10 none\nresource Widget {\nname x\n}\nmenu b 10 10 none\nresource Widget {\nname y\n}\n",
	     "WidgetContainer:a[Widget:x] WidgetContainer:b[Widget:y]", ""},
	    {"menu m 10 10 none\nresource Label\n{\nname l\n}\n", "WidgetContainer:m[ProbeWidget:l]", ""},
	    // An unknown type, or a registered class that is no widget, ends the file.
	    {"menu m 10 10 none\nresource Nothing\n{\n}\nresource Widget\n{\n}\n", "WidgetContainer:m",
	     prefix + std::string("'2': Tried to instantiate a widget that doesn't exist\n")},
	    {"menu m 10 10 none\n\nresource Layout {\n}\n", "WidgetContainer:m",
	     prefix + std::string("'3': Tried to instantiate a widget that doesn't exist\n")},
	    // No "{": the widget made for the block goes with the file.
	    {"menu m 10 10 none\nresource Widget\nname w\n}\n", "WidgetContainer:m",
	     prefix + std::string("'3': Invalid token in file\n")},
	    // A word that names no event, then its numbers, one message each,
	    // all on one line; the next line is read as usual.
	    {"menu m 10 10 none\nresource Widget\n{\nbogus 1 2\nname w\n}\n", "WidgetContainer:m[Widget:w]",
	     "UI: Invalid token 'bogus' on line 4 of ui/t.urcUI: Invalid token '1' on line 4 of ui/t.urc"
	     "UI: Invalid token '2' on line 4 of ui/t.urc"},
	    // The file ends inside a block: quietly, keeping what was read.
	    {"menu m 10 10 none\nresource Widget\n{\nname w\n", "WidgetContainer:m[Widget:w]", ""},
	    // "include" with nothing after it on its line is skipped.
	    {"include\nmenu m 1 1 none\n", "WidgetContainer:m", ""},
	    // A layout line may remove the widget it is sent to.
	    {"menu m 10 10 none\nresource Widget\n{\nimmediateremove\nname gone\n}\nresource Widget\n{\nname w\n}\n",
	     "WidgetContainer:m[Widget:w]", ""},
	    {"menu m 10 10 none\nimmediateremove\nresource Widget\n{\nname w\n}\n", "Widget:w", ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		host.ClearPrinted();
		const int objects = m_numclassesallocated;
		EXPECT_EQ(Build(c.text), c.tree);
		EXPECT_EQ(host.Printed(), c.printed);
		uWinMan.Shutdown();
		EXPECT_EQ(m_numclassesallocated, objects);  // nothing built is left over
	}
}

TEST_F(LayoutFileTest, MenuLine)
{
	const struct {
		const char *line;
		direction_t direction;
		float motionTime;
	} cases[] = {
	    {"menu m 10 10 from_left\n", DIR_FROM_LEFT, 0},
	    {"menu m 10 10 from_left 0.5\n", DIR_FROM_LEFT, 0.5f},
	    {"menu m 10 10 FROM_TOP 1\n", DIR_FROM_TOP, 1},
	    {"menu m 10 10 from_right\n", DIR_FROM_RIGHT, 0},
	    {"menu m 10 10 from_bottom\n", DIR_FROM_BOTTOM, 0},
	    {"menu m 10 10 sideways 2\n", DIR_NONE, 2},
	    {"menu m 10 10 from_left 0.5 9\n", DIR_FROM_LEFT, 0},  // six arguments: no motion time
	    {"MENU m 10 10 from_left\n", DIR_FROM_LEFT, 0},        // an event name, so any case
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		EXPECT_EQ(Build(c.line), "WidgetContainer:m");
		EXPECT_EQ(Top(1)->getDirection(), c.direction);
		EXPECT_FLOAT_EQ(Top(1)->getMotionTime(), c.motionTime);
		uWinMan.Shutdown();
	}
	// Too few arguments: reported by the event, read as empty and 0.
	host.ClearPrinted();
	EXPECT_EQ(Build("menu m\n"), "WidgetContainer:m");
	EXPECT_EQ(host.Printed(), "Client: 'menu' : Index 2 out of range.\nClient: 'menu' : Index 3 out of range.\n"
	                          "Client: 'menu' : Index 4 out of range.\n");
	EXPECT_EQ(Top(1)->getSize().width, 0);
}

TEST_F(LayoutFileTest, Includes)
{
	host.WriteGameFile("ui/early.urc", "resource Widget\n{\nname inner\n}\nend.\nresource Widget\n{\nname never\n}\n");
	host.WriteGameFile("ui/broken.urc", "resource Widget\n{\nname first\n}\nresource Nothing\n{\n}\n");
	EXPECT_EQ(Build("menu m 10 10 none\ninclude ui/early.urc\nresource Widget\n{\nname after\n}\n"),
	          "WidgetContainer:m[Widget:inner Widget:after]");
	EXPECT_EQ(host.Printed(), "");
	uWinMan.Shutdown();

	// A shared set of buttons, included by every menu that wants it.
	host.WriteGameFile("ui/buttons.urc", "resource Widget\n{\nname back\n}\n");
	EXPECT_EQ(Build("menu one 10 10 none\ninclude ui/buttons.urc\nmenu two 10 10 none\ninclude ui/buttons.urc\n"
	                "menu three 10 10 none\nresource Widget\n{\nname own\n}\n"),
	          "WidgetContainer:one[Widget:back] WidgetContainer:two[Widget:back] WidgetContainer:three[Widget:own]");
	EXPECT_EQ(host.Printed(), "");
	uWinMan.Shutdown();

	// An error ends only the included file; its line and name are its own.
	EXPECT_EQ(Build("menu m 10 10 none\ninclude \"ui/broken.urc\" ; why not\nresource Widget\n{\nname after\n}\n"),
	          "WidgetContainer:m[Widget:first Widget:after]");
	EXPECT_EQ(host.Printed(),
	          "UI: File 'ui/broken.urc' around line '5': Tried to instantiate a widget that doesn't exist\n");
	uWinMan.Shutdown();

	// In a folder, names that differ in case are two files: each is read.
	host.WriteGameFile("ui/X.inc", "menu upper 1 1 none\ninclude ui/x.inc\nresource Widget\n{\nname w\n}\n");
	host.WriteGameFile("ui/x.inc", "menu lower 1 1 none\n");
	host.ClearPrinted();
	EXPECT_EQ(Build("include ui/X.inc\n"), "WidgetContainer:upper WidgetContainer:lower[Widget:w]");
	EXPECT_EQ(host.Printed(), "");
	uWinMan.Shutdown();

	// A missing file is the tokenizer's drop error, and the reader is idle again.
	EXPECT_EQ(vexltest::DropError([&] { Build("menu m 1 1 none\ninclude ui/missing.urc\n"); }),
	          "Script::LoadFile : Couldn't load ui/missing.urc\n\n");
}

TEST_F(LayoutFileTest, HostileFiles)
{
	const std::string longWord(256, 'x');
	const struct {
		const char *path;
		std::string text;
		std::string dropError;  // "<none>" when the file ends normally
		const char *tree;
		std::string printed;
	} cases[] = {
	    // A file already being read is refused, under any spelling that
	    // opens it, which ends the including file: one refusal however
	    // often the file includes itself.
	    {"ui/self.urc", "include ui/self.urc\ninclude ui/self.urc\ninclude ui/self.urc\ninclude ui/self.urc\n"
	     "resource Widget\n{\nname w\n}\n", "<none>", "",
	     "UI: File 'ui/self.urc' around line '1': Includes 'ui/self.urc', which is being read already\n"},
	    {"ui/self.urc", "menu m 1 1 none\ninclude \"/ui//./self.urc\"\nresource Widget\n{\nname w\n}\n", "<none>",
	     "WidgetContainer:m",
	     "UI: File 'ui/self.urc' around line '2': Includes '/ui//./self.urc', which is being read already\n"},
	    {"ui/a.urc", "include ui/b.urc\nresource Widget\n{\nname w\n}\n", "<none>", "Widget:w",
	     "UI: File 'ui/b.urc' around line '1': Includes 'ui/a.urc', which is being read already\n"},
	    {"ui/t.urc", "menu m 1 1 none\ninclude \"\"\n", "UI: include without a file name in ui/t.urc\n",
	     "WidgetContainer:m", ""},
	    {"ui/t.urc", "menu m 1 1 none\nresource Widget\n{\n" + longWord + "\n}\n",
	     "Token too large on line 4 in file ui/t.urc\n", "WidgetContainer:m[Widget:]", ""},
	    {"ui/t.urc", "menu m 1 1 none,\n", "Line 1 is incomplete in file ui/t.urc\n", "", ""},
	    {"ui/t.urc", "menu m 1 1 none\nresource", "End of token file reached prematurely reading ui/t.urc\n",
	     "WidgetContainer:m", ""},
	    // The widget made for the block is not left behind.
	    {"ui/t.urc", "menu m 1 1 none\nresource Widget\n",
	     "End of token file reached prematurely reading ui/t.urc\n", "WidgetContainer:m", ""},
	    {"ui/t.urc", "menu m 1 1 none\nresource Widget\n{\n%s%n\n}\n", "<none>", "WidgetContainer:m[Widget:]",
	     "UI: Invalid token '%s%n' on line 4 of ui/t.urc"},
	    // A window manager as a widget: deleted with its menu below.
	    {"ui/t.urc", "menu m 1 1 none\nresource WindowManager\n{\n}\n", "<none>", "WidgetContainer:m[WindowManager:]",
	     ""},
	};
	host.WriteGameFile("ui/b.urc", "include ui/a.urc\n");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		host.ClearPrinted();
		host.WriteGameFile(c.path, c.text);
		const int objects = m_numclassesallocated;
		EXPECT_EQ(vexltest::DropError([&] { Read(c.path); }), c.dropError);
		EXPECT_EQ(Tree(&uWinMan), c.tree);
		if (c.dropError == "<none>") {
			EXPECT_EQ(host.Printed(), c.printed);
		}
		uWinMan.Shutdown();
		EXPECT_EQ(m_numclassesallocated, objects);
		EXPECT_FALSE(UI_WindowManagerDead());
	}

	// Numbers that are none: the container is built, placed and drawn.
	EXPECT_EQ(Build("menu m nan -nan none nan\nfullscreen 1\n"), "WidgetContainer:m");
	Top(1)->ResetMotion(MOTION_IN);
	host.Frame(100);
}

// What one load may read and build is bounded whatever its files hold: so
// many files in all, so many bytes in all, so many widgets in all. A limit
// reached ends the load with one message; the widgets built stay.
TEST_F(LayoutFileTest, TheWorkOfOneLoadIsBounded)
{
	const auto lines = [](const std::string &line, int n) {
		std::string text;
		for (int i = 0; i < n; i++) {
			text += line;
		}
		return text;
	};
	// Sixteen files deep with the first, each including the next four
	// times: 4^14 reads but for the bound, which the third read of the
	// last file in the fourth read of the one before it reaches.
	for (int i = 0; i < UI_MAX_LAYOUT_FILES - 2; i++) {
		host.WriteGameFile("ui/fan" + std::to_string(i) + ".urc",
		                   lines("include ui/fan" + std::to_string(i + 1) + ".urc\n", 4));
	}
	host.WriteGameFile("ui/fan" + std::to_string(UI_MAX_LAYOUT_FILES - 2) + ".urc", "// the last\n");
	// A big file named in several spellings is read each time, as far as the
	// bytes allowed; the message names the spelling refused.
	const int big = UI_MAX_LAYOUT_BYTES / 4 + 1;
	std::string bigText = "menu big 1 1 none\n";
	bigText += lines("// " + std::string(60, 'x') + "\n", (int)((big - bigText.size()) / 64 + 1));
	host.WriteGameFile("ui/big.urc", bigText);
	// More distinct files than one load may read.
	for (int i = 0; i < UI_MAX_LAYOUT_READS; i++) {
		host.WriteGameFile("ui/leaf" + std::to_string(i) + ".urc", "menu leaf" + std::to_string(i) + " 1 1 none\n");
	}
	std::string leaves;
	for (int i = 0; i < UI_MAX_LAYOUT_READS; i++) {
		leaves += "include ui/leaf" + std::to_string(i) + ".urc\n";
	}
	const std::string tooMany = "menu wide 1 1 none\n" + lines("resource Widget\n{\n}\n", UI_MAX_LAYOUT_WIDGETS);
	const struct {
		const char *name;
		std::string text;
		int containers;
		int widgets;  // in the containers
		std::string printed;
	} cases[] = {
	    {"fan", "include ui/fan0.urc\nmenu after 1 1 none\n", 0, 0,
	     "UI: File 'ui/fan13.urc' around line '4': Includes more than 256 files in all\n"},
	    {"spellings", "include ui/big.urc\ninclude ui/./big.urc\ninclude ui/././big.urc\ninclude ui/./././big.urc\n"
	     "menu after 1 1 none\n", 3, 0,
	     "UI: File 'ui/t.urc' around line '4': Includes 'ui/./././big.urc', which would read more than 16777216 "
	     "bytes in all\n"},
	    {"leaves", leaves + "menu after 1 1 none\n", UI_MAX_LAYOUT_READS - 1, 0,
	     "UI: File 'ui/t.urc' around line '256': Includes more than 256 files in all\n"},
	    {"widgets", "include ui/wide.urc\nmenu after 1 1 none\n", 1, UI_MAX_LAYOUT_WIDGETS - 1,
	     "UI: File 'ui/wide.urc' around line '12287': Builds more than 4096 widgets in all\n"},
	};
	host.WriteGameFile("ui/wide.urc", tooMany);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		host.ClearPrinted();
		Build(c.text);
		EXPECT_EQ(uWinMan.children.NumObjects(), c.containers);
		int widgets = 0;
		for (int i = 1; i <= uWinMan.children.NumObjects(); i++) {
			widgets += Top(i)->children.NumObjects();
		}
		EXPECT_EQ(widgets, c.widgets);
		EXPECT_EQ(host.Printed(), c.printed);
		uWinMan.Shutdown();
	}

	// The first file is bounded the same way, before it is read.
	std::string huge = "menu huge 1 1 none\n";
	huge.resize(UI_MAX_LAYOUT_BYTES + 1, '\n');
	host.WriteGameFile("ui/huge.urc", huge);
	host.ClearPrinted();
	Read("ui/huge.urc");
	EXPECT_EQ(uWinMan.children.NumObjects(), 0);
	EXPECT_EQ(host.Printed(),
	          "UI: File 'ui/huge.urc' holds 16777217 bytes, more than the 16777216 one load may read: not read\n");
}

// The demo's main menu, as the game ships it: a fill over the screen, the
// title centred in the larger font (7 pixels a glyph, 14 a line here), and
// buttons whose clicks stuff their commands.
TEST_F(LayoutFileTest, DemoMainMenu)
{
	std::ifstream in(VEXL_SOURCE_DIR "/tools/demo/vexl/ui/main.urc");
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(Build(text, "ui/main.urc"), "WidgetContainer:main[Label:title Button:backtogame Button:start "
	                                      "Button:loadsave Button:options Button:quit Button:controls]");
	EXPECT_EQ(host.Printed(), "");
	uWinMan.CreateMenus();
	ASSERT_TRUE(menuManager.PushMenu("main"));
	host.draws.clear();
	host.Frame(0);
	const std::vector<std::string> fill{"SetColor 0.1 0.2 0.4 1", "DrawBox 0 0 640 480"};
	EXPECT_NE(std::search(host.draws.begin(), host.draws.end(), fill.begin(), fill.end()), host.draws.end());
	EXPECT_EQ(host.Draws("DrawString"), (std::vector<std::string>{"DrawString verdana-14 \"vexl2\" 182 17 -1",
	                                                               "DrawString verdana-12 \"Back to game\" 24 10 -1",
	                                                               "DrawString verdana-12 \"Start\" 45 10 -1",
	                                                               "DrawString verdana-12 \"Load / Save\" 27 10 -1",
	                                                               "DrawString verdana-12 \"Options\" 39 10 -1",
	                                                               "DrawString verdana-12 \"Quit\" 48 10 -1",
	                                                               "DrawString verdana-12 \"Controls\" 36 10 -1"}));

	int now = 0;
	for (int y : {216, 264, 312, 360}) {
		for (int buttons : {0, UI_MOUSE_LEFT, 0}) {
			host.UIFrame(now += 10, 320, y, buttons);
		}
	}
	EXPECT_EQ(host.commands,
	          (std::vector<std::string>{"map demo\n", "pushmenu options\n", "quit\n", "pushmenu controls\n"}));
}

// The demo's options menu: each control follows its cvar and writes it.
TEST_F(LayoutFileTest, DemoOptionsMenu)
{
	std::ifstream in(VEXL_SOURCE_DIR "/tools/demo/vexl/ui/options.urc");
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(Build(text, "ui/options.urc"),
	          "WidgetContainer:options[Label:heading Label:runlabel List:run CheckBox:fastsky Label:namelabel "
	          "Field:name Label:sensitivitylabel Slider:sensitivity Button:apply]");
	EXPECT_EQ(host.Printed(), "");
	Cvar_Get("cl_run", "1", CVAR_ARCHIVE);
	Cvar_Get("r_fastsky", "0", CVAR_ARCHIVE);
	Cvar_Get("name", "Player", CVAR_ARCHIVE);
	Cvar_Get("sensitivity", "5", CVAR_ARCHIVE);
	uWinMan.CreateMenus();
	ASSERT_TRUE(menuManager.PushMenu("options"));
	host.Frame(0);
	const std::vector<std::string> strings = host.Draws("DrawString");
	EXPECT_NE(std::find(strings.begin(), strings.end(), "DrawString verdana-12 \"On\" 69 3 -1"), strings.end());
	EXPECT_NE(std::find(strings.begin(), strings.end(), "DrawString verdana-12 \"Player\" 10 7 -1"), strings.end());
	// Clicks on the spinner's left arrow, the check box and the slider's
	// right arrow; a typed letter in the field.
	int now = 0;
	for (auto [x, y] : std::vector<std::pair<int, int>>{{332, 170}, {200, 210}, {475, 294}}) {
		for (int buttons : {0, UI_MOUSE_LEFT, 0}) {
			host.UIFrame(now += 10, x, y, buttons);
		}
	}
	host.UIFrame(now += 10, 400, 250, UI_MOUSE_LEFT);
	host.UIFrame(now += 10, 400, 250, 0);
	uWinMan.CharEvent('s');
	EXPECT_STREQ(Cvar_FindVar("cl_run")->string, "0");
	EXPECT_STREQ(Cvar_FindVar("r_fastsky")->string, "1");
	EXPECT_STREQ(Cvar_FindVar("sensitivity")->string, "5.500000");
	EXPECT_STREQ(Cvar_FindVar("name")->string, "sPlayer");
	// The way out that keeps the changes: a pop without restoring.
	host.commands.clear();
	for (int buttons : {0, UI_MOUSE_LEFT, 0}) {
		host.UIFrame(now += 10, 320, 376, buttons);
	}
	EXPECT_EQ(host.commands, std::vector<std::string>{"popmenu 0\n"});
}

namespace {

// The width in pixels of a text in a font file of the demo, as the
// renderer measures it: the sum of the glyphs' rectangle widths.
float DemoTextWidth(const char *font, const std::string &text)
{
	std::ifstream in(std::string(VEXL_BINARY_DIR "/demo/vexl/fonts/") + font + ".PelmorFont");
	std::vector<int> glyphOf;
	std::vector<float> widths;
	std::string word;
	while (in >> word) {
		if (word == "indirections") {
			in >> word;  // {
			for (int i = 0, g; i < 256 && in >> g; i++) {
				glyphOf.push_back(g);
			}
		} else if (word == "locations") {
			in >> word;  // {
			float x, y, w, h;
			for (int i = 0; i < 256 && in >> word >> x >> y >> w >> h >> word; i++) {
				widths.push_back(w);
			}
		}
	}
	float width = 0;
	for (unsigned char c : text) {
		const int g = c < glyphOf.size() ? glyphOf[c] : -1;
		width += g >= 0 && g < (int)widths.size() ? widths[g] : 0;
	}
	return width;
}

}  // namespace

// The demo's load and save menu: every column header of the saved-game
// list fits its column in the demo's own font.
TEST_F(LayoutFileTest, DemoLoadSaveHeadersFitTheirColumns)
{
	std::ifstream in(VEXL_SOURCE_DIR "/tools/demo/vexl/ui/loadsave.urc");
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	Cvar_Get("config", "", 0);
	Build(text, "ui/loadsave.urc");
	uWinMan.CreateMenus();
	ASSERT_TRUE(menuManager.PushMenu("loadsave"));
	host.Frame(0);
	const UIWidget *found = uWinMan.FindWidget("loadsave")->FindWidget("savelist");
	ASSERT_TRUE(found && found->inheritsFrom(&UIListCtrl::ClassInfo));
	const UIListCtrl *list = static_cast<const UIListCtrl *>(found);
	ASSERT_EQ(list->columns.NumObjects(), 3);
	for (int i = 1; i <= 3; i++) {
		const UIListCtrl::columndef_t &c = list->columns.ObjectAt(i);
		const float needed = DemoTextWidth("verdana-12", c.title.c_str());
		ASSERT_GT(needed, 0) << "the demo's font";
		EXPECT_GE((float)c.width, needed + 2 * 2) << c.title.c_str();  // an inset on both sides
	}
}


// The demo's load and save menu has a button back to the menu below, as
// its other menus do.
TEST_F(LayoutFileTest, DemoLoadSaveMenuHasAWayBack)
{
	std::ifstream in(VEXL_SOURCE_DIR "/tools/demo/vexl/ui/loadsave.urc");
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	Cvar_Get("config", "", 0);
	Build(text, "ui/loadsave.urc");
	EXPECT_EQ(host.Printed(), "");
	uWinMan.CreateMenus();
	ASSERT_TRUE(menuManager.PushMenu("loadsave"));
	host.Frame(0);
	int now = 0;
	for (int buttons : {0, UI_MOUSE_LEFT, 0}) {
		host.UIFrame(now += 10, 56, 376, buttons);
	}
	EXPECT_EQ(host.commands, std::vector<std::string>{"popmenu 0\n"});
}
