// Widgets drawn by the real renderer on the X server: the library's drawing
// slots point at the renderer's 2D entry points, and the colours read back
// before the swap are the widgets' own colours in the 2D light.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "client/keycodes.h"
#include "common/cvar.h"
#include "renderer/sdl_video.h"
#include "tests/support/renderer_imports.h"
#include "tests/ui/support_host.h"
#include "ui/ubind.h"
#include "ui/ucheckbox.h"
#include "ui/uconsole.h"
#include "ui/ulistbox.h"
#include "ui/umultilineedit.h"
#include "ui/unotepad.h"
#include "ui/upopupmenu.h"
#include "ui/uvertscroll.h"
#include "ui/uwinman.h"

using namespace vexltest;

namespace {

using Rgb = std::array<int, 3>;

class UIPixelTest : public testing::Test {
protected:
	RendererTestEnv env;
	std::optional<uitest::UIHost> host;
	const refexport_t *exports = nullptr;
	glconfig_t config{};
	int now = 0;

	void SetUp() override
	{
		// The widget host brings its own game folder.
		FS_Shutdown();
		host.emplace();
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_mode", "3");
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
		host->UseRenderer(*exports);
		// The widgets' fonts must exist; the test font's glyphs are only
		// "A" and "B", so other text draws nothing.
		for (const char *name : {"marlett", "verdana-12", "verdana-14"}) {
			Font(name);
		}
	}
	void TearDown() override
	{
		if (exports) {
			exports->Shutdown(1);
		}
		host.reset();
	}
	// The test font under the name the widgets ask for.
	void Font(const std::string &name)
	{
		const fs::path file = env.Root() / "font";
		for (const std::string &args : {"case good " + ShellQuote(file.string()),
		                                "sheet " + ShellQuote((file.string() + ".tga"))}) {
			const CommandResult r = RunCommand(FixtureWriter("font.py") + " " + args);
			ASSERT_EQ(r.status, 0) << r.output;
		}
		host->WriteGameFile("fonts/" + name + ".PelmorFont", ReadText(file));
		host->WriteGameFile("gfx/fonts/" + name + ".tga", ReadText(file.string() + ".tga"));
	}
	// A picture of one colour, R,G,B,A, as the fixture writer makes it.
	void Picture(const std::string &name, int width, int height, const std::string &rgba)
	{
		const fs::path file = env.Root() / "picture.tga";
		const CommandResult r = RunCommand(FixtureWriter("tga.py") + " " + ShellQuote(file.string()) + " 2 32 " +
		                                   std::to_string(width) + " " + std::to_string(height) + " " + rgba);
		ASSERT_EQ(r.status, 0) << r.output;
		host->WriteGameFile(name + ".tga", ReadText(file));
	}
	// One client frame of the window manager at `buttons` with the pointer
	// at (x, y); the pixels stay readable until EndFrame.
	void BeginUIFrame(int x, int y, int buttons)
	{
		exports->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		host->UIFrame(now += 10, x, y, buttons);
	}
	void EndUIFrame() { exports->EndFrame(nullptr, nullptr); }
	void Frame(int x, int y, int buttons)
	{
		BeginUIFrame(x, y, buttons);
		EndUIFrame();
	}
	// The colour at (x, y), y down from the top.
	static Rgb Pixel(int x, int y)
	{
		unsigned char p[4] = {};
		zglReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
		return {p[0], p[1], p[2]};
	}
	// An opaque widget colour as the renderer lights 2D drawing.
	static Rgb Lit(const UColor &c)
	{
		return {(int)(tr.identityLightByte * c.r), (int)(tr.identityLightByte * c.g),
		        (int)(tr.identityLightByte * c.b)};
	}
	static void ExpectNear(const Rgb &got, const Rgb &want, const std::string &what)
	{
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c << " got " << got[0] << "," << got[1]
			                                << "," << got[2];
		}
	}
};

// A 200-pixel bar over 20 items, a page of 5, top item 10: the thumb from
// row 100 (screen row 150) is 42 pixels high.
TEST_F(UIPixelTest, ScrollBarThumbAndTrack)
{
	UIWidget *owner = new UIWidget;
	owner->InitFrame(nullptr, UIRect2D(100, 50, 200, 200), BORDERSTYLE_NONE, nullptr);
	UIVertScroll *bar = new UIVertScroll;
	bar->InitFrameAlignRight(owner);
	const UColor thumb(0.25f, 0.5f, 0.75f, 1);
	bar->setThumbColor(thumb);
	bar->setNumItems(20);
	bar->setPageHeight(5);
	bar->setTopItem(10);
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(292, 150 + 21), Lit(thumb), "thumb centre");
	ExpectNear(Pixel(292, 66 + 42), Lit(bar->backgroundColor), "track above the thumb");
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	EndUIFrame();
	delete owner;
}

