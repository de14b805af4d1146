// Spatial queries of the loaded collision model other than traces: point
// and box to leaves, point contents, visibility rows, and the areas joined
// through open area portals.
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "common/entity_state.h"
#include "common/files.h"
#include "world/cm_local.h"

// Answers questions about positions in the map held in cm: the leaf around a point, the leaves or
// brushes a box meets, the contents at a point, and which areas are joined. Point and box queries
// walk the node tree, where a child below zero stands for leaf -1 - child. The box queries share
// one walk that hands each leaf to a store callback. Area answers rest on group numbers, which
// have to be flooded again after a change to cm.portalCounts.
int c_pointcontents;

// ---------------------------------------------------------------------------
// Points and boxes

int CM_PointLeafnum_r(const vec3_t p, int num)
{
	// Child 0 is taken when the point is on or in front of the plane, child 1 behind it. The loop
	// ends at a leaf: -1 is leaf 0, -5 is leaf 4.
	while (num >= 0) {
		const cTreeNode_t *node = &cm.nodes[num];
		const plane_t *plane = node->plane;
		const float d = plane->type < 3 ? p[plane->type] - plane->dist : DotProduct(plane->normal, p) - plane->dist;
		num = node->children[d < 0 ? 1 : 0];
	}
	c_pointcontents++;
	return -1 - num;
}

int CM_PointLeafnum(const vec3_t p)
{
	if (!cm.numNodes) {
		return 0;
	}
	return CM_PointLeafnum_r(p, 0);
}

void CM_StoreLeafs(boxLeafQuery_t *ll, int nodenum)
{
	const int leafNum = -1 - nodenum;
	// Set before the room test, so lastLeaf still follows leaves that no longer fit the list. A
	// leaf with cluster -1 is listed but never becomes lastLeaf.
	if (cm.leafs[leafNum].cluster != -1) {
		ll->lastLeaf = leafNum;
	}
	if (ll->count >= ll->maxcount) {
		ll->overflowed = 1;
		return;
	}
	((int *)ll->list)[ll->count++] = leafNum;
}

void CM_StoreBrushes(boxLeafQuery_t *ll, int nodenum)
{
	const cLeaf_t *leaf = &cm.leafs[-1 - nodenum];
	for (int k = 0; k < leaf->numLeafBrushes; k++) {
		cbrush_t *b = &cm.brushes[cm.leafBrushes[leaf->firstLeafBrush + k]];
		if (b->checkcount == cm.checkcount) {
			continue;
		}
		// Marked before the bounds test, so a brush shared by several leaves is tested once per
		// query and stored at most once.
		b->checkcount = cm.checkcount;
		int i;
		for (i = 0; i < 3; i++) {
			// Bounds that only touch are no overlap here, unlike in CM_TestBoxInBrush.
			if (b->bounds[0][i] >= ll->bounds[1][i] || b->bounds[1][i] <= ll->bounds[0][i]) {
				break;
			}
		}
		if (i != 3) {
			continue;
		}
		if (ll->count >= ll->maxcount) {
			ll->overflowed = 1;
			return;
		}
		((cbrush_t **)ll->list)[ll->count++] = b;
	}
}

// Recurses only where the box crosses a plane, front child first; the loop itself goes on with the
// back child. The callback receives the negative number and decodes it.
void CM_BoxLeafnums_r(boxLeafQuery_t *ll, int nodenum)
{
	while (nodenum >= 0) {
		const cTreeNode_t *node = &cm.nodes[nodenum];
		const int s = BoxOnPlaneSide(ll->bounds[0], ll->bounds[1], node->plane);
		if (s == 1) {
			nodenum = node->children[0];
		} else if (s == 2) {
			nodenum = node->children[1];
		} else {
			CM_BoxLeafnums_r(ll, node->children[0]);
			nodenum = node->children[1];
		}
	}
	ll->storeLeafs(ll, nodenum);
}

// Each query takes a new checkcount, so marks from earlier ones no longer match. The list belongs
// to the caller, and listsize counts entries, not bytes. Without a map the result has count 0.
boxLeafQuery_t CM_BoxQuery(const vec3_t mins, const vec3_t maxs, void *list, int listsize,
                           void (*store)(boxLeafQuery_t *, int))
{
	cm.checkcount++;
	boxLeafQuery_t ll = {};
	VectorCopy(mins, ll.bounds[0]);
	VectorCopy(maxs, ll.bounds[1]);
	ll.maxcount = listsize;
	ll.list = list;
	ll.storeLeafs = store;
	if (cm.numNodes) {
		CM_BoxLeafnums_r(&ll, 0);
	}
	return ll;
}

