// Player movement cost: one player, one second of 8 ms commands (125
// commands) on the demo map, running in a circle through the room so that
// it slides along walls; traces go through the collision model as the
// server's would. The map is the built demo content's maps/demo.bsp when it
// exists beside this program's build, else the same room written by
// tests/fixtures/bspmap.py into a temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/cvar.h"
#include "common/files.h"
#include "world/bg_public.h"

namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures";

void WorldTrace(trace_t *results, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
                int passEntityNum, int contentMask, int capsule)
{
	Q_UNUSED(passEntityNum);
	CM_BoxTrace(results, start, end, mins, maxs, 0, contentMask, capsule);
	results->entityNum = (results->fraction < 1 || results->startsolid) ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
}

int WorldContents(const vec3_t point, int passEntityNum)
{
	Q_UNUSED(passEntityNum);
	return CM_PointContents(point, 0);
}

fs::path BuiltDemo()
{
	char self[4096];
	const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0) {
		return {};
	}
	self[n] = 0;
	return fs::path(self).parent_path().parent_path() / "demo";
}

struct DemoMap {
	fs::path temp;
	std::string source;

	DemoMap()
	{
		fs::path base = BuiltDemo();
		if (!base.empty() && fs::exists(base / BASEGAME / "maps" / "demo.bsp")) {
			source = "built demo content";
		} else {
			char tmpl[] = "/tmp/vexl_bench_pmove_XXXXXX";
			if (!mkdtemp(tmpl)) {
				std::abort();
			}
			temp = tmpl;
			base = temp;
			const std::string cmd = "python3 '" + (fixtures / "bspmap.py").string() + "' write demo '" +
			                        (base / BASEGAME / "maps" / "demo.bsp").string() + "'";
			if (std::system(cmd.c_str()) != 0) {
				std::abort();
			}
			source = "generated room";
		}
		Cvar_Set("fs_basepath", base.c_str());
		Cvar_Set("fs_cdpath", "");
		Cvar_Set("fs_userpath", base.c_str());
		Cvar_Set("fs_outputpath", base.c_str());
		FS_Startup(BASEGAME);
		int checksum = 0;
		CM_LoadMap("maps/demo.bsp", 0, &checksum);
	}

	~DemoMap()
	{
		if (!temp.empty()) {
			fs::remove_all(temp);
		}
	}
};

const DemoMap &Map()
{
	static DemoMap map;
	return map;
}

// The player near the map's start spot, already on the floor. (The spot's
// own height is for a hull reaching below the origin: this hull's top would
// be in the ceiling there.)
playerState_t SettledPlayer()
{
	playerState_t ps{};
	ps.stats[PM_STAT_HEALTH] = 100;
	ps.stats[PM_STAT_RUNBONUS] = 100;
	ps.gravity = 800;
	ps.speed = 320;
	ps.groundEntityNum = ENTITYNUM_NONE;
	VectorSet(ps.origin, -128, 0, 8);

	pmove_t pm{};
	pm.ps = &ps;
	pm.tracemask = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY;
	pm.trace = WorldTrace;
	pm.pointcontents = WorldContents;
	pm.cmd.serverTime = 1000;
	Pmove(&pm);
	return ps;
}

void BM_PmoveOneSecond(benchmark::State &state)
{
	state.SetLabel(Map().source);
	const playerState_t start = SettledPlayer();
	playerState_t ps;
	pmove_t pm{};
	pm.tracemask = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY;
	pm.trace = WorldTrace;
	pm.pointcontents = WorldContents;

	for (auto _ : state) {
		ps = start;
		pm.ps = &ps;
		for (int i = 1; i <= 125; i++) {
			pm.cmd.serverTime = start.commandTime + i * 8;
			pm.cmd.forwardmove = 127;
			pm.cmd.buttons = PM_BUTTON_RUN;
			pm.cmd.angles[YAW] = (int16_t)(i * 273);  // 1.5 degrees a command: into the north wall
			Pmove(&pm);
		}
		benchmark::DoNotOptimize(ps.origin);
	}
	if (start.groundEntityNum != ENTITYNUM_WORLD || Distance(ps.origin, start.origin) < 64) {
		state.SkipWithError("the player did not run through the room");
	}
	state.counters["commands/s"] = benchmark::Counter(125.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PmoveOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
