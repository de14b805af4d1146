// The window layer's choices, with SDL's answers scripted: pixel-format
// attempts, the driver chain, the software-renderer refusal, extensions and
// the per-card settings.
#include <gtest/gtest.h>

#include "renderer/qgl.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

// Drives the window layer with glRec as its script and its record: a test sets the answers and the
// cvars, calls GLimp_Init, then compares the recorded calls, glConfig, the cvars and the captured
// prints. UseRecordingGL starts a new round with an empty record, so the glRec fields a round
// needs are set after it and before GLimp_Init. Fatal errors come back from RendererErrorOf as a
// level and a message, which lets a test go on after a failed start.
class GlimpScriptTest : public testing::Test {
protected:
	RendererTestEnv env;
	void SetUp() override
	{
		UseRecordingGL();
		glRec.extensions = "GL_ARB_multitexture GL_EXT_compiled_vertex_array GL_EXT_texture_env_add GL_S3_s3tc";
		Cvar_Set("r_fullscreen", "0");
	}
	void TearDown() override
	{
		// The shutdown runs while the recording calls are still installed, so what they opened is
		// closed through them. Tests that have already shut down get a second call, which does
		// nothing.
		GLimp_Shutdown();
		GLimp_SetVideoCalls(nullptr);
		StopPrintCapture();
	}
	// The attempts are counted from the prints as well as from SDL's side.
	static int Count(const std::string &text, const std::string &what)
	{
		int n = 0;
		// The search resumes one character after the last hit, so overlapping matches count too:
		// "aa" is found twice in "aaa".
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
			n++;
		}
		return n;
	}
};

TEST_F(GlimpScriptTest, PixelFormatsFallBackInTheFixedOrder)
{
	struct Case {
		const char *colour, *depth, *stencil;
		// Written as colour/depth/stencil, in the order asked. In a group of four the first
		// attempt is the base, then the stencil, the depth and the colour are lowered in turn,
		// each from the base: 24/24/16, 24/24/8, 24/16/16, 16/24/16. The next group starts from a
		// lower base, here 24/16/8. A size that has no lower step is asked again, which is why
		// some attempts repeat.
		std::vector<std::string> attempts;
	};
	Case cases[] = {
	    {"16", "0", "0",
	     {"16/24/0", "16/24/0", "16/16/0", "16/24/0", "16/16/0", "16/16/0", "16/8/0", "16/16/0", "16/16/0", "16/16/0",
	      "16/8/0", "16/16/0", "16/16/0", "16/16/0", "16/8/0", "16/16/0"}},
	    {"0", "24", "16",
	     {"24/24/16", "24/24/8", "24/16/16", "16/24/16", "24/16/8", "24/16/0", "24/8/8", "16/16/8", "16/16/8",
	      "16/16/0", "16/8/8", "16/16/8", "16/16/8", "16/16/0", "16/8/8", "16/16/8"}},
	    // Sizes past the int range saturate (and NaN is 0) before any choice.
	    {"1e30", "0", "nan",
	     {"16/24/0", "16/24/0", "16/16/0", "16/24/0", "16/16/0", "16/16/0", "16/8/0", "16/16/0", "16/16/0", "16/16/0",
	      "16/8/0", "16/16/0", "16/16/0", "16/16/0", "16/8/0", "16/16/0"}},
	    {"-1e30", "1e30", "-1e30", {}},
	};
	// Sizes no step lowers: each group of four drops only the stencil, second.
	const std::string huge = "16/2147483647/-2147483648", noStencil = "16/2147483647/0";
	for (int i = 0; i < 16; i++) {
		// The second attempt of each group, at i = 1, 5, 9 and 13, has the stencil at 0; the other
		// twelve keep the saturated sizes.
		cases[3].attempts.push_back(i % 4 == 1 ? noStencil : huge);
	}
	for (const Case &c : cases) {
		UseRecordingGL();
		Cvar_Set("r_colorbits", c.colour);
		Cvar_Set("r_depthbits", c.depth);
		Cvar_Set("r_stencilbits", c.stencil);
		Cvar_Set("r_mode", "3");
		// Far more refusals than the chain can make attempts, so no format succeeds and GLimp_Init
		// must end in the fatal error.
		glRec.failingModes = 1000;
		StartPrintCapture();
		const RendererError e = RendererErrorOf([] { GLimp_Init(); });
		EXPECT_EQ(e.level, ERR_FATAL);
		EXPECT_EQ(e.message, "GLimp_Init() - could not load OpenGL subsystem\n");
		// Every library of the chain runs the same sixteen attempts.
		ASSERT_GE(glRec.attempts.size(), 16u);
		EXPECT_EQ(std::vector<std::string>(glRec.attempts.begin(), glRec.attempts.begin() + 16), c.attempts);
		// One message is printed per library, after its sixteen attempts, so the count of messages
		// gives the number of libraries tried.
		EXPECT_EQ(Count(captured, "Failed to find acceptable OpenGL surface.\n"), (int)glRec.attempts.size() / 16);
	}
}

