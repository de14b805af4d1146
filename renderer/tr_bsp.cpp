// The world loader: reads the map a second time, independently of the
// collision model, into the renderer's own records. Maps come in packs
// and are untrusted: every number that indexes another lump is checked
// here, since the collision checks do not cover the renderer's lumps.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "common/files.h"

#include "renderer/tr_light.h"
#include "renderer/tr_world.h"

// Zeroed at the start of a load and filled lump by lump, while tr.world stays null. Later
// converters keep pointers into its arrays, so those arrays must stay where they are once
// allocated.
bspWorld_t r_worldData;
// Shared marker for surfaces that are not drawn. ParseFace and ParsePatch point data at it, and
// LoadSurfaces compares that address to clear the fog index.
drawSurfType_t skipSurface = SF_SKIP;

namespace {

// Twelve leading bytes, with the version at byte 4, then an 8-byte pair of offset and length per
// lump. The pair for lump 2 starts at 12 + 2 * 8 = 28.
constexpr int HEADER_SIZE = 12 + HEADER_LUMPS * 8;
constexpr int LIGHTMAP_BYTES = LIGHTMAP_SIZE * LIGHTMAP_SIZE * 3;

enum { BSPSURF_PLANAR = 1, BSPSURF_PATCH, BSPSURF_TRIANGLE_SOUP, BSPSURF_FLARE };

// Record sizes in the file.
constexpr int SHADER_SIZE = 76, PLANE_SIZE = 16, SURFACE_SIZE = 108, DRAWVERT_SIZE = 44, NODE_SIZE = 36,
              LEAF_SIZE = 48, BRUSHSIDE_SIZE = 8, BRUSH_SIZE = 12, FOG_SIZE = 72, MODEL_SIZE = 40;

// An empty lump keeps a null data pointer and a length of 0, so converters must not touch data
// before they know there is a record.
struct lump_t {
	byte *data = nullptr;
	int length = 0;
};

// Copies the bytes out because a record field need not be aligned for an int, then swaps from
// little-endian to the host order. The caller must have checked that four bytes are there.
int GetInt(const byte *p, int ofs)
{
	int v;
	memcpy(&v, p + ofs, 4);
	return LittleLong(v);
}

float GetFloat(const byte *p, int ofs)
{
	float v;
	memcpy(&v, p + ofs, 4);
	return LittleFloat(v);
}

void GetVec3(const byte *p, int ofs, vec3_t out)
{
	for (int i = 0; i < 3; i++) {
		out[i] = GetFloat(p, ofs + 4 * i);
	}
}

[[noreturn]] void FunnyLump(void)
{
	ri.Error(ERR_DROP, "LoadMap: funny lump size in %s", r_worldData.name);
}

// The record count of a lump, which must hold whole records.
int RecordCount(const lump_t &lump, int size)
{
	// A shader lump of 152 bytes gives 2 records and one of 150 raises, so reading a whole last
	// record cannot run past the lump. A length of 0 passes and gives 0.
	if (lump.length % size) {
		FunnyLump();
	}
	return lump.length / size;
}

// The directory entry is checked against the file before anything is
// allocated: a claimed length of 2 GB must be a drop, not a fatal error.
void R_LoadLump(fileHandle_t f, int fileLength, const byte *header, int lumpNum, lump_t *out)
{
	const int ofs = GetInt(header, 12 + lumpNum * 8);
	const int length = GetInt(header, 12 + lumpNum * 8 + 4);
	out->data = nullptr;
	out->length = 0;
	if (length < 0 || ofs < 0) {
		FunnyLump();
	}
	// An empty lump leaves before the range check, so its offset may lie past the end of the file
	// without harm.
	if (!length) {
		return;
	}
	// Written as a subtraction because ofs + length could overflow. With a file of 1000 bytes,
	// offset 100 and length 2147483647, the test is 2147483647 > 900 and the load drops. The first
	// half keeps the difference from going negative.
	if (ofs > fileLength || length > fileLength - ofs) {
		ri.Error(ERR_DROP, "LoadMap: lump past the end of %s", r_worldData.name);
	}
	if (ri.FS_Seek(f, ofs, FS_SEEK_SET)) {
		ri.Error(ERR_DROP, "CM_LoadLump: Error seeking to lump.");
	}
	// Stored in the caller's lump before the read, so that a short read still leaves the buffer
	// where LumpSet's destructor finds it.
	out->data = (byte *)ri.Hunk_AllocateTempMemory(length);
	out->length = length;
	if (ri.FS_Read(out->data, length, f) != length) {
		ri.Error(ERR_DROP, "LoadMap: lump past the end of %s", r_worldData.name);
	}
}

void R_FreeLump(lump_t *lump)
{
	if (lump->data) {
		ri.Hunk_FreeTempMemory(lump->data);
	}
	lump->data = nullptr;
	lump->length = 0;
}

// Temporary lumps go back to the hunk even when a converter raises.
struct LumpSet {
	lump_t lumps[3];
	~LumpSet()
	{
		for (int i = 2; i >= 0; i--) {
			R_FreeLump(&lumps[i]);
		}
	}
};

// Asks for at least one element, so an empty lump still gets a real array. The memory belongs to
// the world and is not given back here.
template <typename T> T *StaticArray(int count)
{
	return (T *)ri.StaticMalloc((int)sizeof(T) * (count > 0 ? count : 1));
}

void LoadShaders(const lump_t &l)
{
	r_worldData.numShaders = RecordCount(l, SHADER_SIZE);
	r_worldData.shaders = StaticArray<worldShaderRecord_t>(r_worldData.numShaders);
	for (int i = 0; i < r_worldData.numShaders; i++) {
		const byte *in = l.data + i * SHADER_SIZE;
		worldShaderRecord_t &out = r_worldData.shaders[i];
		memcpy(out.name, in, 64);
		// A name may fill all 64 bytes of the field with no terminator, so the last byte is forced
		// to zero before the name is used as a string.
		out.name[63] = 0;
		out.surfaceFlags = GetInt(in, 64);
		out.contents = GetInt(in, 68);
		out.subdivisions = GetInt(in, 72);
	}
}

void LoadPlanes(const lump_t &l)
{
	r_worldData.numPlanes = RecordCount(l, PLANE_SIZE);
	r_worldData.planes = StaticArray<plane_t>(r_worldData.numPlanes);
	for (int i = 0; i < r_worldData.numPlanes; i++) {
		plane_t &out = r_worldData.planes[i];
		GetVec3(l.data + i * PLANE_SIZE, 0, out.normal);
		out.dist = GetFloat(l.data + i * PLANE_SIZE, 12);
		// The file holds just the normal and the distance. Type and sign bits are derived from the
		// normal here, once, for the nodes and fogs that use these planes later.
		out.type = (byte)PlaneTypeForNormal(out.normal);
		SetPlaneSignbits(&out);
	}
}

// HSV to RGB with value and saturation given, for the false-colour view.
void R_FalseColorFromHSV(float h, float s, float v, float rgb[3])
{
	// Stretches a hue of 0 to 1 over sectors 0 to 5. With s = 1 and v = 0.5, hue 0 gives (0.5, 0,
	// 0), hue 0.5 lands in sector 2 with f = 0.5 and gives (0, 0.5, 0.25), and hue 1 gives (0.5,
	// 0, 0.5).
	h *= 5;
	const int i = (int)floorf(h);
	const float f = h - i;
	const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
	const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
	const int k = i < 0 ? 0 : i > 5 ? 5 : i;
	for (int c = 0; c < 3; c++) {
		rgb[c] = table[k][c];
	}
}

// Asked in two places that must agree: LoadLightmaps makes no images when this holds, and
// ShaderForShaderNum then turns surfaces away from their lightmap numbers.
bool VertexLit(void)
{
	return r_vertexLight->integer || glConfig.hardwareType == HWTYPE_PERMEDIA2;
}

void LoadLightmaps(const lump_t &l)
{
	tr.numLightmaps = 0;
	if (!l.length) {
		return;
	}
	R_SyncRenderThread();
	// Whole pages only: bytes left over after the last full page are ignored, not refused as in
	// the record lumps.
	int count = l.length / LIGHTMAP_BYTES;
	if (count > (int)(sizeof(tr.lightmaps) / sizeof(tr.lightmaps[0]))) {
		ri.Error(ERR_DROP, "LoadMap: too many lightmaps in %s", r_worldData.name);
	}
	// Set even when vertex light skips the images below. A count of zero would make
	// ShaderForShaderNum choose -2 in place of -3.
	tr.numLightmaps = count;
	if (VertexLit()) {
		return;
	}
	const bool falseColor = r_lightmap->integer == 2;
	float brightest = 0;
	static byte image[LIGHTMAP_SIZE * LIGHTMAP_SIZE * 4];
	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * LIGHTMAP_BYTES;
		for (int j = 0; j < LIGHTMAP_SIZE * LIGHTMAP_SIZE; j++) {
			byte *out = image + j * 4;
			if (falseColor) {
				// The weights add up to 1.078, so a white texel gives about 275. The next line
				// cuts that to 1 and scales the rest down to the range 0 to 1.
				float intensity = 0.33f * in[j * 3] + 0.685f * in[j * 3 + 1] + 0.063f * in[j * 3 + 2];
				intensity = intensity > 255 ? 1 : intensity / 255;
				if (intensity > brightest) {
					brightest = intensity;
				}
				float rgb[3];
				R_FalseColorFromHSV(intensity, 1, 0.5f, rgb);
				for (int c = 0; c < 3; c++) {
					out[c] = R_FloatToColorByte(255 * rgb[c]);
				}
			} else {
				// The file stores three bytes per texel while R_ShiftLightBytes works on four, so
				// an opaque alpha is added first.
				const byte texel[4] = {in[j * 3], in[j * 3 + 1], in[j * 3 + 2], 255};
				R_ShiftLightBytes(texel, out);
			}
			out[3] = 255;
		}
		char name[32];
		Com_sprintf(name, sizeof(name), "*lightmap%d", i);
		tr.lightmaps[i] = R_CreateImage(name, image, LIGHTMAP_SIZE, LIGHTMAP_SIZE, 0, 0, 0, 0, GL_CLAMP);
	}
	if (falseColor) {
		ri.Printf(PRINT_ALL, "Brightest lightmap value: %d\n", (int)(brightest * 255));
	}
}

