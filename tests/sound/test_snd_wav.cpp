// WAV loading: the stored samples against the writer's own resampling, and
// damaged files that must register as no sound.
#include "sound_fixture.h"

using namespace sound_test;

namespace {

// The first two values are the extremes of the range, where scaling mistakes show up. The rest are
// spread by a fixed step and wrapped into range: for i = 2, 16 bits gives 3554 - 32768 = -29214
// and 8 bits gives 74. 8-bit values run from 0 to 255, as WAV files hold them.
std::string SampleList(int bits, int count)
{
	std::string list = "[";
	for (int i = 0; i < count; i++) {
		int v;
		if (bits == 16) {
			v = i == 0 ? -32768 : i == 1 ? 32767 : (i * 1777) % 65536 - 32768;
		} else {
			v = i == 0 ? 0 : i == 1 ? 255 : (i * 37) % 256;
		}
		list += (i ? "," : "") + std::to_string(v);
	}
	return list + "]";
}

// Turns the loaded samples into ints so that both widths compare the same way. The length counts
// samples, so a 16-bit sample i starts at byte i * 2.
std::vector<int> Stored(const sfx_t &sfx)
{
	std::vector<int> out;
	for (int i = 0; i < sfx.length; i++) {
		if (sfx.width == 2) {
			short s;
			memcpy(&s, sfx.data + i * 2, 2);
			out.push_back(s);
		} else {
			// Loaded 8-bit samples are read as signed, so a byte of 255 becomes -1. Without the
			// cast it would compare as 255.
			out.push_back((signed char)sfx.data[i]);
		}
	}
	return out;
}

// Reading stops at the first token that isn't a number, and an empty line gives an empty list.
std::vector<int> Numbers(const std::string &line)
{
	std::vector<int> out;
	std::istringstream in(line);
	for (int v; in >> v;) {
		out.push_back(v);
	}
	return out;
}

}  // namespace

// Covers 4 rates, 2 sample sizes and both s_loadas8bit settings, 16 cases, plus one with an extra
// chunk. The index ties everything together: case i is file w<i>.wav and line i of the writer's
// output.
TEST_F(SoundTest, StoredSamplesMatchTheResampledFile)
{
	struct Case {
		int rate, bits, as8bit;
		std::string extra;
	};
	std::vector<Case> cases;
	for (int rate : {11025, 22050, 44100, 48000}) {
		for (int bits : {8, 16}) {
			for (int as8bit : {0, 1}) {
				cases.push_back({rate, bits, as8bit, ""});
			}
		}
	}
	// An odd chunk before "fmt " is followed by its pad byte.
	cases.push_back({22050, 16, 0, R"(, "before": [{"id": "LIST", "size": 3}])"});

	for (size_t i = 0; i < cases.size(); i++) {
		const Case &c = cases[i];
		QueueWav("sound/w" + std::to_string(i) + ".wav",
		         "\"rate\":" + std::to_string(c.rate) + ",\"bits\":" + std::to_string(c.bits) +
		             ",\"samples\":" + SampleList(c.bits, 37) + ",\"expect\":{\"loadas8bit\":" +
		             std::to_string(c.as8bit) + "}" + c.extra);
	}
	const std::vector<std::string> expected = FlushWriters();
	// Stops the test here if a line is missing, since expected[i] below would otherwise read past
	// the end.
	ASSERT_EQ(expected.size(), cases.size());
	StartSound();

	for (size_t i = 0; i < cases.size(); i++) {
		const Case &c = cases[i];
		const std::string what = std::to_string(c.rate) + " Hz " + std::to_string(c.bits) + " bits as8bit " +
		                         std::to_string(c.as8bit) + c.extra;
		// The setting takes effect when a file is loaded, so it is set before each registration.
		// Each case has its own file name, so no earlier load is reused.
		Cvar_Set("s_loadas8bit", c.as8bit ? "1" : "0");
		const sfxHandle_t sfx = S_RegisterSound(("sound/w" + std::to_string(i) + ".wav").c_str());
		ASSERT_GT(sfx, 0) << what;
		// With s_loadas8bit on, a 16-bit file is also stored in one byte per sample. Otherwise the
		// width follows the file: 16 / 8 = 2.
		EXPECT_EQ(s_knownSfx[sfx].width, c.as8bit ? 1 : c.bits / 8) << what;
		EXPECT_EQ(Stored(s_knownSfx[sfx]), Numbers(expected[i])) << what;
	}
}

