// Linked entities: the sector tree that files them by position, the areas
// and clusters they touch, and the traces and contents queries that combine
// the map with them.
#include "server/server.h"
#include "server/sv_game.h"

#include <string.h>

#include "common/common.h"
#include "common/q_math.h"

static worldSector_t sv_worldSectors[AREA_NODES];
static int sv_numworldSectors;

// The contents values that keep a solid entity out of the clients' packed
// collision: the entity still clips on the server.
#define CONTENTS_NOCLIENTCLIP_1 0x100000
#define CONTENTS_NOCLIENTCLIP_2 0x4000000

static const vec3_t vec3_zero = {0, 0, 0};

static inline int SV_NumForSvEntity(const svEntity_t *svEnt)
{
	return (int)(svEnt - sv.svEntities);
}

// An entity number the module passed in: a bad one is its fault, and the
// level is dropped rather than letting it index past the entity arrays.
static gentity_t *SV_CheckedGentity(int num, const char *caller)
{
	if (num < 0 || num >= MAX_GENTITIES) {
		Com_Error(ERR_DROP, "%s: bad entity number %i", caller, num);
	}
	return SV_GentityNum(num);
}

//
// The sector tree
//

static worldSector_t *SV_CreateworldSector(int depth, const vec3_t mins, const vec3_t maxs)
{
	worldSector_t *anode = &sv_worldSectors[sv_numworldSectors++];
	if (depth == AREA_DEPTH) {
		anode->axis = -1;
		anode->children[0] = anode->children[1] = NULL;
		return anode;
	}

	vec3_t size;
	VectorSubtract(maxs, mins, size);
	anode->axis = size[0] > size[1] ? 0 : 1;
	anode->dist = 0.5f * (maxs[anode->axis] + mins[anode->axis]);

	vec3_t mins1, maxs1, mins2, maxs2;
	VectorCopy(mins, mins1);
	VectorCopy(mins, mins2);
	VectorCopy(maxs, maxs1);
	VectorCopy(maxs, maxs2);
	mins1[anode->axis] = anode->dist;
	maxs2[anode->axis] = anode->dist;
	anode->children[0] = SV_CreateworldSector(depth + 1, mins1, maxs1);
	anode->children[1] = SV_CreateworldSector(depth + 1, mins2, maxs2);
	return anode;
}

void SV_ClearWorld(void)
{
	memset(sv_worldSectors, 0, sizeof(sv_worldSectors));
	sv_numworldSectors = 0;
	// Nothing stays filed in the nodes just cleared; an entity the module
	// links again starts from an empty record.
	for (int i = 0; i < MAX_GENTITIES; i++) {
		sv.svEntities[i].worldSector = NULL;
		sv.svEntities[i].nextEntityInWorldSector = NULL;
	}

	vec3_t mins, maxs;
	CM_ModelBounds(CM_InlineModel(0), mins, maxs);
	SV_CreateworldSector(0, mins, maxs);

	for (int i = 1; i < CM_NumInlineModels(); i++) {
		SV_ModelIndex(va("*%i", i));
	}
}

void SV_SectorList_f(void)
{
	for (int i = 0; i < AREA_NODES; i++) {
		int c = 0;
		for (const svEntity_t *ent = sv_worldSectors[i].entities; ent; ent = ent->nextEntityInWorldSector) {
			c++;
		}
		Com_Printf("sector %i: %i entities\n", i, c);
	}
}

//
// Linking
//

void SV_UnlinkEntity(gentity_t *gEnt)
{
	svEntity_t *ent = SV_SvEntityForGentity(gEnt);
	gEnt->linked = 0;

	worldSector_t *ws = ent->worldSector;
	if (!ws) {
		return;
	}
	ent->worldSector = NULL;

	for (svEntity_t **link = &ws->entities; *link; link = &(*link)->nextEntityInWorldSector) {
		if (*link == ent) {
			*link = ent->nextEntityInWorldSector;
			ent->nextEntityInWorldSector = NULL;
			return;
		}
	}
	Com_Printf("WARNING: SV_UnlinkEntity: not found in worldSector\n");
}

