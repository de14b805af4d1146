// The batch, the stream, 2D calls and font loading on the recording GL
// driver: which GL calls a batch makes, how strips are joined, and what bad
// fonts, sizes and frames do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "renderer/tr_font.h"
#include "renderer/tr_stream.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

using Calls = std::vector<std::string>;

// Starts the renderer on a GL driver that records call names, feeds it batches, streams, 2D calls
// and fonts, and checks the recorded calls together with the globals `tess`, `backEnd`, `tr` and
// `glState`. Start has to run before anything is drawn, and TearDown shuts the renderer down
// again. Everything drawn lands in one shared list, glRec.calls, so a test clears it just before
// the step it measures. DrawBatch sends indexed triangles through RB_BeginSurface and
// RB_EndSurface, and DrawCalls and Count then read the list.
class BatchTest : public testing::Test {
protected:
	RendererTestEnv env;
	// Null while no renderer is running. TearDown calls Shutdown only when this is set, so a test
	// that shuts the renderer down itself must null it again.
	const refexport_t *exports = nullptr;
	glconfig_t config{};

	// Installs the recorder and its extension string before BeginRegistration, so that start-up
	// already sees them. The ASSERT returns from Start alone: after a failure the test body
	// carries on, with `exports` still null.
	void Start(const char *extensions = "GL_ARB_multitexture GL_EXT_texture_env_add GL_EXT_compiled_vertex_array")
	{
		UseRecordingGL();
		glRec.extensions = extensions;
		Cvar_Set("r_fullscreen", "0");
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
		Cvar_Set("developer", "1");  // warnings are developer prints
	}
	void TearDown() override
	{
		StopPrintCapture();
		if (exports) {
			exports->Shutdown(1);
		}
		GLimp_SetVideoCalls(nullptr);
	}
	fs::path Game() const { return env.Root() / "base" / BASEGAME; }
	// A batch of the default shader holding `indexes` over ten vertices.
	static void DrawBatch(const std::vector<unsigned> &indexes)
	{
		RB_BeginSurface(tr.defaultShader, 0);
		// Fixed at ten whatever the indexes are, so callers must keep their indexes within 0 to 9.
		// Positions are not written, because the tests using this look at the names of the calls
		// and at counters.
		tess.numVertexes = 10;
		for (size_t i = 0; i < indexes.size(); i++) {
			tess.indexes[i] = indexes[i];
		}
		tess.numIndexes = (int)indexes.size();
		RB_EndSurface();
	}
	// The recorded calls that draw, in order.
	static Calls DrawCalls()
	{
		Calls out;
		for (const std::string &c : glRec.calls) {
			// Calls that do not draw, such as state changes, are dropped. A test can then compare
			// the whole sequence exactly without depending on the state setup around it.
			if (c == "glDrawElements" || c == "glArrayElement" || c == "glBegin" || c == "glEnd" ||
			    c == "glVertex3fv") {
				out.push_back(c);
			}
		}
		return out;
	}
	static long Count(const std::string &call)
	{
		return std::count(glRec.calls.begin(), glRec.calls.end(), call);
	}
};

// The calls expected for one strip: Strip(3, "glArrayElement") gives glBegin, three glArrayElement
// and glEnd. Several strips are expected as several such lists joined end to end.
Calls Strip(int vertices, const char *emit)
{
	Calls c = {"glBegin"};
	c.insert(c.end(), (size_t)vertices, emit);
	c.push_back("glEnd");
	return c;
}

