// Server messages: the game state with its configstrings and baselines,
// reliable server commands, delta-coded snapshots, prints, and the system
// info the server imposes.
#include "client/cl_ui.h"
#include "client/client.h"

#include <algorithm>
#include <cstdint>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/cmd.h"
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

// What a remote server's system info replaced: the player's value and the
// server's, so that leaving the server gives back the one and leaves alone
// a value the player set since. Kept across the server's map changes;
// a server in this process shares the client's cvars and replaces nothing.
struct systemInfoSet_t {
	std::string name;
	std::string before;
	std::string server;
};
static std::vector<systemInfoSet_t> cl_systemInfoSets;

static systemInfoSet_t *CL_FindSystemInfoSet(const char *name)
{
	for (systemInfoSet_t &set : cl_systemInfoSets) {
		if (!Q_stricmp(set.name.c_str(), name)) {
			return &set;
		}
	}
	return nullptr;
}

// The server may set only what it shares as system info; anything else
// (commands run on activation, drivers loaded, passwords, log files) stays
// the player's.
static cvar_t *CL_SystemInfoCvar(const char *key)
{
	cvar_t *var = Cvar_FindVar(key);
	return var && (var->flags & CVAR_SYSTEMINFO) ? var : nullptr;
}

// Every pair of the system info, with its cvar when the server may set it.
template <class Each> static void CL_EachSystemInfoPair(const char *systemInfo, Each each)
{
	char key[MAX_INFO_FIELD], value[MAX_INFO_FIELD];
	for (const char *s = systemInfo;;) {
		Info_NextPair(&s, key, value);
		if (!key[0]) {
			return;
		}
		each(key, value, CL_SystemInfoCvar(key));
	}
}

// Taken before the cheat protection resets anything, so that a value the
// server sets is given back as the player had it before connecting.
static void CL_RememberSystemInfo(const char *systemInfo)
{
	if (com_sv_running && com_sv_running->integer) {
		return;
	}
	CL_EachSystemInfoPair(systemInfo, [](const char *, const char *value, const cvar_t *var) {
		if (var && strcmp(var->string, value) && !CL_FindSystemInfoSet(var->name)) {
			cl_systemInfoSets.push_back({var->name, var->string, value});
		}
	});
}

void CL_RestoreSystemInfo(void)
{
	for (const systemInfoSet_t &set : cl_systemInfoSets) {
		const cvar_t *var = Cvar_FindVar(set.name.c_str());
		if (var && set.server == var->string) {
			Cvar_Set(set.name.c_str(), set.before.c_str());
		}
	}
	cl_systemInfoSets.clear();
}

void CL_SystemInfoChanged(void)
{
	const char *systemInfo = cl.gameState.stringData + cl.gameState.offsets[CSTR_SYSTEMINFO];
	cl.serverId = atoi(Info_ValueForKey(systemInfo, "sv_serverid"));
	if (clc.demoPlaying) {
		return;
	}
	CL_RememberSystemInfo(systemInfo);
	if (!atoi(Info_ValueForKey(systemInfo, "cheats"))) {
		Cvar_SetCheatState();
	}
	FS_SetPureServerString(Info_ValueForKey(systemInfo, "sv_paks"));

	CL_EachSystemInfoPair(systemInfo, [](const char *key, const char *value, const cvar_t *var) {
		if (!var) {
			Com_DPrintf("System info \"%s\" is not the server's to set.  Ignored.\n", key);
			return;
		}
		Cvar_Set(key, value);
		if (systemInfoSet_t *set = CL_FindSystemInfoSet(var->name)) {
			set->server = var->string;
		}
	});
}

// The first server command new in the message being parsed.
static int64_t cl_messageFirstCommand;
// The "disconnect" among them, 0 when none came; and whether a snapshot
// came with them.
static int cl_messageDisconnect;
static bool cl_messageSnapshot;

