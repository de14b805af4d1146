// The project's game module running a level under the real server: the
// entities it spawns from the map, a player moved by its user commands, the
// door and its area portal, the module's console command, its error report
// and its saved-game files.
#include "tests/server/game_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "server/sv_main.h"
#include "world/bg_public.h"
#include "world/cm_public.h"

namespace game_test {
namespace {

class GameLevelTest : public GameTest {
protected:
	void SetUp() override
	{
		GameTest::SetUp();
		SpawnLevel();
		ASSERT_EQ(sv.state, SS_GAME);
	}

	static gentity_t *Door()
	{
		for (int i = 0; i < sv.num_entities; i++) {
			if (SV_GentityNum(i)->inuse && SV_GentityNum(i)->bmodel) {
				return SV_GentityNum(i);
			}
		}
		return nullptr;
	}

	static const playerState_t &Player() { return SV_GameClientNum(0)->ps; }

	// Spawns the test map written again with the keys given to the fixture
	// writer ("door:wait=1 start:angle=90").
	static void SpawnMapWith(const std::string &name, const std::string &keys)
	{
		const fs::path map = root / "cd" / BASEGAME / ("maps/" + name + ".bsp");
		const std::string cmd =
		    vexltest::FixtureWriter("game_map.py") + " " + vexltest::ShellQuote(map.string()) + " " + keys;
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
		SV_SpawnServer(name.c_str(), 0, 0);
	}

	// The names of the sounds the client's next snapshot starts on `entnum`.
	static std::vector<std::string> SoundsOn(const client_t *cl, int entnum)
	{
		std::vector<std::string> names;
		for (int i = 0; i < cl->numSounds; i++) {
			if (cl->sounds[i].entnum == entnum && !cl->sounds[i].stop) {
				names.push_back(SV_GetConfigstring(CSTR_SOUNDS + cl->sounds[i].soundIndex));
			}
		}
		return names;
	}

