// The renderer's import table for tests: the engine's real services behind
// every slot, with printing captured by the usual hook, errors thrown (fatal
// ones too, so a test can see them), a clock the test sets, and static
// memory in separate blocks so that the sanitizer sees a use after clear.
#pragma once

#include <SDL/SDL.h>

#include <string>
#include <vector>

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

inline void RefPrintf(int level, const char *fmt, ...)
{
	char text[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	if (level == PRINT_ALL) {
		Com_Printf("%s", text);
	} else if (level == PRINT_DEVELOPER_2) {
		if (com_developer && com_developer->integer == 2) {
			Com_DPrintf("%s", text);
		}
	} else {
		Com_DPrintf("%s", text);
	}
}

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

inline void *RefMalloc(int size) { return Z_TagMalloc(size, TAG_RENDERER); }

inline void RefSetPerformanceCounters(int a, int b, int c, int d, int e, int f)
{
	const int values[6] = {a, b, c, d, e, f};
	memcpy(rendererCounters, values, sizeof(values));
}

inline refimport_t RendererImports()
{
	refimport_t r{};
	r.Printf = RefPrintf;
	r.Error = RefError;
	r.Milliseconds = RefMilliseconds;
	r.StaticClear = RefStaticClear;
	r.StaticMalloc = RefStaticMalloc;
	r.Hunk_AllocateTempMemory = Hunk_AllocateTempMemory;
	r.Hunk_FreeTempMemory = Hunk_FreeTempMemory;
	r.Malloc = RefMalloc;
	r.Free = Z_Free;
	r.Cvar_Get = Cvar_Get;
	r.Cvar_Set = Cvar_Set;
	r.Cmd_AddCommand = Cmd_AddCommand;
	r.Cmd_RemoveCommand = Cmd_RemoveCommand;
	r.Cmd_Argc = Cmd_Argc;
	r.Cmd_Argv = Cmd_Argv;
	r.Cbuf_ExecuteText = Cbuf_ExecuteText;
	r.CM_DrawDebugSurface = CM_DrawDebugSurface;
	r.FS_FOpenFileRead = FS_FOpenFileRead;
	r.FS_Read = FS_Read;
	r.FS_FCloseFile = FS_FCloseFile;
	r.FS_Seek = FS_Seek;
	r.FS_FileIsInPAK = FS_FileIsInPAK;
	r.FS_ReadFile = FS_ReadFile;
	r.FS_FreeFile = FS_FreeFile;
	r.FS_ListFiles = FS_ListFiles;
	r.FS_FreeFileList = FS_FreeFileList;
	r.FS_WriteFile = FS_WriteFile;
	r.TIKI_GetAnim = TIKI_GetAnim;
	r.TIKI_GetTiki = TIKI_GetTiki;
	r.TIKI_FreeTiki = TIKI_FreeTiki;
	r.TIKI_RegisterTiki = TIKI_RegisterTiki;
	r.TIKI_CalculateBounds = TIKI_CalculateBounds;
	r.TIKI_GlobalRadius = TIKI_GlobalRadius;
	r.CM_BoxTrace = CM_BoxTrace;
	r.CM_EntityString = CM_EntityString;
	r.SetPerformanceCounters = RefSetPerformanceCounters;
	r.DebugLines = &DebugLines;
	r.numDebugLines = &numDebugLines;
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
