// The noise tables behind re.NoiseGet4f and the noise waveform.
#include "renderer/tr_local.h"

void R_NoiseInit(void) {}

float RE_NoiseGet4f(float, float, float, float)
{
	return 0;
}
