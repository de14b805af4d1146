// The three ADPCM loaders: buffers that keep their ADPCM bytes and decode
// them per source as the mixer pulls, from the start again after the last
// pull.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/alext_public.h"
#include "audio/alut/alut_adpcm.h"
#include "audio/audioconvert/ac_wave.h"
#include "tests/audio/wave_support.h"

namespace {

using namespace wavetest;

class AdpcmLoaders : public WaveTest {
public:
	template <typename F>
	F Proc(const char *name)
	{
		F f = reinterpret_cast<F>(alGetProcAddress(name));
		EXPECT_NE(f, nullptr) << name;
		return f;
	}
	// Loads a sox-made image through the loader of its coding.
	bool LoadBlocks(ALuint bid, const std::string &image)
	{
		MSADPCMInfo ms{};
		IMAADPCMInfo ima{};
		ALuint size = 0;
		const ALuint whole = static_cast<ALuint>(image.size());
		if (ac_isWAVE_MS_adpcm(image.data(), whole) == 0) {
			const void *data = ac_getWAVEadpcm_info(image.data(), whole, &size, &ms);
			return data && Proc<PFNalutLoadMS_ADPCMData_BREM>("alutLoadMS_ADPCMData_BREM")(bid, data, size, &ms);
		}
		const void *data = ac_getWAVEadpcm_info(image.data(), whole, &size, &ima);
		return data && Proc<PFNalutLoadIMA_ADPCMData_BREM>("alutLoadIMA_ADPCMData_BREM")(bid, data, size, &ima);
	}
	ALboolean LoadRaw(ALuint bid, const std::vector<ALubyte> &nibbles)
	{
		return Proc<PFNalutLoadRAW_ADPCMData_BREM>("alutLoadRAW_ADPCMData_BREM")(
		    bid, nibbles.data(), static_cast<ALuint>(nibbles.size()), 44100, AL_FORMAT_MONO16);
	}
	ALuint NewBuffer()
	{
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		return bid;
	}
};

// A triangle coded by the raw coder: two nibbles a byte.
std::vector<ALubyte> RawTone(size_t bytes)
{
	std::vector<ALshort> tone(bytes * 2);
	for (size_t i = 0; i < tone.size(); i++) {
		tone[i] = static_cast<ALshort>(static_cast<int>(i % 100) * 300 - 15000);
	}
	std::vector<ALubyte> coded(bytes);
	ADPCMState state{};
	ac_adpcm_coder(tone.data(), coded.data(), static_cast<ALuint>(tone.size()), &state);
	return coded;
}

std::vector<ALshort> Pull(ALdataCallback_BREM callback, ALuint sid, ALuint bid, ALint n, ALint *got)
{
	std::vector<ALshort> out(static_cast<size_t>(n));
	*got = callback(sid, bid, out.data(), AL_FORMAT_MONO16, 44100, n);
	out.resize(*got > 0 ? static_cast<size_t>(*got) : 0);
	return out;
}

TEST_F(AdpcmLoaders, BlockLoadersPlayWhatTheWholeImageDecodesTo)
{
	struct Case {
		const char *encoding;
		int channels;
	};
	for (const Case c : {Case{"ima-adpcm", 1}, Case{"ms-adpcm", 1}}) {
		SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.channels));
		const std::vector<ALshort> tone = MonoSamples(Tone("t", 4410, c.channels), c.channels);
		const std::string image = Sox("t", c.encoding);
		const ALuint whole = NewBuffer(), pulled = NewBuffer();
		alBufferData(whole, AL_FORMAT_WAVE_BREM, image.data(), static_cast<ALsizei>(image.size()), 0);
		ALint decoded = 0;
		alGetBufferi(whole, AL_SIZE, &decoded);
		ASSERT_TRUE(LoadBlocks(pulled, image));
		const std::vector<ALshort> expected = Play(whole), heard = Play(pulled);
		// Every decoded sample is handed over, the last block's included.
		EXPECT_EQ(heard.size(), expected.size());
		ASSERT_GE(heard.size(), static_cast<size_t>(decoded / 2));
		EXPECT_EQ(std::vector<ALshort>(heard.begin(), heard.begin() + decoded / 2),
		          std::vector<ALshort>(expected.begin(), expected.begin() + decoded / 2));
		EXPECT_LT(Compare(heard, tone).rms, 150);

		// The stream starts again: a second play sounds the same.
		EXPECT_EQ(Play(pulled), heard);
	}
}

