// The texture-coordinate generators and modifiers of a stage, with the
// fog's own coordinates and the texture axes of a plane.
#include <cmath>
#include <cstring>

#include "renderer/tr_light.h"
#include "renderer/tr_local.h"
#include "renderer/tr_shade_calc.h"
#include "renderer/tr_shadows.h"

namespace {

// ---- texture coordinates ----

void RB_CalcEnvironmentTexCoords(float (*st)[2])
{
	// Mirrors the direction to the viewer about the normal and uses y and z of the result as a
	// place in the picture: -1 to 1 becomes 0 to 1, with t turned upside down.
	for (int i = 0; i < tess.numVertexes; i++) {
		const float *n = tess.normal[i];
		vec3_t v;
		VectorSubtract(backEnd.ori.viewOrigin, tess.xyz[i], v);
		VectorNormalizeFast(v);
		const float d = DotProduct(n, v);
		const float ry = 2 * d * n[1] - v[1], rz = 2 * d * n[2] - v[2];
		st[i][0] = 0.5f + ry * 0.5f;
		st[i][1] = 0.5f - rz * 0.5f;
	}
}

void RB_CalcTransform(const float m[2][2], const float translate[2], float (*st)[2])
{
	for (int i = 0; i < tess.numVertexes; i++) {
		// Both inputs are read before either is written, since the result goes back into the same
		// pair.
		const float s = st[i][0], t = st[i][1];
		st[i][0] = s * m[0][0] + t * m[1][0] + translate[0];
		st[i][1] = s * m[0][1] + t * m[1][1] + translate[1];
	}
}

void RB_CalcTurbulentTexCoords(const waveForm_t *wave, float (*st)[2])
{
	// s wavers with x + z and t with y, so the distortion follows the position in space and not
	// the incoming coordinates.
	const float now = wave->phase + R_ShaderTime() * wave->frequency;
	for (int i = 0; i < tess.numVertexes; i++) {
		const float *p = tess.xyz[i];
		st[i][0] += tr.sinTable[R_WaveIndex((p[0] + p[2]) * (1.0f / 1024) + now)] * wave->amplitude;
		st[i][1] += tr.sinTable[R_WaveIndex(p[1] * (1.0f / 1024) + now)] * wave->amplitude;
	}
}

void RB_CalcScrollTexCoords(const float rates[2], float (*st)[2])
{
	const float time = R_ShaderTime();
	// FROM_ENTITY is a marker in place of a rate; the rate is then the entity's value over 2048.
	float s = rates[0] == FROM_ENTITY ? time / 2048 * R_EntityShaderData(0) : time * rates[0];
	float t = rates[1] == FROM_ENTITY ? R_EntityShaderData(1) * time / 2048 : rates[1] * time;
	// Dropping whole steps keeps the sums small, so precision does not fade as time grows, and a
	// repeating picture looks the same: 12.75 becomes 0.75, and so does -0.25.
	s -= std::floor(s);
	t -= std::floor(t);
	for (int i = 0; i < tess.numVertexes; i++) {
		st[i][0] += s;
		st[i][1] += t;
	}
}

void RB_CalcScaleTexCoords(const float scale[2], float (*st)[2])
{
	for (int i = 0; i < tess.numVertexes; i++) {
		st[i][0] *= scale[0];
		st[i][1] *= scale[1];
	}
}

void RB_CalcOffsetTexCoords(const float offset[2], float (*st)[2])
{
	float add[2];
	for (int c = 0; c < 2; c++) {
		// The entity's value is a fixed shift here, not a speed: 8192 moves the coordinate by 0.5.
		add[c] = offset[c] == FROM_ENTITY ? R_EntityShaderData(c) / 16384.0f : offset[c];
	}
	for (int i = 0; i < tess.numVertexes; i++) {
		st[i][0] += add[0];
		st[i][1] += add[1];
	}
}

void RB_CalcParallaxTexCoords(const float rate[2], float (*st)[2])
{
	const float s = tr.refdef.vieworg[0] * rate[0], t = tr.refdef.vieworg[1] * rate[1];
	for (int i = 0; i < tess.numVertexes; i++) {
		st[i][0] += s;
		st[i][1] += t;
	}
}

void RB_CalcStretchTexCoords(const waveForm_t *wave, float (*st)[2])
{
	// Scales about the centre. A wave value of 2 gives p = 0.5 and a translation of 0.25, so 0 and
	// 1 map to 0.25 and 0.75 and the picture looks twice as large.
	const float p = 1.0f / EvalWaveForm(wave);
	const float m[2][2] = {{p, 0}, {0, p}};
	const float translate[2] = {0.5f - 0.5f * p, 0.5f - 0.5f * p};
	RB_CalcTransform(m, translate, st);
}

void RB_CalcRotateTexCoords(float degreesPerSecond, float (*st)[2])
{
	const float rate = degreesPerSecond == FROM_ENTITY ? R_EntityShaderData(0) / 64.0f : degreesPerSecond;
	// The factor turns degrees into steps of a 1024-entry table: 90 degrees are 256 steps.
	const int index = R_TableIndex(R_ShaderTime() * -rate * 2.8444445f);
	// The cosine is the sine a quarter of the table further on. That sum can pass the end, as 900
	// + 256 does, and the mask brings it round to 132.
	const float sn = tr.sinTable[index & 1023], cs = tr.sinTable[(index + 256) & 1023];
	const float m[2][2] = {{cs, sn}, {-sn, cs}};
	// Chosen so that the point 0.5, 0.5 maps to itself, which makes the picture turn about its
	// centre.
	const float translate[2] = {0.5f - 0.5f * cs + 0.5f * sn, 0.5f - 0.5f * sn - 0.5f * cs};
	RB_CalcTransform(m, translate, st);
}

void RB_OstraTextureVecs(const vec3_t normal, const float scale[2], vec3_t vecs[2])
{
	vec3_t sAxis, tAxis;
	RB_TextureAxisFromPlane(normal, sAxis, tAxis);
	VectorScale(sAxis, scale[0], vecs[0]);
	VectorScale(tAxis, scale[1], vecs[1]);
}

void RB_CalcMacroTexCoords(const float scale[2], float (*st)[2])
{
	// Computes the coordinates afresh from the vertex positions, so what the generator and earlier
	// modifiers put into st is lost. The first stage's picture sets the units, whichever stage is
	// being computed.
	const shaderStage_t *first = tess.shader->stages[0];
	const renderImage_t *image = first ? first->bundle[0].image[0] : nullptr;
	if (!image) {
		return;  // nothing to measure the surface against
	}
	int pictureWidth, pictureHeight;
	R_ImagePictureSize(image, &pictureWidth, &pictureHeight);
	const float width = (float)pictureWidth, height = (float)pictureHeight;
	for (int i = 0; i < tess.numVertexes; i++) {
		vec3_t vecs[2];
		RB_OstraTextureVecs(tess.normal[i], scale, vecs);
		st[i][0] = DotProduct(vecs[0], tess.xyz[i]) / width;
		st[i][1] = DotProduct(vecs[1], tess.xyz[i]) / height;
	}
}

void RB_ApplyTexMod(const texModInfo_t *mod, float (*st)[2])
{
	switch (mod->type) {
	case TCMOD_TRANSFORM: RB_CalcTransform(mod->matrix, mod->translate, st); break;
	case TCMOD_TURB: RB_CalcTurbulentTexCoords(&mod->wave, st); break;
	case TCMOD_SCROLL: RB_CalcScrollTexCoords(mod->scroll, st); break;
	case TCMOD_SCALE: RB_CalcScaleTexCoords(mod->scale, st); break;
	case TCMOD_STRETCH: RB_CalcStretchTexCoords(&mod->wave, st); break;
	case TCMOD_ROTATE: RB_CalcRotateTexCoords(mod->rotateSpeed, st); break;
	case TCMOD_ENTITY_TRANSLATE:
		if (backEnd.currentEntity) {
			RB_CalcScrollTexCoords(backEnd.currentEntity->e.texCoordTranslate, st);
		}
		break;
	case TCMOD_OFFSET: RB_CalcOffsetTexCoords(mod->scroll, st); break;
	case TCMOD_PARALLAX: RB_CalcParallaxTexCoords(mod->rate, st); break;
	case TCMOD_MACRO: RB_CalcMacroTexCoords(mod->scale, st); break;
	default: break;
	}
}

}  // namespace

