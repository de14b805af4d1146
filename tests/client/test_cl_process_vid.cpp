// The renderer restarted in a running local game: the connection and the
// game stay, the client-game module is loaded again, and the module's HUD
// after the restart is the HUD before it. A game held below 18 frames a
// second sounds the low-frame-rate warning, and again after each 4 s of
// the game's own clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/wave_file.h"

namespace {

size_t Count(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		n++;
	}
	return n;
}

// The pixels of an uncompressed TGA (18-byte header, no id), as stored.
std::vector<unsigned char> Pixels(const std::filesystem::path &path, int *width, int *height)
{
	std::ifstream in(path, std::ios::binary);
	std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	if (data.size() < 18) {
		return {};
	}
	*width = data[12] | data[13] << 8;
	*height = data[14] | data[15] << 8;
	return std::vector<unsigned char>(data.begin() + 18 + data[0], data.end());
}

std::filesystem::path Find(const std::string &home, const std::string &name)
{
	for (const auto &entry : std::filesystem::recursive_directory_iterator(home)) {
		if (entry.path().filename() == name) {
			return entry.path();
		}
	}
	return {};
}

TEST(ClProcessVid, VidRestartKeepsTheGameAndItsHud)
{
	vexltest::EngineLaunch launch;
	launch.oneLog = true;
	launch.videoDriver = "x11";
	launch.args = {"+set", "r_fullscreen", "0", "+set", "developer", "1", "+set", "net_ip", "127.0.0.1",
	               "+set", "r_ignoreGLErrors", "0", "+map", "demo", "+wait", "1500", "+clientinfo",
	               "+screenshot", "before", "+vid_restart", "+wait", "1500", "+clientinfo", "+screenshot", "after",
	               "+vidmode", "+quit"};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "clvid"));
	ASSERT_TRUE(game.Wait(60000));
	EXPECT_EQ(game.Status(), 0);
	const std::string out = game.Log("out.txt");

	// One connection, one game state, two module starts, the game active
	// before and after.
	EXPECT_EQ(Count(out, "Going from CS_FREE to CS_CONNECTED"), 1u) << out;
	EXPECT_EQ(Count(out, "SV_SendGameState() for UnnamedPlayer"), 1u) << out;
	EXPECT_EQ(Count(out, "CL_InitCGame: "), 2u) << out;
	EXPECT_EQ(Count(out, "----- Initializing Renderer ----"), 2u) << out;
	EXPECT_EQ(Count(out, "state: 8\nServer: localhost\n"), 2u) << out;
	EXPECT_NE(out.find("Usage: vidmode [modenum]\n"), std::string::npos) << out;

	int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
	const std::vector<unsigned char> before = Pixels(Find(game.Home(), "before.tga"), &w1, &h1);
	const std::vector<unsigned char> after = Pixels(Find(game.Home(), "after.tga"), &w2, &h2);
	ASSERT_FALSE(before.empty());
	ASSERT_EQ(before.size(), after.size());
	ASSERT_EQ(w1, w2);
	ASSERT_EQ(h1, h2);
	const size_t bytes = before.size() / ((size_t)w1 * h1);
	ASSERT_GE(bytes, 3u);
	// Rows are stored bottom up, blue first.
	auto at = [&](int x, int y, size_t c) { return ((size_t)(h1 - 1 - y) * w1 + x) * bytes + c; };
	// The module's health bar (0.8, 0.1, 0.1), opaque, inside its frame.
	for (const auto *shot : {&before, &after}) {
		EXPECT_NEAR((*shot)[at(50, 16, 0)], 25, 2);
		EXPECT_NEAR((*shot)[at(50, 16, 1)], 25, 2);
		EXPECT_NEAR((*shot)[at(50, 16, 2)], 204, 2);
	}
	// Without world drawing nothing clears the screen, so only the HUD's
	// boxes are compared, away from their edges.
	int differing = 0;
	for (int y = 10; y < 22; y++) {
		for (int x = 10; x < 110; x++) {
			for (size_t c = 0; c < 3; c++) {
				differing += std::abs(before[at(x, y, c)] - after[at(x, y, c)]) > 2;
			}
		}
	}
	EXPECT_EQ(differing, 0);
}

// Where the warning's beep starts at or after `from` in interleaved stereo
// samples at 22050 Hz: a loud triangle of period 25 frames repeats every 50
// values; -1 when there is none.
long BeepAt(const std::vector<int> &v, size_t from)
{
	const size_t lag = 50, needed = 1000;
	size_t run = 0;
	int loudest = 0;
	for (size_t i = from; i + lag < v.size(); i++) {
		if (v[i] != v[i + lag]) {
			run = 0;
			loudest = 0;
			continue;
		}
		run++;
		loudest = std::max(loudest, std::abs(v[i]));
		if (run >= needed && loudest > 1000) {
			return (long)(i + 1 - run);
		}
	}
	return -1;
}

