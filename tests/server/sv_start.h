// The engine services every server test program starts once: the command
// buffer, commands, cvars, the common cvars the server reads (the frame's
// time scale and clamp among them), and the server's own cvars and commands.
#pragma once

#include <cstring>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "server/server.h"

namespace svtest {

inline netadr_t Loopback()
{
	netadr_t adr;
	memset(&adr, 0, sizeof(adr));
	adr.type = NA_LOOPBACK;
	return adr;
}

// True on the first call of the program, when the services were started.
inline bool StartServerServices(const char *dedicated = "0")
{
	static bool started;
	if (started) {
		return false;
	}
	started = true;
	Cbuf_Init();
	Cmd_Init();
	Cvar_Init();
	com_dedicated = Cvar_Get("dedicated", dedicated, 0);
	com_sv_running = Cvar_Get("sv_running", "0", CVAR_ROM);
	com_timescale = Cvar_Get("timescale", "1", CVAR_CHEAT | CVAR_SYSTEMINFO);
	com_fixedtime = Cvar_Get("fixedtime", "0", CVAR_CHEAT);
	com_cl_running = Cvar_Get("cl_running", "0", CVAR_ROM);
	com_developer = Cvar_Get("developer", "0", 0);
	com_speeds = Cvar_Get("com_speeds", "0", 0);
	SV_Init();
	return true;
}

}  // namespace svtest
