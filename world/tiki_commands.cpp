// The model console commands' work ("tikilist", "tiki", "cachealltikis",
// registered by the client) and the per-level reset of model state.
#include "common/common.h"
#include "common/files.h"
#include "world/alias.h"
#include "world/tiki_local.h"

// Reports on the model caches, writes cache files in bulk and resets alias state between levels.
// The reports read the shared cache arrays directly rather than through the getters, so an empty
// slot is skipped or ends the report with a plain message. TIKI_ModelInfo takes geometry from the
// first animation for a vertex model and from the skeleton file otherwise. TIKI_CacheAll steers
// TIKI_LoadTIKI through the cacheactive flag.
void TIKI_ModelList(void)
{
	Com_Printf("==============\n");
	Com_Printf("= Animations =\n");
	Com_Printf("==============\n");
	int animTotal = 0;
	for (const tancache_t &entry : tikiAnimCache) {
		if (entry.data) {
			Com_Printf("A %6d : %s\n", entry.size, entry.path);
			animTotal += entry.size;
		}
	}
	Com_Printf("Total Anim: %i\n\n", animTotal);

	Com_Printf("=========\n");
	Com_Printf("= Tikis =\n");
	Com_Printf("=========\n");
	int tikiTotal = 0;
	for (const defcache_t &entry : tikiDefCache) {
		if (entry.tiki) {
			Com_Printf("T %6d : %s\n", entry.size, entry.path);
			tikiTotal += entry.size;
		}
	}
	Com_Printf("Total Tikis: %i\n\n", tikiTotal);
	Com_Printf("Total Resident: %i\n", animTotal + tikiTotal);
	Com_Printf("Num Anims: %i\n", cache_numanims);
	Com_Printf("Num Tikis: %i\n", cache_numtikis);
}

// One line per animation; false when an image is missing, which ends the report.
static bool TIKI_ModelInfoAnims(dtiki_s *tiki, int *totalSize, int *totalFrames)
{
	Com_Printf("Total Anims: %i\n", tiki->num_anims);
	for (int i = 0; i < tiki->num_anims; i++) {
		dtikianim_t *anim = TIKI_Anim(tiki, i);
		const int h = anim->anim_handle;
		void *image = (h >= 0 && h < TIKI_MAX_ANIMS) ? tikiAnimCache[h].data : NULL;
		if (!image) {
			Com_Printf("ModelInfo: couldn't find anim %d\n", i);
			return false;
		}
		const char *name;
		int frames;
		float time;
		const float *delta;
		// The first word selects the header, because the layouts differ: numFrames lies at byte 72
		// in tikiHeader_t but at 76 in skelAnimHeader_t, after its unused word.
		if (*(int *)image == TIKI_IDENT) {
			tikiHeader_t *tan = (tikiHeader_t *)image;
			name = tan->name;
			frames = tan->numFrames;
			time = tan->totalTime;
			delta = tan->totalDelta;
		} else {
			skelAnimHeader_t *skan = (skelAnimHeader_t *)image;
			name = skan->name;
			frames = skan->numFrames;
			time = skan->totalTime;
			delta = skan->totalDelta;
		}
		// The size is that of the whole file, so two animations sharing a handle add it twice
		// here, while TIKI_ModelList counts a cache entry once.
		Com_Printf("   %s -> %s : Frames %d Time %.2f Size %i Delta %.2f %.2f %.2f\n", anim->alias, name, frames, time,
		           tikiAnimCache[h].size, delta[0], delta[1], delta[2]);
		*totalSize += tikiAnimCache[h].size;
		*totalFrames += frames;
	}
	return true;
}

// Completes a surface line that the caller left open; the newline is printed even when there are
// no skins.
static void TIKI_ModelInfoSkins(const dtikisurface_t *surf)
{
	Com_Printf(" skins");
	for (int k = 0; k < surf->num_skins && k < TIKI_MAX_SKINS; k++) {
		Com_Printf(" %s", surf->shader[k]);
	}
	Com_Printf("\n");
}

