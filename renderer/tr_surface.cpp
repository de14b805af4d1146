// The tessellators by surface type: the world's faces, grids and soups,
// scene polygons, the entity shapes, display lists, and the quad stamps the
// deforms and sprites share; the other types draw nothing until their
// tessellators arrive.
#include <cmath>
#include <cstring>

#include "renderer/tr_model.h"
#include "renderer/tr_swipe.h"
#include "renderer/tr_world.h"

// Appends a quad centred on origin, where left and up are half its extent, so the corners lie at
// origin plus or minus each. Corner 0 (left and up) takes s1, t1 and the opposite corner 2 takes
// s2, t2.
void RB_AddQuadStampExt(const vec3_t origin, const vec3_t left, const vec3_t up, const byte color[4], float s1,
                        float t1, float s2, float t2)
{
	// Room is checked before the counts are read, since the check may flush the batch and so move
	// the place where the quad goes.
	RB_CheckOverflow(4, 6);
	const int v = tess.numVertexes;
	const int ndx = tess.numIndexes;
	const unsigned quad[6] = {0, 1, 3, 3, 1, 2};
	for (int k = 0; k < 6; k++) {
		tess.indexes[ndx + k] = (unsigned)v + quad[k];
	}
	const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
	const float st[4][2] = {{s1, t1}, {s2, t1}, {s2, t2}, {s1, t2}};
	const float *forward = backEnd.viewParms.orientation.axis[0];
	for (int k = 0; k < 4; k++) {
		for (int c = 0; c < 3; c++) {
			tess.xyz[v + k][c] = origin[c] + signs[k][0] * left[c] + signs[k][1] * up[c];
			// The stamp is taken to face the viewer, so its normal is the reversed view direction.
			tess.normal[v + k][c] = -forward[c];
		}
		// Both texture coordinate sets get the same values, so a stage reading the second set
		// finds the stamp mapped too.
		for (int pair = 0; pair < 2; pair++) {
			tess.texCoords[v + k][pair][0] = st[k][0];
			tess.texCoords[v + k][pair][1] = st[k][1];
		}
		memcpy(tess.vertexColors[v + k], color, 4);
	}
	tess.numVertexes += 4;
	tess.numIndexes += 6;
	tess.vertexColorsValid = 1;
}

void RB_AddQuadStamp(const vec3_t origin, const vec3_t left, const vec3_t up, const byte color[4])
{
	RB_AddQuadStampExt(origin, left, up, color, 0, 0, 1, 1);
}

static void RB_SurfaceBad(void *)
{
	ri.Printf(PRINT_ALL, "Bad surface tesselated.\n");
}

static void RB_SurfaceSkip(void *) {}

// A scene polygon: its vertices as a fan.
static void RB_SurfacePolychain(void *surface)
{
	const renderPoly_t *poly = (const renderPoly_t *)surface;
	// A fan of n vertices has n - 2 triangles: 4 vertices need 6 indexes, 0 1 2 and 0 2 3.
	RB_CheckOverflow(poly->numVerts, 3 * (poly->numVerts - 2));
	const int first = tess.numVertexes;
	for (int i = 0; i < poly->numVerts; i++) {
		const polyVert_t &v = poly->verts[i];
		const int at = first + i;
		VectorCopy(v.xyz, tess.xyz[at]);
		tess.texCoords[at][0][0] = v.st[0];
		tess.texCoords[at][0][1] = v.st[1];
		memcpy(tess.vertexColors[at], v.modulate, 4);
	}
	tess.vertexColorsValid = 1;
	for (int i = 0; i < poly->numVerts - 2; i++) {
		tess.indexes[tess.numIndexes + 0] = first;
		tess.indexes[tess.numIndexes + 1] = first + i + 1;
		tess.indexes[tess.numIndexes + 2] = first + i + 2;
		tess.numIndexes += 3;
	}
	tess.numVertexes += poly->numVerts;
}

