// Devices opened from device strings and the user's file, their back ends,
// and contexts from creation to the library's shutdown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/soundcard.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/al_config.h"
#include "audio/al_main.h"
#include "audio/alc/alc_context.h"
#include "audio/alc/alc_device.h"
#include "audio/arch/interface_sound.h"
#include "audio/audioconvert/audioconvert.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_file.h"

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
		// SDL audio without a sound card: silence on a timer.
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		oldCwd = fs::current_path();
		fs::current_path(home);
	}
	void TearDown() override
	{
		native_SetCalls(nullptr);
		fs::current_path(oldCwd);
		fs::remove_all(home);
	}
	// A new user file, read by the next device open.
	void UseRc(const std::string &text)
	{
		vexltest::WriteText(home / ".openalrc", text);
		_alDestroyConfig();
	}
	// A synchronous context at rate made current on dev: its id, 0 on failure.
	static ALint CurrentContext(ALCdevice *dev, ALint rate)
	{
		const ALint attrs[] = {ALC_FREQUENCY, rate, ALC_SYNC, 1, 0};
		ALint cid = alcCreateContext(dev, attrs);
		EXPECT_EQ(alcMakeContextCurrent(cid), ALC_NO_ERROR);
		return cid;
	}
	// The game's shutdown order.
	static void Shutdown(ALCdevice *dev, ALint cid)
	{
		alcMakeContextCurrent(0);
		alcDestroyContext(cid);
		alcCloseDevice(dev);
	}
	fs::path home, oldCwd;
};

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
	// Ids count on over the whole process from 0x9000: the first context of
	// a process of its own shows the start, whatever this one made before.
	EXPECT_EXIT(
	    {
		    UseRc("(define devices '(null))");
		    ALCdevice *dev = alcOpenDevice(nullptr);
		    const ALint cid = dev ? CurrentContext(dev, 44100) : 0;
		    fprintf(stderr, "first context %#x\n", static_cast<unsigned>(cid));
		    Shutdown(dev, cid);
		    TearDown();
		    std::exit(0);
	    },
	    testing::ExitedWithCode(0), "first context 0x9000\n");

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
	EXPECT_EQ(ids.back(), ids.front() + 4);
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
	EXPECT_EQ(next, ids.front() + 5);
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

TEST_F(AudioDevices, UserFileBeatsTheDeviceString)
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

	// The taken name was skipped.
	auto files = WaveFiles(home);
	ASSERT_EQ(files.size(), 1u);
	EXPECT_NE(files[0].filename(), "openal-0.wav");
	// Read back at every step, its sizes naming its length, as a process
	// that never gets to close the device leaves the file: before any
	// set-up an empty file, then every sample written, and the same once
	// closed.
	auto read = [&] { return vexltest::ReadWave(files[0].string(), vexltest::WaveFile::Finished); };
	const vexltest::WaveSound opened = read();
	EXPECT_EQ(vexltest::WaveHeaderField(opened.header, "data"), 0) << opened.header;

	// Synchronous, so that no mixing thread writes periods of its own.
	const ALint attrs[] = {ALC_FREQUENCY, 22050, ALC_SYNC, 1, 0};
	ALint cid = alcCreateContext(dev, attrs);
	alcMakeContextCurrent(cid);
	std::string samples;
	for (int i = 0; i < 1000; i++) {
		samples += static_cast<char>(i * 7);
	}
	_alcDeviceWrite(cid, samples.data(), 1000);
	std::vector<int> expected;
	for (size_t i = 0; i + 1 < samples.size(); i += 2) {
		expected.push_back(static_cast<int16_t>(static_cast<uint8_t>(samples[i]) |
		                                         static_cast<uint8_t>(samples[i + 1]) << 8));
	}
	for (bool open : {true, false}) {
		SCOPED_TRACE(open ? "open" : "closed");
		if (!open) {
			alcMakeContextCurrent(0);
			alcDestroyContext(cid);
			alcCloseDevice(dev);
		}
		const vexltest::WaveSound written = read();
		EXPECT_EQ(written.header,
		          "riff=1036 fmt=16 format=1 channels=2 rate=22050 byterate=88200 align=4 bits=16 data=1000");
		EXPECT_EQ(written.samples, expected);
	}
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
		{"sdl before native", "(define devices '(sdl native))", true, ""},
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


