// The demo map's effects on the X server, built through the renderer's API
// by the scene driver: a sprite, a swipe, a box casting a stencil shadow, the
// fire panel's ghost texture, and a decal's fragments on the floor. Pixels
// are read back before the swap and compared with places and colours the
// test computes from the view, the fixtures and the renderer's own records.
#include <cmath>
#include <fstream>
#include <vector>

#include "renderer/tr_ghost.h"
#include "tests/gl/scene_driver.h"
#include "tests/support/gl_pixels.h"

using namespace vexltest;

namespace {

// The ghost texture's random numbers, from a fixed seed.
int randSeed;
int SeededRand()
{
	return Q_rand(&randSeed) & 0x7FFFFFFF;
}

class GlDemoEffects : public testing::Test {
protected:
	SceneDriver scene;

	void SetUp() override
	{
		scene.WriteDemoContent();
		const fs::path game = scene.Game();
		// The demo's generated sprite, trail and fire content, as the demo
		// builder writes it.
		Run(std::string(VEXL_PYTHON) + " -c " +
		    ShellQuote("import runpy, sys; m = runpy.run_path(sys.argv[1]); "
		               "[m[f](sys.argv[2]) for f in ('write_demo_glow_sprite', 'write_demo_fire_panel')]") +
		    " " + ShellQuote(std::string(VEXL_SOURCE_DIR) + "/tools/build_demo.py") + " " +
		    ShellQuote(game.string()));
		// A 64 x 32 sprite of one colour, a grey box model and its texture.
		Run(FixtureWriter("tga.py") + " " + ShellQuote((game / "sprites/wide.tga").string()) +
		    " 2 32 64 32 200,100,50,255");
		Run(FixtureWriter("tga.py") + " " + ShellQuote((game / "textures/box.tga").string()) +
		    " 2 32 2 2 90,90,90,255");
		std::ofstream(game / "scripts" / "effects_test.shader")
		    << "sprites/wide\n{\nspritegen parallel\ncull none\n{\nmap sprites/wide.tga\nrgbGen identity\n}\n}\n"
		    << "t/box\n{\n{\nmap textures/box.tga\nrgbGen identity\n}\n}\n";
		const fs::path batch = scene.env.Root() / "box.json";
		WriteText(batch, JsonArray({BoxJob(game / "models" / "box.md3")}));
		Run(FixtureWriter("md3.py") + " batch " + ShellQuote(batch.string()));

		Cvar_Set("r_texturebits", "32");
		Cvar_Set("r_stencilbits", "8");
		Cvar_Set("cg_shadows", "1");
		scene.Start("demo");
		// After the start, which sets a new card's defaults.
		Cvar_Set("r_textureMode", "GL_NEAREST");
	}
	void TearDown() override
	{
		scene.Stop();
		Q_SetRandSource(nullptr);
		Cvar_Set("cg_shadows", "1");
		Cvar_Set("r_stencilbits", "0");
	}

	static void Run(const std::string &cmd)
	{
		const CommandResult r = RunCommand(cmd);
		ASSERT_EQ(r.status, 0) << cmd << "\n" << r.output;
	}

