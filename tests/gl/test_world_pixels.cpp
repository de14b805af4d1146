// The demo map drawn on the X server: lit surfaces show their texture's
// texel times their lightmap (filtered linearly, as lightmaps always are),
// and a hidden area's surfaces stay undrawn.
#include <cmath>
#include <vector>

#include "tests/gl/scene_driver.h"

using namespace vexltest;

namespace {

class GlWorldTest : public testing::Test {
protected:
	SceneDriver scene;

	void SetUp() override
	{
		scene.WriteDemoContent();
		scene.Start("demo");
		// After the start, which sets a new card's defaults; the next frame applies it.
		Cvar_Set("r_textureMode", "GL_NEAREST");
	}
	void TearDown() override { scene.Stop(); }

	// An uploaded image read back from GL.
	struct Pixels {
		int width, height;
		std::vector<unsigned char> rgba;
		const unsigned char *At(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
	};
	static Pixels ReadBack(const renderImage_t *image)
	{
		Pixels p{image->uploadWidth, image->uploadHeight, {}};
		p.rgba.resize((size_t)p.width * p.height * 4);
		zglBindTexture(GL_TEXTURE_2D, image->textureNumber);
		zglGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
		return p;
	}

	// The texel under st of a repeating texture filtered to the nearest.
	static std::array<float, 3> Nearest(const renderImage_t *image, float s, float t)
	{
		const Pixels p = ReadBack(image);
		const unsigned char *c = p.At((int)std::floor((s - std::floor(s)) * p.width),
		                              (int)std::floor((t - std::floor(t)) * p.height));
		return {(float)c[0], (float)c[1], (float)c[2]};
	}

	// The colour under st of a clamped image filtered linearly, as lightmaps are.
	static std::array<float, 3> Linear(const renderImage_t *image, float s, float t)
	{
		const Pixels p = ReadBack(image);
		const float u = s * p.width - 0.5f, v = t * p.height - 0.5f;
		const int x = (int)std::floor(u), y = (int)std::floor(v);
		const float fu = u - x, fv = v - y;
		auto texel = [&](int i, int j, int ch) {
			i = i < 0 ? 0 : i >= p.width ? p.width - 1 : i;
			j = j < 0 ? 0 : j >= p.height ? p.height - 1 : j;
			return (float)p.At(i, j)[ch];
		};
		std::array<float, 3> out;
		for (int ch = 0; ch < 3; ch++) {
			out[ch] = (1 - fv) * ((1 - fu) * texel(x, y, ch) + fu * texel(x + 1, y, ch)) +
			          fv * ((1 - fu) * texel(x, y + 1, ch) + fu * texel(x + 1, y + 1, ch));
		}
		return out;
	}

	// What a face lit by its lightmap shows at the world point p seen from
	// `eye`: the texel of its texture times the texel of its lightmap, with
	// st and lightmap st taken from the face's triangle under p.
	static SceneDriver::Rgb Expected(const vec3_t eye, const vec3_t p)
	{
		const bspWorld_t *world = R_World();
		for (int i = 0; i < world->numSurfaces; i++) {
			const worldSurface_t &surf = world->surfaces[i];
			if (*surf.data != SF_FACE) {
				continue;
			}
			const srfSurfaceFace_t *face = (const srfSurfaceFace_t *)surf.data;
			if (std::fabs(DotProduct(face->plane.normal, p) - face->plane.dist) > 0.01f ||
			    DotProduct(face->plane.normal, eye) < face->plane.dist) {
				continue;
			}
			const int *indexes = (const int *)((const byte *)face + face->ofsIndices);
			for (int k = 0; k + 2 < face->numIndices; k += 3) {
				const float *a = face->points[indexes[k]], *b = face->points[indexes[k + 1]],
				            *c = face->points[indexes[k + 2]];
				vec3_t ab, ac, ap, n;
				VectorSubtract(b, a, ab);
				VectorSubtract(c, a, ac);
				VectorSubtract(p, a, ap);
				CrossProduct(ab, ac, n);
				const float area = DotProduct(n, n);
				vec3_t cross;
				CrossProduct(ap, ac, cross);
				const float wb = DotProduct(cross, n) / area;
				CrossProduct(ab, ap, cross);
				const float wc = DotProduct(cross, n) / area;
				if (wb < 0 || wc < 0 || wb + wc > 1) {
					continue;
				}
				float st[4];
				for (int j = 0; j < 4; j++) {
					st[j] = a[3 + j] + wb * (b[3 + j] - a[3 + j]) + wc * (c[3 + j] - a[3 + j]);
				}
				const renderImage_t *texture = nullptr, *lightmap = nullptr;
				for (int s = 0; s < surf.shader->numUnfoggedPasses; s++) {
					for (const textureBundle_t &bundle : surf.shader->stages[s]->bundle) {
						const renderImage_t *image = bundle.image[0];
						if (image && bundle.isLightmap) {
							lightmap = image;
						} else if (image) {
							texture = image;
						}
					}
				}
				if (!texture || !lightmap) {
					ADD_FAILURE() << "the face under the probe is not lit by a lightmap: " << surf.shader->name;
					return {};
				}
				const std::array<float, 3> tex = Nearest(texture, st[0], st[1]), lm = Linear(lightmap, st[2], st[3]);
				SceneDriver::Rgb rgb;
				for (int ch = 0; ch < 3; ch++) {
					rgb[ch] = (int)std::lround(tex[ch] * lm[ch] / 255);
				}
				return rgb;
			}
		}
		ADD_FAILURE() << "no face under " << p[0] << " " << p[1] << " " << p[2];
		return {};
	}

