// Light spheres and flares drawn by the real GL on the X server, on the
// "sunroom" fixture map (bspmap.py: a sky-roofed room without faces, a slab
// over its west half, a shelf over x 96..224, y -64..64, ambient 8, a red
// sphere light at (160, 0, 64) of intensity 10, the sun flare at
// (128, 0, 250)) loaded by both the collision model and the renderer, so
// the traces are the real ones.
#include <array>
#include <cmath>
#include <fstream>
#include <functional>

#include "renderer/tr_flare.h"
#include "tests/gl/scene_driver.h"

using namespace vexltest;

namespace {

using Rgb = SceneDriver::Rgb;

float Radians(float degrees)
{
	return degrees * (float)M_PI / 180;
}
const Rgb kBlack = {0, 0, 0};

class GlLightFlares : public testing::Test {
protected:
	SceneDriver scene;

	void SetUp() override
	{
		const fs::path game = scene.Game();
		const CommandResult map = RunCommand(FixtureWriter("bspmap.py") + " write sunroom " +
		                                     ShellQuote((game / "maps" / "sun.bsp").string()));
		ASSERT_EQ(map.status, 0) << map.output;
		fs::create_directories(game / "scripts");
		std::ofstream(game / "scripts" / "test.shader")
		    << "models/cube/white\n{\ncull none\n{\nmap $whiteimage\nrgbGen lightingDiffuse\n}\n}\n"
		    << "flares/white\n{\ncull none\n{\nmap $whiteimage\nblendFunc GL_SRC_ALPHA GL_ONE\n"
		    << "rgbGen vertex\nalphaGen vertex\n}\n}\n"
		    << "textures/sprites/corona\n{\ncull none\n{\nmap $whiteimage\nblendFunc GL_SRC_ALPHA GL_ONE\n"
		    << "rgbGen vertex\nalphaGen vertex\n}\n}\n"
		    << "flare\n{\ncull none\n{\nmap $whiteimage\nblendFunc GL_ONE GL_ONE\nrgbGen vertex\n}\n}\n";
		WriteCube();
		int checksum = 0;
		CM_LoadMap("maps/sun.bsp", 0, &checksum);
		Cvar_Set("r_ignoreGLErrors", "0");
	}
	void TearDown() override
	{
		Cvar_Set("r_flares", "0");
		Cvar_Set("r_lightcoronasize", ".1");
		scene.Stop();
	}

	// A cube -8..8 in x and y, 0..16 in z, each face with its own normal.
	void WriteCube()
	{
		std::string verts, normals, st, tris;
		const int faces[6][3] = {{0, 1, 1}, {0, -1, 1}, {1, 1, 1}, {1, -1, 1}, {2, 1, 1}, {2, -1, 1}};
		int n = 0;
		for (const auto &f : faces) {
			const int axis = f[0], sign = f[1];
			const int u = (axis + 1) % 3, v = (axis + 2) % 3;
			for (int c = 0; c < 4; c++) {
				float p[3];
				p[axis] = sign > 0 ? 8.0f : -8.0f;
				p[u] = (c & 1) ? 8.0f : -8.0f;
				p[v] = (c & 2) ? 8.0f : -8.0f;
				p[2] += 8;  // the cube stands on its origin
				float normal[3] = {0, 0, 0};
				normal[axis] = (float)sign;
				auto v3 = [](const float *x) {
					return "[" + std::to_string(x[0]) + "," + std::to_string(x[1]) + "," + std::to_string(x[2]) + "]";
				};
				verts += (n ? "," : "") + v3(p);
				normals += (n ? "," : "") + v3(normal);
				st += std::string(n ? "," : "") + "[" + std::to_string(c & 1) + "," + std::to_string(c >> 1) + "]";
				n++;
			}
			const int b = n - 4;
			tris += std::string(b ? "," : "") + "[" + std::to_string(b) + "," + std::to_string(b + 1) + "," +
			        std::to_string(b + 3) + "],[" + std::to_string(b) + "," + std::to_string(b + 3) + "," +
			        std::to_string(b + 2) + "]";
		}
		const fs::path game = scene.Game();
		const std::string jobs =
		    "[{\"kind\": \"tan\", \"out\": " + JsonString((game / "models" / "cube" / "cube.tan").string()) +
		    ", \"name\": \"cube\", \"frames\": [{\"frametime\": 0.1, \"radius\": 16}], \"surfaces\": [{\"name\": \"cube\", "
		    "\"frames\": [[" + verts + "]], \"normals\": [" + normals + "], \"st\": [" + st +
		    "], \"triangles\": [" + tris + "]}]}, {\"out\": " +
		    JsonString((game / "models" / "cube.tik").string()) +
		    ", \"text\": \"TIKI\\nsetup\\n{\\npath models/cube\\nsurface cube shader models/cube/white\\n}\\n"
		    "animations\\n{\\nidle cube.tan\\n}\\n\"}]";
		const fs::path file = scene.env.Root() / "cube.json";
		WriteText(file, jobs);
		const CommandResult r = RunCommand(FixtureWriter("tiki.py") + " batch " + ShellQuote(file.string()));
		ASSERT_EQ(r.status, 0) << r.output;
	}

