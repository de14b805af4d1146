#include "audio/extensions/al_ext_capture.h"

void alInitCapture(void) {}

void alFiniCapture(void) {}