// Needs LoadShaders to have run, since the number indexes its table. A shader the registry marks
// as a default is swapped for the one shared tr.defaultShader.
shader_t *ShaderForShaderNum(int shaderNum, int lightmapNum)
{
	if (shaderNum < 0 || shaderNum >= r_worldData.numShaders) {
		ri.Error(ERR_DROP, "ShaderForShaderNum: bad num %i", shaderNum);
	}
	// Numbers past the table fall back to vertex light in the registry,
	// but none below the special ones means anything.
	if (lightmapNum < LIGHTMAP_2D) {
		ri.Error(ERR_DROP, "LoadMap: bad lightmap number %i in %s", lightmapNum, r_worldData.name);
	}
	if (VertexLit()) {
		lightmapNum = -3;
	}
	// Comes after the vertex light test on purpose, so fullbright or a map without lightmaps wins
	// when both conditions hold.
	if (r_fullbright->integer || !tr.numLightmaps) {
		lightmapNum = -2;
	}
	shader_t *shader = R_FindShader(r_worldData.shaders[shaderNum].name, lightmapNum, 1, 1, 1);
	return shader->defaultShader ? tr.defaultShader : shader;
}

// The surface's own vertex and index runs, checked against their lumps.
struct SurfaceRuns {
	// Points into the temporary lump, so it is good only while the surface group is being
	// converted. It is null when the vertex lump is empty, and then numVerts is 0 as well.
	const byte *verts;
	const int *indexes;  // still little-endian
	int numVerts, numIndexes;
};

