// The back end until the one on the audio library is built: it never starts,
// so sound stays stopped with its commands registered and every entry point
// returns at once.
#include "sound/snd_local.h"

int SNDDMA_Init(void)
{
	return 0;
}

void SNDDMA_Shutdown(void) {}

// No channel ever plays.
void S_DumpInfo(void) {}

// Buffers are made only by a back end that started; none does.
void S_DeleteSfxBuffers(sfx_t *sfx)
{
	sfx->buffer = 0;
	sfx->loop_buffer = 0;
}
