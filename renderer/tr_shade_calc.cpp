// What the stages of a batch compute before they draw: waveforms, vertex
// deforms, colour and alpha generators with the fog adjusters and alpha-fog
// densities, texture-coordinate generators and modifiers, and the additive
// dynamic-light pass that follows the stages.
#include <cmath>
#include <cstring>

#include "renderer/tr_light.h"
#include "renderer/tr_local.h"
#include "renderer/tr_shadows.h"

namespace {

// Index of a table read: truncated toward zero, then masked, so negative
// arguments wrap into the table. Out-of-range values read entry 0 instead
// of an undefined conversion.
int R_TableIndex(float scaled)
{
	if (!(scaled == scaled) || scaled >= 9.2e18f || scaled <= -9.2e18f) {
		return 0;
	}
	return (int)((int64_t)scaled & (FUNCTABLE_SIZE - 1));
}

int R_WaveIndex(float periods)
{
	return R_TableIndex(periods * (float)FUNCTABLE_SIZE);
}

// The entity's waveform byte for a parameter written "fromEntity".
float R_FromEntity(float value, int slot)
{
	if (value != FROM_ENTITY) {
		return value;
	}
	const renderEntity_t *entity = backEnd.currentEntity;
	const float b = entity ? entity->e.surfaces[slot] / 16.0f : 0.0f;
	return (slot == 0 || slot == 2) ? b - 8 : b;
}

waveForm_t R_ResolveWave(const waveForm_t *wf)
{
	waveForm_t w = *wf;
	w.base = R_FromEntity(wf->base, 0);
	w.amplitude = R_FromEntity(wf->amplitude, 1);
	w.phase = R_FromEntity(wf->phase, 2);
	w.frequency = R_FromEntity(wf->frequency, 3);
	return w;
}

const float *TableForFunc(int func)
{
	switch (func) {
	case WAVE_SIN: return tr.sinTable;
	case WAVE_SQUARE: return tr.squareTable;
	case WAVE_TRIANGLE: return tr.triangleTable;
	case WAVE_SAWTOOTH: return tr.sawToothTable;
	case WAVE_INVERSE_SAWTOOTH: return tr.inverseSawToothTable;
	default: break;
	}
	ri.Error(ERR_DROP, "TableForFunc called with invalid function '%d' in shader '%s'\n", func,
	         tess.shader ? tess.shader->name : "");
	return tr.sinTable;
}

float R_ShaderTime(void)
{
	return backEnd.shaderTime;
}

short R_EntityShaderData(int i)
{
	return backEnd.currentEntity ? backEnd.currentEntity->e.shader_data[i] : 0;
}

// ---- colours ----

void RB_FillColors(byte (*colors)[4], const byte color[4])
{
	for (int i = 0; i < tess.numVertexes; i++) {
		memcpy(colors[i], color, 4);
	}
}

void RB_FillAlpha(byte (*colors)[4], byte alpha)
{
	for (int i = 0; i < tess.numVertexes; i++) {
		colors[i][3] = alpha;
	}
}

void RB_ScaledVertexColors(bool inverse)
{
	for (int i = 0; i < tess.numVertexes; i++) {
		for (int c = 0; c < 3; c++) {
			const byte v = tess.vertexColors[i][c];
			if (tr.identityLight == 1) {
				tess.stageColors[i][c] = inverse ? (byte)~v : v;
			} else {
				tess.stageColors[i][c] = R_FloatToColorByte((inverse ? 255 - v : v) * tr.identityLight);
			}
		}
	}
}

void RB_CalcColorFromEntity(byte (*colors)[4])
{
	const renderEntity_t *entity = backEnd.currentEntity;
	if (!entity) {
		return;
	}
	const byte *c = entity->e.shaderRGBA;
	const byte color[4] = {R_FloatToColorByte(c[0] * tr.identityLight), R_FloatToColorByte(c[1] * tr.identityLight),
	                       R_FloatToColorByte(c[2] * tr.identityLight), c[3]};
	RB_FillColors(colors, color);
}

void RB_CalcColorFromOneMinusEntity(byte (*colors)[4])
{
	const renderEntity_t *entity = backEnd.currentEntity;
	if (!entity) {
		return;
	}
	const byte *c = entity->e.shaderRGBA;
	const byte color[4] = {(byte)(255 - c[0]), (byte)(255 - c[1]), (byte)(255 - c[2]), (byte)(255 - c[3])};
	RB_FillColors(colors, color);
}

void RB_CalcWaveColor(const waveForm_t *wave, byte (*colors)[4], const byte *color)
{
	float v;
	if (wave->func == WAVE_NOISE) {
		v = R_NoiseGet4f(0, 0, 0, (R_ShaderTime() + wave->phase) * wave->frequency) * wave->amplitude + wave->base;
	} else {
		v = EvalWaveForm(wave) * tr.identityLight;
	}
	v = v < 0 ? 0 : v > 1 ? 1 : v;
	byte out[4];
	for (int c = 0; c < 3; c++) {
		out[c] = R_FloatToColorByte(v * (color ? color[c] : 255));
	}
	out[3] = 255;
	RB_FillColors(colors, out);
}

void RB_CalcWaveAlpha(const waveForm_t *wave, byte (*colors)[4])
{
	RB_FillAlpha(colors, R_FloatToColorByte(EvalWaveFormClamped(wave) * 255));
}

void RB_CalcAlphaFromDot(byte (*colors)[4], float min, float max, bool oneMinus)
{
	for (int i = 0; i < tess.numVertexes; i++) {
		vec3_t v;
		VectorSubtract(backEnd.ori.viewOrigin, tess.xyz[i], v);
		VectorNormalizeFast(v);
		const float d = DotProduct(v, tess.normal[i]);
		float t;
		if (oneMinus) {
			t = (1 - d) * (1 - d);
			t = t > 1 ? 1 : t;
		} else {
			t = d < 0 ? 0 : d;
		}
		colors[i][3] = R_FloatToColorByte((min + (max - min) * t) * 255);
	}
}

// The viewer is taken in the entity's space, as the dot and environment
// generators take it: the front end's orientation at draw time belongs to
// whichever entity it added last.
void RB_CalcSpecularAlpha(byte (*colors)[4], float exponent, const vec3_t lightOrigin)
{
	for (int i = 0; i < tess.numVertexes; i++) {
		const float *p = tess.xyz[i], *n = tess.normal[i];
		vec3_t l, reflected, viewer;
		VectorSubtract(lightOrigin, p, l);
		VectorNormalizeFast(l);
		const float d = DotProduct(n, l);
		for (int c = 0; c < 3; c++) {
			reflected[c] = 2 * d * n[c] - l[c];
		}
		VectorSubtract(backEnd.ori.viewOrigin, p, viewer);
		float s = DotProduct(reflected, viewer) * Q_rsqrt(DotProduct(viewer, viewer));
		s = s < 0 ? 0 : s;
		const float b = s * s * s * s * exponent;
		colors[i][3] = R_FloatToColorByte(b < exponent ? b : exponent);
	}
}

void RB_CalcPortalAlpha(byte (*colors)[4])
{
	const float range = tess.shader->portalRange;
	for (int i = 0; i < tess.numVertexes; i++) {
		vec3_t d;
		VectorSubtract(tess.xyz[i], backEnd.viewParms.orientation.origin, d);
		const float len = VectorLength(d) / range;
		colors[i][3] = len < 0 ? 0 : len <= 1 ? R_FloatToColorByte(len * 255) : 255;
	}
}

// ---- fog ----

worldFog_t *R_FogVolume(int fogNum)
{
	int numFogs;
	worldFog_t *fogs = R_WorldFogs(&numFogs);
	if (fogNum <= 0 || fogNum >= numFogs || !fogs) {
		return nullptr;
	}
	return &fogs[fogNum];
}

void RB_ApplyFogWave(worldFog_t *fog)
{
	if (fog->parms.wave.func) {
		const float w = EvalWaveForm(&fog->parms.wave);
		fog->tcScale = 8.0f / (w > 1 ? w : 1);
	}
}

// channels: 0x7 the colour, 0x8 the alpha.
void RB_ScaleColors(byte (*colors)[4], int i, float f, int channels)
{
	for (int c = 0; c < 4; c++) {
		if (channels & (1 << c)) {
			colors[i][c] = R_FloatToColorByte(colors[i][c] * f);
		}
	}
}

void RB_CalcModulateByFog(byte (*colors)[4], int channels)
{
	static float st[SHADER_MAX_VERTEXES][2];
	RB_CalcFogTexCoords(st);
	for (int i = 0; i < tess.numVertexes; i++) {
		float f = 1 - (st[i][1] - 0.25f) * st[i][0] * 256;
		f = f < 0 ? 0 : f;
		RB_ScaleColors(colors, i, f, channels);
	}
}

void RB_CalcModulateByFog_Alpha(byte (*colors)[4], int channels)
{
	for (int i = 0; i < tess.numVertexes; i++) {
		RB_ScaleColors(colors, i, 1 - tess.fogDensities[i], channels);
	}
}

bool R_FogColor(unsigned *colorInt)
{
	if (tess.fogNum == FOG_FARPLANE) {
		*colorInt = backEnd.viewParms.farPlaneFog.fog.colorInt;
		return true;
	}
	const worldFog_t *fog = R_FogVolume(tess.fogNum);
	if (!fog) {
		return false;
	}
	*colorInt = fog->colorInt;
	return true;
}

void RB_CalcAlphaFogBlend(byte (*colors)[4])
{
	unsigned colorInt;
	if (!R_FogColor(&colorInt)) {
		return;
	}
	for (int i = 0; i < tess.numVertexes; i++) {
		memcpy(colors[i], &colorInt, 4);
		colors[i][3] = R_FloatToColorByte(tess.fogDensities[i] * 255);
	}
}

float R_DistanceToViewer(const float *p)
{
	vec3_t v;
	VectorSubtract(backEnd.ori.viewOrigin, p, v);
	const float sq = DotProduct(v, v);
	return sq * Q_rsqrt(sq);
}

void RB_CalcAlphaFogFarPlaneDensities(void)
{
	const float recip = backEnd.viewParms.farPlaneFog.distanceRecip;
	for (int i = 0; i < tess.numVertexes; i++) {
		const float d = R_DistanceToViewer(tess.xyz[i]) * recip;
		tess.fogDensities[i] = d > 1 ? 1 : d;
	}
}

// ---- texture coordinates ----

void RB_CalcEnvironmentTexCoords(float (*st)[2])
{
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
		const float s = st[i][0], t = st[i][1];
		st[i][0] = s * m[0][0] + t * m[1][0] + translate[0];
		st[i][1] = s * m[0][1] + t * m[1][1] + translate[1];
	}
}

