// Linking entities into the sector tree and the traces and contents
// queries that combine the map with them, on the demo map (two rooms split
// at x = 0, joined by a doorway) and a corridor of 32 clusters.
#include "sv_fixture.h"

#include "common/q_math.h"

using namespace sv_test;

namespace {

class SvWorld : public SvTest {};

// Hands out vectors from a ring of 16, so that several can be used as arguments in one call. The
// 17th call overwrites the first vector, so use the result at once and don't keep it.
vec3_t *V(float x, float y, float z)
{
	static vec3_t pool[16];
	static int next;
	float *v = pool[next++ & 15];
	VectorSet(v, x, y, z);
	return (vec3_t *)v;
}

TEST_F(SvWorld, InlineModelsAreRegisteredAsModelConfigstrings)
{
	LoadWorld("demo");
	EXPECT_STREQ(SV_GetConfigstring(CSTR_MODELS + 1), "*1");
	EXPECT_STREQ(SV_GetConfigstring(CSTR_MODELS + 2), "");
}

TEST_F(SvWorld, EntitiesAreFiledAtTheNodeTheirBoxFitsIn)
{
	LoadWorld("demo");
	// The demo world is longer in x: the root splits at x = 0.
	gentity_t *straddling = Ent(1, *V(0, 0, 40), 15);
	gentity_t *inRoom = Ent(2, *V(-240, 110, 40), 8);
	SV_LinkEntity(straddling);
	SV_LinkEntity(inRoom);

	const worldSector_t *root = sv.svEntities[1].worldSector;
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(root->axis, 0);
	EXPECT_EQ(root->dist, 0.0f);
	ASSERT_NE(sv.svEntities[2].worldSector, nullptr);
	// The box spans x -248 to -232 and y 102 to 118, clear of the split at x = 0. An axis of -1
	// marks a node that is not split further.
	EXPECT_EQ(sv.svEntities[2].worldSector->axis, -1) << "one side of every plane: down to a leaf";

	captured.clear();
	SV_SectorList_f();
	int lines = 0, empty = 0;
	for (size_t p = 0; (p = captured.find("sector ", p)) != std::string::npos; p++) {
		lines++;
	}
	// The leading colon and space keep a count such as 10 from matching as 0. Two entities in two
	// different nodes leave 64 - 2 = 62 empty ones.
	for (size_t p = 0; (p = captured.find(": 0 entities\n", p)) != std::string::npos; p++) {
		empty++;
	}
	EXPECT_EQ(lines, 64);
	EXPECT_EQ(empty, 62) << captured;
	EXPECT_NE(captured.find("sector 0: 1 entities\n"), std::string::npos) << captured;

	EXPECT_TRUE(straddling->linked);
	EXPECT_EQ(straddling->linkcount, 1);
	SV_UnlinkEntity(straddling);
	EXPECT_FALSE(straddling->linked);
	EXPECT_EQ(sv.svEntities[1].worldSector, nullptr);
}

TEST_F(SvWorld, SolidIsPackedForClients)
{
	LoadWorld("demo");
	vec3_t mins = {-16, -16, -24}, maxs = {16, 16, 32};
	// Contents matter as well as the solid type: a box without body contents packs to 0. For
	// SOLID_BSP the bit 0x100000 gives 0 beside CONTENTS_SOLID, yet contents of -1, which include
	// that bit, still give 0xffffff.
	struct {
		int solidType, contents, expected;
	} cases[] = {
	    {SOLID_NOT, CONTENTS_BODY, 0},
	    {SOLID_TRIGGER, CONTENTS_BODY, 0},
	    {SOLID_BBOX, 0, 0},
	    {SOLID_BBOX, 0x100000, 0},
	    {SOLID_BBOX, 0x4000000, 0},
	    {SOLID_BBOX, CONTENTS_BODY, BoundingBoxToInteger(mins, maxs)},
	    {SOLID_BSP, -1, 0xffffff},
	    {SOLID_BSP, CONTENTS_SOLID, 0xffffff},
	    {SOLID_BSP, CONTENTS_SOLID | 0x100000, 0},
	};
	for (const auto &c : cases) {
		gentity_t *e = Ent(3, *V(-100, 0, 40), 0, c.contents, c.solidType);
		VectorCopy(mins, e->mins);
		VectorCopy(maxs, e->maxs);
		// A value no case expects, so a 0 afterwards must have been written by the link and not
		// left over.
		e->s.solid = 12345;
		SV_LinkEntity(e);
		EXPECT_EQ(e->s.solid, c.expected) << "solidType " << c.solidType << " contents " << c.contents;
	}
}

TEST_F(SvWorld, AnEntityNotInUseIsOnlyUnlinked)
{
	LoadWorld("demo");
	gentity_t *e = Ent(4, *V(-100, 0, 40), 8);
	SV_LinkEntity(e);
	ASSERT_TRUE(e->linked);
	e->inuse = 0;
	// Reset so that a second full link would show as 1; the call must take the entity out of the
	// tree and stop before counting.
	e->linkcount = 0;
	SV_LinkEntity(e);
	EXPECT_FALSE(e->linked);
	EXPECT_EQ(e->linkcount, 0);
	EXPECT_EQ(sv.svEntities[4].worldSector, nullptr);
}

TEST_F(SvWorld, AreasAndClustersOfABox)
{
	LoadWorld("demo");
	gentity_t *room0 = Ent(5, *V(-100, 0, 40), 8);
	gentity_t *doorway = Ent(6, *V(0, 0, 40), 20);
	gentity_t *outside = Ent(7, *V(0, 0, 40), 0);
	// Moves the entity outside the map after Ent placed it in the doorway; it then has no area and
	// no clusters.
	VectorSet(outside->currentOrigin, 5000, 5000, 5000);
	SV_LinkEntity(room0);
	SV_LinkEntity(doorway);
	SV_LinkEntity(outside);

	EXPECT_EQ(sv.svEntities[5].areanum, 0);
	EXPECT_EQ(sv.svEntities[5].areanum2, -1);
	EXPECT_EQ(room0->areanum, 0);
	const svEntity_t &d = sv.svEntities[6];
	// The box spans x -20 to 20 and so touches both rooms. Which area is recorded first is left
	// open.
	EXPECT_TRUE((d.areanum == 0 && d.areanum2 == 1) || (d.areanum == 1 && d.areanum2 == 0));
	EXPECT_EQ(sv.svEntities[7].areanum, -1);
	EXPECT_EQ(sv.svEntities[7].numClusters, 0);
}

// Linking widens the box by one unit on each side, so 64 - 8 = 56 becomes 55. Clusters are 32
// units wide and numbered from the high end of x: 55 lies in cluster 30 and 73 in 29. When all of
// them fit in the record, lastCluster stays 0; otherwise it holds the final cluster, here 31, so
// the span from the last stored one can still be covered.
TEST_F(SvWorld, ClustersBeyondTheRecordKeepTheLastOne)
{
	LoadWorld("strip");
	gentity_t *two = Ent(1, *V(64, 0, 64), 8);  // x 55..73: clusters 30 and 29
	gentity_t *long_ = Ent(2, *V(512, 0, 64), 8);
	VectorSet(long_->mins, -490, -8, -8);
	VectorSet(long_->maxs, 490, 8, 8);  // x 21..1003: 32 clusters
	SV_LinkEntity(two);
	SV_LinkEntity(long_);
	EXPECT_EQ(sv.svEntities[1].numClusters, 2);
	EXPECT_EQ(sv.svEntities[1].lastCluster, 0);
	EXPECT_EQ(sv.svEntities[2].numClusters, MAX_ENT_CLUSTERS);
	EXPECT_EQ(sv.svEntities[2].clusternums[0], 0);
	EXPECT_EQ(sv.svEntities[2].clusternums[15], 15);
	EXPECT_EQ(sv.svEntities[2].lastCluster, 31);
}

TEST_F(SvWorld, AreaEntitiesStopsAtMaxcountWithAMessage)
{
	LoadWorld("demo");
	for (int i = 1; i <= 3; i++) {
		// Centres at x -96, -92 and -88, so the three boxes overlap.
		SV_LinkEntity(Ent(i, *V(-100 + 4 * i, 0, 40), 8));
	}
	int list[8];
	EXPECT_EQ(SV_AreaEntities(*V(-200, -50, 0), *V(0, 50, 100), list, 8), 3);
	captured.clear();
	// With room for two, the third match is dropped and reported, and the return value never
	// exceeds the list's size.
	EXPECT_EQ(SV_AreaEntities(*V(-200, -50, 0), *V(0, 50, 100), list, 2), 2);
	EXPECT_EQ(captured, "SV_AreaEntities: MAXCOUNT\n");
	// Touching boxes count: entity 1's box ends at x = -87.
	EXPECT_EQ(SV_AreaEntities(*V(-87, -50, 0), *V(-80, 50, 100), list, 8), 3);
	EXPECT_EQ(SV_AreaEntities(*V(-200, 60, 0), *V(-150, 100, 100), list, 8), 0);
}

struct TraceCase {
	const char *name;
	float start[3], end[3];
	// Entity the trace is made for: it is passed through, and so are its owner, its own missiles
	// and those of the same owner.
	int pass;
	int contentmask;
	// Expected result; ENTITYNUM_NONE when nothing is hit, ENTITYNUM_WORLD for the map.
	int entityNum;
	bool hit;
};

TEST_F(SvWorld, TracesFollowTheOwnerRules)
{
	LoadWorld("demo");
	// 1: a player (shooter); 2 and 3: its missiles; 4: a stranger;
	// 5: a trigger; 6: an entity that owns nothing and is owned by none.
	SV_LinkEntity(Ent(1, *V(-100, 0, 40), 16));
	gentity_t *missile = Ent(2, *V(-200, 0, 40), 4);
	missile->ownerNum = 1;
	SV_LinkEntity(missile);
	gentity_t *sibling = Ent(3, *V(-150, 0, 40), 4);
	sibling->ownerNum = 1;
	SV_LinkEntity(sibling);
	SV_LinkEntity(Ent(4, *V(-100, 80, 40), 16));
	SV_LinkEntity(Ent(5, *V(-200, 80, 40), 16, CONTENTS_BODY, SOLID_TRIGGER));

	const int mask = CONTENTS_SOLID | CONTENTS_BODY;
	// The order along a line matters. From x = -240 at y = 0, missile 2 (front face near -204)
	// comes before sibling 3 and player 1, so 2 is the expected hit. The stranger case starts
	// inside trigger 5 and must still reach entity 4.
	const TraceCase cases[] = {
	    {"open air hits nothing", {-200, -100, 100}, {-100, -100, 100}, ENTITYNUM_NONE, mask, ENTITYNUM_NONE, false},
	    {"start in the floor", {-200, -100, -8}, {-100, -100, -8}, ENTITYNUM_NONE, mask, ENTITYNUM_WORLD, true},
	    {"into the west wall", {-200, -100, 60}, {-300, -100, 60}, ENTITYNUM_NONE, mask, ENTITYNUM_WORLD, true},
	    {"anyone hits the player", {-240, 0, 40}, {-40, 0, 40}, ENTITYNUM_NONE, mask, 2, true},
	    {"missile passes its shooter", {-190, 0, 40}, {-40, 0, 40}, 2, mask, ENTITYNUM_NONE, false},
	    {"shooter passes its missiles", {-60, 0, 40}, {-240, 0, 40}, 1, mask, ENTITYNUM_NONE, false},
	    {"missile passes its sibling", {-250, 0, 40}, {-160, 0, 40}, 2, mask, ENTITYNUM_NONE, false},
	    {"missile hits a stranger", {-200, 80, 40}, {-40, 80, 40}, 2, mask, 4, true},
	    {"triggers never block", {-240, 80, 40}, {-160, 80, 40}, ENTITYNUM_NONE, mask, ENTITYNUM_NONE, false},
	    {"a mask without body passes entities", {-240, 0, 40}, {-40, 0, 40}, ENTITYNUM_NONE, CONTENTS_SOLID,
	     ENTITYNUM_NONE, false},
	};
	for (const TraceCase &c : cases) {
		trace_t tr;
		SV_Trace(&tr, c.start, nullptr, nullptr, c.end, c.pass, c.contentmask, 0);
		EXPECT_EQ(tr.entityNum, c.entityNum) << c.name;
		// A trace that starts in solid counts as a hit whatever its fraction, as in the floor
		// case.
		EXPECT_EQ(tr.fraction < 1.0f || tr.startsolid, c.hit) << c.name;
	}
}

TEST_F(SvWorld, ATraceStopsLookingOnceAllSolid)
{
	LoadWorld("demo");
	SV_LinkEntity(Ent(1, *V(-100, 0, 40), 16));
	SV_LinkEntity(Ent(2, *V(-100, 0, 40), 16));  // filed first in the node's list
	trace_t tr;
	// One unit of movement stays inside both boxes, so the first entity tried makes the trace all
	// solid. An answer of 1 would show that the search went on.
	SV_Trace(&tr, *V(-100, 0, 40), nullptr, nullptr, *V(-101, 0, 40), ENTITYNUM_NONE, CONTENTS_BODY, 0);
	EXPECT_TRUE(tr.allsolid);
	EXPECT_EQ(tr.entityNum, 2);
}

TEST_F(SvWorld, ClipToEntityAndPointContents)
{
	LoadWorld("demo");
	SV_LinkEntity(Ent(1, *V(-100, 0, 40), 16));
	trace_t tr;
	SV_ClipToEntity(&tr, *V(-200, 0, 40), nullptr, nullptr, *V(0, 0, 40), 1, CONTENTS_SOLID);
	EXPECT_EQ(tr.fraction, 1.0f);
	// A miss here reports entity 0, unlike SV_Trace, which reports ENTITYNUM_NONE.
	EXPECT_EQ(tr.entityNum, 0);
	SV_ClipToEntity(&tr, *V(-200, 0, 40), nullptr, nullptr, *V(0, 0, 40), 1, CONTENTS_BODY);
	EXPECT_LT(tr.fraction, 1.0f);
	EXPECT_EQ(tr.entityNum, 1);

	EXPECT_EQ(SV_PointContents(*V(-100, 0, 40), ENTITYNUM_NONE), CONTENTS_BODY);
	// Passing the entity's own number leaves it out, so only the empty air of the map remains.
	EXPECT_EQ(SV_PointContents(*V(-100, 0, 40), 1), 0);
	EXPECT_EQ(SV_PointContents(*V(-100, 0, -8), ENTITYNUM_NONE), CONTENTS_SOLID);

	EXPECT_EQ(DropError([&] { SV_Trace(&tr, *V(0, 0, 0), nullptr, nullptr, *V(1, 0, 0), 5000, 1, 0); }),
	          "SV_Trace: bad entity number 5000");
	EXPECT_EQ(DropError([&] { SV_ClipToEntity(&tr, *V(0, 0, 0), nullptr, nullptr, *V(1, 0, 0), -1, 1); }),
	          "SV_ClipToEntity: bad entity number -1");
}

TEST_F(SvWorld, AMapSpawnForgetsEveryLink)
{
	LoadWorld("demo");
	gentity_t *e = Ent(1, *V(-100, 0, 40), 16);
	SV_LinkEntity(e);
	// Called with the entity still linked, as no unlink comes first; the later unlink must cope
	// with that quietly.
	SV_ClearWorld();
	captured.clear();
	SV_UnlinkEntity(e);
	EXPECT_EQ(captured, "") << "no stale sector after the tree was rebuilt";
	int list[4];
	EXPECT_EQ(SV_AreaEntities(*V(-200, -50, 0), *V(0, 50, 100), list, 4), 0);
}

}  // namespace
