// Devices opened from specifications and the user's file, their back ends,
// and contexts from creation to the library's shutdown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/al_config.h"
#include "audio/al_main.h"
#include "audio/alc/alc_context.h"
#include "audio/alc/alc_device.h"
#include "audio/arch/interface_sound.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// HOME and the working folder (where wave files go) in a fresh folder.
class AudioDevices : public testing::Test {
public:
	void SetUp() override
	{
		home = vexltest::MakeTempDir("alcdev");
		ASSERT_FALSE(home.empty());
		setenv("HOME", home.c_str(), 1);
		oldCwd = fs::current_path();
		fs::current_path(home);
	}
	void TearDown() override
	{
		fs::current_path(oldCwd);
		fs::remove_all(home);
	}
	// A new user file, read by the next device open.
	void UseRc(const std::string &text)
	{
		vexltest::WriteText(home / ".openalrc", text);
		_alDestroyConfig();
	}
	fs::path home, oldCwd;
};

uint32_t LE(const std::string &s, size_t at, int bytes)
{
	uint32_t v = 0;
	for (int i = bytes - 1; i >= 0; i--) {
		v = (v << 8) | static_cast<uint8_t>(s[at + i]);
	}
	return v;
}

// The wave files written in the folder (names count on across the process).
std::vector<fs::path> WaveFiles(const fs::path &dir)
{
	std::vector<fs::path> files;
	for (const auto &e : fs::directory_iterator(dir)) {
		if (e.is_regular_file() && e.path().filename().string().rfind("openal-", 0) == 0) {
			files.push_back(e.path());
		}
	}
	return files;
}

TEST_F(AudioDevices, ContextIdsAndBlockSizes)
{
	UseRc("(define devices '(null))");
	ALCdevice *dev = alcOpenDevice("'( (sampling-rate 22050) )");
	ASSERT_NE(dev, nullptr);
	EXPECT_EQ(dev->speed, 22050u);

	const struct {
		std::vector<ALint> attrs;
		ALuint bufsiz;
	} cases[] = {
		{{ALC_FREQUENCY, 44100, 0}, 4096},
		{{ALC_FREQUENCY, 22050, ALC_SYNC, 0, 0}, 2048},
		{{ALC_FREQUENCY, 44100, ALC_REFRESH, 44101, 0}, 1},
		{{ALC_FREQUENCY, 44100, ALC_REFRESH, 0, 0}, 4096},
		{{0x7777, 8000, ALC_FREQUENCY, 8000, 0}, 4096},  // the list ends at an unknown key
	};
	std::vector<ALint> ids;
	for (const auto &c : cases) {
		ALint cid = alcCreateContext(dev, c.attrs.data());
		ASSERT_NE(cid, 0);
		EXPECT_EQ(dev->bufsiz, c.bufsiz) << c.attrs[1];
		ids.push_back(cid);
	}
	EXPECT_EQ(ids.front(), 0x9000);
	EXPECT_EQ(ids.back(), 0x9004);
	EXPECT_EQ(canon_speed, 44100u);

	// Destroying one twice counts it out once.
	EXPECT_EQ(alcDestroyContext(ids[0]), ALC_NO_ERROR);
	EXPECT_EQ(alcDestroyContext(ids[0]), ALC_INVALID_CONTEXT);
	EXPECT_EQ(_alcLiveContexts(), 4u);
	for (size_t i = 1; i < ids.size(); i++) {
		EXPECT_EQ(alcDestroyContext(ids[i]), ALC_NO_ERROR);
	}
	EXPECT_EQ(_alcLiveContexts(), 0u);
	const ALint attrs[] = {ALC_FREQUENCY, 22050, 0};
	ALint next = alcCreateContext(dev, attrs);
	EXPECT_EQ(next, 0x9005);
	alcDestroyContext(next);
	alcCloseDevice(dev);
	EXPECT_EQ(alcGetError(), ALC_NO_ERROR);
}