void RB_CalcTurbulentTexCoords(const waveForm_t *wave, float (*st)[2])
{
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
	float s = rates[0] == FROM_ENTITY ? time / 2048 * R_EntityShaderData(0) : time * rates[0];
	float t = rates[1] == FROM_ENTITY ? R_EntityShaderData(1) * time / 2048 : rates[1] * time;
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
	const float p = 1.0f / EvalWaveForm(wave);
	const float m[2][2] = {{p, 0}, {0, p}};
	const float translate[2] = {0.5f - 0.5f * p, 0.5f - 0.5f * p};
	RB_CalcTransform(m, translate, st);
}

void RB_CalcRotateTexCoords(float degreesPerSecond, float (*st)[2])
{
	const float rate = degreesPerSecond == FROM_ENTITY ? R_EntityShaderData(0) / 64.0f : degreesPerSecond;
	const int index = R_TableIndex(R_ShaderTime() * -rate * 2.8444445f);
	const float sn = tr.sinTable[index & 1023], cs = tr.sinTable[(index + 256) & 1023];
	const float m[2][2] = {{cs, sn}, {-sn, cs}};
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
	const shaderStage_t *first = tess.shader->stages[0];
	const renderImage_t *image = first ? first->bundle[0].image[0] : nullptr;
	if (!image || image->width <= 0 || image->height <= 0) {
		return;  // nothing to measure the surface against
	}
	const float width = (float)image->width, height = (float)image->height;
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

// ---- deforms ----

void RB_MoveAlongNormal(int i, float scale)
{
	for (int c = 0; c < 3; c++) {
		tess.xyz[i][c] += tess.normal[i][c] * scale;
	}
}

void RB_CalcDeformVertexes(const deformStage_t *ds)
{
	const waveForm_t w = R_ResolveWave(&ds->deformationWave);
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
		if (c != ' ') {
			const float s1 = (float)(c & 15) * 0.0625f, t1 = (float)(c >> 4) * 0.0625f;
			RB_AddQuadStampExt(origin, width, height, white, s1, t1, s1 + 0.0625f, t1 + 0.0625f);
		}
		VectorMA(origin, -2, width, origin);
	}
}

}  // namespace

