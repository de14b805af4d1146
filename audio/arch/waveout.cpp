// Wave files: every mixed buffer appended to openal-<n>.wav in the working
// folder. The RIFF header is kept true as the file grows, so that a process
// ended without its release (killed, or cut short by its watchdog) still
// leaves a file that players of wave files read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_main.h"
#include "audio/arch/interface_sound.h"

namespace {

constexpr int kHeaderBytes = 44;

struct waveout_t {
	int fd;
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

// Writes all the bytes at the offset; false when the file took fewer.
bool WriteAll(int fd, const void *data, size_t bytes, off_t at)
{
	const char *p = static_cast<const char *>(data);
	while (bytes > 0) {
		const ssize_t done = pwrite(fd, p, bytes, at);
		if (done <= 0) {
			return false;
		}
		p += done;
		bytes -= static_cast<size_t>(done);
		at += done;
	}
	return true;
}

// The header for what the file holds now. The sound goes straight to the
// file, with no buffer of the process's own, and the header after it: a
// file cut at any point holds at least the sound its header names.
bool WriteHeader(const waveout_t *wave)
{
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
	return WriteAll(wave->fd, h, sizeof(h), 0);
}

}  // namespace

void *grab_write_waveout(void)
{
	char name[32];
	struct stat st;
	do {
		snprintf(name, sizeof(name), "openal-%d.wav", waveoutCounter++);
	} while (stat(name, &st) == 0);

	const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (fd < 0) {
		fprintf(stderr, "waveout grab audio %s failed\n", name);
		return nullptr;
	}
	waveout_t *wave = static_cast<waveout_t *>(calloc(1, sizeof(waveout_t)));
	if (!wave) {
		close(fd);
		return nullptr;
	}
	// The header has room of its own from the start, so that it covers no
	// sound. Until the set-up names the format, it names an empty file of
	// the library's own.
	wave->fd = fd;
	wave->speed = canon_speed;
	wave->format = AL_FORMAT_STEREO16;
	wave->channels = 2;
	wave->bitspersample = 16;
	WriteHeader(wave);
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
	WriteHeader(wave);
	return 1;
}

void waveout_blitbuffer(void *handle, const void *data, int bytes)
{
	waveout_t *wave = static_cast<waveout_t *>(handle);
	if (!wave || !data || bytes <= 0) {
		return;
	}
	if (WriteAll(wave->fd, data, static_cast<size_t>(bytes), kHeaderBytes + static_cast<off_t>(wave->length))) {
		wave->length += bytes;
		WriteHeader(wave);
	}
	_alPaceBytes(bytes, wave->speed, static_cast<ALuint>(wave->channels * (wave->bitspersample / 8)));
}

void release_waveout(void *handle)
{
	waveout_t *wave = static_cast<waveout_t *>(handle);
	if (!wave) {
		return;
	}
	fprintf(stderr, "releasing waveout file %s\n", wave->name);
	if (!WriteHeader(wave)) {
		fprintf(stderr, "Couldn't reset %s\n", wave->name);
	}
	fprintf(stderr, "waveout length %d\n", static_cast<int>(wave->length));
	close(wave->fd);
	free(wave);
}