TEST_F(AdpcmLoaders, StereoFilesKeepTheirTwoChannels)
{
	// The right channel is the left one upside down: mixed down to one
	// channel the file would be silence.
	std::string samples;
	for (int i = 0; i < 4410; i++) {
		const int left = (i % 100 < 50 ? i % 100 : 100 - i % 100) * 400 - 10000;
		samples += (samples.empty() ? "" : ",") + std::to_string(left) + "," + std::to_string(-left);
	}
	const std::string pcm = Wav("t", "\"rate\":44100,\"bits\":16,\"channels\":2,\"samples\":[" + samples + "]");
	const ChunkAt data = Find(pcm, "data");
	std::vector<ALshort> left, right;
	for (size_t at = data.header + 8; at + 4 <= data.header + 8 + data.length; at += 4) {
		left.push_back(static_cast<ALshort>(static_cast<uint8_t>(pcm[at]) | static_cast<uint8_t>(pcm[at + 1]) << 8));
		right.push_back(
		    static_cast<ALshort>(static_cast<uint8_t>(pcm[at + 2]) | static_cast<uint8_t>(pcm[at + 3]) << 8));
	}
	for (const char *encoding : {"ima-adpcm", "ms-adpcm"}) {
		SCOPED_TRACE(encoding);
		const ALuint bid = NewBuffer();
		ASSERT_TRUE(LoadBlocks(bid, Sox("t", encoding)));
		EXPECT_EQ(BufferInt(bid, AL_CHANNELS), 2);
		const ALuint sid = MakeSource(bid);
		alSourcePlay(sid);
		std::vector<ALshort> heardLeft, heardRight;
		for (int i = 0; i < 200 && State(sid) == AL_PLAYING; i++) {
			alcProcessContext(cid);
			const std::vector<ALshort> period = MemorySink::Get().Take();
			for (size_t k = 0; k + 1 < period.size(); k += 2) {
				heardLeft.push_back(period[k]);
				heardRight.push_back(period[k + 1]);
			}
		}
		EXPECT_EQ(State(sid), AL_STOPPED);
		alDeleteSources(1, &sid);
		// The coding's own error stays far below the tone's level of 5,800;
		// a file mixed down to one channel would be heard as silence.
		EXPECT_LT(Compare(heardLeft, left).rms, 600);
		EXPECT_LT(Compare(heardRight, right).rms, 600);
	}

	// Loaded again with a mono file, the buffer is mono again.
	Tone("m", 4410, 1);
	const ALuint bid = NewBuffer();
	ASSERT_TRUE(LoadBlocks(bid, Sox("t", "ima-adpcm")));
	ASSERT_TRUE(LoadBlocks(bid, Sox("m", "ima-adpcm")));
	EXPECT_EQ(BufferInt(bid, AL_CHANNELS), 1);
}

TEST_F(AdpcmLoaders, StreamsRestartAfterTheirLastPull)
{
	Tone("t", 3000, 1);
	const ALuint ima = NewBuffer(), ms = NewBuffer(), raw = NewBuffer();
	ASSERT_TRUE(LoadBlocks(ima, Sox("t", "ima-adpcm")));
	ASSERT_TRUE(LoadBlocks(ms, Sox("t", "ms-adpcm")));
	ASSERT_TRUE(LoadRaw(raw, RawTone(1500)));
	const std::pair<ALuint, ALdataCallback_BREM> streams[] = {
	    {ima, IMA_ADPCM_Callback}, {ms, MS_ADPCM_Callback}, {raw, RAW_ADPCM_Callback}};
	for (const auto &[bid, callback] : streams) {
		SCOPED_TRACE(bid);
		ALint got = 0;
		const std::vector<ALshort> first = Pull(callback, 7, bid, 700, &got);
		ASSERT_EQ(got, 700);
		ALint total = got;
		for (int i = 0; i < 100 && got == 700; i++) {
			Pull(callback, 7, bid, 700, &got);
			total += got;
		}
		EXPECT_LT(got, 700);
		EXPECT_GE(total, 3000);
		EXPECT_EQ(Pull(callback, 7, bid, 700, &got), first);
		// Another source has a position of its own.
		EXPECT_EQ(Pull(callback, 8, bid, 700, &got), first);
	}
}

