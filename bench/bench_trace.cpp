// Box and point traces through the demo map and through the same rooms
// with ten times the brushes (pillars on a grid). The tree walk should keep
// the cost of the larger map well under ten times the demo's.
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

fs::path BenchRoot()
{
	static fs::path root;
	if (!root.empty()) {
		return root;
	}
	root = vexltest::MakeTempDir("bench_trace");
	if (root.empty()) {
		std::abort();
	}
	const fs::path maps = root / BASEGAME / "maps";
	fs::create_directories(maps);
	const fs::path writer = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "bspmap.py";
	const std::string cmd = "python3 " + vexltest::ShellQuote(writer.string()) + " write demo " +
	                        vexltest::ShellQuote((maps / "demo.bsp").string()) + " -- pillars:100 " +
	                        vexltest::ShellQuote((maps / "pillars.bsp").string());
	if (std::system(cmd.c_str()) != 0) {
		std::abort();
	}
	vexltest::SetGameDirs({root, "", "", root});
	FS_Startup(BASEGAME);
	std::atexit([] { fs::remove_all(root); });
	return root;
}

void UseMap(const char *name)
{
	BenchRoot();
	const std::string path = std::string("maps/") + name + ".bsp";
	if (path != cm.name) {
		Hunk_Clear();
		memset(&cm, 0, sizeof(cm));
		int checksum;
		CM_LoadMap(path.c_str(), 0, &checksum);
	}
}

// Segments up to 256 units long between random points inside the rooms
// (x -256..256, y -128..128, z 0..128), the same for every map.
const std::vector<Segment> &Segments()
{
	static std::vector<Segment> segments;
	if (segments.empty()) {
		int seed = 12345;
		for (int i = 0; i < 4096; i++) {
			Segment s;
			VectorSet(s.start, Q_crandom(&seed) * 240, Q_crandom(&seed) * 112, 64 + Q_crandom(&seed) * 40);
			for (int j = 0; j < 3; j++) {
				s.end[j] = s.start[j] + Q_crandom(&seed) * 128;
			}
			segments.push_back(s);
		}
	}
	return segments;
}

void RunTraces(benchmark::State &state, const char *map, const vec3_t mins, const vec3_t maxs)
{
	UseMap(map);
	const std::vector<Segment> &segments = Segments();
	size_t i = 0;
	float hits = 0;
	for (auto _ : state) {
		const Segment &s = segments[i++ & (segments.size() - 1)];
		trace_t tr;
		CM_BoxTrace(&tr, s.start, s.end, mins, maxs, 0, CONTENTS_SOLID, 0);
		hits += tr.fraction;
	}
	benchmark::DoNotOptimize(hits);
	state.SetItemsProcessed(state.iterations());
	state.counters["brushes"] = cm.numBrushes;
}

const vec3_t playerMins = {-16, -16, -24}, playerMaxs = {16, 16, 32};

void BM_BoxTraceDemo(benchmark::State &state)
{
	RunTraces(state, "demo", playerMins, playerMaxs);
}

void BM_BoxTracePillars(benchmark::State &state)
{
	RunTraces(state, "pillars", playerMins, playerMaxs);
}

void BM_PointTraceDemo(benchmark::State &state)
{
	RunTraces(state, "demo", nullptr, nullptr);
}

void BM_PointTracePillars(benchmark::State &state)
{
	RunTraces(state, "pillars", nullptr, nullptr);
}

BENCHMARK(BM_BoxTraceDemo);
BENCHMARK(BM_BoxTracePillars);
BENCHMARK(BM_PointTraceDemo);
BENCHMARK(BM_PointTracePillars);

}  // namespace