// ---- the texture-coordinate dispatch ----

void RB_CalcFogTexCoords(float (*st)[2])
{
	worldFog_t *fog = R_FogVolume(tess.fogNum);
	if (!fog) {
		return;
	}
	RB_ApplyFogWave(fog);
	const viewOrientation_t &o = backEnd.ori;
	const float scale = fog->tcScale;
	vec3_t distance, local;
	// Elements 2, 6 and 10 are the matrix row that yields eye-space z, which is negative ahead of
	// the viewer; negated and scaled, it makes s grow with distance.
	distance[0] = -o.modelMatrix[2] * scale;
	distance[1] = -o.modelMatrix[6] * scale;
	distance[2] = -o.modelMatrix[10] * scale;
	VectorSubtract(o.origin, backEnd.viewParms.orientation.origin, local);
	const float distanceOffset = DotProduct(local, backEnd.viewParms.orientation.axis[0]) * scale + 1.0f / 512;
	// These measure how far a point lies on the fogged side of the surface. Fog without a surface
	// keeps a depth of 1 for the eye and the vertices, so t comes out as 31/32 throughout.
	vec3_t depth = {0, 0, 0};
	float depthOffset = 1, eyeT = 1;
	if (fog->hasSurface) {
		for (int j = 0; j < 3; j++) {
			depth[j] = DotProduct(fog->surface, o.axis[j]);
		}
		depthOffset = DotProduct(o.origin, fog->surface) - fog->surface[3];
		eyeT = DotProduct(depth, o.viewOrigin) + depthOffset;
	}
	const bool eyeOutside = eyeT < 0;
	for (int i = 0; i < tess.numVertexes; i++) {
		const float *p = tess.xyz[i];
		st[i][0] = DotProduct(distance, p) + distanceOffset;
		const float t = DotProduct(depth, p) + depthOffset;
		if (eyeOutside) {
			// t / (t - eyeT) is the part of the sight line inside the fog: an eye at -100 and a
			// vertex at 100 give a half, hence 1/32 + 15/32 = 0.5. With eyeT negative and t at
			// least 1 the divisor cannot be zero.
			st[i][1] = t < 1 ? 1.0f / 32 : 1.0f / 32 + 30.0f / 32 * t / (t - eyeT);
		} else {
			st[i][1] = t < 0 ? 1.0f / 32 : 31.0f / 32;
		}
	}
}

