// The draw-surface list: everything a view shows becomes an entry of a
// sort key and a surface pointer; entities and sprites are turned into
// entries here, and the sorted lists go to the back end as two commands.
#include "renderer/tr_local.h"

#include "renderer/tr_model.h"

// Collects the surfaces of one view, sorts them and queues them for drawing. R_GenerateDrawSurfs
// runs the passes; those for entities and sprites filter by R_RenderfxVisible, set the entity
// number in the global tr and append through R_AddDrawSurf or R_AddSpriteSurf. R_SortDrawSurfs
// comes after, on the filled lists: it orders them with qsortFast and unpacks keys with
// R_DecomposeSort to look for a portal before it issues the commands. entitySurface is one shared
// tag for entries without geometry of their own; the key tells which entity is meant.
drawSurfType_t entitySurface = SF_ENTITY;

void R_AddDrawSurf(drawSurfType_t *surface, const shader_t *shader, int fogIndex, int dlightMap)
{
	// Fog numbers keep to their five bits, so that a stray one can never
	// change the entity a surface is drawn with.
	drawSurfEntry_t &entry = tr.refdef.drawSurfs[tr.refdef.numDrawSurfs & DRAWSURF_INDEX_MASK];
	// The shader index fills the top bits and so dominates the order. The entity bits come from
	// tr.shiftedEntityNum, which the caller must have set beforehand. Only two bits of dlightMap
	// survive: 5 would be stored as 1.
	entry.sort = ((unsigned)shader->sortedIndex << QSORT_SHADERNUM_SHIFT) | (unsigned)tr.shiftedEntityNum |
	             ((unsigned)(fogIndex & QSORT_FOGNUM_MASK) << QSORT_FOGNUM_SHIFT) | (unsigned)(dlightMap & 3);
	entry.surface = surface;
	// The count runs on past the array while the masked index wraps, so surplus surfaces overwrite
	// earlier entries. R_SortDrawSurfs clamps the count before it reads the list.
	tr.refdef.numDrawSurfs++;
}

void R_AddSpriteSurf(renderSprite_t *sprite, const shader_t *shader, float distanceSquared)
{
	// The distance part reaches into the shader bits; the key only orders
	// sprites far to near, the back end reads the shader from the sprite.
	const float d = distanceSquared < SPRITE_DISTANCE_RANGE ? distanceSquared : SPRITE_DISTANCE_RANGE;
	drawSurfEntry_t &entry = tr.refdef.spriteSurfs[tr.refdef.numSpriteSurfs & DRAWSURF_INDEX_MASK];
	// Subtracting from the range gives far sprites the smaller distance part: at distances 10 and
	// 20 the parts are the range less 100 and the range less 400, so the one at 20 sorts first.
	// Sprites beyond the range all get 0.
	entry.sort = (unsigned)(int)(SPRITE_DISTANCE_RANGE - d) | ((unsigned)shader->sortedIndex << QSORT_SHADERNUM_SHIFT);
	entry.surface = (drawSurfType_t *)&sprite->surfaceType;
	tr.refdef.numSpriteSurfs++;
}

void R_DecomposeSort(unsigned sort, int *entityNum, shader_t **shader, int *fogNum, int *dlightMap)
{
	*fogNum = (sort >> QSORT_FOGNUM_SHIFT) & QSORT_FOGNUM_MASK;
	*shader = tr.sortedShaders[sort >> QSORT_SHADERNUM_SHIFT];
	if (!*shader) {
		*shader = tr.defaultShader;
	}
	*entityNum = (sort >> QSORT_ENTITYNUM_SHIFT) & 0x3ff;
	*dlightMap = sort & 3;
}

// --- qsortFast: the order of equal keys decides blending, so this exact
// unstable quicksort is kept step for step. ---

static inline unsigned R_SortKey(const byte *entry)
{
	unsigned key;
	// The key must be the first member of an entry, since it is read from the leading bytes
	// whatever the width.
	memcpy(&key, entry, sizeof(key));
	return key;
}

