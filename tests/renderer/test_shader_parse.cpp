// The shader script parser's pieces that read one line: waveforms, tcMods,
// deforms, sort values and blend names, with the warnings each case gives.
#include <gtest/gtest.h>

#include <string>

#include "renderer/tr_shader_parse.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

class ShaderParseTest : public testing::Test {
protected:
	RendererTestEnv env;

	void SetUp() override
	{
		ri = RendererImports();
		Cvar_Set("developer", "1");
		R_ClearShaderParse("textures/test", LIGHTMAP_NONE);
		StartPrintCapture();
	}
	void TearDown() override { StopPrintCapture(); }
};

TEST_F(ShaderParseTest, Waveforms)
{
	struct Case {
		const char *text;
		waveForm_t wave;
		const char *warning;
	};
	const Case cases[] = {
	    {"sin 0.5 1 0 2", {WAVE_SIN, 0.5f, 1, 0, 2}, ""},
	    {"inverseSawtooth fromEntity 1 fromEntity 3", {WAVE_INVERSE_SAWTOOTH, FROM_ENTITY, 1, FROM_ENTITY, 3}, ""},
	    {"noise 1 2 3 4", {WAVE_NOISE, 1, 2, 3, 4}, ""},
	    {"wobble 1 2 3 4", {WAVE_SIN, 1, 2, 3, 4}, "WARNING: invalid genfunc name 'wobble' in shader 'textures/test'\n"},
	    {"square 1 2", {WAVE_SQUARE, 1, 2, 0, 0}, "WARNING: missing PHASE waveform parm in shader 'textures/test'\n"},
	    {"", {}, "WARNING: missing waveform parm in shader 'textures/test'\n"},
	    // A number that is not one reads as 0.
	    {"triangle ( 2 3 4", {WAVE_TRIANGLE, 0, 2, 3, 4}, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		captured.clear();
		waveForm_t wave = {};
		const char *text = c.text;
		R_ParseWaveform(&text, &wave);
		EXPECT_EQ(wave.func, c.wave.func);
		EXPECT_EQ(wave.base, c.wave.base);
		EXPECT_EQ(wave.amplitude, c.wave.amplitude);
		EXPECT_EQ(wave.phase, c.wave.phase);
		EXPECT_EQ(wave.frequency, c.wave.frequency);
		EXPECT_EQ(captured, c.warning);
	}
	// A random phase is drawn once, between 0 and 1.
	waveForm_t wave = {};
	const char *text = "sin 0 1 random 1";
	R_ParseWaveform(&text, &wave);
	EXPECT_GE(wave.phase, 0.0f);
	EXPECT_LE(wave.phase, 1.0f);
}

TEST_F(ShaderParseTest, TcModsAndTheirLimit)
{
	struct Case {
		const char *line;
		int type;
		const char *warning;
	};
	const Case cases[] = {
	    {"scroll fromEntity 0.5 ", TCMOD_SCROLL, ""},
	    {"turb 0 0.25 0 1 ", TCMOD_TURB, ""},
	    {"turb ", TCMOD_NONE, "WARNING: missing tcMod turb parms in shader 'textures/test'\n"},
	    {"turb 0 1 ", TCMOD_NONE, "WARNING: missing tcMod turb in shader 'textures/test'\n"},
	    {"transform 1 0 0 1 0.5 ", TCMOD_NONE, "WARNING: missing transform parms in shader 'textures/test'\n"},
	    {"macro 4 8 ", TCMOD_MACRO, ""},
	    {"stretch sin 1 1 0 1 ", TCMOD_STRETCH, ""},
	    {"stretch ", TCMOD_STRETCH, "WARNING: missing waveform parm in shader 'textures/test'\n"},
	    {"spin 1 ", TCMOD_NONE, "WARNING: unknown tcMod 'spin' in shader 'textures/test'\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		R_ClearShaderParse("textures/test", LIGHTMAP_NONE);
		captured.clear();
		shaderStage_t *stage = &sp.stages[0];
		R_ParseTcMod(c.line, stage, 1);
		ASSERT_EQ(stage->bundle[1].numTexMods, 1);  // counted even after a warning
		EXPECT_EQ(stage->bundle[1].texMods[0].type, c.type);
		EXPECT_EQ(captured, c.warning);
	}
	EXPECT_EQ(sp.stages[0].bundle[1].texMods, sp.texMods[0][1]);

	R_ClearShaderParse("textures/test", LIGHTMAP_NONE);
	R_ParseTcMod("macro 4 8 ", &sp.stages[2], 0);
	EXPECT_EQ(sp.texMods[2][0][0].scale[0], 0.25f);
	EXPECT_EQ(sp.texMods[2][0][0].scale[1], 0.125f);
	EXPECT_EQ(sp.shader.needsNormal, 1);

	// A fifth tcMod on one bundle is a drop error; the four stay.
	for (int i = 1; i < TR_MAX_TEXMODS; i++) {
		R_ParseTcMod("rotate 10 ", &sp.stages[2], 0);
	}
	try {
		R_ParseTcMod("rotate 10 ", &sp.stages[2], 0);
		FAIL() << "no drop error";
	} catch (const RendererError &e) {
		EXPECT_EQ(e.level, ERR_DROP);
		EXPECT_EQ(e.message, "ERROR: too many tcMod stages in shader 'textures/test'\n");
	}
	EXPECT_EQ(sp.stages[2].bundle[0].numTexMods, TR_MAX_TEXMODS);
}

TEST_F(ShaderParseTest, Deforms)
{
	struct Case {
		const char *text;
		int deformation;
		const char *warning;
		const char *left;  // what the next general keyword reads
	};
	const Case cases[] = {
	    {"text3", DEFORM_TEXT3, "", ""},
	    {"text9", DEFORM_TEXT0, "", ""},
	    {"wave 0 sin 0 1 0 1", DEFORM_WAVE,
	     "WARNING: illegal div value of 0 in deformVertexes command for shader 'textures/test'\n", ""},
	    {"bulge 1 2", DEFORM_NONE, "WARNING: missing deformVertexes bulge parm in shader 'textures/test'\n", ""},
	    {"twist 1 2", DEFORM_NONE,
	     "WARNING: unknown deformVertexes subtype 'twist' found in shader 'textures/test'\n", "1"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		R_ClearShaderParse("textures/test", LIGHTMAP_NONE);
		captured.clear();
		const char *text = c.text;
		R_ParseDeformVertexes(&text);
		ASSERT_EQ(sp.shader.numDeforms, 1);
		EXPECT_EQ(sp.shader.deforms[0].deformation, c.deformation);
		EXPECT_EQ(captured, c.warning);
		EXPECT_STREQ(COM_ParseExt(&text, qfalse), c.left);
	}
	EXPECT_EQ(sp.shader.deforms[0].deformation, DEFORM_NONE);

	// A fourth deform only consumes its subtype.
	R_ClearShaderParse("textures/test", LIGHTMAP_NONE);
	for (int i = 0; i < MAX_SHADER_DEFORMS; i++) {
		const char *text = "autosprite";
		R_ParseDeformVertexes(&text);
	}
	captured.clear();
	const char *text = "move 1 2 3 sin 0 1 0 1";
	R_ParseDeformVertexes(&text);
	EXPECT_EQ(sp.shader.numDeforms, MAX_SHADER_DEFORMS);
	EXPECT_EQ(captured, "WARNING: MAX_SHADER_DEFORMS in 'textures/test'\n");
	EXPECT_STREQ(COM_ParseExt(&text, qfalse), "1");
}

TEST_F(ShaderParseTest, SortValuesAndBlendNames)
{
	const std::pair<const char *, float> sorts[] = {{"seeThrough", SORT_SEETHROUGH}, {"NEAREST", SORT_NEAREST},
	                                                {"underwater", SORT_UNDERWATER}, {"12.5", 12.5f}};
	for (const auto &[word, value] : sorts) {
		const char *text = word;
		ParseSort(&text);
		EXPECT_EQ(sp.shader.sort, value) << word;
	}
	captured.clear();
	const char *empty = "";
	ParseSort(&empty);
	EXPECT_EQ(captured, "WARNING: missing sort parameter in shader 'textures/test'\n");

	EXPECT_EQ(R_SrcBlendBits("gl_src_alpha_saturate"), GLS_SRCBLEND_ALPHA_SATURATE);
	EXPECT_EQ(R_DstBlendBits("GL_ONE_MINUS_SRC_COLOR"), GLS_DSTBLEND_ONE_MINUS_SRC_COLOR);
	captured.clear();
	EXPECT_EQ(R_DstBlendBits("GL_SRC_ALPHA_SATURATE"), GLS_DSTBLEND_ONE);
	EXPECT_EQ(captured,
	          "WARNING: unknown blend mode 'GL_SRC_ALPHA_SATURATE' in shader 'textures/test', substituting GL_ONE\n");

	float v[3] = {9, 9, 9};
	const char *text = "1 2";
	captured.clear();
	EXPECT_EQ(R_ParseShaderVector(&text, 3, v), 0);
	EXPECT_EQ(v[0], 1);
	EXPECT_EQ(v[1], 2);
	EXPECT_EQ(captured, "WARNING: missing vector element in shader 'textures/test'\n");
}

}  // namespace
