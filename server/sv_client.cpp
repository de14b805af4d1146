// Client slots: the connection handshake, the game state, entering the
// world, dropping and userinfo. Everything read here comes from the network
// and is bounded and checked before it is used.
#include "server/server.h"
#include "server/sv_game.h"

#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "unix/unix_net.h"

//
// Helpers shared with the operator commands
//

qboolean SV_SecretEqual(const char *given, const char *secret)
{
	// The whole field is always compared, so the time taken says nothing
	// about how much of a guess was right or how long the secret is.
	unsigned diff = 0;
	bool givenEnded = false, secretEnded = false;
	for (int i = 0; i < MAX_INFO_STRING; i++) {
		const byte a = givenEnded ? 0 : (byte)given[i];
		const byte b = secretEnded ? 0 : (byte)secret[i];
		diff |= (unsigned)(a ^ b);
		givenEnded = givenEnded || a == 0;
		secretEnded = secretEnded || b == 0;
	}
	return diff == 0 ? qtrue : qfalse;
}

void SV_CleanName(const char *in, char *out, int size)
{
	int o = 0;
	for (; *in && o < size - 1; in++) {
		const byte c = (byte)*in;
		if (c < ' ' || c == 127 || c == '"' || c == '\\' || c == ';') {
			continue;
		}
		out[o++] = (char)c;
	}
	out[o] = 0;
}

static bool SV_IsPasswordKey(const char *key)
{
	char lower[MAX_INFO_FIELD];
	Q_strncpyz(lower, key, sizeof(lower));
	Q_strlwr(lower);
	return strstr(lower, "password") != NULL;
}

void SV_HidePasswords(const char *info, char *out, int size)
{
	char key[MAX_INFO_FIELD], value[MAX_INFO_FIELD];
	out[0] = 0;
	const char *s = info;
	while (*s) {
		Info_NextPair(&s, key, value);
		if (!key[0]) {
			break;
		}
		Q_strcat(out, size, "\\");
		Q_strcat(out, size, key);
		Q_strcat(out, size, "\\");
		Q_strcat(out, size, SV_IsPasswordKey(key) ? "********" : value);
	}
}

//
// Small helpers
//

static inline int SV_ClientNum(const client_t *cl)
{
	return (int)(cl - svs.clients);
}

// The module's entity of a slot. A slot carried over a full map spawn has
// none until it enters the world, but the module was told about it and
// takes its commands and its disconnection with its entity.
static gentity_t *SV_ClientGentity(client_t *cl)
{
	if (cl->gentity) {
		return cl->gentity;
	}
	if (!ge || !sv.gentities) {
		return NULL;
	}
	return SV_GentityNum(SV_ClientNum(cl));
}

static int SV_CountConnected(void)
{
	int count = 0;
	for (int i = 0; i < sv_maxclients->integer; i++) {
		if (svs.clients[i].state >= CS_CONNECTED) {
			count++;
		}
	}
	return count;
}

// A challenge a sender cannot predict from earlier ones or from the time.
static int SV_RandomChallenge(void)
{
	int value = 0;
	if (getrandom(&value, sizeof(value), 0) != (ssize_t)sizeof(value)) {
		struct timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		value = (int)(ts.tv_nsec ^ (ts.tv_sec << 20));
	}
	return value;
}

// The "ip" key is the server's: it is written over whatever the client
// sent. Fails when the userinfo leaves no room for it.
static bool SV_SetUserinfoAddress(char *userinfo, netadr_t from)
{
	const char *ip = NET_IsLocalAddress(from) ? "localhost" : NET_AdrToString(from);
	char value[64];
	Q_strncpyz(value, ip, sizeof(value));
	Info_SetValueForKey(userinfo, "ip", value);
	return !strcmp(Info_ValueForKey(userinfo, "ip"), value);
}

// The name travels inside command texts, the server's and the module's:
// the stored userinfo carries it cleaned, so every reader gets a safe one.
static void SV_CleanUserinfoName(char *userinfo)
{
	char raw[MAX_INFO_FIELD], name[MAX_NAME_LENGTH];
	Q_strncpyz(raw, Info_ValueForKey(userinfo, "name"), sizeof(raw));
	SV_CleanName(raw, name, sizeof(name));
	if (strcmp(raw, name)) {
		Info_SetValueForKey(userinfo, "name", name);
	}
}

//
// Challenges and connection
//

