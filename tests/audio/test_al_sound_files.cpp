// Sound files made by ordinary tools (an MP3 encoder, a sound editor's
// ADPCM writer), played through the loaders found by name and heard in the
// wave-file back end's output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "audio/alext_public.h"
#include "audio/alut/alut_adpcm.h"
#include "audio/alut/alut_mp3.h"
#include "audio/audioconvert/ac_wave.h"
#include "tests/audio/wavefile_support.h"

namespace {

using namespace wavefile;

// How a file of the table was made: lame's info tag in its first frame,
// none (lame -t), an ID3v2 tag before the frames that holds a title, or
// the info tag with its checksum no longer holding (as an older encoder's
// tag, whose frame still holds no sound).
enum class Tagging { info, none, id3, unchecked };

struct Mp3Case {
	int rate, channels;
	Tagging tagging;
};

// Half a second of a tone at the case's rate: 1500 Hz in a mono file, 440
// Hz on the left and 1500 Hz on the right in a stereo one. A stream decoded
// with another rate's band layout keeps its lowest bands, and so a low
// tone, but not a higher one. Encoded by lame at the case's rate; the tone
// starts at its peak, as the soundtrack's do: the encoder's delay before it
// then holds noise. Bit rates are such that lame's tag fits in a frame.
std::string Mp3Command(const Mp3Case &c, const std::string &wav, const std::string &mp3)
{
	char khz[16];
	snprintf(khz, sizeof(khz), "%g", c.rate / 1000.0);
	const int kbps = c.channels == 1 ? (c.rate < 16000 ? 32 : 64) : (c.rate < 32000 ? 64 : 128);
	std::string lame = "lame --quiet -b " + std::to_string(kbps) + (c.channels == 1 ? " -m m" : "") + " --resample " + khz;
	if (c.tagging == Tagging::none) {
		lame += " -t";
	} else if (c.tagging == Tagging::id3) {
		lame += " --id3v2-only --tt Tone";
	}
	return "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 " +
	       vexltest::ShellQuote(wav) + " synth 0.5" + (c.channels == 2 ? " sine 440 0 25" : "") + " sine 1500 0 25" +
	       " vol 0.5 && " + lame + " " + vexltest::ShellQuote(wav) + " " + vexltest::ShellQuote(mp3);
}

std::string CaseName(const Mp3Case &c)
{
	static const char *const kTagging[] = {"info", "none", "id3", "unchecked"};
	return std::to_string(c.rate) + "-" + std::to_string(c.channels) + "-" + kTagging[static_cast<int>(c.tagging)];
}

class Mp3Files : public WaveFileTest {
public:
	// Every file of the table, made once for the program and side by side:
	// the encoder is the slow part.
	static void SetUpTestSuite()
	{
		const fs::path folder = vexltest::MakeTempDir("mp3files");
		ASSERT_FALSE(folder.empty());
		std::string script;
		for (const Mp3Case &c : Cases()) {
			const std::string name = (folder / CaseName(c)).string();
			script += "( " + Mp3Command(c, name + ".wav", name + ".mp3") + " ) &\n";
		}
		vexltest::WriteText(folder / "make.sh", script + "wait\n");
		EXPECT_EQ(vexltest::RunCommand("sh " + vexltest::ShellQuote((folder / "make.sh").string())).status, 0);
		for (const Mp3Case &c : Cases()) {
			std::string &mp3 = Made()[CaseName(c)];
			mp3 = vexltest::ReadText(folder / (CaseName(c) + ".mp3"));
			const size_t encoder = mp3.find("LAME", mp3.find("Info"));
			if (c.tagging == Tagging::unchecked && encoder < 400) {
				mp3[encoder + 4] ^= 1;  // inside what the checksum covers
			}
		}
		fs::remove_all(folder);
	}
	static std::vector<Mp3Case> &Cases()
	{
		static std::vector<Mp3Case> cases;
		if (cases.empty()) {
			for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
				for (int channels : {1, 2}) {
					for (Tagging t : {Tagging::info, Tagging::none, Tagging::id3}) {
						cases.push_back({rate, channels, t});
					}
					if (rate == 11025 || rate == 22050 || rate == 44100) {
						cases.push_back({rate, channels, Tagging::unchecked});
					}
				}
			}
		}
		return cases;
	}
	static std::map<std::string, std::string> &Made()
	{
		static std::map<std::string, std::string> made;
		return made;
	}
	static const std::string &File(const Mp3Case &c) { return Made()[CaseName(c)]; }
	void PlayEveryCase(ALint mixing);
	ALuint Load(const std::string &bytes)
	{
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		auto load = reinterpret_cast<PFNalutLoadMP3_BREM>(alGetProcAddress("alutLoadMP3_BREM"));
		EXPECT_NE(load, nullptr);
		if (!load || !load(bid, bytes.data(), static_cast<ALint>(bytes.size()))) {
			alDeleteBuffers(1, &bid);
			return 0;
		}
		return bid;
	}
};

