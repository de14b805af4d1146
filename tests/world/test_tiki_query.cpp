/*
 * Checks the query functions for registered models against two small models set up for each test:
 * q.tik, with plain frames, surfaces and commands, and guy.tik, with a two-bone skeleton. SetUp
 * writes the assets, registers both models and keeps their handles; the tests then query by handle
 * and compare the answers. Messages printed by a query gather in captured, so a test empties it
 * before a call whose exact text it compares. The random test also installs a scripted number
 * source, which TearDown takes out again.
 */
#include <functional>
#include <string>
#include <vector>

#include "tiki_fixture.h"

using namespace tiki_test;

namespace {

// Three frames whose deltas, radii and bounds differ, one tag, two surfaces.
const char *kQueryTan = R"("name": "q",
    "frames": [{"frametime": 0.1, "delta": [1, -2, 0], "radius": 5, "mins": [-1, -1, 0], "maxs": [1, 1, 2]},
               {"frametime": 0.2, "delta": [-3, 0, 1], "radius": 6, "mins": [-2, -1, 0], "maxs": [2, 1, 3]},
               {"frametime": 0.3, "delta": [0, 0, 0], "radius": 7, "mins": [-3, -1, 0], "maxs": [3, 1, 4]}],
    "totalTime": 0.6, "totalDelta": [-2, -2, 1],
    "tags": [{"name": "tag_hand"}],
    "surfaces": [{"name": "torso", "box": {"mins": [-1, -1, 0], "maxs": [1, 1, 2]}},
                 {"name": "head", "box": {"mins": [0, 0, 2], "maxs": [1, 1, 3]}}])";

// Aliases are numbered in sorted order, not in the order written here: run 0, run1 1, run2 2,
// run_fast 3, walk 4. The second shader line for head adds a skin to the same surface, so head
// ends up with two skins, the nodamage flag and a damage multiplier of 3.
const char *kQueryTik = R"(TIKI
setup
{
	scale 2
	surface torso shader body.tga
	surface head shader face1 flags nodamage
	surface head shader face2 damage 3
}
init
{
	server
	{
		spawn now
	}
	client
	{
		cache a
		cache b
	}
}
animations
{
	walk q.tan crossblend 50 notimecheck
	{
		server
		{
			1 one
			every tick
			exit bye
			entry hi
		}
		client
		{
			2 two
		}
	}
	run q.tan weight 1
	run_fast q.tan weight 1
	run1 q.tan weight 1
	run2 q.tan weight 2
}
)";

// Must hold at least one value before ScriptedRand is called, because its size is the divisor
// there.
std::vector<int> randValues;
size_t randNext;
int ScriptedRand()
{
	// Hands out the values in order and starts again at the front after the last one.
	return randValues[randNext++ % randValues.size()];
}

// Copies the arguments into strings, so that commands compare by their text and not by pointer.
std::vector<std::string> Words(const tiki_singlecmd_t &cmd)
{
	return std::vector<std::string>(cmd.args, cmd.args + cmd.num_args);
}

}  // namespace

class TikiQueryTest : public TikiTest {
protected:
	tikiHandle_t h = -1;
	tikiHandle_t skel = -1;

	void SetUp() override
	{
		TikiTest::SetUp();
		Write("tan", "models/q/q.tan", kQueryTan);
		Write("skl", "models/q/body.skl", kTwoBoneSkl);
		Write("skan", "models/q/walk.skan", kTwoBoneSkan);
		// The assets have to be in place before the two registrations below, which load them by
		// path.
		Flush();
		WriteText("models/q/q.tik", kQueryTik);
		WriteText("models/q/guy.tik", "TIKI\nsetup\n{\nskelmodel body.skl\n}\nanimations\n{\nwalk walk.skan\n}\n");
		h = TIKI_RegisterTiki("models/q/q.tik");
		skel = TIKI_RegisterTiki("models/q/guy.tik");
		// A fatal failure in SetUp keeps the test body from running, so no test queries with a bad
		// handle.
		ASSERT_GE(h, 0);
		ASSERT_GE(skel, 0);
		// Drops whatever registration printed, so that the tests see only the messages of their
		// own queries.
		captured.clear();
	}
	void TearDown() override
	{
		// Without this, later tests would still draw from ScriptedRand and its leftover position.
		Q_SetRandSource(nullptr);
		TikiTest::TearDown();
	}
};

