// Loading the collision lumps of a map file into the one collision model,
// the temporary box model and the small accessors.
//
// Map files arrive in downloaded packs, so every count, index and range in
// them is checked before it is used: a bad map is a drop error, never a
// read outside the loaded arrays.
#include <climits>
#include <utility>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "world/cm_local.h"
#include "world/cm_patch.h"

// Turns a map file on disk into the arrays of the global cm, which the accessors at the end then
// read by handle or index. CM_LoadMap drives it: CM_LoadLumps reads the header, then brings in one
// lump at a time and passes it to its CMod_ loader, which converts the little-endian records. The
// loaders depend on their order, since a later one checks its indices against counts an earlier
// one stored. Several arrays get spare entries past their counts, and CM_InitBoxHull builds there
// the single box that CM_TempBoxModel reshapes on demand.
clipMap_t cm;
cmodel_t box_model;
// Points at the twelve spare planes behind cm.planes and owns nothing. It is null until
// CM_InitBoxHull has run, which is how CM_TempBoxModel knows that no map is loaded.
plane_t *box_planes;
cbrush_t *box_brush;

// The three cvars are null until the first CM_LoadMap call with a valid name, which registers them
// even when it then reuses the loaded map.
cvar_t *cm_noAreas;
cvar_t *cm_noCurves;
cvar_t *cm_playerCurveClip;

namespace {

enum { BSPSURF_PLANAR = 1, BSPSURF_PATCH = 2, BSPSURF_TRIANGLE_SOUP = 3, BSPSURF_FLARE = 4 };

// Record sizes in the file.
constexpr int SHADER_SIZE = 76;
// Three floats of normal and one of distance. The loaders step through a lump by these file sizes,
// not by sizeof, so the structs in memory may be laid out differently.
constexpr int PLANE_SIZE = 16;
constexpr int SURFACE_SIZE = 108;
constexpr int DRAWVERT_SIZE = 44;
constexpr int LEAF_SIZE = 48;
constexpr int NODE_SIZE = 36;
constexpr int BRUSHSIDE_SIZE = 8;
constexpr int BRUSH_SIZE = 12;
constexpr int MODEL_SIZE = 40;
constexpr int HEADER_SIZE = 12 + HEADER_LUMPS * 8;
// Three leading ints take 12 bytes and each lump entry 8, so the assertion holds only with 20
// lumps: 12 + 20 * 8 = 172.
static_assert(HEADER_SIZE == 172);

// Patches take collision data only with a solid or clip content bit.
constexpr int PATCH_COLLIDE_CONTENTS = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_MONSTERCLIP |
                                       CONTENTS_CAMERACLIP | CONTENTS_WEAPONCLIP;

// Limits that keep hostile files from making the queries unbounded: the
// visibility rows and the tree recursion grow with them.
constexpr int MAX_MAP_CLUSTERS = 65536;
// Counted in steps below the root: a node at depth 1024 still passes, one at 1025 is refused.
constexpr int MAX_TREE_DEPTH = 1024;

// Checksum from the last header read. The early return in CM_LoadMap hands it out without opening
// the file again.
int last_checksum;
// Borrows the caller's string during a load, so CM_LoadMap resets it on both the normal and the
// error path.
const char *loading_name = "";  // for the messages of the lump loaders

// Copies the bytes instead of casting the pointer, so p needs no alignment, then converts from the
// file's little-endian order.
int ReadInt(const byte *p)
{
	int v;
	memcpy(&v, p, 4);
	return LittleLong(v);
}

float ReadFloat(const byte *p)
{
	float v;
	memcpy(&v, p, 4);
	return LittleFloat(v);
}

// Zero-filled hunk array; counts come from the file, so the byte size is
// checked before it can wrap.
template <typename T> T *CM_HunkArray(long long count)
{
	// Multiplied in 64 bits so that a large count shows up as too big for Hunk_Alloc's int
	// argument instead of wrapping. An empty array still asks for one byte.
	const long long bytes = count * (long long)sizeof(T);
	if (count < 0 || bytes > INT_MAX - 64) {
		Com_Error(ERR_DROP, "CM_LoadMap: %s is too large", loading_name);
	}
	return (T *)Hunk_Alloc(bytes > 0 ? (int)bytes : 1);
}

// The map file for the length of one load; closed however the load ends.
struct mapFile_t {
	// Zero means that no file is open, and the destructor then closes nothing.
	fileHandle_t f = 0;
	int length = 0;
	~mapFile_t()
	{
		if (f) {
			FS_FCloseFile(f);
		}
	}
};

// One lump in temporary memory, released at once after its loader.
struct lump_t {
	byte *data = nullptr;
	int length = 0;
	lump_t() = default;
	// Copying is forbidden because two owners would free the same temporary block twice.
	lump_t(const lump_t &) = delete;
	lump_t &operator=(const lump_t &) = delete;
	~lump_t() { Release(); }
	// May be called repeatedly: the pointer is cleared after the free, so the destructor does
	// nothing after an explicit release.
	void Release()
	{
		if (data) {
			Hunk_FreeTempMemory(data);
		}
		data = nullptr;
		length = 0;
	}
	int Count(int recordSize) const
	{
		// A remainder means the lump is not a whole number of records, which stops the load. An
		// empty lump gives 0, and loaders that need at least one record test for that themselves.
		if (length % recordSize) {
			Com_Error(ERR_DROP, "CM_LoadMap: funny lump size in %s", loading_name);
		}
		return length / recordSize;
	}
};

void CM_LoadLump(const mapFile_t &file, const bspHeader_t &header, int lumpNum, lump_t &lump)
{
	lump.Release();
	const bspLump_t &l = header.lumps[lumpNum];
	// Both fields are ints, so the sum is widened first. An offset near INT_MAX plus a small
	// length would otherwise wrap negative and pass.
	if (l.fileofs < 0 || l.filelen < 0 || (long long)l.fileofs + l.filelen > file.length) {
		Com_Error(ERR_DROP, "CM_LoadLump: lump %i lies outside the file.", lumpNum);
	}
	lump.length = l.filelen;
	// An empty lump leaves data null with length 0, so loaders must not read from data before
	// looking at the length or count.
	if (!l.filelen) {
		return;
	}
	lump.data = (byte *)Hunk_AllocateTempMemory(l.filelen);
	if (FS_Seek(file.f, l.fileofs, FS_SEEK_SET) != 0) {
		Com_Error(ERR_DROP, "CM_LoadLump: Error seeking to lump.");
	}
	if (FS_Read(lump.data, l.filelen, file.f) != l.filelen) {
		Com_Error(ERR_DROP, "CM_LoadLump: lump %i lies outside the file.", lumpNum);
	}
}

// Tells whether the entries first to first + count - 1 lie inside an array of total entries. An
// empty range may start right at the end: first 10, count 0, total 10 passes.
bool RangeInside(int first, int count, int total)
{
	return first >= 0 && count >= 0 && (long long)first + count <= total;
}

void CMod_LoadShaders(const lump_t &l)
{
	const int count = l.Count(SHADER_SIZE);
	if (count < 1) {
		Com_Error(ERR_DROP, "Map with no shaders");
	}
	cm.shaders = CM_HunkArray<bspShader_t>(count);
	cm.numShaders = count;
	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * SHADER_SIZE;
		bspShader_t *out = &cm.shaders[i];
		// The name fills its field and may arrive without a terminator, so the last byte is
		// overwritten with zero. A name using the whole field loses its final character.
		memcpy(out->shader, in, sizeof(out->shader));
		out->shader[sizeof(out->shader) - 1] = 0;
		out->surfaceFlags = ReadInt(in + 64);
		out->contents = ReadInt(in + 68);
		out->subdivisions = ReadInt(in + 72);
	}
}

