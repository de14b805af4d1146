// Curved patches made into grids: a patch curved along its height is turned
// so that its long side runs across, a closed cylinder has one normal at its
// seam, and grids of one level-of-detail group share the errors of the
// points on their common edge.
#include <array>
#include <cmath>
#include <vector>

#include "renderer/tr_world.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

namespace {

class CurveGrid : public StartedRenderer {
protected:
	void TearDown() override
	{
		r_worldData.surfaces = nullptr;
		r_worldData.numSurfaces = 0;
		StartedRenderer::TearDown();
	}

	// Control points of a width x height patch, row by row, from a function
	// of the column and the row.
	template <typename F> static std::vector<drawVert_t> Points(int width, int height, F &&xyz)
	{
		std::vector<drawVert_t> points((size_t)width * height);
		for (int j = 0; j < height; j++) {
			for (int i = 0; i < width; i++) {
				const std::array<float, 3> p = xyz(i, j);
				VectorSet(points[(size_t)j * width + i].xyz, p[0], p[1], p[2]);
			}
		}
		return points;
	}
	static std::array<float, 3> At(const srfGridMesh_t *grid, int index)
	{
		const float *v = grid->verts[index].xyz;
		return {v[0], v[1], v[2]};
	}
};

TEST_F(CurveGrid, APatchCurvedAlongItsHeightIsTurnedAcross)
{
	// 3 x 9: straight across x 0..64, four bumps of control height 16
	// along y 0..128. The straight middle column goes; 9 x 2 remain, the
	// rows reversed so that the first point is the far corner.
	const std::vector<drawVert_t> points =
	    Points(3, 9, [](int i, int j) { return std::array<float, 3>{32.0f * i, 16.0f * j, j % 2 ? 16.0f : 0}; });
	const srfGridMesh_t *grid = R_SubdividePatchToGrid(3, 9, 64, points.data());
	ASSERT_EQ(grid->width, 9);
	ASSERT_EQ(grid->height, 2);
	EXPECT_EQ(At(grid, 0), (std::array<float, 3>{0, 128, 0}));
	EXPECT_EQ(At(grid, 1), (std::array<float, 3>{0, 112, 8}));  // on the curve
	EXPECT_EQ(At(grid, 9), (std::array<float, 3>{64, 128, 0}));
	// The height's errors became the width's, reversed with the rows.
	EXPECT_FLOAT_EQ(grid->widthLodError[1], 1.0f / 8);
	EXPECT_FLOAT_EQ(grid->widthLodError[2], 0);
	EXPECT_FLOAT_EQ(grid->heightLodError[1], 0);
}

TEST_F(CurveGrid, AClosedCylinderHasOneNormalAtItsSeam)
{
	// Four quarter circles of radius 32 around z, the ninth column on the
	// first; three rows up to z 64.
	const std::vector<drawVert_t> points = Points(9, 3, [](int i, int j) {
		const float a = (float)M_PI / 4 * i, r = i % 2 ? 32 * std::sqrt(2.0f) : 32;
		return std::array<float, 3>{std::round(r * std::cos(a)), std::round(r * std::sin(a)), 32.0f * j};
	});
	const srfGridMesh_t *grid = R_SubdividePatchToGrid(9, 3, 64, points.data());
	ASSERT_EQ(grid->width, 9);
	ASSERT_EQ(grid->height, 2);
	for (int row = 0; row < grid->height; row++) {
		const float *first = grid->verts[row * grid->width].normal;
		const float *last = grid->verts[row * grid->width + grid->width - 1].normal;
		// Outward along the radius at the seam, the same on both of its sides.
		EXPECT_NEAR(first[0], 1, 1e-4) << row;
		EXPECT_NEAR(first[1], 0, 1e-4) << row;
		EXPECT_NEAR(first[2], 0, 1e-4) << row;
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(first[k], last[k], 1e-4) << row;
		}
	}
}

TEST_F(CurveGrid, AFlatPatchFacesUpAcrossItsColumnsAndRows)
{
	// Columns run along +x, rows along +y: the normal is +z at every point.
	const std::vector<drawVert_t> points =
	    Points(3, 3, [](int i, int j) { return std::array<float, 3>{32.0f * i, 32.0f * j, 0}; });
	const srfGridMesh_t *grid = R_SubdividePatchToGrid(3, 3, 4, points.data());
	ASSERT_EQ(grid->width * grid->height, 4);
	for (int v = 0; v < 4; v++) {
		const float *n = grid->verts[v].normal;
		EXPECT_EQ((std::array<float, 3>{n[0], n[1], n[2]}), (std::array<float, 3>{0, 0, 1})) << v;
	}
}

TEST_F(CurveGrid, GridsOfOneGroupShareTheErrorsOfTheirCommonEdge)
{
	// Three grids over y 0..64, 64..128 and 64..128, curved across x: the
	// first bulges 16 everywhere, the others 16 on their edge at y 64 and 32
	// beyond it, so their own error is smaller. The third is in another
	// level-of-detail group.
	auto patch = [](float y0, float far) {
		return Points(3, 3, [=](int i, int j) {
			return std::array<float, 3>{32.0f * i, y0 + 32.0f * j, i == 1 ? (j ? far : 16.0f) : 0};
		});
	};
	const std::vector<drawVert_t> a = patch(0, 16), b = patch(64, 32), c = patch(64, 32);
	srfGridMesh_t *grids[3] = {R_SubdividePatchToGrid(3, 3, 64, a.data()),
	                           R_SubdividePatchToGrid(3, 3, 64, b.data()),
	                           R_SubdividePatchToGrid(3, 3, 64, c.data())};
	for (srfGridMesh_t *grid : grids) {
		ASSERT_EQ(grid->width, 3);
		VectorClear(grid->lodOrigin);
		grid->lodRadius = 100;
	}
	grids[2]->lodRadius = 99;
	EXPECT_FLOAT_EQ(grids[0]->widthLodError[1], 1.0f / 8);
	EXPECT_FLOAT_EQ(grids[1]->widthLodError[1], 1.0f / 16);

	std::vector<worldSurface_t> surfaces(3);
	for (int i = 0; i < 3; i++) {
		surfaces[i].data = &grids[i]->surfaceType;
	}
	r_worldData.surfaces = surfaces.data();
	r_worldData.numSurfaces = 3;
	R_FixSharedVertexLodError();
	EXPECT_FLOAT_EQ(grids[1]->widthLodError[1], 1.0f / 8);
	EXPECT_FLOAT_EQ(grids[2]->widthLodError[1], 1.0f / 16);
	EXPECT_EQ(grids[1]->lodFixed, 2);
}

}  // namespace