namespace {

// Past this many the rings of one rail are finer than any screen shows.
constexpr int MAX_RAIL_SEGMENTS = 65536;

// The comparisons are strict, so both counts stay below their limits after the addition and the
// last slot remains unused.
bool Fits(int verts, int indexes)
{
	return tess.numVertexes + verts < SHADER_MAX_VERTEXES && tess.numIndexes + indexes < SHADER_MAX_INDEXES;
}

// Must come before a caller reads tess.numVertexes as its base, because the overflow path may
// restart the batch.
void Reserve(int verts, int indexes)
{
	if (!Fits(verts, indexes)) {
		RB_CheckOverflow(verts, indexes);
	}
}

// The world surfaces' dynamic lights join the batch's, unless its shader
// takes none.
void AddDlightBits(const unsigned dlightBits[2])
{
	// Each surface holds one light mask per frame buffer; the back end reads the one of the frame
	// it is drawing.
	tess.dlightBits |= dlightBits[backEnd.smpFrame];
	if (tess.shader && (tess.shader->surfaceFlags & (SURF_SKY | SURF_NODLIGHT))) {
		tess.dlightBits = 0;
	}
}

bool NeedsNormals(void)
{
	return (tess.shader && (tess.shader->needsNormal || tess.shader->hasLightingDiffuse)) ||
	       backEnd.refdef.num_dlights > 0;
}

void RB_SurfaceFace(void *surface)
{
	srfSurfaceFace_t *face = (srfSurfaceFace_t *)surface;
	Reserve(face->numPoints, face->numIndices);
	AddDlightBits(face->dlightBits);
	const int first = tess.numVertexes;
	// The indexes lie in the same block as the face, ofsIndices bytes from its start, and count
	// from the face's own first point, hence the addition of first.
	const int *indexes = (const int *)((const byte *)face + face->ofsIndices);
	for (int i = 0; i < face->numIndices; i++) {
		tess.indexes[tess.numIndexes + i] = first + indexes[i];
	}
	tess.numIndexes += face->numIndices;
	const bool normals = NeedsNormals();
	for (int i = 0; i < face->numPoints; i++) {
		// A point is a run of floats: position in 0 to 2, texture coordinates in 3 and 4, lightmap
		// coordinates in 5 and 6, and four colour bytes in the storage of 7. The colour is copied
		// as raw bytes, never read as a float.
		const float *v = face->points[i];
		const int at = first + i;
		VectorCopy(v, tess.xyz[at]);
		if (normals) {
			// A face is flat, so the normal of its plane serves all its points.
			VectorCopy(face->plane.normal, tess.normal[at]);
		}
		tess.texCoords[at][0][0] = v[3];
		tess.texCoords[at][0][1] = v[4];
		tess.texCoords[at][1][0] = v[5];
		tess.texCoords[at][1][1] = v[6];
		memcpy(tess.vertexColors[at], &v[7], 4);
	}
	tess.numVertexes += face->numPoints;
}

// Draws a soup with fewer vertices as it gets less important in view. The first n vertices are
// kept and triangles using later ones are redirected to kept ones. The lightmap fields of the
// vertices carry the detail data here, which is why no second texture coordinate set is written.
void RB_SurfaceTriangles(void *surface)
{
	srfTriangles_t *tri = (srfTriangles_t *)surface;
	AddDlightBits(tri->dlightBits);
	// An empty soup leaves here, before vertex 0 is read for its minimum.
	if (!tri->numVerts) {
		return;
	}
	const drawVert_t *verts = tri->verts;
	// Vertex 0 holds the minimum count, 1 the scale, 2 the bias.
	const float scale = tri->numVerts > 1 ? verts[1].lightmap[1] : 1;
	const float bias = tri->numVerts > 2 ? verts[2].lightmap[1] : 0;
	const float lod = R_CalcLodInView(&backEnd.viewParms, tri->localOrigin, tri->radius * 1.5f, scale, bias);
	// The map's own floats: saturated, so a huge or broken one cannot
	// reach an undefined conversion.
	int n = R_SaturateToInt(tri->numVerts * lod);
	const int minimum = R_SaturateToInt(verts[0].lightmap[1]);
	// The minimum is applied first and the vertex count last, so the count wins when they
	// conflict. With 100 vertices, a factor of 0.4 and a minimum of 50, n goes from 40 to 50; a
	// minimum of 200 would end at 100.
	if (n < minimum) {
		n = minimum;
	}
	n = n > tri->numVerts ? tri->numVerts : n;
	if (n < 1) {
		return;
	}
	// The full index count is reserved even for a reduced soup, which can only use that many or
	// fewer.
	Reserve(n, tri->numIndexes);
	const int first = tess.numVertexes;
	if (n == tri->numVerts) {
		for (int i = 0; i < tri->numIndexes; i++) {
			tess.indexes[tess.numIndexes + i] = first + tri->indexes[i];
		}
		tess.numIndexes += tri->numIndexes;
	} else {
		// Sized by the soup: the loader lets any vertex count through, and
		// its collapse targets each lie below their own vertex.
		int *remap = (int *)ri.Hunk_AllocateTempMemory((int)sizeof(int) * tri->numVerts);
		for (int i = 0; i < tri->numVerts; i++) {
			int target;
			// The collapse target is an integer kept in the bits of a float field, so it is copied
			// out, not converted.
			memcpy(&target, &verts[i].lightmap[0], 4);
			// Ascending order matters: a target lies below its vertex, so its entry is already
			// final. With n = 4, if vertex 5 collapses to 2 and vertex 6 to 5, both end at 2.
			remap[i] = i < n ? i : remap[target];
		}
		for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
			const int a = remap[tri->indexes[i]], b = remap[tri->indexes[i + 1]], c = remap[tri->indexes[i + 2]];
			// A triangle with two corners merged has no area and is dropped.
			if (a == b || b == c || a == c) {
				continue;
			}
			tess.indexes[tess.numIndexes++] = first + a;
			tess.indexes[tess.numIndexes++] = first + b;
			tess.indexes[tess.numIndexes++] = first + c;
		}
		ri.Hunk_FreeTempMemory(remap);
	}
	const bool normals = NeedsNormals();
	for (int i = 0; i < n; i++) {
		const int at = first + i;
		VectorCopy(verts[i].xyz, tess.xyz[at]);
		if (normals) {
			VectorCopy(verts[i].normal, tess.normal[at]);
		}
		tess.texCoords[at][0][0] = verts[i].st[0];
		tess.texCoords[at][0][1] = verts[i].st[1];
		memcpy(tess.vertexColors[at], verts[i].color, 4);
	}
	tess.vertexColorsValid = 1;
	tess.numVertexes += n;
}

