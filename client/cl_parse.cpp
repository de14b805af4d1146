// Server messages as the connection needs them: the game state with its
// configstrings and baselines, reliable server commands, the acknowledgement
// a snapshot carries, and the system info the server imposes. Snapshots
// themselves are read by the module host's code.
#include "client/client.h"

#include <stdlib.h>
#include <string.h>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "server/server.h"

static const char *const svc_strings[] = {
    "svc_bad",           "svc_nop",      "svc_gamestate", "svc_configstring", "svc_baseline",
    "svc_serverCommand", "svc_download", "svc_snapshot",  "svc_centerprint",  "svc_locprint",
};

static void CL_ShowNet(const msg_t *msg, const char *what)
{
	if (cl_shownet->integer >= 2) {
		Com_Printf("%3i:%s\n", msg->readpos - 1, what);
	}
}

void CL_SystemInfoChanged(void)
{
	const char *systemInfo = cl.gameState.stringData + cl.gameState.offsets[CSTR_SYSTEMINFO];
	cl.serverId = atoi(Info_ValueForKey(systemInfo, "sv_serverid"));
	if (clc.demoPlaying) {
		return;
	}
	if (!atoi(Info_ValueForKey(systemInfo, "cheats"))) {
		Cvar_SetCheatState();
	}
	FS_SetPureServerString(Info_ValueForKey(systemInfo, "sv_paks"));

	// The server may set only what it shares as system info; anything else
	// (commands run on activation, drivers loaded, passwords, log files)
	// stays the player's.
	char key[MAX_INFO_FIELD], value[MAX_INFO_FIELD];
	const char *s = systemInfo;
	for (;;) {
		Info_NextPair(&s, key, value);
		if (!key[0]) {
			break;
		}
		const cvar_t *var = Cvar_FindVar(key);
		if (!var || !(var->flags & CVAR_SYSTEMINFO)) {
			Com_DPrintf("System info \"%s\" is not the server's to set.  Ignored.\n", key);
			continue;
		}
		Cvar_Set(key, value);
	}
}

static void CL_ParseGamestate(msg_t *msg)
{
	clc.connectPacketCount = 0;
	CL_ClearState();
	clc.serverCommandSequence = MSG_ReadLong(msg);

	gameState_t &gs = cl.gameState;
	gs.dataCount = 1;
	entityState_t nullstate;
	MSG_GetNullEntityState(&nullstate);
	for (;;) {
		const int cmd = MSG_ReadByte(msg);
		if (cmd == svc_bad || cmd == -1) {
			break;
		}
		if (cmd == svc_configstring) {
			const int index = MSG_ReadShort(msg);
			if (index < 0 || index >= MAX_CONFIGSTRINGS) {
				Com_Error(ERR_DROP, "configstring > MAX_CONFIGSTRINGS");
			}
			const char *text = MSG_ReadString(msg);
			const int length = (int)strlen(text);
			if (gs.dataCount + length + 1 > MAX_GAMESTATE_CHARS) {
				Com_Error(ERR_DROP, "MAX_GAMESTATE_CHARS exceeded");
			}
			gs.offsets[index] = gs.dataCount;
			memcpy(gs.stringData + gs.dataCount, text, (size_t)length + 1);
			gs.dataCount += length + 1;
		} else if (cmd == svc_baseline) {
			const int number = MSG_ReadBits(msg, GENTITYNUM_BITS);
			if (number < 0 || number >= MAX_GENTITIES) {
				Com_Error(ERR_DROP, "Baseline number out of range: %i", number);
			}
			MSG_ReadDeltaEntity(msg, &nullstate, &cl.entityBaselines[number], number);
		} else {
			Com_Error(ERR_DROP, "CL_ParseGamestate: bad command byte");
		}
	}
	CL_SystemInfoChanged();
	// Loading the level's media and the client-game module comes with the
	// module host; until then the client waits in CA_CONNECTED.
	Cvar_Set("paused", "0");
}

static void CL_ParseCommandString(msg_t *msg)
{
	const int sequence = MSG_ReadLong(msg);
	const char *text = MSG_ReadString(msg);
	if (sequence <= clc.serverCommandSequence) {
		return;  // a repeat of one already stored
	}
	clc.serverCommandSequence = sequence;
	Q_strncpyz(clc.serverCommands[sequence & (MAX_RELIABLE_COMMANDS - 1)], text, MAX_STRING_CHARS);
}

// Only the acknowledgement at the head of a snapshot is read; the rest of
// the message is the snapshot reader's.
static void CL_ParseSnapshotAcknowledge(msg_t *msg)
{
	const int acknowledge = MSG_ReadLong(msg);
	// A value outside the ring would repeat commands never queued or stop
	// the overflow check from ever firing.
	if (acknowledge >= clc.reliableSequence - MAX_RELIABLE_COMMANDS && acknowledge <= clc.reliableSequence) {
		clc.reliableAcknowledge = acknowledge;
	}
}

void CL_ParseServerMessage(msg_t *msg)
{
	if (cl_shownet->integer == 1) {
		Com_Printf("%i ", msg->length);
	} else if (cl_shownet->integer >= 2) {
		Com_Printf("------------------\n");
	}
	for (;;) {
		if (msg->readpos > msg->length) {
			Com_Error(ERR_DROP, "CL_ParseServerMessage: read past end of server message");
		}
		const int cmd = MSG_ReadByte(msg);
		if (cmd == -1) {
			CL_ShowNet(msg, "END OF MESSAGE");
			return;
		}
		if (cl_shownet->integer >= 2) {
			if (cmd < (int)(sizeof(svc_strings) / sizeof(svc_strings[0]))) {
				CL_ShowNet(msg, svc_strings[cmd]);
			} else {
				Com_Printf("%3i:BAD CMD %i\n", msg->readpos - 1, cmd);
			}
		}
		switch (cmd) {
		case svc_nop:
			break;
		case svc_serverCommand:
			CL_ParseCommandString(msg);
			break;
		case svc_gamestate:
			CL_ParseGamestate(msg);
			break;
		case svc_snapshot:
			CL_ParseSnapshotAcknowledge(msg);
			return;
		case svc_centerprint:
			MSG_ReadString(msg);  // shown by the 3D view once it exists
			break;
		case svc_locprint:
			MSG_ReadShort(msg);
			MSG_ReadShort(msg);
			MSG_ReadString(msg);
			break;
		default:
			Com_Error(ERR_DROP, "CL_ParseServerMessage: Illegible server message\n");
		}
	}
}
