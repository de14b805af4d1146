// The shader script parser: the pieces that read one line (waveforms,
// tcMods, deforms, sort values, blend names) and whole bodies with their
// stages, against a renderer started on the recording GL driver, with the
// records and warnings each case gives.
#include <gtest/gtest.h>

#include <string>

#include <fstream>
#include <functional>

#include "renderer/tr_shader_parse.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"
#include "world/cm_public.h"

using namespace vexltest;

namespace {

// Checks the shader script code from single lines up to finished shaders, in four fixtures that
// build on one another. This one calls the line readers with no renderer started; the next starts
// the renderer and parses whole bodies, then come script files on disk, and last the registry that
// turns both into shaders. Parsing writes into the global `sp`, which R_ClearShaderParse must
// reset between cases, and messages gather in `captured`. Script files have to be written before
// the renderer starts, because that is when they are read and indexed.
class ShaderParseTest : public testing::Test {
protected:
	RendererTestEnv env;

	void SetUp() override
	{
		// Filling the import table stands in for a renderer start here, as these tests load no
		// images.
		ri = RendererImports();
		Cvar_Set("developer", "1");
		// The name given here is the one the warnings quote.
		R_ClearShaderParse("textures/test", LIGHTMAP_NONE);
		StartPrintCapture();
	}
	void TearDown() override { StopPrintCapture(); }
};

// The order in the text is function, base, amplitude, phase, frequency. An unknown function name
// warns and falls back to a sine, with the four numbers still read. When the line ends early, what
// was read stays: "square 1 2" keeps base 1 and amplitude 2, and warns about the phase.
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
		// Zeroed for each case, so a field the parser does not reach compares equal to the 0 in
		// the table.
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
	// The value cannot be predicted, so only its range is checked.
	const char *text = "sin 0 1 random 1";
	R_ParseWaveform(&text, &wave);
	EXPECT_GE(wave.phase, 0.0f);
	EXPECT_LE(wave.phase, 1.0f);
}

// The warnings depend on where a line breaks off: "turb" with nothing after it and "turb 0 1" get
// different texts. A failed line leaves its slot at TCMOD_NONE, except "stretch", whose type
// stands although its waveform is missing.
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
		// Bundle 1 rather than 0, so a parser that ignored the bundle argument would fail the
		// count below.
		R_ParseTcMod(c.line, stage, 1);
		ASSERT_EQ(stage->bundle[1].numTexMods, 1);  // counted even after a warning
		EXPECT_EQ(stage->bundle[1].texMods[0].type, c.type);
		EXPECT_EQ(captured, c.warning);
	}
	// A bundle holds no tcMods of its own; it points into the `sp.texMods` array at
	// [stage][bundle].
	EXPECT_EQ(sp.stages[0].bundle[1].texMods, sp.texMods[0][1]);

	R_ClearShaderParse("textures/test", LIGHTMAP_NONE);
	R_ParseTcMod("macro 4 8 ", &sp.stages[2], 0);
	// "macro" stores reciprocals: 1/4 is 0.25 and 1/8 is 0.125. Both are exact in binary, so plain
	// equality works.
	EXPECT_EQ(sp.texMods[2][0][0].scale[0], 0.25f);
	EXPECT_EQ(sp.texMods[2][0][0].scale[1], 0.125f);
	// The parse state was cleared just before, so it is the macro line that set this.
	EXPECT_EQ(sp.shader.needsNormal, 1);

	// A fifth tcMod on one bundle is a drop error; the four stay.
	for (int i = 1; i < TR_MAX_TEXMODS; i++) {
		// The loop starts at 1 because the macro line already holds slot 0; it fills the rest.
		R_ParseTcMod("rotate 10 ", &sp.stages[2], 0);
	}
	try {
		R_ParseTcMod("rotate 10 ", &sp.stages[2], 0);
		// Reached only if the call returns normally, which would mean the limit was not enforced.
		FAIL() << "no drop error";
	} catch (const RendererError &e) {
		EXPECT_EQ(e.level, ERR_DROP);
		EXPECT_EQ(e.message, "ERROR: too many tcMod stages in shader 'textures/test'\n");
	}
	EXPECT_EQ(sp.stages[2].bundle[0].numTexMods, TR_MAX_TEXMODS);
}

// A deform that fails still takes a slot, with type DEFORM_NONE. "text9" falls back to
// DEFORM_TEXT0 without a warning. A wave with a div of 0 warns but is kept, and its remaining
// parameters are read.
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
		// Shows how far the cursor moved. After the unknown "twist" only that word is gone, so "1"
		// comes next; the other cases use up their line.
		EXPECT_STREQ(COM_ParseExt(&text, qfalse), c.left);
	}
	EXPECT_EQ(sp.shader.deforms[0].deformation, DEFORM_NONE);

	// A fourth deform only consumes its subtype.
	R_ClearShaderParse("textures/test", LIGHTMAP_NONE);
	for (int i = 0; i < MAX_SHADER_DEFORMS; i++) {
		// A fresh cursor each time round, since the parser advances the one it is given.
		const char *text = "autosprite";
		R_ParseDeformVertexes(&text);
	}
	captured.clear();
	const char *text = "move 1 2 3 sin 0 1 0 1";
	R_ParseDeformVertexes(&text);
	EXPECT_EQ(sp.shader.numDeforms, MAX_SHADER_DEFORMS);
	EXPECT_EQ(captured, "WARNING: MAX_SHADER_DEFORMS in 'textures/test'\n");
	// The cursor stands just after "move": the parameters of a deform with no slot are left for
	// the caller.
	EXPECT_STREQ(COM_ParseExt(&text, qfalse), "1");
}

// Contents start out solid, and some names take that bit away again: water leaves only
// CONTENTS_WATER, while trans adds translucency and stays solid. Names match in any letter case.
TEST_F(ShaderParseTest, SurfaceParametersSetTheirBits)
{
	struct Case {
		const char *names;
		int surfaceFlags;
		unsigned contents;
	};
	const Case cases[] = {
	    {"WATER", 0, CONTENTS_WATER},
	    {"trans", 0, CONTENTS_SOLID | CONTENTS_TRANSLUCENT},
	    {"nonsolid", SURF_NONSOLID, 0},
	    {"sky nomarks", SURF_SKY | SURF_NOMARKS, CONTENTS_SOLID},
	    {"origin detail", 0, CONTENTS_ORIGIN | CONTENTS_DETAIL},
	    {"nodrop hint", SURF_HINT, CONTENTS_NODROP},
	    {"squishy nodlight", SURF_SQUISHY | SURF_NODLIGHT, CONTENTS_SOLID},
	    {"watre", 0, CONTENTS_SOLID},  // misspelt: ignored
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.names);
		captured.clear();
		// Both values are updated in place, so the names in one case add up.
		int surfaceFlags = 0, contents = CONTENTS_SOLID;
		const char *text = c.names;
		// COM_ParseExt returns an empty string at the end of the line, which ends the loop.
		for (const char *token; (token = COM_ParseExt(&text, qfalse))[0];) {
			ParseSurfaceParm(token, &surfaceFlags, &contents);
		}
		EXPECT_EQ(surfaceFlags, c.surfaceFlags);
		EXPECT_EQ((unsigned)contents, c.contents);
		// The misspelt name is covered too: it passes without a message.
		EXPECT_EQ(captured, "");
	}
}