static void R_SwapEntries(byte *a, byte *b, unsigned width)
{
	// The sort often swaps an entry with itself, and memcpy must not be given overlapping ranges.
	if (a == b) {
		return;
	}
	byte tmp[64];
	while (width) {
		const unsigned n = width < sizeof(tmp) ? width : (unsigned)sizeof(tmp);
		memcpy(tmp, a, n);
		memcpy(a, b, n);
		memcpy(b, tmp, n);
		a += n;
		b += n;
		width -= n;
	}
}

// Selection sort for short ranges: the largest key moves to the end and the range shrinks by one
// entry. The strict comparison picks the first of equal keys, so two equal entries A, B come out
// as B, A; using >= would change the blending order.
static void R_ShortSortDrawSurfs(byte *lo, byte *hi, unsigned width)
{
	while (hi > lo) {
		byte *max = lo;
		for (byte *p = lo + width; p <= hi; p += width) {
			if (R_SortKey(p) > R_SortKey(max)) {
				max = p;
			}
		}
		R_SwapEntries(max, hi, width);
		hi -= width;
	}
}

void qsortFast(void *base, unsigned num, unsigned width)
{
	enum { CUTOFF = 8, STKSIZ = 30 };
	// With num at 0, num - 1 would wrap round and put hi far outside the array.
	if (num < 2 || width == 0) {
		return;
	}
	byte *lostk[STKSIZ], *histk[STKSIZ];
	int stkptr = 0;
	byte *lo = (byte *)base;
	byte *hi = (byte *)base + (size_t)width * (num - 1);

	for (;;) {
		const size_t size = (size_t)(hi - lo) / width + 1;
		if (size <= CUTOFF) {
			R_ShortSortDrawSurfs(lo, hi, width);
		} else {
			// The middle entry becomes the pivot and waits at lo, outside both scans, which keeps
			// already sorted lists from splitting badly.
			R_SwapEntries(lo + (size / 2) * width, lo, width);
			byte *loguy = lo;
			byte *higuy = hi + width;
			const unsigned pivot = R_SortKey(lo);
			for (;;) {
				do {
					loguy += width;
				} while (loguy <= hi && R_SortKey(loguy) <= pivot);
				do {
					higuy -= width;
				} while (higuy > lo && R_SortKey(higuy) >= pivot);
				if (higuy < loguy) {
					break;
				}
				R_SwapEntries(loguy, higuy, width);
			}
			// higuy now stands on the last entry below the pivot, or on lo, so this swap puts the
			// pivot in its final place. Entries left between higuy and loguy equal the pivot and
			// need no more sorting.
			R_SwapEntries(lo, higuy, width);

			// [lo, higuy - 1] <= [higuy] <= [loguy, hi]: push the larger side,
			// go on with the smaller.
			if (higuy - 1 - lo >= hi - loguy) {
				// A side of one entry is already sorted and is not pushed. Since the side sorted
				// next is at most half the range, the stack depth grows only with the logarithm of
				// num and fits STKSIZ.
				if (lo + width < higuy) {
					lostk[stkptr] = lo;
					histk[stkptr] = higuy - width;
					++stkptr;
				}
				if (loguy < hi) {
					lo = loguy;
					continue;
				}
			} else {
				if (loguy < hi) {
					lostk[stkptr] = loguy;
					histk[stkptr] = hi;
					++stkptr;
				}
				if (lo + width < higuy) {
					hi = higuy - width;
					continue;
				}
			}
		}
		if (--stkptr < 0) {
			return;
		}
		lo = lostk[stkptr];
		hi = histk[stkptr];
	}
}

// --- surfaces of the scene's entities and sprites ---

