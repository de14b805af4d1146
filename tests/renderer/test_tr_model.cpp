// The model registry with MD3, MD4, TIKI and sprite models, on files that
// tests/fixtures/md3.py and tiki.py write, damaged ones included.
#include <cmath>
#include <map>

#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

// A triangle surface of two frames.
std::string Surface(const std::string &name)
{
	// The three vertices of triangle 0, 1, 2 are listed once for each of two frames. A file that
	// embeds this surface therefore needs exactly two frames, which is why both callers write two.
	return R"({"name": ")" + name + R"(", "shaders": ["textures/x"], "triangles": [[0, 1, 2]],
	           "st": [[0, 0], [1, 0], [0, 1]],
	           "frames": [[[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 0, 0], [1, 0, 0], [0, 1, 0]]]})";
}

// Two frames, a tag that turns a quarter and moves, and the given surfaces:
// 444 bytes plus 260 a surface.
std::string Mesh(int surfaces)
{
	std::string list;
	for (int i = 0; i < surfaces; i++) {
		// The surfaces are named s0, s1 and so on, with a comma before each one but the first.
		// Mesh(0) would leave the list empty.
		list += (i ? ", " : "") + Surface("s" + std::to_string(i));
	}
	return R"("frames": [{"mins": [-1, -2, -3], "maxs": [4, 5, 6]}, {"mins": [-9, -9, -9], "maxs": [9, 9, 9]}],
	          "tags": [{"name": "tag_a", "frames": [{"origin": [0, 0, 0]},
	                   {"origin": [2, 4, 6], "axis": [[0, 1, 0], [-1, 0, 0], [0, 0, 1]]}]}],
	          "surfaces": [)" +
	       list + "]";
}

// The header takes 108 bytes, the two frames 56 each and the tag 112 in each frame: 108 + 112 +
// 224 = 444. A surface has a 108 byte header, 68 for its shader, 12 for the triangle, 24 for three
// texture coordinates and 48 for 3 x 2 packed vertices: 260. Any change to Mesh or Surface has to
// be carried over here.
int MeshSize(int surfaces) { return 444 + 260 * surfaces; }

// One bone carries all three vertices. The third splits its weight into two halves on that bone,
// so the vertices differ in size and have to be walked by their weight counts.
const char *kMd4 = R"("numBones": 1, "frames": [{"mins": [0, 0, 0], "maxs": [1, 1, 1]}],
	"lods": [[{"name": "Cloth", "shader": "textures/flag", "triangles": [[0, 1, 2]],
	           "verts": [{"weights": [[0, 1.0, [0, 0, 0]]]}, {"weights": [[0, 1.0, [1, 0, 0]]]},
	                     {"weights": [[0, 0.5, [0, 1, 0]], [0, 0.5, [0, 1, 1]]]}]}]])";

class ModelRegistry : public StartedRenderer {
protected:
	// The map goes from a damage case to a piece of the text it must produce. A case that is not
	// in the map must say "is damaged", and the word "loads" marks one that must still register.
	void CheckDamaged(const std::string &kind, const std::map<std::string, std::string> &expected);

	// Returns what the console command prints: a line for each model with its bytes, its count of
	// different levels in brackets and its name, then the total.
	std::string Modellist()
	{
		StartPrintCapture();
		Cmd_ExecuteString("modellist");
		StopPrintCapture();
		return captured;
	}
};

void ExpectVec(const vec3_t v, float x, float y, float z, const char *what)
{
	EXPECT_NEAR(v[0], x, 1e-4) << what;
	EXPECT_NEAR(v[1], y, 1e-4) << what;
	EXPECT_NEAR(v[2], z, 1e-4) << what;
}

// LerpTag answers with zero origin and unrotated axes when it has no tag to give, and the tests
// recognise that answer with this.
void ExpectIdentity(const orientation_t &o, const char *what)
{
	ExpectVec(o.origin, 0, 0, 0, what);
	ExpectVec(o.axis[0], 1, 0, 0, what);
	ExpectVec(o.axis[1], 0, 1, 0, what);
	ExpectVec(o.axis[2], 0, 0, 1, what);
}

