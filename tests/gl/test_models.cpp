// Model entities drawn by the real GL on the X server: an MD3 quad at two
// frames, the vertex-animated demo crate and a skeletal quad whose bone a
// controller turns, each read back at the points where the fixtures'
// vertices project: flat, and lit by a world's light grid.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>

#include "renderer/sdl_video.h"
#include "renderer/tr_model.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

using Rgb = std::array<int, 3>;

const Rgb kRed = {200, 40, 40}, kGreen = {40, 200, 40}, kBlue = {40, 40, 200}, kGrey = {90, 90, 90};

class GlModelTest : public testing::Test {
protected:
	RendererTestEnv env;
	const refexport_t *exports = nullptr;
	glconfig_t config{};

	fs::path Game() const { return env.Root() / "base" / BASEGAME; }

	static void Run(const std::string &cmd)
	{
		const CommandResult r = RunCommand(cmd);
		ASSERT_EQ(r.status, 0) << cmd << "\n" << r.output;
	}
	void Flat(const std::string &name, const Rgb &c)
	{
		const std::string rgba =
		    std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ",255";
		Run(FixtureWriter("tga.py") + " " + ShellQuote((Game() / name).string()) + " 2 24 2 2 " + rgba);
	}
	void Batch(const std::string &writer, const std::vector<std::string> &jobs)
	{
		const fs::path file = env.Root() / (writer + ".json");
		WriteText(file, JsonArray(jobs));
		Run(FixtureWriter(writer) + " batch " + ShellQuote(file.string()));
	}
	std::string Out(const std::string &path) const { return JsonString((Game() / path).string()); }

	void SetUp() override
	{
		Flat("m/red.tga", kRed);
		Flat("m/green.tga", kGreen);
		Flat("m/blue.tga", kBlue);
		fs::create_directories(Game() / "scripts");
		const std::string rgbGen = "\nrgbGen " + ColorGen() + "\n";
		std::ofstream(Game() / "scripts" / "models.shader")
		    << "t/lamp\n{\ncull none\n{\nmap m/red.tga" << rgbGen << "}\n}\n"
		    << "t/arm\n{\ncull none\n{\nmap m/green.tga" << rgbGen << "}\n}\n"
		    << "textures/crate\n{\ncull none\n{\nmap m/blue.tga" << rgbGen << "}\n}\n";
		// A quad 16 wide and 16 high in the plane x = 0; frame 1 moves it 16 along y.
		Batch("md3.py", {R"({"kind": "md3", "out": )" + Out("models/quad.md3") + R"(,
		    "frames": [{"mins": [0, -8, 0], "maxs": [0, 24, 16], "radius": 30},
		               {"mins": [0, -8, 0], "maxs": [0, 24, 16], "radius": 30}],
		    "surfaces": [{"name": "q", "shaders": ["t/lamp"], "triangles": [[0, 1, 2], [2, 1, 3]], "normal": -32704,
		                  "st": [[0, 0], [1, 0], [0, 1], [1, 1]],
		                  "frames": [[[0, -8, 0], [0, 8, 0], [0, -8, 16], [0, 8, 16]],
		                             [[0, 8, 0], [0, 24, 0], [0, 8, 16], [0, 24, 16]]]}]})"});
		// A quad on the arm bone reaching 16 along its y axis, 8 high.
		Batch("tiki.py",
		      {R"({"kind": "skl", "out": )" + Out("models/a/arm.skl") + R"(,
		          "bones": [{"parent": -1, "name": "root"}, {"parent": 0, "name": "arm"}],
		          "surfaces": [{"name": "mesh", "triangles": [[0, 1, 2], [2, 1, 3]],
		                        "verts": [{"normal": [-1, 0, 0], "weights": [{"bone": 1, "offset": [0, 0, -4]}]},
		                                  {"normal": [-1, 0, 0], "weights": [{"bone": 1, "offset": [0, 0, 4]}]},
		                                  {"normal": [-1, 0, 0], "weights": [{"bone": 1, "offset": [0, 16, -4]}]},
		                                  {"normal": [-1, 0, 0], "weights": [{"bone": 1, "offset": [0, 16, 4]}]}]}]})",
		       R"({"kind": "skan", "out": )" + Out("models/a/idle.skan") + R"(, "numBones": 2,
		          "frames": [{"mins": [-1, -16, -16], "maxs": [1, 16, 16], "radius": 23}]})",
		       R"({"out": )" + Out("models/arm.tik") + R"(, "text": "TIKI\nsetup\n{\npath models/a\nskelmodel arm.skl\n)" +
		           R"(surface mesh shader t/arm\n}\nanimations\n{\nidle idle.skan\n}\n"})"});
		Run(FixtureWriter("tiki.py") + " demo " + ShellQuote(Game().string()));

		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_mode", "3");
		Cvar_Set("r_texturebits", "32");
		Cvar_Set("r_showskel", "0");
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
	}
	// The models' colour generator; the grid-lit tests light them.
	virtual std::string ColorGen() const { return "identity"; }
	int sceneFlags = SCENEFLAG_NOWORLDMODEL;

	void TearDown() override
	{
		StopPrintCapture();
		Cvar_Set("r_showskel", "0");
		if (exports) {
			exports->Shutdown(1);
		}
	}

	static refEntity_t Entity(refHandle_t model, float x, float z)
	{
		refEntity_t ent{};
		ent.reType = RT_MODEL;
		ent.hModel = model;
		ent.scale = 1;
		ent.crossblend_lerp = ent.torso_crossblend_lerp = -1;
		AxisClear(ent.axis);
		VectorSet(ent.origin, x, 0, z);
		VectorCopy(ent.origin, ent.oldorigin);
		for (int &tag : ent.bone_tag) {
			tag = -1;
		}
		return ent;
	}

	// One frame with one entity, looking down +x with 90 degrees both ways:
	// a point (x, y, z) lands at (320 - 320 y / x, 240 - 240 z / x).
	void Draw(const refEntity_t &ent)
	{
		exports->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		zglScissor(0, 0, 640, 480);
		zglClearColor(kGrey[0] / 255.0f, kGrey[1] / 255.0f, kGrey[2] / 255.0f, 1);
		zglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		refSceneDef_t fd{};
		fd.width = 640;
		fd.height = 480;
		fd.fov_x = fd.fov_y = 90;
		fd.sceneFlags = sceneFlags;
		AxisClear(fd.viewaxis);
		exports->AddRefEntityToScene(&ent);
		exports->RenderScene(&fd);
		R_SyncRenderThread();
	}
	void EndFrame()
	{
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		exports->EndFrame(nullptr, nullptr);
	}
	static void Expect(int x, int y, const Rgb &want, const std::string &what)
	{
		unsigned char p[4] = {};
		zglReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(p[c], want[c], 2) << what << " at " << x << "," << y << " channel " << c;
		}
	}
};

