// The flare pass: glows over light sources, each tested against one pixel
// of the depth buffer after the view's surfaces are drawn and faded in and
// out over time. Records live in a fixed pool across frames and are found
// again by their source.
#include <cstring>

#include "renderer/tr_flare.h"
#include "renderer/tr_view.h"
#include "renderer/tr_world.h"

renderFlare_t r_flareStructs[MAX_FLARES];
renderFlare_t *r_activeFlares, *r_inactiveFlares;

namespace {

// How far a source may lie behind the surface seen at its pixel and still
// count as visible.
constexpr float FLARE_DEPTH_SLACK = 24;

bool FlaresOn(void)
{
	return r_flares->integer != 0;
}

void Release(renderFlare_t **link)
{
	renderFlare_t *flare = *link;
	*link = flare->next;
	flare->next = r_inactiveFlares;
	r_inactiveFlares = flare;
}

bool OfThisView(const renderFlare_t *flare)
{
	return flare->frameSceneNum == backEnd.viewParms.frameSceneNum && flare->inPortal == backEnd.viewParms.isPortal;
}

// A flare met anew starts hidden with its fade long over: it fades in
// from nothing when its source shows.
void RestartFade(renderFlare_t *flare, int time)
{
	flare->visible = 0;
	flare->fadeTime = time - 2000;
}

}  // namespace

void R_ClearFlares(void)
{
	memset(r_flareStructs, 0, sizeof(r_flareStructs));
	r_activeFlares = nullptr;
	r_inactiveFlares = nullptr;
	for (renderFlare_t &flare : r_flareStructs) {
		flare.next = r_inactiveFlares;
		r_inactiveFlares = &flare;
	}
}

void RB_AddFlare(void *surface, int fogNum, const vec3_t point, const vec3_t color, const vec3_t normal)
{
	const viewParameters_t &view = backEnd.viewParms;
	backEnd.pc.c_flareAdds++;
	float d = 1;
	if (normal) {
		vec3_t toEye;
		VectorSubtract(view.orientation.origin, point, toEye);
		VectorNormalizeFast(toEye);
		d = DotProduct(toEye, normal);
		if (!(d >= 0.01f)) {
			return;  // the source faces away
		}
	}
	vec4_t eye, clip, normalized, window;
	R_TransformModelToClip(point, backEnd.ori.modelMatrix, view.projectionMatrix, eye, clip);
	for (int i = 0; i < 3; i++) {
		if (!(clip[i] < clip[3] && clip[i] > -clip[3])) {
			return;
		}
	}
	R_TransformClipToWindow(clip, &view, normalized, window);
	if (window[0] < 0 || window[0] >= view.viewportWidth || window[1] < 0 || window[1] >= view.viewportHeight) {
		return;
	}
	renderFlare_t *flare = r_activeFlares;
	while (flare && !(flare->surface == surface && OfThisView(flare))) {
		flare = flare->next;
	}
	if (!flare) {
		flare = r_inactiveFlares;
		if (!flare) {
			return;  // every record is in use
		}
		r_inactiveFlares = flare->next;
		flare->next = r_activeFlares;
		r_activeFlares = flare;
		flare->surface = surface;
		flare->frameSceneNum = view.frameSceneNum;
		flare->inPortal = view.isPortal;
		flare->addedFrame = -1;
	}
	if (flare->addedFrame != view.frameCount - 1) {
		RestartFade(flare, backEnd.refdef.time);
	}
	flare->addedFrame = view.frameCount;
	flare->fogNum = fogNum;
	VectorScale(color, d, flare->color);
	flare->windowX = view.viewportX + (int)window[0];
	flare->windowY = view.viewportY + (int)window[1];
	flare->eyeZ = eye[2];
}

void RB_AddDlightFlares(void)
{
	if (!FlaresOn()) {
		return;
	}
	int numFogs = 0;
	const worldFog_t *fogs = R_WorldFogs(&numFogs);
	for (int i = 0; i < backEnd.refdef.num_dlights; i++) {
		renderDlight_t *light = &backEnd.refdef.dlights[i];
		int fog = 0;
		for (int f = 1; f < numFogs && !fog; f++) {
			bool inside = true;
			for (int k = 0; k < 3; k++) {
				inside = inside && light->origin[k] >= fogs[f].bounds[0][k] && light->origin[k] <= fogs[f].bounds[1][k];
			}
			fog = inside ? f : 0;
		}
		RB_AddFlare(light, fog, light->origin, light->color, nullptr);
	}
}