TEST_F(ShaderParseTest, SortValuesAndBlendNames)
{
	// A sort is either a name, in any letter case, or a plain number such as 12.5.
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
	// Saturate is accepted only as a source factor. As a destination it is unknown, so GL_ONE
	// takes its place and a warning says so.
	EXPECT_EQ(R_DstBlendBits("GL_SRC_ALPHA_SATURATE"), GLS_DSTBLEND_ONE);
	EXPECT_EQ(captured,
	          "WARNING: unknown blend mode 'GL_SRC_ALPHA_SATURATE' in shader 'textures/test', substituting GL_ONE\n");

	float v[3] = {9, 9, 9};
	const char *text = "1 2";
	captured.clear();
	// Returns 0 when an element is missing, yet the ones before it are already stored: 1 and 2
	// have replaced the nines. A caller must check the result and not the array.
	EXPECT_EQ(R_ParseShaderVector(&text, 3, v), 0);
	EXPECT_EQ(v[0], 1);
	EXPECT_EQ(v[1], 2);
	EXPECT_EQ(captured, "WARNING: missing vector element in shader 'textures/test'\n");
}

// Bodies need the renderer's images: it runs on the recording GL driver,
// with multitexture unless a test says otherwise.
class ShaderBodyTest : public testing::Test {
protected:
	RendererTestEnv env;
	// Stays null until Start succeeds; TearDown uses it to tell whether there is a renderer to
	// shut down.
	const refexport_t *exports = nullptr;
	glconfig_t config{};

	// Starts a renderer on the recording driver. The driver and its extension string must be set
	// before GetRefAPI, and script files written before this call. The ASSERT leaves only this
	// function, so the test itself would carry on.
	void Start(bool multitexture = true)
	{
		UseRecordingGL();
		// With an empty string the renderer finds no multitexturing, which changes what
		// `nextBundle` and `if mtex` do.
		glRec.extensions = multitexture ? "GL_ARB_multitexture GL_EXT_texture_env_add" : "";
		Cvar_Set("r_fullscreen", "0");
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
		Cvar_Set("developer", "1");
	}
	void TearDown() override
	{
		StopPrintCapture();
		if (exports) {
			// The renderer goes down while the recording driver is still installed; the video
			// calls are removed afterwards.
			exports->Shutdown(1);
		}
		GLimp_SetVideoCalls(nullptr);
	}
	// A TGA file below the game folder.
	void WriteTga(const std::string &name, const std::string &args)
	{
		const fs::path path = env.Root() / "base" / BASEGAME / name;
		// Names may contain folders, such as "textures/wall.tga", which the fixture script is not
		// relied on to create.
		fs::create_directories(path.parent_path());
		// The arguments are TGA type, bits per pixel, width, height and colour, then options. They
		// go to the shell unquoted so that they split into words; only the path is quoted.
		const CommandResult r = RunCommand(FixtureWriter("tga.py") + " " + ShellQuote(path.string()) + " " + args);
		ASSERT_EQ(r.status, 0) << r.output;
	}
	// Parses `body` as the shader "test"; its result, with the warnings
	// printed in `captured`.
	int Parse(const std::string &body, int lightmapIndex = LIGHTMAP_NONE)
	{
		// Clears the last parse first, so a test can call this again and again. The records stay
		// in `sp` for the caller to inspect.
		R_ClearShaderParse("test", lightmapIndex);
		StartPrintCapture();
		const char *text = body.c_str();
		return R_ParseShaderBody(&text);
	}
};

