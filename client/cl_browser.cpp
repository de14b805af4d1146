// The server browser: servers on the local network found by broadcast, the
// master's list, single pings sixteen at a time, and the message of the
// day. Every reply is untrusted and none changes the connection.
#include "client/client.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/q_math.h"

#define MAX_PINGREQUESTS 16
#define PORT_MASTER 27950
#define PORT_MOTD 27951
#define NUM_SERVER_PORTS 4   // a LAN query reaches PORT_SERVER and the three above it
#define MAX_SERVERSPERPACKET 256
#define PING_STALE_MSEC 500  // an answered or unanswered slot this old is free again

// Bytes of a master entry: four address bytes, the port and the '\' after it.
#define MASTER_ENTRY_BYTES 7

typedef struct {
	netadr_t adr;
	int start;
	int time;
	char info[MAX_INFO_STRING];
} pingEntry_t;

static pingEntry_t cl_pinglist[MAX_PINGREQUESTS];

// The master "globalservers" asked last: only its replies count, so that a
// stranger can neither fill the list nor aim the pings of a menu.
static netadr_t cl_masterAddress;

static cvar_t *cl_motdServer;
static cvar_t *cl_master[2];

static const char getinfoRequest[] = "\xff\xff\xff\xffgetinfo xxx";  // 15 bytes, no zero

//
// Pings
//

static void CL_ClearPingSlot(pingEntry_t *p)
{
	memset(p, 0, sizeof(*p));
}

static pingEntry_t *CL_GetFreePing(void)
{
	for (pingEntry_t &p : cl_pinglist) {
		const bool stale = p.time ? p.time >= PING_STALE_MSEC : cls.realTime - p.start >= PING_STALE_MSEC;
		if (!p.adr.port || stale) {
			CL_ClearPingSlot(&p);
			return &p;
		}
	}
	pingEntry_t *oldest = &cl_pinglist[0];
	for (pingEntry_t &p : cl_pinglist) {
		if (cls.realTime - p.start > cls.realTime - oldest->start) {
			oldest = &p;
		}
	}
	return oldest;
}

static void CL_Ping_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("usage: ping [server]\n");
		return;
	}
	netadr_t to;
	memset(&to, 0, sizeof(to));
	if (!NET_StringToAdr(Cmd_Argv(1), &to)) {
		return;
	}
	// A slot with port 0 counts as free.
	if (!to.port) {
		to.port = htons(PORT_SERVER);
	}
	pingEntry_t *p = CL_GetFreePing();
	p->adr = to;
	p->start = cls.realTime;
	p->time = 0;
	NET_OutOfBandPrint(NS_CLIENT, to, "getinfo xxx");
}

extern "C" void CL_GetPing(int n, char *buf, int buflen, int *pingtime)
{
	if (n < 0 || n >= MAX_PINGREQUESTS || !cl_pinglist[n].adr.port) {
		if (buflen > 0) {
			buf[0] = 0;
		}
		*pingtime = 0;
		return;
	}
	const pingEntry_t &p = cl_pinglist[n];
	Q_strncpyz(buf, NET_AdrToString(p.adr), buflen);
	int time = p.time;
	if (!time) {
		const int waited = cls.realTime - p.start;
		const int maxPing = Cvar_VariableIntegerValue("cl_maxPing");
		if (waited >= (maxPing > 100 ? maxPing : 100)) {
			time = waited;  // timed out
		}
	}
	*pingtime = time;
}

extern "C" void CL_GetPingInfo(int n, char *buf, int buflen)
{
	if (n < 0 || n >= MAX_PINGREQUESTS || !cl_pinglist[n].adr.port) {
		if (buflen > 0) {
			buf[0] = 0;
		}
		return;
	}
	Q_strncpyz(buf, cl_pinglist[n].info, buflen);
}

extern "C" void CL_ClearPing(int n)
{
	if (n >= 0 && n < MAX_PINGREQUESTS) {
		CL_ClearPingSlot(&cl_pinglist[n]);
	}
}

extern "C" int CL_GetPingQueueCount(void)
{
	int count = 0;
	for (const pingEntry_t &p : cl_pinglist) {
		count += p.adr.port != 0;
	}
	return count;
}

//
// The local network
//

