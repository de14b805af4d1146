// Saved games with the project's game module on the demo map: the four
// files of a save, the exact server header, loading back the server time
// and the door's area portal, and the refusals of bad names and damaged
// headers. Headers to load are written by tests/fixtures/savegame.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "server/sv_ccmds.h"
#include "server/sv_game.h"
#include "server/sv_savegame.h"
#include "sv_start.h"
#include "tests/support/drop_error.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using vexltest::captured;
using vexltest::DropError;

int32_t Long(const std::string &bytes, size_t at)
{
	return (int32_t)((uint32_t)(unsigned char)bytes[at] | (uint32_t)(unsigned char)bytes[at + 1] << 8 |
	                 (uint32_t)(unsigned char)bytes[at + 2] << 16 | (uint32_t)(unsigned char)bytes[at + 3] << 24);
}

std::string Field(const std::string &bytes, size_t at)
{
	return bytes.substr(at, 64);
}

std::string Padded(const std::string &text)
{
	return text + std::string(64 - text.size(), '\0');
}

// What the client's "dialog" command was asked to show.
std::vector<std::string> dialogArgs;
void FakeDialog(void)
{
	dialogArgs.clear();
	for (int i = 1; i < Cmd_Argc(); i++) {
		dialogArgs.push_back(Cmd_Argv(i));
	}
}

class SaveTest : public testing::Test {
protected:
	static inline fs::path root, saves;

	static void SetUpTestSuite()
	{
		if (svtest::StartServerServices("1")) {
			Cmd_AddCommand("dialog", FakeDialog);
		}
		root = vexltest::MakeTempDir("save");
		ASSERT_FALSE(root.empty());
		fs::create_directories(root / "cd" / BASEGAME);
		fs::create_directories(root / "user" / BASEGAME);
		saves = root / "user" / BASEGAME / "save";
	}

	static void TearDownTestSuite() { fs::remove_all(root); }

	void SetUp() override
	{
		// The module and the demo map come from the built demo content;
		// everything written lands in the scratch folder.
		vexltest::SetGameDirs({VEXL_BINARY_DIR "/demo", root / "cd", root / "user", root / "user"});
		Cvar_Set("config", "svf.cfg");
		Cvar_Set("sv_maxclients", "1");
		Cvar_Set("deathmatch", "0");
		Cvar_Set("developer", "0");
		FS_Startup(BASEGAME);
		fs::remove_all(saves);
		dialogArgs.clear();
		vexltest::StartPrintCapture();
	}

	void TearDown() override
	{
		vexltest::StopPrintCapture();
		com_errorEntered = 0;
		if (com_sv_running->integer) {
			SV_Shutdown("test over");
		}
		SV_ShutdownGameProgs();
		FS_Shutdown();
	}

	static std::string Run(const std::string &line)
	{
		captured.clear();
		Cmd_ExecuteString(line.c_str());
		return captured;
	}

	// The demo map with a live player standing where the server put it.
	static void StartGame()
	{
		Run("map demo");
		ASSERT_EQ(sv.state, SS_GAME) << captured;
		Cmd_TokenizeString("connect \"\\protocol\\1\\qport\\7\\challenge\\0\\name\\Saver\"");
		SV_DirectConnect(svtest::Loopback());
		ASSERT_EQ(svs.clients[0].state, CS_CONNECTED) << captured;
		usercmd_t cmd;
		memset(&cmd, 0, sizeof(cmd));
		cmd.serverTime = svs.time;
		SV_ClientEnterWorld(&svs.clients[0], &cmd);
		ASSERT_EQ(svs.clients[0].state, CS_ACTIVE);
	}

	// Puts the player in the doorway and lets the door notice.
	static void OpenDoor()
	{
		gentity_t *player = SV_GentityNum(0);
		VectorSet(player->currentOrigin, -24, 0, 1);
		SV_LinkEntity(player);
		for (int i = 0; i < 3; i++) {
			svs.time += 50;
			ge->RunFrame(svs.time, 50);
		}
	}

	static fs::path SaveFile(const std::string &name, const char *extension)
	{
		return saves / ("svf_" + name + "." + extension);
	}

	// Writes headers with the fixture writer.
	static void WriteHeaders(const std::string &jobsJson)
	{
		fs::create_directories(saves);
		const fs::path jobs = root / "jobs.json";
		std::ofstream(jobs) << jobsJson;
		const std::string cmd = vexltest::FixtureWriter("savegame.py") + " " + vexltest::ShellQuote(jobs.string());
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
	}
};

