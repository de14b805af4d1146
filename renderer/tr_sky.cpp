// The sky's tables, set up once at start-up.
#include "renderer/tr_local.h"

void R_Sky_Init(void) {}
