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
