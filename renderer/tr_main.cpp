// Views and the debug overlays drawn over them: still to come.
#include "renderer/tr_local.h"

void RE_DebugLine(const vec3_t, const vec3_t, float, float, float, float) {}
