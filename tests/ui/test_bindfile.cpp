// The bind-menu file: defaults, every kind of keyword line, missing
// arguments, the error that ends a load, and a second file read into the
// same definition.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/cl_bind.h"
#include "common/common.h"
#include "tests/ui/support_host.h"
#include "ui/uwinman.h"

using uitest::UIHost;

namespace {

// The four components as %g text, so exact values compare as a string: 0.5, 0.25, 1 and 0.75 give
// "0.5 0.25 1 0.75". A float takes at most 12 characters this way, so four of them with their
// spaces fit the buffer.
std::string Color(const UColor &c)
{
	char text[64];
	snprintf(text, sizeof(text), "%g %g %g %g", c.r, c.g, c.b, c.a);
	return text;
}

// One bracketed group per row, in the order the container holds them. The material name is added
// only when the row has one, so a missing picture shows up as a shorter group, and a definition
// without rows gives "".
std::string Rows(const bind_t &bind)
{
	std::string rows;
	// ObjectAt counts from 1, so the last valid index is NumObjects() itself.
	for (int i = 1; i <= bind.items.NumObjects(); i++) {
		const bind_item_t *item = bind.items.ObjectAt(i);
		rows += "[" + std::string(item->name.c_str()) + " " + item->command.c_str() +
		        (item->material ? std::string(" ") + item->material->name.c_str() : "") + "]";
	}
	return rows;
}

// The host is declared before the definition, so it is constructed first and destroyed last.
// Within one test `bind` persists across calls of Load, which the second-file test depends on.
class BindFile : public testing::Test {
protected:
	UIHost host;
	bind_t bind;

