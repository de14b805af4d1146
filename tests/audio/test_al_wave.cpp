// WAV images given to alBufferData (PCM, IMA and MS ADPCM made by sox),
// the chunk walk, the raw IMA/DVI coder, and images that lie about
// themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audioconvert/ac_adpcm.h"
#include "audio/audioconvert/ac_wave.h"
#include "tests/audio/wave_support.h"

namespace {

using namespace wavetest;

// Feeds WAV images, whole, patched or cut short, to alBufferData and to the converter's own entry
// points, and compares samples, sizes, error codes and the text on stderr. Tone writes a named
// tone and Sox then encodes the one of that name, so Tone has to come first. Chunk offsets found
// in an image serve both to work out expected sizes and to place the damage. The RawAdpcm tests
// need no image: they run the nibble coder and decoder directly, with the state passed between
// calls.
class WaveImages : public WaveTest {};

TEST_F(WaveImages, AdpcmImagesPlayTheirTone)
{
	struct Case {
		const char *encoding;
		int channels;
		ALenum format;
		int worst;  // the coder's own error on a triangle of amplitude 16383
	};
	// The mono images go in under the format of their own coding and the stereo ones under the
	// general wave format, so both ways in are covered.
	const Case cases[] = {
	    {"ima-adpcm", 1, AL_FORMAT_WAVE_IMA_ADPCM_BREM, 400},
	    {"ima-adpcm", 2, AL_FORMAT_WAVE_BREM, 400},
	    {"ms-adpcm", 1, AL_FORMAT_WAVE_MS_ADPCM_BREM, 1200},
	    {"ms-adpcm", 2, AL_FORMAT_WAVE_BREM, 400},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.channels));
		const std::string name = std::string("tone") + std::to_string(c.channels);
		const std::vector<ALshort> tone = MonoSamples(Tone(name, 4410, c.channels), c.channels);
		const std::string image = Sox(name, c.encoding);
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		// The rate argument is 0 because the image carries its own rate in its fmt chunk.
		alBufferData(bid, c.format, image.data(), static_cast<ALsizei>(image.size()), 0);
		ASSERT_EQ(alGetError(), AL_NO_ERROR);
		// Whole blocks: the last one is padded past the tone.
		EXPECT_GE(BufferInt(bid, AL_SIZE), 4410 * 2);
		const std::vector<ALshort> heard = Play(bid);
		const Match m = Compare(heard, tone);
		// The largest single error may be as big as the coding allows, but the rms limit is the
		// same for all cases, so large errors have to be rare.
		EXPECT_LE(m.worst, c.worst);
		EXPECT_LT(m.rms, 150);
		alDeleteBuffers(1, &bid);
	}
}

