// The engine plays a sound through its audio library into a wave file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kToneSamples = 4410;

// A developer start opens the console instead of playing the intro, whose
// soundtrack would mix into the output.
// A timed "wait" counts the frame in which it was set, and the first frames
// of a loaded machine can be long: two waits longer than the longest frame
// (5000 ms without a local server) keep the engine running for seconds of
// real time after the sound starts, however long start-up took.
constexpr int kEngineSeconds = 120;

// "+play" of a tone at unity gain (no sound-info entry) on
// the wave-file output leaves, after leading silence, the tone's samples
// on both channels.
// A triangle tone's wave file from the fixture writer, at 44.1 kHz.
std::string ToneFile(int samples, int period)
{
	const fs::path scratch = vexltest::MakeTempDir("tone");
	if (scratch.empty()) {
		return "";
	}
	const fs::path tone = scratch / "e2e_tone.wav";
	vexltest::WriteText(scratch / "jobs.json", "[{\"out\":" + vexltest::JsonString(tone.string()) +
	                                               ",\"rate\":44100,\"bits\":16,\"tone\":[" +
	                                               std::to_string(samples) + "," + std::to_string(period) + "]}]");
	const int status = vexltest::RunCommand(vexltest::FixtureWriter("wav.py") + " batch " +
	                                        vexltest::ShellQuote((scratch / "jobs.json").string()))
	                       .status;
	const std::string file = status == 0 ? vexltest::ReadText(tone) : "";
	fs::remove_all(scratch);
	return file;
}

TEST(SoundOutput, PlayedToneReachesTheWaveFile)
{
	const std::string toneFile = ToneFile(kToneSamples, 100);
	ASSERT_EQ(toneFile.size(), 44u + kToneSamples * 2);
	std::vector<int> expected;
	for (size_t i = 44; i + 1 < toneFile.size(); i += 2) {
		expected.push_back(static_cast<int16_t>(static_cast<uint8_t>(toneFile[i]) |
		                                        (static_cast<uint8_t>(toneFile[i + 1]) << 8)));
	}

	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	launch.args = {"+set",  "developer", "1",    "+set", "s_khz", "44",   "+play",
	               "sound/e2e_tone", "+wait", "6000", "+wait", "6000", "+quit"};
	launch.files = {{".openalrc", "(define devices '(waveout))\n"},
	                {".brem/vexl2/vexl/sound/e2e_tone.wav", toneFile}};
	const EngineRun run = RunEngine(launch, "", kEngineSeconds);
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.err.find("44100KHz sound."), std::string::npos) << run.err;

	std::string header;
	const std::vector<int> frames = WaveOutputFrames(run.home, &header);
	EXPECT_NE(header.find("channels=2 rate=44100"), std::string::npos) << header;
	EXPECT_NE(header.find("bits=16"), std::string::npos) << header;
	size_t start = 0;
	while (start < frames.size() && frames[start] == 0) {
		start++;
	}
	start -= start % 2;
	ASSERT_GE(frames.size(), start + expected.size() * 2) << "the tone is not in the file";
	for (size_t i = 0; i < expected.size(); i++) {
		ASSERT_EQ(frames[start + i * 2], expected[i]) << "left, sample " << i;
		ASSERT_EQ(frames[start + i * 2 + 1], expected[i]) << "right, sample " << i;
	}
}

// A sound started in the game, where the player's own entity is the
// listener, plays to its end: a second of a 441 Hz tone is heard in each
// tenth of a second of it, not cut once the frame that started it is over.
// The first wait ends with the map's loading frame; the second lets the
// player enter the game before the sound starts.
TEST(SoundOutput, ASoundPlayedInTheGameIsHeardToItsEnd)
{
	const std::string toneFile = ToneFile(44100, 100);
	ASSERT_EQ(toneFile.size(), 44u + 44100 * 2);
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	launch.args = {"+set", "developer", "1",    "+set", "s_khz", "44",   "+map", "demo", "+wait", "6000",
	               "+wait", "6000", "+play", "sound/e2e_tone", "+wait", "6000", "+wait", "6000", "+quit"};
	launch.files = {{".openalrc", "(define devices '(waveout))\n"},
	                {".brem/vexl2/vexl/sound/e2e_tone.wav", toneFile}};
	const EngineRun run = RunEngine(launch, "", kEngineSeconds);
	EXPECT_EQ(run.status, 0) << run.err;

	std::string header;
	const std::vector<int> frames = WaveOutputFrames(run.home, &header);
	ASSERT_NE(header.find("channels=2 rate=44100"), std::string::npos) << header;
	const size_t tenth = 4410, total = frames.size() / 2;
	int heard = 0;
	for (size_t first = 0; first + tenth <= total; first += tenth) {
		if (ToneAmplitude(frames, 2, first, tenth, 441.0f, 44100.0f) > 4000.0f) {
			heard++;
		}
	}
	EXPECT_GE(heard, 9) << "tenths of a second with the tone; " << run.err;
}

// The demo soundtrack's
// "normal" song, a lame-made triangle of period 200, played by the
// commands on the wave-file output. MP3 is not sample-exact, so the check is
// the tone's pitch: about one sign change of the left channel every 100
// frames once the song sounds.
TEST(SoundOutput, DemoSongReachesTheWaveFile)
{
	vexltest::EngineLaunch launch = WindowedLaunch();
	ASSERT_FALSE(launch.env.empty()) << "no X server for the client's window";
	launch.args = {"+set", "developer", "1", "+set", "s_khz", "44", "+loadsoundtrack", "music/demo.mus",
	               "+playsong", "normal",
	               "+wait", "6000", "+wait", "6000", "+quit"};
	launch.files = {{".openalrc", "(define devices '(waveout))\n"}};
	const EngineRun run = RunEngine(launch, "", kEngineSeconds);
	EXPECT_EQ(run.status, 0) << run.err;

	std::string header;
	const std::vector<int> frames = WaveOutputFrames(run.home, &header);
	size_t start = 0;
	while (start < frames.size() && std::abs(frames[start]) < 200) {
		start++;
	}
	start -= start % 2;
	constexpr size_t kWindow = 4410;
	ASSERT_GE(frames.size(), start + kWindow * 2) << "the song is not in the file";
	int changes = 0;
	for (size_t i = 1; i < kWindow; i++) {
		changes += (frames[start + i * 2] < 0) != (frames[start + (i - 1) * 2] < 0);
	}
	EXPECT_NEAR(changes, 44, 4);
}

}  // namespace
