// Silence: output only takes its playing time.
#include "audio/arch/interface_sound.h"

static ALuint nullSpeed;
static int nullHandle;

void *grab_write_null(void)
{
	_alBlitBuffer = null_blitbuffer;
	return &nullHandle;
}

ALboolean set_write_null(void *, ALuint *, ALenum *, ALuint *speed)
{
	nullSpeed = *speed;
	return 1;
}

void release_null(void *) {}

void null_blitbuffer(void *, const void *, int bytes)
{
	_alPaceBytes(bytes, nullSpeed);
}