TEST_F(SaveTest, SaveWritesTheFilesAndTheExactHeader)
{
	StartGame();
	OpenDoor();
	ASSERT_TRUE(CM_AreasConnected(0, 1)) << "the door should be open";
	SV_ArchivePersistantFile(0);  // the working save, as a level change leaves it
	const int serverTime = svs.time;
	const int64_t before = (int64_t)time(nullptr);

	const std::string out = Run("savegame test");
	EXPECT_EQ(out.substr(out.size() - 6), "Done.\n") << out;
	const int64_t after = (int64_t)time(nullptr);
	EXPECT_STREQ(svs.saveName, "current");
	EXPECT_TRUE(fs::exists(SaveFile("test", "sav")));
	EXPECT_TRUE(fs::exists(SaveFile("test", "spv")));
	// No client runs here, so no screenshot is asked for.
	EXPECT_FALSE(fs::exists(SaveFile("test", "tga")));

	// The demo map's areas: the two rooms and the sky camera's box.
	const std::string ssv = vexltest::ReadText(SaveFile("test", "ssv"));
	ASSERT_EQ(ssv.size(), 200u + 4u + 4u * 3u * 3u);
	EXPECT_GE(Long(ssv, 0), before);
	EXPECT_LE(Long(ssv, 0), after);
	EXPECT_EQ(Long(ssv, 4), serverTime);
	EXPECT_EQ(Field(ssv, 8), Padded("Demo room"));
	EXPECT_EQ(Field(ssv, 72), Padded("demo"));
	EXPECT_EQ(Field(ssv, 136), Padded("test"));
	EXPECT_EQ(Long(ssv, 200), 3);
	// Only the door's portal is open, both ways.
	const int open[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}};
	for (int from = 0; from < 3; from++) {
		for (int to = 0; to < 3; to++) {
			EXPECT_EQ(Long(ssv, 204 + 4 * (3 * from + to)), open[from][to]) << from << " to " << to;
		}
	}
}

TEST_F(SaveTest, LoadRestoresServerTimeAndThePortal)
{
	StartGame();
	OpenDoor();
	Run("savegame test");
	const int savedTime = svs.time;

	// A new game: the door is shut and the clock starts again.
	Run("map demo");
	ASSERT_FALSE(CM_AreasConnected(0, 1));
	ASSERT_NE(svs.time, savedTime);

	const std::string out = Run("loadgame test");
	EXPECT_EQ(out.rfind("Loading game...test\n", 0), 0u) << out;
	EXPECT_EQ(sv.state, SS_GAME) << out;
	EXPECT_EQ(svs.time, savedTime);
	EXPECT_TRUE(CM_AreasConnected(0, 1));
	EXPECT_STREQ(svs.saveName, "current");
	// The level went on from the save rather than being spawned afresh.
	EXPECT_EQ(out.find("Savegame not found"), std::string::npos) << out;
}

TEST_F(SaveTest, AutomaticSavesTakeTheFirstFreeNameAndSayStarting)
{
	StartGame();
	WriteHeaders("[{\"path\":\"" + SaveFile("demo0000", "ssv").string() + "\"},{\"path\":\"" +
	             SaveFile("demo0001", "ssv").string() + "\"},{\"path\":\"" + SaveFile("demo0002", "ssv").string() +
	             "\"}]");
	std::ofstream(SaveFile("demo0003", "ssv"));  // empty: free
	const std::string out = Run("autosavegame");
	EXPECT_EQ(out.substr(out.size() - 6), "Done.\n") << out;
	const std::string ssv = vexltest::ReadText(SaveFile("demo0003", "ssv"));
	ASSERT_GE(ssv.size(), 200u);
	EXPECT_EQ(Field(ssv, 8), Padded("Starting Demo room"));
	EXPECT_EQ(Field(ssv, 136), Padded("demo0003"));
}

