/*
 * Builds whole models from .tik definitions and from their .cik cache files, and checks the
 * resulting block, the reports and the use counts of the animations and skeletons. Writers in the
 * fixture class put the binary files and the definition on disk, then TIKI_RegisterTiki parses the
 * text, loads what it names and packs everything into one block. Each loaded model holds
 * references on its animations and its skeleton, and TIKI_FreeTiki gives them back. A model loaded
 * from its cache file must match the one built from text, and a bad cache file must lead back to
 * the text.
 */
#include <string>
#include <vector>

#include "tiki_fixture.h"
#include "world/alias.h"

using namespace tiki_test;

namespace {

// A vertex animation of numFrames frames with the surfaces body and arm_l
// and numTags tags.
std::string TwoSurfaceTan(int numFrames, int numTags = 1, float size = 4)
{
	std::string frames, tags, origins;
	// Each frame lasts 0.05 and moves one unit along x, and in frame i every tag sits at height i.
	for (int i = 0; i < numFrames; i++) {
		frames += std::string(i ? "," : "") + "{\"frametime\": 0.05, \"delta\": [1, 0, 0]}";
		origins += std::string(i ? "," : "") + "{\"origin\": [0, 0, " + std::to_string(i) + "]}";
	}
	for (int t = 0; t < numTags; t++) {
		tags += std::string(t ? "," : "") + "{\"name\": \"tag" + std::to_string(t) + "\", \"frames\": [" + origins + "]}";
	}
	// The size reaches only the sides of body: 4 gives a box from -4 to 4 in x and y, and from 0
	// to 8 in z. The minus sign is put before the number, so the size must not be negative.
	const std::string s = std::to_string(size);
	return "\"frames\": [" + frames + "], \"tags\": [" + tags + "], \"surfaces\": [" +
	       "{\"name\": \"body\", \"box\": {\"mins\": [-" + s + ", -" + s + ", 0], \"maxs\": [" + s + ", " + s + ", 8]}}," +
	       "{\"name\": \"arm_l\", \"box\": {\"mins\": [0, 0, 0], \"maxs\": [1, 1, 1]}}]";
}

const char *kBoxTik = R"(TIKI
// a vertex model
setup
{
	scale -2
	lod_scale 2
	surface all shader skin.tga
	surface arm* flags nodraw
	surface body damage 2.5 flags crossfade
	surface nothere shader x
	bogus 1 2
}
init
{
	server
	{
		classname thing
		health 100
	}
	client
	{
		cache sound.wav
	}
}
animations
{
	walk	walk.tan	crossblend 100
	Run	run.tan	weight 2 deltadriven
	{
		server
		{
			last fire
			every step left
			exit leave
			( open
			)
			20 illegal
		}
		client
		{
			entry hello
		}
	}
	gone	missing.tan
	{
		server
		{
			0 never
		}
	}
}
)";

// The animations stand out of alphabetical order so that the sorting by alias shows.
const char *kGuyTik = R"(TIKI
setup
{
	skelmodel body.skl
	surface mesh shader guy
	radius 50
}
animations
{
	walk walk.skan
	idle idle.skan
}
)";

// Copies the arguments out of the block, so that a command can be compared with a plain list of
// words.
std::vector<std::string> Args(dtikicmd_t *cmd)
{
	std::vector<std::string> out;
	for (int i = 0; i < cmd->num_args; i++) {
		out.emplace_back(TIKI_CmdArg(cmd, i));
	}
	return out;
}

using Strings = std::vector<std::string>;

}  // namespace

class TikiModelTest : public TikiTest {
protected:
	void WriteBoxModel()
	{
		// Run gets 20 frames, so 19 is its last valid frame and the definition's 20 is just past
		// the end. The missing.tan named there is deliberately not written.
		Write("tan", "models/m/walk.tan", TwoSurfaceTan(2));
		Write("tan", "models/m/run.tan", TwoSurfaceTan(20));
		Flush();
		WriteText("models/m/box.tik", kBoxTik);
	}

	void WriteGuyModel()
	{
		Write("skl", "models/s/body.skl", kTwoBoneSkl);
		Write("skan", "models/s/walk.skan", kTwoBoneSkan);
		Write("skan", "models/s/idle.skan", kTwoBoneSkan);
		Flush();
		WriteText("models/s/guy.tik", kGuyTik);
	}

