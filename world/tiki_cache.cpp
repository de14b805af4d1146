// The animation and skeleton caches: each file is read once into one block,
// checked, and shared by every model that names it.
#include <cstddef>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "world/alias.h"
#include "world/tiki_check.h"
#include "world/tiki_local.h"

// A slot's index is the handle that callers hold. A slot is free exactly when its data is NULL; a
// freed slot keeps its old path.
tancache_t tikiAnimCache[TIKI_MAX_ANIMS];
skelcache_t tikiSkelCache[TIKI_MAX_SKELS];
// Must equal the number of animation slots whose data is set: FileCache::Find stops once it has
// met that many, so too low a count would hide loaded files.
int cache_numanims;
int cache_maxanim;
int cache_numskels;
int cache_maxskel;

// ---------------------------------------------------------------------------
// Reporting

void TIKI_Error(const char *fmt, ...)
{
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	// Developer level 2 and up turns the report into a drop error that does not return, so callers
	// must first put their state in order: block freed or stored, file closed. At lower levels the
	// caller goes on to its own failure path. A null com_developer counts as level 0.
	if (com_developer && com_developer->integer > 1) {
		Com_Error(ERR_DROP, "%s", text);
	}
	Com_DPrintf("%s", text);
}

// Prints at a non-zero developer level and, unlike TIKI_Error, never raises a drop.
void TIKI_Warning(const char *fmt, ...)
{
	if (!com_developer || !com_developer->integer) {
		return;
	}
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	Com_DPrintf("%s", text);
}

// ---------------------------------------------------------------------------
// Byte order: only a big-endian host has work to do. The image has been
// checked, so its converted counts and offsets can drive the walk.

static void SwapInts(void *p, int count)
{
	int *v = (int *)p;
	for (int i = 0; i < count; i++) {
		v[i] = LittleLong(v[i]);
	}
}

static void SwapFloats(void *p, int count)
{
	float *v = (float *)p;
	for (int i = 0; i < count; i++) {
		v[i] = LittleFloat(v[i]);
	}
}

// The header goes first because its counts and offsets steer the loops below. Must run once per
// image and after TIKI_CheckAnimTan, which decodes raw little-endian words; a second pass would
// turn them back.
void TIKI_SwapAnimTan(tikiHeader_t *h)
{
	SwapInts(&h->ident, 2);
	SwapInts(&h->numFrames, 3);
	SwapFloats(&h->totalTime, 4);
	SwapInts(&h->ofsFrames, 2);
	SwapInts(h->ofsTags, h->numTags);
	h->ofsEnd = LittleLong(h->ofsEnd);
	for (int i = 0; i < h->numTags; i++) {
		SwapFloats(TIKI_TanTag(h, i)->frames, 12 * h->numFrames);
	}
	for (int i = 0; i < h->numFrames; i++) {
		SwapFloats(TIKI_TanFrame(h, i), sizeof(tikiFrame_t) / 4);
	}
	tikiSurface_t *s = TIKI_TanFirstSurface(h);
	for (int i = 0; i < h->numSurfaces; i++) {
		SwapInts(&s->numFrames, 9);
		SwapInts((byte *)s + s->ofsTriangles, 3 * s->numTriangles);
		SwapInts((byte *)s + s->ofsCollapseMap, s->numVerts);
		SwapFloats((byte *)s + s->ofsTexCoords, 2 * s->numVerts);
		tikiXyzNormal_t *v = (tikiXyzNormal_t *)((byte *)s + s->ofsXyzNormals);
		// One record for each vertex in each frame: 3 frames of 100 vertices give 300. The fields
		// are 16 bits wide, so SwapInts cannot take them.
		for (int j = 0; j < s->numFrames * s->numVerts; j++) {
			for (int k = 0; k < 3; k++) {
				v[j].xyz[k] = LittleUnsignedShort(v[j].xyz[k]);
			}
			v[j].normal = LittleShort(v[j].normal);
		}
		s = TIKI_TanNextSurface(s);
	}
}

void TIKI_SwapAnimSkel(skelAnimHeader_t *h)
{
	SwapInts(&h->ident, 2);
	SwapInts(&h->numFrames, 2);
	SwapFloats(&h->totalTime, 5);
	h->ofsFrames = LittleLong(h->ofsFrames);
	for (int i = 0; i < h->numFrames; i++) {
		skelAnimFrame_t *f = TIKI_SkanFrame(h, i);
		SwapFloats(f, 10);
		for (int b = 0; b < h->numBones; b++) {
			skelAnimBone_t *bone = &f->bones[b];
			for (int k = 0; k < 4; k++) {
				bone->quat[k] = LittleShort(bone->quat[k]);
			}
			for (int k = 0; k < 3; k++) {
				bone->offset[k] = LittleShort(bone->offset[k]);
			}
		}
	}
}