	// A closed box 32 x 32 x 32 standing on its origin, every triangle
	// wound the way the renderer's front faces are seen from outside.
	static std::string BoxJob(const fs::path &out)
	{
		std::string verts, st;
		for (int i = 0; i < 8; i++) {
			verts += std::string(i ? ", " : "") + "[" + std::to_string(i & 1 ? 16 : -16) + ", " +
			         std::to_string(i & 2 ? 16 : -16) + ", " + std::to_string(i & 4 ? 32 : 0) + "]";
			st += std::string(i ? ", " : "") + "[0, 0]";
		}
		return R"({"kind": "md3", "out": )" + JsonString(out.string()) + R"(,
		    "frames": [{"mins": [-16, -16, 0], "maxs": [16, 16, 32], "radius": 40}],
		    "surfaces": [{"name": "box", "shaders": ["t/box"],
		                  "triangles": [[0, 1, 3], [0, 3, 2], [4, 6, 7], [4, 7, 5], [0, 4, 5], [0, 5, 1],
		                                [2, 3, 7], [2, 7, 6], [0, 2, 6], [0, 6, 4], [1, 5, 7], [1, 7, 3]],
		                  "st": [)" + st + R"(], "frames": [[)" + verts + R"(]]}]})";
	}

	// Where a world point lands in the window (x right, y down, pixel
	// centres at .5) for the view the driver set up last.
	std::array<float, 2> Project(const vec3_t p) const
	{
		const refSceneDef_t &v = scene.view;
		vec3_t d;
		VectorSubtract(p, v.vieworg, d);
		const float depth = DotProduct(d, v.viewaxis[0]);
		const float tx = tanf(v.fov_x * (float)M_PI / 360), ty = tanf(v.fov_y * (float)M_PI / 360);
		return {320 - 320 * DotProduct(d, v.viewaxis[1]) / (depth * tx),
		        240 - 240 * DotProduct(d, v.viewaxis[2]) / (depth * ty)};
	}
	SceneDriver::Rgb At(const vec3_t p) const
	{
		const std::array<float, 2> xy = Project(p);
		return SceneDriver::Pixel((int)std::floor(xy[0]), (int)std::floor(xy[1]));
	}
};

TEST_F(GlDemoEffects, ASpriteCoversTheRectangleOfItsImageTimesItsScale)
{
	refEntity_t ent{};
	ent.hModel = scene.re->RegisterModel("sprites/wide.spr");
	ASSERT_NE(ent.hModel, 0);
	VectorSet(ent.origin, -100, 0, 64);
	ent.scale = 2;
	AxisClear(ent.axis);
	const vec3_t eye = {-200, 0, 64}, ahead = {0, 0, 0};
	// The picture of 64 x 32, though uploaded at 32 x 16 (a new card's
	// default picmip of 1), sizes the sprite: at scale 2 it reaches 64 units
	// sideways and 32 up and down from the origin, at 100 units columns
	// 115.2 .. 524.8 and rows 137.6 .. 342.4.
	struct Probe {
		int x, y;
		bool inside;
	};
	const Probe probes[] = {{320, 240, true},  {118, 140, true},  {522, 340, true},  {112, 240, false},
	                        {528, 240, false}, {320, 134, false}, {320, 346, false}};
	std::vector<SceneDriver::Rgb> world;
	scene.BeginView(eye, ahead);
	scene.FinishView();
	for (const Probe &p : probes) {
		world.push_back(SceneDriver::Pixel(p.x, p.y));
	}
	scene.EndFrame();

	scene.BeginView(eye, ahead);
	scene.re->AddRefSpriteToScene(&ent);
	scene.FinishView();
	for (size_t i = 0; i < std::size(probes); i++) {
		const Probe &p = probes[i];
		ExpectRgbNear(SceneDriver::Pixel(p.x, p.y), p.inside ? SceneDriver::Rgb{200, 100, 50} : world[i],
		              std::to_string(p.x) + "," + std::to_string(p.y));
	}
	scene.EndFrame();
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlDemoEffects, ASwipePairAtHalfItsLifeBlendsAtHalfAlphaOverTheClearColour)
{
	const refHandle_t trail = scene.re->RegisterShader("swipes/trail");
	ASSERT_NE(trail, 0);
	// Through the doorway with the east room's area hidden, the window's
	// clear colour shows; the swipe stands in front of it.
	const vec3_t eye = {-126, 2, 50}, ahead = {0, 0, 0};
	const unsigned eastHidden = 1u << 1;
	const SceneDriver::Rgb clear = {255, 0, 255};
	scene.BeginView(eye, ahead, clear);
	scene.re->SwipeBegin(1000, 100, trail);
	const vec3_t a1 = {-60, 12, 70}, a2 = {-60, 12, 30}, b1 = {-60, -8, 70}, b2 = {-60, -8, 30};
	scene.re->SwipePoint(a1, a2, 950);
	scene.re->SwipePoint(b1, b2, 950);
	scene.re->SwipeEnd();
	scene.FinishView(eastHidden);
	// Colour and alpha are both half, as bytes: 0.5 x the identity light
	// byte and 127.
	const float alpha = 127 / 255.0f;
	const float src = (int)(0.5f * tr.identityLightByte) / 255.0f * alpha * 255;
	SceneDriver::Rgb want;
	for (int c = 0; c < 3; c++) {
		want[c] = (int)(src + clear[c] * (1 - alpha) + 0.5f);
	}
	ExpectRgbNear(SceneDriver::Centre(), want, "half-life pair");
	// In the doorway beside the ribbon's right edge (column 368).
	ExpectRgbNear(SceneDriver::Pixel(395, 240), clear, "beside the swipe");
	scene.EndFrame();
}