	// The block with its handles and pointer cleared, for comparing loads.
	static std::string Comparable(tikiHandle_t handle)
	{
		// Handles and the alias pointer may differ between two loads of the same model, everything
		// else in the block may not. The edits go to a copy, so the live model keeps its handles.
		// The skeleton handle is reduced to 0 or -1, which still tells a skeletal model from a
		// vertex model.
		dtiki_s *tiki = TIKI_GetTiki(handle);
		std::string bytes((const char *)tiki, tikiDefCache[handle].size);
		dtiki_s *copy = (dtiki_s *)bytes.data();
		copy->alias_list = nullptr;
		for (int i = 0; i < copy->num_anims; i++) {
			TIKI_Anim(copy, i)->anim_handle = 0;
		}
		copy->skel_handle = copy->skel_handle >= 0 ? 0 : -1;
		return bytes;
	}
};

TEST_F(TikiModelTest, VertexModelFromDefinition)
{
	WriteBoxModel();
	const tikiHandle_t h = TIKI_RegisterTiki("models/m/box.tik");
	ASSERT_GE(h, 0);
	dtiki_s *tiki = TIKI_GetTiki(h);
	ASSERT_NE(tiki, nullptr);
	EXPECT_STREQ(tiki->name, "models/m/box.tik");
	EXPECT_EQ(tiki->skel_handle, -1);
	// The negative scale in the text is not taken over and the model keeps 1.
	EXPECT_FLOAT_EQ(tiki->scale, 1.0f);
	EXPECT_FLOAT_EQ(tiki->lod_scale, 0.4f);
	EXPECT_EQ(tiki->num_tags, 1);

	// Aliases in order ignoring case.
	ASSERT_EQ(tiki->num_anims, 2);
	dtikianim_t *run = TIKI_Anim(tiki, 0);
	dtikianim_t *walk = TIKI_Anim(tiki, 1);
	EXPECT_STREQ(run->alias, "Run");
	EXPECT_STREQ(run->name, "models/m/run.tan");
	EXPECT_FLOAT_EQ(run->weight, 2.0f);
	// Run names no crossblend time and gets 200, while walk keeps the 100 it asks for.
	EXPECT_EQ(run->crossblend, 200);
	EXPECT_EQ(run->flags, TIKI_ANIM_DELTADRIVEN);
	EXPECT_STREQ(walk->alias, "walk");
	EXPECT_EQ(walk->crossblend, 100);

	ASSERT_EQ(run->num_server_cmds, 5);
	// The keyword last becomes the number of the final frame, 19 of 20. Lines that start with a
	// parenthesis carry no frame of their own and take that of the line before, so both follow
	// "exit leave". The illegal sixth line is not stored.
	const int frames[] = {19, TIKI_FRAME_EVERY, TIKI_FRAME_EXIT, TIKI_FRAME_EXIT, TIKI_FRAME_EXIT};
	const Strings args[] = {{"fire"}, {"step", "left"}, {"leave"}, {"(", "open"}, {")"}};
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(TIKI_AnimServerCmds(run)[i].frame_num, frames[i]) << i;
		EXPECT_EQ(Args(&TIKI_AnimServerCmds(run)[i]), args[i]) << i;
	}
	ASSERT_EQ(run->num_client_cmds, 1);
	EXPECT_EQ(TIKI_AnimClientCmds(run)[0].frame_num, TIKI_FRAME_ENTRY);
	EXPECT_EQ(walk->num_server_cmds + walk->num_client_cmds, 0);

	ASSERT_EQ(tiki->num_server_initcmds, 2);
	EXPECT_EQ(Args(&TIKI_ServerInitCmds(tiki)[0]), (Strings{"classname", "thing"}));
	EXPECT_EQ(Args(&TIKI_ServerInitCmds(tiki)[1]), (Strings{"health", "100"}));
	ASSERT_EQ(tiki->num_client_initcmds, 1);
	EXPECT_EQ(Args(&TIKI_ClientInitCmds(tiki)[0]), (Strings{"cache", "sound.wav"}));

	ASSERT_EQ(tiki->num_surfaces, 2);
	dtikisurface_t *surfs = TIKI_Surfaces(tiki);
	EXPECT_STREQ(surfs[0].name, "body");
	// The line for all surfaces reaches both of them, and arm* matches arm_l by its prefix. A
	// shader name with an extension gets the definition's directory put in front, while the bare
	// name guy in the skeletal model stays as written.
	EXPECT_STREQ(surfs[0].shader[0], "models/m/skin.tga");
	EXPECT_EQ(surfs[0].flags, TIKI_SURF_CROSSFADE);
	EXPECT_FLOAT_EQ(surfs[0].damage_multiplier, 2.5f);
	EXPECT_STREQ(surfs[1].name, "arm_l");
	EXPECT_EQ(surfs[1].num_skins, 1);
	EXPECT_EQ(surfs[1].flags, TIKI_SURF_NODRAW);

	EXPECT_FLOAT_EQ(tiki->mins[0], -4.0f);
	EXPECT_FLOAT_EQ(tiki->maxs[2], 8.0f);
	// The radius reaches from the origin to the farthest corner of the box: sqrt(16 + 16 + 64) is
	// about 9.8.
	EXPECT_NEAR(tiki->radius, std::sqrt(4 * 4 + 4 * 4 + 8 * 8.0f), 1e-4);

	EXPECT_NE(captured.find("TIKI_ParseSetup: unknown setup command bogus in models/m/box.tik on line 11, skipping line.\n"),
	          std::string::npos);
	EXPECT_NE(captured.find("TIKI_ParseFrameCommands: illegal frame number 20 on line 37 in models/m/box.tik\n"),
	          std::string::npos);
	EXPECT_NE(captured.find("TIKI_LoadAnim: Could not load models/m/missing.tan\n"), std::string::npos);
	EXPECT_NE(captured.find("TIKI_CopySurfaces: could not find surface nothere in models/m/box.tik.\n"),
	          std::string::npos);

	EXPECT_EQ(tikiAnimCache[run->anim_handle].numuses, 1);
	// The path is matched without regard to case, so no second model is built.
	EXPECT_EQ(TIKI_RegisterTiki("MODELS/M/BOX.TIK"), h);
	EXPECT_TRUE(TIKI_TikiHandleValid(h, "Models/m/Box.tik"));
	EXPECT_FALSE(TIKI_TikiHandleValid(h + 1, "models/m/box.tik"));
}

