// Server messages built with the engine's own writers and read by the
// client's parser: game states, server commands, delta snapshots and the
// hostile variants of each.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "client/client.h"
#include "common/common.h"
#include "common/cvar.h"
#include "tests/server/sv_start.h"
#include "tests/support/drop_error.h"
#include "tests/support/headless_renderer.h"
#include "tests/support/print_capture.h"
#include "tests/support/server_messages.h"

namespace {

using vexltest::Entity;
using vexltest::ServerMessage;
using vexltest::SnapshotFields;

class ClParse : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		svtest::StartServerServices("0");
		vexltest::UseHeadlessRenderer();
		CL_Init();
	}

	void SetUp() override
	{
		Cvar_Set("cl_shownet", "0");
		CL_ClearState();
		memset(&clc, 0, sizeof(clc));
		cls.state = CA_CONNECTED;
		vexltest::StartPrintCapture();
	}

	void TearDown() override { vexltest::StopPrintCapture(); }

	// Parses `m` as the server message with sequence `sequence`.
	// The client-game module is not loaded here: the game state stops
	// before the hunk users start.
	static void Parse(ServerMessage &m, int sequence)
	{
		clc.serverMessageSequence = sequence;
		const int running = cl_running->integer;
		cl_running->integer = 0;
		try {
			CL_ParseServerMessage(m.Reading());
		} catch (...) {
			cl_running->integer = running;
			throw;
		}
		cl_running->integer = running;
	}

	static std::string ParseError(ServerMessage &m, int sequence = 1)
	{
		return vexltest::DropError([&] { Parse(m, sequence); });
	}

	// The entity numbers and x origins of the current snapshot.
	static std::vector<std::pair<int, float>> SnapEntities()
	{
		std::vector<std::pair<int, float>> out;
		for (int i = 0; i < cl.snap.numEntities; i++) {
			const entityState_t &s = cl.parseEntities[(cl.snap.parseEntitiesNum + i) & (MAX_PARSE_ENTITIES - 1)];
			out.emplace_back(s.number, s.origin[0]);
		}
		return out;
	}
};

TEST_F(ClParse, GamestateLimitsAndOpcodes)
{
	const std::string k1000(1000, 'a');
	// Fifteen strings of 1000 leave exactly 983 characters before 16000
	// (offset 0 holds the empty string).
	auto fill = [&](int last) {
		std::vector<std::pair<int, std::string>> cs;
		for (int i = 0; i < 15; i++) {
			cs.emplace_back(100 + i, k1000);
		}
		cs.emplace_back(200, std::string((size_t)last, 'b'));
		return cs;
	};
	struct Case {
		std::vector<std::pair<int, std::string>> configstrings;
		const char *error;
	} cases[] = {
	    {{{1200, "x"}}, "configstring > MAX_CONFIGSTRINGS"},
	    {{{-1, "x"}}, "configstring > MAX_CONFIGSTRINGS"},
	    {{{1199, "x"}, {0, "mapname\\demo"}}, "<none>"},
	    {fill(984), "MAX_GAMESTATE_CHARS exceeded"},
	    {fill(983), "<none>"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.configstrings.back().first);
		ServerMessage m;
		m.Gamestate(7, c.configstrings);
		EXPECT_EQ(ParseError(m), c.error);
	}
	EXPECT_EQ(cl.gameState.dataCount, MAX_GAMESTATE_CHARS);
	EXPECT_EQ(std::string(CL_ConfigString(200)), std::string(983, 'b'));
	EXPECT_EQ(clc.serverCommandSequence, 7);

	// A byte other than a configstring or baseline inside the game state,
	// and every opcode the client does not take outside it.
	ServerMessage inside;
	inside.Op(vexltest::kSvcGamestate);
	MSG_WriteLong(&inside.msg, 1);
	inside.Op(vexltest::kSvcSnapshot);
	EXPECT_EQ(ParseError(inside), "CL_ParseGamestate: bad command byte");
	for (int op : {vexltest::kSvcBad, vexltest::kSvcConfigstring, vexltest::kSvcBaseline, vexltest::kSvcDownload, 10, 255}) {
		ServerMessage m;
		m.Nop().Op(op);
		EXPECT_EQ(ParseError(m), "CL_ParseServerMessage: Illegible server message\n") << op;
	}
}

