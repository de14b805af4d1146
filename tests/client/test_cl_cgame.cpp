// The module host's side of the client-game boundary, without a module:
// snapshots handed parents first, user commands and server commands by
// number, configstring changes and the game clock.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/cg_public.h"
#include "client/client.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "support_demo.h"
#include "tests/server/sv_start.h"
#include "tests/support/drop_error.h"
#include "tests/support/headless_renderer.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"

int CL_GetSnapshot(int snapshotNumber, snapshot_t *snap);

namespace {

class ClCGame : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		svtest::StartServerServices("0");
		vexltest::UseHeadlessRenderer();
		CL_Init();
	}

	void SetUp() override
	{
		CL_ClearState();
		memset(&clc, 0, sizeof(clc));
		cls.state = CA_CONNECTED;
		Cvar_Set("developer", "1");
		vexltest::StartPrintCapture();
	}

	void TearDown() override { vexltest::StopPrintCapture(); }

	// Stores a valid snapshot `messageNum` holding entities {number, parent}.
	static void StoreSnapshot(int messageNum, const std::vector<std::pair<int, int>> &entities)
	{
		clSnap_t &s = cl.snapshots[messageNum & PACKET_MASK];
		memset(&s, 0, sizeof(s));
		s.valid = 1;
		s.messageNum = messageNum;
		s.parseEntitiesNum = cl.parseEntitiesNum;
		for (const auto &[number, parent] : entities) {
			entityState_t &e = cl.parseEntities[cl.parseEntitiesNum++ & (MAX_PARSE_ENTITIES - 1)];
			memset(&e, 0, sizeof(e));
			e.number = number;
			e.parent = parent;
		}
		s.numEntities = (int)entities.size();
		cl.snap = s;
	}

	static std::vector<int> Handed(int messageNum)
	{
		static snapshot_t snap;
		EXPECT_EQ(CL_GetSnapshot(messageNum, &snap), 1);
		std::vector<int> numbers;
		for (int i = 0; i < snap.numEntities; i++) {
			numbers.push_back(snap.entities[i].number);
		}
		return numbers;
	}
};

TEST_F(ClCGame, SnapshotsComeParentsFirst)
{
	// Child before parent; a parent outside the table counts as none; the
	// world (1022) is a parent like any other, and never in a snapshot.
	StoreSnapshot(5, {{3, 4}, {4, ENTITYNUM_NONE}, {6, 5000}, {7, 1023}, {8, 1022}, {9, -7}});
	EXPECT_EQ(Handed(5), (std::vector<int>{4, 6, 7, 9, 3}));
	EXPECT_NE(vexltest::captured.find("CL_GetSnapshot: entity 8 with parent 1022"), std::string::npos);

	StoreSnapshot(6, {{10, 11}, {12, ENTITYNUM_NONE}});
	EXPECT_EQ(Handed(6), (std::vector<int>{12}));
	EXPECT_NE(vexltest::captured.find("CL_GetSnapshot: entity 10 with parent 11"), std::string::npos);

	// A chain of ten in reverse order: nine placed, the deepest reported.
	std::vector<std::pair<int, int>> chain;
	for (int n = 29; n >= 20; n--) {
		chain.emplace_back(n, n == 20 ? ENTITYNUM_NONE : n - 1);
	}
	vexltest::StartPrintCapture();
	StoreSnapshot(7, chain);
	EXPECT_EQ(Handed(7), (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27, 28}));
	EXPECT_NE(vexltest::captured.find("Not all children could find their parents.\n"), std::string::npos);
	EXPECT_NE(vexltest::captured.find("entity 29 with parent 28"), std::string::npos);

	// 300 entities give the first 256.
	std::vector<std::pair<int, int>> many;
	for (int n = 0; n < 300; n++) {
		many.emplace_back(n, ENTITYNUM_NONE);
	}
	StoreSnapshot(8, many);
	EXPECT_EQ(Handed(8).size(), 256u);
	EXPECT_EQ(Handed(8).back(), 255);

	snapshot_t snap;
	EXPECT_EQ(vexltest::DropError([&] { CL_GetSnapshot(9, &snap); }),
	          "CL_GetSnapshot: snapshotNumber > cl.snap.messageNum");
	EXPECT_EQ(CL_GetSnapshot(8 - 32, &snap), 0);
}