void SV_GetChallenge(netadr_t from)
{
	if (Cvar_VariableIntegerValue("g_gametype") == 2) {
		return;  // single player: no challenges
	}

	challenge_t *challenge = NULL;
	int oldest = 0;
	int oldestTime = 0x7fffffff;
	for (int i = 0; i < MAX_CHALLENGES; i++) {
		challenge_t *c = &svs.challenges[i];
		if (c->adr.type == from.type && NET_CompareAdr(from, c->adr)) {
			challenge = c;
			break;
		}
		if (c->time < oldestTime) {
			oldestTime = c->time;
			oldest = i;
		}
	}
	if (!challenge) {
		challenge = &svs.challenges[oldest];
		challenge->challenge = SV_RandomChallenge() ^ svs.time;
		challenge->adr = from;
		challenge->time = svs.time;
	}
	NET_OutOfBandPrint(NS_SERVER, from, "challengeResponse %i", challenge->challenge);
}

void SV_DirectConnect(netadr_t from)
{
	Com_DPrintf("SVC_DirectConnect ()\n");
	if (!svs.clients || !ge) {
		return;
	}

	char userinfo[MAX_INFO_STRING];
	Q_strncpyz(userinfo, Cmd_Argv(1), sizeof(userinfo));

	const int version = atoi(Info_ValueForKey(userinfo, "protocol"));
	if (version != PROTOCOL_VERSION) {
		NET_OutOfBandPrint(NS_SERVER, from, "print\nServer uses protocol version %i.\n", PROTOCOL_VERSION);
		Com_DPrintf("    rejected connect from version %i\n", version);
		return;
	}
	const int qport = atoi(Info_ValueForKey(userinfo, "qport")) & 0xffff;
	const int challenge = atoi(Info_ValueForKey(userinfo, "challenge"));

	if (!NET_IsLocalAddress(from)) {
		int i;
		for (i = 0; i < MAX_CHALLENGES; i++) {
			if (svs.challenges[i].adr.type == from.type && NET_CompareAdr(from, svs.challenges[i].adr)) {
				break;
			}
		}
		if (i == MAX_CHALLENGES) {
			NET_OutOfBandPrint(NS_SERVER, from, "print\nNo challenge for address.\n");
			return;
		}
		if (svs.challenges[i].challenge != challenge) {
			NET_OutOfBandPrint(NS_SERVER, from, "print\nBad challenge.\n");
			return;
		}
	}
	SV_CleanUserinfoName(userinfo);
	if (!SV_SetUserinfoAddress(userinfo, from)) {
		NET_OutOfBandPrint(NS_SERVER, from, "print\nUserinfo string length exceeded.\n");
		return;
	}

	client_t *newcl = NULL;
	for (int i = 0; i < sv_maxclients->integer; i++) {
		client_t *cl = &svs.clients[i];
		if (cl->state == CS_FREE) {
			continue;
		}
		if (NET_CompareBaseAdr(from, cl->netchan.remoteAddress) &&
		    (cl->netchan.qport == qport || from.port == cl->netchan.remoteAddress.port)) {
			if (svs.time - cl->lastConnectTime < sv_reconnectlimit->integer * 1000) {
				Com_DPrintf("%s:reconnect rejected : too soon\n", NET_AdrToString(from));
				return;
			}
			Com_Printf("%s:reconnect\n", NET_AdrToString(from));
			newcl = cl;
			break;
		}
	}

	if (!newcl) {
		const char *password = Info_ValueForKey(userinfo, "password");
		int start = SV_SecretEqual(password, sv_privatePassword->string) ? 0 : sv_privateClients->integer;
		if (start < 0) {
			start = 0;
		}
		for (int i = start; i < sv_maxclients->integer; i++) {
			if (svs.clients[i].state == CS_FREE) {
				newcl = &svs.clients[i];
				break;
			}
		}
		if (!newcl) {
			NET_OutOfBandPrint(NS_SERVER, from, "print\nServer is full.\n");
			Com_DPrintf("Rejected a connection.\n");
			return;
		}
	}

	const int clientNum = SV_ClientNum(newcl);
	memset(newcl, 0, sizeof(*newcl));
	newcl->gentity = sv.gentities ? SV_GentityNum(clientNum) : NULL;
	Netchan_Setup(NS_SERVER, &newcl->netchan, from, qport);
	Q_strncpyz(newcl->userinfo, userinfo, sizeof(newcl->userinfo));

	const char *denied = ge->ClientConnect(clientNum, qtrue);
	SV_CheckGameError();
	if (denied) {
		char reason[MAX_STRING_CHARS];
		Q_strncpyz(reason, denied, sizeof(reason));
		memset(newcl, 0, sizeof(*newcl));
		NET_OutOfBandPrint(NS_SERVER, from, "print\n%s\n", reason);
		Com_DPrintf("Game rejected a connection: %s.\n", reason);
		return;
	}

	SV_UserinfoChanged(newcl);
	Com_DPrintf("Going from CS_FREE to CS_CONNECTED for %s\n", newcl->name);
	NET_OutOfBandPrint(NS_SERVER, from, "connectResponse");

	newcl->state = CS_CONNECTED;
	newcl->nextSnapshotTime = svs.time + 800;
	newcl->lastPacketTime = svs.time + 800;
	newcl->lastConnectTime = svs.time + 800;
	newcl->gamestateMessageNum = -1;

	const int count = SV_CountConnected();
	if (count == 1 || count == sv_maxclients->integer) {
		SV_Heartbeat_f();
	}
}

