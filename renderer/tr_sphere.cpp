// Light spheres: TIKI models that ask for it are lit by six colours, one for
// each axis direction of the model, gathered from the ambient level, the
// sun, the map's static sphere lights near the model and the scene's
// dynamic lights, then blended per vertex by the normal. The back end sets
// the sphere up for each entity before its first lit batch.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "renderer/tr_flare.h"
#include "renderer/tr_light.h"
#include "renderer/tr_world.h"
#include "world/cm_public.h"
#include "world/tiki_files.h"
#include "world/tiki_public.h"

namespace {

// The sun's colour with the overbright factor already applied at parsing, in the 0 to 255 scale
// the six sphere colours use.
vec3_t sphereSunColor;
// World-space and pointing towards the sun: the visibility trace runs along it from the sphere's
// centre.
vec3_t sphereSunDir;
bool sphereSunValid;
vec3_t sphereAmbient;
// Goes up by one for each entity that gathers light. A light whose lastSeen equals it is already
// in the entity's list, so no marks need clearing between entities.
int sphereLightStamp;

// The order is fixed: the positive direction of axis k sits at index 2k and the negative one at 2k
// + 1. BlendSphere picks its colours by these indexes.
const vec3_t sphereDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Offsets in units of the sphere's radius, the centre first, so the centre's leaf gets the first
// slot when it can be used.
const vec3_t sphereSamplePoints[9] = {{0, 0, 0},  {0, 0, 1},   {1, 0, 0},  {0, 1, 0}, {-1, 0, 0},
                                      {0, -1, 0}, {1, 1, 0},   {-1, -1, 0}, {0, 0, -1}};

// A light's strength is this times its intensity over the squared distance. With intensity 300 at
// 1500 units that is 2250000 / 2250000 = 1, the weakest strength still added.
constexpr float POINT_LIGHT_SCALE = 7500;
constexpr float SUN_TRACE_LENGTH = 16384;
// The cone of a disc light widens by this many units per unit of distance from the disc.
constexpr float DISC_SPREAD = 1.25f;
// Width in units of the soft rim inside a spot's cone, over which its light fades to nothing.
constexpr float SPOT_EDGE = 32;

renderEntity_t *Entity(void)
{
	return backEnd.currentEntity;
}

// A colour channel as a byte: limited to 0..255, truncated; a NaN is 0.
byte ChannelByte(float v)
{
	if (!(v > 0)) {
		return 0;
	}
	return v >= 255 ? 255 : (byte)v;
}

// A world vector in the current entity's axes.
void ToEntityAxes(const vec3_t world, vec3_t local)
{
	const refEntity_t &e = Entity()->e;
	for (int k = 0; k < 3; k++) {
		local[k] = DotProduct(world, e.axis[k]);
	}
}

// A world point relative to the entity's origin, in its axes.
void ToEntitySpace(const vec3_t world, vec3_t local)
{
	vec3_t delta;
	VectorSubtract(world, Entity()->e.origin, delta);
	ToEntityAxes(delta, local);
}

// A box without size makes this a line trace, here against CONTENTS_SOLID.
void PointTrace(trace_t *trace, const vec3_t start, const vec3_t end)
{
	const vec3_t zero = {0, 0, 0};
	ri.CM_BoxTrace(trace, start, end, zero, zero, 0, CONTENTS_SOLID, 0);
}

bool AreaHidden(int area)
{
	// An area the mask cannot name is not hidden by it.
	if (area < 0 || area >= (int)sizeof(backEnd.refdef.areamask) * 8) {
		return false;
	}
	// One bit per area, eight to a byte: area 10 is bit 2 of byte 1. A set bit means hidden.
	return (backEnd.refdef.areamask[area >> 3] & (1 << (area & 7))) != 0;
}

// The GL set-up of the debug lines: the entity's space, drawn over
// everything, untextured lines.
void BeginDebugLines(void)
{
	zglLoadMatrixf(backEnd.ori.modelMatrix);
	zglDepthRange(0, 0);
	zglDisable(GL_TEXTURE_2D);
	GL_State(GLSTATE_DEPTHMASK_TRUE | GLSTATE_POLYMODE_LINE);
	zglBegin(GL_LINES);
}

void EndDebugLines(void)
{
	zglEnd();
	zglEnable(GL_TEXTURE_2D);
	zglDepthRange(0, 1);
}

// The cvar is both switch and threshold: 0 draws nothing, and 50 draws the lights that reach the
// model with a strength of 50 or more. The point must already be in the entity's space, as the
// entity's matrix is loaded for drawing.
void R_Sphere_DrawDebugLine(const spherel_t *light, float strength, const vec3_t point)
{
	const cvar_t *lines = r_light_lines;
	if (!lines->value || strength < lines->value) {
		return;
	}
	vec3_t color;
	VectorScale(light->color, strength / 255.0f, color);
	if (color[0] > 1 || color[1] > 1 || color[2] > 1) {
		NormalizeColor(color, color);
	}
	BeginDebugLines();
	zglColor3f(color[0], color[1], color[2]);
	zglVertex3fv(point);
	zglVertex3fv(backEnd.sphereLocalOrigin);
	for (const vec3_t &dir : sphereDirections) {
		vec3_t end;
		VectorMA(point, backEnd.sphereRadius, dir, end);
		zglVertex3fv(point);
		zglVertex3fv(end);
	}
	EndDebugLines();
}

// Finds the sphere's radius and its centre, the latter both in the entity's space and in the
// world. The local centre is the middle of the frame's bounds plus the model's origin and light
// offset, all scaled: bounds from 0 to 96 in z with no offsets and scale 1 give a local z of 48,
// and the world centre then lies 48 along the entity's third axis. Without model or frame data it
// returns false and leaves the sphere fields untouched.
bool R_Sphere_CalculateSphereOrigin(void)
{
	const refEntity_t &e = Entity()->e;
	const dtiki_s *t = e.tikiData;
	const tikiFrame_t *f = e.frameData;
	if (!t || !f) {
		return false;
	}
	const float s = t->scale * e.scale;
	// A skeletal model's frame record is the skeletal kind: its radius sits
	// elsewhere, its bounds in the same place.
	const float radius = t->skel_handle >= 0 ? ((const skelAnimFrame_t *)f)->radius : f->radius;
	backEnd.sphereRadius = radius * e.scale * t->scale * 0.5f;
	for (int k = 0; k < 3; k++) {
		backEnd.sphereLocalOrigin[k] = s * ((f->mins[k] + f->maxs[k]) * 0.5f + t->origin[k] + t->lightoffset[k]);
	}
	const float *base = (e.renderfx & RENDERFX_LIGHTINGORIGIN) ? e.lightingOrigin : e.origin;
	VectorCopy(base, backEnd.sphereOrigin);
	for (int k = 0; k < 3; k++) {
		VectorMA(backEnd.sphereOrigin, backEnd.sphereLocalOrigin[k], e.axis[k], backEnd.sphereOrigin);
	}
	return true;
}

void SetAllColors(float r, float g, float b)
{
	for (vec3_t &c : backEnd.sphereColors) {
		VectorSet(c, r, g, b);
	}
}

// True means that light is still to be gathered; on false the caller stops at once. The leaves and
// the stamp set here must be in place before the static lights are collected.
bool R_Sphere_SetupGlobals(void)
{
	const refEntity_t &e = Entity()->e;
	if ((backEnd.refdef.sceneFlags & SCENEFLAG_NOWORLDMODEL) || (e.renderfx & RENDERFX_FIXEDLIGHT)) {
		const float v = (float)tr.identityLightByte;
		SetAllColors(v, v, v);
		// A scene without a world has nothing else to light with: the
		// model takes these colours rather than no lighting at all.
		backEnd.lightingFunc = RB_Light_Sphere;
		return false;
	}
	if (!R_Sphere_CalculateSphereOrigin()) {
		return false;
	}
	sphereLightStamp++;
	// Unused slots have to be null: the light collection stops at the first null leaf, and a null
	// first slot makes R_Sphere_ResetPointColors fall back to the identity light.
	memset(backEnd.sphereLeafs, 0, sizeof(backEnd.sphereLeafs));
	int recorded = 0;
	if (R_World()) {
		for (const vec3_t &sample : sphereSamplePoints) {
			vec3_t p;
			VectorMA(backEnd.sphereOrigin, backEnd.sphereRadius, sample, p);
			worldNode_t *leaf = R_PointInLeaf(p);
			if (!leaf || leaf->area == -1) {
				continue;
			}
			// Neighbouring samples often fall into the same leaf. Keeping distinct leaves saves
			// the four slots for a sphere that straddles several.
			bool known = false;
			for (int i = 0; i < recorded; i++) {
				known = known || backEnd.sphereLeafs[i] == leaf;
			}
			if (!known && recorded < 4) {
				backEnd.sphereLeafs[recorded++] = leaf;
			}
		}
	}
	backEnd.numSphereLights = 0;
	backEnd.lightingFunc = RB_Light_Sphere;
	return true;
}

// Overwrites the six colours with the starting level that the sun and the lights are added to, so
// it has to run before them. False means that the colours are final: no map lights, fullbright, or
// no usable leaf. Those sums may pass 255, which the conversion to bytes limits.
bool R_Sphere_ResetPointColors(void)
{
	const refEntity_t &e = Entity()->e;
	vec3_t add = {0, 0, 0};
	if (e.renderfx & RENDERFX_ADDCOLORLIGHT) {
		VectorSet(add, e.shaderRGBA[0], e.shaderRGBA[1], e.shaderRGBA[2]);
	} else if (e.renderfx & RENDERFX_MINLIGHT) {
		const float v = tr.identityLight * 32;
		VectorSet(add, v, v, v);
	}
	if (tr.numSLights > 0 && !r_fullbright->integer && backEnd.sphereLeafs[0]) {
		SetAllColors(sphereAmbient[0] + add[0], sphereAmbient[1] + add[1], sphereAmbient[2] + add[2]);
		return true;
	}
	const float v = (float)tr.identityLightByte;
	SetAllColors(v + add[0], v + add[1], v + add[2]);
	return false;
}

void R_Sphere_Light_Sun(void)
{
	if (!sphereSunValid) {
		return;
	}
	vec3_t end;
	VectorMA(backEnd.sphereOrigin, SUN_TRACE_LENGTH, sphereSunDir, end);
	trace_t trace;
	PointTrace(&trace, backEnd.sphereOrigin, end);
	// Reaching a sky surface is what counts as seeing the sun. A trace that ends on another solid
	// surface leaves the model in shadow.
	const bool visible = (trace.surfaceFlags & SURF_SKY) != 0;
	if (r_light_sun_line->integer) {
		vec3_t localEnd;
		ToEntitySpace(trace.endpos, localEnd);
		BeginDebugLines();
		zglColor3f(visible ? 1.0f : 0.0f, visible ? 1.0f : 0.0f, 0);
		zglVertex3fv(backEnd.sphereLocalOrigin);
		zglColor3f(1, 1, 1);
		zglVertex3fv(localEnd);
		EndDebugLines();
	}
	if (!visible) {
		return;
	}
	vec3_t d;
	ToEntityAxes(sphereSunDir, d);
	VectorNormalize(d);
	for (int k = 0; k < 6; k++) {
		// Directions turned away from the sun get nothing. A sun halfway between +x and +z adds
		// about 0.707 of its colour to each of those two and none to -x and -z.
		const float dot = DotProduct(d, sphereDirections[k]);
		if (dot > 0) {
			VectorMA(backEnd.sphereColors[k], dot, sphereSunColor, backEnd.sphereColors[k]);
		}
	}
}

// Fills the list with the candidate lights for this entity. The caller provides room for
// MAX_SPHERE_LIGHTS pointers.
void R_Sphere_BuildStaticLights(spherel_t **list)
{
	int count = 0;
	// Without visibility data there are no leaf lists to go by, so each light of the map becomes a
	// candidate.
	if (!R_World() || !R_World()->vis) {
		for (int i = 0; i < tr.numSLights; i++) {
			list[count++] = &tr.sLights[i];
		}
		backEnd.numSphereLights = count;
		return;
	}
	for (int l = 0; l < 4 && backEnd.sphereLeafs[l]; l++) {
		const worldNode_t *leaf = backEnd.sphereLeafs[l];
		for (int i = 0; i < leaf->numSphereLights; i++) {
			spherel_t *light = leaf->sphereLights[i];
			if (AreaHidden(light->leaf->area) || light->lastSeen == sphereLightStamp) {
				continue;
			}
			light->lastSeen = sphereLightStamp;
			// Every light enters once, so the list never outgrows the map's lights.
			list[count++] = light;
		}
	}
	backEnd.numSphereLights = count;
}

// Chooses the vertex function and keeps the dynamic lights whose radius touches the sphere: a
// light of radius 200 and a sphere of radius 40 are matched up to 240 units apart.
void R_Sphere_BuildDLights(void)
{
	const sceneState_t &scene = backEnd.refdef;
	// Set by the scene's count, even if no light turns out to be near. The exact function is then
	// in use and applies the overbright factor itself, and R_Sphere_NormalizeColors relies on this
	// flag to leave that factor out.
	backEnd.sphereHasDlights = scene.num_dlights > 0;
	backEnd.numSphereDlights = 0;
	if (!backEnd.sphereHasDlights) {
		backEnd.lightingFunc = RB_Light_Sphere;
		return;
	}
	backEnd.lightingFunc = RB_Light_Sphere_ExactDLights;
	for (int i = 0; i < scene.num_dlights && backEnd.numSphereDlights < MAX_DLIGHTS; i++) {
		const renderDlight_t &dl = scene.dlights[i];
		if (Distance(dl.origin, backEnd.sphereOrigin) > dl.radius + backEnd.sphereRadius) {
			continue;
		}
		auto &out = backEnd.sphereDlights[backEnd.numSphereDlights++];
		// Kept in the entity's space because the vertex function compares it directly with the
		// batch's untransformed positions.
		ToEntitySpace(dl.origin, out.localOrigin);
		out.index = i;
	}
}

// The sign of spotRadius selects the kind: zero or more is a point source whose cone widens by
// that much per unit of distance, and a negative value is a disc of that radius.
void R_Sphere_AddSpotLight(const spherel_t *light)
{
	vec3_t source;
	float spread;
	if (light->spotRadius >= 0) {
		VectorCopy(light->origin, source);
		spread = light->spotRadius;
	} else {
		// A disc light: the point of the disc nearest the sphere's centre.
		const float r = -light->spotRadius;
		const float *dir = light->spotDirection;
		vec3_t p;
		// Projects the sphere's centre onto the plane of the disc. If the result lies outside the
		// disc, it is pulled back to the rim below.
		VectorMA(backEnd.sphereOrigin, DotProduct(light->origin, dir) - DotProduct(backEnd.sphereOrigin, dir), dir,
		         p);
		vec3_t v;
		VectorSubtract(p, light->origin, v);
		if (DotProduct(v, v) > r * r) {
			VectorNormalize(v);
			VectorScale(v, r, v);
		}
		VectorAdd(light->origin, v, source);
		spread = DISC_SPREAD;
	}
	vec3_t s, d;
	ToEntitySpace(source, s);
	VectorSubtract(s, backEnd.sphereLocalOrigin, d);
	const float strength = POINT_LIGHT_SCALE * light->intensity / DotProduct(d, d);
	// Written as a negated test so that a NaN is turned away as well.
	if (!(strength >= 1)) {
		return;
	}
	vec3_t a;
	ToEntityAxes(light->spotDirection, a);
	if (-DotProduct(a, d) < -backEnd.sphereRadius) {
		return;  // the sphere lies wholly behind the light
	}
	for (int k = 0; k < 6; k++) {
		// The light shines along a, so a direction is lit to the degree that it points against a.
		const float facing = -DotProduct(a, sphereDirections[k]);
		if (facing < 0) {
			continue;
		}
		const float t = -DotProduct(d, a);
		if (t < 0) {
			continue;
		}
		vec3_t q;
		// Removing the part of d along the beam leaves the sphere centre's sideways distance from
		// the beam's axis.
		VectorMA(d, t, a, q);
		const float offset = VectorLength(q);
		const float cone = spread * t;
		if (!(offset < cone)) {
			continue;
		}
		// Full strength up to 32 units from the cone's edge, then a linear fade. With a spread of
		// 0.5 at 200 units the cone is 100 wide from its axis: an offset of 60 gives 1, and 84
		// gives (100 - 84) / 32 = 0.5.
		const float f = cone - SPOT_EDGE < offset ? (cone - offset) * (1.0f / SPOT_EDGE) : 1.0f;
		const float value = strength * facing * f;
		if (value > 0) {
			VectorMA(backEnd.sphereColors[k], value, light->color, backEnd.sphereColors[k]);
		}
	}
	R_Sphere_DrawDebugLine(light, strength, s);
}

// Adds one static light to the six colours. The cheap rejections come first, and the trace runs
// just for lights that ask for it.
void R_Sphere_AddLight(const spherel_t *light)
{
	// The sign of the intensity splits the lights into two sets: entities with
	// RENDERFX_SPECIALLIGHTS skip the positive ones, other entities the negative ones.
	const bool special = (Entity()->e.renderfx & RENDERFX_SPECIALLIGHTS) != 0;
	if ((special && light->intensity > 0) || (!special && light->intensity < 0)) {
		return;
	}
	if (light->needsTrace) {
		trace_t trace;
		PointTrace(&trace, backEnd.sphereOrigin, light->origin);
		if (trace.fraction < 1) {
			return;
		}
	}
	if (light->spot) {
		R_Sphere_AddSpotLight(light);
		return;
	}
	vec3_t l, d;
	ToEntitySpace(light->origin, l);
	VectorSubtract(l, backEnd.sphereLocalOrigin, d);
	// The approximate reciprocal root, squared below, gives one over the squared distance.
	const float inverse = Q_rsqrt(DotProduct(d, d));
	const float strength = POINT_LIGHT_SCALE * fabsf(light->intensity) * inverse * inverse;
	if (!(strength >= 1)) {
		return;
	}
	R_Sphere_DrawDebugLine(light, strength, l);
	for (int k = 0; k < 6; k++) {
		vec3_t n;
		// This vector runs to the light from the sphere's opposite side, which wraps light around
		// the model. With radius 20 and a light 60 straight above, +x gets (20, 0, 60), whose
		// cosine is about 0.32, so the sides are still lit, while -z gets a cosine of -1 and stays
		// dark.
		VectorMA(d, backEnd.sphereRadius, sphereDirections[k], n);
		VectorNormalizeFast(n);
		const float c = DotProduct(sphereDirections[k], n);
		if (c >= 0) {
			VectorMA(backEnd.sphereColors[k], c * strength, light->color, backEnd.sphereColors[k]);
		}
	}
}

// Sums the six directions weighted by the brightness of their colours, giving the entity one
// dominant direction in its own axes. Equal light from opposite sides cancels out.
void R_Sphere_SetupLightDir(void)
{
	vec3_t dir = {0, 0, 0};
	for (int k = 0; k < 6; k++) {
		VectorMA(dir, VectorLength(backEnd.sphereColors[k]), sphereDirections[k], dir);
	}
	VectorNormalize(dir);
	VectorCopy(dir, Entity()->lightDir);
}

void R_Sphere_Emphasize(void)
{
	const int percent = r_light_emphasizePercent->integer;
	// A percentage on top of the gathered light: 50 multiplies the colours by 1.5.
	if (percent) {
		for (vec3_t &c : backEnd.sphereColors) {
			VectorScale(c, 1 + percent * 0.01f, c);
		}
	}
	const int emphasize = r_light_emphasize->integer;
	// Adds a flat amount to each channel. Values of 0 and 1 have no effect.
	if (emphasize > 1) {
		for (vec3_t &c : backEnd.sphereColors) {
			for (int i = 0; i < 3; i++) {
				c[i] += (float)emphasize;
			}
		}
	}
}

// Applies the overbright factor, then scales a colour that passes 255 by its largest channel
// rather than cutting each one off, which keeps the hue: (510, 255, 0) becomes (255, 127.5, 0).
void R_Sphere_NormalizeColors(void)
{
	if (backEnd.sphereHasDlights) {
		return;  // the exact function applies the factor per vertex
	}
	const float factor = R_MapOverbrightFactor();
	for (vec3_t &c : backEnd.sphereColors) {
		VectorScale(c, factor, c);
		if (c[0] > 255 || c[1] > 255 || c[2] > 255) {
			NormalizeColor(c, c);
			VectorScale(c, 255, c);
		}
	}
}

// The six colours blended by a normal's absolute components; a set sign
// bit (-0 too) picks the negative direction.
void BlendSphere(const float *n, float out[3])
{
	const vec3_t &x = backEnd.sphereColors[std::signbit(n[0]) ? 1 : 0];
	const vec3_t &y = backEnd.sphereColors[std::signbit(n[1]) ? 3 : 2];
	const vec3_t &z = backEnd.sphereColors[std::signbit(n[2]) ? 5 : 4];
	// The components weigh the colours directly: (0.6, 0, -0.8) takes 0.6 of the +x colour and 0.8
	// of the -z colour. The weights of a slanted unit normal add up to more than 1, so the result
	// can pass 255 and callers must limit it.
	const float ax = fabsf(n[0]), ay = fabsf(n[1]), az = fabsf(n[2]);
	for (int c = 0; c < 3; c++) {
		out[c] = ax * x[c] + ay * y[c] + az * z[c];
	}
}

}  // namespace