	// Parses into the shared `bind` without resetting it first, so a second call reads on top of
	// whatever the first one left there.
	bool Load(const std::string &text, const char *name = "global/test.bind")
	{
		host.WriteGameFile(name, text);
		return CL_LoadBind(name, &bind);
	}
};

TEST_F(BindFile, KeywordLines)
{
	struct Case {
		const char *text;
		// Gets the parsed definition and what was printed during this case's load alone.
		std::function<void(const bind_t &, const std::string &printed)> check;
	};
	const Case cases[] = {
	    {"binditem Forward +forward\nbinditem Jump +moveup\n",
	     [](const bind_t &b, const std::string &) {
		     // The file sets nothing but rows, so the values checked below are the defaults.
		     EXPECT_EQ(Rows(b), "[Forward +forward][Jump +moveup]");
		     EXPECT_EQ(b.commandWidth, 100);
		     EXPECT_EQ(b.commandHeight, 20);
		     EXPECT_EQ(b.primaryKeyWidth, 100);
		     EXPECT_EQ(b.alternateKeyHeight, 20);
		     EXPECT_EQ(b.fillWidth, 16);
		     EXPECT_EQ(b.width, 0);
		     EXPECT_EQ(b.align, 0);
		     EXPECT_EQ(Color(b.titleForegroundColor), "0 0 0 1");
		     EXPECT_EQ(Color(b.selectBackgroundColor), "0 0 0 1");
		     EXPECT_EQ(std::string(b.headers[0].c_str()) + b.headers[1].c_str() + b.headers[2].c_str(), "");
		     EXPECT_EQ(b.fillMaterial, nullptr);
	     }},
	    {"header 2 Primary\n",
	     [](const bind_t &b, const std::string &) {
		     // The file numbers headers from 1 and the array from 0: "header 2" fills headers[1].
		     // The picture is optional and stays null when it is not given.
		     EXPECT_STREQ(b.headers[1].c_str(), "Primary");
		     EXPECT_EQ(b.headerMaterials[1], nullptr);
	     }},
	    {"header 3 Alternate textures/bind/alt\n",
	     [](const bind_t &b, const std::string &) {
		     EXPECT_STREQ(b.headers[2].c_str(), "Alternate");
		     ASSERT_NE(b.headerMaterials[2], nullptr);
		     EXPECT_STREQ(b.headerMaterials[2]->name.c_str(), "textures/bind/alt");
	     }},
	    {"header 0 X\nheader 4 X\n",
	     [](const bind_t &b, const std::string &) {
		     // Numbers outside 1 to 3 match no slot. The lines still count as valid, so the load
		     // succeeds and all headers stay empty.
		     for (const str &h : b.headers) {
			     EXPECT_STREQ(h.c_str(), "");
		     }
	     }},
	    {"align left top\n", [](const bind_t &b, const std::string &) { EXPECT_EQ(b.align, 0x9); }},
	    {"align left top\nalign right\n", [](const bind_t &b, const std::string &) { EXPECT_EQ(b.align, 0xB); }},
	    {"align LEFT Bottom centerX centery nowhere\n",
	     [](const bind_t &b, const std::string &) { EXPECT_EQ(b.align, 0x1 | 0x10 | 0x20 | 0x40); }},
	    {"titleforegroundcolor 1 1 1\n",
	     [](const bind_t &b, const std::string &printed) {
		     // The keyword is argument 0, so the absent alpha is argument 4. It reads as 0 and
		     // replaces the default alpha of 1, with a message but no failed load.
		     EXPECT_EQ(Color(b.titleForegroundColor), "1 1 1 0");
		     EXPECT_NE(printed.find("Index 4 out of range."), std::string::npos) << printed;
	     }},
	    {"activebordercolor 0.5, 0.25, 1, 0.75\n",
	     [](const bind_t &b, const std::string &) { EXPECT_EQ(Color(b.activeBorderColor), "0.5 0.25 1 0.75"); }},
	    {"binditem Jump +moveup\nbinditem Use +use textures/bind/use\n",
	     [](const bind_t &b, const std::string &) {
		     EXPECT_EQ(Rows(b), "[Jump +moveup][Use +use textures/bind/use]");
	     }},
	    {"binditem \"Move forward\" \"+forward\" // the first row\n",
	     [](const bind_t &b, const std::string &) { EXPECT_EQ(Rows(b), "[Move forward +forward]"); }},
	    {"bind_fillwidth 4 textures/menu/fill\nbind_fillwidth 8\n",
	     [](const bind_t &b, const std::string &) {
		     // The second line gives no picture: the width goes from 4 to 8 while the material of
		     // the first line stays.
		     EXPECT_EQ(b.fillWidth, 8);
		     ASSERT_NE(b.fillMaterial, nullptr);
		     EXPECT_STREQ(b.fillMaterial->name.c_str(), "textures/menu/fill");
	     }},
	    {"bind_fillwidth\n",
	     [](const bind_t &b, const std::string &printed) {
		     // A missing width is stored as 0; it does not leave the default of 16 in place.
		     EXPECT_EQ(b.fillWidth, 0);
		     EXPECT_NE(printed.find("Index 1 out of range."), std::string::npos) << printed;
	     }},
	    {"bind_width 300\nbind_height 200\nbind_commandwidth 120 extra\nbind_commandheight 24\n"
	     "bind_primarykeywidth 90\nbind_primarykeyheight 22\nbind_alternatekeywidth 80\nbind_alternatekeyheight 21\n"
	     "changesound sound/change.wav\nactivesound sound/active.wav\nentersound sound/enter.wav\n",
	     [](const bind_t &b, const std::string &) {
		     // The surplus word after "bind_commandwidth 120" is ignored. Comparing the eight
		     // numbers as one vector shows them together on a failure.
		     EXPECT_EQ(std::vector<int>({b.width, b.height, b.commandWidth, b.commandHeight, b.primaryKeyWidth,
		                                 b.primaryKeyHeight, b.alternateKeyWidth, b.alternateKeyHeight}),
		               std::vector<int>({300, 200, 120, 24, 90, 22, 80, 21}));
		     EXPECT_STREQ(b.changeSound.c_str(), "sound/change.wav");
		     EXPECT_STREQ(b.activeSound.c_str(), "sound/active.wav");
		     EXPECT_STREQ(b.enterSound.c_str(), "sound/enter.wav");
	     }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		// A new definition for each case, because a load keeps values that its file does not set
		// and one case would otherwise colour the next.
		bind_t fresh;
		host.WriteGameFile("global/case.bind", c.text);
		host.ClearPrinted();
		EXPECT_TRUE(CL_LoadBind("global/case.bind", &fresh));
		c.check(fresh, host.Printed());
	}
}

TEST_F(BindFile, UnknownKeywordEndsTheLoadAndDropsTheRows)
{
	// Comments and blank lines count towards the reported number: the unknown "bindsize" is the
	// seventh line.
	const char *text =
	    "// controls\n"
	    "bind_commandwidth 150\n"
	    "binditem Forward +forward\n"
	    "binditem Back +back\n"
	    "\n"
	    "titleforegroundcolor 1 0 0 1\n"
	    "bindsize 4\n"
	    "binditem Jump +moveup\n";
	EXPECT_FALSE(Load(text));
	EXPECT_NE(host.Printed().find("bind: error on line 7: invalid token\n"), std::string::npos) << host.Printed();
	// The two rows read before the bad line are gone, while the plain values set before it remain.
	EXPECT_EQ(Rows(bind), "");
	EXPECT_EQ(bind.commandWidth, 150);
	EXPECT_EQ(Color(bind.titleForegroundColor), "1 0 0 1");
}

TEST_F(BindFile, SecondFileKeepsWhatItDoesNotSet)
{
	ASSERT_TRUE(Load("bind_commandheight 30\ninactiveforegroundcolor 1 1 0 1\nheader 1 Action\nalign top\n"
	                 "changesound sound/a.wav\nbinditem Forward +forward\nbinditem Back +back\n"));
	ASSERT_TRUE(Load("align left\nbinditem Jump +moveup\n", "global/second.bind"));
	// Rows are replaced by the second load, not appended to; the other settings carry over.
	EXPECT_EQ(Rows(bind), "[Jump +moveup]");
	EXPECT_EQ(bind.commandHeight, 30);
	EXPECT_EQ(Color(bind.inactiveForegroundColor), "1 1 0 1");
	EXPECT_STREQ(bind.headers[0].c_str(), "Action");
	EXPECT_STREQ(bind.changeSound.c_str(), "sound/a.wav");
	// Alignment bits accumulate across files too: top (0x8) from the first and left (0x1) from the
	// second make 0x9.
	EXPECT_EQ(bind.align, 0x9);
}

TEST_F(BindFile, UnreadableFilesAreTheTokenizersDropErrors)
{
	// Loaded with one row first, so that the empty rows after the throw show that a failed load
	// has cleared them.
	bind_t kept;
	host.WriteGameFile("global/ok.bind", "binditem Forward +forward\n");
	ASSERT_TRUE(CL_LoadBind("global/ok.bind", &kept));
	// A file that can't be read throws, unlike an unknown keyword, which makes the load return
	// false.
	EXPECT_THROW(CL_LoadBind("global/missing.bind", &kept), comError_t);
	EXPECT_NE(host.Printed().find("Couldn't load global/missing.bind"), std::string::npos) << host.Printed();
	EXPECT_EQ(Rows(kept), "");

	host.WriteGameFile("global/long.bind", "binditem Forward " + std::string(300, 'x') + "\n");
	EXPECT_THROW(CL_LoadBind("global/long.bind", &kept), comError_t);
	EXPECT_NE(host.Printed().find("Token too large on line 1"), std::string::npos) << host.Printed();
}

}  // namespace