// A sound device where none exists: it records every request and grants
// what the row says, and its output may never become writable.
struct FakeDsp {
	std::vector<std::string> calls;
	std::string refuse;  // the one request it refuses
	int grantFormat = 0, grantChannels = 0, grantSpeed = 0;  // 0 grants what is asked
	bool writable = true;
	std::string written;
	int mixerLevel = 0x4B4B;
} fake;

constexpr int kDspFd = 7;
constexpr int kMixerFd = 0;  // a valid descriptor like any other

void Grant(int *arg, int granted)
{
	if (granted) {
		*arg = granted;
	}
}

const nativeCalls_t fakeCalls = {
	[](const char *path, int) {
		fake.calls.push_back(std::string("open ") + path);
		if (std::string(path) == "/dev/mixer") {
			return kMixerFd;
		}
		return std::string(path) == "/fake/dsp" ? kDspFd : (errno = ENOENT, -1);
	},
	[](int fd, unsigned long request, void *arg) {
		int *v = static_cast<int *>(arg);
		char line[64];
		switch (request) {
		case SNDCTL_DSP_SETFRAGMENT: snprintf(line, sizeof(line), "SETFRAGMENT 0x%x", *v); break;
		case SNDCTL_DSP_RESET: snprintf(line, sizeof(line), "RESET"); break;
		case SNDCTL_DSP_SYNC: snprintf(line, sizeof(line), "SYNC"); break;
		case SNDCTL_DSP_SETFMT: snprintf(line, sizeof(line), "SETFMT %d", *v); break;
		case SNDCTL_DSP_CHANNELS: snprintf(line, sizeof(line), "CHANNELS %d", *v); break;
		case SNDCTL_DSP_SPEED: snprintf(line, sizeof(line), "SPEED %d", *v); break;
		case SNDCTL_DSP_GETOSPACE: snprintf(line, sizeof(line), "GETOSPACE"); break;
		case MIXER_WRITE(SOUND_MIXER_PCM): snprintf(line, sizeof(line), "PCM 0x%x on %d", *v, fd); break;
		case MIXER_READ(SOUND_MIXER_PCM): snprintf(line, sizeof(line), "read PCM on %d", fd); break;
		default: snprintf(line, sizeof(line), "0x%lx", request); break;
		}
		fake.calls.push_back(line);
		if (fake.calls.back().rfind(fake.refuse, 0) == 0 && !fake.refuse.empty()) {
			errno = EINVAL;
			return -1;
		}
		switch (request) {
		case SNDCTL_DSP_SETFMT: Grant(v, fake.grantFormat); break;
		case SNDCTL_DSP_CHANNELS: Grant(v, fake.grantChannels); break;
		case SNDCTL_DSP_SPEED: Grant(v, fake.grantSpeed); break;
		case SNDCTL_DSP_GETOSPACE: static_cast<audio_buf_info *>(arg)->fragsize = 1024; break;
		case MIXER_READ(SOUND_MIXER_PCM): *v = fake.mixerLevel; break;
		}
		return 0;
	},
	[](int) { return O_WRONLY | O_NONBLOCK; },
	[](int fd, int flags) {
		fake.calls.push_back(((flags & O_NONBLOCK) ? "nonblocking " : "blocking ") + std::to_string(fd));
		return 0;
	},
	[](int, fd_set *, fd_set *w, fd_set *, struct timeval *tv) {
		fake.calls.push_back("select " + std::to_string(tv->tv_sec * 1000000 + tv->tv_usec));
		if (!fake.writable) {
			FD_ZERO(w);
			return 0;
		}
		return 1;
	},
	[](int, const void *data, size_t bytes) {
		size_t n = bytes < 4 ? bytes : 4;  // a device takes a little at a time
		fake.written.append(static_cast<const char *>(data), n);
		return static_cast<ssize_t>(n);
	},
	[](int, void *, size_t) { return static_cast<ssize_t>(-1); },
	[](int fd) {
		fake.calls.push_back("close " + std::to_string(fd));
		return 0;
	},
};