// Files as people make them, at every rate, mono and stereo, with and
// without the encoder's tag and with a title tag before the frames: each
// plays at its pitch and length with nothing before it, or (8 kHz, whose
// bands no rate the decoder knows shares) is refused with a message naming
// the rate. Never noise. The output is paced as a device's: one test per
// mixing rate, so that they can run side by side.
void Mp3Files::PlayEveryCase(ALint mixing)
{
	for (const Mp3Case &c : Cases()) {
		SCOPED_TRACE(CaseName(c) + ", mixed at " + std::to_string(mixing));
		const std::string &mp3 = File(c);
		ASSERT_GT(mp3.size(), 100u);
		Open(mixing);
		testing::internal::CaptureStderr();
		const ALuint bid = Load(mp3);
		const std::string err = testing::internal::GetCapturedStderr();
		if (c.rate == 8000) {
			EXPECT_EQ(bid, 0u);
			EXPECT_NE(err.find(std::to_string(c.rate) + " Hz"), std::string::npos) << err;
			Close();
			continue;
		}
		ASSERT_NE(bid, 0u) << err;
		EXPECT_EQ(BufferInt(bid, AL_CHANNELS), c.channels);
		const Heard heard = PlayToClose(bid);
		ASSERT_EQ(heard.channels, 2);
		const Tone left = Measure(heard.left, heard.rate), right = Measure(heard.right, heard.rate);
		const double high = 1500, low = c.channels == 2 ? 440 : high;
		EXPECT_NEAR(left.hz, low, low / 100);
		EXPECT_NEAR(right.hz, high, high / 100);
		EXPECT_NEAR(left.seconds, 0.5, 0.01);
		EXPECT_NEAR(right.seconds, 0.5, 0.01);
		// The encoder's delay is not heard: the sound starts with the tone.
		EXPECT_LT(left.before, 1.0 / 64);
		EXPECT_LT(right.before, 1.0 / 64);
	}
}

TEST_F(Mp3Files, EveryRateChannelCountAndTagPlaysRightMixedAt22050)
{
	PlayEveryCase(22050);
}

TEST_F(Mp3Files, EveryRateChannelCountAndTagPlaysRightMixedAt44100)
{
	PlayEveryCase(44100);
}

// The stream's length, pulled at its own rate: the tone the encoder was
// given, to the sample, when its tag says how long that was; without the
// tag, what the stream's own frames hold after the delays, which is the
// tone and less than a frame of the encoder's padding, and none of the
// silent frames that carry the decoder's synthesis out.
TEST_F(Mp3Files, AStreamIsAsLongAsTheEncoderWroteIt)
{
	Open(22050);
	for (const Mp3Case &c : Cases()) {
		if (c.rate == 8000 || (c.tagging != Tagging::info && c.tagging != Tagging::none)) {
			continue;
		}
		SCOPED_TRACE(CaseName(c));
		const ALuint bid = Load(File(c));
		ASSERT_NE(bid, 0u);
		const ALenum format = c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
		std::vector<ALshort> out(4096);
		size_t samples = 0;
		ALint got = 0;
		for (int i = 0; i < 1000 && (got = MP3_Callback(1, bid, out.data(), format, c.rate, 4096)) == 4096; i++) {
			samples += 4096;
		}
		ASSERT_GE(got, 0);
		samples = (samples + static_cast<size_t>(got)) / static_cast<size_t>(c.channels);
		const size_t tone = static_cast<size_t>(c.rate) / 2, frame = c.rate >= 32000 ? 1152 : 576;
		if (c.tagging == Tagging::info) {
			EXPECT_EQ(samples, tone);
		} else {
			EXPECT_GE(samples, tone);
			EXPECT_LT(samples, tone + frame);
		}
		alDeleteBuffers(1, &bid);
	}
}

