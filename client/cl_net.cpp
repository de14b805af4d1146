// The client's side of the network: the challenge handshake, connectionless
// text packets and sequenced server messages. Everything here comes from
// the network; only the server being connected to is believed.
#include "client/cl_ui.h"
#include "client/client.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "server/server.h"

// Milliseconds between two handshake requests.
#define CL_RESEND_MSEC 3000
// A connectionless "disconnect" counts only after this much silence.
#define CL_DISCONNECT_SILENCE_MSEC 3000

netadr_t cl_rconAddress;

// Whether `from` is `expected`, port included. An address never set names
// no sender at all.
static bool CL_SameSender(const netadr_t &from, const netadr_t &expected)
{
	if (expected.type != NA_IP && expected.type != NA_LOOPBACK) {
		return false;
	}
	return from.type == expected.type && NET_CompareAdr(from, expected);
}

static bool CL_FromServer(const netadr_t &from)
{
	return cls.state >= CA_CONNECTING && CL_SameSender(from, clc.serverAddress);
}

//
// The handshake
//

void CL_Connect_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("usage: connect [server]\n");
		return;
	}
	// A server frame below tokenizes commands of its own.
	char server[sizeof(cls.serverName)];
	Q_strncpyz(server, Cmd_Argv(1), sizeof(server));

	CL_RequestMotd();
	clc.serverMessage[0] = 0;
	if (com_sv_running && com_sv_running->integer && !strcmp(server, "localhost")) {
		SV_Shutdown("Server quit\n");
	}
	Cvar_Set("sv_killserver", "1");
	SV_Frame(0);

	CL_Disconnect();
	UI_CloseConsole();
	CL_FlushMemory();
	Q_strncpyz(cls.serverName, server, sizeof(cls.serverName));

	if (!NET_StringToAdr(cls.serverName, &clc.serverAddress)) {
		Com_Printf("Bad server address\n");
		cls.state = CA_DISCONNECTED;
		CL_ShowDisconnected();
		return;
	}
	if (clc.serverAddress.port == 0) {
		clc.serverAddress.port = htons(PORT_SERVER);
	}
	const byte *ip = clc.serverAddress.ip;
	Com_Printf("%s resolved to %i.%i.%i.%i:%i\n", cls.serverName, ip[0], ip[1], ip[2], ip[3],
	           ntohs(clc.serverAddress.port));

	cls.state = NET_IsLocalAddress(clc.serverAddress) ? CA_CHALLENGING : CA_CONNECTING;
	clc.connectTime = -99999;
	clc.connectPacketCount = 0;
	Cvar_Set("cl_currentServerAddress", server);
}

void CL_CheckForResend(void)
{
	if (clc.demoPlaying || (cls.state != CA_CONNECTING && cls.state != CA_CHALLENGING)) {
		return;
	}
	if (cls.realTime - clc.connectTime < CL_RESEND_MSEC) {
		return;
	}
	// Requests leave every CL_RESEND_MSEC, so the count tells how long this
	// step has gone unanswered.
	if ((float)clc.connectPacketCount * CL_RESEND_MSEC >= cl_timeout->value * 1000) {
		Com_Error(ERR_DROP, "Server connection timed out.");
	}
	clc.connectTime = cls.realTime;
	clc.connectPacketCount++;

	if (cls.state == CA_CONNECTING) {
		NET_OutOfBandPrint(NS_CLIENT, clc.serverAddress, "getchallenge");
		return;
	}
	char info[MAX_INFO_STRING];
	Q_strncpyz(info, Cvar_InfoString(CVAR_USERINFO), sizeof(info));
	Info_SetValueForKey(info, "protocol", va("%i", PROTOCOL_VERSION));
	Info_SetValueForKey(info, "qport", va("%i", net_qport->integer));
	Info_SetValueForKey(info, "challenge", va("%i", clc.challenge));
	NET_OutOfBandPrint(NS_CLIENT, clc.serverAddress, "connect \"%s\"", info);
	cvar_modifiedFlags &= ~CVAR_USERINFO;
}

//
// The remote console
//