void CMod_LoadPlanes(const lump_t &l)
{
	const int count = l.Count(PLANE_SIZE);
	if (count < 1) {
		Com_Error(ERR_DROP, "Map with no planes");
	}
	// The twelve extra planes belong to the box model. numPlanes leaves them out, so no index from
	// the file can refer to them.
	cm.planes = CM_HunkArray<plane_t>((long long)count + 12);
	cm.numPlanes = count;
	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * PLANE_SIZE;
		plane_t *out = &cm.planes[i];
		int bits = 0;
		for (int j = 0; j < 3; j++) {
			out->normal[j] = ReadFloat(in + j * 4);
			// One bit per axis, set where the normal is negative: (-0.6, 0, 0.8) gives 1 and (0,
			// -1, 0) gives 2.
			if (out->normal[j] < 0) {
				bits |= 1 << j;
			}
		}
		out->dist = ReadFloat(in + 12);
		out->type = (byte)PlaneTypeForNormal(out->normal);
		out->signbits = (byte)bits;
	}
}

// Needs the shaders loaded, as their contents decide which patches collide. The array has one slot
// per surface, whatever its type, so that surface numbers index it directly. A slot stays null for
// a surface that is no patch or has no colliding contents.
void CMod_LoadPatches(const lump_t &surfs, const lump_t &verts)
{
	const int count = surfs.Count(SURFACE_SIZE);
	const int numVerts = verts.length / DRAWVERT_SIZE;
	cm.patches = CM_HunkArray<cPatch_t *>(count);
	cm.numSurfaces = count;

	std::vector<float> points;
	for (int i = 0; i < count; i++) {
		const byte *in = surfs.data + i * SURFACE_SIZE;
		if (ReadInt(in + 8) != BSPSURF_PATCH) {
			continue;
		}
		const int shaderNum = ReadInt(in);
		if (shaderNum < 0 || shaderNum >= cm.numShaders) {
			Com_Error(ERR_DROP, "CMod_LoadPatches: bad shaderNum: %i", shaderNum);
		}
		const bspShader_t *shader = &cm.shaders[shaderNum];
		if (!(shader->contents & PATCH_COLLIDE_CONTENTS)) {
			continue;
		}
		const int width = ReadInt(in + 96);
		const int height = ReadInt(in + 100);
		if (width < 0 || height < 0) {
			Com_Error(ERR_DROP, "CMod_LoadPatches: bad patch size in surface %i", i);
		}
		// The product is taken in 64 bits and limited before it is narrowed to int for the range
		// check below.
		const long long numPoints = (long long)width * height;
		if (numPoints > MAX_PATCH_VERTS) {
			Com_Error(ERR_DROP, "ParseMesh: MAX_PATCH_VERTS");
		}
		const int firstVert = ReadInt(in + 12);
		if (!RangeInside(firstVert, (int)numPoints, numVerts)) {
			Com_Error(ERR_DROP, "CMod_LoadPatches: bad vertex range in surface %i", i);
		}
		// The three extra floats keep the vector non-empty, so data() yields a real address even
		// for a patch with zero width or height.
		points.assign((size_t)numPoints * 3 + 3, 0.0f);
		for (int j = 0; j < numPoints; j++) {
			// Only the position, the first three floats of the 44-byte vertex, is used.
			const byte *v = verts.data + (size_t)(firstVert + j) * DRAWVERT_SIZE;
			for (int k = 0; k < 3; k++) {
				points[j * 3 + k] = ReadFloat(v + k * 4);
			}
		}

		cPatch_t *patch = CM_HunkArray<cPatch_t>(1);
		patch->contents = shader->contents;
		patch->surfaceFlags = shader->surfaceFlags;
		// Values of 15 or less, including zero and negatives, become 16, so the patch generator is
		// never given a subdivision below that.
		patch->subdivisions = shader->subdivisions <= 15 ? 16 : shader->subdivisions;
		patch->pc = CM_GeneratePatchCollide(width, height, (const vec3_t *)points.data(),
		                                    (float)patch->subdivisions);
		cm.patches[i] = patch;
	}
}