void RB_TextureAxisFromPlane(const vec3_t normal, vec3_t sAxis, vec3_t tAxis)
{
	// Each row holds a facing direction and its s and t axes. A normal that is not exactly axial
	// takes the closest direction, and the earlier row on a tie: (0.707, 0, 0.707) takes row 0, as
	// does a zero normal.
	static const float baseAxis[6][3][3] = {
	    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
	    {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
	    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
	};
	int row = -1;
	if (normal[0] == 1) {
		row = 2;
	} else if (normal[0] == -1) {
		row = 3;
	} else if (normal[1] == 1) {
		row = 4;
	} else if (normal[1] == -1) {
		row = 5;
	} else if (normal[2] == 1) {
		row = 0;
	} else if (normal[2] == -1) {
		row = 1;
	} else {
		float best = 0;
		row = 0;
		for (int i = 0; i < 6; i++) {
			const float d = DotProduct(normal, baseAxis[i][0]);
			if (d > best) {
				best = d;
				row = i;
			}
		}
	}
	VectorCopy(baseAxis[row][1], sAxis);
	VectorCopy(baseAxis[row][2], tAxis);
}

void ComputeTexCoords(shaderStage_t *stage)
{
	// The first bundle without an image ends the walk. A bundle fills its own coordinate array
	// from the generator, then the modifiers rework it in place, each taking the last one's
	// output.
	for (int b = 0; b < NUM_TEXTURE_BUNDLES && stage->bundle[b].image[0]; b++) {
		const textureBundle_t &bundle = stage->bundle[b];
		float(*st)[2] = tess.stageTexCoords[b];
		switch (bundle.tcGen) {
		case TCGEN_ZERO: memset(st, 0, sizeof(float) * 2 * (size_t)tess.numVertexes); break;
		case TCGEN_TEXTURE:
		case TCGEN_LIGHTMAP: {
			const int pair = bundle.tcGen == TCGEN_LIGHTMAP;
			for (int i = 0; i < tess.numVertexes; i++) {
				st[i][0] = tess.texCoords[i][pair][0];
				st[i][1] = tess.texCoords[i][pair][1];
			}
			break;
		}
		case TCGEN_VECTOR:
			for (int i = 0; i < tess.numVertexes; i++) {
				st[i][0] = DotProduct(tess.xyz[i], bundle.tcGenVectors[0]);
				st[i][1] = DotProduct(tess.xyz[i], bundle.tcGenVectors[1]);
			}
			break;
		case TCGEN_ENVIRONMENT: RB_CalcEnvironmentTexCoords(st); break;
		case TCGEN_FOG: RB_CalcFogTexCoords(st); break;
		default:
			ri.Printf(PRINT_DEVELOPER, "WARNING: invalid tcGen '%d' specified for shader '%s'\n", bundle.tcGen,
			          tess.shader->name);
			return;
		}
		for (int m = 0; m < bundle.numTexMods && bundle.texMods; m++) {
			if (bundle.texMods[m].type == TCMOD_NONE) {
				break;
			}
			RB_ApplyTexMod(&bundle.texMods[m], st);
		}
	}
}
