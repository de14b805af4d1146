// Decals clipped onto the world brushes of the two-room test map ("room" of
// tests/fixtures/bspmap.py): the east wall's inner face is the plane x 256,
// the area portal brush in the doorway (x -2..2) takes no marks.
#include <cmath>

#include "cm_fixture.h"

using namespace cm_test;

namespace {

class CmMarkTest : public CmTest {
protected:
	static void SetUpTestSuite()
	{
		CmTest::SetUpTestSuite();
		WriteMaps({{"room", "room", ""}});
	}

	void SetUp() override
	{
		CmTest::SetUp();
		LoadOk("room");
	}

	vec3_t points[64];
	markFragment_t fragments[8];

	// A regular polygon of n points, radius 8, in the plane x = x0 around
	// (y, z) = (0, 64).
	void Polygon(int n, float x0)
	{
		for (int i = 0; i < n; i++) {
			const double a = 2 * M_PI * i / n;
			VectorSet(mark[i], x0, (float)(8 * std::cos(a)), (float)(64 + 8 * std::sin(a)));
		}
	}

	int Mark(int n, const vec3_t projection, int maxPoints = 64, int maxFragments = 8)
	{
		return CM_MarkFragments(n, mark, projection, maxPoints, points, maxFragments, fragments);
	}

	vec3_t mark[64];
};

}  // namespace

// A square 8 units in front of the wall, projected 16 into it: one fragment
// of the square's points lying 1 unit in front of the wall.
TEST_F(CmMarkTest, SquareOnAWall)
{
	const vec3_t projection = {16, 0, 0};
	Polygon(4, 248);
	ASSERT_EQ(Mark(4, projection), 1);
	EXPECT_EQ(fragments[0].firstPoint, 0);
	ASSERT_EQ(fragments[0].numPoints, 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(Vector(points[i]), Vector(255, mark[i][1], mark[i][2]));
	}

	EXPECT_EQ(Mark(4, projection, 3), 0) << "a fragment that does not fit is not written";
	EXPECT_EQ(Mark(4, projection, 64, 0), 0);

	Polygon(4, 236);  // 20 units away, a reach of 16
	EXPECT_EQ(Mark(4, projection), 0);
}

TEST_F(CmMarkTest, FacesTurnedAwayOrMarkedTakeNone)
{
	Polygon(4, 248);
	const float steep = 0.95f, shallow = 0.85f;
	const vec3_t facing = {16 * steep, 0, 16 * std::sqrt(1 - steep * steep)};
	const vec3_t glancing = {16 * shallow, 0, 16 * std::sqrt(1 - shallow * shallow)};
	EXPECT_EQ(Mark(4, facing), 1);
	EXPECT_EQ(Mark(4, glancing), 0);

	// Only the area portal brush lies in reach, and it takes no marks.
	const vec3_t projection = {16, 0, 0};
	Polygon(4, -10);
	const vec3_t mins = {-10, -8, 56}, maxs = {6, 8, 72};
	cbrush_t *list[4];
	ASSERT_EQ(CM_BoxBrushes(mins, maxs, list, 4), 1);
	ASSERT_EQ(list[0]->contents, CONTENTS_AREAPORTAL);
	EXPECT_EQ(Mark(4, projection), 0);
}

// The clip takes at most 13 points; longer polygons give nothing at once
// and never reach the working buffers.
TEST_F(CmMarkTest, PolygonSizes)
{
	const vec3_t projection = {16, 0, 0};
	Polygon(13, 248);
	ASSERT_EQ(Mark(13, projection), 1);
	EXPECT_EQ(fragments[0].numPoints, 13);
	for (int n : {14, 17, 64}) {
		Polygon(n, 248);
		EXPECT_EQ(Mark(n, projection), 0) << n;
	}
}
