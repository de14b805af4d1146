// The sky on a real X server: a room whose six walls are sky shows each box
// image straight ahead, fast sky clears instead, and a ceiling of portal sky
// shows the painted room the sky camera stands in. Maps from bspmap.py,
// images from tga.py; pixels read back before the swap.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

#include "renderer/sdl_video.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

using Rgb = std::array<int, 3>;

class GlSkyTest : public testing::Test {
protected:
	RendererTestEnv env;
	const refexport_t *exports = nullptr;
	glconfig_t config{};

	void TearDown() override
	{
		StopPrintCapture();
		Cvar_Set("r_fastsky", "0");
		Cvar_Set("r_skyportal", "0");
		if (exports) {
			exports->Shutdown(1);
		}
	}
	fs::path Game() const { return env.Root() / "base" / BASEGAME; }
	static void Check(const std::string &cmd)
	{
		const CommandResult r = RunCommand(cmd);
		ASSERT_EQ(r.status, 0) << cmd << "\n" << r.output;
	}
	void Flat(const std::string &name, const Rgb &c)
	{
		Check(FixtureWriter("tga.py") + " " + ShellQuote((Game() / name).string()) + " 2 24 2 2 " +
		      std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ",255");
	}
	void Map(const std::string &kind, const std::string &name)
	{
		Check(FixtureWriter("bspmap.py") + " write " + kind + " " + ShellQuote((Game() / "maps" / name).string()));
	}
	void Script(const std::string &text)
	{
		fs::create_directories(Game() / "scripts");
		std::ofstream(Game() / "scripts" / "test.shader") << text;
	}
	void Start(const std::string &map)
	{
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_mode", "3");
		Cvar_Set("r_texturebits", "32");
		Cvar_Set("developer", "1");  // warnings reach the console
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
		exports->LoadWorldMap(("maps/" + map).c_str());
		exports->EndRegistration();
	}
	// A full-window scene from `origin` looking along `forward`; the centre
	// pixel, read before the swap, over a back buffer cleared to red.
	Rgb Centre(refSceneDef_t fd, const vec3_t origin, const vec3_t forward)
	{
		return CentreWithLight(fd, origin, forward, nullptr, 0);
	}
	// The same with a white dynamic light of that radius added to the scene.
	Rgb CentreWithLight(refSceneDef_t fd, const vec3_t origin, const vec3_t forward, const float *light, float radius)
	{
		return Pixels(fd, origin, forward, light, radius, {{320, 240}})[0];
	}
	// The pixels at window points (x right, y up from the bottom) of one frame.
	std::vector<Rgb> Pixels(refSceneDef_t fd, const vec3_t origin, const vec3_t forward, const float *light,
	                        float radius, const std::vector<std::array<int, 2>> &at)
	{
		fd.width = 640;
		fd.height = 480;
		fd.fov_x = fd.fov_y = 90;
		fd.time = 1000;
		VectorCopy(origin, fd.vieworg);
		VectorCopy(forward, fd.viewaxis[0]);
		vec3_t up = {0, 0, 1};
		if (forward[2] != 0) {
			VectorSet(up, -forward[2], 0, 0);
		}
		CrossProduct(up, forward, fd.viewaxis[1]);
		VectorCopy(up, fd.viewaxis[2]);
		exports->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		zglScissor(0, 0, 640, 480);
		zglClearColor(1, 0, 0, 1);
		zglClear(GL_COLOR_BUFFER_BIT);
		if (light) {
			exports->AddLightToScene(light, radius, 1, 1, 1, 0);
		}
		exports->RenderScene(&fd);
		R_SyncRenderThread();
		std::vector<Rgb> out;
		for (const std::array<int, 2> &xy : at) {
			unsigned char p[4] = {};
			zglReadPixels(xy[0], xy[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
			out.push_back({p[0], p[1], p[2]});
		}
		exports->EndFrame(nullptr, nullptr);
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		return out;
	}
	static Rgb Lit(const Rgb &c)
	{
		return {(int)(c[0] * tr.identityLight + 0.5f), (int)(c[1] * tr.identityLight + 0.5f),
		        (int)(c[2] * tr.identityLight + 0.5f)};
	}
	static void ExpectNear(const Rgb &got, const Rgb &want, const std::string &what)
	{
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c << " got " << got[0] << "," << got[1]
			                                << "," << got[2];
		}
	}
};

// The box images by file suffix: rt, bk, lf, ft, up, dn.
const char *const suffixes[6] = {"rt", "bk", "lf", "ft", "up", "dn"};
const Rgb boxColours[6] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}, {40, 200, 200}, {200, 40, 200}};

