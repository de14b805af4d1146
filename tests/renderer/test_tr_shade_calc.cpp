// Waveforms, deforms, noise, the colour/alpha/fog and texture-coordinate
// generators and the dynamic-light pass, run on a batch in `tess` with the
// recording GL driver. Expected values are worked out here from the
// documented formulas (tables, noise lattice, fog densities), not read back
// from the generators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "renderer/tr_world.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

float SineEntry(int i)
{
	return (float)std::sin(i * 360.0 / 1023 * M_PI / 180.0);
}

const void *capturedColors;
const void *capturedTexCoords;
std::vector<unsigned> drawnIndexes;
void CaptureColorPointer(GLint, GLenum, GLsizei, const GLvoid *p) { capturedColors = p; }
void CaptureTexCoordPointer(GLint, GLenum, GLsizei, const GLvoid *p) { capturedTexCoords = p; }
void CaptureDrawElements(GLenum, GLsizei count, GLenum, const GLvoid *indexes)
{
	const unsigned *i = (const unsigned *)indexes;
	drawnIndexes.insert(drawnIndexes.end(), i, i + count);
}

class ShadeCalcTest : public StartedRenderer {
protected:
	shader_t shader{};
	shaderStage_t stage{};
	renderImage_t image{};
	renderEntity_t entity{};

	void SetUp() override
	{
		StartedRenderer::SetUp();
		strcpy(shader.name, "fx/test");
		shader.stages[0] = &stage;
		image.width = 256;
		image.height = 128;
		stage.bundle[0].image[0] = &image;
		stage.bundle[0].tcGen = TCGEN_TEXTURE;
		tess.shader = &shader;
		tess.numVertexes = 0;
		tess.numIndexes = 0;
		tess.fogNum = 0;
		tr.identityLight = 1;
		backEnd.currentEntity = &tr.worldEntity;
		backEnd.shaderTime = 0;
		memset(&backEnd.ori, 0, sizeof(backEnd.ori));
		memset(&backEnd.viewParms, 0, sizeof(backEnd.viewParms));
		for (int i = 0; i < 3; i++) {
			backEnd.ori.axis[i][i] = 1;
			backEnd.viewParms.orientation.axis[i][i] = 1;
		}
	}
	void TearDown() override
	{
		tess.numVertexes = tess.numIndexes = 0;
		tr.world = nullptr;
		StartedRenderer::TearDown();
	}
	static void Vertex(int i, float x, float y, float z, float nx = 0, float ny = 0, float nz = 1)
	{
		const float p[4] = {x, y, z, 0}, n[4] = {nx, ny, nz, 0};
		memcpy(tess.xyz[i], p, sizeof(p));
		memcpy(tess.normal[i], n, sizeof(n));
		tess.numVertexes = std::max(tess.numVertexes, i + 1);
	}
	static waveForm_t Wave(int func, float base, float amplitude, float phase, float frequency)
	{
		return waveForm_t{func, base, amplitude, phase, frequency};
	}
	static std::string DropOf(void (*f)(void))
	{
		try {
			f();
		} catch (const RendererError &e) {
			return std::to_string(e.level) + ":" + e.message;
		}
		return "no error";
	}
};

TEST_F(ShadeCalcTest, WaveformsReadTheirTablesWithWrappingIndexes)
{
	backEnd.currentEntity = &entity;
	entity.e.surfaces[1] = 32;
	waveForm_t w = Wave(WAVE_SIN, 0, FROM_ENTITY, 0.25f, 0);
	EXPECT_NEAR(EvalWaveForm(&w), 2 * SineEntry(256), 1e-6);  // amplitude 32 / 16

	w = Wave(WAVE_SAWTOOTH, 0, 1, -0.25f, 0);
	EXPECT_FLOAT_EQ(EvalWaveForm(&w), 768.0f / 1024);
	w = Wave(WAVE_SAWTOOTH, 0, 1, 0, 2);
	backEnd.refdef.floatTime = 0.375f;  // the scene's clock: entity waves do not read it
	backEnd.shaderTime = -0.125f;       // -0.25 periods again, through the entity's time
	EXPECT_FLOAT_EQ(EvalWaveForm(&w), 768.0f / 1024);
	w = Wave(WAVE_SQUARE, 3, 4, 0.75f, 0);
	EXPECT_FLOAT_EQ(EvalWaveFormClamped(&w), 0);  // 3 - 4 clamped
	entity.e.surfaces[0] = 136;  // base 136 / 16 - 8 = 0.5
	w = Wave(WAVE_SAWTOOTH, FROM_ENTITY, 0, 0, 0);
	EXPECT_FLOAT_EQ(EvalWaveForm(&w), 0.5f);

	static waveForm_t held;
	held = Wave(WAVE_NOISE, 0, 1, 0, 1);
	EXPECT_EQ(DropOf([] { EvalWaveForm(&held); }),
	          "1:TableForFunc called with invalid function '8' in shader 'fx/test'\n");
}