TEST_F(WaveImages, BlocksDecodeToTheirSamplesPerBlock)
{
	for (int channels : {1, 2}) {
		Tone("t", 4410, channels);
		for (const char *encoding : {"ima-adpcm", "ms-adpcm"}) {
			SCOPED_TRACE(std::string(encoding) + " " + std::to_string(channels));
			const std::string image = Sox("t", encoding);
			const ChunkAt fmt = Find(image, "fmt "), data = Find(image, "data");
			// Offsets count from the chunk's 8-byte header: 20 is byte 12 of the body, the block
			// alignment, and 26 is byte 18, the samples per block. Both fields are 16 bits wide,
			// so the cast drops the upper half of what Le32 read.
			const int align = static_cast<uint16_t>(Le32(image, fmt.header + 20));
			const int perBlock = static_cast<uint16_t>(Le32(image, fmt.header + 26));
			ALuint size = 0;
			void *out = nullptr;
			ALushort format = 0, chan = 0, rate = 0;
			ASSERT_NE(acLoadWAV(image.data(), static_cast<ALuint>(image.size()), &size, &out, &format, &chan, &rate),
			          nullptr);
			EXPECT_EQ(format, 0x8010);
			EXPECT_EQ(chan, channels);
			EXPECT_EQ(rate, 44100);
			// The division counts whole blocks, each giving perBlock samples per channel at 2
			// bytes each. Five mono blocks of 505 samples would make 5 * 505 * 2 = 5050 bytes.
			EXPECT_EQ(size, data.length / align * perBlock * channels * 2u);
			free(out);

			// These checks answer 0 for yes and -1 for no, so they can't be used as plain
			// booleans.
			EXPECT_EQ(ac_isWAVE_ANY_adpcm(image.data(), static_cast<ALuint>(image.size())), 0);
			const bool ima = std::string(encoding) == "ima-adpcm";
			EXPECT_EQ(ac_isWAVE_IMA_adpcm(image.data(), static_cast<ALuint>(image.size())), ima ? 0 : -1);
			EXPECT_EQ(ac_isWAVE_MS_adpcm(image.data(), static_cast<ALuint>(image.size())), ima ? -1 : 0);
			MSADPCMInfo spec{};
			ALuint adpcmSize = 0;
			const void *at = ac_getWAVEadpcm_info(image.data(), static_cast<ALuint>(image.size()), &adpcmSize, &spec);
			// The walk hands back a pointer into the image, just past the data chunk's header, and
			// not a copy; it lives as long as the image and is not freed.
			EXPECT_EQ(at, image.data() + data.header + 8);
			EXPECT_EQ(adpcmSize, data.length);
			EXPECT_EQ(RiffOffset(image.data(), static_cast<ALuint>(image.size()), 0x61746164 /* "data" */),
			          static_cast<ALint>(data.header + 8));
		}
	}
	const std::string pcm = Tone("pcm", 10, 1);
	EXPECT_EQ(ac_isWAVE_ANY_adpcm(pcm.data(), static_cast<ALuint>(pcm.size())), -1);
}

TEST_F(WaveImages, MsCoefficientCountsOtherThanSeven)
{
	Tone("t", 2000, 1);
	std::string image = Sox("t", "ms-adpcm");
	const ChunkAt fmt = Find(image, "fmt ");
	// Only the count changes, at byte 20 of the fmt body; the coefficient pairs behind it stay as
	// sox wrote them.
	Put16(image, fmt.header + 8 + 20, 6);
	testing::internal::CaptureStderr();
	ALuint size = 0;
	ALushort format = 0, chan = 0, rate = 0;
	// The two entry points differ here: the conversion gives up, while the info walk below
	// complains but still returns the data.
	EXPECT_EQ(ac_wave_to_pcm(image.data(), static_cast<ALuint>(image.size()), &size, &format, &chan, &rate), nullptr);
	// Zeroed first, so that a pair the walk does not read shows as 0 in the checks below.
	MSADPCMInfo spec{};
	EXPECT_NE(ac_getWAVEadpcm_info(image.data(), static_cast<ALuint>(image.size()), &size, &spec), nullptr);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Unknown set of MS_ADPCM coefficients\n"), std::string::npos) << err;
	EXPECT_NE(err.find("wNumCoeff != 7\n"), std::string::npos) << err;
	EXPECT_EQ(spec.wNumCoef, 6);
	EXPECT_EQ(spec.aCoeff[1][0], 512);  // the standard second pair is read
	EXPECT_EQ(spec.aCoeff[1][1], -256);
	EXPECT_EQ(spec.aCoeff[6][0], 0);  // the seventh is not
}

