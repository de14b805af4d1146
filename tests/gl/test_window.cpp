// The game window on a real X server with Mesa's software rasteriser.
#include <gtest/gtest.h>

#include "renderer/qgl_local.h"
#include "renderer/sdl_video.h"
#include "tests/support/gl_log_frame.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

namespace {

// Opens a real window through GLimp_Init and checks what comes back: the glConfig record, pixels,
// the log text and the driver cvars. Each test calls GLimp_Init itself, after SetUp has put the
// cvars in a known state. The zgl pointers are usable only between GLimp_Init and GLimp_Shutdown,
// so drawing and reading back must lie between the two. TearDown closes the window even when an
// ASSERT ends a test early.
class GlWindowTest : public testing::Test {
protected:
	RendererTestEnv env;
	void SetUp() override
	{
		GLimp_SetVideoCalls(nullptr);
		Cvar_Set("r_fullscreen", "0");
		Cvar_Set("r_ignoreGLErrors", "0");
	}
	void TearDown() override
	{
		GLimp_Shutdown();
		StopPrintCapture();
	}
};

bool HasExtension(const char *name)
{
	// A plain substring search: "EXT_texture_env_add" also matches inside
	// "GL_EXT_texture_env_add", and a name past the end of the record is not found.
	return strstr(glConfig.extensions, name) != nullptr;
}

TEST_F(GlWindowTest, InitOpensTheWindowAndFillsTheConfiguration)
{
	GLimp_Init();
	ASSERT_NE(screen, nullptr);
	EXPECT_EQ(screen->w, 640);
	EXPECT_EQ(screen->h, 480);
	EXPECT_EQ(glConfig.vidWidth, 640);
	EXPECT_EQ(glConfig.vidHeight, 480);
	EXPECT_NE(strstr(glConfig.renderer, "llvmpipe"), nullptr) << glConfig.renderer;
	EXPECT_STREQ(Cvar_VariableString("r_lastValidRenderer"), glConfig.renderer);
	EXPECT_EQ(glConfig.hardwareType, HWTYPE_GENERIC);
	// The driver reports far more extensions than the record holds.
	EXPECT_EQ(strlen(glConfig.extensions), sizeof(glConfig.extensions) - 1);
	// As the default cvars say: compression off, the other three on when found.
	EXPECT_EQ(glConfig.textureCompression, 0);
	EXPECT_EQ(glConfig.textureEnvAdd, HasExtension("EXT_texture_env_add") ? 1 : 0);
	EXPECT_EQ(zglActiveTextureARB != nullptr, HasExtension("GL_ARB_multitexture"));
	EXPECT_EQ(zglLockArraysEXT != nullptr, HasExtension("GL_EXT_compiled_vertex_array"));
	if (zglActiveTextureARB) {
		EXPECT_GE(glConfig.maxActiveTextures, 2);
	}

	// A clear colour reads back exactly, before the swap.
	zglClearColor(51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1);
	zglClear(GL_COLOR_BUFFER_BIT);
	GLubyte pixel[4] = {};
	// A swap leaves the back buffer's contents undefined, so the pixel is read before
	// GLimp_EndFrame.
	zglReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	EXPECT_EQ(pixel[0], 51);
	EXPECT_EQ(pixel[1], 102);
	EXPECT_EQ(pixel[2], 204);
	EXPECT_EQ(zglGetError(), (GLenum)GL_NO_ERROR);
	GLimp_EndFrame();

	GLimp_Shutdown();
	EXPECT_EQ(screen, nullptr);
	EXPECT_EQ(glConfig.vidWidth, 0);
	EXPECT_EQ(zglClear, nullptr);
	EXPECT_EQ(zglReadPixels, nullptr);
	// The zgl entries above are cleared while dllClear keeps its value, so a non-null dll pointer
	// does not mean that a window is open.
	EXPECT_NE(dllClear, nullptr);
}

TEST_F(GlWindowTest, LogFileThreeLogsExactlyThreeFrames)
{
	GLimp_Init();
	Cvar_Set("r_logFile", "3");
	// This frame end takes up the new cvar value but does not count as a logged frame, so
	// r_logFile still reads 3.
	GLimp_EndFrame();
	EXPECT_EQ(r_logFile->integer, 3);
	for (int frame = 0; frame < 3; frame++) {
		CallEveryFormattedEntry();
		GLimp_EndFrame();
		// Each logged frame lowers the cvar by one: 2, 1, then 0, which ends the logging.
		EXPECT_EQ(r_logFile->integer, 2 - frame);
	}
	zglFinish();  // the frame after the period
	GLimp_EndFrame();

	const std::string text = ReadText(env.OutputGameDir() / "gl.log");
	// "Www Mmm dd hh:mm:ss yyyy", then the date's own newline and one more.
	ASSERT_GT(text.size(), 26u);
	// The date differs on each run, so only its layout is tested: 24 characters, colons at 13 and
	// 16, newlines at 24 and 25.
	EXPECT_EQ(text.substr(24, 2), "\n\n") << text;
	EXPECT_EQ(text.substr(13, 1) + text.substr(16, 1), "::") << text;
	const std::string frame = FORMATTED_LINES;
	EXPECT_EQ(LogBody(env.OutputGameDir() / "gl.log"), frame + frame + frame);
}

TEST_F(GlWindowTest, HostileDriverNamesAreSkippedAndTheChainGoesOn)
{
	const char *const names[] = {"/tmp/x.so", "../x.so", "libz.so.1", "libnothere.so"};
	for (const char *name : names) {
		Cvar_Set("r_glDriver", name);
		// The pass before left "libGL.so" here; emptying it makes the check below prove a fresh
		// write.
		Cvar_Set("r_previousglDriver", "");
		StartPrintCapture();
		GLimp_Init();
		EXPECT_NE(captured.find(std::string("...loading ") + name + ": "), std::string::npos) << captured;
		EXPECT_STREQ(r_glDriver->string, "libGL.so") << name;
		EXPECT_STREQ(Cvar_VariableString("r_previousglDriver"), "libGL.so") << name;
		ASSERT_NE(screen, nullptr) << name;
		EXPECT_EQ(glConfig.vidWidth, 640) << name;
		GLimp_Shutdown();
	}
}

}  // namespace