// Offsets and counts are compared by subtraction to avoid overflow. With 10 vertices in the lump,
// first 8 and count 3 fails because 3 > 2, while first 10 and count 0 passes. The index values
// themselves are left to the callers.
SurfaceRuns CheckRuns(const byte *in, const lump_t &verts, const lump_t &indexes, bool withIndexes)
{
	const int firstVert = GetInt(in, 12), numVerts = GetInt(in, 16);
	const int firstIndex = GetInt(in, 20), numIndexes = GetInt(in, 24);
	const int totalVerts = verts.length / DRAWVERT_SIZE, totalIndexes = indexes.length / 4;
	if (firstVert < 0 || numVerts < 0 || firstVert > totalVerts || numVerts > totalVerts - firstVert) {
		ri.Error(ERR_DROP, "LoadMap: bad vertex range in %s", r_worldData.name);
	}
	SurfaceRuns runs{verts.data ? verts.data + firstVert * DRAWVERT_SIZE : nullptr, nullptr, numVerts, 0};
	if (withIndexes) {
		if (firstIndex < 0 || numIndexes < 0 || firstIndex > totalIndexes || numIndexes > totalIndexes - firstIndex) {
			ri.Error(ERR_DROP, "LoadMap: bad index range in %s", r_worldData.name);
		}
		runs.indexes = indexes.data ? (const int *)(indexes.data + firstIndex * 4) : nullptr;
		runs.numIndexes = numIndexes;
	}
	return runs;
}

// Values count from the surface's own first vertex, not from the start of the lump. The caller
// keeps i below numIndexes.
int IndexAt(const SurfaceRuns &runs, int i)
{
	return GetInt((const byte *)runs.indexes, i * 4);
}

void ReadDrawVert(const byte *in, drawVert_t *out)
{
	GetVec3(in, 0, out->xyz);
	out->st[0] = GetFloat(in, 12);
	out->st[1] = GetFloat(in, 16);
	out->lightmap[0] = GetFloat(in, 20);
	out->lightmap[1] = GetFloat(in, 24);
	GetVec3(in, 28, out->normal);
	// Vertex colours get the same brightness shift as lightmap texels, so both kinds of lighting
	// match in one world.
	R_ShiftLightBytes(in + 40, out->color);
}

// Builds one block: the face header, then the points, then the indexes at ofsIndices. The sizes
// must be final before the allocation, which is why the triangles are walked twice.
void ParseFace(const byte *in, const SurfaceRuns &runs, worldSurface_t *surf)
{
	surf->shader = ShaderForShaderNum(GetInt(in, 0), GetInt(in, 28));
	// Tests the flags of the registered shader, where ParsePatch tests those of the map's own
	// shader record.
	if (surf->shader->surfaceFlags & SURF_NODRAW) {
		surf->data = &skipSurface;
		return;
	}
	int numPoints = runs.numVerts;
	if (numPoints > MAX_FACE_POINTS) {
		ri.Printf(PRINT_WARNING, "WARNING: MAX_FACE_POINTS exceeded: %i\n", numPoints);
		numPoints = MAX_FACE_POINTS;
		surf->shader = tr.defaultShader;
	}
	// Triangles that reach past the kept points are dropped with them.
	int numIndexes = 0;
	for (int i = 0; i + 2 < runs.numIndexes; i += 3) {
		bool kept = true;
		for (int k = 0; k < 3; k++) {
			// An index outside the surface's vertices raises. One that is valid but past the
			// capped points merely drops its triangle.
			const int v = IndexAt(runs, i + k);
			if (v < 0 || v >= runs.numVerts) {
				ri.Error(ERR_DROP, "Bad index in face surface");
			}
			kept = kept && v < numPoints;
		}
		numIndexes += kept ? 3 : 0;
	}
	if (runs.numIndexes % 3) {
		ri.Error(ERR_DROP, "Bad index in face surface");
	}
	// A byte offset from the start of the face. Each point takes VERTEXSIZE floats, and the
	// indexes follow straight after the last one.
	const int ofsIndices = (int)(offsetof(srfSurfaceFace_t, points) + sizeof(float[VERTEXSIZE]) * numPoints);
	srfSurfaceFace_t *face = (srfSurfaceFace_t *)ri.StaticMalloc(ofsIndices + numIndexes * (int)sizeof(int));
	face->surfaceType = SF_FACE;
	face->numPoints = numPoints;
	face->numIndices = numIndexes;
	face->ofsIndices = ofsIndices;
	for (int i = 0; i < numPoints; i++) {
		const byte *v = runs.verts + i * DRAWVERT_SIZE;
		// Seven floats cover position, texture and lightmap coordinates in bytes 0 to 27. The
		// vertex normal at byte 28 is not kept, as the face has a single plane.
		for (int j = 0; j < 7; j++) {
			face->points[i][j] = GetFloat(v, j * 4);
		}
		byte color[4];
		R_ShiftLightBytes(v + 40, color);
		// The four colour bytes are copied as they are into the eighth float slot. It is not a
		// number, and assigning it as a float could change the bits.
		memcpy(&face->points[i][7], color, 4);
	}
	int *out = (int *)((byte *)face + ofsIndices);
	// Must keep exactly the triangles counted in the first pass, since the block has room for no
	// more. Change both tests together.
	for (int i = 0; i + 2 < runs.numIndexes; i += 3) {
		const int a = IndexAt(runs, i), b = IndexAt(runs, i + 1), c = IndexAt(runs, i + 2);
		if (a < numPoints && b < numPoints && c < numPoints) {
			*out++ = a;
			*out++ = b;
			*out++ = c;
		}
	}
	GetVec3(in, 84, face->plane.normal);
	// The record gives a normal but no distance, so the distance comes from the first point. A
	// face without points gets 0.
	face->plane.dist = numPoints ? DotProduct(face->points[0], face->plane.normal) : 0;
	face->plane.type = (byte)PlaneTypeForNormal(face->plane.normal);
	SetPlaneSignbits(&face->plane);
	surf->data = &face->surfaceType;
}