int CM_BoxLeafnums(const vec3_t mins, const vec3_t maxs, int *list, int listsize, int *lastLeaf)
{
	const boxLeafQuery_t ll = CM_BoxQuery(mins, maxs, list, listsize, CM_StoreLeafs);
	if (lastLeaf) {
		*lastLeaf = ll.lastLeaf;
	}
	return ll.count;
}

int CM_BoxBrushes(const vec3_t mins, const vec3_t maxs, cbrush_t **list, int listsize)
{
	return CM_BoxQuery(mins, maxs, list, listsize, CM_StoreBrushes).count;
}

// ---------------------------------------------------------------------------
// Point contents

// The leaf whose brushes hold p: the world's through the tree, another
// model's own list.
static const cLeaf_t *CM_ContentsLeaf(const vec3_t p, clipHandle_t model)
{
	if (model) {
		return &CM_ClipHandleToModel(model)->leaf;
	}
	// Reads node 0 at once, so callers check cm.numNodes first.
	return &cm.leafs[CM_PointLeafnum_r(p, 0)];
}

static bool CM_PointInBrush(const vec3_t p, const cbrush_t *b)
{
	for (int i = 0; i < b->numsides; i++) {
		const plane_t *plane = b->sides[i].plane;
		// A point exactly on a side still counts as inside.
		if (DotProduct(p, plane->normal) > plane->dist) {
			return false;
		}
	}
	return true;
}

// Joins the content bits of every brush around the point: two overlapping ones with bits 1 and 32
// give 33.
int CM_PointContents(const vec3_t p, clipHandle_t model)
{
	if (!cm.numNodes) {
		return 0;
	}
	const cLeaf_t *leaf = CM_ContentsLeaf(p, model);
	int contents = 0;
	for (int k = 0; k < leaf->numLeafBrushes; k++) {
		const cbrush_t *b = &cm.brushes[cm.leafBrushes[leaf->firstLeafBrush + k]];
		if (CM_PointInBrush(p, b)) {
			contents |= b->contents;
		}
	}
	return contents;
}

int CM_PointBrushNum(const vec3_t p, clipHandle_t model)
{
	if (!cm.numNodes) {
		return -1;
	}
	const cLeaf_t *leaf = CM_ContentsLeaf(p, model);
	for (int k = 0; k < leaf->numLeafBrushes; k++) {
		const int num = cm.leafBrushes[leaf->firstLeafBrush + k];
		if (CM_PointInBrush(p, &cm.brushes[num])) {
			return num;
		}
	}
	return -1;
}

int CM_TransformedPointContents(const vec3_t p, clipHandle_t model, const vec3_t origin, const vec3_t angles)
{
	vec3_t local;
	VectorSubtract(p, origin, local);
	// The point is turned into the model's frame, so the brush planes can be used as stored. The
	// temporary box model is never turned.
	if (model != BOX_MODEL_HANDLE && (angles[0] || angles[1] || angles[2])) {
		vec3_t axis[3];
		AnglesToAxis(angles, axis);
		VectorRotate(local, axis, local);
	}
	return CM_PointContents(local, model);
}

// ---------------------------------------------------------------------------
// Visibility

byte *CM_ClusterPVS(int cluster)
{
	// An unusable cluster gets the start of the table, not NULL. Otherwise cluster 3 with rows of
	// 16 bytes starts at byte 48.
	if (cluster < 0 || cluster >= cm.numClusters || !cm.hasVisibility) {
		return cm.visRows;
	}
	return cm.visRows + (size_t)cluster * (size_t)cm.rowBytes;
}

// ---------------------------------------------------------------------------
// Areas and area portals

static void CM_FloodArea_r(int areaNum, int floodnum)
{
	cAreaGroup_t *area = &cm.areas[areaNum];
	// The stamp tells areas reached in this flood from older ones without clearing anything.
	// Meeting another group means the counts differ by direction: if only row 1 names area 0, area
	// 0 gets group 1, then area 1 starts group 2 and runs into it.
	if (area->floodStamp == cm.floodStamp) {
		if (area->group == floodnum) {
			return;
		}
		Com_Error(ERR_DROP, "FloodArea_r: reflooded");
	}
	// Marked before going deeper, or two joined areas would call each other without end.
	area->group = floodnum;
	area->floodStamp = cm.floodStamp;
	const int *counts = &cm.portalCounts[(size_t)areaNum * (size_t)cm.numAreas];
	for (int i = 0; i < cm.numAreas; i++) {
		if (counts[i] > 0) {
			CM_FloodArea_r(i, floodnum);
		}
	}
}

// Groups are numbered from 1. With four areas and only 0 and 2 joined, they come out as 1, 2, 1,
// 3.
void CM_FloodAreaConnections(void)
{
	cm.floodStamp++;
	int floodnum = 0;
	for (int i = 0; i < cm.numAreas; i++) {
		if (cm.areas[i].floodStamp == cm.floodStamp) {
			continue;
		}
		floodnum++;
		CM_FloodArea_r(i, floodnum);
	}
}