TEST_F(GlSkyTest, EachDirectionShowsItsBoxImageAndFastSkyClearsInstead)
{
	for (int i = 0; i < 6; i++) {
		Flat(std::string("env/test_") + suffixes[i] + ".tga", boxColours[i]);
	}
	Script("textures/test/sky\n{\n\tskyParms env/test 512 -\n}\n");
	Map("sky", "sky.bsp");
	Start("sky.bsp");

	struct Case {
		vec3_t forward;
		int image;  // +x shows rt, -x lf, +y bk, -y ft, +z up, -z dn
	} cases[] = {
	    {{1, 0, 0}, 0}, {{-1, 0, 0}, 2}, {{0, 1, 0}, 1}, {{0, -1, 0}, 3}, {{0, 0, 1}, 4}, {{0, 0, -1}, 5},
	};
	const vec3_t origin = {0, 0, 0};
	refSceneDef_t fd{};
	for (const Case &c : cases) {
		ExpectNear(Centre(fd, origin, c.forward), Lit(boxColours[c.image]), suffixes[c.image]);
		EXPECT_TRUE(backEnd.skyDrawn) << suffixes[c.image];
	}
	Cvar_Set("r_fastsky", "1");
	ExpectNear(Centre(fd, origin, cases[0].forward), {204, 178, 102}, "fast sky");
	EXPECT_FALSE(backEnd.skyDrawn);
}

// Each box image of four colours (top left, top right, bottom left, bottom
// right) shows every quadrant where the cube's own axes put it: a flipped
// or turned face fails. Face f shows image (0, 2, 1, 3, 4, 5)[f]; its point
// (s, t) lies along the axes below (1 x, 2 y, 3 z, negative: reversed), and
// its picture's column follows s and its row runs against t.
TEST_F(GlSkyTest, FourColourBoxFacesKeepTheirQuadrants)
{
	auto colour = [](int image, int quadrant) { return Rgb{30 + 35 * image, 30 + 55 * quadrant, 200 - 30 * image}; };
	// 8 x 8 pictures of four 4 x 4 blocks, so that picmip keeps the quadrants whole.
	for (int i = 0; i < 6; i++) {
		std::string pixels;
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < 8; x++) {
				const Rgb c = colour(i, (y / 4) * 2 + x / 4);
				pixels += (pixels.empty() ? "" : ";") + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
				          std::to_string(c[2]) + ",255";
			}
		}
		Check(FixtureWriter("tga.py") + " " +
		      ShellQuote((Game() / ("env/quad_" + std::string(suffixes[i]) + ".tga")).string()) +
		      " 2 24 8 8 0,0,0,255 --pixels " + ShellQuote(pixels));
	}
	Script("textures/test/sky\n{\n\tskyParms env/quad 512 -\n}\n");
	Map("sky", "sky.bsp");
	Start("sky.bsp");

	const int stToVec[6][3] = {{3, -1, 2}, {-3, 1, 2}, {1, 3, 2}, {-1, -3, 2}, {-2, -1, 3}, {2, -1, -3}};
	const int faceImage[6] = {0, 2, 1, 3, 4, 5};
	auto onFace = [&](int face, float s, float t, vec3_t out) {
		const float b[3] = {s, t, 1};
		for (int j = 0; j < 3; j++) {
			const int k = stToVec[face][j];
			out[j] = k > 0 ? b[k - 1] : -b[-k - 1];
		}
	};
	const vec3_t origin = {0, 0, 0};
	refSceneDef_t fd{};
	for (int face = 0; face < 6; face++) {
		vec3_t forward;
		onFace(face, 0, 0, forward);
		vec3_t up = {0, 0, 1}, left;
		if (forward[2] != 0) {
			VectorSet(up, -forward[2], 0, 0);
		}
		CrossProduct(up, forward, left);
		std::vector<std::array<int, 2>> at;
		std::vector<Rgb> want;
		for (int q = 0; q < 4; q++) {
			// Quadrant q: column q & 1 (s = -1/2 or 1/2), row q >> 1 (t = 1/2 or -1/2).
			const float s = (q & 1) ? 0.5f : -0.5f, t = (q >> 1) ? -0.5f : 0.5f;
			vec3_t dir;
			onFace(face, s, t, dir);
			const float depth = DotProduct(dir, forward);
			at.push_back({(int)(320 - 320 * DotProduct(dir, left) / depth), (int)(240 + 240 * DotProduct(dir, up) / depth)});
			want.push_back(Lit(colour(faceImage[face], q)));
		}
		const std::vector<Rgb> got = Pixels(fd, origin, forward, nullptr, 0, at);
		for (int q = 0; q < 4; q++) {
			ExpectNear(got[q], want[q], "face " + std::to_string(face) + " quadrant " + std::to_string(q));
		}
	}
}

