// The renderer's start, shutdown, state cache and command list, with the
// recording GL driver answering: which GL calls are made, and which not.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/support/gl_recorder.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

// Starting the renderer is left to each test, because some of them check what happens without a
// start. TearDown shuts down only while exports is set, so a test that shuts down by itself has to
// clear the pointer first.
class RendererStartTest : public testing::Test {
protected:
	RendererTestEnv env;
	const refexport_t *exports = nullptr;
	glconfig_t config{};

	void SetUp() override
	{
		UseRecordingGL();
		glRec.extensions = "GL_ARB_multitexture GL_EXT_texture_env_add";
		Cvar_Set("r_fullscreen", "0");
	}
	void TearDown() override
	{
		StopPrintCapture();
		if (exports) {
			exports->Shutdown(1);
		}
		// Comes after Shutdown, which still runs with the video calls that the test used.
		GLimp_SetVideoCalls(nullptr);
	}
	// A failed ASSERT leaves only this helper, not the test that called it. The calls made by the
	// start are cleared at the end, so a test counts from a started renderer with an empty record.
	void Start()
	{
		const refimport_t imports = RendererImports();
		exports = GetRefAPI(REF_API_VERSION, &imports);
		ASSERT_NE(exports, nullptr);
		exports->BeginRegistration(&config);
		glRec.calls.clear();
	}
};

TEST_F(RendererStartTest, AnOlderInterfaceIsRefused)
{
	const refimport_t imports = RendererImports();
	StartPrintCapture();
	EXPECT_EQ(GetRefAPI(7, &imports), nullptr);
	EXPECT_EQ(captured, "Mismatched REF_API_VERSION: expected 8, got 7\n");
	// The version is checked before anything is opened: no library was loaded and the window size
	// is still zero.
	EXPECT_TRUE(glRec.libraries.empty());
	EXPECT_EQ(glConfig.vidWidth, 0);
}

TEST_F(RendererStartTest, StartFillsEverySlotAndReportsTheModes)
{
	Start();
	// Reading the table as an array of pointers holds only while refexport_t has nothing but
	// pointers in it; a member of another kind would break this loop.
	const void *const *slots = reinterpret_cast<const void *const *>(exports);
	for (size_t i = 0; i < sizeof(refexport_t) / sizeof(void *); i++) {
		EXPECT_NE(slots[i], nullptr) << "slot " << i;
	}
	EXPECT_EQ(config.vidWidth, 640);
	EXPECT_STREQ(Cvar_VariableString("r_gfxinfo"), exports->GetGraphicsInfo());
	StartPrintCapture();
	Cmd_ExecuteString("modelist");
	EXPECT_EQ(captured,
	          "\nMode  0: 320x240\nMode  1: 400x300\nMode  2: 512x384\nMode  3: 640x480\nMode  4: 800x600\n"
	          "Mode  5: 960x720\nMode  6: 1024x768\nMode  7: 1152x864\nMode  8: 1280x1024\nMode  9: 1600x1200\n"
	          "Mode 10: 2048x1536\nMode 11: 856x480 (wide)\n\n");
}

TEST_F(RendererStartTest, ExtensionNamesOfOneCharacterAreLeftOut)
{
	// The list is split at spaces. "B" is dropped for its length, and the trailing space must not
	// add an empty GL_EXTENSIONS line.
	glRec.extensions = "GL_A B GL_C ";
	Start();
	const std::string info = exports->GetGraphicsInfo();
	EXPECT_NE(info.find("GL_VERSION: 1.1\nGL_EXTENSIONS: GL_A\nGL_EXTENSIONS: GL_C\nGL_MAX_TEXTURE_SIZE: "),
	          std::string::npos)
	    << info;
	EXPECT_NE(info.find("MODE: 3, 640 x 480 windowed hz:N/A\n"), std::string::npos) << info;
}