// Each row gives a body, the parser's result and a warning to look for. A warning does not have to
// mean failure: a bad cull word, a stray endif or an alpha constant out of range still returns 1,
// while unknown keywords, missing images and unclosed braces return 0.
TEST_F(ShaderBodyTest, BodiesGiveTheirRecordsAndWarnings)
{
	Start();
	WriteTga("textures/wall.tga", "2 24 4 4 10,20,30,255");
	// A picture beside the game folder, which no image name may reach.
	WriteTga("../outside.tga", "2 24 4 4 10,20,30,255");
	struct Case {
		const char *body;
		int result;
		const char *warning;  // a line the parse prints, or "" for none
		// Run straight after its own parse, while `sp` still holds that body; null where the
		// result and the warning say enough.
		std::function<void()> check;
	};
	// A blended stage writes depth only if `depthwrite` is given, before or after the blend line.
	// GL_ONE with GL_ZERO counts as no blending and keeps depth writes. `rgbGen vertex` brings
	// vertex alpha with it unless an alphaGen was already chosen. The alpha constant 1.5 becomes
	// 1.5 * 255 = 382.5, cut to 382, which is out of range, so alphaGen stays at identity.
	const Case cases[] = {
	    {"{ { map textures/wall.tga } }", 1, "",
	     [] {
		     EXPECT_EQ(sp.stages[0].bundle[0].image[0]->name, std::string("textures/wall.tga"));
		     EXPECT_EQ(sp.stages[0].rgbGen, RGBGEN_IDENTITY_LIGHTING);
		     // With no blending and no depth keyword, a stage writes depth.
		     EXPECT_EQ(sp.stages[0].stateBits, GLS_DEPTHMASK_TRUE);
		     EXPECT_EQ(sp.shader.explicitlyDefined, 1);
	     }},
	    // "add" after depthwrite keeps depth writes; before it they end off.
	    {"{ { map $whiteimage\n depthwrite\n blendfunc add } }", 1, "",
	     [] { EXPECT_EQ(sp.stages[0].stateBits, GLS_DEPTHMASK_TRUE | GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE); }},
	    {"{ { map $whiteimage\n blendfunc add\n depthwrite } }", 1, "",
	     [] { EXPECT_EQ(sp.stages[0].stateBits, GLS_DEPTHMASK_TRUE | GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE); }},
	    {"{ { map $whiteimage\n blendfunc add } }", 1, "",
	     [] { EXPECT_EQ(sp.stages[0].stateBits, GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE); }},
	    {"{ { map $whiteimage\n blendfunc GL_ONE GL_ZERO } }", 1, "",
	     [] { EXPECT_EQ(sp.stages[0].stateBits, GLS_DEPTHMASK_TRUE); }},
	    {"{ { map $lightmap } { map textures/wall.tga\n blendfunc filter } }", 1, "",
	     [] {
		     EXPECT_EQ(sp.stages[0].bundle[0].isLightmap, 1);
		     // A lightmap stage defaults to plain identity colour, and so does the filter stage
		     // after it, unlike the lone texture in the first case.
		     EXPECT_EQ(sp.stages[0].rgbGen, RGBGEN_IDENTITY);
		     EXPECT_EQ(sp.stages[1].stateBits, GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO);
		     EXPECT_EQ(sp.stages[1].rgbGen, RGBGEN_IDENTITY);
	     }},
	    {"{ { map $whiteimage\n alphaGen entity\n rgbGen vertex } }", 1, "",
	     [] { EXPECT_EQ(sp.stages[0].alphaGen, ALPHAGEN_ENTITY); }},
	    {"{ { map $whiteimage\n rgbGen vertex } }", 1, "", [] { EXPECT_EQ(sp.stages[0].alphaGen, ALPHAGEN_VERTEX); }},
	    {"{ { map $whiteimage\n alphaGen const 1.5 } }", 1,
	     "WARNING: alphaGen constant 382 out of [0..1] range in shader 'test'\n",
	     [] { EXPECT_EQ(sp.stages[0].alphaGen, ALPHAGEN_IDENTITY); }},
	    // Colours past the int range or not numbers at all come through the
	    // int32 low byte, saturated: 0x7fffffff, NaN 0, 0x80000000, 510.
	    {"{ { map $whiteimage\n rgbGen const 1e30 nan 0.5 } }", 1, "",
	     [] {
		     EXPECT_EQ(sp.stages[0].rgbGen, RGBGEN_CONST);
		     // 1e30 saturates to 0x7fffffff, whose low byte is 255; NaN gives 0; 0.5 * 255 = 127.5
		     // is cut to 127.
		     EXPECT_EQ(std::vector<int>(sp.stages[0].constantColor, sp.stages[0].constantColor + 3),
		               (std::vector<int>{255, 0, 127}));
	     }},
	    {"{ { map $whiteimage\n rgbGen colorwave -1e30 2 1 sin 0 1 0 1 } }", 1, "",
	     [] {
		     EXPECT_EQ(sp.stages[0].rgbGen, RGBGEN_COLORWAVE);
		     // -1e30 saturates to 0x80000000, low byte 0. 2 * 255 = 510 is 0x1fe, low byte 254. 1
		     // gives 255.
		     EXPECT_EQ(std::vector<int>(sp.stages[0].constantColor, sp.stages[0].constantColor + 3),
		               (std::vector<int>{0, 254, 255}));
	     }},
	    {"{ { map $whiteimage\n alphaGen const 0.5 } }", 1, "",
	     [] {
		     EXPECT_EQ(sp.stages[0].alphaGen, ALPHAGEN_CONST);
		     // Index 3 is the alpha; the first three bytes belong to rgbGen.
		     EXPECT_EQ(sp.stages[0].constantColor[3], 127);
	     }},
	    {"{ { map $whiteimage\n nextBundle\n tcGen vector 1 0 0 0 1 0 } }", 1, "",
	     [] {
		     EXPECT_EQ(sp.stages[0].multitextureEnv, MTENV_MODULATE);
		     // After `nextBundle`, stage keywords apply to bundle 1, so the tcGen lands there.
		     EXPECT_EQ(sp.stages[0].bundle[1].tcGen, TCGEN_VECTOR);
		     // The six numbers are two vectors, (1 0 0) and (0 1 0), so the ones sit at [0][0] and
		     // [1][1].
		     EXPECT_EQ(sp.stages[0].bundle[1].tcGenVectors[0][0], 1);
		     EXPECT_EQ(sp.stages[0].bundle[1].tcGenVectors[1][1], 1);
	     }},
	    {"{ { map $whiteimage } { map $whiteimage } }", 1,
	     "WARNING: shader 'test' has opaque maps defined after stage 0!!!\n", nullptr},
	    {"{ surfaceparm nodraw }", 1, "",
	     [] {
		     // A body without stages is accepted here because of `nodraw`; the case with `nomarks`
		     // alone returns 0.
		     EXPECT_EQ(sp.shader.surfaceFlags, SURF_NODRAW);
		     EXPECT_EQ(sp.shader.contentFlags, CONTENTS_SOLID);
	     }},
	    {"{ surfaceParm WATER\n surfaceparm sky\n surfaceparm nomarks\n surfaceparm nodraw }", 1, "",
	     [] {
		     EXPECT_EQ(sp.shader.surfaceFlags, SURF_SKY | SURF_NOMARKS | SURF_NODRAW);
		     // Water has removed the solid bit, and the later names do not bring it back.
		     EXPECT_EQ(sp.shader.contentFlags, CONTENTS_WATER);
	     }},
	    {"{ surfaceparm nomarks }", 0, "", nullptr},
	    {"{ cull front\n { map $whiteimage } }", 1, "WARNING: invalid cull parm 'front' in shader 'test'\n",
	     [] { EXPECT_EQ(sp.shader.cullType, CULL_FRONT); }},
	    {"{ if 0\n if 1\n sort banner\n endif\n sort additive\n endif\n { map $whiteimage } }", 1, "",
	     [] { EXPECT_EQ(sp.shader.sort, 0); }},
	    {"{ if mtex\n sort banner\n endif\n endif\n { map $whiteimage } }", 1,
	     "WARNING: unmatched endif in shader 'test'\n", [] { EXPECT_EQ(sp.shader.sort, SORT_BANNER); }},
	    {"{ if 0\n { map $whiteimage } }", 0, "WARNING: no matching endif in shader 'test'\n", nullptr},
	    {"{ nomipmaps\n { map $whiteimage } }", 1, "", [] { EXPECT_EQ(sp.stages[0].noMipMaps, 1); }},
	    {"{ fogonly }", 1, "",
	     [] {
		     EXPECT_EQ(sp.stages[0].stateBits, 0x65);
		     // One keyword with no stage block fills the first stage of both the plain and the
		     // fogged list.
		     EXPECT_EQ(sp.foggedStages[0].stateBits, 0x65);
	     }},
	    // Failures.
	    {"sort opaque", 0, "WARNING: expecting '{', found 'sort' instead in shader 'test'\n", nullptr},
	    {"{ { map $whiteimage }", 0, "WARNING: no concluding '}' in shader test\n", nullptr},
	    {"{ { map $whiteimage", 0, "WARNING: no matching '}' found\n", nullptr},
	    {"{ shine 3 }", 0, "WARNING: unknown general shader parameter 'shine' in 'test'\n", nullptr},
	    {"{ { shine 3 } }", 0, "WARNING: unknown parameter 'shine' in shader 'test'\n", nullptr},
	    {"{ { map textures/none.tga } }", 0,
	     "WARNING: R_FindImageFile could not find 'textures/none.tga' in shader 'test'\n", nullptr},
	    {"{ { map ../outside.tga } }", 0,
	     "WARNING: R_FindImageFile could not find '../outside.tga' in shader 'test'\n", nullptr},
	    {"{ { map\n } }", 0, "WARNING: missing parameter for 'map' keyword in shader 'test'\n", nullptr},
	    {"{ { map $whiteimage\n nextBundle\n nextBundle } }", 0,
	     "WARNING: too many nextBundle commands in shader 'test'\n", nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.body);
		EXPECT_EQ(Parse(c.body), c.result) << captured;
		if (c.warning[0]) {
			// Searches for the text instead of comparing the whole output, because a failing parse
			// may print more than one line.
			EXPECT_NE(captured.find(c.warning), std::string::npos) << captured;
		} else {
			// An empty entry rules out warnings only; other messages may appear.
			EXPECT_EQ(captured.find("WARNING"), std::string::npos) << captured;
		}
		if (c.check) {
			c.check();
		}
	}
}

