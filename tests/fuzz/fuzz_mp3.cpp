// Fuzzes the audio library's MP3 loader: the frame walk that decides what
// the decoder may see, the decoder over those frames, and the pulls that
// convert its output to the mixing rate. Built by tools/fuzz.sh with clang's
// libFuzzer.
//
// The input is one file's bytes, as the game would hand them to
// alutLoadMP3_BREM.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/al_public.h"
#include "audio/alut/alut_mp3.h"

namespace {

ALCdevice *device;
ALint context;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	// A home of its own whose configuration opens the silence back end.
	char folder[] = "/tmp/vexl-fuzz-mp3-XXXXXX";
	if (!mkdtemp(folder)) {
		return 0;
	}
	setenv("HOME", folder, 1);
	const std::string rc = std::string(folder) + "/.openalrc";
	if (FILE *f = fopen(rc.c_str(), "w")) {
		fputs("(define devices '(null))", f);
		fclose(f);
	}
	device = alcOpenDevice(nullptr);
	// The configuration is read as the device opens: the folder has done its
	// work, and a fuzzer ends in ways that run no clean-up of ours.
	remove(rc.c_str());
	remove(folder);
	const ALint attrs[] = {ALC_SYNC, 1, ALC_FREQUENCY, 22050, 0};
	context = device ? alcCreateContext(device, attrs) : 0;
	if (context) {
		alcMakeContextCurrent(context);
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (!context || size > 0x7FFFFFFF) {
		return 0;
	}
	ALuint bid = 0;
	alGenBuffers(1, &bid);
	if (alutLoadMP3_BREM(bid, data, static_cast<ALint>(size))) {
		// As the mixer pulls: at the stream's own rate or converted, mono
		// or stereo, to the end of the stream and into its start again.
		std::vector<ALshort> out(4096);
		for (ALint rate : {22050, 44100}) {
			for (ALenum format : {AL_FORMAT_MONO16, AL_FORMAT_STEREO16}) {
				for (int i = 0; i < 16; i++) {
					if (MP3_Callback(1, bid, out.data(), format, rate, static_cast<ALint>(out.size())) <
					    static_cast<ALint>(out.size())) {
						break;
					}
				}
			}
		}
	}
	alDeleteBuffers(1, &bid);
	alGetError();
	return 0;
}
