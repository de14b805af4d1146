// Swipe strips: still to come.
#include "renderer/tr_local.h"

void RE_SwipeBegin(float, float, refHandle_t) {}
void RE_SwipePoint(const vec3_t, const vec3_t, float) {}
void RE_SwipeEnd(void) {}

void R_AddSwipeSurfaces(void) {}