TEST_F(ShaderBodyTest, NextBundleNeedsMultitexture)
{
	Start(false);
	// The whole body is rejected, not just the second bundle. Scripts avoid this with `if mtex`
	// and `if no_mtex`, as the next parse does.
	EXPECT_EQ(Parse("{ { map $whiteimage\n nextBundle } }"), 0);
	EXPECT_EQ(captured, "WARNING: nextBundle on a card without multitexturing in shader 'test'\n");
	EXPECT_EQ(Parse("{ if no_mtex\n sort banner\n endif\n { map $whiteimage } }"), 1);
	EXPECT_EQ(sp.shader.sort, SORT_BANNER);
}

// Pushes the fixed-size records past their limits. Extra stages, long lines, extra frames and long
// names are cut or skipped and the parse succeeds; only a fifth tcMod on one bundle raises an
// error.
TEST_F(ShaderBodyTest, HostileBodiesStayInsideTheRecords)
{
	Start();
	// Nine stages: the ninth is read and dropped with a warning.
	std::string nine = "{";
	for (int i = 0; i < 9; i++) {
		nine += " { map $whiteimage\n blendfunc add\n rgbGen wave sin 0 1 0 1 }";
	}
	nine += " }";
	EXPECT_EQ(Parse(nine), 1);
	EXPECT_NE(captured.find("WARNING: more than 8 stages in shader 'test', stage skipped\n"), std::string::npos);
	// The eighth stage, at index 7, still has its own settings: reading the ninth did not write
	// over it.
	EXPECT_EQ(sp.stages[7].rgbGen, RGBGEN_WAVE);

	// A tcMod line of 2,000 characters is cut, not copied whole.
	std::string longLine = "{ { map $whiteimage\n tcMod scale";
	for (int i = 0; i < 1000; i++) {
		longLine += " 2";
	}
	longLine += "\n} }";
	EXPECT_EQ(Parse(longLine), 1);
	EXPECT_EQ(sp.stages[0].bundle[0].texMods[0].type, TCMOD_SCALE);
	// The cut falls far beyond the first two numbers, so the scale is still read whole.
	EXPECT_EQ(sp.stages[0].bundle[0].texMods[0].scale[0], 2);

	// A fifth tcMod is a drop error.
	const RendererError e = RendererErrorOf([&] {
		// The drop error leaves the parser by exception, halfway through a body. The next Parse
		// clears the records before it reads on.
		Parse("{ { map $whiteimage\n tcMod rotate 1\n tcMod rotate 1\n tcMod rotate 1\n tcMod rotate 1\n"
		      "tcMod rotate 1 } }");
	});
	EXPECT_EQ(e.level, ERR_DROP);
	EXPECT_EQ(e.message, "ERROR: too many tcMod stages in shader 'test'\n");

	// 65 animation frames: the 65th is skipped with a warning.
	WriteTga("textures/f.tga", "3 8 2 2 9,9,9,255");
	std::string anim = "{ { animMap 10";
	for (int i = 0; i < 65; i++) {
		anim += " textures/f.tga";
	}
	anim += "\n} }";
	EXPECT_EQ(Parse(anim), 1);
	// The count stops at the limit, so 65 names leave MAX_IMAGE_ANIMATIONS frames.
	EXPECT_EQ(sp.stages[0].bundle[0].numImageAnimations, MAX_IMAGE_ANIMATIONS);
	EXPECT_NE(captured.find("WARNING: mapanim - too many animated textures specified for shader 'test'\n"),
	          std::string::npos);
	EXPECT_EQ(sp.shader.flags & SHADER_ANIMMAP, SHADER_ANIMMAP);

	// A sky box name too long for the face names is cut by the bounded
	// format, and missing faces stand as the default image.
	const std::string longBox(70, 'b');
	EXPECT_EQ(Parse("{ skyparms " + longBox + " 0 -\n }"), 1);
	EXPECT_EQ(sp.shader.isSky, 1);
	// A cloud height of 0 in the script is replaced by 512.
	EXPECT_EQ(sp.shader.sky.cloudHeight, 512);
	// Index 5 is the last of the six faces, none of which exists on disk.
	EXPECT_EQ(sp.shader.sky.outerbox[5], tr.defaultImage);
}

TEST_F(ShaderBodyTest, TgaFilesLoadOrDropWithTheirErrors)
{
	Start();
	struct Case {
		const char *file;
		const char *args;
		const char *error;  // nullptr: loads as (r, g, b, a) below
		byte rgba[4];
	};
	// `--cut` gives the bytes kept. 65535 x 65535 at 4 bytes is over 17 billion, past 32 bits, and
	// is refused as a size. The 3000 x 3000 run-length picture needs at least 70,313 packets of
	// 128 pixels, so 40 bytes can be refused before decoding. The 64 x 64 one needs at least 32
	// packets of 5 bytes, 160 in all; its 1000 bytes pass that test and run out inside the pixels.
	const Case cases[] = {
	    {"t2.tga", "2 24 3 2 10,20,30,255", nullptr, {10, 20, 30, 255}},
	    {"t32.tga", "2 32 3 2 10,20,30,40", nullptr, {10, 20, 30, 40}},
	    {"t3.tga", "3 8 3 2 77,0,0,0", nullptr, {77, 77, 77, 255}},
	    {"t10.tga", "10 32 200 2 1,2,3,4", nullptr, {1, 2, 3, 4}},
	    {"t1.tga", "1 24 3 2 1,2,3,4", "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n", {}},
	    {"cm.tga", "2 24 3 2 1,2,3,4 --colormap", "LoadTGA: colormaps not supported\n", {}},
	    {"b16.tga", "2 16 3 2 1,2,3,4", "LoadTGA: Only 32 or 24 bit images supported (no colormaps)\n", {}},
	    {"g16.tga", "3 16 3 2 1,2,3,4", "LoadTGA: illegal pixel_size '16' in file 'g16.tga'\n", {}},
	    {"short.tga", "2 24 3 2 1,2,3,4 --cut 10", "LoadTGA: file 'short.tga' is too short for its header\n", {}},
	    {"cut.tga", "2 24 300 200 1,2,3,4 --cut 100",
	     "LoadTGA: file 'cut.tga' is shorter than its 300 x 200 pixels\n", {}},
	    {"rle.tga", "10 24 3000 3000 1,2,3,4 --cut 40",
	     "LoadTGA: file 'rle.tga' is shorter than its 3000 x 3000 pixels\n", {}},
	    {"t9.tga", "9 24 3 2 1,2,3,4", "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n", {}},
	    {"t2g.tga", "2 8 3 2 1,2,3,4", "LoadTGA: Only 32 or 24 bit images supported (no colormaps)\n", {}},
	    {"zero.tga", "2 24 0 4 1,2,3,4", "LoadTGA: file 'zero.tga' has a bad size of 0 x 4\n", {}},
	    {"huge.tga", "2 32 65535 65535 1,2,3,4 --cut 4000",
	     "LoadTGA: file 'huge.tga' has a bad size of 65535 x 65535\n", {}},
	    // Literal packets whose pixels the file does not hold.
	    {"lit.tga", "10 32 64 64 1,2,3,4 --checker --cut 1000", "LoadTGA: file 'lit.tga' ends inside its pixels\n", {}},
	    // One packet longer than the whole picture: the rest is dropped.
	    {"over.tga", "10 24 2 2 5,6,7,8 --packet 128", nullptr, {5, 6, 7, 255}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		WriteTga(c.file, c.args);
		// Emptied so that the count of one below belongs to this picture alone.
		glRec.uploads.clear();
		// Stays null if the call throws, which the error cases check.
		renderImage_t *image = nullptr;
		const RendererError e = RendererErrorOf([&] { image = R_FindImageFile(c.file, 0, 0, 0, GL_REPEAT); });
		if (c.error) {
			EXPECT_EQ(e.message, c.error);
			EXPECT_EQ(image, nullptr);
			continue;
		}
		// A level of -1 means that no error was raised.
		ASSERT_EQ(e.level, -1) << e.message;
		ASSERT_NE(image, nullptr);
		// Every pixel arrives as RGBA, at the power-of-two size.
		ASSERT_EQ(glRec.uploads.size(), 1u);
		const std::vector<GLubyte> &pixels = glRec.uploads[0].pixels;
		ASSERT_EQ(pixels.size(), (size_t)image->uploadWidth * image->uploadHeight * 4);
		// Pictures are one flat colour, so scaling 3 x 2 to a power-of-two size cannot change a
		// pixel. Gray 77 arrives as 77, 77, 77, and formats without alpha get 255.
		for (size_t i = 0; i < pixels.size(); i += 4) {
			ASSERT_EQ(std::vector<byte>(pixels.begin() + i, pixels.begin() + i + 4),
			          std::vector<byte>(c.rgba, c.rgba + 4))
			    << "pixel " << i / 4;
		}
		// The second lookup returns the same pointer, so an image can be compared by address.
		EXPECT_EQ(R_FindImageFile(c.file, 0, 0, 0, GL_REPEAT), image);  // loaded once
	}
	// A missing file or a null name gives a null result, not an error; a file that exists but is
	// malformed raises one.
	EXPECT_EQ(R_FindImageFile("missing.tga", 1, 1, 0, GL_REPEAT), nullptr);
	EXPECT_EQ(R_FindImageFile(nullptr, 1, 1, 0, GL_REPEAT), nullptr);
}

}  // namespace

