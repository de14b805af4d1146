// A game with a window and sound ends once, whoever asks: a stop signalled
// twice, a wrapper that passes the stop on to the whole process group, a
// fault on another thread while the game quits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support_engine.h"

namespace {

const std::pair<std::string, std::string> kWaveOutput = {".openalrc", "(define devices '(waveout))\n"};

size_t Count(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		n++;
	}
	return n;
}

bool WaitForLog(const vexltest::EngineProcess &engine, const std::string &text)
{
	for (int waited = 0; waited < 1200; waited++) {
		if (engine.Log("stderr.txt").find(text) != std::string::npos) {
			return true;
		}
		usleep(100000);
	}
	return false;
}

// What every ending checks: one client shutdown, never a second one beside
// it, never the crash handler entered twice.
void ExpectOneShutdown(const vexltest::EngineProcess &engine)
{
	const std::string err = engine.Log("stderr.txt");
	EXPECT_EQ(Count(err, "----- CL_Shutdown -----"), 1u) << err;
	EXPECT_EQ(engine.Log("stdout.txt").find("recursive shutdown"), std::string::npos);
	EXPECT_EQ(err.find("crash in crash handler"), std::string::npos) << err;
}

TEST(Shutdown, AStopSignalledTwiceShutsDownOnceAndLeavesAWholeWaveFile)
{
	// The second request comes while the first waits for the frame loop,
	// while the shutdown it started runs, or from the wrapper that passes
	// the operator's one request on to its child and to the group it shares.
	struct Case {
		const char *what;
		bool throughTimeout;
		int second;                 // sent after the first; 0: none
		const char *secondAfter;    // printed before the second is sent
	};
	const Case cases[] = {
	    {"while the first waits", false, SIGINT, nullptr},
	    {"while the shutdown runs", false, SIGTERM, "----- CL_Shutdown -----"},
	    {"through timeout", true, 0, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		vexltest::EngineLaunch launch = WindowedLaunch();
		ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
		launch.files = {kWaveOutput};
		const std::vector<std::string> game = {"+set", "developer", "1", "+echo", "frames run"};
		if (c.throughTimeout) {
			launch.binary = "/usr/bin/timeout";
			launch.keepPointerFree = false;  // its words would go before the wrapper's
			launch.args = {"120", std::string(VEXL_BINARY_DIR) + "/vexl2", "+set", "in_mousegrab", "0"};
		}
		launch.args.insert(launch.args.end(), game.begin(), game.end());
		vexltest::EngineProcess engine;
		ASSERT_TRUE(engine.Start(launch, "e2eshutdown"));
		engine.CloseInput();
		ASSERT_TRUE(WaitForLog(engine, "frames run")) << engine.Log("stderr.txt");
		engine.Signal(SIGINT);
		if (c.second) {
			if (c.secondAfter) {
				ASSERT_TRUE(WaitForLog(engine, c.secondAfter)) << engine.Log("stderr.txt");
			} else {
				usleep(20000);
			}
			engine.Signal(c.second);
		}
		ASSERT_TRUE(engine.Wait(120000)) << engine.Log("stderr.txt");
		EXPECT_EQ(engine.Status(), 0) << engine.Log("stderr.txt");
		ExpectOneShutdown(engine);
		std::string header;
		const std::vector<int> frames = WaveOutputFrames(engine.Home(), &header);
		EXPECT_NE(header.find("channels=2"), std::string::npos) << header;
		EXPECT_FALSE(frames.empty());
	}
}

TEST(Shutdown, AFaultOnAnotherThreadWhileTheGameQuitsEndsWithACrashStatus)
{
	// The fault's clean-up runs on its own thread while the game goes on to
	// "quit": the game stops there, and the process ends as a crash.
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	launch.files = {kWaveOutput};
	launch.args = {"+echo", "frames run", "+crash", "thread", "go", "+quit"};
	vexltest::EngineProcess engine;
	ASSERT_TRUE(engine.Start(launch, "e2eshutdown"));
	engine.CloseInput();
	ASSERT_TRUE(engine.Wait(120000)) << engine.Log("stderr.txt");
	const std::string err = engine.Log("stderr.txt");
	ASSERT_NE(err.find("frames run"), std::string::npos) << err;
	EXPECT_NE(err.find("Signal 11 (segmentation fault) caught, shutting down.\n"), std::string::npos) << err;
	EXPECT_NE(engine.Status(), 0) << err;
	ExpectOneShutdown(engine);
}

}  // namespace