// Mode 0 lets the extension string decide: with compiled vertex arrays the batch goes out in one
// glDrawElements, without them as strips. Modes 1, 2 and 3 force strips by array element, one
// glDrawElements, and strips by explicit vertex. The other values tried, 5, 7 and -1, draw nothing
// and raise no error.
TEST_F(BatchTest, PrimitivesModeChoosesHowTrianglesAreSent)
{
	struct Case {
		const char *extensions;
		const char *mode;
		Calls calls;
	};
	const Calls none;
	const Case cases[] = {
	    {"GL_EXT_compiled_vertex_array", "0", {"glDrawElements"}},
	    {"", "0", Strip(3, "glArrayElement")},
	    {"", "1", Strip(3, "glArrayElement")},
	    {"", "2", {"glDrawElements"}},
	    {"", "3", Strip(3, "glVertex3fv")},
	    {"", "5", none},
	    {"", "7", none},
	    {"", "-1", none},
	};
	for (const Case &c : cases) {
		Start(c.extensions);
		Cvar_Set2("r_primitives", c.mode, qtrue);
		glRec.calls.clear();
		DrawBatch({0, 1, 2});
		EXPECT_EQ(DrawCalls(), c.calls) << "r_primitives " << c.mode << " with '" << c.extensions << "'";
		exports->Shutdown(1);
		// Each case needs a fresh start with its own extensions. Nulling the pointer keeps
		// TearDown from shutting down a second time after the last case.
		exports = nullptr;
	}
}

// The first three triangles each share an edge with the one before, so each adds just one vertex:
// 0 1 2, then 3, then 4, five in all. Triangle 7 8 9 shares nothing and opens a new strip of
// three. Twelve indexes thus become eight glArrayElement calls.
TEST_F(BatchTest, TrianglesSharingAnEdgeJoinOneStrip)
{
	Start("");
	Cvar_Set2("r_primitives", "1", qtrue);
	glRec.calls.clear();
	DrawBatch({0, 1, 2, 2, 1, 3, 2, 3, 4, 7, 8, 9});
	Calls want = Strip(5, "glArrayElement");
	const Calls second = Strip(3, "glArrayElement");
	want.insert(want.end(), second.begin(), second.end());
	EXPECT_EQ(DrawCalls(), want);

	// An empty batch draws and logs nothing and counts nothing.
	glRec.calls.clear();
	const backEndCounters_t before = backEnd.pc;
	DrawBatch({});
	EXPECT_TRUE(glRec.calls.empty());
	EXPECT_EQ(backEnd.pc.c_shaders, before.c_shaders);
}

TEST_F(BatchTest, ShowTrisDrawsItsLinesAndTheAxisCross)
{
	Start();
	struct Case {
		const char *mode;
		long elements, lineRuns, depthRanges;
	};
	// 1: depth-tested lines; 2: lines on top and the cross; 3: the cross only.
	const Case cases[] = {{"1", 1, 0, 0}, {"2", 1, 1, 3}, {"3", 0, 1, 3}};
	for (const Case &c : cases) {
		Cvar_Set2("r_showtris", c.mode, qtrue);
		glRec.calls.clear();
		DrawBatch({0, 1, 2});
		// One draw for the batch's stage, one for the overlay's triangles.
		EXPECT_EQ(Count("glDrawElements"), 1 + c.elements) << c.mode;
		EXPECT_EQ(Count("glBegin"), c.lineRuns) << c.mode;
		EXPECT_EQ(Count("glDepthRange"), c.depthRanges) << c.mode;
	}
	// No overlay over 2D drawing.
	backEnd.projection2D = qtrue;
	glRec.calls.clear();
	DrawBatch({0, 1, 2});
	EXPECT_EQ(Count("glDrawElements"), 1);
}