namespace {

// Adds script files on disk to the body tests, and reads back which text the index gives for a
// name.
class ShaderScriptTest : public ShaderBodyTest {
protected:
	// Call before the renderer starts: a script written later is not in the index.
	void WriteScript(const std::string &name, const std::string &text)
	{
		const fs::path path = env.Root() / "base" / BASEGAME / "scripts" / name;
		fs::create_directories(path.parent_path());
		// The temporary stream closes at the end of the statement, so the file is complete before
		// anything reads it.
		std::ofstream(path) << text;
	}
	// The body a name resolves to: its first token after the '{'.
	static std::string FirstKeyword(const char *name)
	{
		const shaderText_t *record = R_FindShaderText(name);
		if (!record) {
			return "<none>";
		}
		const char *text = record->text;
		// The stored text begins at the opening brace, so the first token is dropped.
		COM_ParseExt(&text, qtrue);
		return COM_ParseExt(&text, qtrue);
	}
};

TEST_F(ShaderScriptTest, ScriptsAreIndexedByNameWithTheFirstListedFileWinning)
{
	// Listed in name order: "a.shader" before "b.shader".
	WriteScript("a.shader", "textures/door { sort banner }\n// a comment\ntextures/floor { sort decal }\n");
	WriteScript("b.shader", "textures/door { sort nearest }\ntextures/wall.tga { sort sky }\n"
	                        "textures/floor { sort opaque }\ntextures/floor { sort portal }\n");
	Start();
	// Both files' doors begin with "sort", so this proves only that the name is found. The lines
	// below read on to the value, which tells the two apart.
	EXPECT_EQ(FirstKeyword("textures/door"), "sort");
	// Lookup ignores letter case and drops the extension.
	const char *text = R_FindShaderText("TEXTURES/DOOR.tga")->text;
	COM_ParseExt(&text, qtrue);
	COM_ParseExt(&text, qtrue);
	EXPECT_STREQ(COM_ParseExt(&text, qtrue), "banner");
	// A name written with an extension in a script is never found.
	EXPECT_EQ(FirstKeyword("textures/wall"), "<none>");
	EXPECT_EQ(FirstKeyword("textures/wall.tga"), "<none>");
	// Same file twice: the last definition.
	text = R_FindShaderText("textures/floor")->text;
	COM_ParseExt(&text, qtrue);
	COM_ParseExt(&text, qtrue);
	// "decal" comes from a.shader, which is listed first and so beats both definitions in
	// b.shader.
	EXPECT_STREQ(COM_ParseExt(&text, qtrue), "decal");
	EXPECT_EQ(R_ShaderNameHash(""), 0);
	// The extension is dropped before hashing, so ".x" hashes like an empty name.
	EXPECT_EQ(R_ShaderNameHash(".x"), 0);
	// Slash direction, letter case and extension do not count, so spellings that mean the same
	// shader share a hash chain.
	EXPECT_EQ(R_ShaderNameHash("a\\b"), R_ShaderNameHash("A/B.tga"));
}

TEST_F(ShaderScriptTest, AnUnreadableListedScriptIsADropError)
{
	// The file system lists the file, then cannot read it.
	WriteScript("a.shader", "x { }\n");
	WriteScript("b.shader", "y { }\n");
	// Start is not used, because one import has to be replaced before the renderer sees the table.
	UseRecordingGL();
	refimport_t imports = RendererImports();
	// Inside the lambda, FS_ReadFile is the global function and not this table entry, so passing
	// other names on does not recurse.
	imports.FS_ReadFile = [](const char *name, void **buffer) {
		if (!strcmp(name, "scripts/b.shader")) {
			*buffer = nullptr;
			return -1;
		}
		return FS_ReadFile(name, buffer);
	};
	// The error comes out of GetRefAPI itself: scripts are read there, before any registration.
	const RendererError e = RendererErrorOf([&] { exports = GetRefAPI(REF_API_VERSION, &imports); });
	EXPECT_EQ(e.level, ERR_DROP);
	EXPECT_EQ(e.message, "Couldn't load scripts/b.shader");
	// What the half-made start holds goes as at any shutdown, so the next
	// start in this process begins from nothing.
	RE_Shutdown(qtrue);
	// Keeps TearDown from shutting the renderer down a second time.
	exports = nullptr;
}

}  // namespace

