// Devices: an output (or input) back end opened from a device string.
#pragma once

#include "audio/al_public.h"

struct al_device_rec {
	void *handle;  // the back end's device
	ALenum format;
	ALuint speed;
	ALuint bufsiz;  // bytes of one mixing block
	ALuint flags;   // ALCD_WRITE, ALCD_READ
};

constexpr ALuint ALCD_WRITE = 0x1;
constexpr ALuint ALCD_READ = 0x2;

// Set-up of the back end with the device's values, which it may change.
ALboolean _alcDeviceSet(al_device_rec *device);
void _alcDevicePause(al_device_rec *device);
void _alcDeviceResume(al_device_rec *device);
void _alcDeviceWrite(ALint cid, const void *data, int bytes);