TEST_F(GlSkyTest, CloudsTooLargeForOneBatchDropOnceAndTheNextFrameDraws)
{
	for (int i = 0; i < 6; i++) {
		Flat(std::string("env/test_") + suffixes[i] + ".tga", boxColours[i]);
	}
	Flat("env/cloud.tga", {10, 10, 10});
	const std::string stage = "\t{\n\t\tmap env/cloud.tga\n\t\tblendFunc add\n\t}\n";
	// Blended layers, which no multitexture pass folds together.
	const std::string layer = "\t{\n\t\tmap env/cloud.tga\n\t\tblendFunc blend\n\t}\n";
	Script("textures/test/clouds\n{\n\tskyParms env/test 512 -\n" + layer + layer + layer + "}\n" +
	       "textures/test/sky\n{\n\tskyParms env/test 512 -\n" + stage + "}\n");
	Map("sky:textures/test/clouds", "clouds.bsp");
	Map("sky", "sky.bsp");
	Start("clouds.bsp");

	// All six walls reach the sky batch, so the five upper faces of the dome
	// carry clouds: three layers of them need more vertices than a batch holds.
	const vec3_t origin = {0, 0, 0}, up = {0, 0, 1};
	refSceneDef_t fd{};
	const RendererError e = RendererErrorOf([&] { Centre(fd, origin, up); });
	EXPECT_EQ(e.level, ERR_DROP);
	EXPECT_EQ(e.message, "SHADER_MAX_VERTEXES hit in FillCloudySkySide()\n");

	exports->BeginRegistration(&config);
	exports->LoadWorldMap("maps/sky.bsp");
	exports->EndRegistration();
	// One cloud layer added over the top image.
	const Rgb top = Lit(boxColours[4]);
	const Rgb cloud = Lit({10, 10, 10});
	ExpectNear(Centre(fd, origin, up), {top[0] + cloud[0], top[1] + cloud[1], top[2] + cloud[2]}, "next frame");
}

TEST_F(GlSkyTest, APortalSkyCeilingShowsTheSkyCamerasRoomOncePerScene)
{
	const Rgb grey = {90, 90, 90}, paint = {30, 160, 220}, west = {220, 150, 20};
	Flat("textures/test/grey.tga", grey);
	Flat("textures/test/paint.tga", paint);
	Flat("textures/test/west.tga", west);
	Script("textures/test/wall\n{\n\t{\n\t\tmap textures/test/grey.tga\n\t}\n}\n"
	       "textures/test/paint\n{\n\t{\n\t\tmap textures/test/paint.tga\n\t}\n}\n"
	       "textures/test/paintwest\n{\n\t{\n\t\tmap textures/test/west.tga\n\t}\n}\n"
	       // Never drawn itself: its stage only makes it a complete shader.
	       "textures/test/portalsky\n{\n\tportalsky\n\t{\n\t\tmap textures/test/grey.tga\n\t}\n}\n");
	Map("skyportal", "portal.bsp");
	Start("portal.bsp");

	// Looking up at the ceiling of room 0; the sky camera stands in room 1.
	const vec3_t eye = {0, 0, 128}, up = {0, 0, 1};
	const mat3_t identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	// Turns the view's forward (up) to -x: the camera then faces room 1's west side.
	const mat3_t toWest = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
	const Rgb red = {255, 0, 0};
	struct Case {
		int skyPortal;
		const mat3_t *axis;
		const char *cvarOrigin;  // r_skyportal's origin, or null with r_skyportal 0
		Rgb want;
		int views;
		const char *warning;
		const char *what;
	} cases[] = {
	    {1, &identity, nullptr, Lit(paint), 2, "", "the painted ceiling"},
	    {1, &toWest, nullptr, Lit(west), 2, "", "the scene's sky axes turn the camera"},
	    {0, &identity, nullptr, red, 1, "", "a scene without a sky portal"},
	    {1, &toWest, "1152 0 128", Lit(paint), 2, "", "the cvar's origin keeps the view's axes"},
	    {1, &identity, "1 2", red, 1, "WARNING: Invalid sky portal origin: 1 2\n", "two numbers"},
	};
	for (const Case &c : cases) {
		refSceneDef_t fd{};
		fd.sky_portal = c.skyPortal;
		VectorSet(fd.sky_origin, 1152, 0, 128);
		AxisCopy(*c.axis, fd.sky_axis);
		Cvar_Set("r_skyportal", c.cvarOrigin ? "1" : "0");
		Cvar_Set("r_skyportal_origin", c.cvarOrigin ? c.cvarOrigin : "0 0 0");
		const int views = tr.viewCount;
		StartPrintCapture();
		ExpectNear(Centre(fd, eye, up), c.want, c.what);
		StopPrintCapture();
		// Each view counts twice.
		EXPECT_EQ((tr.viewCount - views) / 2, c.views) << c.what;
		EXPECT_EQ(captured.find("sky portal") == std::string::npos ? std::string() : captured, c.warning) << c.what;
	}
	// Looking down the ceiling is out of sight: no second view.
	const vec3_t down = {0, 0, -1};
	refSceneDef_t fd{};
	fd.sky_portal = 1;
	VectorSet(fd.sky_origin, 1152, 0, 128);
	AxisCopy(identity, fd.sky_axis);
	const int views = tr.viewCount;
	ExpectNear(Centre(fd, eye, down), Lit(grey), "looking down at the floor");
	EXPECT_FALSE(tr.skyPortalDrawn);
	EXPECT_EQ(tr.viewCount - views, 2);
}

}  // namespace