TEST_F(AudioDevices, RefusedContextCalls)
{
	UseRc("(define devices '(null))");
	const ALint zeroRate[] = {ALC_FREQUENCY, 0, 0};
	const ALint fine[] = {ALC_FREQUENCY, 22050, 0};
	EXPECT_EQ(alcCreateContext(nullptr, fine), 0);
	EXPECT_EQ(alcGetError(), ALC_INVALID_DEVICE);

	ALCdevice *dev = alcOpenDevice(nullptr);
	ASSERT_NE(dev, nullptr);
	EXPECT_EQ(alcCreateContext(dev, zeroRate), 0);
	EXPECT_EQ(alcGetError(), ALC_INVALID_VALUE);
	EXPECT_EQ(_alcLiveContexts(), 0u);

	EXPECT_EQ(alcDestroyContext(0), ALC_INVALID_CONTEXT);
	EXPECT_EQ(alcGetError(), ALC_NO_ERROR);
	EXPECT_EQ(alcProcessContext(0), 0);
	EXPECT_EQ(alcGetError(), ALC_INVALID_CONTEXT);
	alcSuspendContext(0x1234);
	EXPECT_EQ(alcGetError(), ALC_INVALID_CONTEXT);
	EXPECT_EQ(alcMakeContextCurrent(0), ALC_NO_ERROR);
	EXPECT_EQ(alcMakeContextCurrent(0), ALC_NO_ERROR);

	ALint cid = alcCreateContext(dev, fine);
	ASSERT_NE(cid, 0);
	EXPECT_EQ(alcMakeContextCurrent(cid + 1), ALC_INVALID_CONTEXT);
	EXPECT_EQ(alcGetError(), ALC_INVALID_CONTEXT);
	EXPECT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
	EXPECT_EQ(alcGetCurrentContext(), cid);
	alcDestroyContext(cid);
	alcCloseDevice(dev);
}

// The game's start and shutdown, twice in one process as a sound restart does.
TEST_F(AudioDevices, StartAndShutdownTwice)
{
	UseRc("(define devices '(waveout))");
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		ALCdevice *dev = alcOpenDevice("'( (sampling-rate 22050) )");
		ASSERT_NE(dev, nullptr);
		const ALint attrs[] = {ALC_FREQUENCY, 22050, ALC_SYNC, 0, 0};
		ALint cid = alcCreateContext(dev, attrs);
		ASSERT_NE(cid, 0);
		EXPECT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
		EXPECT_EQ(alcGetCurrentContext(), cid);
		EXPECT_EQ(alcProcessContext(cid), cid);
		EXPECT_FALSE(_alcIsContextSuspended(cid));
		alcSuspendContext(cid);
		EXPECT_TRUE(_alcIsContextSuspended(cid));
		EXPECT_EQ(alcMakeContextCurrent(0), ALC_NO_ERROR);
		EXPECT_EQ(alcGetCurrentContext(), 0);
		EXPECT_EQ(alcDestroyContext(cid), ALC_NO_ERROR);
		alcCloseDevice(dev);
		EXPECT_EQ(alcGetError(), ALC_NO_ERROR);
	}
	// The user's back end held both times.
	EXPECT_EQ(WaveFiles(home).size(), 2u);
}

TEST_F(AudioDevices, UserFileBeatsTheSpecification)
{
	UseRc("(define sampling-rate 11025) (define devices '(null))");
	ALCdevice *dev = alcOpenDevice("'( (sampling-rate 22050) (direction \"write\") )");
	ASSERT_NE(dev, nullptr);
	EXPECT_EQ(dev->speed, 11025u);
	alcCloseDevice(dev);

	UseRc("(define devices '(null))");
	dev = alcOpenDevice("'( (sampling-rate 22050) (direction 'read) )");
	EXPECT_EQ(dev, nullptr);  // no back end offers input
}