TEST_F(BatchTest, FogNumbersChooseTheStageListAndIterator)
{
	Start();
	// Works on a copy, so the default shader keeps its own stages, sort and iterator. The checks
	// compare the addresses of the stage arrays, not their contents, which is why one empty stage
	// can serve both the fogged and the far plane list.
	shader_t shader = *tr.defaultShader;
	shaderStage_t fogStage{};
	shader.foggedStages[0] = &fogStage;
	shader.numFoggedPasses = 1;
	shader.farPlaneStages[0] = &fogStage;
	shader.numFarPlanePasses = 1;
	shader.optimalStageIterator = RB_StageIteratorLightmappedMultitextureUnfogged;

	RB_BeginSurface(&shader, 0);
	EXPECT_EQ(tess.xstages, shader.stages);
	EXPECT_EQ(tess.currentStageIteratorFunc, RB_StageIteratorLightmappedMultitextureUnfogged);
	// Any fog number other than 0 would do for this step as far as the shader's lists go: the
	// batch switches to the fogged stages, and the generic iterator replaces the shader's own,
	// which handles unfogged batches.
	RB_BeginSurface(&shader, 3);
	EXPECT_EQ(tess.xstages, shader.foggedStages);
	EXPECT_EQ(tess.currentStageIteratorFunc, RB_StageIteratorGeneric);

	// With far plane fog on, a batch that asks for fog 0 is given FOG_FARPLANE and the far plane
	// stages. Once allowGLFog is set, GL does the fogging, so the ordinary stages return with an
	// iterator of their own.
	backEnd.viewParms.farPlaneFogOn = 1;
	RB_BeginSurface(&shader, 0);
	EXPECT_EQ(tess.fogNum, FOG_FARPLANE);
	EXPECT_EQ(tess.xstages, shader.farPlaneStages);
	shader.allowGLFog = 1;
	RB_BeginSurface(&shader, 0);
	EXPECT_EQ(tess.xstages, shader.stages);
	EXPECT_EQ(tess.currentStageIteratorFunc, RB_GLFogStageIteratorFunc);
	// Never during 2D drawing.
	backEnd.projection2D = qtrue;
	RB_BeginSurface(&shader, 0);
	EXPECT_EQ(tess.fogNum, 0);
	backEnd.projection2D = qfalse;
	backEnd.viewParms.farPlaneFogOn = 0;

	// r_debugSort hides the batches sorted above it.
	Cvar_Set2("r_debugSort", "4", qtrue);
	shader.sort = 5;
	shader.optimalStageIterator = RB_StageIteratorGeneric;
	glRec.calls.clear();
	RB_BeginSurface(&shader, 0);
	tess.numVertexes = 3;
	tess.numIndexes = 3;
	RB_EndSurface();
	EXPECT_EQ(Count("glDrawElements"), 0);
	// The limit is inclusive: sort 5 is hidden at 4, sort 4 is drawn. No new RB_BeginSurface is
	// needed, because the hidden batch kept its indexes and `tess` still points at this shader, so
	// the second RB_EndSurface draws the same batch.
	shader.sort = 4;
	RB_EndSurface();
	EXPECT_EQ(Count("glDrawElements"), 1);
}

TEST_F(BatchTest, AnimatedBundlesPickTheirFrame)
{
	Start();
	textureBundle_t bundle{};
	for (int i = 0; i < 4; i++) {
		bundle.image[i] = &tr.images[i];
	}
	bundle.numImageAnimations = 4;
	bundle.imageAnimationSpeed = 2;
	renderEntity_t entity{};
	backEnd.currentEntity = &entity;
	struct Case {
		float time;
		int frameFromEntity, frame, once;
		int image;
	};
	// By time the frame is time x speed modulo the four images: 0.5 x 2 = 1, and 2.0 x 2 = 4 wraps
	// to 0. With `once` it stops at the last image, so 60 x 2 = 120 gives 3. A negative time gives
	// image 0, but a negative entity frame wraps: 6 gives 2 and -5 gives 3.
	const Case cases[] = {
	    {0.5f, 0, 0, 0, 1}, {2.0f, 0, 0, 0, 0},  {1.5f, 0, 0, 1, 3}, {60, 0, 0, 1, 3},
	    {-3, 0, 0, 0, 0},   {1e30f, 0, 0, 0, 3}, {0, 1, 6, 0, 2},    {0, 1, -5, 0, 3},
	};
	for (const Case &c : cases) {
		backEnd.shaderTime = c.time;  // the scene's time less the entity's
		bundle.frameFromEntity = c.frameFromEntity;
		bundle.animMapOnce = c.once;
		entity.e.frame = (short)c.frame;
		RB_BindStageImage(&bundle);
		EXPECT_EQ(glState.currentTextures[0], tr.images[c.image].textureNumber)
		    << "time " << c.time << " frame " << c.frame << " once " << c.once;
	}
	// The entity is a local, so the pointer must go before the test returns and TearDown shuts the
	// renderer down.
	backEnd.currentEntity = nullptr;
}

