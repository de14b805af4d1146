// The server's life cycle and per-frame entry point.
#include "server/server.h"

#include "common/common.h"
#include "common/cvar.h"
#include "unix/unix_net.h"

static cvar_t *sv_fps;
static int sv_residual;

void SV_Init(void)
{
	sv_fps = Cvar_Get("sv_fps", "20", CVAR_TEMP);
}

void SV_Frame(int msec)
{
	// A dedicated server with nothing to do must not spin: it sleeps until
	// its next game step is due or a packet or a typed line arrives.
	if (com_dedicated && com_dedicated->integer && sv_fps) {
		int fps = sv_fps->integer < 1 ? 1 : (sv_fps->integer > 1000 ? 1000 : sv_fps->integer);
		int frameMsec = 1000 / fps;
		sv_residual += msec;
		if (sv_residual < frameMsec) {
			NET_Sleep(frameMsec - sv_residual);
			return;
		}
		sv_residual %= frameMsec;
	}
}

void SV_Shutdown(const char *finalmsg)
{
	if (!com_sv_running || !com_sv_running->integer) {
		return;
	}
	Com_Printf("----- Server Shutdown -----\n");
	(void)finalmsg;
	Cvar_Set("sv_running", "0");
}

void SV_PacketEvent(netadr_t, msg_t *) {}

int SV_GameCommand(void)
{
	return 0;  // no game module is loaded yet
}
