/*
 * Tests the alias lists that turn a short name into a sound or other file, by direct lookup,
 * weighted chance or as dialogue remembered per actor. Adding marks a list dirty, and the next
 * lookup or an explicit sort puts it in order and drops duplicates, so results can depend on
 * whether a lookup came between two adds. The fixture gives each test a fresh list and a fixed
 * clock, and tests that need chance install a scripted random source. The last tests cover the
 * global list and the lists owned by models.
 */
#include <map>
#include <string>
#include <vector>

#include "tiki_fixture.h"
#include "unix/unix_shared.h"
#include "world/alias.h"

using namespace tiki_test;

namespace {

// A scripted random source: the values in order, then the last for ever.
std::vector<int> scripted;
// Keeps counting past the end of the values, and ScriptedRand limits the index when it reads.
size_t scriptedNext;
int ScriptedRand()
{
	const int v = scripted[std::min(scriptedNext, scripted.size() - 1)];
	scriptedNext++;
	return v;
}
// Give it at least one value, since ScriptedRand reads an element on every call. The source stays
// installed until the fixture's teardown resets it.
void Script(std::vector<int> values)
{
	scripted = std::move(values);
	scriptedNext = 0;
	Q_SetRandSource(ScriptedRand);
}

// Makes null comparable as text. Building a std::string from a null pointer is undefined.
std::string Str(const char *s)
{
	return s ? s : "<null>";
}

}  // namespace

class AliasTest : public TikiTest {
protected:
	AliasList_t *list = nullptr;

	void SetUp() override
	{
		TikiTest::SetUp();
		list = AliasList_New("test");
		// Time stands at 100000 ms until a test moves it, so time-outs can be worked out exactly.
		Sys_SetTestMilliseconds(100000);
	}
	void TearDown() override
	{
		Alias_ListDelete(list);
		// The global list outlives a test, so it is emptied for the next one.
		Alias_Clear();
		Q_SetRandSource(nullptr);
		Sys_ClearTestMilliseconds();
		TikiTest::TearDown();
	}
};

TEST_F(AliasTest, SortedPrefixLookupAndDuplicates)
{
	EXPECT_EQ(Alias_ListAdd(list, "Walk", "sound/walk.wav", ""), 1);
	EXPECT_EQ(Alias_ListAdd(list, "hit", "sound/hit.wav", nullptr), 1);
	EXPECT_EQ(Alias_ListAdd(list, "hit1", "sound/hit1.wav", ""), 1);  // begins with hit: its duplicate
	EXPECT_EQ(Alias_ListAdd(list, "run", "sound/run.wav", ""), 1);
	// Four adds returned 1 but three entries exist: the return value doesn't tell whether an entry
	// was made.
	EXPECT_EQ(list->count, 3);
	EXPECT_TRUE(list->dirty);

	EXPECT_EQ(Str(Alias_ListFind(list, "WALK")), "sound/walk.wav");
	// The lookup sorted the list, and the array below may be read only after that. The names in it
	// are lower case, whatever case they were added in.
	EXPECT_FALSE(list->dirty);
	ASSERT_EQ(list->count, 3);
	EXPECT_STREQ(list->sorted[0]->aliasName, "hit");
	EXPECT_STREQ(list->sorted[1]->aliasName, "run");
	EXPECT_STREQ(list->sorted[2]->aliasName, "walk");
	EXPECT_EQ(Str(Alias_ListFind(list, "wa")), "sound/walk.wav");  // a prefix finds the entry
	EXPECT_EQ(Alias_ListFind(list, "swim"), nullptr);
	EXPECT_EQ(Alias_ListFind(list, std::string(32, 'w').c_str()), nullptr);
	EXPECT_EQ(Alias_ListFind(nullptr, "walk"), nullptr);

	// On a clean list an entry the new alias is a prefix of counts as present.
	captured.clear();
	// The duplicate is reported and not stored, yet the result is still 1.
	EXPECT_EQ(Alias_ListAdd(list, "ru", "sound/other.wav", ""), 1);
	EXPECT_EQ(captured, "Duplicate Aliases for ru in list test.\n");
	EXPECT_EQ(list->count, 3);
	EXPECT_EQ(Alias_ListAdd(nullptr, "x", "y", ""), 0);

	// The sort drops an entry that begins with the one kept before it.
	Alias_ListAdd(list, "zed", "a.wav", "");
	Alias_ListAdd(list, "ze", "b.wav", "");  // zed does not begin with ze: both queued
	captured.clear();
	// Sorting puts ze before zed, and zed begins with it and is dropped: 3 entries plus 2 queued
	// minus 1 makes 4.
	Alias_ListSort(list);
	EXPECT_EQ(captured, "Duplicate Aliases for zed in list test.\n");
	EXPECT_EQ(list->count, 4);
	// A search text may be shorter than the alias but not longer, so ze does not answer for zed.
	EXPECT_EQ(Str(Alias_ListFind(list, "zed")), "<null>");
	EXPECT_EQ(Str(Alias_ListFind(list, "ze")), "b.wav");
}

