// A game with a window and sound ends once, whoever asks: a stop signalled
// twice, a wrapper that passes the stop on to the whole process group, a
// fault on another thread while the game quits, a hangup; it ends in
// bounded time when its quit's clean-up hangs, writes the stack trace when
// that clean-up faults (a dedicated server's too, whose game module's
// unload hangs or faults when a signal stops it), and leaves a wave file a
// reader takes even when killed outright.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support_engine.h"

namespace {

const std::pair<std::string, std::string> kWaveOutput = {".openalrc", "(define devices '(waveout))\n"};

// Printed once the frame loop has gone round a few times: the first frame
// (which runs the command line) can be long on a loaded machine, and a
// request must find the loop turning to be taken as one.
const std::vector<std::string> kFramesRun = {"+wait", "+wait", "+wait", "+wait", "+echo", "frames run"};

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
		std::vector<std::string> game = {"+set", "developer", "1"};
		game.insert(game.end(), kFramesRun.begin(), kFramesRun.end());
		if (c.throughTimeout) {
			launch.binary = "/usr/bin/timeout";
			launch.keepPointerFree = false;  // its words would go before the wrapper's
			// The stop is the test's, passed on by the wrapper: its own limit
			// lies beyond every wait of the test, or on a loaded machine it
			// would stop the game itself while the game still starts.
			launch.args = {"600", std::string(VEXL_BINARY_DIR) + "/vexl2", "+set", "in_mousegrab", "0"};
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

// `launch` with a library preloaded in front of the system's that makes a
// step of the quit's clean-up hang or fault: the one `variable` names, in
// the way `what` says ("hang" or "fault"). It says so on standard error
// first.
void Preload(vexltest::EngineLaunch &launch, const char *variable, const char *what)
{
	// The library comes before the sanitizer's runtime, which would refuse that.
	std::string asan = "verify_asan_link_order=0";
	if (const char *old = getenv("ASAN_OPTIONS")) {
		asan = std::string(old) + ":" + asan;
	}
	launch.env.insert(launch.env.end(), {{"LD_PRELOAD", VEXL_QUIT_PRELOAD}, {variable, what}, {"ASAN_OPTIONS", asan}});
}

// A game whose quit's clean-up hangs or faults where it closes the window,
// as a stuck X server or a broken driver would make it. No environment when
// there is no X server.
vexltest::EngineLaunch QuitCleanUpLaunch(const char *what)
{
	vexltest::EngineLaunch launch = WindowedLaunch();
	if (launch.env.empty()) {
		return launch;
	}
	launch.files = {kWaveOutput};
	// In a window: a full-screen game holds the keyboard, and one that hangs
	// would keep the other games on the X server waiting in their mode set.
	launch.args = {"+set", "r_fullscreen", "0", "+set", "developer", "1", "+quit"};
	Preload(launch, "VEXL_TEST_QUIT_CLEANUP", what);
	return launch;
}

TEST(Shutdown, AQuitWhoseCleanUpHangsEndsAtEveryTerminationRequest)
{
	// A service manager's stop, Ctrl+C, Ctrl+\\ and a closed terminal each
	// find the quit's shutdown running: the watchdog ends the process, with
	// the status of a failure.
	const int signals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP};
	std::vector<std::unique_ptr<vexltest::EngineProcess>> engines;
	for (int sig : signals) {
		SCOPED_TRACE(sig);
		const vexltest::EngineLaunch launch = QuitCleanUpLaunch("hang");
		ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
		engines.push_back(std::make_unique<vexltest::EngineProcess>());
		ASSERT_TRUE(engines.back()->Start(launch, "e2eshutdown"));
		engines.back()->CloseInput();
	}
	for (size_t i = 0; i < engines.size(); i++) {
		SCOPED_TRACE(signals[i]);
		ASSERT_TRUE(WaitForLog(*engines[i], "quit's clean-up hangs")) << engines[i]->Log("stderr.txt");
		engines[i]->Signal(signals[i]);
	}
	for (size_t i = 0; i < engines.size(); i++) {
		SCOPED_TRACE(signals[i]);
		vexltest::EngineProcess &engine = *engines[i];
		EXPECT_TRUE(engine.Wait(60000)) << engine.Log("stderr.txt");
		engine.Kill();
		EXPECT_EQ(engine.Status(), 128 + signals[i]);
		const std::string err = engine.Log("stderr.txt");
		EXPECT_NE(err.find("The shutdown running at signal " + std::to_string(signals[i]) +
		                   " did not finish within 5 seconds: exiting.\n"),
		          std::string::npos)
		    << err;
	}
}

TEST(Shutdown, AFaultInTheQuitsCleanUpWritesTheStackTrace)
{
	// The fault is not one inside the signal handling: it gets the crash
	// handler and its trace, as a fault anywhere else does.
	const vexltest::EngineLaunch launch = QuitCleanUpLaunch("fault");
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	vexltest::EngineProcess engine;
	ASSERT_TRUE(engine.Start(launch, "e2eshutdown"));
	engine.CloseInput();
	ASSERT_TRUE(engine.Wait(120000)) << engine.Log("stderr.txt");
	const std::string err = engine.Log("stderr.txt");
	ASSERT_NE(err.find("quit's clean-up faults"), std::string::npos) << err;
	EXPECT_NE(err.find("Signal 11 (segmentation fault) caught, shutting down.\n"), std::string::npos) << err;
	EXPECT_EQ(err.find("crash in crash handler"), std::string::npos) << err;
	EXPECT_NE(engine.Status(), 0);
	const std::string trace = ReadFileText(engine.Home() + "/.brem/vexl2/stack-trace.txt");
	EXPECT_NE(trace.find("BUG! (Segmentation Fault)  Going down hard...\n"), std::string::npos) << trace;
	// The dump holds the frame that faulted.
	EXPECT_NE(trace.find("Stack dump:\n{\n"), std::string::npos) << trace;
	EXPECT_NE(trace.find("(SDL_QuitSubSystem+"), std::string::npos) << trace;
}

// A dedicated server stopped by a signal runs quit's clean-up, the game
// module's unload among it, as "quit" does: outside the signal's handling,
// so that a fault there is a fault like any other, with its stack trace,
// and under the watchdog, which ends a clean-up that hangs ten seconds
// after the signal, with the status of a failure. The ten seconds count
// from the signal even when it comes during a map load that holds the frame
// loop for seconds.
TEST(Shutdown, AStoppedServerWhoseGameUnloadHangsOrFaultsEndsInTimeWithItsTrace)
{
	struct Case {
		int sig;
		const char *what;
		int loadMs;  // the game module's load takes this much longer, and the signal comes during it
	};
	const Case cases[] = {
	    {SIGTERM, "hang", 0},  {SIGINT, "hang", 0},   {SIGHUP, "hang", 0}, {SIGQUIT, "hang", 0},
	    {SIGTERM, "fault", 0}, {SIGHUP, "fault", 0}, {SIGTERM, "hang", 3000},
	};
	// What a loaded machine adds to the ten seconds (the end of a process
	// under the sanitizers was seen to take most of a second): short of
	// what the slow load has left when its signal comes, which a bound
	// counted from the frame loop's taking of the signal would add.
	constexpr int kLateMs = 2000;
	// The engine says which library it loads.
	const std::string loading = "vexl/vgame.so -------\n";
	const auto name = [](const Case &c) {
		return std::to_string(c.sig) + " " + c.what + (c.loadMs ? " during a slow load" : "");
	};
	using Clock = std::chrono::steady_clock;
	std::vector<std::unique_ptr<vexltest::EngineProcess>> servers;
	std::vector<Clock::time_point> signalled;
	for (const Case &c : cases) {
		SCOPED_TRACE(name(c));
		vexltest::EngineLaunch launch;
		launch.args = {"+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1"};
		// The frame loop turns on a loaded map, or, for a slow load, before
		// the load, which then holds the loop when the signal comes.
		const std::vector<std::string> map = {"+map", "demo"};
		const std::vector<std::string> &first = c.loadMs ? kFramesRun : map;
		const std::vector<std::string> &then = c.loadMs ? map : kFramesRun;
		launch.args.insert(launch.args.end(), first.begin(), first.end());
		launch.args.insert(launch.args.end(), then.begin(), then.end());
		Preload(launch, "VEXL_TEST_GAME_UNLOAD", c.what);
		if (c.loadMs) {
			launch.env.push_back({"VEXL_TEST_GAME_LOAD", std::to_string(c.loadMs)});
		}
		servers.push_back(std::make_unique<vexltest::EngineProcess>());
		ASSERT_TRUE(servers.back()->Start(launch, "e2eunload"));
	}
	for (size_t i = 0; i < servers.size(); i++) {
		const Case &c = cases[i];
		SCOPED_TRACE(name(c));
		vexltest::EngineProcess &server = *servers[i];
		ASSERT_TRUE(WaitForLog(server, c.loadMs ? "the game module's load is slow" : "frames run"))
		    << server.Log("stderr.txt");
		server.Signal(c.sig);
		signalled.push_back(Clock::now());
		if (c.loadMs) {
			// The engine was loading the map's game module when the signal
			// came, and had not finished the map.
			const std::string err = server.Log("stderr.txt");
			const size_t map = err.find("Server: demo\n");
			ASSERT_NE(map, std::string::npos) << err;
			ASSERT_NE(err.find(loading, map), std::string::npos) << err;
			ASSERT_EQ(err.find(vexltest::kMapSpawned, map), std::string::npos) << err;
		}
	}
	// Each end is seen as it comes, not after the ends of the rows before.
	const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
	std::vector<Clock::time_point> ended(servers.size(), giveUp);
	for (size_t left = servers.size(); left > 0 && Clock::now() < giveUp; usleep(20000)) {
		for (size_t i = 0; i < servers.size(); i++) {
			if (ended[i] == giveUp && !servers[i]->Running()) {
				ended[i] = Clock::now();
				left--;
			}
		}
	}
	for (size_t i = 0; i < servers.size(); i++) {
		const Case &c = cases[i];
		SCOPED_TRACE(name(c));
		vexltest::EngineProcess &server = *servers[i];
		EXPECT_FALSE(server.Running()) << server.Log("stderr.txt");
		const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended[i] - signalled[i]);
		server.Kill();
		const std::string err = server.Log("stderr.txt");
		const std::string misbehaved =
		    std::string("the game module's unload ") + (c.what == std::string("hang") ? "hangs" : "faults");
		ASSERT_NE(err.find(misbehaved), std::string::npos) << err;
		EXPECT_EQ(err.find("crash in crash handler"), std::string::npos) << err;
		if (c.loadMs) {
			// The frame loop took the signal once the load was over.
			const size_t spawned = err.find(vexltest::kMapSpawned, err.find("Server: demo\n"));
			ASSERT_NE(spawned, std::string::npos) << err;
			EXPECT_GT(err.find(misbehaved), spawned) << err;
		}
		if (c.what == std::string("hang")) {
			EXPECT_EQ(server.Status(), 128 + c.sig) << err;
			EXPECT_NE(err.find("The shutdown after signal " + std::to_string(c.sig) +
			                   " did not finish within 10 seconds: exiting.\n"),
			          std::string::npos)
			    << err;
			printf("%s: ended %lld ms after the signal\n", name(c).c_str(), (long long)took.count());
			EXPECT_LT(took.count(), 10000 + kLateMs);
			continue;
		}
		EXPECT_NE(server.Status(), 0) << err;
		EXPECT_NE(err.find("Signal 11 (segmentation fault) caught, shutting down.\n"), std::string::npos) << err;
		const std::string trace = ReadFileText(server.Home() + "/.brem/vexl2/stack-trace.txt");
		EXPECT_NE(trace.find("BUG! (Segmentation Fault)  Going down hard...\n"), std::string::npos) << trace;
		EXPECT_NE(trace.find("SV_ShutdownGameProgs"), std::string::npos) << trace;
	}
}