// Every cut of a small file, from one byte to two whole frames after the
// encoder's first (its tag frame): refused, or played to its end and
// started again, and nothing read outside the bytes.
TEST_F(WaveFileTest, EveryCutOfAnMp3LoadsAsNothingOrPlays)
{
	Open(44100);
	const std::string mp3 = Make("tone.mp3", "-r 44100 -c 1 -b 16", "synth 0.5 sine 440 0 25 vol 0.5", "lame --quiet");
	const size_t frame = 417;  // 128 kbps at 44.1 kHz, unpadded
	std::vector<ALshort> out(4096);
	ALuint bid = 0;
	alGenBuffers(1, &bid);
	auto load = reinterpret_cast<PFNalutLoadMP3_BREM>(alGetProcAddress("alutLoadMP3_BREM"));
	ASSERT_NE(load, nullptr);
	int played = 0;
	for (size_t cut = 1; cut <= 3 * frame + 2; cut++) {
		SCOPED_TRACE(cut);
		// Bytes of their own, so that a read past the cut is caught.
		std::vector<char> bytes(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(cut));
		if (!load(bid, bytes.data(), static_cast<ALint>(bytes.size()))) {
			EXPECT_LT(cut, frame + 4);  // the tag frame alone holds no sound, but loads
			continue;
		}
		played++;
		ALint got = 0;
		for (int i = 0; i < 64 && (got = MP3_Callback(1, bid, out.data(), AL_FORMAT_MONO16, 44100, 4096)) == 4096; i++) {
		}
		EXPECT_GE(got, 0);
		EXPECT_LT(got, 4096);
	}
	EXPECT_GT(played, 0);
	alDeleteBuffers(1, &bid);
}

// ADPCM at half the mixing rate and at the mixing rate: the IMA file from
// the sound editor and a raw nibble stream of the same tone.
TEST_F(WaveFileTest, AdpcmPlaysAtItsOwnRate)
{
	const std::string ima = Make("tone-ima.wav", "-r 22050 -c 1 -e ima-adpcm", "synth 0.5 sine 440 vol 0.5");
	std::vector<ALshort> pcm(11026);  // whole bytes of nibbles
	for (size_t k = 0; k < pcm.size(); k++) {
		pcm[k] = static_cast<ALshort>(std::lround(16000 * std::sin(2 * M_PI * 440 * static_cast<double>(k) / 22050)));
	}
	std::vector<ALubyte> raw(pcm.size() / 2);
	ADPCMState state{};
	ac_adpcm_coder(pcm.data(), raw.data(), static_cast<ALuint>(pcm.size()), &state);
	for (ALint mixing : {22050, 44100}) {
		for (const char *coding : {"ima", "raw"}) {
			SCOPED_TRACE(std::string(coding) + " mixed at " + std::to_string(mixing));
			Open(mixing);
			ALuint bid = 0;
			alGenBuffers(1, &bid);
			if (coding[0] == 'i') {
				IMAADPCMInfo info{};
				ALuint size = 0;
				const void *data = ac_getWAVEadpcm_info(ima.data(), static_cast<ALuint>(ima.size()), &size, &info);
				ASSERT_NE(data, nullptr);
				ASSERT_TRUE(alutLoadIMA_ADPCMData_BREM(bid, data, size, &info));
			} else {
				ASSERT_TRUE(alutLoadRAW_ADPCMData_BREM(bid, raw.data(), static_cast<ALuint>(raw.size()), 22050,
				                                       AL_FORMAT_MONO16));
			}
			const Heard heard = PlayToClose(bid);
			const Tone left = Measure(heard.left, heard.rate);
			EXPECT_NEAR(left.hz, 440, 4.4);
			EXPECT_NEAR(left.seconds, 0.5, 0.01);
		}
	}
}

}  // namespace