TEST_F(AliasTest, Parameters)
{
	const struct {
		const char *params;
		float weight, timeout;
		int maxUse;
		bool global, stop;
		const char *message;
	} cases[] = {
	    {"weight 2.5 timeout 3 maxuse 4 global stop", 2.5f, 3, 4, true, true, ""},
	    {"WEIGHT 0", 1, 0, -1, false, false, "Weight value out of range in a alias\n"},
	    {"timeout 0", 1, 0, -1, false, false, "Timeout value out of range in a alias\n"},
	    {"maxuse -1", 1, 0, -1, false, false, "Maximum use value out of range in a alias\n"},
	    {"loud\nweight 3", 3, 0, -1, false, false, "Unknown parameter for a alias\n"},
	    {"weight", 1, 0, -1, false, false, ""},
	};
	// The defaults are weight 1, timeout 0 and maxUse -1. A value out of range is reported and
	// leaves its default in place, an unknown word is reported while the words after it still
	// count, and a weight without a value passes silently.
	for (const auto &c : cases) {
		// A new list for each case makes the head of nodes the entry just added.
		AliasList_t *l = AliasList_New("p");
		captured.clear();
		Alias_ListAdd(l, "a", "a.wav", c.params);
		const AliasListNode_t *n = l->nodes;
		EXPECT_FLOAT_EQ(n->weight, c.weight) << c.params;
		EXPECT_FLOAT_EQ(n->timeout, c.timeout) << c.params;
		EXPECT_EQ(n->maxUse, c.maxUse) << c.params;
		EXPECT_EQ(n->global != 0, c.global) << c.params;
		EXPECT_EQ(n->stop != 0, c.stop) << c.params;
		EXPECT_EQ(captured, c.message) << c.params;
		Alias_ListDelete(l);
	}
}

TEST_F(AliasTest, WeightedRandomChoice)
{
	Alias_ListAdd(list, "hit1", "one.wav", "weight 1");
	Alias_ListAdd(list, "hit2", "two.wav", "weight 3");
	Alias_ListAdd(list, "hit_big", "big.wav", "weight 50");
	Alias_ListAdd(list, "hat", "hat.wav", "");

	int first, last;
	float total;
	// Sorted, the list runs hat, hit1, hit2, hit_big. The last one begins with hit as well but
	// stays out of the range, so its weight of 50 is not counted and the total is 1 + 3 = 4.
	Alias_ListFindRandomRange(list, "HIT", &first, &last, &total);
	EXPECT_EQ(first, 1);
	EXPECT_EQ(last, 2);
	EXPECT_FLOAT_EQ(total, 4.0f);

	// Every value of the source once: one in four picks hit1.
	std::map<std::string, int> counts;
	// 0x8000 is 32768, one entry for each value the source can give. With one draw per pick the
	// counts are exact: a quarter is 8192 or 0x2000, and the rest is 0x6000.
	std::vector<int> all(0x8000);
	for (int i = 0; i < 0x8000; i++) {
		all[i] = i;
	}
	Script(all);
	for (int i = 0; i < 0x8000; i++) {
		counts[Str(Alias_ListFindRandom(list, "hit"))]++;
	}
	EXPECT_EQ(counts["one.wav"], 0x2000);
	EXPECT_EQ(counts["two.wav"], 0x6000);
	EXPECT_EQ(counts.size(), 2u);

	EXPECT_EQ(Alias_ListFindRandom(list, "miss"), nullptr);
	// hit_big can still be picked when the text reaches past the underscore.
	EXPECT_EQ(Str(Alias_ListFindRandom(list, "hit_b")), "big.wav");
}

