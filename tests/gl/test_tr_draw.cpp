// Batches, 2D pictures, boxes, raw images and fonts drawn by the real GL on
// the X server, read back before the swap and compared with colours computed
// from the fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include "renderer/sdl_video.h"
#include "renderer/tr_world.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"
#include "ui/ui_public.h"

using namespace vexltest;

namespace {

using Rgb = std::array<int, 3>;

class GlDrawTest : public testing::Test {
protected:
	RendererTestEnv env;
	const refexport_t *exports = nullptr;
	glconfig_t config{};

	void Start(bool multitexture = true)
	{
		exports = nullptr;
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
		Cvar_Set("r_mode", "3");
		Cvar_Set("r_ext_multitexture", multitexture ? "1" : "0");
		// Full-depth textures, so centre colours are exact (the default 16
		// colour bits store four bits a channel).
		Cvar_Set("r_texturebits", "32");
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
	}
	void Stop()
	{
		if (exports) {
			exports->Shutdown(1);
		}
		exports = nullptr;
	}
	void TearDown() override
	{
		StopPrintCapture();
		tr.world = nullptr;
		backEnd.refdef.dlights = nullptr;
		backEnd.refdef.num_dlights = 0;
		Stop();
	}
	fs::path Game() const { return env.Root() / "base" / BASEGAME; }
	void Font(const std::string &args)
	{
		const CommandResult r = RunCommand(FixtureWriter("font.py") + " " + args);
		ASSERT_EQ(r.status, 0) << r.output;
	}
	// A picture of w x h pixels, rows from the top.
	void Tga(const std::string &name, int w, int h, const std::string &pixels)
	{
		Font("tga " + ShellQuote((Game() / name).string()) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
		     ShellQuote(pixels));
	}
	// A picture of one colour.
	void Flat(const std::string &name, const std::string &rgba)
	{
		Tga(name, 2, 2, rgba + ";" + rgba + ";" + rgba + ";" + rgba);
	}
	void Script(const std::string &text)
	{
		fs::create_directories(Game() / "scripts");
		std::ofstream(Game() / "scripts" / "test.shader") << text;
	}
	// A frame's back buffer cleared to a colour, with the 2D projection.
	void Clear(float r, float g, float b)
	{
		zglScissor(0, 0, 640, 480);
		zglClearColor(r, g, b, 1);
		zglClearDepth(1);
		zglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	}
	void BeginFrame()
	{
		exports->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		exports->Set2DWindow(0, 0, 640, 480, 0, 640, 480, 0, 0, 1);
	}
	// The colour at (x, y), y down from the top.
	static Rgb Pixel(int x, int y)
	{
		unsigned char p[4] = {};
		zglReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
		return {p[0], p[1], p[2]};
	}
	static void ExpectNear(const Rgb &got, const Rgb &want, const std::string &what)
	{
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c << " got " << got[0] << "," << got[1]
			                                << "," << got[2];
		}
	}
	// A screen-sized quad through one batch: texture and lightmap
	// coordinates from (0, 0) at the top left to (1, 1), the normal towards
	// the eye, at a depth z (visible from 0 to -1 in the 2D projection).
	static void DrawScreenQuad(shader_t *shader, float z = 0, int fogNum = 0, int dlightBits = 0)
	{
		RB_BeginSurface(shader, fogNum);
		tess.dlightBits = dlightBits;
		for (int i = 0; i < 4; i++) {
			const float s = (float)(i & 1), t = (float)(i >> 1);
			tess.xyz[i][0] = s * 640;
			tess.xyz[i][1] = t * 480;
			tess.xyz[i][2] = z;
			VectorSet(tess.normal[i], 0, 0, 1);
			tess.texCoords[i][0][0] = tess.texCoords[i][1][0] = s;
			tess.texCoords[i][0][1] = tess.texCoords[i][1][1] = t;
			memset(tess.vertexColors[i], 255, 4);
		}
		const unsigned indexes[6] = {0, 1, 2, 2, 1, 3};
		memcpy(tess.indexes, indexes, sizeof(indexes));
		tess.numVertexes = 4;
		tess.numIndexes = 6;
		RB_EndSurface();
	}
	// The colour at (x, 240) of a shader drawn as a screen quad over a blue
	// clear at a shader time.
	void ExpectQuadPixel(const char *name, float time, int x, const Rgb &want)
	{
		shader_t *shader = R_FindShader(name, LIGHTMAP_NONE, 1, 1, 1);
		ASSERT_FALSE(shader->defaultShader) << name;
		RB_SetGL2D();
		Clear(0, 0, 1);
		backEnd.refdef.floatTime = time;
		backEnd.shaderTime = time;  // the scene's time less the entity's
		DrawScreenQuad(shader);
		ExpectNear(Pixel(x, 240), want, std::string(name) + " at " + std::to_string(time));
	}
	// The 2D colour of a white picture after re.SetColor (r, g, b): the
	// colour bytes are scaled by the identity light.
	static Rgb Light(float r, float g, float b)
	{
		return {(int)(tr.identityLightByte * r), (int)(tr.identityLightByte * g), (int)(tr.identityLightByte * b)};
	}
};

