// The pull-down bar and its container: titles and items from layout lines,
// colours and pictures, opening, switching and choosing by press, drag and
// release, and the bar or its menu going away at awkward moments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/support_host.h"
#include "ui/ulayout.h"
#include "ui/upulldownmenu.h"
#include "ui/uwinman.h"

using uitest::heard;
using uitest::Rect;
using uitest::Send;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// A container across the top of the screen. Text titles are their text's
// width + 8 wide (glyphs 7 pixels), hit from 2 pixels right of where they
// are drawn: "File" covers x 2 to 38, "Edit" 38 to 74; the bar is 18 high.
class PulldownTest : public testing::Test {
public:
	UIHost host;
	UIPulldownMenuContainer *container = nullptr;
	int now = 0;

	void SetUp() override
	{
		container = new UIPulldownMenuContainer;
		container->InitFrame(nullptr, UIRect2D(0, 0, 640, 30), -1, "verdana-12");
	}
	void Lines_(std::initializer_list<std::initializer_list<const char *>> lines)
	{
		for (auto line : lines) {
			const std::vector<const char *> words(line);
			mEvent *ev = new mEvent(words[0]);
			for (size_t i = 1; i < words.size(); i++) {
				ev->AddString(words[i]);
			}
			container->ProcessEvent(ev);
		}
	}
	UIPulldownMenu *Bar() const { return container->menu; }
	void Frame(int x, int y, int buttons = 0) { host.UIFrame(now += 10, x, y, buttons); }
	int Popups() const
	{
		int n = 0;
		for (int i = 1; i <= uWinMan.children.NumObjects(); i++) {
			n += uWinMan.children.ObjectAt(i)->inheritsFrom(&UIPopupMenu::ClassInfo) ? 1 : 0;
		}
		return n;
	}
	std::string Titles() const
	{
		std::string out;
		for (int i = 1; i <= Bar()->pulldowns.NumObjects(); i++) {
			uipull_describe *p = Bar()->pulldowns.ObjectAt(i);
			out += (i > 1 ? " | " : "") + std::string(p->title.c_str()) + ":";
			for (int j = 1; j <= p->items.NumObjects(); j++) {
				uipopup_describe *d = p->items.ObjectAt(j);
				out += " " + std::string(d->title.c_str()) + "/" + std::to_string(d->type) + "/" +
				       static_cast<const char *>(d->data);
			}
		}
		return out;
	}
};

}  // namespace

// Layout lines build titles in order of first mention; the sound-driver
// items collapse into one. The mark is process-wide, so this is the only
// test that names the driver.
TEST_F(PulldownTest, BuiltFromLayoutLines)
{
	Lines_({{"popup_fgcolor", "File", "1", "0", "0", "1"},
	        {"addpopup", "File", "Open", "command", "echo open"},
	        {"addpopup", "Edit", "Copy", "event_string", "copy"},
	        {"addpopup", "File", "Line", "separator", "x"},
	        {"addpopup", "Sound", "Driver A", "cvar", "set S_MilesDriver a"},
	        {"addpopup", "Sound", "Driver B", "command", "set s_milesdriver b"},
	        {"addpopup", "File", "Odd", "whatever", "echo odd"},
	        {"popup_bgcolor", "Edit", "0", "0", "1", "0.5"},
	        {"popup_highlight_fgcolor", "Edit", "0", "1", "0", "1"},
	        {"popup_highlight_bgcolor", "Nope", "0", "1", "0", "1"}});
	EXPECT_EQ(Titles(), "File: Open/4/echo open Line/6/x Odd/0/echo odd | Edit: Copy/2/copy | "
	                    "Sound: OpenAL/5/set s_milesdriver OpenAL");
	EXPECT_EQ(container->describes.NumObjects(), 5);
	const uipull_describe *file = Bar()->getPulldown("File");
	EXPECT_EQ(file->popupFGColor.g, 1);  // the line before the title was ignored
	const uipull_describe *edit = Bar()->getPulldown("Edit");
	EXPECT_EQ(edit->popupBGColor.b, 1);
	EXPECT_EQ(edit->popupBGColor.a, 0.5f);
	EXPECT_EQ(edit->popupHighlightFGColor.g, 1);
	EXPECT_EQ(Bar()->getPulldown("Nope"), nullptr);
	EXPECT_EQ(Bar()->getPulldown("file"), nullptr);

	// A second container in the same program gets no driver item at all.
	UIPulldownMenuContainer *other = new UIPulldownMenuContainer;
	other->InitFrame(nullptr, UIRect2D(0, 100, 640, 30), -1, "verdana-12");
	Send(other, "addpopup", {"Sound", "Driver", "command", "s_milesdriver"});
	EXPECT_EQ(other->describes.NumObjects(), 0);
	delete other;

	host.ClearPrinted();
	Send(container, "addpopup", {"Short"});
	EXPECT_NE(host.Printed().find("Index 4 out of range."), std::string::npos);
	EXPECT_NE(Bar()->getPulldown("Short"), nullptr);
}

