// Decal fragments over a loaded map: a floor face at z 0 (x, y -64..64,
// split along y = x into two triangles), a flat patch at z 8 over
// x -64..-32, y 0..32 and a triangle soup lying on the floor near the origin.
#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

#include "renderer/tr_world.h"
#include "tests/renderer/started_renderer.h"

using namespace vexltest;

#define SURF_NOMARKS 0x20  // the collision model's surface flag

namespace {

struct Fragment {
	std::vector<std::array<float, 3>> points;
};

class MarkFragments : public StartedRenderer {
protected:
	std::vector<vec3_t> pointBuffer = std::vector<vec3_t>(256);
	std::vector<markFragment_t> fragmentBuffer = std::vector<markFragment_t>(16);

	void SetUp() override
	{
		// Shaders of their own, so that flags set on one reach no other.
		fs::create_directories(Game() / "scripts");
		std::ofstream(Game() / "scripts" / "marks.shader")
		    << "textures/demo/floor\n{\n{\nmap $whiteimage\n}\n}\n"
		    << "textures/demo/curve\n{\n{\nmap $whiteimage\n}\n}\n";
		StartedRenderer::SetUp();
		Run(FixtureWriter("bspmap.py") + " write render " + ShellQuote((Game() / "maps/render.bsp").string()));
		re->LoadWorldMap("maps/render.bsp");
		ASSERT_NE(tr.world, nullptr);
	}

	// A square decal over x0..x1, y0..y1 at height z, corners listed so that
	// its inside lies in front of every side plane for a downward projection.
	static std::vector<std::array<float, 3>> Square(float x0, float y0, float x1, float y1, float z)
	{
		return {{{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}};
	}

	std::vector<Fragment> Mark(const std::vector<std::array<float, 3>> &corners, const vec3_t projection,
	                           int maxPoints = 256, int maxFragments = 16)
	{
		std::vector<vec3_t> in(corners.size() + 1);
		for (size_t i = 0; i < corners.size(); i++) {
			VectorCopy(corners[i].data(), in[i]);
		}
		const int n = re->MarkFragments((int)corners.size(), in.data(), projection, maxPoints, pointBuffer.data(),
		                                maxFragments, fragmentBuffer.data());
		std::vector<Fragment> out(n);
		for (int i = 0; i < n; i++) {
			for (int k = 0; k < fragmentBuffer[i].numPoints; k++) {
				const float *p = pointBuffer[fragmentBuffer[i].firstPoint + k];
				out[i].points.push_back({p[0], p[1], p[2]});
			}
		}
		return out;
	}

	// The fragment's points, sorted, against the expected ones (±0.01).
	static void ExpectPoints(Fragment fragment, std::vector<std::array<float, 3>> want)
	{
		std::sort(fragment.points.begin(), fragment.points.end());
		std::sort(want.begin(), want.end());
		ASSERT_EQ(fragment.points.size(), want.size());
		for (size_t i = 0; i < want.size(); i++) {
			for (int k = 0; k < 3; k++) {
				EXPECT_NEAR(fragment.points[i][k], want[i][k], 0.01f) << i << "," << k;
			}
		}
	}
};

const vec3_t down = {0, 0, -16};

TEST_F(MarkFragments, AFaceInTwoLeavesGivesTheDecalOutlineOnce)
{
	// The decal straddles the leaves split at y 32 and lies inside one floor
	// triangle; the soup under the origin never takes marks.
	const int before = tr.viewCount;
	std::vector<Fragment> got = Mark(Square(40, 28, 50, 36, 1), down);
	EXPECT_EQ(tr.viewCount, before + 1);
	ASSERT_EQ(got.size(), 1u);
	ExpectPoints(got[0], Square(40, 28, 50, 36, 0));

	got = Mark(Square(1, -4, 6, 0.4f, 1), down);
	ASSERT_EQ(got.size(), 1u);
	ExpectPoints(got[0], Square(1, -4, 6, 0.4f, 0));
	// Thinner than the clip's epsilon, a decal leaves nothing.
	EXPECT_TRUE(Mark(Square(20, 2, 30, 2.4f, 1), down).empty());
}

TEST_F(MarkFragments, APatchAndTheFloorUnderItBothTakeTheDecal)
{
	const auto decal = Square(-62, 2, -58, 6, 9);
	std::vector<Fragment> got = Mark(decal, down);
	ASSERT_EQ(got.size(), 2u);
	std::sort(got.begin(), got.end(), [](const Fragment &a, const Fragment &b) { return a.points[0][2] < b.points[0][2]; });
	ExpectPoints(got[0], Square(-62, 2, -58, 6, 0));
	ExpectPoints(got[1], Square(-62, 2, -58, 6, 8));

	// A full fragment buffer ends the call at once.
	EXPECT_EQ(Mark(decal, down, 256, 1).size(), 1u);
	// A full point buffer drops the fragment that does not fit.
	EXPECT_EQ(Mark(decal, down, 7, 16).size(), 1u);

	// A shader that takes no marks keeps its surfaces out, box or not.
	const bspWorld_t *world = R_World();
	for (int i = 0; i < world->numSurfaces; i++) {
		if (*world->surfaces[i].data == SF_GRID) {
			ASSERT_STREQ(world->surfaces[i].shader->name, "textures/demo/curve");
			world->surfaces[i].shader->surfaceFlags |= SURF_NOMARKS;
		}
	}
	got = Mark(decal, down);
	ASSERT_EQ(got.size(), 1u);
	ExpectPoints(got[0], Square(-62, 2, -58, 6, 0));
}

TEST_F(MarkFragments, PolygonsAndProjectionsThatGiveNothing)
{
	struct Case {
		const char *what;
		std::vector<std::array<float, 3>> corners;
		vec3_t projection;
	};
	const Case cases[] = {
	    {"no corners", {}, {0, 0, -16}},
	    {"two corners", {{{20, 2, 1}, {30, 2, 1}}}, {0, 0, -16}},
	    {"projected away from the floor", Square(20, 2, 30, 8, 1), {0, 0, 16}},
	    {"projected along the floor", Square(20, 2, 30, 8, 1), {16, 0, 0}},
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(Mark(c.corners, c.projection).empty()) << c.what;
	}
}

TEST_F(MarkFragments, OnlyTheFirstSixtyFourCornersCutTheDecal)
{
	// Sixty-four corners walk the outline of a square, sixteen to a side;
	// six more sit in its middle, where they would cut it down to a sliver.
	const auto square = Square(20, 0, 30, 10, 1);
	std::vector<std::array<float, 3>> corners;
	for (int side = 0; side < 4; side++) {
		const auto &a = square[side], &b = square[(side + 1) % 4];
		for (int k = 0; k < 16; k++) {
			const float t = k / 16.0f;
			corners.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), 1});
		}
	}
	for (int k = 0; k < 6; k++) {
		corners.push_back({25.0f + 0.1f * k, 5, 1});
	}
	const std::vector<Fragment> got = Mark(corners, down);
	ASSERT_EQ(got.size(), 1u);
	ExpectPoints(got[0], Square(20, 0, 30, 10, 0));
}

}  // namespace
