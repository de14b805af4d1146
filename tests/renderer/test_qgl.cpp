// The GL pointer layer and its call log, against the recording driver.
#include <gtest/gtest.h>

#include <type_traits>

#include "renderer/qgl_local.h"
#include "tests/support/gl_log_frame.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/print_capture.h"
#include "tests/support/renderer_imports.h"

using namespace vexltest;

// Each pointer has exactly the prototype the system's GL header gives.
#define QGL_ENTRY(ret, name, params, args) \
	static_assert(std::is_same_v<decltype(&::gl##name), decltype(zgl##name)>, "gl" #name);
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

namespace {

// Public and driver pointers side by side, in list order.
struct PointerPair {
	const char *name;
	// The pointer the renderer calls through; it is redirected while logging is on.
	void *pub;
	// The driver's own entry, which the log tests compare the public pointer with.
	void *drv;
};

// Returns a snapshot by value, so it has to be taken again after each ZGL_Init or ZGL_Shutdown.
std::vector<PointerPair> Pointers()
{
	return {
#define QGL_ENTRY(ret, name, params, args) \
	{"gl" #name, reinterpret_cast<void *>(zgl##name), reinterpret_cast<void *>(dll##name)},
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
	};
}

// Puts the recording driver under the pointer layer for one test. The pointers, the log and the
// driver record are global, so TearDown has to undo them in order: log, pointers, then video
// calls.
class QglTest : public testing::Test {
protected:
	RendererTestEnv env;
	void SetUp() override { UseRecordingGL(); }
	void TearDown() override
	{
		// As the renderer's shutdown: the log stays open for the process
		// otherwise, and the next test's would never be opened.
		ZGL_CloseLog();
		ZGL_Shutdown();
		GLimp_SetVideoCalls(nullptr);
		StopPrintCapture();
	}
};

TEST_F(QglTest, InitBindsEveryEntryPointToBothTablesAndShutdownNullsOnlyThePublicOnes)
{
	ASSERT_EQ(ZGL_Init("libGL.so"), 1);
	for (const PointerPair &p : Pointers()) {
		EXPECT_EQ(p.pub, RecProc(p.name)) << p.name;
		EXPECT_EQ(p.pub, p.drv) << p.name;
	}
	EXPECT_EQ(zglActiveTextureARB, nullptr);
	// Set by hand to follow an extension pointer: it outlives the shutdown and is cleared by the
	// next ZGL_Init.
	zglLockArraysEXT = recLockArraysEXT;

	ZGL_Shutdown();
	for (const PointerPair &p : Pointers()) {
		EXPECT_EQ(p.pub, nullptr) << p.name;
		EXPECT_EQ(p.drv, RecProc(p.name)) << p.name;
	}
	EXPECT_EQ(zglLockArraysEXT, recLockArraysEXT);
	ASSERT_EQ(ZGL_Init("libGL.so"), 1);
	EXPECT_EQ(zglLockArraysEXT, nullptr);
}

TEST_F(QglTest, RefusedLibrariesLeaveEveryPointerUnchanged)
{
	const fs::path existing = env.Root() / "libfake.so";
	// The absolute path must name a real file, or it would be refused before the loader sees it.
	WriteText(existing, "");
	glRec.unloadable = {"libnothere.so"};
	struct Case {
		std::string name;
		bool reachesLoader;
		const char *message;
	};
	const Case cases[] = {
	    {"libnothere.so", true, "SDL: SDL_GL_LoadLibrary() failed! rc == (-1).\nSDL_GetError() reports \"scripted failure\".\n"},
	    {"../x.so", false, "refusing \"../x.so\""},
	    {"lib/x.so", false, "refusing \"lib/x.so\""},
	    {"/tmp/vexl_no_such_dir/x.so", false, "refusing"},
	    {"/usr/../x.so", false, "refusing"},
	    {"", false, "refusing"},
	    {existing.string(), true, "found no \"glAccum\""},
	};
	// In force for all the cases, but it matters only to the last, the one library that does load.
	glRec.missing = {"glAccum"};
	for (const Case &c : cases) {
		glRec.libraries.clear();
		StartPrintCapture();
		EXPECT_EQ(ZGL_Init(c.name.c_str()), 0) << c.name;
		// Counts load attempts, which tells a name refused up front from one the loader rejected.
		EXPECT_EQ(glRec.libraries.size(), c.reachesLoader ? 1u : 0u) << c.name;
		EXPECT_NE(captured.find(c.message), std::string::npos) << c.name << ": " << captured;
		for (const PointerPair &p : Pointers()) {
			ASSERT_EQ(p.pub, nullptr) << c.name << " " << p.name;
		}
	}
}

TEST_F(QglTest, InitSetsTheDriverEnvironmentButKeepsTheUsersFullScreenChoice)
{
	// This setting survives ZGL_Init, while the two below are overwritten. Once it is unset, the
	// next init fills in "f".
	setenv("MESA_GLX_FX", "window", 1);
	setenv("FX_GLIDE_NO_SPLASH", "0", 1);
	setenv("MESA_FX_NO_SIGNALS", "0", 1);
	ZGL_Init("libGL.so");
	EXPECT_STREQ(getenv("MESA_GLX_FX"), "window");
	EXPECT_STREQ(getenv("FX_GLIDE_NO_SPLASH"), "1");
	EXPECT_STREQ(getenv("MESA_FX_NO_SIGNALS"), "ihatesegfaults");
	unsetenv("MESA_GLX_FX");
	ZGL_Init("libGL.so");
	EXPECT_STREQ(getenv("MESA_GLX_FX"), "f");
}

TEST_F(QglTest, LogWritesOneLinePerCallAndPassesResultsThrough)
{
	ASSERT_EQ(ZGL_Init("libGL.so"), 1);
	zglActiveTextureARB = recActiveTextureARB;
	Cvar_Set("r_logFile", "1");
	// The first call opens the log and leaves the count at 1; the next one, at the end of the
	// period, takes it to 0 and stops logging.
	ZGL_EnableLogging(r_logFile->integer);
	EXPECT_EQ(r_logFile->integer, 1);

	CallEveryFormattedEntry();
	glRec.error = GL_INVALID_OPERATION;
	EXPECT_EQ(zglGetError(), (GLenum)GL_INVALID_OPERATION);
	zglActiveTextureARB(GL_TEXTURE1_ARB);
	ZGL_EnableLogging(r_logFile->integer);
	EXPECT_EQ(r_logFile->integer, 0);
	zglClear(GL_COLOR_BUFFER_BIT);  // after the period: not logged

	// The body ends at glGetError: neither the ARB call made after it nor the later clear adds a
	// line.
	EXPECT_EQ(LogBody(env.OutputGameDir() / "gl.log"), std::string(FORMATTED_LINES) + "glGetError\n");
	EXPECT_EQ(zglClear, dllClear);
	// The driver saw every call, the logged ones included.
	EXPECT_EQ(glRec.calls.size(), 19u);
}

TEST_F(QglTest, NegativeCountLogsEveryFrameUntilSetToZero)
{
	ASSERT_EQ(ZGL_Init("libGL.so"), 1);
	Cvar_Set("r_logFile", "-1");
	ZGL_EnableLogging(r_logFile->integer);
	for (int frame = 0; frame < 3; frame++) {
		zglFinish();
		ZGL_EnableLogging(r_logFile->integer);
	}
	// The opening call leaves -1 alone and the three frame calls subtract one apiece: -2, -3, -4.
	// It moves away from zero, so logging goes on until the setting is written.
	EXPECT_EQ(r_logFile->integer, -4);
	// Compares pointers without calling, so the log still holds three lines.
	EXPECT_NE(zglFinish, dllFinish);
	Cvar_Set("r_logFile", "0");
	ZGL_EnableLogging(r_logFile->integer);
	EXPECT_EQ(zglFinish, dllFinish);
	EXPECT_EQ(LogBody(env.OutputGameDir() / "gl.log"), "glFinish\nglFinish\nglFinish\n");
}

TEST_F(QglTest, UnopenableLogLeavesLoggingOffWithAWarning)
{
	ASSERT_EQ(ZGL_Init("libGL.so"), 1);
	// The folder does not exist, so the log cannot be created there.
	Cvar_Set("fs_outputpath", (env.Root() / "missing").c_str());
	Cvar_Set("r_logFile", "2");
	StartPrintCapture();
	ZGL_EnableLogging(r_logFile->integer);
	EXPECT_NE(captured.find("WARNING: could not open"), std::string::npos) << captured;
	EXPECT_EQ(zglFinish, dllFinish);
	// The failed open also resets the count from 2 to 0, so later frames do not try again.
	EXPECT_EQ(r_logFile->integer, 0);
	GLimp_LogNewFrame();  // no stream: writes nothing, does not crash
}

}  // namespace
