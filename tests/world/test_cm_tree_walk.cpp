// World traces walk the node tree; traces against an inline model test
// every brush of the model. The maps here carry a copy of all their world
// brushes as their last inline model, so the two must meet the same brush at
// the same place for any sweep: seeded random points, boxes, capsules and
// position tests on the two-room map and on a map whose first node planes
// are sloped (where boxes reach 2048 units across a plane). A map stored
// with its children before their parents must trace like the same map
// stored parent first.
#include <random>

#include "cm_fixture.h"

using namespace cm_test;

namespace {

struct Sweep {
	vec3_t start, end, mins, maxs;
	int mask;
	int capsule;
};

// Every value comes from the generator's raw output, so a seed gives the
// same sweeps with any standard library.
class SweepSource {
public:
	// Sweeps start around the open inside of the map, given by its bounds.
	SweepSource(unsigned seed, const vec3_t insideMins, const vec3_t insideMaxs) : gen(seed)
	{
		VectorCopy(insideMins, lo);
		VectorCopy(insideMaxs, hi);
	}

	float Uniform(float lo, float hi) { return lo + (hi - lo) * (float)((double)gen() / 4294967296.0); }

	Sweep Next(int i)
	{
		Sweep s{};
		// Half of them start close to some brush of the loaded map, where
		// the contacts are.
		const cbrush_t *near = (i % 2 && cm.numBrushes) ? &cm.brushes[gen() % (unsigned)cm.numBrushes] : nullptr;
		for (int a = 0; a < 3; a++) {
			s.start[a] = near ? Uniform(near->bounds[0][a] - 40, near->bounds[1][a] + 40) : Uniform(lo[a] - 10, hi[a] + 10);
		}
		// Mostly short sweeps from open space, some across the whole map.
		const float length = (i % 5 == 0) ? Uniform(0, 700) : Uniform(0, 120);
		vec3_t dir = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
		VectorNormalize(dir);
		VectorMA(s.start, length, dir, s.end);

		const int kind = i % 4;  // point, box, capsule, position test
		if (kind != 0) {
			const float hx = Uniform(1, 24), hy = Uniform(1, 24);
			VectorSet(s.mins, -hx, -hy, Uniform(-24, 0));
			VectorSet(s.maxs, hx, hy, Uniform(1, 60));
		}
		s.capsule = kind == 2;
		if (kind == 3) {
			VectorCopy(s.start, s.end);
		}
		static const int masks[] = {-1, CONTENTS_SOLID, CONTENTS_SOLID | CONTENTS_WATER, CONTENTS_PLAYERCLIP};
		s.mask = masks[(i / 4) % 4];
		return s;
	}

private:
	std::mt19937 gen;
	vec3_t lo, hi;
};

const struct {
	const char *name;
	vec3_t insideMins, insideMaxs;
} maps[] = {
    {"room", {-256, -128, 0}, {256, 128, 128}},
    {"slopes", {-256, -256, 0}, {256, 256, 256}},
};

trace_t Trace(const Sweep &s, clipHandle_t model)
{
	trace_t t;
	CM_BoxTrace(&t, s.start, s.end, s.mins, s.maxs, model, s.mask, s.capsule);
	return t;
}

std::string Describe(const Sweep &s, const trace_t &t)
{
	char text[512];
	Com_sprintf(text, sizeof(text),
	            "(%g %g %g)->(%g %g %g) box (%g %g %g)..(%g %g %g) mask %#x capsule %d: all %d start %d fraction %.9g "
	            "end (%.9g %.9g %.9g) normal (%g %g %g) dist %g contents %#x flags %#x",
	            s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2], s.mins[0], s.mins[1], s.mins[2],
	            s.maxs[0], s.maxs[1], s.maxs[2], s.mask, s.capsule, t.allsolid, t.startsolid, t.fraction, t.endpos[0],
	            t.endpos[1], t.endpos[2], t.plane.normal[0], t.plane.normal[1], t.plane.normal[2], t.plane.dist,
	            t.contents, t.surfaceFlags);
	return text;
}

// Where the sweep ends is the same whatever order the brushes are tested in.
// Its other fields are too, unless it was stopped at once: a pass ends at
// the first brush that stops it there, so whether it starts or lies wholly in
// solid, and the plane and contents it reports, depend on which brush came
// first.
bool Same(const trace_t &a, const trace_t &b)
{
	if (a.fraction != b.fraction || !VectorCompare(a.endpos, b.endpos)) {
		return false;
	}
	return a.fraction == 0 ||
	       (a.startsolid == b.startsolid && VectorCompare(a.plane.normal, b.plane.normal) &&
	        a.plane.dist == b.plane.dist && a.contents == b.contents && a.surfaceFlags == b.surfaceFlags);
}

constexpr int kSweeps = 4000;

class CmTreeWalkTest : public CmTest {
protected:
	static void SetUpTestSuite()
	{
		CmTest::SetUpTestSuite();
		WriteMaps({{"room", "room+copy", ""},
		           {"slopes", "slopes+copy", ""},
		           {"room_childfirst", "room+copy", "nodes=childfirst"},
		           {"slopes_childfirst", "slopes+copy", "nodes=childfirst"}});
	}
};

}  // namespace

TEST_F(CmTreeWalkTest, TreeWalkMeetsWhatEveryBrushMeets)
{
	for (const auto &map : maps) {
		SCOPED_TRACE(map.name);
		LoadOk(map.name);
		const clipHandle_t copy = CM_NumInlineModels() - 1;
		SweepSource source(12345, map.insideMins, map.insideMaxs);
		int hits = 0, differing = 0;
		for (int i = 0; i < kSweeps; i++) {
			const Sweep s = source.Next(i);
			const trace_t walked = Trace(s, 0);
			const trace_t every = Trace(s, copy);
			hits += walked.fraction < 1 && !walked.startsolid;
			if (!Same(walked, every) && ++differing <= 5) {
				ADD_FAILURE() << "sweep " << i << "\n tree:   " << Describe(s, walked)
				              << "\n brushes: " << Describe(s, every);
			}
		}
		EXPECT_EQ(differing, 0);
		// The sweeps must actually meet brushes, or the comparison says little.
		EXPECT_GT(hits, kSweeps / 10);
	}
}

TEST_F(CmTreeWalkTest, ChildFirstNodesTraceAsParentFirst)
{
	for (const auto &map : maps) {
		SCOPED_TRACE(map.name);
		std::vector<trace_t> expected;
		std::vector<int> contents;
		LoadOk(map.name);
		SweepSource first(777, map.insideMins, map.insideMaxs);
		for (int i = 0; i < kSweeps; i++) {
			const Sweep s = first.Next(i);
			expected.push_back(Trace(s, 0));
			contents.push_back(CM_PointContents(s.end, 0));
		}
		const int numNodes = cm.numNodes;

		LoadOk(std::string(map.name) + "_childfirst");
		EXPECT_EQ(cm.numNodes, numNodes);
		SweepSource again(777, map.insideMins, map.insideMaxs);
		int differing = 0;
		for (int i = 0; i < kSweeps; i++) {
			const Sweep s = again.Next(i);
			const trace_t t = Trace(s, 0);
			if ((!Same(t, expected[i]) || CM_PointContents(s.end, 0) != contents[i]) && ++differing <= 5) {
				ADD_FAILURE() << "sweep " << i << "\n child first:  " << Describe(s, t)
				              << "\n parent first: " << Describe(s, expected[i]);
			}
		}
		EXPECT_EQ(differing, 0);
	}
}