void CMod_LoadLeafBrushes(const lump_t &l)
{
	const int count = l.Count(4);
	// The extra entry is for the box model's brush number. CMod_LoadSubmodels later replaces this
	// array with a longer one that keeps the same gap.
	cm.leafBrushes = CM_HunkArray<int>((long long)count + 1);
	cm.numLeafBrushes = count;
	for (int i = 0; i < count; i++) {
		cm.leafBrushes[i] = ReadInt(l.data + i * 4);  // checked once the brushes are known
	}
}

void CMod_LoadLeafSurfaces(const lump_t &l)
{
	const int count = l.Count(4);
	cm.leafSurfaces = CM_HunkArray<int>(count);
	cm.numLeafSurfaces = count;
	for (int i = 0; i < count; i++) {
		const int num = ReadInt(l.data + i * 4);
		if (num < 0 || num >= cm.numSurfaces) {
			Com_Error(ERR_DROP, "CMod_LoadLeafSurfaces: bad surface number: %i", num);
		}
		cm.leafSurfaces[i] = num;
	}
}

// Fills the leaves and derives the cluster and area counts from the highest numbers seen. The leaf
// brush and leaf surface lists must be loaded already, because each leaf's ranges are checked
// against their lengths.
void CMod_LoadLeafs(const lump_t &l)
{
	const int count = l.Count(LEAF_SIZE);
	if (count < 1) {
		Com_Error(ERR_DROP, "Map with no leafs");
	}
	cm.leafs = CM_HunkArray<cLeaf_t>(count);
	cm.numLeafs = count;
	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * LEAF_SIZE;
		cLeaf_t *out = &cm.leafs[i];
		out->cluster = ReadInt(in);
		out->area = ReadInt(in + 4);
		out->firstLeafSurface = ReadInt(in + 32);
		out->numLeafSurfaces = ReadInt(in + 36);
		out->firstLeafBrush = ReadInt(in + 40);
		out->numLeafBrushes = ReadInt(in + 44);

		// -1 is accepted for both cluster and area, and callers of CM_LeafCluster and CM_LeafArea
		// can get it back.
		if (out->cluster < -1 || out->cluster >= MAX_MAP_CLUSTERS) {
			Com_Error(ERR_DROP, "CMod_LoadLeafs: bad cluster: %i", out->cluster);
		}
		if (out->area < -1 || out->area >= MAX_MAP_AREAS) {
			Com_Error(ERR_DROP, "CMod_LoadLeafs: bad area: %i", out->area);
		}
		if (!RangeInside(out->firstLeafBrush, out->numLeafBrushes, cm.numLeafBrushes)) {
			Com_Error(ERR_DROP, "CMod_LoadLeafs: bad brush range in leaf %i", i);
		}
		if (!RangeInside(out->firstLeafSurface, out->numLeafSurfaces, cm.numLeafSurfaces)) {
			Com_Error(ERR_DROP, "CMod_LoadLeafs: bad surface range in leaf %i", i);
		}
		// The count is the highest number plus one, so a single leaf in cluster 41 makes it at
		// least 42, whether or not lower clusters occur.
		if (out->cluster >= cm.numClusters) {
			cm.numClusters = out->cluster + 1;
		}
		if (out->area >= cm.numAreas) {
			cm.numAreas = out->area + 1;
		}
	}
	cm.areas = CM_HunkArray<cAreaGroup_t>(cm.numAreas);
	// A square table with one counter for each ordered pair of areas: 5 areas take 25 ints.
	cm.portalCounts = CM_HunkArray<int>((long long)cm.numAreas * cm.numAreas);
}