TEST_F(TikiModelTest, SkeletalModelFromDefinition)
{
	WriteGuyModel();
	const tikiHandle_t h = TIKI_RegisterTiki("models/s/guy.tik");
	ASSERT_GE(h, 0);
	dtiki_s *tiki = TIKI_GetTiki(h);
	EXPECT_GE(tiki->skel_handle, 0);
	EXPECT_STREQ(tiki->skelmodel, "models/s/body.skl");
	// A skeletal model counts its bones as tags, here root and arm.
	EXPECT_EQ(tiki->num_tags, 2);
	EXPECT_EQ(tiki->num_surfaces, 1);
	EXPECT_STREQ(TIKI_Surfaces(tiki)[0].shader[0], "guy");
	EXPECT_STREQ(TIKI_Anim(tiki, 0)->alias, "idle");
	// The radius line in the definition replaces the computed value.
	EXPECT_FLOAT_EQ(tiki->radius, 50.0f);
	EXPECT_EQ(tikiSkelCache[tiki->skel_handle].numuses, 1);

	// This model held the last reference to its skeleton and both animations, so freeing it
	// empties those caches as well.
	TIKI_FreeTiki(h);
	EXPECT_EQ(cache_numskels, 0);
	EXPECT_EQ(cache_numanims, 0);
	EXPECT_EQ(TIKI_GetTiki(h), nullptr);
}