// The values from a beep's start for as long as its triangle repeats, and
// the loudest of them.
size_t BeepLength(const std::vector<int> &v, size_t start, int *loudest)
{
	const size_t lag = 50;
	size_t i = start;
	*loudest = 0;
	for (; i + lag < v.size() && v[i] == v[i + lag]; i++) {
		*loudest = std::max(*loudest, std::abs(v[i]));
	}
	return i + lag - start;
}

// The frames, counted by the sound system's line in each of them, in which
// a sound started: the count of sounds playing rose.
std::vector<size_t> FramesStartingASound(const std::string &out)
{
	static const std::string line = "Number of active sounds = ";
	std::vector<size_t> starts;
	size_t frame = 0;
	int before = 0;
	for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
		frame++;
		const int playing = atoi(out.c_str() + at + line.size());
		if (playing > before) {
			starts.push_back(frame);
		}
		before = playing;
	}
	return starts;
}

TEST(ClProcessVid, ASlowGameSoundsTheLowFrameRateWarning)
{
	// The warning is paced by the client's own clock, which runs by the
	// frame, not by the machine's. Each frame here takes at least 100 ms
	// of the machine's time (com_maxfps 10) and counts 200 ms of the
	// game's (the "fixedtime" cheat, hence devmap): the first warning can
	// sound no earlier than the 51st frame (10 s of the client's clock), the
	// next sounds in the first frame after 4 s more, the 21st, however busy
	// the machine is; the machine's own time would give about 41.
	constexpr size_t kFirst = 51, kRepeat = 21;
	vexltest::EngineLaunch launch;
	launch.oneLog = true;
	launch.videoDriver = "x11";
	launch.files = {{".openalrc", "(define devices '(waveout))\n"}};
	launch.args = {"+set", "r_fullscreen", "0", "+set", "net_ip", "127.0.0.1", "+set", "s_khz", "22",
	               "+set", "fps", "1", "+set", "com_maxfps", "10", "+set", "fixedtime", "200",
	               "+set", "developer", "1", "+set", "s_show_num_active_sounds", "1", "+devmap", "demo"};
	vexltest::EngineProcess game;
	ASSERT_TRUE(game.Start(launch, "cllowfps"));
	// Three warnings in the frames, and the first two in the wave file,
	// which the mixer writes at its own pace: a loaded machine may take
	// long to load the map. The file is read from a mark taken a look
	// before the last look that found no warning in the frames: the first
	// warning's sound lies after it, however long the map took.
	const std::string output = vexltest::EngineWaveFile(game.Home());
	const long second = 22050 * 2;
	long first = -1, next = -1;
	size_t mark = 0, lastMark = 0;
	std::vector<size_t> starts;
	for (int waited = 0; waited < 1200 && (starts.size() < 3 || next < 0) && game.Running(); waited++) {
		usleep(100000);
		const size_t now = vexltest::WaveMark(output);
		starts = FramesStartingASound(game.Log("out.txt"));
		if (starts.empty()) {
			mark = lastMark;
			lastMark = now;
			continue;
		}
		if (next < 0) {
			const vexltest::WaveSound wave = vexltest::ReadWave(output, vexltest::WaveFile::Unfinished, mark);
			first = BeepAt(wave.samples, 0);
			// Past the warning's sound, 0.3 s in all.
			next = first < 0 ? -1 : BeepAt(wave.samples, (size_t)(first + second / 2));
		}
	}
	game.Kill();
	const std::string out = game.Log("out.txt");
	ASSERT_GE(starts.size(), 3u) << out;
	EXPECT_GE(starts[0], kFirst) << "the first warning's frame";
	for (size_t i = 1; i < starts.size(); i++) {
		EXPECT_EQ(starts[i] - starts[i - 1], kRepeat) << "frames from warning " << i << " to the next";
	}
	ASSERT_GE(first, 0) << out;
	ASSERT_GE(next, 0) << out;

	// The whole warning is heard at the file's own level: two beeps of a
	// tenth of a second (2,205 frames), the second starting 0.2 s after the
	// first, each peaking at 0.4 of full scale (13,106), neither cut short
	// nor amplified.
	const vexltest::WaveSound wave = vexltest::ReadWave(output, vexltest::WaveFile::Unfinished, mark);
	ASSERT_EQ(wave.channels, 2) << wave.header;
	const std::vector<int> &samples = wave.samples;
	const long beep = 2205 * 2;
	int loudest = 0;
	EXPECT_NEAR((double)BeepLength(samples, (size_t)first, &loudest), beep, 100) << "the first beep";
	EXPECT_NEAR(loudest, 13106, 2) << "the first beep";
	const long again = BeepAt(samples, (size_t)(first + beep));
	ASSERT_GE(again, 0) << "the second beep";
	EXPECT_NEAR(again - first, 2 * beep, 100) << "the second beep's start";
	EXPECT_NEAR((double)BeepLength(samples, (size_t)again, &loudest), beep, 100) << "the second beep";
	EXPECT_NEAR(loudest, 13106, 2) << "the second beep";
}

}  // namespace
