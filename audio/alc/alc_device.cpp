/*
 * Opens a back end from the configuration plus an optional device string, and passes later calls
 * on to it through the stored handle. alcOpenDevice only records the wanted format, rate and block
 * size; _alcDeviceSet applies them, so it has to run before the record shows what the back end
 * granted. Closing releases the handle and the record together.
 */
#include "audio/alc/alc_device.h"

#include <cstdlib>
#include <cstring>

#include "audio/al_config.h"
#include "audio/al_rcvar.h"
#include "audio/alc/alc_context.h"
#include "audio/arch/interface_sound.h"

namespace {

// The settings a device string may also name; the user's own
// configuration wins over the device string.
const char *const kKeptSettings[] = {"devices", "direction", "sampling-rate"};

}  // namespace

ALCdevice *alcOpenDevice(const ALchar *deviceSpec)
{
	// Read again after every library shutdown, which frees the configuration.
	if (!_alConfigParsed()) {
		_alParseConfig();
	}
	// Values stay in the value table until shutdown, so these survive the
	// device string binding the same names.
	Rcvar kept[3];
	// These must be looked up before the device string is evaluated, which may rebind the same
	// names.
	for (int i = 0; i < 3; i++) {
		kept[i] = rc_lookup(kKeptSettings[i]);
	}
	if (deviceSpec) {
		rc_foreach(rc_eval(deviceSpec), rc_define_list);
	}
	for (int i = 0; i < 3; i++) {
		if (kept[i]) {
			// With 22050 configured and 44100 in the device string, the rate ends up as 22050.
			rc_define(kKeptSettings[i], alrc_quote(kept[i]));
		}
	}

	char direction[65] = "";
	Rcvar dir = rc_lookup("direction");
	if (!rc_symtostr0(dir, direction, 64)) {
		rc_tostr0(dir, direction, 64);
	}

	al_device_rec *device = static_cast<al_device_rec *>(calloc(1, sizeof(al_device_rec)));
	if (!device) {
		return nullptr;
	}
	device->format = AL_FORMAT_STEREO16;
	device->speed = 44100;
	device->bufsiz = 1024;
	Rcvar rate = rc_lookup("sampling-rate");
	// A missing, non-numeric or non-positive rate leaves the default of 44100.
	if ((rc_type(rate) == ALRC_INTEGER || rc_type(rate) == ALRC_FLOAT) && rc_toint(rate) > 0) {
		device->speed = rc_toint(rate);
	}
	// Anything other than exactly "read", including no direction at all, opens for writing.
	if (strcmp(direction, "read") == 0) {
		device->handle = grab_read_audiodevice();
		device->flags = ALCD_READ;
	} else {
		device->handle = grab_write_audiodevice();
		device->flags = ALCD_WRITE;
	}
	if (!device->handle) {
		free(device);
		return nullptr;
	}
	return device;
}

// Contexts hold this pointer without owning it, so none may use the device afterwards.
void alcCloseDevice(ALCdevice *device)
{
	if (!device) {
		return;
	}
	release_audiodevice(device->handle);
	free(device);
}

ALboolean _alcDeviceSet(al_device_rec *device)
{
	if (!device) {
		return 0;
	}
	if (device->flags & ALCD_WRITE) {
		// The fields are passed by address, so the back end can replace them with what it granted.
		return set_write_audiodevice(device->handle, &device->bufsiz, &device->format, &device->speed);
	}
	return set_read_audiodevice(device->handle, &device->bufsiz, &device->format, &device->speed);
}

void _alcDevicePause(al_device_rec *device)
{
	if (device) {
		pause_audiodevice(device->handle);
	}
}

void _alcDeviceResume(al_device_rec *device)
{
	if (device) {
		resume_audiodevice(device->handle);
	}
}

void _alcDeviceWrite(ALint cid, const void *data, int bytes)
{
	al_context_rec *cc = _alcGetContext(cid);
	// Data is dropped silently when the context is unknown, has no output device, or no blit
	// function is set.
	if (cc && cc->write_device && _alBlitBuffer) {
		_alBlitBuffer(cc->write_device->handle, data, bytes);
	}
}
