// The tessellators by surface type. The bad surface and scene polygons
// are known yet; every other type draws nothing until its tessellator
// arrives.
#include "renderer/tr_local.h"

static void RB_SurfaceBad(void *)
{
	ri.Printf(PRINT_ALL, "Bad surface tesselated.\n");
}

static void RB_SurfaceSkip(void *) {}

// A scene polygon: its vertices as a fan.
static void RB_SurfacePolychain(void *surface)
{
	const renderPoly_t *poly = (const renderPoly_t *)surface;
	RB_CheckOverflow(poly->numVerts, 3 * (poly->numVerts - 2));
	const int first = tess.numVertexes;
	for (int i = 0; i < poly->numVerts; i++) {
		const polyVert_t &v = poly->verts[i];
		const int at = first + i;
		VectorCopy(v.xyz, tess.xyz[at]);
		tess.texCoords[at][0][0] = v.st[0];
		tess.texCoords[at][0][1] = v.st[1];
		memcpy(tess.vertexColors[at], v.modulate, 4);
	}
	for (int i = 0; i < poly->numVerts - 2; i++) {
		tess.indexes[tess.numIndexes + 0] = first;
		tess.indexes[tess.numIndexes + 1] = first + i + 1;
		tess.indexes[tess.numIndexes + 2] = first + i + 2;
		tess.numIndexes += 3;
	}
	tess.numVertexes += poly->numVerts;
}

void (*rb_surfaceTable[SF_NUM_SURFACE_TYPES])(void *) = {
    RB_SurfaceBad,       RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip,
    RB_SurfacePolychain, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip,
    RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip, RB_SurfaceSkip,
};