// The queries walk the tree by recursion, so it must be a tree: every node
// reached from the root once (no cycles, no shared subtrees) and no deeper
// than the recursion can afford. The file may store the nodes in any order.
void CM_CheckNodeTree(void)
{
	// Uses its own stack instead of recursion, so a very deep tree cannot exhaust the call stack
	// before the depth test refuses it. The children must have been range-checked already, since
	// they index both reached and cm.nodes.
	std::vector<bool> reached((size_t)cm.numNodes, false);
	std::vector<std::pair<int, int>> pending = {{0, 0}};  // node, depth
	// Marking the root up front also catches a node that names node 0 as its child.
	reached[0] = true;
	while (!pending.empty()) {
		// This copies the pair, so node and depth stay valid after pop_back and the later
		// push_back calls.
		const auto [node, depth] = pending.back();
		pending.pop_back();
		for (const int child : cm.nodes[node].children) {
			if (child < 0) {
				continue;  // leaves may be shared: nothing is walked below them
			}
			if (reached[(size_t)child]) {
				Com_Error(ERR_DROP, "CMod_LoadNodes: bad child %i in node %i", child, node);
			}
			if (depth + 1 > MAX_TREE_DEPTH) {
				Com_Error(ERR_DROP, "CMod_LoadNodes: tree deeper than %i", MAX_TREE_DEPTH);
			}
			reached[(size_t)child] = true;
			pending.push_back({child, depth + 1});
		}
	}
}

void CMod_LoadNodes(const lump_t &l)
{
	const int count = l.Count(NODE_SIZE);
	if (count < 1) {
		Com_Error(ERR_DROP, "Map has no nodes");
	}
	cm.nodes = CM_HunkArray<cTreeNode_t>(count);
	cm.numNodes = count;

	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * NODE_SIZE;
		cTreeNode_t *out = &cm.nodes[i];
		const int planeNum = ReadInt(in);
		if (planeNum < 0 || planeNum >= cm.numPlanes) {
			Com_Error(ERR_DROP, "CMod_LoadNodes: bad planeNum: %i", planeNum);
		}
		out->plane = &cm.planes[planeNum];
		for (int j = 0; j < 2; j++) {
			const int child = ReadInt(in + 4 + j * 4);
			// A negative child is a leaf, numbered -1 - child: -1 is leaf 0 and -5 is leaf 4. The
			// leaves must therefore be loaded before the nodes.
			if (child >= count || (child < 0 && -1LL - child >= cm.numLeafs)) {
				Com_Error(ERR_DROP, "CMod_LoadNodes: bad child %i in node %i", child, i);
			}
			out->children[j] = child;
		}
	}
	CM_CheckNodeTree();
}

void CMod_LoadBrushSides(const lump_t &l)
{
	const int count = l.Count(BRUSHSIDE_SIZE);
	// Six more sides for the box brush, again outside the count.
	cm.brushSides = CM_HunkArray<cbrushside_t>((long long)count + 6);
	cm.numBrushSides = count;
	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * BRUSHSIDE_SIZE;
		cbrushside_t *out = &cm.brushSides[i];
		const int planeNum = ReadInt(in);
		if (planeNum < 0 || planeNum >= cm.numPlanes) {
			Com_Error(ERR_DROP, "CMod_LoadBrushSides: bad planeNum: %i", planeNum);
		}
		out->plane = &cm.planes[planeNum];
		out->shaderNum = ReadInt(in + 4);
		if (out->shaderNum < 0 || out->shaderNum >= cm.numShaders) {
			Com_Error(ERR_DROP, "CMod_LoadBrushSides: bad shaderNum: %i", out->shaderNum);
		}
		// Copied from the shader so that a side carries its surface flags without a lookup.
		out->surfaceFlags = cm.shaders[out->shaderNum].surfaceFlags;
	}
}