TEST_F(TikiQueryTest, ValueTable)
{
	// The upper-case name also shows that alias lookup ignores case.
	const int walk = TIKI_Anim_NumForName(h, "WALK");
	vec3_t v;
	// Integer results are cast to float so that one table serves all queries. The model's scale of
	// 2 applies to distances but not to times: the delta x of -2 becomes -4, and radius 6 becomes
	// 12. The absolute delta adds up sizes without sign, so x is (1 + 3 + 0) x 2 = 8. Frame bounds
	// also take the caller's 0.5, which cancels the 2: -3 and 4 come back unchanged and combine to
	// -3 + 10 x 4 = 37.
	const struct {
		const char *what;
		std::function<float()> query;
		float expect;
	} cases[] = {
	    {"anims", [&] { return (float)TIKI_NumAnims(h); }, 5},
	    {"surfaces", [&] { return (float)TIKI_NumSurfaces(h); }, 2},
	    {"tags", [&] { return (float)TIKI_NumTags(h); }, 1},
	    {"skeleton tags are bones", [&] { return (float)TIKI_NumTags(skel); }, 2},
	    {"walk index", [&] { return (float)walk; }, 4},
	    {"missing alias", [&] { return (float)TIKI_Anim_NumForName(h, "swim"); }, -1},
	    {"frames", [&] { return (float)TIKI_Anim_NumFrames(h, walk); }, 3},
	    {"time", [&] { return TIKI_Anim_Time(h, walk); }, 0.6f},
	    {"delta x scaled", [&] { TIKI_Anim_Delta(h, walk, v); return v[0]; }, -4},
	    {"absolute delta x", [&] { TIKI_Anim_AbsoluteDelta(h, walk, v); return v[0]; }, 8},
	    {"absolute delta y", [&] { TIKI_Anim_AbsoluteDelta(h, walk, v); return v[1]; }, 4},
	    {"flags", [&] { return (float)TIKI_Anim_Flags(h, walk); }, TIKI_ANIM_NOTIMECHECK},
	    {"crossblend", [&] { return (float)TIKI_Anim_CrossblendTime(h, walk); }, 50},
	    {"server commands", [&] { return (float)TIKI_Anim_HasServerCommands(h, walk); }, 1},
	    {"no client commands", [&] { return (float)TIKI_Anim_HasClientCommands(h, 0); }, 0},
	    {"frame delta z", [&] { TIKI_Frame_Delta(h, walk, 1, v); return v[2]; }, 2},
	    {"frame time", [&] { return TIKI_Frame_Time(h, walk, 2); }, 0.3f},
	    {"skeletal frame time, any frame", [&] { return TIKI_Frame_Time(skel, 0, 99); }, 0.05f},
	    {"frame radius", [&] { return TIKI_Frame_Radius(h, walk, 1); }, 12},
	    {"frame bounds", [&] { vec3_t lo, hi; TIKI_Frame_Bounds(h, walk, 2, 0.5f, lo, hi); return lo[0] + 10 * hi[2]; }, -3 + 40},
	    {"global radius unscaled", [&] { return TIKI_GlobalRadius(h); }, TIKI_GetTiki(h)->radius},
	    {"bounds at scale 0.5 as stored", [&] { vec3_t lo, hi; TIKI_CalculateBounds(h, 0.5f, lo, hi); return hi[2]; }, 4},
	    {"surface by name", [&] { return (float)TIKI_Surface_NameToNum(h, "HEAD"); }, 1},
	    {"surface flags", [&] { return (float)TIKI_Surface_Flags(h, 1); }, TIKI_SURF_NODAMAGE},
	    {"surface skins", [&] { return (float)TIKI_Surface_NumSkins(h, 1); }, 2},
	    {"surface damage", [&] { return TIKI_Surface_DamageMultiplier(h, 1); }, 3},
	    {"tag by name", [&] { return (float)TIKI_Tag_NameToNum(h, "TAG_HAND"); }, 0},
	    {"bone by name", [&] { return (float)TIKI_Tag_NameToNum(skel, "arm"); }, 1},
	    {"missing tag", [&] { return (float)TIKI_Tag_NameToNum(h, "tag_foot"); }, -1},
	};
	// The queries run here, not when the table is built, and those that share v fill it before
	// reading it.
	for (const auto &c : cases) {
		EXPECT_NEAR(c.query(), c.expect, 1e-5) << c.what;
	}
	EXPECT_STREQ(TIKI_NameForNum(h), "models/q/q.tik");
	EXPECT_STREQ(TIKI_Anim_NameForNum(h, 0), "run");
	// The digits sort before the underscore, which puts run_fast after run1 and run2.
	EXPECT_STREQ(TIKI_Anim_NameForNum(h, 3), "run_fast");
	EXPECT_STREQ(TIKI_Surface_NumToName(h, 0), "torso");
	EXPECT_STREQ(TIKI_Tag_NumToName(h, 0), "tag_hand");
	EXPECT_STREQ(TIKI_Tag_NumToName(skel, 1), "arm");
	// Looking up a missing alias or tag is an ordinary answer of -1, and asking a skeletal
	// animation for frame 99 is accepted too; neither prints anything.
	EXPECT_EQ(captured, "");
}