// The packet's working text, its four 0xFF bytes included; longer commands
// are cut.
#define RCON_PACKET 1024

void CL_Rcon_f(void)
{
	char message[RCON_PACKET];
	memset(message, 0xFF, 4);
	message[4] = 0;
	Q_strcat(message, sizeof(message), "rcon ");
	Q_strcat(message, sizeof(message), Cvar_VariableString("rconPassword"));
	Q_strcat(message, sizeof(message), " ");
	for (int i = 1; i < Cmd_Argc(); i++) {
		Q_strcat(message, sizeof(message), Cmd_Argv(i));
		Q_strcat(message, sizeof(message), " ");
	}

	netadr_t to;
	if (cls.state >= CA_CONNECTED) {
		to = clc.netchan.remoteAddress;
	} else {
		const char *address = Cvar_VariableString("rconAddress");
		if (!address[0]) {
			Com_Printf("You must either be connected,\nor set the 'rconAddress' cvar\nto issue rcon commands\n");
			return;
		}
		if (!NET_StringToAdr(address, &to)) {
			Com_Printf("Bad rconAddress\n");
			return;
		}
		if (to.port == 0) {
			to.port = htons(PORT_SERVER);
		}
	}
	// Its "print" answers are taken from there.
	cl_rconAddress = to;
	NET_SendPacket(NS_CLIENT, (int)strlen(message) + 1, message, to);
}

//
// Connectionless packets
//

static void CL_ChallengeResponse(const netadr_t &from)
{
	if (cls.state != CA_CONNECTING) {
		Com_Printf("Unwanted challenge response received.  Ignored.\n");
		return;
	}
	// The reply to it carries the userinfo, password included, and opens the
	// channel: only the server asked may start it.
	if (!CL_FromServer(from)) {
		Com_DPrintf("%s: challenge response from a host not asked.  Ignored.\n", NET_AdrToString(from));
		return;
	}
	clc.challenge = atoi(Cmd_Argv(1));
	cls.state = CA_CHALLENGING;
	clc.connectPacketCount = 0;
	clc.connectTime = -99999;
	clc.serverAddress = from;
}

static void CL_ConnectResponse(const netadr_t &from)
{
	if (cls.state >= CA_CONNECTED) {
		Com_Printf("Dup connect received.  Ignored.\n");
		return;
	}
	if (cls.state != CA_CHALLENGING) {
		Com_Printf("connectResponse packet while not connecting.  Ignored.\n");
		return;
	}
	// Another port of the same host is another program: the channel is
	// the dialled server's alone.
	if (!CL_SameSender(from, clc.serverAddress)) {
		Com_Printf("connectResponse from a different address.  Ignored.\n");
		char expected[64];
		Q_strncpyz(expected, NET_AdrToString(clc.serverAddress), sizeof(expected));
		Com_Printf("%s should have been %s\n", NET_AdrToString(from), expected);
		return;
	}
	Netchan_Setup(NS_CLIENT, &clc.netchan, from, net_qport->integer);
	cls.state = CA_CONNECTED;
	clc.lastPacketSentTime = -9999;
}

// The server's word that it has forgotten this client. Anyone can send it,
// so it counts only from the channel's peer and only when the connection
// has gone quiet; clc.lastPacketTime still holds the packet before this.
// A player still loading the level hears from a live server each second
// as well, so the same silence tells the same: a server that forgot the
// player while its game stalled must not leave it on the loading screen
// until the time-out. Before the channel is set up there is no peer.
static void CL_DisconnectPacket(const netadr_t &from)
{
	if (cls.state < CA_CONNECTED || cls.state > CA_ACTIVE || clc.demoPlaying) {
		return;
	}
	if (!CL_SameSender(from, clc.netchan.remoteAddress)) {
		return;
	}
	if (cls.realTime - clc.lastPacketTime < CL_DISCONNECT_SILENCE_MSEC) {
		return;
	}
	Com_Printf("Server disconnected for unknown reason\n");
	CL_Disconnect();
	CL_ShowDisconnected();
}