// The 16-pixel square of a box at (100, 100) is black, blue once a click
// through the window manager checked it.
TEST_F(UIPixelTest, CheckBoxSquare)
{
	UICheckBox *box = new UICheckBox;
	box->InitFrame(nullptr, UIRect2D(100, 100, 120, 20), -1, "verdana-12");
	box->LinkCvar("ui_check");
	Cvar_Set("ui_check", "0");
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(124, 110), Lit(UBlack), "unchecked square");
	EndUIFrame();
	Frame(150, 110, 0);
	Frame(150, 110, UI_MOUSE_LEFT);
	Frame(150, 110, 0);
	EXPECT_STREQ(Cvar_VariableString("ui_check"), "1");
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(124, 110), Lit(UBlue), "checked square");
	EndUIFrame();
	delete box;
}

// The current row of a list box at (50, 40) is cyan across the row, and
// one row lower after the down arrow; the text sits at its left.
TEST_F(UIPixelTest, ListBoxSelectionRow)
{
	UIListBox *list = new UIListBox;
	list->InitFrame(nullptr, UIRect2D(50, 40, 200, 60), -1, "verdana-12");
	for (const char *item : {"A", "B", "AB", "BA"}) {
		list->AddItem(item);
	}
	list->TrySelectItem(1);
	const int rowCentre[2] = {40 + 8, 40 + 16 + 8};
	const Rgb cyan = Lit(UColor(0, 1, 1, 1));
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(200, rowCentre[0]), cyan, "first row selected");
	EXPECT_NE(Pixel(200, rowCentre[1]), cyan);
	EndUIFrame();
	list->KeyEvent(K_DOWNARROW, 0);
	EXPECT_EQ(list->getCurrentItem(), 2);
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(200, rowCentre[1]), cyan, "second row selected");
	EXPECT_NE(Pixel(200, rowCentre[0]), cyan);
	EndUIFrame();
	delete list;
}

// An active floating console at (50, 50) shows its title-bar colour at
// the bar's centre, grey once another widget has the focus; the console
// area is black.
TEST_F(UIPixelTest, FloatingConsoleBarAndArea)
{
	UIFloatingConsole *win = new UIFloatingConsole;
	const UColor bar(0.25f, 0.5f, 0.75f, 1);
	win->Create(nullptr, UIRect2D(50, 50, 300, 200), "Console", bar, UWhite);
	uWinMan.ActivateControl(win);
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(200, 60), Lit(bar), "active title bar");
	ExpectNear(Pixel(150, 120), Lit(UBlack), "console area");
	EndUIFrame();

	UIWidget *other = new UIWidget;
	other->InitFrame(nullptr, UIRect2D(400, 400, 10, 10), -1, nullptr);
	other->AllowActivate(true);
	uWinMan.ActivateControl(other);
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(200, 60), Lit(UGrey), "inactive title bar");
	EndUIFrame();
	delete other;
	delete win;
}

// A pop-up menu at (100, 100) with the pointer on its second item shows
// the highlight colour across that item, right of its text; the first item
// keeps the menu's background.
TEST_F(UIPixelTest, PopupMenuHighlight)
{
	UIProbe listener;
	uipopup_describe first("A", 0, UIP_EVENT_STRING, (void *)"uitest_ping");
	uipopup_describe second("B", 0, UIP_EVENT_STRING, (void *)"uitest_ping");
	Container<uipopup_describe *> items;
	items.AddObject(&first);
	items.AddObject(&second);
	UIPopupMenu *menu = new UIPopupMenu;
	menu->Create(&items, &listener, UIPoint2D(100, 100));
	menu->setBackgroundColor(UBlack, true);
	const UColor highlight(0.25f, 0.75f, 0.5f, 1);
	menu->setHighlightBGColor(highlight);
	const int line = menu->font->getHeight();
	const int x = 100 + (int)menu->getFrame().width - 6;
	Frame(x, 100 + 4 + line + line / 2, 0);
	EXPECT_EQ(menu->selected, 2);
	BeginUIFrame(x, 100 + 4 + line + line / 2, 0);
	ExpectNear(Pixel(x, 100 + 4 + line + line / 2), Lit(highlight), "second item");
	ExpectNear(Pixel(x, 100 + 4 + line / 2), Lit(UBlack), "first item");
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	EndUIFrame();
	delete menu;
}