// Two to the power of the difference between the two settings: 2 map bits and 1 overbright bit
// give a factor of 2. The exponent is held within -30 to 30.
float R_MapOverbrightFactor(void)
{
	const int exponent = r_mapOverBrightBits->integer - tr.overbrightBits;
	// A negative exponent (no value is settled for it) darkens by the
	// float power, where the integer power would be undefined.
	return ldexpf(1.0f, exponent < -30 ? -30 : exponent > 30 ? 30 : exponent);
}

void RB_Light_Sphere(byte (*colors)[4])
{
	for (int i = 0; i < tess.numVertexes; i++) {
		float rgb[3];
		BlendSphere(tess.normal[i], rgb);
		for (int c = 0; c < 3; c++) {
			colors[i][c] = ChannelByte(rgb[c]);
		}
		colors[i][3] = 255;
	}
}

// Blends the sphere as RB_Light_Sphere does, then adds each recorded dynamic light at the vertex
// itself. It reads the colours before the overbright factor, which is why that factor is applied
// here.
void RB_Light_Sphere_ExactDLights(byte (*colors)[4])
{
	const float factor = R_MapOverbrightFactor();
	for (int i = 0; i < tess.numVertexes; i++) {
		const float *n = tess.normal[i];
		float rgb[3];
		BlendSphere(n, rgb);
		// Whole numbers kept in floats: truncated like integers, but a
		// light close to a vertex cannot overflow them.
		float value[3];
		for (int c = 0; c < 3; c++) {
			// The blend is limited to a byte before the factor is applied, so 200 with a factor of
			// 2 goes on as 400 and is scaled down after the lights are added.
			value[c] = truncf((float)ChannelByte(rgb[c]) * factor);
		}
		for (int k = 0; k < backEnd.numSphereDlights; k++) {
			const auto &rec = backEnd.sphereDlights[k];
			const renderDlight_t &dl = backEnd.refdef.dlights[rec.index];
			vec3_t v;
			VectorSubtract(rec.localOrigin, tess.xyz[i], v);
			const float lengthSq = DotProduct(v, v);
			if (lengthSq == 0) {
				continue;  // a vertex at the light has no direction to it
			}
			const float facing = DotProduct(v, n);
			if (facing < 0) {
				continue;
			}
			// The first quotient is the cosine between the normal and the light, the rest the
			// falloff. A light of radius 200 at 100 units, faced squarely, gives 7500 * 200 /
			// 10000 = 150 per unit of its colour.
			const float scale = facing / sqrtf(lengthSq) * POINT_LIGHT_SCALE * dl.radius / lengthSq;
			for (int c = 0; c < 3; c++) {
				value[c] = truncf(value[c] + dl.color[c] * scale);
			}
		}
		// A vertex that is too bright is scaled by its largest channel to keep the hue: (510, 200,
		// 100) becomes (255, 100, 50).
		const float most = fmaxf(value[0], fmaxf(value[1], value[2]));
		const bool outside = fminf(value[0], fminf(value[1], value[2])) < 0 || most > 255;
		for (int c = 0; c < 3; c++) {
			if (outside && most > 0) {
				value[c] = truncf(value[c] * (255 / most));
			}
			// What is still outside (no channel above 0) is clamped.
			colors[i][c] = ChannelByte(value[c]);
		}
		colors[i][3] = 255;
	}
}