TEST_F(RendererStartTest, RangeChecksRewriteTheCvar)
{
	Start();
	struct Case {
		const char *name, *value, *expected;
		float min, max;
	};
	// A value within the range keeps its text as typed ("3.5"), while a replaced one is printed
	// from the limit with six decimals: 20 is over 16 and becomes "16.000000". A nan ends at the
	// minimum.
	const Case cases[] = {
	    {"r_picmip", "20", "16.000000", 0, 16},  {"r_picmip", "16", "16", 0, 16},
	    {"r_picmip", "3.5", "3.5", 0, 16},       {"r_picmip", "1e1", "1", 0, 16},
	    {"r_picmip", "-1", "0.000000", 0, 16},   {"r_znear", "0.0001", "0.001000", 0.001f, 200},
	    {"r_znear", "0.5", "0.5", 0.001f, 200},  {"r_znear", "nan", "0.001000", 0.001f, 200},
	};
	for (const Case &c : cases) {
		cvar_t *cvar = Cvar_Set(c.name, c.value);
		R_ClampCvar(cvar, c.min, c.max, 1);
		EXPECT_STREQ(cvar->string, c.expected) << c.name << " " << c.value;
	}
}

TEST_F(RendererStartTest, TheCacheAsksGlOnlyForChanges)
{
	Start();
	struct Case {
		const char *what;
		std::function<void()> call;
	};
	// The cases run on from each other without a reset, so unit 1 is still selected when the cull
	// and texenv cases run. Each must ask for something the state does not hold yet.
	const Case cases[] = {
	    {"blend word", [] { GL_State(GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE | GLSTATE_DEPTHFUNC_EQUAL); }},
	    {"interpolate", [] { GL_State(GLSTATE_TEXENV_INTERPOLATE | GLSTATE_ATEST_GE_HALF | GLSTATE_CLAMP); }},
	    {"bind", [] { GL_Bind(tr.whiteImage); }},
	    {"unit", [] { GL_SelectTexture(1); }},
	    {"cull", [] { GL_Cull(FACECULL_BACK); }},
	    {"texenv", [] { GL_TexEnv(GL_REPLACE); }},
	};
	for (const Case &c : cases) {
		// The first call has to reach GL, or the silence of the second, identical one would prove
		// nothing about the cache.
		glRec.calls.clear();
		c.call();
		EXPECT_FALSE(glRec.calls.empty()) << c.what;
		glRec.calls.clear();
		c.call();
		EXPECT_TRUE(glRec.calls.empty()) << c.what;
	}
}

TEST_F(RendererStartTest, ARefusedStateWordChangesNothing)
{
	Start();
	// The whole cache is compared byte by byte below, so a field added later is covered too.
	const glStateCache_t before = glState;
	struct Case {
		unsigned bits;
		const char *message;
	};
	// The first case also carries a valid depth function, which must not be applied before the
	// blend bits are refused. The last one has a destination blend with no source to go with it.
	const Case cases[] = {
	    {0x02 | GLSTATE_DEPTHFUNC_EQUAL, "GL_State: invalid dst blend state bits\n"},
	    {0x0A | GLSTATE_DSTBLEND_ONE, "GL_State: invalid src blend state bits\n"},
	    {GLSTATE_DSTBLEND_ONE, "GL_State: invalid src blend state bits\n"},
	};
	for (const Case &c : cases) {
		const RendererError e = RendererErrorOf([&] { GL_State(c.bits); });
		EXPECT_EQ(e.level, ERR_DROP);
		EXPECT_EQ(e.message, c.message);
		EXPECT_TRUE(glRec.calls.empty());
		EXPECT_EQ(memcmp(&before, &glState, sizeof(glState)), 0);
	}
	EXPECT_EQ(RendererErrorOf([] { GL_SelectTexture(2); }).message, "GL_SelectTexture: unit = 2");
	EXPECT_EQ(RendererErrorOf([] { GL_TexEnv(7); }).message, "GL_TexEnv: invalid env '7' passed\n");
}

