// Curved patches: quadratic segments subdivided into a grid of rows and
// columns, with the error per row and column that the level of detail
// uses, and neighbouring grids made to agree on their shared edges.
#include <cstring>

#include "renderer/tr_world.h"

namespace {

// Indexed as [row][column]. The size is fixed, so a grid can grow in place while it is subdivided.
typedef drawVert_t workGrid_t[MAX_RENDER_GRID_SIZE][MAX_RENDER_GRID_SIZE];
// Entry [0] holds one error per column, entry [1] one per row.
typedef float errorTable_t[2][MAX_RENDER_GRID_SIZE];

// Writes the midpoint of two vertices. Colours are averaged as integers and round down, so 255 and
// 254 give 254. The normal is not written; MakeGridNormals fills it in at the end.
void LerpGridVert(const drawVert_t *a, const drawVert_t *b, drawVert_t *out)
{
	for (int i = 0; i < 3; i++) {
		out->xyz[i] = 0.5f * (a->xyz[i] + b->xyz[i]);
	}
	for (int i = 0; i < 2; i++) {
		out->st[i] = 0.5f * (a->st[i] + b->st[i]);
		out->lightmap[i] = 0.5f * (a->lightmap[i] + b->lightmap[i]);
	}
	for (int i = 0; i < 4; i++) {
		out->color[i] = (byte)((a->color[i] + b->color[i]) >> 1);
	}
}

// Swaps rows and columns by way of a static buffer, so it is not reentrant. The caller must swap
// its own width and height afterwards.
void TransposeGrid(int width, int height, workGrid_t &ctrl)
{
	static workGrid_t temp;
	for (int i = 0; i < height; i++) {
		for (int j = 0; j < width; j++) {
			temp[j][i] = ctrl[i][j];
		}
	}
	for (int j = 0; j < width; j++) {
		for (int i = 0; i < height; i++) {
			ctrl[j][i] = temp[j][i];
		}
	}
}

// Goes with a transpose followed by FlipGridRows, and takes the sizes from before the transpose.
// Column errors become row errors unchanged; row errors become column errors in reverse, because
// the flip reverses the new columns. With height 5, the error of old row 1 lands on column 3.
void SwapErrorTables(int width, int height, errorTable_t &table)
{
	errorTable_t old;
	memcpy(old, table, sizeof(old));
	for (int i = 0; i < width; i++) {
		table[1][i] = old[0][i];
	}
	for (int i = 0; i < height; i++) {
		table[0][i] = old[1][height - 1 - i];
	}
}

// Reverses the order of the columns. A transpose alone turns the surface to face the other way;
// this mirror turns it back.
void FlipGridRows(int width, int height, workGrid_t &ctrl)
{
	for (int i = 0; i < height; i++) {
		for (int j = 0; j < width / 2; j++) {
			const drawVert_t t = ctrl[i][j];
			ctrl[i][j] = ctrl[i][width - 1 - j];
			ctrl[i][width - 1 - j] = t;
		}
	}
}

// Even rows and columns already lie on the curve, while odd ones are control points. Each odd
// point c between a and b moves to (a + 2c + b) / 4: heights 0, 8, 0 make the middle 4. Both sizes
// must be odd, since the last odd index reads the neighbour after it.
void PlaceGridPointsOnCurve(int width, int height, workGrid_t &ctrl)
{
	drawVert_t prev, next;
	for (int i = 0; i < width; i++) {
		for (int j = 1; j < height; j += 2) {
			LerpGridVert(&ctrl[j][i], &ctrl[j + 1][i], &prev);
			LerpGridVert(&ctrl[j][i], &ctrl[j - 1][i], &next);
			LerpGridVert(&prev, &next, &ctrl[j][i]);
		}
	}
	for (int j = 0; j < height; j++) {
		for (int i = 1; i < width; i += 2) {
			LerpGridVert(&ctrl[j][i], &ctrl[j][i + 1], &prev);
			LerpGridVert(&ctrl[j][i], &ctrl[j][i - 1], &next);
			LerpGridVert(&prev, &next, &ctrl[j][i]);
		}
	}
}

void MakeGridNormals(int width, int height, workGrid_t &ctrl)
{
	// (column step, row step): with columns along +x and rows along +y the
	// cross products below face +z.
	static const int neighbors[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
	// The grid counts as closed in a direction when its first and last lines lie within one unit
	// of each other at every vertex. Normals then take neighbours from across the seam, so no
	// crease shows there.
	bool wrapWidth = true;
	for (int i = 0; i < height && wrapWidth; i++) {
		vec3_t d;
		VectorSubtract(ctrl[i][0].xyz, ctrl[i][width - 1].xyz, d);
		wrapWidth = DotProduct(d, d) <= 1.0f;
	}
	bool wrapHeight = true;
	for (int i = 0; i < width && wrapHeight; i++) {
		vec3_t d;
		VectorSubtract(ctrl[0][i].xyz, ctrl[height - 1][i].xyz, d);
		wrapHeight = DotProduct(d, d) <= 1.0f;
	}
	for (int i = 0; i < width; i++) {
		for (int j = 0; j < height; j++) {
			drawVert_t *dv = &ctrl[j][i];
			vec3_t around[8];
			bool good[8] = {};
			for (int k = 0; k < 8; k++) {
				// Looks up to three steps out, because nearer vertices may coincide with this one
				// and give no direction.
				for (int dist = 1; dist <= 3; dist++) {
					int x = i + neighbors[k][0] * dist;
					int y = j + neighbors[k][1] * dist;
					if (wrapWidth) {
						// The first and last columns are the same place, so wrapping skips the
						// duplicate: with width 5, x = -1 becomes 3 and x = 5 becomes 1.
						x = x < 0 ? width - 1 + x : x >= width ? 1 + x - width : x;
					}
					if (wrapHeight) {
						y = y < 0 ? height - 1 + y : y >= height ? 1 + y - height : y;
					}
					if (x < 0 || x >= width || y < 0 || y >= height) {
						break;
					}
					vec3_t temp;
					VectorSubtract(ctrl[y][x].xyz, dv->xyz, temp);
					if (VectorNormalize(temp) == 0) {
						continue;
					}
					good[k] = true;
					VectorCopy(temp, around[k]);
					break;
				}
			}
			vec3_t sum = {0, 0, 0};
			for (int k = 0; k < 8; k++) {
				// A face needs two adjacent directions. Its normal is made unit length before it
				// is added, so large and small faces weigh the same.
				if (!good[k] || !good[(k + 1) & 7]) {
					continue;
				}
				vec3_t normal;
				CrossProduct(around[(k + 1) & 7], around[k], normal);
				if (VectorNormalize(normal) == 0) {
					continue;
				}
				VectorAdd(normal, sum, sum);
			}
			VectorNormalize2(sum, dv->normal);
		}
	}
}

// Copies the work grid into storage of its own: one block for the header and vertices, and one for
// each error array. Vertices are stored row by row, as [row * width + column].
srfGridMesh_t *MakeGrid(int width, int height, const workGrid_t &ctrl, const errorTable_t &errorTable)
{
	const int size = (int)(offsetof(srfGridMesh_t, verts) + sizeof(drawVert_t) * width * height);
	srfGridMesh_t *grid = (srfGridMesh_t *)ri.StaticMalloc(size);
	grid->widthLodError = (float *)ri.StaticMalloc(width * 4);
	memcpy(grid->widthLodError, errorTable[0], width * 4);
	grid->heightLodError = (float *)ri.StaticMalloc(height * 4);
	memcpy(grid->heightLodError, errorTable[1], height * 4);
	grid->surfaceType = SF_GRID;
	grid->width = width;
	grid->height = height;
	ClearBounds(grid->meshBounds[0], grid->meshBounds[1]);
	for (int i = 0; i < width; i++) {
		for (int j = 0; j < height; j++) {
			grid->verts[j * width + i] = ctrl[j][i];
			AddPointToBounds(ctrl[j][i].xyz, grid->meshBounds[0], grid->meshBounds[1]);
		}
	}
	VectorAdd(grid->meshBounds[0], grid->meshBounds[1], grid->localOrigin);
	VectorScale(grid->localOrigin, 0.5f, grid->localOrigin);
	vec3_t tmp;
	VectorSubtract(grid->meshBounds[0], grid->localOrigin, tmp);
	// The distance from the box's centre to its corner, so the sphere encloses every vertex.
	grid->meshRadius = VectorLength(tmp);
	VectorCopy(grid->localOrigin, grid->lodOrigin);
	grid->lodRadius = grid->meshRadius;
	return grid;
}

// Compares each axis on its own with a tolerance of 0.1, so it tests a small box and not a
// distance.
bool Close(const vec3_t a, const vec3_t b)
{
	return fabsf(a[0] - b[0]) <= 0.1f && fabsf(a[1] - b[1]) <= 0.1f && fabsf(a[2] - b[2]) <= 0.1f;
}

}  // namespace

// Turns a patch of control points into a grid mesh. It splits curved segments first along columns
// and then along rows, moves the control points onto the curve, drops flat lines, makes the grid
// at least as wide as it is high, and computes normals last. The static work grid makes it not
// reentrant.
srfGridMesh_t *R_SubdividePatchToGrid(int width, int height, float subdivisions, const drawVert_t *points)
{
	// The loader refuses larger patches; the work grid holds no more.
	if (width < 1 || height < 1 || width > MAX_RENDER_GRID_SIZE || height > MAX_RENDER_GRID_SIZE) {
		ri.Error(ERR_DROP, "R_SubdividePatchToGrid: bad size %ix%i", width, height);
	}
	static workGrid_t ctrl;
	errorTable_t errorTable;
	for (int i = 0; i < width; i++) {
		for (int j = 0; j < height; j++) {
			ctrl[j][i] = points[j * width + i];
		}
	}
	// Each pass works on columns and then transposes, so the second pass handles the original rows
	// and its transpose restores the original layout.
	for (int dir = 0; dir < 2; dir++) {
		for (int j = 0; j < MAX_RENDER_GRID_SIZE; j++) {
			errorTable[dir][j] = 0;
		}
		for (int j = 0; j + 2 < width; j += 2) {
			float maxLen = 0;
			for (int i = 0; i < height; i++) {
				vec3_t mid, dir1, proj;
				for (int l = 0; l < 3; l++) {
					// The curve's midpoint for this segment. Removing its part along the chord
					// leaves how far the curve bulges: points (0,0), (8,8), (16,0) have the
					// midpoint (8,4) and a bulge of 4. The largest bulge over all rows decides for
					// the whole column.
					mid[l] = (ctrl[i][j].xyz[l] + 2 * ctrl[i][j + 1].xyz[l] + ctrl[i][j + 2].xyz[l]) * 0.25f;
				}
				VectorSubtract(mid, ctrl[i][j].xyz, mid);
				VectorSubtract(ctrl[i][j + 2].xyz, ctrl[i][j].xyz, dir1);
				VectorNormalize(dir1);
				const float d = DotProduct(mid, dir1);
				VectorScale(dir1, d, proj);
				VectorSubtract(mid, proj, mid);
				const float len = VectorLength(mid);
				if (len > maxLen) {
					maxLen = len;
				}
			}
			// The segment is practically straight, so its middle column is marked with 999 for
			// removal below.
			if (maxLen < 0.1f) {
				errorTable[dir][j + 1] = 999;
				continue;
			}
			// Kept as it is, because it is close enough to the curve or the work grid has no room
			// for two more columns. The error is stored inverted: a bulge of 4 gives 0.25, and
			// flatter segments give larger values.
			if (width + 2 > MAX_RENDER_GRID_SIZE || maxLen <= subdivisions) {
				errorTable[dir][j + 1] = 1.0f / maxLen;
				continue;
			}
			errorTable[dir][j + 2] = 1.0f / maxLen;
			width += 2;
			for (int i = 0; i < height; i++) {
				drawVert_t prev, next, mid;
				LerpGridVert(&ctrl[i][j], &ctrl[i][j + 1], &prev);
				LerpGridVert(&ctrl[i][j + 1], &ctrl[i][j + 2], &next);
				LerpGridVert(&prev, &next, &mid);
				// Makes room for two columns, going from the right so that no column is
				// overwritten before it has been moved.
				for (int k = width - 1; k > j + 3; k--) {
					ctrl[i][k] = ctrl[i][k - 2];
				}
				ctrl[i][j + 1] = prev;
				ctrl[i][j + 2] = mid;
				ctrl[i][j + 3] = next;
			}
			// Cancels the loop's step, so the left half of the split segment is measured again and
			// may be split further.
			j -= 2;
		}
		TransposeGrid(width, height, ctrl);
		const int t = width;
		width = height;
		height = t;
	}
	// Must come before any column is removed, since it relies on control points having odd
	// indices.
	PlaceGridPointsOnCurve(width, height, ctrl);

	// Marked columns are never adjacent, so the column that slides into i need not be tested. With
	// width 5 and marks on 1 and 3, old columns 0, 2 and 4 remain. The two outer columns are never
	// removed, which keeps the patch's edges.
	for (int i = 1; i < width - 1; i++) {
		if (errorTable[0][i] != 999) {
			continue;
		}
		for (int j = i + 1; j < width; j++) {
			for (int k = 0; k < height; k++) {
				ctrl[k][j - 1] = ctrl[k][j];
			}
			errorTable[0][j - 1] = errorTable[0][j];
		}
		width--;
	}
	for (int i = 1; i < height - 1; i++) {
		if (errorTable[1][i] != 999) {
			continue;
		}
		for (int j = i + 1; j < height; j++) {
			for (int k = 0; k < width; k++) {
				ctrl[j - 1][k] = ctrl[j][k];
			}
			errorTable[1][j - 1] = errorTable[1][j];
		}
		height--;
	}
	if (height > width) {
		TransposeGrid(width, height, ctrl);
		// Takes the sizes from before the swap, whereas FlipGridRows below needs the new ones.
		SwapErrorTables(width, height, errorTable);
		const int t = width;
		width = height;
		height = t;
		FlipGridRows(width, height, ctrl);
	}
	// Done last because removing and flipping columns changes which vertices are neighbours.
	MakeGridNormals(width, height, ctrl);
	return MakeGrid(width, height, ctrl, errorTable);
}

// Tells whether two inner vertices of a row share a place; offset is the index of the row's first
// vertex. Matching by position would be ambiguous on such an edge, so callers skip it. The end
// vertices are left out, so a row that merely closes on itself does not count.
int R_MergedWidthPoints(const srfGridMesh_t *grid, int offset)
{
	for (int i = 1; i < grid->width - 1; i++) {
		for (int j = i + 1; j < grid->width - 1; j++) {
			if (Close(grid->verts[i + offset].xyz, grid->verts[j + offset].xyz)) {
				return 1;
			}
		}
	}
	return 0;
}

// The same test down a column; here offset is the column's index.
int R_MergedHeightPoints(const srfGridMesh_t *grid, int offset)
{
	for (int i = 1; i < grid->height - 1; i++) {
		for (int j = i + 1; j < grid->height - 1; j++) {
			if (Close(grid->verts[grid->width * i + offset].xyz, grid->verts[grid->width * j + offset].xyz)) {
				return 1;
			}
		}
	}
	return 0;
}

namespace {

// Copies grid1's error of an edge vertex to every inner edge vertex of
// grid2 at the same place; true when anything was copied.
bool CopyEdgeErrors(const srfGridMesh_t *grid1, const drawVert_t *v1, float error, srfGridMesh_t *grid2)
{
	bool touched = false;
	for (int m = 0; m < 2; m++) {
		const int row = m ? (grid2->height - 1) * grid2->width : 0;
		if (!R_MergedWidthPoints(grid2, row)) {
			for (int l = 1; l < grid2->width - 1; l++) {
				if (Close(v1->xyz, grid2->verts[row + l].xyz)) {
					// The error belongs to the whole column, so the opposite edge changes with it.
					// That is why a touched grid has to pass its errors on in turn.
					grid2->widthLodError[l] = error;
					touched = true;
				}
			}
		}
		const int col = m ? grid2->width - 1 : 0;
		if (!R_MergedHeightPoints(grid2, col)) {
			for (int l = 1; l < grid2->height - 1; l++) {
				if (Close(v1->xyz, grid2->verts[grid2->width * l + col].xyz)) {
					grid2->heightLodError[l] = error;
					touched = true;
				}
			}
		}
	}
	(void)grid1;
	return touched;
}

// Spreads grid1's edge errors to matching grids, and from each changed grid onwards. A grid is
// marked 2 before the recursion enters it and marked grids are skipped, so the recursion ends and
// finished grids are not overwritten.
void FixSharedVertexLodError(int start, srfGridMesh_t *grid1)
{
	for (int j = start; j < r_worldData.numSurfaces; j++) {
		srfGridMesh_t *grid2 = (srfGridMesh_t *)r_worldData.surfaces[j].data;
		if (*(drawSurfType_t *)grid2 != SF_GRID || grid2->lodFixed == 2) {
			continue;
		}
		// An exact comparison: only grids with an identical LOD origin and radius are made to
		// agree.
		if (grid1->lodRadius != grid2->lodRadius || grid1->lodOrigin[0] != grid2->lodOrigin[0] ||
		    grid1->lodOrigin[1] != grid2->lodOrigin[1] || grid1->lodOrigin[2] != grid2->lodOrigin[2]) {
			continue;
		}
		bool touched = false;
		for (int n = 0; n < 2; n++) {
			const int row = n ? (grid1->height - 1) * grid1->width : 0;
			if (!R_MergedWidthPoints(grid1, row)) {
				for (int k = 1; k < grid1->width - 1; k++) {
					// The |= makes the call for every vertex. A short-circuiting || would stop
					// copying after the first match.
					touched |= CopyEdgeErrors(grid1, &grid1->verts[row + k], grid1->widthLodError[k], grid2);
				}
			}
		}
		for (int n = 0; n < 2; n++) {
			const int col = n ? grid1->width - 1 : 0;
			if (!R_MergedHeightPoints(grid1, col)) {
				for (int k = 1; k < grid1->height - 1; k++) {
					touched |= CopyEdgeErrors(grid1, &grid1->verts[grid1->width * k + col],
					                          grid1->heightLodError[k], grid2);
				}
			}
		}
		if (touched) {
			grid2->lodFixed = 2;
			FixSharedVertexLodError(start, grid2);
		}
	}
}

}  // namespace

// Makes shared edges agree across the whole world, so that neighbouring grids drop the same
// vertices and no cracks open between them. The surfaces must be loaded first, since each one's
// type is read through its data pointer.
void R_FixSharedVertexLodError(void)
{
	for (int i = 0; i < r_worldData.numSurfaces; i++) {
		srfGridMesh_t *grid = (srfGridMesh_t *)r_worldData.surfaces[i].data;
		if (*(drawSurfType_t *)grid != SF_GRID || grid->lodFixed) {
			continue;
		}
		grid->lodFixed = 2;
		// Starting at i + 1 is enough, because every grid before i already carries a mark.
		FixSharedVertexLodError(i + 1, grid);
	}
}