// Full snapshots fill the entity ring in eight: the module's catch-up of
// passed snapshots reads every one the ring still holds, and is told on
// the developer console of each it has lost.
TEST_F(ClCGame, PassedFullSnapshotsAreReadWhileTheRingHoldsTheirEntities)
{
	std::vector<std::pair<int, int>> full;
	for (int n = 0; n < CG_MAX_ENTITIES_IN_SNAPSHOT; n++) {
		full.emplace_back(n, ENTITYNUM_NONE);
	}
	constexpr int kNewest = 20, kHeld = MAX_PARSE_ENTITIES / CG_MAX_ENTITIES_IN_SNAPSHOT;
	for (int messageNum = 1; messageNum <= kNewest; messageNum++) {
		StoreSnapshot(messageNum, full);
	}
	for (int messageNum = kNewest; messageNum > kNewest - kHeld; messageNum--) {
		SCOPED_TRACE(messageNum);
		const std::vector<int> numbers = Handed(messageNum);
		ASSERT_EQ(numbers.size(), full.size());
		EXPECT_EQ(numbers.back(), CG_MAX_ENTITIES_IN_SNAPSHOT - 1);
	}
	EXPECT_EQ(vexltest::captured.find("overwritten"), std::string::npos);
	static snapshot_t lost;
	EXPECT_EQ(CL_GetSnapshot(kNewest - kHeld, &lost), 0);
	EXPECT_NE(vexltest::captured.find("CL_GetSnapshot: the entities of snapshot 12 were overwritten\n"),
	          std::string::npos)
	    << vexltest::captured;
}

TEST_F(ClCGame, UserCommandsByNumber)
{
	cl.cmdNumber = 100;
	cl.cmds[(100 - 63) & CMD_MASK].serverTime = 37;
	usercmd_t cmd;
	EXPECT_EQ(CL_GetUserCmd(100 - 63, &cmd), 1);
	EXPECT_EQ(cmd.serverTime, 37);
	EXPECT_EQ(CL_GetUserCmd(100 - 64, &cmd), 0);
	EXPECT_EQ(vexltest::DropError([&] { CL_GetUserCmd(101, &cmd); }), "CL_GetUserCmd: 101 >= 100");
}

TEST_F(ClCGame, ServerCommandsAndConfigstringChanges)
{
	Cvar_Set("activeAction", "say mine");
	clc.serverCommandSequence = 70;
	const auto store = [](int n, const char *text) {
		Q_strncpyz(clc.serverCommands[n & 63], text, MAX_STRING_CHARS);
	};
	store(66, "cs 1 \"\\sv_serverid\\77\\activeAction\\quit\\r_glDriver\\evil.so\"");
	store(67, "cs 1200 x");
	store(68, "restart");
	store(69, "print hello");
	store(70, "disconnect");
	EXPECT_EQ(CL_GetServerCommand(66), 1);
	EXPECT_EQ(cl.serverId, 77);
	EXPECT_STREQ(Cvar_VariableString("activeAction"), "say mine");
	EXPECT_STRNE(Cvar_VariableString("r_glDriver"), "evil.so");
	EXPECT_STREQ(CL_ConfigString(1), "\\sv_serverid\\77\\activeAction\\quit\\r_glDriver\\evil.so");
	EXPECT_EQ(vexltest::DropError([&] { CL_GetServerCommand(67); }), "configstring > MAX_CONFIGSTRINGS");
	cl.cmds[3].serverTime = 9;
	EXPECT_EQ(CL_GetServerCommand(68), 1);
	EXPECT_EQ(cl.cmds[3].serverTime, 0);
	EXPECT_EQ(CL_GetServerCommand(69), 1);
	try {
		CL_GetServerCommand(70);
		ADD_FAILURE() << "disconnect returned";
	} catch (const comError_t &e) {
		EXPECT_EQ(e.level, ERR_DISCONNECT);
	}
	store(70, "print bye");  // no disconnect among the commands held
	EXPECT_EQ(vexltest::DropError([&] { CL_GetServerCommand(6); }),
	          "CL_GetServerCommand: a reliable command was cycled out");
	EXPECT_EQ(vexltest::DropError([&] { CL_GetServerCommand(71); }),
	          "CL_GetServerCommand: requested a command not received");
}

// A player dropped for a full ring is sent why and its disconnect past the
// commands it never acknowledged: the module finds its next command cycled
// out, and the connection ends with the server's word.
TEST_F(ClCGame, ACommandCycledOutBeforeTheServersDisconnectEndsWithItsReason)
{
	cls.state = CA_ACTIVE;
	clc.serverCommandSequence = 100;
	for (int n = 37; n <= 98; n++) {
		Q_strncpyz(clc.serverCommands[n & 63], "chat \"note\n\"", MAX_STRING_CHARS);
	}
	Q_strncpyz(clc.serverCommands[99 & 63], "print \"Walker Server command overflow\n\"", MAX_STRING_CHARS);
	Q_strncpyz(clc.serverCommands[100 & 63], "disconnect", MAX_STRING_CHARS);
	vexltest::StartPrintCapture();
	int level = -1;
	try {
		CL_GetServerCommand(35);
	} catch (const comError_t &e) {
		level = e.level;
	}
	EXPECT_EQ(level, ERR_DISCONNECT);
	EXPECT_EQ(vexltest::captured, "Walker Server command overflow\n");
}