namespace {

TEST_F(GlSkyTest, TheDemoMapsPortalSkyPatchShowsThePaintedBox)
{
	// The demo's own sky script and pictures, as the demo builder writes them.
	fs::create_directories(Game() / "scripts");
	fs::copy_file(fs::path(VEXL_SOURCE_DIR) / "tools/demo/vexl/scripts/demo_sky.shader",
	              Game() / "scripts" / "demo_sky.shader");
	Check(std::string(VEXL_PYTHON) + " -c " +
	      ShellQuote("import runpy, sys; runpy.run_path(sys.argv[1])['write_demo_sky'](sys.argv[2])") + " " +
	      ShellQuote(std::string(VEXL_SOURCE_DIR) + "/tools/build_demo.py") + " " + ShellQuote(Game().string()));
	Map("demosky", "demo.bsp");
	Start("demo.bsp");

	// Under the patch in room 1, looking up; the sky camera stands in the
	// box east of the level.
	const vec3_t eye = {128, 0, 64}, up = {0, 0, 1};
	const Rgb paint = {230, 120, 30};  // the paint the demo builder writes
	for (int skyPortal : {1, 0}) {
		refSceneDef_t fd{};
		fd.sky_portal = skyPortal;
		VectorSet(fd.sky_origin, 464, 0, 64);
		AxisClear(fd.sky_axis);
		const int views = tr.viewCount;
		ExpectNear(Centre(fd, eye, up), skyPortal ? Lit(paint) : Rgb{255, 0, 0}, "sky_portal " + std::to_string(skyPortal));
		EXPECT_EQ((tr.viewCount - views) / 2, skyPortal ? 2 : 1);
	}
}

}  // namespace

namespace {

TEST_F(GlSkyTest, ADynamicLightJustAboveTheFloorBrightensItsCentre)
{
	const Rgb grey = {90, 90, 90};
	Flat("textures/test/grey.tga", grey);
	Flat("textures/test/paint.tga", grey);
	Flat("textures/test/west.tga", grey);
	Script("textures/test/wall\n{\n\t{\n\t\tmap textures/test/grey.tga\n\t}\n}\n");
	Map("skyportal", "portal.bsp");
	Start("portal.bsp");

	// Looking down at room 0's floor; a white light of radius 100 stands 8
	// units above the point in the middle of the view.
	const vec3_t eye = {0, 0, 128}, down = {0, 0, -1}, light = {0, 0, 8};
	const Rgb floor = Lit(grey);
	refSceneDef_t fd{};
	ExpectNear(Centre(fd, eye, down), floor, "unlit");
	// The light's vertex colour is (radius - height) x 0.75 / radius x 4/3
	// of white, times the full centre texel of the light image; it adds
	// that fraction of the floor's own colour.
	const int added = (int)(255 * (100 - 8) * 0.75f / 100 * 1.3333334f);
	Rgb want{};
	for (int c = 0; c < 3; c++) {
		want[c] = (int)(floor[c] + floor[c] * added / 255.0f + 0.5f);
	}
	const Rgb lit = CentreWithLight(fd, eye, down, light, 100);
	ExpectNear(lit, want, "lit");
}

}  // namespace
