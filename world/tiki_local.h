// State and steps shared by the files of the TIKI model system; nothing here
// is seen by the renderer or the modules.
#pragma once

#include "world/tiki_public.h"

// ---------------------------------------------------------------------------
// File caches (tiki_cache.cpp)

extern tancache_t tikiAnimCache[TIKI_MAX_ANIMS];
extern skelcache_t tikiSkelCache[TIKI_MAX_SKELS];
extern int cache_numanims;  // loaded animation entries
extern int cache_maxanim;   // highest animation handle handed out
extern int cache_numskels;
extern int cache_maxskel;

// Drops one reference on a file and frees it with its last one.
void TIKI_ReleaseAnim(tikiAnimHandle_t handle);
void TIKI_ReleaseSkel(tikiSkelHandle_t handle);

void TIKI_SwapAnimTan(tikiHeader_t *header);
void TIKI_SwapAnimSkel(skelAnimHeader_t *header);
void TIKI_SwapSkel(skelHeader_t *header);

// ---------------------------------------------------------------------------
// Model cache (tiki_model.cpp)

typedef struct {
	char path[TIKI_CACHE_PATH];
	int size;
	dtiki_s *tiki;  // NULL when the entry is free
} defcache_t;

#define TIKI_MAX_TIKIS 384

extern defcache_t tikiDefCache[TIKI_MAX_TIKIS];
extern int cache_numtikis;
extern int cache_maxtiki;
extern int cacheactive;  // set while TIKI_CacheAll runs

Q_EXPORT int TIKI_LoadTIKI(const char *name, defcache_t *entry);
Q_EXPORT defcache_t *TIKI_FindTiki(const char *name);
Q_EXPORT defcache_t *TIKI_FindFreeTiki(void);

// Test seam: frees every model and file and forgets the handle bounds, as a
// fresh start of the program would.
void TIKI_ResetForTest(void);