TEST_F(ModelRegistry, DemoLampHasThreeLevelsATagBoundsAndRadius)
{
	WriteDemo();
	const refHandle_t lamp = re->RegisterModel("models/lamp.md3");
	ASSERT_GT(lamp, 0);
	const model_t *mod = R_GetModelByHandle(lamp);
	EXPECT_EQ(mod->type, MOD_MD3);
	EXPECT_EQ(mod->numLods, 3);
	EXPECT_NE(mod->md3[0], mod->md3[1]);
	EXPECT_NE(mod->md3[1], mod->md3[2]);
	// The coarser files name their surface "lamp_post_1": cut to the skin's name.
	const md3Surface_t *surf = (const md3Surface_t *)((const byte *)mod->md3[1] + mod->md3[1]->ofsSurfaces);
	EXPECT_STREQ(surf->name, "lamp_post");
	// The loaded surface's ident holds its surface type, the index under which rb_surfaceTable
	// finds the tessellator.
	EXPECT_EQ(surf->ident, SF_MESH);
	EXPECT_EQ(Modellist(), "    2844 : (3) models/lamp.md3\n    2844 : Total models\n");

	orientation_t tag;
	re->LerpTag(&tag, lamp, 0, 1, 0.5f, "tag_light");
	// The tag stands at (0, 0, 34) in frame 0, so an x of 2 at a fraction of 0.5 puts it at x 4 in
	// frame 1.
	ExpectVec(tag.origin, 2, 0, 34, "halfway");
	re->LerpTag(&tag, lamp, -3, 1, 0, "tag_light");
	ExpectVec(tag.origin, 0, 0, 34, "a frame before the first is the first");
	re->LerpTag(&tag, lamp, 0, 1, 0.5f, "tag_missing");
	ExpectIdentity(tag, "missing tag");

	vec3_t mins, maxs;
	re->ModelBounds(lamp, mins, maxs);
	ExpectVec(mins, -2, -2, 0, "mins of frame 0");
	ExpectVec(maxs, 2, 2, 34, "maxs of frame 0");
	// The radius is the distance to the farthest corner of frame 0's box: the root of 4 + 4 +
	// 1156, about 34.12.
	EXPECT_NEAR(re->ModelRadius(lamp), std::sqrt(4.0f + 4.0f + 34.0f * 34.0f), 1e-4);
	EXPECT_EQ(re->TIKI_GetHandle(lamp), -1);
}

TEST_F(ModelRegistry, TheTagIsInterpolatedAndItsAxesNormalised)
{
	Write("md3", "models/m.md3", Mesh(1));
	Flush();
	const refHandle_t h = re->RegisterModel("models/m.md3");
	ASSERT_GT(h, 0);
	orientation_t tag;
	re->LerpTag(&tag, h, 0, 1, 0.5f, "tag_a");
	ExpectVec(tag.origin, 1, 2, 3, "midpoint");
	const float r = std::sqrt(0.5f);
	// Halfway between (1, 0, 0) and (0, 1, 0) lies (0.5, 0.5, 0), which is only 0.707 long. Scaled
	// back to length 1 it becomes (0.707, 0.707, 0); without that step a model attached to the tag
	// would shrink between frames.
	ExpectVec(tag.axis[0], r, r, 0, "forward");
	ExpectVec(tag.axis[1], -r, r, 0, "left");
	ExpectVec(tag.axis[2], 0, 0, 1, "up");
	re->LerpTag(&tag, h, 7, 7, 0, "tag_a");
	ExpectVec(tag.origin, 2, 4, 6, "a frame past the last is the last");
}