void TIKI_ModelInfo(tikiHandle_t handle)
{
	dtiki_s *tiki = (handle >= 0 && handle < TIKI_MAX_TIKIS) ? tikiDefCache[handle].tiki : NULL;
	if (!tiki) {
		Com_Printf("ModelInfo: model not found.\n");
		return;
	}
	Com_Printf("MODEL: %s\n", tiki->name);
	int totalSize = 0, totalFrames = 0, totalTris = 0;
	dtikisurface_t *surfs = TIKI_Surfaces(tiki);
	if (tiki->skel_handle < 0) {
		if (!TIKI_ModelInfoAnims(tiki, &totalSize, &totalFrames)) {
			return;
		}
		Com_Printf("Surfaces:  %i\n", tiki->num_surfaces);
		// A vertex model has no mesh file of its own; its surfaces are read from the image of
		// animation 0.
		tikiHeader_t *mesh = (tikiHeader_t *)tikiAnimCache[TIKI_Anim(tiki, 0)->anim_handle].data;
		tikiSurface_t *s = TIKI_TanFirstSurface(mesh);
		// Surface records vary in length, so s steps by ofsEnd in time with i. Stopping at the
		// smaller count keeps both surfs[i] and s inside their lists.
		for (int i = 0; i < tiki->num_surfaces && i < mesh->numSurfaces; i++, s = TIKI_TanNextSurface(s)) {
			Com_Printf("  Surface %s Vertices %i Triangles %i", surfs[i].name, s->numVerts, s->numTriangles);
			TIKI_ModelInfoSkins(&surfs[i]);
			totalTris += s->numTriangles;
		}
		Com_Printf("Tags:  %i\n", tiki->num_tags);
		for (int i = 0; i < tiki->num_tags; i++) {
			const char *name = TIKI_Tag_NumToName(handle, i);
			Com_Printf("  %s\n", name ? name : "");
		}
	} else {
		const int sh = tiki->skel_handle;
		skelHeader_t *skel = sh < TIKI_MAX_SKELS ? (skelHeader_t *)tikiSkelCache[sh].data : NULL;
		if (!skel) {
			Com_Printf("ModelInfo: NULL skelmodel.\n");
			return;
		}
		if (!TIKI_ModelInfoAnims(tiki, &totalSize, &totalFrames)) {
			return;
		}
		Com_Printf("Surfaces:  %i\n", skel->numSurfaces);
		skelSurface_t *s = TIKI_SkelFirstSurface(skel);
		for (int i = 0; i < skel->numSurfaces; i++, s = TIKI_SkelNextSurface(s)) {
			Com_Printf("  Surface %s Triangles %i", s->name, s->numTriangles);
			// Names and triangles come from the skeleton file but skins from the model block, so a
			// surface beyond the block's count gets an empty skin list.
			if (i < tiki->num_surfaces) {
				TIKI_ModelInfoSkins(&surfs[i]);
			} else {
				Com_Printf(" skins\n");
			}
			totalTris += s->numTriangles;
		}
		Com_Printf("Bones:  %i\n", skel->numBones);
		for (int i = 0; i < skel->numBones; i++) {
			const skelBoneDef_t *b = &TIKI_SkelBones(skel)[i];
			Com_Printf("  %d : %s -> %d\n", i, b->name, b->parent);
		}
	}
	Com_Printf("\n");
	Com_Printf("Total Triangles:  %i\n", totalTris);
	Com_Printf("\n");
	Com_Printf("Total Anims Size: %i\n", totalSize);
	Com_Printf("\n");
	Com_Printf("Total Number of Frames: %i\n", totalFrames);
}

// Saves a model that is already loaded as it stands; any other is registered and then freed again.
// The save for the latter happens inside TIKI_LoadTIKI, which rebuilds and writes only when
// developer is also set.
void TIKI_CacheAll(void)
{
	int count = 0;
	char **files = FS_ListFiles("models", ".tik", &count);
	if (!files || !count) {
		Com_Printf("WARNING: no tiki files found\n");
		FS_FreeFileList(files);
		return;
	}
	// A drop error from a model's report must not leave the flag set.
	struct cacheScope_t {
		char **files;
		~cacheScope_t()
		{
			FS_FreeFileList(files);
			cacheactive = 0;
		}
	} scope{files};
	// Set after scope exists, so its destructor clears the flag however the loop ends.
	cacheactive = 1;
	Com_Printf("%i tiki files need to be cached\n", count);
	for (int i = 0; i < count; i++) {
		char path[MAX_QPATH];
		// The 7 is the length of "models/", and >= leaves room for the terminator: a 64-byte path
		// would take a 56-character name (63 + 1) and skip one of 57.
		if ((int)strlen(files[i]) + 7 >= (int)sizeof(path)) {
			// A cut name would name another model.
			Com_Printf("...skipping models/%s: name too long\n", files[i]);
			continue;
		}
		Com_sprintf(path, sizeof(path), "models/%s", files[i]);
		Com_Printf("...cacheing %s %4i of %4i\n", path, i, count);
		defcache_t *entry = TIKI_FindTiki(path);
		if (entry) {
			TIKI_SaveCachedTIKIfile(path, entry->tiki, entry->size);
		} else {
			const tikiHandle_t h = TIKI_RegisterTiki(path);
			if (h >= 0) {
				TIKI_FreeTiki(h);
			}
		}
		SCR_UpdateScreen();
	}
}

// Leaves the models loaded; only their alias lists are cleared of actors and then sorted, in that
// order.
void TIKI_FreeLevelData(void)
{
	for (const defcache_t &entry : tikiDefCache) {
		if (entry.tiki && entry.tiki->alias_list) {
			Alias_ListClearActors(entry.tiki->alias_list);
			Alias_ListSort(entry.tiki->alias_list);
		}
	}
}
