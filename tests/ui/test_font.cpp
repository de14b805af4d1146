// Fonts measure and print text from the renderer's glyph table; labels show
// a text, their title, or a cvar through value-to-text pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/cvar.h"
#include "tests/support/drop_error.h"
#include "tests/ui/support_host.h"
#include "ui/ufont.h"
#include "ui/ulabel.h"
#include "ui/uwinman.h"

using uitest::Send;
using uitest::UIHost;
using Lines = std::vector<std::string>;

namespace {

// Runs fonts and labels against the test host and compares the sizes they measure and the draw
// calls they log with worked numbers. Each test has its own host, whose font records the fonts
// read through their header pointer. Label tests build a widget with Label, configure it by
// setters or layout events, then let Printed run one frame and return the strings it drew. Printed
// empties the draw log first, so colour or position calls of an earlier frame must be read before
// it runs again.
class FontTest : public testing::Test {
protected:
	UIHost host;

	UILabel *Label(const char *title)
	{
		UILabel *l = new UILabel;
		l->InitFrame(nullptr, 10, 20, 200, 40, BORDERSTYLE_NONE, "verdana-12");
		l->setTitle(title);
		return l;
	}
	Lines Printed(int msec)
	{
		host.draws.clear();
		host.Frame(msec);
		return host.Draws("DrawString");
	}
};

}  // namespace

// verdana-12 of the host: every glyph 6 pixels wide, lines 12 high; the
// letter 'q' and the byte 0xE9 have no glyph.
TEST_F(FontTest, Measures)
{
	host.AddFont("verdana-12", {12, 6, "q\xe9"});
	UIFont font("verdana-12");
	const struct {
		const char *text;
		// Characters to measure, with -1 for the whole text. "a\nb" cut at 1 stops before the
		// newline and stays one line high, and a limit of 0 still gives the height of one line.
		int maxLen;
		int width, height;
	} cases[] = {
	    {"", -1, 0, 12},
	    {"abc", -1, 18, 12},
	    {"ab\nabcd", -1, 24, 24},  // the wider line; the newline adds nothing
	    {"abcd\nab", -1, 24, 24},
	    {"abcd", 2, 12, 12},
	    {"a\nb", 1, 6, 12},
	    {"a\nb\nc", -1, 6, 36},
	    {"\t", -1, 18, 12},
	    {"a\tb", -1, 30, 12},
	    {"aqa", -1, 12, 12},                  // no glyph, no width
	    {"\xff\x80\xe9", -1, 12, 12},         // codes above 127 are unsigned
	    {"abc", 0, 0, 12},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(font.getWidth(c.text, c.maxLen), c.width) << c.text << " " << c.maxLen;
		EXPECT_EQ(font.getHeight(c.text, c.maxLen), c.height) << c.text << " " << c.maxLen;
	}
	EXPECT_EQ(font.getCharWidth('a'), 6);
	// A tab counts as three glyphs, 3 * 6 = 18, which makes "a\tb" 6 + 18 + 6 = 30 in the table.
	EXPECT_EQ(font.getCharWidth('\t'), 18);
	EXPECT_EQ(font.getCharWidth('q'), 0);
	// Where char is signed this is -1, so it has to become 255 before it can index the glyph
	// table.
	EXPECT_EQ(font.getCharWidth('\xff'), 6);
	EXPECT_EQ(font.getHeight(), 12);

	font.header = nullptr;
	EXPECT_EQ(font.getWidth("abc", -1), 0);
	EXPECT_EQ(font.getCharWidth('a'), 0);
	// Without a header the line height falls back to 16, while the height of a given text is 0.
	EXPECT_EQ(font.getHeight(), 16);
	EXPECT_EQ(font.getHeight("a\nb", -1), 0);
}

// A font record is the renderer's, read straight from its file: glyph
// numbers outside the table and widths or heights that are not numbers
// must measure as something, never index outside the table or overflow.
TEST_F(FontTest, HostileGlyphTables)
{
	UIFont font("verdana-12");
	fontheader_t bad;
	memcpy(&bad, font.header, sizeof(bad));
	// The font reads through this pointer at each call, so the edits below take effect at once,
	// and the host's own record stays as it was.
	font.header = &bad;
	bad.indirections['a'] = 256;
	bad.indirections['b'] = -7;
	// 'c', 'd' and 'e' are sent to the slots of other letters, whose widths are then spoilt; 'x'
	// keeps its good width of 6 for the mixed line below.
	bad.indirections['c'] = 'n';
	bad.locations['n'][2] = std::numeric_limits<float>::quiet_NaN();
	bad.indirections['d'] = 'h';
	bad.locations['h'][2] = 1e30f;
	bad.indirections['e'] = 'i';
	bad.locations['i'][2] = -1e30f;
	EXPECT_EQ(font.getWidth("ab", -1), 0);
	EXPECT_EQ(font.getCharWidth('a'), 0);
	EXPECT_EQ(font.getCharWidth('b'), 0);
	EXPECT_EQ(font.getWidth("xc", -1), 6);  // a NaN width never makes a line wider
	EXPECT_EQ(font.getCharWidth('c'), 0);
	// Converting a float beyond the range of int is undefined in C++, so the result must be
	// clamped to the nearest int first.
	EXPECT_EQ(font.getWidth("d", -1), std::numeric_limits<int>::max());
	EXPECT_EQ(font.getCharWidth('e'), std::numeric_limits<int>::min());
	bad.height = std::numeric_limits<float>::infinity();
	EXPECT_EQ(font.getHeight(), std::numeric_limits<int>::max());
	bad.height = std::numeric_limits<float>::quiet_NaN();
	EXPECT_EQ(font.getHeight(), 0);
}