// Each level is written with its own number of surfaces, so the data size alone tells which files
// were read: 704 bytes for level 0, 964 for level 1 and 1224 for level 2.
TEST_F(ModelRegistry, LodBiasDecidesWhichFilesAreRead)
{
	struct Case {
		const char *name;
		bool level0, level1, level2;
		const char *bias;
		int dataSize;
		// The files read, plus the levels more detailed than the finest of them. "only2" has 1 + 2
		// = 3, while "no1" has 2 + 0 = 2, since its gap at level 1 is not filled.
		int numLods;
		int distinct;  // "modellist"'s count of different levels
	};
	const Case cases[] = {
	    {"all", true, true, true, "0", MeshSize(1) + MeshSize(2) + MeshSize(3), 3, 3},
	    {"bias1", true, true, true, "1", MeshSize(2) + MeshSize(3), 3, 2},
	    {"bias2", true, true, true, "2", MeshSize(3), 3, 1},
	    {"only2", false, false, true, "0", MeshSize(3), 3, 1},
	    {"only0", true, false, false, "0", MeshSize(1), 1, 1},
	    // Only the levels more detailed than the finest file repeat it.
	    {"no1", true, false, true, "0", MeshSize(1) + MeshSize(3), 2, 2},
	};
	for (const Case &c : cases) {
		// Every case has a base name of its own. A name that is already registered returns its old
		// handle, so a shared one would never be loaded under the next bias.
		const std::string base = std::string("models/") + c.name;
		if (c.level0) {
			Write("md3", base + ".md3", Mesh(1));
		}
		if (c.level1) {
			Write("md3", base + "_1.md3", Mesh(2));
		}
		if (c.level2) {
			Write("md3", base + "_2.md3", Mesh(3));
		}
	}
	Flush();
	for (const Case &c : cases) {
		Cvar_Set("r_lodbias", c.bias);
		const refHandle_t h = re->RegisterModel((std::string("models/") + c.name + ".md3").c_str());
		ASSERT_GT(h, 0) << c.name;
		const model_t *mod = R_GetModelByHandle(h);
		// A repeated level shares the data of the file it repeats and adds no bytes: "bias1"
		// counts 964 + 1224 = 2188 although it has three levels.
		EXPECT_EQ(mod->dataSize, c.dataSize) << c.name;
		EXPECT_EQ(mod->numLods, c.numLods) << c.name;
		EXPECT_NE(mod->md3[0], nullptr) << c.name;
		// The line is searched for, not compared with the whole output, because the list also
		// holds the models of the earlier cases.
		const std::string line = " : (" + std::to_string(c.distinct) + ") models/" + c.name + ".md3\n";
		EXPECT_NE(Modellist().find(line), std::string::npos) << c.name;
	}
}

TEST_F(ModelRegistry, SurfaceNamesAreLoweredAndCut)
{
	const std::string surfaces = Surface("Arm_2") + ", " + Surface("arm") + ", " + Surface("a_1") + ", " +
	                             Surface("_1") + ", " + Surface("Arm_") + ", " + Surface("arm__");
	Write("md3", "models/names.md3", R"("frames": [{}, {}], "surfaces": [)" + surfaces + "]");
	Flush();
	const refHandle_t h = re->RegisterModel("models/names.md3");
	ASSERT_GT(h, 0);
	const md3Header_t *md3 = R_GetModelByHandle(h)->md3[0];
	// An underscore in the second to last place is cut off with whatever follows it, in names
	// longer than two characters. "a_1" becomes "a" and "arm__" becomes "arm", but "_1" is too
	// short, and in "Arm_" the underscore comes last, so that name is only lowered.
	const char *expected[] = {"arm", "arm", "a", "_1", "arm_", "arm"};
	const md3Surface_t *surf = (const md3Surface_t *)((const byte *)md3 + md3->ofsSurfaces);
	for (const char *name : expected) {
		EXPECT_STREQ(surf->name, name);
		// ofsEnd counts from the start of the surface itself, not from the file header.
		surf = (const md3Surface_t *)((const byte *)surf + surf->ofsEnd);
	}
}