TEST_F(ShadeCalcTest, DeformsMoveVerticesInShaderOrder)
{
	// Frequency 0: one value for every vertex, along its normal.
	shader.numDeforms = 1;
	shader.deforms[0] = deformStage_t{DEFORM_WAVE, {0, 0, 0}, Wave(WAVE_SAWTOOTH, 2, 0, 0, 0), 0.5f, 0, 0, 0};
	Vertex(0, 0, 0, 0, 0, 0, 1);
	Vertex(1, 10, 20, 30, 1, 0, 0);
	RB_DeformTessGeometry();
	EXPECT_FLOAT_EQ(tess.xyz[0][2], 2);
	EXPECT_FLOAT_EQ(tess.xyz[1][0], 12);

	// A move of +1 in x, then a wave spread over x + y + z: the wave sees the
	// moved position (index 0.25 periods), so the order shows.
	tess.numVertexes = 0;
	Vertex(0, 0, 0, 0, 0, 0, 1);
	shader.numDeforms = 2;
	shader.deforms[0] = deformStage_t{DEFORM_MOVE, {1, 0, 0}, Wave(WAVE_SAWTOOTH, 1, 0, 0, 0), 0, 0, 0, 0};
	shader.deforms[1] = deformStage_t{DEFORM_WAVE, {0, 0, 0}, Wave(WAVE_SAWTOOTH, 0, 1, 0, 1), 0.25f, 0, 0, 0};
	RB_DeformTessGeometry();
	EXPECT_FLOAT_EQ(tess.xyz[0][0], 1);
	EXPECT_FLOAT_EQ(tess.xyz[0][2], 256.0f / 1024);
}

// A bulge runs along the first texture coordinate with the scene's
// millisecond clock, not the shader's time; its table index wraps below 0.
TEST_F(ShadeCalcTest, BulgesFollowTheTextureCoordinateAndTheSceneClock)
{
	shader.numDeforms = 1;
	shader.deforms[0] = deformStage_t{DEFORM_BULGE, {0, 0, 0}, Wave(WAVE_SIN, 0, 0, 0, 0), 0, 0.5f, 4, 0.25f};
	backEnd.refdef.time = 1000;  // now = 0.25
	backEnd.shaderTime = 7;
	struct Case {
		float s;
		int index;  // (s * 0.5 + 0.25) * 1024 / 2 pi, truncated, masked
		vec3_t normal;
	};
	const Case cases[] = {{0, 40, {0, 0, 1}}, {1, 122, {0, 0, 1}}, {-2, 1024 - 122, {1, 0, 0}}};
	for (int i = 0; i < 3; i++) {
		Vertex(i, 10, 20, 30, cases[i].normal[0], cases[i].normal[1], cases[i].normal[2]);
		tess.texCoords[i][0][0] = cases[i].s;
	}
	RB_DeformTessGeometry();
	for (int i = 0; i < 3; i++) {
		const float moved = 4 * SineEntry(cases[i].index);
		EXPECT_FLOAT_EQ(tess.xyz[i][0], 10 + moved * cases[i].normal[0]) << "s " << cases[i].s;
		EXPECT_FLOAT_EQ(tess.xyz[i][2], 30 + moved * cases[i].normal[2]) << "s " << cases[i].s;
	}
}

