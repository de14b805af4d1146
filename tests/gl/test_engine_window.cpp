// The engine itself, not dedicated, on the test X server: the client
// starts the renderer, which opens its window, and stops it on "quit".
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/temp_dir.h"

using namespace vexltest;

namespace {

// Starts the engine in a window with these arguments, which end in "+quit",
// and waits for it to end by itself.
void RunToQuit(EngineProcess &engine, const std::vector<std::string> &args)
{
	EngineLaunch launch;
	launch.videoDriver = "x11";
	launch.args = args;
	ASSERT_TRUE(engine.Start(launch, "gl"));
	engine.CloseInput();
	if (!engine.Wait(60000)) {
		engine.Kill();
		FAIL() << "the engine did not quit";
	}
	EXPECT_EQ(engine.Status(), 0);
}

}  // namespace

TEST(EngineWindow, TheClientStartsAndStopsTheRenderer)
{
	EngineProcess engine;
	RunToQuit(engine, {"+set", "r_fullscreen", "0", "+modelist", "+quit"});
	ASSERT_FALSE(HasFatalFailure());
	const std::string err = engine.Log("stderr.txt");
	const size_t init = err.find("----- R_Init -----\n");
	const size_t info = err.find("GL_RENDERER: llvmpipe");
	const size_t modes = err.find("\nMode  0: 320x240\n");
	const size_t last = err.find("Mode 11: 856x480 (wide)\n");
	const size_t shutdown = err.find("RE_Shutdown( 1 )\n");
	ASSERT_NE(init, std::string::npos) << err;
	EXPECT_LT(init, info) << err;
	EXPECT_LT(info, modes) << err;
	EXPECT_LT(modes, last) << err;
	EXPECT_LT(last, shutdown) << err;
	EXPECT_NE(shutdown, std::string::npos) << err;
}

TEST(EngineWindow, ColourBitsPastTheIntRangeStillOpenTheWindow)
{
	EngineProcess engine;
	RunToQuit(engine, {"+set", "r_fullscreen", "0", "+set", "r_colorbits", "1e30", "+quit"});
	ASSERT_FALSE(HasFatalFailure());
	const std::string err = engine.Log("stderr.txt");
	EXPECT_NE(err.find("GL_RENDERER: llvmpipe"), std::string::npos) << err;
	EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

TEST(EngineWindow, TerminationStopsTheRendererAndEnds)
{
	// The signal arrives while the frame loop talks to the X server; the
	// renderer must still shut down and the process end in order.
	EngineLaunch launch;
	launch.videoDriver = "x11";
	launch.args = {"+set", "r_fullscreen", "0"};
	EngineProcess engine;
	ASSERT_TRUE(engine.Start(launch, "gl"));
	bool started = false;
	for (int waited = 0; waited < 600 && !started; waited++) {
		started = engine.Log("stderr.txt").find("----- Client Initialization Complete -----") != std::string::npos;
		usleep(100000);
	}
	ASSERT_TRUE(started) << engine.Log("stderr.txt");
	usleep(500000);  // a few frames
	engine.Signal(SIGTERM);
	if (!engine.Wait(20000)) {
		engine.Kill();
		FAIL() << "the engine did not end\n" << engine.Log("stderr.txt");
	}
	EXPECT_EQ(engine.Status(), 0);
	const std::string err = engine.Log("stderr.txt");
	EXPECT_NE(err.find("----- CL_Shutdown -----\nRE_Shutdown( 1 )\n"), std::string::npos) << err;
}

TEST(EngineWindow, TheCallLogEndsOnAWholeLineAfterQuit)
{
	// Logged every frame until quit, which ends the process without the C
	// library's exit handlers: the renderer's shutdown must close the log.
	EngineProcess engine;
	engine.KeepHome();
	RunToQuit(engine, {"+set", "r_fullscreen", "0", "+set", "r_logFile", "-1", "+wait", "+wait", "+wait", "+quit"});
	ASSERT_FALSE(HasFatalFailure());
	std::string log;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(engine.Home())) {
		if (entry.path().filename() == "gl.log") {
			log = ReadText(entry.path());
		}
	}
	std::filesystem::remove_all(engine.Home());
	ASSERT_GT(log.size(), 100u) << engine.Log("stderr.txt");
	EXPECT_EQ(log.back(), '\n');
	// The last line is a whole call name.
	const size_t start = log.rfind('\n', log.size() - 2) + 1;
	EXPECT_EQ(log.compare(start, 2, "gl"), 0) << log.substr(start);
}

TEST(EngineWindow, AMapWithABadLightmapNumberEndsInADropErrorAndTheEngineGoesOn)
{
	// A room of faces whose shader has a picture and no script, so that its
	// stages are made from the picture and the face's lightmap number; the
	// first face's is -5, below every special number.
	const fs::path scratch = MakeTempDir("glmap");
	ASSERT_FALSE(scratch.empty());
	const CommandResult map = RunCommand(FixtureWriter("bspmap.py") + " write sky:textures/e2e/bare " +
	                                     ShellQuote((scratch / "broken.bsp").string()) + " int=3:0:28:-5");
	const CommandResult picture = RunCommand(FixtureWriter("tga.py") + " " + ShellQuote((scratch / "bare.tga").string()) +
	                                         " 2 24 2 2 200,200,200,255");
	ASSERT_EQ(map.status, 0) << map.output;
	ASSERT_EQ(picture.status, 0) << picture.output;
	EngineLaunch launch;
	launch.videoDriver = "x11";
	launch.args = {"+set", "r_fullscreen", "0", "+devmap", "broken"};
	launch.files = {{".brem/vexl2/vexl/maps/broken.bsp", ReadText(scratch / "broken.bsp")},
	                {".brem/vexl2/vexl/textures/e2e/bare.tga", ReadText(scratch / "bare.tga")}};
	fs::remove_all(scratch);
	EngineProcess engine;
	ASSERT_TRUE(engine.Start(launch, "gl"));
	const std::string error = "********************\nERROR: LoadMap: bad lightmap number -5 in maps/broken.bsp\n";
	bool dropped = false;
	for (int waited = 0; waited < 1200 && !dropped && engine.Running(); waited++) {
		dropped = engine.Log("stderr.txt").find(error) != std::string::npos;
		usleep(100000);
	}
	ASSERT_TRUE(dropped) << engine.Log("stderr.txt");
	// The engine goes on after the drop and ends in order when told to.
	usleep(500000);
	ASSERT_TRUE(engine.Running()) << engine.Log("stderr.txt");
	engine.Signal(SIGTERM);
	if (!engine.Wait(20000)) {
		engine.Kill();
		FAIL() << "the engine did not end\n" << engine.Log("stderr.txt");
	}
	EXPECT_EQ(engine.Status(), 0) << engine.Log("stderr.txt");
}