void TIKI_SwapSkel(skelHeader_t *h)
{
	SwapInts(&h->ident, 2);
	SwapInts(&h->numSurfaces, 5);
	for (int i = 0; i < h->numBones; i++) {
		SwapInts(&TIKI_SkelBones(h)[i].parent, 2);
	}
	skelSurface_t *s = TIKI_SkelFirstSurface(h);
	for (int i = 0; i < h->numSurfaces; i++) {
		SwapInts(&s->numTriangles, 7);
		SwapInts((byte *)s + s->ofsTriangles, 3 * s->numTriangles);
		SwapInts((byte *)s + s->ofsCollapseMap, s->numVerts);
		byte *v = (byte *)s + s->ofsVerts;
		for (int j = 0; j < s->numVerts; j++) {
			skelVertex_t *vert = (skelVertex_t *)v;
			SwapFloats(vert->normal, 5);
			// Vertices vary in length, so numWeights has to be converted before it bounds the
			// weight loop and gives the distance to the next vertex.
			vert->numWeights = LittleLong(vert->numWeights);
			for (int w = 0; w < vert->numWeights; w++) {
				vert->weights[w].boneIndex = LittleLong(vert->weights[w].boneIndex);
				SwapFloats(&vert->weights[w].boneWeight, 4);
			}
			v += SKEL_VERTEX_SIZE(vert->numWeights);
		}
		s = TIKI_SkelNextSurface(s);
	}
}

// ---------------------------------------------------------------------------
// Reading a file whole

// The file's image in a TAG_TIKI block, or NULL when it cannot be opened.
static byte *TIKI_ReadImage(const char *path, int *length)
{
	fileHandle_t f;
	const int len = FS_FOpenFileRead(path, &f, qfalse, qtrue);
	if (len < 0 || !f) {
		return NULL;
	}
	// An empty file still gets a block of one byte, so NULL from here means just that reading
	// failed. The loaders then see length 0 and take the ident as 0.
	byte *data = (byte *)Z_TagMalloc(len > 0 ? len : 1, TAG_TIKI);
	const int got = len > 0 ? FS_Read(data, len, f) : 0;
	FS_FCloseFile(f);
	if (got != len) {
		Z_Free(data);
		return NULL;
	}
	*length = len;
	return data;
}

// The image for a cache entry, which is cleared and keyed by the path; NULL
// (reported) when the file cannot be read.
template <typename Entry>
static byte *TIKI_ReadEntry(const char *who, Entry *entry, const char *path, int *length)
{
	// A failed read leaves the entry as it was, with data still NULL, so the slot stays free. On
	// success the caller owns the block until a loader stores it in the entry or TIKI_Refuse frees
	// it.
	byte *data = TIKI_ReadImage(path, length);
	if (!data) {
		TIKI_Error("%s: Could not load %s\n", who, path);
		return NULL;
	}
	memset(entry, 0, sizeof(*entry));
	Q_strncpyz(entry->path, path, sizeof(entry->path));
	return data;
}

// Surfaces above the limits only warn: the file is kept and its consumers
// must not assume the limits hold.
template <typename Surface>
static void TIKI_WarnSurfaces(const char *who, const char *path, Surface *s, int numSurfaces,
                              Surface *(*next)(Surface *))
{
	// The step function comes in as a pointer because the two formats have different surface
	// records. A report here may raise a drop, so the loaders call this after the entry owns its
	// block and the count is raised.
	for (int i = 0; i < numSurfaces; i++, s = next(s)) {
		if (s->numVerts > TIKI_MAX_VERTS) {
			TIKI_Error("%s: %s has more than %i verts on a surface (%i)", who, path, TIKI_MAX_VERTS, s->numVerts);
		}
		if (s->numTriangles > TIKI_MAX_TRIANGLES) {
			TIKI_Error("%s: %s has more than %i triangles on a surface (%i)", who, path, TIKI_MAX_TRIANGLES,
			           s->numTriangles);
		}
	}
}

