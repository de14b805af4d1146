// The sound device: the Open Sound System's device files.
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio/al_config.h"
#include "audio/al_rcvar.h"
#include "audio/arch/interface_sound.h"

namespace {

int SysOpen(const char *path, int flags)
{
	return open(path, flags);
}

int SysIoctl(int fd, unsigned long request, void *arg)
{
	return ioctl(fd, request, arg);
}

int SysGetfl(int fd)
{
	return fcntl(fd, F_GETFL);
}

int SysSetfl(int fd, int flags)
{
	return fcntl(fd, F_SETFL, flags);
}

// Filled by position, so the order must match the fields of nativeCalls_t. open, ioctl and fcntl
// are variadic and need the fixed-parameter wrappers above; the other four go in directly.
const nativeCalls_t systemCalls = {SysOpen, SysIoctl, SysGetfl, SysSetfl, select, write, read, close};
nativeCalls_t sys = systemCalls;

struct native_t {
	int write_fd;
	int read_fd;
	int mixer_fd;
	ALboolean use_select;
	ALboolean read_open;
};

native_t nativeDevice = {-1, -1, -1, 1, 0};

// Reads the current flags first, so that only O_NONBLOCK changes. A failure is printed and not
// passed on to the caller.
void SetBlocking(int fd, bool blocking)
{
	int flags = sys.getfl(fd);
	if (flags < 0 || sys.setfl(fd, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) < 0) {
		perror("fcntl");
	}
}

int MixerChannel(ALuint channel)
{
	switch (channel) {
	case ALC_CHAN_MAIN_BREM:
		return SOUND_MIXER_VOLUME;
	case ALC_CHAN_PCM_BREM:
		return SOUND_MIXER_PCM;
	case ALC_CHAN_CD_BREM:
		return SOUND_MIXER_CD;
	default:
		return -1;
	}
}

ALenum GrantedFormat(int bits, int channels)
{
	if (bits == 8) {
		return channels == 1 ? AL_FORMAT_MONO8 : channels == 2 ? AL_FORMAT_STEREO8 : -1;
	}
	if (bits == 16) {
		return channels == 1 ? AL_FORMAT_MONO16 : channels == 2 ? AL_FORMAT_STEREO16 : -1;
	}
	return -1;
}

// The request sequence shared by output and input set-up: false only when
// the format has no bits.
bool SetUp(int fd, ALuint *bufsiz, ALenum *format, ALuint *speed, bool output)
{
	int channels = *format == AL_FORMAT_MONO8 || *format == AL_FORMAT_MONO16 ? 1 : 2;
	int bits = *format == AL_FORMAT_MONO8 || *format == AL_FORMAT_STEREO8 ? 8
	         : *format == AL_FORMAT_MONO16 || *format == AL_FORMAT_STEREO16 ? 16 : -1;
	// Tested before the first request, so an unknown format leaves the device and the caller's
	// values untouched.
	if (bits < 0) {
		return false;
	}
	// OSS packs two numbers here: the high half asks for 1 fragment, the low half is the power of
	// two of its size. The request comes before the format because OSS settles its buffer layout
	// early. Its result is not checked; the size in force is read back through info.fragsize.
	int fragment = 0x10000 | static_cast<int>(_alSpot(*bufsiz));
	sys.ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &fragment);
	// A refused reset, format or channel count ends the requests; the
	// device keeps what it had and set-up still succeeds.
	int fmt = bits == 8 ? AFMT_U8 : AFMT_S16_LE;
	if (sys.ioctl(fd, SNDCTL_DSP_RESET, nullptr) == 0 && sys.ioctl(fd, SNDCTL_DSP_SETFMT, &fmt) == 0 &&
	    sys.ioctl(fd, SNDCTL_DSP_CHANNELS, &channels) == 0) {
		int rate = static_cast<int>(*speed);
		if (output) {
			sys.ioctl(fd, SNDCTL_DSP_SPEED, &rate);
		} else {
			rate = 8000;
		}
		audio_buf_info info;
		if (sys.ioctl(fd, output ? SNDCTL_DSP_GETOSPACE : SNDCTL_DSP_GETISPACE, &info) == 0) {
			*bufsiz = info.fragsize;
		}
		// A granted code other than these two passes through as it is. Being neither 8 nor 16, it
		// ends as -1 in GrantedFormat.
		bits = fmt == AFMT_U8 ? 8 : fmt == AFMT_S16_LE ? 16 : fmt;
		*speed = rate;
	}
	*format = GrantedFormat(bits, channels);
	return true;
}

}  // namespace

// The table is copied, so the caller's need not outlive the call; null brings the system's own
// calls back.
void native_SetCalls(const nativeCalls_t *calls)
{
	sys = calls ? *calls : systemCalls;
}