TEST_F(ClParse, ServerCommandsKeepOnlyNewSequences)
{
	ServerMessage m;
	m.Gamestate(5, {}).ServerCommand(5, "old").ServerCommand(6, "next").ServerCommand(6, "again").ServerCommand(4,
	                                                                                                           "older");
	Parse(m, 1);
	EXPECT_EQ(clc.serverCommandSequence, 6);
	EXPECT_STREQ(clc.serverCommands[6], "next");
	EXPECT_STREQ(clc.serverCommands[5], "");
	EXPECT_STREQ(clc.serverCommands[4], "");
}

// A server dropping the player skips to its last words; the entries it
// skipped hold an earlier lap's commands, which must not run again.
TEST_F(ClParse, CommandsTheServerSkippedLeaveNoOldCommandBehind)
{
	for (int i = 0; i < MAX_RELIABLE_COMMANDS; i++) {
		Q_strncpyz(clc.serverCommands[i], va("lap %i", i), MAX_STRING_CHARS);
	}
	clc.serverCommandSequence = 70;
	ServerMessage m;
	m.ServerCommand(74, "print \"why\n\"");
	Parse(m, 1);
	EXPECT_EQ(clc.serverCommandSequence, 74);
	EXPECT_STREQ(clc.serverCommands[70 & 63], "lap 6");
	for (int i = 71; i < 74; i++) {
		EXPECT_STREQ(clc.serverCommands[i & 63], "") << i;
	}
	EXPECT_STREQ(clc.serverCommands[74 & 63], "print \"why\n\"");
	EXPECT_STREQ(clc.serverCommands[75 & 63], "lap 11") << "an entry the skip did not pass";
}