TEST_F(FontTest, FontsThatDoNotLoad)
{
	// The default constructor depends on this font, though its error names "Verdana" rather than
	// the name removed here.
	host.RemoveFont("verdana-14");
	EXPECT_EQ(vexltest::DropError([] { UIFont font; }), "Couldn't load font Verdana\n");
	EXPECT_EQ(vexltest::DropError([] { UIFont font("nosuch"); }), "Couldn't load font nosuch\n");
	UIFont font("verdana-12");
	EXPECT_EQ(vexltest::DropError([&] { font.setFont("marlett-99"); }), "Couldn't load font marlett-99\n");
	// A failed setFont does not keep the verdana-12 record loaded before; the font is left without
	// a header and measures 0.
	EXPECT_EQ(font.header, nullptr);
	EXPECT_EQ(font.getWidth("abc", -1), 0);
}

TEST_F(FontTest, PrintsInPlace)
{
	UIFont font("verdana-12");
	EXPECT_EQ(font.color.a, 1);
	font.setColor(UColor(1, 0.5f, 0, 0.5f));
	// Replaces the alpha of the colour: 0.25 is expected in the log, where multiplying would give
	// 0.125.
	font.setAlpha(0.25f);
	host.draws.clear();
	// Positions are cut toward zero, 10.9 to 10 and -3.7 to -3; rounding down would give -4.
	font.Print(10.9f, -3.7f, "hi", 1);
	EXPECT_EQ(host.draws, (Lines{"SetColor 1 0.5 0 0.25", "DrawString verdana-12 \"hi\" 10 -3 1"}));

	// "abc" is 18 wide and 12 high, the rectangle (10, 20, 200, 100).
	const UIRect2D rect(10, 20, 200, 100);
	// Right is 10 + 200 - 18 = 192, bottom 20 + 100 - 12 = 108, and the centre 10 + (200 - 18) / 2
	// = 101 by 20 + (100 - 12) / 2 = 64. Two lines are 24 high, so their bottom position is 120 -
	// 24 = 96. A justification outside the enums prints at 0 0.
	const struct {
		UIFont::horzjustify_t h;
		UIFont::vertjustify_t v;
		const char *text;
		const char *at;
	} cases[] = {
	    {UIFont::HJ_LEFT, UIFont::VJ_TOP, "abc", "10 20"},
	    {UIFont::HJ_RIGHT, UIFont::VJ_BOTTOM, "abc", "192 108"},
	    {UIFont::HJ_CENTER, UIFont::VJ_CENTER, "abc", "101 64"},
	    {UIFont::HJ_LEFT, UIFont::VJ_BOTTOM, "abc\nd", "10 96"},
	    {UIFont::HJ_CENTER, UIFont::VJ_TOP, "abc\nd", "101 20"},
	    {(UIFont::horzjustify_t)3, (UIFont::vertjustify_t)3, "abc", "0 0"},
	};
	for (const auto &c : cases) {
		host.draws.clear();
		font.PrintJustified(rect, c.h, c.v, c.text);
		ASSERT_EQ(host.Draws("DrawString").size(), 1u);
		const std::string line = host.Draws("DrawString")[0];
		// The closing quote and the " -1" fence in the position, so an expected "10 2" could not
		// match "10 20".
		EXPECT_NE(line.find(std::string("\" ") + c.at + " -1"), std::string::npos) << line;
	}
}