TEST_F(AudioDevices, WaveFileHoldsHeaderAndEverySample)
{
	fs::create_directory(home / "openal-0.wav");  // taken names are skipped
	UseRc("(define devices '(waveout))");
	ALCdevice *dev = alcOpenDevice("'( (sampling-rate 22050) )");
	ASSERT_NE(dev, nullptr);
	const ALint attrs[] = {ALC_FREQUENCY, 22050, 0};
	ALint cid = alcCreateContext(dev, attrs);
	alcMakeContextCurrent(cid);
	std::string samples;
	for (int i = 0; i < 1000; i++) {
		samples += static_cast<char>(i * 7);
	}
	_alcDeviceWrite(cid, samples.data(), 1000);
	alcMakeContextCurrent(0);
	alcDestroyContext(cid);
	alcCloseDevice(dev);

	// The taken name was skipped.
	auto files = WaveFiles(home);
	ASSERT_EQ(files.size(), 1u);
	EXPECT_NE(files[0].filename(), "openal-0.wav");
	std::string wav = vexltest::ReadText(files[0]);
	ASSERT_EQ(wav.size(), 1044u);
	EXPECT_EQ(wav.substr(0, 4), "RIFF");
	EXPECT_EQ(LE(wav, 4, 4), 1036u);
	EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
	EXPECT_EQ(LE(wav, 20, 2), 1u);
	EXPECT_EQ(LE(wav, 22, 2), 2u);
	EXPECT_EQ(LE(wav, 24, 4), 22050u);
	EXPECT_EQ(LE(wav, 28, 4), 22050u * 4);
	EXPECT_EQ(LE(wav, 34, 2), 16u);
	EXPECT_EQ(wav.substr(36, 4), "data");
	EXPECT_EQ(LE(wav, 40, 4), 1000u);
	EXPECT_EQ(wav.substr(44), samples);
}

TEST_F(AudioDevices, BackEndChoice)
{
	const std::string dspFile = (home / "dsp-file").string();
	const struct {
		const char *what;
		std::string rc;
		bool opens;
		std::string message;  // expected within standard error
	} cases[] = {
		{"first that opens", "(define devices '(arts null native))", true, ""},
		{"a number", "(define devices 5)", false, "open /dev/dsp: No such file or directory"},
		{"the empty list", "(define devices '())", false, "bad type ALRC_INVALID for device\n"},
		{"deprecated name", "(define devices '(dsp))", false, "dsp is a deprecated device name.  Use native instead.\n"},
		{"one-element entry skipped", "(define devices '((null) (waveout 1)))", true, "waveout grab audio openal-"},
		{"a folder as the device", "(define devices '(native)) (define lin-dsp-path \"" + home.string() + "\")", false,
		 "open /dev/dsp: Is a directory"},
		{"a regular file as the device", "(define devices '(native)) (define lin-dsp-path \"" + dspFile + "\")", true,
		 "ioctl SETFRAGMENT grab"},
	};
	vexltest::WriteText(dspFile, "");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		UseRc(c.rc);
		testing::internal::CaptureStderr();
		ALCdevice *dev = alcOpenDevice(nullptr);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(dev != nullptr, c.opens);
		EXPECT_NE(err.find(c.message), std::string::npos) << err;
		alcCloseDevice(dev);
	}

	// On a regular file the set-up is refused step by step, yet succeeds,
	// and samples are appended raw.
	UseRc("(define devices '(native)) (define lin-dsp-path \"" + dspFile + "\")");
	ALCdevice *dev = alcOpenDevice(nullptr);
	ASSERT_NE(dev, nullptr);
	EXPECT_TRUE(_alcDeviceSet(dev));
	EXPECT_EQ(dev->format, AL_FORMAT_STEREO16);
	_alBlitBuffer(dev->handle, "abcd", 4);
	_alBlitBuffer(dev->handle, "ef", 2);
	alcCloseDevice(dev);
	EXPECT_EQ(vexltest::ReadText(dspFile), "abcdef");
}

}  // namespace
