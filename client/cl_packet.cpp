// The client-to-server packet and its pacing. User commands join the packet
// with the input code; until then a packet carries the acknowledgements and
// the unacknowledged reliable commands.
#include "client/client.h"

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
	for (int i = clc.reliableAcknowledge + 1; i <= clc.reliableSequence; i++) {
		MSG_WriteByte(&buf, clc_clientCommand);
		MSG_WriteLong(&buf, i);
		MSG_WriteString(&buf, clc.reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
	}

	outPacket_t &out = cl.outPackets[clc.netchan.outgoingSequence & PACKET_MASK];
	out.p_cmdNumber = cl.cmdNumber;
	out.p_serverTime = 0;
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
	if (!CL_ReadyToSendPacket()) {
		if (cl_showSend->integer) {
			Com_Printf(". ");
		}
		return;
	}
	CL_WritePacket();
}
