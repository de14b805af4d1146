// Sound files made by ordinary tools (an MP3 encoder, a sound editor's
// ADPCM writer), played through the loaders found by name and heard in the
// wave-file back end's output.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/alext_public.h"
#include "audio/alut/alut_adpcm.h"
#include "audio/alut/alut_mp3.h"
#include "audio/audioconvert/ac_wave.h"
#include "tests/audio/wavefile_support.h"

namespace {

using namespace wavefile;

class Mp3Files : public WaveFileTest {
public:
	// Half a second of 440 Hz on the left (and 660 Hz on the right), at the
	// file's rate, encoded at that rate with the encoder's options. The tone
	// starts at its peak, as the soundtrack's do: the encoder's delay before
	// it then holds noise.
	std::string Mp3(int rate, int channels, const std::string &options = "")
	{
		const std::string name = "tone-" + std::to_string(rate) + "-" + std::to_string(channels) + ".mp3";
		const std::string khz = std::to_string(rate / 1000) + "." + std::to_string(rate % 1000);
		return Make(name, "-r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16",
		            std::string("synth 0.5 sine 440 0 25") + (channels == 2 ? " sine 660 0 25" : "") + " vol 0.5",
		            "lame --quiet " + options + " --resample " + khz);
	}
	ALuint Load(const std::string &bytes)
	{
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		auto load = reinterpret_cast<PFNalutLoadMP3_BREM>(alGetProcAddress("alutLoadMP3_BREM"));
		EXPECT_NE(load, nullptr);
		if (!load || !load(bid, bytes.data(), static_cast<ALint>(bytes.size()))) {
			return 0;
		}
		return bid;
	}
};

TEST_F(Mp3Files, EveryRateAndChannelCountPlaysAtItsPitchAndLength)
{
	// The encoder's least bit rates (16 kbps and below) make frames from
	// which the decoder loses part of a frame: the mono file takes 32 kbps.
	// The mono ones at 44.1 and 22.05 kHz are made as the soundtrack's songs.
	const struct {
		int rate, channels;
		const char *options;
	} files[] = {{22050, 2, ""},         {32000, 2, ""},           {44100, 2, ""},
	             {48000, 2, ""},         {11025, 1, "-b 32"},      {44100, 1, "-m m -b 64"},
	             {22050, 1, "-m m -b 64"}};
	for (ALint mixing : {22050, 44100}) {
		for (const auto &f : files) {
			SCOPED_TRACE(std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) + " channels, mixed at " +
			             std::to_string(mixing));
			const std::string mp3 = Mp3(f.rate, f.channels, f.options);
			Open(mixing);
			const ALuint bid = Load(mp3);
			ASSERT_NE(bid, 0u);
			EXPECT_EQ(BufferInt(bid, AL_CHANNELS), f.channels);
			const ALuint sid = MakeSource(bid);
			PlayToEnd(sid);
			alDeleteSources(1, &sid);
			alDeleteBuffers(1, &bid);
			const Heard heard = Close();
			ASSERT_EQ(heard.channels, 2);
			const Tone left = Measure(heard.left, heard.rate), right = Measure(heard.right, heard.rate);
			EXPECT_NEAR(left.hz, 440, 4.4);
			EXPECT_NEAR(right.hz, f.channels == 2 ? 660 : 440, f.channels == 2 ? 6.6 : 4.4);
			EXPECT_NEAR(left.seconds, 0.5, 0.01);
			EXPECT_NEAR(right.seconds, 0.5, 0.01);
			// The encoder's delay is not heard: the sound starts with the tone.
			EXPECT_LT(left.before, 1.0 / 64);
			EXPECT_LT(right.before, 1.0 / 64);
		}
	}
}

// Every cut of a small file, from one byte to two whole frames after the
// encoder's first (its tag frame): refused, or played to its end and
// started again, and nothing read outside the bytes.
TEST_F(Mp3Files, EveryCutOfAFileLoadsAsNothingOrPlays)
{
	Open(44100);
	const std::string mp3 = Mp3(44100, 1);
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
			const ALuint sid = MakeSource(bid);
			PlayToEnd(sid);
			alDeleteSources(1, &sid);
			alDeleteBuffers(1, &bid);
			const Heard heard = Close();
			const Tone left = Measure(heard.left, heard.rate);
			EXPECT_NEAR(left.hz, 440, 4.4);
			EXPECT_NEAR(left.seconds, 0.5, 0.01);
		}
	}
}

}  // namespace