static void CL_LocalServers_f(void)
{
	Com_Printf("Scanning for servers on the local network...\n");
	cls.numLocalServers = 0;
	memset(cls.localServers, 0, sizeof(cls.localServers));
	// Broadcasts get lost: the whole set goes out twice.
	for (int round = 0; round < 2; round++) {
		for (int port = 0; port < NUM_SERVER_PORTS; port++) {
			netadr_t to;
			memset(&to, 0, sizeof(to));
			to.port = htons((uint16_t)(PORT_SERVER + port));
			to.type = NA_BROADCAST;
			NET_SendPacket(NS_CLIENT, (int)strlen(getinfoRequest), getinfoRequest, to);
			to.type = NA_BROADCAST_IPX;
			NET_SendPacket(NS_CLIENT, (int)strlen(getinfoRequest), getinfoRequest, to);
		}
	}
}

static const char *CL_NetType(const netadr_t &from)
{
	if (from.type == NA_BROADCAST || from.type == NA_IP) {
		return "udp";
	}
	if (from.type == NA_IPX || from.type == NA_BROADCAST_IPX) {
		return "ipx";
	}
	return "???";
}

static void CL_ServerInfoPacket(const netadr_t &from, msg_t *msg)
{
	char info[MAX_INFO_STRING];
	Q_strncpyz(info, MSG_ReadString(msg), sizeof(info));
	if (atoi(Info_ValueForKey(info, "protocol")) != 1) {
		Com_DPrintf("Different protocol info packet: %s\n", info);
		return;
	}

	for (pingEntry_t &p : cl_pinglist) {
		if (p.adr.port && !p.time && NET_CompareAdr(from, p.adr)) {
			p.time = cls.realTime - p.start + 1;
			Com_Printf("ping time %dms from %s\n", p.time, NET_AdrToString(from));
			Q_strncpyz(p.info, info, sizeof(p.info));
			Info_SetValueForKey(p.info, "nettype", CL_NetType(from));
			return;
		}
	}

	int slot = 0;
	for (; slot < MAX_LOCAL_SERVERS && cls.localServers[slot].port; slot++) {
		if (NET_CompareAdr(cls.localServers[slot], from)) {
			return;  // listed already
		}
	}
	if (slot == MAX_LOCAL_SERVERS) {
		Com_Printf("MAX_LOCAL_SERVERS hit, dropping infoResponse\n");
		return;
	}
	cls.localServers[slot] = from;
	cls.numLocalServers = slot + 1;
	const char *text = MSG_ReadString(msg);
	Com_Printf("%s: %s", NET_AdrToString(from), text);
}

//
// The master
//

static void CL_GlobalServers_f(void)
{
	if (Cmd_Argc() < 3) {
		Com_Printf("usage: globalservers <master# 0-1> <protocol> [keywords]\n");
		return;
	}
	Com_Printf("Requesting servers from the master...\n");
	cls.numGlobalServers = -1;
	memset(&cl_masterAddress, 0, sizeof(cl_masterAddress));
	// No master is asked, and none learns of this player, unless one is set.
	const char *host = cl_master[atoi(Cmd_Argv(1)) == 1 ? 1 : 0]->string;
	if (!host[0]) {
		Com_DPrintf("No master server is set.\n");
		return;
	}
	netadr_t to;
	if (!NET_StringToAdr(host, &to)) {
		Com_DPrintf("Couldn't resolve address\n");
		return;
	}
	to.type = NA_IP;
	to.port = htons(PORT_MASTER);
	cl_masterAddress = to;

	char command[MAX_STRING_CHARS];
	Com_sprintf(command, sizeof(command), "getservers %s", Cmd_Argv(2));
	for (int i = 3; i < Cmd_Argc(); i++) {
		Q_strcat(command, sizeof(command), va(" %s", Cmd_Argv(i)));
	}
	NET_OutOfBandPrint(NS_SERVER, to, "%s", command);
}