TEST_F(GlDrawTest, BatchesShowTheirShadersCentreColours)
{
	Flat("white.tga", "255,255,255,255");
	Flat("half.tga", "255,0,0,128");
	Flat("a127.tga", "0,255,0,127");
	Flat("a128.tga", "0,255,0,128");
	const char *frames[4] = {"255,0,0,255", "0,255,0,255", "255,255,0,255", "255,0,255,255"};
	for (int i = 0; i < 4; i++) {
		Flat("c" + std::to_string(i) + ".tga", frames[i]);
	}
	Script("t/const\n{\n{\nmap white.tga\nrgbGen const 0.2 0.4 0.6\n}\n}\n"
	       "t/blend\n{\n{\nmap half.tga\nblendfunc blend\nrgbGen identity\n}\n}\n"
	       "t/alpha127\n{\n{\nmap a127.tga\nalphaFunc GE128\nrgbGen identity\n}\n}\n"
	       "t/alpha128\n{\n{\nmap a128.tga\nalphaFunc GE128\nrgbGen identity\n}\n}\n"
	       "t/anim\n{\n{\nanimMap 2 c0.tga c1.tga c2.tga c3.tga\nrgbGen identity\n}\n}\n"
	       "t/once\n{\n{\nanimMapOnce 2 c0.tga c1.tga c2.tga c3.tga\nrgbGen identity\n}\n}\n");
	Start();
	struct Case {
		const char *shader;
		float time;
		Rgb want;
	};
	const Case cases[] = {
	    {"t/const", 0, {51, 102, 153}},
	    {"t/blend", 0, {128, 0, 127}},    // over the blue clear colour
	    {"t/alpha127", 0, {0, 0, 255}},   // dropped: the clear colour stays
	    {"t/alpha128", 0, {0, 255, 0}},
	    {"t/anim", 0.5f, {0, 255, 0}},    // image 1
	    {"t/anim", 2.0f, {255, 0, 0}},    // image 0 again
	    {"t/once", 1.5f, {255, 0, 255}},  // stays on image 3
	    {"t/once", 60.0f, {255, 0, 255}},
	};
	exports->BeginFrame(STEREO_CENTER);
	R_SyncRenderThread();
	for (const Case &c : cases) {
		ExpectQuadPixel(c.shader, c.time, 320, c.want);
	}
	// The triangle overlay draws on top and puts the depth range back.
	for (const char *mode : {"1", "2", "3"}) {
		Cvar_Set2("r_showtris", mode, qtrue);
		backEnd.projection2D = qfalse;
		DrawScreenQuad(R_FindShader("t/const", LIGHTMAP_NONE, 1, 1, 1));
		GLfloat range[2] = {-1, -1};
		zglGetFloatv(GL_DEPTH_RANGE, range);
		EXPECT_EQ(range[0], 0) << mode;
		EXPECT_EQ(range[1], 1) << mode;
	}
	Cvar_Set2("r_showtris", "0", qtrue);
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	exports->EndFrame(nullptr, nullptr);
}

