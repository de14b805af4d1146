/*
 * Checks the polygon ("winding") routines: building one from a plane, splitting and chopping it,
 * measuring and validating it, and growing a convex hull. Points go through Make or Circle into an
 * allocated winding, a routine runs on it, and the point count, coordinates or error text caught
 * by DropError is compared. The tests free what they allocate, and the Windings fixture compares
 * the global count of live windings before and after each of its tests. That count and c_removed
 * run on across tests, so they are read only as differences. The double-free check stands outside
 * the fixture because its failure ends the process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/common.h"
#include "tests/support/drop_error.h"
#include "world/cm_polylib.h"

namespace {

using vexltest::DropError;

// A plain struct because vec3_t is an array type, which std::vector cannot hold as an element; it
// also lets tests write points as nested braces.
struct Pt {
	float x, y, z;
};

// The caller owns the result and must free it, unless a routine such as ChopWindingInPlace
// consumes it.
winding_t *Make(const std::vector<Pt> &pts)
{
	winding_t *w = AllocWinding((int)pts.size());
	for (size_t i = 0; i < pts.size(); i++) {
		VectorSet(w->p[i], pts[i].x, pts[i].y, pts[i].z);
	}
	// AllocWinding only reserves room and leaves the count at 0, so without this line the routines
	// would see a winding with no points.
	w->numpoints = (int)pts.size();
	return w;
}

// A regular polygon around the origin in z = 0, clockwise seen from +z,
// which is the facing WindingPlane gives as +z.
winding_t *Circle(int n, float radius)
{
	std::vector<Pt> pts;
	for (int i = 0; i < n; i++) {
		// The minus sign makes the order clockwise. Point 0 lies at (radius, 0), which the
		// clipping test relies on when it cuts off just that point.
		const double a = -2.0 * M_PI * i / n;
		pts.push_back({(float)(radius * std::cos(a)), (float)(radius * std::sin(a)), 0});
	}
	return Make(pts);
}

// Clockwise from +z: its WindingPlane normal is +z.
const std::vector<Pt> kSquare = {{0, 64, 0}, {64, 64, 0}, {64, 0, 0}, {0, 0, 0}};

// Every test must give back every winding it takes, error paths included.
class Windings : public testing::Test {
protected:
	// Taking a fresh baseline for each test keeps a leak in one test from failing the ones after
	// it.
	void SetUp() override { active = c_active_windings; }
	void TearDown() override { EXPECT_EQ(c_active_windings, active) << "a winding leaked"; }
	int active = 0;
};

void ExpectPoint(const winding_t *w, int i, float x, float y, float z)
{
	EXPECT_FLOAT_EQ(w->p[i][0], x) << "point " << i;
	EXPECT_FLOAT_EQ(w->p[i][1], y) << "point " << i;
	EXPECT_FLOAT_EQ(w->p[i][2], z) << "point " << i;
}

TEST_F(Windings, BaseSquareOnAPlaneComesInTheFixedOrder)
{
	const vec3_t up = {0, 0, 1};
	winding_t *w = BaseWindingForPlane(up, 8);
	ASSERT_EQ(w->numpoints, 4);
	ExpectPoint(w, 0, 16384, 16384, 8);
	ExpectPoint(w, 1, 16384, -16384, 8);
	ExpectPoint(w, 2, -16384, -16384, 8);
	ExpectPoint(w, 3, -16384, 16384, 8);

	// The round trip: the plane computed from the points must be the one the square was built
	// from.
	vec3_t normal;
	float dist;
	WindingPlane(w, normal, &dist);
	EXPECT_FLOAT_EQ(normal[2], 1);
	EXPECT_FLOAT_EQ(dist, 8);
	FreeWinding(w);
}

TEST_F(Windings, BaseSquareTakesUpFromTheMajorAxisWithTiesToTheFirst)
{
	const float h = 0.70710678f;
	const struct {
		vec3_t normal;
		vec3_t up;  // the direction from point 3 to point 0
	} cases[] = {
	    {{0.6f, 0.8f, 0}, {0, 0, 1}},       // y major: +z
	    {{0.8f, 0, 0.6f}, {-0.6f, 0, 0.8f}},  // x major: +z less its normal part
	    {{0.6f, 0, 0.8f}, {0.8f, 0, -0.6f}},  // z major: +x less its normal part
	    {{h, 0, h}, {-h, 0, h}},            // tie between x and z: x wins
	};
	for (const auto &c : cases) {
		winding_t *w = BaseWindingForPlane(c.normal, 0);
		for (int i = 0; i < 3; i++) {
			// The edge from point 3 to point 0 is 2 x 16384 = 32768 long, so the division leaves a
			// unit vector. For the normal (0.8, 0, 0.6), +z less 0.6 of the normal is (-0.48, 0,
			// 0.64), which normalizes to (-0.6, 0, 0.8).
			EXPECT_NEAR((w->p[0][i] - w->p[3][i]) / 32768.0f, c.up[i], 1e-5)
			    << "normal " << c.normal[0] << " " << c.normal[1] << " " << c.normal[2];
		}
		FreeWinding(w);
	}

	// Comparisons with NaN are false, so no component can win as the major axis.
	const vec3_t bad = {NAN, NAN, NAN};
	EXPECT_EQ(DropError([&] { BaseWindingForPlane(bad, 0); }), "BaseWindingForPlane: no axis found");
}

TEST_F(Windings, ClipSplitsOnAxialPlanesExactlyAndSortsWholeWindings)
{
	winding_t *w = Make(kSquare);
	const vec3_t xAxis = {1, 0, 0};
	const vec3_t negX = {-1, 0, 0};

	const struct {
		const float *normal;
		float dist;
		int front;  // points, 0 for NULL
		int back;
	} cases[] = {
	    {xAxis, 24.3f, 4, 4},  // straddles: two split points each
	    {negX, -24.3f, 4, 4},  // the same plane facing the other way
	    {xAxis, 100, 0, 4},    // wholly behind
	    {xAxis, -100, 4, 0},   // wholly in front
	    {xAxis, 64, 0, 4},     // touching: the on points alone are no front
	};
	for (const auto &c : cases) {
		winding_t *front, *back;
		ClipWindingEpsilon(w, c.normal, c.dist, 0.1f, &front, &back);
		EXPECT_EQ(front ? front->numpoints : 0, c.front) << "dist " << c.dist;
		EXPECT_EQ(back ? back->numpoints : 0, c.back) << "dist " << c.dist;
		for (winding_t *part : {front, back}) {
			// Only a real split has points on the plane to count; a winding wholly on one side is
			// skipped.
			if (!part || (c.front && c.back) == 0) {
				continue;
			}
			int onPlane = 0;
			for (int i = 0; i < part->numpoints; i++) {
				// Axial planes put the split coordinate at exactly +-dist.
				onPlane += part->p[i][0] == 24.3f;
			}
			EXPECT_EQ(onPlane, 2) << "dist " << c.dist;
		}
		// The pieces are separate from the input even when nothing was cut, so each is freed here
		// and w after the loop.
		if (front) {
			FreeWinding(front);
		}
		if (back) {
			FreeWinding(back);
		}
	}
	EXPECT_EQ(w->numpoints, 4) << "the input stays";
	FreeWinding(w);
}

TEST_F(Windings, ChopInPlaceFreesWhatIsBehindAndKeepsWhatIsInFront)
{
	const vec3_t xAxis = {1, 0, 0};

	winding_t *w = Make(kSquare);
	ChopWindingInPlace(&w, xAxis, 100, 0.1f);
	EXPECT_EQ(w, nullptr);

	w = Make(kSquare);
	// Keeps the old address to show that an uncut winding is neither copied nor reallocated.
	winding_t *same = w;
	ChopWindingInPlace(&w, xAxis, -100, 0.1f);
	EXPECT_EQ(w, same) << "wholly in front stays as it is";
	ChopWindingInPlace(&w, xAxis, 0, 0.1f);
	EXPECT_EQ(w, same) << "on the plane and in front stays as it is";
	FreeWinding(w);

	// A point at exactly +eps counts as on: nothing is in front, so nothing is left.
	w = Make({{0, 0, 0}, {0.1f, 0, 0}, {0.1f, 5, 0}});
	ChopWindingInPlace(&w, xAxis, 0, 0.1f);
	EXPECT_EQ(w, nullptr);

	w = Make(kSquare);
	// ChopWinding takes over its argument, so only the returned pointer may be used afterwards.
	w = ChopWinding(w, xAxis, 32);
	ASSERT_NE(w, nullptr);
	float mins[3], maxs[3];
	WindingBounds(w, mins, maxs);
	EXPECT_FLOAT_EQ(mins[0], 32);
	EXPECT_FLOAT_EQ(maxs[0], 64);
	FreeWinding(w);
}

TEST_F(Windings, ClipRefusesWindingsItsTablesCannotHold)
{
	const vec3_t xAxis = {1, 0, 0};

	// 65 points would run past the working tables.
	winding_t *big = Circle(MAX_POINTS_ON_WINDING + 1, 1000);
	// The error must leave the input intact, as it is used again and then freed. The output
	// pointers are never set, so they are not read.
	EXPECT_EQ(DropError([&] {
		          winding_t *f, *b;
		          ClipWindingEpsilon(big, xAxis, 0, 0.1f, &f, &b);
	          }),
	          "ClipWinding: MAX_POINTS_ON_WINDING");
	EXPECT_EQ(DropError([&] { ChopWindingInPlace(&big, xAxis, 0, 0.1f); }), "ClipWinding: MAX_POINTS_ON_WINDING");
	FreeWinding(big);

	// 64 points with only point 0 cut off: 63 + 2 split points is too many.
	winding_t *full = Circle(MAX_POINTS_ON_WINDING, 1000);
	const vec3_t negX = {-1, 0, 0};
	EXPECT_EQ(DropError([&] {
		          winding_t *f, *b;
		          // The front is x <= 999.5. Point 0 is at x = 1000 and its neighbours at about
		          // 995.2, so 63 points stay in front and the two cut edges add one each, making
		          // 65.
		          ClipWindingEpsilon(full, negX, -999.5f, 0.1f, &f, &b);
	          }),
	          "ClipWinding: MAX_POINTS_ON_WINDING");
	EXPECT_EQ(DropError([&] { ChopWindingInPlace(&full, negX, -999.5f, 0.1f); }),
	          "ClipWinding: MAX_POINTS_ON_WINDING");
	FreeWinding(full);

	// A zigzag crosses the plane at every edge: more points than the estimate.
	std::vector<Pt> zig;
	for (int i = 0; i < 16; i++) {
		// All 16 edges cross x = 0, the closing one included, so each side would get 8 + 16 = 24
		// points. That is below 64, so the estimate is what fails and not the table size.
		zig.push_back({(i & 1) ? 10.0f : -10.0f, (float)i * 10, 0});
	}
	winding_t *z = Make(zig);
	EXPECT_EQ(DropError([&] {
		          winding_t *f, *b;
		          ClipWindingEpsilon(z, xAxis, 0, 0.1f, &f, &b);
	          }),
	          "ClipWinding: points exceeded estimate");
	EXPECT_EQ(DropError([&] { ChopWindingInPlace(&z, xAxis, 0, 0.1f); }), "ClipWinding: points exceeded estimate");
	FreeWinding(z);
}

TEST_F(Windings, SideOfPlaneUsesTheTenthEpsilon)
{
	const vec3_t zAxis = {0, 0, 1};
	const struct {
		std::vector<float> heights;
		int side;
	} cases[] = {
	    {{0.05f, -0.05f, 0}, SIDE_ON},
	    {{0.2f, 0.05f, 0}, SIDE_FRONT},
	    {{-0.2f, 0.05f, 0}, SIDE_BACK},
	    {{0.2f, -0.2f, 0}, SIDE_CROSS},
	    {{0.1f, -0.1f, 0}, SIDE_ON},
	};
	for (const auto &c : cases) {
		std::vector<Pt> pts;
		for (size_t i = 0; i < c.heights.size(); i++) {
			// Squaring i for y keeps the three points from lying on one line.
			pts.push_back({(float)i, (float)(i * i), c.heights[i]});
		}
		winding_t *w = Make(pts);
		EXPECT_EQ(WindingOnPlaneSide(w, zAxis, 0), c.side) << c.heights[0] << " " << c.heights[1];
		FreeWinding(w);
	}
}

TEST_F(Windings, MeasuresOfASquare)
{
	winding_t *w = Make(kSquare);
	EXPECT_FLOAT_EQ(WindingArea(w), 4096);
	vec3_t mins, maxs, center;
	WindingBounds(w, mins, maxs);
	EXPECT_FLOAT_EQ(mins[0], 0);
	EXPECT_FLOAT_EQ(maxs[1], 64);
	WindingCenter(w, center);
	EXPECT_FLOAT_EQ(center[0], 32);
	EXPECT_FLOAT_EQ(center[1], 32);

	winding_t *r = ReverseWinding(w);
	// Reversal puts the last point first, so the facing flips and the normal below becomes -z.
	ExpectPoint(r, 0, 0, 0, 0);
	ExpectPoint(r, 3, 0, 64, 0);
	vec3_t normal;
	float dist;
	WindingPlane(r, normal, &dist);
	EXPECT_FLOAT_EQ(normal[2], -1);
	FreeWinding(r);

	// With no points the bounds keep their starting values, an inside-out box whose mins exceed
	// its maxs.
	winding_t *empty = AllocWinding(3);
	WindingBounds(empty, mins, maxs);
	EXPECT_EQ(mins[0], 99999);
	EXPECT_EQ(maxs[0], -99999);
	FreeWinding(empty);
	FreeWinding(w);
}

TEST_F(Windings, CollinearPointsAreDroppedAndCounted)
{
	winding_t *w = Make({{0, 64, 0}, {32, 64, 0}, {64, 64, 0}, {64, 32, 0}, {64, 0, 0}, {0, 0, 0}, {0, 32, 0}});
	// Three of the seven points sit midway along an edge: (32, 64), (64, 32) and (0, 32).
	const int removed = c_removed;
	RemoveColinearPoints(w);
	ASSERT_EQ(w->numpoints, 4);
	EXPECT_EQ(c_removed - removed, 3);
	ExpectPoint(w, 0, 0, 64, 0);
	ExpectPoint(w, 1, 64, 64, 0);
	ExpectPoint(w, 2, 64, 0, 0);
	ExpectPoint(w, 3, 0, 0, 0);
	FreeWinding(w);

	// Nothing to drop: nothing changes, and size is no limit.
	w = Circle(100, 1000);
	RemoveColinearPoints(w);
	EXPECT_EQ(w->numpoints, 100);
	EXPECT_EQ(c_removed - removed, 3);
	FreeWinding(w);
}

TEST_F(Windings, CheckNamesWhatIsWrong)
{
	// The bad windings each show one flaw: the thin triangle has area 1 x 0.5 / 2 = 0.25, the
	// fourth point at z 5 leaves the plane of the others, the repeated corner makes an edge of no
	// length, and (32, 32) dents the outline inwards.
	const struct {
		std::vector<Pt> pts;
		const char *message;  // nullptr: a good winding
	} cases[] = {
	    {kSquare, nullptr},
	    {{{0, 0, 0}, {64, 0, 0}}, "CheckWinding: 2 points"},
	    {{{0, 0.5f, 0}, {1, 0.5f, 0}, {1, 0, 0}}, "CheckWinding: 0.250000 area"},
	    {{{0, 64, 0}, {20000, 64, 0}, {20000, 0, 0}, {0, 0, 0}}, "CheckFace: BUGUS_RANGE: 20000.000000"},
	    {{{0, 64, 0}, {64, 64, 0}, {64, 0, 0}, {0, 0, 5}}, "CheckWinding: point off plane"},
	    {{{0, 64, 0}, {64, 64, 0}, {64, 0, 0}, {64, 0, 0}, {0, 0, 0}}, "CheckWinding: degenerate edge"},
	    {{{0, 64, 0}, {64, 64, 0}, {32, 32, 0}, {64, 0, 0}, {0, 0, 0}}, "CheckWinding: non-convex"},
	};
	for (const auto &c : cases) {
		winding_t *w = Make(c.pts);
		if (c.message) {
			EXPECT_EQ(DropError([&] { CheckWinding(w); }), c.message);
		} else {
			EXPECT_NO_THROW(CheckWinding(w));
		}
		FreeWinding(w);
	}
}

TEST_F(Windings, ConvexHullGrowsOnlyForOutsidePoints)
{
	const vec3_t up = {0, 0, 1};
	winding_t *hull = nullptr;
	winding_t *square = Make(kSquare);
	// A null hull starts as a copy of the winding, so the hull and the square are freed
	// separately.
	AddWindingToConvexHull(square, &hull, up);
	ASSERT_NE(hull, nullptr);
	EXPECT_NE(hull, square);
	EXPECT_EQ(hull->numpoints, 4);

	// One point repeats a hull corner; lying on the boundary does not count as outside.
	winding_t *inside = Make({{10, 10, 0}, {32, 60, 0}, {64, 64, 0}});
	AddWindingToConvexHull(inside, &hull, up);
	EXPECT_EQ(hull->numpoints, 4);

	// A point beyond the bottom edge and one past the top-right corner.
	winding_t *outside = Make({{32, -32, 0}, {100, 100, 0}});
	AddWindingToConvexHull(outside, &hull, up);
	EXPECT_EQ(hull->numpoints, 5) << "the corner at (64, 64) is inside the new hull";
	vec3_t mins, maxs;
	WindingBounds(hull, mins, maxs);
	EXPECT_FLOAT_EQ(mins[1], -32);
	EXPECT_FLOAT_EQ(maxs[0], 100);
	// The square, then the triangle below it (64 x 32 / 2), then two triangles of 64 x 36 / 2 that
	// reach out to (100, 100).
	EXPECT_FLOAT_EQ(WindingArea(hull), 4096 + 1024 + 64 * 36);
	EXPECT_NO_THROW(CheckWinding(hull));

	FreeWinding(hull);
	FreeWinding(square);
	FreeWinding(inside);
	FreeWinding(outside);
}

TEST_F(Windings, ConvexHullRefusesToGrowPastItsTables)
{
	const vec3_t up = {0, 0, 1};
	winding_t *hull = Circle(MAX_HULL_POINTS, 1000);
	// Just outside the middle of the first edge: a 129th point.
	vec3_t mid;
	VectorAdd(hull->p[0], hull->p[1], mid);
	// The middle of the edge is about 999.7 from the centre, and the scale moves it to about
	// 1000.2. It is outside that edge but still behind the neighbouring ones, so no corner is
	// dropped to make room.
	VectorScale(mid, 0.5f * 1.0005f, mid);
	winding_t *one = Make({{mid[0], mid[1], 0}});
	EXPECT_EQ(DropError([&] { AddWindingToConvexHull(one, &hull, up); }), "AddWindingToConvexHull: MAX_HULL_POINTS");
	EXPECT_EQ(hull->numpoints, MAX_HULL_POINTS) << "the hull is left as it was";
	FreeWinding(hull);

	// This hull is over the limit before anything is added.
	hull = Circle(MAX_HULL_POINTS + 1, 1000);
	EXPECT_EQ(DropError([&] { AddWindingToConvexHull(one, &hull, up); }), "AddWindingToConvexHull: MAX_HULL_POINTS");
	FreeWinding(hull);
	FreeWinding(one);
}

TEST(WindingsDeath, FreeingAFreedWindingIsFatal)
{
	winding_t *w = AllocWinding(3);
	w->numpoints = (int)0xDEADDEAD;  // what FreeWinding leaves behind
	// EXPECT_EXIT runs the call in a child process, so this process still owns the winding.
	EXPECT_EXIT(FreeWinding(w), testing::ExitedWithCode(1), "FreeWinding: freed a freed winding");
	// Clears the freed mark so that the real free below goes through.
	w->numpoints = 0;
	FreeWinding(w);
}

}  // namespace