// Normals bent by the noise at 0.98 of the position (offset by 100 and 200
// for y and z) at time x frequency, then normalised; positions stay.
TEST_F(ShadeCalcTest, NormalDeformsBendNormalsByTheNoise)
{
	shader.numDeforms = 1;
	shader.deforms[0] = deformStage_t{DEFORM_NORMAL, {0, 0, 0}, Wave(WAVE_SIN, 0, 0.5f, 0, 2), 0, 0, 0, 0};
	backEnd.shaderTime = 0.25f;
	Vertex(0, 10, 20, 30, 0, 0, 1);
	Vertex(1, -5, 0, 2.5f, 1, 0, 0);
	const float before[2][3] = {{0, 0, 1}, {1, 0, 0}};
	vec3_t want[2];
	for (int i = 0; i < 2; i++) {
		const float x = tess.xyz[i][0] * 0.98f, y = tess.xyz[i][1] * 0.98f, z = tess.xyz[i][2] * 0.98f;
		want[i][0] = before[i][0] + 0.5f * R_NoiseGet4f(x, y, z, 0.5f);
		want[i][1] = before[i][1] + 0.5f * R_NoiseGet4f(x + 100, y, z, 0.5f);
		want[i][2] = before[i][2] + 0.5f * R_NoiseGet4f(x + 200, y, z, 0.5f);
		VectorNormalize(want[i]);
	}
	RB_DeformTessGeometry();
	for (int i = 0; i < 2; i++) {
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(tess.normal[i][k], want[i][k], 2e-3) << "vertex " << i << " axis " << k;
		}
		EXPECT_FALSE(VectorCompare(tess.normal[i], before[i])) << "vertex " << i;
	}
	EXPECT_FLOAT_EQ(tess.xyz[0][0], 10);
	EXPECT_FLOAT_EQ(tess.xyz[1][2], 2.5f);
}

TEST_F(ShadeCalcTest, TextDeformsLayOutBoundedStrings)
{
	// A quad in the plane x = 0 facing +x, 2 wide and 2 high.
	auto quad = [] {
		tess.numVertexes = 0;
		Vertex(0, 0, -1, 0, 1, 0, 0);
		Vertex(1, 0, 1, 0, 1, 0, 0);
		Vertex(2, 0, 1, 2, 1, 0, 0);
		Vertex(3, 0, -1, 2, 1, 0, 0);
		tess.numIndexes = 6;
	};
	quad();
	memset(backEnd.refdef.text, 0, sizeof(backEnd.refdef.text));
	strcpy(backEnd.refdef.text + 32, "A B");
	shader.numDeforms = 1;
	shader.deforms[0].deformation = DEFORM_TEXT1;
	RB_DeformTessGeometry();
	ASSERT_EQ(tess.numVertexes, 8);
	EXPECT_EQ(tess.numIndexes, 12);
	// width = (1,0,0) x (0,0,-1) scaled by 1 x -0.75 = (0,-0.75,0); 'A' at
	// mid + 2 width, 'B' two advances (one for the space) further.
	auto centre = [](int first, int axis) {
		return (tess.xyz[first][axis] + tess.xyz[first + 1][axis] + tess.xyz[first + 2][axis] +
		        tess.xyz[first + 3][axis]) / 4;
	};
	EXPECT_FLOAT_EQ(centre(0, 1), -1.5f);
	EXPECT_FLOAT_EQ(centre(4, 1), 1.5f);
	EXPECT_FLOAT_EQ(centre(0, 2), 1);
	EXPECT_FLOAT_EQ(tess.texCoords[0][0][0], 1 * 0.0625f);  // 'A' = 65: column 1, row 4
	EXPECT_FLOAT_EQ(tess.texCoords[0][0][1], 4 * 0.0625f);
	EXPECT_FLOAT_EQ(tess.texCoords[2][0][0], 2 * 0.0625f);

	// Eight strings of 32 bytes without a terminator: each draws 32 quads.
	memset(backEnd.refdef.text, 'A', sizeof(backEnd.refdef.text));
	for (int n : {0, 7}) {
		quad();
		shader.deforms[0].deformation = DEFORM_TEXT0 + n;
		RB_DeformTessGeometry();
		EXPECT_EQ(tess.numVertexes, 32 * 4) << "text" << n;
	}
}