TEST_F(FontTest, LabelShowsItsText)
{
	Cvar_Get("ui_label_test", "1", 0);
	Cvar_Get("ui_label_latch", "1", CVAR_LATCH);
	// Setting a latched cvar leaves its current value at "1" and keeps "2" as pending; the label
	// rows below expect the pending one.
	uii.UI_Cvar_Set("ui_label_latch", "2");
	ASSERT_STREQ(Cvar_FindVar("ui_label_latch")->latchedString, "2");
	// A linked cvar comes before the label text, and the label text before the title. An empty or
	// missing cvar prints nothing instead of falling back to the title, even when a pair for ""
	// exists.
	const struct {
		const char *what;
		const char *cvar;  // linked cvar, or null
		const char *label;
		const char *title;
		std::vector<std::pair<const char *, const char *>> pairs;
		const char *set;  // value given to the cvar, or null
		const char *shown;  // null: nothing printed
	} cases[] = {
	    {"a pair matches", "ui_label_test", "", "title", {{"0", "Off"}, {"1", "On"}}, "1", "On"},
	    {"no pair matches", "ui_label_test", "", "title", {{"0", "Off"}, {"1", "On"}}, "2", "2"},
	    {"capitals match small letters", "ui_label_test", "", "", {{"YES", "Agreed"}}, "yes", "Agreed"},
	    {"the first match wins", "ui_label_test", "", "", {{"a", "first"}, {"A", "second"}}, "a", "first"},
	    {"without pairs the value", "ui_label_test", "label", "title", {}, "7", "7"},
	    {"the latched value", "ui_label_latch", "", "", {}, nullptr, "2"},
	    {"a pair for the latched value", "ui_label_latch", "", "", {{"1", "one"}, {"2", "two"}}, nullptr, "two"},
	    {"an empty cvar shows nothing", "ui_label_test", "", "title", {}, "", nullptr},
	    {"a missing cvar shows nothing", "ui_label_none", "", "title", {{"", "empty"}}, nullptr, nullptr},
	    {"the label text", nullptr, "label", "title", {}, nullptr, "label"},
	    {"the title", nullptr, "", "title", {}, nullptr, "title"},
	    {"an empty title", nullptr, "", "", {}, nullptr, nullptr},
	};
	int now = 0;
	for (const auto &c : cases) {
		UILabel *l = Label(c.title);
		l->SetLabel(c.label);
		if (c.cvar) {
			Send(l, "linkcvar", {c.cvar});
		}
		for (const auto &[value, text] : c.pairs) {
			Send(l, "linkstring", {value, text});
		}
		if (c.set) {
			// Set after linking, so the label has to follow the cvar's later value and not one
			// read when the link was made.
			Cvar_Set(c.cvar, c.set);
		}
		const Lines printed = Printed(now += 10);
		if (c.shown) {
			// The text is centred in the client rectangle (0, 0, 200, 40).
			const int width = (int)strlen(c.shown) * 6;
			// For "On" this is (200 - 12) / 2 = 94 across; down it is (40 - 12) / 2 = 14.
			const std::string at = std::to_string((200 - width) / 2) + " 14 -1";
			EXPECT_EQ(printed, (Lines{std::string("DrawString verdana-12 \"") + c.shown + "\" " + at})) << c.what;
		} else {
			EXPECT_EQ(printed, Lines{}) << c.what;
		}
		// A label left alive would print again in the next row's frame and break the exact
		// comparison.
		delete l;
	}
}

TEST_F(FontTest, LabelColourFollowsTheFrameAlpha)
{
	UILabel *l = Label("Hello");
	l->setForegroundColor(UColor(1, 0, 0, 0.5f));
	l->setBackgroundAlpha(0.5f);
	Printed(10);
	const Lines draws = host.draws;
	const auto text = std::find(draws.begin(), draws.end(), host.Draws("DrawString")[0]);
	// The colour is read from the entry just before the text, so there must be one.
	ASSERT_NE(text, draws.begin());
	// The text's own alpha times the frame's: 0.5 * 0.5 = 0.25.
	EXPECT_EQ(*(text - 1), "SetColor 1 0 0 0.25");
	EXPECT_FALSE(l->CanActivate());

	// The pointer over a label lights its hover material.
	uWinMan.ServiceEvents();
	uid.mouseX = 20;
	uid.mouseY = 30;
	uWinMan.ServiceEvents();
	EXPECT_TRUE(l->hoverMaterialActive);
	// The label spans x 10 to 210 and y 20 to 60, so (20, 30) was inside and 600 is outside. The
	// hover state changes when ServiceEvents handles the new position.
	uid.mouseX = 600;
	uWinMan.ServiceEvents();
	EXPECT_FALSE(l->hoverMaterialActive);
}

TEST_F(FontTest, LinkStringWithMissingArguments)
{
	UILabel *l = Label("");
	host.ClearPrinted();
	Send(l, "linkstring", {"5"});
	Send(l, "linkstring", {});
	EXPECT_NE(host.Printed().find("Index 2 out of range."), std::string::npos);
	EXPECT_NE(host.Printed().find("Index 1 out of range."), std::string::npos);
	// Both events still add a pair, with each missing argument stored as an empty string.
	ASSERT_EQ(l->linkStrings.NumObjects(), 2);
	EXPECT_EQ(l->linkStrings.ObjectAt(1)->value, str("5"));
	EXPECT_EQ(l->linkStrings.ObjectAt(1)->text, str(""));
	// Positions count from 1, which leaves 0 free to mean that no pair matches.
	EXPECT_EQ(l->FindLinkString("5"), 1);
	EXPECT_EQ(l->FindLinkString(""), 2);
	EXPECT_EQ(l->FindLinkString("6"), 0);
	EXPECT_STREQ(EV_UILabel_LinkString.getName(), "linkstring");
	EXPECT_STREQ(EV_UILabel_LinkString.formatSpec, "is");
}