void SV_DropClient(client_t *cl, const char *reason)
{
	if (cl->state == CS_ZOMBIE || cl->state == CS_FREE) {
		return;
	}
	SV_SendServerCommand(NULL, "print \"%s %s\n\"", cl->name, reason);
	Com_DPrintf("Going to CS_ZOMBIE for %s\n", cl->name);
	cl->state = CS_ZOMBIE;

	gentity_t *ent = SV_ClientGentity(cl);
	if (ent) {
		ge->ClientDisconnect(ent);
		SV_CheckGameError();
	}
	SV_SendServerCommand(cl, "disconnect");

	if (!SV_CountConnected()) {
		SV_Heartbeat_f();
	}
}

//
// Game state and entering the world
//

void SV_SendClientGameState(client_t *cl)
{
	static byte msgBuffer[MAX_MSGLEN];

	Com_DPrintf("SV_SendGameState() for %s\n", cl->name);
	Com_DPrintf("Going from CS_CONNECTED to CS_PRIMED for %s\n", cl->name);
	cl->state = CS_PRIMED;
	cl->gamestateMessageNum = cl->netchan.outgoingSequence;

	msg_t msg;
	MSG_Init(&msg, msgBuffer, sizeof(msgBuffer));
	msg.allowoverflow = 1;

	MSG_WriteByte(&msg, svc_gamestate);
	MSG_WriteLong(&msg, cl->reliableSequence);

	for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
		if (sv.configstrings[i] && sv.configstrings[i][0]) {
			MSG_WriteByte(&msg, svc_configstring);
			MSG_WriteShort(&msg, i);
			MSG_WriteString(&msg, sv.configstrings[i]);
		}
	}

	entityState_t nullstate;
	MSG_GetNullEntityState(&nullstate);
	for (int i = 0; i < sv.num_entities; i++) {
		const entityState_t *base = &sv.svEntities[i].baseline;
		if (base->number < 0) {
			continue;
		}
		MSG_WriteByte(&msg, svc_baseline);
		MSG_WriteDeltaEntity(&msg, &nullstate, base, qtrue);
	}
	MSG_WriteByte(&msg, svc_bad);

	if (msg.overflowed) {
		Com_Printf("WARNING: game state overflowed for %s\n", cl->name);
		MSG_Clear(&msg);
	}
	SV_SendMessageToClient(&msg, cl);
}

void SV_ClientEnterWorld(client_t *cl, usercmd_t *cmd)
{
	Com_DPrintf("Going from CS_PRIMED to CS_ACTIVE for %s\n", cl->name);
	cl->state = CS_ACTIVE;

	const int clientNum = SV_ClientNum(cl);
	gentity_t *ent = SV_GentityNum(clientNum);
	ent->s.number = clientNum;
	cl->gentity = ent;

	cl->deltaMessage = -1;
	cl->nextSnapshotTime = sv_maxclients->integer == 1 ? svs.time + 500 : svs.time;
	cl->lastUsercmd = *cmd;

	ge->ClientBegin(ent, cmd);
	SV_CheckGameError();
}

//
// Userinfo
//