// Waves, scrolling coordinates and moved vertices at fixed shader times.
TEST_F(GlDrawTest, ShaderEffectsAtFixedTimes)
{
	Flat("white.tga", "255,255,255,255");
	Tga("redgreen.tga", 2, 1, "255,0,0,255;0,255,0,255");
	Script("t/pulse\n{\n{\nmap white.tga\nrgbGen wave sawtooth 0 1 0 0.25\n}\n}\n"
	       "t/scroll\n{\nnopicmip\n{\nmap redgreen.tga\nrgbGen identity\ntcMod scroll 0.5 0\n}\n}\n"
	       "t/move\n{\ndeformVertexes move 320 0 0 sawtooth 1 0 0 0\n{\nmap white.tga\nrgbGen identity\n}\n}\n");
	Start();
	struct Case {
		const char *shader;
		float time;
		int x;
		Rgb want;
	};
	const int half = (int)(0.5f * tr.identityLight * 255), quarter = (int)(0.25f * tr.identityLight * 255);
	const Case cases[] = {
	    {"t/pulse", 1.0f, 320, {quarter, quarter, quarter}},  // sawtooth entry 256 of 1024
	    {"t/pulse", 2.0f, 320, {half, half, half}},
	    {"t/scroll", 0, 160, {255, 0, 0}},    // s = 0.25: the red texel
	    {"t/scroll", 1.0f, 160, {0, 255, 0}}, // s = 0.75: the green one
	    {"t/scroll", 2.0f, 160, {255, 0, 0}}, // offset 1.0 reduced to 0
	    {"t/move", 0, 160, {0, 0, 255}},      // moved right by half the screen
	    {"t/move", 0, 480, {255, 255, 255}},
	};
	exports->BeginFrame(STEREO_CENTER);
	R_SyncRenderThread();
	for (const Case &c : cases) {
		ExpectQuadPixel(c.shader, c.time, c.x, c.want);
	}
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	exports->EndFrame(nullptr, nullptr);
}

// The fog image's alpha at texel (x, y), from its definition: distance s
// along the fog, depth t into it.
static int FogTexelAlpha(int x, int y)
{
	float s = (x + 0.5f) / 256 - 1.0f / 512;
	const float t = (y + 0.5f) / 32;
	if (s < 0 || t < 1.0f / 32) {
		return 0;
	}
	if (t < 255.0f / 256) {
		s *= (t - 1.0f / 256) * 16 / 127;
	}
	s = s * 8 > 1 ? 1 : s * 8;
	return (int)(255 * (float)std::sqrt((int)(s * 255) / 255.0));
}

// A red batch in a green fog volume seen from inside it, in the 2D
// projection with the eye at the origin looking down -z: the fog pass reads
// the fog image at s = depth + 1/512 and t = 31/32, half way between rows 30
// and 31.
TEST_F(GlDrawTest, FoggedBatchesBlendTheFogColourByDistance)
{
	Flat("red.tga", "255,0,0,255");
	Script("t/red\n{\n{\nmap red.tga\nrgbGen identity\n}\n}\n");
	Start();
	worldFog_t fogs[2] = {};
	fogs[1].colorInt = 0xff00ff00;  // bytes 0, 255, 0, 255
	fogs[1].tcScale = 1;
	bspWorld_t world{};
	world.fogs = fogs;
	world.numFogs = 2;
	tr.world = &world;
	shader_t *red = R_FindShader("t/red", LIGHTMAP_NONE, 1, 1, 1);
	ASSERT_GT(red->numFoggedPasses, red->numUnfoggedPasses);
	struct Case {
		float z;
		int fogNum;
		float fog;  // the fog colour's share
	};
	// z = -0.5 puts s on the centre of column 128.
	const float deep = (FogTexelAlpha(128, 30) + FogTexelAlpha(128, 31)) / 2.0f / 255;
	ASSERT_GT(deep, 0.5f);
	const Case cases[] = {{0, 1, 0}, {-0.5f, 1, deep}, {-0.5f, 0, 0}};
	exports->BeginFrame(STEREO_CENTER);
	R_SyncRenderThread();
	for (const Case &c : cases) {
		RB_SetGL2D();
		viewOrientation_t eye{};
		AxisClear(eye.axis);
		eye.modelMatrix[0] = eye.modelMatrix[5] = eye.modelMatrix[10] = eye.modelMatrix[15] = 1;
		backEnd.ori = backEnd.viewParms.orientation = eye;
		Clear(0, 0, 1);
		DrawScreenQuad(red, c.z, c.fogNum);
		const int g = (int)(255 * c.fog + 0.5f);
		ExpectNear(Pixel(320, 240), {255 - g, g, 0},
		           "z " + std::to_string(c.z) + " fog " + std::to_string(c.fogNum));
	}
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	exports->EndFrame(nullptr, nullptr);
}

