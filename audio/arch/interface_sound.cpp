/*
 * Routes each audio device call to one of four output back ends. Opening walks the configured
 * "devices" list, tries each entry by name and falls back to the native back end; the first one
 * that yields a handle is recorded in a file-wide selection. Later calls switch on that selection,
 * not on the handle, so a device has to be grabbed before it is set up, paused or released.
 * Pausing, channel levels and capture reach only the native back end, and the others just log a
 * message. Two small helpers turn a byte count into playing time and sleep for it.
 */
#include "audio/arch/interface_sound.h"

#include <cstdio>
#include <cstring>

#include "audio/al_config.h"
#include "audio/al_main.h"
#include "audio/al_rcvar.h"

void (*_alBlitBuffer)(void *handle, const void *data, int bytes);

// Changes only when a grab succeeds, so a failed attempt leaves the earlier choice standing.
static int selected = LA_NONE;

ALuint _alSpot(ALuint n)
{
	ALuint spot = 0;
	// For 10 the values run 5, 2, 1, giving 3; 0 and 1 skip the loop and give 0.
	while (n > 1) {
		n >>= 1;
		spot++;
	}
	return spot;
}

// The rate counts frames, not bytes: a period of 16-bit stereo takes a
// quarter of its byte count in frames.
unsigned long long _alPaceMicroseconds(int bytes, ALuint rate, ALuint frameBytes)
{
	if (rate == 0 || frameBytes == 0 || bytes <= 0) {
		return 0;
	}
	// Widened before multiplying, since 4096 bytes times 1000000 would overflow a 32-bit int. At
	// 44100 frames per second of 4 bytes each, 4096 bytes give 23219 microseconds, rounded down.
	return static_cast<unsigned long long>(bytes) * 1000000ull / (static_cast<unsigned long long>(rate) * frameBytes);
}

void _alPaceBytes(int bytes, ALuint rate, ALuint frameBytes)
{
	const unsigned long long us = _alPaceMicroseconds(bytes, rate, frameBytes);
	if (us > 0) {
		_alMicroSleep(static_cast<unsigned int>(us));
	}
}

// Opens the named back end for output: its handle, or none.
static void *GrabByName(const char *name)
{
	struct {
		const char *name;
		int type;
		void *(*grab)(void);
	} const backends[] = {
		{"native", LA_NATIVE, grab_write_native},
		{"sdl", LA_SDL, grab_write_sdl},
		{"waveout", LA_WAVEOUT, grab_write_waveout},
		{"null", LA_NULL, grab_write_null},
	};
	// Renamed before the search, because the table has no "dsp" entry.
	if (strcmp(name, "dsp") == 0) {
		fprintf(stderr, "dsp is a deprecated device name.  Use native instead.\n");
		name = "native";
	}
	for (const auto &b : backends) {
		if (strcmp(name, b.name) == 0) {
			void *handle = b.grab();
			if (handle) {
				selected = b.type;
			}
			return handle;
		}
	}
	return nullptr;
}

void *grab_write_audiodevice(void)
{
	Rcvar devices = rc_lookup("devices");
	// A "devices" value that is not a list skips the loop and goes straight to the native
	// fallback.
	for (Rcvar entry = rc_type(devices) == ALRC_CONSCELL ? devices : nullptr; entry; entry = rc_cdr(entry)) {
		Rcvar device = rc_car(entry);
		char name[65] = "";
		switch (rc_type(device)) {
		case ALRC_SYMBOL:
			rc_symtostr0(device, name, 64);
			break;
		case ALRC_STRING:
			rc_tostr0(device, name, 64);
			break;
		case ALRC_CONSCELL:
			if (!rc_cdr(device)) {
				// Continues the outer loop, so this entry is passed over without an attempt to
				// open it.
				continue;  // a name without parameters in a list of its own
			}
			// Defined ahead of GrabByName, so the parameters are in place while the back end
			// opens.
			rc_define("device-params", alrc_quote(rc_cdr(device)));
			if (!rc_symtostr0(rc_car(device), name, 64)) {
				rc_tostr0(rc_car(device), name, 64);
			}
			break;
		default:
			fprintf(stderr, "bad type %s for device\n", rc_typestr(rc_type(device)));
			continue;
		}
		// An unknown name and a back end that fails to open both give null, and the next entry is
		// tried.
		if (void *handle = GrabByName(name)) {
			return handle;
		}
	}
	return GrabByName("native");
}

void *grab_read_audiodevice(void)
{
	return nullptr;  // no back end opens input
}

ALboolean set_write_audiodevice(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed)
{
	switch (selected) {
	case LA_NATIVE:
		return set_write_native(handle, bufsiz, format, speed);
	case LA_SDL:
		return set_write_sdl(handle, bufsiz, format, speed);
	case LA_WAVEOUT:
		return set_write_waveout(handle, bufsiz, format, speed);
	case LA_NULL:
		return set_write_null(handle, bufsiz, format, speed);
	default:
		fprintf(stderr, "openal: set_audiodevice failed because no audio device has been opened.\n");
		return 0;
	}
}

ALboolean set_read_audiodevice(void *handle, ALuint *bufsiz, ALenum *format, ALuint *speed)
{
	switch (selected) {
	case LA_NATIVE:
		return set_read_native(handle, bufsiz, format, speed);
	case LA_SDL:
	case LA_WAVEOUT:
		return 0;
	case LA_NULL:
		// Reports success while leaving size, format and rate as the caller passed them.
		return 1;
	default:
		fprintf(stderr, "openal: set_audiodevice failed because no audio device has been opened.\n");
		return 0;
	}
}

ALboolean release_audiodevice(void *handle)
{
	if (!handle) {
		return 0;
	}
	switch (selected) {
	case LA_NATIVE:
		release_native(handle);
		break;
	case LA_SDL:
		release_sdl(handle);
		break;
	case LA_WAVEOUT:
		release_waveout(handle);
		break;
	case LA_NULL:
		release_null(handle);
		break;
	default:
		fprintf(stderr, "release_audiodevices stubbed for 0x%x\n", selected);
		break;
	}
	// Any non-null handle gives 1, even when no back end matched.
	return 1;
}

void pause_audiodevice(void *handle)
{
	if (selected == LA_NATIVE) {
		pause_nativedevice(handle);
	} else {
		fprintf(stderr, "pause_audiodevice stubbed for 0x%x\n", selected);
	}
}

void resume_audiodevice(void *handle)
{
	if (selected == LA_NATIVE) {
		resume_nativedevice(handle);
	} else {
		fprintf(stderr, "resume_audiodevice stubbed for 0x%x\n", selected);
	}
}

ALfloat get_audiochannel(void *handle, ALuint channel)
{
	if (selected == LA_NATIVE) {
		return get_nativechannel(handle, channel);
	}
	fprintf(stderr, "get_audiochannel not implemented for type 0x%x\n", selected);
	return 0.0f;
}

void set_audiochannel(void *handle, ALuint channel, ALfloat level)
{
	if (selected == LA_NATIVE) {
		set_nativechannel(handle, channel, level);
	} else {
		fprintf(stderr, "set_audiochannel not implemented for type 0x%x\n", selected);
	}
}

ALsizei capture_audiodevice(void *handle, void *data, int bytes)
{
	if (selected == LA_NATIVE) {
		return capture_nativedevice(handle, data, bytes);
	}
	// The caller's buffer is filled with silence, although the returned count is 0.
	if (data && bytes > 0) {
		memset(data, 0, bytes);
	}
	fprintf(stderr, "openal: capture_audiodevice unimplemented for 0x%x\n", selected);
	return 0;
}