	void WriteLensScript(const std::string &sun, const std::string &rest = "")
	{
		std::ofstream(scene.Game() / "scripts" / "lensflare2.txt") << "begin sun\n" << sun << "end\n" << rest;
	}

	// With the pass on, feeds a white flare at (-100, 0, 64) while a view
	// from eye at time 1000 is drawn; the pass tests and draws it at the end
	// of the next view's list, left open at `drawTime` for reading.
	void FeedFlareAhead(const vec3_t eye, const vec3_t angles, int drawTime)
	{
		static const vec3_t point = {-100, 0, 64}, white = {1, 1, 1};
		Cvar_Set("r_flares", "1");
		scene.BeginView(eye, angles, kBlack);
		scene.view.time = 1000;
		scene.FinishView();
		RB_AddFlare((void *)&point, 0, point, white, nullptr);
		RB_RenderFlares();
		scene.EndFrame();
		scene.BeginView(eye, angles, kBlack);
		scene.view.time = drawTime;
		scene.FinishView();
	}

	static void ExpectNear(const Rgb &got, const Rgb &want, const std::string &what)
	{
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c;
		}
	}

	// The window point (from the top left) of a world point in the view.
	Rgb At(const vec3_t p, int *x = nullptr, int *y = nullptr) const
	{
		const refSceneDef_t &v = scene.view;
		vec3_t d;
		VectorSubtract(p, v.vieworg, d);
		const float fwd = DotProduct(d, v.viewaxis[0]);
		const float nx = -DotProduct(d, v.viewaxis[1]) / fwd / tanf(Radians(v.fov_x) / 2);
		const float ny = DotProduct(d, v.viewaxis[2]) / fwd / tanf(Radians(v.fov_y) / 2);
		const int px = (int)((nx + 1) * 0.5f * SceneDriver::kWidth);
		const int py = (int)((1 - ny) * 0.5f * SceneDriver::kHeight);
		if (x) {
			*x = px;
			*y = py;
		}
		return SceneDriver::Pixel(px, py);
	}
};

