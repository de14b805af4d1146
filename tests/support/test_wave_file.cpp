// The tests' wave-file reader gives the samples of PCM files of whole
// 16-bit frames, finished or still written, and refuses any other file with
// its reason rather than hand a test samples read the wrong way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/wave_file.h"

namespace {

namespace fs = std::filesystem;

TEST(WaveFileReader, ReadsPcmOfWhole16BitFramesAndRefusesTheRest)
{
	const fs::path dir = vexltest::MakeTempDir("wavereader");
	ASSERT_FALSE(dir.empty());
	const struct {
		const char *name;
		std::string fields;   // the fixture writer's fields of the file
		const char *refused;  // a part of the reason given; null when read
	} cases[] = {
		{"pcm", R"("channels": 2, "samples": [1, -2, 3, -4])", nullptr},
		{"float", R"("channels": 2, "format": 3, "samples": [1, -2, 3, -4])", "not PCM"},
		{"adpcm", R"("channels": 2, "format": 2, "samples": [1, -2, 3, -4])", "not PCM"},
		{"partial", R"("channels": 2, "samples": [1, -2, 3])", "not a whole number of 4-byte frames"},
		{"8-bit", R"("channels": 2, "bits": 8, "samples": [1, 2, 3, 4])", "does not hold 16-bit frames"},
	};
	std::string jobs = "[";
	for (const auto &c : cases) {
		jobs += std::string(jobs.size() > 1 ? ", " : "") + "{\"out\": " +
		        vexltest::JsonString((dir / c.name).string()) + ", " + c.fields + "}";
	}
	vexltest::WriteText(dir / "jobs.json", jobs + "]");
	const vexltest::CommandResult written = vexltest::RunCommand(
	    vexltest::FixtureWriter("wav.py") + " batch " + vexltest::ShellQuote((dir / "jobs.json").string()));
	ASSERT_EQ(written.status, 0) << written.output;
	for (const auto &c : cases) {
		for (vexltest::WaveFile file : {vexltest::WaveFile::Finished, vexltest::WaveFile::Unfinished}) {
			SCOPED_TRACE(testing::Message() << c.name
			                                << (file == vexltest::WaveFile::Finished ? ", finished" : ", unfinished"));
			const vexltest::WaveSound wave = vexltest::ReadWave((dir / c.name).string(), file);
			if (!c.refused) {
				EXPECT_EQ(wave.channels, 2) << wave.header;
				EXPECT_EQ(wave.samples, (std::vector<int>{1, -2, 3, -4}));
				continue;
			}
			EXPECT_EQ(wave.channels, 0) << wave.header;
			EXPECT_TRUE(wave.samples.empty());
			EXPECT_NE(wave.header.find(c.refused), std::string::npos) << wave.header;
		}
	}
	fs::remove_all(dir);
}

}  // namespace
