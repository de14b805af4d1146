/*
 * Loads single animation and skeleton files through the two registration functions and checks the
 * loaded data, the cache entries and the exact text of each refusal. A test describes its files
 * with Write, calls Flush once before the first registration, and then works with handles, where
 * -1 means refused. Animations and skeletons live in separate caches, each with its own handles
 * and its own count. A refused file must leave no entry behind, which is why the counts are
 * compared with zero after the failing loads.
 */
#include <map>
#include <string>
#include <vector>

#include "tiki_fixture.h"

using namespace tiki_test;

class TikiFilesTest : public TikiTest {};

TEST_F(TikiFilesTest, EachKindLoadsInPlace)
{
	Write("tan", "models/a/box.tan", kBoxTan);
	Write("skan", "models/a/walk.skan", kTwoBoneSkan);
	Write("skl", "models/a/body.skl", kTwoBoneSkl);
	Flush();

	const tikiAnimHandle_t tan = TIKI_RegisterAnim("models/a/box.tan");
	ASSERT_GE(tan, 0);
	// TIKI_GetAnim returns an untyped pointer for both kinds of animation, so the ident has to be
	// checked before the rest of the header is read through this type.
	tikiHeader_t *h = (tikiHeader_t *)TIKI_GetAnim(tan);
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(h->ident, TIKI_IDENT);
	EXPECT_STREQ(h->name, "box");
	EXPECT_EQ(h->numFrames, 2);
	EXPECT_EQ(h->numTags, 1);
	EXPECT_STREQ(TIKI_TanTag(h, 0)->name, "tag_top");
	EXPECT_FLOAT_EQ(TIKI_TanTag(h, 0)->frames[1].origin[2], 9.0f);
	EXPECT_FLOAT_EQ(TIKI_TanFrame(h, 1)->frametime, 0.2f);
	tikiSurface_t *s = TIKI_TanFirstSurface(h);
	EXPECT_STREQ(s->name, "body");
	EXPECT_EQ(s->numVerts, 8);
	EXPECT_EQ(s->numTriangles, 12);
	// The last corner of the box lies at the frame's highest point.
	const tikiXyzNormal_t *v = (const tikiXyzNormal_t *)((byte *)s + s->ofsXyzNormals);
	const tikiFrame_t *f = TIKI_TanFrame(h, 0);
	// A position is the stored coordinate times the frame's scale plus the frame's offset,
	// separately for each axis. The tolerance covers the rounding of the stored form.
	EXPECT_NEAR(v[7].xyz[2] * f->scale[2] + f->offset[2], 8.0f, 1e-3);
	EXPECT_NEAR(v[0].xyz[0] * f->scale[0] + f->offset[0], -4.0f, 1e-3);

	const tikiAnimHandle_t skan = TIKI_RegisterAnim("models/a/walk.skan");
	ASSERT_GE(skan, 0);
	// Vertex and skeletal animations share one cache, so their handles must differ.
	EXPECT_NE(skan, tan);
	skelAnimHeader_t *sa = (skelAnimHeader_t *)TIKI_GetAnim(skan);
	ASSERT_NE(sa, nullptr);
	EXPECT_EQ(sa->ident, TIKI_SKEL_ANIM_IDENT);
	EXPECT_EQ(sa->numBones, 2);
	// Bone values are compared in their stored integer form: 3 * 63 is 189, and 32767 is the
	// largest signed 16-bit value.
	EXPECT_EQ(TIKI_SkanFrame(sa, 1)->bones[1].offset[0], 3 * 63);
	EXPECT_EQ(TIKI_SkanFrame(sa, 1)->bones[1].quat[3], 32767);

	const tikiSkelHandle_t skl = TIKI_RegisterSkel("models/a/body.skl");
	ASSERT_GE(skl, 0);
	skelHeader_t *sk = TIKI_GetSkel(skl);
	ASSERT_NE(sk, nullptr);
	EXPECT_EQ(sk->numBones, 2);
	EXPECT_EQ(TIKI_SkelBones(sk)[1].parent, 0);
	EXPECT_EQ(TIKI_SkelBones(sk)[1].channel, 1);
	EXPECT_STREQ(TIKI_SkelFirstSurface(sk)->name, "mesh");
	// A load without complaints prints nothing at all.
	EXPECT_EQ(captured, "");
}