TEST_F(GlimpScriptTest, DriverChainTriesTheFallbacksInOrder)
{
	struct Case {
		const char *configured;
		// The names that reach SDL, in order. The configured one comes first and is not tried
		// again as a fallback; "../x.so" is missing from its own list because a name with a path
		// is turned down before SDL is asked.
		std::vector<std::string> tried;
	};
	const Case cases[] = {
	    {"libGL.so", {"libGL.so", "libMesaVoodooGL.so.3.1", "libGL.so.1"}},
	    {"libMesaVoodooGL.so.3.1", {"libMesaVoodooGL.so.3.1", "libGL.so", "libGL.so.1"}},
	    {"../x.so", {"libMesaVoodooGL.so.3.1", "libGL.so", "libGL.so.1"}},
	};
	for (const Case &c : cases) {
		UseRecordingGL();
		// With all three names failing, the chain runs to its end and the whole order is recorded.
		glRec.unloadable = {"libGL.so", "libMesaVoodooGL.so.3.1", "libGL.so.1"};
		Cvar_Set("r_glDriver", c.configured);
		Cvar_Set("r_previousglDriver", "");
		EXPECT_EQ(RendererErrorOf([] { GLimp_Init(); }).level, ERR_FATAL);
		EXPECT_EQ(glRec.libraries, c.tried) << c.configured;
	}

	// A fallback that works becomes the configured driver.
	UseRecordingGL();
	// Only the last name of the chain is left to load.
	glRec.unloadable = {"libGL.so", "libMesaVoodooGL.so.3.1"};
	Cvar_Set("r_glDriver", "libGL.so");
	GLimp_Init();
	EXPECT_STREQ(r_glDriver->string, "libGL.so.1");
	// The chain's own write leaves no modified flag behind that could pass for a change by the
	// user.
	EXPECT_FALSE(r_glDriver->modified);
	EXPECT_STREQ(Cvar_VariableString("r_previousglDriver"), "libGL.so.1");
}

TEST_F(GlimpScriptTest, InvalidModeFallsBackToModeThree)
{
	for (const char *mode : {"12", "-2"}) {
		UseRecordingGL();
		Cvar_Set("r_mode", mode);
		StartPrintCapture();
		GLimp_Init();
		EXPECT_NE(captured.find(std::string("...setting mode ") + mode + ": invalid mode\n"), std::string::npos);
		EXPECT_NE(captured.find(std::string("...WARNING: could not set the given mode (") + mode + ")\n"),
		          std::string::npos);
		// 640 by 480 is the size of mode three.
		EXPECT_EQ(glConfig.vidWidth, 640);
		EXPECT_EQ(glConfig.vidHeight, 480);
		GLimp_Shutdown();
	}
}

// A display that cannot go full screen says so and gets a window, for this
// start only: the player's archived choice stays as it was.
TEST_F(GlimpScriptTest, FullScreenRefusedFallsBackToAWindow)
{
	glRec.noFullscreen = true;
	Cvar_Set("r_fullscreen", "1");
	StartPrintCapture();
	GLimp_Init();
	EXPECT_NE(captured.find("...WARNING: full screen unavailable, opening a window instead\n"), std::string::npos)
	    << captured;
	// The surface's own flags are tested because the cvar still says 1 and cannot show which kind
	// of window was opened.
	EXPECT_EQ(glRec.surface.flags & SDL_FULLSCREEN, 0u);
	EXPECT_EQ(glConfig.vidWidth, 640);
	EXPECT_EQ(glConfig.vidHeight, 480);
	EXPECT_STREQ(Cvar_VariableString("r_fullscreen"), "1");
}