// Every refusal frees the block before it reports: a report may raise a drop
// error and never come back.
static qboolean TIKI_Refuse(byte *data, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The arguments are formatted after the block is gone, so none may point into it. The qfalse
// result lets a loader refuse in one return statement; entry->data is not set by then, so the slot
// stays free.
static qboolean TIKI_Refuse(byte *data, const char *fmt, ...)
{
	Z_Free(data);
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	TIKI_Error("%s", text);
	return qfalse;
}

// Takes over data, which ends up either in the entry or in TIKI_Refuse. A foreign version and an
// animation without frames get their own messages before TIKI_CheckAnimTan looks at the rest; the
// byte swap waits until these tests have read the raw image.
static qboolean TIKI_LoadAnimTan(tancache_t *entry, byte *data, int len)
{
	// Bytes 4 to 7 hold the version; an image under 8 bytes counts as version 0 and is not read
	// past its end.
	const int version = len >= 8 ? TIKI_ReadInt(data + 4) : 0;
	if (version != TIKI_VERSION) {
		return TIKI_Refuse(data, "TIKI_LoadAnimTan: %s has wrong version (%i should be %i)\n", entry->path, version,
		                   TIKI_VERSION);
	}
	if (len >= (int)sizeof(tikiHeader_t) && TIKI_ReadInt(data + offsetof(tikiHeader_t, numFrames)) <= 0) {
		return TIKI_Refuse(data, "TIKI_LoadAnimTan: anim %s has no frames\n", entry->path);
	}
	const char *fault = TIKI_CheckAnimTan(data, len);
	if (fault) {
		return TIKI_Refuse(data, "TIKI_LoadAnimTan: %s is damaged: %s\n", entry->path, fault);
	}
	tikiHeader_t *h = (tikiHeader_t *)data;
	if (bigendian) {
		TIKI_SwapAnimTan(h);
	}
	entry->data = data;
	entry->size = len;
	cache_numanims++;
	TIKI_WarnSurfaces("TIKI_LoadAnimTan", entry->path, TIKI_TanFirstSurface(h), h->numSurfaces,
	                  TIKI_TanNextSurface);
	return qtrue;
}

static qboolean TIKI_LoadAnimSkel(tancache_t *entry, byte *data, int len)
{
	const int version = len >= 8 ? TIKI_ReadInt(data + 4) : 0;
	if (version != TIKI_SKEL_ANIM_VERSION) {
		return TIKI_Refuse(data, "TIKI_LoadAnimSkel: %s has wrong version (%i should be %i)\n", entry->path, version,
		                   TIKI_SKEL_ANIM_VERSION);
	}
	if (len >= (int)sizeof(skelAnimHeader_t) && TIKI_ReadInt(data + offsetof(skelAnimHeader_t, numFrames)) <= 0) {
		return TIKI_Refuse(data, "TIKI_LoadAnimSkel: anim %s has no frames\n", entry->path);
	}
	const char *fault = TIKI_CheckAnimSkel(data, len);
	if (fault) {
		return TIKI_Refuse(data, "TIKI_LoadAnimSkel: %s is damaged: %s\n", entry->path, fault);
	}
	skelAnimHeader_t *h = (skelAnimHeader_t *)data;
	if (bigendian) {
		TIKI_SwapAnimSkel(h);
	}
	entry->data = data;
	entry->size = len;
	cache_numanims++;
	// Too many bones are reported but the animation stays cached, while TIKI_LoadSkel refuses a
	// skeleton for the same excess. Code that reads an animation's bones therefore cannot count on
	// TIKI_MAX_BONES.
	if (h->numBones > TIKI_MAX_BONES) {
		TIKI_Error("TIKI_LoadAnimSkel: %s has more than %i bones (%i)", entry->path, TIKI_MAX_BONES, h->numBones);
	}
	return qtrue;
}

static qboolean TIKI_LoadAnim(tancache_t *entry, const char *path)
{
	int len = 0;
	byte *data = TIKI_ReadEntry("TIKI_LoadAnim", entry, path, &len);
	if (!data) {
		return qfalse;
	}

	// The first word, not the file's extension, picks the format. Each branch passes on ownership
	// of data.
	const int ident = len >= 4 ? TIKI_ReadInt(data) : 0;
	if (ident == TIKI_SKEL_ANIM_IDENT) {
		return TIKI_LoadAnimSkel(entry, data, len);
	}
	if (ident == TIKI_IDENT) {
		return TIKI_LoadAnimTan(entry, data, len);
	}
	return TIKI_Refuse(data, "TIKI_LoadAnim, anim %s has wrong header (%i should be %i or %i)\n", path, ident,
	                   TIKI_IDENT, TIKI_SKEL_ANIM_IDENT);
}

static qboolean TIKI_LoadSkel(skelcache_t *entry, const char *path)
{
	int len = 0;
	byte *data = TIKI_ReadEntry("TIKI_LoadSkel", entry, path, &len);
	if (!data) {
		return qfalse;
	}

	if ((len >= 4 ? TIKI_ReadInt(data) : 0) != TIKI_SKEL_IDENT) {
		return TIKI_Refuse(data, "TIKI_LoadSkel, Tried to load %s as a skeletal base frame\n", path);
	}
	const int version = len >= 8 ? TIKI_ReadInt(data + 4) : 0;
	if (version != TIKI_SKEL_VERSION) {
		return TIKI_Refuse(data, "TIKI_LoadSkel: %s has wrong version (%i should be %i)\n", path, version,
		                   TIKI_SKEL_VERSION);
	}
	const char *fault = TIKI_CheckSkel(data, len);
	if (fault) {
		return TIKI_Refuse(data, "TIKI_LoadSkel: %s is damaged: %s\n", path, fault);
	}
	// This test must stay ahead of the swap and the surface walk: TIKI_CheckSkel returns NULL for
	// such an image with its bones and surfaces still unexamined. The count comes from the raw
	// bytes, since nothing has been converted yet.
	const int numBones = TIKI_ReadInt(data + offsetof(skelHeader_t, numBones));
	if (numBones > TIKI_MAX_BONES) {
		return TIKI_Refuse(data, "TIKI_LoadSkel: %s has more than %i bones (%i)\n", path, TIKI_MAX_BONES,
		                   numBones);
	}
	skelHeader_t *h = (skelHeader_t *)data;
	if (bigendian) {
		TIKI_SwapSkel(h);
	}
	entry->data = data;
	entry->size = len;
	cache_numskels++;
	TIKI_WarnSurfaces("TIKI_LoadSkel", path, TIKI_SkelFirstSurface(h), h->numSurfaces,
	                  TIKI_SkelNextSurface);
	return qtrue;
}

// ---------------------------------------------------------------------------
// The two file caches share their bookkeeping: a table of entries, the count
// of loaded ones, the highest handle handed out, and reports named after the
// cache ("TIKI_GetAnim", "... in anim cache ...").

namespace {

// The counters and the table are references to the globals, so const methods can still change
// them. A slot's numuses is raised by its users, not by Register.
template <typename Entry, int N>
struct FileCache {
	Entry (&table)[N];
	int &count;
	int &maxHandle;
	const char *name;  // "Anim": part of the reporting function's name
	const char *kind;  // "anim": the cache as the reports call it
	qboolean (*load)(Entry *entry, const char *path);

	Entry *Find(const char *path) const
	{
		// Counting occupied slots ends the search early: with count 2 and files in slots 0 and 3,
		// it stops after slot 3 whatever N is. Q_stricmp ignores case, so paths that differ just
		// in case share one entry.
		int seen = 0;
		for (int i = 0; i < N && seen < count; i++) {
			Entry *entry = &table[i];
			if (!entry->data) {
				continue;
			}
			seen++;
			if (!Q_stricmp(entry->path, path)) {
				return entry;
			}
		}
		return NULL;
	}

	Entry *FindFree() const
	{
		for (Entry &entry : table) {
			if (!entry.data) {
				return &entry;
			}
		}
		return NULL;
	}

	int Register(const char *path) const
	{
		// A path the cache key cannot hold would never be found again, and so
		// be loaded anew at every registration.
		if (strlen(path) >= TIKI_CACHE_PATH) {
			TIKI_Error("TIKI_Register%s: path %s is too long\n", name, path);
			return -1;
		}
		// A file already loaded keeps its handle and block, and numuses is left alone; a caller
		// that keeps the handle adds its own reference, as TIKI_RefreshCachedTIKI does.
		Entry *entry = Find(path);
		if (entry) {
			return (int)(entry - table);
		}
		entry = FindFree();
		if (!entry) {
			TIKI_Error("TIKI_Register%s: No free spots open in %s cache for %s\n", name, kind, path);
			return -1;
		}
		const int handle = (int)(entry - table);
		entry->numuses = 0;
		// Raised before the load, so after a failure maxHandle may cover a slot with no data; Get,
		// Free and Release therefore test data as well. It does not fall again until Reset.
		if (maxHandle < handle) {
			maxHandle = handle;
		}
		return load(entry, path) ? handle : -1;
	}

	void *Get(int handle) const
	{
		// An empty cache has maxHandle 0, so handle 0 passes this range test and is caught by the
		// data test below.
		if (handle < 0 || handle > maxHandle) {
			TIKI_Error("TIKI_Get%s: handle %d out of range\n", name, handle);
			return NULL;
		}
		if (!table[handle].data) {
			TIKI_Error("TIKI_Get%s: NULL pointer for %s\n", name, table[handle].path);
			return NULL;
		}
		return table[handle].data;
	}

	// Frees the file whatever its numuses; Release is the counted way.
	void Free(int handle) const
	{
		if (handle < 0 || handle > maxHandle) {
			TIKI_Error("TIKI_Free%s: handle %d out of range\n", name, handle);
			return;
		}
		Entry *entry = &table[handle];
		if (!entry->data) {
			TIKI_Error("TIKI_Free%s: NULL pointer for %s\n", name, entry->path);
			return;
		}
		Z_Free(entry->data);
		// Clearing data is what marks the slot free, and the count has to fall with it to match
		// the occupied slots.
		entry->data = NULL;
		count--;
	}

	void Release(int handle) const
	{
		if (handle < 0 || handle > maxHandle || !table[handle].data) {
			return;
		}
		// From 2 uses this leaves 1 and keeps the file; from 1 it leaves 0 and frees it. A file
		// registered but never referenced goes from 0 to -1 and is freed as well.
		if (--table[handle].numuses < 1) {
			Free(handle);
		}
	}

	void Reset() const
	{
		for (Entry &entry : table) {
			if (entry.data) {
				Z_Free(entry.data);
			}
		}
		// table is a reference to the whole array, so sizeof covers all N entries and not just a
		// pointer.
		memset(table, 0, sizeof(table));
		count = maxHandle = 0;
	}
};

const FileCache<tancache_t, TIKI_MAX_ANIMS> animCache = {
	tikiAnimCache, cache_numanims, cache_maxanim, "Anim", "anim", TIKI_LoadAnim};
const FileCache<skelcache_t, TIKI_MAX_SKELS> skelCache = {
	tikiSkelCache, cache_numskels, cache_maxskel, "Skel", "skel", TIKI_LoadSkel};

}  // namespace

tancache_t *TIKI_FindAnim(const char *path) { return animCache.Find(path); }
tancache_t *TIKI_FindFreeAnim(void) { return animCache.FindFree(); }
tikiAnimHandle_t TIKI_RegisterAnim(const char *path) { return animCache.Register(path); }
// The block may be in either animation format; the ident at its start tells them apart. The
// pointer is good until the entry is freed.
void *TIKI_GetAnim(tikiAnimHandle_t handle) { return animCache.Get(handle); }
void TIKI_FreeAnim(tikiAnimHandle_t handle) { animCache.Free(handle); }
void TIKI_ReleaseAnim(tikiAnimHandle_t handle) { animCache.Release(handle); }

skelcache_t *TIKI_FindSkel(const char *path) { return skelCache.Find(path); }
skelcache_t *TIKI_FindFreeSkel(void) { return skelCache.FindFree(); }
tikiSkelHandle_t TIKI_RegisterSkel(const char *path) { return skelCache.Register(path); }
skelHeader_t *TIKI_GetSkel(tikiSkelHandle_t handle) { return (skelHeader_t *)skelCache.Get(handle); }
void TIKI_FreeSkel(tikiSkelHandle_t handle) { skelCache.Free(handle); }
void TIKI_ReleaseSkel(tikiSkelHandle_t handle) { skelCache.Release(handle); }

// ---------------------------------------------------------------------------

void TIKI_ResetForTest(void)
{
	for (int i = 0; i < TIKI_MAX_TIKIS; i++) {
		if (tikiDefCache[i].tiki) {
			Alias_ListDelete(tikiDefCache[i].tiki->alias_list);
			Z_Free(tikiDefCache[i].tiki);
		}
	}
	memset(tikiDefCache, 0, sizeof(tikiDefCache));
	cache_numtikis = cache_maxtiki = 0;
	cacheactive = 0;
	// The model blocks above were freed without releasing their files. Reset frees each file
	// whatever its use count, so no leftover reference matters.
	animCache.Reset();
	skelCache.Reset();
}
