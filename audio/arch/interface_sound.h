// The output back ends behind one interface: the sound device ("native"),
// SDL audio, wave files and silence. One back end is selected at a time.
#pragma once

#include <sys/select.h>
#include <sys/types.h>

#include "audio/al_public.h"

enum {
	LA_NONE = 0,
	LA_NATIVE = 1,
	LA_SDL = 2,
	LA_WAVEOUT = 6,
	LA_NULL = 7,
};

// Where the mixer hands every mixed buffer: the selected back end's output.
extern void (*_alBlitBuffer)(void *handle, const void *data, int bytes);

void *grab_write_audiodevice(void);
void *grab_read_audiodevice(void);
// The buffer size in bytes, AL format and rate are asked for and come back
// as granted: 1 on success.
ALboolean set_write_audiodevice(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed);
ALboolean set_read_audiodevice(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed);
ALboolean release_audiodevice(void *handle);
void pause_audiodevice(void *handle);
void resume_audiodevice(void *handle);
ALfloat get_audiochannel(void *handle, ALuint channel);
void set_audiochannel(void *handle, ALuint channel, ALfloat level);
ALsizei capture_audiodevice(void *handle, void *data, int bytes);
// How many times n halves before it is 1 or less.
ALuint _alSpot(ALuint n);

// The system calls the sound device goes through; tests stand in a fake
// device where no sound hardware exists.
struct nativeCalls_t {
	int (*open)(const char *path, int flags);
	int (*ioctl)(int fd, unsigned long request, void *arg);
	int (*getfl)(int fd);
	int (*setfl)(int fd, int flags);
	int (*select)(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, struct timeval *timeout);
	ssize_t (*write)(int fd, const void *data, size_t bytes);
	ssize_t (*read)(int fd, void *data, size_t bytes);
	int (*close)(int fd);
};
// Null restores the system's own calls.
void native_SetCalls(const nativeCalls_t *calls);

// The back ends
void *grab_write_native(void);
ALboolean set_write_native(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed);
ALboolean set_read_native(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed);
void release_native(void *handle);
void pause_nativedevice(void *handle);
void resume_nativedevice(void *handle);
ALfloat get_nativechannel(void *handle, ALuint channel);
ALint set_nativechannel(void *handle, ALuint channel, ALfloat level);
ALsizei capture_nativedevice(void *handle, void *data, int bytes);
void native_blitbuffer(void *handle, const void *data, int bytes);

void *grab_write_sdl(void);
ALboolean set_write_sdl(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed);
void release_sdl(void *handle);
void firsttime_sdl_blitbuffer(void *handle, const void *data, int bytes);
void sdl_blitbuffer(void *handle, const void *data, int bytes);

void *grab_write_waveout(void);
ALboolean set_write_waveout(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed);
void release_waveout(void *handle);
void waveout_blitbuffer(void *handle, const void *data, int bytes);

void *grab_write_null(void);
ALboolean set_write_null(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed);
void release_null(void *handle);
void null_blitbuffer(void *handle, const void *data, int bytes);

// The playing time, in microseconds, of bytes of frames of frameBytes each
// at rate frames per second (0 for a rate or frame size of 0).
unsigned long long _alPaceMicroseconds(int bytes, ALuint rate, ALuint frameBytes);
// Sleeps for that playing time.
void _alPaceBytes(int bytes, ALuint rate, ALuint frameBytes);
