// The world map and marks on it: still to come.
#include "renderer/tr_local.h"

void RE_SetWorldVisData(const byte *vis)
{
	tr.externalVisData = vis;
}

void RE_LoadWorldMap(const char *) {}

int RE_MarkFragments(int, const vec3_t *, const vec3_t, int, vec3_t *, int, markFragment_t *)
{
	return 0;
}

const char *R_WorldBaseName(void)
{
	return nullptr;  // no world loads yet
}

// The world walk and brush models add nothing until the world loads.
void R_AddWorldSurfaces(void) {}

void R_AddBrushModelSurfaces(renderEntity_t *) {}

const worldFog_t *R_WorldFogs(int *numFogs)
{
	*numFogs = 0;
	return nullptr;
}
