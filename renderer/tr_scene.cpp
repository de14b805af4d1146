// The frame's scene lists. The lists are reset each frame; adding to them
// and rendering scenes is still to come.
#include "renderer/tr_local.h"

static int r_firstSceneDrawSurf;
static int r_numdrawsurfs;
static int r_numentities;
static int r_numdlights;

void R_ToggleSmpFrame(void)
{
	if (r_smp->integer) {
		tr.smpFrame ^= 1;
	} else {
		tr.smpFrame = 0;
	}
	backEndData[tr.smpFrame]->commands.used = 0;
	r_firstSceneDrawSurf = 0;
	r_numdrawsurfs = 0;
	r_numentities = 0;
	r_numdlights = 0;
}

void RE_ClearScene(void) {}
void RE_AddRefEntityToScene(const refEntity_t *) {}
void RE_AddRefSpriteToScene(const refEntity_t *) {}
void RE_AddPolyToScene(refHandle_t, int, const struct polyVert_s *, int) {}
void RE_AddLightToScene(const vec3_t, float, float, float, float, int) {}
void RE_RenderScene(const struct refSceneDef_s *) {}

void *RE_GetRenderEntity(int)
{
	return nullptr;
}
