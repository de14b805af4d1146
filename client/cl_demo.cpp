// Demos: the server messages of a game stored as they arrived, and played
// back through the same parser without a server, at the recorded pace or
// at a fixed 50 ms of game time per frame to measure the frame rate.
#include "client/client.h"

#include <string.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "server/server.h"
#include "unix/unix_shared.h"

// Both header fields of a record, and the end marker's values.
#define DEMO_END_MARKER -1

static void CL_WriteDemoInt(int value)
{
	const uint32_t v = (uint32_t)value;
	const byte bytes[4] = {(byte)v, (byte)(v >> 8), (byte)(v >> 16), (byte)(v >> 24)};
	FS_Write(bytes, 4, clc.demoFile);
}

static bool CL_ReadDemoInt(int *value)
{
	byte bytes[4];
	if (FS_Read(bytes, 4, clc.demoFile) != 4) {
		return false;
	}
	*value = (int)((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
	               (uint32_t)bytes[3] << 24);
	return true;
}

static void CL_WriteDemoRecord(int sequence, const byte *data, int length)
{
	CL_WriteDemoInt(sequence);
	CL_WriteDemoInt(length);
	FS_Write(data, length, clc.demoFile);
}

void CL_WriteDemoMessage(msg_t *msg, int headerBytes)
{
	const int length = msg->length - headerBytes;
	if (length < 0) {
		return;
	}
	CL_WriteDemoRecord(clc.serverMessageSequence, msg->data + headerBytes, length);
}

//
// Recording
//

// A name becomes a path below the output folder: it stays one file name in
// "demos/".
static bool CL_DemoNameIsSafe(const char *name)
{
	return name[0] && !strstr(name, "..") && !strpbrk(name, "/\\:");
}

static bool CL_DemoExists(const char *name)
{
	return FS_ReadFileEx(va("demos/%s.dm3", name), nullptr, qtrue) > 0;
}

static void CL_AutomaticDemoName(char *name, int size)
{
	for (int number = 0; number <= 9999; number++) {
		Com_sprintf(name, size, "demo%i%i%i%i", number / 1000, number / 100 % 10, number / 10 % 10, number % 10);
		if (!CL_DemoExists(name)) {
			return;
		}
	}
	// All ten thousand exist: the last name is used again.
}

// The level as the server's game state would give it, so that a demo can
// start without the messages that came before "record".
static void CL_WriteDemoGamestate(void)
{
	static byte buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init(&msg, buffer, sizeof(buffer));
	MSG_WriteByte(&msg, svc_gamestate);
	MSG_WriteLong(&msg, clc.serverCommandSequence);
	for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
		if (!cl.gameState.offsets[i]) {
			continue;
		}
		MSG_WriteByte(&msg, svc_configstring);
		MSG_WriteShort(&msg, i);
		MSG_WriteString(&msg, cl.gameState.stringData + cl.gameState.offsets[i]);
	}
	entityState_t nullstate;
	MSG_GetNullEntityState(&nullstate);
	for (int i = 0; i < MAX_GENTITIES; i++) {
		entityState_t baseline = cl.entityBaselines[i];
		if (!baseline.number) {
			continue;
		}
		VectorCopy(baseline.origin, baseline.netorigin);
		VectorCopy(baseline.angles, baseline.netangles);
		MSG_WriteByte(&msg, svc_baseline);
		MSG_WriteDeltaEntity(&msg, &nullstate, &baseline, qtrue);
	}
	MSG_WriteByte(&msg, 0);
	CL_WriteDemoRecord(clc.serverMessageSequence - 1, msg.data, msg.length);
}

static void CL_Record_f(void)
{
	if (Cmd_Argc() > 2) {
		Com_Printf("record <demoname>\n");
		return;
	}
	if (clc.demoRecording) {
		Com_Printf("Already recording.\n");
		return;
	}
	if (cls.state != CA_ACTIVE) {
		Com_Printf("You must be in a level to record.\n");
		return;
	}
	if (!Cvar_VariableIntegerValue("g_syncronousClients")) {
		Com_Printf("The server must have 'g_syncronousClients 1' set for demos\n");
		return;
	}
	char name[MAX_QPATH];
	if (Cmd_Argc() == 2) {
		Q_strncpyz(name, Cmd_Argv(1), sizeof(name));
		if (!CL_DemoNameIsSafe(name)) {
			Com_Printf("Demo names are one file name: no \"..\", '/', '\\' or ':'.\n");
			return;
		}
	} else {
		CL_AutomaticDemoName(name, sizeof(name));
	}
	char path[MAX_OSPATH];
	Com_sprintf(path, sizeof(path), "demos/%s.dm3", name);
	Com_Printf("recording to %s.\n", path);
	clc.demoFile = FS_FOpenFileWrite(path);
	if (!clc.demoFile) {
		Com_Printf("ERROR: couldn't open.\n");
		return;
	}
	clc.demoRecording = 1;
	Q_strncpyz(clc.demoName, name, sizeof(clc.demoName));
	// A delta against a message the file does not hold could never be
	// played: storing starts with the next snapshot without delta.
	clc.demoWaiting = 1;
	CL_WriteDemoGamestate();
}