TEST_F(AdpcmLoaders, ARawStreamEndsWithItsWholeTail)
{
	// 1000 bytes are 2000 samples: at 1800, a pull of 512 gets the last
	// 200 and the next begins again.
	const ALuint bid = NewBuffer();
	const std::vector<ALubyte> coded = RawTone(1000);
	ASSERT_TRUE(LoadRaw(bid, coded));
	std::vector<ALshort> all(2000);
	ADPCMState state{};
	ac_adpcm_decoder(coded.data(), all.data(), 2000, &state, 0);
	ALint got = 0;
	std::vector<ALshort> heard;
	for (int i = 0; i < 3; i++) {
		const std::vector<ALshort> piece = Pull(RAW_ADPCM_Callback, 1, bid, 600, &got);
		heard.insert(heard.end(), piece.begin(), piece.end());
	}
	const std::vector<ALshort> tail = Pull(RAW_ADPCM_Callback, 1, bid, 512, &got);
	EXPECT_EQ(got, 200);
	heard.insert(heard.end(), tail.begin(), tail.end());
	EXPECT_EQ(heard, all);
	EXPECT_EQ(Pull(RAW_ADPCM_Callback, 1, bid, 512, &got), std::vector<ALshort>(all.begin(), all.begin() + 512));

	// Played through the mixer: the same 2000 samples, then the end.
	const std::vector<ALshort> played = Play(bid);
	ASSERT_GE(played.size(), 2000u);
	EXPECT_EQ(std::vector<ALshort>(played.begin(), played.begin() + 2000), all);
}

TEST_F(AdpcmLoaders, BuffersAreEnteredAtLoad)
{
	// A load again replaces the data; a source that moves to another
	// buffer starts that one from its beginning.
	const ALuint a = NewBuffer(), b = NewBuffer();
	const std::vector<ALubyte> up(100, 0x11), down(100, 0x99);
	ASSERT_TRUE(LoadRaw(a, up));
	ASSERT_TRUE(LoadRaw(a, down));
	ASSERT_TRUE(LoadRaw(b, up));
	ALint got = 0;
	EXPECT_LT(Pull(RAW_ADPCM_Callback, 3, a, 150, &got)[0], 0);
	const std::vector<ALshort> fromB = Pull(RAW_ADPCM_Callback, 3, b, 10, &got);
	EXPECT_EQ(fromB, Pull(RAW_ADPCM_Callback, 4, b, 10, &got));
	EXPECT_GT(fromB[0], 0);

	// Refused loads leave the buffer as it was.
	IMAADPCMInfo ima{WAVE_FORMAT_IMA_ADPCM, 1, 44100, 22050, 256, 4, 505, 0, {}};
	const std::vector<ALubyte> block(256, 0);
	auto loadIMA = Proc<PFNalutLoadIMA_ADPCMData_BREM>("alutLoadIMA_ADPCMData_BREM");
	EXPECT_TRUE(loadIMA(b, block.data(), 256, &ima));
	for (auto patch : {+[](IMAADPCMInfo &i) { i.wBlockAlign = 0; }, +[](IMAADPCMInfo &i) { i.wSamplesPerBlock = 2000; },
	                   +[](IMAADPCMInfo &i) { i.wChannels = 3; }}) {
		IMAADPCMInfo bad = ima;
		patch(bad);
		testing::internal::CaptureStderr();
		EXPECT_FALSE(loadIMA(b, block.data(), 256, &bad));
		EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
	}
	EXPECT_FALSE(LoadRaw(0, up));
	EXPECT_FALSE(loadIMA(0x7FFF0000, block.data(), 256, &ima));

	// The 1025th buffer at once is refused at load, not at play.
	std::vector<ALuint> many(1023);
	alGenBuffers(static_cast<ALsizei>(many.size()), many.data());
	for (ALuint bid : many) {
		ASSERT_TRUE(LoadRaw(bid, up));
	}
	const ALuint extra = NewBuffer();
	testing::internal::CaptureStderr();
	EXPECT_FALSE(LoadRaw(extra, up));
	EXPECT_NE(testing::internal::GetCapturedStderr().find("all 1024 buffer entries are taken"), std::string::npos);
	alDeleteBuffers(1, &many[5]);
	EXPECT_TRUE(LoadRaw(extra, up));
}

TEST_F(AdpcmLoaders, ABadBlockEndsTheSound)
{
	Tone("t", 3000, 1);
	std::string image = Sox("t", "ms-adpcm");
	const ChunkAt data = Find(image, "data");
	image[data.header + 8 + 1024] = 9;  // the second block's predictor
	const ALuint bid = NewBuffer();
	ASSERT_TRUE(LoadBlocks(bid, image));
	testing::internal::CaptureStderr();
	const std::vector<ALshort> heard = Play(bid);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("predictor 9"), std::string::npos) << err;
	EXPECT_LT(heard.size(), 3000u);
}

}  // namespace
