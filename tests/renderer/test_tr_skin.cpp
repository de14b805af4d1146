// Skins: ".skin" files read by their own tokenizer into surface and shader
// pairs, one-surface skins from other names, handles, the listing, and a
// table that starts again with each registration.
#include <string>

#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

class SkinTest : public StartedRenderer {
protected:
	void SetUp() override
	{
		StartedRenderer::SetUp();
		// Pictures for the shader names the skins use, so each is a shader
		// of its own name rather than the default one.
		for (const char *name : {"b", "h", ","}) {
			Run(FixtureWriter("tga.py") + " " + ShellQuote((Game() / (std::string(name) + ".tga")).string()) +
			    " 2 24 2 2 1,2,3,255");
		}
		StartPrintCapture();
	}
	// "surface=shader" for every surface of the skin, blank-separated.
	static std::string Pairs(refHandle_t handle)
	{
		const renderSkin_t *skin = R_GetSkinByHandle(handle);
		std::string out;
		for (int i = 0; i < skin->numSurfaces; i++) {
			out += (i ? " " : "") + std::string(skin->surfaces[i]->name) + "=" + skin->surfaces[i]->shader->name;
		}
		return out;
	}
};

TEST_F(SkinTest, SkinFilesGiveTheirSurfaces)
{
	std::string forty;
	for (int i = 0; i < 40; i++) {
		forty += "s" + std::to_string(i) + ",b\n";
	}
	const std::string longWord(1100, 'w');
	struct Case {
		const char *file;
		std::string text;
		const char *pairs;  // "" for handle 0
		const char *printed;
	};
	const Case cases[] = {
	    {"tags.skin", "body,b\ntag_weapon,\nhead,h\n", "body=b head=h", ""},
	    // A blank before the comma: the comma is the next word, the shader.
	    {"blank.skin", "HEAD , x", "head=, x=<default>", ""},
	    {"caps.skin", "TAG_x,b\nmy_tag_x,\nhead,h", "tag_x=b head=h", ""},
	    {"comments.skin", "// a line\n/* a\n block */ \"Quoted Name\",\"h\"\n", "quoted name=h", ""},
	    {"long.skin", "a,b\n" + longWord + ",h\nhead,h\n", "a=b", ""},
	    {"empty.skin", "// nothing\n", "", ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		WriteText(Game() / c.file, c.text);
		captured.clear();
		const refHandle_t handle = re->RegisterSkin(c.file);
		EXPECT_EQ(handle != 0, c.pairs[0] != 0);
		if (handle) {
			EXPECT_EQ(Pairs(handle), c.pairs);
		}
		EXPECT_EQ(captured, c.printed);
	}
	// Forty lines: the first 32 are kept, the rest refused with a warning.
	WriteText(Game() / "forty.skin", forty);
	captured.clear();
	const refHandle_t handle = re->RegisterSkin("forty.skin");
	ASSERT_NE(handle, 0);
	const renderSkin_t *skin = R_GetSkinByHandle(handle);
	EXPECT_EQ(skin->numSurfaces, MAX_SKIN_SURFACES);
	EXPECT_STREQ(skin->surfaces[31]->name, "s31");
	EXPECT_EQ(captured, "WARNING: skin 'forty.skin' has more than 32 surfaces, the rest are ignored\n");
}

TEST_F(SkinTest, HandlesListingAndANewRegistration)
{
	WriteText(Game() / "a.skin", "body,b\n");
	const refHandle_t a = re->RegisterSkin("a.skin");
	EXPECT_EQ(a, 1);
	EXPECT_EQ(re->RegisterSkin("a.skin"), a);
	EXPECT_EQ(re->RegisterSkin("missing.skin"), 0);
	EXPECT_EQ(re->RegisterSkin("missing.skin"), 0);
	captured.clear();
	// Any other name is one surface, unnamed, with the shader of that name.
	const refHandle_t h = re->RegisterSkin("h");
	EXPECT_EQ(h, 3);
	EXPECT_EQ(Pairs(h), "=h");
	EXPECT_EQ(re->RegisterSkin(""), 0);
	EXPECT_EQ(re->RegisterSkin(std::string(70, 's').c_str()), 0);
	EXPECT_EQ(captured, "Empty name passed to RE_RegisterSkin\nSkin name exceeds MAX_QPATH\n");
	for (refHandle_t bad : {0, -1, 5, MAX_SKINS}) {
		EXPECT_EQ(R_GetSkinByHandle(bad), tr.skins[0]) << bad;
	}
	EXPECT_EQ(Pairs(0), "=<default>");

	Cmd_TokenizeString("skinlist");
	captured.clear();
	R_SkinList_f();
	EXPECT_EQ(captured, "------------------\n"
	                    "  0:<default skin>\n"
	                    "        = <default>\n"
	                    "  1:a.skin\n"
	                    "       body = b\n"
	                    "  2:missing.skin\n"
	                    "  3:h\n"
	                    "        = h\n"
	                    "------------------\n");

	// A new registration frees the skins' memory: the table starts again
	// with the default skin, and old handles give it.
	re->BeginRegistration(&config);
	EXPECT_EQ(tr.numSkins, 1);
	EXPECT_EQ(R_GetSkinByHandle(a), tr.skins[0]);
	EXPECT_EQ(tr.skins[0]->surfaces[0]->shader, tr.defaultShader);
	EXPECT_EQ(re->RegisterSkin("a.skin"), 1);
	EXPECT_EQ(Pairs(1), "body=b");
}

// The demo's skin for its lamp model, with the demo's textures.
TEST_F(SkinTest, TheDemoSkinPaintsTheLamp)
{
	Run(FixtureWriter("tga.py") + " demo " + ShellQuote(Game().string()));
	fs::create_directories(Game() / "models");
	fs::copy(fs::path(VEXL_SOURCE_DIR) / "tools/demo/vexl/models/lamp_red.skin", Game() / "models");
	captured.clear();
	const refHandle_t handle = re->RegisterSkin("models/lamp_red.skin");
	ASSERT_NE(handle, 0);
	EXPECT_EQ(Pairs(handle), "lamp_post=textures/demo/lamp_red lamp_post_1=textures/demo/lamp_red");
	EXPECT_FALSE(R_GetSkinByHandle(handle)->surfaces[0]->shader->defaultShader);
	EXPECT_EQ(captured, "");
}

}  // namespace