TEST_F(GlLightFlares, TheSphereLitCubeShowsTheRedLightOnItsNearSide)
{
	scene.Start("sun");
	const refHandle_t cube = scene.re->RegisterModel("models/cube.tik");
	ASSERT_GT(cube, 0);
	// The sphere's centre is the cube's middle, (128, 0, 64), under the
	// shelf (no sun); radius 8 (frame radius 16). The red light lies 32
	// along +x: strength 7500 x 10 / 32^2 = 73.24 on +X, 8 / |(32, 8)| of it
	// on the four sides across, none on -X; ambient 8 everywhere. All times
	// the overbright factor, a side's largest channel then brought to 255.
	const float f = (float)(1 << (2 - tr.overbrightBits));
	const float strength = 75000.0f / (32 * 32);
	auto side = [&](float red) {
		std::array<float, 3> c = {(8 + red) * f, 8 * f, 8 * f};
		if (c[0] > 255) {
			const float s = 255 / c[0];
			for (float &v : c) {
				v *= s;
			}
		}
		return c;
	};
	const auto towards = side(strength), away = side(0), across = side(strength * 8 / std::sqrt(32.0f * 32 + 64));
	// The model writer packs a level normal at latitude byte 63 of 256 (it
	// counts 255 steps a turn) and -x at longitude byte 127, so each face
	// also takes a little of the sides across.
	auto unpack = [](int lat, int lng) {
		const float a = lat * 2 * (float)M_PI / 256, b = lng * 2 * (float)M_PI / 256;
		return std::array<float, 3>{std::cos(b) * std::sin(a), std::sin(b) * std::sin(a), std::cos(a)};
	};
	auto blend = [&](const std::array<float, 3> &n, const std::array<float, 3> &x) {
		Rgb rgb;
		for (int c = 0; c < 3; c++) {
			rgb[c] = (int)((std::fabs(n[0]) * x[c] + (std::fabs(n[1]) + std::fabs(n[2])) * across[c]) *
			               tr.identityLight);
		}
		return rgb;
	};
	struct Case {
		const char *side;
		vec3_t eye, angles;
		Rgb want;
	} cases[] = {
	    {"facing the light", {200, 0, 64}, {0, 180, 0}, blend(unpack(63, 0), towards)},
	    {"away from it", {56, 0, 64}, {0, 0, 0}, blend(unpack(63, 127), away)},
	};
	for (const Case &c : cases) {
		scene.BeginView(c.eye, c.angles, kBlack);
		refEntity_t ent{};
		ent.reType = RT_MODEL;
		ent.hModel = cube;
		ent.scale = 1;
		ent.renderfx = RENDERFX_LIGHTING_SPHERE;
		ent.crossblend_lerp = ent.torso_crossblend_lerp = -1;
		AxisClear(ent.axis);
		VectorSet(ent.origin, 128, 0, 56);
		VectorCopy(ent.origin, ent.oldorigin);
		for (int &tag : ent.bone_tag) {
			tag = -1;
		}
		scene.re->AddRefEntityToScene(&ent);
		scene.FinishView();
		ExpectNear(SceneDriver::Centre(), c.want, c.side);
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		scene.EndFrame();
	}
}

TEST_F(GlLightFlares, TheSunsFlareShowsWhereItsPointProjectsUnlessBlocked)
{
	WriteLensScript(" dot_min 0.5\n fullscale 0\n fullscreen flares/white\n flare 0.05 0 flares/white\n"
	                " flare 0.05 1 flares/white 0.5\n");
	scene.Start("sun");
	const vec3_t sun = {128, 0, 250};
	// Looking up at 60 degrees from below the flare: the cosine to it is
	// sin 60, f = (0.866 - 0.5) / 0.5; the second element lies at the
	// point mirrored through the centre, at half alpha.
	const vec3_t eye = {128 - 186 / std::tan(Radians(60)) + 30, 0, 64};
	const vec3_t angles = {-60, 0, 0};
	scene.BeginView(eye, angles, kBlack);
	scene.FinishView();
	vec3_t d;
	VectorSubtract(sun, eye, d);
	VectorNormalize(d);
	const float f = (DotProduct(d, scene.view.viewaxis[0]) - 0.5f) / 0.5f;
	int x, y;
	const Rgb first = At(sun, &x, &y);
	const Rgb mirrored = SceneDriver::Pixel(SceneDriver::kWidth - x, SceneDriver::kHeight - y);
	const int full = (int)(255 * tr.identityLight);
	ExpectNear(first, {(int)(full * f), (int)(full * f), (int)(full * f)}, "first element");
	ExpectNear(mirrored, {(int)(full * f * 0.5f), (int)(full * f * 0.5f), (int)(full * f * 0.5f)}, "mirrored element");
	ExpectNear(SceneDriver::Pixel(20, 20), kBlack, "elsewhere");
	scene.EndFrame();

	// Under the slab the trace to the flare ends on the slab.
	const vec3_t under = {-128, 0, 64};
	vec3_t toSun, blockedAngles;
	VectorSubtract(sun, under, toSun);
	vectoangles(toSun, blockedAngles);
	scene.BeginView(under, blockedAngles, kBlack);
	scene.FinishView();
	ExpectNear(SceneDriver::Centre(), kBlack, "blocked");
	scene.EndFrame();
}