// A grey batch lit by a dynamic light lying in its plane at the screen's
// centre: full light colour there (the light image's middle is white), no
// light outside its square; added as (destination colour, one) or screened
// as (one minus destination colour, one).
TEST_F(GlDrawTest, DynamicLightsAddOrScreenTheirColour)
{
	Flat("grey.tga", "100,100,100,255");
	Script("t/grey\n{\nnopicmip\n{\nmap grey.tga\nrgbGen identity\n}\n}\n");
	Start();
	shader_t *grey = R_FindShader("t/grey", LIGHTMAP_NONE, 1, 1, 1);
	renderDlight_t light{};
	VectorSet(light.transformed, 320, 240, 0);
	VectorSet(light.color, 0.5f, 1, 0.25f);
	light.radius = 100;
	backEnd.refdef.dlights = &light;
	backEnd.refdef.num_dlights = 1;
	const int lit[3] = {127, 255, 63}, base = 100;
	Rgb added, screened;
	for (int c = 0; c < 3; c++) {
		added[c] = std::min(255, base + base * lit[c] / 255);
		screened[c] = base + lit[c] * (255 - base) / 255;
	}
	struct Case {
		int type, bits, x;
		Rgb want;
	};
	const Case cases[] = {
	    {0, 1, 320, added},
	    {DLIGHT_SCREENBLEND, 1, 320, screened},
	    {0, 1, 40, {base, base, base}},    // 280 units off: outside the light's square
	    {0, 0, 320, {base, base, base}},   // the batch not touched by the light
	};
	exports->BeginFrame(STEREO_CENTER);
	R_SyncRenderThread();
	for (const Case &c : cases) {
		light.type = c.type;
		RB_SetGL2D();
		Clear(0, 0, 1);
		DrawScreenQuad(grey, 0, 0, c.bits);
		ExpectNear(Pixel(c.x, 240), c.want,
		           "type " + std::to_string(c.type) + " bits " + std::to_string(c.bits) + " x " + std::to_string(c.x));
	}
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	exports->EndFrame(nullptr, nullptr);
}

// Texture times lightmap: one multitextured pass, and the same shader as two
// passes where the card has no multitexture.
TEST_F(GlDrawTest, LightmapTimesTextureIsTheSameInOneOrTwoPasses)
{
	Flat("tex.tga", "200,100,50,255");
	Flat("lm.tga", "128,255,64,255");
	// Until images build their mip chains, a mipmapped picture is only
	// complete before the first texture-mode change.
	Script("t/lm\n{\nnomipmaps\n{\nmap $lightmap\nrgbGen identity\n}\n{\nmap tex.tga\nblendfunc filter\nrgbGen identity\n}\n}\n");
	const Rgb want = {200 * 128 / 255, 100, 50 * 64 / 255};
	Rgb got[2];
	for (int multitexture = 1; multitexture >= 0; multitexture--) {
		Start(multitexture);
		tr.numLightmaps = 1;
		tr.lightmaps[0] = R_FindImageFile("lm.tga", 0, 0, 0, GL_CLAMP);
		ASSERT_NE(tr.lightmaps[0], nullptr);
		shader_t *shader = R_FindShader("t/lm", 0, 1, 1, 1);
		if (multitexture) {
			ASSERT_EQ(shader->optimalStageIterator, RB_StageIteratorLightmappedMultitextureUnfogged);
		} else {
			ASSERT_EQ(shader->numUnfoggedPasses, 2);
		}
		exports->BeginFrame(STEREO_CENTER);
		R_SyncRenderThread();
		RB_SetGL2D();
		Clear(0, 0, 0);
		DrawScreenQuad(shader);
		got[multitexture] = Pixel(320, 240);
		ExpectNear(got[multitexture], want, multitexture ? "one pass" : "two passes");
		EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
		exports->EndFrame(nullptr, nullptr);
		Stop();
	}
	ExpectNear(got[0], got[1], "one pass against two");
}

