// A game with a window and sound ends once, whoever asks: a stop signalled
// twice, a wrapper that passes the stop on to the whole process group, a
// fault on another thread while the game quits, a hangup; it ends in
// bounded time when its quit's clean-up hangs, writes the stack trace when
// that clean-up faults (a dedicated server's too, whose game module's
// unload hangs or faults when a signal stops it), and leaves a wave file a
// reader takes even when killed outright.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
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

// Milliseconds of the real-time clock, the one that stamps what a process
// writes to a file.
int64_t RealTimeMs()
{
	timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// When a file was last written, on that clock; -1 when it cannot be read.
int64_t WrittenMs(const std::string &path)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0) {
		return -1;
	}
	return (int64_t)st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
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
		const vexltest::WaveSound wave =
		    vexltest::ReadWave(vexltest::EngineWaveFile(engine.Home()), vexltest::WaveFile::Finished);
		EXPECT_EQ(wave.channels, 2) << wave.header;
		EXPECT_FALSE(wave.samples.empty());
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
	// The slow load holds the frame loop past the bound's allowance below,
	// and short of the five seconds the loop has to take a stop: the rest
	// of a loaded machine's map load was seen to take 1.7 s.
	const Case cases[] = {
	    {SIGTERM, "hang", 0},  {SIGINT, "hang", 0},   {SIGHUP, "hang", 0}, {SIGQUIT, "hang", 0},
	    {SIGTERM, "fault", 0}, {SIGHUP, "fault", 0}, {SIGTERM, "hang", 2500},
	};
	// What a loaded machine may add to the ten seconds before the watchdog
	// gets to write its line. The frame loop takes the slow load's signal
	// at least this long after it came: a bound counted from that taking
	// would overrun it.
	constexpr int64_t kLateMs = 2000;
	// The engine says which library it loads, and it shuts the server down
	// first thing once its frame loop has taken the signal.
	const std::string loading = "vexl/vgame.so -------\n";
	const std::string taken = "----- Server Shutdown -----\n";
	const std::string slow = "the game module's load is slow\n";
	const auto name = [](const Case &c) {
		return std::to_string(c.sig) + " " + c.what + (c.loadMs ? " during a slow load" : "");
	};
	std::vector<std::unique_ptr<vexltest::EngineProcess>> servers;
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
	// Every row is watched at once, so that each is signalled as soon as its
	// cue is out (a slow load's before its load is over, however long the
	// other rows take to start). Times are of the real-time clock, which
	// stamps the engine's log as it writes (coarsely: a stamp may read a
	// few milliseconds early): a row ends when the watchdog writes its last
	// line, however late a busy machine lets this test see it. A slow
	// load's log is read until it shows the stop taken: the last read
	// without that line, or the end of the load's sleep, is a moment at
	// which the loop had not yet taken it.
	const size_t rows = servers.size();
	const int64_t never = INT64_MAX;
	std::vector<int64_t> signalled(rows, never), untaken(rows, never);
	std::vector<bool> ended(rows, false);
	const int64_t giveUp = RealTimeMs() + 120000;
	for (size_t left = rows; left > 0 && RealTimeMs() < giveUp; usleep(20000)) {
		for (size_t i = 0; i < rows; i++) {
			const Case &c = cases[i];
			vexltest::EngineProcess &server = *servers[i];
			if (ended[i]) {
				continue;
			}
			const int64_t now = RealTimeMs();
			// Stamped before the read, which would show a later line.
			const int64_t stamp = WrittenMs(server.Home() + "/stderr.txt");
			const std::string err = server.Log("stderr.txt");
			if (signalled[i] == never) {
				if (err.find(c.loadMs ? slow : "frames run") == std::string::npos) {
					continue;
				}
				// The slow load's line is the last before the load's sleep,
				// whose end the frame loop waits for: while it is the last
				// line, the file's stamp is at most that line's.
				const bool sleeping = c.loadMs && err.size() >= slow.size() &&
				                      err.compare(err.size() - slow.size(), slow.size(), slow) == 0;
				const int64_t loadEnds = sleeping ? stamp + c.loadMs : 0;
				signalled[i] = RealTimeMs();
				server.Signal(c.sig);
				untaken[i] = std::max(RealTimeMs(), loadEnds);
				if (c.loadMs) {
					// The engine was loading the map's game module when the
					// signal came, and had not finished the map.
					SCOPED_TRACE(name(c));
					const std::string atSignal = server.Log("stderr.txt");
					const size_t map = atSignal.find("Server: demo\n");
					ASSERT_NE(map, std::string::npos) << atSignal;
					ASSERT_NE(atSignal.find(loading, map), std::string::npos) << atSignal;
					ASSERT_EQ(atSignal.find(vexltest::kMapSpawned, map), std::string::npos) << atSignal;
				}
				continue;
			}
			if (err.find(taken) == std::string::npos) {
				untaken[i] = std::max(untaken[i], now);
			}
			if (!server.Running()) {
				ended[i] = true;
				left--;
			}
		}
	}
	for (size_t i = 0; i < servers.size(); i++) {
		const Case &c = cases[i];
		SCOPED_TRACE(name(c));
		vexltest::EngineProcess &server = *servers[i];
		ASSERT_NE(signalled[i], never) << "never signalled; " << server.Log("stderr.txt");
		EXPECT_FALSE(server.Running()) << server.Log("stderr.txt");
		server.Kill();
		const std::string err = server.Log("stderr.txt");
		const std::string misbehaved =
		    std::string("the game module's unload ") + (c.what == std::string("hang") ? "hangs" : "faults");
		ASSERT_NE(err.find(misbehaved), std::string::npos) << err;
		EXPECT_EQ(err.find("crash in crash handler"), std::string::npos) << err;
		if (c.loadMs) {
			// The frame loop took the signal once the load was over, and
			// seconds after the signal.
			const size_t spawned = err.find(vexltest::kMapSpawned, err.find("Server: demo\n"));
			ASSERT_NE(spawned, std::string::npos) << err;
			const size_t stopped = err.find(taken, spawned);
			ASSERT_NE(stopped, std::string::npos) << err;
			EXPECT_GT(err.find(misbehaved), stopped) << err;
			printf("%s: not taken until %lld ms after the signal\n", name(c).c_str(),
			       (long long)(untaken[i] - signalled[i]));
			EXPECT_GE(untaken[i] - signalled[i], kLateMs) << err;
		}
		if (c.what == std::string("hang")) {
			EXPECT_EQ(server.Status(), 128 + c.sig) << err;
			// The watchdog's line is the last the process wrote.
			const std::string last =
			    "The shutdown after signal " + std::to_string(c.sig) + " did not finish within 10 seconds: exiting.\n";
			ASSERT_GE(err.size(), last.size()) << err;
			EXPECT_EQ(err.substr(err.size() - last.size()), last) << err;
			const int64_t took = WrittenMs(server.Home() + "/stderr.txt") - signalled[i];
			printf("%s: ended %lld ms after the signal\n", name(c).c_str(), (long long)took);
			EXPECT_LT(took, 10000 + kLateMs);
			continue;
		}
		EXPECT_NE(server.Status(), 0) << err;
		EXPECT_NE(err.find("Signal 11 (segmentation fault) caught, shutting down.\n"), std::string::npos) << err;
		const std::string trace = ReadFileText(server.Home() + "/.brem/vexl2/stack-trace.txt");
		EXPECT_NE(trace.find("BUG! (Segmentation Fault)  Going down hard...\n"), std::string::npos) << trace;
		EXPECT_NE(trace.find("SV_ShutdownGameProgs"), std::string::npos) << trace;
	}
}