TEST_F(GlLightFlares, TheWashFadesOverFullfadeAfterTheSunWasLastSeen)
{
	WriteLensScript(" dot_min 0.5\n fullscale 1\n fullscreen flares/white\n fullfade 1000\n"
	                " flare 0.01 0 flares/white\n");
	scene.Start("sun");
	// Beside the shelf, looking straight at the flare point (f = 1).
	const vec3_t eye = {128, 100, 64}, sun = {128, 0, 250}, away = {0, 0, 0};
	vec3_t toSun, up;
	VectorSubtract(sun, eye, toSun);
	vectoangles(toSun, up);
	const int full = (int)(255 * tr.identityLight);
	// A load sets the clock back before the last sight of the sun: no wash
	// then, until the sun is seen again.
	struct Case {
		int time;
		const float *angles;
		float wash;
	} cases[] = {{1000, up, 1},  {1500, away, 0.5f}, {1900, away, 0.1f}, {2001, away, 0},
	             {5000, up, 1},  {1200, away, 0},    {1300, away, 0},    {1400, up, 1}};
	for (const Case &c : cases) {
		scene.BeginView(eye, c.angles, kBlack);
		scene.view.time = c.time;
		scene.FinishView();
		const int v = (int)(full * c.wash);
		ExpectNear(SceneDriver::Pixel(20, 20), {v, v, v}, "wash at " + std::to_string(c.time));
		scene.EndFrame();
	}
}

TEST_F(GlLightFlares, ADynamicLightsCoronaAndAFedFlareAreDrawn)
{
	WriteLensScript(" fullscale 0\n flare 0.01 0 flares/white\n", "begin dlight\nend\n");
	scene.Start("sun");
	const vec3_t eye = {-200, 0, 64}, angles = {0, 0, 0};
	// A red corona light in front, off the centre, with the default half
	// size 0.1 of the -1..1 projection.
	const vec3_t light = {0, 60, 80};
	scene.BeginView(eye, angles, kBlack);
	scene.re->AddLightToScene(light, 50, 1, 0, 0, 1);
	scene.FinishView();
	int x, y;
	const Rgb corona = At(light, &x, &y);
	ExpectNear(corona, {(int)(255 * tr.identityLight), 0, 0}, "corona");
	ExpectNear(SceneDriver::Pixel(x + 40, y), kBlack, "beside the corona");
	scene.EndFrame();

	// A flare fed to the pass straight ahead, seen for 99 ms after it came
	// into view: 0.7 of its white at r_flareFade 7.
	FeedFlareAhead(eye, angles, 1099);
	const int v = (int)(0.7f * 255 * tr.identityLight);
	ExpectNear(SceneDriver::Centre(), {v, v, v}, "fed flare");
	scene.EndFrame();
}