TEST_F(WaveImages, PcmChunksAreWalkedAsWritten)
{
	struct Case {
		const char *name;
		const char *job;
		bool found;     // both walkers find the samples
		const char *message;
	};
	// The message prints chunk tags as little-endian words: 0x5453494c is LIST, which was found,
	// and 0x20746d66 is "fmt ", which was wanted. The fmt chunk has to come first; other chunks
	// may stand between it and the data.
	const Case cases[] = {
	    {"list after fmt", "\"between\":[{\"id\":\"LIST\",\"size\":6}]", true, ""},
	    {"fact after fmt", "\"between\":[{\"id\":\"fact\",\"size\":4}]", true, ""},
	    {"list before fmt", "\"before\":[{\"id\":\"LIST\",\"size\":6}]", false, "ouch II magic|FMT [0x5453494c|0x20746d66]\n"},
	    // The walk steps 8 + length: an odd chunk followed by a pad byte
	    // leaves it one byte short of the next header.
	    {"odd list, no pad", "\"pad\":false,\"between\":[{\"id\":\"LIST\",\"size\":3}]", true, ""},
	    {"odd list, padded", "\"between\":[{\"id\":\"LIST\",\"size\":3}]", false, "passes the end"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string image = Wav("walk", std::string("\"samples\":[1,-2,3,-4,5,-6],") + c.job);
		ALuint size = 0;
		ALushort format = 0, chan = 0, rate = 0;
		testing::internal::CaptureStderr();
		void *pcm = ac_wave_to_pcm(image.data(), static_cast<ALuint>(image.size()), &size, &format, &chan, &rate);
		ALuint guessed = 0;
		// Unlike the converted samples, which are freed below, this result points into the image
		// and must not be freed.
		const void *at = ac_guess_wave_info(image.data(), static_cast<ALuint>(image.size()), &guessed, &format, &chan,
		                                    &rate);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(pcm != nullptr, c.found);
		EXPECT_EQ(at != nullptr, c.found);
		// A failed EXPECT does not end the test, so the pointers are checked again before memcmp
		// reads through them.
		if (c.found && pcm && at) {
			EXPECT_EQ(size, 12u);
			EXPECT_EQ(guessed, 12u);
			const ALshort want[] = {1, -2, 3, -4, 5, -6};
			EXPECT_EQ(memcmp(pcm, want, 12), 0);
			EXPECT_EQ(memcmp(at, want, 12), 0);
			EXPECT_EQ(format, 0x8010);
		} else {
			EXPECT_NE(err.find(c.message), std::string::npos) << err;
		}
		free(pcm);
	}
	// The guessing walk has its own spelling.
	const std::string before = Wav("before", "\"samples\":[1],\"before\":[{\"id\":\"LIST\",\"size\":2}]");
	ALuint size = 0;
	ALushort format = 0, chan = 0, rate = 0;
	testing::internal::CaptureStderr();
	ac_guess_info(before.data(), static_cast<ALuint>(before.size()), &size, &format, &chan, &rate);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "ouch II magic|FMT[0x5453494c|0x20746d66]\n");
}

TEST_F(WaveImages, AnUnknownWidthIsCopiedButNotPlayed)
{
	// Four samples of 3 bytes each: the 12 bytes expected below.
	const std::string image = Wav("w24", "\"bits\":24,\"samples\":[0,0,0,0]");
	ALuint size = 0;
	ALushort format = 0x1234, chan = 0, rate = 0;
	testing::internal::CaptureStderr();
	void *pcm = ac_wave_to_pcm(image.data(), static_cast<ALuint>(image.size()), &size, &format, &chan, &rate);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown bits 24\n");
	ASSERT_NE(pcm, nullptr);
	EXPECT_EQ(size, 12u);
	EXPECT_EQ(format, 0x1234);  // left as it was
	free(pcm);

	ALuint bid = 0;
	alGenBuffers(1, &bid);
	testing::internal::CaptureStderr();
	alBufferData(bid, AL_FORMAT_WAVE_BREM, image.data(), static_cast<ALsizei>(image.size()), 0);
	const std::string err = testing::internal::GetCapturedStderr();
	// The text is matched as the library prints it, spelling included.
	EXPECT_NE(err.find("[../audioconvert/ac_misc:173] Couldn't build audio convertion data structure."),
	          std::string::npos)
	    << err;
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
	EXPECT_EQ(BufferInt(bid, AL_SIZE), 0);
}