// ---- waveforms ----

float EvalWaveForm(const waveForm_t *wf)
{
	const float *table = TableForFunc(wf->func);
	const waveForm_t w = R_ResolveWave(wf);
	return w.base + w.amplitude * table[R_WaveIndex(w.phase + w.frequency * R_ShaderTime())];
}

float EvalWaveFormClamped(const waveForm_t *wf)
{
	const float v = EvalWaveForm(wf);
	return v < 0 ? 0 : v > 1 ? 1 : v;
}

void RB_DeformTessGeometry(void)
{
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

// ---- the colour dispatch ----

void ComputeColors(shaderStage_t *stage)
{
	byte(*colors)[4] = tess.stageColors;
	switch (stage->rgbGen) {
	case RGBGEN_IDENTITY: memset(colors, 255, (size_t)tess.numVertexes * 4); break;
	case RGBGEN_IDENTITY_LIGHTING: memset(colors, tr.identityLightByte, (size_t)tess.numVertexes * 4); break;
	case RGBGEN_ENTITY: RB_CalcColorFromEntity(colors); break;
	case RGBGEN_ONE_MINUS_ENTITY: RB_CalcColorFromOneMinusEntity(colors); break;
	case RGBGEN_EXACT_VERTEX: memcpy(colors, tess.vertexColors, (size_t)tess.numVertexes * 4); break;
	case RGBGEN_VERTEX:
		if (!tess.vertexColorsValid) {
			ri.Printf(PRINT_WARNING,
			          "Vertex color specified for shader '%s', but vertex colors are not valid for this model\n",
			          tess.shader->name);
		} else if (tr.identityLight == 1) {
			memcpy(colors, tess.vertexColors, (size_t)tess.numVertexes * 4);
		} else {
			RB_ScaledVertexColors(false);
		}
		break;
	case RGBGEN_ONE_MINUS_VERTEX: RB_ScaledVertexColors(true); break;
	case RGBGEN_WAVE: RB_CalcWaveColor(&stage->rgbWave, colors, nullptr); break;
	case RGBGEN_COLORWAVE: RB_CalcWaveColor(&stage->rgbWave, colors, stage->constantColor); break;
	case RGBGEN_FOG: {
		unsigned colorInt;
		if (tess.fogNum != FOG_FARPLANE && R_FogColor(&colorInt)) {
			for (int i = 0; i < tess.numVertexes; i++) {
				memcpy(colors[i], &colorInt, 4);
			}
		}
		break;
	}
	case RGBGEN_CONST: RB_FillColors(colors, stage->constantColor); break;
	case RGBGEN_GLOBAL: RB_FillColors(colors, backEnd.color2D); break;
	case RGBGEN_FARPLANE_FOG: RB_CalcAlphaFogBlend(colors); break;
	case RGBGEN_LIGHTING_DIFFUSE:
		// Entities without TIKI data (MD3, MD4) get no lighting function
		// from the back end; they take their grid light, as the vertex-lit
		// iterator does, rather than whatever the batch held.
		(backEnd.lightingFunc ? backEnd.lightingFunc : RB_CalcDiffuseColor)(colors);
		break;
	default: break;
	}

	switch (stage->alphaGen) {
	case ALPHAGEN_IDENTITY:
		if (stage->rgbGen != RGBGEN_IDENTITY && stage->rgbGen != RGBGEN_LIGHTING_DIFFUSE &&
		    !(stage->rgbGen == RGBGEN_VERTEX && tr.identityLight == 1)) {
			RB_FillAlpha(colors, 255);
		}
		break;
	case ALPHAGEN_ENTITY:
	case ALPHAGEN_ONE_MINUS_ENTITY:
		if (backEnd.currentEntity) {
			RB_FillAlpha(colors, backEnd.currentEntity->e.shaderRGBA[3]);
		}
		break;
	case ALPHAGEN_VERTEX:
		for (int i = 0; i < tess.numVertexes; i++) {
			colors[i][3] = tess.vertexColors[i][3];
		}
		break;
	case ALPHAGEN_LIGHTING_SPECULAR: RB_CalcSpecularAlpha(colors, stage->dotMax, stage->specularOrigin); break;
	case ALPHAGEN_WAVE: RB_CalcWaveAlpha(&stage->alphaWave, colors); break;
	case ALPHAGEN_PORTAL: RB_CalcPortalAlpha(colors); break;
	case ALPHAGEN_DOT: RB_CalcAlphaFromDot(colors, stage->dotMin, stage->dotMax, false); break;
	case ALPHAGEN_ONE_MINUS_DOT: RB_CalcAlphaFromDot(colors, stage->dotMin, stage->dotMax, true); break;
	case ALPHAGEN_CONST: RB_FillAlpha(colors, stage->constantColor[3]); break;
	case ALPHAGEN_GLOBAL: RB_FillAlpha(colors, backEnd.color2D[3]); break;
	case ALPHAGEN_SKY_ALPHA: RB_FillAlpha(colors, R_FloatToColorByte(backEnd.refdef.sky_alpha * 255)); break;
	case ALPHAGEN_ONE_MINUS_SKY_ALPHA:
		RB_FillAlpha(colors, R_FloatToColorByte((1 - backEnd.refdef.sky_alpha) * 255));
		break;
	default: break;
	}

	const bool alphaFog = stage->alphaFog != 0;
	switch (stage->adjustColorsForFog) {
	case FOGADJUST_NONE: break;
	case FOGADJUST_RGB: alphaFog ? RB_CalcModulateByFog_Alpha(colors, 0x7) : RB_CalcModulateByFog(colors, 0x7); break;
	case FOGADJUST_RGBA: alphaFog ? RB_CalcModulateByFog_Alpha(colors, 0xf) : RB_CalcModulateByFog(colors, 0xf); break;
	case FOGADJUST_ALPHA: alphaFog ? RB_CalcModulateByFog_Alpha(colors, 0x8) : RB_CalcModulateByFog(colors, 0x8); break;
	default:
		ri.Error(ERR_DROP, "ComputeColors - invalid adjustColorsForFog value '%d'\n", stage->adjustColorsForFog);
	}
}

void RB_CalcDiffuseColor(byte (*colors)[4])
{
	renderEntity_t *entity = backEnd.currentEntity;
	if (!entity) {
		return;
	}
	// An entity whose light nothing asked for yet (an MD3 model while no
	// shadows need it) takes it now from the grid, where the front end
	// would have sampled it, rather than drawing black.
	if (!entity->lightingCalculated && entity != &tr.worldEntity) {
		R_SetupEntityLighting(&backEnd.refdef, entity,
		                      (entity->e.renderfx & RENDERFX_LIGHTINGORIGIN) ? entity->e.lightingOrigin
		                                                                      : entity->e.origin);
	}
	byte ambient[4];
	memcpy(ambient, &entity->ambientLightInt, 4);
	for (int i = 0; i < tess.numVertexes; i++) {
		const float incoming = DotProduct(tess.normal[i], entity->lightDir);
		if (incoming <= 0) {
			memcpy(colors[i], ambient, 4);
			continue;
		}
		for (int c = 0; c < 3; c++) {
			const float v = entity->ambientLight[c] + incoming * entity->directedLight[c];
			colors[i][c] = v > 255 ? 255 : R_FloatToColorByte(v);
		}
		colors[i][3] = 255;
	}
}

// ---- alpha-fog densities ----

void RB_CheckAlphaFogDensities(void)
{
	const int flags = tess.shader->fogDensityFlags;
	if ((tess.fogNum == FOG_FARPLANE && (flags & 4)) || (tess.fogNum && tess.fogNum != FOG_FARPLANE && (flags & 2))) {
		RB_CalcAlphaFogDensities();
	}
}

void RB_CalcAlphaFogDensities(void)
{
	if (tess.fogNum == FOG_FARPLANE) {
		RB_CalcAlphaFogFarPlaneDensities();
		return;
	}
	worldFog_t *fog = R_FogVolume(tess.fogNum);
	if (!fog) {
		return;
	}
	RB_ApplyFogWave(fog);
	const viewOrientation_t &o = backEnd.ori;
	vec3_t plane;
	for (int j = 0; j < 3; j++) {
		plane[j] = DotProduct(fog->surface, o.axis[j]) * fog->tcScale;
	}
	const float pd = (fog->surface[3] - DotProduct(o.origin, fog->surface)) * fog->tcScale;
	const float eyeT = DotProduct(plane, o.viewOrigin) - pd;
	for (int i = 0; i < tess.numVertexes; i++) {
		const float vT = DotProduct(plane, tess.xyz[i]) - pd;
		float density;
		if (vT < 0) {
			density = 0;
		} else {
			const float len = R_DistanceToViewer(tess.xyz[i]);
			density = eyeT >= 0 ? len * (vT + eyeT) / 2 : len * vT * (vT / 2) / (vT - eyeT);
		}
		tess.fogDensities[i] = density > 1 ? 1 : density;
	}
}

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
	distance[0] = -o.modelMatrix[2] * scale;
	distance[1] = -o.modelMatrix[6] * scale;
	distance[2] = -o.modelMatrix[10] * scale;
	VectorSubtract(o.origin, backEnd.viewParms.orientation.origin, local);
	const float distanceOffset = DotProduct(local, backEnd.viewParms.orientation.axis[0]) * scale + 1.0f / 512;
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
			st[i][1] = t < 1 ? 1.0f / 32 : 1.0f / 32 + 30.0f / 32 * t / (t - eyeT);
		} else {
			st[i][1] = t < 0 ? 1.0f / 32 : 31.0f / 32;
		}
	}
}

