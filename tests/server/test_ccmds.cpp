// The operator's commands: finding a player, the status table, the info
// listings, and the map commands on the demo map with the project's module.
#include "svf_fixture.h"

#include <filesystem>

#include "common/files.h"

using namespace svf_test;

namespace {

// Clearing the capture first means the returned copy holds the output of this one command, so it
// can be compared whole. Tests that call SV_Frame or Cbuf_Execute directly clear captured
// themselves.
std::string Exec(const std::string &line)
{
	captured.clear();
	Cmd_ExecuteString(line.c_str());
	return captured;
}

class CommandTest : public ServerTest {};

TEST_F(CommandTest, PlayerIsFoundBySlotOrByName)
{
	Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000));
	Q_strncpyz(Slot(1, CS_ACTIVE, IpAddress(10, 0, 0, 2, 5000))->name, "^1Red^7Baron", MAX_NAME_LENGTH);
	Slot(2, CS_ZOMBIE, IpAddress(10, 0, 0, 3, 5000));
	struct Case {
		const char *line;
		const char *output;
		int dropped;  // slot expected dropped, or -1
	};
	// PLAYER0 matches the name player0 that Slot gives slot 0, and slot 3 is left unset to be the
	// inactive case. Rows that expect a drop do not compare their output.
	const Case cases[] = {
	    {"kick", "Usage: kick <user>\n", -1},
	    {"kick a b", "Usage: kick <user>\n", -1},
	    {"kick 9", "Bad client slot: 9\n", -1},
	    {"kick 3", "Client 3 is not active\n", -1},
	    {"kick nobody", "User nobody is not on the server\n", -1},
	    {"kick REDBARON", "", 1},  // colour codes removed, letter case ignored
	    {"kick PLAYER0", "", 0},
	};
	for (const Case &c : cases) {
		// A successful kick leaves its slot a zombie, so both slots are made active again for each
		// row; otherwise a refusal listed after a drop would fail its state checks.
		svs.clients[0].state = CS_ACTIVE;
		svs.clients[1].state = CS_ACTIVE;
		const std::string out = Exec(c.line);
		if (c.dropped < 0) {
			EXPECT_EQ(out, c.output) << c.line;
			EXPECT_EQ(svs.clients[0].state, CS_ACTIVE) << c.line;
			EXPECT_EQ(svs.clients[1].state, CS_ACTIVE) << c.line;
		} else {
			EXPECT_EQ(svs.clients[c.dropped].state, CS_ZOMBIE) << c.line << "\n" << out;
			EXPECT_EQ(svs.clients[c.dropped].lastPacketTime, svs.time);
		}
	}
}

// The table above drops slot 0 when it has a network address, so the refusal here depends on the
// loopback address and not on the slot number.
TEST_F(CommandTest, HostPlayerCannotBeKicked)
{
	Slot(0, CS_ACTIVE, Loopback());
	EXPECT_EQ(Exec("kick 0"), "Can not kick host player\n");
	EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);
}

TEST_F(CommandTest, StatusTableRows)
{
	Cvar_Set("mapname", "demo");
	svs.time = 5000;
	client_t *connecting = Slot(0, CS_CONNECTED, IpAddress(10, 0, 0, 1, 27960), 1234);
	connecting->lastPacketTime = 4900;
	connecting->rate = 3000;
	client_t *playing = Slot(1, CS_ACTIVE, IpAddress(192, 168, 100, 200, 27961), 7);
	playing->ping = 12345;
	playing->rate = 25000;
	Q_strncpyz(playing->name, "SixteenCharsName", MAX_NAME_LENGTH);
	Slot(3, CS_ZOMBIE, IpAddress(10, 0, 0, 3, 1), 5)->lastPacketTime = 3000;
	// The lastmsg column is svs.time minus lastPacketTime: 5000 - 4900 = 100 and 5000 - 3000 =
	// 2000. A ping of 12345 is capped at 9999, and a state word replaces it for slots that are not
	// playing. Name and lastmsg together fill 23 characters, 7 + 13 + 3 for player0 and 16 + 6 + 1
	// for the sixteen-letter name, so that name does not shift the later columns. Slot 2 is unused
	// and gets no row.
	EXPECT_EQ(Exec("status"),
	          "map: demo\n"
	          "num score ping name            lastmsg address               qport rate\n"
	          "--- ----- ---- --------------- ------- --------------------- ----- -----\n"
	          "  0 CNCT player0             100 10.0.0.1:27960         1234  3000\n"
	          "  1 9999 SixteenCharsName      0 192.168.100.200:27961     7 25000\n"
	          "  3 ZMBI player3            2000 10.0.0.3:1                5     0\n"
	          "\n");
}

