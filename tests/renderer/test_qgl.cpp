// The GL pointer layer and its call log, against the recording driver.
#include <gtest/gtest.h>

#include <type_traits>

#include "renderer/qgl_local.h"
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
	void *pub;
	void *drv;
};

std::vector<PointerPair> Pointers()
{
	return {
#define QGL_ENTRY(ret, name, params, args) \
	{"gl" #name, reinterpret_cast<void *>(zgl##name), reinterpret_cast<void *>(dll##name)},
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
	};
}

class QglTest : public testing::Test {
protected:
	RendererTestEnv env;
	void SetUp() override { UseRecordingGL(); }
	void TearDown() override
	{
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
	glRec.missing = {"glAccum"};
	for (const Case &c : cases) {
		glRec.libraries.clear();
		StartPrintCapture();
		EXPECT_EQ(ZGL_Init(c.name.c_str()), 0) << c.name;
		EXPECT_EQ(glRec.libraries.size(), c.reachesLoader ? 1u : 0u) << c.name;
		EXPECT_NE(captured.find(c.message), std::string::npos) << c.name << ": " << captured;
		for (const PointerPair &p : Pointers()) {
			ASSERT_EQ(p.pub, nullptr) << c.name << " " << p.name;
		}
	}
}

TEST_F(QglTest, InitSetsTheDriverEnvironmentButKeepsTheUsersFullScreenChoice)
{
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

// One frame of logged calls: every formatted line, a plain one, a result.
void CallEveryFormattedEntry()
{
	const GLfloat colour[4] = {0.5f, 0.25f, 1, 0};
	zglAlphaFunc(GL_GREATER, 0.5f);
	zglBegin(GL_TRIANGLES);
	zglEnd();
	zglBindTexture(GL_TEXTURE_2D, 7);
	zglBlendFunc(GL_ONE, GL_ZERO);
	zglCallList(3);
	zglColor4f(1, 0.5f, 0.25f, 0);
	zglColor4fv(colour);
	zglDisable(GL_BLEND);
	zglEnable(GL_DEPTH_TEST);
	zglHint(GL_FOG_HINT, GL_NICEST);
	zglPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
	zglTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448.0f);
	zglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 9729.0f);
	zglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
}

const char *const FORMATTED_LINES =
    "glAlphaFunc( 0x204, 0.500000 )\n"
    "glBegin( 0x4 )\n"
    "glEnd\n"
    "glBindTexture( 0xde1, 7 )\n"
    "glBlendFunc( 0x1, 0x0 )\n"
    "glCallList( 3 )\n"
    "glColor4f( 1.000000,0.500000,0.250000,0.000000 )\n"
    "glColor4fv( 0.500000,0.250000,1.000000,0.000000 )\n"
    "glDisable( 0xbe2 )\n"
    "glEnable( 0xb71 )\n"
    "glHint( 0xc54, 0x1102 )\n"
    "glPolygonMode( 0x408, 0x1b01 )\n"
    "glTexEnvf( 0x2300, 0x2200, 8448.000000 )\n"
    "glTexEnvi( 0x2300, 0x2200, 0x2100 )\n"
    "glTexParameterf( 0xde1, 0x2801, 9729.000000 )\n"
    "glTexParameteri( 0xde1, 0x2802, 0x2901 )\n";

// Everything after the date line and the blank line.
std::string LogBody(const fs::path &log)
{
	const std::string text = ReadText(log);
	const size_t start = text.find("\n\n");
	return start == std::string::npos ? "<no date>" : text.substr(start + 2);
}

TEST_F(QglTest, LogWritesOneLinePerCallAndPassesResultsThrough)
{
	ASSERT_EQ(ZGL_Init("libGL.so"), 1);
	zglActiveTextureARB = recActiveTextureARB;
	Cvar_Set("r_logFile", "1");
	ZGL_EnableLogging(r_logFile->integer);
	EXPECT_EQ(r_logFile->integer, 1);

	CallEveryFormattedEntry();
	glRec.error = GL_INVALID_OPERATION;
	EXPECT_EQ(zglGetError(), (GLenum)GL_INVALID_OPERATION);
	zglActiveTextureARB(GL_TEXTURE1_ARB);
	ZGL_EnableLogging(r_logFile->integer);
	EXPECT_EQ(r_logFile->integer, 0);
	zglClear(GL_COLOR_BUFFER_BIT);  // after the period: not logged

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
	EXPECT_EQ(r_logFile->integer, -4);
	EXPECT_NE(zglFinish, dllFinish);
	Cvar_Set("r_logFile", "0");
	ZGL_EnableLogging(r_logFile->integer);
	EXPECT_EQ(zglFinish, dllFinish);
	EXPECT_EQ(LogBody(env.OutputGameDir() / "gl.log"), "glFinish\nglFinish\nglFinish\n");
}

TEST_F(QglTest, UnopenableLogLeavesLoggingOffWithAWarning)
{
	ASSERT_EQ(ZGL_Init("libGL.so"), 1);
	Cvar_Set("fs_outputpath", (env.Root() / "missing").c_str());
	Cvar_Set("r_logFile", "2");
	StartPrintCapture();
	ZGL_EnableLogging(r_logFile->integer);
	EXPECT_NE(captured.find("WARNING: could not open"), std::string::npos) << captured;
	EXPECT_EQ(zglFinish, dllFinish);
	EXPECT_EQ(r_logFile->integer, 0);
	GLimp_LogNewFrame();  // no stream: writes nothing, does not crash
}

}  // namespace