// The bar spans the container and follows its width; the container's
// colours reach it; both highlight events read their own arguments.
TEST_F(PulldownTest, GeometryColoursAndPictures)
{
	EXPECT_EQ(Rect(Bar()->getFrame()), "0 0 640 18");
	container->setFrame(UIRect2D(0, 0, 320, 30));
	EXPECT_EQ(Rect(Bar()->getFrame()), "0 0 320 18");
	container->setBackgroundColor(UColor(0.5f, 0, 0, 1), true);
	container->setForegroundColor(UColor(0, 0.5f, 0, 1));
	EXPECT_EQ(Bar()->getBackgroundColor().r, 0.5f);
	EXPECT_EQ(Bar()->getForegroundColor().g, 0.5f);
	EXPECT_FALSE(container->CanActivate());

	Send(container, "highlight_fgcolor", {"0.25", "0.5", "0.75", "0.5"});
	EXPECT_EQ(Bar()->highlightFGColor.r, 0.25f);
	EXPECT_EQ(Bar()->highlightFGColor.a, 0.5f);
	Send(Bar(), "highlight_bgcolor", {"0.1", "0.2", "0.3"});
	EXPECT_EQ(Bar()->highlightBGColor.b, 0.3f);
	EXPECT_EQ(Bar()->highlightBGColor.a, 1);

	host.SetShaderSize("gfx/file", 40, 24);
	host.SetShaderSize("gfx/file_on", 40, 24);
	Lines_({{"menushader", "File", "gfx/file"},
	        {"selmenushader", "File", "gfx/file_on"},
	        {"addpopup", "File", "Open", "command", "echo open"},
	        {"addpopup", "Edit", "Copy", "command", "echo copy"}});
	EXPECT_EQ(Rect(Bar()->getFrame()), "0 0 320 28");
	host.draws.clear();
	host.Frame(now);
	const std::string file = std::to_string(host.ShaderHandle("gfx/file"));
	EXPECT_EQ(host.Draws("StretchPic"), Lines{"StretchPic 0 0 40 24 0 0 1 1 " + file});
	// "Edit", drawn from x 40, opens on a press 2 pixels further right.
	Frame(43, 5);
	Frame(43, 5, UI_MOUSE_LEFT);
	EXPECT_EQ(Bar()->selected, 2);
	host.draws.clear();
	host.Frame(now);
	EXPECT_EQ(host.Draws("DrawString").front(), "DrawString verdana-14 \"Edit\" 44 2 -1");
	EXPECT_NE(host.Draws("DrawBox").size(), 0u);
	Frame(5, 5, UI_MOUSE_LEFT);
	EXPECT_EQ(Bar()->selected, 1);
	host.draws.clear();
	host.Frame(now);
	const std::string on = std::to_string(host.ShaderHandle("gfx/file_on"));
	EXPECT_EQ(host.Draws("StretchPic"), Lines{"StretchPic 0 0 40 24 0 0 1 1 " + on});
	Frame(5, 5, 0);
}