// The 16-bit samples after the header room of a wave file being written,
// whatever its header says.
std::vector<int> RawFrames(const std::string &path)
{
	const std::string bytes = ReadFileText(path);
	std::vector<int> out;
	for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
		out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
	}
	return out;
}

// Whether the wave file the game is writing comes to hold a sample louder
// than `level` within `ms`: the song reached the mixer's output.
bool SongInTheWaveFile(const std::string &home, int level, int ms)
{
	for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	     std::chrono::steady_clock::now() < end; usleep(100000)) {
		for (int sample : RawFrames(home + "/openal-0.wav")) {
			if (std::abs(sample) > level) {
				return true;
			}
		}
	}
	return false;
}

TEST(Shutdown, AHangupOrQuitSignalAtTheMenuIsTakenByTheFrameLoop)
{
	// A default start: the main menu, its song playing, and with it the
	// mixer's and the decoder's threads, on any of which the signal may
	// land. The frame loop takes it: one shutdown, the stack-trace
	// handler's line and its status (the signal's number), a whole wave
	// file that holds the song.
	struct Case {
		int sig, runs;
		const char *line;
	};
	const Case cases[] = {
	    {SIGHUP, 5, "Hangup signal caught, cleaning up.\n"},
	    {SIGQUIT, 1, "Interrupt signal caught, cleaning up.\n"},
	};
	for (const Case &c : cases) {
		for (int run = 0; run < c.runs; run++) {
			SCOPED_TRACE("signal " + std::to_string(c.sig) + ", run " + std::to_string(run));
			vexltest::EngineLaunch launch = WindowedLaunch();
			ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
			launch.files = {kWaveOutput};
			launch.args = kFramesRun;
			vexltest::EngineProcess engine;
			ASSERT_TRUE(engine.Start(launch, "e2eshutdown"));
			engine.CloseInput();
			ASSERT_TRUE(WaitForLog(engine, "frames run")) << engine.Log("stderr.txt");
			// On a loaded machine the song can start seconds after the
			// first frames: the signal waits for it.
			ASSERT_TRUE(SongInTheWaveFile(engine.Home(), 1000, 60000)) << engine.Log("stderr.txt");
			engine.Signal(c.sig);
			ASSERT_TRUE(engine.Wait(120000)) << engine.Log("stderr.txt");
			const std::string err = engine.Log("stderr.txt");
			EXPECT_EQ(engine.Status(), c.sig) << err;
			EXPECT_NE(err.find(c.line), std::string::npos) << err;
			ExpectOneShutdown(engine);
			std::string header;
			const std::vector<int> frames = WaveOutputFrames(engine.Home(), &header);
			ASSERT_NE(header.find("channels=2"), std::string::npos) << header;
			int loudest = 0;
			for (int sample : frames) {
				loudest = std::max(loudest, std::abs(sample));
			}
			EXPECT_GT(loudest, 1000) << "the song is not in the file";
		}
	}
}