TEST_F(GlimpScriptTest, SoftwareRendererIsRefusedUnlessAllowed)
{
	glRec.renderer = "Mesa X11";
	StartPrintCapture();
	EXPECT_EQ(RendererErrorOf([] { GLimp_Init(); }).level, ERR_FATAL);
	EXPECT_NE(captured.find("  ...no hardware acceleration found...\n"), std::string::npos);
	// A refused start must leave no GL entry behind that a caller could take for a working driver.
	EXPECT_EQ(zglClear, nullptr);

	UseRecordingGL();
	// Spelled in other letter case than above: the match ignores case, and glConfig keeps the
	// driver's own spelling.
	glRec.renderer = "MESA x11";
	Cvar_Set("r_allowSoftwareGL", "1");
	StartPrintCapture();
	GLimp_Init();
	EXPECT_NE(captured.find("...using software emulation\n"), std::string::npos);
	EXPECT_STREQ(glConfig.renderer, "MESA x11");
}

TEST_F(GlimpScriptTest, ExtensionsFollowTheirCvarsAndTheTextureUnits)
{
	struct Case {
		const char *extensions;
		bool allowed;
		GLint units;
		int compression, envAdd;
		bool multitexture, compiledArrays;
	};
	// The first two rows differ only in the cvars, so an extension the driver offers stays off
	// when its cvar is 0. The third allows multitexture but has a single texture unit, which
	// leaves zglActiveTextureARB null.
	const Case cases[] = {
	    {"GL_ARB_multitexture GL_EXT_compiled_vertex_array GL_EXT_texture_env_add GL_S3_s3tc", true, 2, 1, 1, true, true},
	    {"GL_ARB_multitexture GL_EXT_compiled_vertex_array GL_EXT_texture_env_add GL_S3_s3tc", false, 2, 0, 0, false, false},
	    {"gl_arb_multitexture", true, 1, 0, 0, false, false},
	    {"", true, 2, 0, 0, false, false},
	};
	for (const Case &c : cases) {
		UseRecordingGL();
		glRec.extensions = c.extensions;
		glRec.textureUnits = c.units;
		const char *on = c.allowed ? "1" : "0";
		Cvar_Set("r_ext_compress_textures", on);
		Cvar_Set("r_ext_texture_env_add", on);
		Cvar_Set("r_ext_multitexture", on);
		Cvar_Set("r_ext_compiled_vertex_array", on);
		GLimp_Init();
		EXPECT_EQ(glConfig.textureCompression, c.compression) << c.extensions;
		EXPECT_EQ(glConfig.textureEnvAdd, c.envAdd) << c.extensions;
		EXPECT_EQ(zglActiveTextureARB != nullptr, c.multitexture) << c.extensions;
		EXPECT_EQ(zglLockArraysEXT != nullptr, c.compiledArrays) << c.extensions;
		GLimp_Shutdown();
	}

	UseRecordingGL();
	glRec.extensions = "GL_EXT_compiled_vertex_array";
	// The extension is announced but one of its functions cannot be found. That is fatal, not a
	// reason to go on without the extension.
	glRec.missing = {"glUnlockArraysEXT"};
	Cvar_Set("r_ext_compiled_vertex_array", "1");
	const RendererError e = RendererErrorOf([] { GLimp_Init(); });
	EXPECT_EQ(e.level, ERR_FATAL);
	EXPECT_EQ(e.message, "bad getprocaddress");
}