void CM_AdjustAreaPortalState(int area1, int area2, int open)
{
	if (area1 < 0 || area2 < 0) {
		return;
	}
	if (area1 >= cm.numAreas || area2 >= cm.numAreas) {
		Com_Error(ERR_DROP, "CM_ChangeAreaPortalState: bad area number");
	}
	// Both directions change together, as the flood needs. These are counts, not flags: with two
	// open portals between the same areas, closing one leaves 1 and the areas stay joined.
	int &forward = cm.portalCounts[area1 * cm.numAreas + area2];
	int &backward = cm.portalCounts[area2 * cm.numAreas + area1];
	if (open) {
		forward++;
		backward++;
	} else {
		forward--;
		backward--;
		if (backward < 0) {
			Com_DPrintf("CM_AdjustAreaPortalState: negative reference count\n");
		}
	}
	CM_FloodAreaConnections();
}

void CM_ResetAreaPortals(void)
{
	if (cm.portalCounts) {
		memset(cm.portalCounts, 0, sizeof(int) * (size_t)cm.numAreas * (size_t)cm.numAreas);
	}
	CM_FloodAreaConnections();
}

int CM_AreasConnected(int area1, int area2)
{
	if (cm_noAreas && cm_noAreas->integer) {
		return 1;
	}
	if (area1 < 0 || area2 < 0 || !cm.numNodes) {
		return 0;
	}
	if (area1 >= cm.numAreas || area2 >= cm.numAreas) {
		Com_Error(ERR_DROP, "area >= cm.numAreas");
	}
	return cm.areas[area1].group == cm.areas[area2].group;
}

int CM_WriteAreaBits(byte *buffer, int area)
{
	const int bytes = (cm.numAreas + 7) >> 3;
	if ((cm_noAreas && cm_noAreas->integer) || area == -1) {
		memset(buffer, 0xFF, (size_t)bytes);
		return bytes;
	}
	// Any other area outside the map connects to nothing.
	if (area < 0 || area >= cm.numAreas) {
		return bytes;
	}
	const int group = cm.areas[area].group;
	for (int i = 0; i < cm.numAreas; i++) {
		if (cm.areas[i].group == group) {
			// Bits are added to what the buffer already holds, so it has to be cleared beforehand.
			// Area 10 is bit 2 of byte 1.
			buffer[i >> 3] |= (byte)(1 << (i & 7));
		}
	}
	return bytes;
}

// ---------------------------------------------------------------------------
// Portal state in a saved game

void CM_WritePortalState(fileHandle_t f)
{
	// CM_ReadPortalState expects this layout: the area count, then the whole square table row by
	// row, as little-endian ints.
	const int numAreas = LittleLong(cm.numAreas);
	FS_Write(&numAreas, 4, f);
	const size_t count = (size_t)cm.numAreas * (size_t)cm.numAreas;
	for (size_t i = 0; i < count; i++) {
		const int v = LittleLong(cm.portalCounts[i]);
		FS_Write(&v, 4, f);
	}
}

void CM_ReadPortalState(fileHandle_t f)
{
	int numAreas = 0;
	if (FS_Read(&numAreas, 4, f) != 4) {
		Com_Error(ERR_DROP, "CM_ReadPortalState: save game is truncated");
	}
	if (LittleLong(numAreas) != cm.numAreas) {
		Com_Error(ERR_DROP, "numareaportals differs from save game");
	}
	// Read whole and checked before anything changes, so a short or
	// unbalanced save leaves the live counts as they were.
	const int n = cm.numAreas;
	std::vector<int> counts((size_t)n * (size_t)n);
	const int bytes = (int)(counts.size() * sizeof(int));
	if (FS_Read(counts.data(), bytes, f) != bytes) {
		Com_Error(ERR_DROP, "CM_ReadPortalState: save game is truncated");
	}
	for (int &c : counts) {
		c = LittleLong(c);
		// Every reference is held by one entity, so no count can pass the
		// entity limit; a wild one would overflow when a door next closes.
		if (c < 0 || c > MAX_GENTITIES) {
			Com_Error(ERR_DROP, "CM_ReadPortalState: portal count out of range in save game");
		}
	}
	for (int a = 0; a < n; a++) {
		for (int b = a + 1; b < n; b++) {
			// CM_FloodArea_r raises an error on a one-way link, so uneven pairs are refused before
			// they reach the live table.
			if (counts[a * n + b] != counts[b * n + a]) {
				Com_Error(ERR_DROP, "CM_ReadPortalState: portal counts in save game do not match");
			}
		}
	}
	if (n) {
		memcpy(cm.portalCounts, counts.data(), (size_t)bytes);
	}
	// Groups are not saved; they are rebuilt from the restored counts.
	CM_FloodAreaConnections();
}
