// The colour and alpha generators of a stage, the fog adjusters that
// modulate them, and the alpha-fog densities.
#include <cmath>
#include <cstring>

#include "renderer/tr_light.h"
#include "renderer/tr_local.h"
#include "renderer/tr_shade_calc.h"
#include "renderer/tr_shadows.h"

namespace {

// ---- colours ----

void RB_FillColors(byte (*colors)[4], const byte color[4])
{
	for (int i = 0; i < tess.numVertexes; i++) {
		memcpy(colors[i], color, 4);
	}
}

// Touches only byte 3, so it must follow the colour generator, which may write all four bytes.
void RB_FillAlpha(byte (*colors)[4], byte alpha)
{
	for (int i = 0; i < tess.numVertexes; i++) {
		colors[i][3] = alpha;
	}
}

// Leaves alpha as it was. For a vertex value of 200, the inverse is 55 at full identityLight and
// about 27 at 0.5.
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

// Without a current entity the stage colours stay as they were. Alpha is copied unscaled, since
// identityLight applies to the colour alone.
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

// Inverts alpha as well and does not apply identityLight: 255 128 0 255 becomes 0 127 255 0.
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
		// Here the phase is added to the time before the frequency multiplies both, whereas
		// EvalWaveForm adds it afterwards. The noise result is not scaled by identityLight either.
		v = R_NoiseGet4f(0, 0, 0, (R_ShaderTime() + wave->phase) * wave->frequency) * wave->amplitude + wave->base;
	} else {
		v = EvalWaveForm(wave) * tr.identityLight;
	}
	// Clamped before the conversion, because R_FloatToColorByte would wrap a wave that swings
	// below 0 or above 1.
	v = v < 0 ? 0 : v > 1 ? 1 : v;
	byte out[4];
	for (int c = 0; c < 3; c++) {
		// A null colour means white. With v at 0.5, a component of 200 becomes 100.
		out[c] = R_FloatToColorByte(v * (color ? color[c] : 255));
	}
	out[3] = 255;
	RB_FillColors(colors, out);
}

void RB_CalcWaveAlpha(const waveForm_t *wave, byte (*colors)[4])
{
	RB_FillAlpha(colors, R_FloatToColorByte(EvalWaveFormClamped(wave) * 255));
}

// Blends from min to max by the angle between the normal and the viewer. With min 0.2, max 1 and a
// dot of 0.5, the plain form gives 0.6, or 153; the oneMinus form squares 0.5 to 0.25 and gives
// 0.4, or 102.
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
			// A normal facing away has a negative dot: -0.5 would give 2.25, hence the cap at 1.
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
			// Mirrors the light direction about the normal.
			reflected[c] = 2 * d * n[c] - l[c];
		}
		VectorSubtract(backEnd.ori.viewOrigin, p, viewer);
		// Only the viewer vector still needs scaling to unit length. Negative results are cut
		// first, because the even power below would turn them into highlights.
		float s = DotProduct(reflected, viewer) * Q_rsqrt(DotProduct(viewer, viewer));
		s = s < 0 ? 0 : s;
		// Despite its name, exponent is a factor and ceiling on the byte scale; the power is fixed
		// at four. With exponent 200 and s at 0.5, alpha is about 12.
		const float b = s * s * s * s * exponent;
		colors[i][3] = R_FloatToColorByte(b < exponent ? b : exponent);
	}
}

// Alpha grows linearly with distance from the view origin: at range 500, a vertex 100 away gets
// 51. Beyond the range it is 255, and a range of 0 gives 255 too.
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
		// The two fog coordinates multiply into a fog amount: 1/256 and 0.75 give 0.5, so half the
		// colour is kept. Heavy fog stops at 0 rather than going negative.
		float f = 1 - (st[i][1] - 0.25f) * st[i][0] * 256;
		f = f < 0 ? 0 : f;
		RB_ScaleColors(colors, i, f, channels);
	}
}

// Reads tess.fogDensities, which RB_CheckAlphaFogDensities must have filled for this batch. A
// density of 0.25 keeps three quarters of each chosen channel.
void RB_CalcModulateByFog_Alpha(byte (*colors)[4], int channels)
{
	for (int i = 0; i < tess.numVertexes; i++) {
		RB_ScaleColors(colors, i, 1 - tess.fogDensities[i], channels);
	}
}

// On false the output is not written, so callers must test the result before using the colour.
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
		// Copies the packed colour as four bytes, then replaces its alpha with the density: 0.2
		// becomes 51.
		memcpy(colors[i], &colorInt, 4);
		colors[i][3] = R_FloatToColorByte(tess.fogDensities[i] * 255);
	}
}

