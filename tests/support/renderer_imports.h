// The renderer's import table for tests: the client's table of the engine's
// real services, with errors thrown (fatal ones too, so a test can see
// them), a clock the test sets, and static memory in separate blocks so
// that the sanitizer sees a use after clear.
#pragma once

#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "client/cl_ref.h"
#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "renderer/tr_local.h"
#include "server/sv_game.h"
#include "tests/support/temp_dir.h"
#include "unix/unix_main.h"
#include "world/cm_patch.h"
#include "world/cm_public.h"
#include "world/tiki_public.h"

namespace vexltest {

// What ri.Error raised last: its level and text.
struct RendererError {
	int level;
	std::string message;
};

inline int rendererClock;
inline std::vector<void *> rendererStaticBlocks;
inline int rendererCounters[6];

[[noreturn]] inline void RefError(int level, const char *fmt, ...)
{
	char text[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	throw RendererError{level, text};
}

inline int RefMilliseconds(void) { return rendererClock; }

inline void *RefStaticMalloc(int size)
{
	void *block = calloc(1, size > 0 ? size : 1);
	rendererStaticBlocks.push_back(block);
	return block;
}

inline void RefStaticClear(void)
{
	for (void *block : rendererStaticBlocks) {
		free(block);
	}
	rendererStaticBlocks.clear();
}

inline void RefSetPerformanceCounters(int a, int b, int c, int d, int e, int f)
{
	const int values[6] = {a, b, c, d, e, f};
	memcpy(rendererCounters, values, sizeof(values));
}

// The client's table, with errors thrown, the clock set by the test and
// static memory kept apart.
inline refimport_t RendererImports()
{
	refimport_t r = CL_RefImports();
	r.Error = RefError;
	r.Milliseconds = RefMilliseconds;
	r.StaticClear = RefStaticClear;
	r.StaticMalloc = RefStaticMalloc;
	r.SetPerformanceCounters = RefSetPerformanceCounters;
	return r;
}

// The engine around a renderer under test: commands, cvars, the file
// system on temporary folders, `ri` filled and the renderer's cvars
// registered. One per test; the folders go with it.
class RendererTestEnv {
public:
	RendererTestEnv()
	{
		Cbuf_Init();
		Cmd_Init();
		Cvar_Init();
		com_developer = Cvar_Get("developer", "0", 0);
		root = MakeTempDir("renderer");
		for (const char *dir : {"base", "cd", "user", "out"}) {
			fs::create_directories(root / dir / BASEGAME);
		}
		SetGameDirs({root / "base", root / "cd", root / "user", root / "out"});
		FS_SetPureServerString("");
		FS_Startup(BASEGAME);
		ri = RendererImports();
		rendererClock = 0;
		sdl_flags = SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_NOPARACHUTE;
		R_Register();
	}

	~RendererTestEnv()
	{
		RefStaticClear();
		if (FS_Initialized()) {
			FS_Shutdown();
		}
		if (!root.empty()) {
			std::error_code ec;
			fs::remove_all(root, ec);
		}
	}

	RendererTestEnv(const RendererTestEnv &) = delete;
	RendererTestEnv &operator=(const RendererTestEnv &) = delete;

	// The game folder below the output directory, where "gl.log" goes.
	fs::path OutputGameDir() const { return root / "out" / BASEGAME; }
	const fs::path &Root() const { return root; }

private:
	fs::path root;
};

// The error `call` raises through ri.Error, or level -1 and "<none>".
template <typename F> RendererError RendererErrorOf(F &&call)
{
	try {
		call();
	} catch (const RendererError &e) {
		return e;
	}
	return {-1, "<none>"};
}

}  // namespace vexltest
