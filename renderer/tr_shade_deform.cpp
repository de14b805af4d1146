// The vertex deforms of a shader, run over the batch before its stages.
#include <cmath>
#include <cstring>

#include "renderer/tr_light.h"
#include "renderer/tr_local.h"
#include "renderer/tr_shade_calc.h"
#include "renderer/tr_shadows.h"

namespace {

// ---- deforms ----

void RB_MoveAlongNormal(int i, float scale)
{
	for (int c = 0; c < 3; c++) {
		tess.xyz[i][c] += tess.normal[i][c] * scale;
	}
}

// The position itself shifts the wave's phase, so neighbouring vertices stand at different points
// of the cycle and the surface ripples. The offset is read from the old position before
// RB_MoveAlongNormal changes it.
void RB_CalcDeformVertexes(const deformStage_t *ds)
{
	const waveForm_t w = R_ResolveWave(&ds->deformationWave);
	// Without a frequency one scale serves the whole batch and the spread is ignored, so the
	// surface swells evenly.
	if (w.frequency == 0) {
		const float scale = EvalWaveForm(&ds->deformationWave);
		for (int i = 0; i < tess.numVertexes; i++) {
			RB_MoveAlongNormal(i, scale);
		}
		return;
	}
	const float *table = TableForFunc(w.func);
	for (int i = 0; i < tess.numVertexes; i++) {
		const float *p = tess.xyz[i];
		const float off = (p[0] + p[1] + p[2]) * ds->deformationSpread;
		const float scale = w.base + w.amplitude * table[R_WaveIndex(off + w.phase + w.frequency * R_ShaderTime())];
		RB_MoveAlongNormal(i, scale);
	}
}

// Bends the normals and leaves the positions alone, so it shows in what is later computed from
// normals. One noise field is sampled at x, x + 100 and x + 200 to give the three components
// unlike values.
void RB_CalcDeformNormals(const deformStage_t *ds)
{
	const float amplitude = ds->deformationWave.amplitude;
	const float t = R_ShaderTime() * ds->deformationWave.frequency;
	for (int i = 0; i < tess.numVertexes; i++) {
		const float x = tess.xyz[i][0] * 0.98f, y = tess.xyz[i][1] * 0.98f, z = tess.xyz[i][2] * 0.98f;
		float *n = tess.normal[i];
		n[0] += amplitude * R_NoiseGet4f(x, y, z, t);
		n[1] += amplitude * R_NoiseGet4f(x + 100, y, z, t);
		n[2] += amplitude * R_NoiseGet4f(x + 200, y, z, t);
		VectorNormalizeFast(n);
	}
}

// The wave runs along the first texture coordinate, not through space, so vertices with the same s
// have the same displacement.
void RB_CalcBulgeVertexes(const deformStage_t *ds)
{
	const float now = (float)(backEnd.refdef.time * ds->bulgeSpeed * 0.001);
	for (int i = 0; i < tess.numVertexes; i++) {
		const int index = R_TableIndex((tess.texCoords[i][0][0] * ds->bulgeWidth + now) * 162.97466f);
		RB_MoveAlongNormal(i, tr.sinTable[index] * ds->bulgeHeight);
	}
}

void RB_CalcMoveVertexes(const deformStage_t *ds)
{
	const float scale = EvalWaveForm(&ds->deformationWave);
	vec3_t offset;
	VectorScale(ds->moveVector, scale, offset);
	for (int i = 0; i < tess.numVertexes; i++) {
		VectorAdd(tess.xyz[i], offset, tess.xyz[i]);
	}
}

// An axis of the view, in the entity's space unless the batch is the world's.
void R_ViewAxisInEntitySpace(int axis, vec3_t out)
{
	const float *v = backEnd.viewParms.orientation.axis[axis];
	if (backEnd.currentEntity == &tr.worldEntity || !backEnd.currentEntity) {
		VectorCopy(v, out);
		return;
	}
	for (int j = 0; j < 3; j++) {
		out[j] = DotProduct(v, backEnd.ori.axis[j]);
	}
}

// A quad is four vertices and six indexes: 8 vertices must come with 12 indexes, and 10 vertices
// already fail the first test. A fatal call empties the batch before raising the error, so the
// malformed counts do not outlive it.
bool R_OddQuadCounts(bool fatal)
{
	const char *format = nullptr;
	if (tess.numVertexes & 3) {
		format = "Autosprite shader %s had odd vertex count";
	} else if (tess.numIndexes != (tess.numVertexes >> 2) * 6) {
		format = "Autosprite shader %s had odd index count";
	}
	if (!format) {
		return false;
	}
	if (fatal) {
		tess.numVertexes = 0;
		tess.numIndexes = 0;
		ri.Error(ERR_DROP, format, tess.shader->name);
	}
	ri.Printf(PRINT_WARNING, format, tess.shader->name);
	return true;
}

// Replaces the quads by squares that face the viewer. The new quads go into the batch the old ones
// are read from, starting at the front, so the centre, radius and colour of a quad must be taken
// before its stamp is added.
void RB_AutospriteDeform(void)
{
	R_OddQuadCounts(true);
	const int count = tess.numVertexes;
	tess.numVertexes = 0;
	tess.numIndexes = 0;
	vec3_t left, up;
	R_ViewAxisInEntitySpace(1, left);
	R_ViewAxisInEntitySpace(2, up);
	for (int i = 0; i < count; i += 4) {
		vec3_t mid = {0, 0, 0}, delta, l, u;
		for (int k = 0; k < 4; k++) {
			VectorAdd(mid, tess.xyz[i + k], mid);
		}
		VectorScale(mid, 0.25f, mid);
		VectorSubtract(tess.xyz[i], mid, delta);
		// Centre to corner times 0.707 is half the side of a square: for a side of 16 the distance
		// is 11.31 and the radius 8.
		const float radius = VectorLength(delta) * 0.707f;
		VectorScale(left, radius, l);
		VectorScale(up, radius, u);
		if (backEnd.viewParms.isMirror) {
			VectorSubtract(vec3_origin, l, l);
		}
		byte color[4];
		memcpy(color, tess.vertexColors[i], 4);
		RB_AddQuadStamp(mid, l, u, color);
	}
}

const int edgeVerts[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

// Turns a long quad about its length to face the viewer. The two shortest corner pairs are taken
// as its ends, the line between their midpoints stays fixed, and the corners are set out anew on
// either side of it.
void RB_Autosprite2Deform(void)
{
	R_OddQuadCounts(false);
	vec3_t forward;
	R_ViewAxisInEntitySpace(0, forward);
	// Odd counts are drawn anyway: only whole quads whose indexes are in the
	// batch are turned.
	for (int i = 0; i + 3 < tess.numVertexes; i += 4) {
		const int firstIndex = (i >> 2) * 6;
		float lengths[2] = {999999, 999999};
		int nums[2] = {0, 0};
		for (int j = 0; j < 6; j++) {
			vec3_t d;
			VectorSubtract(tess.xyz[i + edgeVerts[j][0]], tess.xyz[i + edgeVerts[j][1]], d);
			// Squared lengths are enough for comparing: a 4 by 32 strip gives 16, 1024 and 1040,
			// each twice, so the two ends win. The root is taken later, for the half width.
			const float len = DotProduct(d, d);
			if (len < lengths[0]) {
				nums[1] = nums[0];
				lengths[1] = lengths[0];
				nums[0] = j;
				lengths[0] = len;
			} else if (len < lengths[1]) {
				nums[1] = j;
				lengths[1] = len;
			}
		}
		vec3_t mid[2];
		for (int j = 0; j < 2; j++) {
			const float *a = tess.xyz[i + edgeVerts[nums[j]][0]], *b = tess.xyz[i + edgeVerts[nums[j]][1]];
			for (int c = 0; c < 3; c++) {
				mid[j][c] = 0.5f * (a[c] + b[c]);
			}
		}
		vec3_t major, minor;
		VectorSubtract(mid[1], mid[0], major);
		CrossProduct(major, forward, minor);
		VectorNormalize(minor);
		for (int j = 0; j < 2; j++) {
			const float half = 0.5f * std::sqrt(lengths[j]);
			const unsigned p = (unsigned)(i + edgeVerts[nums[j]][0]), q = (unsigned)(i + edgeVerts[nums[j]][1]);
			bool found = false;
			// The direction in which the indexes run along this edge decides which corner goes to
			// which side; with the wrong sign the quad would be twisted or turned over.
			for (int k = firstIndex; k < firstIndex + 5 && k + 1 < tess.numIndexes; k++) {
				if (tess.indexes[k] == p && tess.indexes[k + 1] == q) {
					found = true;
					break;
				}
			}
			const float sign = found ? -1.0f : 1.0f;
			for (int c = 0; c < 3; c++) {
				tess.xyz[p][c] = mid[j][c] + sign * minor[c] * half;
				tess.xyz[q][c] = mid[j][c] - sign * minor[c] * half;
			}
		}
	}
}

// The batch's first four vertices give the centre and height, and the first normal the direction
// of writing. width and height are half sizes, so the pen moves two widths per character and
// starts length - 1 widths from the centre: three characters sit at 2, 0 and -2 widths.
void DeformText(const char *text, size_t length)
{
	vec3_t height = {0, 0, -1}, width, mid = {0, 0, 0}, origin;
	CrossProduct(tess.normal[0], height, width);
	float bottom = 999999, top = -999999;
	for (int i = 0; i < 4; i++) {
		VectorAdd(mid, tess.xyz[i], mid);
		bottom = tess.xyz[i][2] < bottom ? tess.xyz[i][2] : bottom;
		top = tess.xyz[i][2] > top ? tess.xyz[i][2] : top;
	}
	VectorScale(mid, 0.25f, mid);
	height[2] = (top - bottom) * 0.5f;
	VectorScale(width, height[2] * -0.75f, width);
	VectorMA(mid, (float)length - 1, width, origin);
	tess.numIndexes = 0;
	tess.numVertexes = 0;
	const byte white[4] = {255, 255, 255, 255};
	for (size_t k = 0; k < length; k++) {
		const unsigned c = (unsigned char)text[k];
		// A space takes up room but adds no quad. The character code picks a cell in a 16 by 16
		// grid: 'A' is 65, column 1 and row 4, so its corner is at 0.0625, 0.25.
		if (c != ' ') {
			const float s1 = (float)(c & 15) * 0.0625f, t1 = (float)(c >> 4) * 0.0625f;
			RB_AddQuadStampExt(origin, width, height, white, s1, t1, s1 + 0.0625f, t1 + 0.0625f);
		}
		VectorMA(origin, -2, width, origin);
	}
}

}  // namespace

void RB_DeformTessGeometry(void)
{
	// Deforms run in the order listed, each on the vertices the one before left, so swapping two
	// of them can change the result.
	const shader_t *shader = tess.shader;
	for (int d = 0; d < shader->numDeforms && d < MAX_SHADER_DEFORMS; d++) {
		const deformStage_t *ds = &shader->deforms[d];
		switch (ds->deformation) {
		case DEFORM_WAVE: RB_CalcDeformVertexes(ds); break;
		case DEFORM_NORMAL: RB_CalcDeformNormals(ds); break;
		case DEFORM_BULGE: RB_CalcBulgeVertexes(ds); break;
		case DEFORM_MOVE: RB_CalcMoveVertexes(ds); break;
		case DEFORM_AUTOSPRITE: RB_AutospriteDeform(); break;
		case DEFORM_AUTOSPRITE2: RB_Autosprite2Deform(); break;
		case DEFORM_TEXT0:
		case DEFORM_TEXT1:
		case DEFORM_TEXT2:
		case DEFORM_TEXT3:
		case DEFORM_TEXT4:
		case DEFORM_TEXT5:
		case DEFORM_TEXT6:
		case DEFORM_TEXT7: {
			// Each string is read within its 32 bytes: a full one has no terminator.
			const char *text = backEnd.refdef.text + (ds->deformation - DEFORM_TEXT0) * 32;
			DeformText(text, strnlen(text, 32));
			break;
		}
		case DEFORM_PROJECTION_SHADOW: RB_ProjectionShadowDeform(); break;
		default: break;
		}
	}
}