// Selected text of a multi-line edit at (50, 200) lies on a dark blue box;
// the renderer draws nothing for a tab, so the box shows across it.
TEST_F(UIPixelTest, MultiLineEditSelection)
{
	UIMultiLineEdit *edit = new UIMultiLineEdit;
	edit->InitFrame(nullptr, UIRect2D(50, 200, 300, 100), -1, "verdana-12");
	edit->setData("A\tB\nA\tB");
	edit->KeyEvent(K_RIGHTARROW, 0);
	host->heldKeys.insert(K_SHIFT);
	edit->KeyEvent(K_RIGHTARROW, 0);
	host->heldKeys.clear();
	const int x = 50 + (edit->font->getWidth("A", -1) + edit->font->getWidth("A\t", -1)) / 2;
	const int line = edit->font->getHeight();
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(x, 200 + line / 2), Lit(UColor(0, 0, 0.5f, 1)), "selection");
	ExpectNear(Pixel(x, 200 + line + line / 2), Lit(edit->backgroundColor), "unselected line");
	EndUIFrame();
	delete edit;
}

// A notepad at its Find prompt shows the prompt colour, dark red of alpha
// 0.5, over the child space at the status bar's centre; a background's
// alpha enters twice, so it covers a quarter.
TEST_F(UIPixelTest, NotepadPromptColour)
{
	ASSERT_TRUE(UI_LoadNotepadFile(nullptr));
	uWinMan.CharEvent('f' - 96);
	Frame(0, 0, 0);
	UINotepad *notepad = nullptr;
	for (int i = 1; i <= uWinMan.children.NumObjects(); i++) {
		if (uWinMan.children.ObjectAt(i)->inheritsFrom(&UINotepad::ClassInfo)) {
			notepad = static_cast<UINotepad *>(uWinMan.children.ObjectAt(i));
		}
	}
	ASSERT_NE(notepad, nullptr);
	ASSERT_EQ(notepad->state, NOTEPAD_FIND);
	const UIRect2D bar = notepad->statusBar->screenFrame;
	const UColor under = notepad->getChildSpace()->getBackgroundColor();
	const UColor blended(0.25f * 0.5f + 0.75f * under.r, 0.75f * under.g, 0.75f * under.b, 1);
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel((int)(bar.x + bar.width / 2), (int)(bar.y + bar.height / 2)), Lit(blended), "prompt");
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	EndUIFrame();
	delete notepad;
}

// A bind list's key cell without a picture for its key shows the empty
// key's picture; while it captures, the press-key picture stands at the
// centre of the screen.
TEST_F(UIPixelTest, BindListKeyPictures)
{
	// Colours that survive the renderer's 16-bit textures unchanged.
	Picture("textures/menu/presskey", 64, 32, "204,51,34,255");
	Picture("textures/bind/emptykey", 32, 16, "34,204,68,255");
	host->WriteGameFile("global/controls.bind", "bind_fillwidth 0\n"
	                                            "inactiveforegroundcolor 1 1 1 1\n"
	                                            "highlightforegroundcolor 1 1 1 1\n"
	                                            "selectforegroundcolor 1 1 1 1\n"
	                                            "binditem Forward +forward\n");
	UIVexlBindList *list = new UIVexlBindList;
	list->InitFrame(nullptr, UIRect2D(100, 100, 300, 100), BORDERSTYLE_NONE, "verdana-12");
	list->setBackgroundColor(UClear, false);
	uitest::Send(list, "filename", {"global/controls.bind"});
	uWinMan.ActivateControl(list);
	const UColor emptyKey(34 / 255.0f, 204 / 255.0f, 68 / 255.0f, 1);
	const UColor pressKey(204 / 255.0f, 51 / 255.0f, 34 / 255.0f, 1);
	const Rgb screen = Lit(uWinMan.getBackgroundColor());

	Frame(0, 0, 0);  // the cell looks up its key's picture
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(250, 130), Lit(emptyKey), "primary key cell");
	ExpectNear(Pixel(320, 240), screen, "no press-key picture");
	EndUIFrame();

	ASSERT_TRUE(uWinMan.KeyEvent(K_ENTER, 0));
	// The picture comes to the front in the frame the capture is first
	// drawn, and shows from the next one on.
	Frame(0, 0, 0);
	BeginUIFrame(0, 0, 0);
	ExpectNear(Pixel(290, 226), Lit(pressKey), "press-key picture, top left");
	ExpectNear(Pixel(349, 253), Lit(pressKey), "press-key picture, bottom right");
	ExpectNear(Pixel(285, 240), screen, "left of the picture");
	ExpectNear(Pixel(320, 258), screen, "below the picture");
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	EndUIFrame();
	delete list;
}

}  // namespace