namespace {

// Adds the shader registry: names go in, finished shaders with handles and sort order come out.
class ShaderRegistryTest : public ShaderScriptTest {
protected:
	// Starts the renderer over the scripts written so far, with one world
	// lightmap, and keeps what is printed from then on.
	void StartWithLightmap()
	{
		Start();
		// One lightmap makes index 0 valid without loading a map; the white image serves as its
		// picture.
		tr.numLightmaps = 1;
		tr.lightmaps[0] = tr.whiteImage;
		// Started after Start, so the messages of the start itself are not in `captured`.
		StartPrintCapture();
	}
	static shader_t *Find(const char *name, int lightmapIndex = 0) { return R_FindShader(name, lightmapIndex, 1, 1, 1); }
	static std::string ShaderList(bool sorted)
	{
		// The list command reads its option from the tokenized command line, not from a parameter.
		Cmd_TokenizeString(sorted ? "shaderlist sorted" : "shaderlist");
		captured.clear();
		R_ShaderList_f();
		return captured;
	}
};

// Follows shaders from script or bare image to their final stage lists. Two scripted stages may
// collapse into one pass with two bundles, and opaque shaders gain a fog pass in their fogged
// list.
TEST_F(ShaderRegistryTest, ScriptsAndImagesBecomeFinishedShaders)
{
	WriteScript("a.shader", "lm/filter { { map $lightmap } { map t.tga blendfunc filter } }\n"
	                        "fx/add { { map t.tga blendfunc add } }\n"
	                        "lm/vertex { { map $lightmap } { map t.tga blendfunc filter } }\n"
	                        "m/diffuse { { map t.tga rgbGen lightingDiffuse } }\n"
	                        "m/seven { { map t.tga } { map t.tga blendfunc GL_ONE GL_SRC_ALPHA } { map t.tga blendfunc GL_ONE GL_SRC_ALPHA }"
                        " { map t.tga blendfunc GL_ONE GL_SRC_ALPHA } { map t.tga blendfunc GL_ONE GL_SRC_ALPHA }"
	                        " { map t.tga blendfunc GL_ONE GL_SRC_ALPHA } { map t.tga blendfunc GL_ONE GL_SRC_ALPHA } }\n");
	WriteTga("t.tga", "2 24 2 2 1,2,3,255");
	StartWithLightmap();

	const shader_t *lm = Find("lm/filter");
	// The lightmap stage and the filter stage have become a single multitexture pass.
	EXPECT_EQ(lm->numUnfoggedPasses, 1);
	EXPECT_EQ(lm->stages[0]->multitextureEnv & 3, MTENV_MODULATE);
	EXPECT_FALSE(lm->stages[0]->bundle[0].isLightmap);
	// The lightmap ends up in bundle 1 although the script names it first.
	EXPECT_TRUE(lm->stages[0]->bundle[1].isLightmap);
	EXPECT_EQ(lm->stages[0]->bundle[1].tcGen, TCGEN_LIGHTMAP);
	EXPECT_EQ(lm->optimalStageIterator, RB_StageIteratorLightmappedMultitextureUnfogged);
	EXPECT_EQ(lm->lightmapIndex, 0);
	EXPECT_EQ(captured, "");

	const shader_t *add = Find("fx/add", LIGHTMAP_NONE);
	EXPECT_EQ(add->sort, SORT_BLEND);
	// An additive shader gets no extra fog pass; its own colours are adjusted instead, and only in
	// the fogged copy of the stage, as the 0 below shows.
	EXPECT_EQ(add->numFoggedPasses, 1);
	EXPECT_EQ(add->foggedStages[0]->adjustColorsForFog, FOGADJUST_RGB);
	EXPECT_EQ(add->stages[0]->adjustColorsForFog, 0);
	EXPECT_TRUE(add->foggedStages[0]->alphaFog);
	EXPECT_EQ(add->fogDensityFlags, 0x2 | 0x4);

	const shader_t *diffuse = Find("m/diffuse", LIGHTMAP_NONE);
	// The one opaque stage plus the fog pass appended after it; the far plane list grows in the
	// same way.
	EXPECT_EQ(diffuse->numFoggedPasses, 2);
	EXPECT_EQ(diffuse->foggedStages[1]->rgbGen, RGBGEN_FOG);
	EXPECT_EQ(diffuse->foggedStages[1]->bundle[0].image[0], tr.fogImage);
	EXPECT_EQ(diffuse->numFarPlanePasses, 2);
	EXPECT_EQ(diffuse->farPlaneStages[1]->rgbGen, RGBGEN_FARPLANE_FOG);
	EXPECT_TRUE(diffuse->allowGLFog);
	EXPECT_TRUE(diffuse->hasLightingDiffuse);
	EXPECT_EQ(diffuse->optimalStageIterator, RB_StageIteratorVertexLitTextureUnfogged);

	// Opaque stages do not pair up; the fog passes still fit in slot 7.
	const shader_t *seven = Find("m/seven", LIGHTMAP_NONE);
	EXPECT_EQ(seven->numUnfoggedPasses, 7);
	// 7 stages and 1 fog pass make 8, so the fog pass takes the last slot, index 7.
	EXPECT_EQ(seven->numFoggedPasses, 8);
	EXPECT_EQ(seven->foggedStages[7]->rgbGen, RGBGEN_FOG);

	// An implicit shader from the image, for each kind of lightmap index.
	struct Case {
		int lightmapIndex;
		int passes;  // after collapsing on a multitexture card
		int rgbGen;
		int stateBits;
	};
	const Case cases[] = {
	    {LIGHTMAP_NONE, 1, RGBGEN_LIGHTING_DIFFUSE, GLS_DEPTHMASK_TRUE},
	    {LIGHTMAP_VERTEX, 1, RGBGEN_EXACT_VERTEX, GLS_DEPTHMASK_TRUE},
	    {LIGHTMAP_2D, 1, RGBGEN_GLOBAL, 0x465},
	    {LIGHTMAP_WHITE, 2, RGBGEN_IDENTITY_LIGHTING, GLS_DEPTHMASK_TRUE},
	    {0, 1, RGBGEN_IDENTITY, GLS_DEPTHMASK_TRUE},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.lightmapIndex);
		const shader_t *shader = Find("t", c.lightmapIndex);
		EXPECT_EQ(shader->lightmapIndex, c.lightmapIndex);
		EXPECT_EQ(shader->numUnfoggedPasses, c.passes);
		EXPECT_EQ(shader->stages[0]->rgbGen, c.rgbGen);
		EXPECT_EQ(shader->stages[0]->stateBits, c.stateBits);
		// The extension is dropped, so this returns the shader just built and makes no second one.
		EXPECT_EQ(Find("t.tga", c.lightmapIndex), shader);
	}
	// All five hang on one record, the newest first; a lightmap index past
	// the map's lightmaps means vertex light.
	EXPECT_EQ(R_FindShaderText("t")->shaders->lightmapIndex, 0);
	// Only one lightmap exists, so 5 is out of range.
	EXPECT_EQ(Find("t", 5)->lightmapIndex, LIGHTMAP_VERTEX);
	EXPECT_EQ(captured, "");

	// With vertex light the texture stage is kept alone, lit by the vertexes.
	Cvar_Set("r_vertexLight", "1");
	const shader_t *vertex = Find("lm/vertex", 0);
	EXPECT_EQ(vertex->numUnfoggedPasses, 1);
	EXPECT_FALSE(vertex->stages[0]->bundle[0].isLightmap);
	EXPECT_EQ(vertex->stages[0]->rgbGen, RGBGEN_EXACT_VERTEX);
	EXPECT_EQ(vertex->stages[0]->alphaGen, ALPHAGEN_SKIP);
	// The filter blend is gone: with the lightmap stage removed there is nothing beneath to
	// multiply, so the texture is drawn opaque.
	EXPECT_EQ(vertex->stages[0]->stateBits, GLS_DEPTHMASK_TRUE);
	EXPECT_EQ(vertex->lightmapIndex, LIGHTMAP_NONE);
	EXPECT_EQ(captured, "WARNING: shader 'lm/vertex' has lightmap but no lightmap stage!\n");
}

