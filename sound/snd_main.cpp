// Start-up of the sound system.
#include "sound/snd_public.h"

#include "common/cvar.h"

void S_Init(qboolean full)
{
	cvar_t *initsound = Cvar_Get("s_initsound", "1", 0);
	(void)full;
	(void)initsound;  // the back end starts here once it exists
}

float get_lip_length(const char *)
{
	return -1.0f;
}

const byte *get_lip_amplitudes(const char *, int *count)
{
	if (count) {
		*count = 0;
	}
	return nullptr;
}
