// The process entry point: brings the engine up in its fixed order and runs
// the frame loop for ever.
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "sound/snd_public.h"
#include "unix/brem_config.h"
#include "unix/brem_startup.h"
#include "unix/unix_main.h"
#include "unix/unix_net.h"

// A word of a "+set" or "+seta" line that reads as a negative or fractional
// number ("-5", "-.5") is the cvar's value, not an option of the porting
// library.
static bool Sys_IsSetValue(const char *word, bool inSetLine)
{
	return inSetLine && word[0] == '-' && (isdigit((unsigned char)word[1]) || word[1] == '.');
}

// Without a display SDL would fall back to a text-mode video driver that
// takes the terminal over, and typed commands would never arrive.
static void Sys_ChooseVideoDriver(void)
{
	const char *driver = getenv("SDL_VIDEODRIVER");
	if (driver && driver[0]) {
		return;
	}
	const char *display = getenv("DISPLAY");
	if (Com_StartupInteger("dedicated") || !display || !display[0]) {
		setenv("SDL_VIDEODRIVER", "dummy", 1);
	}
}

// The leak check at quit tells the GL driver's own leaks, which the
// sanitizer build's suppressions name, by the library they come from; SDL
// unloads the driver with each window, after which they would come from an
// "<unknown module>" no suppression can name. Kept loaded, they keep their
// names. Starting with it costs a fifth of a second, so only a sanitizer
// build with a window pays it.
static void Sys_KeepTheGlDriverLoaded(void)
{
#if defined(__SANITIZE_ADDRESS__)
	const char *driver = getenv("SDL_VIDEODRIVER");
	if (!driver || strcmp(driver, "dummy")) {
		for (const char *name : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
			dlopen(name, RTLD_LAZY | RTLD_NODELETE);
		}
	}
#endif
}

int main(int argc, char **argv)
{
	setvbuf(stdout, nullptr, _IONBF, 0);
	setvbuf(stderr, nullptr, _IONBF, 0);

	brem_setgamename("vexl2", "", "Night Orchard: VEXL2");

	static char banner[300];
	snprintf(banner, sizeof(banner), "\nNight Orchard: VEXL2 Linux %s v%s\n", "Client", ENGINE_SHORT_VERSION);

	// The words of the engine's command line, and what the porting library
	// parses as options; both keep their order.
	std::vector<char *> options = {argv[0]};
	std::string commandLine;
	bool inSetLine = false;
	for (int i = 1; i < argc; i++) {
		const char *word = argv[i];
		if (word[0] == '-' && !Sys_IsSetValue(word, inSetLine)) {
			options.push_back(argv[i]);
			continue;
		}
		if (word[0] == '+') {
			inSetLine = !strcmp(word, "+set") || !strcmp(word, "+seta");
		}
		if (!commandLine.empty()) {
			commandLine += ' ';
		}
		commandLine += word;
	}
	options.push_back(nullptr);

	Sys_RegisterStdOptions();
	brem_initialize((int)options.size() - 1, options.data(), banner);
	Sys_InitSignals();

	// Root is given up for good: real, effective and saved ids alike.
	uid_t uid = getuid();
	if (setresuid(uid, uid, uid) != 0) {
		Sys_Error("could not drop privileges");
	}

	char *text = strdup(commandLine.c_str());

	// Errors before the first frame have no frame to return to.
	try {
		Com_PreInit(text);

		Sys_ChooseVideoDriver();
		Sys_KeepTheGlDriverLoaded();
		SDL_ClearError();
		sdl_flags = SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_NOPARACHUTE;
		if (!brem_getconfig_bool("nocdrom")) {
			sdl_flags |= SDL_INIT_CDROM;
		}
		int rc = SDL_Init(sdl_flags);
		if (rc < 0) {
			Com_Printf("SDL: SDL_Init() failed! rc == (%d).\n", rc);
			Com_Printf("SDL_GetError() reports \"%s\".\n", SDL_GetError());
			return 1;
		}

		if (brem_getconfig_bool("nosound")) {
			Cvar_Set("s_initsound", "0");
		}
		if (brem_getconfig_bool("windowed")) {
			Cvar_Set("r_fullscreen", "0");
		}
		if (brem_getconfig_bool("fullscreen")) {
			Cvar_Set("r_fullscreen", "1");
		}

		Com_Init();
		NET_Init();
		S_Init(qtrue);
	} catch (const comError_t &) {
		Sys_Error("Error during initialization");
	}

	Sys_MakeStdinNonBlocking();
	Sys_CreateConsoleCvars();

	for (;;) {
		Com_Frame();
		Sys_CheckTermination();
	}
}