TEST_F(AliasTest, DialogPerActorWithTimeouts)
{
	Alias_ListAdd(list, "line1", "l1.wav", "timeout 5");
	Alias_ListAdd(list, "line2", "l2.wav", "timeout 5");
	Alias_ListAdd(list, "line3", "l3.wav", "timeout 5");

	std::vector<std::string> spoken;
	for (int i = 0; i < 3; i++) {
		// The 0 asks for the lines in order and the 5 is the actor. The clock doesn't move, so no
		// line comes free again during the loop.
		spoken.push_back(Str(Alias_ListFindDialog(list, "line", 0, 5)));
	}
	EXPECT_EQ(spoken, (std::vector<std::string>{"l1.wav", "l2.wav", "l3.wav"}));
	// All used and the time-out not passed: nothing.
	Sys_SetTestMilliseconds(104000);
	// 4000 ms have passed since the lines were spoken, less than their 5 seconds.
	EXPECT_EQ(Alias_ListFindDialog(list, "line", 0, 5), nullptr);
	// Another actor starts afresh.
	EXPECT_EQ(Str(Alias_ListFindDialog(list, "line", 0, 6)), "l1.wav");
	// 5001 ms after the first use, just past the time-out.
	Sys_SetTestMilliseconds(105001);
	EXPECT_EQ(Str(Alias_ListFindDialog(list, "line", 0, 5)), "l1.wav");

	// A new map forgets every actor's use.
	Alias_ListClearActors(list);
	// The same line was spoken at this very moment, so getting it again shows that the actor's
	// record is gone.
	EXPECT_EQ(Str(Alias_ListFindDialog(list, "line", 0, 5)), "l1.wav");
}

TEST_F(AliasTest, DialogGlobalStopAndLimits)
{
	Alias_ListAdd(list, "g1", "shared.wav", "global timeout 1");
	Alias_ListAdd(list, "s1", "once.wav", "stop");
	Alias_ListAdd(list, "m1", "twice.wav", "maxuse 2");

	EXPECT_EQ(Str(Alias_ListFindDialog(list, "g", 0, 1)), "shared.wav");
	EXPECT_EQ(Alias_ListFindDialog(list, "g", 0, 2), nullptr);  // shared by every actor
	Alias_ListClearActors(list);
	EXPECT_EQ(Alias_ListFindDialog(list, "g", 0, 2), nullptr);  // kept over a map change
	// 1001 ms after the first use, just past the time-out of one second.
	Sys_SetTestMilliseconds(101001);
	EXPECT_EQ(Str(Alias_ListFindDialog(list, "g", 0, 2)), "shared.wav");

	EXPECT_EQ(Str(Alias_ListFindDialog(list, "s", 0, 3)), "once.wav");
	// However much time passes, a line marked stop is not given to this actor a second time.
	Sys_SetTestMilliseconds(900000);
	EXPECT_EQ(Alias_ListFindDialog(list, "s", 0, 3), nullptr);

	EXPECT_EQ(Str(Alias_ListFindDialog(list, "m", 0, 4)), "twice.wav");
	// Time moves before each further try, so that the null at the end comes from the use limit and
	// not from the time-out.
	Sys_SetTestMilliseconds(901000);
	EXPECT_EQ(Str(Alias_ListFindDialog(list, "m", 0, 4)), "twice.wav");
	Sys_SetTestMilliseconds(902000);
	EXPECT_EQ(Alias_ListFindDialog(list, "m", 0, 4), nullptr);
}

TEST_F(AliasTest, RandomDialogPickNeverRunsPastTheLastUnusedLine)
{
	Alias_ListAdd(list, "talk1", "a.wav", "");
	Alias_ListAdd(list, "talk2", "b.wav", "");
	// (0x7fff / 32768) x 2 + 0.5 rounds to 2: one past the last unused line.
	Script({0x7fff});
	// The index 2 has to be brought down to 1, which is b.wav.
	EXPECT_EQ(Str(Alias_ListFindDialog(list, "talk", 1, 1)), "b.wav");
	// One line is left: (0x7fff / 32768) x 1 + 0.5 is just under 1.5 and gives 1, which has to
	// come down to 0.
	EXPECT_EQ(Str(Alias_ListFindDialog(list, "talk", 1, 1)), "a.wav");
	Script({0});
	// The smallest draw gives 0.5 and must lead to the first line. Actor 2 has used neither line
	// yet.
	EXPECT_EQ(Str(Alias_ListFindDialog(list, "talk", 1, 2)), "a.wav");
}