// Multiplying the squared length by its reciprocal square root gives the length itself.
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
		// Density is linear in distance: with a reciprocal of 0.001, a vertex 250 away gets 0.25,
		// and from 1000 onwards it stays at 1.
		const float d = R_DistanceToViewer(tess.xyz[i]) * recip;
		tess.fogDensities[i] = d > 1 ? 1 : d;
	}
}

}  // namespace

// ---- the colour dispatch ----

void ComputeColors(shaderStage_t *stage)
{
	// The three steps build on each other in this buffer: colour may write all four bytes, alpha
	// then replaces the fourth, and the fog adjuster scales the result. Changing the order would
	// lose alpha or fog.
	byte(*colors)[4] = tess.stageColors;
	switch (stage->rgbGen) {
	case RGBGEN_IDENTITY: memset(colors, 255, (size_t)tess.numVertexes * 4); break;
	case RGBGEN_IDENTITY_LIGHTING: memset(colors, tr.identityLightByte, (size_t)tess.numVertexes * 4); break;
	case RGBGEN_ENTITY: RB_CalcColorFromEntity(colors); break;
	case RGBGEN_ONE_MINUS_ENTITY: RB_CalcColorFromOneMinusEntity(colors); break;
	case RGBGEN_EXACT_VERTEX: memcpy(colors, tess.vertexColors, (size_t)tess.numVertexes * 4); break;
	case RGBGEN_VERTEX:
		// Invalid vertex colours only give a warning, and the stage colours stay as they were.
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
		// Far-plane fog and a missing fog volume both leave the colours untouched.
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
		// These generators have already written an alpha, which is kept. For directly copied
		// vertex colours that is the vertex's own alpha, not necessarily 255.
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
	// The stage's dotMax serves as the highlight's strength and ceiling.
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

	// Chooses the source of the fog amount: per-vertex densities for alpha fog, otherwise the fog
	// texture coordinates. The masks select colour, alpha or both.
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
	// Vertices facing away from the light take this packed ambient colour whole, alpha included.
	byte ambient[4];
	memcpy(ambient, &entity->ambientLightInt, 4);
	for (int i = 0; i < tess.numVertexes; i++) {
		const float incoming = DotProduct(tess.normal[i], entity->lightDir);
		if (incoming <= 0) {
			memcpy(colors[i], ambient, 4);
			continue;
		}
		for (int c = 0; c < 3; c++) {
			// With ambient 40, directed 200 and incoming 0.5 the channel is 140. Sums above 255
			// are capped, since the byte conversion would wrap them.
			const float v = entity->ambientLight[c] + incoming * entity->directedLight[c];
			colors[i][c] = v > 255 ? 255 : R_FloatToColorByte(v);
		}
		colors[i][3] = 255;
	}
}

// ---- alpha-fog densities ----

void RB_CheckAlphaFogDensities(void)
{
	// Bit 4 asks for densities under far-plane fog, bit 2 in a fog volume. Without the matching
	// bit the array keeps old values, so a stage using it depends on these flags.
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
	// May change the volume's tcScale, so it must run before the plane is scaled by it.
	RB_ApplyFogWave(fog);
	const viewOrientation_t &o = backEnd.ori;
	vec3_t plane;
	for (int j = 0; j < 3; j++) {
		// Moves the fog plane into the entity's space, so vertices can be tested without
		// transforming each one. vT and eyeT are then signed depths of vertex and eye, scaled by
		// tcScale.
		plane[j] = DotProduct(fog->surface, o.axis[j]) * fog->tcScale;
	}
	const float pd = (fog->surface[3] - DotProduct(o.origin, fog->surface)) * fog->tcScale;
	const float eyeT = DotProduct(plane, o.viewOrigin) - pd;
	for (int i = 0; i < tess.numVertexes; i++) {
		const float vT = DotProduct(plane, tess.xyz[i]) - pd;
		float density;
		// A negative depth puts the vertex on the clear side of the plane, where it gets no fog.
		if (vT < 0) {
			density = 0;
		} else {
			const float len = R_DistanceToViewer(tess.xyz[i]);
			// Distance times mean depth. Eye inside: length 100 with depths 0.006 and 0.002 gives
			// 0.4. Eye outside: only the part of the ray beyond the plane counts, so 0.01 and
			// -0.01 give 0.25. The divisor stays positive because eyeT is negative there.
			density = eyeT >= 0 ? len * (vT + eyeT) / 2 : len * vT * (vT / 2) / (vT - eyeT);
		}
		tess.fogDensities[i] = density > 1 ? 1 : density;
	}
}