// Gives the error threshold for a grid: its detail origin is moved to world space through the
// current orientation, and the depth along the view axis, less the grid's radius, divides
// r_lodCurveError. At a value of 250, a depth of 600 and a radius of 100 the result is 0.5.
float GridLodError(const srfGridMesh_t *grid)
{
	vec3_t world;
	const viewOrientation_t &ori = backEnd.ori;
	for (int k = 0; k < 3; k++) {
		world[k] = ori.origin[k] + grid->lodOrigin[0] * ori.axis[0][k] + grid->lodOrigin[1] * ori.axis[1][k] +
		           grid->lodOrigin[2] * ori.axis[2][k];
	}
	vec3_t delta;
	VectorSubtract(world, backEnd.viewParms.orientation.origin, delta);
	float d = fabsf(DotProduct(delta, backEnd.viewParms.orientation.axis[0])) - grid->lodRadius;
	// The floor of 1 avoids a division by zero or a negative distance when the view is within the
	// radius, and caps the threshold at the setting itself.
	d = d < 1 ? 1 : d;
	return r_lodCurveError->value / d;
}

void RB_SurfaceGrid(void *surface)
{
	srfGridMesh_t *grid = (srfGridMesh_t *)surface;
	AddDlightBits(grid->dlightBits);
	const float lodError = GridLodError(grid);
	int widthTable[MAX_RENDER_GRID_SIZE], heightTable[MAX_RENDER_GRID_SIZE];
	int lodWidth = 0, lodHeight = 0;
	for (int i = 0; i < grid->width; i++) {
		// A column stays if its error is within the threshold, which grows as the view comes
		// closer, so near grids keep more. The first and last are kept regardless, so the outline
		// of the patch does not shrink. Rows below follow the same rule.
		if (i == 0 || i == grid->width - 1 || grid->widthLodError[i] <= lodError) {
			widthTable[lodWidth++] = i;
		}
	}
	for (int i = 0; i < grid->height; i++) {
		if (i == 0 || i == grid->height - 1 || grid->heightLodError[i] <= lodError) {
			heightTable[lodHeight++] = i;
		}
	}
	const bool normals = NeedsNormals();
	int used = 0;
	while (used < lodHeight - 1) {
		int vrows, irows;
		for (;;) {
			// Counts how many vertex rows and how many rows of quads still fit. Two vertex rows
			// and one quad row are the least that can draw anything; below that the batch is
			// flushed and reopened with the same shader and fog.
			vrows = (SHADER_MAX_VERTEXES - tess.numVertexes) / lodWidth;
			irows = (SHADER_MAX_INDEXES - tess.numIndexes) / (lodWidth * 6);
			if (vrows >= 2 && irows >= 1) {
				break;
			}
			RB_EndSurface();
			RB_BeginSurface(tess.shader, tess.fogNum);
		}
		int rows = irows;
		// The number of vertex rows is held to what both arrays can take: with room for 10 quad
		// rows but only 6 vertex rows, 5 are emitted.
		if (vrows < irows + 1) {
			rows = vrows - 1;
		}
		if (used + rows > lodHeight) {
			rows = lodHeight - used;
		}
		const int first = tess.numVertexes;
		for (int i = 0; i < rows; i++) {
			for (int j = 0; j < lodWidth; j++) {
				// The tables turn reduced positions into the grid's own rows and columns; the
				// stride is still the full width.
				const drawVert_t &dv = grid->verts[heightTable[used + i] * grid->width + widthTable[j]];
				const int at = tess.numVertexes++;
				VectorCopy(dv.xyz, tess.xyz[at]);
				tess.texCoords[at][0][0] = dv.st[0];
				tess.texCoords[at][0][1] = dv.st[1];
				tess.texCoords[at][1][0] = dv.lightmap[0];
				tess.texCoords[at][1][1] = dv.lightmap[1];
				if (normals) {
					VectorCopy(dv.normal, tess.normal[at]);
				}
				memcpy(tess.vertexColors[at], dv.color, 4);
			}
		}
		for (int i = 0; i + 1 < rows; i++) {
			for (int j = 0; j + 1 < lodWidth; j++) {
				// With 5 columns and first at 0, the first cell has corners 0, 1, 5 and 6 and
				// gives triangles 0 5 1 and 1 5 6.
				const int tl = first + i * lodWidth + j, tr2 = tl + 1, bl = tl + lodWidth, br = bl + 1;
				const int tri[6] = {tl, bl, tr2, tr2, bl, br};
				for (int k = 0; k < 6; k++) {
					tess.indexes[tess.numIndexes++] = tri[k];
				}
			}
		}
		// Advances by one less than was emitted, so the last row of this piece is emitted again as
		// the first of the next and no gap opens. Nine rows in pieces of 5 go out as 0 to 4 and 4
		// to 8.
		used += rows - 1;
	}
}

