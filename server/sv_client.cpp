// Client slots: the connection handshake, the game state, entering the
// world, dropping and userinfo. Everything read here comes from the network
// and is bounded and checked before it is used.
#include "server/server.h"
#include "server/sv_game.h"
#include "server/sv_main.h"

#include <stdlib.h>
#include <string.h>
#include <errno.h>
#include <stdint.h>
#include <sys/random.h>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "unix/unix_net.h"
#include "unix/unix_shared.h"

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

// Whether the info string ends with a key that has no value: a key added
// after it would be read as that key's value.
static bool SV_InfoEndsWithKey(const char *info)
{
	if (*info == '\\') {
		info++;
	}
	if (!*info) {
		return false;
	}
	int fields = 1;
	for (; *info; info++) {
		fields += *info == '\\';
	}
	return fields % 2 == 1;
}

// The "ip" key is the server's: it is written over whatever the client
// sent. Returns why that could not be done, or NULL.
static const char *SV_SetUserinfoAddress(char *userinfo, netadr_t from)
{
	if (SV_InfoEndsWithKey(userinfo)) {
		return "Userinfo key without a value.";
	}
	const char *ip = NET_IsLocalAddress(from) ? "localhost" : NET_AdrToString(from);
	char value[64];
	Q_strncpyz(value, ip, sizeof(value));
	Info_SetValueForKey(userinfo, "ip", value);
	return strcmp(Info_ValueForKey(userinfo, "ip"), value) ? "Userinfo string length exceeded." : NULL;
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

// The key of the challenge hash, drawn once at start-up; with it the
// server remembers nothing per sender, so no flood of requests can push
// out the challenge of a client about to connect.
static uint64_t sv_challengeKey[2];

void SV_InitChallenges(void)
{
	byte *key = (byte *)sv_challengeKey;
	size_t have = 0;
	while (have < sizeof(sv_challengeKey)) {
		const ssize_t got = getrandom(key + have, sizeof(sv_challengeKey) - have, 0);
		if (got < 0 && errno == EINTR) {
			continue;
		}
		if (got <= 0) {
			Com_Error(ERR_FATAL, "SV_InitChallenges: no random source");
		}
		have += (size_t)got;
	}
}

static inline uint64_t SV_Rotl(uint64_t x, int bits)
{
	return (x << bits) | (x >> (64 - bits));
}

// SipHash-2-4: a keyed hash whose output tells nothing about the key.
static uint64_t SV_SipHash(const uint64_t key[2], const byte *data, size_t length)
{
	uint64_t v0 = 0x736f6d6570736575ULL ^ key[0];
	uint64_t v1 = 0x646f72616e646f6dULL ^ key[1];
	uint64_t v2 = 0x6c7967656e657261ULL ^ key[0];
	uint64_t v3 = 0x7465646279746573ULL ^ key[1];
	const auto round = [&] {
		v0 += v1, v1 = SV_Rotl(v1, 13), v1 ^= v0, v0 = SV_Rotl(v0, 32);
		v2 += v3, v3 = SV_Rotl(v3, 16), v3 ^= v2;
		v0 += v3, v3 = SV_Rotl(v3, 21), v3 ^= v0;
		v2 += v1, v1 = SV_Rotl(v1, 17), v1 ^= v2, v2 = SV_Rotl(v2, 32);
	};
	const auto absorb = [&](uint64_t m) {
		v3 ^= m;
		round();
		round();
		v0 ^= m;
	};
	const size_t whole = length - length % 8;
	for (size_t i = 0; i < whole; i += 8) {
		uint64_t m = 0;
		for (int b = 0; b < 8; b++) {
			m |= (uint64_t)data[i + b] << (8 * b);
		}
		absorb(m);
	}
	uint64_t last = (uint64_t)length << 56;
	for (size_t b = 0; b < length % 8; b++) {
		last |= (uint64_t)data[whole + b] << (8 * b);
	}
	absorb(last);
	v2 ^= 0xff;
	for (int i = 0; i < 4; i++) {
		round();
	}
	return v0 ^ v1 ^ v2 ^ v3;
}

int SV_ChallengeFor(netadr_t from, int timeSlot)
{
	byte data[4 + 10 + 2 + 4];
	size_t length = 0;
	const auto put = [&](const void *bytes, size_t count) {
		memcpy(data + length, bytes, count);
		length += count;
	};
	const int32_t type = LittleLong((int32_t)from.type);
	const int32_t slot = LittleLong(timeSlot);
	put(&type, 4);
	if (from.type == NA_IP) {
		put(from.ip, sizeof(from.ip));
	} else {
		put(from.ipx, sizeof(from.ipx));
	}
	put(&from.port, 2);
	put(&slot, 4);
	return (int)(SV_SipHash(sv_challengeKey, data, length) & 0x7fffffff);
}

static int SV_ChallengeTimeSlot(void)
{
	return Sys_Milliseconds() / SV_CHALLENGE_PERIOD;
}

// A challenge handed out in this period or the one before.
static bool SV_ChallengeValid(netadr_t from, int challenge)
{
	const int slot = SV_ChallengeTimeSlot();
	return challenge == SV_ChallengeFor(from, slot) || challenge == SV_ChallengeFor(from, slot - 1);
}

void SV_GetChallenge(netadr_t from)
{
	if (Cvar_VariableIntegerValue("g_gametype") == 2) {
		return;  // single player: no challenges
	}
	NET_OutOfBandPrint(NS_SERVER, from, "challengeResponse %i", SV_ChallengeFor(from, SV_ChallengeTimeSlot()));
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
		if (!Info_ValueForKey(userinfo, "challenge")[0]) {
			NET_OutOfBandPrint(NS_SERVER, from, "print\nNo challenge for address.\n");
			return;
		}
		if (!SV_ChallengeValid(from, challenge)) {
			NET_OutOfBandPrint(NS_SERVER, from, "print\nBad challenge.\n");
			return;
		}
	}
	SV_CleanUserinfoName(userinfo);
	const char *badUserinfo = SV_SetUserinfoAddress(userinfo, from);
	if (badUserinfo) {
		NET_OutOfBandPrint(NS_SERVER, from, "print\n%s\n", badUserinfo);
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
			// Another port with the slot's qport is someone else while the
			// slot's own port still speaks.
			if (from.port != cl->netchan.remoteAddress.port && !SV_ClientQuiet(cl)) {
				Com_DPrintf("%s:reconnect rejected : the slot is live on another port\n", NET_AdrToString(from));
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
	newcl->waitingSince = svs.time;

	const int count = SV_CountConnected();
	if (count == 1 || count == sv_maxclients->integer) {
		SV_Heartbeat_f();
	}
}

qboolean SV_ClientQuiet(const client_t *cl)
{
	return (int64_t)svs.time - cl->lastPacketTime > SV_PORT_QUIET_MSEC ? qtrue : qfalse;
}

// Clients dropped lately, by address and qport, with what they were told.
// A client whose game stalled is dropped while its socket is full and takes
// none of the drop's words; when its game runs again its slot is gone, and
// its next packets would only get the "disconnect" that tells no reason.
// So the first of them is answered with the words. With the "disconnect"
// behind them the answer is larger than the packet that asks (a few tens
// of bytes for as few as six), which is sound: it goes once a drop, only
// to the address the slot had, and within the query budget, so a forged
// sender can neither aim it elsewhere nor draw it again.
#define SV_DROPPED_KEPT 32
#define SV_DROPPED_KEEP_MSEC (60 * 60 * 1000)
typedef struct {
	netadr_t address;  // NA_BAD: a free record
	int qport;
	int time;  // wall clock of the drop
	char words[96];
} droppedClient_t;
static droppedClient_t sv_dropped[SV_DROPPED_KEPT];

static droppedClient_t *SV_DroppedRecord(netadr_t address, int qport)
{
	for (droppedClient_t &d : sv_dropped) {
		if (d.address.type != NA_BAD && NET_CompareAdr(d.address, address) && (d.qport & 0xffff) == (qport & 0xffff)) {
			return &d;
		}
	}
	return NULL;
}

static void SV_RememberDropped(const client_t *cl, const char *reason)
{
	const netadr_t &address = cl->netchan.remoteAddress;
	if (address.type != NA_IP) {
		return;
	}
	const int now = Sys_Milliseconds();
	droppedClient_t *record = SV_DroppedRecord(address, cl->netchan.qport);
	if (!record) {
		// A free record, else the oldest.
		record = &sv_dropped[0];
		for (droppedClient_t &d : sv_dropped) {
			if (d.address.type == NA_BAD) {
				record = &d;
				break;
			}
			if ((int64_t)now - d.time > (int64_t)now - record->time) {
				record = &d;
			}
		}
	}
	record->address = address;
	record->qport = cl->netchan.qport;
	record->time = now;
	Com_sprintf(record->words, sizeof(record->words), "%s %s", cl->name, reason);
}

qboolean SV_AnswerDroppedClient(netadr_t from, int qport)
{
	droppedClient_t *record = SV_DroppedRecord(from, qport);
	if (!record) {
		return qfalse;
	}
	record->address.type = NA_BAD;
	if ((int64_t)Sys_Milliseconds() - record->time > SV_DROPPED_KEEP_MSEC) {
		return qfalse;
	}
	// The client prints a connectionless "print" from the server it is
	// connected to; the "disconnect" that follows ends its connection once
	// the silence it waits for has passed.
	NET_OutOfBandPrint(NS_SERVER, from, "print\n%s\n", record->words);
	return qtrue;
}

void SV_DropClient(client_t *cl, const char *reason)
{
	if (cl->state == CS_ZOMBIE || cl->state == CS_FREE) {
		return;
	}
	// A zombie before anything is queued: a ring with no room left for the
	// messages below makes room for them instead of dropping the slot again.
	cl->state = CS_ZOMBIE;
	SV_SendServerCommand(NULL, "print \"%s %s\n\"", cl->name, reason);
	// The player itself learns why at every step of its join, not only
	// once it hears the broadcasts.
	SV_SendServerCommand(cl, "print \"%s %s\n\"", cl->name, reason);
	Com_DPrintf("Going to CS_ZOMBIE for %s\n", cl->name);

	gentity_t *ent = SV_ClientGentity(cl);
	if (ent) {
		ge->ClientDisconnect(ent);
		SV_CheckGameError();
	}
	SV_SendServerCommand(cl, "disconnect");
	SV_RememberDropped(cl, reason);
	// A zombie is sent no snapshots: what was queued goes now, or the player
	// would stay in a game that has gone. Twice, so that one lost datagram
	// does not keep it there.
	SV_SendClientWords(cl);
	SV_SendClientWords(cl);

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
	cl->waitingSince = svs.time;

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
	cl->firstTimedCommandDue = qtrue;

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
	const char *badUserinfo = SV_SetUserinfoAddress(userinfo, cl->netchan.remoteAddress);
	if (badUserinfo) {
		Com_DPrintf("%s: userinfo change refused: %s\n", cl->name, badUserinfo);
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

// Whether the packet's reliable commands, read from a copy of the reader,
// hold a "disconnect" (exact case) not run yet.
static bool SV_PacketLeaves(const client_t *cl, msg_t msg)
{
	while (MSG_ReadByte(&msg) == clc_clientCommand && msg.length - msg.readpos >= 4) {
		const int seq = MSG_ReadLong(&msg);
		if (!SV_HasString(&msg)) {
			return false;
		}
		Cmd_TokenizeString(MSG_ReadString(&msg));
		if (seq > cl->lastClientCommand && !strcmp(Cmd_Argv(0), "disconnect")) {
			return true;
		}
	}
	return false;
}

// false: stop reading the packet. A leaving client's commands are not held
// back by the flood protection: it sends them in its last packets and is
// gone, so a stalled command would never come again, nor its "disconnect"
// behind it, and its player would stay in the world until the time-out.
static bool SV_ReadClientCommand(client_t *cl, msg_t *msg, bool leaving)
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

	const int clientRunning = com_cl_running ? com_cl_running->integer : Cvar_VariableIntegerValue("cl_running");
	if (!clientRunning && sv_floodProtect->integer && !leaving && svs.time < cl->nextReliableTime) {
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

// The times the server runs a user command at. Commands beyond `latest`
// but not beyond `excused` come from a client whose clock ran on through
// time the game will never simulate (a listen host's long frame): they are
// held to `latest` as well, but they are no fault of the client's.
struct commandWindow_t {
	int64_t earliest;
	int64_t latest;
	int64_t excused;
};

// The window around the clock the game will run: svs.time and what its
// next frame will simulate. Packets are read before that frame, so after a
// hitch an honest client's commands are timed ahead of svs.time, give or
// take the client's own lead and the slack its clock may have. The window
// bounds every cheat: the movement code runs at most a second of one
// command and nothing of a command not later than the last, so a held
// client moves at most the real time that passed and the window besides,
// while a burst after a stall runs as the movement of the time it covers,
// command by command.
static commandWindow_t SV_CommandWindow(void)
{
	const int64_t now = (int64_t)svs.time + SV_UnsimulatedMsec();
	const int64_t lead = SV_COMMAND_AHEAD_FRAMES * SV_FrameMsec() + SV_CLIENT_CLOCK_SLACK_MSEC;
	const int dropped = SV_DroppedMsec();
	commandWindow_t window;
	window.earliest = now - SV_COMMAND_BEHIND_MSEC;
	// Once the game's clock was set back against the clients', a command
	// run ahead of it would leave its client standing until the game
	// caught up: the client's clock goes back to the snapshots', and the
	// movement code runs nothing not later than the last command it ran.
	window.latest = dropped ? now : now + lead;
	window.excused = now + lead + dropped;
	return window;
}

// Holds a command's time within the window, and says so at most once a
// second: an operator sees a bad clock, while an honest client on a home
// link never comes near the edges.
static void SV_HoldCommandTime(client_t *cl, usercmd_t *cmd, const commandWindow_t &window)
{
	const int64_t time = cmd->serverTime;
	// A client times its commands 0 until its first snapshot, and its first
	// timed command after entering the world carries the clock it took from
	// that snapshot before it drew its first frame of the world, which a
	// slow machine takes seconds over: that one command runs as it was
	// timed, at most a second of movement like any command. Only that one,
	// whatever the client sends later: a command of time 0 can come at any
	// moment.
	const bool firstTimed = cl->firstTimedCommandDue && time != 0;
	if (time != 0) {
		cl->firstTimedCommandDue = qfalse;
	}
	if (time >= window.earliest && time <= window.latest) {
		return;
	}
	// An old command the movement code will not run (a repeat, or one of a
	// client that has no clock yet) would run if it were moved on.
	if (time < window.earliest && (time <= cl->lastUsercmd.serverTime || firstTimed)) {
		return;
	}
	cmd->serverTime = (int)(time > window.latest ? window.latest : window.earliest);
	if (time > window.latest && time <= window.excused) {
		return;
	}
	const int clock = Sys_Milliseconds();
	if (clock >= cl->nextHoldReport || cl->nextHoldReport - clock > 1000) {
		Com_DPrintf("%s: user command time %lld held to %i, %s the server's clock\n", cl->name, (long long)time,
		            cmd->serverTime, time > window.latest ? "ahead of" : "behind");
		cl->nextHoldReport = clock + 1000;
	}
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

	const commandWindow_t window = SV_CommandWindow();
	for (int i = 0; i < count; i++) {
		if (cmds[i].serverTime > cmds[count - 1].serverTime) {
			continue;
		}
		SV_HoldCommandTime(cl, &cmds[i], window);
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
		// A client that holds this level lost nothing on the way. One a
		// restart brought into the world names the level it replaced until
		// the snapshots show it the restart. Any other level it names is
		// stale or forged: a game state sent again would bring it into the
		// world once more, the module's entry told to every player, as
		// often as it asked.
		if (cl->gamestateHeld) {
			if (serverId != sv.restartedServerId) {
				Com_DPrintf("%s: packet naming another level ignored\n", cl->name);
			}
			return;
		}
		// One that waits names the level of the last game state it got,
		// an older one (the level a restart replaced among them) when this
		// one was lost: once it acknowledges a message sent after the game
		// state, it gets it again.
		if (messageAcknowledge > cl->gamestateMessageNum) {
			Com_DPrintf("%s : dropped gamestate, resending\n", cl->name);
			SV_SendClientGameState(cl);
		}
		return;
	}
	cl->gamestateHeld = qtrue;
	cl->namedServerId = serverId;

	const bool leaving = SV_PacketLeaves(cl, *msg);
	int c;
	for (;;) {
		c = MSG_ReadByte(msg);
		if (c != clc_clientCommand) {
			break;
		}
		if (!SV_ReadClientCommand(cl, msg, leaving)) {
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