TEST_F(TikiModelTest, DefinitionFaults)
{
	Write("tan", "models/f/a.tan", TwoSurfaceTan(2, 1));
	Write("tan", "models/f/twotags.tan", TwoSurfaceTan(2, 2));
	Write("tan", "models/f/far.tan", TwoSurfaceTan(1, 1, 200000));
	Write("skan", "models/f/w.skan", kTwoBoneSkan);
	Write("skl", "models/f/b.skl", kTwoBoneSkl);
	Flush();
	// One line more than fits in each case: surfaces s0 to s23 are kept and s24 is reported, and
	// skins k0 to k3 are kept while the fifth is reported.
	std::string manySurfaces, manySkins;
	for (int i = 0; i < 25; i++) {
		manySurfaces += "surface s" + std::to_string(i) + " flags skin1\n";
	}
	for (int i = 0; i < 5; i++) {
		manySkins += "surface body shader k" + std::to_string(i) + "\n";
	}
	const std::string longAlias(50, 'q');
	// Faults in single lines or sections leave a usable model, whereas a bad header, no animation
	// at all, a missing skeleton or animations that do not fit together refuse it. The unknown
	// section holds nested braces, so skipping it has to count them and not stop at the first
	// closing one.
	const struct {
		const char *name;
		std::string text;
		bool loads;
		std::string message;
	} cases[] = {
	    {"lower-case header", "tiki\nanimations\n{\na a.tan\n}\n", false,
	     "TIKI_LoadTIKIfile: def file models/f/t.tik has wrong header (tiki should be TIKI)\n"},
	    {"unknown section", "TIKI\nstuff\n{\n{ x }\n}\nanimations\n{\na a.tan\n}\n", true,
	     "TIKI_LoadTIKIfile: unknown section stuff in models/f/t.tik, skipping section.\n"},
	    {"no animations", "TIKI\nanimations\n{\na none.tan\n}\n", false,
	     "TIKI_LoadTIKIfile: No valid animations found in models/f/t.tik.\n"},
	    {"tags differ", "TIKI\nanimations\n{\na a.tan\nb twotags.tan\n}\n", false,
	     "TIKI_FillTIKIStructure: tikianim models/f/twotags.tan has different number of tags in models/f/t.tik, skipping.\n"},
	    {"skeletal anim in vertex model", "TIKI\nanimations\n{\na w.skan\n}\n", false,
	     "TIKI_FillTIKIStructure: tried to load non-TAN animation 'skan' in 'models/f/t.tik'.\n"},
	    {"vertex anim in skeletal model", "TIKI\nsetup\n{\nskelmodel b.skl\n}\nanimations\n{\na a.tan\n}\n", false,
	     "TIKI_FillTIKIStructureSkel: tried to load non-skeletal animation 'anim' for skeletal model 'models/f/t.tik'.\n"},
	    {"missing skeleton", "TIKI\nsetup\n{\nskelmodel none.skl\n}\nanimations\n{\na w.skan\n}\n", false,
	     "TIKI_LoadSkel: Could not load models/f/none.skl\n"},
	    {"skelmodel twice", "TIKI\nsetup\n{\nskelmodel b.skl\nskelmodel b.skl\n}\nanimations\n{\na w.skan\n}\n", true,
	     "TIKI_ParseSetup: skelmodel called twice on models/f/t.tik, skipping line.\n"},
	    {"25th surface", "TIKI\nsetup\n{\n" + manySurfaces + "}\nanimations\n{\na a.tan\n}\n", true,
	     "TIKI_ParseSetup: too many surfaces in models/f/t.tik, skipping surface s24.\n"},
	    {"fifth skin", "TIKI\nsetup\n{\n" + manySkins + "}\nanimations\n{\na a.tan\n}\n", true,
	     "TIKI_ParseSetup: Too many skins defined for surface body in models/f/t.tik.\n"},
	    {"long alias", "TIKI\nanimations\n{\n" + longAlias + " a.tan\n}\n", true,
	     "TIKI_ParseAnimations: Anim alias name " + longAlias + " is too long in models/f/t.tik.\n"},
	    {"bad flags", "TIKI\nsetup\n{\nsurface body flags shiny\n}\nanimations\n{\na a.tan sideways\n}\n", true,
	     "Unknown surface flag shiny\n"},
	    {"unknown anim flag", "TIKI\nanimations\n{\na a.tan sideways\n}\n", true,
	     "Unknown Animation flag sideways in models/f/t.tik\n"},
	    {"huge bounds", "TIKI\nanimations\n{\na far.tan\n}\n", true, ""},
	};
	for (const auto &c : cases) {
		// The same path serves each case. This works because a loaded model is freed at the end of
		// the round; otherwise registration would return the cached model and never read the new
		// text.
		WriteText("models/f/t.tik", c.text);
		captured.clear();
		const tikiHandle_t h = TIKI_RegisterTiki("models/f/t.tik");
		EXPECT_EQ(h >= 0, c.loads) << c.name;
		EXPECT_NE(captured.find(c.message), std::string::npos) << c.name << "\n" << captured;
		if (h >= 0) {
			if (std::string(c.name) == "long alias") {
				// Of the 50 characters the first 47 are kept.
				EXPECT_EQ(std::string(TIKI_Anim(TIKI_GetTiki(h), 0)->alias), longAlias.substr(0, 47));
			}
			if (std::string(c.name) == "huge bounds") {
				// The box in far.tan reaches 200000 units, and such bounds are replaced by a small
				// box. Its top is 4 and not the surface's own 8, so the height is replaced too.
				EXPECT_FLOAT_EQ(TIKI_GetTiki(h)->mins[0], -4.0f);
				EXPECT_FLOAT_EQ(TIKI_GetTiki(h)->maxs[2], 4.0f);
			}
			TIKI_FreeTiki(h);
		}
		// A refused model leaves no reference behind.
		for (const tancache_t &entry : tikiAnimCache) {
			// This covers animations that were loaded before a later line caused the refusal.
			EXPECT_EQ(entry.numuses, 0) << c.name << " " << entry.path;
		}
	}
}