TEST_F(ModelRegistry, NamesHandlesAndSprites)
{
	Write("md3", "models/m.md3", Mesh(1));
	Flush();
	StartPrintCapture();
	EXPECT_EQ(re->RegisterModel(nullptr), 0);
	EXPECT_EQ(re->RegisterModel(""), 0);
	EXPECT_EQ(captured, "RE_RegisterModel: NULL name\nRE_RegisterModel: NULL name\n");
	captured.clear();
	// MAX_QPATH is 64 including the terminator, so 64 characters are one too many and the 63 of
	// the sprite below just fit.
	EXPECT_EQ(re->RegisterModel(std::string(64, 'a').c_str()), 0);
	EXPECT_EQ(captured, "Model name exceeds MAX_QPATH\n");
	const std::string sprite63 = std::string(59, 's') + ".spr";
	EXPECT_GT(re->RegisterModel(sprite63.c_str()), 0);

	const refHandle_t m = re->RegisterModel("models/m.md3");
	EXPECT_GT(m, 0);
	EXPECT_EQ(re->RegisterModel("models/m.md3"), m);
	EXPECT_NE(re->RegisterModel("models/M.md3"), m) << "names compare with case";
	EXPECT_EQ(re->RegisterModel("models/missing.md3"), 0);
	// A failed name keeps a slot of its own, as the "modellist" test shows, and asking for it
	// again must still give 0 and not that slot's number.
	EXPECT_EQ(re->RegisterModel("models/missing.md3"), 0);

	// The extension test ignores case; a sprite's size is its image's.
	const refHandle_t spr = re->RegisterModel("sprites/glow.SPR");
	ASSERT_GT(spr, 0);
	EXPECT_EQ(R_GetModelByHandle(spr)->type, MOD_SPRITE);
	vec3_t mins, maxs;
	re->ModelBounds(spr, mins, maxs);
	const float half = tr.defaultImage->width * 0.5f;
	// No picture was written for this sprite, so it gets the default image. The box is centred on
	// the origin and flat in z.
	ExpectVec(mins, -half, -tr.defaultImage->height * 0.5f, 0, "sprite mins");
	ExpectVec(maxs, half, tr.defaultImage->height * 0.5f, 0, "sprite maxs");
	// The radius is half of the width alone, not half of the diagonal.
	EXPECT_FLOAT_EQ(re->ModelRadius(spr), half);
	orientation_t tag;
	re->LerpTag(&tag, spr, 0, 1, 0.5f, "tag_a");
	ExpectIdentity(tag, "sprite");

	// A picture of 24 x 12 is uploaded at a power of two: the sprite is that size.
	Run(FixtureWriter("tga.py") + " " + ShellQuote((Game() / "sprites/wide.tga").string()) + " 2 24 24 12 9,9,9,255");
	const refHandle_t wide = re->RegisterModel("sprites/wide.spr");
	ASSERT_GT(wide, 0);
	const renderImage_t *image = R_GetModelByHandle(wide)->sprite->shader->stages[0]->bundle[0].image[0];
	// If the image were uploaded at its own width, the bounds below could not tell the upload size
	// from the picture's.
	ASSERT_NE(image->uploadWidth, 24);
	re->ModelBounds(wide, mins, maxs);
	ExpectVec(maxs, image->uploadWidth * 0.5f, image->uploadHeight * 0.5f, 0, "wide sprite maxs");

	// tr.numModels is the first handle past the end. All four must give the placeholder model in
	// slot 0, never null, so callers can use the result unchecked.
	for (refHandle_t bad : {0, -1, tr.numModels, 100000}) {
		EXPECT_EQ(R_GetModelByHandle(bad), tr.models[0]) << bad;
		EXPECT_EQ(re->ModelRadius(bad), 0) << bad;
	}
	EXPECT_STREQ(tr.models[0]->name, "** BAD MODEL **");
}

TEST_F(ModelRegistry, AFullRegistryFailsAndAPassFreesFromTheLowest)
{
	// Slot 0 belongs to the bad model, so counting starts at 1 and each new sprite's handle equals
	// its number.
	for (int i = 1; i < MAX_MOD_KNOWN; i++) {
		ASSERT_EQ(re->RegisterModel(("s" + std::to_string(i) + ".spr").c_str()), i);
	}
	StartPrintCapture();
	EXPECT_EQ(re->RegisterModel("one_too_many.spr"), 0);
	EXPECT_EQ(captured, "RE_RegisterModel: R_AllocModel() failed for 'one_too_many.spr'\n");

	// A pass frees them all; the half it registers again fills the lowest
	// slots, and so does the next new model.
	re->BeginRegistration(&config);
	// Only the odd names come back, packed from slot 1: s1 gets 1, s3 gets 2, s5 gets 3. They fill
	// the first MAX_MOD_KNOWN / 2 slots, and the next new name gets the one after.
	for (int i = 1; i < MAX_MOD_KNOWN; i += 2) {
		re->RegisterModel(("s" + std::to_string(i) + ".spr").c_str());
	}
	re->EndRegistration();
	EXPECT_EQ(re->RegisterModel("s3.spr"), 2);
	EXPECT_EQ(re->RegisterModel("new_a.spr"), MAX_MOD_KNOWN / 2 + 1);
	// Freeing slots does not lower the count, which stays at its highest mark while the upper
	// slots are empty.
	EXPECT_EQ(tr.numModels, MAX_MOD_KNOWN);
}