TEST_F(TikiFilesTest, CacheFindsAFileInAnyCaseAndReadsItOnce)
{
	Write("tan", "models/a/Box.tan", kBoxTan);
	Write("skl", "models/a/body.skl", kTwoBoneSkl);
	Flush();
	const tikiAnimHandle_t first = TIKI_RegisterAnim("models/a/Box.tan");
	const tikiSkelHandle_t skel = TIKI_RegisterSkel("models/a/body.skl");
	ASSERT_GE(first, 0);
	ASSERT_GE(skel, 0);
	// With the files gone from disk, the second registrations can only be answered from the cache.
	// They differ from the first in letter case alone, so a lookup that minded case would try to
	// load and fail.
	fs::remove_all(game / "models");
	EXPECT_EQ(TIKI_RegisterAnim("MODELS/A/BOX.TAN"), first);
	EXPECT_EQ(TIKI_RegisterSkel("Models/A/Body.SKL"), skel);
	EXPECT_EQ(cache_numanims, 1);
	EXPECT_EQ(captured, "");
}

TEST_F(TikiFilesTest, WrongKindsAndVersionsAreRefused)
{
	// A version member added to the ordinary fields overrides the one the file would carry. The
	// last two files are sound but go to the loader for the other kind.
	Write("tan", "models/v3.tan", std::string(kBoxTan) + ",\"version\":3");
	Write("skan", "models/v2.skan", std::string(kTwoBoneSkan) + ",\"version\":2");
	Write("skl", "models/v4.skl", std::string(kTwoBoneSkl) + ",\"version\":4");
	Write("tan", "models/noframes.tan", R"("frames": [], "pokes": [[72, 0]])");
	Write("skl", "models/skel_as_anim.skl", kTwoBoneSkl);
	Write("tan", "models/anim_as_skel.tan", kBoxTan);
	Flush();
	// The skel flag picks the loader and the lookup. In the wrong header message the first number
	// is the ident found in the skeleton file, the other two are the ones accepted for an
	// animation.
	const struct {
		bool skel;
		const char *path;
		const char *message;
	} cases[] = {
	    {false, "models/v3.tan", "TIKI_LoadAnimTan: models/v3.tan has wrong version (3 should be 2)\n"},
	    {false, "models/v2.skan", "TIKI_LoadAnimSkel: models/v2.skan has wrong version (2 should be 3)\n"},
	    {true, "models/v4.skl", "TIKI_LoadSkel: models/v4.skl has wrong version (4 should be 3)\n"},
	    {false, "models/noframes.tan", "TIKI_LoadAnimTan: anim models/noframes.tan has no frames\n"},
	    {false, "models/skel_as_anim.skl",
	     "TIKI_LoadAnim, anim models/skel_as_anim.skl has wrong header (541870931 should be 541999444 or 1312901971)\n"},
	    {true, "models/anim_as_skel.tan", "TIKI_LoadSkel, Tried to load models/anim_as_skel.tan as a skeletal base frame\n"},
	    {false, "models/missing.tan", "TIKI_LoadAnim: Could not load models/missing.tan\n"},
	    {true, "models/missing.skl", "TIKI_LoadSkel: Could not load models/missing.skl\n"},
	};
	for (const auto &c : cases) {
		captured.clear();
		EXPECT_EQ(c.skel ? TIKI_RegisterSkel(c.path) : TIKI_RegisterAnim(c.path), -1) << c.path;
		EXPECT_EQ(captured, c.message);
		// The two lookups return different pointer types; casting both to void * gives the
		// conditional operator one common type.
		EXPECT_EQ(c.skel ? (void *)TIKI_FindSkel(c.path) : (void *)TIKI_FindAnim(c.path), nullptr);
	}
	EXPECT_EQ(cache_numanims, 0);
	EXPECT_EQ(cache_numskels, 0);
}

