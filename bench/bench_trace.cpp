// Traces through maps of one density at three sizes: fields of 100, 1,000
// and 10,000 pillars 48 units apart. The tree walk should keep the cost at
// 10x the brushes within 1.2x of the smallest field, each figure read as a
// ratio of two benchmarks of this program. Two forms: segments spread over
// the whole field (a bigger field also spreads them over more memory, so
// cache misses grow with it) and segments from one corner of the same size
// in every field (the same geometry near each trace: only the deeper walk
// differs). Box, point and capsule traces
// and position tests (a box trace that does not move) run on each field;
// box traces also on fields whose top nodes are split by sloped planes,
// through a curved patch, and against the demo map's door, an inline
// model, placed as it stands and turned.
//
// The maps are written by tests/fixtures/bspmap.py into a temporary game
// directory when the first benchmark runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "tests/support/temp_dir.h"
#include "world/cm_local.h"

namespace {

namespace fs = std::filesystem;

struct Segment {
	vec3_t start, end;
};

// Map file names and the writer's kind for each.
const char *const kMaps[][2] = {
    {"demo", "demo"},
    {"field100", "field:100"},
    {"field1000", "field:1000"},
    {"field10000", "field:10000"},
    {"sloped100", "field:100:sloped"},
    {"sloped1000", "field:1000:sloped"},
    {"patch", "patch:9x9"},
};

void WriteMaps()
{
	static bool done;
	if (done) {
		return;
	}
	done = true;
	static fs::path root = vexltest::MakeTempDir("bench_trace");
	if (root.empty()) {
		std::abort();
	}
	const fs::path maps = root / BASEGAME / "maps";
	fs::create_directories(maps);
	const fs::path writer = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "bspmap.py";
	std::string cmd = "python3 " + vexltest::ShellQuote(writer.string()) + " write";
	const char *separator = "";
	for (const auto &map : kMaps) {
		cmd += std::string(separator) + " " + map[1] + " " +
		       vexltest::ShellQuote((maps / (std::string(map[0]) + ".bsp")).string());
		separator = " --";
	}
	if (std::system(cmd.c_str()) != 0) {
		std::abort();
	}
	vexltest::SetGameDirs({root, "", "", root});
	FS_Startup(BASEGAME);
	std::atexit([] { fs::remove_all(root); });
}

void UseMap(const char *name)
{
	WriteMaps();
	const std::string path = std::string("maps/") + name + ".bsp";
	if (path != cm.name) {
		Hunk_Clear();
		memset(&cm, 0, sizeof(cm));
		int checksum;
		CM_LoadMap(path.c_str(), 0, &checksum);
	}
}

// Segments up to 128 units along each axis from random points inside the
// box lo..hi; the same seed for every map, so each field gets the same
// spread of segments over its own extent.
std::vector<Segment> Segments(const vec3_t lo, const vec3_t hi, float reach)
{
	std::vector<Segment> segments;
	int seed = 12345;
	for (int i = 0; i < 4096; i++) {
		Segment s;
		for (int j = 0; j < 3; j++) {
			s.start[j] = lo[j] + (hi[j] - lo[j]) * (0.5f + 0.5f * Q_crandom(&seed));
		}
		for (int j = 0; j < 3; j++) {
			s.end[j] = s.start[j] + Q_crandom(&seed) * reach;
		}
		segments.push_back(s);
	}
	return segments;
}

// The inside of the loaded field: the world's bounds less the 16-unit
// walls, between z 16 and 112 so a standing box fits.
std::vector<Segment> FieldSegments()
{
	vec3_t mins, maxs;
	CM_ModelBounds(0, mins, maxs);
	const vec3_t lo = {mins[0] + 16, mins[1] + 16, 16}, hi = {maxs[0] - 16, maxs[1] - 16, 112};
	return Segments(lo, hi, 128);
}

// The same area in every field: the corner a field of 100 pillars covers
// (10 x 10 pillars 48 units apart), at the field's lowest x and y.
std::vector<Segment> CornerSegments()
{
	vec3_t mins, maxs;
	CM_ModelBounds(0, mins, maxs);
	const float span = 10 * 48;
	const vec3_t lo = {mins[0] + 16, mins[1] + 16, 16}, hi = {mins[0] + 16 + span, mins[1] + 16 + span, 112};
	return Segments(lo, hi, 128);
}

enum class Shape { Box, Point, Capsule, Position };

const vec3_t playerMins = {-16, -16, -24}, playerMaxs = {16, 16, 32};

void Run(benchmark::State &state, const std::vector<Segment> &segments, clipHandle_t model, const float *origin,
         const float *angles, Shape shape)
{
	const bool sized = shape != Shape::Point;
	const int capsule = shape == Shape::Capsule;
	size_t i = 0;
	float sum = 0;
	for (auto _ : state) {
		const Segment &s = segments[i++ & (segments.size() - 1)];
		const float *end = shape == Shape::Position ? s.start : s.end;
		trace_t tr;
		if (origin) {
			CM_TransformedBoxTrace(&tr, s.start, end, sized ? playerMins : nullptr, sized ? playerMaxs : nullptr,
			                       model, CONTENTS_SOLID, origin, angles, capsule);
		} else {
			CM_BoxTrace(&tr, s.start, end, sized ? playerMins : nullptr, sized ? playerMaxs : nullptr, model,
			            CONTENTS_SOLID, capsule);
		}
		sum += tr.fraction + (float)tr.startsolid;
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations());
	state.counters["brushes"] = cm.numBrushes;
}

void Field(benchmark::State &state, const char *map, Shape shape)
{
	UseMap(map);
	Run(state, FieldSegments(), 0, nullptr, nullptr, shape);
}

void Corner(benchmark::State &state, const char *map, Shape shape)
{
	UseMap(map);
	Run(state, CornerSegments(), 0, nullptr, nullptr, shape);
}

BENCHMARK_CAPTURE(Field, Box100, "field100", Shape::Box);
BENCHMARK_CAPTURE(Field, Box1000, "field1000", Shape::Box);
BENCHMARK_CAPTURE(Field, Box10000, "field10000", Shape::Box);
BENCHMARK_CAPTURE(Field, Point100, "field100", Shape::Point);
BENCHMARK_CAPTURE(Field, Point1000, "field1000", Shape::Point);
BENCHMARK_CAPTURE(Field, Point10000, "field10000", Shape::Point);
BENCHMARK_CAPTURE(Field, Capsule100, "field100", Shape::Capsule);
BENCHMARK_CAPTURE(Field, Capsule1000, "field1000", Shape::Capsule);
BENCHMARK_CAPTURE(Field, Capsule10000, "field10000", Shape::Capsule);
BENCHMARK_CAPTURE(Field, Position100, "field100", Shape::Position);
BENCHMARK_CAPTURE(Field, Position1000, "field1000", Shape::Position);
BENCHMARK_CAPTURE(Field, Position10000, "field10000", Shape::Position);
BENCHMARK_CAPTURE(Corner, Box100, "field100", Shape::Box);
BENCHMARK_CAPTURE(Corner, Box1000, "field1000", Shape::Box);
BENCHMARK_CAPTURE(Corner, Box10000, "field10000", Shape::Box);
BENCHMARK_CAPTURE(Corner, Point100, "field100", Shape::Point);
BENCHMARK_CAPTURE(Corner, Point1000, "field1000", Shape::Point);
BENCHMARK_CAPTURE(Corner, Point10000, "field10000", Shape::Point);
BENCHMARK_CAPTURE(Field, SlopedBox100, "sloped100", Shape::Box);
BENCHMARK_CAPTURE(Field, SlopedBox1000, "sloped1000", Shape::Box);

// Boxes dropped onto the patch (x, y 0..64 at z 8) from above.
void BM_BoxTracePatch(benchmark::State &state)
{
	UseMap("patch");
	const vec3_t lo = {0, 0, 40}, hi = {64, 64, 40};
	std::vector<Segment> segments = Segments(lo, hi, 24);
	for (Segment &s : segments) {
		s.end[2] = -4;
	}
	Run(state, segments, 0, nullptr, nullptr, Shape::Box);
}
BENCHMARK(BM_BoxTracePatch);

// Boxes through the doorway, against the door alone (x -8..8, y -32..32).
void InlineModel(benchmark::State &state, float yaw)
{
	UseMap("demo");
	const vec3_t lo = {-64, -48, 8}, hi = {-16, 48, 96};
	std::vector<Segment> segments = Segments(lo, hi, 32);
	for (Segment &s : segments) {
		s.end[0] = -s.start[0];
	}
	const vec3_t origin = {0, 0, 0}, angles = {0, yaw, 0};
	Run(state, segments, CM_InlineModel(1), origin, angles, Shape::Box);
}
BENCHMARK_CAPTURE(InlineModel, Placed, 0.0f);
BENCHMARK_CAPTURE(InlineModel, Turned, 30.0f);

}  // namespace
