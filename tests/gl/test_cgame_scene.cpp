// The project's client-game module, loaded from its shared object, draws a
// snapshot through the real renderer on the X server: the demo map, the
// crate and the skeletal stalk as entities, seen from the predicted eye.
// The test plays the client's side of the import table.
#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <map>
#include <string>
#include <vector>

#include "client/cg_public.h"
#include "common/cmd.h"
#include "tests/gl/scene_driver.h"

using namespace vexltest;

namespace {

using Rgb = SceneDriver::Rgb;
const Rgb kBlack = {0, 0, 0};

// What the client holds for the module: the game state, the snapshots
// (the newest is `snap`; the client keeps 32) and the reliable commands,
// and what the module printed and played.
struct FakeClient {
	SceneDriver *scene = nullptr;
	cgGameState_t gameState{};
	snapshot_t snap{};
	int snapNum = 0;
	std::map<int, snapshot_t> older;
	std::map<int, std::string> commands;
	std::string printed;
	int registeredSounds = 0;
	std::vector<std::string> played;  // "start <entity> <channel> <sound>", "stop <entity> <channel>"
};
FakeClient client;

void Printf(const char *fmt, ...)
{
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	client.printed += text;
}

cgameImport_t Imports()
{
	cgameImport_t i{};
	i.Printf = Printf;
	i.DPrintf = Printf;
	i.Error = RefError;
	i.Cmd_Argc = Cmd_Argc;
	i.Cmd_Argv = Cmd_Argv;
	i.Cmd_Args = Cmd_Args;
	i.AddCgameCommand = [](const char *) {};
	i.UpdateLoadingScreen = [] {};
	// The scene driver has loaded the map into both.
	i.CM_LoadMap = [](const char *) {};
	i.LoadWorldMap = [](const char *) {};
	i.BeginRegistration = [] {};
	i.CM_InlineModel = CM_InlineModel;
	i.CM_PointContents = CM_PointContents;
	i.CM_TransformedPointContents = CM_TransformedPointContents;
	i.CM_BoxTrace = CM_BoxTrace;
	i.CM_TransformedBoxTrace = CM_TransformedBoxTrace;
	i.S_RegisterSound = [](const char *) { return ++client.registeredSounds; };
	i.S_StartSound = [](const vec3_t, int entnum, int channel, sfxHandle_t sfx, float, float) {
		client.played.push_back("start " + std::to_string(entnum) + " " + std::to_string(channel) + " " +
		                        std::to_string(sfx));
	};
	i.S_StopSound = [](int entnum, int channel) {
		client.played.push_back("stop " + std::to_string(entnum) + " " + std::to_string(channel));
	};
	i.S_ClearLoopingSounds = [] {};
	i.S_AddLoopingSound = [](const vec3_t, const vec3_t, sfxHandle_t, float, float) {};
	i.S_UpdateEntity = [](int, const vec3_t, const vec3_t, int) {};
	i.S_Respatialize = [](int, const vec3_t, vec3_t[3]) {};
	const refexport_t *re = client.scene->re;
	i.ClearScene = re->ClearScene;
	i.RenderScene = re->RenderScene;
	i.RegisterModel = re->RegisterModel;
	i.RegisterShader = re->RegisterShader;
	i.AddRefEntityToScene = re->AddRefEntityToScene;
	i.TIKI_GetHandle = re->TIKI_GetHandle;
	i.TIKI_NumAnims = TIKI_NumAnims;
	i.TIKI_Anim_NumFrames = TIKI_Anim_NumFrames;
	i.TIKI_Frame_Time = TIKI_Frame_Time;
	i.GetGameState = [](cgGameState_t *gs) { *gs = client.gameState; };
	i.GetGlconfig = [](glconfig_t *config) { *config = client.scene->config; };
	i.GetCurrentSnapshotNumber = [](int *num, int *time) {
		*num = client.snapNum;
		*time = client.snap.serverTime;
	};
	i.GetSnapshot = [](int num, snapshot_t *out) {
		if (num == client.snapNum) {
			*out = client.snap;
			return 1;
		}
		const auto found = client.older.find(num);
		if (num <= client.snapNum - 32 || found == client.older.end()) {
			return 0;
		}
		*out = found->second;
		return 1;
	};
	i.GetCurrentCmdNumber = [] { return 0; };
	i.GetUserCmd = [](int, usercmd_t *) { return 0; };
	i.GetServerCommand = [](int n) {
		const auto found = client.commands.find(n);
		Cmd_TokenizeString(found == client.commands.end() ? "" : found->second.c_str());
		return (int)(found != client.commands.end());
	};
	return i;
}

const cgameExport_t *LoadModule()
{
	static const cgameExport_t *exports = [] {
		void *module = dlopen(VEXL_BINARY_DIR "/modules/cgame.so", RTLD_NOW | RTLD_LOCAL);
		EXPECT_NE(module, nullptr) << dlerror();
		auto entry = module ? (const cgameExport_t *(*)(void))dlsym(module, "GetCGameAPI") : nullptr;
		return entry ? entry() : nullptr;
	}();
	return exports;
}

// The demo map with its lights, the crate and the stalk, loaded by the
// collision model and the renderer.
class DemoModelsScene : public testing::Test {
protected:
	SceneDriver scene;