TEST_F(GlimpScriptTest, CardsAreKnownByTheirRendererText)
{
	struct Case {
		const char *renderer;
		int type;
		const char *picmip;
		const char *textureMode;
	};
	// The hardware type and the default settings are chosen separately: "Voodoo Graphics/1 TMU/2
	// MB" stays generic yet gets picmip 2, and "S3 Savage4" is generic with a texture mode of its
	// own. "RIVA TNT 2" shows that "RIVA" alone does not make a RIVA 128.
	const Case cases[] = {
	    {"3Dfx/Voodoo_Graphics", HWTYPE_VOODOO, "1", "GL_LINEAR_MIPMAP_NEAREST"},
	    {"Banshee 2", HWTYPE_VOODOO, "1", "GL_LINEAR_MIPMAP_NEAREST"},
	    {"RAGE PRO", HWTYPE_RAGEPRO, "1", "GL_LINEAR_MIPMAP_NEAREST"},
	    {"Permedia2", HWTYPE_PERMEDIA2, "1", "GL_LINEAR_MIPMAP_NEAREST"},
	    {"RIVA 128\n", HWTYPE_RIVA128, "1", "GL_LINEAR_MIPMAP_NEAREST"},
	    {"RIVA TNT 2", HWTYPE_GENERIC, "1", "GL_LINEAR_MIPMAP_NEAREST"},
	    {"Voodoo Graphics/1 TMU/2 MB", HWTYPE_GENERIC, "2", "GL_LINEAR_MIPMAP_NEAREST"},
	    {"S3 Savage4", HWTYPE_GENERIC, "1", "GL_LINEAR_MIPMAP_LINEAR"},
	};
	for (const Case &c : cases) {
		UseRecordingGL();
		glRec.renderer = c.renderer;
		// This text matches none of the cards, so each one counts as new and gets its defaults.
		// The picmip and texture mode set below are values that no row expects, so a match proves
		// that GLimp_Init wrote them.
		Cvar_Set("r_lastValidRenderer", "(uninitialized)");
		Cvar_Set("r_picmip", "0");
		Cvar_Set("r_textureMode", "GL_NEAREST");
		GLimp_Init();
		EXPECT_EQ(glConfig.hardwareType, c.type) << c.renderer;
		EXPECT_STREQ(r_picmip->string, c.picmip) << c.renderer;
		EXPECT_STREQ(r_textureMode->string, c.textureMode) << c.renderer;
		// The newline that ends "RIVA 128\n" must be gone from the stored text.
		EXPECT_EQ(strchr(glConfig.renderer, '\n'), nullptr);
		GLimp_Shutdown();
	}

	// The same card again keeps what the user set.
	UseRecordingGL();
	Cvar_Set("r_picmip", "0");
	// This start records the card in r_lastValidRenderer, so the next one finds the same card and
	// leaves r_picmip at 3.
	GLimp_Init();
	GLimp_Shutdown();
	Cvar_Set("r_picmip", "3");
	GLimp_Init();
	EXPECT_STREQ(r_picmip->string, "3");
}

TEST_F(GlimpScriptTest, EndFrameSwapsUnlessDrawingToTheFrontBuffer)
{
	GLimp_Init();
	for (const char *buffer : {"GL_BACK", "gl_front", "GL_FRONT"}) {
		glRec.swaps = 0;
		Cvar_Set("r_drawBuffer", buffer);
		GLimp_EndFrame();
		// strcmp is nonzero for both spellings of the front buffer, so they expect no swap;
		// "gl_front" shows that letter case does not matter.
		EXPECT_EQ(glRec.swaps, strcmp(buffer, "GL_BACK") ? 0 : 1) << buffer;
	}
}

TEST_F(GlimpScriptTest, GammaTablesSpanTheWholeRampRange)
{
	unsigned char red[256], green[256], blue[256];
	for (int i = 0; i < 256; i++) {
		// Red rises, green falls and blue is constant, so a swapped or reversed table would show
		// in the ramps.
		red[i] = (unsigned char)i;
		green[i] = (unsigned char)(255 - i);
		blue[i] = 128;
	}
	GLimp_SetGamma(red, green, blue);
	// Three ramps of 256 entries in a row: red from 0, green from 256, blue from 512.
	ASSERT_EQ(glRec.gammaRamps.size(), 768u);
	EXPECT_EQ(glRec.gammaRamps[0], 0);
	// A byte is widened by multiplying by 257, so 255 becomes exactly 65535 and 128 becomes 32896;
	// a shift by eight would stop at 65280.
	EXPECT_EQ(glRec.gammaRamps[255], 65535);
	EXPECT_EQ(glRec.gammaRamps[256], 65535);
	EXPECT_EQ(glRec.gammaRamps[512 + 7], 128 * 257);
}

TEST_F(GlimpScriptTest, ShutdownClearsTheConfigurationAndTheStateCache)
{
	GLimp_Init();
	// Set away from 0 so that the check after the shutdown proves the cache was cleared.
	glState.currentTmu = 1;
	EXPECT_EQ(glConfig.vidWidth, 640);
	GLimp_Shutdown();
	EXPECT_EQ(glConfig.vidWidth, 0);
	EXPECT_EQ(glConfig.renderer[0], 0);
	EXPECT_EQ(glState.currentTmu, 0);
	EXPECT_EQ(zglClear, nullptr);
	GLimp_Shutdown();  // nothing open: nothing to do
}

}  // namespace