void SV_UserinfoChanged(client_t *cl)
{
	SV_CleanName(Info_ValueForKey(cl->userinfo, "name"), cl->name, sizeof(cl->name));

	if (Sys_IsLANAddress(cl->netchan.remoteAddress) && Cvar_VariableIntegerValue("dedicated") != 2) {
		cl->rate = 99999;
	} else {
		const char *val = Info_ValueForKey(cl->userinfo, "rate");
		if (*val) {
			int rate = atoi(val);
			cl->rate = rate < 1000 ? 1000 : rate > 90000 ? 90000 : rate;
		} else {
			cl->rate = 3000;
		}
	}

	const char *val = Info_ValueForKey(cl->userinfo, "snaps");
	if (*val) {
		int snaps = atoi(val);
		snaps = snaps < 1 ? 1 : snaps > 30 ? 30 : snaps;
		cl->snapshotMsec = 1000 / snaps;
	} else {
		cl->snapshotMsec = 50;
	}
}

static void SV_Userinfo_f(client_t *cl)
{
	char userinfo[MAX_INFO_STRING];
	Q_strncpyz(userinfo, Cmd_Argv(1), sizeof(userinfo));
	SV_CleanUserinfoName(userinfo);
	if (!SV_SetUserinfoAddress(userinfo, cl->netchan.remoteAddress)) {
		Com_DPrintf("%s: userinfo change refused, no room for the address\n", cl->name);
		return;
	}
	Q_strncpyz(cl->userinfo, userinfo, sizeof(cl->userinfo));

	gentity_t *ent = SV_ClientGentity(cl);
	if (ent) {
		ge->ClientUserinfoChanged(ent, cl->userinfo);
		SV_CheckGameError();
	}
	SV_UserinfoChanged(cl);
}

static void SV_ClientDisconnect_f(client_t *cl)
{
	SV_DropClient(cl, "disconnected");
}

//
// Client commands and user commands
//

void SV_ExecuteClientCommand(client_t *cl, const char *text)
{
	Cmd_TokenizeString(text);
	const char *word = Cmd_Argv(0);
	if (!strcmp(word, "userinfo")) {
		SV_Userinfo_f(cl);
		return;
	}
	if (!strcmp(word, "disconnect")) {
		SV_ClientDisconnect_f(cl);
		return;
	}
	if (sv.state == SS_GAME && ge) {
		gentity_t *ent = SV_ClientGentity(cl);
		if (ent) {
			ge->ClientCommand(ent);
			SV_CheckGameError();
		}
	}
}

// The rest of the message holds a whole string (a 0 before its end).
static bool SV_HasString(const msg_t *msg)
{
	const int start = msg->readpos;
	return start < msg->length && memchr(msg->data + start, 0, (size_t)(msg->length - start)) != NULL;
}

// false: stop reading the packet.
static bool SV_ReadClientCommand(client_t *cl, msg_t *msg)
{
	if (msg->length - msg->readpos < 4) {
		return false;
	}
	const int seq = MSG_ReadLong(msg);
	if (!SV_HasString(msg)) {
		Com_DPrintf("%s: truncated client command, packet dropped\n", cl->name);
		return false;
	}
	char text[MAX_STRING_CHARS];
	Q_strncpyz(text, MSG_ReadString(msg), sizeof(text));

	if (seq <= cl->lastClientCommand) {
		return true;  // already executed
	}

	if (com_developer && com_developer->integer >= 2) {
		if (!Q_stricmpn(text, "userinfo", 8)) {
			char hidden[MAX_STRING_CHARS];
			Cmd_TokenizeString(text);
			SV_HidePasswords(Cmd_Argv(1), hidden, sizeof(hidden));
			Com_DPrintf("clientCommand: %s : %i : userinfo \"%s\"\n", cl->name, seq, hidden);
		} else {
			Com_DPrintf("clientCommand: %s : %i : %s\n", cl->name, seq, text);
		}
	}

	if (seq > cl->lastClientCommand + 1) {
		Com_Printf("Client %s lost %i clientCommands\n", cl->name,
		           (int)((long long)seq - cl->lastClientCommand + 1));
		SV_DropClient(cl, "Lost reliable commands");
		return false;
	}

	if (!Cvar_VariableIntegerValue("cl_running") && sv_floodProtect->integer &&
	    svs.time < cl->nextReliableTime) {
		Com_DPrintf("stalled clientCommand for %s\n", cl->name);
		return false;
	}
	cl->nextReliableTime = svs.time + 1000;

	SV_ExecuteClientCommand(cl, text);
	cl->lastClientCommand = seq;
	return true;
}

void SV_ClientThink(client_t *cl, usercmd_t *cmd)
{
	cl->lastUsercmd = *cmd;
	if (cl->state != CS_ACTIVE) {
		return;
	}
	ge->ClientThink(cl->gentity, cmd);
	SV_CheckGameError();
}