TEST_F(BatchTest, TheStreamStripsItsVertices)
{
	Start();
	tr.identityLightByte = 255;
	RB_Color4f(1, 1, 1, 0.5f);
	RB_StreamBegin(tr.defaultShader, 0);
	for (int i = 0; i < 4; i++) {
		// Runs through the corners (0,0), (1,0), (0,1), (1,1). A vertex takes the texture
		// coordinate and colour current when it is added, so these are set first; the colour set
		// before RB_StreamBegin still holds.
		RB_Texcoord2f((float)(i & 1), (float)(i >> 1));
		RB_Vertex2f((float)(i & 1), (float)(i >> 1));
	}
	EXPECT_EQ(tess.vertexColors[3][3], 127);
	EXPECT_EQ(tess.vertexColors[3][0], 255);
	EXPECT_FLOAT_EQ(tess.texCoords[3][0][0], 1);
	glRec.calls.clear();
	RB_StreamEnd();
	EXPECT_EQ(Count("glDrawElements"), 1);
	// Ending the stream leaves the index contents readable. The second triangle is 2 1 3 rather
	// than 1 2 3, which keeps both wound the same way.
	EXPECT_EQ(std::vector<unsigned>(tess.indexes, tess.indexes + 6), (std::vector<unsigned>{0, 1, 2, 2, 1, 3}));

	// Two vertices draw nothing.
	RB_StreamBegin(tr.defaultShader, 0);
	RB_Vertex2f(0, 0);
	RB_Vertex2f(1, 1);
	glRec.calls.clear();
	RB_StreamEnd();
	EXPECT_TRUE(DrawCalls().empty());
	EXPECT_EQ(tess.numIndexes, 0);

	// Inside someone else's batch: five vertices append a strip, two are
	// taken out again.
	RB_BeginSurface(tr.defaultShader, 0);
	tess.numVertexes = 3;
	tess.numIndexes = 3;
	RB_StreamBeginDrawSurf();
	for (int i = 0; i < 5; i++) {
		RB_Vertex3f(1, 2, 3);
	}
	RB_StreamEndDrawSurf();
	// Five vertices make three triangles, so 3 + 9 = 12 indexes, and the strip counts from vertex
	// 3, where the existing batch ended. The batch now holds 3 + 5 = 8 vertices, the count the
	// two-vertex stream below must return to.
	EXPECT_EQ(tess.numIndexes, 12);
	EXPECT_EQ(std::vector<unsigned>(tess.indexes + 3, tess.indexes + 12),
	          (std::vector<unsigned>{3, 4, 5, 5, 4, 6, 5, 6, 7}));
	RB_StreamBeginDrawSurf();
	RB_Vertex2f(0, 0);
	RB_Vertex2f(1, 1);
	RB_StreamEndDrawSurf();
	EXPECT_EQ(tess.numVertexes, 8);
	EXPECT_EQ(tess.numIndexes, 12);
	tess.numIndexes = 0;

	// A stream cannot run past the batch.
	RB_StreamBegin(tr.defaultShader, 0);
	const RendererError e = RendererErrorOf([] {
		for (int i = 0; i < SHADER_MAX_VERTEXES + 5; i++) {
			RB_Vertex2f(1, 1);
		}
	});
	EXPECT_EQ(e.message, "RB_EndSurface() - SHADER_MAX_VERTEXES hit");
	EXPECT_EQ(tess.numVertexes, 0);
}

