#include "audio/extensions/al_ext_brem.h"

void alInitBrem(void) {}

void alFiniBrem(void) {}