static void CL_Echo(const netadr_t &from)
{
	// Answering anyone would make the client a reflector for forged senders.
	if (!CL_FromServer(from)) {
		Com_DPrintf("%s: echo from a host not connected to.  Ignored.\n", NET_AdrToString(from));
		return;
	}
	NET_OutOfBandPrint(NS_CLIENT, from, "%s", Cmd_Argv(1));
}

static void CL_PrintPacket(const netadr_t &from, msg_t *msg)
{
	if (!CL_FromServer(from) && !CL_SameSender(from, cl_rconAddress)) {
		Com_DPrintf("%s: print from a host not connected to.  Ignored.\n", NET_AdrToString(from));
		return;
	}
	const char *text = MSG_ReadString(msg);
	Q_strncpyz(clc.serverMessage, text, sizeof(clc.serverMessage));
	Com_Printf("%s", text);
	// The server no longer knows the challenge (it restarted its level, or
	// the challenge grew old while the server was full): ask for a new one
	// at the next resend instead of offering the stale one for good.
	if (cls.state == CA_CHALLENGING && CL_FromServer(from) &&
	    (!strcmp(text, "Bad challenge.\n") || !strcmp(text, "No challenge for address.\n"))) {
		cls.state = CA_CONNECTING;
	}
}

bool CL_ConnectionlessPacket(netadr_t from, msg_t *msg)
{
	MSG_BeginReading(msg);
	MSG_ReadLong(msg);
	Cmd_TokenizeString(MSG_ReadStringLine(msg));
	const char *c = Cmd_Argv(0);
	Com_DPrintf("CL packet %s: %s\n", NET_AdrToString(from), c);

	if (!Q_stricmp(c, "challengeResponse")) {
		CL_ChallengeResponse(from);
	} else if (!Q_stricmp(c, "connectResponse")) {
		CL_ConnectResponse(from);
	} else if (!Q_stricmp(c, "disconnect")) {
		CL_DisconnectPacket(from);
		// The server's word that the connection is gone is no sign that it
		// lives: a server that answers each packet with it must not hold
		// off the silence it waits for, nor the time-out.
		return false;
	} else if (!strcmp(c, "echo")) {
		CL_Echo(from);
	} else if (!Q_stricmp(c, "print")) {
		CL_PrintPacket(from, msg);
	} else if (!CL_BrowserPacket(from, msg)) {
		Com_DPrintf("Unknown connectionless packet command.\n");
	}
	return true;
}

//
// Received packets
//

void CL_PacketEvent(netadr_t from, msg_t *msg)
{
	// Only the server's packets show that the connection is alive; a
	// stranger's must not hold off the time-out. A connectionless packet
	// counts after it is handled: "disconnect" measures the silence before it.
	const bool fromServer = CL_FromServer(from);
	if (msg->length >= 4 && !memcmp(msg->data, "\xff\xff\xff\xff", 4)) {
		if (CL_ConnectionlessPacket(from, msg) && fromServer) {
			clc.lastPacketTime = cls.realTime;
		}
		return;
	}
	if (fromServer) {
		clc.lastPacketTime = cls.realTime;
	}
	if (cls.state < CA_CONNECTED) {
		return;
	}
	if (msg->length < 4) {
		Com_Printf("%s: Runt packet\n", NET_AdrToString(from));
		return;
	}
	if (!CL_SameSender(from, clc.netchan.remoteAddress)) {
		Com_DPrintf("%s:sequenced packet without connection\n", NET_AdrToString(from));
		return;
	}
	if (!Netchan_Process(&clc.netchan, msg)) {
		return;
	}
	clc.serverMessageSequence = (int)((uint32_t)msg->data[0] | (uint32_t)msg->data[1] << 8 |
	                                  (uint32_t)msg->data[2] << 16 | (uint32_t)msg->data[3] << 24);
	clc.lastPacketTime = cls.realTime;
	const int headerBytes = msg->readpos;
	CL_ParseServerMessage(msg);
	if (clc.demoRecording && !clc.demoWaiting) {
		CL_WriteDemoMessage(msg, headerBytes);
	}
}