TEST_F(GlDemoEffects, AStencilShadowDarkensTheFloorBehindABoxEntity)
{
	ASSERT_GE(glConfig.stencilBits, 4);
	refEntity_t box{};
	box.reType = RT_MODEL;
	box.hModel = scene.re->RegisterModel("models/box.md3");
	ASSERT_GT(box.hModel, 0);
	box.scale = 1;
	box.crossblend_lerp = box.torso_crossblend_lerp = -1;
	for (int &tag : box.bone_tag) {
		tag = -1;
	}
	AxisClear(box.axis);
	VectorSet(box.origin, -160, 0, 0);
	VectorCopy(box.origin, box.oldorigin);
	box.renderfx = RENDERFX_CASTSHADOW | RENDERFX_STENCILSHADOW;

	// The demo map has no light grid: the box is lit from the sun's
	// direction, (0.45, 0.3, 0.9) normalised, so its 32-unit top throws a
	// shadow up to 16 units towards -x and 10.7 towards -y over the floor.
	const vec3_t eye = {-170, 0, 110}, down = {90, 0, 0};
	struct Probe {
		const char *what;
		vec3_t floor;
		bool shadowed;
	};
	const Probe probes[] = {
	    {"floor behind the box", {-184, -2, 0}, true},
	    {"floor behind and beside the box", {-184, -18, 0}, true},
	    {"floor beyond the shadow's side", {-184, 30, 0}, false},
	    {"floor beyond the shadow's end", {-196, -2, 0}, false},
	    {"floor on the lit side", {-130, 0, 0}, false},
	};
	struct Pass {
		const char *shadows;
		std::vector<SceneDriver::Rgb> seen;
	} runs[] = {{"1", {}}, {"2", {}}};
	for (Pass &run : runs) {
		Cvar_Set("cg_shadows", run.shadows);
		scene.BeginView(eye, down);
		scene.re->AddRefEntityToScene(&box);
		scene.FinishView();
		for (const Probe &p : probes) {
			run.seen.push_back(At(p.floor));
		}
		if (!strcmp(run.shadows, "2")) {
			ASSERT_EQ(tr.refdef.num_entities, 1);
			vec3_t sun = {0.45f, 0.3f, 0.9f};
			VectorNormalize(sun);
			for (int k = 0; k < 3; k++) {
				EXPECT_NEAR(tr.refdef.entities[0].lightDir[k], sun[k], 1e-4f) << "the probes assume this light";
			}
		}
		scene.EndFrame();
	}
	for (size_t i = 0; i < std::size(probes); i++) {
		const SceneDriver::Rgb lit = runs[0].seen[i];
		SceneDriver::Rgb want = lit;
		if (probes[i].shadowed) {
			for (int c = 0; c < 3; c++) {
				want[c] = (int)std::lround(lit[c] * 0.6f);
			}
		}
		ExpectRgbNear(runs[1].seen[i], want, probes[i].what);
		EXPECT_GT(lit[0] + lit[1] + lit[2], 60) << probes[i].what << " is lit";
	}
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
}