TEST_F(AudioDevices, NativeRequestSequenceAndGrants)
{
	native_SetCalls(&fakeCalls);
	UseRc("(define devices '(native)) (define lin-dsp-path \"/fake/dsp\")");
	const std::vector<std::string> grab = {
		"open /fake/dsp", "SETFRAGMENT 0x1000a", "blocking 7", "open /dev/mixer", "blocking 0",
	};
	const std::vector<std::string> setUp = {
		"SETFRAGMENT 0x1000b", "RESET", "SETFMT 16", "CHANNELS 2", "SPEED 22050", "GETOSPACE",
	};
	const struct {
		const char *what;
		std::string refuse;
		int format, channels, speed;  // granted
		ALenum wantFormat;
		ALuint wantSpeed, wantBufsiz;
		size_t requests;  // how many of the set-up requests are made
	} cases[] = {
		{"all granted", "", 0, 0, 0, AL_FORMAT_STEREO16, 22050, 1024, 6},
		{"48 kHz", "", 0, 0, 48000, AL_FORMAT_STEREO16, 48000, 1024, 6},
		{"mono", "", 0, 1, 0, AL_FORMAT_MONO16, 22050, 1024, 6},
		{"8-bit", "", AFMT_U8, 0, 0, AL_FORMAT_STEREO8, 22050, 1024, 6},
		{"48 kHz mono 8-bit", "", AFMT_U8, 1, 48000, AL_FORMAT_MONO8, 48000, 1024, 6},
		{"reset refused", "RESET", 0, 0, 0, AL_FORMAT_STEREO16, 22050, 2048, 2},
		{"channels refused", "CHANNELS", 0, 0, 0, AL_FORMAT_STEREO16, 22050, 2048, 4},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fake = FakeDsp{};
		fake.refuse = c.refuse;
		fake.grantFormat = c.format;
		fake.grantChannels = c.channels;
		fake.grantSpeed = c.speed;
		ALCdevice *dev = alcOpenDevice("'( (sampling-rate 22050) )");
		ASSERT_NE(dev, nullptr);
		EXPECT_EQ(fake.calls, grab);
		fake.calls.clear();
		dev->bufsiz = 2048;
		EXPECT_TRUE(_alcDeviceSet(dev));
		EXPECT_EQ(fake.calls, std::vector<std::string>(setUp.begin(), setUp.begin() + c.requests));
		EXPECT_EQ(dev->format, c.wantFormat);
		EXPECT_EQ(dev->speed, c.wantSpeed);
		EXPECT_EQ(dev->bufsiz, c.wantBufsiz);
		fake.calls.clear();
		alcCloseDevice(dev);
		EXPECT_EQ(fake.calls, (std::vector<std::string>{"RESET", "SYNC", "close 7", "close 0"}));
	}

	// Output waits for the device up to 0.8 s; a device that never becomes
	// writable drops the buffer.
	fake = FakeDsp{};
	ALCdevice *dev = alcOpenDevice(nullptr);
	ASSERT_NE(dev, nullptr);
	fake.calls.clear();
	fake.writable = false;
	testing::internal::CaptureStderr();
	_alBlitBuffer(dev->handle, "abcdefghij", 10);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "native_blitbuffer: select error occured\n");
	EXPECT_EQ(fake.written, "");
	EXPECT_EQ(fake.calls, std::vector<std::string>{"select 800000"});
	fake.writable = true;
	_alBlitBuffer(dev->handle, "abcdefghij", 10);
	EXPECT_EQ(fake.written, "abcdefghij");

	// Pause lets a full device refuse output; the mixer on descriptor 0 works.
	fake.calls.clear();
	_alcDevicePause(dev);
	_alcDeviceResume(dev);
	set_audiochannel(dev->handle, ALC_CHAN_PCM_BREM, 0.5f);
	EXPECT_FLOAT_EQ(get_audiochannel(dev->handle, ALC_CHAN_PCM_BREM), 0.75f);
	EXPECT_EQ(fake.calls, (std::vector<std::string>{"nonblocking 7", "blocking 7", "PCM 0x3232 on 0", "read PCM on 0"}));
	alcCloseDevice(dev);
}

