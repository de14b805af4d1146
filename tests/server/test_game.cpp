// Loading the game module, the layout of the two tables, and the module's
// error report.
#include "tests/server/game_fixture.h"

#include <cstddef>

namespace game_test {
namespace {

// One row ties a table member to the position the module expects. The offset comes from the
// compiler and the slot number is written by hand, so the two are independent and comparing them
// means something.
struct Slot {
	const char *name;
	size_t offset;
	int slot;
};

// The same token gives both the printed name and the offset, so a failure message cannot name a
// different member from the one measured.
#define GI(field, n) Slot{#field, offsetof(gameImport_t, field), n}
#define GE(field, n) Slot{#field, offsetof(gameExport_t, field), n}

// Every slot the module relies on, by name and number.
const Slot importSlots[] = {
    GI(Printf, 0), GI(DPrintf, 1), GI(DebugPrintf, 2), GI(Error, 3), GI(Milliseconds, 4), GI(Malloc, 5),
    GI(Free, 6), GI(Cvar_Get, 7), GI(Cvar_Set, 8), GI(Cmd_Argc, 9), GI(Cmd_Argv, 10), GI(Cmd_Args, 11),
    GI(AddGameCommand, 12), GI(FS_ReadFileEx, 13), GI(FS_FreeFile, 14), GI(FS_WriteFile, 15),
    GI(FS_FOpenFileWrite, 16), GI(FS_FOpenFileAppend, 17), GI(FS_PrepFileWrite, 18), GI(FS_Write, 19),
    GI(FS_Read, 20), GI(FS_FCloseFile, 21), GI(FS_FTell, 22), GI(FS_Seek, 23), GI(FS_ForceFlush, 24),
    GI(GetArchiveFileName, 25), GI(Cbuf_AddText, 26), GI(DebugGraph, 27), GI(GameSendServerCommand, 28),
    GI(SetConfigstring, 29), GI(GetConfigstring, 30), GI(SetUserinfo, 31), GI(GetUserinfo, 32),
    GI(SetBrushModel, 33), GI(Trace, 34), GI(PointContents, 35), GI(CM_PointBrushNum, 36), GI(inPVS, 37),
    GI(inPVSIgnorePortals, 38), GI(AdjustAreaPortalState, 39), GI(CM_AreasConnected, 40), GI(LinkEntity, 41),
    GI(UnlinkEntity, 42), GI(AreaEntities, 43), GI(ClipToEntity, 44), GI(ImageIndex, 45), GI(ItemIndex, 46),
    GI(SoundIndex, 47), GI(ModelIndex, 48), GI(SetLightStyle, 49), GI(FS_Gamedir, 50), GI(IsModel, 51),
    GI(setmodel, 52), GI(NumAnims, 53), GI(NumSkins, 54), GI(NumSurfaces, 55), GI(NumTags, 56),
    GI(InitCommands, 57), GI(CalculateBounds, 58), GI(Anim_NameForNum, 59), GI(Anim_NumForName, 60),
    GI(Anim_Random, 61), GI(Anim_NumFrames, 62), GI(Anim_Time, 63), GI(Anim_Delta, 64),
    GI(Anim_AbsoluteDelta, 65), GI(Anim_Flags, 66), GI(Anim_HasCommands, 67), GI(Frame_Commands, 68),
    GI(Frame_Delta, 69), GI(Frame_Time, 70), GI(Frame_Bounds, 71), GI(Surface_NumForName, 72),
    GI(Surface_NameForNum, 73), GI(SurfaceFlags, 74), GI(SurfaceNumSkins, 75), GI(Tag_NumForName, 76),
    GI(Tag_NameForNum, 77), GI(Tag_Orientation, 78), GI(Tag_OrientationEx, 79), GI(ModelAlias_Add, 80),
    GI(ModelAlias_FindRandom, 81), GI(ModelAlias_Dump, 82), GI(ModelAlias_Clear, 83),
    GI(ModelAlias_FindDialog, 84), GI(ModelAlias_GetList, 85), GI(ModelAlias_UpdateDialog, 86),
    GI(ModelAlias_AddActorDialog, 87), GI(NameForNum, 88), GI(Alias_Add, 89), GI(Alias_FindRandom, 90),
    GI(Alias_Dump, 91), GI(Alias_Clear, 92), GI(centerprintf, 93), GI(locationprintf, 94), GI(Sound, 95),
    GI(StopSound, 96), GI(GetLipLength, 97), GI(GetLipAmplitudes, 98), GI(CRC_Block, 99),
    GI(DebugLines, 100), GI(numDebugLines, 101), GI(LocateGameData, 102), GI(SetFarPlane, 103),
    GI(SetSkyPortal, 104),
};

// The numbers jump from 10 to 14 and from 20 to 25. Members in those gaps are not checked by name,
// but a change in their total size would move RunFrame or errorMessage and fail the test.
const Slot exportSlots[] = {
    GE(apiversion, 0), GE(Init, 1), GE(Shutdown, 2), GE(Cleanup, 3), GE(SpawnEntities, 4),
    GE(ClientConnect, 5), GE(ClientBegin, 6), GE(ClientUserinfoChanged, 7), GE(ClientDisconnect, 8),
    GE(ClientCommand, 9), GE(ClientThink, 10), GE(RunFrame, 14), GE(ConsoleCommand, 15),
    GE(WritePersistant, 16), GE(ReadPersistant, 17), GE(WriteLevel, 18), GE(ReadLevel, 19),
    GE(LevelArchiveValid, 20), GE(errorMessage, 25),
};

TEST(GameTables, EverySlotSitsAtItsNumber)
{
	// Equal counts make the import list complete: a service added to the table needs a row here as
	// well as a new GAME_IMPORT_SLOTS.
	EXPECT_EQ(sizeof(importSlots) / sizeof(importSlots[0]), (size_t)GAME_IMPORT_SLOTS);
	for (const Slot &s : importSlots) {
		// Each slot is one pointer wide, data members included. With 8-byte pointers, Trace in
		// slot 34 must lie at byte 272.
		EXPECT_EQ(s.offset, s.slot * sizeof(void *)) << "gi." << s.name;
	}
	for (const Slot &s : exportSlots) {
		EXPECT_EQ(s.offset, s.slot * sizeof(void *)) << "ge." << s.name;
	}
	// The total size catches a member added after the last one listed, which the offsets alone
	// would not show.
	EXPECT_EQ(sizeof(gameExport_t), GAME_EXPORT_SLOTS * sizeof(void *));
}

TEST(GameTables, EntityHeadKeepsTheSharedOrder)
{
	// After the client pointer the 32-bit layout is kept field for field.
	const size_t base = offsetof(gentity_t, inuse) - 492;
	// With a 4-byte client pointer at 488, inuse lies at 492 and base is 0. With an 8-byte pointer
	// inuse moves to 496, base becomes 4, and svFlags is expected at 508. Subtracting base
	// therefore lets the same numbers serve both pointer sizes.
	EXPECT_EQ(offsetof(gentity_t, s), 0u);
	EXPECT_EQ(offsetof(gentity_t, client), 488u);
	EXPECT_EQ(offsetof(gentity_t, svFlags) - base, 504u);
	EXPECT_EQ(offsetof(gentity_t, mins) - base, 512u);
	EXPECT_EQ(offsetof(gentity_t, contents) - base, 536u);
	EXPECT_EQ(offsetof(gentity_t, absmin) - base, 540u);
	EXPECT_EQ(offsetof(gentity_t, radius) - base, 564u);
	EXPECT_EQ(offsetof(gentity_t, areanum) - base, 580u);
	EXPECT_EQ(offsetof(gentity_t, currentOrigin) - base, 584u);
	EXPECT_EQ(offsetof(gentity_t, ownerNum) - base, 608u);
	EXPECT_EQ(offsetof(gentity_t, solidType) - base, 612u);
	EXPECT_EQ(offsetof(gclient_t, ps), 0u);
}

TEST_F(GameTest, LoadsTheModuleOfTheDemoContent)
{
	SV_InitGameProgs();
	ASSERT_NE(ge, nullptr);
	EXPECT_EQ(ge->apiversion, GAME_API_VERSION);
	// The module located its records at once.
	ASSERT_NE(sv.gentities, nullptr);
	// The module's records may be longer than the server's view of them, so the server has to step
	// through the array by the reported size and not by sizeof.
	EXPECT_GE(sv.gentitySize, (int)sizeof(gentity_t));
	EXPECT_EQ(sv.num_entities, 2);
	EXPECT_GE(sv.gameClientSize, (int)sizeof(gclient_t));
	EXPECT_GT(Z_TagBytes(TAG_GAME), 0);

	SV_ShutdownGameProgs();
	EXPECT_EQ(ge, nullptr);
	EXPECT_EQ(sv.gentities, nullptr);
	EXPECT_EQ(sv.num_entities, 0);
	// The module's allocations carry TAG_GAME, so a count of 0 shows that the unload gave back
	// everything counted above.
	EXPECT_EQ(Z_TagBytes(TAG_GAME), 0);
	EXPECT_NE(captured.find("------ Unloading vexl/vgame.so ------\n"), std::string::npos) << captured;
}

TEST_F(GameTest, RefusesAModuleOfAnotherVersion)
{
	UseModuleFrom(VEXL_GAME_V3_DIR);
	EXPECT_EQ(DropError([] { SV_InitGameProgs(); }), "game is version 3, not 4");
	EXPECT_EQ(ge, nullptr);

	// The refused module was unloaded, so the right one loads next.
	UseModuleFrom(VEXL_DEMO_DIR);
	EXPECT_EQ(DropError([] { SV_InitGameProgs(); }), "<none>");
	EXPECT_NE(ge, nullptr);
}

TEST_F(GameTest, TheLevelDoesNotStartWithARefusedModule)
{
	UseModuleFrom(VEXL_GAME_V3_DIR);
	EXPECT_EQ(DropError([] { SpawnLevel(); }), "game is version 3, not 4");
	EXPECT_NE(sv.state, SS_GAME);
}

TEST_F(GameTest, AModuleErrorBecomesADropErrorOnce)
{
	SV_InitGameProgs();
	ge->errorMessage = "G_Something: broken";
	// The check has to clear the message before it raises the error, since the raise leaves the
	// function. A message left in place would be raised again by the next check.
	EXPECT_EQ(DropError([] { SV_CheckGameError(); }), "G_Something: broken");
	EXPECT_EQ(ge->errorMessage, nullptr);
	EXPECT_EQ(DropError([] { SV_CheckGameError(); }), "<none>");
}

TEST_F(GameTest, APendingModuleErrorAtUnloadIsRaisedAfterTheUnload)
{
	SV_InitGameProgs();
	ge->errorMessage = "left behind";
	// The error comes last: by then ge is null and the module's memory is freed. Raised any
	// earlier, it would leave the function and skip the rest of the unload.
	EXPECT_EQ(DropError([] { SV_ShutdownGameProgs(); }), "left behind");
	EXPECT_EQ(ge, nullptr);
	EXPECT_EQ(Z_TagBytes(TAG_GAME), 0);
}

// Unloading while an error is being handled must not turn the module's
// text into a second error: that would end the program.
TEST_F(GameTest, APendingModuleErrorDuringErrorHandlingIsOnlyPrinted)
{
	SV_InitGameProgs();
	ge->errorMessage = "left behind";
	com_errorEntered = 1;
	EXPECT_EQ(DropError([] { SV_ShutdownGameProgs(); }), "<none>");
	// The flag is global, so it is reset before the checks; left at 1, it would make later unloads
	// print their pending errors instead of raising them.
	com_errorEntered = 0;
	EXPECT_EQ(ge, nullptr);
	EXPECT_NE(captured.find("left behind\n"), std::string::npos) << captured;
}

TEST_F(GameTest, LocatedGameDataIsCheckedAgainstTheServersArrays)
{
	// Only four entities exist, yet one row passes MAX_GENTITIES. That works as long as the call
	// stores the pointer and count without walking the records.
	static gentity_t ents[4];
	static gclient_t clients[2];
	const struct {
		int num, entitySize, clientSize;
		const char *error;
	} cases[] = {
	    {4, sizeof(gentity_t), sizeof(gclient_t), "<none>"},
	    {MAX_GENTITIES, sizeof(gentity_t), sizeof(gclient_t), "<none>"},
	    {MAX_GENTITIES + 1, sizeof(gentity_t), sizeof(gclient_t), "SV_LocateGameData: bad numGEntities 1025"},
	    {-1, sizeof(gentity_t), sizeof(gclient_t), "SV_LocateGameData: bad numGEntities -1"},
	    {4, 16, sizeof(gclient_t), "SV_LocateGameData: bad entity size 16"},
	    {4, sizeof(gentity_t), 8, "SV_LocateGameData: bad client size 8"},
	};
	// Each failing row breaks one value, so the message shows which check fired. The entity limit
	// is inclusive: 1024 is accepted and 1025 refused, while -1 fails the same check from below.
	for (const auto &c : cases) {
		EXPECT_EQ(DropError([&] { SV_LocateGameData(ents, c.num, c.entitySize, clients, c.clientSize); }), c.error)
		    << c.num << " " << c.entitySize << " " << c.clientSize;
	}
	// After an accepted row sv points at this test's own arrays, so it is cleared before the
	// fixture takes the server down.
	memset(&sv, 0, sizeof(sv));
}

}  // namespace
}  // namespace game_test