bool R_RenderfxVisible(int renderfx, bool hideInMainView)
{
	const bool portalView = tr.viewParms.isPortal != 0;
	// Sprites pass true and are tested against the main-view flag here. Entities pass false: one
	// hidden in the main view still gets through, and R_AddEntitySurfaces handles it as
	// hiddenHere.
	if (hideInMainView ? (!portalView && (renderfx & RENDERFX_HIDE_IN_MAINVIEW))
	                   : (portalView && (renderfx & RENDERFX_HIDE_IN_PORTALS))) {
		return false;
	}
	// The sky portal view and the ordinary views exclude each other: an item shows only where its
	// flag matches the kind of view.
	if ((tr.skyPortalView != 0) != ((renderfx & RENDERFX_SKYPORTAL) != 0)) {
		return false;
	}
	if (portalView) {
		return (renderfx & (RENDERFX_PORTALONLY | RENDERFX_INPORTALS)) != 0;
	}
	return !(renderfx & RENDERFX_PORTALONLY);
}

int R_SpriteFogNum(const vec3_t origin, float radius)
{
	if (!tr.world || (tr.refdef.sceneFlags & SCENEFLAG_NOWORLDMODEL) || tr.skyPortalView) {
		return 0;
	}
	int numFogs;
	const worldFog_t *fogs = R_WorldFogs(&numFogs);
	// Fog 0 means no fog, so the search starts at 1, and the first volume that overlaps wins.
	// Merely touching does not count: with a lower bound of 0, an origin of -8 and a radius of 8
	// reach exactly 0 and stay outside.
	for (int i = 1; i < numFogs; i++) {
		const worldFog_t &fog = fogs[i];
		int j;
		for (j = 0; j < 3; j++) {
			if (origin[j] - radius >= fog.bounds[1][j] || origin[j] + radius <= fog.bounds[0][j]) {
				break;
			}
		}
		if (j == 3) {
			return i;
		}
	}
	return 0;
}

static void R_AddModelEntity(renderEntity_t *ent, bool hiddenHere)
{
	R_RotateForEntity(ent, &tr.viewParms, &tr.ori);
	tr.currentModel = R_GetModelByHandle(ent->e.hModel);
	if (!tr.currentModel) {
		R_AddDrawSurf(&entitySurface, tr.defaultShader, 0, 0);
		return;
	}
	switch (tr.currentModel->type) {
	case MOD_BAD:
		if (!hiddenHere) {
			R_AddDrawSurf(&entitySurface, tr.defaultShader, 0, 0);
		}
		break;
	case MOD_BRUSH: R_AddBrushModelSurfaces(ent); break;
	case MOD_MD3: R_AddMD3Surfaces(ent); break;
	case MOD_MD4: R_AddAnimSurfaces(ent); break;
	case MOD_TIKI: R_AddTikiSurfaces(ent); break;
	case MOD_SPRITE: break;
	default: ri.Error(ERR_DROP, "R_AddEntitySurfaces: Bad modeltype");
	}
}

void R_AddEntitySurfaces(void)
{
	if (!r_drawentities->integer) {
		return;
	}
	for (tr.currentEntityNum = 0; tr.currentEntityNum < tr.refdef.num_entities; tr.currentEntityNum++) {
		renderEntity_t *ent = tr.currentEntity = &tr.refdef.entities[tr.currentEntityNum];
		// R_AddDrawSurf takes the entity from here, so this must be set before any surface of the
		// entity is added.
		tr.shiftedEntityNum = tr.currentEntityNum << QSORT_ENTITYNUM_SHIFT;
		ent->needDlights = qfalse;
		if (!R_RenderfxVisible(ent->e.renderfx, false)) {
			continue;
		}
		const bool hiddenHere = (ent->e.renderfx & RENDERFX_HIDE_IN_MAINVIEW) && !tr.viewParms.isPortal;
		switch (ent->e.reType) {
		case RT_MODEL: R_AddModelEntity(ent, hiddenHere); break;
		case RT_SPRITE:
			ri.Error(ERR_DROP, "R_AddEntitySurfaces: Sprite being added to entities, should be added to sprite list");
		case RT_BEAM:
		case RT_RAILCORE:
		case RT_RAILRINGS:
		case RT_LIGHTNINGBOLT:
			if (!hiddenHere) {
				R_AddDrawSurf(&entitySurface, R_GetShaderByHandle(ent->e.customShader),
				              R_SpriteFogNum(ent->e.origin, ent->e.radius), 0);
			}
			break;
		case RT_PORTALSURFACE: break;  // it only marks a portal
		default: ri.Error(ERR_DROP, "R_AddEntitySurfaces: Bad reType");
		}
	}
}

