// The client-to-server packet and its pacing: the acknowledgements, the
// unacknowledged reliable commands and the latest user commands.
#include "client/client.h"

#include <string.h>

#include "common/common.h"
#include "common/cvar.h"
#include "server/server.h"
#include "unix/unix_net.h"

// While connecting and loading one packet a second is enough.
#define CL_CONNECTING_PACKET_MSEC 1000

static bool CL_ReadyToSendPacket(void)
{
	if (clc.demoPlaying || cls.state == CA_CINEMATIC) {
		return false;
	}
	if (cls.state != CA_PRIMED && cls.state != CA_ACTIVE &&
	    cls.realTime - clc.lastPacketSentTime < CL_CONNECTING_PACKET_MSEC) {
		return false;
	}
	const netadr_t &to = clc.netchan.remoteAddress;
	if (to.type == NA_LOOPBACK || Sys_IsLANAddress(to)) {
		return true;
	}
	cvar_t *maxPackets = Cvar_Get("cl_maxpackets", "30", CVAR_ARCHIVE);
	if (maxPackets->integer < 15) {
		Cvar_Set("cl_maxpackets", "15");
	} else if (maxPackets->integer > 100) {
		Cvar_Set("cl_maxpackets", "100");
	}
	const int last = cl.outPackets[(clc.netchan.outgoingSequence - 1) & PACKET_MASK].p_realtime;
	return cls.realTime - last >= 1000 / maxPackets->integer;
}

// Room kept for the user commands behind the reliable commands: 32 of them
// delta-coded take far less.
#define CL_MOVE_RESERVE 2048

static void CL_WriteReliableCommands(msg_t *buf)
{
	for (int i = clc.reliableAcknowledge + 1; i <= clc.reliableSequence; i++) {
		const char *text = clc.reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)];
		// A ring of long commands does not fit one message; the rest go
		// once the server has acknowledged these.
		if (buf->length + 5 + (int)strlen(text) + 1 > buf->maxsize - CL_MOVE_RESERVE) {
			break;
		}
		MSG_WriteByte(buf, clc_clientCommand);
		MSG_WriteLong(buf, i);
		MSG_WriteString(buf, text);
	}
}

// The commands of this packet and of the last cl_packetdup ones; returns
// the serverTime of the last command written, 0 when none.
static int CL_WriteUserCommands(msg_t *buf)
{
	cvar_t *packetdup = Cvar_Get("cl_packetdup", "1", CVAR_ARCHIVE);
	if (packetdup->integer < 0) {
		Cvar_Set("cl_packetdup", "0");
	} else if (packetdup->integer > 5) {
		Cvar_Set("cl_packetdup", "5");
	}
	const int oldPacket = (clc.netchan.outgoingSequence - 1 - packetdup->integer) & PACKET_MASK;
	int count = cl.cmdNumber - cl.outPackets[oldPacket].p_cmdNumber;
	if (count > MAX_PACKET_USERCMDS) {
		count = MAX_PACKET_USERCMDS;
		Com_Printf("MAX_PACKET_USERCMDS\n");
	}
	if (count < 1) {
		return 0;
	}
	if (cl_showSend->integer) {
		Com_Printf("(%i)", count);
	}
	const bool noDelta = Cvar_VariableIntegerValue("cl_nodelta") || !cl.snap.valid || clc.demoWaiting ||
	                     cl.snap.messageNum != clc.serverMessageSequence;
	MSG_WriteByte(buf, noDelta ? clc_moveNoDelta : clc_move);
	MSG_WriteByte(buf, count);

	usercmd_t nullcmd;
	memset(&nullcmd, 0, sizeof(nullcmd));
	const usercmd_t *oldcmd = &nullcmd;
	for (int i = 0; i < count; i++) {
		const usercmd_t *cmd = &cl.cmds[(cl.cmdNumber - count + i + 1) & CMD_MASK];
		MSG_WriteDeltaUsercmd(buf, oldcmd, cmd);
		oldcmd = cmd;
	}
	return oldcmd->serverTime;
}

void CL_WritePacket(void)
{
	static byte data[MAX_MSGLEN];

	if (clc.demoPlaying || cls.state == CA_CINEMATIC) {
		return;
	}
	msg_t buf;
	MSG_Init(&buf, data, sizeof(data));
	MSG_WriteLong(&buf, cl.serverId);
	MSG_WriteLong(&buf, clc.serverMessageSequence);
	MSG_WriteLong(&buf, clc.serverCommandSequence);
	CL_WriteReliableCommands(&buf);
	const int serverTime = CL_WriteUserCommands(&buf);

	outPacket_t &out = cl.outPackets[clc.netchan.outgoingSequence & PACKET_MASK];
	out.p_cmdNumber = cl.cmdNumber;
	out.p_serverTime = serverTime;
	out.p_realtime = cls.realTime;
	clc.lastPacketSentTime = cls.realTime;
	if (cl_showSend->integer) {
		Com_Printf("%i ", buf.length);
	}
	Netchan_Transmit(&clc.netchan, buf.length, buf.data);
}

void CL_SendCmd(void)
{
	if (cls.state < CA_CONNECTED) {
		return;
	}
	if (com_sv_running && com_sv_running->integer && Cvar_VariableIntegerValue("paused")) {
		return;
	}
	CL_CreateNewCommands();
	if (!CL_ReadyToSendPacket()) {
		if (cl_showSend->integer) {
			Com_Printf(". ");
		}
		return;
	}
	CL_WritePacket();
}