TEST_F(GlDrawTest, BoxesPicturesAndRawImages)
{
	Tga("pic.tga", 2, 2, "255,0,0,255;0,255,0,255;0,0,255,255;255,255,255,255");
	Start();
	const refHandle_t pic = exports->RegisterShaderNoMip("pic.tga");
	ASSERT_NE(pic, 0);
	EXPECT_EQ(exports->GetShaderWidth(pic), 2);
	EXPECT_EQ(exports->GetShaderHeight(pic), 2);
	BeginFrame();
	Clear(0, 0, 0);

	const float box[4] = {0.5f, 0.25f, 1, 1};
	exports->SetColor(box);
	exports->DrawBox(10, 10, 100, 100);
	const float add[4] = {0.25f, 0.5f, 0, 1};
	exports->SetColor(add);
	exports->AddBox(60, 60, 100, 100);
	const Rgb boxColour = Light(0.5f, 0.25f, 1), addColour = Light(0.25f, 0.5f, 0);
	ExpectNear(Pixel(30, 30), boxColour, "box");
	ExpectNear(Pixel(150, 150), addColour, "added box over the clear colour");
	ExpectNear(Pixel(80, 80), {boxColour[0] + addColour[0], boxColour[1] + addColour[1], boxColour[2]},
	           "added box over the box");

	// The 2x2 picture stretched to 200x200: each texel centre shows its texel.
	exports->SetColor(nullptr);
	// Texel centres fall on pixel centres: 199.5 + 50 is pixel 249's centre.
	exports->StretchPic(199.5f, -0.5f, 200, 200, 0, 0, 1, 1, pic);
	const Rgb white = Light(1, 1, 1);
	const auto scaled = [&](int r, int g, int b) { return Rgb{r * white[0] / 255, g * white[1] / 255, b * white[2] / 255}; };
	ExpectNear(Pixel(249, 49), scaled(255, 0, 0), "top left texel");
	ExpectNear(Pixel(349, 49), scaled(0, 255, 0), "top right texel");
	ExpectNear(Pixel(249, 149), scaled(0, 0, 255), "bottom left texel");
	ExpectNear(Pixel(349, 149), scaled(255, 255, 255), "bottom right texel");
	// w = 0 takes the image's size, h included.
	exports->StretchPic(500, 300, 0, 100, 0, 0, 1, 1, pic);
	ExpectNear(Pixel(500, 300), scaled(255, 0, 0), "picture at its own size");
	ExpectNear(Pixel(500, 305), {0, 0, 0}, "the given height is ignored");

	// A raw image, then the same size again with other texels.
	std::vector<unsigned char> raw(256 * 128 * 4);
	for (int y = 0; y < 128; y++) {
		for (int x = 0; x < 256; x++) {
			unsigned char *p = &raw[(y * 256 + x) * 4];
			p[0] = x < 128 ? 255 : 0;
			p[1] = x < 128 ? 0 : 255;
			p[2] = 0;
			p[3] = 255;
		}
	}
	const float opaqueWhite[4] = {1, 1, 1, 1};
	exports->SetColor(opaqueWhite);
	zglColor4f(1, 1, 1, 1);
	exports->StretchRaw(0, 300, 256, 128, 256, 128, raw.data());
	ExpectNear(Pixel(64, 364), {255, 0, 0}, "raw left half");
	ExpectNear(Pixel(192, 364), {0, 255, 0}, "raw right half");
	for (size_t i = 0; i < raw.size(); i += 4) {
		raw[i] = raw[i + 1] = 0;
		raw[i + 2] = 255;
	}
	exports->StretchRaw(0, 300, 256, 128, 256, 128, raw.data());
	ExpectNear(Pixel(64, 364), {0, 0, 255}, "raw replaced");
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	exports->EndFrame(nullptr, nullptr);
}