static void CL_StopRecording(void)
{
	CL_WriteDemoInt(DEMO_END_MARKER);
	CL_WriteDemoInt(DEMO_END_MARKER);
	FS_FCloseFile(clc.demoFile);
	clc.demoFile = 0;
	clc.demoRecording = 0;
}

static void CL_StopRecord_f(void)
{
	if (!clc.demoRecording) {
		Com_Printf("Not recording a demo.\n");
		return;
	}
	CL_StopRecording();
	Com_Printf("Stopped demo.\n");
}

void CL_CloseDemo(void)
{
	if (clc.demoRecording) {
		CL_StopRecording();
	}
	if (clc.demoFile) {
		FS_FCloseFile(clc.demoFile);
		clc.demoFile = 0;
	}
}

//
// Playback
//

void CL_NextDemo(void)
{
	char text[MAX_STRING_CHARS];
	Q_strncpyz(text, Cvar_VariableString("nextdemo"), sizeof(text));
	Com_DPrintf("CL_NextDemo: %s\n", text);
	if (!text[0]) {
		return;
	}
	Cvar_Set("nextdemo", "");
	Cbuf_AddText(text);
	Cbuf_AddText("\n");
	Cbuf_Execute(0);
}

void CL_StartDemoLoop(void)
{
	Cbuf_AddText("d1\n");
}

static void CL_DemoCompleted(void)
{
	if (Cvar_VariableIntegerValue("timedemo")) {
		const int elapsed = Sys_Milliseconds() - clc.timeDemoStart;
		if (clc.timeDemoStart && elapsed > 0) {
			Com_Printf("%i frames, %3.1f seconds: %3.1f fps\n", clc.timeDemoFrames, elapsed * 0.001,
			           clc.timeDemoFrames * 1000.0 / elapsed);
		}
	}
	CL_Disconnect();
	CL_NextDemo();
	// Nothing came next: the player is left where any disconnect leaves
	// one, not before a blank screen.
	if (cls.state == CA_DISCONNECTED) {
		CL_ShowDisconnected();
	}
}

void CL_ReadDemoMessage(void)
{
	static byte buffer[MAX_MSGLEN];
	int sequence, length;
	if (!clc.demoFile || !CL_ReadDemoInt(&sequence)) {
		CL_DemoCompleted();
		return;
	}
	clc.serverMessageSequence = sequence;
	if (!CL_ReadDemoInt(&length) || length == DEMO_END_MARKER) {
		CL_DemoCompleted();
		return;
	}
	if (length > MAX_MSGLEN) {
		Com_Error(ERR_DROP, "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN");
	}
	if (length < DEMO_END_MARKER) {
		Com_Error(ERR_DROP, "CL_ReadDemoMessage: demoMsglen < 0");
	}
	if (FS_Read(buffer, length, clc.demoFile) != length) {
		Com_Printf("Demo file was truncated.\n");
		CL_DemoCompleted();
		return;
	}
	msg_t msg;
	MSG_Init(&msg, buffer, sizeof(buffer));
	msg.length = length;
	clc.lastPacketTime = cls.realTime;
	CL_ParseServerMessage(&msg);
}

static void CL_PlayDemo_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("playdemo <demoname>\n");
		return;
	}
	// Words of later commands replace the arguments.
	char arg[MAX_QPATH];
	Q_strncpyz(arg, Cmd_Argv(1), sizeof(arg));

	Cvar_Set("sv_killserver", "1");
	CL_Disconnect();
	CL_FlushMemory();

	char path[MAX_OSPATH];
	if (strstr(arg, ".dm3")) {
		Com_sprintf(path, sizeof(path), "demos/%s", arg);
	} else {
		Com_sprintf(path, sizeof(path), "demos/%s.dm3", arg);
	}
	FS_FOpenFileRead(path, &clc.demoFile, qtrue, qfalse);
	if (!clc.demoFile) {
		Com_Error(ERR_DROP, "couldn't open %s", path);
	}
	Q_strncpyz(clc.demoName, arg, sizeof(clc.demoName));
	cls.state = CA_CONNECTED;
	clc.demoPlaying = 1;
	Q_strncpyz(cls.serverName, arg, sizeof(cls.serverName));

	while (cls.state == CA_CONNECTED || cls.state == CA_LOADING) {
		CL_ReadDemoMessage();
	}
	clc.firstDemoFrameSkipped = 0;
}

void CL_InitDemoCommands(void)
{
	Cmd_AddCommand("record", CL_Record_f);
	Cmd_AddCommand("stoprecord", CL_StopRecord_f);
	Cmd_AddCommand("demo", CL_PlayDemo_f);
}