// Each flare path draws its shader's picture, not a plain square. The
// picture, 8 x 8: two red rows on top, two green rows at the bottom, blue
// sides between, and a black 4 x 4 hole. Each band is sampled at its middle
// (an eighth of the quad in from the edge, where the filter mixes texels of
// that band only), the hole at the quad's centre.
TEST_F(GlLightFlares, EachFlarePathDrawsItsShadersPicture)
{
	const fs::path game = scene.Game();
	std::string pixels;
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++) {
			const bool hole = x >= 2 && x < 6 && y >= 2 && y < 6;
			pixels += std::string(pixels.empty() ? "" : ";") +
			          (hole ? "0,0,0,255" : y < 2 ? "255,0,0,255" : y >= 6 ? "0,255,0,255" : "0,0,255,255");
		}
	}
	fs::create_directories(game / "flares");
	const CommandResult tga = RunCommand(FixtureWriter("tga.py") + " " +
	                                     ShellQuote((game / "flares" / "rings.tga").string()) +
	                                     " 2 24 8 8 0,0,0,255 --pixels " + ShellQuote(pixels));
	ASSERT_EQ(tga.status, 0) << tga.output;
	const std::string body = "\n{\nnomipmaps\nnopicmip\ncull none\n{\nmap flares/rings.tga\nblendFunc GL_ONE GL_ONE\n"
	                         "rgbGen vertex\n}\n}\n";
	std::ofstream(game / "scripts" / "test.shader")
	    << "flares/rings" << body << "textures/sprites/corona" << body << "flare" << body;
	WriteLensScript(" dot_min 0.5\n fullscale 0\n flare 0.2 0 flares/rings\n", "begin dlight\nend\n");
	Cvar_Set("r_lightcoronasize", "0.2");
	scene.Start("sun");

	// Each path's quad is centred on the window. Under the slab at (-200, 0,
	// 64) the sun is hidden, so only the corona or the fed flare draws there.
	const vec3_t under = {-200, 0, 64}, ahead = {0, 0, 0};
	auto sun = [&] {
		const vec3_t eye = {128, 100, 64}, point = {128, 0, 250};
		vec3_t toSun, angles;
		VectorSubtract(point, eye, toSun);
		vectoangles(toSun, angles);
		scene.BeginView(eye, angles, kBlack);
		scene.FinishView();
	};
	auto corona = [&] {
		const vec3_t light = {0, 0, 64};
		scene.BeginView(under, ahead, kBlack);
		scene.re->AddLightToScene(light, 50, 1, 1, 1, 1);
		scene.FinishView();
	};
	// Drawn at full intensity 200 ms after it came into view; 100 units
	// ahead its half size is r_flareSize + 640 x 8 / 100.
	auto fed = [&] { FeedFlareAhead(under, ahead, 1200); };
	const float fedHalf = Cvar_VariableValue("r_flareSize") + 640 * 8 / 100.0f;
	struct Case {
		const char *what;
		std::function<void()> draw;
		float halfWidth, halfHeight;  // pixels
		bool upsideDown;              // the pass lays the picture's first row at the bottom
	} cases[] = {
	    {"sun element", sun, 0.2f * 320, 0.2f * 240, false},
	    {"corona", corona, 0.2f * 320, 0.2f * 240, false},
	    {"fed flare", fed, fedHalf, fedHalf, true},
	};
	const int full = (int)(255 * tr.identityLight);
	const Rgb red = {full, 0, 0}, green = {0, full, 0}, blue = {0, 0, full};
	const int cx = SceneDriver::kWidth / 2, cy = SceneDriver::kHeight / 2;
	for (const Case &c : cases) {
		c.draw();
		const int dx = (int)(0.75f * c.halfWidth), dy = (int)(0.75f * c.halfHeight);
		const std::string what = c.what;
		ExpectNear(SceneDriver::Pixel(cx, cy), kBlack, what + " hole");
		ExpectNear(SceneDriver::Pixel(cx, cy - dy), c.upsideDown ? green : red, what + " top");
		ExpectNear(SceneDriver::Pixel(cx, cy + dy), c.upsideDown ? red : green, what + " bottom");
		ExpectNear(SceneDriver::Pixel(cx - dx, cy), blue, what + " left");
		ExpectNear(SceneDriver::Pixel(cx + dx, cy), blue, what + " right");
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		scene.EndFrame();
	}
}

}  // namespace