void RB_TestFlare(renderFlare_t *flare)
{
	backEnd.pc.c_flareTests++;
	// The read waits for the pipeline; the swap need not wait again.
	glState.finishCalled = qfalse;
	float depth = 1;
	zglReadPixels(flare->windowX, flare->windowY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
	const float *p = backEnd.viewParms.projectionMatrix;
	const float screenZ = p[14] / ((2 * depth - 1) * p[11] - p[10]);
	const bool visible = screenZ - flare->eyeZ < FLARE_DEPTH_SLACK;
	const int time = backEnd.refdef.time;
	// A clock set back (a load, a restart, a demo) puts the fade's start
	// ahead of now: a hidden flare would shine at full strength until the
	// clock caught up.
	if (time < flare->fadeTime) {
		RestartFade(flare, time);
	}
	const float rate = 0.001f * r_flareFade->value;
	float fade;
	if (visible) {
		if (!flare->visible) {
			flare->visible = 1;
			flare->fadeTime = time - 1;
		}
		fade = (float)(time - flare->fadeTime) * rate;
	} else {
		if (flare->visible) {
			flare->visible = 0;
			flare->fadeTime = time - 1;
		}
		fade = 1 - (float)(time - flare->fadeTime) * rate;
	}
	flare->drawIntensity = fade < 0 ? 0 : fade > 1 ? 1 : fade;
}

void RB_RenderFlare(renderFlare_t *flare)
{
	const viewParameters_t &view = backEnd.viewParms;
	backEnd.pc.c_flareRenders++;
	byte rgba[4];
	for (int c = 0; c < 3; c++) {
		rgba[c] = R_FloatToColorByte(flare->color[c] * flare->drawIntensity * tr.identityLight * 255);
	}
	rgba[3] = 255;
	const float size =
	    view.viewportWidth * (r_flareSize->value / 640.0f + 8 / -flare->eyeZ);
	RB_BeginSurface(tr.flareShader, flare->fogNum);
	const float x = (float)flare->windowX, y = (float)flare->windowY;
	const float corners[4][4] = {
	    {x - size, y - size, 0, 0}, {x - size, y + size, 0, 1}, {x + size, y + size, 1, 1}, {x + size, y - size, 1, 0}};
	for (int i = 0; i < 4; i++) {
		const int n = tess.numVertexes + i;
		VectorSet(tess.xyz[n], corners[i][0], corners[i][1], 0);
		tess.texCoords[n][0][0] = corners[i][2];
		tess.texCoords[n][0][1] = corners[i][3];
		memcpy(tess.vertexColors[n], rgba, 4);
	}
	const unsigned first = (unsigned)tess.numVertexes;
	const unsigned indexes[6] = {0, 1, 2, 0, 2, 3};
	for (unsigned i : indexes) {
		tess.indexes[tess.numIndexes++] = first + i;
	}
	tess.numVertexes += 4;
	tess.vertexColorsValid = 1;
	RB_EndSurface();
}

void RB_RenderFlares(void)
{
	if (!FlaresOn()) {
		return;
	}
	const viewParameters_t &view = backEnd.viewParms;
	bool draw = false;
	for (renderFlare_t **link = &r_activeFlares; *link;) {
		renderFlare_t *flare = *link;
		if (flare->addedFrame < view.frameCount - 1) {
			Release(link);
			continue;
		}
		flare->drawIntensity = 0;
		if (OfThisView(flare)) {
			RB_TestFlare(flare);
			if (flare->drawIntensity == 0) {
				Release(link);
				continue;
			}
			draw = true;
		}
		link = &flare->next;
	}
	if (!draw) {
		return;
	}
	if (view.isPortal) {
		zglDisable(GL_CLIP_PLANE0);
	}
	zglMatrixMode(GL_PROJECTION);
	zglPushMatrix();
	zglLoadIdentity();
	zglOrtho(view.viewportX, view.viewportX + view.viewportWidth, view.viewportY, view.viewportY + view.viewportHeight,
	         -99999, 99999);
	zglMatrixMode(GL_MODELVIEW);
	zglPushMatrix();
	zglLoadIdentity();
	for (renderFlare_t *flare = r_activeFlares; flare; flare = flare->next) {
		if (OfThisView(flare) && flare->drawIntensity != 0) {
			RB_RenderFlare(flare);
		}
	}
	zglMatrixMode(GL_PROJECTION);
	zglPopMatrix();
	zglMatrixMode(GL_MODELVIEW);
	zglPopMatrix();
}