TEST_F(SaveTest, SavingIsRefusedOutsideALivePlayersGame)
{
	EXPECT_EQ(Run("savegame x"), "You must be in a game to save.\n");
	// A player joined to another server is in a game, not one to save.
	for (const connectionState_t state : {CA_CONNECTED, CA_LOADING, CA_ACTIVE}) {
		cls.state = state;
		EXPECT_EQ(Run("savegame x"),
		          "Can't savegame in a game on another server: saved games are for a game of one player.\n")
		    << state;
	}
	cls.state = CA_DISCONNECTED;
	StartGame();
	Cvar_Set("deathmatch", "1");
	EXPECT_EQ(Run("savegame x"), "Can't savegame in a deathmatch\n");
	Cvar_Set("deathmatch", "0");
	SV_GameClientNum(0)->ps.stats[0] = 0;
	EXPECT_EQ(Run("savegame x"), "Can't savegame when dead\n");
	SV_GameClientNum(0)->ps.stats[0] = 100;

	// Names that are not plain names never become files or command text,
	// and the operator is told so.
	for (const char *name : {"..", "a/b", "a\\\\b", "x;quit", "\"a b\"", "name-that-is-far-too-long-for-a-save-name-x"}) {
		EXPECT_NE(Run(std::string("savegame ") + name).find("Bad savedir.\n"), std::string::npos) << name;
	}
	EXPECT_FALSE(fs::exists(saves)) << "nothing may be written";
}

TEST_F(SaveTest, LoadCommandRefusals)
{
	struct Case {
		const char *line;
		const char *first;  // the first line printed
		const char *last;   // the last one (a module load may print between)
	};
	const Case cases[] = {
	    {"loadgame", "USAGE: loadgame <name>\n", ""},
	    {"loadgame a b", "USAGE: loadgame <name>\n", ""},
	    {"loadgame ..", "Loading game.....\n", "Bad savedir.\n"},
	    {"loadgame x;quit", "Loading game...x;quit\n", "Bad savedir.\n"},
	    {"loadgame nosuch", "Loading game...nosuch\n", "Savegame not found.\n"},
	    {"loadbrokengame", "USAGE: loadbrokengame <name>\n", ""},
	    {"loadbrokengame ../x", "Loading broken game...../x\n", "Bad savedir.\n"},
	};
	for (const Case &c : cases) {
		const std::string out = Run(c.line);
		EXPECT_EQ(out.rfind(c.first, 0), 0u) << c.line << "\n" << out;
		const std::string last = c.last;
		EXPECT_TRUE(out.size() >= last.size() && out.compare(out.size() - last.size(), last.size(), last) == 0)
		    << c.line << "\n" << out;
	}
	EXPECT_STREQ(svs.saveName, "current");
}

// Saved games are single-player: a game a second player is in is not
// loaded over, and the player is told why, while a game with room for
// others that one plays alone is.
TEST_F(SaveTest, LoadingWaitsForAGameOfOnePlayer)
{
	Cvar_Set("sv_maxclients", "2");
	StartGame();
	ASSERT_EQ(sv_maxclients->integer, 2);
	Run("savegame solo");
	svs.clients[1].state = CS_CONNECTED;
	EXPECT_EQ(Run("loadgame solo"),
	          "Can't loadgame with 2 players in the game: saved games are for a game of one player.\n");
	svs.clients[1].state = CS_FREE;
	const std::string out = Run("loadgame solo");
	EXPECT_EQ(out.rfind("Loading game...solo\n", 0), 0u) << out;
	EXPECT_EQ(sv.state, SS_GAME) << out;
}

TEST_F(SaveTest, SaveTheModuleRejectsAsksThePlayer)
{
	StartGame();
	Run("savegame broken");
	std::ofstream(SaveFile("broken", "sav"), std::ios::binary) << "not a level";
	Run("loadgame broken");
	const std::vector<std::string> expected = {"",   "",   "loadbrokengame broken", "260", "150",
	                                           "textures\\menu\\invalid", "textures\\menu\\okbutton",
	                                           "textures\\menu\\cancelbutton"};
	EXPECT_EQ(dialogArgs, expected) << captured;
	EXPECT_STREQ(svs.saveName, "current");

	// Asked to go ahead, the level starts fresh from the map.
	const std::string out = Run("loadbrokengame broken");
	EXPECT_EQ(out.rfind("Loading broken game...broken\n", 0), 0u) << out;
	EXPECT_EQ(sv.state, SS_GAME);
	EXPECT_FALSE(CM_AreasConnected(0, 1));
}