TEST_F(BatchTest, ColourBytesComeThroughInt32)
{
	struct Case {
		float value;
		int byte;
	};
	// The value is truncated to a 32-bit integer and its low byte kept: 300.5 gives 300 - 256 =
	// 44, and -1 has all bits set, so 255. Values out of range saturate first, the largest integer
	// ending in 255 and the smallest in 0; NaN becomes 0.
	const Case cases[] = {{127.9f, 127}, {255, 255}, {256, 0}, {-1, 255}, {300.5f, 44},
	                      {1e20f, 255},  {-1e20f, 0}, {NAN, 0}, {INFINITY, 255}};
	for (const Case &c : cases) {
		EXPECT_EQ(R_FloatToColorByte(c.value), c.byte) << c.value;
	}
}

TEST_F(BatchTest, ADropMidBatchLeavesTheNextFrameClean)
{
	Start();
	exports->BeginFrame(STEREO_CENTER);
	R_SyncRenderThread();
	struct Case {
		std::function<void()> spoil;
		const char *message;
	};
	// The last slot of each array acts as a guard: a nonzero value there counts as an overrun,
	// even though the batch claims only three vertices and indexes. The test never clears these
	// slots itself, so the frame drawn afterwards also shows that the renderer recovers from them.
	const Case cases[] = {
	    {[] { tess.indexes[SHADER_MAX_INDEXES - 1] = 5; }, "RB_EndSurface() - SHADER_MAX_INDEXES hit"},
	    {[] { tess.xyz[SHADER_MAX_VERTEXES - 1][0] = 1; }, "RB_EndSurface() - SHADER_MAX_VERTEXES hit"},
	};
	for (const Case &c : cases) {
		RB_BeginSurface(tr.defaultShader, 0);
		tess.numVertexes = 3;
		tess.numIndexes = 3;
		c.spoil();
		const RendererError e = RendererErrorOf(RB_EndSurface);
		EXPECT_EQ(e.level, ERR_DROP);
		EXPECT_EQ(e.message, c.message);
		EXPECT_EQ(tess.numIndexes, 0);
		EXPECT_EQ(tess.numVertexes, 0);
	}
	const RendererError raw = RendererErrorOf([&] {
		std::vector<byte> data(320 * 240 * 4);
		exports->StretchRaw(0, 0, 320, 240, 320, 240, data.data());
	});
	EXPECT_EQ(raw.level, ERR_DROP);
	EXPECT_EQ(raw.message, "Draw_StretchRaw: size not a power of 2: 320 by 240");

	// The next frame draws a picture and swaps without another error.
	exports->BeginFrame(STEREO_CENTER);
	glRec.calls.clear();
	exports->StretchPic(0, 0, 10, 10, 0, 0, 1, 1, 0);
	EXPECT_EQ(Count("glDrawElements"), 1);
	exports->EndFrame(nullptr, nullptr);
	EXPECT_EQ(tess.numIndexes, 0);
}