static void CL_ServersResponsePacket(const netadr_t &from, const msg_t *msg)
{
	if (cl_masterAddress.type != NA_IP || !NET_CompareAdr(from, cl_masterAddress)) {
		Com_DPrintf("%s: server list from a host not asked.  Ignored.\n", NET_AdrToString(from));
		return;
	}
	Com_Printf("CL_ServersResponsePacket\n");
	if (cls.numGlobalServers == -1) {
		cls.numGlobalServers = 0;
	}

	netadr_t servers[MAX_SERVERSPERPACKET];
	int count = 0;
	const byte *p = msg->data;
	const byte *const end = msg->data + msg->length;
	while (p < end && *p != '\\') {
		p++;
	}
	p++;
	// Each entry is read only when it is there whole.
	while (count < MAX_SERVERSPERPACKET && p < end && end - p >= MASTER_ENTRY_BYTES) {
		if (p[6] != '\\') {
			break;
		}
		netadr_t &adr = servers[count];
		memset(&adr, 0, sizeof(adr));
		adr.type = NA_IP;
		memcpy(adr.ip, p, 4);
		memcpy(&adr.port, p + 4, 2);  // network order as it came
		Com_DPrintf("server: %d ip: %d.%d.%d.%d:%d\n", count, p[0], p[1], p[2], p[3], p[4] << 8 | p[5]);
		count++;
		p += MASTER_ENTRY_BYTES;
		if (end - p >= 3 && p[0] == 'E' && p[1] == 'O' && p[2] == 'T') {
			break;
		}
	}
	Com_Printf("%d servers parsed\n", count);
	for (int i = 0; i < count && cls.numGlobalServers < MAX_GLOBAL_SERVERS; i++) {
		cls.globalServers[cls.numGlobalServers++] = servers[i];
	}
}

//
// The message of the day
//

void CL_RequestMotd(void)
{
	if (!Cvar_VariableIntegerValue("cl_motd")) {
		return;
	}
	// Nothing is resolved, and no one is told the renderer and version,
	// unless a server is set.
	const char *host = cl_motdServer->string;
	if (!host[0]) {
		return;
	}
	Com_Printf("Resolving %s\n", host);
	if (!NET_StringToAdr(host, &cls.motdServer)) {
		Com_Printf("Couldn't resolve address\n");
		return;
	}
	cls.motdServer.port = htons(PORT_MOTD);
	const byte *ip = cls.motdServer.ip;
	Com_Printf("%s resolved to %i.%i.%i.%i:%i\n", host, ip[0], ip[1], ip[2], ip[3], PORT_MOTD);

	char info[MAX_INFO_STRING];
	info[0] = 0;
	Com_sprintf(cls.motdChallenge, sizeof(cls.motdChallenge), "%i", Q_SysRand());
	Info_SetValueForKey(info, "challenge", cls.motdChallenge);
	Info_SetValueForKey(info, "renderer", cls.glconfig.renderer);
	Info_SetValueForKey(info, "version", Cvar_VariableString("version"));
	NET_OutOfBandPrint(NS_CLIENT, cls.motdServer, "getmotd \"%s\"\n", info);
}

static void CL_MotdPacket(const netadr_t &from)
{
	if (cls.motdServer.type != NA_IP || !NET_CompareAdr(from, cls.motdServer)) {
		return;
	}
	const char *info = Cmd_Argv(1);
	if (strcmp(Info_ValueForKey(info, "challenge"), cls.motdChallenge)) {
		return;
	}
	Q_strncpyz(cls.motdInfo, info, sizeof(cls.motdInfo));
	Cvar_Set2("cl_updateInfoString", info, qtrue);
}

//
// Dispatch and start-up
//

bool CL_BrowserPacket(const netadr_t &from, msg_t *msg)
{
	const char *c = Cmd_Argv(0);
	if (!Q_stricmp(c, "infoResponse")) {
		CL_ServerInfoPacket(from, msg);
	} else if (!Q_stricmp(c, "motd")) {
		CL_MotdPacket(from);
	} else if (!Q_stricmpn(c, "getserversResponse", (int)strlen("getserversResponse"))) {
		CL_ServersResponsePacket(from, msg);
	} else {
		return false;
	}
	return true;
}

void CL_InitBrowser(void)
{
	cl_motdServer = Cvar_Get("cl_motdServer", "", CVAR_ARCHIVE);
	cl_master[0] = Cvar_Get("cl_master0", "", CVAR_ARCHIVE);
	cl_master[1] = Cvar_Get("cl_master1", "", CVAR_ARCHIVE);
	Cmd_AddCommand("localservers", CL_LocalServers_f);
	Cmd_AddCommand("globalservers", CL_GlobalServers_f);
	Cmd_AddCommand("ping", CL_Ping_f);
}
