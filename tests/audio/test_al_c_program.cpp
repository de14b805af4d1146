// The audio library's public header serves C programs: a small one, built
// by the system's C compiler against the header and the engine library,
// plays a tone into the wave-file back end.
#include <gtest/gtest.h>

#include <string>

#include "tests/audio/wavefile_support.h"

namespace {

using namespace wavefile;

// Proves that the public header compiles as C and that a C program can play through the engine
// library. The test writes this source to the home folder, builds it with cc, runs it there as its
// own process and measures the wave file it leaves. The exit status tells where a run failed: 1
// for the device, 2 for the context, 3 for a source that did not stop within 1000 steps or an AL
// error.
const char kProgram[] = R"(#include "audio/al_public.h"

#include <math.h>
#include <stddef.h>

static ALshort tone[11025];

int main(void)
{
	ALCdevice *dev = alcOpenDevice(NULL);
	if (dev == NULL) {
		return 1;
	}
	const ALint attrs[] = {ALC_FREQUENCY, 22050, ALC_SYNC, 1, 0};
	ALint cid = alcCreateContext(dev, attrs);
	if (cid == 0 || alcMakeContextCurrent(cid) != ALC_NO_ERROR) {
		return 2;
	}
	alDistanceModel(AL_NONE);
	for (size_t k = 0; k < sizeof(tone) / sizeof(tone[0]); k++) {
		tone[k] = (ALshort)(12000.0 * sin(2.0 * 3.14159265358979 * 440.0 * (double)k / 22050.0));
	}
	ALuint bid = 0, sid = 0;
	alGenBuffers(1, &bid);
	alBufferData(bid, AL_FORMAT_MONO16, tone, (ALsizei)sizeof(tone), 22050);
	alGenSources(1, &sid);
	alSourcei(sid, AL_BUFFER, (ALint)bid);
	alSourcePlay(sid);
	ALint state = AL_PLAYING;
	for (int i = 0; i < 1000 && state == AL_PLAYING; i++) {
		alcProcessContext(cid);
		alGetSourceiv(sid, AL_SOURCE_STATE, &state);
	}
	const ALenum error = alGetError();
	alDeleteSources(1, &sid);
	alDeleteBuffers(1, &bid);
	alcMakeContextCurrent(0);
	alcDestroyContext(cid);
	alcCloseDevice(dev);
	return state == AL_STOPPED && error == AL_NO_ERROR ? 0 : 3;
}
)";

TEST_F(WaveFileTest, ACProgramBuildsAndPlaysATone)
{
	vexltest::WriteText(home / "tone.c", kProgram);
	const std::string lib = VEXL_BINARY_DIR;
	std::string sanitize;
#ifdef VEXL_ENGINE_SANITIZED
	// An executable that loads an address-sanitized library needs the sanitizer's runtime loaded
	// first, so it is built with the same flags.
	sanitize = " -fsanitize=address,undefined";  // the engine library is built with them
#endif
	// With -Werror and -pedantic, a warning in the header fails the build too. The rpath lets the
	// program find the library at run time, and 2>&1 puts compiler messages into the output shown
	// on failure.
	const std::string build = "cc -std=c99 -Wall -Wextra -Werror -pedantic" + sanitize + " -I" +
	                          vexltest::ShellQuote(VEXL_SOURCE_DIR) + " " + vexltest::ShellQuote((home / "tone.c").string()) +
	                          " -o " + vexltest::ShellQuote((home / "tone").string()) + " -L" + vexltest::ShellQuote(lib) +
	                          " -Wl,-rpath," + vexltest::ShellQuote(lib) + " -lvexl_engine -lm 2>&1";
	const vexltest::CommandResult built = vexltest::RunCommand(build);
	ASSERT_EQ(built.status, 0) << built.output;
	// The cd makes the program's relative paths fall in the home folder, where ReadWave looks
	// afterwards.
	const vexltest::CommandResult ran = vexltest::RunCommand(
	    "cd " + vexltest::ShellQuote(home.string()) + " && HOME=" + vexltest::ShellQuote(home.string()) + " ./tone 2>&1");
	ASSERT_EQ(ran.status, 0) << ran.output;
	const Heard heard = ReadWave(home);
	const Tone left = Measure(heard.left, heard.rate), right = Measure(heard.right, heard.rate);
	// The tolerance is one percent of 440 Hz.
	EXPECT_NEAR(left.hz, 440, 4.4);
	EXPECT_NEAR(right.hz, 440, 4.4);
	// 11025 samples at 22050 Hz last 0.5 seconds.
	EXPECT_NEAR(left.seconds, 0.5, 0.01);
}

}  // namespace
