// The model cache: model names mapped to loaded blocks, each block built
// from its ".cik" when that holds, else from its ".tik".
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "world/alias.h"
#include "world/tiki_load.h"

// Keeps loaded model blocks in a fixed table whose index is the handle. Registering returns the
// slot of a name already present, or loads the model into the first free one; there is no use
// count, so a single TIKI_FreeTiki ends the model for all holders. cache_numtikis must match the
// number of filled slots, and cache_maxtiki is the inclusive bound for handle checks.
defcache_t tikiDefCache[TIKI_MAX_TIKIS];
int cache_numtikis;
int cache_maxtiki;
int cacheactive;

void TIKI_CacheFileName(const char *name, char *out, int size);

qboolean TIKI_RefreshCachedFile(const char *name)
{
	char cik[MAX_QPATH * 2];
	TIKI_CacheFileName(name, cik, sizeof(cik));
	return FS_FileNewer(name, cik) ? qtrue : qfalse;
}

int TIKI_LoadTIKI(const char *name, defcache_t *entry)
{
	const bool developer = com_developer && com_developer->integer;
	const bool rebuild = developer && (cacheactive || TIKI_RefreshCachedFile(name));
	dtiki_s *tiki = NULL;
	int size = 0;
	if (!rebuild) {
		TIKI_LoadCachedTIKIfile(name, &tiki, &size);
	}
	if (!tiki) {
		if (!TIKI_LoadTIKIfile(name, &tiki, &size)) {
			return qfalse;
		}
		// A block built merely because the .cik did not load is not written back.
		if (rebuild) {
			TIKI_SaveCachedTIKIfile(name, tiki, size);
		}
	}
	// Filled only after a successful load, so a failure leaves the slot free and the count
	// unchanged.
	memset(entry, 0, sizeof(*entry));
	Q_strncpyz(entry->path, name, sizeof(entry->path));
	entry->tiki = tiki;
	entry->size = size;
	cache_numtikis++;
	return qtrue;
}

defcache_t *TIKI_FindTiki(const char *name)
{
	// Counts filled slots to end a miss early: with models in slots 0 and 5 only, the search stops
	// after slot 5 instead of testing all 384.
	int seen = 0;
	for (int i = 0; i < TIKI_MAX_TIKIS && seen < cache_numtikis; i++) {
		defcache_t *entry = &tikiDefCache[i];
		if (!entry->tiki) {
			continue;
		}
		seen++;
		if (!Q_stricmp(entry->path, name)) {
			return entry;
		}
	}
	return NULL;
}

defcache_t *TIKI_FindFreeTiki(void)
{
	for (defcache_t &entry : tikiDefCache) {
		if (!entry.tiki) {
			return &entry;
		}
	}
	return NULL;
}

tikiHandle_t TIKI_RegisterTiki(const char *name)
{
	// At most 95 characters fit with the terminator; a longer name would be cut when stored and
	// not be found again.
	if (!name || strlen(name) >= TIKI_CACHE_PATH) {
		TIKI_Error("TIKI_RegisterTiki: path %s is too long\n", name ? name : "");
		return -1;
	}
	defcache_t *entry = TIKI_FindTiki(name);
	if (entry) {
		return (int)(entry - tikiDefCache);
	}
	entry = TIKI_FindFreeTiki();
	if (!entry) {
		TIKI_Error("TIKI_RegisterTiki: No free spots open in def cache for %s\n", name);
		return -1;
	}
	const int handle = (int)(entry - tikiDefCache);
	if (cache_maxtiki < handle) {
		cache_maxtiki = handle;
	}
	return TIKI_LoadTIKI(name, entry) ? handle : -1;
}

dtiki_s *TIKI_GetTiki(tikiHandle_t handle)
{
	if (handle < 0 || handle > cache_maxtiki) {
		TIKI_Error("TIKI_GetTiki: handle %d out of range\n", handle);
		return NULL;
	}
	if (!tikiDefCache[handle].tiki) {
		// TIKI_FreeTiki leaves the path in place, so this can name the model the slot last held.
		TIKI_Error("TIKI_GetTiki: NULL pointer for %s\n", tikiDefCache[handle].path);
		return NULL;
	}
	return tikiDefCache[handle].tiki;
}

int TIKI_TikiHandleValid(tikiHandle_t handle, const char *name)
{
	if (handle < 0 || handle > cache_maxtiki || !tikiDefCache[handle].tiki || !name) {
		return 0;
	}
	// A slot can be reused, so the name shows whether the handle still means the same model.
	return Q_stricmp(tikiDefCache[handle].path, name) ? 0 : 1;
}

void TIKI_FreeTiki(tikiHandle_t handle)
{
	if (handle < 0 || handle > cache_maxtiki) {
		TIKI_Error("TIKI_FreeTiki: handle %d out of range\n", handle);
		return;
	}
	defcache_t *entry = &tikiDefCache[handle];
	dtiki_s *tiki = entry->tiki;
	if (!tiki) {
		TIKI_Error("TIKI_FreeTiki: NULL pointer for %s\n", entry->path);
		return;
	}
	// The entry is emptied first: a report below may raise a drop error.
	entry->tiki = NULL;
	cache_numtikis--;
	Alias_ListDelete(tiki->alias_list);
	tiki->alias_list = NULL;
	for (int i = 0; i < tiki->num_anims; i++) {
		// Gives back one reference per animation; the handles are read from the block, so the
		// block itself is freed last.
		TIKI_ReleaseAnim(TIKI_Anim(tiki, i)->anim_handle);
	}
	if (tiki->skel_handle >= 0) {
		TIKI_ReleaseSkel(tiki->skel_handle);
	}
	Z_Free(tiki);
}

void TIKI_FreeAll(void)
{
	for (int i = 0; i <= cache_maxtiki; i++) {
		if (tikiDefCache[i].tiki) {
			TIKI_FreeTiki(i);
		}
	}
	// Reset after the loop, because TIKI_FreeTiki rejects handles above it.
	cache_maxtiki = 0;
	if (cache_numtikis) {
		TIKI_Error("TIKI_FreeAll: cache_numtikis non-zero\n");
	}
}
