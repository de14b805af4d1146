// The services of the import table that have behaviour of their own: model
// indexes and the TIKI handle cache, the bad-argument errors, prints to one
// client, commands to clients, far plane, visibility and area portals.
#include "tests/server/game_fixture.h"

#include <climits>
#include <functional>

#include "world/cm_public.h"

namespace game_test {
namespace {

class GameImportTest : public GameTest {
protected:
	// The level must be running before any import is called, since the tests use its entities,
	// models and client slots. A failed assertion here makes the framework skip the test body.
	void SetUp() override
	{
		GameTest::SetUp();
		SpawnLevel();
		ASSERT_EQ(sv.state, SS_GAME);
	}
};

TEST_F(GameImportTest, TheHandleCacheRegistersTikiModelsAgainAfterTheCachesWereFreed)
{
	const int index = gi().ModelIndex("models/crate.tik");
	ASSERT_GT(index, 0);
	EXPECT_EQ(gi().IsModel(index), 1);
	EXPECT_EQ(gi().NumAnims(index), 2);
	EXPECT_STREQ(gi().NameForNum(index), "models/crate.tik");
	const tikiHandle_t before = TIKI_Handle_For_ModelIndex(index);

	TIKI_FreeAll();
	EXPECT_FALSE(TIKI_TikiHandleValid(before, "models/crate.tik"));

	// The model index outlives the freed caches while the handle behind it does not. The lookup
	// has to notice the stale handle and register the model again under the name stored for that
	// index.
	EXPECT_EQ(gi().NumAnims(index), 2);
	EXPECT_EQ(gi().Tag_NumForName(index, "tag_lid"), 0);
	EXPECT_TRUE(TIKI_TikiHandleValid(TIKI_Handle_For_ModelIndex(index), "models/crate.tik"));
}

TEST_F(GameImportTest, ModelIndexesWithoutATikiModelGiveNeutralAnswers)
{
	Cvar_Set("developer", "1");
	const int md3 = gi().ModelIndex("models/box.md3");
	ASSERT_GT(md3, 0);
	// Model indexes from the module are checked like everything it sends.
	for (const int index : {md3, 0, -1, MAX_MODELS, 100000}) {
		SCOPED_TRACE(index);
		EXPECT_EQ(gi().IsModel(index), 0);
		EXPECT_EQ(gi().NumAnims(index), 0);
		EXPECT_EQ(gi().Anim_NumForName(index, "idle"), -1);
		EXPECT_EQ(gi().NameForNum(index), nullptr);
		EXPECT_EQ(gi().ModelAlias_Add(index, "a", "b", ""), 0);
		EXPECT_FLOAT_EQ(PF_Surface_DamageMultiplier(index, 0), 1.0f);
		// Starting from 5, 5, 5 shows that the call writes zeros; an untouched vector would add up
		// to 15.
		vec3_t delta = {5, 5, 5};
		gi().Anim_Delta(index, 0, delta);
		EXPECT_EQ(delta[0] + delta[1] + delta[2], 0.0f);

		// Earlier calls in the loop may print as well, so the capture is emptied to compare this
		// one message whole.
		captured.clear();
		const orientation_t o = gi().Tag_Orientation(index, 0, 0, 0, 1.0f, nullptr, nullptr);
		EXPECT_EQ(captured, "PF_Tag_Orientation: not a tiki model\n");
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(o.origin[i], 0.0f);
			for (int j = 0; j < 3; j++) {
				// The neutral orientation is the identity matrix at the origin, so applying it
				// moves and turns nothing.
				EXPECT_NEAR(o.axis[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
			}
		}
	}
}

TEST_F(GameImportTest, TheModelsAliasListIsReachedByModelIndex)
{
	const int index = gi().ModelIndex("models/crate.tik");
	EXPECT_NE(gi().ModelAlias_Add(index, "creak", "sound/creak.wav", ""), 0);
	// With a single alias under this name the random choice has one possible result, which makes
	// it testable.
	EXPECT_STREQ(gi().ModelAlias_FindRandom(index, "creak"), "sound/creak.wav");
	gi().ModelAlias_Dump(index);
	EXPECT_STREQ(gi().ModelAlias_FindRandom(index, "creak"), "sound/creak.wav");
	gi().ModelAlias_Clear(index);
	EXPECT_EQ(gi().ModelAlias_FindRandom(index, "creak"), nullptr);
}

TEST_F(GameImportTest, SetModelRegistersTikiModelsOnly)
{
	gentity_t *ent = SV_GentityNum(1);
	ent->s.number = 1;
	gi().setmodel(ent, "models/crate.tik");
	EXPECT_EQ(gi().IsModel(ent->s.modelindex), 1);
	EXPECT_EQ(ent->bmodel, 0);
	gi().setmodel(ent, "models/box.md3");
	EXPECT_EQ(gi().IsModel(ent->s.modelindex), 0);
	EXPECT_STREQ(SV_GetConfigstring(CSTR_MODELS + ent->s.modelindex), "models/box.md3");
	// A name with a star refers to a model inside the map: the number after the star becomes the
	// model index directly, and bmodel marks the entity. The two file models above leave bmodel at
	// 0 or are looked up through the CSTR_MODELS strings.
	gi().setmodel(ent, "*1");
	EXPECT_EQ(ent->bmodel, 1);
	EXPECT_EQ(ent->s.modelindex, 1);
}

TEST_F(GameImportTest, BadArgumentsAreDropErrors)
{
	gentity_t *ent = SV_GentityNum(1);
	static gentity_t stray;
	// This entity lies outside the server's array, and its number is the first one past the valid
	// range.
	stray.s.number = MAX_GENTITIES;
	char buffer[8];
	usercmd_t cmd;
	const struct {
		std::function<void()> call;
		const char *error;
	} cases[] = {
	    {[&] { gi().setmodel(ent, nullptr); }, "PF_setmodel: NULL"},
	    {[&] { gi().SetBrushModel(ent, nullptr); }, "SV_SetBrushModel: NULL"},
	    {[&] { gi().SetBrushModel(ent, "models/crate.tik"); }, "SV_SetBrushModel: models/crate.tik isn't a brush model"},
	    {[&] { SV_SvEntityForGentity(nullptr); }, "SV_SvEntityForGentity: bad gEnt"},
	    {[&] { gi().AdjustAreaPortalState(&stray, qtrue); }, "SV_SvEntityForGentity: bad gEnt"},
	    {[&] { SV_GetServerinfo(buffer, 0); }, "SV_GetServerinfo: bufferSize == 0"},
	    {[&] { SV_GetUsercmd(2, &cmd); }, "SV_GetUsercmd: bad clientNum:2"},
	    {[&] { SV_GetUsercmd(-1, &cmd); }, "SV_GetUsercmd: bad clientNum:-1"},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(DropError(c.call), c.error);
	}
	SV_GetServerinfo(buffer, sizeof(buffer));
	// The text is cut to 7 characters plus the terminator, filling the 8-byte buffer without
	// running past it.
	EXPECT_EQ(strlen(buffer), sizeof(buffer) - 1);
}

TEST_F(GameImportTest, ServerCommandsReachTheNamedSlotOrEveryPlayingOne)
{
	svs.clients[0].state = CS_ACTIVE;
	svs.clients[1].state = CS_CONNECTED;
	const int before0 = svs.clients[0].reliableSequence, before1 = svs.clients[1].reliableSequence;

	// Only -1 means everyone. Another negative number, or one past the two slots, is ignored
	// without an error.
	for (const int nobody : {-2, 2, 1000}) {
		gi().GameSendServerCommand(nobody, "print \"lost\"");
	}
	EXPECT_EQ(svs.clients[0].reliableSequence, before0);
	EXPECT_EQ(svs.clients[1].reliableSequence, before1);

	gi().GameSendServerCommand(-1, "print \"%s\"", "all");
	EXPECT_EQ(svs.clients[0].reliableSequence, before0 + 1);
	// The sequence is raised first and then picks the ring entry. The mask replaces a modulo and
	// needs MAX_RELIABLE_COMMANDS to be a power of two.
	EXPECT_STREQ(svs.clients[0].reliableCommands[(before0 + 1) & (MAX_RELIABLE_COMMANDS - 1)], "print \"all\"");
	EXPECT_EQ(svs.clients[1].reliableSequence, before1) << "a connecting slot gets no broadcast";

	gi().GameSendServerCommand(1, "print \"you\"");
	// A command to a named slot is queued even while that client is still connecting, unlike the
	// broadcast.
	EXPECT_EQ(svs.clients[1].reliableSequence, before1 + 1);
}

TEST_F(GameImportTest, PrintsToOneClientKeepTheLatestTextCut)
{
	Cvar_Set("developer", "1");
	gentity_t *player = SV_GentityNum(1);
	player->s.number = 1;
	client_t *cl = &svs.clients[1];

	gi().locationprintf(player, 10, -20, "at %i", 5);
	EXPECT_STREQ(cl->centerprint, "at 5");
	EXPECT_EQ(cl->locprint, 1);
	EXPECT_EQ(cl->locprintX, 10);
	EXPECT_EQ(cl->locprintY, -20);

	captured.clear();
	const std::string longText(300, 'x');
	gi().centerprintf(player, "%s", longText.c_str());
	// Of 300 characters 255 are kept. Both kinds of print share this one buffer, and locprint
	// tells which kind it holds.
	EXPECT_EQ(std::string(cl->centerprint), longText.substr(0, 255));
	EXPECT_EQ(cl->locprint, 0) << "the later print replaces the location print";
	EXPECT_EQ(captured, "Centerprint text exceeds buffer size\n");

	captured.clear();
	gi().locationprintf(player, 0, 0, "%s", longText.c_str());
	EXPECT_EQ(captured, "Locationprint text exceeds buffer size\n");

	// An entity numbered past the slots prints to nobody.
	player->s.number = 2;
	gi().centerprintf(player, "nobody");
	EXPECT_EQ(std::string(cl->centerprint), longText.substr(0, 255));
	player->s.number = 1;
}

TEST_F(GameImportTest, FarPlaneStoresTheSquaredCullingDistance)
{
	const struct {
		// The stored value is the distance plus 32, squared: 968 + 32 = 1000 gives 1000000, and 1
		// gives 33 * 33 = 1089. Zero stays 0 instead of becoming 1024. For 100000 the square
		// passes the int range and is held at INT_MAX; for INT_MAX even adding 32 would overflow
		// an int, so the sum needs a wider type.
		int distance, stored;
	} cases[] = {{968, 1000000}, {0, 0}, {1, 33 * 33}, {100000, INT_MAX}, {INT_MAX, INT_MAX}};
	for (const auto &c : cases) {
		gi().SetFarPlane(c.distance);
		EXPECT_EQ(sv.farPlane, c.stored) << c.distance;
	}
	gi().SetSkyPortal(qtrue);
	EXPECT_EQ(sv.skyPortal, 1);
}

TEST_F(GameImportTest, VisibilityAndAreaPortals)
{
	const vec3_t west = {-128, 0, 40}, east = {128, 0, 40}, inWall = {0, 100, 40};
	EXPECT_EQ(gi().inPVS(west, east), 0) << "the shut door parts the areas";
	EXPECT_EQ(gi().inPVSIgnorePortals(west, east), 1);
	EXPECT_EQ(gi().inPVS(west, west), 1);
	EXPECT_EQ(gi().inPVSIgnorePortals(west, inWall), 0) << "a point in solid is in no cluster";

	gentity_t *door = nullptr;
	// The loop stops at the first entity with an inline model, which on this map is the door.
	for (int i = 0; i < sv.num_entities && !door; i++) {
		if (SV_GentityNum(i)->bmodel) {
			door = SV_GentityNum(i);
		}
	}
	ASSERT_NE(door, nullptr);
	// The door itself does not move; only the portal state between the areas it touches changes,
	// and inPVS follows it both ways.
	gi().AdjustAreaPortalState(door, qtrue);
	EXPECT_EQ(gi().inPVS(west, east), 1);
	gi().AdjustAreaPortalState(door, qfalse);
	EXPECT_EQ(gi().inPVS(west, east), 0);
}

}  // namespace
}  // namespace game_test