TEST_F(ShadeCalcTest, AutospritesFaceTheViewAndRefuseOddBatches)
{
	// A flat square around the origin turns to face the view (forward +x):
	// corners mid +- left r +- up r with r = |corner - mid| x 0.707.
	for (int i = 0; i < 4; i++) {
		Vertex(i, i < 2 ? 1 : -1, (i == 0 || i == 3) ? 1 : -1, 0);
	}
	tess.numIndexes = 6;
	shader.numDeforms = 1;
	shader.deforms[0].deformation = DEFORM_AUTOSPRITE;
	RB_DeformTessGeometry();
	ASSERT_EQ(tess.numVertexes, 4);
	const float r = std::sqrt(2.0f) * 0.707f;
	EXPECT_NEAR(tess.xyz[0][0], 0, 1e-6);
	EXPECT_NEAR(tess.xyz[0][1], r, 1e-5);
	EXPECT_NEAR(tess.xyz[0][2], r, 1e-5);
	EXPECT_NEAR(tess.xyz[2][1], -r, 1e-5);

	tess.numVertexes = 6;
	tess.numIndexes = 9;
	EXPECT_EQ(DropOf(RB_DeformTessGeometry), "1:Autosprite shader fx/test had odd vertex count");
	EXPECT_EQ(tess.numVertexes, 0);

	// autoSprite2 warns and turns only whole quads inside the batch.
	StartPrintCapture();
	shader.deforms[0].deformation = DEFORM_AUTOSPRITE2;
	tess.numVertexes = 999;
	tess.numIndexes = 999 / 4 * 6;
	for (int i = 0; i < 999; i++) {
		Vertex(i, (float)(i & 1) * 8, (float)((i >> 1) & 1), (float)(i >> 2));
	}
	RB_DeformTessGeometry();
	EXPECT_NE(captured.find("Autosprite shader fx/test had odd vertex count"), std::string::npos);
	EXPECT_FLOAT_EQ(tess.xyz[998][0], 0);  // the lone last vertices stay
}

TEST_F(ShadeCalcTest, ColourAndAlphaGeneratorsFollowTheirFormulas)
{
	Vertex(0, 128, 0, 0);
	Vertex(1, 0, 256, 0);
	Vertex(2, 0, 0, 300);
	memset(tess.vertexColors, 10, 3 * 4);

	stage.rgbGen = RGBGEN_COLORWAVE;
	stage.rgbWave = Wave(WAVE_SAWTOOTH, 0.5f, 0, 0, 0);
	const byte orange[4] = {255, 127, 0, 0};
	memcpy(stage.constantColor, orange, 4);
	stage.alphaGen = ALPHAGEN_PORTAL;
	shader.portalRange = 256;
	ComputeColors(&stage);
	EXPECT_EQ(std::vector<int>(tess.stageColors[0], tess.stageColors[0] + 4), (std::vector<int>{127, 63, 0, 127}));
	EXPECT_EQ(tess.stageColors[1][3], 255);
	EXPECT_EQ(tess.stageColors[2][3], 255);

	stage.rgbGen = RGBGEN_EXACT_VERTEX;
	stage.alphaGen = ALPHAGEN_IDENTITY;
	ComputeColors(&stage);
	EXPECT_EQ(tess.stageColors[0][0], 10);
	EXPECT_EQ(tess.stageColors[0][3], 255);

	// dot 0.2..1: edge-on 0.2 x 255 = 51, head-on 255.
	tess.numVertexes = 0;
	Vertex(0, 0, 0, 0, 1, 0, 0);
	Vertex(1, 0, 0, 0, 0, 0, 1);
	backEnd.ori.viewOrigin[2] = 1;
	stage.rgbGen = RGBGEN_IDENTITY;
	stage.alphaGen = ALPHAGEN_DOT;
	stage.dotMin = 0.2f;
	stage.dotMax = 1;
	ComputeColors(&stage);
	EXPECT_EQ(tess.stageColors[0][3], 51);
	EXPECT_NEAR(tess.stageColors[1][3], 255, 1);

	// The specular viewer is the entity-space one, not the front end's.
	tr.ori.viewOrigin[1] = 50;
	stage.alphaGen = ALPHAGEN_LIGHTING_SPECULAR;
	stage.dotMax = 200;
	VectorSet(stage.specularOrigin, 0, 0, 10);
	ComputeColors(&stage);
	// s^4 x 200 with the fast square roots' error, capped at 200; the front
	// end's viewer, off to the side, would give 0.
	EXPECT_GE(tess.stageColors[1][3], 190);
	EXPECT_LE(tess.stageColors[1][3], 200);

	stage.adjustColorsForFog = 7;
	EXPECT_EQ(DropOf([] {
		          static shaderStage_t *s;
		          s = tess.shader->stages[0];
		          ComputeColors(s);
	          }),
	          "1:ComputeColors - invalid adjustColorsForFog value '7'\n");
}