TEST_F(BatchTest, TwoDCallsSetColourTimeAndTexels)
{
	Start();
	tr.identityLightByte = 255;
	exports->SetColor(nullptr);
	EXPECT_EQ(std::vector<int>(backEnd.color2D, backEnd.color2D + 4), (std::vector<int>{255, 255, 255, 255}));
	const float half[4] = {1, 1, 1, 0.5f};
	exports->SetColor(half);
	EXPECT_EQ(backEnd.color2D[3], 127);

	exports->BeginFrame(STEREO_CENTER);
	rendererClock = 1500;
	exports->Set2DWindow(0, 0, 640, 480, 0, 640, 480, 0, 0, 1);
	rendererClock = 2700;
	exports->Set2DWindow(0, 0, 320, 240, 0, 320, 240, 0, 0, 1);
	// The first window call of the frame fixes the 2D time at 1500 ms = 1.5 s. The second call, at
	// 2700 ms, must not move it, so everything drawn in one frame shares one time.
	EXPECT_FLOAT_EQ(backEnd.refdef.floatTime, 1.5f);

	// The same raw size twice only replaces the texels.
	std::vector<byte> data(256 * 128 * 4);
	glRec.calls.clear();
	exports->StretchRaw(0, 0, 256, 128, 256, 128, data.data());
	exports->StretchRaw(0, 0, 256, 128, 256, 128, data.data());
	EXPECT_EQ(Count("glTexImage2D"), 1);
	EXPECT_EQ(Count("glTexSubImage2D"), 1);
	EXPECT_EQ(tr.scratchImage->uploadWidth, 256);

	// A line loop without a stipple factor leaves stippling alone.
	const float points[3][2] = {{0, 0}, {10, 0}, {1e12f, NAN}};
	glRec.calls.clear();
	exports->DrawLineLoop(points, 3, 0, 0xffff);
	EXPECT_EQ(Count("glLineStipple"), 0);
	EXPECT_EQ(Count("glVertex2i"), 3);
	exports->DrawLineLoop(points, 3, 2, 0xf0f0);
	EXPECT_EQ(Count("glLineStipple"), 1);
	exports->EndFrame(nullptr, nullptr);

	// Sizes of the default shader's image, and of a shader without one.
	EXPECT_EQ(exports->GetShaderWidth(0), tr.defaultImage->uploadWidth);
	EXPECT_EQ(exports->GetShaderHeight(0), tr.defaultImage->uploadHeight);
	StartPrintCapture();
	EXPECT_EQ(exports->GetShaderWidth(-1), tr.defaultImage->uploadWidth);
	EXPECT_NE(captured.find("out of range hShader '-1'"), std::string::npos);
}

TEST_F(BatchTest, DebugNumbersDrawTheirSegments)
{
	Start();
	// Static, so that the lambda can reach it without a capture. It outlives the test, which is
	// why it is cleared first.
	static std::vector<std::array<float, 6>> lines;
	lines.clear();
	r_debugNumberLine = [](const vec3_t a, const vec3_t b, float, float, float, float) {
		lines.push_back({a[0], a[1], a[2], b[0], b[1], b[2]});
	};
	// Looking along +x: right is -left = -y, up is +z.
	AxisClear(tr.viewParms.orientation.axis);
	const vec3_t origin = {0, 0, 0};
	R_DrawDebugNumber(origin, -1.5f, 1, 1, 1, 1, 1);
	// "-": 1 segment, "1": 2, ".": 4, "5": 5.
	ASSERT_EQ(lines.size(), 12u);
	// The text is centred: the pen starts at 5 - 5 * 4 = -15 units right, so
	// the minus sign's bar runs from -19 to -11 right at height 4.
	EXPECT_EQ(lines[0], (std::array<float, 6>{0, 19, 4, 0, 11, 4}));
	// The top bar of the 5, the fourth glyph, at 15 units right.
	EXPECT_EQ(lines[7], (std::array<float, 6>{0, -11, 8, 0, -19, 8}));

	// Numbers too large for an int, and characters without a glyph.
	struct Case {
		float number;
		int decimals;
		size_t lines;
	};
	// 3e9 prints as a 3 and nine zeros: 5 + 9 x 6 = 59 segments, and the minus sign makes 60. NaN
	// and infinity print as letters, which have no glyph and draw nothing.
	const Case cases[] = {{3e9f, 0, 59}, {-3e9f, 0, 60}, {NAN, 0, 0}, {INFINITY, 2, 0}, {7, 0, 2}};
	for (const Case &c : cases) {
		lines.clear();
		R_DrawDebugNumber(origin, c.number, 1, 1, 1, 1, c.decimals);
		EXPECT_EQ(lines.size(), c.lines) << c.number;
	}
	r_debugNumberLine = R_DebugLine;
}