TEST_F(AliasTest, SavedGameRestore)
{
	Alias_ListAdd(list, "only", "o.wav", "");
	Alias_ListAdd(list, "two1", "t1.wav", "");
	Alias_ListAdd(list, "two2", "t2.wav", "");
	// The three numbers are the use count, the used flag and the time of last use, as the checks
	// on the node show.
	Alias_ListUpdateDialog(list, "only", 3, 1, 777);
	Alias_ListUpdateDialog(list, "two", 3, 1, 777);  // two entries: not restored
	Alias_ListAddActorDialog(list, "only", 9, 2, 1, 555);
	// A negative actor is refused, so the list of actors ends after actor 9.
	Alias_ListAddActorDialog(list, "only", -1, 2, 1, 555);
	const AliasListNode_t *only = Alias_ListFindNode(list, "only");
	EXPECT_EQ(only->numUses, 3);
	EXPECT_EQ(only->used, 1);
	EXPECT_EQ(only->lastUseTime, 777);
	ASSERT_NE(only->actors, nullptr);
	EXPECT_EQ(only->actors->actor, 9);
	EXPECT_EQ(only->actors->lastUseTime, 555);
	EXPECT_EQ(only->actors->next, nullptr);
	EXPECT_EQ(Alias_ListFindNode(list, "two1")->used, 0);
	// The clock stands exactly at the restored time of use. Even with a time-out of 0 a line is
	// not repeated within the same millisecond.
	Sys_SetTestMilliseconds(555);
	EXPECT_EQ(Alias_ListFindDialog(list, "only", 0, 9), nullptr);

	captured.clear();
	EXPECT_EQ(Alias_ListAddActor(Alias_ListFindNode(list, "only"), 9), nullptr);
	EXPECT_EQ(captured, "Actor 9 already added to this only alias\n");
}

TEST_F(AliasTest, GlobalListAndDump)
{
	// Lookup and dump must both work while the global list has no entries.
	EXPECT_EQ(Alias_FindRandom("any"), nullptr);
	captured.clear();
	Alias_Dump();
	EXPECT_EQ(captured, "Alias List: Global\nAlias Name / Weight / Real Name\n0 total aliases\n");
	Alias_Add("door_open", "sound/door.wav", "weight 2");
	EXPECT_EQ(Str(Alias_Find("door_open")), "sound/door.wav");
	captured.clear();
	Alias_Dump();
	EXPECT_EQ(captured, "Alias List: Global\nAlias Name / Weight / Real Name\n"
	                    "                       door_open 2.00 sound/door.wav\n1 total aliases\n");
	Alias_Clear();
	EXPECT_EQ(Alias_Find("door_open"), nullptr);
	// Deleting succeeds even right after the list was cleared.
	EXPECT_EQ(Alias_Delete(), 1);
}

TEST_F(AliasTest, ModelListsLiveWithTheirModel)
{
	Write("tan", "models/a/box.tan", kBoxTan);
	Flush();
	WriteText("models/a/box.tik", "TIKI\nanimations\n{\nidle box.tan\n}\n");
	const tikiHandle_t h = TIKI_RegisterTiki("models/a/box.tik");
	ASSERT_GE(h, 0);
	// Looking for an alias does not create a list for the model; the first add does, and names it
	// after the model's path.
	EXPECT_EQ(TIKI_Alias_Find(h, "snd"), nullptr);
	EXPECT_EQ(TIKI_Alias_GetList(h), nullptr);
	EXPECT_EQ(TIKI_Alias_Add(h, "snd_hit", "hit.wav", ""), 1);
	ASSERT_NE(TIKI_Alias_GetList(h), nullptr);
	EXPECT_STREQ(TIKI_Alias_GetList(h)->name, "models/a/box.tik");
	EXPECT_EQ(Str(TIKI_Alias_Find(h, "snd_hit")), "hit.wav");
	EXPECT_EQ(Str(TIKI_Alias_FindDialog(h, "snd_hit", 0, 2)), "hit.wav");

	captured.clear();
	// The message names handle 1, so the model above must have received handle 0. A handle out of
	// range is reported and gives 0 or null.
	EXPECT_EQ(TIKI_Alias_Add(h + 1, "x", "y", ""), 0);
	EXPECT_EQ(TIKI_Alias_Find(-1, "x"), nullptr);
	EXPECT_EQ(captured, "TIKI_GetTiki: handle 1 out of range\nTIKI_GetTiki: handle -1 out of range\n");
	TIKI_FreeTiki(h);  // the list goes with the model; the sanitizer checks nothing leaks
}