TEST_F(WaveImages, BrokenImagesFailWithAMessage)
{
	Tone("t", 2000, 1);
	const std::string ima = Sox("t", "ima-adpcm"), ms = Sox("t", "ms-adpcm");
	const std::string pcm = Tone("p", 100, 1);
	struct Case {
		std::string name;
		std::string image;
	};
	std::vector<Case> cases;
	// Cut at, and inside, every chunk header.
	for (const std::string *image : {&pcm, &ima, &ms}) {
		for (const ChunkAt &c : Chunks(*image)) {
			cases.push_back({"cut at " + c.tag, image->substr(0, c.header)});
			// Six bytes into the header leaves the tag and only two of the four length bytes.
			cases.push_back({"cut in " + c.tag, image->substr(0, c.header + 6)});
		}
	}
	// Takes the image by value, so the source stays whole for the next case. The position counts
	// from the chunk's header: 4 is its length field, 8 the first byte of its body.
	auto patched = [](std::string image, const char *tag, size_t at, int bytes, uint32_t value) {
		const size_t where = Find(image, tag).header + at;
		if (bytes == 1) {
			image[where] = static_cast<char>(value);
		} else if (bytes == 2) {
			Put16(image, where, static_cast<int>(value));
		} else {
			Put32(image, where, value);
		}
		return image;
	};
	cases.push_back({"data past the end", patched(pcm, "data", 4, 4, 1000)});
	// Read as signed this is -16, and a walk that steps 8 + length would go back 8 bytes.
	cases.push_back({"data length negative", patched(pcm, "data", 4, 4, 0xFFFFFFF0u)});
	cases.push_back({"fmt length negative", patched(pcm, "fmt ", 4, 4, 0x80000000u)});
	// Positive, but only 15 below the signed 32-bit maximum, so adding the header size and the
	// chunk's offset overflows.
	cases.push_back({"fmt past the end", patched(ima, "fmt ", 4, 4, 0x7FFFFFF0u)});
	cases.push_back({"data before fmt", Wav("first", "\"samples\":[1],\"before\":[{\"id\":\"data\",\"size\":4}]")});
	// The alignment divides the data length when blocks are counted, so 0 has to be refused before
	// that.
	cases.push_back({"block alignment 0", patched(ima, "fmt ", 8 + 12, 2, 0)});
	// 256 bytes hold at most 512 nibbles, far fewer than 2000 samples.
	cases.push_back({"2000 samples per block in 256", patched(ima, "fmt ", 8 + 18, 2, 2000)});
	cases.push_back({"3 channels (IMA)", patched(ima, "fmt ", 8 + 2, 2, 3)});
	cases.push_back({"3 channels (MS)", patched(ms, "fmt ", 8 + 2, 2, 3)});
	// An MS block opens with its predictor, an index into the coefficient pairs; with seven pairs
	// the last valid one is 6.
	cases.push_back({"predictor 9", patched(ms, "data", 8, 1, 9)});
	// An IMA block opens with a 16-bit sample and then the step index, which has to lie in 0 to
	// 88, the range of the step table.
	cases.push_back({"step index 100", patched(ima, "data", 8 + 2, 1, 100)});
	cases.push_back({"0 coefficient pairs", patched(ms, "fmt ", 8 + 20, 2, 0)});
	cases.push_back({"200 coefficient pairs", patched(ms, "fmt ", 8 + 20, 2, 200)});
	cases.push_back({"less than a block", ima.substr(0, Find(ima, "data").header + 8 + 100)});
	cases.push_back({"unknown format tag", patched(pcm, "fmt ", 8, 2, 0x55)});
	cases.push_back({"empty", ""});

	ALuint bid = 0;
	alGenBuffers(1, &bid);
	const std::vector<ALshort> kept = {1, 2, 3};
	// Known contents of 6 bytes, so that a failed load which touched the buffer would show in its
	// size.
	alBufferData(bid, AL_FORMAT_MONO16, kept.data(), 6, 44100);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		testing::internal::CaptureStderr();
		alBufferData(bid, AL_FORMAT_WAVE_BREM, c.image.data(), static_cast<ALsizei>(c.image.size()), 0);
		const std::string err = testing::internal::GetCapturedStderr();
		// Reading the error also clears it, so the next case starts without one.
		EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
		EXPECT_FALSE(err.empty());
		EXPECT_EQ(BufferInt(bid, AL_SIZE), 6);  // the buffer keeps its data

		// The ADPCM walk refuses the same images, or hands back data
		// that lie inside them.
		MSADPCMInfo spec{};
		ALuint size = 0;
		testing::internal::CaptureStderr();
		const char *at = static_cast<const char *>(
		    ac_getWAVEadpcm_info(c.image.data(), static_cast<ALuint>(c.image.size()), &size, &spec));
		testing::internal::GetCapturedStderr();
		if (at) {
			// The end is checked, not just the start: a length taken from a damaged header could
			// reach past the image.
			EXPECT_LE(at + size, c.image.data() + c.image.size());
		}
	}
}

