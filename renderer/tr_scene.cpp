// The frame's scene lists. Everything added during a frame stays in the
// frame record's fixed arrays until the next R_ToggleSmpFrame; a scene is
// a run inside them, so scene starts are plain indexes.
#include <bitset>

#include "renderer/tr_local.h"
#include "renderer/tr_model.h"

// The entity, sprite, light and polygon lists have a running count for the whole frame and the
// index where the current scene starts; the scene is what lies between. R_ToggleSmpFrame zeroes
// them, the Add functions raise the counts, and RE_ClearScene and RE_RenderScene move the starts
// up. Draw and sprite surfaces have a start alone, their counts being in tr.refdef.
static int r_firstSceneDrawSurf;
static int r_firstSceneSpriteSurf;
static int r_numentities;
static int r_firstSceneEntity;
static int r_numsprites;
static int r_firstSceneSprite;
static int r_numdlights;
static int r_firstSceneDlight;
static int r_numpolys;
static int r_firstScenePoly;
static int r_numpolyverts;

// What a server sends can stay unusable frame after frame: it is said once
// when it turns so, and again only after it was drawable in between.
// Entities are told apart by number; numbers past the table share the last.
static std::bitset<MAX_GENTITIES + 1> r_undrawableReported;
static bool r_nonFiniteViewReported;

// Tests and sets the entity's bit in one call, so it is true once until R_Drawable clears the bit.
// Numbers outside the table, such as -1, use bit MAX_GENTITIES, which R_Drawable leaves set: one
// drawable entity says nothing about the others sharing it.
static bool R_FirstUndrawable(int entityNumber)
{
	const size_t bit = entityNumber >= 0 && entityNumber < MAX_GENTITIES ? (size_t)entityNumber : MAX_GENTITIES;
	const bool first = !r_undrawableReported.test(bit);
	r_undrawableReported.set(bit);
	return first;
}

static void R_Drawable(int entityNumber)
{
	if (entityNumber >= 0 && entityNumber < MAX_GENTITIES) {
		r_undrawableReported.reset((size_t)entityNumber);
	}
}

void R_ToggleSmpFrame(void)
{
	// With r_smp the two records take turns, 0, 1, 0, so the one just filled is not overwritten
	// while the next is built.
	if (r_smp->integer) {
		tr.smpFrame ^= 1;
	} else {
		tr.smpFrame = 0;
	}
	// Must follow the switch, or it would empty the command list of the frame just finished. The
	// arrays keep their old contents; zeroing the counters is what empties them.
	backEndData[tr.smpFrame]->commands.used = 0;
	r_firstSceneDrawSurf = 0;
	r_firstSceneSpriteSurf = 0;
	r_numentities = 0;
	r_firstSceneEntity = 0;
	r_numsprites = 0;
	r_firstSceneSprite = 0;
	r_numdlights = 0;
	r_firstSceneDlight = 0;
	r_numpolys = 0;
	r_firstScenePoly = 0;
	r_numpolyverts = 0;
}

// The first fog volume whose box overlaps the polygon's; 0 is no fog.
static int R_PolyFogNum(const polyVert_t *verts, int numVerts)
{
	int numFogs;
	const worldFog_t *fogs = R_WorldFogs(&numFogs);
	if (!fogs || numFogs <= 1 || tr.skyPortalView) {
		return 0;
	}
	vec3_t mins, maxs;
	ClearBounds(mins, maxs);
	for (int i = 0; i < numVerts; i++) {
		AddPointToBounds(verts[i].xyz, mins, maxs);
	}
	// Index 0 stands for no fog, so the search starts at 1; with several overlapping volumes the
	// lowest index wins.
	for (int f = 1; f < numFogs; f++) {
		const worldFog_t &fog = fogs[f];
		int axis = 0;
		// axis reaches 3 only if the boxes overlap on all three axes. Touching counts: a polygon
		// ending at 20 meets a fog starting at 20.
		while (axis < 3 && maxs[axis] >= fog.bounds[0][axis] && mins[axis] <= fog.bounds[1][axis]) {
			axis++;
		}
		if (axis == 3) {
			return f;
		}
	}
	return 0;
}

