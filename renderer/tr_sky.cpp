// The sky's tables, set up once at start-up.
#include "renderer/tr_local.h"

void R_Sky_Init(void) {}

// The cloud layer is drawn with the sky; until then its coordinates are
// not needed.
void R_InitSkyTexCoords(float) {}

// A view's sky state, and the sky-portal view drawn before the main view's
// portals: still to come.
void R_Sky_Reset(void) {}

void R_Sky_Render(void) {}