void RB_SurfaceFlare(void *) {}

// --- entity shapes: they read the back end's current entity ---

const refEntity_t &CurrentEntity(void)
{
	return backEnd.currentEntity->e;
}

void RB_SurfaceSpriteEntity(void)
{
	const refEntity_t &e = CurrentEntity();
	const viewOrientation_t &view = backEnd.viewParms.orientation;
	vec3_t left, up;
	if (e.rotation == 0) {
		VectorScale(view.axis[1], e.radius, left);
		VectorScale(view.axis[2], e.radius, up);
	} else {
		const float a = e.rotation / 180 * (float)M_PI;
		const float c = cosf(a) * e.radius, s = sinf(a) * e.radius;
		for (int k = 0; k < 3; k++) {
			// Turns the view's left and up axes within the screen plane by the angle in degrees:
			// at 90, left becomes minus the view's up and up becomes the view's left.
			left[k] = view.axis[1][k] * c - view.axis[2][k] * s;
			up[k] = view.axis[2][k] * c + view.axis[1][k] * s;
		}
	}
	// A mirrored view reverses winding; flipping one axis reverses the quad as well, so it still
	// faces the right way.
	if (backEnd.viewParms.isMirror) {
		VectorNegate(left, left);
	}
	RB_AddQuadStamp(e.origin, left, up, e.shaderRGBA);
}

// A red hexagonal tube from origin to oldorigin, drawn at once.
void RB_SurfaceBeam(void)
{
	const refEntity_t &e = CurrentEntity();
	vec3_t dir;
	VectorSubtract(e.oldorigin, e.origin, dir);
	// With both ends in one place there is no direction to build a tube around.
	if (VectorNormalize(dir) == 0) {
		return;
	}
	vec3_t perp, start[6], end[6];
	PerpendicularVector(perp, dir);
	VectorScale(perp, 4, perp);
	for (int k = 0; k < 6; k++) {
		vec3_t offset;
		// The six corners lie 60 degrees apart on a circle of radius 4 around the beam, and the
		// same offset serves both ends.
		RotatePointAroundVector(offset, dir, perp, 60.0f * k);
		VectorAdd(e.origin, offset, start[k]);
		VectorAdd(e.oldorigin, offset, end[k]);
	}
	GL_Bind(tr.whiteImage);
	GL_State(GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE);
	zglColor3f(1, 0, 0);
	zglBegin(GL_TRIANGLE_STRIP);
	// The seventh step wraps to corner 0 and closes the tube: 14 vertices, 12 triangles.
	for (int k = 0; k <= 6; k++) {
		zglVertex3fv(start[k % 6]);
		zglVertex3fv(end[k % 6]);
	}
	zglEnd();
}