TEST_F(GlModelTest, AnMd3QuadShowsAtEachFramesPlace)
{
	const refHandle_t quad = exports->RegisterModel("models/quad.md3");
	ASSERT_GT(quad, 0);
	// At x = 100 the quad spans screen x 294 to 346 in frame 0 and 243 to
	// 294 in frame 1, and screen y 202 to 240 in both.
	struct Case {
		int frame;
		Rgb at330, at269;
	} cases[] = {{0, kRed, kGrey}, {1, kGrey, kRed}};
	for (const Case &c : cases) {
		refEntity_t ent = Entity(quad, 100, 0);
		ent.frame = ent.oldframe = (short)c.frame;
		Draw(ent);
		Expect(330, 216, c.at330, "frame " + std::to_string(c.frame));
		Expect(269, 216, c.at269, "frame " + std::to_string(c.frame));
		EndFrame();
	}
}

// A shader without script or image falls back to the default shader, which
// draws the default image (dark inside a white rim) at identity colour.
TEST_F(GlModelTest, AModelOnTheDefaultShaderShowsTheDefaultImage)
{
	Batch("md3.py", {R"({"kind": "md3", "out": )" + Out("models/plain.md3") + R"(,
	    "frames": [{"mins": [0, -8, 0], "maxs": [0, 8, 16], "radius": 12}],
	    "surfaces": [{"name": "q", "shaders": ["t/nothing"], "triangles": [[0, 1, 2], [2, 1, 3]], "normal": -32704,
	                  "st": [[0, 0], [1, 0], [0, 1], [1, 1]],
	                  "frames": [[[0, -8, 0], [0, 8, 0], [0, -8, 16], [0, 8, 16]]]}]})"});
	const refHandle_t plain = exports->RegisterModel("models/plain.md3");
	ASSERT_GT(plain, 0);
	// At x = 100 the quad spans screen x 294 to 346 and y 202 to 240.
	Draw(Entity(plain, 100, 0));
	Expect(320, 221, {32, 32, 32}, "inside the rim");
	Expect(344, 221, {255, 255, 255}, "on the rim");
	Expect(269, 221, kGrey, "beside the quad");
	EndFrame();
}

TEST_F(GlModelTest, TheDemoCrateShowsItsFrontFace)
{
	const refHandle_t crate = exports->RegisterModel("models/crate.tik");
	ASSERT_GT(crate, 0);
	// The crate spans -8..8 around its origin and 0..16 up: its front face at
	// x = 92 covers the centre of the screen.
	Draw(Entity(crate, 100, -8));
	Expect(320, 240, kBlue, "crate");
	Expect(320, 100, kGrey, "above the crate");
	EndFrame();
}