void RB_Light_FullbrightSphere(byte (*colors)[4])
{
	memset(colors, 255, (size_t)tess.numVertexes * 4);
}

// Resets the map's light settings, then walks the entity string token by token. Keys are matched
// wherever they occur, so a later one replaces an earlier one. Without an entity string the
// ambient level stays 0 and there is no sun.
void R_Sphere_InitLights(void)
{
	const char *text = ri.CM_EntityString ? ri.CM_EntityString() : nullptr;
	VectorClear(sphereAmbient);
	sphereSunValid = false;
	backEnd.sphereHasDlights = 0;
	backEnd.lightingFunc = RB_Light_Sphere;
	if (!text) {
		return;
	}
	const float factor = R_MapOverbrightFactor();
	const char *p = text;
	while (p) {
		const char *token = COM_Parse(&p);
		// An empty token ends the walk only together with a null pointer; an empty quoted value in
		// the middle of the text is passed over.
		if (!token[0] && !p) {
			break;
		}
		// The value is a token of bounded length; missing numbers stay 0.
		vec3_t v = {0, 0, 0};
		if (!strcmp(token, "suncolor")) {
			sscanf(COM_Parse(&p), "%f %f %f", &v[0], &v[1], &v[2]);
			VectorScale(v, factor, sphereSunColor);
			sphereSunValid = true;
		} else if (!strcmp(token, "sundirection")) {
			sscanf(COM_Parse(&p), "%f %f %f", &v[0], &v[1], &v[2]);
			// The map gives angles; their forward vector is the direction used.
			AngleVectors(v, sphereSunDir, nullptr, nullptr);
			sphereSunValid = true;
		} else if (!strcmp(token, "sunflare")) {
			sscanf(COM_Parse(&p), "%f %f %f", &v[0], &v[1], &v[2]);
			R_SetSunFlare(v);
		} else if (!strcmp(token, "sunflare_inportalsky")) {
			if (atoi(COM_Parse(&p))) {
				R_SunFlareInPortalSky();
			}
		} else if (!strcmp(token, "ambientlight")) {
			sscanf(COM_Parse(&p), "%f %f %f", &v[0], &v[1], &v[2]);
			VectorCopy(v, sphereAmbient);
		}
	}
}