TEST_F(TikiQueryTest, OutOfRangeReportsAndNoneValues)
{
	// Non-zero starting values tell an output that was cleared from one left alone. A bad frame
	// leaves the bounds untouched, giving 7 + 7 = 14, while a bad handle clears them to 0; the row
	// that expects 14 must therefore come before the one that clears.
	vec3_t v = {9, 9, 9}, lo = {7, 7, 7}, hi = {7, 7, 7};
	const struct {
		std::function<float()> query;
		float none;
		const char *message;
	} cases[] = {
	    {[&] { return (float)(TIKI_Anim_NameForNum(h, 5) != nullptr); }, 0, "TIKI_Anim_NameForNum: Anim 5 out of range for models/q/q.tik.\n"},
	    {[&] { return (float)TIKI_Anim_NumFrames(h, -1); }, 0, "TIKI_Anim_NumFrames: Anim -1 out of range for models/q/q.tik.\n"},
	    {[&] { return TIKI_Anim_Time(h, 9); }, 0, "TIKI_Anim_Time: Anim 9 out of range for models/q/q.tik.\n"},
	    {[&] { TIKI_Anim_Delta(h, 9, v); return v[0] + v[1] + v[2]; }, 0, "TIKI_Anim_Delta: Anim 9 out of range for models/q/q.tik.\n"},
	    {[&] { return (float)TIKI_Anim_Flags(h, 9); }, 0, "TIKI_Anim_Flags: Anim 9 out of range for models/q/q.tik.\n"},
	    {[&] { TIKI_Frame_Delta(h, 4, 3, v); return v[0]; }, 0, "TIKI_Frame_Delta: Frame 3 out of range for models/q/q.tik.\n"},
	    {[&] { return TIKI_Frame_Time(h, 4, -1); }, 0, "TIKI_Frame_Time: Frame -1 out of range models/q/q.tik.\n"},
	    {[&] { return TIKI_Frame_Radius(h, 4, 3); }, 0, "TIKI_Frame_Radius: Frame 3 out of range for models/q/q.tik.\n"},
	    {[&] { TIKI_Frame_Bounds(h, 4, 3, 1, lo, hi); return lo[0] + hi[0]; }, 14, "TIKI_Frame_Bounds: Frame 3 out of range for models/q/q.tik.\n"},
	    {[&] { return (float)(TIKI_Surface_NumToName(h, 2) != nullptr); }, 0, "TIKI_Surface_NumToName: Surface 2 out of range for models/q/q.tik.\n"},
	    {[&] { return TIKI_Surface_DamageMultiplier(h, 2); }, 0, "TIKI_Surface_DamageMultiplier: Surface 2 out of range for models/q/q.tik.\n"},
	    {[&] { return (float)TIKI_Surface_NumSkins(h, -1); }, 0, "TIKI_Surface_NumSkins: Surface -1 out of range for models/q/q.tik.\n"},
	    {[&] { return (float)TIKI_Surface_Flags(h, 2); }, 0,
	     "TIKI_Surface_DamageMultiplier: Surface 2 out of range for models/q/q.tik.\n"},
	    {[&] { return (float)(TIKI_Tag_NumToName(h, 1) != nullptr); }, 0, "TIKI_Tag_NumToName: Tag 1 out of range for models/q/q.tik.\n"},
	    {[&] { return (float)TIKI_NumAnims(77); }, 0, "TIKI_GetTiki: handle 77 out of range\n"},
	    {[&] { TIKI_CalculateBounds(-1, 1, lo, hi); return lo[0] + hi[2]; }, 0, "TIKI_GetTiki: handle -1 out of range\n"},
	};
	for (const auto &c : cases) {
		// Each row is compared with the whole captured text, so messages from the row before must
		// be gone.
		captured.clear();
		EXPECT_EQ(c.query(), c.none) << c.message;
		EXPECT_EQ(captured, c.message);
	}
	// Dropping a model's skeleton: its bone names are gone.
	TIKI_FreeSkel(TIKI_GetTiki(skel)->skel_handle);
	// Only the two lookups below should count, not anything printed while freeing.
	captured.clear();
	EXPECT_EQ(TIKI_Tag_NameToNum(skel, "arm"), -1);
	EXPECT_EQ(TIKI_Tag_NumToName(skel, 1), nullptr);
	// Both lookups report, and their messages join up in call order.
	EXPECT_EQ(captured, "TIKI_Tag_NameToNum : NULL skelmodel.\nTIKI_Tag_NumToName: NULL skelmodel.\n");
}