void ParsePatch(const byte *in, const byte *verts, int totalVerts, worldSurface_t *surf)
{
	const int shaderNum = GetInt(in, 0);
	surf->shader = ShaderForShaderNum(shaderNum, GetInt(in, 28));
	if (r_worldData.shaders[shaderNum].surfaceFlags & SURF_NODRAW) {
		surf->data = &skipSurface;
		return;
	}
	const int width = GetInt(in, 96), height = GetInt(in, 100), firstVert = GetInt(in, 12);
	// Sizes must be odd because neighbouring 3-wide pieces share a row of control points: 5 wide
	// makes two pieces. Both sides are bounded before they are multiplied, so the product cannot
	// overflow.
	if (width < 3 || height < 3 || width > MAX_RENDER_GRID_SIZE || height > MAX_RENDER_GRID_SIZE || !(width & 1) ||
	    !(height & 1) || width * height > MAX_PATCH_POINTS) {
		ri.Error(ERR_DROP, "LoadMap: bad patch size %ix%i in %s", width, height, r_worldData.name);
	}
	// Checked here and not in CheckRuns because a patch reads width * height vertices, whatever
	// count its record claims.
	if (firstVert < 0 || firstVert > totalVerts || width * height > totalVerts - firstVert) {
		ri.Error(ERR_DROP, "LoadMap: bad vertex range in %s", r_worldData.name);
	}
	static drawVert_t points[MAX_PATCH_POINTS];
	for (int i = 0; i < width * height; i++) {
		ReadDrawVert(verts + (firstVert + i) * DRAWVERT_SIZE, &points[i]);
	}
	// A value in the record wins over the shader's, and a quarter of it scales r_subdivisions.
	// With r_subdivisions 4 and a value of 8 the error is 4 * 8 * 0.25 = 8; a value of 4 leaves
	// the setting unchanged.
	const float own = GetFloat(in, 104);
	const float subdivisions = r_subdivisions->value;
	float error = subdivisions;
	if (own != 0) {
		error = subdivisions * own * 0.25f;
	} else if (surf->shader->subdivisions != 0) {
		error = subdivisions * surf->shader->subdivisions * 0.25f;
	}
	srfGridMesh_t *grid = R_SubdividePatchToGrid(width, height, error, points);
	vec3_t bounds[2];
	GetVec3(in, 60, bounds[0]);
	GetVec3(in, 72, bounds[1]);
	// Level of detail uses the middle and half diagonal of the bounds in the record, not of the
	// grid's points. Bounds of 0 to 8 on each axis give origin 4, 4, 4 and a radius of about 6.9.
	VectorAdd(bounds[0], bounds[1], grid->lodOrigin);
	VectorScale(grid->lodOrigin, 0.5f, grid->lodOrigin);
	vec3_t tmp;
	VectorSubtract(bounds[0], grid->lodOrigin, tmp);
	grid->lodRadius = VectorLength(tmp);
	surf->data = &grid->surfaceType;
}

void ParseTriangleSoup(const byte *in, const SurfaceRuns &runs, worldSurface_t *surf)
{
	// The lightmap number in the record is not read: triangle soups go in with -3.
	surf->shader = ShaderForShaderNum(GetInt(in, 0), -3);
	const int numVerts = runs.numVerts, numIndexes = runs.numIndexes;
	const int size = (int)sizeof(srfTriangles_t) + numVerts * (int)sizeof(drawVert_t) + numIndexes * (int)sizeof(int);
	srfTriangles_t *tri = (srfTriangles_t *)ri.StaticMalloc(size);
	tri->surfaceType = SF_TRIANGLES;
	tri->numVerts = numVerts;
	tri->numIndexes = numIndexes;
	// One allocation holds the header, the vertices and then the indexes, so these pointers must
	// follow the order used for size.
	tri->verts = (drawVert_t *)(tri + 1);
	tri->indexes = (int *)(tri->verts + numVerts);
	ClearBounds(tri->bounds[0], tri->bounds[1]);
	for (int i = 0; i < numVerts; i++) {
		ReadDrawVert(runs.verts + i * DRAWVERT_SIZE, &tri->verts[i]);
		AddPointToBounds(tri->verts[i].xyz, tri->bounds[0], tri->bounds[1]);
		// The level of detail collapses each vertex into a lower one.
		int target;
		// The first lightmap coordinate carries an integer here, so its bits are copied rather
		// than converted. Vertex 5 may name 0 to 4, which makes each chain of collapses end;
		// vertex 0 has nothing below it and is exempt.
		memcpy(&target, &tri->verts[i].lightmap[0], 4);
		if (i > 0 && (target < 0 || target >= i)) {
			ri.Error(ERR_DROP, "Bad collapse index in triangle surface");
		}
	}
	if (numIndexes % 3) {
		ri.Error(ERR_DROP, "Bad index in triangle surface");
	}
	for (int i = 0; i < numIndexes; i++) {
		tri->indexes[i] = IndexAt(runs, i);
		if (tri->indexes[i] < 0 || tri->indexes[i] >= numVerts) {
			ri.Error(ERR_DROP, "Bad index in triangle surface");
		}
	}
	VectorAdd(tri->bounds[0], tri->bounds[1], tri->localOrigin);
	VectorScale(tri->localOrigin, 0.5f, tri->localOrigin);
	vec3_t diag;
	VectorSubtract(tri->bounds[1], tri->bounds[0], diag);
	tri->radius = VectorLength(diag);
	surf->data = &tri->surfaceType;
}