TEST_F(GlModelTest, ATurnedBoneCarriesItsQuadAndTheSkeletonOverlayHidesIt)
{
	const refHandle_t arm = exports->RegisterModel("models/arm.tik");
	ASSERT_GT(arm, 0);
	const float s = sqrtf(0.5f);
	// Unturned the quad reaches along +y: (100, 8, 0) lands at (294, 240).
	// A quarter turn about x takes it to (0, z, -y): (100, 0, -8) at (320, 259).
	struct Case {
		bool turned;
		const char *showskel;
		Rgb along, down;
	} cases[] = {{false, "0", kGreen, kGrey}, {true, "0", kGrey, kGreen}, {false, "1", kGrey, kGrey}};
	for (const Case &c : cases) {
		Cvar_Set("r_showskel", c.showskel);
		refEntity_t ent = Entity(arm, 100, 0);
		ent.anim_active = 1;
		if (c.turned) {
			ent.useBoneControllers = 1;
			ent.bone_tag[0] = 1;
			ent.bone_quat[0][0] = ent.bone_quat[0][3] = s;
		}
		Draw(ent);
		const std::string what = std::string(c.turned ? "turned" : "straight") + " showskel " + c.showskel;
		Expect(294, 240, c.along, what);
		Expect(320, 262, c.down, what);
		EndFrame();
	}
}

// The same models with "rgbGen lightingDiffuse" in a world whose light grid
// (bspmap.py "sunroom") is the same everywhere: ambient (16, 24, 32) and
// directed (40, 30, 20) from -x, scaled by the map's overbright shift, the
// ambient then halved (r_ambientScale). A vertex facing -x takes ambient +
// directed, the crate's front corners ambient + directed / sqrt 3; each
// pixel is the texel times that light.
class GlGridLitModelTest : public GlModelTest {
protected:
	std::string ColorGen() const override { return "lightingDiffuse"; }

	void SetUp() override
	{
		GlModelTest::SetUp();
		Run(FixtureWriter("bspmap.py") + " write sunroom " + ShellQuote((Game() / "maps" / "sun.bsp").string()));
		int checksum = 0;
		CM_LoadMap("maps/sun.bsp", 0, &checksum);
		exports->LoadWorldMap("maps/sun.bsp");
		sceneFlags = 0;
	}

	// The texel lit by the grid for a vertex whose normal meets the light
	// at the given cosine.
	static Rgb Lit(const Rgb &texel, float incoming)
	{
		const int shift = 2 - tr.overbrightBits;
		const int ambient[3] = {16 << shift, 24 << shift, 32 << shift}, directed[3] = {40 << shift, 30 << shift, 20 << shift};
		Rgb rgb;
		for (int c = 0; c < 3; c++) {
			const int light = (int)(ambient[c] * 0.5f + incoming * directed[c]);
			rgb[c] = (int)std::lround(texel[c] * (light > 255 ? 255 : light) / 255.0);
		}
		return rgb;
	}
};

TEST_F(GlGridLitModelTest, EachModelShowsItsTexelTimesTheGridLight)
{
	const refHandle_t lamp = exports->RegisterModel("models/quad.md3");
	const refHandle_t crate = exports->RegisterModel("models/crate.tik");
	const refHandle_t arm = exports->RegisterModel("models/arm.tik");
	ASSERT_GT(lamp, 0);
	ASSERT_GT(crate, 0);
	ASSERT_GT(arm, 0);
	for (int frame : {0, 1}) {
		refEntity_t ent = Entity(lamp, 100, 0);
		ent.frame = ent.oldframe = (short)frame;
		Draw(ent);
		Expect(frame ? 269 : 330, 216, Lit(kRed, 1), "lamp frame " + std::to_string(frame));
		Expect(frame ? 330 : 269, 216, kGrey, "beside the lamp, frame " + std::to_string(frame));
		EndFrame();
	}
	Draw(Entity(crate, 100, -8));
	Expect(320, 240, Lit(kBlue, 1 / std::sqrt(3.0f)), "crate");
	EndFrame();
	// The arm's quad turned a quarter about x by its controller still faces -x.
	refEntity_t ent = Entity(arm, 100, 0);
	ent.anim_active = 1;
	ent.useBoneControllers = 1;
	ent.bone_tag[0] = 1;
	ent.bone_quat[0][0] = ent.bone_quat[0][3] = std::sqrt(0.5f);
	Draw(ent);
	Expect(320, 262, Lit(kGreen, 1), "turned arm");
	Expect(294, 240, kGrey, "where the straight arm was");
	EndFrame();
}

}  // namespace
