// The surfaces of MD3, MD4 and TIKI model entities: still to come; until
// then such entities add nothing to a view.
#include "renderer/tr_local.h"

void R_AddMD3Surfaces(renderEntity_t *) {}

void R_AddAnimSurfaces(renderEntity_t *) {}

void R_AddTikiSurfaces(renderEntity_t *) {}