// A mixed period reaches a device that granted 48 kHz converted to its
// rate, each speaker's channel kept apart: a source at (10,0,0) is 1/15
// loud on the left speaker (x = -5) and 1/5 on the right one.
TEST_F(AudioDevices, MixedPeriodConvertedForA48kHzDevice)
{
	native_SetCalls(&fakeCalls);
	fake = FakeDsp{};
	fake.grantSpeed = 48000;
	UseRc("(define devices '(native)) (define lin-dsp-path \"/fake/dsp\")");
	ALCdevice *dev = alcOpenDevice(nullptr);
	ASSERT_NE(dev, nullptr);
	ALint cid = CurrentContext(dev, 44100);
	ASSERT_EQ(dev->speed, 48000u);
	const std::vector<ALshort> constant(8192, 3000);
	ALuint bid = 0, sid = 0;
	alGenBuffers(1, &bid);
	alBufferData(bid, AL_FORMAT_MONO16, constant.data(), 2 * 8192, 44100);
	alGenSources(1, &sid);
	alSourcei(sid, AL_BUFFER, static_cast<ALint>(bid));
	alSource3f(sid, AL_POSITION, 10, 0, 0);
	alSourcePlay(sid);
	fake.written.clear();
	alcProcessContext(cid);

	const ALshort left = static_cast<ALshort>(static_cast<int>(3000 * (1.0f / (1.0f + 1.0f * (15.0f - 1.0f)))));
	const ALshort right = static_cast<ALshort>(static_cast<int>(3000 * (1.0f / (1.0f + 1.0f * (5.0f - 1.0f)))));
	const size_t frames = fake.written.size() / 4;
	// 256 frames at 44.1 kHz (the device's 1,024-byte period) take 278 at 48 kHz.
	EXPECT_EQ(frames, 256u * 48000 / 44100);
	std::vector<ALshort> got(2 * frames);
	memcpy(got.data(), fake.written.data(), 4 * frames);
	std::vector<ALshort> want(2 * frames);
	for (size_t k = 0; k < frames; k++) {
		want[2 * k] = left;
		want[2 * k + 1] = right;
	}
	EXPECT_EQ(got, want);
	alSourceStop(sid);
	Shutdown(dev, cid);
}

// SDL's disk driver writes what SDL plays to a file: the periods given, and
// silence whenever the mixer has nothing ready.
TEST_F(AudioDevices, SdlPlaysPeriodsThenSilence)
{
	const fs::path raw = home / "sdl.raw";
	setenv("SDL_AUDIODRIVER", "disk", 1);
	setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
	setenv("SDL_DISKAUDIODELAY", "2", 1);
	UseRc("(define devices '(sdl native))");
	ALCdevice *dev = alcOpenDevice("'( (sampling-rate 22050) )");
	ASSERT_NE(dev, nullptr);
	ALint cid = CurrentContext(dev, 22050);
	ASSERT_NE(cid, 0);
	EXPECT_EQ(dev->bufsiz, 2048u);
	EXPECT_EQ(dev->format, AL_FORMAT_STEREO16);
	EXPECT_EQ(dev->speed, 22050u);

	testing::internal::CaptureStderr();
	_alcDevicePause(dev);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "pause_audiodevice stubbed for 0x2\n");

	// One period starts playback; three more at once outgrow the ring of two
	// and wait for SDL to drain it.
	std::string played;
	for (int i = 0; i < 4 * 2048; i++) {
		played += static_cast<char>(1 + (i * 7 + i / 2048) % 250);
	}
	_alcDeviceWrite(cid, played.data(), 2048);
	_alcDeviceWrite(cid, played.data() + 2048, 3 * 2048);
	// What SDL played, without the silence it was given while the mixer
	// ran late (the periods hold no zero byte).
	auto sound = [&raw] {
		std::string out = vexltest::ReadText(raw);
		std::erase(out, '\0');
		return out;
	};
	for (int tries = 0; tries < 500 && sound().size() < played.size(); tries++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	// A drained ring plays silence, never its old bytes again.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(sound(), played);
	Shutdown(dev, cid);
}

// Values a hostile or careless user might hand the device and context layer.
TEST_F(AudioDevices, HostileDeviceStringsAndRates)
{
	UseRc("(define devices '(null))");
	const struct {
		const char *spec;
		ALuint speed;
	} specs[] = {
		{"((sampling-rate 22050))", 44100},  // unquoted: a call of a number, no list
		{"'(sampling-rate 22050)", 44100},   // no pairs
		{"'((sampling-rate 0))", 44100},
		{"'((sampling-rate -5))", 44100},
		{"'((sampling-rate \"fast\"))", 44100},
		{"'((sampling-rate 1))", 1},
		{")(", 44100},
		{"", 44100},
	};
	for (const auto &c : specs) {
		SCOPED_TRACE(c.spec);
		_alDestroyConfig();
		ALCdevice *dev = alcOpenDevice(c.spec);
		ASSERT_NE(dev, nullptr);
		EXPECT_EQ(dev->speed, c.speed);
		alcCloseDevice(dev);
	}

	// A rate of 1 makes a context with one-byte blocks, which the device
	// takes; converting its output to the device's rate is refused.
	_alDestroyConfig();
	ALCdevice *dev = alcOpenDevice("'( (sampling-rate 22050) )");
	ASSERT_NE(dev, nullptr);
	ALint cid = CurrentContext(dev, 1);
	ASSERT_NE(cid, 0);
	EXPECT_EQ(dev->bufsiz, 1u);
	EXPECT_EQ(canon_speed, 1u);
	acAudioCVT cvt;
	EXPECT_EQ(acBuildAudioCVT(&cvt, AUDIO_S16LSB, 2, canon_speed, _al_AL2ACFMT(_alcGetWriteFormat(cid)), 2,
	                          _alcGetWriteSpeed(cid)),
	          -1);
	Shutdown(dev, cid);
}

}  // namespace