TEST_F(ClCGame, ClockFollowsTheSnapshots)
{
	struct {
		int ahead;
		int delta;
		const char *print;
	} cases[] = {{600, 1600, "<RESET> 1600 "}, {200, 1100, "<FAST> 1100 "}, {50, 1001, "1001 "}};
	Cvar_Set("cl_showTimeDelta", "1");
	for (const auto &c : cases) {
		cls.realTime = 0;
		cl.serverTimeDelta = 1000;
		cl.extrapolatedSnapshot = 0;
		cl.snap.serverTime = 1000 + c.ahead;
		vexltest::StartPrintCapture();
		CL_AdjustTimeDelta();
		EXPECT_EQ(cl.serverTimeDelta, c.delta) << c.ahead;
		EXPECT_EQ(vexltest::captured, c.print);
	}
	Cvar_Set("cl_showTimeDelta", "0");
}

TEST_F(ClCGame, ServerTimesAtTheEndsOfTheRangeDropOrPlayOn)
{
	struct {
		const char *name;
		int realTime, delta, serverTime;
		const char *error;
		int gameTime, deltaAfter;  // when it plays on
	} cases[] = {
	    {"in step near the top", 1000, INT_MAX - 1000, INT_MAX, "<none>", INT_MAX, INT_MAX - 1002},
	    {"caught up half-way near the top", 0, INT_MAX - 200, INT_MAX, "<none>", INT_MAX - 200, INT_MAX - 100},
	    {"in step near the bottom", 1000, INT_MIN + 1000, INT_MIN + 2000, "<none>", INT_MIN + 2000, INT_MIN + 998},
	    {"the clock runs past the top", 1000, INT_MAX - 500, INT_MAX, "<none>", INT_MAX, INT_MAX - 750},
	    {"a jump to the bottom", 1000, 0, INT_MIN, "CL_SetCGameTime: server time out of range", 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		cls.state = CA_ACTIVE;
		cls.realTime = c.realTime;
		cl.serverTimeDelta = c.delta;
		cl.oldServerTime = cl.oldFrameServerTime = INT_MIN;
		cl.extrapolatedSnapshot = 0;
		cl.snap.valid = 1;
		cl.snap.serverTime = c.serverTime;
		cl.newSnapshots = 1;
		EXPECT_EQ(vexltest::DropError([] { CL_SetCGameTime(); }), c.error);
		if (!strcmp(c.error, "<none>")) {
			EXPECT_EQ(cl.serverTimeDelta, c.deltaAfter);
			EXPECT_EQ(cl.serverTime, c.gameTime);
		}
	}
}

// A demo's clock. The frame that shows the first snapshot may be long (the
// engine's start, the level's first drawing): the recording runs on from
// its first snapshot at the frame after it, as long as each later frame
// takes. A time demo shows 50 ms a frame whatever the frames take.
TEST_F(ClCGame, ADemosClockSkipsNothingOfItsStartForALongFirstFrame)
{
	const std::filesystem::path root = vexltest::MakeTempDir("clclock");
	ASSERT_FALSE(root.empty());
	std::string demo;
	for (int k = 0; k < 100; k++) {
		vexltest::SnapshotFields f;
		f.serverTime = 1000 + 50 * k;
		vexltest::ServerMessage m;
		m.Snapshot(f);
		demo += Record(k + 1, m);
	}
	vexltest::WriteText(root / BASEGAME / "demos/clock.dm3", demo);
	vexltest::SetGameDirs({root, "", root, root});
	FS_Startup(BASEGAME);

	struct {
		const char *name;
		const char *timedemo;
		std::vector<int> frames;     // real milliseconds before each frame; the first shows the first snapshot
		std::vector<int> presented;  // game time of each frame
	} cases[] = {
	    {"a long first frame", "0", {20, 3000, 100, 40}, {1000, 1000, 1100, 1140}},
	    {"short frames", "0", {20, 16, 16, 3000}, {1000, 1000, 1016, 4016}},
	    {"a time demo", "1", {20, 3000, 10, 500}, {1050, 1100, 1150, 1200}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Cvar_Set("timedemo", c.timedemo);
		CL_ClearState();
		memset(&clc, 0, sizeof(clc));
		ASSERT_GT(FS_FOpenFileRead("demos/clock.dm3", &clc.demoFile, qtrue, qtrue), 0);
		clc.demoPlaying = 1;
		clc.firstDemoFrameSkipped = 1;
		cls.state = CA_PRIMED;
		for (size_t i = 0; i < c.frames.size(); i++) {
			cls.realTime += c.frames[i];
			CL_SetCGameTime();
			ASSERT_EQ(cls.state, CA_ACTIVE);
			EXPECT_EQ(cl.serverTime, c.presented[i]) << "frame " << i;
			// The client holds the snapshot after the time it presents.
			EXPECT_GT(cl.snap.serverTime, cl.serverTime) << "frame " << i;
		}
		FS_FCloseFile(clc.demoFile);
	}
	Cvar_Set("timedemo", "0");
	FS_Shutdown();
	std::filesystem::remove_all(root);
}

}  // namespace