TEST_F(TikiFilesTest, LimitsWarnOrRefuse)
{
	// 1001 vertices on one surface: loads with a report.
	std::string verts = "[";
	// One vertex more than the limit of 1000. The comma goes before each element but the first,
	// which keeps the list well formed.
	for (int i = 0; i < 1001; i++) {
		verts += std::string(i ? "," : "") + "[" + std::to_string(i % 10) + ",0,0]";
	}
	Write("tan", "models/big.tan", R"("surfaces": [{"name": "s", "frames": [)" + verts + "]]}]");
	std::string bones;
	// Bone i has bone i - 1 as its parent, so the first gets -1 and is the root. The result is a
	// valid chain of 101 bones, and the count is its sole fault.
	for (int i = 0; i < 101; i++) {
		bones += std::string(i ? "," : "") + "{\"parent\": " + std::to_string(i - 1) + ", \"name\": \"b" +
		         std::to_string(i) + "\"}";
	}
	Write("skl", "models/many.skl", "\"bones\": [" + bones + "]");
	Flush();

	EXPECT_GE(TIKI_RegisterAnim("models/big.tan"), 0);
	// The vertex limit is just reported and the file still loads, whereas the bone limit below
	// refuses the file.
	EXPECT_EQ(captured, "TIKI_LoadAnimTan: models/big.tan has more than 1000 verts on a surface (1001)");
	captured.clear();
	EXPECT_EQ(TIKI_RegisterSkel("models/many.skl"), -1);
	EXPECT_EQ(captured, "TIKI_LoadSkel: models/many.skl has more than 100 bones (101)\n");
}

TEST_F(TikiFilesTest, HandlesOutOfRangeAndFreed)
{
	Write("tan", "models/a.tan", kBoxTan);
	Write("skl", "models/b.skl", kTwoBoneSkl);
	Flush();
	const tikiAnimHandle_t anim = TIKI_RegisterAnim("models/a.tan");
	const tikiSkelHandle_t skel = TIKI_RegisterSkel("models/b.skl");
	// Both handles are 0 because each cache numbers its own entries.
	ASSERT_EQ(anim, 0);
	ASSERT_EQ(skel, 0);

	// One entry is in use, so handle 1 is already out of range although the cache has room for
	// many more. The lambda adapts TIKI_GetSkel, whose return type does not fit the function
	// pointer.
	const struct {
		void *(*get)(int);
		int handle;
		const char *message;
	} cases[] = {
	    {TIKI_GetAnim, -1, "TIKI_GetAnim: handle -1 out of range\n"},
	    {TIKI_GetAnim, 1, "TIKI_GetAnim: handle 1 out of range\n"},
	    {[](int h) { return (void *)TIKI_GetSkel(h); }, 1, "TIKI_GetSkel: handle 1 out of range\n"},
	};
	for (const auto &c : cases) {
		captured.clear();
		EXPECT_EQ(c.get(c.handle), nullptr);
		EXPECT_EQ(captured, c.message);
	}

	captured.clear();
	TIKI_FreeAnim(anim);
	TIKI_FreeSkel(skel);
	EXPECT_EQ(captured, "");
	// A freed handle is still in range: the slot keeps its path, which the messages name, but has
	// no data. Freeing it a second time is reported too and must not lower the counts below zero.
	EXPECT_EQ(TIKI_GetAnim(anim), nullptr);
	EXPECT_EQ(TIKI_GetSkel(skel), nullptr);
	TIKI_FreeAnim(anim);
	TIKI_FreeSkel(7);
	EXPECT_EQ(captured,
	          "TIKI_GetAnim: NULL pointer for models/a.tan\n"
	          "TIKI_GetSkel: NULL pointer for models/b.skl\n"
	          "TIKI_FreeAnim: NULL pointer for models/a.tan\n"
	          "TIKI_FreeSkel: handle 7 out of range\n");
	EXPECT_EQ(cache_numanims, 0);
	EXPECT_EQ(cache_numskels, 0);
}