// A skipped frame-command line takes a word put back on it along: each
// skipped line is reported once and reading goes on with the next.
TEST_F(TikiModelTest, SkippedFrameCommandLinesAreReportedOnce)
{
	Write("tan", "models/f/a.tan", TwoSurfaceTan(2, 1));
	Flush();
	// The block makes 40 commands: "0 first", the opening parenthesis, c1 to c37 and the closing
	// one. The first 32 end with c30, as 2 + 30 = 32, which leaves c31 to c37 and the closing
	// parenthesis for the 8 reports expected below.
	std::string block = "0 first\n(\n";
	for (int i = 1; i <= 37; i++) {
		block += "c" + std::to_string(i) + "\n";
	}
	block += ")\n";
	std::string tooMany;
	for (int i = 0; i < 8; i++) {
		tooMany += "TIKI_ParseFrameCommands: too many anim commands in models/f/t.tik.\n";
	}
	const struct {
		const char *name;
		std::string commands;
		std::string messages;
		Strings last;  // the last command kept
		int kept;
	} cases[] = {
	    {"illegal frame before a block", "5 fire\n(\nsound x\n)\n0 kept\n",
	     "TIKI_ParseFrameCommands: illegal frame number 5 on line 8 in models/f/t.tik\n"
	     "TIKI_ParseFrameCommands: illegal frame number 5 on line 9 in models/f/t.tik\n"
	     "TIKI_ParseFrameCommands: illegal frame number 5 on line 10 in models/f/t.tik\n"
	     "TIKI_ParseFrameCommands: illegal frame number 5 on line 11 in models/f/t.tik\n",
	     {"kept"}, 1},
	    {"forty commands in a block of 32", block, tooMany, {"c30"}, 32},
	};
	for (const auto &c : cases) {
		WriteText("models/f/t.tik", "TIKI\nanimations\n{\na a.tan\n{\nserver\n{\n" + c.commands + "}\n}\n}\n");
		captured.clear();
		const tikiHandle_t h = TIKI_RegisterTiki("models/f/t.tik");
		ASSERT_GE(h, 0) << c.name;
		// The whole output is compared, so a line reported twice fails the test.
		EXPECT_EQ(captured, c.messages) << c.name;
		dtikianim_t *anim = TIKI_Anim(TIKI_GetTiki(h), 0);
		ASSERT_EQ(anim->num_server_cmds, c.kept) << c.name;
		EXPECT_EQ(Args(&TIKI_AnimServerCmds(anim)[c.kept - 1]), c.last) << c.name;
		TIKI_FreeTiki(h);
	}
}