void ParseFlare(const byte *in, worldSurface_t *surf)
{
	surf->shader = ShaderForShaderNum(GetInt(in, 0), -3);
	srfFlare_t *flare = (srfFlare_t *)ri.StaticMalloc(sizeof(srfFlare_t));
	flare->surfaceType = SF_FLARE;
	// A flare uses the record's bytes in its own way: its colour sits at byte 60, where a patch
	// keeps its bounds.
	GetVec3(in, 48, flare->origin);
	GetVec3(in, 60, flare->color);
	GetVec3(in, 84, flare->normal);
	surf->data = &flare->surfaceType;
}

void LoadSurfaces(const lump_t &surfs, const lump_t &verts, const lump_t &indexes, int numFogRecords)
{
	const int count = RecordCount(surfs, SURFACE_SIZE);
	// Called for the check alone: the totals are worked out again by division in CheckRuns, which
	// would hide a partial record.
	RecordCount(verts, DRAWVERT_SIZE);
	RecordCount(indexes, 4);
	r_worldData.numSurfaces = count;
	r_worldData.surfaces = StaticArray<worldSurface_t>(count);
	const bool singleShader = r_singleShader->integer != 0;
	int faces = 0, meshes = 0, soups = 0, flares = 0;
	for (int i = 0; i < count; i++) {
		const byte *in = surfs.data + i * SURFACE_SIZE;
		worldSurface_t *surf = &r_worldData.surfaces[i];
		const int fogNum = GetInt(in, 4);
		if (fogNum < -1 || fogNum >= numFogRecords) {
			ri.Error(ERR_DROP, "LoadMap: bad fogNum %i in %s", fogNum, r_worldData.name);
		}
		// Shifts by one because slot 0 of the fog array means no fog: -1 in the file becomes 0,
		// and the first fog record becomes 1.
		surf->fogIndex = fogNum + 1;
		switch (GetInt(in, 8)) {
		case BSPSURF_PLANAR:
			ParseFace(in, CheckRuns(in, verts, indexes, true), surf);
			faces++;
			break;
		case BSPSURF_PATCH:
			ParsePatch(in, verts.data, verts.length / DRAWVERT_SIZE, surf);
			meshes++;
			break;
		case BSPSURF_TRIANGLE_SOUP:
			ParseTriangleSoup(in, CheckRuns(in, verts, indexes, true), surf);
			soups++;
			break;
		case BSPSURF_FLARE:
			ParseFlare(in, surf);
			flares++;
			break;
		default:
			ri.Error(ERR_DROP, "Bad surfaceType");
		}
		if (surf->data == &skipSurface) {
			surf->fogIndex = 0;
		}
		if (singleShader && !surf->shader->isSky) {
			surf->shader = tr.defaultShader;
		}
	}
	// Waits until the loop is done because it compares patches with each other and needs all the
	// grids in place.
	R_FixSharedVertexLodError();
	ri.Printf(PRINT_ALL, "...loaded %d faces, %i meshes, %i trisurfs, %i flares\n", faces, meshes, soups, flares);
}

void LoadLeafSurfaces(const lump_t &l)
{
	const int count = RecordCount(l, 4);
	r_worldData.numLeafSurfaces = count;
	r_worldData.leafSurfaces = StaticArray<worldSurface_t *>(count);
	for (int i = 0; i < count; i++) {
		const int n = GetInt(l.data, i * 4);
		if (n < 0 || n >= r_worldData.numSurfaces) {
			ri.Error(ERR_DROP, "LoadMap: bad leaf surface number %i in %s", n, r_worldData.name);
		}
		// Turns numbers into pointers, so the surfaces must be loaded first. Leafs later take runs
		// of this table.
		r_worldData.leafSurfaces[i] = &r_worldData.surfaces[n];
	}
}

void GetIntBounds(const byte *in, int ofs, vec3_t mins, vec3_t maxs)
{
	for (int j = 0; j < 3; j++) {
		mins[j] = (float)GetInt(in, ofs + 4 * j);
		maxs[j] = (float)GetInt(in, ofs + 12 + 4 * j);
	}
}

[[noreturn]] void BadChild(int child)
{
	ri.Error(ERR_DROP, "LoadMap: bad node child %i in %s", child, r_worldData.name);
}

// Sets the parents from the root down; a node reached twice (a loop, or
// a child shared by two parents) is refused, so every later walk ends.
void SetParents(void)
{
	worldNode_t *nodes = r_worldData.nodes;
	const int total = r_worldData.numNodes;
	// Each node is pushed at most once, because it is marked in seen first, so one slot per node
	// is enough. LoadTree makes sure there is at least one.
	worldNode_t **stack = (worldNode_t **)ri.Hunk_AllocateTempMemory((int)sizeof(worldNode_t *) * total);
	byte *seen = (byte *)ri.Hunk_AllocateTempMemory(total);
	memset(seen, 0, total);
	int depth = 0;
	stack[depth++] = &nodes[0];
	// The root is marked before the walk, so a child link back to node 0 counts as a loop too.
	seen[0] = 1;
	bool ok = true;
	while (depth && ok) {
		worldNode_t *node = stack[--depth];
		// Decision nodes carry contents -1 and leafs 0, as LoadTree sets them. A leaf has no
		// children to follow.
		if (node->contents != -1) {
			continue;
		}
		for (int c = 0; c < 2 && ok; c++) {
			worldNode_t *child = node->children[c];
			const int index = (int)(child - nodes);
			if (seen[index]) {
				ok = false;
				break;
			}
			seen[index] = 1;
			child->parent = node;
			stack[depth++] = child;
		}
	}
	// Both buffers are released before the error is raised, as no LumpSet owns them.
	ri.Hunk_FreeTempMemory(seen);
	ri.Hunk_FreeTempMemory(stack);
	if (!ok) {
		ri.Error(ERR_DROP, "LoadMap: bad node tree in %s", r_worldData.name);
	}
}