void R_AddSpriteSurfaces(void)
{
	if (!r_drawsprites->integer) {
		return;
	}
	for (int i = 0; i < tr.refdef.num_sprites; i++) {
		renderSprite_t *sprite = &tr.refdef.sprites[i];
		if (!R_RenderfxVisible(sprite->renderfx, true)) {
			continue;
		}
		tr.currentEntityNum = ENTITYNUM_WORLD;
		tr.shiftedEntityNum = ENTITYNUM_WORLD << QSORT_ENTITYNUM_SHIFT;
		const model_t *model = R_GetModelByHandle(sprite->hModel);
		if (!model || model->type != MOD_SPRITE || !model->sprite || !model->sprite->shader) {
			continue;
		}
		const sprite_t *spr = model->sprite;
		const float radius = spr->width * spr->shader->spriteScale * spr->scale;
		sprite->fogNum = R_SpriteFogNum(sprite->origin, radius);
		// The sprite keeps the sorted index, not a pointer, because the shader bits of its sort
		// key are mixed with the distance.
		sprite->shader = spr->shader->sortedIndex;
		vec3_t delta;
		VectorSubtract(sprite->origin, tr.refdef.vieworg, delta);
		R_AddSpriteSurf(sprite, spr->shader, DotProduct(delta, delta));
	}
}

void R_GenerateDrawSurfs(void)
{
	R_AddWorldSurfaces();
	if (!(tr.refdef.sceneFlags & SCENEFLAG_NOWORLDMODEL)) {
		R_AddSwipeSurfaces();
	}
	R_AddPolygonSurfaces();
	// The world has grown the visible bounds that the far clip needs.
	R_SetupProjection();
	R_AddEntitySurfaces();
	R_AddSpriteSurfaces();
}

void R_SortDrawSurfs(drawSurfEntry_t *drawSurfs, int numDrawSurfs, drawSurfEntry_t *spriteSurfs, int numSpriteSurfs)
{
	if (numDrawSurfs > MAX_DRAWSURFS) {
		numDrawSurfs = MAX_DRAWSURFS;
	}
	if (numSpriteSurfs > MAX_DRAWSURFS) {
		numSpriteSurfs = MAX_DRAWSURFS;
	}
	// qsortFast takes an unsigned count, so a negative one would turn into a huge number.
	qsortFast(drawSurfs, numDrawSurfs > 0 ? numDrawSurfs : 0, sizeof(drawSurfEntry_t));
	qsortFast(spriteSurfs, numSpriteSurfs > 0 ? numSpriteSurfs : 0, sizeof(drawSurfEntry_t));

	R_Sky_Render();

	// Portal surfaces sort first: at most one of them opens a view, and
	// only from a view that is not a portal view itself.
	if (!tr.viewParms.isPortal) {
		for (int i = 0; i < numDrawSurfs; i++) {
			int entityNum, fogNum, dlightMap;
			shader_t *shader;
			R_DecomposeSort(drawSurfs[i].sort, &entityNum, &shader, &fogNum, &dlightMap);
			// The list is sorted by shader, so the first one past SORT_PORTAL ends the search.
			if (shader->sort > SORT_PORTAL) {
				break;
			}
			if (shader->sort == 0) {
				ri.Error(ERR_DROP, "Shader '%s'with sort == SS_BAD", shader->name);
			}
			if (R_MirrorViewBySurface(&drawSurfs[i], entityNum)) {
				// With r_portalOnly set, returning here leaves both lists of the outer view
				// unqueued, and only the view through the portal remains.
				if (r_portalOnly->integer) {
					return;
				}
				break;
			}
		}
	}
	R_AddDrawSurfCmd(drawSurfs, numDrawSurfs);
	R_AddSpriteSurfCmd(spriteSurfs, numSpriteSurfs);
}