TEST(RawAdpcm, TheCoderRoundTripsATone)
{
	std::vector<ALshort> tone(2000);
	for (size_t i = 0; i < tone.size(); i++) {
		const double phase = static_cast<double>(i % 100) / 100;
		// A triangle with a period of 100 samples: -16383 at i = 0, 0 at 25, 16383 at 50, and down
		// again.
		tone[i] = static_cast<ALshort>((phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase) * 16383);
	}
	std::vector<ALubyte> coded(tone.size() / 2);
	// The raw stream has no header to carry a starting state, so coder and decoder must both begin
	// from the same zeroed one.
	ADPCMState coder{}, decoder{};
	ac_adpcm_coder(tone.data(), coded.data(), static_cast<ALuint>(tone.size()), &coder);
	std::vector<ALshort> decoded(tone.size());
	ac_adpcm_decoder(coded.data(), decoded.data(), static_cast<ALuint>(decoded.size()), &decoder, 0);
	// The decoder follows the coder's own reconstruction to the end.
	EXPECT_EQ(decoder.valprev, coder.valprev);
	EXPECT_EQ(decoder.index, coder.index);
	// The first period adapts from the smallest step; then it follows.
	const Match m = Compare(std::vector<ALshort>(decoded.begin() + 100, decoded.end()),
	                        std::vector<ALshort>(tone.begin() + 100, tone.end()));
	EXPECT_LT(m.worst, 200);
	EXPECT_LT(m.rms, 100);

	// In pieces, the state carries on where the last piece ended.
	std::vector<ALshort> pieces(tone.size());
	ADPCMState state{};
	ac_adpcm_decoder(coded.data(), pieces.data(), 3, &state, 0);
	// The last argument counts nibbles from the start of the coded bytes, so the pointer is not
	// advanced. Three samples are done, and the next is the low half of the second byte.
	ac_adpcm_decoder(coded.data(), pieces.data() + 3, static_cast<ALuint>(tone.size() - 3), &state, 3);
	EXPECT_EQ(pieces, decoded);

	// An odd count leaves its last nibble alone in a byte's high half.
	std::vector<ALubyte> odd = {0xAA, 0xAA};
	ADPCMState fresh{};
	const ALshort three[] = {1000, 2000, 3000};
	ac_adpcm_coder(three, odd.data(), 3, &fresh);
	EXPECT_EQ(odd[1] & 0x0F, 0);
}

TEST(RawAdpcm, AnOddOffsetStartsAtALowNibble)
{
	// Nibble 7 adds 7/8 + 7 + 3 + 1 of the first step (7): 11; nibble 0xF
	// takes as much away.
	const ALubyte bytes[] = {0x00, 0x7F};
	struct Case {
		ALuint offset;
		ALshort first;
	};
	for (const Case c : {Case{2, 11}, Case{3, -11}}) {
		// A fresh state for each case, since the expected values count from a previous sample of 0
		// and the smallest step.
		ADPCMState state{};
		ALshort out = 0;
		// Both offsets fall in the second byte, 0x7F: 2 is even and takes the high nibble 7, 3 is
		// odd and takes the low nibble 0xF.
		ac_adpcm_decoder(bytes, &out, 1, &state, c.offset);
		EXPECT_EQ(out, c.first) << c.offset;
	}
}

}  // namespace