	// Runs msec of game time in 50 ms steps, the player pressing forward
	// (and down to crouch); `each` runs after every step.
	static void WalkForward(client_t *cl, int msec, bool crouch = false, signed char forward = 127,
	                        const std::function<void()> &each = nullptr)
	{
		for (int t = 0; t < msec; t += 50) {
			usercmd_t cmd;
			memset(&cmd, 0, sizeof(cmd));
			svs.time += 50;
			cmd.serverTime = svs.time;
			cmd.forwardmove = forward;
			cmd.upmove = crouch ? -127 : 0;
			SV_ClientThink(cl, &cmd);
			ge->RunFrame(svs.time, 50);
			SV_CheckGameError();
			if (each) {
				each();
			}
		}
	}
};

TEST_F(GameLevelTest, SpawnsTheEntitiesOfTheMap)
{
	Cmd_TokenizeString("entitylist");
	captured.clear();
	EXPECT_TRUE(SV_GameCommand());
	EXPECT_EQ(captured,
	          "   2 info_player_start\n"
	          "   3 func_door\n"
	          "   4 misc_model\n"
	          "   5 misc_model\n"
	          "   6 misc_model\n"
	          "   7 info_sky_camera\n"
	          "1022 worldspawn\n");
	EXPECT_EQ(sv.num_entities, 8);
	EXPECT_STREQ(SV_GetConfigstring(2), "Demo room");

	const gentity_t *beacon = SV_GentityNum(4), *hidden = SV_GentityNum(5), *child = SV_GentityNum(6);
	EXPECT_TRUE(beacon->svFlags & SVF_BROADCAST);
	EXPECT_TRUE(hidden->svFlags & SVF_NOCLIENT);
	EXPECT_EQ(child->s.parent, 4);
	EXPECT_EQ(beacon->s.parent, ENTITYNUM_NONE);
	EXPECT_STREQ(SV_GetConfigstring(CSTR_MODELS + beacon->s.modelindex), "models/crate.tik");

	// The door is the inline model and fills the portal between the rooms.
	const gentity_t *door = Door();
	ASSERT_NE(door, nullptr);
	EXPECT_EQ(door->s.modelindex, 1);
	EXPECT_TRUE(door->linked);
	const svEntity_t *svDoor = SV_SvEntityForGentity(door);
	EXPECT_NE(svDoor->areanum, svDoor->areanum2);
	EXPECT_NE(svDoor->areanum2, -1);
	EXPECT_FALSE(CM_AreasConnected(0, 1));
	// Its sound is in the game state clients load with the level.
	EXPECT_STREQ(SV_GetConfigstring(CSTR_SOUNDS + 1), "sound/tone_low.wav");

	// The sky camera turns the server's sky portal on and is linked, so
	// that snapshots carry it and what it sees.
	const gentity_t *camera = SV_GentityNum(7);
	EXPECT_TRUE(sv.skyPortal);
	EXPECT_TRUE(camera->linked);
	EXPECT_FALSE(camera->svFlags & SVF_NOCLIENT);
	EXPECT_EQ(camera->s.renderfx, RENDERFX_SKYORIGIN);
	EXPECT_EQ(camera->s.modelindex, 0);
	const vec3_t origin = {200, -100, 64}, angles = {0, 90, 0};
	EXPECT_TRUE(VectorCompare(camera->s.origin, origin));
	EXPECT_TRUE(VectorCompare(camera->s.angles, angles));
}

// The server takes one sky origin: a map with two keeps the first, with a
// warning, and its snapshots go out.
TEST_F(GameLevelTest, ASecondSkyCameraIsRefused)
{
	const fs::path map = root / "cd" / BASEGAME / "maps/twosky.bsp";
	const std::string cmd = vexltest::FixtureWriter("game_map.py") + " " + vexltest::ShellQuote(map.string()) + " twosky";
	ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
	captured.clear();
	SV_SpawnServer("twosky", 0, 0);
	EXPECT_NE(captured.find("WARNING: a second info_sky_camera at -200 100 64 is ignored\n"), std::string::npos)
	    << captured;
	int cameras = 0;
	for (int i = 0; i < sv.num_entities; i++) {
		cameras += SV_GentityNum(i)->inuse && (SV_GentityNum(i)->s.renderfx & RENDERFX_SKYORIGIN);
	}
	EXPECT_EQ(cameras, 1);
	client_t *cl = EnterLocalClient();
	EXPECT_EQ(DropError([&] { SV_SendClientSnapshot(cl); }), "<none>");
}

TEST_F(GameLevelTest, AnUnknownConsoleCommandIsLeftToOthers)
{
	Cmd_TokenizeString("nosuchcommand");
	EXPECT_FALSE(SV_GameCommand());
}

// The player walks to the doorway: the movement's traces through the
// server stop it at the door, the door rises and opens the portal; the
// player ducks through (the doorway is as high as a standing player), and
// once it has gone the door comes down and shuts the portal again.
TEST_F(GameLevelTest, APlayerWalksThroughTheDoorWhichOpensAndShutsThePortal)
{
	client_t *cl = EnterLocalClient();
	EXPECT_FLOAT_EQ(Player().origin[0], -128.0f);
	EXPECT_NEAR(Player().origin[2], 0.0f, 0.25f) << "the start is dropped to the floor";
	const gentity_t *door = Door();
	EXPECT_TRUE(SoundsOn(cl, door->s.number).empty());

	WalkForward(cl, 800);
	EXPECT_NEAR(Player().origin[0], -8.0f - PM_HULL_HALFWIDTH, 0.5f) << "the door stops the player";
	EXPECT_TRUE(CM_AreasConnected(0, 1));
	EXPECT_GT(door->currentOrigin[2], 0.0f);
	EXPECT_EQ(SoundsOn(cl, door->s.number), std::vector<std::string>{"sound/tone_low.wav"}) << "it sounds as it starts";

	WalkForward(cl, 4000, true);
	EXPECT_GT(Player().origin[0], 100.0f);
	EXPECT_GT(SV_GentityNum(0)->linkcount, 10);

	WalkForward(cl, 5000, true);
	EXPECT_FLOAT_EQ(door->currentOrigin[2], 0.0f);
	EXPECT_FALSE(CM_AreasConnected(0, 1));
	EXPECT_EQ(SoundsOn(cl, door->s.number), (std::vector<std::string>{"sound/tone_low.wav", "sound/tone_low.wav"}))
	    << "and again as it comes down";
}

// A broken or hostile map's door keys that no door could mean give the
// door of the default keys: it rises as fast and stays up as long.
TEST_F(GameLevelTest, DoorKeysNoDoorCouldMeanGiveTheDefaults)
{
	// The door's height every 50 ms while the player walks up to it and
	// back away again, on the test map with the door's keys given.
	const auto heights = [&](const std::string &name, const std::string &keys) {
		SpawnMapWith(name, keys);
		client_t *cl = EnterLocalClient();
		const gentity_t *door = Door();
		std::vector<float> z;
		const auto sample = [&] { z.push_back(door->currentOrigin[2]); };
		WalkForward(cl, 800, false, 127, sample);
		WalkForward(cl, 6000, false, -127, sample);
		return z;
	};
	const std::vector<float> standard = heights("doordefault", "");
	ASSERT_FALSE(standard.empty());
	EXPECT_GT(*std::max_element(standard.begin(), standard.end()), 64.0f) << "the door opens";
	EXPECT_EQ(standard.back(), 0.0f) << "and shuts again";

	const char *const cases[] = {
	    "door:speed=nan", "door:speed=inf", "door:speed=-1e30", "door:wait=1e10",
	    "door:wait=nan",  "door:wait=-inf", "door:wait=1e10 door:speed=nan",
	};
	for (const char *keys : cases) {
		EXPECT_EQ(heights("doorbroken", keys), standard) << keys;
	}
}

// A player start turned by an angle that is no direction or past any turn
// still lets the player in, looking along a real direction.
TEST_F(GameLevelTest, APlayerEntersAtAStartOfAnyAngle)
{
	for (const char *angle : {"nan", "-inf", "1e10", "-3e38"}) {
		SpawnMapWith("startangle", std::string("start:angle=") + angle);
		client_t *cl = EnterLocalClient();
		for (int i = 0; i < 3; i++) {
			EXPECT_TRUE(std::isfinite(Player().viewangles[i])) << angle << ", angle " << i;
		}
		WalkForward(cl, 100);
		EXPECT_NEAR(Player().origin[0], -128.0f, 32.0f) << angle << ": it enters at the start";
	}
}

TEST_F(GameLevelTest, AModuleErrorInAClientThinkDropsTheLevel)
{
	client_t *cl = EnterLocalClient();
	// The module finds its player gone and reports it.
	SV_GentityNum(0)->inuse = 0;
	usercmd_t cmd;
	memset(&cmd, 0, sizeof(cmd));
	cmd.serverTime = svs.time + 50;

	comError_t error{};
	try {
		SV_ClientThink(cl, &cmd);
		FAIL() << "no error";
	} catch (const comError_t &e) {
		error = e;
	}
	EXPECT_EQ(error.level, ERR_DROP);
	EXPECT_STREQ(com_errorMessage, "ClientThink: entity 0 is not a player in the game");

	// What the frame loop does with it.
	Com_ErrorCleanup(error);
	EXPECT_EQ(ge, nullptr);
	EXPECT_EQ(com_sv_running->integer, 0);
	EXPECT_EQ(com_errorEntered, 0);
}

std::string ReadOutput(const fs::path &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(GameLevelTest, TheModuleSavesAndRestoresTheLevelAndThePlayer)
{
	client_t *cl = EnterLocalClient();
	WalkForward(cl, 300);
	vec3_t origin;
	VectorCopy(Player().origin, origin);

	ge->WritePersistant("save/test.spv");
	ge->WriteLevel("save/test.sav", 0);
	const fs::path saves = root / "user" / BASEGAME / "save";
	const std::string level = ReadOutput(saves / "test.sav");
	ASSERT_EQ(level.size(), 44u);
	EXPECT_EQ(level.substr(0, 4), "VGLV");
	EXPECT_EQ(ReadOutput(saves / "test.spv").substr(0, 4), "VGPS");

	EXPECT_TRUE(ge->LevelArchiveValid("save/test.sav"));
	EXPECT_FALSE(ge->LevelArchiveValid("save/missing.sav"));
	std::ofstream(saves / "short.sav", std::ios::binary) << level.substr(0, 40);
	EXPECT_FALSE(ge->LevelArchiveValid("save/short.sav"));
	EXPECT_FALSE(ge->ReadLevel("save/short.sav"));

	// A fresh level read back from the files puts the player where it was.
	ge->Cleanup();
	EXPECT_TRUE(ge->ReadLevel("save/test.sav"));
	EXPECT_TRUE(ge->ReadPersistant("save/test.spv"));
	EXPECT_TRUE(Door() != nullptr);
	usercmd_t cmd;
	memset(&cmd, 0, sizeof(cmd));
	cmd.serverTime = svs.time;
	SV_ClientEnterWorld(cl, &cmd);
	EXPECT_FLOAT_EQ(Player().origin[0], origin[0]);
	EXPECT_FLOAT_EQ(Player().origin[1], origin[1]);
	EXPECT_FLOAT_EQ(Player().origin[2], origin[2]);
	EXPECT_EQ(Player().stats[0], 100);
}

}  // namespace
}  // namespace game_test