static int SV_PackedSolid(const gentity_t *gEnt)
{
	switch (gEnt->solidType) {
	case SOLID_BBOX:
		if (gEnt->contents == 0 || gEnt->contents == CONTENTS_NOCLIENTCLIP_1 ||
		    gEnt->contents == CONTENTS_NOCLIENTCLIP_2) {
			return 0;
		}
		return BoundingBoxToInteger(gEnt->mins, gEnt->maxs);
	case SOLID_BSP:
		if (gEnt->contents != -1 &&
		    (gEnt->contents & (CONTENTS_NOCLIENTCLIP_1 | CONTENTS_NOCLIENTCLIP_2))) {
			return 0;
		}
		return 0xffffff;
	default:
		return 0;
	}
}

static void SV_AbsoluteBounds(gentity_t *gEnt)
{
	if (gEnt->solidType == SOLID_BSP &&
	    (gEnt->currentAngles[0] || gEnt->currentAngles[1] || gEnt->currentAngles[2])) {
		vec3_t mins, maxs;
		VectorCopy(gEnt->mins, mins);
		VectorCopy(gEnt->maxs, maxs);
		CalculateRotatedBounds2(gEnt->s.mat, mins, maxs);
		VectorAdd(gEnt->s.origin, mins, gEnt->absmin);
		VectorAdd(gEnt->s.origin, maxs, gEnt->absmax);
	} else {
		VectorAdd(gEnt->currentOrigin, gEnt->mins, gEnt->absmin);
		VectorAdd(gEnt->currentOrigin, gEnt->maxs, gEnt->absmax);
	}
	// Touching boxes must count as touching after float rounding.
	for (int i = 0; i < 3; i++) {
		gEnt->absmin[i] -= 1;
		gEnt->absmax[i] += 1;
	}
}

void SV_LinkEntity(gentity_t *gEnt)
{
	svEntity_t *ent = SV_SvEntityForGentity(gEnt);
	if (ent->worldSector) {
		SV_UnlinkEntity(gEnt);
	}
	if (!gEnt->inuse) {
		return;
	}

	gEnt->s.solid = SV_PackedSolid(gEnt);
	SV_AbsoluteBounds(gEnt);

	ent->numClusters = 0;
	ent->lastCluster = 0;
	ent->areanum = -1;
	ent->areanum2 = -1;

	int leafs[MAX_TOTAL_ENT_LEAFS];
	int lastLeaf = 0;
	const int numLeafs = CM_BoxLeafnums(gEnt->absmin, gEnt->absmax, leafs, MAX_TOTAL_ENT_LEAFS, &lastLeaf);
	if (!numLeafs) {
		return;
	}

	for (int i = 0; i < numLeafs; i++) {
		const int area = CM_LeafArea(leafs[i]);
		if (area == -1) {
			continue;
		}
		if (ent->areanum != -1 && ent->areanum != area) {
			if (ent->areanum2 != -1 && ent->areanum2 != area && sv.state == SS_LOADING &&
			    gEnt->s.parent == ENTITYNUM_NONE) {
				Com_DPrintf("Object %i touching 3 areas at %.2f %.2f %.2f with absmin %.2f %.2f %.2f and "
				            "absmax %.2f %.2f %.2f\n",
				            gEnt->s.number, gEnt->s.origin[0], gEnt->s.origin[1], gEnt->s.origin[2],
				            gEnt->absmin[0], gEnt->absmin[1], gEnt->absmin[2], gEnt->absmax[0],
				            gEnt->absmax[1], gEnt->absmax[2]);
			}
			ent->areanum2 = area;
		} else {
			ent->areanum = area;
		}
	}
	gEnt->areanum = ent->areanum;

	for (int i = 0; i < numLeafs; i++) {
		const int cluster = CM_LeafCluster(leafs[i]);
		if (cluster == -1) {
			continue;
		}
		if (ent->numClusters == MAX_ENT_CLUSTERS) {
			// More clusters than the record holds: keep the last one the
			// walk visited so the visibility test can look up to it.
			ent->lastCluster = CM_LeafCluster(lastLeaf);
			break;
		}
		ent->clusternums[ent->numClusters++] = cluster;
	}

	gEnt->linkcount++;

	worldSector_t *node = sv_worldSectors;
	while (node->axis != -1) {
		if (gEnt->absmin[node->axis] > node->dist) {
			node = node->children[0];
		} else if (gEnt->absmax[node->axis] < node->dist) {
			node = node->children[1];
		} else {
			break;  // straddles the plane
		}
	}
	ent->worldSector = node;
	ent->nextEntityInWorldSector = node->entities;
	node->entities = ent;
	gEnt->linked = 1;
}