// The demo's fire panel: after a seeded run of its particles over ten
// updates, every point of the panel shows the ghost texture's texels as the
// run left them (filtered linearly, the picture having no mipmaps).
TEST_F(GlDemoEffects, TheFirePanelShowsTheTexelsOfASeededParticleRun)
{
	randSeed = 44;
	Q_SetRandSource(SeededRand);
	const vec3_t eye = {-128, -63, 56}, south = {0, -90, 0};
	for (int time = 1000; time < 2000; time += 100) {
		scene.BeginView(eye, south);
		scene.view.time = time;
		scene.FinishView();
		scene.EndFrame();
		scene.re->SetRenderTime(time);
	}
	const GhostTexture *fire = nullptr;
	for (int i = 1; i <= ghostManager.NumObjects(); i++) {
		const GhostTexture *g = ghostManager.ObjectAt(i);
		if (g->image && !strcmp(g->name.c_str(), "textures/demo/fire.gst")) {
			fire = g;
		}
	}
	ASSERT_NE(fire, nullptr);
	ASSERT_EQ(fire->width, 32);
	ASSERT_EQ(fire->height, 32);
	int lit = 0;
	for (int i = 0; i < 32 * 32; i++) {
		lit += fire->texels[i] != 0;
	}
	EXPECT_GT(lit, 20) << "the run painted too little to tell";

	auto texel = [fire](int x, int y, int c) {
		x = (x % 32 + 32) % 32;
		y = (y % 32 + 32) % 32;
		return (float)((fire->texels[y * 32 + x] >> (8 * c)) & 255);
	};
	// The panel (fixtures/bspmap.py): x -96 at its left edge to -160 at its
	// right, z 88 at its top to 24 at its bottom, on the plane y -127.
	scene.BeginView(eye, south);
	scene.FinishView();
	const WindowImage window;
	int wrong = 0;
	for (int py = 82; py < 398; py += 3) {
		for (int px = 162; px < 478; px += 3) {
			// The ray through the pixel's centre meets the panel at st.
			const refSceneDef_t &v = scene.view;
			const float tx = tanf(v.fov_x * (float)M_PI / 360), ty = tanf(v.fov_y * (float)M_PI / 360);
			const float l = (320 - (px + 0.5f)) / 320 * tx, u = (240 - (py + 0.5f)) / 240 * ty;
			vec3_t dir;
			VectorMA(v.viewaxis[0], l, v.viewaxis[1], dir);
			VectorMA(dir, u, v.viewaxis[2], dir);
			const float k = (-127 - eye[1]) / dir[1];
			const float s = (eye[0] + k * dir[0] + 96) / -64, t = (88 - (eye[2] + k * dir[2])) / 64;
			const float fu = s * 32 - 0.5f, fv = t * 32 - 0.5f;
			const int x0 = (int)std::floor(fu), y0 = (int)std::floor(fv);
			const float wu = fu - x0, wv = fv - y0;
			SceneDriver::Rgb want;
			for (int c = 0; c < 3; c++) {
				const float top = (1 - wu) * texel(x0, y0, c) + wu * texel(x0 + 1, y0, c);
				const float bottom = (1 - wu) * texel(x0, y0 + 1, c) + wu * texel(x0 + 1, y0 + 1, c);
				want[c] = (int)std::lround((1 - wv) * top + wv * bottom);
			}
			const Rgb got = window.At(px, py);
			bool near = true;
			for (int c = 0; c < 3; c++) {
				near = near && std::abs(got[c] - want[c]) <= 2;
			}
			if (!near && ++wrong <= 5) {
				ADD_FAILURE() << "pixel " << px << "," << py << " (st " << s << " " << t << ") got " << got[0] << ","
				              << got[1] << "," << got[2] << " want " << want[0] << "," << want[1] << "," << want[2];
			}
		}
	}
	EXPECT_EQ(wrong, 0);
	scene.EndFrame();
}