	void SetUp() override
	{
		scene.WriteDemoContent();
		const std::string game = ShellQuote(scene.Game().string());
		// The demo map with its lights, as the demo content has it.
		ASSERT_EQ(RunCommand(FixtureWriter("bspmap.py") + " write demosky " +
		                     ShellQuote((scene.Game() / "maps" / "demo.bsp").string()))
		              .status,
		          0);
		ASSERT_EQ(RunCommand(FixtureWriter("tiki.py") + " demo " + game).status, 0);
		// The stalk and the sky's pictures as the demo content writes them.
		const std::string demo = ShellQuote(VEXL_PYTHON) + " -c " +
		                         ShellQuote("import runpy, sys; d = runpy.run_path(sys.argv[1]); "
		                                    "d['write_demo_posed_models'](sys.argv[2]); d['write_demo_sky'](sys.argv[2])") +
		                         " " + ShellQuote(VEXL_SOURCE_DIR "/tools/build_demo.py") + " " + game;
		const CommandResult r = RunCommand(demo + " 2>&1");
		ASSERT_EQ(r.status, 0) << r.output;
		int checksum = 0;
		CM_LoadMap("maps/demo.bsp", 0, &checksum);
		scene.Start("demo");
	}
	void TearDown() override { scene.Stop(); }
};

class GlCgameScene : public DemoModelsScene {
protected:
	const cgameExport_t *cge = nullptr;

	void SetUp() override
	{
		DemoModelsScene::SetUp();
		if (HasFatalFailure()) {
			return;
		}
		client = FakeClient{};
		client.scene = &scene;
		SetConfigStrings({{CSTR_SERVERINFO, "\\mapname\\demo"},
		                  {CSTR_MODELS + 1, "models/crate.tik"},
		                  {CSTR_MODELS + 2, "models/stalk.tik"}});
		cge = LoadModule();
		ASSERT_NE(cge, nullptr);
		const cgameImport_t imports = Imports();
		cge->Init(&imports, 0, 0);
	}
	void TearDown() override
	{
		if (cge) {
			cge->Shutdown();
		}
		DemoModelsScene::TearDown();
	}

	static void SetConfigStrings(const std::map<int, std::string> &strings)
	{
		cgGameState_t &gs = client.gameState;
		gs.dataCount = 1;
		for (const auto &[index, text] : strings) {
			gs.offsets[index] = gs.dataCount;
			memcpy(gs.stringData + gs.dataCount, text.c_str(), text.size() + 1);
			gs.dataCount += (int)text.size() + 1;
		}
	}

