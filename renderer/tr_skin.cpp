// Skins: the table exists from start-up; loading ".skin" files is to come.
#include "renderer/tr_local.h"

void R_InitSkins(void)
{
	tr.numSkins = 0;
}

void R_SkinList_f(void)
{
	ri.Printf(PRINT_ALL, "------------------\n");
	for (int i = 0; i < tr.numSkins; i++) {
		ri.Printf(PRINT_ALL, "%3i:%s\n", i, tr.skins[i]->name);
	}
	ri.Printf(PRINT_ALL, "------------------\n");
}

refHandle_t RE_RegisterSkin(const char *)
{
	return 0;  // the default skin
}
