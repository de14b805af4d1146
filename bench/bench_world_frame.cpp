// One frame of the demo map seen from the spawn point, turning a little each
// frame: the engine's own work with a GL table whose entries do nothing
// (process CPU time), and the whole frame drawn by the X server's software
// GL, finished before the clock stops (real time). Run under xvfb-run; the
// no-op figure over the software one is the engine's share of a frame:
//   xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bench/bench_world_frame
// (-noreset: each run opens the display anew, and a server that resets as
// its last client leaves refuses the next one for a moment).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "renderer/tr_world.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/renderer_imports.h"

namespace {

namespace fs = std::filesystem;
using namespace vexltest;

// The GL entries of the no-op table: they answer what the recorder would
// and record nothing.
#define QGL_ENTRY(ret, name, params, args) \
	ret noop##name params { return RecReply<RecTag##name, ret>::Get args; }
#include "renderer/qgl_list.h"
#undef QGL_ENTRY

void UseNoOpGL()
{
#define QGL_ENTRY(ret, name, params, args) zgl##name = noop##name;
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
}

// The engine services and a game folder holding the built demo content.
RendererTestEnv &Env()
{
	static RendererTestEnv *env = [] {
		RendererTestEnv *e = new RendererTestEnv;
		const fs::path demo = fs::path(VEXL_BINARY_DIR) / "demo" / BASEGAME;
		fs::copy(demo, e->Root() / "base" / BASEGAME, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
		return e;
	}();
	return *env;
}

const refexport_t *StartOnDemo()
{
	Env();
	Cvar_Set("r_fullscreen", "0");
	Cvar_Set("r_mode", "3");
	const refimport_t imports = RendererImports();
	const refexport_t *re = GetRefAPI(REF_API_VERSION, &imports);
	glconfig_t config{};
	re->BeginRegistration(&config);
	re->LoadWorldMap("maps/demo.bsp");
	re->EndRegistration();
	return re;
}

void Frame(const refexport_t *re, int n)
{
	re->BeginFrame(STEREO_CENTER);
	re->ClearScene();
	refSceneDef_t view{};
	view.width = 640;
	view.height = 480;
	view.fov_x = 90;
	view.fov_y = 73.74f;
	VectorSet(view.vieworg, -128, 0, 66);
	const vec3_t angles = {10, (float)(n % 72) * 5, 0};
	AnglesToAxis(angles, view.viewaxis);
	view.time = n * 16;
	rendererClock = view.time;
	re->RenderScene(&view);
	re->EndFrame(nullptr, nullptr);
	R_SyncRenderThread();
}

void BM_DemoFrameSoftwareGL(benchmark::State &state)
{
	if (!getenv("DISPLAY")) {
		state.SkipWithError("no X display: run under xvfb-run");
		return;
	}
	GLimp_SetVideoCalls(nullptr);
	const refexport_t *re = StartOnDemo();
	int n = 0;
	for (auto _ : state) {
		Frame(re, n++);
		zglFinish();
	}
	re->Shutdown(1);
}
BENCHMARK(BM_DemoFrameSoftwareGL)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DemoFrameNoOpGL(benchmark::State &state)
{
	UseRecordingGL();
	// The extensions the software GL offers, so that the same paths run.
	glRec.extensions = "GL_ARB_multitexture GL_EXT_compiled_vertex_array GL_EXT_texture_env_add";
	const refexport_t *re = StartOnDemo();
	UseNoOpGL();
	int n = 0;
	for (auto _ : state) {
		Frame(re, n++);
	}
	re->Shutdown(1);
	GLimp_SetVideoCalls(nullptr);
}
BENCHMARK(BM_DemoFrameNoOpGL)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace
