// Wave files: every mixed buffer appended to openal-<n>.wav in the working
// folder, the RIFF header written at release.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_main.h"
#include "audio/arch/interface_sound.h"

namespace {

constexpr int kHeaderBytes = 44;

struct waveout_t {
	FILE *fh;
	ALenum format;
	ALuint speed;
	ALuint channels;
	ALuint length;  // sample bytes written
	ALuint bitspersample;
	char name[32];  // wide enough for every counter value
};

int waveoutCounter;

void PutLE(uint8_t *p, uint32_t v, int bytes)
{
	for (int i = 0; i < bytes; i++) {
		p[i] = static_cast<uint8_t>(v >> (8 * i));
	}
}

}  // namespace

void *grab_write_waveout(void)
{
	char name[32];
	struct stat st;
	do {
		snprintf(name, sizeof(name), "openal-%d.wav", waveoutCounter++);
	} while (stat(name, &st) == 0);

	FILE *fh = fopen(name, "w+b");
	if (!fh) {
		fprintf(stderr, "waveout grab audio %s failed\n", name);
		return nullptr;
	}
	waveout_t *wave = static_cast<waveout_t *>(calloc(1, sizeof(waveout_t)));
	if (!wave) {
		fclose(fh);
		return nullptr;
	}
	// The header's room is kept from the start, so that writing it at
	// release covers no sound.
	static const uint8_t room[kHeaderBytes] = {};
	fwrite(room, 1, sizeof(room), fh);
	wave->fh = fh;
	strcpy(wave->name, name);
	_alBlitBuffer = waveout_blitbuffer;
	fprintf(stderr, "waveout grab audio %s\n", name);
	return wave;
}

ALboolean set_write_waveout(void *handle, ALuint *, ALenum *format, ALuint *speed)
{
	waveout_t *wave = static_cast<waveout_t *>(handle);
	if (!wave) {
		return 0;
	}
	wave->speed = *speed;
	wave->format = *format;
	wave->channels = *format == AL_FORMAT_MONO8 || *format == AL_FORMAT_MONO16 ? 1 : 2;
	wave->bitspersample = _al_formatbits(*format) == 8 ? 8 : 16;
	return 1;
}

void waveout_blitbuffer(void *handle, const void *data, int bytes)
{
	waveout_t *wave = static_cast<waveout_t *>(handle);
	if (!wave || !data || bytes <= 0) {
		return;
	}
	wave->length += bytes;
	fwrite(data, 1, bytes, wave->fh);
	_alPaceBytes(bytes, wave->speed, static_cast<ALuint>(wave->channels * (wave->bitspersample / 8)));
}

void release_waveout(void *handle)
{
	waveout_t *wave = static_cast<waveout_t *>(handle);
	if (!wave) {
		return;
	}
	fprintf(stderr, "releasing waveout file %s\n", wave->name);
	fflush(wave->fh);
	if (fseek(wave->fh, 0, SEEK_SET) != 0) {
		fprintf(stderr, "Couldn't reset %s\n", wave->name);
	}
	uint8_t h[kHeaderBytes];
	memcpy(h, "RIFF", 4);
	PutLE(h + 4, wave->length + kHeaderBytes - 8, 4);
	memcpy(h + 8, "WAVEfmt ", 8);
	PutLE(h + 16, 16, 4);
	PutLE(h + 20, 1, 2);
	PutLE(h + 22, wave->channels, 2);
	PutLE(h + 24, wave->speed, 4);
	PutLE(h + 28, wave->speed * wave->channels * wave->bitspersample / 8, 4);
	PutLE(h + 32, wave->channels * wave->bitspersample / 8, 2);
	PutLE(h + 34, wave->bitspersample, 2);
	memcpy(h + 36, "data", 4);
	PutLE(h + 40, wave->length, 4);
	fwrite(h, 1, sizeof(h), wave->fh);
	fprintf(stderr, "waveout length %d\n", static_cast<int>(wave->length));
	fclose(wave->fh);
	free(wave);
}