TEST_F(ClParse, DeltaSnapshotsMergeTheirEntityLists)
{
	const entityState_t base3 = Entity(3, 30), base7 = Entity(7, 70), null5 = Entity(5);
	ServerMessage gs;
	gs.Gamestate(0, {}, {base3, base7});
	Parse(gs, 1);

	const entityState_t e3 = Entity(3, 31), e5 = Entity(5, 50), e7 = Entity(7, 71);
	SnapshotFields first;
	first.serverTime = 1000;
	first.areaBytes = 32;
	first.ps.commandTime = 990;
	first.entities = {{&base3, &e3}, {&null5, &e5}, {&base7, &e7}};
	// The client sent the command of time 990 in its packet 4, 40 ms ago.
	clc.netchan.outgoingSequence = 6;
	cl.outPackets[4] = {1, 990, 60};
	cls.realTime = 100;
	ServerMessage m1;
	m1.Snapshot(first);
	Cvar_Set("cl_shownet", "3");
	Parse(m1, 10);
	EXPECT_TRUE(cl.snap.valid);
	EXPECT_EQ(cl.snap.deltaNum, -1);
	EXPECT_EQ(cl.snap.ping, 40);
	EXPECT_EQ(cl.snap.areamask[31], 0xff);
	EXPECT_EQ(SnapEntities(), (std::vector<std::pair<int, float>>{{3, 31}, {5, 50}, {7, 71}}));
	EXPECT_NE(vexltest::captured.find("   snapshot:10  delta:-1  ping:40\n"), std::string::npos);

	// 5 changes, 7 is removed, 9 arrives from the null baseline, 3 is not
	// mentioned and carries over.
	const entityState_t e5b = Entity(5, 55), null9 = Entity(9), e9 = Entity(9, 90);
	SnapshotFields second;
	second.serverTime = 1050;
	second.deltaBack = 1;
	second.fromPs = &first.ps;
	second.ps.commandTime = 1040;  // no packet carried it
	second.entities = {{&e5, &e5b}, {&e7, nullptr}, {&null9, &e9}};
	ServerMessage m2;
	m2.Snapshot(second);
	Parse(m2, 11);
	EXPECT_TRUE(cl.snap.valid);
	EXPECT_EQ(cl.snap.deltaNum, 10);
	EXPECT_EQ(cl.snap.ping, 999);
	EXPECT_EQ(SnapEntities(), (std::vector<std::pair<int, float>>{{3, 31}, {5, 55}, {9, 90}}));
	const std::string prints = vexltest::captured;
	EXPECT_NE(prints.find("  unchanged: 3\n"), std::string::npos);
	EXPECT_NE(prints.find("  delta: 7\n"), std::string::npos);
	EXPECT_NE(prints.find("  baseline: 9\n"), std::string::npos);
	EXPECT_NE(prints.find("   snapshot:11  delta:10  ping:999\n"), std::string::npos);
	EXPECT_TRUE(cl.snapshots[10].valid);
	Cvar_Set("cl_shownet", "0");

	// Message 43 fills slot 11 and clears the slots it jumped over; a delta
	// 33 messages back from 44 names message 11, which is gone, and one from
	// 12 names a cleared slot. Both are read to the end and dropped, so the
	// command after them still arrives.
	SnapshotFields later;
	later.serverTime = 1100;
	ServerMessage m43;
	m43.Snapshot(later);
	Parse(m43, 43);
	EXPECT_FALSE(cl.snapshots[12].valid);
	struct {
		int deltaBack;
		const char *print;
	} stale[] = {{33, "Delta frame too old.\n"}, {32, "Delta from invalid frame (not supposed to happen!).\n"}};
	for (const auto &c : stale) {
		vexltest::StartPrintCapture();
		SnapshotFields f = later;
		f.serverTime = 1150;
		f.deltaBack = c.deltaBack;
		ServerMessage m;
		m.Snapshot(f).ServerCommand(clc.serverCommandSequence + 1, c.print);
		Parse(m, 44);
		EXPECT_EQ(vexltest::captured, c.print);
		EXPECT_EQ(cl.snap.messageNum, 43);
		EXPECT_STREQ(clc.serverCommands[clc.serverCommandSequence & 63], c.print);
	}
}

TEST_F(ClParse, HostileSnapshotsEndTheConnection)
{
	ServerMessage gs;
	gs.Gamestate(0, {});
	Parse(gs, 1);

	SnapshotFields mask33;
	mask33.areaBytes = 33;
	ServerMessage m1;
	m1.Snapshot(mask33);
	EXPECT_EQ(ParseError(m1, 2), "CL_ParseSnapshot: Invalid size 33 for areamask.");

	const entityState_t null4 = Entity(4), e4 = Entity(4, 40);
	SnapshotFields truncated;
	truncated.entities = {{&null4, &e4}};
	truncated.endEntities = false;
	ServerMessage m2;
	m2.Snapshot(truncated);
	EXPECT_EQ(ParseError(m2, 3), "CL_ParsePacketEntities: end of message");
	EXPECT_FALSE(cl.snap.valid);

	// Message numbers a demo record can carry: the last one there is plays
	// on, twice; one below 0 was never sent.
	SnapshotFields plain;
	for (int sequence : {INT_MAX, INT_MAX}) {
		ServerMessage m;
		m.Snapshot(plain);
		EXPECT_EQ(ParseError(m, sequence), "<none>");
		EXPECT_EQ(cl.snap.messageNum, INT_MAX);
	}
	ServerMessage m3;
	m3.Snapshot(plain);
	EXPECT_EQ(ParseError(m3, INT_MIN), "CL_ParseSnapshot: bad message number -2147483648");
	EXPECT_EQ(cl.snap.messageNum, INT_MAX);
}

}  // namespace