TEST_F(TikiFilesTest, LongPathsAreRefusedOnce)
{
	// The path has 7 + 96 + 4 = 107 characters. The file is written all the same, so the refusal
	// comes from the length and not from a missing file.
	const std::string path = "models/" + std::string(96, 'p') + ".tan";
	Write("tan", path, kBoxTan);
	Flush();
	EXPECT_EQ(TIKI_RegisterAnim(path.c_str()), -1);
	EXPECT_EQ(captured, "TIKI_RegisterAnim: path " + path + " is too long\n");
	EXPECT_EQ(TIKI_RegisterSkel(path.c_str()), -1);
	EXPECT_EQ(cache_numanims, 0);
}

TEST_F(TikiFilesTest, FullAnimCacheRefusesTheNext)
{
	// The loop runs up to and including TIKI_MAX_ANIMS, which is 1500 here: a0 to a1499 fill the
	// cache, and a1500 exists on disk but finds no slot.
	for (int i = 0; i <= TIKI_MAX_ANIMS; i++) {
		Write("skan", "models/full/a" + std::to_string(i) + ".skan", R"("numBones": 1)");
	}
	Flush();
	for (int i = 0; i < TIKI_MAX_ANIMS; i++) {
		ASSERT_EQ(TIKI_RegisterAnim(("models/full/a" + std::to_string(i) + ".skan").c_str()), i);
	}
	EXPECT_EQ(TIKI_RegisterAnim("models/full/a1500.skan"), -1);
	EXPECT_EQ(captured, "TIKI_RegisterAnim: No free spots open in anim cache for models/full/a1500.skan\n");
	EXPECT_EQ(cache_numanims, TIKI_MAX_ANIMS);
	// A full cache still answers for a file it holds, so the lookup has to come before the search
	// for a free slot.
	EXPECT_EQ(TIKI_RegisterAnim("models/full/a1499.skan"), 1499);
}

