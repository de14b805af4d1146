// The engine itself, not dedicated, on the test X server: the client
// starts the renderer, which opens its window, and stops it on "quit".
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "tests/support/engine_process.h"

using namespace vexltest;

TEST(EngineWindow, TheClientStartsAndStopsTheRenderer)
{
	EngineLaunch launch;
	launch.videoDriver = "x11";
	launch.args = {"+set", "r_fullscreen", "0", "+modelist", "+quit"};
	EngineProcess engine;
	ASSERT_TRUE(engine.Start(launch, "gl"));
	engine.CloseInput();
	if (!engine.Wait(60000)) {
		engine.Kill();
		FAIL() << "the engine did not quit";
	}
	EXPECT_EQ(engine.Status(), 0);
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
