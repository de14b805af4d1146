// The engine plays a sound through its audio library into a wave file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kToneSamples = 4410;

// Little-endian 16-bit samples from hex text.
std::vector<int> SamplesFromHex(const std::string &hex)
{
	std::vector<int> out;
	for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
		const unsigned lo = std::stoul(hex.substr(i, 2), nullptr, 16);
		const unsigned hi = std::stoul(hex.substr(i + 2, 2), nullptr, 16);
		out.push_back(static_cast<int16_t>(lo | (hi << 8)));
	}
	return out;
}

// "+play" of a tone at unity gain (no sound-info entry) on
// the wave-file output leaves, after leading silence, the tone's samples
// on both channels.
TEST(SoundOutput, PlayedToneReachesTheWaveFile)
{
	const fs::path scratch = vexltest::MakeTempDir("tone");
	ASSERT_FALSE(scratch.empty());
	const fs::path tone = scratch / "e2e_tone.wav";
	vexltest::WriteText(scratch / "jobs.json", "[{\"out\":" + vexltest::JsonString(tone.string()) +
	                                               ",\"rate\":44100,\"bits\":16,\"tone\":[" +
	                                               std::to_string(kToneSamples) + ",100]}]");
	ASSERT_EQ(vexltest::RunCommand(vexltest::FixtureWriter("wav.py") + " batch " +
	                               vexltest::ShellQuote((scratch / "jobs.json").string()))
	              .status,
	          0);
	const std::string toneFile = vexltest::ReadText(tone);
	ASSERT_EQ(toneFile.size(), 44u + kToneSamples * 2);
	std::vector<int> expected;
	for (size_t i = 44; i + 1 < toneFile.size(); i += 2) {
		expected.push_back(static_cast<int16_t>(static_cast<uint8_t>(toneFile[i]) |
		                                        (static_cast<uint8_t>(toneFile[i + 1]) << 8)));
	}

	// The client opens its window on the X server the GL tests share.
	const std::string display = vexltest::ReadText(fs::path(VEXL_BINARY_DIR) / "xvfb" / "display");
	ASSERT_FALSE(display.empty()) << "no X server for the client's window";
	vexltest::EngineLaunch launch;
	launch.videoDriver = "x11";
	launch.env = {{"DISPLAY", ":" + display.substr(0, display.find_first_of("\r\n"))},
	              {"LIBGL_ALWAYS_SOFTWARE", "1"},
	              {"GALLIUM_DRIVER", "llvmpipe"}};
	launch.args = {"+set", "s_khz", "44", "+play", "sound/e2e_tone", "+wait", "500", "+quit"};
	launch.files = {{".openalrc", "(define devices '(waveout))\n"},
	                {".brem/vexl2/vexl/sound/e2e_tone.wav", toneFile}};
	const EngineRun run = RunEngine(launch, "");
	fs::remove_all(scratch);
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.err.find("44100KHz sound."), std::string::npos) << run.err;

	const vexltest::CommandResult read =
	    vexltest::RunCommand(vexltest::FixtureWriter("wav_reader.py") + " " +
	                         vexltest::ShellQuote(run.home + "/openal-0.wav"));
	ASSERT_EQ(read.status, 0) << read.output;
	std::istringstream lines(read.output);
	std::string header, hex;
	std::getline(lines, header);
	std::getline(lines, hex);
	EXPECT_NE(header.find("channels=2 rate=44100"), std::string::npos) << header;
	EXPECT_NE(header.find("bits=16"), std::string::npos) << header;
	const std::vector<int> frames = SamplesFromHex(hex);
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

}  // namespace