TEST_F(ShadeCalcTest, FogWavesAndDensities)
{
	// A world holding only its fog volumes: the generators read nothing else.
	worldFog_t fogs[2] = {};
	bspWorld_t world{};
	world.fogs = fogs;
	world.numFogs = 2;
	tr.world = &world;
	tess.fogNum = 1;
	fogs[1].tcScale = 1;
	fogs[1].parms.wave = Wave(WAVE_SAWTOOTH, 0.5f, 0, 0, 0);
	RB_CalcAlphaFogDensities();
	EXPECT_FLOAT_EQ(fogs[1].tcScale, 8);
	fogs[1].parms.wave = Wave(WAVE_SAWTOOTH, 4, 0, 0, 0);
	RB_CalcAlphaFogDensities();
	EXPECT_FLOAT_EQ(fogs[1].tcScale, 2);

	// Viewer inside (eyeT 0.25), vertices at vT 0.75 and distances 2 and 1:
	// density = len x (vT + eyeT) / 2.
	fogs[1].parms.wave.func = 0;
	fogs[1].tcScale = 1;
	VectorSet(fogs[1].surface, 0, 0, 1);
	VectorSet(backEnd.ori.viewOrigin, 0, 0, 0.25f);
	Vertex(0, std::sqrt(3.75f), 0, 0.75f);
	Vertex(1, std::sqrt(0.75f), 0, 0.75f);
	Vertex(2, 0, 0, -1);
	RB_CalcAlphaFogDensities();
	EXPECT_NEAR(tess.fogDensities[0], 1.0f, 0.005);
	EXPECT_NEAR(tess.fogDensities[1], 0.5f, 0.005);
	EXPECT_EQ(tess.fogDensities[2], 0);

	// Fog coordinates, eye inside: below the surface 31/32, above 1/32;
	// without a surface every vertex is inside.
	float st[3][2];
	fogs[1].hasSurface = 1;
	VectorSet(fogs[1].surface, 0, 0, -1);
	VectorSet(backEnd.ori.viewOrigin, 0, 0, -5);
	tess.numVertexes = 0;
	Vertex(0, 0, 0, -1);
	Vertex(1, 0, 0, 1);
	RB_CalcFogTexCoords(st);
	EXPECT_FLOAT_EQ(st[0][1], 31.0f / 32);
	EXPECT_FLOAT_EQ(st[1][1], 1.0f / 32);
	fogs[1].hasSurface = 0;
	RB_CalcFogTexCoords(st);
	EXPECT_FLOAT_EQ(st[1][1], 31.0f / 32);
}