TEST_F(RendererStartTest, ADropInTheBackEndLeavesTheNextFrameClean)
{
	Start();
	// The table is global, so the old handler is kept and put back before the checks; otherwise
	// the failing one would stay for later tests.
	void (*const skip)(void *) = rb_surfaceTable[SF_SKIP];
	rb_surfaceTable[SF_SKIP] = [](void *) { GL_State(0x02); };
	// The queued command reaches the surface through these addresses, so both must live until
	// EndFrame has run the list.
	static drawSurfType_t surface = SF_SKIP;
	static drawSurfEntry_t entry = {0, &surface};
	exports->BeginFrame(STEREO_CENTER);
	R_AddDrawSurfCmd(&entry, 1);
	const RendererError e = RendererErrorOf([&] { exports->EndFrame(nullptr, nullptr); });
	rb_surfaceTable[SF_SKIP] = skip;
	EXPECT_EQ(e.message, "GL_State: invalid dst blend state bits\n");
	// The drop left the list halfway through, yet the list is empty. If it were not, the next
	// frame would run the same failing command again.
	EXPECT_EQ(backEndData[0]->commands.used, 0);

	glRec.calls.clear();
	const int swaps = glRec.swaps;
	exports->BeginFrame(STEREO_CENTER);
	exports->EndFrame(nullptr, nullptr);
	EXPECT_EQ(glRec.swaps, swaps + 1);
	EXPECT_EQ(std::count(glRec.calls.begin(), glRec.calls.end(), "glDrawBuffer"), 1);
}

TEST_F(RendererStartTest, AFullListTakesNoMoreCommands)
{
	Start();
	exports->BeginFrame(STEREO_CENTER);  // takes up the first-frame changes
	exports->EndFrame(nullptr, nullptr);
	// An empty list gives out all but its last four bytes. Those are never handed out, so even a
	// request for 4 is refused afterwards.
	ASSERT_NE(R_GetCommandBuffer(MAX_RENDER_COMMANDS - 4), nullptr);
	for (int bytes : {4, 8, (int)sizeof(drawSurfsCommand_t), MAX_RENDER_COMMANDS - 4}) {
		EXPECT_EQ(R_GetCommandBuffer(bytes), nullptr) << bytes;
	}
	const int swaps = glRec.swaps;
	exports->BeginFrame(STEREO_CENTER);
	exports->EndFrame(nullptr, nullptr);  // no room for the swap: nothing runs
	EXPECT_EQ(glRec.swaps, swaps);
	// Emptied by hand, since nothing ran the list. The next request then fails for its size and
	// not for lack of room.
	backEndData[0]->commands.used = 0;

	// A full list answers null, but a size that could never fit is fatal. The maximum is 262144,
	// so 262140 is the largest request and 262141 is one too many.
	const RendererError e = RendererErrorOf([] { R_GetCommandBuffer(MAX_RENDER_COMMANDS - 3); });
	EXPECT_EQ(e.level, ERR_FATAL);
	EXPECT_EQ(e.message, "R_GetCommandBuffer: bad size 262141");
}

TEST_F(RendererStartTest, ShutdownKeepsOrClosesTheWindow)
{
	Start();
	exports->Shutdown(0);
	exports = nullptr;
	EXPECT_EQ(glConfig.vidWidth, 640);
	EXPECT_EQ(backEndData[0], nullptr);
	// Counts library loads so far; an unchanged count after the second start shows that the open
	// window was taken over.
	const size_t loads = glRec.libraries.size();
	Start();  // the window is still open: no new one
	EXPECT_EQ(glRec.libraries.size(), loads);

	StartPrintCapture();
	exports->Shutdown(1);
	exports->Shutdown(1);  // nothing is freed twice
	// Keeps TearDown from shutting down a third time.
	exports = nullptr;
	EXPECT_EQ(glConfig.vidWidth, 0);
	// The shutdown also took the renderer's console commands away, so this name is unknown by now.
	Cmd_ExecuteString("screenshot");
	EXPECT_EQ(captured, "RE_Shutdown( 1 )\nRE_Shutdown( 1 )\nUnknown command \"screenshot\"\n");
}

}  // namespace