void LoadTree(const lump_t &nodeLump, const lump_t &leafLump)
{
	const int numNodes = RecordCount(nodeLump, NODE_SIZE);
	const int numLeafs = RecordCount(leafLump, LEAF_SIZE);
	// With no decision nodes the first leaf becomes the root, so one leaf is the least a tree can
	// have.
	if (!numLeafs) {
		ri.Error(ERR_DROP, "LoadMap: no leafs in %s", r_worldData.name);
	}
	r_worldData.numNodes = numNodes + numLeafs;
	r_worldData.numDecisionNodes = numNodes;
	r_worldData.nodes = StaticArray<worldNode_t>(numNodes + numLeafs);
	for (int i = 0; i < numNodes; i++) {
		const byte *in = nodeLump.data + i * NODE_SIZE;
		worldNode_t *out = &r_worldData.nodes[i];
		out->contents = -1;
		GetIntBounds(in, 12, out->mins, out->maxs);
		const int planeNum = GetInt(in, 0);
		if (planeNum < 0 || planeNum >= r_worldData.numPlanes) {
			ri.Error(ERR_DROP, "LoadMap: bad node plane %i in %s", planeNum, r_worldData.name);
		}
		out->plane = &r_worldData.planes[planeNum];
		for (int c = 0; c < 2; c++) {
			const int child = GetInt(in, 4 + 4 * c);
			// A negative child names a leaf as -1 - child, which cannot overflow even for the
			// lowest int. Leafs follow the nodes in the same array, so with 10 nodes a child of -3
			// is leaf 2, at slot 12.
			if (child >= numNodes || (child < 0 && -1 - child >= numLeafs)) {
				BadChild(child);
			}
			out->children[c] = &r_worldData.nodes[child >= 0 ? child : numNodes + (-1 - child)];
		}
	}
	for (int i = 0; i < numLeafs; i++) {
		const byte *in = leafLump.data + i * LEAF_SIZE;
		worldNode_t *out = &r_worldData.nodes[numNodes + i];
		out->contents = 0;
		out->cluster = GetInt(in, 0);
		out->area = GetInt(in, 4);
		// Clusters number leafs densely; a larger one would size the
		// all-visible row from the file's whim (or overflow the count).
		if (out->cluster >= numLeafs) {
			ri.Error(ERR_DROP, "LoadMap: bad leaf cluster %i in %s", out->cluster, r_worldData.name);
		}
		GetIntBounds(in, 8, out->mins, out->maxs);
		const int first = GetInt(in, 32), num = GetInt(in, 36);
		if (first < 0 || num < 0 || first > r_worldData.numLeafSurfaces ||
		    num > r_worldData.numLeafSurfaces - first) {
			ri.Error(ERR_DROP, "LoadMap: bad leaf surface range in %s", r_worldData.name);
		}
		out->firstLeafSurface = r_worldData.leafSurfaces + first;
		out->numLeafSurfaces = num;
		// Ends as the highest cluster plus one, counting from the zero set at the start of the
		// load. LoadVisibility sizes its row from it; negative clusters do not raise it.
		if (out->cluster >= r_worldData.numClusters) {
			r_worldData.numClusters = out->cluster + 1;
		}
	}
	SetParents();
}

void LoadFogs(const lump_t &fogLump, const lump_t &brushLump, const lump_t &sideLump)
{
	const int count = RecordCount(fogLump, FOG_SIZE);
	if (count >= MAX_WORLD_FOGS) {
		ri.Error(ERR_DROP, "LoadMap: too many fogs (%i) in %s", count, r_worldData.name);
	}
	r_worldData.numFogs = count + 1;
	r_worldData.fogs = StaticArray<worldFog_t>(count + 1);
	if (!count) {
		return;
	}
	const int numBrushes = RecordCount(brushLump, BRUSH_SIZE);
	const int numSides = RecordCount(sideLump, BRUSHSIDE_SIZE);
	// Checks the plane number but not the side number, which the callers must have checked against
	// numSides.
	auto sidePlane = [&](int side) -> const plane_t & {
		const int planeNum = GetInt(sideLump.data, side * BRUSHSIDE_SIZE);
		if (planeNum < 0 || planeNum >= r_worldData.numPlanes) {
			ri.Error(ERR_DROP, "fog brush side plane out of range");
		}
		return r_worldData.planes[planeNum];
	};
	for (int k = 0; k < count; k++) {
		const byte *in = fogLump.data + k * FOG_SIZE;
		worldFog_t *out = &r_worldData.fogs[k + 1];
		const int brushNum = GetInt(in, 64);
		out->originalBrushNumber = brushNum;
		// The unsigned compare also catches negatives: -1 becomes 4294967295. With no brushes in
		// the map every number fails.
		if ((unsigned)brushNum >= (unsigned)numBrushes) {
			ri.Error(ERR_DROP, "fog brushNumber out of range");
		}
		const int firstSide = GetInt(brushLump.data, brushNum * BRUSH_SIZE);
		// The bounds below read six sides. If the lump holds fewer, numSides - 6 is negative and
		// any remaining start is refused.
		if (firstSide < 0 || firstSide > numSides - 6) {
			ri.Error(ERR_DROP, "fog brush sideNumber out of range");
		}
		for (int axis = 0; axis < 3; axis++) {
			// Sides are read in pairs per axis, low then high. The low side faces the negative
			// way, so its distance is negated: a box starting at x = -64 has a distance of 64
			// there.
			out->bounds[0][axis] = -sidePlane(firstSide + 2 * axis).dist;
			out->bounds[1][axis] = sidePlane(firstSide + 2 * axis + 1).dist;
		}
		char name[64];
		memcpy(name, in, 64);
		name[63] = 0;
		const shader_t *shader = R_FindShader(name, -1, 1, 1, 1);
		out->parms = shader->fogParms;
		out->colorInt = ColorBytes4(shader->fogParms.color[0] * tr.identityLight,
		                            shader->fogParms.color[1] * tr.identityLight,
		                            shader->fogParms.color[2] * tr.identityLight, 1.0f);
		// Kept at 1 or more, so the division below cannot hit zero. A depth of 100 gives a scale
		// of 1 / 800.
		const float depth = shader->fogParms.depthForOpaque < 1 ? 1 : shader->fogParms.depthForOpaque;
		out->tcScale = 1.0f / (depth * 8);
		const int visibleSide = GetInt(in, 68);
		if (visibleSide == -1) {
			out->hasSurface = 0;
			continue;
		}
		if (visibleSide < 0 || visibleSide >= numSides - firstSide) {
			ri.Error(ERR_DROP, "fog visibleSide out of range");
		}
		const plane_t &plane = sidePlane(firstSide + visibleSide);
		out->hasSurface = 1;
		for (int j = 0; j < 3; j++) {
			// Normal and distance are negated together, which keeps the same plane but turns it to
			// face the other way.
			out->surface[j] = -plane.normal[j];
		}
		out->surface[3] = -plane.dist;
	}
}