TEST_F(CommandTest, CommandsNeedARunningServer)
{
	Cvar_Set("sv_running", "0");
	com_frameTime = 123;  // not the frame of a spawn
	for (const char *line : {"kick 0", "status", "dumpuser 0", "restart"}) {
		EXPECT_EQ(Exec(line), "Server is not running.\n") << line;
	}
	// The listings work without one.
	EXPECT_EQ(Exec("serverinfo").rfind("Server info settings:\n", 0), 0u);
	// A search with rfind from position 0 can match only at the start, so 0 means the output
	// begins with this heading.
	EXPECT_EQ(Exec("systeminfo").rfind("System info settings:\n", 0), 0u);
}

TEST_F(CommandTest, DumpUserPrintsTheUserinfo)
{
	Q_strncpyz(Slot(0, CS_ACTIVE, IpAddress(10, 0, 0, 1, 5000))->userinfo,
	           "\\name\\player0\\rate\\3000\\password\\hunter2", MAX_INFO_STRING);
	EXPECT_EQ(Exec("dumpuser"), "Usage: info <userid>\n");
	const std::string out = Exec("dumpuser player0");
	EXPECT_EQ(out.rfind("userinfo\n--------\nname", 0), 0u) << out;
	EXPECT_NE(out.find("3000\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
	// The value has seven letters and the mask at least eight stars, so the mask does not copy the
	// password's length.
	EXPECT_NE(out.find("********\n"), std::string::npos) << out;
}

TEST_F(CommandTest, HeartbeatIsDueAtOnce)
{
	svs.nextHeartbeatTime = 999999;
	Exec("heartbeat");
	EXPECT_EQ(svs.nextHeartbeatTime, -9999999);
}

TEST_F(CommandTest, SayIsNotAServerCommandOnAListenServer)
{
	EXPECT_EQ(Exec("say hello"), "Unknown command \"say\"\n");
}

//
// The map commands, on the demo map with the project's game module.
//

class MapCommandTest : public ServerTest {
protected:
	static inline std::filesystem::path root;

	void SetUp() override
	{
		ServerTest::SetUp();
		// The client array is released before svs is zeroed, because the memset wipes the pointer
		// to it. The base fixture's server is undone here so that the map command has to start one
		// itself.
		free(svs.clients);
		memset(&svs, 0, sizeof(svs));
		memset(&sv, 0, sizeof(sv));
		Q_strncpyz(svs.saveName, "current", sizeof(svs.saveName));
		ge = nullptr;
		Cvar_Set("sv_running", "0");
		Cvar_Set("sv_maxclients", "1");
		char tmpl[] = "/tmp/vexl_ccmds_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root = tmpl;
		std::filesystem::create_directories(root / BASEGAME);
		Cvar_Set("fs_basepath", VEXL_BINARY_DIR "/demo");
		Cvar_Set("fs_cdpath", root.c_str());
		Cvar_Set("fs_userpath", root.c_str());
		Cvar_Set("fs_outputpath", root.c_str());
		Cvar_Set("fs_game", "");
		FS_Startup(BASEGAME);
	}

	void TearDown() override
	{
		// With com_errorEntered still set, unloading would only print a pending module error
		// instead of raising it. The server and module go down before the file system, and the
		// scratch folder is removed once nothing has it mounted.
		com_errorEntered = 0;
		SV_Shutdown("test over");
		SV_ShutdownGameProgs();
		FS_Shutdown();
		std::filesystem::remove_all(root);
		ServerTest::TearDown();
	}
};

TEST_F(MapCommandTest, MapChecksTheBaseNameAndSpawnsTheWholeName)
{
	// The part before the dollar sign names the file to look for, and a missing file leaves the
	// server state untouched.
	EXPECT_EQ(Exec("map nosuch$start"), "Can't find map maps/nosuch.bsp\n");
	EXPECT_EQ(sv.state, SS_NONE);
	const std::string out = Exec("map demo$start");
	EXPECT_NE(out.find("Server: demo$start\n"), std::string::npos) << out;
	EXPECT_EQ(sv.state, SS_GAME);
	EXPECT_STREQ(svs.mapName, "demo");
	EXPECT_STREQ(Cvar_VariableString("mapname"), "demo$start");
}

TEST_F(MapCommandTest, DevmapTurnsCheatsOnUnlessADeveloperRuns)
{
	struct Case {
		const char *developer;
		const char *line;
		const char *cheatsBefore;
		const char *cheatsAfter;
	};
	// With developer off, each row starts from the opposite of the expected value, so a command
	// that did nothing would fail. With developer on, each row starts from the value the command
	// would otherwise change.
	const Case cases[] = {
	    {"0", "devmap demo", "0", "1"},
	    {"0", "map demo", "1", "0"},
	    {"0", "DEVMAP demo", "1", "0"},  // the word is compared with its letter case
	    {"1", "map demo", "1", "1"},
	    {"1", "devmap demo", "0", "0"},
	};
	for (const Case &c : cases) {
		Cvar_Set("developer", c.developer);
		Cvar_Set("cheats", c.cheatsBefore);
		Exec(c.line);
		EXPECT_STREQ(Cvar_VariableString("cheats"), c.cheatsAfter) << c.line << " developer " << c.developer;
	}
}

TEST_F(MapCommandTest, RestartRespawnsOncePerFrame)
{
	com_frameTime = 5000;
	Exec("map demo$start");
	EXPECT_EQ(Exec("restart"), "");  // spawned in this very frame
	com_frameTime = 5050;
	const std::string out = Exec("restart");
	EXPECT_NE(out.find("Server: demo$start\n"), std::string::npos) << out;
	EXPECT_EQ(sv.serverId, 5050);
	// A spawn takes the frame time as its server id, and a restart keeps the old id beside the new
	// one: 5000, then 5050. An id equal to the current frame time makes a further restart do
	// nothing.
	EXPECT_EQ(sv.restartedServerId, 5000);
	EXPECT_EQ(Exec("restart"), "");
}

TEST_F(MapCommandTest, SingleplayerGametypeIsLeftByMap)
{
	Cvar_Set("g_gametype", "2");
	Exec("map demo");
	EXPECT_STREQ(Cvar_VariableString("g_gametype"), "0");
}

TEST_F(MapCommandTest, KillserverAndTheKillCvarStopTheServer)
{
	Exec("map demo");
	EXPECT_NE(Exec("killserver").find("----- Server Shutdown -----\n"), std::string::npos);
	EXPECT_EQ(com_sv_running->integer, 0);

	Exec("map demo");
	Cvar_Set("sv_killserver", "1");
	captured.clear();
	SV_Frame(50);
	EXPECT_NE(captured.find("----- Server Shutdown -----\n"), std::string::npos) << captured;
	EXPECT_EQ(com_sv_running->integer, 0);
	// The frame resets the cvar as it stops the server; left at 1, it would stop the next server
	// too.
	EXPECT_STREQ(Cvar_VariableString("sv_killserver"), "0");
}

TEST_F(MapCommandTest, TimeWrapRestartsThroughNextmap)
{
	Exec("map demo$start");
	// This time still fits a signed int, and the frame shuts the server down before the clock can
	// overflow. The new spawn waits as text in the command buffer, so the server stays down until
	// Cbuf_Execute runs, and the full name with $start is kept.
	svs.time = 0x70000001;
	SV_Frame(100);
	EXPECT_EQ(com_sv_running->integer, 0);
	captured.clear();
	Cbuf_Execute(0);
	EXPECT_NE(captured.find("Server: demo$start\n"), std::string::npos) << captured;
	EXPECT_EQ(com_sv_running->integer, 1);
}

}  // namespace
