// Entity shadows (tr_shadows.cpp): the stencil volume of a batch drawn
// under the stencil shadow shader, the darkening after the surface list,
// and the projection-shadow deform.
#pragma once

#include "renderer/tr_local.h"

#define MAX_EDGE_DEFS 32

// Extrudes the current batch away from the entity's light and counts its
// silhouette in the stencil buffer; called instead of drawing the batch.
void RB_ShadowTessEnd(void);
// Darkens every pixel with a stencil count, once after the surface list.
void RB_ShadowFinish(void);
void RB_ProjectionShadowDeform(void);

void R_AddEdgeDef(int i1, int i2, int facing);
// Edges recorded for a batch vertex by the last volume.
int R_ShadowEdgeCount(int i);
void R_RenderShadowEdges(void);