// Press on a title, slide to the other title and back, down into the menu
// and release on an item: it runs once and no menu is left.
TEST_F(PulldownTest, PressDragRelease)
{
	Lines_({{"addpopup", "File", "Open", "command", "echo open"},
	        {"addpopup", "File", "Sep", "separator", ""},
	        {"addpopup", "File", "Quit", "command", "echo quit"},
	        {"addpopup", "Edit", "Copy", "command", "echo copy"}});
	Frame(10, 5);
	Frame(10, 5, UI_MOUSE_LEFT);
	EXPECT_EQ(uWinMan.getFirstResponder(), Bar());
	ASSERT_TRUE(Bar()->popup);
	EXPECT_EQ(Rect(Bar()->popup->getFrame()), "2 18 52 44");
	Frame(50, 5, UI_MOUSE_LEFT);
	EXPECT_EQ(Bar()->selected, 2);
	EXPECT_EQ(Rect(Bar()->popup->getFrame()), "38 18 52 22");
	EXPECT_EQ(Popups(), 1);
	Frame(10, 5, UI_MOUSE_LEFT);
	EXPECT_EQ(Bar()->selected, 1);
	Frame(20, 18 + 4 + 8 + 14 + 3, UI_MOUSE_LEFT);  // onto "Quit"
	EXPECT_EQ(Bar()->popup->selected, 3);
	Frame(20, 18 + 4 + 8 + 14 + 3, 0);
	EXPECT_EQ(host.commands, (Lines{"echo quit", "\n"}));
	EXPECT_EQ(Bar()->selected, -1);
	EXPECT_FALSE(Bar()->popup);
	EXPECT_EQ(Popups(), 0);
	EXPECT_EQ(uWinMan.getFirstResponder(), nullptr);
	host.Advance(100);
	EXPECT_EQ(host.commands, (Lines{"echo quit", "\n"}));

	struct Case {
		const char *name;
		int x, y;
	} releases[] = {{"on the bar", 10, 5}, {"on empty screen", 400, 400}, {"on the separator", 20, 18 + 4 + 14 + 3}};
	for (const Case &c : releases) {
		host.commands.clear();
		Frame(10, 5);
		Frame(10, 5, UI_MOUSE_LEFT);
		Frame(c.x, c.y, UI_MOUSE_LEFT);
		Frame(c.x, c.y, 0);
		EXPECT_TRUE(host.commands.empty()) << c.name;
		EXPECT_EQ(Popups(), 0) << c.name;
		EXPECT_EQ(Bar()->selected, -1) << c.name;
	}
}

// A bar made by its owner sends event items to its listener.
TEST_F(PulldownTest, OwnBarWithListener)
{
	UIProbe probe{"probe"};
	UIWidget *window = new UIWidget;
	window->InitFrame(nullptr, UIRect2D(100, 100, 200, 100), -1, nullptr);
	UIPulldownMenu *bar = new UIPulldownMenu;
	bar->CreateAligned(window, &probe);
	EXPECT_EQ(Rect(bar->getFrame()), "0 0 200 18");
	uipopup_describe ping("AB", 0, UIP_EVENT_STRING, (void *)"uitest_ping");
	bar->AddUIPopupDescribe("Go", &ping);
	Frame(110, 105);
	Frame(110, 105, UI_MOUSE_LEFT);
	Frame(112, 125, UI_MOUSE_LEFT);
	Frame(112, 125, 0);
	EXPECT_EQ(heard, Lines{"probe uitest_ping"});
	delete window;
}

// Hostile: a release nobody pressed for, the open menu deleted under the
// bar, and the bar deleted while its menu is open.
TEST_F(PulldownTest, AwkwardEndings)
{
	Lines_({{"addpopup", "File", "Open", "command", "echo open"}});
	Send(Bar(), "left_mouse_up", {"10", "5", "0"});
	EXPECT_EQ(Bar()->selected, -1);

	Frame(10, 5);
	Frame(10, 5, UI_MOUSE_LEFT);
	ASSERT_TRUE(Bar()->popup);
	delete Bar()->popup.Pointer();
	EXPECT_EQ(Bar()->selected, -1);
	EXPECT_EQ(uWinMan.getFirstResponder(), nullptr);
	Frame(10, 30, UI_MOUSE_LEFT);
	Frame(10, 30, 0);

	Frame(10, 5);
	Frame(10, 5, UI_MOUSE_LEFT);
	const mSafePtr<UIPopupMenu> open(Bar()->popup);
	ASSERT_TRUE(open);
	delete container;
	EXPECT_FALSE(open);
	EXPECT_EQ(Popups(), 0);
	Frame(10, 30, UI_MOUSE_LEFT);
	Frame(10, 30, 0);
	host.Advance(100);
	EXPECT_TRUE(host.commands.empty());
}

// A layout file names the container; its rectangle, set after the
// container was made, still reaches the bar.
TEST_F(PulldownTest, FromALayoutFile)
{
	host.WriteGameFile("ui/bar.urc", "menu m 640 480 none\n"
	                                 "resource PulldownMenuContainer\n{\n"
	                                 "name bar\nrect 0 0 500 30\n"
	                                 "addpopup File Open command \"echo open\"\n}\n");
	{
		UILayout layout("ui/bar.urc");
	}
	UIWidget *found = uWinMan.FindWidget("bar");
	ASSERT_NE(found, nullptr);
	ASSERT_TRUE(found->inheritsFrom(&UIPulldownMenuContainer::ClassInfo));
	auto *made = static_cast<UIPulldownMenuContainer *>(found);
	EXPECT_EQ(Rect(made->menu->getFrame()), "0 0 500 18");
	ASSERT_NE(made->menu->getPulldown("File"), nullptr);
	EXPECT_EQ(static_cast<const char *>(made->menu->getPulldown("File")->items.ObjectAt(1)->data),
	          std::string("echo open"));
}