//
// Box queries
//

typedef struct {
	const float *mins;
	const float *maxs;
	int *list;
	int count;
	int maxcount;
} areaParms_t;

static void SV_AreaEntities_r(const worldSector_t *node, areaParms_t *ap)
{
	for (const svEntity_t *check = node->entities; check; check = check->nextEntityInWorldSector) {
		const gentity_t *gcheck = SV_GEntityForSvEntity(check);
		if (gcheck->absmin[0] > ap->maxs[0] || gcheck->absmin[1] > ap->maxs[1] ||
		    gcheck->absmin[2] > ap->maxs[2] || gcheck->absmax[0] < ap->mins[0] ||
		    gcheck->absmax[1] < ap->mins[1] || gcheck->absmax[2] < ap->mins[2]) {
			continue;
		}
		if (ap->count >= ap->maxcount) {
			Com_Printf("SV_AreaEntities: MAXCOUNT\n");
			return;
		}
		ap->list[ap->count++] = SV_NumForSvEntity(check);
	}

	if (node->axis == -1) {
		return;
	}
	if (ap->maxs[node->axis] > node->dist) {
		SV_AreaEntities_r(node->children[0], ap);
	}
	if (ap->mins[node->axis] < node->dist) {
		SV_AreaEntities_r(node->children[1], ap);
	}
}

int SV_AreaEntities(const vec3_t mins, const vec3_t maxs, int *list, int maxcount)
{
	if (!sv_numworldSectors || !sv.gentities) {
		return 0;  // no map or no module records
	}
	areaParms_t ap = {mins, maxs, list, 0, maxcount < 0 ? 0 : maxcount};
	SV_AreaEntities_r(sv_worldSectors, &ap);
	return ap.count;
}

//
// Traces
//

static inline bool SV_IsBrushClipped(const gentity_t *ent)
{
	return ent->bmodel && ent->solidType != SOLID_BBOX;
}

clipHandle_t SV_ClipHandleForEntity(const gentity_t *ent)
{
	if (SV_IsBrushClipped(ent)) {
		return CM_InlineModel(ent->s.modelindex);
	}
	return CM_TempBoxModel(ent->mins, ent->maxs, ent->contents);
}

static const float *SV_ClipAngles(const gentity_t *ent)
{
	return SV_IsBrushClipped(ent) ? ent->currentAngles : vec3_zero;
}

void SV_ClipToEntity(trace_t *results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                     const vec3_t end, int entityNum, int contentmask)
{
	gentity_t *touch = SV_CheckedGentity(entityNum, "SV_ClipToEntity");
	memset(results, 0, sizeof(*results));
	if (!(contentmask & touch->contents)) {
		results->fraction = 1.0f;
		return;
	}
	if (!mins) {
		mins = vec3_zero;
	}
	if (!maxs) {
		maxs = vec3_zero;
	}
	CM_TransformedBoxTrace(results, start, end, mins, maxs, SV_ClipHandleForEntity(touch), contentmask,
	                       touch->currentOrigin, SV_ClipAngles(touch), 0);
	if (results->fraction < 1.0f || results->startsolid) {
		results->entityNum = entityNum;
	}
}

typedef struct {
	vec3_t boxmins, boxmaxs;  // the whole move, enlarged by 1
	const float *mins;
	const float *maxs;
	const float *start;
	vec3_t end;
	trace_t trace;
	int passEntityNum;
	int contentmask;
	int capsule;
} moveclip_t;

