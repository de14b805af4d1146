// The process entry point: brings the engine up in its fixed order and runs
// the frame loop for ever.
#include <SDL/SDL.h>
#include <unistd.h>

#include <string>

#include "common/common.h"
#include "common/cvar.h"
#include "sound/snd_public.h"
#include "unix/brem_config.h"
#include "unix/brem_startup.h"
#include "unix/unix_main.h"
#include "unix/unix_net.h"

int main(int argc, char **argv)
{
	setvbuf(stdout, nullptr, _IONBF, 0);
	setvbuf(stderr, nullptr, _IONBF, 0);

	brem_setgamename("vexl2", "", "Night Orchard: VEXL2");

	static char banner[300];
	snprintf(banner, sizeof(banner), "\nNight Orchard: VEXL2 Linux %s v%s\n", "Client", ENGINE_SHORT_VERSION);

	Sys_RegisterStdOptions();
	brem_initialize(argc, argv, banner);
	Sys_InitSignals();

	// Root is given up for good: real, effective and saved ids alike.
	uid_t uid = getuid();
	if (setresuid(uid, uid, uid) != 0) {
		Sys_Error("could not drop privileges");
	}

	std::string commandLine;
	for (int i = 1; i < argc; i++) {
		if (argv[i][0] == '-') {
			continue;  // an option of the porting library
		}
		if (!commandLine.empty()) {
			commandLine += ' ';
		}
		commandLine += argv[i];
	}
	char *text = strdup(commandLine.c_str());

	// Errors before the first frame have no frame to return to.
	try {
		Com_PreInit(text);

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
	}
}