// The first six sides are the axial bounds in the order -x, +x, -y, +y, -z, +z.
void CM_BoundBrush(cbrush_t *b)
{
	// The plane on the low side faces down the axis, so its distance is the negated bound: a brush
	// starting at x = -64 has normal (-1, 0, 0) and distance 64, which gives -64 here.
	b->bounds[0][0] = -b->sides[0].plane->dist;
	b->bounds[1][0] = b->sides[1].plane->dist;
	b->bounds[0][1] = -b->sides[2].plane->dist;
	b->bounds[1][1] = b->sides[3].plane->dist;
	b->bounds[0][2] = -b->sides[4].plane->dist;
	b->bounds[1][2] = b->sides[5].plane->dist;
}

void CMod_LoadBrushes(const lump_t &l)
{
	const int count = l.Count(BRUSH_SIZE);
	// The extra brush at index numBrushes becomes the box brush.
	cm.brushes = CM_HunkArray<cbrush_t>((long long)count + 1);
	cm.numBrushes = count;
	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * BRUSH_SIZE;
		cbrush_t *out = &cm.brushes[i];
		const int firstSide = ReadInt(in);
		out->numsides = ReadInt(in + 4);
		// A brush is bounded by its first six sides, so it has six or none.
		if (!RangeInside(firstSide, out->numsides, cm.numBrushSides) ||
		    (out->numsides > 0 && out->numsides < 6)) {
			Com_Error(ERR_DROP, "CMod_LoadBrushes: bad sides in brush %i", i);
		}
		out->sides = &cm.brushSides[firstSide];
		out->shaderNum = ReadInt(in + 8);
		if (out->shaderNum < 0 || out->shaderNum >= cm.numShaders) {
			Com_Error(ERR_DROP, "CMod_LoadBrushes: bad shaderNum: %i", out->shaderNum);
		}
		out->contents = cm.shaders[out->shaderNum].contents;
		if (out->numsides) {
			CM_BoundBrush(out);
		}
	}
	// The leaf brush list was loaded before the number of brushes was known, so its entries are
	// checked here. Until this loop has passed they must not be used as indices.
	for (int i = 0; i < cm.numLeafBrushes; i++) {
		if (cm.leafBrushes[i] < 0 || cm.leafBrushes[i] >= cm.numBrushes) {
			Com_Error(ERR_DROP, "CMod_LoadLeafBrushes: bad brush number: %i", cm.leafBrushes[i]);
		}
	}
}

// The inline models' brush and surface lists are appended to the leaf
// index arrays (after the box model's spare entry), so that a model leaf is
// addressed exactly like a map leaf.
void CMod_LoadSubmodels(const lump_t &l)
{
	const int count = l.Count(MODEL_SIZE);
	if (count < 1) {
		Com_Error(ERR_DROP, "Map with no models");
	}
	if (count > MAX_SUBMODELS) {
		Com_Error(ERR_DROP, "MAX_SUBMODELS exceeded");
	}
	cm.inlineModels = CM_HunkArray<cmodel_t>(count);
	cm.numInlineModels = count;

	// Summed in 64 bits because the models' ranges may overlap, so the totals can exceed the
	// number of brushes or surfaces in the map. Model 0 adds nothing, as it gets no list.
	long long extraBrushes = 0, extraSurfaces = 0;
	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * MODEL_SIZE;
		const int firstSurface = ReadInt(in + 24), numSurfaces = ReadInt(in + 28);
		const int firstBrush = ReadInt(in + 32), numBrushes = ReadInt(in + 36);
		if (!RangeInside(firstSurface, numSurfaces, cm.numSurfaces)) {
			Com_Error(ERR_DROP, "CMod_LoadSubmodels: bad surface range in model %i", i);
		}
		if (!RangeInside(firstBrush, numBrushes, cm.numBrushes)) {
			Com_Error(ERR_DROP, "CMod_LoadSubmodels: bad brush range in model %i", i);
		}
		if (i) {
			extraBrushes += numBrushes;
			extraSurfaces += numSurfaces;
		}
	}

	// With 100 leaf brushes, entries 0 to 99 are the map's, 100 is the box model's and the models'
	// lists start at 101. The stored counts stay unchanged, so the appended part is reached only
	// through a model's own leaf.
	int *leafBrushes = CM_HunkArray<int>(cm.numLeafBrushes + 1 + extraBrushes);
	memcpy(leafBrushes, cm.leafBrushes, sizeof(int) * (size_t)cm.numLeafBrushes);
	cm.leafBrushes = leafBrushes;
	int *leafSurfaces = CM_HunkArray<int>(cm.numLeafSurfaces + extraSurfaces);
	memcpy(leafSurfaces, cm.leafSurfaces, sizeof(int) * (size_t)cm.numLeafSurfaces);
	cm.leafSurfaces = leafSurfaces;
	int nextBrush = cm.numLeafBrushes + 1, nextSurface = cm.numLeafSurfaces;

	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * MODEL_SIZE;
		cmodel_t *out = &cm.inlineModels[i];
		for (int j = 0; j < 3; j++) {
			// The bounds are widened by one unit on every side: -64 to 64 in the file becomes -65
			// to 65.
			out->mins[j] = ReadFloat(in + j * 4) - 1;
			out->maxs[j] = ReadFloat(in + 12 + j * 4) + 1;
		}
		if (i == 0) {
			continue;  // the world is reached through the node tree
		}
		const int firstSurface = ReadInt(in + 24), numSurfaces = ReadInt(in + 28);
		const int firstBrush = ReadInt(in + 32), numBrushes = ReadInt(in + 36);
		// A model without brushes gets -1 as its start, which is no valid index, so readers must
		// go by the count. If model 1 has 3 brushes from number 40, entries 101 to 103 in the
		// layout above hold 40, 41 and 42.
		out->leaf.firstLeafBrush = numBrushes ? nextBrush : -1;
		out->leaf.numLeafBrushes = numBrushes;
		for (int j = 0; j < numBrushes; j++) {
			cm.leafBrushes[nextBrush++] = firstBrush + j;
		}
		out->leaf.firstLeafSurface = numSurfaces ? nextSurface : -1;
		out->leaf.numLeafSurfaces = numSurfaces;
		for (int j = 0; j < numSurfaces; j++) {
			cm.leafSurfaces[nextSurface++] = firstSurface + j;
		}
	}
}