static void SV_ClipMoveToEntities(moveclip_t *clip)
{
	int touchlist[MAX_GENTITIES];
	const int num = SV_AreaEntities(clip->boxmins, clip->boxmaxs, touchlist, MAX_GENTITIES);

	int passOwnerNum = -1;
	if (clip->passEntityNum != ENTITYNUM_NONE) {
		passOwnerNum = SV_GentityNum(clip->passEntityNum)->ownerNum;
		if (passOwnerNum == ENTITYNUM_NONE) {
			passOwnerNum = -1;
		}
	}

	for (int i = 0; i < num; i++) {
		if (clip->trace.allsolid) {
			return;
		}
		const int number = touchlist[i];
		gentity_t *touch = SV_GentityNum(number);
		if (touch->solidType == SOLID_NOT || touch->solidType == SOLID_TRIGGER) {
			continue;
		}
		if (clip->passEntityNum != ENTITYNUM_NONE) {
			if (number == clip->passEntityNum || number == passOwnerNum) {
				continue;  // itself and its owner
			}
			if (touch->ownerNum == clip->passEntityNum) {
				continue;  // its own missiles
			}
			if (passOwnerNum != -1 && touch->ownerNum == passOwnerNum) {
				continue;  // other missiles of its owner
			}
		}
		if (!(clip->contentmask & touch->contents)) {
			continue;
		}

		trace_t trace;
		CM_TransformedBoxTrace(&trace, clip->start, clip->end, clip->mins, clip->maxs,
		                       SV_ClipHandleForEntity(touch), clip->contentmask, touch->currentOrigin,
		                       SV_ClipAngles(touch), clip->capsule);
		if (trace.allsolid) {
			clip->trace.allsolid = 1;
			clip->trace.entityNum = number;
			trace.entityNum = number;
		} else if (trace.startsolid) {
			clip->trace.startsolid = 1;
			clip->trace.entityNum = number;
			trace.entityNum = number;
		}
		if (trace.fraction < clip->trace.fraction) {
			const int oldStart = clip->trace.startsolid;
			trace.entityNum = number;
			clip->trace = trace;
			clip->trace.startsolid |= oldStart;
		}
	}
}

void SV_Trace(trace_t *results, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
              int passEntityNum, int contentmask, int capsule)
{
	if (passEntityNum < 0 || passEntityNum >= MAX_GENTITIES) {
		Com_Error(ERR_DROP, "SV_Trace: bad entity number %i", passEntityNum);
	}
	if (!mins) {
		mins = vec3_zero;
	}
	if (!maxs) {
		maxs = vec3_zero;
	}

	moveclip_t clip;
	memset(&clip, 0, sizeof(clip));
	CM_BoxTrace(&clip.trace, start, end, mins, maxs, 0, contentmask, capsule);
	clip.trace.entityNum = clip.trace.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
	if (clip.trace.startsolid) {
		clip.trace.entityNum = ENTITYNUM_WORLD;
	}
	if (clip.trace.fraction == 0) {
		*results = clip.trace;
		return;
	}

	clip.contentmask = contentmask;
	clip.start = start;
	VectorCopy(end, clip.end);
	clip.mins = mins;
	clip.maxs = maxs;
	clip.passEntityNum = passEntityNum;
	clip.capsule = capsule;

	for (int i = 0; i < 3; i++) {
		if (end[i] > start[i]) {
			clip.boxmins[i] = start[i] + mins[i] - 1;
			clip.boxmaxs[i] = end[i] + maxs[i] + 1;
		} else {
			clip.boxmins[i] = end[i] + mins[i] - 1;
			clip.boxmaxs[i] = start[i] + maxs[i] + 1;
		}
	}

	SV_ClipMoveToEntities(&clip);
	*results = clip.trace;
}

int SV_PointContents(const vec3_t p, int passEntityNum)
{
	int touch[MAX_GENTITIES];
	int contents = CM_PointContents(p, 0);
	const int num = SV_AreaEntities(p, p, touch, MAX_GENTITIES);
	for (int i = 0; i < num; i++) {
		if (touch[i] == passEntityNum) {
			continue;
		}
		gentity_t *hit = SV_GentityNum(touch[i]);
		if (!hit->contents) {
			continue;
		}
		contents |= CM_TransformedPointContents(p, SV_ClipHandleForEntity(hit), hit->s.origin, hit->s.angles);
	}
	return contents;
}