TEST_F(ShadeCalcTest, TexModsChangeCoordinatesInOrder)
{
	struct Case {
		const char *name;
		texModInfo_t mod;
		float time;
		float s, t;      // in
		float ws, wt;    // expected
	};
	texModInfo_t scroll{}, rotate{}, stretch{}, offset{}, macro{};
	scroll.type = TCMOD_SCROLL;
	scroll.scroll[0] = 0.5f;
	rotate.type = TCMOD_ROTATE;
	rotate.rotateSpeed = 90;
	stretch.type = TCMOD_STRETCH;
	stretch.wave = Wave(WAVE_SAWTOOTH, 2, 0, 0, 0);
	offset.type = TCMOD_OFFSET;
	offset.scroll[0] = FROM_ENTITY;
	// rotate 90 at 1.0 s: index -256 & 1023 = 768.
	const float sn = SineEntry(768), cs = SineEntry(0);
	const Case cases[] = {
	    {"scroll", scroll, 3.0f, 0.25f, 0.5f, 0.75f, 0.5f},
	    {"rotate", rotate, 1.0f, 1, 0.5f, 1 * cs + 0.5f * -sn + 0.5f - 0.5f * cs + 0.5f * sn,
	     1 * sn + 0.5f * cs + 0.5f - 0.5f * sn - 0.5f * cs},
	    {"stretch", stretch, 0, 0.5f, 1, 0.5f * 0.5f + 0.25f, 0.75f},
	    {"offset", offset, 0, 0.25f, 0.25f, 0.75f, 0.25f},
	};
	backEnd.currentEntity = &entity;
	entity.e.shader_data[0] = 8192;
	Vertex(0, 0, 0, 0);
	for (const Case &c : cases) {
		texModInfo_t mod = c.mod;
		stage.bundle[0].numTexMods = 1;
		stage.bundle[0].texMods = &mod;
		tess.texCoords[0][0][0] = c.s;
		tess.texCoords[0][0][1] = c.t;
		backEnd.shaderTime = c.time;
		ComputeTexCoords(&stage);
		EXPECT_NEAR(tess.stageTexCoords[0][0][0], c.ws, 1e-5) << c.name;
		EXPECT_NEAR(tess.stageTexCoords[0][0][1], c.wt, 1e-5) << c.name;
	}

	// macro on a floor at the point (64, 32): s = x / width, t = -y / height
	// of the picture rounded to powers of two as uploaded (down, by default),
	// whatever picmip made of the upload.
	struct Macro {
		int width, height, uploadWidth, uploadHeight;
		float s, t;
	};
	const Macro macros[] = {
	    {256, 128, 256, 128, 0.25f, -0.25f},
	    {256, 128, 128, 64, 0.25f, -0.25f},  // r_picmip 1
	    {256, 128, 32, 16, 0.25f, -0.25f},   // r_picmip 3
	    {200, 100, 64, 32, 0.5f, -0.5f},     // rounded down to 128 x 64
	};
	macro.type = TCMOD_MACRO;
	macro.scale[0] = macro.scale[1] = 1;
	stage.bundle[0].texMods = &macro;
	Vertex(0, 64, 32, 5);
	for (const Macro &m : macros) {
		image.width = m.width;
		image.height = m.height;
		image.uploadWidth = m.uploadWidth;
		image.uploadHeight = m.uploadHeight;
		ComputeTexCoords(&stage);
		EXPECT_FLOAT_EQ(tess.stageTexCoords[0][0][0], m.s) << m.width << " uploaded at " << m.uploadWidth;
		EXPECT_FLOAT_EQ(tess.stageTexCoords[0][0][1], m.t) << m.width << " uploaded at " << m.uploadWidth;
	}
}

TEST_F(ShadeCalcTest, PlaneAxesAndInvalidGenerators)
{
	struct Case {
		vec3_t normal;
		vec3_t s, t;
	} cases[] = {
	    {{0.6f, 0.8f, 0}, {1, 0, 0}, {0, 0, -1}},     // row 4
	    {{-0.6f, -0.8f, 0}, {1, 0, 0}, {0, 0, -1}},   // row 5
	    {{0.8f, 0.6f, 0}, {0, 1, 0}, {0, 0, -1}},     // row 2
	    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},          // row 1
	};
	for (const Case &c : cases) {
		vec3_t s, t;
		RB_TextureAxisFromPlane(c.normal, s, t);
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(s[i], c.s[i]);
			EXPECT_EQ(t[i], c.t[i]);
		}
	}

	StartPrintCapture();
	renderImage_t second{};
	stage.bundle[0].tcGen = 99;
	stage.bundle[1].image[0] = &second;
	stage.bundle[1].tcGen = TCGEN_ZERO;
	Vertex(0, 0, 0, 0);
	tess.stageTexCoords[1][0][0] = 7;
	ComputeTexCoords(&stage);
	EXPECT_NE(captured.find("WARNING: invalid tcGen '99' specified for shader 'fx/test'\n"), std::string::npos);
	EXPECT_EQ(tess.stageTexCoords[1][0][0], 7);
}

