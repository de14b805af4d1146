// Entity shadows: stencil volumes extruded from shadow batches and the
// darkening of every counted pixel after the surface list, and projection
// shadows flattened onto the entity's ground plane.
#include "renderer/tr_shadows.h"

namespace {

typedef struct {
	int i2;
	int facing;
} edgeDef_t;

edgeDef_t edgeDefs[SHADER_MAX_VERTEXES][MAX_EDGE_DEFS];
int numEdgeDefs[SHADER_MAX_VERTEXES];
int facing[SHADER_MAX_INDEXES / 3];

}  // namespace

void R_AddEdgeDef(int i1, int i2, int facingFlag)
{
	const int c = numEdgeDefs[i1];
	if (c == MAX_EDGE_DEFS) {
		return;  // a vertex with too many edges keeps its first ones
	}
	edgeDefs[i1][c].i2 = i2;
	edgeDefs[i1][c].facing = facingFlag;
	numEdgeDefs[i1]++;
}

int R_ShadowEdgeCount(int i)
{
	return numEdgeDefs[i];
}

void R_RenderShadowEdges(void)
{
	const int n = tess.numVertexes;
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < numEdgeDefs[i]; j++) {
			if (!edgeDefs[i][j].facing) {
				continue;
			}
			// The edge is a silhouette unless a triangle facing the light
			// shares it from the other side.
			const int i2 = edgeDefs[i][j].i2;
			int hit[2] = {0, 0};
			for (int k = 0; k < numEdgeDefs[i2]; k++) {
				if (edgeDefs[i2][k].i2 == i) {
					hit[edgeDefs[i2][k].facing]++;
				}
			}
			if (hit[1]) {
				continue;
			}
			zglBegin(GL_TRIANGLE_STRIP);
			zglVertex3fv(tess.xyz[i]);
			zglVertex3fv(tess.xyz[i + n]);
			zglVertex3fv(tess.xyz[i2]);
			zglVertex3fv(tess.xyz[i2 + n]);
			zglEnd();
		}
	}
}

void RB_ShadowTessEnd(void)
{
	// The volume needs room for twice the batch's vertices.
	const int n = tess.numVertexes;
	if (n >= SHADER_MAX_VERTEXES / 2 || glConfig.stencilBits < 4) {
		return;
	}
	const float *lightDir = backEnd.currentEntity->lightDir;
	for (int i = 0; i < n; i++) {
		VectorMA(tess.xyz[i], -512, lightDir, tess.xyz[i + n]);
	}
	memset(numEdgeDefs, 0, sizeof(numEdgeDefs[0]) * n);
	const int numTris = tess.numIndexes / 3;
	for (int t = 0; t < numTris; t++) {
		const int i1 = (int)tess.indexes[t * 3], i2 = (int)tess.indexes[t * 3 + 1], i3 = (int)tess.indexes[t * 3 + 2];
		vec3_t d1, d2, normal;
		VectorSubtract(tess.xyz[i2], tess.xyz[i1], d1);
		VectorSubtract(tess.xyz[i3], tess.xyz[i1], d2);
		CrossProduct(d1, d2, normal);
		facing[t] = DotProduct(normal, lightDir) > 0 ? 1 : 0;
		R_AddEdgeDef(i1, i2, facing[t]);
		R_AddEdgeDef(i2, i3, facing[t]);
		R_AddEdgeDef(i3, i1, facing[t]);
	}

	GL_Bind(tr.whiteImage);
	zglEnable(GL_CULL_FACE);
	GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ZERO);
	zglColor3f(0.2f, 0.2f, 0.2f);
	zglColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
	zglEnable(GL_STENCIL_TEST);
	zglStencilFunc(GL_ALWAYS, 1, 255);
	// Sides facing the viewer count up, the far ones down; a mirror turns
	// every winding round.
	const bool mirror = backEnd.viewParms.isMirror != 0;
	zglCullFace(mirror ? GL_FRONT : GL_BACK);
	zglStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
	R_RenderShadowEdges();
	zglCullFace(mirror ? GL_BACK : GL_FRONT);
	zglStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
	R_RenderShadowEdges();
	zglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	// Culling was changed behind the cached state.
	glState.faceCulling = -1;
}

void RB_ShadowFinish(void)
{
	if (r_shadows->integer != 2 || glConfig.stencilBits < 4) {
		return;
	}
	zglEnable(GL_STENCIL_TEST);
	zglStencilFunc(GL_NOTEQUAL, 0, 255);
	zglDisable(GL_CLIP_PLANE0);
	zglDisable(GL_CULL_FACE);
	glState.faceCulling = -1;
	GL_Bind(tr.whiteImage);
	zglLoadIdentity();
	zglColor3f(0.6f, 0.6f, 0.6f);
	GL_State(GLS_DEPTHMASK_TRUE | GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO);
	zglBegin(GL_QUADS);
	zglVertex3f(-100, 100, -10);
	zglVertex3f(100, 100, -10);
	zglVertex3f(100, -100, -10);
	zglVertex3f(-100, -100, -10);
	zglEnd();
	zglColor4f(1, 1, 1, 1);
	zglDisable(GL_STENCIL_TEST);
}

void RB_ProjectionShadowDeform(void)
{
	const viewOrientation_t &ori = backEnd.ori;
	const vec3_t ground = {ori.axis[0][2], ori.axis[1][2], ori.axis[2][2]};
	const float groundDist = ori.origin[2] - backEnd.currentEntity->e.shadowPlane;
	vec3_t light;
	VectorCopy(backEnd.currentEntity->lightDir, light);
	float d = DotProduct(light, ground);
	// Shadows never grow longer than this slope.
	if (d < 0.5f) {
		VectorMA(light, 0.5f - d, ground, light);
		d = DotProduct(light, ground);
	}
	VectorScale(light, 1.0f / d, light);
	for (int i = 0; i < tess.numVertexes; i++) {
		const float h = DotProduct(tess.xyz[i], ground) + groundDist;
		VectorMA(tess.xyz[i], -h, light, tess.xyz[i]);
	}
}