static void SV_ReadUserCommands(client_t *cl, msg_t *msg, int delta)
{
	cl->deltaMessage = delta ? cl->messageAcknowledge : -1;

	const int count = MSG_ReadByte(msg);
	if (count < 1) {
		Com_Printf("cmdCount < 1\n");
		return;
	}
	if (count > MAX_PACKET_USERCMDS) {
		Com_Printf("cmdCount > MAX_PACKET_USERCMDS\n");
		return;
	}

	usercmd_t cmds[MAX_PACKET_USERCMDS];
	usercmd_t nullcmd = {};
	const usercmd_t *oldcmd = &nullcmd;
	for (int i = 0; i < count; i++) {
		MSG_ReadDeltaUsercmd(msg, oldcmd, &cmds[i]);
		oldcmd = &cmds[i];
	}
	if (msg->overflowed) {
		// A batch cut short would run commands made of zero bits.
		Com_DPrintf("%s: truncated user commands, packet dropped\n", cl->name);
		cl->deltaMessage = -1;
		return;
	}

	// Only an acknowledgement of a frame still in the history times it.
	if (cl->netchan.outgoingSequence - cl->messageAcknowledge < PACKET_BACKUP) {
		cl->frames[cl->messageAcknowledge & PACKET_MASK].messageAcked = svs.time;
	}

	if (cl->state == CS_PRIMED) {
		SV_ClientEnterWorld(cl, &cmds[0]);
	}
	if (cl->state != CS_ACTIVE) {
		cl->deltaMessage = -1;
		return;
	}

	for (int i = 0; i < count; i++) {
		if (cmds[i].serverTime > cmds[count - 1].serverTime) {
			continue;
		}
		SV_ClientThink(cl, &cmds[i]);
		if (cl->state != CS_ACTIVE) {
			return;  // the module dropped it
		}
	}
}

void SV_ExecuteClientMessage(client_t *cl, msg_t *msg)
{
	if (msg->length - msg->readpos < 12) {
		Com_DPrintf("%s: short packet dropped\n", cl->name);
		return;
	}
	const int serverId = MSG_ReadLong(msg);
	const int messageAcknowledge = MSG_ReadLong(msg);
	const int reliableAcknowledge = MSG_ReadLong(msg);

	// Both acknowledgements index rings; a value outside what the server
	// has sent marks a forged or broken packet.
	if (messageAcknowledge < 0 || messageAcknowledge >= cl->netchan.outgoingSequence) {
		Com_DPrintf("%s: bad message acknowledge %i, packet dropped\n", cl->name, messageAcknowledge);
		return;
	}
	if (reliableAcknowledge < 0 || reliableAcknowledge > cl->reliableSequence ||
	    reliableAcknowledge < cl->reliableSequence - MAX_RELIABLE_COMMANDS) {
		Com_DPrintf("%s: bad reliable acknowledge %i, packet dropped\n", cl->name, reliableAcknowledge);
		return;
	}
	cl->messageAcknowledge = messageAcknowledge;
	cl->reliableAcknowledge = reliableAcknowledge;

	// A slot waiting for its game state gets it, whatever level the
	// packet names: nothing else it sends can be run before that.
	if (serverId != sv.serverId || cl->state == CS_CONNECTED) {
		if (serverId == sv.restartedServerId && cl->state != CS_CONNECTED) {
			return;  // has not seen the restart yet
		}
		if (messageAcknowledge > cl->gamestateMessageNum) {
			Com_DPrintf("%s : dropped gamestate, resending\n", cl->name);
			SV_SendClientGameState(cl);
		}
		return;
	}

	int c;
	for (;;) {
		c = MSG_ReadByte(msg);
		if (c != clc_clientCommand) {
			break;
		}
		if (!SV_ReadClientCommand(cl, msg)) {
			return;
		}
		if (cl->state == CS_ZOMBIE) {
			return;
		}
	}

	if (c == clc_move) {
		SV_ReadUserCommands(cl, msg, 1);
	} else if (c == clc_moveNoDelta) {
		SV_ReadUserCommands(cl, msg, 0);
	} else if (c != -1) {
		Com_Printf("WARNING: bad command byte for client %i\n", SV_ClientNum(cl));
	}

	if (msg->readpos < msg->length) {
		Com_Printf("WARNING: Junk at end of packet for client %i\n", SV_ClientNum(cl));
	}
}