TEST_F(ShadeCalcTest, NoiseIsTheSeededLatticeInterpolated)
{
	// The tables, from the platform generator seeded with 1001.
	srand(1001);
	float value[256];
	int perm[256];
	for (int i = 0; i < 256; i++) {
		value[i] = (float)rand() * (1.0f / 2147483648.0f) * 2.0f - 1.0f;
		perm[i] = (int)((float)rand() * 255.0f * (1.0f / 2147483648.0f));
	}
	auto lattice = [&](int x, int y, int z, int t) {
		return value[perm[(x + perm[(y + perm[(z + perm[t & 255]) & 255]) & 255]) & 255]];
	};
	EXPECT_EQ(R_NoiseGet4f(3, 4, 5, 6), lattice(3, 4, 5, 6));
	EXPECT_EQ(R_NoiseGet4f(-1, 0, 7, 2), lattice(255, 0, 7, 2));
	const float halfway = R_NoiseGet4f(3.5f, 4, 5, 6);
	EXPECT_FLOAT_EQ(halfway, 0.5f * lattice(3, 4, 5, 6) + 0.5f * lattice(4, 4, 5, 6));

	const float a = R_NoiseGet4f(1.25f, 2.75f, -4.125f, 0.5f);
	EXPECT_EQ(R_NoiseGet4f(1.25f + 256, 2.75f, -4.125f, 0.5f), a);
	EXPECT_EQ(R_NoiseGet4f(1.25f, 2.75f, -4.125f, 0.5f - 512), a);
	EXPECT_NEAR(R_NoiseGet4f(2 - 1e-4f, 2.75f, -4.125f, 0.5f), R_NoiseGet4f(2 + 1e-4f, 2.75f, -4.125f, 0.5f), 1e-3);
	EXPECT_NEAR(R_NoiseGet4f(1.25f, 2.75f, -4.125f, 3 - 1e-4f), R_NoiseGet4f(1.25f, 2.75f, -4.125f, 3 + 1e-4f),
	            1e-3);
	// Another renderer start after other draws from the generator.
	srand(5);
	rand();
	R_NoiseInit();
	EXPECT_EQ(re->NoiseGet4f(1.25f, 2.75f, -4.125f, 0.5f), a);
}

TEST_F(ShadeCalcTest, DynamicLightsProjectAlongTheDominantAxis)
{
	zglColorPointer = CaptureColorPointer;
	zglTexCoordPointer = CaptureTexCoordPointer;
	zglDrawElements = CaptureDrawElements;
	Cvar_Set("r_primitives", "2");
	drawnIndexes.clear();
	renderDlight_t light{};
	VectorSet(light.transformed, 0, 0, 0);
	VectorSet(light.color, 1, 0.5f, 0);
	light.radius = 100;
	backEnd.refdef.dlights = &light;
	backEnd.refdef.num_dlights = 1;
	tess.dlightBits = 1;
	// |x| = |y| > |z|: projected along y, s from d.x, t from d.z.
	const float k = std::sqrt(0.5f);
	Vertex(0, -20, 0, 10, k, k, 0);   // dist 20 k x along the normal
	Vertex(1, 0, -100, 0, 0, 1, 0);   // dist 100 = radius: black
	Vertex(2, 0, 0, 0, 0, 0, 1);      // on the light: full colour
	Vertex(3, 500, 0, 0, 0, 0, 1);    // off the square
	Vertex(4, 600, 0, 0, 0, 0, 1);
	Vertex(5, 700, 0, 0, 0, 0, 1);
	const unsigned indexes[6] = {0, 1, 2, 3, 4, 5};
	memcpy(tess.indexes, indexes, sizeof(indexes));
	tess.numIndexes = 6;
	RB_ProjectDlights();
	const float(*st)[2] = (const float(*)[2])capturedTexCoords;
	const byte(*rgba)[4] = (const byte(*)[4])capturedColors;
	ASSERT_TRUE(st && rgba);
	const float scale = 0.75f / 100;
	EXPECT_FLOAT_EQ(st[0][0], 0.5f + 20 * scale);
	EXPECT_FLOAT_EQ(st[0][1], 0.5f - 10 * scale);
	EXPECT_EQ(std::vector<int>(rgba[2], rgba[2] + 4), (std::vector<int>{255, 127, 0, 255}));
	EXPECT_EQ(std::vector<int>(rgba[1], rgba[1] + 4), (std::vector<int>{0, 0, 0, 255}));
	EXPECT_EQ(drawnIndexes, (std::vector<unsigned>{0, 1, 2}));

	tess.dlightBits = 0;
	drawnIndexes.clear();
	RB_ProjectDlights();
	EXPECT_TRUE(drawnIndexes.empty());
	backEnd.refdef.dlights = nullptr;
	backEnd.refdef.num_dlights = 0;
}

}  // namespace