// Drops what was added since the last scene by moving the starts, without giving space back: after
// 10 entities and a clear, 3 more form a scene of 3 at index 10, and the frame has used 13 slots.
void RE_ClearScene(void)
{
	r_firstSceneDlight = r_numdlights;
	r_firstSceneEntity = r_numentities;
	r_firstSceneSprite = r_numsprites;
	r_firstScenePoly = r_numpolys;
}

void RE_AddRefEntityToScene(const refEntity_t *ent)
{
	if (!tr.registered || r_numentities >= MAX_SCENE_ENTITIES) {
		return;
	}
	// The cast turns a negative type into a huge one, -1 into 4294967295, so one comparison covers
	// both ends.
	if ((unsigned)ent->reType > RT_PORTALSURFACE) {
		ri.Error(ERR_DROP, "RE_AddRefEntityToScene: bad reType %i", ent->reType);
	}
	// Origins come from the server: one that is not a number has no place
	// to be drawn or lit.
	if (!R_FiniteVec3(ent->origin) || !R_FiniteVec3(ent->oldorigin) || !R_FiniteVec3(ent->lightingOrigin)) {
		if (R_FirstUndrawable(ent->entityNumber)) {
			ri.Printf(PRINT_DEVELOPER, "RE_AddRefEntityToScene: entity %i with a non-finite origin ignored\n",
			          ent->entityNumber);
		}
		return;
	}
	// So does the scale, and it multiplies every bound and radius.
	if (!R_SaneEntityScale(ent->scale)) {
		// Shares its bit with the origin check, so an entity that goes from a bad origin straight
		// to a bad scale is not reported again.
		if (R_FirstUndrawable(ent->entityNumber)) {
			ri.Printf(PRINT_DEVELOPER, "RE_AddRefEntityToScene: entity %i with scale %g ignored\n",
			          ent->entityNumber, ent->scale);
		}
		return;
	}
	R_Drawable(ent->entityNumber);
	renderEntity_t *out = &backEndData[tr.smpFrame]->entities[r_numentities];
	out->e = *ent;
	// The slot may still hold an earlier frame's entity with its lighting done.
	out->lightingCalculated = qfalse;
	r_numentities++;
}

void RE_AddRefSpriteToScene(const refEntity_t *ent)
{
	if (!tr.registered || r_numsprites >= MAX_SPRITES) {
		return;
	}
	if (!R_FiniteVec3(ent->origin) || !R_SaneEntityScale(ent->scale)) {
		ri.Printf(PRINT_DEVELOPER, "RE_AddRefSpriteToScene: sprite %i with a non-finite origin or scale %g ignored\n",
		          ent->entityNumber, ent->scale);
		return;
	}
	renderSprite_t *spr = &backEndData[tr.smpFrame]->sprites[r_numsprites];
	spr->surfaceType = SF_SPRITE;
	spr->hModel = ent->hModel;
	VectorCopy(ent->origin, spr->origin);
	spr->scale = ent->scale;
	AxisCopy(ent->axis, spr->axis);
	memcpy(spr->shaderRGBA, ent->shaderRGBA, sizeof(spr->shaderRGBA));
	spr->frame = (byte)(ent->frame & 0xff);
	spr->renderfx = ent->renderfx;
	spr->shaderTime = ent->shaderTime;
	r_numsprites++;
}

void RE_AddPolyToScene(refHandle_t hShader, int numVerts, const polyVert_t *verts, int renderfx)
{
	if (!tr.registered) {
		return;
	}
	// Fewer than three vertices make no polygon; a negative count would
	// otherwise move the vertex counter backwards.
	if (numVerts < 3 || !verts) {
		ri.Printf(PRINT_WARNING, "RE_AddPolyToScene: polygon of %i vertices ignored\n", numVerts);
		return;
	}
	// Comparing with the space left avoids adding a huge numVerts to the counter, which could
	// overflow. With 10 vertices left, 10 fit and 11 are refused.
	if (numVerts > MAX_POLYVERTS - r_numpolyverts || r_numpolys >= MAX_POLYS) {
		ri.Printf(PRINT_WARNING, "Exceeded MAX POLYS\n");
		return;
	}
	frameData_t *frame = backEndData[tr.smpFrame];
	renderPoly_t *poly = &frame->polys[r_numpolys];
	poly->surfaceType = SF_POLYCHAIN;
	poly->hShader = hShader;
	poly->numVerts = numVerts;
	poly->renderfx = renderfx;
	poly->verts = &frame->polyVerts[r_numpolyverts];
	memcpy(poly->verts, verts, numVerts * sizeof(*verts));
	poly->fogNum = R_PolyFogNum(poly->verts, numVerts);
	r_numpolys++;
	r_numpolyverts += numVerts;
}