// A decal on the demo floor: inside one triangle of a floor face it comes
// back as its own outline laid on the floor; across the face's diagonal it
// comes back in two pieces, one from each triangle, that make up its area.
TEST_F(GlDemoEffects, ADecalOnTheDemoFloorReturnsItsFragments)
{
	using Point = std::array<float, 3>;
	// The floor face under the spawn point; a face's triangles are fans
	// from its first corner, so its diagonal runs from corner 0 to 2.
	const bspWorld_t *world = R_World();
	ASSERT_NE(world, nullptr);
	const srfSurfaceFace_t *floor = nullptr;
	for (int i = 0; i < world->numSurfaces && !floor; i++) {
		const srfSurfaceFace_t *face = (const srfSurfaceFace_t *)world->surfaces[i].data;
		if (face->surfaceType != SF_FACE || face->plane.normal[2] < 0.99f || face->plane.dist != 0) {
			continue;
		}
		float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
		for (int p = 0; p < face->numPoints; p++) {
			for (int k = 0; k < 2; k++) {
				lo[k] = std::min(lo[k], face->points[p][k]);
				hi[k] = std::max(hi[k], face->points[p][k]);
			}
		}
		if (lo[0] + 32 <= -128 && -128 <= hi[0] - 32 && lo[1] + 32 <= 0 && 0 <= hi[1] - 32) {
			floor = face;
		}
	}
	ASSERT_NE(floor, nullptr);
	ASSERT_EQ(floor->numPoints, 4);
	const float *c0 = floor->points[0], *c1 = floor->points[1], *c2 = floor->points[2];

	// A square of side 8 about (x, y), 8 above the floor, cast 16 down;
	// its corners run clockwise seen along the projection, so the side
	// planes face inwards.
	auto squareAt = [](float x, float y) {
		return std::vector<Point>{{x - 4, y + 4, 8}, {x + 4, y + 4, 8}, {x + 4, y - 4, 8}, {x - 4, y - 4, 8}};
	};
	auto mark = [this](const std::vector<Point> &corners) {
		const vec3_t projection = {0, 0, -16};
		vec3_t points[64];
		markFragment_t fragments[8];
		const int n = scene.re->MarkFragments((int)corners.size(), (const vec3_t *)corners.data(), projection, 64,
		                                      points, 8, fragments);
		std::vector<std::vector<Point>> pieces;
		for (int f = 0; f < n; f++) {
			std::vector<Point> piece;
			for (int p = 0; p < fragments[f].numPoints; p++) {
				const float *q = points[fragments[f].firstPoint + p];
				piece.push_back({q[0], q[1], q[2]});
			}
			pieces.push_back(piece);
		}
		return pieces;
	};
	auto area = [](const std::vector<Point> &piece) {
		float twice = 0;
		for (size_t i = 0; i < piece.size(); i++) {
			const Point &a = piece[i], &b = piece[(i + 1) % piece.size()];
			twice += a[0] * b[1] - b[0] * a[1];
		}
		return std::fabs(twice) / 2;
	};

	// Inside the first triangle, about its centroid: the square's corners
	// on the floor, in some order.
	const float cx = (c0[0] + c1[0] + c2[0]) / 3, cy = (c0[1] + c1[1] + c2[1]) / 3;
	const std::vector<Point> inside = squareAt(cx, cy);
	const std::vector<std::vector<Point>> one = mark(inside);
	ASSERT_EQ(one.size(), 1u);
	ASSERT_EQ(one[0].size(), 4u);
	for (const Point &corner : inside) {
		int matches = 0;
		for (const Point &p : one[0]) {
			matches += std::fabs(p[0] - corner[0]) < 0.01f && std::fabs(p[1] - corner[1]) < 0.01f && p[2] == 0;
		}
		EXPECT_EQ(matches, 1) << "corner " << corner[0] << " " << corner[1];
	}

	// About the middle of the diagonal: a piece on each side of it.
	const float mx = (c0[0] + c2[0]) / 2, my = (c0[1] + c2[1]) / 2;
	const std::vector<std::vector<Point>> two = mark(squareAt(mx, my));
	ASSERT_EQ(two.size(), 2u);
	float total = 0;
	for (const std::vector<Point> &piece : two) {
		EXPECT_GE(piece.size(), 3u);
		EXPECT_GT(area(piece), 1);
		total += area(piece);
		for (const Point &p : piece) {
			EXPECT_EQ(p[2], 0);
			EXPECT_LE(std::fabs(p[0] - mx), 4.01f);
			EXPECT_LE(std::fabs(p[1] - my), 4.01f);
		}
	}
	EXPECT_NEAR(total, 64, 0.01f);
}

}  // namespace