// Whether the wave file the game is writing comes to hold a sample louder
// than `level` within `ms`: the song reached the mixer's output. Each look
// reads only what came after the last.
bool SongInTheWaveFile(const std::string &home, int level, int ms)
{
	size_t from = 0;
	for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	     std::chrono::steady_clock::now() < end; usleep(100000)) {
		const vexltest::WaveSound wave =
		    vexltest::ReadWave(vexltest::EngineWaveFile(home), vexltest::WaveFile::Unfinished, from);
		for (int sample : wave.samples) {
			if (std::abs(sample) > level) {
				return true;
			}
		}
		from = wave.End();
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
			const vexltest::WaveSound wave =
			    vexltest::ReadWave(vexltest::EngineWaveFile(engine.Home()), vexltest::WaveFile::Finished);
			ASSERT_EQ(wave.channels, 2) << wave.header;
			int loudest = 0;
			for (int sample : wave.samples) {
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
	// Each look reads only what came after the last.
	const std::string output = vexltest::EngineWaveFile(engine.Home());
	size_t toneAt = std::string::npos, read = 0;  // frames
	for (int waited = 0; waited < 1200; waited++) {
		const vexltest::WaveSound wave = vexltest::ReadWave(output, vexltest::WaveFile::Unfinished, read);
		for (size_t i = 0; toneAt == std::string::npos && i < wave.samples.size(); i++) {
			if (wave.samples[i] != 0) {
				toneAt = wave.first + i / 2;
			}
		}
		read = wave.End();
		if (toneAt != std::string::npos && read >= toneAt + kTone + 2 * kRate) {
			break;
		}
		usleep(100000);
	}
	ASSERT_NE(toneAt, std::string::npos) << engine.Log("stderr.txt");
	engine.Kill();
	const vexltest::WaveSound wave = vexltest::ReadWave(output, vexltest::WaveFile::Unfinished, toneAt);
	ASSERT_NE(wave.header.find("channels=2 rate=44100"), std::string::npos) << wave.header;
	ASSERT_GE(wave.Frames(), kTone) << wave.header;
	EXPECT_GT(ToneAmplitude(wave.samples, 2, 0, kTone, 441.0f, (float)kRate), 2000.0f) << wave.header;
}

}  // namespace