TEST_F(ShaderRegistryTest, HandlesTheTableAndItsListing)
{
	WriteScript("a.shader", "fx/blend { { map t.tga blendfunc blend } }\n"
	                        "fx/opaque { { map t.tga } }\n"
	                        "fx/bad { { map missing.tga } }\n"
	                        "lm/filter { { map $lightmap } { map t.tga blendfunc filter } }\n");
	WriteTga("t.tga", "2 24 2 2 1,2,3,255");
	StartWithLightmap();

	// Built-in shaders come first, at every registration start; the fixed
	// ones have no image here and stand for the default shader.
	const char *first[] = {"<default>", "<white>", "<stencil shadow>"};
	// The indexes below depend on this count: the first shader registered afterwards gets handle
	// 3.
	ASSERT_EQ(tr.numShaders, 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_STREQ(tr.shaders[i]->name, first[i]);
	}
	EXPECT_EQ(tr.defaultShader, tr.shaders[0]);
	EXPECT_EQ(tr.shadowShader->sort, SORT_STENCIL_SHADOW);
	EXPECT_EQ(tr.flareShader, tr.defaultShader);
	EXPECT_EQ(tr.projectionShadowShader, tr.defaultShader);

	const refHandle_t blend = exports->RegisterShader("fx/blend");
	const refHandle_t opaque = exports->RegisterShaderNoMip("FX/OPAQUE.tga");
	EXPECT_EQ(blend, 3);
	EXPECT_EQ(opaque, 4);
	// Registering a name again returns its old handle.
	EXPECT_EQ(exports->RegisterShader("fx/blend"), blend);
	EXPECT_TRUE(R_GetShaderByHandle(opaque)->explicitlyDefined);

	// Failures: default shader, handle 0, one warning per sequence.
	EXPECT_EQ(exports->RegisterShader("fx/bad"), 0);
	EXPECT_EQ(exports->RegisterShader("gfx/none"), 0);
	// Repeated on purpose: the expected output holds the message for this name only once.
	EXPECT_EQ(exports->RegisterShader("gfx/none"), 0);
	EXPECT_EQ(exports->RegisterShader(std::string(70, 'n').c_str()), 0);
	EXPECT_EQ(exports->RefreshShaderNoMip(""), 0);
	EXPECT_EQ(R_GetShaderByHandle(-1), tr.defaultShader);
	// Three built-ins and two good shaders make 5, so 4 is the last valid handle. The failed names
	// took no slot in the table, though they were looked up.
	EXPECT_EQ(R_GetShaderByHandle(tr.numShaders), tr.defaultShader);
	EXPECT_EQ(captured, "Can't find missing.tga\n"
	                    "WARNING: R_FindImageFile could not find 'missing.tga' in shader 'fx/bad'\n"
	                    "Can't find gfx/none.tga\n"
	                    "Couldn't find image for shader gfx/none\n"
	                    "Shader name exceeds MAX_QPATH\n"
	                    "R_GetShaderByHandle: out of range hShader '-1'\n"
	                    "R_GetShaderByHandle: out of range hShader '5'\n");

	// Sorted by sort value, equal sorts in creation order.
	Find("lm/filter", 0);
	for (int i = 0; i < tr.numShaders; i++) {
		// The shader's own index must match its place in the sorted table.
		EXPECT_EQ(tr.sortedShaders[i]->sortedIndex, i);
		if (i) {
			EXPECT_LE(tr.sortedShaders[i - 1]->sort, tr.sortedShaders[i]->sort);
		}
		if (i && tr.sortedShaders[i - 1]->sort == tr.sortedShaders[i]->sort) {
			// `index` is the order of creation, which settles ties.
			EXPECT_LT(tr.sortedShaders[i - 1]->index, tr.sortedShaders[i]->index);
		}
	}

	// Names keep the case they were asked with.
	EXPECT_EQ(ShaderList(false), "-----------------------\n"
	                             "1            gen : <default>\n"
	                             "1            gen : <white>\n"
	                             "1            gen : <stencil shadow>\n"
	                             "1          E gen : fx/blend\n"
	                             "1          E gen : FX/OPAQUE\n"
	                             "1 L MT( *) E lmmt: lm/filter\n"
	                             "6 total shaders\n"
	                             "------------------\n");
	// The sorted listing moves the stencil shadow to the end and the opaque shaders ahead of the
	// blended one.
	EXPECT_EQ(ShaderList(true), "-----------------------\n"
	                            "1            gen : <default>\n"
	                            "1            gen : <white>\n"
	                            "1          E gen : FX/OPAQUE\n"
	                            "1 L MT( *) E lmmt: lm/filter\n"
	                            "1          E gen : fx/blend\n"
	                            "1            gen : <stencil shadow>\n"
	                            "6 total shaders\n"
	                            "------------------\n");

	// A new registration start empties the table.
	exports->BeginRegistration(&config);
	EXPECT_EQ(tr.numShaders, 3);
	// The script text stays indexed; only the shaders built from it are dropped, so that they can
	// be built again.
	EXPECT_EQ(R_FindShaderText("fx/blend")->shaders, nullptr);
}

