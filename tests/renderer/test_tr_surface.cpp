// The tessellators on the recording GL: soups at reduced detail, grids
// split into strips across batches, the quad stamp, the entity shapes and
// display lists.
#include <algorithm>
#include <cmath>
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
	} cases[] = {{3, 3}, {0, 0}, {2.5f, 2}, {NAN, 0}, {1e30f, 8}, {-1e30f, 0}};  // the map's floats, whatever they hold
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
	float errors[MAX_RENDER_GRID_SIZE] = {};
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

TEST_F(WorldTess, AQuadStampThatDoesNotFitFlushesTheBatchFirst)
{
	tess.numVertexes = 996;  // 996 + 4 is not below the limit
	const vec3_t origin = {1, 2, 3}, left = {0, 1, 0}, up = {0, 0, 1};
	const byte white[4] = {255, 255, 255, 255};
	RB_AddQuadStamp(origin, left, up, white);
	EXPECT_EQ(tess.numVertexes, 4);
	EXPECT_EQ(tess.numIndexes, 6);
	EXPECT_FLOAT_EQ(tess.xyz[0][1], 3);  // origin + left + up
}

// Each shape runs from oldorigin (0, 0, 0) to origin (length, 0, 0), seen
// from the side; beams and axes are drawn at once, the others go into the
// batch as quads.
TEST_F(WorldTess, EntityShapesFillTheBatchOrDrawAtOnce)
{
	renderEntity_t ent{};
	backEnd.currentEntity = &ent;
	VectorSet(backEnd.viewParms.orientation.origin, 32, -100, 0);
	struct Case {
		int reType;
		float length;
		int verts, immediateVertexes;
	};
	const Case cases[] = {
	    {RT_BEAM, 0, 0, 0},             // no length: nothing
	    {RT_BEAM, 64, 0, 14},           // one strip round six sides
	    {RT_RAILCORE, 64, 4, 0},        // one quad
	    {RT_RAILRINGS, 20, 4, 0},       // shorter than a segment: one ring
	    {RT_RAILRINGS, 100, 8, 0},      // three segments, one fewer drawn
	    {RT_LIGHTNINGBOLT, 64, 16, 0},  // four quads turned about the bolt
	    {RT_MODEL, 64, 0, 6},           // the three axes
	    // Ends a world apart: lengths past the int range saturate, and the
	    // rings stop at 65536 segments (65535 drawn, 249 quads a batch,
	    // 48 in the last).
	    {RT_RAILCORE, 3e30f, 4, 0},
	    {RT_LIGHTNINGBOLT, 3e30f, 16, 0},
	    {RT_RAILRINGS, 3e30f, 48 * 4, 0},
	};
	for (const Case &c : cases) {
		tess.numVertexes = tess.numIndexes = 0;
		glRec.calls.clear();
		ent.e.reType = c.reType;
		VectorSet(ent.e.origin, c.length, 0, 0);
		VectorClear(ent.e.oldorigin);
		rb_surfaceTable[SF_ENTITY](nullptr);
		EXPECT_EQ(tess.numVertexes, c.verts) << c.reType << " " << c.length;
		EXPECT_EQ(tess.numIndexes, c.verts / 4 * 6) << c.reType << " " << c.length;
		const long immediate = std::count(glRec.calls.begin(), glRec.calls.end(), "glVertex3fv") +
		                       std::count(glRec.calls.begin(), glRec.calls.end(), "glVertex3f");
		EXPECT_EQ(immediate, c.immediateVertexes) << c.reType << " " << c.length;
	}
}

TEST_F(WorldTess, RailQuadsCarryTheirColourTextureAndPlace)
{
	renderEntity_t ent{};
	backEnd.currentEntity = &ent;
	VectorSet(backEnd.viewParms.orientation.origin, 32, -100, 0);
	const byte rgba[4] = {200, 100, 40, 255};
	memcpy(ent.e.shaderRGBA, rgba, 4);
	VectorSet(ent.e.origin, 64, 0, 0);

	ent.e.reType = RT_RAILCORE;
	rb_surfaceTable[SF_ENTITY](nullptr);
	// The start's first corner at a quarter of the colour, the far end
	// textured a quarter of the way along.
	EXPECT_EQ(tess.vertexColors[0][0], 50);
	EXPECT_EQ(tess.vertexColors[0][2], 10);
	EXPECT_EQ(tess.vertexColors[1][0], 200);
	EXPECT_FLOAT_EQ(tess.xyz[0][0], 0);
	EXPECT_FLOAT_EQ(tess.xyz[2][0], 64);
	EXPECT_FLOAT_EQ(tess.texCoords[2][0][0], 0.25f);
	EXPECT_FLOAT_EQ(tess.texCoords[1][0][1], 1);
	// Seen from -y, the core's side runs along z, 6 units each way.
	EXPECT_NEAR(std::fabs(tess.xyz[0][2]), 6, 1e-4);

	// Rings of a rail 100 long: the first one segment on, the next another.
	tess.numVertexes = tess.numIndexes = 0;
	VectorSet(ent.e.origin, 100, 0, 0);
	ent.e.reType = RT_RAILRINGS;
	rb_surfaceTable[SF_ENTITY](nullptr);
	EXPECT_FLOAT_EQ(tess.xyz[0][0], 32);
	EXPECT_FLOAT_EQ(tess.xyz[4][0], 64);
	EXPECT_NEAR(std::hypot(tess.xyz[0][1], tess.xyz[0][2]), 4, 1e-4);
	EXPECT_EQ(tess.vertexColors[5][1], 100);
}

TEST_F(WorldTess, ASpriteEntityInAMirrorHasItsLeftReversed)
{
	renderEntity_t ent{};
	backEnd.currentEntity = &ent;
	ent.e.reType = RT_SPRITE;
	ent.e.radius = 8;
	for (const int mirror : {0, 1}) {
		tess.numVertexes = tess.numIndexes = 0;
		backEnd.viewParms.isMirror = mirror;
		rb_surfaceTable[SF_ENTITY](nullptr);
		// Vertex 0 is origin + left + up; the view's left is +y.
		EXPECT_FLOAT_EQ(tess.xyz[0][1], mirror ? -8 : 8);
		EXPECT_FLOAT_EQ(tess.xyz[0][2], 8);
	}
}

TEST_F(WorldTess, ADisplayListSurfaceCallsItsList)
{
	srfDisplayList_t list{SF_DISPLAYLIST, 7};
	glRec.calls.clear();
	rb_surfaceTable[SF_DISPLAYLIST](&list);
	EXPECT_EQ(glRec.calls, std::vector<std::string>{"glCallList"});
	EXPECT_EQ(tess.numVertexes, 0);
}

}  // namespace