// Adds font files to the batch fixture; the renderer is still started by the test itself, after
// its fonts are written.
class FontTest : public BatchTest {
protected:
	// Has the fixture script write the named case into the game's fonts directory. The path is
	// quoted because it passes through a shell. A failing script ends this helper alone, not the
	// calling test.
	void WriteFont(const std::string &name, const std::string &fixtureCase)
	{
		const fs::path path = Game() / "fonts" / (name + ".PelmorFont");
		const CommandResult r =
		    RunCommand(FixtureWriter("font.py") + " case " + fixtureCase + " " + ShellQuote(path.string()));
		ASSERT_EQ(r.status, 0) << r.output;
	}
};

TEST_F(FontTest, BrokenFontsFailWithTheirWarnings)
{
	const std::string longName(300, 'f');
	struct Case {
		const char *fixture;  // nullptr: no file
		std::string name;
		std::vector<std::string> warnings;  // printed, among the lookup of the font's shader
	};
	const Case cases[] = {
	    {"locations255", "broken255", {"WARNING: Error parsing font broken255.\n"}},
	    {"aspect_after_locations", "brokenaspect",
	     {"WARNING: aspect decl must be before locations in font 'brokenaspect'",
	      "WARNING: Error parsing font brokenaspect.\n"}},
	    {"indirection300", "broken300", {"WARNING: Error parsing font broken300.\n"}},
	    {"indirection-2", "brokenminus", {"WARNING: Error parsing font brokenminus.\n"}},
	    {"missing_brace", "brokenbrace", {"WARNING: Error parsing font brokenbrace.\n"}},
	    {"zero_height", "brokenheight", {"WARNING: Error parsing font brokenheight.\n"}},
	    {"unknown_keyword", "brokenword",
	     {"WARNING: Unknown token 'width' parsing font 'brokenword'\n", "WARNING: Error parsing font brokenword.\n"}},
	    {nullptr, "absent", {"LoadFont: Couldn't load font absent\n"}},
	    {nullptr, longName, {"LoadFont: Couldn't load font " + longName + "\n"}},
	};
	for (const Case &c : cases) {
		if (c.fixture) {
			WriteFont(c.name, c.fixture);
		}
	}
	WriteFont("fine", "good");
	Start();
	for (const Case &c : cases) {
		StartPrintCapture();
		EXPECT_EQ(exports->LoadFont(c.name.c_str()), nullptr) << c.name;
		for (const std::string &warning : c.warnings) {
			// Looks for each warning anywhere in the output, since looking up the font's shader
			// prints lines of its own.
			EXPECT_NE(captured.find(warning), std::string::npos) << c.name << ": " << captured;
		}
	}
	// A failed load leaves nothing behind: a good font loads, once.
	fontheader_t *font = exports->LoadFont("fine");
	ASSERT_NE(font, nullptr);
	// The name is matched without regard to case and the same pointer comes back, so the font is
	// not loaded twice.
	EXPECT_EQ(exports->LoadFont("FINE"), font);
	EXPECT_EQ(font->indirections['A'], 1);
	// -1 marks a character without a glyph; other entries index `locations`, so 'A' uses entry 1,
	// whose width is 8 pixels of a 256 pixel image.
	EXPECT_EQ(font->indirections['C'], -1);
	EXPECT_FLOAT_EQ(font->locations[1][2] * 256, 8);
	EXPECT_FLOAT_EQ(font->locations[1][3], 1);  // 16 pixels x aspect 16 / 256
	// Characters above 127 index the tables as unsigned bytes.
	EXPECT_FLOAT_EQ(exports->GetFontStringWidth(font, "\xff\x80" "A"), 8);
	glRec.calls.clear();
	// Neither character has a glyph, so a string that is not empty still draws nothing. In the
	// width above, the 8 comes from 'A' alone.
	exports->DrawString(font, "\xff\x80", 0, 0, -1);
	EXPECT_EQ(Count("glDrawElements"), 0);
}

}  // namespace