void LoadBrushModels(const lump_t &l)
{
	const int count = RecordCount(l, MODEL_SIZE);
	r_worldData.numBModels = count;
	r_worldData.bmodels = StaticArray<brushModel_t>(count);
	for (int i = 0; i < count; i++) {
		const byte *in = l.data + i * MODEL_SIZE;
		brushModel_t *out = &r_worldData.bmodels[i];
		model_t *model = R_AllocModel();
		if (!model) {
			ri.Error(ERR_DROP, "LoadMap: too many models in %s", r_worldData.name);
		}
		model->type = MOD_BRUSH;
		model->bmodel = out;
		// Inline models are named by their number in the lump, "*0", "*1" and so on, and the model
		// points at the world's record rather than holding a copy.
		Com_sprintf(model->name, sizeof(model->name), "*%d", i);
		GetVec3(in, 0, out->bounds[0]);
		GetVec3(in, 12, out->bounds[1]);
		const int first = GetInt(in, 24), num = GetInt(in, 28);
		if (first < 0 || num < 0 || first > r_worldData.numSurfaces || num > r_worldData.numSurfaces - first) {
			ri.Error(ERR_DROP, "LoadMap: bad model surface range in %s", r_worldData.name);
		}
		out->firstSurface = r_worldData.surfaces + first;
		out->numSurfaces = num;
	}
}

void LoadVisibility(const lump_t &l)
{
	const int leafClusters = r_worldData.numClusters;
	int numClusters = leafClusters, clusterBytes = 0;
	if (l.length) {
		if (l.length < 8) {
			FunnyLump();
		}
		numClusters = GetInt(l.data, 0);
		clusterBytes = GetInt(l.data, 4);
		// The product is taken in 64 bits, as 65536 * 65536 would wrap to 0 in 32. A row also
		// needs a bit per cluster: 100 clusters need at least 13 bytes.
		if (numClusters < 0 || clusterBytes < 0 ||
		    (long long)numClusters * clusterBytes > (long long)l.length - 8 ||
		    (long long)clusterBytes * 8 < numClusters) {
			ri.Error(ERR_DROP, "LoadMap: bad visibility size in %s", r_worldData.name);
		}
	}
	// The all-visible row stands in for any row the walk may ask for.
	const int widest = numClusters > leafClusters ? numClusters : leafClusters;
	// Rounds up to whole groups of 64 clusters: 100 becomes 128, or 16 bytes. A longer row in the
	// file wins.
	const int rowBytes = ((widest + 63) & ~63) / 8 > clusterBytes ? ((widest + 63) & ~63) / 8 : clusterBytes;
	r_worldData.novis = (byte *)ri.StaticMalloc(rowBytes > 0 ? rowBytes : 1);
	memset(r_worldData.novis, 0xff, rowBytes > 0 ? rowBytes : 1);
	// Without a lump, vis stays null and the cluster count taken from the leafs stands.
	if (!l.length) {
		return;
	}
	r_worldData.numClusters = numClusters;
	r_worldData.clusterBytes = clusterBytes;
	// Visibility supplied from outside replaces the rows, but the cluster count and row size still
	// come from the file.
	if (tr.externalVisData) {
		r_worldData.vis = tr.externalVisData;
	} else {
		// The rows are copied because the lump's temporary memory is freed as soon as this
		// converter returns.
		byte *copy = (byte *)ri.StaticMalloc(l.length - 8);
		memcpy(copy, l.data + 8, l.length - 8);
		r_worldData.vis = copy;
	}
}

}  // namespace

void R_ShiftLightBytes(const byte in[4], byte out[4])
{
	// Positive when the map asks for more brightening than the display side supplies, which is
	// then baked into the bytes.
	const int shift = r_mapOverBrightBits->integer - tr.overbrightBits;
	int rgb[3];
	for (int c = 0; c < 3; c++) {
		// A negative shift darkens instead: shifting by it is undefined.
		rgb[c] = shift >= 0 ? in[c] << (shift > 8 ? 8 : shift) : in[c] >> (-shift > 8 ? 8 : -shift);
	}
	const int most = rgb[0] > rgb[1] ? (rgb[0] > rgb[2] ? rgb[0] : rgb[2]) : (rgb[1] > rgb[2] ? rgb[1] : rgb[2]);
	// The OR exceeds 255 exactly when one of the three does. Scaling all by the largest keeps the
	// hue: 100, 50, 25 shifted by 2 is 400, 200, 100, which becomes 255, 127, 63.
	if ((rgb[0] | rgb[1] | rgb[2]) > 255) {
		for (int c = 0; c < 3; c++) {
			rgb[c] = rgb[c] * 255 / most;
		}
	}
	out[0] = (byte)rgb[0];
	out[1] = (byte)rgb[1];
	out[2] = (byte)rgb[2];
	out[3] = in[3];
}