TEST_F(TikiModelTest, SharedAnimationsAreFreedWithTheirLastModel)
{
	Write("tan", "models/p/shared.tan", TwoSurfaceTan(2));
	Flush();
	WriteText("models/p/one.tik", "TIKI\nanimations\n{\nidle shared.tan\n}\n");
	WriteText("models/p/two.tik", "TIKI\nanimations\n{\nstand shared.tan\nsit shared.tan\n}\n");
	const tikiHandle_t one = TIKI_RegisterTiki("models/p/one.tik");
	const tikiHandle_t two = TIKI_RegisterTiki("models/p/two.tik");
	ASSERT_GE(one, 0);
	ASSERT_GE(two, 0);
	tancache_t *shared = TIKI_FindAnim("models/p/shared.tan");
	ASSERT_NE(shared, nullptr);
	// One use comes from the first model and two from the second, which names the file under two
	// aliases.
	EXPECT_EQ(shared->numuses, 3);
	TIKI_FreeTiki(two);
	EXPECT_EQ(TIKI_FindAnim("models/p/shared.tan"), shared);
	EXPECT_EQ(shared->numuses, 1);
	TIKI_FreeTiki(one);
	EXPECT_EQ(TIKI_FindAnim("models/p/shared.tan"), nullptr);

	// The freed slot still knows its path, so a second free is reported by name, while handles
	// that were never given out are reported by number.
	captured.clear();
	TIKI_FreeTiki(one);
	TIKI_FreeTiki(-1);
	EXPECT_EQ(TIKI_GetTiki(7), nullptr);
	EXPECT_EQ(captured,
	          "TIKI_FreeTiki: NULL pointer for models/p/one.tik\n"
	          "TIKI_FreeTiki: handle -1 out of range\n"
	          "TIKI_GetTiki: handle 7 out of range\n");
}

TEST_F(TikiModelTest, CacheFileRoundTrip)
{
	WriteBoxModel();
	WriteGuyModel();
	for (const char *name : {"models/m/box.tik", "models/s/guy.tik"}) {
		cacheactive = 1;  // developer 1: rebuilt from the text and written out
		const tikiHandle_t built = TIKI_RegisterTiki(name);
		// It has to be off again before the next registration, which is meant to read the cache
		// file and not rebuild it.
		cacheactive = 0;
		ASSERT_GE(built, 0) << name;
		const std::string first = Comparable(built);
		TIKI_FreeTiki(built);
		EXPECT_EQ(cache_numanims, 0);

		std::string text = name;
		// With the definition moved away, the .cik file is the one source left for the model.
		fs::rename(game / text, game / (text + ".gone"));
		const tikiHandle_t loaded = TIKI_RegisterTiki(name);
		ASSERT_GE(loaded, 0) << name << captured;
		EXPECT_EQ(Comparable(loaded), first) << name;
		TIKI_FreeTiki(loaded);
		fs::rename(game / (text + ".gone"), game / text);
	}

	// The file holds the packed layout: version, then a 360-byte header
	// whose pointer slot is zero, then the records.
	const std::string cik = vexltest::ReadText(game / "models/m/box.cik");
	// Offsets count from the header, which starts after the four-byte version word, so -4 reads
	// the version. memcpy is used because the bytes in the string need not be aligned for an int.
	auto word = [&](int ofs) {
		int v;
		memcpy(&v, cik.data() + 4 + ofs, 4);
		return v;
	};
	ASSERT_GT(cik.size(), 400u);
	EXPECT_EQ(word(-4), 1);
	EXPECT_EQ(cik.substr(4, 16), std::string("models/m/box.tik"));
	EXPECT_EQ(word(136), 2);  // animations
	EXPECT_EQ(word(140), 0);  // the pointer slot
	// After the 360-byte header comes one four-byte offset for each of the two animations, so the
	// surfaces start at 368. Two surface records of 348 bytes follow, which puts the server init
	// commands at 1064.
	EXPECT_EQ(word(160), 360 + 4 * 2);
	EXPECT_EQ(word(156), 368 + 2 * 348);
	// Server init: two commands and "classname thing health 100".
	EXPECT_EQ(word(148), word(156) + 2 * 136 + 10 + 6 + 7 + 4);
}