void CMod_LoadEntityString(const lump_t &l)
{
	// The lump carries its own terminator; one more keeps a file without it
	// from running the parsers off the end.
	cm.entityString = CM_HunkArray<char>((long long)l.length + 1);
	cm.entityLength = l.length;
	if (l.length) {
		memcpy(cm.entityString, l.data, (size_t)l.length);
	}
}

void CMod_LoadVisibility(const lump_t &l)
{
	if (!l.length) {
		// Without visibility data a single row with all bits set stands in. hasVisibility stays 0,
		// so CM_VisibilityPointer returns null for such a map.
		cm.rowBytes = (cm.numClusters + 31) & ~31;
		cm.visRows = CM_HunkArray<byte>(cm.rowBytes);
		memset(cm.visRows, 0xFF, (size_t)cm.rowBytes);
		return;
	}
	if (l.length < 8) {
		Com_Error(ERR_DROP, "CMod_LoadVisibility: bad visibility size");
	}
	const int numClusters = ReadInt(l.data);
	const int rowBytes = ReadInt(l.data + 4);
	// Every cluster of the map needs its row, and every row a bit for it.
	if (numClusters < cm.numClusters || numClusters > MAX_MAP_CLUSTERS || rowBytes < (numClusters + 7) / 8 ||
	    rowBytes > MAX_MAP_CLUSTERS / 8 || (long long)numClusters * rowBytes > l.length - 8) {
		Com_Error(ERR_DROP, "CMod_LoadVisibility: bad visibility size");
	}
	cm.hasVisibility = 1;
	cm.numClusters = numClusters;
	cm.rowBytes = rowBytes;
	// Out-of-range clusters get the first row, so there is always one.
	cm.visRows = CM_HunkArray<byte>((long long)(numClusters ? numClusters : 1) * rowBytes);
	memcpy(cm.visRows, l.data + 8, (size_t)numClusters * (size_t)rowBytes);
}

// Must be the first read after opening, since it takes the bytes at the current position without
// seeking. The fields it stores are already in host byte order.
void CM_ReadHeader(const mapFile_t &file, const char *name, bspHeader_t *header)
{
	byte raw[HEADER_SIZE];
	if (file.length < HEADER_SIZE || FS_Read(raw, HEADER_SIZE, file.f) != HEADER_SIZE) {
		Com_Error(ERR_DROP, "CM_LoadMap: %s is too short", name);
	}
	header->ident = ReadInt(raw);
	header->version = ReadInt(raw + 4);
	header->checksum = ReadInt(raw + 8);
	for (int i = 0; i < HEADER_LUMPS; i++) {
		header->lumps[i].fileofs = ReadInt(raw + 12 + i * 8);
		header->lumps[i].filelen = ReadInt(raw + 16 + i * 8);
	}
}