// The two triangles of the four vertices from v on, which it counts.
void CloseQuad(int v, const int order[6])
{
	for (int k = 0; k < 6; k++) {
		tess.indexes[tess.numIndexes + k] = v + order[k];
	}
	tess.numVertexes += 4;
	tess.numIndexes += 6;
}

void RailCoreQuad(const vec3_t start, const vec3_t end, const vec3_t side, int len, float halfWidth)
{
	Reserve(4, 6);
	const refEntity_t &e = CurrentEntity();
	const int v = tess.numVertexes;
	// The corners run start, start, end, end with alternating sides, which is the order the index
	// list below expects.
	const float ends[4][2] = {{1, 0}, {-1, 0}, {1, 1}, {-1, 1}};  // side sign, at end
	for (int k = 0; k < 4; k++) {
		const float *from = ends[k][1] ? end : start;
		VectorMA(from, ends[k][0] * halfWidth, side, tess.xyz[v + k]);
		// The texture repeats every 256 units, so a length of 1024 gives 4 repeats.
		tess.texCoords[v + k][0][0] = ends[k][1] ? len / 256.0f : 0;
		tess.texCoords[v + k][0][1] = ends[k][0] > 0 ? 0 : 1;
		for (int c = 0; c < 3; c++) {
			// Only the first corner is darkened, to a quarter: 200 becomes 50. The colour then
			// blends across the quad from there.
			tess.vertexColors[v + k][c] = k ? e.shaderRGBA[c] : (byte)(e.shaderRGBA[c] * 0.25f);
		}
	}
	static const int quad[6] = {0, 1, 2, 2, 1, 3};
	CloseQuad(v, quad);
	tess.vertexColorsValid = 1;
}

// The side of a line seen from the view: across it and across the sight line.
void ViewSide(const vec3_t start, const vec3_t end, vec3_t right)
{
	vec3_t toStart, toEnd;
	VectorSubtract(start, backEnd.viewParms.orientation.origin, toStart);
	VectorNormalize(toStart);
	VectorSubtract(end, backEnd.viewParms.orientation.origin, toEnd);
	VectorNormalize(toEnd);
	// The cross product of the two sight lines is perpendicular to the plane through the eye and
	// both ends, so a quad widened along it shows its full width to the viewer.
	CrossProduct(toStart, toEnd, right);
	VectorNormalize(right);
}

void RB_SurfaceRailCore(void)
{
	const refEntity_t &e = CurrentEntity();
	vec3_t delta, right;
	VectorSubtract(e.origin, e.oldorigin, delta);
	ViewSide(e.oldorigin, e.origin, right);
	// The setting is passed as a half width: a value of 6 draws a core 12 units wide.
	RailCoreQuad(e.oldorigin, e.origin, right, R_SaturateToInt(VectorLength(delta)), r_railCoreWidth->value);
}