void RE_AddLightToScene(const vec3_t origin, float intensity, float r, float g, float b, int type)
{
	// The intensity test is negated so that NaN is refused too.
	if (!tr.registered || r_numdlights >= MAX_DLIGHTS || !(intensity > 0)) {
		return;
	}
	if (glConfig.hardwareType == HWTYPE_RIVA128 || glConfig.hardwareType == HWTYPE_PERMEDIA2) {
		return;
	}
	renderDlight_t *dl = &backEndData[tr.smpFrame]->dlights[r_numdlights++];
	VectorCopy(origin, dl->origin);
	VectorSet(dl->color, r, g, b);
	dl->radius = intensity;
	dl->type = type;
	VectorClear(dl->transformed);
}

void R_AddPolygonSurfaces(void)
{
	// Polys sort as world surfaces.
	tr.currentEntityNum = ENTITYNUM_WORLD;
	// The same number moved to its place in the sort key; the two must be set together.
	tr.shiftedEntityNum = ENTITYNUM_WORLD << QSORT_ENTITYNUM_SHIFT;
	for (int i = 0; i < tr.refdef.numPolys; i++) {
		renderPoly_t *poly = &tr.refdef.polys[i];
		if (!R_RenderfxVisible(poly->renderfx, true)) {
			continue;
		}
		R_AddDrawSurf((drawSurfType_t *)&poly->surfaceType, R_GetShaderByHandle(poly->hShader), poly->fogNum, 0);
	}
}

// Searches the whole frame, earlier scenes included; if a number was added twice, the earliest
// entry is returned.
void *RE_GetRenderEntity(int entityNumber)
{
	renderEntity_t *entities = backEndData[tr.smpFrame]->entities;
	for (int i = 0; i < r_numentities; i++) {
		if (entities[i].e.entityNumber == entityNumber) {
			return &entities[i];
		}
	}
	return nullptr;
}

static void R_SceneAreaMask(const refSceneDef_t *fd)
{
	tr.refdef.areamaskModified = qfalse;
	if (fd->sceneFlags & SCENEFLAG_NOWORLDMODEL) {
		return;  // the previous scene's mask stays in force
	}
	// Compared before the copy, which would make the two equal and hide a change.
	if (memcmp(tr.refdef.areamask, fd->areamask, sizeof(tr.refdef.areamask))) {
		tr.refdef.areamaskModified = qtrue;
	}
	memcpy(tr.refdef.areamask, fd->areamask, sizeof(tr.refdef.areamask));
}

static void R_SceneLists(void)
{
	frameData_t *frame = backEndData[tr.smpFrame];
	// Surfaces are counted from the start of the frame's array, not of the scene: if the first
	// scene made 500, the second appends from index 500. The other lists get a pointer to the
	// scene's first element and a count of their own, so 12 entities with a start of 8 give 4.
	tr.refdef.numDrawSurfs = r_firstSceneDrawSurf;
	tr.refdef.drawSurfs = frame->drawSurfs;
	tr.refdef.numSpriteSurfs = r_firstSceneSpriteSurf;
	tr.refdef.spriteSurfs = frame->spriteSurfs;
	tr.refdef.num_entities = r_numentities - r_firstSceneEntity;
	tr.refdef.entities = &frame->entities[r_firstSceneEntity];
	tr.refdef.num_sprites = r_numsprites - r_firstSceneSprite;
	tr.refdef.sprites = &frame->sprites[r_firstSceneSprite];
	tr.refdef.num_dlights = r_numdlights - r_firstSceneDlight;
	tr.refdef.dlights = &frame->dlights[r_firstSceneDlight];
	tr.refdef.numPolys = r_numpolys - r_firstScenePoly;
	tr.refdef.polys = &frame->polys[r_firstScenePoly];
	// Zeroes the scene's count alone; the lights stay in the frame's list, whose counters do not
	// change.
	if (r_dynamiclight->integer == 0 || r_vertexLight->integer == 1 ||
	    glConfig.hardwareType == HWTYPE_PERMEDIA2) {
		tr.refdef.num_dlights = 0;
	}
}

