// SDL audio: mixed buffers go into a ring that SDL's audio thread drains.
// The ring is shared with that thread and guarded by SDL's audio lock.
#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_main.h"
#include "audio/arch/interface_sound.h"

namespace {

SDL_AudioSpec sdl_info;  // what SDL granted; the handle points here
Uint8 *ringbuffer;
ALuint ringbuffersize;
ALuint readOffset;   // next byte SDL takes
ALuint writeOffset;  // end of the bytes waiting to be played

// Runs on SDL's audio thread, which holds the audio lock.
void AudioCallback(void *, Uint8 *stream, int len)
{
	ALuint want = len > 0 ? static_cast<ALuint>(len) : 0;
	ALuint ready = writeOffset - readOffset;
	ALuint take = want < ready ? want : ready;
	if (take > 0) {
		memcpy(stream, ringbuffer + readOffset, take);
		readOffset += take;
	}
	// A mixer running late leaves the device silent rather than replaying
	// what was played before.
	if (take < want) {
		memset(stream + take, sdl_info.silence, want - take);
	}
	if (readOffset >= writeOffset) {
		readOffset = 0;
		writeOffset = 0;
	}
}

// A ring of twice SDL's buffer, silent, both positions at its start.
void NewRing(void)
{
	SDL_LockAudio();
	free(ringbuffer);
	ringbuffersize = 2 * sdl_info.size;
	ringbuffer = static_cast<Uint8 *>(calloc(ringbuffersize ? ringbuffersize : 1, 1));
	if (!ringbuffer) {
		ringbuffersize = 0;
	}
	readOffset = 0;
	writeOffset = 0;
	SDL_UnlockAudio();
}

}  // namespace

void *grab_write_sdl(void)
{
	SDL_AudioSpec desired = {};
	desired.freq = 44100;
	desired.format = AUDIO_S16LSB;
	desired.channels = 2;
	desired.samples = 512;
	desired.callback = AudioCallback;
	if (SDL_OpenAudio(&desired, &sdl_info) < 0) {
		SDL_Init(SDL_INIT_AUDIO);
		if (SDL_OpenAudio(&desired, &sdl_info) < 0) {
			return nullptr;
		}
	}
	NewRing();
	_alBlitBuffer = firsttime_sdl_blitbuffer;
	return &sdl_info;
}

ALboolean set_write_sdl(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed)
{
	if (!handle) {
		return 0;
	}
	SDL_AudioSpec desired = {};
	desired.freq = static_cast<int>(*speed);
	desired.channels = *format == AL_FORMAT_MONO8 || *format == AL_FORMAT_MONO16 ? 1 : 2;
	desired.format = _al_AL2ACFMT(*format);
	desired.callback = AudioCallback;
	// SDL counts its buffer in sample frames, best a power of two.
	ALuint frameBytes = desired.channels * (desired.format == AUDIO_U8 ? 1 : 2);
	ALuint frames = *bufsiz / frameBytes;
	frames = frames > 32768 ? 32768 : frames < 1 ? 1 : frames;
	desired.samples = static_cast<Uint16>(1u << _alSpot(frames));

	SDL_CloseAudio();
	if (SDL_OpenAudio(&desired, &sdl_info) < 0) {
		fprintf(stderr, "No SDL: %s\n", SDL_GetError());
		return 0;
	}
	NewRing();
	*bufsiz = sdl_info.size;
	_alBlitBuffer = firsttime_sdl_blitbuffer;
	*format = _al_AC2ALFMT(sdl_info.format, sdl_info.channels);
	*speed = sdl_info.freq;
	return 1;
}

void release_sdl(void *)
{
	SDL_CloseAudio();
	SDL_LockAudio();
	free(ringbuffer);
	ringbuffer = nullptr;
	ringbuffersize = 0;
	readOffset = 0;
	writeOffset = 0;
	SDL_UnlockAudio();
}

// Playback starts with the first buffer, so SDL never plays an empty ring.
void firsttime_sdl_blitbuffer(void *handle, const void *data, int bytes)
{
	if (!data || bytes <= 0) {
		return;
	}
	SDL_LockAudio();
	ALuint n = static_cast<ALuint>(bytes) < ringbuffersize ? static_cast<ALuint>(bytes) : ringbuffersize;
	memcpy(ringbuffer, data, n);
	readOffset = 0;
	writeOffset = n;
	SDL_UnlockAudio();
	_alBlitBuffer = sdl_blitbuffer;
	SDL_PauseAudio(0);
	if (n < static_cast<ALuint>(bytes)) {
		sdl_blitbuffer(handle, static_cast<const Uint8 *>(data) + n, bytes - static_cast<int>(n));
	}
}

void sdl_blitbuffer(void *, const void *data, int bytes)
{
	const Uint8 *p = static_cast<const Uint8 *>(data);
	while (p && bytes > 0) {
		SDL_LockAudio();
		if (ringbuffersize == 0) {
			SDL_UnlockAudio();
			return;
		}
		// A buffer larger than the ring goes in ring-sized pieces.
		ALuint n = static_cast<ALuint>(bytes) < ringbuffersize ? static_cast<ALuint>(bytes) : ringbuffersize;
		while (writeOffset + n > ringbuffersize) {
			SDL_UnlockAudio();
			SDL_Delay(0);
			SDL_LockAudio();
		}
		memcpy(ringbuffer + writeOffset, p, n);
		writeOffset += n;
		SDL_UnlockAudio();
		p += n;
		bytes -= static_cast<int>(n);
	}
}