// Every damaged file is refused by the check meant for its damage and leaves
// its entry free; the sanitizers watch that no check reads outside the image.
TEST_F(TikiFilesTest, DamagedFilesAreRefusedByTheirCheck)
{
	const struct {
		const char *kind;
		const char *fields;
		const char *loader;
	} kinds[] = {{"tan", kBoxTan, "TIKI_LoadAnimTan"},
	             {"skan", kTwoBoneSkan, "TIKI_LoadAnimSkel"},
	             {"skl", kTwoBoneSkl, "TIKI_LoadSkel"}};
	// Keys are the kind, a space and the name of the damage. The reason is that of the first check
	// to notice it, so one damage can read differently by kind: a truncated file misses a surface
	// in a tan, frames in a skan and surface data in a skl.
	const std::map<std::string, std::string> reasons = {
	    {"tan short_header", "header cut short"},
	    {"tan truncated", "surface outside the file"},
	    {"tan too_many_tags", "bad tag count"},
	    {"tan frames_outside", "frames outside the file"},
	    {"tan unaligned_frames", "frames outside the file"},
	    {"tan tag_outside", "tag outside the file"},
	    {"tan surface_outside", "surface outside the file"},
	    {"tan surface_count", "surface outside the file"},
	    {"tan surface_end_zero", "bad surface end"},
	    {"tan vertex_count", "surface data outside the file"},
	    {"tan negative_vertex_count", "bad surface counts"},
	    {"tan frame_count_mismatch", "surface frame count differs from the header"},
	    {"tan triangle_index", "triangle index out of range"},
	    {"tan collapse_index", "collapse index out of range"},
	    {"tan xyz_outside", "surface data outside the file"},
	    {"skan short_header", "header cut short"},
	    {"skan truncated", "frames outside the file"},
	    {"skan frames_outside", "frames outside the file"},
	    {"skan bone_count_huge", "frames outside the file"},
	    {"skan negative_bones", "bad bone count"},
	    {"skan frame_count_huge", "frames outside the file"},
	    {"skan frame_extent_wraps", "frames outside the file"},
	    {"skl short_header", "header cut short"},
	    {"skl truncated", "surface data outside the file"},
	    {"skl bones_outside", "bones outside the file"},
	    {"skl bone_parent", "bone parent out of range"},
	    {"skl bone_self_loop", "bone parents form a loop"},
	    {"skl bone_loop", "bone parents form a loop"},
	    {"skl surface_outside", "surface outside the file"},
	    {"skl surface_end_zero", "bad surface end"},
	    {"skl triangle_index", "triangle index out of range"},
	    {"skl collapse_index", "collapse index out of range"},
	    {"skl weight_index", "weight bone index out of range"},
	    {"skl weights_huge", "vertex weights outside the file"},
	    {"skl vertex_count", "surface data outside the file"},
	};
	struct damaged_t {
		std::string path, expected;
		bool skel;
	};
	std::vector<damaged_t> files;
	for (const auto &k : kinds) {
		for (const std::string &c : Cases(k.kind)) {
			const auto reason = reasons.find(std::string(k.kind) + " " + c);
			// Cases supplies the names, so a kind of damage added there fails here until the table
			// above gets its reason.
			ASSERT_NE(reason, reasons.end()) << "no expected reason for " << k.kind << " " << c;
			const std::string path = std::string("models/bad/") + k.kind + "_" + c + "." + k.kind;
			Write(k.kind, path, k.fields, c);
			// For example, tan with short_header gives models/bad/tan_short_header.tan and
			// "TIKI_LoadAnimTan: models/bad/tan_short_header.tan is damaged: header cut short".
			files.push_back({path, std::string(k.loader) + ": " + path + " is damaged: " + reason->second + "\n",
			                 std::string(k.kind) == "skl"});
		}
	}
	Flush();
	for (const auto &f : files) {
		captured.clear();
		EXPECT_EQ(f.skel ? TIKI_RegisterSkel(f.path.c_str()) : TIKI_RegisterAnim(f.path.c_str()), -1) << f.path;
		EXPECT_EQ(captured, f.expected);
	}
	EXPECT_EQ(cache_numanims, 0);
	EXPECT_EQ(cache_numskels, 0);
}

TEST_F(TikiFilesTest, DeveloperTwoTurnsReportsIntoDropErrors)
{
	Write("tan", "models/v3.tan", std::string(kBoxTan) + ",\"version\":3", "");
	Write("skl", "models/bad.skl", kTwoBoneSkl, "bone_loop");
	Flush();
	SetDeveloper(2);
	// At level 2 a report is raised as an exception instead of a return value of -1, with ERROR:
	// put before the same text.
	EXPECT_THROW(TIKI_RegisterAnim("models/v3.tan"), comError_t);
	EXPECT_THROW(TIKI_RegisterSkel("models/bad.skl"), comError_t);
	EXPECT_NE(captured.find("ERROR: TIKI_LoadSkel: models/bad.skl is damaged: bone parents form a loop\n"),
	          std::string::npos);
	SetDeveloper(0);
	captured.clear();
	// At level 0 the same file is refused in silence. The count below also covers the thrown load,
	// which must not have left its slot taken.
	EXPECT_EQ(TIKI_RegisterAnim("models/v3.tan"), -1);
	EXPECT_EQ(captured, "");
	EXPECT_EQ(cache_numanims, 0);
}
