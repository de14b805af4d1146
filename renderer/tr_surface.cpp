// The tessellators by surface type. Only the bad surface is known yet;
// every other type draws nothing until its tessellator arrives.
#include "renderer/tr_local.h"

static void RB_SurfaceBad(void *)
{
	ri.Printf(PRINT_ALL, "Bad surface tesselated.\n");
}

static void RB_SurfaceSkip(void *) {}

void (*rb_surfaceTable[SF_NUM_SURFACE_TYPES])(void *) = {
    RB_SurfaceBad,  RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip,
    RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip,
    RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip,
};