	// A new snapshot: the player's eye at `eye` looking along `yaw`, with
	// the entities and the reliable commands up to `commands`.
	static void Snapshot(const vec3_t eye, float yaw, const std::vector<entityState_t> &entities, int commands = 0,
	                     float pitch = 0)
	{
		if (client.snapNum) {
			client.older[client.snapNum] = client.snap;
		}
		snapshot_t &s = client.snap;
		s = {};
		s.serverTime = 1000;
		VectorCopy(eye, s.ps.origin);
		s.ps.delta_angles[PITCH] = (int)(pitch * 65536 / 360) & 65535;
		s.ps.delta_angles[YAW] = (int)(yaw * 65536 / 360) & 65535;
		s.numEntities = (int)entities.size();
		for (size_t i = 0; i < entities.size(); i++) {
			s.entities[i] = entities[i];
		}
		s.serverCommandSequence = commands;
		client.snapNum++;
	}

	static entityState_t Entity(int number, int model, const vec3_t origin, float yaw = 0, int renderfx = 0)
	{
		entityState_t e{};
		e.number = number;
		e.modelindex = model;
		e.scale = 1;
		e.alpha = 1;
		e.parent = ENTITYNUM_NONE;
		e.renderfx = renderfx;
		VectorCopy(origin, e.origin);
		e.angles[YAW] = yaw;
		return e;
	}