TEST_F(SaveTest, DamagedHeadersAreRefusedBeforeAnythingChanges)
{
	struct Case {
		const char *name;
		const char *job;  // fields of the writer's job besides the path
		const char *problem;
	};
	const Case cases[] = {
	    {"good", "", nullptr},
	    {"unterminated", "\"raw_comment\":\"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\"", "unterminated text field"},
	    {"short", "\"truncate\":150", "file is truncated"},
	    {"noareas", "\"truncate\":200", "file is truncated"},
	    {"cutcounts", "\"truncate\":210", "file is truncated"},
	    {"morecounts", "\"numAreas\":3,\"counts\":[0,0,0,0]", "file is truncated"},
	    {"fewercounts", "\"numAreas\":1,\"counts\":[0,0,0,0]", "bad area count"},
	    {"negative", "\"numAreas\":-1,\"counts\":[]", "bad area count"},
	    {"padded", "\"extra\":4", "bad area count"},
	    {"late", "\"serverTime\":1879048193", "bad server time"},
	    {"early", "\"serverTime\":-1", "bad server time"},
	    {"climbing", "\"mapName\":\"../demo\"", "bad map name"},
	    {"command", "\"mapName\":\"demo;quit\"", "bad map name"},
	    {"empty", "\"mapName\":\"\"", "bad map name"},
	};
	std::string jobs = "[";
	for (const Case &c : cases) {
		const std::string job = c.job;
		jobs += std::string(jobs.size() > 1 ? "," : "") + "{\"path\":\"" + SaveFile(c.name, "ssv").string() + "\"" +
		        (job.empty() ? "" : ",") + job + "}";
	}
	WriteHeaders(jobs + "]");

	for (const Case &c : cases) {
		captured.clear();
		savegameHeader_t header;
		const qboolean ok = SV_ReadSavegameHeader(c.name, &header);
		if (!c.problem) {
			EXPECT_TRUE(ok) << captured;
			EXPECT_STREQ(header.mapName, "demo");
			EXPECT_EQ(header.serverTime, 5000);
			continue;
		}
		EXPECT_FALSE(ok) << c.name;
		EXPECT_EQ(captured, std::string("Damaged savegame save/svf_") + c.name + ".ssv: " + c.problem + "\n");
	}

	// Through the command: the running level is left as it was.
	StartGame();
	const int time = svs.time;
	std::ofstream(SaveFile("late", "sav"), std::ios::binary) << "x";
	Run("loadbrokengame late");
	EXPECT_NE(captured.find("Damaged savegame save/svf_late.ssv: bad server time\n"), std::string::npos) << captured;
	EXPECT_EQ(svs.time, time);
	EXPECT_EQ(sv.state, SS_GAME);
	EXPECT_STREQ(svs.saveName, "current");
}

// A portal block that does not fit the map, or holds counts no level can
// reach, stops the load with a drop error.
TEST_F(SaveTest, DamagedPortalBlocksAreDropErrors)
{
	const struct {
		const char *name;
		const char *block;
		const char *error;
	} cases[] = {
	    {"other", "\"numAreas\":2,\"counts\":[0,0,0,0]", "numareaportals differs from save game"},
	    {"lowest", "\"numAreas\":3,\"counts\":[0,-2147483648,0,-2147483648,0,0,0,0,0]",
	     "CM_ReadPortalState: portal count out of range in save game"},
	    {"negative", "\"numAreas\":3,\"counts\":[0,-1,0,-1,0,0,0,0,0]",
	     "CM_ReadPortalState: portal count out of range in save game"},
	    {"huge", "\"numAreas\":3,\"counts\":[0,2147483647,0,2147483647,0,0,0,0,0]",
	     "CM_ReadPortalState: portal count out of range in save game"},
	};
	StartGame();
	OpenDoor();
	std::string jobs;
	for (const auto &c : cases) {
		Run(std::string("savegame ") + c.name);
		jobs += std::string(jobs.empty() ? "[" : ",") + "{\"path\":\"" + SaveFile(c.name, "ssv").string() +
		        "\",\"saveName\":\"" + c.name + "\"," + c.block + "}";
	}
	WriteHeaders(jobs + "]");
	for (const auto &c : cases) {
		EXPECT_EQ(DropError([&] { Run(std::string("loadgame ") + c.name); }), c.error) << c.name;
		// As the frame's error handling would, before the next load.
		com_errorEntered = 0;
		SV_Shutdown("dropped");
	}
}

}  // namespace