TEST_F(TikiQueryTest, Commands)
{
	const int walk = TIKI_Anim_NumForName(h, "walk");
	tiki_cmd_t out;
	const struct {
		int frame;
		int ret;
		// The outer list holds the commands in order, the inner one the words of each. Frame 1
		// matches both its own line and the every line, frame 2 only the latter, and the entry and
		// exit pseudo-frames leave the every line out.
		std::vector<std::vector<std::string>> cmds;
	} frames[] = {
	    {1, 1, {{"one"}, {"tick"}}},
	    {2, 1, {{"tick"}}},
	    {TIKI_FRAME_EXIT, 1, {{"bye"}}},
	    {TIKI_FRAME_ENTRY, 1, {{"hi"}}},
	};
	for (const auto &f : frames) {
		EXPECT_EQ(TIKI_Frame_Commands_Server(h, walk, f.frame, &out), f.ret) << f.frame;
		std::vector<std::vector<std::string>> got;
		for (int i = 0; i < out.num_cmds; i++) {
			got.push_back(Words(out.cmds[i]));
		}
		// Comparing whole lists checks the number and order of commands as well as their words.
		EXPECT_EQ(got, f.cmds) << f.frame;
	}
	EXPECT_EQ(TIKI_Frame_Commands_Client(h, walk, 2, &out), 1);
	EXPECT_EQ(Words(out.cmds[0]), std::vector<std::string>{"two"});
	EXPECT_EQ(TIKI_Frame_Commands_Client(h, walk, 1, &out), 0);
	EXPECT_EQ(out.num_cmds, 0);
	// A stale count shows that even a call with a bad handle resets it, so a caller looping over
	// num_cmds does nothing.
	out.num_cmds = 9;
	EXPECT_EQ(TIKI_Frame_Commands_Server(-3, 0, 0, &out), 0);
	EXPECT_EQ(out.num_cmds, 0);

	EXPECT_EQ(TIKI_InitCommands_Server(h, &out), 1);
	// Stops before an element is read that the call may not have filled.
	ASSERT_EQ(out.num_cmds, 1);
	EXPECT_EQ(Words(out.cmds[0]), (std::vector<std::string>{"spawn", "now"}));
	// The return value says whether there are commands, not how many: it is 1 here although two
	// come back.
	EXPECT_EQ(TIKI_InitCommands_Client(h, &out), 1);
	ASSERT_EQ(out.num_cmds, 2);
	EXPECT_EQ(Words(out.cmds[1]), (std::vector<std::string>{"cache", "b"}));
}

TEST_F(TikiQueryTest, WeightedRandomAnimation)
{
	// run, run1 and run2 (weights 1, 1, 2) are the candidates of "run";
	// run_fast is not, and walk ends the walk.
	randValues.clear();
	// Spreads 1000 values evenly from 0 to just below 0x7FFFFFFF. The product is taken in 64 bits
	// because it overflows an int from i = 2 on.
	for (int i = 0; i < 1000; i++) {
		randValues.push_back((int)((int64_t)i * 0x7FFFFFFF / 1000));
	}
	randNext = 0;
	Q_SetRandSource(ScriptedRand);
	int counts[5] = {};
	for (int i = 0; i < 1000; i++) {
		const int anim = TIKI_Anim_Random(h, "RUN");
		// Protects the array index on the next line from a result of -1.
		ASSERT_GE(anim, 0);
		counts[anim]++;
	}
	EXPECT_EQ(counts[3], 0);  // run_fast
	EXPECT_EQ(counts[4], 0);  // walk
	// Weight 2 out of a total of 4 gives half of the 1000 draws, and each weight of 1 gives a
	// quarter. The tolerance of 2 allows for rounding where one share meets the next.
	EXPECT_NEAR(counts[2], 500, 2);
	EXPECT_NEAR(counts[0], 250, 2);
	EXPECT_NEAR(counts[1], 250, 2);
	EXPECT_EQ(TIKI_Anim_Random(h, ""), -1);
	EXPECT_EQ(TIKI_Anim_Random(h, "fly"), -1);
	// No alias is called run_, yet run_fast is found as the only one that begins with it. The
	// underscore has to be part of the name asked for, since "RUN" above never picks run_fast.
	EXPECT_EQ(TIKI_Anim_Random(h, "run_"), 3);
}
