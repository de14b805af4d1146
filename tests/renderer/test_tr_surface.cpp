// The world tessellators on the recording GL: soups at reduced detail and
// grids split into strips across batches.
#include <cstring>
#include <vector>

#include "renderer/tr_world.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

class WorldTess : public StartedRenderer {
protected:
	std::vector<byte> block;

	void SetUp() override
	{
		StartedRenderer::SetUp();
		Cvar_Set("r_lodscale", "1");
		Cvar_Set("r_lodbias", "0");
		// Looking down +x; a sphere of radius r at distance d projects to r / d.
		backEnd.viewParms = viewParameters_t{};
		AxisClear(backEnd.viewParms.orientation.axis);
		backEnd.viewParms.projectionMatrix[5] = 1;
		backEnd.viewParms.projectionMatrix[11] = -1;
		backEnd.refdef.num_dlights = 0;
		RB_BeginSurface(tr.defaultShader, 0);
	}
	void TearDown() override
	{
		tess.numVertexes = tess.numIndexes = 0;
		StartedRenderer::TearDown();
	}

	// A fan of n vertices in which vertex i collapses into i - 1.
	srfTriangles_t *Fan(int n, float minimum, float distance)
	{
		block.assign(sizeof(srfTriangles_t) + n * sizeof(drawVert_t) + 3 * (n - 2) * sizeof(int), 0);
		srfTriangles_t *tri = (srfTriangles_t *)block.data();
		tri->surfaceType = SF_TRIANGLES;
		tri->numVerts = n;
		tri->verts = (drawVert_t *)(tri + 1);
		tri->numIndexes = 3 * (n - 2);
		tri->indexes = (int *)(tri->verts + n);
		for (int i = 0; i < n; i++) {
			const int target = i ? i - 1 : 0;
			memcpy(&tri->verts[i].lightmap[0], &target, 4);
			tri->verts[i].xyz[0] = (float)i;
		}
		tri->verts[0].lightmap[1] = minimum;
		tri->verts[1].lightmap[1] = 1;  // scale
		for (int i = 0; i < n - 2; i++) {
			tri->indexes[3 * i] = 0;
			tri->indexes[3 * i + 1] = i + 1;
			tri->indexes[3 * i + 2] = i + 2;
		}
		// Radius 1, so the tessellator's 1.5 over the distance is the detail.
		tri->radius = 1;
		VectorSet(tri->localOrigin, distance, 0, 0);
		return tri;
	}
};

TEST_F(WorldTess, ASoupAtHalfDetailDropsItsCollapsedTriangles)
{
	// 1,500 vertices: more than any fixed remap table of the old size held.
	rb_surfaceTable[SF_TRIANGLES](Fan(1500, 0, 3));
	EXPECT_EQ(tess.numVertexes, 750);
	EXPECT_EQ(tess.numIndexes, 3 * 748);
	for (int i = 0; i < tess.numIndexes; i++) {
		ASSERT_LT(tess.indexes[i], 750u) << i;
	}
	for (int i = 0; i < tess.numIndexes; i += 3) {
		ASSERT_TRUE(tess.indexes[i] != tess.indexes[i + 1] && tess.indexes[i + 1] != tess.indexes[i + 2]) << i;
	}
}

TEST_F(WorldTess, ASoupDrawsItsMinimumAndNothingBelowOne)
{
	const struct {
		float minimum;
		int verts;
	} cases[] = {{3, 3}, {0, 0}, {2.5f, 2}};
	for (const auto &c : cases) {
		tess.numVertexes = tess.numIndexes = 0;
		rb_surfaceTable[SF_TRIANGLES](Fan(8, c.minimum, 1e6f));  // far: no detail
		EXPECT_EQ(tess.numVertexes, c.verts) << c.minimum;
	}
}

TEST_F(WorldTess, AGridTallerThanTheBatchSharesARowBetweenStrips)
{
	const int width = 2, height = 5;
	block.assign(sizeof(srfGridMesh_t) + width * height * sizeof(drawVert_t), 0);
	srfGridMesh_t *grid = (srfGridMesh_t *)block.data();
	float errors[MAX_GRID_SIZE] = {};
	grid->surfaceType = SF_GRID;
	grid->width = width;
	grid->height = height;
	grid->widthLodError = errors;
	grid->heightLodError = errors;
	for (int i = 0; i < width * height; i++) {
		grid->verts[i].xyz[1] = (float)(i / width);  // the row number
	}
	tess.numVertexes = 990;  // room for five vertices' worth of rows: four rows
	rb_surfaceTable[SF_GRID](grid);
	// Rows 0..3 went with the first batch; rows 3 and 4 open the next.
	EXPECT_EQ(tess.numVertexes, 4);
	EXPECT_EQ(tess.numIndexes, 6);
	EXPECT_FLOAT_EQ(tess.xyz[0][1], 3);
	EXPECT_FLOAT_EQ(tess.xyz[2][1], 4);
}

}  // namespace