// Runs the oversized and broken bodies through the full lookup, mixed with good ones, to show that
// one failure does not spoil the shaders built after it.
TEST_F(ShaderRegistryTest, ScriptCasesAndHostileBodiesThroughTheRegistry)
{
	// Opaque stages that never pair up, so nothing collapses.
	const auto stages = [](int count) {
		// Returns a body, braces included, to which the caller adds a name.
		std::string body = "{";
		for (int i = 0; i < count; i++) {
			body += " { map t.tga blendfunc GL_ONE GL_SRC_ALPHA }";
		}
		return body + " }\n";
	};
	std::string longLine = "bad/long { { map t.tga\n tcMod scale";
	for (int i = 0; i < 1000; i++) {
		longLine += " 2";
	}
	longLine += "\n} }\n";
	std::string anim = "bad/anim { { animMap 10";
	for (int i = 0; i < 65; i++) {
		anim += " t.tga";
	}
	anim += "\n} }\n";
	// Listed first, so its "door" wins over the second file's. Its text is
	// read last: an unterminated body there swallows nothing else.
	WriteScript("a.shader", "demo/door { { map t.tga blendfunc add } }\nbad/open { { map t.tga }\n");
	WriteScript("b.shader", "demo/door { { map t.tga } }\n"
	                        "bad/nine " + stages(9) + "bad/eight " + stages(8) + longLine + anim +
	                            "bad/tcmods { { map t.tga\n tcMod rotate 1\n tcMod rotate 1\n tcMod rotate 1\n"
	                            " tcMod rotate 1\n tcMod rotate 1 } }\n"
	                            "bad/keyword { { map t.tga shine 3 } }\n"
	                            "bad/image { { map none.tga } }\n");
	WriteTga("t.tga", "2 24 2 2 1,2,3,255");
	StartWithLightmap();

	const shader_t *door = Find("demo/door.tga", LIGHTMAP_NONE);
	EXPECT_EQ(door->sort, SORT_BLEND);
	// The blend bits come from the door in a.shader; the one in b.shader has no blend.
	EXPECT_EQ(door->stages[0]->stateBits, GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE);

	// Eight stages survive a ninth, but leave no room for the fog pass: a
	// drop error, after which the next shader builds from clean records.
	for (const char *name : {"bad/nine", "bad/eight"}) {
		SCOPED_TRACE(name);
		captured.clear();
		const RendererError e = RendererErrorOf([&] { Find(name, LIGHTMAP_NONE); });
		EXPECT_EQ(e.level, ERR_DROP);
		// Both have eight stages once the ninth is skipped, and the fog pass would be number nine.
		EXPECT_EQ(e.message, "WARNING: overflowed shader stages in shader '" + std::string(name) + "'\n");
		// The two sides are equal only if the skipped-stage warning appears for bad/nine and is
		// absent for bad/eight.
		EXPECT_EQ(captured.find("more than 8 stages") != std::string::npos, !strcmp(name, "bad/nine"));
	}
	const RendererError tcMods = RendererErrorOf([&] { Find("bad/tcmods", LIGHTMAP_NONE); });
	EXPECT_EQ(tcMods.message, "ERROR: too many tcMod stages in shader 'bad/tcmods'\n");
	// Another lightmap index than before, so the shader is built anew and not returned from the
	// table. Its 0 tcMods show that nothing is left from the failed parse.
	const shader_t *after = Find("demo/door", 0);
	EXPECT_EQ(after->numUnfoggedPasses, 1);
	EXPECT_EQ(after->stages[0]->bundle[0].numTexMods, 0);
	EXPECT_EQ(after->numFoggedPasses, 1);

	const shader_t *longMods = Find("bad/long", LIGHTMAP_NONE);
	ASSERT_EQ(longMods->stages[0]->bundle[0].numTexMods, 1);
	EXPECT_EQ(longMods->stages[0]->bundle[0].texMods[0].scale[1], 2);
	const shader_t *frames = Find("bad/anim", LIGHTMAP_NONE);
	EXPECT_EQ(frames->stages[0]->bundle[0].numImageAnimations, MAX_IMAGE_ANIMATIONS);

	// Broken bodies and missing images stand for the default shader: handle 0.
	for (const char *name : {"bad/open", "bad/keyword", "bad/image"}) {
		EXPECT_EQ(exports->RegisterShader(name), 0) << name;
		// The lookup gives the default shader itself, so a caller can draw with the result without
		// a null test.
		EXPECT_EQ(Find(name, 0), tr.defaultShader) << name;
	}
	// A 70-character name reaches the registry cut to 63.
	const std::string longName(70, 'n');
	// RegisterShader refuses a name this long, but R_FindShader shortens it and goes on.
	EXPECT_EQ(Find(longName.c_str(), LIGHTMAP_NONE), tr.defaultShader);
	const shaderText_t *record = R_FindShaderText(longName.c_str());
	// Looking up the full 70 characters still finds the shortened record, so the name is cut the
	// same way here.
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(strlen(record->name), 63u);

	// Caching stamps the file images of every list with the current
	// sequence; built-in and lightmap images keep theirs.
	renderImage_t *image = R_FindImageFile("t.tga", 1, 1, 0, GL_REPEAT);
	shader_t *lit = Find("demo/door", 0);
	// Moved on by hand, so that a fresh stamp differs from the one set when the image was loaded.
	r_sequencenumber++;
	R_CacheShader(lit);
	EXPECT_EQ(image->registrationSequence, r_sequencenumber);
	// Built-in images carry -1 and are not stamped, although this lightmapped shader was built
	// with the white image as its lightmap.
	EXPECT_EQ(tr.whiteImage->registrationSequence, -1);
}

// The demo's own scripts and textures, as the demo builder writes them.
TEST_F(ShaderRegistryTest, TheDemoShadersRegisterWithoutAWarning)
{
	fs::copy(fs::path(VEXL_SOURCE_DIR) / "tools/demo/vexl/scripts", env.Root() / "base" / BASEGAME / "scripts");
	const CommandResult r =
	    RunCommand(FixtureWriter("tga.py") + " demo " + ShellQuote((env.Root() / "base" / BASEGAME).string()));
	ASSERT_EQ(r.status, 0) << r.output;
	// Capture begins before Start, because the static shaders are registered during it and their
	// warnings count here.
	StartPrintCapture();
	Start();
	EXPECT_EQ(captured.find("WARNING"), std::string::npos) << captured;
	EXPECT_EQ(captured.find("Couldn't"), std::string::npos) << captured;
	// The static shaders come right after the three built-ins.
	ASSERT_GE(tr.numShaders, 7);
	EXPECT_STREQ(tr.shaders[3]->name, "textures/demo/floor");
	EXPECT_STREQ(tr.shaders[6]->name, "textures/common/areaportal");
	EXPECT_FALSE(tr.flareShader->defaultShader);
	EXPECT_FALSE(tr.projectionShadowShader->defaultShader);

	// Done by hand, as StartWithLightmap would have thrown away the messages of the start.
	tr.numLightmaps = 1;
	tr.lightmaps[0] = tr.whiteImage;
	StartPrintCapture();
	for (const char *name : {"textures/demo/floor", "textures/demo/wall", "textures/demo/door"}) {
		SCOPED_TRACE(name);
		const shader_t *shader = Find(name, 0);
		EXPECT_FALSE(shader->defaultShader);
		EXPECT_EQ(shader->numUnfoggedPasses, 1);
		EXPECT_EQ(shader->stages[0]->multitextureEnv & 3, MTENV_MODULATE);
		EXPECT_EQ(shader->optimalStageIterator, RB_StageIteratorLightmappedMultitextureUnfogged);
		EXPECT_EQ(shader->stages[0]->bundle[0].image[0]->name, std::string(name) + ".tga");
		// The white lightmap also collapses to one pass here, while the shader made from a bare
		// image above needed two.
		EXPECT_EQ(Find(name, LIGHTMAP_WHITE)->numUnfoggedPasses, 1);
	}
	const shader_t *water = Find("textures/demo/water", LIGHTMAP_VERTEX);
	EXPECT_EQ(water->surfaceFlags, SURF_NOMARKS | SURF_NOLIGHTMAP);
	EXPECT_EQ(water->contentFlags & (CONTENTS_WATER | CONTENTS_TRANSLUCENT), CONTENTS_WATER | CONTENTS_TRANSLUCENT);
	EXPECT_EQ(water->sort, SORT_BLEND);
	const shader_t *portal = Find("textures/common/areaportal", LIGHTMAP_NONE);
	EXPECT_FALSE(portal->defaultShader);
	// No passes, and still not the default shader: the script is valid and gives only surface
	// parameters, with `nodraw` among them.
	EXPECT_EQ(portal->numUnfoggedPasses, 0);
	EXPECT_EQ(portal->surfaceFlags, SURF_NODRAW | SURF_NOMARKS);
	EXPECT_EQ(portal->contentFlags & CONTENTS_AREAPORTAL, CONTENTS_AREAPORTAL);
	EXPECT_EQ(captured, "");
}

}  // namespace
