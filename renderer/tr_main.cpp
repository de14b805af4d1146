// Views and the debug overlays drawn over them. A view is kept for the
// frame; its set-up, culling and surfaces are still to come.
#include "renderer/tr_local.h"

void R_RenderView(const viewParameters_t *view)
{
	if (view->viewportWidth <= 0 || view->viewportHeight <= 0) {
		return;
	}
	tr.viewCount++;
	tr.viewParms = *view;
}

void RE_DebugLine(const vec3_t, const vec3_t, float, float, float, float) {}
