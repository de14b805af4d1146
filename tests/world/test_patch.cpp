/*
 * Checks how a grid of curve control points becomes a set of facets and planes, and how sweeps and
 * position tests meet that set. Tests build points with small lambdas, generate the collision
 * data, then either inspect its planes and borders or run a hand-made trace work through it, with
 * no map loaded. Counters, the print hook, cvars and the hunk are global, so the fixture or the
 * test itself sets them back. Expected fractions leave a gap of 0.125 before the surface.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "common/memory.h"
#include "tests/support/drop_error.h"
#include "world/cm_patch.h"
#include "world/cm_polylib.h"

namespace {

using vexltest::DropError;

// Wraps the array type, since a std::vector cannot hold plain arrays as elements.
struct V {
	vec3_t v;
};

// The print hook receives nothing but the text, so its output gathers in this global, which SetUp
// empties before each test.
std::string captured;
void Capture(const char *text) { captured += text; }

// Control points row after row, as the map stores them.
std::vector<V> Points(int width, int height, const std::function<void(int i, int j, vec3_t out)> &at)
{
	// Column i of row j lands at j * width + i. The size_t cast keeps the product out of int
	// arithmetic.
	std::vector<V> pts((size_t)width * height);
	for (int j = 0; j < height; j++) {
		for (int i = 0; i < width; i++) {
			at(i, j, pts[(size_t)j * width + i].v);
		}
	}
	return pts;
}

// The cast reads the vector's storage as consecutive vec3_t, which holds as long as V has no other
// member. Callers do not free the result; TearDown clears the hunk.
patchCollide_t *Generate(int width, int height, const std::vector<V> &pts, float tolerance = 16)
{
	return CM_GeneratePatchCollide(width, height, (const vec3_t *)pts.data(), tolerance);
}

// A flat 64 x 64 square in z = 0, 3 x 3 evenly spaced control points.
patchCollide_t *FlatSquare()
{
	return Generate(3, 3, Points(3, 3, [](int i, int j, vec3_t out) { VectorSet(out, i * 32.0f, j * 32.0f, 0); }));
}

// The trace work as the box trace sets it up: centred box, corner offsets,
// the bounds of the whole sweep.
traceWork_t Work(const vec3_t start, const vec3_t end, float half = 0)
{
	// The fraction has to begin at 1, since a hit counts just when it is nearer than the one
	// already stored; left at zero, no sweep could register.
	traceWork_t tw{};
	tw.trace.fraction = 1;
	for (int i = 0; i < 3; i++) {
		tw.size[0][i] = -half;
		tw.size[1][i] = half;
		tw.start[i] = start[i];
		tw.end[i] = end[i];
		// A sweep may run either way along an axis, so the ends are sorted before the box is
		// added. From z 40 to -40 with half 8, the bounds are -48 and 48.
		tw.bounds[0][i] = std::min(start[i], end[i]) - half;
		tw.bounds[1][i] = std::max(start[i], end[i]) + half;
	}
	for (int s = 0; s < 8; s++) {
		for (int i = 0; i < 3; i++) {
			// Bit i of s picks the high side on axis i: s = 0 is the low corner on all three axes,
			// and s = 5 is high x, low y, high z.
			tw.offsets[s][i] = (s & (1 << i)) ? tw.size[1][i] : tw.size[0][i];
		}
	}
	// A half size of exactly 0 selects the point trace, and extents then stay zero. For a box
	// centred on the path, the high corner is also the half size on each axis.
	tw.isPoint = half == 0;
	if (!tw.isPoint) {
		VectorCopy(tw.size[1], tw.extents);
	}
	return tw;
}

// Returns the fraction reached, 1 for a miss. The full trace is copied out when the caller passes
// somewhere to put it.
float Sweep(const patchCollide_t *pc, const vec3_t start, const vec3_t end, float half, trace_t *out = nullptr)
{
	traceWork_t tw = Work(start, end, half);
	CM_TraceThroughPatchCollide(&tw, pc);
	if (out) {
		*out = tw.trace;
	}
	return tw.trace.fraction;
}

// Compares plane indices, not plane values, so it finds a border that shares the very same entry
// in the plane list.
bool HasBorder(const facet_t &f, int plane)
{
	for (int k = 0; k < f.numBorders; k++) {
		if (f.borderPlanes[k] == plane) {
			return true;
		}
	}
	return false;
}

class Patch : public testing::Test {
protected:
	void SetUp() override
	{
		captured.clear();
		// Taken before each test so that TearDown can demand the same count afterwards, including
		// in tests where generation is cut short by a drop error.
		windings = c_active_windings;
	}
	void TearDown() override
	{
		Com_SetPrintHook(nullptr);
		// The patches are forgotten before the hunk is cleared, because the debug drawing
		// remembers the last patch hit and would otherwise keep pointing into released memory.
		CM_ClearLevelPatches();
		Hunk_Clear();
		EXPECT_EQ(c_active_windings, windings) << "a winding leaked";
	}
	int windings = 0;
};

TEST_F(Patch, FlatSquareIsOneFacetBoundedByItsEdgesAndItsBack)
{
	// The block counter is a running total of grid cells, so its growth is what this patch added:
	// a 2 x 2 grid has one cell.
	const int blocks = c_totalPatchBlocks;
	const patchCollide_t *pc = FlatSquare();
	EXPECT_EQ(c_totalPatchBlocks - blocks, 1) << "every control column collapses: a 2 x 2 grid";

	ASSERT_EQ(pc->numFacets, 1);
	EXPECT_EQ(pc->numPlanes, 5) << "the surface and four edge planes; the axial bevels coincide";
	// The bounds are one unit wider than the surface on each side, so even a flat patch has some
	// thickness: 0..64 becomes -1..65, and z 0 becomes -1..1.
	for (int i = 0; i < 3; i++) {
		EXPECT_FLOAT_EQ(pc->bounds[0][i], -1);
		EXPECT_FLOAT_EQ(pc->bounds[1][i], i == 2 ? 1 : 65);
	}

	const facet_t &f = pc->facets[0];
	const facetPlane_t &surface = pc->planes[f.surfacePlane];
	EXPECT_EQ(surface.plane[2], 1);
	EXPECT_EQ(surface.plane[3], 0);
	EXPECT_EQ(surface.signbits, 0);

	ASSERT_EQ(f.numBorders, 5);
	EXPECT_EQ(f.borderPlanes[4], f.surfacePlane) << "the back plane comes last";
	EXPECT_EQ(f.borderInward[4], 1);
	const vec3_t centre = {32, 32, 0};
	for (int k = 0; k < 4; k++) {
		const facetPlane_t &p = pc->planes[f.borderPlanes[k]];
		EXPECT_EQ(p.plane[2], 0) << "edge planes stand upright";
		EXPECT_EQ(std::fabs(p.plane[0]) + std::fabs(p.plane[1]), 1) << "and run along the square's sides";
		// The signed distance from the square's middle is 32 or -32, depending on which way the
		// edge plane happens to face. The test accepts both, provided borderInward says which it
		// is.
		const float d = DotProduct(centre, p.plane) - p.plane[3];
		EXPECT_EQ(d > 0, f.borderInward[k] == 1) << "border " << k << ": inward means the facet is in front";
		EXPECT_EQ(std::fabs(d), 32);
	}
}

TEST_F(Patch, BadInputIsRefusedWithADropError)
{
	const auto flat = [](int i, int j, vec3_t out) { VectorSet(out, i * 8.0f, j * 8.0f, 0); };
	// Points on the curves wobble a little; control points lie on the chords,
	// so nothing splits and a 129 x 129 source becomes a 65 x 65 grid.
	const auto bumpy = [](int i, int j, vec3_t out) {
		// Gives a repeatable height from 0 to 3.99 for each grid point. Unsigned arithmetic wraps,
		// so the hash has no overflow trouble.
		const auto z = [](int a, int b) {
			unsigned h = ((unsigned)a * 73856093u) ^ ((unsigned)b * 19349663u);
			h = h * 1103515245u + 12345u;
			return (float)((h >> 16) % 400) / 100.0f;
		};
		const int a = i / 2, b = j / 2;
		float h;
		// Points with two even indices take their own height and the others average their
		// neighbours, which keeps the curves straight. With i = 3, j = 0, the height is the mean
		// of those at i = 2 and i = 4.
		if (i % 2 == 0 && j % 2 == 0) {
			h = z(a, b);
		} else if (i % 2 == 0) {
			h = 0.5f * (z(a, b) + z(a, b + 1));
		} else if (j % 2 == 0) {
			h = 0.5f * (z(a, b) + z(a + 1, b));
		} else {
			h = 0.25f * (z(a, b) + z(a + 1, b) + z(a, b + 1) + z(a + 1, b + 1));
		}
		VectorSet(out, i * 8.0f, j * 8.0f, h);
	};
	// One control point far off the chord: the curve keeps splitting.
	const auto steep = [](int i, int j, vec3_t out) { VectorSet(out, i * 32.0f, j * 32.0f, i == 1 ? 1e6f : 0); };

	// The oversized cases use 131 because 130 is even and would be refused with the other message.
	// Both 129 x 129 sources reduce to 64 x 64 cells: the flat one has few distinct planes and
	// runs out of facets, while the bumpy one runs out of planes.
	const struct {
		int width, height;
		std::function<void(int, int, vec3_t)> at;
		const char *message;
	} cases[] = {
	    {4, 3, flat, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes"},
	    {3, 6, flat, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes"},
	    {131, 3, flat, "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE"},
	    {3, 131, flat, "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE"},
	    {3, 3, steep, "CM_GeneratePatchFacets: refined grid is > MAX_GRID_SIZE"},
	    {129, 129, flat, "MAX_FACETS"},
	    {129, 129, bumpy, "MAX_PATCH_PLANES"},
	};
	for (const auto &c : cases) {
		const std::vector<V> pts = Points(c.width, c.height, c.at);
		EXPECT_EQ(DropError([&] { Generate(c.width, c.height, pts); }), c.message)
		    << c.width << " x " << c.height;
	}

	const std::vector<V> pts = Points(3, 3, flat);
	// The message ends in a pointer that varies between runs, so rfind at position 0 compares just
	// its beginning. Width 2 is also even, which shows that the parameter check comes first.
	EXPECT_EQ(DropError([&] { Generate(2, 3, pts); }).rfind("CM_GeneratePatchFacets: bad parameters: (2, 3, 0x", 0), 0u);
	EXPECT_EQ(DropError([&] { CM_GeneratePatchCollide(3, 3, nullptr, 16); }),
	          "CM_GeneratePatchFacets: bad parameters: (3, 3, (nil))");
}

TEST_F(Patch, SubdivisionStartsAtTheTolerance)
{
	const vec3_t a = {0, 0, 0}, c = {64, 0, 0};
	const struct {
		float bulge;  // distance between the curve's and the chord's midpoints
		int split;
		int cells;
	} cases[] = {{15.9f, 0, 1}, {16.0f, 1, 2}, {40.0f, 1, 2}};
	for (const auto &tc : cases) {
		// A quadratic curve's midpoint lies halfway between the chord's midpoint and the control
		// point, so the control point sits at twice the bulge. For 16 it is at z 32, and the split
		// shows that the limit itself counts.
		const vec3_t b = {32, 0, 2 * tc.bulge};
		EXPECT_EQ(CM_CurveNeedsSplit(a, b, c, 16), tc.split) << tc.bulge;

		const int blocks = c_totalPatchBlocks;
		Generate(3, 3, Points(3, 3, [&](int i, int j, vec3_t out) {
			         VectorSet(out, i * 32.0f, j * 32.0f, i == 1 ? 2 * tc.bulge : 0);
		         }));
		// One split is enough even for a bulge of 40, since each half then bulges by 10.
		EXPECT_EQ(c_totalPatchBlocks - blocks, tc.cells) << tc.bulge;
	}

	// Columns that end up on top of each other are merged.
	const int blocks = c_totalPatchBlocks;
	// The x values are 0, 16, 32, 32, 32: the second curve has no width, and its columns fold into
	// the one at 32.
	Generate(5, 3, Points(5, 3, [](int i, int j, vec3_t out) { VectorSet(out, std::min(i, 2) * 16.0f, j * 32.0f, 0); }));
	EXPECT_EQ(c_totalPatchBlocks - blocks, 1);
}

// An eight-sided tube, 64 high: 9 x 3 control points around a circle of 64.
std::vector<V> Tube(float seamGap)
{
	// The ninth column returns to the first, and the diagonal entries are control points off the
	// surface. A quarter's curve passes through (48, 48), about 22.6 from its chord's midpoint at
	// (32, 32), so it splits once at a tolerance of 16.
	static const float ring[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
	return Points(9, 3, [=](int i, int j, vec3_t out) {
		VectorSet(out, ring[i][0] * 64, ring[i][1] * 64 + (i == 8 ? seamGap : 0), j * 32.0f);
	});
}

TEST_F(Patch, CylinderClosesOnItselfAcrossTheSeam)
{
	auto grid = std::make_unique<patchGrid_t>();
	const std::vector<V> closed = Tube(0.05f);
	const std::vector<V> open = Tube(0.5f);
	for (const auto *pts : {&closed, &open}) {
		grid->width = 9;
		grid->height = 3;
		for (int i = 0; i < 9; i++) {
			for (int j = 0; j < 3; j++) {
				// The grid is indexed by column and then row, while the source runs row after row.
				VectorCopy((*pts)[j * 9 + i].v, grid->points[i][j]);
			}
		}
		// One grid serves both rounds, closed first, so the second also checks that a flag left
		// set is cleared. A gap of 0.05 still counts as closed; 0.5 does not.
		CM_DetectGridWrap(grid.get());
		EXPECT_EQ(grid->closedWidth, pts == &closed);
	}

	for (const auto *pts : {&closed, &open}) {
		const patchCollide_t *pc = Generate(9, 3, *pts);
		ASSERT_EQ(pc->numFacets, 8) << "each quarter splits once; every cell is a flat rectangle";
		const facet_t &first = pc->facets[0];
		const facet_t &last = pc->facets[7];
		const bool joined = HasBorder(first, last.surfacePlane) && HasBorder(last, first.surfacePlane);
		EXPECT_EQ(joined, pts == &closed) << "the cells at the seam border on each other's planes";
	}
}

TEST_F(Patch, ConeApexLeavesOneTriangleFacet)
{
	// Row 0 collapses to the apex; the base runs along y = -32.
	const patchCollide_t *pc = Generate(3, 3, Points(3, 3, [](int i, int j, vec3_t out) {
		                                    // Row j goes j / 2 of the way from the apex to the
		                                    // base. All of row 0 is one point, so one of the
		                                    // cell's two triangles has no area.
		                                    const float base[3] = {(i - 1) * 32.0f, -32, 0};
		                                    const float apex[3] = {0, 0, 64};
		                                    for (int k = 0; k < 3; k++) {
			                                    out[k] = apex[k] + (base[k] - apex[k]) * j * 0.5f;
		                                    }
	                                    }));
	ASSERT_EQ(pc->numFacets, 1);
	const facet_t &f = pc->facets[0];
	const float *n = pc->planes[f.surfacePlane].plane;
	EXPECT_EQ(n[0], 0);
	EXPECT_NEAR(std::fabs(n[1]), 2 / std::sqrt(5.0f), 1e-6);

	// Inside the triangle a point sweep stops; beside it, within the grid's
	// box, the borders let it pass.
	const struct {
		// The points satisfy z - 2y = 64, the facet's plane. At y = -4 the triangle reaches just 4
		// to either side, so x = 20 is outside it.
		vec3_t onPlane;
		bool hit;
	} cases[] = {{{0, -21.333f, 21.333f}, true}, {{20, -4, 56}, false}, {{-20, -4, 56}, false}, {{0, -30, 4}, true}};
	for (const auto &c : cases) {
		vec3_t start, end;
		// Start and end lie 40 to either side of the plane along its normal, so a hit comes after
		// 39.875 of 80 units.
		VectorMA(c.onPlane, 40, n, start);
		VectorMA(c.onPlane, -40, n, end);
		const float fraction = Sweep(pc, start, end, 0);
		if (c.hit) {
			EXPECT_NEAR(fraction, 39.875f / 80, 1e-3) << c.onPlane[0] << " " << c.onPlane[1];
		} else {
			EXPECT_EQ(fraction, 1) << c.onPlane[0] << " " << c.onPlane[1];
		}
		EXPECT_EQ(Sweep(pc, end, start, 0), 1) << "from behind";
	}
}

TEST_F(Patch, CellOnALineMakesNoFacetAndNoHarm)
{
	// After refinement: a flat square cell and, beside it on the grid's edge,
	// a cell whose four points lie on the line x = 32.
	const float row0[5][2] = {{0, 0}, {16, 0}, {32, 0}, {32, 4}, {32, 8}};
	const float row2[5][2] = {{0, 32}, {16, 32}, {32, 32}, {32, 28}, {32, 24}};
	Com_SetPrintHook(Capture);
	const patchCollide_t *pc = Generate(5, 3, Points(5, 3, [&](int i, int j, vec3_t out) {
		                                    // The middle row is the mean of the outer two, so the
		                                    // columns are straight and the rows reduce to one
		                                    // strip of cells.
		                                    const float x = (row0[i][0] + row2[i][0]) * 0.5f;
		                                    const float y = (row0[i][1] + row2[i][1]) * 0.5f;
		                                    if (j == 0) {
			                                    VectorSet(out, row0[i][0], row0[i][1], 0);
		                                    } else if (j == 2) {
			                                    VectorSet(out, row2[i][0], row2[i][1], 0);
		                                    } else {
			                                    VectorSet(out, x, y, 0);
		                                    }
	                                    }));
	Com_SetPrintHook(nullptr);
	EXPECT_EQ(pc->numFacets, 1);
	EXPECT_NE(captured.find("WARNING: CM_GridPlane unresolvable\n"), std::string::npos);
}

TEST_F(Patch, BoxSweepsStopOnTheFrontAndPassFromBehind)
{
	const patchCollide_t *pc = FlatSquare();
	const vec3_t above = {32, 32, 40}, below = {32, 32, -40};

	trace_t tr;
	// The centre starts at 40 and stops at 8.125, after 31.875 of 80 units. These numbers are
	// exact in binary, so no tolerance is needed.
	EXPECT_EQ(Sweep(pc, above, below, 8, &tr), 31.875f / 80) << "the box's bottom stops 0.125 above z = 0";
	EXPECT_EQ(tr.plane.normal[2], 1);
	EXPECT_EQ(tr.plane.dist, 8) << "the plane as moved for the box";
	EXPECT_EQ(Sweep(pc, below, above, 8), 1) << "only the back plane faces this sweep";

	EXPECT_FLOAT_EQ(Sweep(pc, above, below, 0, &tr), 39.875f / 80);
	EXPECT_EQ(tr.plane.dist, 0);
	EXPECT_EQ(Sweep(pc, below, above, 0), 1);

	// At x 70 the box spans 62..78 and overlaps the edge at 64. In the low slide the box's front
	// meets the side at x 0, so the centre stops at -8.125, having gone 31.875 of 140 units from
	// -40.
	const struct {
		vec3_t start, end;
		float half;
		float fraction;
	} cases[] = {
	    {{100, 32, 40}, {100, 32, -40}, 8, 1},         // beside the patch
	    {{100, 32, 40}, {100, 32, -40}, 0, 1},
	    {{70, 32, 40}, {70, 32, -40}, 8, 31.875f / 80},  // the box overhangs the edge
	    {{70, 32, 40}, {70, 32, -40}, 0, 1},             // a point does not
	    {{-40, 32, 8.5f}, {100, 32, 8.5f}, 8, 1},      // sliding along just above
	    {{-40, 32, 4}, {100, 32, 4}, 8, 31.875f / 140},  // low enough to run into its side
	    {{32, 32, 40}, {32, 32, 20}, 8, 1},            // stops short
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Sweep(pc, c.start, c.end, c.half), c.fraction)
		    << c.start[0] << " " << c.start[2] << " half " << c.half;
	}

	// A later, nearer facet keeps the lower fraction.
	traceWork_t tw = Work(above, below, 8);
	// This sweep would stop at about 0.398, so an earlier hit at 0.25 must survive.
	tw.trace.fraction = 0.25f;
	CM_TraceThroughPatchCollide(&tw, pc);
	EXPECT_EQ(tw.trace.fraction, 0.25f);
}

TEST_F(Patch, PositionTestFindsOverlapsIncludingTouching)
{
	const patchCollide_t *pc = FlatSquare();
	// A box of half size 8 at z 8 has its bottom exactly on the surface and counts as overlapping.
	// At x 73 its near side is at 65, one unit past the edge.
	const struct {
		vec3_t at;
		int overlaps;
	} cases[] = {
	    {{32, 32, 4}, 1},   {{32, 32, -4}, 1}, {{32, 32, 8}, 1},  {{32, 32, 8.5f}, 0},
	    {{32, 32, 20}, 0},  {{70, 32, 0}, 1},  {{73, 32, 0}, 0},  {{100, 32, 0}, 0},
	};
	for (const auto &c : cases) {
		traceWork_t tw = Work(c.at, c.at, 8);
		EXPECT_EQ(CM_PositionTestInPatchCollide(&tw, pc), c.overlaps) << c.at[0] << " " << c.at[2];
	}
}

TEST_F(Patch, CheckFacetPlaneReportsEnteringAndLeaving)
{
	float plane[4] = {0, 0, 1, 0};
	// Entering takes (d1 - 0.125) / (d1 - d2) and leaving (d1 + 0.125) / (d1 - d2), where d1 and
	// d2 are the distances at the two ends. From 0.1 to -10 the entry would be negative, so it is
	// held at 0. Result 0 means the sweep stays in front and cannot touch the facet.
	const struct {
		float z1, z2;
		int result;
		float enter, leave;
		int hit;
	} cases[] = {
	    {10, 5, 0, -1, 1, 0},                      // stays in front
	    {10, 0.1f, 1, 9.875f / 9.9f, 1, 1},        // enters
	    {-10, -5, 1, -1, 1, 0},                    // wholly behind
	    {-10, 10, 1, -1, 9.875f / 20, 0},          // leaves
	    {0.1f, -10, 1, 0, 1, 1},                   // entering from within the epsilon
	};
	for (const auto &c : cases) {
		const vec3_t start = {0, 0, c.z1}, end = {0, 0, c.z2};
		// These start values lie at or beyond the ends of the sweep and come back unchanged when
		// the plane is not crossed; hit is set for entering, not for leaving.
		float enter = -1, leave = 1;
		int hit = 0;
		EXPECT_EQ(CM_CheckFacetPlane(plane, start, end, &enter, &leave, &hit), c.result) << c.z1 << " " << c.z2;
		EXPECT_FLOAT_EQ(enter, c.enter) << c.z1 << " " << c.z2;
		EXPECT_FLOAT_EQ(leave, c.leave) << c.z1 << " " << c.z2;
		EXPECT_EQ(hit, c.hit) << c.z1 << " " << c.z2;
	}
}

struct Drawn {
	int color;
	int numPoints;
};
std::vector<Drawn> drawn;
// Stands in for the renderer's polygon callback and notes the calls in order. The coordinates are
// ignored.
void Record(int color, int numPoints, const float *points)
{
	Q_UNUSED(points);
	drawn.push_back({color, numPoints});
}

TEST_F(Patch, DebugSurfaceDrawsTheLastPatchHitWhileUpdating)
{
	const patchCollide_t *pc = FlatSquare();
	const vec3_t above = {32, 32, 40}, below = {32, 32, -40};

	drawn.clear();
	Cvar_Set("r_debugSurfaceUpdate", "0");
	Sweep(pc, above, below, 8);
	CM_DrawDebugSurface(Record);
	EXPECT_TRUE(drawn.empty()) << "nothing is followed while updating is off";

	Cvar_Set("r_debugSurfaceUpdate", "1");
	Sweep(pc, above, below, 8);
	CM_DrawDebugSurface(Record);
	// Five borders and the surface, then the debug block as two triangles.
	ASSERT_EQ(drawn.size(), 8u);
	for (int k = 0; k < 6; k++) {
		EXPECT_EQ(drawn[k].color, 4) << "the facet hit";
		EXPECT_EQ(drawn[k].numPoints, 4);
	}
	EXPECT_EQ(drawn[6].color, 2);
	EXPECT_EQ(drawn[6].numPoints, 3);
	EXPECT_EQ(drawn[7].color, 2);

	drawn.clear();
	// Once the level's patches are cleared, drawing must find nothing, even though updating is
	// still switched on.
	CM_ClearLevelPatches();
	CM_DrawDebugSurface(Record);
	EXPECT_TRUE(drawn.empty()) << "a map load forgets the patch";
	Cvar_Set("r_debugSurfaceUpdate", "0");
}

}  // namespace
