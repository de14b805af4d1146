// Loading a level: the demo map of the built demo content spawned by the
// server of this process, with the project's game module and the models
// its entities use, then shut down again. One iteration is one load.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "server/server.h"
#include "tests/server/sv_start.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void BM_LoadDemoLevel(benchmark::State &state)
{
	static fs::path user;
	if (user.empty()) {
		svtest::StartServerServices();
		user = vexltest::MakeTempDir("bench_level");
		if (user.empty()) {
			std::abort();
		}
		fs::create_directories(user / BASEGAME);
		std::atexit([] { fs::remove_all(user); });
		vexltest::SetGameDirs({std::string(VEXL_BINARY_DIR) + "/demo", "", user, user});
		Cvar_Set("sv_maxclients", "32");
		FS_Startup(BASEGAME);
	}
	for (auto _ : state) {
		SV_SpawnServer("demo", 0, 0);
		if (!com_sv_running->integer) {
			state.SkipWithError("the level did not load");
			break;
		}
		state.PauseTiming();
		SV_Shutdown("bench over");
		state.ResumeTiming();
	}
}
BENCHMARK(BM_LoadDemoLevel)->Unit(benchmark::kMillisecond);

}  // namespace