TEST_F(TikiModelTest, OldOrDamagedCacheFilesFallBack)
{
	WriteBoxModel();
	cacheactive = 1;
	// The model is built just for the cache file this writes, and is freed so that the
	// registrations below have to load again.
	TIKI_FreeTiki(TIKI_RegisterTiki("models/m/box.tik"));
	cacheactive = 0;
	const fs::path cik = game / "models/m/box.cik";
	fs::copy_file(cik, root / "good.cik");

	// Offsets here are four higher than in the round trip test: 140 is the animation count at 136,
	// and 364 the first animation offset at 360. A cut at 300 falls inside the header, which ends
	// at 364, while one at 1200 leaves the header and surfaces whole and falls among the server
	// init commands.
	const struct {
		const char *damage;  // members of a patch job; offsets count the version word
		const char *message;
	} cases[] = {
	    {R"("pokes": [[0, 2]])", "TIKI_LoadCachedTIKI models/m/box.cik is too old, skipping\n"},
	    {R"("bytes": [[4, "models/m/other.tik"]])", "(made for another model)"},
	    {R"("truncate": 300)", "(header cut short)"},
	    {R"("truncate": 1200)", "outside the file)"},
	    {R"("pokes": [[140, 600]])", "(count out of range)"},
	    {R"("pokes": [[164, 2000000]])", "(surfaces outside the file)"},
	    {R"("pokes": [[364, -8]])", "(animation outside the file)"},
	    {R"("bytes": [[4, "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"]])",
	     "(unterminated name)"},
	};
	for (const auto &c : cases) {
		// Each case starts from the good copy again, so damage from one does not carry over to the
		// next.
		fs::copy_file(root / "good.cik", cik, fs::copy_options::overwrite_existing);
		Patch("models/m/box.cik", c.damage);
		Flush();
		const std::string before = vexltest::ReadText(cik);
		captured.clear();
		const tikiHandle_t h = TIKI_RegisterTiki("models/m/box.tik");
		EXPECT_GE(h, 0) << c.damage;
		EXPECT_NE(captured.find(c.message), std::string::npos) << c.damage << "\n" << captured;
		// This report comes from parsing the definition, so seeing it shows that the text was read
		// after the cache file was turned down.
		EXPECT_NE(captured.find("TIKI_ParseSetup: unknown setup command bogus"), std::string::npos) << c.damage;
		TIKI_FreeTiki(h);
		// Without a rebuild the cache file is left as it was.
		EXPECT_EQ(vexltest::ReadText(cik), before) << c.damage;
	}
	for (const tancache_t &entry : tikiAnimCache) {
		// A cache file refused halfway must also have given back the animations it had referenced.
		EXPECT_EQ(entry.numuses, 0) << entry.path;
	}
}

TEST_F(TikiModelTest, DropErrorsLeaveNothingBehind)
{
	WriteBoxModel();
	// The first animation loads before the second turns out to be missing, so the error strikes
	// when the model is half built.
	WriteText("models/m/bad.tik", "TIKI\nanimations\n{\na walk.tan\nb none.tan\n}\n");
	SetDeveloper(2);
	EXPECT_THROW(TIKI_RegisterTiki("models/m/bad.tik"), comError_t);
	EXPECT_EQ(cache_numtikis, 0);
	SetDeveloper(0);
	// Without drop errors the missing animation is merely skipped, and the model loads with the
	// one that is left.
	const tikiHandle_t h = TIKI_RegisterTiki("models/m/bad.tik");
	EXPECT_GE(h, 0);
	TIKI_FreeAll();
	EXPECT_EQ(cache_numtikis, 0);
	EXPECT_EQ(cache_numanims, 0);
}

// The demo content's model comes from the same writer: it must load.
TEST_F(TikiModelTest, DemoModelLoads)
{
	// The path is quoted because it passes through a shell. The empty capture at the end means
	// that the demo model has to load without a single report.
	RunCommand(TikiWriter() + " demo " + vexltest::ShellQuote(game.string()));
	const tikiHandle_t h = TIKI_RegisterTiki("models/crate.tik");
	ASSERT_GE(h, 0) << captured;
	dtiki_s *tiki = TIKI_GetTiki(h);
	EXPECT_EQ(tiki->num_anims, 2);
	EXPECT_EQ(tiki->num_tags, 1);
	EXPECT_STREQ(TIKI_Surfaces(tiki)[0].shader[0], "textures/crate");
	EXPECT_EQ(captured, "");
}