TEST_F(SoundTest, DamagedWavFilesRegisterAsNoSound)
{
	const std::string stereo = "%s is a stereo wav file\n";
	// A file without a usable RIFF or fmt chunk gets the stereo message as well, so these texts
	// hold two lines. A missing data chunk prints just its own.
	const std::string riff = "Missing RIFF/WAVE chunks\n" + stereo;
	const std::string fmt = "Missing fmt chunk\n" + stereo;
	const std::string data = "Missing data chunk\n";
	const std::string width = "%s is not an 8 or 16 bit wav file\n";
	// Cuts are byte offsets into a 44-byte header: RIFF/WAVE fills bytes 0 to 11, the fmt chunk 12
	// to 35 and the data chunk's header 36 to 43. A cut at 26 therefore ends inside the rate,
	// which starts at 24.
	struct {
		const char *fields;
		std::string printed;
	} const cases[] = {
	    // Cut inside each field of the header.
	    {R"("cut": 2)", riff},  // "RIFF"
	    {R"("cut": 6)", riff},  // its length
	    {R"("cut": 10)", riff},  // "WAVE"
	    {R"("cut": 14)", fmt},  // "fmt "
	    {R"("cut": 18)", fmt},  // its length
	    {R"("cut": 21)", fmt},  // format
	    {R"("cut": 23)", fmt},  // channels
	    {R"("cut": 26)", fmt},  // rate
	    {R"("cut": 30)", fmt},  // bytes per second
	    {R"("cut": 33)", fmt},  // block size
	    {R"("cut": 35)", fmt},  // bits
	    {R"("cut": 38)", data},  // "data"
	    {R"("cut": 42)", data},  // its length
	    // Lying lengths.
	    {R"("fmt_length": 1000)", data},
	    {R"("fmt_length": -4)", fmt},
	    {R"("before": [{"id": "LIST", "size": 2, "length": 100000}])", fmt},
	    {R"("before": [{"id": "LIST", "size": 2, "length": -2}])", fmt},
	    {R"("riff_length": -8)", riff},
	    // Formats this loader refuses.
	    {R"("bits": 0)", width},
	    {R"("bits": 4)", width},
	    {R"("bits": 24)", width},
	    {R"("bits": 32)", width},
	    {R"("rate": 0)", "%s has an unsupported sample rate of 0 Hz\n"},
	    {R"("rate": 1)", "%s has an unsupported sample rate of 1 Hz\n"},
	    {R"("channels": 2)", stereo},
	    {R"("format": 3)", "Microsoft PCM format only\n"},
	    {R"("omit": ["data"])", data},
	    {R"("omit": ["fmt "])", fmt},
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		QueueWav("sound/bad" + std::to_string(i) + ".wav",
		         std::string(R"("samples": [1, 2, 3, 4, 5, 6], )") + cases[i].fields);
	}
	StartSound();
	// With developer off, the "Couldn't load sound" line is not printed, which leaves only the
	// loader's own reason to compare.
	Cvar_Set("developer", "0");
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const std::string name = "sound/bad" + std::to_string(i) + ".wav";
		captured.clear();
		EXPECT_EQ(S_RegisterSound(name.c_str()), 0) << cases[i].fields;
		std::string printed = cases[i].printed;
		// The name is known only inside the loop, so %s is filled in here. Texts without it stay
		// as they are.
		if (const size_t at = printed.find("%s"); at != std::string::npos) {
			printed.replace(at, 2, name);
		}
		EXPECT_EQ(captured, "Trying to load sound file " + name + "\n" + printed) << cases[i].fields;
	}
	// Checked after all the failures together: a refused file must not leave sample memory behind.
	EXPECT_EQ(Z_TagBytes(TAG_SOUND), 0);
}

TEST_F(SoundTest, DataLengthPastTheFilePlaysWhatIsThere)
{
	QueueWav("sound/long.wav", R"("samples": [10, 20, 30, 40, 50], "data_length": 100000)");
	// 49 bytes less the 44-byte header leaves 5, which is two whole 16-bit samples and one byte of
	// the third.
	QueueWav("sound/odd.wav", R"("samples": [10, 20, 30], "data_length": 100000, "cut": 49)");
	StartSound();
	const sfxHandle_t sfx = S_RegisterSound("sound/long.wav");
	ASSERT_GT(sfx, 0);
	EXPECT_EQ(Stored(s_knownSfx[sfx]), (std::vector<int>{10, 20, 30, 40, 50}));
	// Half a sample at the end is left out.
	const sfxHandle_t odd = S_RegisterSound("sound/odd.wav");
	ASSERT_GT(odd, 0);
	EXPECT_EQ(Stored(s_knownSfx[odd]), (std::vector<int>{10, 20}));
}