	static void ExpectNear(const SceneDriver::Rgb &got, const SceneDriver::Rgb &want, const char *what)
	{
		for (int ch = 0; ch < 3; ch++) {
			EXPECT_NEAR(got[ch], want[ch], 2) << what << " channel " << ch;
		}
	}
};

// From beside the spawn point (moved off the texel edges that whole world
// coordinates fall on) the view's centre meets the floor below and the
// north wall ahead.
TEST_F(GlWorldTest, LitSurfacesShowTexelTimesLightmap)
{
	struct Probe {
		const char *what;
		vec3_t eye, angles, point;
	};
	const Probe probes[] = {
	    {"floor", {-126, 2, 42}, {90, 0, 0}, {-126, 2, 0}},
	    {"north wall", {-126, 0, 42}, {0, 90, 0}, {-126, 128, 42}},
	    {"east wall through the doorway", {-126, 2, 50}, {0, 0, 0}, {256, 2, 50}},
	};
	for (const Probe &probe : probes) {
		const SceneDriver::Rgb got = scene.CentreOf(probe.eye, probe.angles);
		ExpectNear(got, Expected(probe.eye, probe.point), probe.what);
	}
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
}

// A white light of radius 100 standing 8 units above the floor under the
// view's centre adds (radius - height) x 0.75 / radius x 4/3 of white,
// times the full centre texel of the light image, as that fraction of the
// floor's own colour.
TEST_F(GlWorldTest, ADynamicLightJustAboveTheFloorBrightensIt)
{
	const vec3_t eye = {-126, 2, 42}, down = {90, 0, 0}, light = {-126, 2, 8};
	const SceneDriver::Rgb floor = scene.CentreOf(eye, down);
	scene.BeginView(eye, down);
	scene.re->AddLightToScene(light, 100, 1, 1, 1, 0);
	scene.FinishView();
	const SceneDriver::Rgb lit = SceneDriver::Centre();
	scene.EndFrame();
	const int added = (int)(255 * (100 - 8) * 0.75f / 100 * 1.3333334f);
	SceneDriver::Rgb want{};
	for (int ch = 0; ch < 3; ch++) {
		want[ch] = (int)(floor[ch] + floor[ch] * added / 255.0f + 0.5f);
	}
	ExpectNear(lit, want, "lit floor");
	EXPECT_GT(lit[0], floor[0]);
}

// With the door closed its area is hidden: from the west room the view
// through the doorway shows no wall of the east room, while the west
// room's own floor still draws (and the other way round).
TEST_F(GlWorldTest, AHiddenAreaIsNotDrawn)
{
	const vec3_t eye = {-126, 2, 50}, ahead = {0, 0, 0};
	const SceneDriver::Rgb clear = {255, 0, 255};
	struct Case {
		unsigned hidden;
		bool farWallDrawn, floorDrawn;
	};
	for (const Case c : {Case{0, true, true}, Case{1u << 1, false, true}, Case{1u << 0, true, false}}) {
		scene.BeginView(eye, ahead, clear);
		scene.FinishView(c.hidden);
		const SceneDriver::Rgb centre = SceneDriver::Centre(), floor = SceneDriver::Pixel(320, 470);
		scene.EndFrame();
		EXPECT_EQ(centre != clear, c.farWallDrawn) << "hidden " << c.hidden;
		EXPECT_EQ(floor != clear, c.floorDrawn) << "hidden " << c.hidden;
	}
}

// The render map's floor face with a flat texture of 200 and the lightmap
// texel (40, 80, 120): expectations from those bytes alone. Shifted by 2
// the texel is (160, 320, 480), scaled back to (85, 170, 255); shifted by 1
// it is (80, 160, 240). The false-colour view shows the lightmap alone; the
// fullbright and vertex-lit choices show the texture under white.
TEST(GlWorldKnownBytes, TheFloorShowsTextureTimesItsLightmapByte)
{
	struct Case {
		const char *cvar, *value;
		SceneDriver::Rgb want;
	};
	const Case cases[] = {
	    {"r_mapOverBrightBits", "2", {67, 133, 200}}, {"r_mapOverBrightBits", "1", {63, 125, 188}},
	    {"r_lightmap", "2", {66, 127, 0}},           {"r_fullbright", "1", {200, 200, 200}},
	    {"r_vertexLight", "1", {200, 200, 200}},
	};
	SceneDriver scene;
	scene.WriteDemoContent();
	const CommandResult map = RunCommand(FixtureWriter("bspmap.py") + " write render " +
	                                     ShellQuote((scene.Game() / "maps" / "render.bsp").string()));
	ASSERT_EQ(map.status, 0) << map.output;
	const CommandResult floor = RunCommand(FixtureWriter("tga.py") + " " +
	                                       ShellQuote((scene.Game() / "textures/demo/floor.tga").string()) +
	                                       " 2 24 2 2 200,200,200,255");
	ASSERT_EQ(floor.status, 0) << floor.output;
	// Whole bytes in the textures, not a 16-bit store's rounding.
	Cvar_Set2("r_texturebits", "32", qtrue);
	// Above the floor face, away from the patch, the soup and the fog.
	const vec3_t eye = {30, -30, 40}, down = {90, 0, 0};
	for (const Case &c : cases) {
		const std::string saved = Cvar_VariableString(c.cvar);
		Cvar_Set2(c.cvar, c.value, qtrue);
		scene.Start("render");
		const SceneDriver::Rgb got = scene.CentreOf(eye, down);
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		scene.Stop();
		Cvar_Set2(c.cvar, saved.c_str(), qtrue);
		for (int ch = 0; ch < 3; ch++) {
			EXPECT_NEAR(got[ch], c.want[ch], 2) << c.cvar << " " << c.value << " channel " << ch;
		}
	}
}

}  // namespace