void R_ClearWorld(void)
{
	tr.world = nullptr;
	// Dropped here but left alone by RE_LoadWorldMap, whose LoadVisibility still has to read it.
	tr.externalVisData = nullptr;
	tr.numSLights = 0;  // their leaves go with the world
	memset(&r_worldData, 0, sizeof(r_worldData));
}

const char *R_WorldBaseName(void)
{
	return tr.world ? r_worldData.baseName : nullptr;
}

void RE_LoadWorldMap(const char *name)
{
	VectorSet(tr.sunDirection, 0.45f, 0.3f, 0.9f);
	VectorNormalize(tr.sunDirection);

	fileHandle_t f;
	const int fileLength = ri.FS_FOpenFileRead(name, &f, qtrue, qtrue);
	if (fileLength <= 0) {
		ri.Error(ERR_DROP, "RE_LoadWorldMap: %s not found", name);
	}
	// The file closes however the load ends.
	struct Closer {
		fileHandle_t f;
		~Closer() { ri.FS_FCloseFile(f); }
	} closer{f};

	byte header[HEADER_SIZE];
	if (ri.FS_Read(header, HEADER_SIZE, f) != HEADER_SIZE) {
		ri.Error(ERR_DROP, "RE_LoadWorldMap: %s has wrong version number (%i should be %i)", name, 0, BSP_VERSION);
	}
	// The old world is withdrawn before anything is converted, so a load that raises leaves
	// tr.world null instead of pointing at half-filled records.
	tr.world = nullptr;
	tr.numSLights = 0;
	memset(&r_worldData, 0, sizeof(r_worldData));
	Q_strncpyz(r_worldData.name, name, sizeof(r_worldData.name));
	char base[64];
	Q_strncpyz(base, COM_SkipPath(name), sizeof(base));
	COM_StripExtension(base, r_worldData.baseName);
	tr.numLightmaps = 0;
	tr.refdef.numDrawSurfs = 0;

	const int version = GetInt(header, 4);
	if (version != BSP_VERSION) {
		ri.Error(ERR_DROP, "RE_LoadWorldMap: %s has wrong version number (%i should be %i)", name, version,
		         BSP_VERSION);
	}
	// A group's lumps are read in the order they lie in the file: going back
	// in a pk3 entry means reading it again from its start.
	auto load = [&](std::initializer_list<int> nums, auto convert) {
		LumpSet set;
		const int *lumps = nums.begin();
		const int count = (int)nums.size();
		const auto offset = [&](int k) { return GetInt(header, 12 + lumps[k] * 8); };
		// An insertion sort on file offsets. Lumps at 5000, 2000 and 3000 give the order 1, 2, 0.
		// Each still lands in its own slot of the set, so converters see them as listed in nums. A
		// group can hold three at most.
		int order[3] = {0, 1, 2};
		for (int i = 1; i < count; i++) {
			for (int j = i; j > 0 && offset(order[j]) < offset(order[j - 1]); j--) {
				std::swap(order[j], order[j - 1]);
			}
		}
		for (int k = 0; k < count; k++) {
			R_LoadLump(f, fileLength, header, lumps[order[k]], &set.lumps[order[k]]);
		}
		convert(set.lumps);
	};
	// The order of these groups matters: surfaces need shaders and lightmaps, leafs need the
	// surface table, nodes and fogs need planes, and visibility needs the leafs' cluster count.
	load({LUMP_SHADERS}, [](lump_t *l) { LoadShaders(l[0]); });
	load({LUMP_PLANES}, [](lump_t *l) { LoadPlanes(l[0]); });
	load({LUMP_LIGHTMAPS}, [](lump_t *l) { LoadLightmaps(l[0]); });
	// Surfaces check their fog numbers against the fog lump's record count,
	// which the directory gives without reading the lump.
	const lump_t fogDirectory = {nullptr, GetInt(header, 12 + LUMP_FOGS * 8 + 4)};
	if (fogDirectory.length < 0) {
		FunnyLump();
	}
	const int numFogRecords = RecordCount(fogDirectory, FOG_SIZE);
	load({LUMP_SURFACES, LUMP_DRAWVERTS, LUMP_DRAWINDEXES},
	     [&](lump_t *l) { LoadSurfaces(l[0], l[1], l[2], numFogRecords); });
	load({LUMP_LEAFSURFACES}, [](lump_t *l) { LoadLeafSurfaces(l[0]); });
	// The group lists leafs first, so the arguments are swapped back for LoadTree.
	load({LUMP_LEAFS, LUMP_NODES}, [](lump_t *l) { LoadTree(l[1], l[0]); });
	load({LUMP_FOGS, LUMP_BRUSHES, LUMP_BRUSHSIDES}, [](lump_t *l) { LoadFogs(l[0], l[1], l[2]); });
	load({LUMP_MODELS}, [](lump_t *l) { LoadBrushModels(l[0]); });
	load({LUMP_VISIBILITY}, [](lump_t *l) { LoadVisibility(l[0]); });
	load({LUMP_LIGHTGRID}, [](lump_t *l) { R_LoadLightGrid(l[0].data, l[0].length); });
	load({LUMP_SPHERELIGHTS}, [](lump_t *l) { R_LoadSphereLights(l[0].data, l[0].length); });
	load({LUMP_SPHERELIGHTVIS}, [](lump_t *l) { R_LoadSphereLightVis(l[0].data, l[0].length); });

	// Published once all the lumps have been converted, and before the sphere lights are set up.
	tr.world = &r_worldData;
	R_Sphere_InitLights();
}

worldFog_t *R_WorldFogs(int *numFogs)
{
	// The count includes the empty slot 0, so a loaded map without fogs still reports 1. With no
	// world it is 0 and the array is null.
	bspWorld_t *world = R_World();
	*numFogs = world ? world->numFogs : 0;
	return world ? world->fogs : nullptr;
}