void CM_LoadLumps(const char *name, int *checksum)
{
	// Declared before the lumps, so when an error unwinds this function the lumps are freed first
	// and the file is closed last.
	mapFile_t file;
	file.length = FS_FOpenFileRead(name, &file.f, qtrue, qtrue);
	if (file.length <= 0 || !file.f) {
		Com_Error(ERR_DROP, "Couldn't load %s", name);
	}

	bspHeader_t header;
	CM_ReadHeader(file, name, &header);
	*checksum = last_checksum = header.checksum;
	if (header.version != BSP_VERSION) {
		Com_Error(ERR_DROP, "CM_LoadMap: %s has wrong version number (%i should be %i)", name,
		          header.version, BSP_VERSION);
	}

	lump_t lump, verts;
	CM_LoadLump(file, header, LUMP_SHADERS, lump);
	CMod_LoadShaders(lump);
	lump.Release();
	CL_UpdateLoadingScreen();

	CM_LoadLump(file, header, LUMP_PLANES, lump);
	CMod_LoadPlanes(lump);
	lump.Release();
	CL_UpdateLoadingScreen();

	CM_LoadLump(file, header, LUMP_SURFACES, lump);
	// Patches take their points from the vertex lump, so this step holds two lumps in temporary
	// memory at once.
	CM_LoadLump(file, header, LUMP_DRAWVERTS, verts);
	CMod_LoadPatches(lump, verts);
	lump.Release();
	verts.Release();
	CL_UpdateLoadingScreen();

	// The order matters. Leaves need both leaf lists, nodes need the leaves, brushes need their
	// sides, submodels need the brushes and the final leaf lists, and visibility compares its
	// cluster count with the one found in the leaves.
	const struct {
		int lump;
		void (*load)(const lump_t &);
	} steps[] = {
		{LUMP_LEAFBRUSHES, CMod_LoadLeafBrushes}, {LUMP_LEAFSURFACES, CMod_LoadLeafSurfaces},
		{LUMP_LEAFS, CMod_LoadLeafs},             {LUMP_NODES, CMod_LoadNodes},
		{LUMP_BRUSHSIDES, CMod_LoadBrushSides},   {LUMP_BRUSHES, CMod_LoadBrushes},
		{LUMP_MODELS, CMod_LoadSubmodels},        {LUMP_ENTITIES, CMod_LoadEntityString},
		{LUMP_VISIBILITY, CMod_LoadVisibility},
	};
	for (const auto &step : steps) {
		CM_LoadLump(file, header, step.lump, lump);
		step.load(lump);
		lump.Release();
		// The update after the visibility lump is left to CM_LoadMap, which makes it once this
		// function has returned.
		if (step.lump != LUMP_VISIBILITY) {
			CL_UpdateLoadingScreen();
		}
	}
}

}  // namespace

void CM_LoadMap(const char *name, int clientLoad, int *checksum)
{
	if (!name || !name[0]) {
		Com_Error(ERR_DROP, "CM_LoadMap: NULL name");
	}
	cm_noAreas = Cvar_Get("cm_noAreas", "0", CVAR_CHEAT);
	cm_noCurves = Cvar_Get("cm_noCurves", "0", CVAR_CHEAT);
	cm_playerCurveClip = Cvar_Get("cm_playerCurveClip", "1", CVAR_ARCHIVE | CVAR_CHEAT);
	Com_DPrintf("CM_LoadMap( %s, %i )\n", name, clientLoad);

	// Only a load with clientLoad zero records cm.name, so a client load reuses the model when
	// such a load brought in the same map before. Otherwise the whole file is read again.
	if (clientLoad && !strcmp(cm.name, name)) {
		*checksum = last_checksum;
		return;
	}

	// The old pointers are dropped without being freed here. The box pointers must go too, because
	// they point into the old model's arrays.
	memset(&cm, 0, sizeof(cm));
	memset(&box_model, 0, sizeof(box_model));
	box_planes = nullptr;
	box_brush = nullptr;
	CM_ClearLevelPatches();

	loading_name = name;
	try {
		CM_LoadLumps(name, checksum);
	} catch (const comError_t &) {
		// A half-built model would point at arrays never filled: leave none.
		memset(&cm, 0, sizeof(cm));
		loading_name = "";
		throw;
	}
	loading_name = "";

	CL_UpdateLoadingScreen();
	// Has to follow the lumps: it writes into the spare entries behind the final counts, and
	// CMod_LoadSubmodels has by then replaced the leaf brush array.
	CM_InitBoxHull();
	CM_FloodAreaConnections();

	// The name is stored last, so a load that failed can never be matched by a later client load.
	if (!clientLoad) {
		Q_strncpyz(cm.name, name, sizeof(cm.name));
	}
}