TEST_F(ModelRegistry, TheDemoCrateKeepsItsSlotAndShadersAcrossPasses)
{
	WriteDemo();
	const refHandle_t crate = re->RegisterModel("models/crate.tik");
	ASSERT_GT(crate, 0);
	const tikiHandle_t tiki = re->TIKI_GetHandle(crate);
	ASSERT_GE(tiki, 0);
	dtiki_s *def = TIKI_GetTiki(tiki);
	ASSERT_NE(def, nullptr);
	ASSERT_GE(def->num_surfaces, 1);
	const dtikisurface_t *surf = (const dtikisurface_t *)((const byte *)def + def->ofs_surfaces);
	EXPECT_EQ(surf->num_skins, 1);
	EXPECT_EQ(surf->hShader[0], 0) << "shader scripts are not read yet: the default shader";

	orientation_t tag;
	re->LerpTag(&tag, crate, 0, 1, 0.5f, "tag_lid");
	ExpectIdentity(tag, "TIKI models answer tags through the TIKI system");
	EXPECT_FLOAT_EQ(re->ModelRadius(crate), TIKI_GlobalRadius(tiki));

	// A level change that registers it again keeps the model and its slot;
	// one that does not frees it.
	re->BeginRegistration(&config);
	// The sprites of the full registry test lose their slots in a pass and may get others. A TIKI
	// model holds its slot until EndRegistration, which frees it only if the pass did not ask for
	// it again.
	EXPECT_EQ(R_GetModelByHandle(crate)->type, MOD_TIKI) << "TIKI slots survive the start of a pass";
	EXPECT_EQ(re->RegisterModel("models/crate.tik"), crate);
	re->EndRegistration();
	EXPECT_EQ(re->TIKI_GetHandle(crate), tiki);

	// The flush drops the TIKI data under a model that is still registered. Registering the name
	// again must load it back into the same slot, so that handles already given out stay valid.
	re->TIKI_FlushAll();
	EXPECT_EQ(re->RegisterModel("models/crate.tik"), crate);
	EXPECT_GE(re->TIKI_GetHandle(crate), 0);

	// A pass that registers nothing frees the crate at its end: the slot stays in the table with
	// an empty name and no TIKI handle.
	re->BeginRegistration(&config);
	re->EndRegistration();
	EXPECT_EQ(tr.models[crate]->name[0], '\0');
	EXPECT_EQ(re->TIKI_GetHandle(crate), -1);
}

TEST_F(ModelRegistry, ModellistCountsEverySlotAndTheTotal)
{
	Write("md3", "models/a.md3", Mesh(1));
	Write("md3", "models/b_2.md3", Mesh(2));
	Flush();
	re->RegisterModel("models/a.md3");
	re->RegisterModel("models/gone.md3");
	re->RegisterModel("models/b.md3");
	// The missing model is listed with 0 bytes. "b" has only its level 2 file, which fills all
	// three levels but counts as one level and as 964 bytes, so the total is 704 + 0 + 964 = 1668.
	EXPECT_EQ(Modellist(), "     704 : (1) models/a.md3\n"
	                       "       0 : (1) models/gone.md3\n"
	                       "     964 : (1) models/b.md3\n"
	                       "    1668 : Total models\n");
}

TEST_F(ModelRegistry, AnMd4ModelLoadsWithAnimSurfaces)
{
	WriteDemo();
	Write("md4", "models/bones.md4", kMd4);
	Flush();
	for (const char *name : {"models/flag.md4", "models/bones.md4"}) {
		const refHandle_t h = re->RegisterModel(name);
		ASSERT_GT(h, 0) << name;
		const model_t *mod = R_GetModelByHandle(h);
		EXPECT_EQ(mod->type, MOD_MD4) << name;
		ASSERT_NE(mod->md4, nullptr) << name;
		EXPECT_EQ(mod->md3[0], nullptr) << name;
		const md4LOD_t *lod = (const md4LOD_t *)((const byte *)mod->md4 + mod->md4->ofsLODs);
		const md4Surface_t *surf = (const md4Surface_t *)((const byte *)lod + lod->ofsSurfaces);
		EXPECT_EQ(surf->ident, SF_ANIM) << name;
		// ofsHeader leads from the surface back to the start of the file, so it is negative. The
		// tessellator is handed only the surface and needs this way to reach the bones.
		EXPECT_EQ((const byte *)surf + surf->ofsHeader, (const byte *)mod->md4) << name;
		vec3_t mins, maxs;
		re->ModelBounds(h, mins, maxs);
		ExpectVec(maxs, 0, 0, 0, "an MD4 model reports zero bounds");
	}
}

