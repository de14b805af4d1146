// The tessellators by surface type, and the quad stamps the deforms and
// sprites share. Only the bad surface is known yet; every other type draws
// nothing until its tessellator arrives.
#include "renderer/tr_local.h"

void RB_AddQuadStampExt(const vec3_t origin, const vec3_t left, const vec3_t up, const byte color[4], float s1,
                        float t1, float s2, float t2)
{
	RB_CheckOverflow(4, 6);
	const int v = tess.numVertexes;
	const int ndx = tess.numIndexes;
	const unsigned quad[6] = {0, 1, 3, 3, 1, 2};
	for (int k = 0; k < 6; k++) {
		tess.indexes[ndx + k] = (unsigned)v + quad[k];
	}
	const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
	const float st[4][2] = {{s1, t1}, {s2, t1}, {s2, t2}, {s1, t2}};
	const float *forward = backEnd.viewParms.orientation.axis[0];
	for (int k = 0; k < 4; k++) {
		for (int c = 0; c < 3; c++) {
			tess.xyz[v + k][c] = origin[c] + signs[k][0] * left[c] + signs[k][1] * up[c];
			tess.normal[v + k][c] = -forward[c];
		}
		for (int pair = 0; pair < 2; pair++) {
			tess.texCoords[v + k][pair][0] = st[k][0];
			tess.texCoords[v + k][pair][1] = st[k][1];
		}
		memcpy(tess.vertexColors[v + k], color, 4);
	}
	tess.numVertexes += 4;
	tess.numIndexes += 6;
	tess.vertexColorsValid = 1;
}

void RB_AddQuadStamp(const vec3_t origin, const vec3_t left, const vec3_t up, const byte color[4])
{
	RB_AddQuadStampExt(origin, left, up, color, 0, 0, 1, 1);
}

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
