// Extensions by name: the registry, loadable libraries, the porting
// company's functions and the MP3 loader, on a synchronous context whose
// output lands in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/al_buffer.h"
#include "audio/al_error.h"
#include "audio/al_ext.h"
#include "audio/al_filter.h"
#include "audio/al_source.h"
#include "audio/alext_public.h"
#include "audio/alut/alut_mp3.h"
#include "audio/arch/interface_sound.h"
#include "tests/audio/mixing_support.h"

namespace {

namespace fs = std::filesystem;
using namespace mixtest;

const char *const kBuiltins[] = {
    "alBremTest",          "alBufferAppendData_BREM",  "alBufferWriteData_BREM",  "alBufferAppendWriteData_BREM",
    "alReverbScale_BREM",  "alReverbDelay_BREM",       "alBombOnError_BREM",      "alBufferi_BREM",
    "alBufferDataWithCallback_BREM", "alGenStreamingBuffers_BREM", "alcGetAudioChannel_BREM",
    "alcSetAudioChannel_BREM",       "alutLoadMP3_BREM",           "alutLoadMS_ADPCMData_BREM",
    "alutLoadIMA_ADPCMData_BREM",    "alutLoadRAW_ADPCMData_BREM", "alGenCaptures_EXT",
    "alDeleteCaptures_EXT",          "alCapturei_EXT",             "alCaptureStart_EXT",
    "alCaptureStop_EXT",             "alIsCapture_EXT",            "alBufferRetrieveData_EXT",
};

class Extensions : public testing::Test {
public:
	void SetUp() override
	{
		home = UseDevices("alext", "null");
		Start();
	}
	void TearDown() override
	{
		Stop();
		fs::remove_all(home);
	}
	void Start(ALint rate = 44100)
	{
		dev = OpenMemoryDevice(AL_FORMAT_STEREO16);
		ASSERT_NE(dev, nullptr);
		const ALint attrs[] = {ALC_SYNC, 1, ALC_FREQUENCY, rate, 0};
		cid = alcCreateContext(dev, attrs);
		ASSERT_NE(cid, 0);
		ASSERT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
		alGetError();
	}
	void Stop()
	{
		if (cid) {
			alcDestroyContext(cid);
			cid = 0;
		}
		if (dev) {
			alcCloseDevice(dev);
			dev = nullptr;
		}
	}
	template <typename F>
	F Proc(const char *name)
	{
		return reinterpret_cast<F>(alGetProcAddress(name));
	}
	// An MP3 made by the encoder from the fixture writer's triangle tone
	// (period 100: 441 Hz at 44.1 kHz), count samples per channel.
	std::string Mp3(int count, int channels, const char *name)
	{
		const fs::path wav = home / (std::string(name) + ".wav"), mp3 = home / (std::string(name) + ".mp3");
		vexltest::WriteText(home / "jobs.json", "[{\"out\":" + vexltest::JsonString(wav.string()) +
		                                            ",\"rate\":44100,\"bits\":16,\"channels\":" +
		                                            std::to_string(channels) + ",\"tone\":[" +
		                                            std::to_string(count * channels) + ",100]}]");
		EXPECT_EQ(vexltest::RunCommand(vexltest::FixtureWriter("wav.py") + " batch " +
		                               vexltest::ShellQuote((home / "jobs.json").string()))
		              .status,
		          0);
		EXPECT_EQ(vexltest::RunCommand(std::string("lame --quiet -b 128 -m ") + (channels == 1 ? "m " : "s ") +
		                               vexltest::ShellQuote(wav.string()) + " " + vexltest::ShellQuote(mp3.string()))
		              .status,
		          0);
		return vexltest::ReadText(mp3);
	}
	// Bare layer III frames from the fixture writer, with the job's fields
	// (rate, channels, which frame has which block flags).
	std::string Frames(const std::string &name, const std::string &fields)
	{
		const fs::path mp3 = home / (name + ".mp3");
		vexltest::WriteText(home / "frames.json", "[{\"out\":" + vexltest::JsonString(mp3.string()) +
		                                              ",\"song\":\"frames\"," + fields + "}]");
		EXPECT_EQ(vexltest::RunCommand(vexltest::FixtureWriter("music.py") + " batch " +
		                               vexltest::ShellQuote((home / "frames.json").string()))
		              .status,
		          0);
		return vexltest::ReadText(mp3);
	}
	ALboolean Load(ALuint bid, const std::string &bytes)
	{
		auto load = Proc<PFNalutLoadMP3_BREM>("alutLoadMP3_BREM");
		return load ? load(bid, bytes.data(), static_cast<ALint>(bytes.size())) : AL_FALSE;
	}
	fs::path home;
	ALCdevice *dev = nullptr;
	ALint cid = 0;
};

void Untouched(ALint, al_source_rec *, al_buffer_rec *, ALshort **, ALuint, ALuint) {}

TEST_F(Extensions, TheRegistryAnswersByName)
{
	for (const char *name : kBuiltins) {
		EXPECT_NE(alGetProcAddress(name), nullptr) << name;
	}
	EXPECT_EQ(alGetProcAddress("alutLoadMP3_BREM"), reinterpret_cast<void *>(alutLoadMP3_BREM));
	EXPECT_EQ(alGetProcAddress("alNoSuchThing_BREM"), nullptr);
	EXPECT_EQ(alGetProcAddress(nullptr), nullptr);
	EXPECT_EQ(alcGetProcAddress(dev, "alBufferi_BREM"), alGetProcAddress("alBufferi_BREM"));

	// Groups are not functions and functions are not groups.
	EXPECT_TRUE(alIsExtensionPresent("AL_BREM_play_position"));
	EXPECT_FALSE(alIsExtensionPresent("alutLoadMP3_BREM"));
	EXPECT_STREQ(reinterpret_cast<const char *>(alGetString(AL_EXTENSIONS)),
	             "AL_BREM_play_position AL_BREM_IMA_ADPCM_format AL_BREM_buffer_data_callback "
	             "ALC_BREM_audio_channel ");

	// The first registration keeps the name.
	EXPECT_TRUE(_alRegisterExtension("alBremTest", reinterpret_cast<void *>(Untouched)));
	EXPECT_EQ(alGetProcAddress("alBremTest"), reinterpret_cast<void *>(alBremTest));
	EXPECT_FALSE(_alRegisterExtension(nullptr, reinterpret_cast<void *>(Untouched)));
	EXPECT_FALSE(_alRegisterExtension("alNothing", nullptr));

	// Gone with the library, and back with the next context.
	Stop();
	EXPECT_EQ(alGetProcAddress("alutLoadMP3_BREM"), nullptr);
	Start();
	EXPECT_NE(alGetProcAddress("alutLoadMP3_BREM"), nullptr);
}

TEST_F(Extensions, TimeFiltersAreReplacedOnlyByAStandardName)
{
	const time_filter_slot *table = _alcGetTimeFilters(cid);
	EXPECT_EQ(lal_addTimeFilter("reverb", Untouched), 1);
	EXPECT_EQ(table[3].filter, Untouched);
	const struct {
		const char *name;
		time_filter filter;
	} refused[] = {{"echo", Untouched}, {"", Untouched}, {nullptr, Untouched}, {"da", nullptr}};
	for (const auto &r : refused) {
		EXPECT_EQ(lal_addTimeFilter(r.name, r.filter), 0) << (r.name ? r.name : "(null)");
	}
	EXPECT_EQ(table[7].filter, nullptr);
	Stop();
	EXPECT_EQ(lal_addTimeFilter("reverb", Untouched), 0);  // no current context
}

// The libraries the user's own configuration names are loaded; their init
// runs at once and their fini when the library shuts down.
TEST_F(Extensions, LibrariesLoadFromTheUsersConfiguration)
{
	Stop();
	const std::string lib = std::string(VEXL_BINARY_DIR) + "/tests/alext_testlib.so";
	const std::string noTable = std::string(VEXL_BINARY_DIR) + "/tests/alext_notable.so";
	const fs::path log = home / "extlib.log";
	setenv("VEXL_EXTLIB_LOG", log.c_str(), 1);
	vexltest::WriteText(home / ".openalrc", "(define devices '(null))\n"
	                                        "(load-extension \"" + home.string() + "/missing.so\")\n"
	                                        "(load-extension \"" + noTable + "\")\n"
	                                        "(load-extension 5)\n"
	                                        "(load-extension \"" + lib + "\")\n");
	_alDestroyConfig();
	Start();
	auto answer = Proc<int (*)(void)>("alExtLibAnswer_TEST");
	ASSERT_NE(answer, nullptr);
	EXPECT_EQ(answer(), 42);
	EXPECT_EQ(vexltest::ReadText(log), "init\n");  // the library without a table is not initialised
	Stop();
	EXPECT_EQ(vexltest::ReadText(log), "init\nfini\n");
	EXPECT_EQ(alGetProcAddress("alExtLibAnswer_TEST"), nullptr);
	unsetenv("VEXL_EXTLIB_LOG");
}

TEST_F(Extensions, ReverbSettingsAreCheckedAndStored)
{
	const ALuint sid = MakeSource(0);
	auto scale = Proc<PFNalReverbScale_BREM>("alReverbScale_BREM");
	auto delay = Proc<PFNalReverbDelay_BREM>("alReverbDelay_BREM");
	const struct {
		bool isScale;
		ALuint sid;
		ALfloat value;
		ALenum error;
	} cases[] = {
	    {true, sid, 1.5f, AL_INVALID_VALUE},  {true, sid, -0.1f, AL_INVALID_VALUE},
	    {true, sid, NAN, AL_INVALID_VALUE},   {true, sid + 100, 0.5f, AL_INVALID_NAME},
	    {false, sid, 2.5f, AL_INVALID_VALUE}, {false, sid, INFINITY, AL_INVALID_VALUE},
	    {false, sid + 100, 0.1f, AL_INVALID_NAME},
	};
	for (const auto &c : cases) {
		(c.isScale ? scale : delay)(c.sid, c.value);
		EXPECT_EQ(alGetError(), c.error) << c.value;
		// The context's lock was let go: the next call does not wait.
		EXPECT_EQ(State(sid), AL_INITIAL);
	}
	const al_source_rec *src = _alGetSource(cid, sid);
	EXPECT_EQ(src->flags & 1u, 0u);
	scale(sid, 0.5f);
	EXPECT_EQ(src->reverb_scale, 0.5f);
	EXPECT_EQ(src->flags & 1u, 1u);

	// 0.1 s at a mixing rate of 22050 and a mono canonical format.
	Stop();
	Start(22050);
	const ALuint other = MakeSource(0);
	Proc<PFNalReverbDelay_BREM>("alReverbDelay_BREM")(other, 0.1f);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	EXPECT_EQ(_alGetSource(cid, other)->reverb_delay, 2205);
}

TEST_F(Extensions, BufferAttributesAreSetDirectly)
{
	auto bufferi = Proc<PFNalBufferi_BREM>("alBufferi_BREM");
	const struct {
		ALenum from;
		ALenum param;
		ALint value;
		ALenum format;
		ALenum error;
	} cases[] = {
	    {AL_FORMAT_MONO16, AL_CHANNELS, 2, AL_FORMAT_STEREO16, AL_NO_ERROR},
	    {AL_FORMAT_MONO16, AL_CHANNELS, 3, AL_FORMAT_MONO16, AL_NO_ERROR},
	    {AL_FORMAT_STEREO8, AL_CHANNELS, 1, AL_FORMAT_MONO8, AL_NO_ERROR},
	    {AL_FORMAT_STEREO16, AL_BITS, 8, AL_FORMAT_STEREO8, AL_NO_ERROR},
	    {AL_FORMAT_MONO8, AL_BITS, 16, AL_FORMAT_MONO16, AL_NO_ERROR},
	    {AL_FORMAT_MONO8, AL_BITS, 12, AL_FORMAT_MONO8, AL_NO_ERROR},
	    {AL_FORMAT_MONO16, AL_GAIN, 1, AL_FORMAT_MONO16, AL_ILLEGAL_ENUM},
	};
	for (const auto &c : cases) {
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		_alGetBuffer(bid)->format = static_cast<ALushort>(c.from);
		bufferi(bid, c.param, c.value);
		EXPECT_EQ(alGetError(), c.error) << std::hex << c.from << " " << c.param << " " << std::dec << c.value;
		EXPECT_EQ(_alGetBuffer(bid)->format, c.format) << std::hex << c.from << " " << c.param;
	}
	ALuint bid = 0;
	alGenBuffers(1, &bid);
	bufferi(bid, AL_FREQUENCY, 8000);
	bufferi(bid, AL_SIZE, 64);
	EXPECT_EQ(_alGetBuffer(bid)->frequency, 8000u);
	EXPECT_EQ(_alGetBuffer(bid)->size, 64u);
	bufferi(bid + 100, AL_SIZE, 1);
	EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(Extensions, StreamingBuffersTakeAppendsIntoTheirRing)
{
	auto gen = Proc<PFNalGenStreamingBuffers_BREM>("alGenStreamingBuffers_BREM");
	auto append = Proc<PFNalBufferAppendData_BREM>("alBufferAppendData_BREM");
	const std::vector<ALshort> block = Ramp(1000, 3, -1500);

	ALuint plain = 0;
	alGenBuffers(1, &plain);
	EXPECT_EQ(append(plain, AL_FORMAT_MONO16, block.data(), 1000, 44100), 0);
	EXPECT_EQ(alGetError(), AL_ILLEGAL_COMMAND);
	gen(-1, &plain);
	EXPECT_EQ(alGetError(), AL_INVALID_VALUE);

	// Write data replaces an ordinary buffer's samples, never a ring's.
	auto write = Proc<PFNalBufferWriteData_BREM>("alBufferWriteData_BREM");
	write(plain, AL_FORMAT_MONO16, block.data(), 200, 44100, AL_FORMAT_MONO16);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	EXPECT_EQ(_alGetBuffer(plain)->size, 200u);
	EXPECT_EQ(memcmp(_alGetBuffer(plain)->channel_data[1], block.data(), 200), 0);

	ALuint bid = 0;
	gen(1, &bid);
	EXPECT_TRUE(_alBidIsStreaming(bid));
	write(bid, AL_FORMAT_MONO16, block.data(), 200, 44100, AL_FORMAT_MONO16);
	EXPECT_EQ(alGetError(), AL_ILLEGAL_COMMAND);
	EXPECT_EQ(_alGetBuffer(bid)->size, 0u);
	// The first data size the ring.
	const std::vector<ALshort> first = Ramp(20000, 1, -10000);
	EXPECT_EQ(append(bid, AL_FORMAT_MONO16, first.data(), 20000, 44100), 20000);
	al_buffer_rec *buf = _alGetBuffer(bid);
	EXPECT_EQ(buf->size, 40000u);
	EXPECT_EQ(buf->stream_write_pos, 40000u);
	EXPECT_EQ(memcmp(buf->channel_data[0], first.data(), 40000), 0);
	// A writer ahead of the reader at the end grows the ring.
	EXPECT_EQ(append(bid, AL_FORMAT_MONO16, block.data(), 10, 44100), 10);
	EXPECT_EQ(buf->size, 40020u);
	// A reader that has caught up leaves no room.
	buf->stream_read_pos = 40020;
	EXPECT_EQ(append(bid, AL_FORMAT_MONO16, block.data(), 10, 44100), 0);

	// A reader past the end resets both; an append larger than the ring is
	// cut to it.
	buf->stream_read_pos = 40021;
	const std::vector<ALshort> big = Ramp(25000, 1, 0);
	EXPECT_EQ(append(bid, AL_FORMAT_MONO16, big.data(), 25000, 44100), 20010);
	EXPECT_EQ(buf->stream_write_pos, 40020u);
	EXPECT_EQ(buf->channel_data[0][20009], big[20009]);
	EXPECT_EQ(buf->size, 40020u);

	// Cut before a rate conversion, whose rounding never writes past the room.
	for (ALsizei rate : {32000, 22050, 11025, 48000}) {
		buf->stream_read_pos = 40021;
		const ALsizei took = append(bid, AL_FORMAT_MONO16, big.data(), 25000, rate);
		EXPECT_GT(took, 0) << rate;
		EXPECT_LE(buf->stream_write_pos, buf->size) << rate;
		EXPECT_EQ(buf->size, 40020u) << rate;
	}
}

TEST_F(Extensions, AnMp3PlaysThroughTheMixer)
{
	const std::string mp3 = Mp3(22050, 1, "tone");
	ALuint bid = 0;
	alGenBuffers(1, &bid);
	ASSERT_TRUE(Load(bid, mp3));
	ALint channels = 0;
	alGetBufferi(bid, AL_CHANNELS, &channels);
	EXPECT_EQ(channels, 1);
	const ALuint sid = MakeSource(bid);
	alDistanceModel(AL_NONE);  // unity gain at both speakers
	alSourcePlay(sid);
	std::vector<ALshort> heard;
	for (int i = 0; i < 60 && State(sid) == AL_PLAYING; i++) {
		alcProcessContext(cid);
		const std::vector<ALshort> period = MemorySink::Get().Take();
		heard.insert(heard.end(), period.begin(), period.end());
	}
	EXPECT_EQ(State(sid), AL_STOPPED);
	// The left channel: about half a second of a 441 Hz triangle at half
	// scale (RMS 32767 / 2 / sqrt 3), decoder delay and padding aside.
	double sum = 0;
	int loud = 0, crossings = 0;
	ALshort last = 0;
	for (size_t i = 0; i < heard.size(); i += 2) {
		const ALshort s = heard[i];
		if (std::abs(s) > 1000) {
			loud++;
			sum += static_cast<double>(s) * s;
			if ((s > 0) != (last > 0) && last != 0) {
				crossings++;
			}
			last = s;
		}
	}
	EXPECT_NEAR(loud / 44100.0, 0.5 * 0.94, 0.05);  // a triangle is below 1000 a sixteenth of its time
	const double rms = std::sqrt(sum / std::max(loud, 1));
	EXPECT_NEAR(rms, 32767 / 2.0 / std::sqrt(3.0), 1500);
	// The decoder leaves out a little of the stream's end.
	EXPECT_NEAR(crossings, 441, 45);
}

TEST_F(Extensions, PullsAreServedInPiecesAndRestartAtTheEnd)
{
	ALuint bid = 0;
	alGenBuffers(1, &bid);
	ASSERT_TRUE(Load(bid, Mp3(4410, 1, "short")));
	std::vector<ALshort> whole(1500), pieces(1500);
	EXPECT_EQ(MP3_Callback(1, bid, whole.data(), AL_FORMAT_MONO16, 44100, 1500), 1500);
	ALuint again = 0;
	alGenBuffers(1, &again);
	ASSERT_TRUE(Load(again, Mp3(4410, 1, "short")));
	EXPECT_EQ(MP3_Callback(1, again, pieces.data(), AL_FORMAT_MONO16, 44100, 512), 512);
	EXPECT_EQ(MP3_Callback(1, again, pieces.data() + 512, AL_FORMAT_MONO16, 44100, 512), 512);
	EXPECT_EQ(MP3_Callback(1, again, pieces.data() + 1024, AL_FORMAT_MONO16, 44100, 476), 476);
	EXPECT_EQ(whole, pieces);

	// To the short last pull; the next one starts the stream again.
	std::vector<ALshort> out(1024);
	ALint got = 0;
	for (int i = 0; i < 100 && (got = MP3_Callback(1, bid, out.data(), AL_FORMAT_MONO16, 44100, 1024)) == 1024; i++) {
	}
	EXPECT_LT(got, 1024);
	std::vector<ALshort> first(1500);
	EXPECT_EQ(MP3_Callback(1, bid, first.data(), AL_FORMAT_MONO16, 44100, 1500), 1500);
	EXPECT_EQ(first, whole);
}

TEST_F(Extensions, ALoadReplacesTheBuffersDecoder)
{
	const std::string mono = Mp3(4410, 1, "mono"), stereo = Mp3(4410, 2, "stereo");
	ALuint bid = 0;
	alGenBuffers(1, &bid);
	// Loaded again and again, one decoder slot serves it.
	for (int i = 0; i < 70; i++) {
		ASSERT_TRUE(Load(bid, i % 2 ? stereo : mono)) << i;
	}
	ALint channels = 0;
	alGetBufferi(bid, AL_CHANNELS, &channels);
	EXPECT_EQ(channels, 2);
	std::vector<ALshort> out(1024);
	EXPECT_EQ(MP3_Callback(1, bid, out.data(), AL_FORMAT_STEREO16, 44100, 1024), 1024);
}

TEST_F(Extensions, BadMp3sAreRefused)
{
	const std::string mp3 = Mp3(22050, 1, "good");
	const std::string wav = vexltest::ReadText(home / "good.wav");
	const struct {
		const char *name;
		std::string bytes;
	} refused[] = {
	    {"garbage", std::string(3000, '\x5a')}, {"empty", ""}, {"one byte", "\xff"}, {"a wave file", wav},
	};
	for (const auto &r : refused) {
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		EXPECT_FALSE(Load(bid, r.bytes)) << r.name;
		EXPECT_FALSE(_alBidIsCallback(bid)) << r.name;
	}
	// Mixed blocks in a low-rate layer III frame, which the decoder cannot
	// take, anywhere in the stream and in any channel: refused with a
	// message before the decoder sees them. Short blocks alone play.
	const struct {
		const char *name, *fields;
		bool loads;
	} crafted[] = {
	    {"mixed, 22.05 kHz mono", "\"rate\":22050,\"bad\":0", false},
	    {"mixed, 24 kHz stereo, fifth frame", "\"rate\":24000,\"channels\":2,\"bad\":4", false},
	    {"mixed, 16 kHz stereo, last frame", "\"rate\":16000,\"channels\":2,\"bad\":7", false},
	    {"mixed, 11.025 kHz mono", "\"rate\":11025,\"bad\":2", false},
	    {"short blocks, 22.05 kHz stereo", "\"rate\":22050,\"channels\":2,\"bad\":3,\"mixed\":false", true},
	};
	for (const auto &c : crafted) {
		SCOPED_TRACE(c.name);
		const std::string bytes = Frames("crafted", c.fields);
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		testing::internal::CaptureStderr();
		const ALboolean loaded = Load(bid, bytes);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(loaded, c.loads ? AL_TRUE : AL_FALSE);
		EXPECT_EQ(err.find("mixed blocks") != std::string::npos, !c.loads) << err;
		std::vector<ALshort> out(4096);
		ALint got = 0;
		for (int i = 0; i < 8 && (got = MP3_Callback(1, bid, out.data(), AL_FORMAT_MONO16, 44100, 4096)) == 4096; i++) {
		}
		EXPECT_EQ(got < 0, !c.loads) << got;
		alDeleteBuffers(1, &bid);
	}
	// A cut stream plays what decodes, then ends.
	ALuint cut = 0;
	alGenBuffers(1, &cut);
	ASSERT_TRUE(Load(cut, mp3.substr(0, mp3.size() / 2)));
	std::vector<ALshort> out(44100);
	const ALint got = MP3_Callback(1, cut, out.data(), AL_FORMAT_MONO16, 44100, 44100);
	EXPECT_GT(got, 4410);
	EXPECT_LT(got, 22050);

	// Sixty-four buffers hold decoders; the next load is refused.
	for (int i = 0; i < 63; i++) {
		ALuint bid = 0;
		alGenBuffers(1, &bid);
		ASSERT_TRUE(Load(bid, mp3)) << i;
	}
	ALuint extra = 0;
	alGenBuffers(1, &extra);
	EXPECT_FALSE(Load(extra, mp3));
	EXPECT_FALSE(_alBidIsCallback(extra));
	EXPECT_EQ(MP3_Callback(1, extra, out.data(), AL_FORMAT_MONO16, 44100, 16), -1);
	// Freed with its buffer, the slot is taken again.
	alDeleteBuffers(1, &cut);
	EXPECT_TRUE(Load(extra, mp3));
}

TEST(ExtensionPacing, OutputSleepsForItsFrames)
{
	const struct {
		int bytes;
		ALuint rate, frame;
		unsigned long long us;
	} cases[] = {
	    {4096, 44100, 4, 23219}, {4096, 44100, 2, 46439}, {4096, 22050, 1, 185759}, {100, 0, 4, 0}, {100, 44100, 0, 0},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(_alPaceMicroseconds(c.bytes, c.rate, c.frame), c.us) << c.bytes << " " << c.rate << " " << c.frame;
	}
}

}  // namespace