// Every damage case ends in a warning (or the drop error the limits name)
// and handle 0, under the sanitizers; the name then keeps answering 0.
void ModelRegistry::CheckDamaged(const std::string &kind, const std::map<std::string, std::string> &expected)
{
	for (const std::string &c : Cases(kind)) {
		// DamagedMd3FilesFailCleanly and DamagedMd4FilesFailCleanly write their files under this
		// same pattern, so a change here must be made there too.
		const std::string name = "models/" + kind + "_" + c + "." + kind;
		auto it = expected.find(c);
		const std::string want = it != expected.end() ? it->second : "is damaged";
		if (want == "loads") {
			EXPECT_GT(re->RegisterModel(name.c_str()), 0) << c;
			continue;
		}
		StartPrintCapture();
		// A drop error leaves the call before it returns, so the check for 0 inside runs only for
		// damage that ends in a warning.
		const RendererError err = RendererErrorOf([&] { EXPECT_EQ(re->RegisterModel(name.c_str()), 0) << c; });
		StopPrintCapture();
		// A drop carries its text in the error, a warning in the captured prints.
		const std::string said = err.level == ERR_DROP ? err.message : captured;
		EXPECT_NE(said.find(want), std::string::npos) << c << ": " << said;
		// The second call runs outside RendererErrorOf: a name that failed once, even by a drop,
		// has to answer 0 quietly.
		EXPECT_EQ(re->RegisterModel(name.c_str()), 0) << c;
	}
}

TEST_F(ModelRegistry, DamagedMd3FilesFailCleanly)
{
	for (const std::string &c : Cases("md3")) {
		Write("md3", "models/md3_" + c + ".md3", Mesh(2), c);
	}
	Flush();
	// 1431655766 triangles of 12 bytes are 17179869192 bytes, which wraps to 8 in 32 bits. A size
	// check in 32 bits would let that through, so the limit has to apply to the count itself.
	CheckDamaged("md3",
	             {{"version14", "R_LoadMD3: models/md3_version14.md3 has wrong version (14 should be 15)\n"},
	              {"no_frames", "R_LoadMD3: models/md3_no_frames.md3 has no frames\n"},
	              {"frames_negative", "has no frames"},
	              {"verts_1001", "R_LoadMD3: models/md3_verts_1001.md3 has more than 1000 verts on a surface (1001)"},
	              {"triangles_huge", "has more than 2000 triangles on a surface (1431655766)"},
	              {"unterminated_names", "loads"}});
}

TEST_F(ModelRegistry, DamagedMd4FilesFailCleanly)
{
	for (const std::string &c : Cases("md4")) {
		Write("md4", "models/md4_" + c + ".md4", kMd4, c);
	}
	Flush();
	CheckDamaged("md4",
	             {{"version14", "R_LoadMD4: models/md4_version14.md4 has wrong version (14 should be 1)\n"},
	              {"no_frames", "R_LoadMD4: models/md4_no_frames.md4 has no frames\n"},
	              {"verts_1001", "R_LoadMD3: models/md4_verts_1001.md4 has more than 1000 verts on a surface (1001)"},
	              {"triangles_huge", "has more than 2000 triangles on a surface (1431655766)"}});
}

TEST_F(ModelRegistry, UnterminatedNamesAreCutAtTheirField)
{
	Write("md3", "models/long.md3", Mesh(1), "unterminated_names");
	Flush();
	const refHandle_t h = re->RegisterModel("models/long.md3");
	ASSERT_GT(h, 0);
	const md3Header_t *md3 = R_GetModelByHandle(h)->md3[0];
	const md3Surface_t *surf = (const md3Surface_t *)((const byte *)md3 + md3->ofsSurfaces);
	// The string is built up to the first terminator, so a length of 63 shows that the loader put
	// one in the last byte of the 64 byte field.
	EXPECT_EQ(std::string(surf->name), std::string(63, 'x'));
	orientation_t tag;
	re->LerpTag(&tag, h, 0, 0, 0, std::string(63, 'x').c_str());
	ExpectVec(tag.origin, 0, 0, 0, "found by its cut name");
}

}  // namespace