void *grab_write_native(void)
{
	char path[65] = "/dev/dsp";
	Rcvar dspPath = rc_lookup("lin-dsp-path");
	if (rc_type(dspPath) == ALRC_STRING) {
		rc_tostr0(dspPath, path, 64);
	}
	// Non-blocking, so that a device held by another program fails at once instead of making open
	// wait. SetBlocking undoes it below, so that writes can wait for room.
	int fd = sys.open(path, O_WRONLY | O_NONBLOCK);
	if (fd < 0) {
		perror("open /dev/dsp");
		return nullptr;
	}
	int fragment = 0x10000 + 10;
	if (sys.ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &fragment) < 0) {
		perror("ioctl SETFRAGMENT grab");
	}
	SetBlocking(fd, true);
	nativeDevice.write_fd = fd;
	_alBlitBuffer = native_blitbuffer;

	// The mixer is optional: without it the grab still succeeds, and the volume requests then fail
	// on descriptor -1.
	int mixer = sys.open("/dev/mixer", O_WRONLY | O_NONBLOCK);
	if (mixer < 0) {
		perror("open /dev/mixer");
		nativeDevice.mixer_fd = -1;
	} else {
		SetBlocking(mixer, true);
		nativeDevice.mixer_fd = mixer;
	}
	nativeDevice.use_select = 1;
	Rcvar useSelect = rc_lookup("native-use-select");
	if (rc_type(useSelect) == ALRC_BOOL) {
		nativeDevice.use_select = rc_tobool(useSelect);
	}
	return &nativeDevice;
}

ALboolean set_write_native(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed)
{
	native_t *dev = static_cast<native_t *>(handle);
	if (!dev || dev->write_fd < 0) {
		return 0;
	}
	return SetUp(dev->write_fd, bufsiz, format, speed, true);
}

ALboolean set_read_native(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed)
{
	native_t *dev = static_cast<native_t *>(handle);
	if (!dev || !dev->read_open || dev->read_fd < 0) {
		return 0;
	}
	if (!SetUp(dev->read_fd, bufsiz, format, speed, false)) {
		return 0;
	}
	fprintf(stderr, "set_read: (speed %d format 0x%x)\n", static_cast<int>(*speed), *format);
	return 1;
}

void native_blitbuffer(void *handle, const void *data, int bytes)
{
	native_t *dev = static_cast<native_t *>(handle);
	if (!dev || !data || bytes <= 0) {
		return;
	}
	// Linux's select counts the remaining time down in tv, so the 0.8 seconds are shared by all
	// the waits for one buffer.
	struct timeval tv = {0, 800000};
	const char *p = static_cast<const char *>(data);
	while (bytes > 0) {
		if (dev->use_select) {
			fd_set writable;
			FD_ZERO(&writable);
			FD_SET(dev->write_fd, &writable);
			if (sys.select(dev->write_fd + 1, nullptr, &writable, nullptr, &tv) <= 0 || !FD_ISSET(dev->write_fd, &writable)) {
				fprintf(stderr, "native_blitbuffer: select error occured\n");
				return;
			}
		}
		// A write may take only a part: of 4096 bytes with 1024 taken, 3072 remain for the next
		// round. An error or zero drops the rest.
		ssize_t n = sys.write(dev->write_fd, p, bytes);
		if (n <= 0) {
			return;
		}
		p += n;
		bytes -= static_cast<int>(n);
	}
}

void pause_nativedevice(void *handle)
{
	native_t *dev = static_cast<native_t *>(handle);
	if (dev && dev->write_fd >= 0) {
		SetBlocking(dev->write_fd, false);
	}
}

void resume_nativedevice(void *handle)
{
	native_t *dev = static_cast<native_t *>(handle);
	if (dev && dev->write_fd >= 0) {
		SetBlocking(dev->write_fd, true);
	}
}

ALfloat get_nativechannel(void *handle, ALuint channel)
{
	native_t *dev = static_cast<native_t *>(handle);
	int ch = MixerChannel(channel);
	int level = 0;
	if (!dev || ch < 0 || sys.ioctl(dev->mixer_fd, MIXER_READ(ch), &level) < 0) {
		return -1.0f;
	}
	// OSS packs left into the low byte and right into the next; the right side is the one
	// reported. 0x3232 gives 50 / 100 = 0.5.
	return ((level >> 8) & 0xFF) / 100.0f;
}

ALint set_nativechannel(void *handle, ALuint channel, ALfloat level)
{
	native_t *dev = static_cast<native_t *>(handle);
	int ch = MixerChannel(channel);
	// Written as a negated range so that NaN is refused too. The upper limit keeps level * 100
	// within the byte each side has: 0.5 gives 50, then 0x3232 for both.
	if (!dev || ch < 0 || !(level >= 0.0f && level <= 2.55f)) {
		return -1;
	}
	int v = static_cast<int>(level * 100);
	int both = (v & 0xFF) | ((v & 0xFF) << 8);
	return sys.ioctl(dev->mixer_fd, MIXER_WRITE(ch), &both) < 0 ? -1 : 0;
}

void release_native(void *handle)
{
	native_t *dev = static_cast<native_t *>(handle);
	if (!dev) {
		return;
	}
	// Reset throws away what is still queued, so the sync after it has no sound left to wait for.
	sys.ioctl(dev->write_fd, SNDCTL_DSP_RESET, nullptr);
	sys.ioctl(dev->write_fd, SNDCTL_DSP_SYNC, nullptr);
	bool closed = sys.close(dev->write_fd) == 0;
	if (dev->mixer_fd >= 0) {
		// close stands first in the test, so the mixer is closed even when closing the sound
		// device failed.
		closed = sys.close(dev->mixer_fd) == 0 && closed;
	}
	if (closed) {
		dev->write_fd = -1;
		dev->mixer_fd = -1;
	}
}

ALsizei capture_nativedevice(void *handle, void *data, int bytes)
{
	native_t *dev = static_cast<native_t *>(handle);
	if (!dev || !dev->read_open) {
		fprintf(stderr, "can't read\n");
		return 0;
	}
	ssize_t n = sys.read(dev->read_fd, data, bytes);
	if (n < 0) {
		perror("read");
		return 0;
	}
	return static_cast<ALsizei>(n);
}
