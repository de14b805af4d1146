// One frame of the demo map seen from the spawn point, turning a little each
// frame, alone and with 30 animated models (15 MD3, 15 TIKI) around the
// viewer: the engine's own work with a GL table whose entries do nothing,
// and the whole frame drawn by the X server's software GL, finished before
// the clock stops. Both report the whole process's CPU time (the software
// GL's own threads included); the no-op figure over the software one is
// the engine's share of a frame:
//   tests/gl/run_on_own_xvfb.sh bench/bench_world_frame
//     --benchmark_repetitions=5 --benchmark_out=frame.json --benchmark_out_format=json
//   bench/ratios.py frame.json BM_DemoFrameNoOpGL/0/process_time BM_DemoFrameSoftwareGL/0/process_time/real_time
//     BM_DemoFrameNoOpGL/30/process_time BM_DemoFrameSoftwareGL/30/process_time/real_time
// (its server runs with -noreset: each run opens the display anew, and a
// server that resets as its last client leaves refuses the next one for a
// moment).
#include <benchmark/benchmark.h>

#include <cmath>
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

// The extension entries too, which the start-up took from the recorder.
void noopActiveTextureARB(GLenum) {}
void noopClientActiveTextureARB(GLenum) {}
void noopMultiTexCoord2fARB(GLenum, GLfloat, GLfloat) {}
void noopLockArraysEXT(GLint, GLsizei) {}
void noopUnlockArraysEXT(void) {}

void UseNoOpGL()
{
#define QGL_ENTRY(ret, name, params, args) zgl##name = noop##name;
#include "renderer/qgl_list.h"
#undef QGL_ENTRY
	zglActiveTextureARB = zglActiveTextureARB ? noopActiveTextureARB : nullptr;
	zglClientActiveTextureARB = zglClientActiveTextureARB ? noopClientActiveTextureARB : nullptr;
	zglMultiTexCoord2fARB = zglMultiTexCoord2fARB ? noopMultiTexCoord2fARB : nullptr;
	zglLockArraysEXT = zglLockArraysEXT ? noopLockArraysEXT : nullptr;
	zglUnlockArraysEXT = zglUnlockArraysEXT ? noopUnlockArraysEXT : nullptr;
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

// The scene's models, registered with the map.
refHandle_t lampModel, stalkModel;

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
	lampModel = re->RegisterModel("models/lamp.md3");
	stalkModel = re->RegisterModel("models/stalk.tik");
	re->EndRegistration();
	return re;
}

// Model i of the scene on a ring around the viewer: even ones the MD3 lamp
// between its frames, odd ones the TIKI stalk in its animation.
void AddModel(const refexport_t *re, int i, int n)
{
	refEntity_t ent{};
	ent.reType = RT_MODEL;
	ent.hModel = i % 2 ? stalkModel : lampModel;
	ent.scale = 1;
	ent.crossblend_lerp = ent.torso_crossblend_lerp = -1;
	for (int &tag : ent.bone_tag) {
		tag = -1;
	}
	AxisClear(ent.axis);
	const float a = (float)i * 12 * (float)M_PI / 180;
	VectorSet(ent.origin, -128 + 96 * cosf(a), 96 * sinf(a), 24);
	VectorCopy(ent.origin, ent.oldorigin);
	VectorCopy(ent.origin, ent.lightingOrigin);
	ent.frame = (short)(n & 1);
	ent.oldframe = (short)((n + 1) & 1);
	ent.backlerp = 0.5f;
	ent.anim_active = 1;
	ent.entityNumber = i;
	re->AddRefEntityToScene(&ent);
}

void Frame(const refexport_t *re, int n, int models)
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
	for (int i = 0; i < models; i++) {
		AddModel(re, i, n);
	}
	re->RenderScene(&view);
	re->EndFrame(nullptr, nullptr);
	R_SyncRenderThread();
}

// The first frames upload textures and build the software GL's programs:
// a whole turn of the view is drawn untimed first, so that the timed frames
// (and the iteration count the library derives from the first of them) are
// the steady ones, even on a loaded machine.
constexpr int kWarmUpFrames = 72;

int WarmUp(const refexport_t *re, int models, bool finish)
{
	for (int n = 0; n < kWarmUpFrames; n++) {
		Frame(re, n, models);
		if (finish) {
			zglFinish();
		}
	}
	return kWarmUpFrames;
}

void BM_DemoFrameSoftwareGL(benchmark::State &state)
{
	if (!getenv("DISPLAY")) {
		state.SkipWithError("no X display: run under tests/gl/run_on_own_xvfb.sh");
		return;
	}
	GLimp_SetVideoCalls(nullptr);
	const refexport_t *re = StartOnDemo();
	int n = WarmUp(re, (int)state.range(0), true);
	for (auto _ : state) {
		Frame(re, n++, (int)state.range(0));
		zglFinish();
	}
	re->Shutdown(1);
}
BENCHMARK(BM_DemoFrameSoftwareGL)->Arg(0)->Arg(30)->MeasureProcessCPUTime()->UseRealTime()->Unit(
    benchmark::kMicrosecond);

void BM_DemoFrameNoOpGL(benchmark::State &state)
{
	UseRecordingGL();
	// The extensions the software GL offers, so that the same paths run.
	glRec.extensions = "GL_ARB_multitexture GL_EXT_compiled_vertex_array GL_EXT_texture_env_add";
	const refexport_t *re = StartOnDemo();
	UseNoOpGL();
	int n = WarmUp(re, (int)state.range(0), false);
	for (auto _ : state) {
		Frame(re, n++, (int)state.range(0));
	}
	re->Shutdown(1);
	GLimp_SetVideoCalls(nullptr);
}
BENCHMARK(BM_DemoFrameNoOpGL)->Arg(0)->Arg(30)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace
