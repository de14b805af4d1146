// The additive dynamic-light pass that follows a batch's stages.
#include <cmath>
#include <cstring>

#include "renderer/tr_light.h"
#include "renderer/tr_local.h"
#include "renderer/tr_shade_calc.h"
#include "renderer/tr_shadows.h"

// ---- dynamic lights ----

void RB_ProjectDlights(void)
{
	// Shared by the lights in turn: GL is given pointers into these arrays, so each light must be
	// drawn before the next one refills them.
	static float texCoords[SHADER_MAX_VERTEXES][2];
	static byte colors[SHADER_MAX_VERTEXES][4];
	static byte clipBits[SHADER_MAX_VERTEXES];
	static unsigned hitIndexes[SHADER_MAX_INDEXES];
	if (!tess.dlightBits || !backEnd.refdef.dlights) {
		return;
	}
	const int numLights = backEnd.refdef.num_dlights < MAX_DLIGHTS ? backEnd.refdef.num_dlights : MAX_DLIGHTS;
	for (int l = 0; l < numLights; l++) {
		if (!(tess.dlightBits & (1u << l))) {
			continue;
		}
		const renderDlight_t *dl = &backEnd.refdef.dlights[l];
		const float radius = dl->radius, scale = 0.75f / radius;
		const float r = dl->color[0] * 255, g = dl->color[1] * 255, b = dl->color[2] * 255;
		for (int i = 0; i < tess.numVertexes; i++) {
			backEnd.pc.c_dlightVertexes++;
			const float *n = tess.normal[i];
			const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
			// The light's picture is projected along the normal's largest component. A tie with z
			// goes to z, one between x and y to y.
			const int axis = ax > ay ? (az >= ax ? 2 : 0) : (az >= ay ? 2 : 1);
			vec3_t d;
			VectorSubtract(dl->transformed, tess.xyz[i], d);
			const float u = axis == 0 ? d[1] : d[0];
			const float v = axis == 2 ? d[1] : d[2];
			// A radius of 300 gives a scale of 0.0025, so an offset of 200 lands on s = 1, the
			// picture's edge.
			const float s = 0.5f + u * scale, t = 0.5f + v * scale;
			texCoords[i][0] = s;
			texCoords[i][1] = t;
			clipBits[i] = (byte)((s < 0 ? 1 : 0) | (s > 1 ? 2 : 0) | (t < 0 ? 4 : 0) | (t > 1 ? 8 : 0));
			const float dist = DotProduct(d, n);
			// Fades with the distance from the light to the vertex's plane, on either side: 75
			// units at radius 300 give 225 * 0.0025 * 1.3333334, or 0.75.
			const float modulate =
			    (dist > radius || dist < -radius) ? 0.0f : (radius - std::fabs(dist)) * scale * 1.3333334f;
			colors[i][0] = R_FloatToColorByte(r * modulate);
			colors[i][1] = R_FloatToColorByte(g * modulate);
			colors[i][2] = R_FloatToColorByte(b * modulate);
			colors[i][3] = 255;
		}
		int kept = 0;
		for (int i = 0; i + 2 < tess.numIndexes; i += 3) {
			const unsigned a = tess.indexes[i], b2 = tess.indexes[i + 1], c = tess.indexes[i + 2];
			// Dropped only when all three corners lie beyond the same edge of the picture; corners
			// beyond different edges may still span it.
			if (clipBits[a] & clipBits[b2] & clipBits[c]) {
				continue;
			}
			hitIndexes[kept++] = a;
			hitIndexes[kept++] = b2;
			hitIndexes[kept++] = c;
		}
		if (!kept) {
			continue;
		}
		zglEnableClientState(GL_TEXTURE_COORD_ARRAY);
		zglTexCoordPointer(2, GL_FLOAT, 0, texCoords);
		zglEnableClientState(GL_COLOR_ARRAY);
		zglColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
		GL_Bind(tr.dlightImage);
		// The equal depth test confines the light to pixels whose stored depth matches this
		// surface, so hidden parts are not lit.
		if (dl->type & DLIGHT_SCREENBLEND) {
			GL_State(GLS_SRCBLEND_ONE_MINUS_DST_COLOR | GLS_DSTBLEND_ONE | GLS_DEPTHFUNC_EQUAL);
		} else {
			GL_State(GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ONE | GLS_DEPTHFUNC_EQUAL);
		}
		RB_DrawTessElements(kept, hitIndexes);
		backEnd.pc.c_totalIndexes += kept;
		backEnd.pc.c_dlightIndexes += kept;
	}
}
