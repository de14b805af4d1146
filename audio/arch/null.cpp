// Silence: output only takes its playing time.
#include "audio/arch/interface_sound.h"

#include "audio/al_main.h"

// Kept from set_write_null for null_blitbuffer, which gets only a byte count and needs both to
// pace it.
static ALuint nullSpeed;
static ALuint nullFrameBytes;
static int nullHandle;

void *grab_write_null(void)
{
	_alBlitBuffer = null_blitbuffer;
	return &nullHandle;
}

ALboolean set_write_null(void *, ALuint *, ALenum *format, ALuint *speed)
{
	nullSpeed = *speed;
	// Channels times bytes per sample: 16-bit stereo gives 2 * 2 = 4.
	nullFrameBytes = static_cast<ALuint>((*format == AL_FORMAT_MONO8 || *format == AL_FORMAT_MONO16 ? 1 : 2) *
	                                     (_al_formatbits(*format) == 8 ? 1 : 2));
	return 1;
}

void release_null(void *) {}

void null_blitbuffer(void *, const void *, int bytes)
{
	_alPaceBytes(bytes, nullSpeed, nullFrameBytes);
}