	// The module's frame at `time` over a black window; `probe` reads it.
	template <typename F> void Frame(int time, F &&probe)
	{
		const vec3_t origin = {0, 0, 0}, angles = {0, 0, 0};
		scene.BeginView(origin, angles, kBlack);
		cge->DrawFrame(time, 0, 0);
		R_SyncRenderThread();
		probe();
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		scene.EndFrame();
	}
};

// The server's "print" commands reach the console; other commands print
// nothing.
TEST_F(GlCgameScene, ServerPrintsReachTheConsole)
{
	client.commands = {{1, "print \"Player entered the game\n\""}, {2, "cs 5 \"x\""}, {3, "print \"second\n\""}};
	const vec3_t eye = {-200, 0, 40};
	Snapshot(eye, 0, {}, 3);
	Frame(1000, [] {});
	EXPECT_EQ(client.printed, "Player entered the game\nsecond\n");
}

// Snapshots that arrive between two frames of the module are never shown,
// but their sounds and stops are played, oldest first, before the newest's;
// none twice, and none older than the 32 the client keeps. A module's first
// frame plays those of every snapshot since it started (a demo reads two in
// the frame that starts it), and none that came before: a module started
// again over a running game (a renderer restart) plays nothing twice.
TEST_F(GlCgameScene, TheSoundsOfEverySnapshotSinceTheLastShownArePlayed)
{
	cge->Shutdown();
	client.gameState = {};
	SetConfigStrings({{CSTR_SERVERINFO, "\\mapname\\demo"}, {CSTR_SOUNDS + 1, "sound/a.wav"}});
	const cgameImport_t imports = Imports();
	cge->Init(&imports, 0, 0);
	ASSERT_EQ(client.registeredSounds, 1);
	const vec3_t eye = {-200, 0, 40};
	// Snapshot `n` starts the sound on entity `n` (or stops channel 5 there).
	auto arrive = [&](int n, bool stop = false) {
		Snapshot(eye, 0, {});
		serverSound_t &sound = client.snap.sounds[client.snap.numSounds++];
		sound = {};
		sound.entnum = n;
		sound.channel = stop ? 5 : 0;
		sound.soundIndex = 1;
		sound.volume = sound.minDist = -1;
		sound.stop = stop;
	};
	auto frame = [&] {
		client.played.clear();
		Frame(1000, [] {});
		return client.played;
	};
	using Played = std::vector<std::string>;
	arrive(1);
	arrive(2);
	EXPECT_EQ(frame(), (Played{"start 1 0 1", "start 2 0 1"}));
	arrive(3);
	arrive(4, true);
	arrive(5);
	EXPECT_EQ(frame(), (Played{"start 3 0 1", "stop 4 5", "start 5 0 1"}));
	EXPECT_EQ(frame(), Played{});
	Played newest;
	for (int n = 6; n < 46; n++) {
		arrive(n);
		if (n >= 46 - 32) {
			newest.push_back("start " + std::to_string(n) + " 0 1");
		}
	}
	EXPECT_EQ(frame(), newest);

	cge->Shutdown();
	cge->Init(&imports, client.snapNum, 0);
	EXPECT_EQ(frame(), Played{});
	arrive(46);
	const Played started = frame();
	ASSERT_EQ(started.size(), 1u);
	EXPECT_EQ(started[0].rfind("start 46 0 ", 0), 0u) << started[0];
}

bool Green(const Rgb &c)
{
	return c[1] > c[0] + 50 && c[1] > c[2] + 40;
}

// The crate stands between the demo's red light (south of it) and the
// warm room light (north-west, above): seen from the south, the face
// towards the red light is lit red by the light sphere the module asks
// for. An effect the server sends reaches the renderer: with the fixed
// light the same face shows its planks' own colour, alike all over.
TEST_F(GlCgameScene, TikiModelsAreSphereLitWithTheStatesEffects)
{
	const vec3_t crate = {-64, -48, 0};
	const vec3_t south = {-64, -100, 8};
	// The face spans columns 262..378 and rows 182..298.
	const int probes[][2] = {{320, 240}, {290, 210}, {350, 210}, {290, 270}, {350, 270}};

	Snapshot(south, 90, {Entity(70, 1, crate)});
	Frame(0, [&] {
		for (const auto &p : probes) {
			const Rgb c = SceneDriver::Pixel(p[0], p[1]);
			EXPECT_GT(c[0], 40) << p[0] << "," << p[1];
			EXPECT_GT(c[0], 2 * c[1]) << p[0] << "," << p[1] << ": " << c[0] << " " << c[1] << " " << c[2];
			EXPECT_LE(c[2], c[1]) << p[0] << "," << p[1];
		}
	});

	Snapshot(south, 90, {Entity(70, 1, crate, 0, RENDERFX_FIXEDLIGHT)});
	Frame(0, [&] {
		const Rgb first = SceneDriver::Pixel(probes[0][0], probes[0][1]);
		// Planks (160, 110, 60) and seams (70, 45, 20) keep green at 0.64
		// to 0.69 of red.
		EXPECT_GE(first[1] * 100, first[0] * 62) << first[0] << " " << first[1];
		EXPECT_LE(first[1] * 100, first[0] * 70) << first[0] << " " << first[1];
		for (const auto &p : probes) {
			const Rgb c = SceneDriver::Pixel(p[0], p[1]);
			for (int k = 0; k < 3; k++) {
				EXPECT_NEAR(c[k], first[k], 2) << p[0] << "," << p[1] << " channel " << k;
			}
		}
	});
}

// The stalk (a strip 8 wide and 32 high, its tip bone from 16 up) plays its
// first animation on the module's clock: the tip leans 15 degrees to +x at
// 0 ms, to -x at 500 ms, within the strip's plane. Seen face on from 64
// units at the strip's middle height, a unit is 5 pixels and +x is to the
// right: the stem covers columns 300..340 below row 240, and 13 units above
// the joint (row 175) the tip covers about -1..8 units from the middle on
// the side it leans to.
TEST_F(GlCgameScene, SkeletalModelsArePosedInTheirAnimation)
{
	const vec3_t stalk = {128, 0, 0};
	const vec3_t eye = {128, -64, 16};
	Snapshot(eye, 90, {Entity(71, 2, stalk)});
	const struct {
		int time;
		bool right;
	} cases[] = {{0, true}, {500, false}, {1000, true}};
	for (const auto &c : cases) {
		Frame(c.time, [&] {
			EXPECT_TRUE(Green(SceneDriver::Pixel(320, 280))) << "stem at " << c.time;
			EXPECT_TRUE(Green(SceneDriver::Pixel(310, 260))) << "stem at " << c.time;
			EXPECT_EQ(Green(SceneDriver::Pixel(350, 175)), c.right) << "tip at " << c.time;
			EXPECT_EQ(Green(SceneDriver::Pixel(290, 175)), !c.right) << "tip at " << c.time;
			EXPECT_FALSE(Green(SceneDriver::Pixel(350, 260))) << "beside at " << c.time;
			EXPECT_FALSE(Green(SceneDriver::Pixel(290, 260))) << "beside at " << c.time;
		});
	}
}

// Under room 1's patch of portal sky, looking up: with a sky origin in the
// snapshot (the server sends one in the painted box east of the level) the
// patch shows the box's paint; without one the patch is not drawn.
TEST_F(GlCgameScene, TheSkyOriginOpensThePortalSky)
{
	const vec3_t camera = {464, 0, 64}, eye = {128, 0, 64};
	const entityState_t origin = Entity(72, 0, camera, 0, 0x2000);
	const Rgb paint = {230, 120, 30};
	const struct {
		bool sky;
		Rgb want;
	} cases[] = {{true, {(int)(paint[0] * tr.identityLight + 0.5f), (int)(paint[1] * tr.identityLight + 0.5f),
	                     (int)(paint[2] * tr.identityLight + 0.5f)}},
	             {false, kBlack}};
	for (const auto &c : cases) {
		Snapshot(eye, 0, c.sky ? std::vector<entityState_t>{origin} : std::vector<entityState_t>{}, 0, -90);
		Frame(0, [&] {
			const Rgb got = SceneDriver::Centre();
			for (int k = 0; k < 3; k++) {
				// The paint is uploaded at 16 bits a texel: 5 or 6 bits a channel.
				EXPECT_NEAR(got[k], c.want[k], 4) << "sky origin " << c.sky << " channel " << k;
			}
		});
	}
}

using GlWorldlessScene = DemoModelsScene;

// A scene without a world (an inventory cell, a HUD model) has no lights to
// gather: a model that asks for the light sphere there takes the identity
// light from all six sides, as a fixed-light model does, not black.
TEST_F(GlWorldlessScene, SphereLitModelsTakeTheIdentityLight)
{
	const refHandle_t crate = scene.re->RegisterModel("models/crate.tik");
	ASSERT_GT(crate, 0);
	auto draw = [&](int renderfx) {
		const vec3_t eye = {0, 0, 0}, angles = {0, 0, 0};
		scene.BeginView(eye, angles, kBlack);
		scene.view.sceneFlags = SCENEFLAG_NOWORLDMODEL;
		refEntity_t ent{};
		ent.hModel = crate;
		ent.scale = 1;
		ent.renderfx = renderfx;
		ent.anim_active = 1;
		ent.crossblend_lerp = ent.torso_crossblend_lerp = -1;
		// Its west face 40 units ahead, its middle on the view's centre.
		VectorSet(ent.origin, 48, 0, -8);
		VectorCopy(ent.origin, ent.oldorigin);
		AxisClear(ent.axis);
		for (int &tag : ent.bone_tag) {
			tag = -1;
		}
		scene.re->AddRefEntityToScene(&ent);
		scene.FinishView();
		const Rgb rgb = SceneDriver::Centre();
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		scene.EndFrame();
		return rgb;
	};
	const Rgb fixed = draw(RENDERFX_LIGHTING_SPHERE | RENDERFX_FIXEDLIGHT);
	ASSERT_GT(fixed[0], 40);
	const Rgb sphere = draw(RENDERFX_LIGHTING_SPHERE);
	for (int c = 0; c < 3; c++) {
		EXPECT_NEAR(sphere[c], fixed[c] * tr.identityLightByte / 255, 2) << "channel " << c;
	}
}

}  // namespace