namespace {

// The user file's listener and source settings pass the checks that
// alListenerfv and alSourcef make: what they refuse keeps the default.
TEST_F(AudioDevices, ConfiguredValuesPassTheSettersChecks)
{
	const std::string huge = "1" + std::string(59, '0') + ".0";
	const struct {
		const char *what;
		std::string rc;
		ALfloat position[3];
		ALfloat rolloff;
	} cases[] = {
		{"in range", "(define listener-position '(1.0 2.0 3.0)) (define source-rolloff-factor 0.5)", {1, 2, 3}, 0.5f},
		{"a position too large for a float", "(define listener-position '(1.0 " + huge + " 3.0))", {0, 0, 0}, 1.0f},
		{"a negative rolloff", "(define source-rolloff-factor -2.0)", {0, 0, 0}, 1.0f},
		{"a rolloff too large for a float", "(define source-rolloff-factor " + huge + ")", {0, 0, 0}, 1.0f},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		UseRc("(define devices '(null)) " + c.rc);
		ALCdevice *dev = alcOpenDevice(nullptr);
		ASSERT_NE(dev, nullptr);
		const ALint cid = CurrentContext(dev, 22050);
		ASSERT_NE(cid, 0);
		ALfloat position[3] = {-1, -1, -1};
		alGetListenerfv(AL_POSITION, position);
		ALuint sid = 0;
		alGenSources(1, &sid);
		ALfloat rolloff = -1;
		alGetSourcefv(sid, AL_ROLLOFF_FACTOR, &rolloff);
		for (int k = 0; k < 3; k++) {
			EXPECT_EQ(position[k], c.position[k]) << k;
		}
		EXPECT_EQ(rolloff, c.rolloff);
		alDeleteSources(1, &sid);
		Shutdown(dev, cid);
	}
}

TEST_F(AudioDevices, SpeakersTurnWithTheListener)
{
	UseRc("(define devices '(null))");
	ALCdevice *dev = alcOpenDevice(nullptr);
	ASSERT_NE(dev, nullptr);
	ALint cid = CurrentContext(dev, 22050);
	ASSERT_NE(cid, 0);
	al_listener_rec *listener = _alcGetListener(cid);
	const ALfloat at[3] = {1, 2, 3};
	std::copy(at, at + 3, listener->position);

	const struct {
		const char *what;
		ALfloat orientation[6];
		ALfloat left[3], right[3];
	} cases[] = {
		{"facing ahead", {0, 0, -1, 0, 1, 0}, {-4, 2, 3}, {6, 2, 3}},
		{"no orientation", {0, 0, 0, 0, 0, 0}, {-4, 2, 3}, {6, 2, 3}},
		// Facing +x, the listener's right is +z.
		{"facing +x", {3, 0, 0, 0, 2, 0}, {1, 2, -2}, {1, 2, 8}},
		{"facing -z, head tilted onto the right shoulder", {0, 0, -1, 1, 1, 0},
		 {1 - 2.5f * std::sqrt(2.0f), 2 + 2.5f * std::sqrt(2.0f), 3}, {1 + 2.5f * std::sqrt(2.0f), 2 - 2.5f * std::sqrt(2.0f), 3}},
		{"upside down", {0, 0, -1, 0, -1, 0}, {6, 2, 3}, {-4, 2, 3}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::copy(c.orientation, c.orientation + 6, listener->orientation);
		_alcSpeakerMove(cid);
		const ALfloat *left = _alcGetSpeakerPosition(cid, 0);
		const ALfloat *right = _alcGetSpeakerPosition(cid, 1);
		ASSERT_TRUE(left && right);
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(left[k], c.left[k], 1e-4) << k;
			EXPECT_NEAR(right[k], c.right[k], 1e-4) << k;
		}
	}
	EXPECT_EQ(alcGetError(), ALC_NO_ERROR);
	_alcSpeakerMove(cid + 1);
	EXPECT_EQ(alcGetError(), ALC_INVALID_CONTEXT);

	Shutdown(dev, cid);
}

}  // namespace