void RB_SurfaceRailRings(void)
{
	const refEntity_t &e = CurrentEntity();
	vec3_t dir, right, up;
	VectorSubtract(e.origin, e.oldorigin, dir);
	// VectorNormalize returns the length and leaves dir as a unit vector, which the lines below
	// depend on.
	const int len = R_SaturateToInt(VectorNormalize(dir));
	MakeNormalVectors(dir, right, up);
	const float segment = r_railSegmentLength->value;
	// A segment length of zero or less would break the division and gives a single ring instead.
	int segments = segment > 0 ? R_SaturateToInt(len / segment) : 1;
	// Ends a world apart or a tiny segment length must not keep the
	// frame drawing rings nobody could tell apart.
	segments = segments < 1 ? 1 : segments > MAX_RAIL_SEGMENTS ? MAX_RAIL_SEGMENTS : segments;
	// From here on dir is the step from one ring to the next.
	VectorScale(dir, segment, dir);
	// With several segments the rings skip both ends of the rail: for a length of 320 and segments
	// of 32, 9 rings are drawn, at 32 through 288. A single segment draws its one ring at
	// oldorigin.
	const int drawn = segments > 1 ? segments - 1 : segments;
	const float width = r_railWidth->value * 0.25f;
	vec3_t points[4];
	for (int k = 0; k < 4; k++) {
		// The corners sit at 45, 135, 225 and 315 degrees around the rail, making each ring a
		// textured square across it.
		const float a = (float)M_PI / 4 + k * (float)M_PI / 2;
		for (int c = 0; c < 3; c++) {
			points[k][c] = e.oldorigin[c] + (right[c] * cosf(a) + up[c] * sinf(a)) * width;
			if (segments > 1) {
				points[k][c] += dir[c];
			}
		}
	}
	const float st[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
	for (int i = 0; i < drawn; i++) {
		// Room is reserved per ring, since a long rail can need more than one batch holds.
		Reserve(4, 6);
		const int v = tess.numVertexes;
		for (int k = 0; k < 4; k++) {
			VectorCopy(points[k], tess.xyz[v + k]);
			tess.texCoords[v + k][0][0] = st[k][0];
			tess.texCoords[v + k][0][1] = st[k][1];
			memcpy(tess.vertexColors[v + k], e.shaderRGBA, 3);
			VectorAdd(points[k], dir, points[k]);
		}
		static const int quad[6] = {0, 1, 3, 3, 1, 2};
		CloseQuad(v, quad);
	}
	tess.vertexColorsValid = 1;
}

void RB_SurfaceLightningBolt(void)
{
	const refEntity_t &e = CurrentEntity();
	vec3_t dir, right;
	VectorSubtract(e.oldorigin, e.origin, dir);
	const int len = R_SaturateToInt(VectorNormalize(dir));
	ViewSide(e.origin, e.oldorigin, right);
	// Four quads turned 45 degrees apart about the bolt form a star, so it looks solid from any
	// side. Four are enough, because a half turn would bring a quad back onto itself.
	for (int i = 0; i < 4; i++) {
		RailCoreQuad(e.origin, e.oldorigin, right, len, 8);
		// The rotated side goes to a separate vector so that the input is not overwritten while it
		// is being read.
		vec3_t turned;
		RotatePointAroundVector(turned, dir, right, 45);
		VectorCopy(turned, right);
	}
}

// The entity's axes, 16 units each in red, green and blue, drawn at once.
void RB_SurfaceAxis(void)
{
	GL_Bind(tr.whiteImage);
	zglLineWidth(3);
	zglBegin(GL_LINES);
	const float ends[3][3] = {{16, 0, 0}, {0, 16, 0}, {0, 0, 16}};
	for (int k = 0; k < 3; k++) {
		zglColor3f(k == 0, k == 1, k == 2);
		// The lines start at the local origin, so the entity's transform must already be loaded in
		// the current matrix.
		zglVertex3f(0, 0, 0);
		zglVertex3fv(ends[k]);
	}
	zglEnd();
	// Line width is global GL state, so it is set back to 1 for later line drawing.
	zglLineWidth(1);
}

void RB_SurfaceEntity(void *)
{
	switch (CurrentEntity().reType) {
	case RT_SPRITE: RB_SurfaceSpriteEntity(); break;
	case RT_BEAM: RB_SurfaceBeam(); break;
	case RT_RAILCORE: RB_SurfaceRailCore(); break;
	case RT_RAILRINGS: RB_SurfaceRailRings(); break;
	case RT_LIGHTNINGBOLT: RB_SurfaceLightningBolt(); break;
	// Entity types without a shape of their own here show up as axes.
	default: RB_SurfaceAxis(); break;
	}
}

void RB_SurfaceDisplayList(void *surface)
{
	// The list replays recorded GL commands directly and adds nothing to tess.
	zglCallList(((const srfDisplayList_t *)surface)->listNum);
}

}  // namespace

// Indexed by surface type, so the order of entries must match that enumeration: position alone
// decides which handler receives the surface pointer, and each casts it without a check.
void (*rb_surfaceTable[SF_NUM_SURFACE_TYPES])(void *) = {
    RB_SurfaceBad,         RB_SurfaceSkip, RB_SurfaceFace, RB_SurfaceGrid,      RB_SurfaceTriangles,
    RB_SurfacePolychain,   RB_SurfaceMesh, RB_SurfaceAnim, RB_SurfaceFlare,     RB_SurfaceEntity,
    RB_SurfaceDisplayList, RB_TikiMesh,    RB_SkelMesh,    RB_DrawSwipeSurface, RB_DrawSprite,
};