TEST_F(GlDrawTest, TilesLineLoopsAndScissors)
{
	Tga("tile.tga", 2, 2, "255,0,0,255;0,255,0,255;0,0,255,255;255,255,255,255");
	Script("t/tile\n{\nnomipmaps\nnopicmip\n{\nmap tile.tga\nrgbGen identity\n}\n}\n");
	Start();
	const refHandle_t tile = exports->RegisterShaderNoMip("t/tile");
	ASSERT_NE(tile, 0);
	BeginFrame();
	Clear(0, 0, 0);
	const Rgb texels[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
	// The picture repeats at its uploaded size, one texel a pixel.
	exports->TilePic(0, 0, 64, 64, tile);
	for (int y : {0, 1, 10, 33}) {
		for (int x : {0, 1, 20, 63}) {
			ExpectNear(Pixel(x, y), texels[y % 2][x % 2], "tile " + std::to_string(x) + "," + std::to_string(y));
		}
	}
	// Shifted by one pixel, with the coordinates of the unshifted place.
	exports->TilePicOffset(100, 0, 64, 64, tile, 1, 0);
	ExpectNear(Pixel(101, 0), texels[0][0], "shifted tile");
	ExpectNear(Pixel(102, 0), texels[0][1], "shifted tile");
	ExpectNear(Pixel(100, 0), {0, 0, 0}, "left of the shifted tile");

	// A line loop in the current colour around an unlit inside.
	const float white[4] = {1, 1, 1, 1};
	exports->SetColor(white);
	const float square[4][2] = {{300, 100}, {400, 100}, {400, 200}, {300, 200}};
	exports->DrawLineLoop(square, 4, 0, 0);
	const Rgb lit = Light(1, 1, 1);
	int litRows = 0;
	for (int y = 99; y <= 101; y++) {
		litRows += Pixel(350, y) == lit;
	}
	EXPECT_EQ(litRows, 1);
	ExpectNear(Pixel(350, 150), {0, 0, 0}, "inside the loop");

	// A box cut by the scissor rectangle (GL's, from the bottom left).
	exports->Scissor(500, 0, 20, 480);
	exports->DrawBox(480, 300, 100, 100);
	ExpectNear(Pixel(510, 350), lit, "inside the scissor");
	ExpectNear(Pixel(490, 350), {0, 0, 0}, "left of the scissor");
	ExpectNear(Pixel(530, 350), {0, 0, 0}, "right of the scissor");
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	exports->EndFrame(nullptr, nullptr);
}

TEST_F(GlDrawTest, StringsLightTheirGlyphsInTheTwoDColour)
{
	Font("case good " + ShellQuote((Game() / "fonts" / "test.PelmorFont").string()));
	Font("sheet " + ShellQuote((Game() / "gfx" / "fonts" / "test.tga").string()));
	Script("gfx/fonts/test\n{\nnomipmaps\n{\nmap gfx/fonts/test.tga\nblendfunc blend\n}\n}\n");
	Start();
	fontheader_t *font = exports->LoadFont("test");
	ASSERT_NE(font, nullptr);
	EXPECT_EQ(exports->LoadFont("TEST"), font);
	EXPECT_FLOAT_EQ(exports->GetFontHeight(font), 16);
	EXPECT_FLOAT_EQ(exports->GetFontStringWidth(font, "AB"), 16);
	EXPECT_FLOAT_EQ(exports->GetFontStringWidth(font, "A\tB"), 40);
	EXPECT_FLOAT_EQ(exports->GetFontStringWidth(font, "A\xc1"), 8);  // no glyph: no width
	EXPECT_FLOAT_EQ(exports->GetFontStringWidth(nullptr, "AB"), 0);

	BeginFrame();
	Clear(0, 0, 0);
	const float green[4] = {0, 1, 0, 1};
	exports->SetColor(green);
	const Rgb lit = Light(0, 1, 0), dark = {0, 0, 0};
	// "A" lights the left half of its cell, "B" the top half of its own.
	exports->DrawString(font, "AB", 100, 100, -1);
	ExpectNear(Pixel(101, 108), lit, "A's lit half");
	ExpectNear(Pixel(106, 108), dark, "A's dark half");
	ExpectNear(Pixel(111, 103), lit, "B's lit half");
	ExpectNear(Pixel(111, 112), dark, "B's dark half");
	// A tab is three space widths; a newline goes back to x one line lower.
	exports->DrawString(font, "A\tB", 100, 200, -1);
	ExpectNear(Pixel(135, 203), lit, "B after the tab");
	ExpectNear(Pixel(111, 203), dark, "nothing where the tab is");
	exports->DrawString(font, "AB\nAB", 300, 100, -1);
	ExpectNear(Pixel(301, 124), lit, "A on the second line");
	ExpectNear(Pixel(311, 119), lit, "B on the second line");
	// maxLen counts the characters taken.
	exports->DrawString(font, "BA", 300, 300, 1);
	ExpectNear(Pixel(303, 303), lit, "the first character");
	ExpectNear(Pixel(309, 308), dark, "the second one is not drawn");
	exports->DrawString(font, "A", 400, 300, 0);
	ExpectNear(Pixel(401, 308), dark, "maxLen 0");
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	exports->EndFrame(nullptr, nullptr);
}

}  // namespace