void CM_InitBoxHull(void)
{
	box_planes = &cm.planes[cm.numPlanes];
	box_brush = &cm.brushes[cm.numBrushes];
	box_brush->numsides = 6;
	box_brush->sides = &cm.brushSides[cm.numBrushSides];
	box_brush->contents = CONTENTS_BODY;

	// Fills the gap kept in the leaf brush list, so the box model's leaf leads to the box brush
	// just as a map leaf leads to its brushes.
	cm.leafBrushes[cm.numLeafBrushes] = cm.numBrushes;
	memset(&box_model, 0, sizeof(box_model));
	box_model.leaf.numLeafBrushes = 1;
	box_model.leaf.firstLeafBrush = cm.numLeafBrushes;

	for (int i = 0; i < 6; i++) {
		const int axis = i >> 1;
		cbrushside_t *side = &cm.brushSides[cm.numBrushSides + i];
		// Each pass sets up a pair of opposite planes, but the side uses just one: even sides take
		// the positive plane, odd sides the negative one. Sides 0 to 5 get planes 0, 3, 4, 7, 8
		// and 11.
		side->plane = &box_planes[i * 2 + (i & 1)];
		side->surfaceFlags = 0;

		plane_t *p = &box_planes[i * 2];
		p->type = (byte)axis;
		p->signbits = 0;
		VectorClear(p->normal);
		p->normal[axis] = 1;

		p = &box_planes[i * 2 + 1];
		p->type = (byte)(3 + axis);
		VectorClear(p->normal);
		p->normal[axis] = -1;
		SetPlaneSignbits(p);
	}
}

// Reshapes the one shared box and returns its fixed handle, so each call overwrites the box of the
// call before. Use the handle before asking for another box.
clipHandle_t CM_TempBoxModel(const vec3_t mins, const vec3_t maxs, int contents)
{
	if (!box_planes) {
		return BOX_MODEL_HANDLE;  // no map: the box traces nothing anyway
	}
	// Four planes per axis, in the order CM_InitBoxHull gave them. For z from -24 to 32, planes 8
	// to 11 get the distances 32, -32, -24 and 24.
	for (int a = 0; a < 3; a++) {
		box_planes[a * 4].dist = maxs[a];
		box_planes[a * 4 + 1].dist = -maxs[a];
		box_planes[a * 4 + 2].dist = mins[a];
		box_planes[a * 4 + 3].dist = -mins[a];
	}
	// The bounds are set directly because the box's sides do not follow the order CM_BoundBrush
	// expects.
	VectorCopy(mins, box_brush->bounds[0]);
	VectorCopy(maxs, box_brush->bounds[1]);
	box_brush->contents = contents;
	return BOX_MODEL_HANDLE;
}

// Inline model handles are plain indices, with 0 the world, and are tried before the box handle.
// The function relies on Com_Error not returning, as nothing is returned after the last one.
cmodel_t *CM_ClipHandleToModel(clipHandle_t handle)
{
	if (handle < 0) {
		Com_Error(ERR_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
	}
	if (handle < cm.numInlineModels) {
		return &cm.inlineModels[handle];
	}
	if (handle == BOX_MODEL_HANDLE) {
		return &box_model;
	}
	if (handle < MAX_SUBMODELS) {
		Com_Error(ERR_DROP, "CM_ClipHandleToModel: bad handle %i < %i < %i", cm.numInlineModels, handle,
		          MAX_SUBMODELS);
	}
	Com_Error(ERR_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
}

clipHandle_t CM_InlineModel(int index)
{
	if (index < 0 || index >= cm.numInlineModels) {
		Com_Error(ERR_DROP, "CM_InlineModel: bad number");
	}
	return index;
}

int CM_NumInlineModels(void)
{
	return cm.numInlineModels;
}

int CM_NumClusters(void)
{
	return cm.numClusters;
}

// Hands out the model's own buffer, not a copy. It is null when no map is loaded and must be
// fetched again after another load.
char *CM_EntityString(void)
{
	return cm.entityString;
}

int CM_LeafCluster(int leafnum)
{
	if (leafnum < 0 || leafnum >= cm.numLeafs) {
		Com_Error(ERR_DROP, "CM_LeafCluster: bad number");
	}
	return cm.leafs[leafnum].cluster;
}

int CM_LeafArea(int leafnum)
{
	if (leafnum < 0 || leafnum >= cm.numLeafs) {
		Com_Error(ERR_DROP, "CM_LeafArea: bad number");
	}
	return cm.leafs[leafnum].area;
}

// For inline models the result includes the one unit of widening added by CMod_LoadSubmodels.
void CM_ModelBounds(clipHandle_t model, vec3_t mins, vec3_t maxs)
{
	const cmodel_t *cmod = CM_ClipHandleToModel(model);
	VectorCopy(cmod->mins, mins);
	VectorCopy(cmod->maxs, maxs);
}

byte *CM_VisibilityPointer(void)
{
	return cm.hasVisibility ? cm.visRows : nullptr;
}

// Expects a header still in file byte order, unlike the one CM_ReadHeader fills, which is already
// converted.
int CM_Checksum(const bspHeader_t *header)
{
	return LittleLong(header->checksum);
}