void RB_TextureAxisFromPlane(const vec3_t normal, vec3_t sAxis, vec3_t tAxis)
{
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

// ---- dynamic lights ----

void RB_ProjectDlights(void)
{
	static float texCoords[SHADER_MAX_VERTEXES][2];
	static byte colors[SHADER_MAX_VERTEXES][4];
	static byte clipBits[SHADER_MAX_VERTEXES];
	static unsigned hitIndexes[SHADER_MAX_INDEXES];
	if (!tess.dlightBits || !backEnd.refdef.dlights) {
		return;
	}
	const int numLights = backEnd.refdef.num_dlights < MAX_DLIGHTS ? backEnd.refdef.num_dlights : MAX_DLIGHTS;
	for (int l = 0; l < numLights; l++) {
		if (!(tess.dlightBits & (1 << l))) {
			continue;
		}
		const renderDlight_t *dl = &backEnd.refdef.dlights[l];
		const float radius = dl->radius, scale = 0.75f / radius;
		const float r = dl->color[0] * 255, g = dl->color[1] * 255, b = dl->color[2] * 255;
		for (int i = 0; i < tess.numVertexes; i++) {
			backEnd.pc.c_dlightVertexes++;
			const float *n = tess.normal[i];
			const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
			const int axis = ax > ay ? (az >= ax ? 2 : 0) : (az >= ay ? 2 : 1);
			vec3_t d;
			VectorSubtract(dl->transformed, tess.xyz[i], d);
			const float u = axis == 0 ? d[1] : d[0];
			const float v = axis == 2 ? d[1] : d[2];
			const float s = 0.5f + u * scale, t = 0.5f + v * scale;
			texCoords[i][0] = s;
			texCoords[i][1] = t;
			clipBits[i] = (byte)((s < 0 ? 1 : 0) | (s > 1 ? 2 : 0) | (t < 0 ? 4 : 0) | (t > 1 ? 8 : 0));
			const float dist = DotProduct(d, n);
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