// Picks the vertex lighting function for the current entity and, for sphere lighting, gathers the
// six colours. The order matters: the starting level overwrites the colours, and the sun and the
// lights then add to it.
void R_Sphere_SetupEntity(void)
{
	renderEntity_t *ent = Entity();
	const int renderfx = ent->e.renderfx;
	// Entities that do not ask for sphere lighting take the diffuse path, lit at the sphere's
	// centre.
	if (!(renderfx & (RENDERFX_LIGHTING_SPHERE | RENDERFX_SPECIALLIGHTS))) {
		backEnd.lightingFunc = RB_CalcDiffuseColor;
		R_Sphere_CalculateSphereOrigin();
		R_SetupEntityLighting(&backEnd.refdef, ent, backEnd.sphereOrigin);
		return;
	}
	if ((renderfx & RENDERFX_FIXEDLIGHT) || r_light_nolight->integer) {
		backEnd.lightingFunc = RB_Light_FullbrightSphere;
		return;
	}
	if (!R_Sphere_SetupGlobals() || !R_Sphere_ResetPointColors()) {
		return;
	}
	R_Sphere_Light_Sun();
	// Room for every static light of a map; each enters once.
	spherel_t *candidates[MAX_SPHERE_LIGHTS];
	R_Sphere_BuildStaticLights(candidates);
	R_Sphere_BuildDLights();
	backEnd.pc.c_characterlights += backEnd.numSphereLights;
	for (int i = 0; i < backEnd.numSphereLights; i++) {
		R_Sphere_AddLight(candidates[i]);
	}
	// Taken from the gathered sums before emphasis and limiting change the balance between the six
	// colours.
	R_Sphere_SetupLightDir();
	R_Sphere_Emphasize();
	// Comes last so that the limit of 255 also covers the emphasis, and after
	// R_Sphere_BuildDLights, whose flag it tests.
	R_Sphere_NormalizeColors();
}