TEST(Shutdown, AWaveFileCutOffByAKillNamesTheToneInItsHeader)
{
	// Nothing of the engine runs after SIGKILL: the header a reader finds is
	// the one kept as the file grew. The demo's tenth of a second of 441 Hz
	// is played into a silent start; two seconds of sound after it are
	// waited for in the file, and then the game is killed.
	constexpr size_t kRate = 44100, kTone = 4410;
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	launch.files = {kWaveOutput};
	launch.args = {"+set", "developer", "1", "+set", "s_khz", "44", "+play", "sound/tone_high"};
	vexltest::EngineProcess engine;
	ASSERT_TRUE(engine.Start(launch, "e2eshutdown"));
	engine.CloseInput();
	size_t toneAt = std::string::npos;  // in frames of two samples
	for (int waited = 0; waited < 1200; waited++) {
		const std::vector<int> raw = RawFrames(engine.Home() + "/openal-0.wav");
		for (size_t i = 0; toneAt == std::string::npos && i < raw.size(); i++) {
			if (raw[i] != 0) {
				toneAt = i / 2;
			}
		}
		if (toneAt != std::string::npos && raw.size() / 2 >= toneAt + kTone + 2 * kRate) {
			break;
		}
		usleep(100000);
	}
	ASSERT_NE(toneAt, std::string::npos) << engine.Log("stderr.txt");
	engine.Kill();
	std::string header;
	const std::vector<int> frames = WaveOutputFrames(engine.Home(), &header, true);
	ASSERT_NE(header.find("channels=2 rate=44100"), std::string::npos) << header;
	ASSERT_GE(frames.size() / 2, toneAt + kTone) << header;
	EXPECT_GT(ToneAmplitude(frames, 2, toneAt, kTone, 441.0f, (float)kRate), 2000.0f) << header;
}

}  // namespace