static void R_SceneView(const refSceneDef_t *fd, viewParameters_t *view)
{
	memset(view, 0, sizeof(*view));
	view->viewportX = fd->x;
	// fd->y runs down from the top, GL's viewport up from the bottom: in a window 480 high, y 100
	// with height 50 gives 330.
	view->viewportY = glConfig.vidHeight - (fd->y + fd->height);
	view->viewportWidth = fd->width;
	view->viewportHeight = fd->height;
	view->isPortal = qfalse;
	view->fovX = fd->fov_x;
	view->fovY = fd->fov_y;
	VectorCopy(fd->vieworg, view->orientation.origin);
	VectorCopy(fd->vieworg, view->pvsOrigin);
	AxisCopy(fd->viewaxis, view->orientation.axis);
	view->farplane_distance = fd->farplane_distance;
	VectorCopy(fd->farplane_color, view->farplane_color);
	view->farplane_cull = fd->farplane_cull;
}

void RE_RenderScene(const refSceneDef_t *fd)
{
	if (!tr.registered) {
		return;
	}
	GLimp_LogComment("====== RE_RenderScene =====\n");
	if (r_norefresh->integer) {
		return;
	}
	const int startTime = ri.Milliseconds();
	if (!tr.world && !(fd->sceneFlags & SCENEFLAG_NOWORLDMODEL)) {
		ri.Error(ERR_DROP, "R_RenderScene: NULL worldmodel");
	}
	memcpy(tr.refdef.text, fd->text, sizeof(tr.refdef.text));
	backEnd.projection2D = qfalse;

	tr.refdef.x = fd->x;
	tr.refdef.y = fd->y;
	tr.refdef.width = fd->width;
	tr.refdef.height = fd->height;
	tr.refdef.fov_x = fd->fov_x;
	tr.refdef.fov_y = fd->fov_y;
	VectorCopy(fd->vieworg, tr.refdef.vieworg);
	AxisCopy(fd->viewaxis, tr.refdef.viewaxis);
	tr.refdef.time = fd->time;
	tr.refdef.sceneFlags = fd->sceneFlags;
	// Needs the previous scene's mask still in tr.refdef, so that record is filled field by field
	// and not cleared first.
	R_SceneAreaMask(fd);
	tr.refdef.sky_alpha = fd->sky_alpha;
	// The sky camera stands where a server's entity does.
	tr.refdef.sky_portal = fd->sky_portal && R_FiniteVec3(fd->sky_origin);
	VectorCopy(fd->sky_origin, tr.refdef.sky_origin);
	AxisCopy(fd->sky_axis, tr.refdef.sky_axis);
	tr.refdef.floatTime = fd->time * 0.001f;
	R_SceneLists();

	tr.frameSceneNum++;
	tr.skyPortalDrawn = qfalse;
	tr.portalsDrawn = qfalse;

	R_TikiBeginScene();
	viewParameters_t view;
	R_SceneView(fd, &view);
	// The eye comes from the server's player state: a view from nowhere
	// shows nothing rather than walking the world with NaN.
	if (R_FiniteVec3(fd->vieworg)) {
		// A finite view rearms the message, so the next bad stretch is reported once again.
		r_nonFiniteViewReported = false;
		R_RenderView(&view);
	} else if (!r_nonFiniteViewReported) {
		r_nonFiniteViewReported = true;
		ri.Printf(PRINT_DEVELOPER, "RE_RenderScene: a non-finite view origin shows nothing\n");
	}

	// Runs even when the view was not drawn, so the next scene does not inherit this one's
	// entries. The surface starts come from tr.refdef, whose counts began at this scene's starts
	// in R_SceneLists.
	r_firstSceneDrawSurf = tr.refdef.numDrawSurfs;
	r_firstSceneSpriteSurf = tr.refdef.numSpriteSurfs;
	r_firstSceneEntity = r_numentities;
	r_firstSceneSprite = r_numsprites;
	r_firstSceneDlight = r_numdlights;
	r_firstScenePoly = r_numpolys;
	tr.frontEndMsec += ri.Milliseconds() - startTime;
}