static void CL_ParseGamestate(msg_t *msg)
{
	UI_CloseConsole();
	// The menus make way for the game, as at a local map's start: a menu
	// brought up while the join waited for its server would hide it.
	UI_ForceMenuOff(true);
	clc.connectPacketCount = 0;
	if (cls.cgameLoaded) {
		CL_FlushMemory();
	}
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
	cl_messageFirstCommand = (int64_t)clc.serverCommandSequence + 1;
	CL_SystemInfoChanged();
	cls.state = CA_LOADING;
	CL_StartHunkUsers();
	Cvar_Set("paused", "0");
}

void CL_ServerDisconnected(int64_t first, int sequence)
{
	const int64_t oldest = (int64_t)sequence - MAX_RELIABLE_COMMANDS + 1;
	for (int64_t i = std::max(first, oldest); i < sequence; i++) {
		Cmd_TokenizeString(clc.serverCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
		if (!strcmp(Cmd_Argv(0), "print")) {
			Com_Printf("%s", Cmd_Argv(1));
		}
	}
	Com_Error(ERR_DISCONNECT, "Server disconnected\n");
}

static void CL_ParseCommandString(msg_t *msg)
{
	const int sequence = MSG_ReadLong(msg);
	const char *text = MSG_ReadString(msg);
	if (sequence <= clc.serverCommandSequence) {
		return;  // a repeat of one already stored
	}
	// A server dropping the player may skip commands to send its last
	// words; their entries still hold commands of an earlier lap of the
	// ring, which must not run again.
	const int64_t oldest = (int64_t)sequence - MAX_RELIABLE_COMMANDS + 1;
	for (int64_t i = std::max<int64_t>((int64_t)clc.serverCommandSequence + 1, oldest); i < sequence; i++) {
		clc.serverCommands[i & (MAX_RELIABLE_COMMANDS - 1)][0] = 0;
	}
	clc.serverCommandSequence = sequence;
	Q_strncpyz(clc.serverCommands[sequence & (MAX_RELIABLE_COMMANDS - 1)], text, MAX_STRING_CHARS);
	// The client game runs the server's commands from the snapshots it
	// shows, which begins only once the game is active. A server that ends
	// the connection of a player still joining (a kick, its quit) sends
	// nothing more: the player is told here, with the reason the server
	// printed.
	if (!clc.demoPlaying && !strcmp(text, "disconnect")) {
		if (cls.state < CA_ACTIVE) {
			CL_ServerDisconnected(cl_messageFirstCommand, sequence);
		}
		cl_messageDisconnect = sequence;
	}
}

static void CL_ParseSnapshotAcknowledge(msg_t *msg)
{
	const int acknowledge = MSG_ReadLong(msg);
	// A value outside the ring would repeat commands never queued or stop
	// the overflow check from ever firing.
	if (acknowledge >= clc.reliableSequence - MAX_RELIABLE_COMMANDS && acknowledge <= clc.reliableSequence) {
		clc.reliableAcknowledge = acknowledge;
	}
}

static void CL_ShowEntity(const msg_t *msg, const char *what, int number)
{
	if (cl_shownet->integer == 3) {
		Com_Printf("%3i:  %s: %i\n", msg->readpos, what, number);
	}
}

// Keeps one entity state of the new snapshot; a removal leaves none.
static void CL_DeltaEntity(msg_t *msg, clSnap_t *frame, int number, const entityState_t *old, bool unchanged)
{
	entityState_t *state = &cl.parseEntities[cl.parseEntitiesNum & (MAX_PARSE_ENTITIES - 1)];
	if (unchanged) {
		*state = *old;
	} else {
		MSG_ReadDeltaEntity(msg, old, state, number);
	}
	if (state->number == ENTITYNUM_NONE) {
		return;
	}
	cl.parseEntitiesNum++;
	frame->numEntities++;
}

// Merges the delta source's sorted entity list with the sorted changes.
static void CL_ParsePacketEntities(msg_t *msg, const clSnap_t *oldframe, clSnap_t *newframe)
{
	newframe->parseEntitiesNum = cl.parseEntitiesNum;
	newframe->numEntities = 0;

	int oldindex = 0;
	const entityState_t *oldstate = nullptr;
	int oldnum = 99999;
	auto nextOld = [&]() {
		if (!oldframe || oldindex >= oldframe->numEntities) {
			oldnum = 99999;
			return;
		}
		oldstate = &cl.parseEntities[(oldframe->parseEntitiesNum + oldindex) & (MAX_PARSE_ENTITIES - 1)];
		oldnum = oldstate->number;
	};
	nextOld();

	for (;;) {
		const int newnum = MSG_ReadBits(msg, GENTITYNUM_BITS);
		// Bits past the end read as zeros without moving the read position:
		// a list without its end marker would otherwise never end.
		if (msg->readpos > msg->length || msg->overflowed) {
			Com_Error(ERR_DROP, "CL_ParsePacketEntities: end of message");
		}
		if (newnum == ENTITYNUM_NONE) {
			break;
		}
		while (oldnum < newnum) {
			CL_ShowEntity(msg, "unchanged", oldnum);
			CL_DeltaEntity(msg, newframe, oldnum, oldstate, true);
			oldindex++;
			nextOld();
		}
		if (oldnum == newnum) {
			CL_ShowEntity(msg, "delta", newnum);
			CL_DeltaEntity(msg, newframe, newnum, oldstate, false);
			oldindex++;
			nextOld();
		} else {
			CL_ShowEntity(msg, "baseline", newnum);
			CL_DeltaEntity(msg, newframe, newnum, &cl.entityBaselines[newnum], false);
		}
	}
	while (oldnum != 99999) {
		CL_ShowEntity(msg, "unchanged", oldnum);
		CL_DeltaEntity(msg, newframe, oldnum, oldstate, true);
		oldindex++;
		nextOld();
	}
}

// The newest sent packet that carried the command the player state answers.
static int CL_SnapshotPing(const clSnap_t &snap)
{
	for (int i = 0; i < PACKET_BACKUP; i++) {
		const int packetNum = (clc.netchan.outgoingSequence - 1 - i) & PACKET_MASK;
		if (snap.ps.commandTime == cl.outPackets[packetNum].p_serverTime) {
			return cls.realTime - cl.outPackets[packetNum].p_realtime;
		}
	}
	return 999;
}

static void CL_ParseSnapshot(msg_t *msg)
{
	clSnap_t newSnap;
	memset(&newSnap, 0, sizeof(newSnap));
	newSnap.serverCommandNum = clc.serverCommandSequence;
	newSnap.messageNum = clc.serverMessageSequence;
	// The channel numbers messages from 1 up in 31 bits; a demo's record
	// numbers are only copied, and one below 0 was never a message.
	if (newSnap.messageNum < 0) {
		Com_Error(ERR_DROP, "CL_ParseSnapshot: bad message number %i", newSnap.messageNum);
	}

	CL_ParseSnapshotAcknowledge(msg);
	newSnap.serverTime = MSG_ReadLong(msg);
	newSnap.serverTimeResidual = MSG_ReadByte(msg);
	const int deltaNum = MSG_ReadByte(msg);
	newSnap.deltaNum = deltaNum ? newSnap.messageNum - deltaNum : -1;
	newSnap.snapFlags = MSG_ReadByte(msg);

	const clSnap_t *old = nullptr;
	if (newSnap.deltaNum <= 0) {
		newSnap.valid = 1;
		clc.demoWaiting = 0;
	} else {
		old = &cl.snapshots[newSnap.deltaNum & PACKET_MASK];
		if (!old->valid) {
			Com_Printf("Delta from invalid frame (not supposed to happen!).\n");
		} else if (old->messageNum != newSnap.deltaNum) {
			Com_Printf("Delta frame too old.\n");
		} else if (cl.parseEntitiesNum - old->parseEntitiesNum > MAX_PARSE_ENTITIES - 128) {
			Com_Printf("Delta parseEntitiesNum too old.\n");
		} else {
			newSnap.valid = 1;
		}
	}

	// The server writes at most the 32 bytes the record holds; a longer
	// mask would write past it.
	const int areaBytes = MSG_ReadByte(msg);
	if (areaBytes < 0 || areaBytes > MAX_MAP_AREA_BYTES) {
		Com_Error(ERR_DROP, "CL_ParseSnapshot: Invalid size %d for areamask.", areaBytes);
	}
	MSG_ReadData(msg, newSnap.areamask, areaBytes);

	CL_ShowNet(msg, "playerstate");
	if (old) {
		MSG_ReadDeltaPlayerstate(msg, &old->ps, &newSnap.ps);
	} else {
		MSG_ReadDeltaPlayerstate(msg, nullptr, &newSnap.ps);
	}
	CL_ShowNet(msg, "packet entities");
	CL_ParsePacketEntities(msg, old, &newSnap);
	MSG_ReadSounds(msg, newSnap.sounds, &newSnap.numSounds);

	if (!newSnap.valid) {
		return;
	}

	// Messages between the last snapshot and this one carried none that
	// counts: a later delta against them must not find stale slots.
	int64_t oldMessageNum = (int64_t)cl.snap.messageNum + 1;
	if (newSnap.messageNum - oldMessageNum >= PACKET_BACKUP) {
		oldMessageNum = newSnap.messageNum - (PACKET_BACKUP - 1);
	}
	for (; oldMessageNum < newSnap.messageNum; oldMessageNum++) {
		cl.snapshots[oldMessageNum & PACKET_MASK].valid = 0;
	}

	cl.snap = newSnap;
	cl.snap.ping = CL_SnapshotPing(cl.snap);
	cl.snapshots[cl.snap.messageNum & PACKET_MASK] = cl.snap;
	if (cl_shownet->integer == 3) {
		Com_Printf("   snapshot:%i  delta:%i  ping:%i\n", cl.snap.messageNum, cl.snap.deltaNum, cl.snap.ping);
	}
	cl.newSnapshots = 1;
}

void CL_ParseServerMessage(msg_t *msg)
{
	if (cl_shownet->integer == 1) {
		Com_Printf("%i ", msg->length);
	} else if (cl_shownet->integer >= 2) {
		Com_Printf("------------------\n");
	}
	cl_messageFirstCommand = (int64_t)clc.serverCommandSequence + 1;
	cl_messageDisconnect = 0;
	cl_messageSnapshot = false;
	for (;;) {
		if (msg->readpos > msg->length) {
			Com_Error(ERR_DROP, "CL_ParseServerMessage: read past end of server message");
		}
		const int cmd = MSG_ReadByte(msg);
		if (cmd == -1) {
			CL_ShowNet(msg, "END OF MESSAGE");
			// A server that has moved to a level this client does not
			// hold yet ends the connection in a message without a
			// snapshot, which the client game would never see.
			if (cl_messageDisconnect && !cl_messageSnapshot) {
				CL_ServerDisconnected(cl_messageFirstCommand, cl_messageDisconnect);
			}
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
			CL_ParseSnapshot(msg);
			cl_messageSnapshot = true;
			break;
		case svc_centerprint:
			UI_UpdateCenterPrint(MSG_ReadString(msg), 1.0f);
			break;
		case svc_locprint: {
			const int x = MSG_ReadShort(msg);
			const int y = MSG_ReadShort(msg);
			UI_UpdateLocationPrint(x, y, MSG_ReadString(msg), 1.0f);
			break;
		}
		default:
			Com_Error(ERR_DROP, "CL_ParseServerMessage: Illegible server message\n");
		}
	}
}
