// The server's life cycle, its frame, and every packet it receives: the
// connectionless queries, the remote console, the sequenced client packets,
// the reliable command queue and the announcements to master servers.
#include "server/sv_main.h"

#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "common/cmd.h"
#include "common/common.h"
#include "server/sv_ccmds.h"
#include "server/sv_game.h"
#include "server/sv_ratelimit.h"
#include "unix/unix_net.h"
#include "unix/unix_shared.h"

cvar_t *sv_fps;
// Held rather than looked up by name: an idle server reads it on every wake.
static cvar_t *sv_paused;

static netadr_t sv_masterAdr[MAX_MASTER_SERVERS];

// The requests a sender may still make. Time is the wall clock, which does
// not restart with each map as svs.time does.
static rateLimit_t sv_queryLimit;
static rateLimit_t sv_queryGlobalLimit;
static rateLimit_t sv_rconLimit;
static rateSketch_t sv_rconSketch;
static netadr_t sv_anyAddress;  // the one key of the global budget

void SV_ResetRequestLimits(void)
{
	SV_RateLimitInit(&sv_queryLimit, SV_QUERY_BURST, SV_QUERY_PERIOD);
	SV_RateLimitInit(&sv_queryGlobalLimit, SV_QUERY_GLOBAL_BURST, SV_QUERY_GLOBAL_PERIOD);
	SV_RateLimitInit(&sv_rconLimit, SV_RCON_BURST, SV_RCON_PERIOD);
	// Wrong guesses from many addresses must neither silence the right
	// password nor win a guesser more tries once the table is full.
	SV_RateLimitRemember(&sv_rconLimit, &sv_rconSketch);
	memset(&sv_anyAddress, 0, sizeof(sv_anyAddress));
	sv_anyAddress.type = NA_IP;
}

/*
==============================================================================

Life cycle

==============================================================================
*/

void SV_Init(void)
{
	SV_AddOperatorCommands();
	SV_RegisterCvars();
	sv_fps = Cvar_Get("sv_fps", "20", CVAR_TEMP);
	sv_paused = Cvar_Get("paused", "0", CVAR_ROM);
	SV_ResetRequestLimits();
	SV_InitChallenges();
}

void SV_Shutdown(const char *finalmsg)
{
	if (!com_sv_running || !com_sv_running->integer) {
		return;
	}
	Com_Printf("----- Server Shutdown -----\n");
	SV_ShutdownServer(finalmsg);
	Cvar_Set("sv_running", "0");
	Com_Printf("---------------------------\n");
}

/*
==============================================================================

Reliable server commands

==============================================================================
*/

void SV_AddServerCommand(client_t *cl, const char *cmd)
{
	// A full ring means the client stopped acknowledging. Storing would
	// overwrite a command it has not seen, so the slot is dropped instead.
	if ((int64_t)cl->reliableSequence - (int64_t)cl->reliableAcknowledge >= MAX_RELIABLE_COMMANDS) {
		if (cl->state != CS_ZOMBIE) {
			SV_DropClient(cl, "Server command overflow");
			return;
		}
		// A slot being dropped still takes its last words, why it goes and
		// its disconnect, in place of the oldest commands it never
		// acknowledged: the player must learn that its connection ended
		// more than what it missed. A zombie's packets are no longer read,
		// so nothing else moves its acknowledgement.
		cl->reliableAcknowledge = cl->reliableSequence - MAX_RELIABLE_COMMANDS + 1;
	}
	cl->reliableSequence++;
	const int index = cl->reliableSequence & (MAX_RELIABLE_COMMANDS - 1);
	Q_strncpyz(cl->reliableCommands[index], cmd, sizeof(cl->reliableCommands[index]));
}

const char *SV_ExpandNewlines(const char *in)
{
	static char string[1024];
	size_t l = 0;
	while (*in && l < sizeof(string) - 3) {
		if (*in == '\n') {
			string[l++] = '\\';
			string[l++] = 'n';
		} else {
			string[l++] = *in;
		}
		in++;
	}
	string[l] = 0;
	return string;
}

void SV_SendServerCommand(client_t *cl, const char *fmt, ...)
{
	if (!svs.clients) {
		return;
	}
	// Local: a slot dropped for overflow during the loop below queues its
	// own commands through here. Commands are stored cut to this length.
	char message[MAX_STRING_CHARS];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(message, sizeof(message), fmt, ap);
	va_end(ap);

	if (cl) {
		SV_AddServerCommand(cl, message);
		return;
	}
	if (com_dedicated && com_dedicated->integer && !strncmp(message, "print", 5)) {
		Com_Printf("broadcast: %s\n", SV_ExpandNewlines(message));
	}
	for (int i = 0; i < sv_maxclients->integer; i++) {
		client_t *client = &svs.clients[i];
		if (client->state >= CS_PRIMED) {
			SV_AddServerCommand(client, message);
		}
	}
}

/*
==============================================================================

Master servers

==============================================================================
*/

void SV_MasterHeartbeat(void)
{
	if (!com_dedicated || com_dedicated->integer != 2) {
		return;
	}
	if (svs.time < svs.nextHeartbeatTime) {
		return;
	}
	svs.nextHeartbeatTime = svs.time + HEARTBEAT_MSEC;

	for (int i = 0; i < MAX_MASTER_SERVERS; i++) {
		cvar_t *master = sv_master[i];
		if (!master || !master->string[0]) {
			continue;
		}
		// Resolved again whenever the text changed; also the first time,
		// whether or not the cvar came with its modified flag set.
		if (master->modified || sv_masterAdr[i].type == NA_BOT) {
			master->modified = qfalse;
			Com_Printf("Resolving %s\n", master->string);
			if (!NET_StringToAdr(master->string, &sv_masterAdr[i])) {
				Com_Printf("Couldn't resolve address: %s\n", master->string);
				Cvar_Set(master->name, "");
				master->modified = qfalse;
				continue;
			}
			if (!strchr(master->string, ':')) {
				sv_masterAdr[i].port = BigShort(PORT_MASTER);
			}
			const netadr_t &adr = sv_masterAdr[i];
			Com_Printf("%s resolved to %i.%i.%i.%i:%i\n", master->string, adr.ip[0], adr.ip[1], adr.ip[2],
			           adr.ip[3], (unsigned short)BigShort(adr.port));
		}
		Com_Printf("Sending heartbeat to %s\n", master->string);
		NET_OutOfBandPrint(NS_SERVER, sv_masterAdr[i], "heartbeat %s\n", HEARTBEAT_GAME);
	}
}

void SV_MasterShutdown(void)
{
	// Twice, so that a lost datagram does not hide the change.
	svs.nextHeartbeatTime = -9999;
	SV_MasterHeartbeat();
	svs.nextHeartbeatTime = -9999;
	SV_MasterHeartbeat();
}

/*
==============================================================================

Connectionless queries

==============================================================================
*/

// The sender may be answered: within its own budget and the server's.
static bool SV_QueryAllowed(netadr_t from)
{
	const int now = Sys_Milliseconds();
	if (!SV_RateLimitSpend(&sv_queryLimit, from, now)) {
		return false;
	}
	if (from.type == NA_LOOPBACK || from.type == NA_BOT) {
		return true;
	}
	return SV_RateLimitSpend(&sv_queryGlobalLimit, sv_anyAddress, now) != qfalse;
}

// The challenge goes back inside an info string; one that cannot be a value
// there is left out rather than reported on the console for every packet.
static void SV_SetChallengeKey(char *info, const char *challenge)
{
	if (strpbrk(challenge, "\\;\"")) {
		return;
	}
	Info_SetValueForKey(info, "challenge", challenge);
}

static bool SV_SinglePlayer(void)
{
	return Cvar_VariableIntegerValue("g_gametype") == 2;
}

static void SVC_Status(netadr_t from)
{
	if (SV_SinglePlayer() || !SV_QueryAllowed(from)) {
		return;
	}
	char infostring[MAX_INFO_STRING];
	Q_strncpyz(infostring, Cvar_InfoString(CVAR_SERVERINFO), sizeof(infostring));
	SV_SetChallengeKey(infostring, Cmd_Argv(1));

	static char status[SV_STATUS_PLAYERS_LENGTH + 1];
	status[0] = 0;
	size_t statusLength = 0;
	for (int i = 0; svs.clients && i < sv_maxclients->integer; i++) {
		const client_t *cl = &svs.clients[i];
		if (cl->state < CS_CONNECTED) {
			continue;
		}
		// The score lives in the game module's records; the engine has none.
		char player[MAX_STRING_CHARS];
		Com_sprintf(player, sizeof(player), "%i %i \"%s\"\n", 0, cl->ping, cl->name);
		const size_t playerLength = strlen(player);
		if (statusLength + playerLength > SV_STATUS_PLAYERS_LENGTH) {
			break;
		}
		memcpy(status + statusLength, player, playerLength + 1);
		statusLength += playerLength;
	}
	NET_OutOfBandPrint(NS_SERVER, from, "statusResponse\n%s\n%s", infostring, status);
}

static void SVC_Info(netadr_t from)
{
	if (SV_SinglePlayer() || !SV_QueryAllowed(from)) {
		return;
	}
	int count = 0;
	for (int i = sv_privateClients->integer; svs.clients && i < sv_maxclients->integer; i++) {
		if (i >= 0 && svs.clients[i].state >= CS_CONNECTED) {
			count++;
		}
	}
	char infostring[MAX_INFO_STRING];
	infostring[0] = 0;
	SV_SetChallengeKey(infostring, Cmd_Argv(1));
	Info_SetValueForKey(infostring, "protocol", va("%i", PROTOCOL_VERSION));
	Info_SetValueForKey(infostring, "hostname", sv_hostname->string);
	Info_SetValueForKey(infostring, "mapname", Cvar_VariableString("mapname"));
	Info_SetValueForKey(infostring, "clients", va("%i", count));
	Info_SetValueForKey(infostring, "sv_maxclients",
	                    va("%i", sv_maxclients->integer - sv_privateClients->integer));
	Info_SetValueForKey(infostring, "gametype", va("%i", Cvar_VariableIntegerValue("g_gametype")));
	NET_OutOfBandPrint(NS_SERVER, from, "infoResponse\n%s", infostring);
}

// Text from the network as the console and the log may show it: control
// bytes written as \xNN, so that no escape sequence reaches a terminal.
struct printable_t {
	char text[MAX_STRING_CHARS * 4];
};

static printable_t SV_Printable(const char *in)
{
	printable_t out;
	size_t o = 0;
	for (; *in && o + 5 <= sizeof(out.text); in++) {
		const byte c = (byte)*in;
		if (c < ' ' || c == 127) {
			snprintf(out.text + o, 5, "\\x%02x", c);
			o += 4;
		} else {
			out.text[o++] = (char)c;
		}
	}
	out.text[o] = 0;
	return out;
}

/*
==============================================================================

Remote console

==============================================================================
*/

static char sv_outputbuf[SV_OUTPUTBUF_LENGTH];
// Kept apart from svs, which a remote "killserver" clears mid-command.
static netadr_t sv_redirectTo;

void SV_FlushRedirect(char *outputbuf)
{
	NET_OutOfBandPrint(NS_SERVER, sv_redirectTo, "print\n%s", outputbuf);
}

// Takes as long for every wrong guess of a given length, so the time of the
// answer tells nothing about how much of the password was right.
static bool SV_PasswordMatches(const char *expected, const char *given)
{
	const size_t expectedLength = strlen(expected);
	const size_t givenLength = strlen(given);
	unsigned diff = expectedLength != givenLength;
	for (size_t i = 0; i < givenLength; i++) {
		diff |= (unsigned)((byte)given[i] ^ (byte)expected[i % expectedLength]);
	}
	// Kept in memory so the compiler cannot turn the loop into an early exit.
	volatile unsigned result = diff;
	return result == 0;
}

// Joins the words from argument 2 on, each followed by a blank. An
// over-long command was already cut by the packet reader, which keeps the
// first 1023 characters of the line; the words of such a line always fit
// here, and the bound only keeps the copy within its room.
static void SV_RemoteCommandLine(char *line, size_t size)
{
	line[0] = 0;
	for (int i = 2; i < Cmd_Argc(); i++) {
		Q_strcat(line, (int)size, Cmd_Argv(i));
		Q_strcat(line, (int)size, " ");
	}
}

static void SVC_RemoteCommand(netadr_t from)
{
	const int now = Sys_Milliseconds();
	// A sender that spent its budget of wrong guesses is not heard at all,
	// not even with the right password, until the budget refills.
	if (!SV_RateLimitCheck(&sv_rconLimit, from, now)) {
		Com_DPrintf("Rcon from %s ignored: too many bad attempts\n", NET_AdrToString(from));
		return;
	}
	const char *password = sv_rconPassword->string;
	const bool disabled = password[0] == 0;
	const bool valid = !disabled && SV_PasswordMatches(password, Cmd_Argv(1));
	if (valid) {
		// The operator's address stays heard whatever floods from others.
		SV_RateLimitFavour(&sv_rconLimit, from, now);
		Com_DPrintf("Rcon from %s:\n%s\n", NET_AdrToString(from), SV_Printable(Cmd_Argv(2)).text);
	} else {
		// Always on the console and in the log; the password itself never is.
		Com_Printf("Bad rcon from %s:\n%s\n", NET_AdrToString(from), SV_Printable(Cmd_Argv(2)).text);
		SV_RateLimitSpend(&sv_rconLimit, from, now);
	}

	char line[MAX_STRING_CHARS];
	SV_RemoteCommandLine(line, sizeof(line));

	svs.redirectAddress = from;
	sv_redirectTo = from;
	Com_BeginRedirect(sv_outputbuf, sizeof(sv_outputbuf), SV_FlushRedirect);
	try {
		if (disabled) {
			Com_Printf("No rconpassword set.\n");
		} else if (!valid) {
			Com_Printf("Bad rconpassword.\n");
		} else {
			Cmd_ExecuteString(line);
		}
	} catch (const comError_t &) {
		// The sender still learns what went wrong; the frame loop cleans up.
		Com_EndRedirect();
		throw;
	}
	Com_EndRedirect();
}

void SV_ConnectionlessPacket(netadr_t from, msg_t *msg)
{
	MSG_BeginReading(msg);
	MSG_ReadLong(msg);  // the connectionless marker
	const char *s = MSG_ReadStringLine(msg);
	Cmd_TokenizeString(s);
	const char *c = Cmd_Argv(0);
	Com_DPrintf("SV packet %s : %s\n", NET_AdrToString(from), SV_Printable(c).text);

	if (!Q_stricmp(c, "getstatus")) {
		SVC_Status(from);
	} else if (!Q_stricmp(c, "getinfo")) {
		SVC_Info(from);
	} else if (!Q_stricmp(c, "getchallenge")) {
		if (SV_QueryAllowed(from)) {
			SV_GetChallenge(from);
		}
	} else if (!Q_stricmp(c, "connect")) {
		SV_DirectConnect(from);
	} else if (!Q_stricmp(c, "rcon")) {
		SVC_RemoteCommand(from);
	} else if (!Q_stricmp(c, "disconnect")) {
		// a client that has forgotten us; nothing to do
	} else {
		Com_DPrintf("bad connectionless packet from %s:\n%s\n", NET_AdrToString(from), SV_Printable(s).text);
	}
}

/*
==============================================================================

Sequenced packets

==============================================================================
*/

void SV_PacketEvent(netadr_t from, msg_t *msg)
{
	// No client sends more; the net channel is not made to cope with it.
	if (msg->length > MAX_PACKETLEN || msg->length < 0) {
		return;
	}
	if (msg->length >= 4 && !memcmp(msg->data, "\xff\xff\xff\xff", 4)) {
		SV_ConnectionlessPacket(from, msg);
		return;
	}
	if (!svs.clients || msg->length < 6) {
		return;
	}

	MSG_BeginReading(msg);
	MSG_ReadLong(msg);  // sequence number
	const int qport = MSG_ReadShort(msg) & 0xffff;

	for (int i = 0; i < sv_maxclients->integer; i++) {
		client_t *cl = &svs.clients[i];
		if (cl->state == CS_FREE) {
			continue;
		}
		if (!NET_CompareBaseAdr(from, cl->netchan.remoteAddress)) {
			continue;
		}
		if ((cl->netchan.qport & 0xffff) != qport) {
			continue;
		}
		// Another port of the slot's host: a router that rebound the client,
		// or someone forging its qport. The client never speaks from two
		// ports at once, so nothing from the other one counts while its own
		// port is still heard.
		const bool otherPort = cl->netchan.remoteAddress.port != from.port;
		if (otherPort && !SV_ClientQuiet(cl)) {
			Com_DPrintf("%s: packet for a live slot from another port ignored\n", NET_AdrToString(from));
			return;
		}
		if (!Netchan_Process(&cl->netchan, msg)) {
			return;
		}
		if (!otherPort) {
			cl->movePackets = 0;
		} else {
			if (cl->movePort != from.port) {
				cl->movePort = from.port;
				cl->movePackets = 0;
			}
			if (++cl->movePackets < SV_PORT_MOVE_PACKETS) {
				return;  // one packet proves little; it counts as lost
			}
			Com_Printf("SV_ReadPackets: fixing up a translated port\n");
			cl->netchan.remoteAddress.port = from.port;
			cl->movePackets = 0;
		}
		if (cl->state != CS_ZOMBIE) {
			cl->lastPacketTime = svs.time;
			SV_ExecuteClientMessage(cl, msg);
		}
		return;
	}

	// Budgeted like a query: a forged sender would make it a reflector.
	if (SV_QueryAllowed(from)) {
		SV_AnswerDroppedClient(from, qport);
		NET_OutOfBandPrint(NS_SERVER, from, "disconnect");
	}
}

/*
==============================================================================

Frame

==============================================================================
*/

int SV_GameCommand(void)
{
	if (sv.state != SS_GAME || !ge) {
		return 0;
	}
	const int handled = ge->ConsoleCommand();
	SV_CheckGameError();
	return handled;
}

void SV_CalcPings(void)
{
	for (int i = 0; svs.clients && i < sv_maxclients->integer; i++) {
		client_t *cl = &svs.clients[i];
		if (cl->state != CS_ACTIVE || !cl->gentity) {
			cl->ping = 999;
			continue;
		}
		if (cl->gentity->svFlags & SVF_NOSNAPSHOT) {
			cl->ping = 0;
			continue;
		}
		int total = 0;
		int count = 0;
		for (int j = 0; j < PACKET_BACKUP; j++) {
			const clientSnapshot_t &frame = cl->frames[j];
			if (frame.messageAcked <= 0) {
				continue;
			}
			total += frame.messageAcked - frame.messageSent;
			count++;
		}
		cl->ping = count ? total / count : 999;
		if (cl->ping >= 1000) {
			cl->ping = 999;
		}
		// The module shows the ping from the last word of its player state.
		if (sv.gameClients) {
			const int ping = LittleLong(cl->ping);
			memcpy(SV_GameClientNum(i)->ps.pad, &ping, sizeof(ping));
		}
	}
}

// Milliseconds ago, widened so that a large timeout cvar cannot overflow.
static int64_t SV_Since(int time)
{
	return (int64_t)svs.time - (int64_t)time;
}

void SV_CheckTimeouts(void)
{
	if (!svs.clients || sv_maxclients->integer == 1) {
		return;
	}
	const int64_t droppoint = (int64_t)sv_timeout->integer * 1000;
	const int64_t zombiepoint = (int64_t)sv_zombietime->integer * 1000;
	for (int i = 0; i < sv_maxclients->integer; i++) {
		client_t *cl = &svs.clients[i];
		// A clock that went backwards (a new map) must not count as silence.
		if (cl->lastPacketTime > svs.time) {
			cl->lastPacketTime = svs.time;
		}
		if (cl->waitingSince > svs.time) {
			cl->waitingSince = svs.time;
		}
		if (cl->state == CS_ZOMBIE && SV_Since(cl->lastPacketTime) > zombiepoint) {
			Com_DPrintf("Going from CS_ZOMBIE to CS_FREE for %s\n", cl->name);
			cl->state = CS_FREE;
			continue;
		}
		// A slot that waits to enter and hears its client, yet comes no
		// nearer the world, is as lost as a silent one: its player must
		// not wait for good. Loading, its client is silent anyway.
		const bool waiting = (cl->state == CS_CONNECTED || cl->state == CS_PRIMED) &&
		                     cl->netchan.remoteAddress.type != NA_BOT;
		if (cl->state >= CS_CONNECTED &&
		    (SV_Since(cl->lastPacketTime) > droppoint || (waiting && SV_Since(cl->waitingSince) > droppoint))) {
			if (++cl->timeoutCount > 5) {
				SV_DropClient(cl, "timed out");
				cl->state = CS_FREE;
			}
		} else {
			cl->timeoutCount = 0;
		}
	}
}

qboolean SV_CheckPaused(void)
{
	if (!sv_paused->integer) {
		return qfalse;
	}
	int count = 0;
	for (int i = 0; svs.clients && i < sv_maxclients->integer; i++) {
		const client_t *cl = &svs.clients[i];
		if (cl->state >= CS_CONNECTED && cl->netchan.remoteAddress.type != NA_BOT) {
			count++;
		}
	}
	if (count > 1) {
		Cvar_Set("paused", "0");  // a shared game cannot be paused
		return qfalse;
	}
	Cvar_Set("paused", "1");
	return qtrue;
}

int SV_FrameMsec(void)
{
	if (sv_fps->integer <= 0) {
		Cvar_Set("sv_fps", "10");
	} else if (sv_fps->integer > 1000) {
		// Past a step of one millisecond the steps could never catch up.
		Cvar_Set("sv_fps", "1000");
	}
	return 1000 / sv_fps->integer;
}

// A dedicated server with nothing to do waits for a packet or a typed line
// instead of spinning.
static void SV_DedicatedIdle(int msec)
{
	if (com_dedicated && com_dedicated->integer && msec > 0) {
		NET_Sleep(msec);
	}
}

// When the last server frame began, on the real clock; packets read before
// the next frame see the server's clock this far behind the real one.
static int sv_frameClock;
static bool sv_frameClockSet;
// What the common frame's clamp took from the long frames (a listen
// server's above 200 ms) of the last second. A guest's clock ran on through
// such a frame, so its commands come that far ahead of the game's clock
// until its next snapshots put its clock back: at once when it is off by
// more than half a second, halfway when by more than a tenth. So only the
// longest drop is still in a guest's clock, never their sum: a host whose
// frames keep running long takes a little from each snapshot, and its
// guests follow each time.
#define SV_DROPPED_KEPT_MSEC 1000
// A frame that drops time runs a server step beyond the clamp, so few fit
// in a second; past these, the oldest are forgotten first.
#define SV_DROPS_KEPT 8
typedef struct {
	int msec;
	int clock;
} droppedTime_t;
static droppedTime_t sv_drops[SV_DROPS_KEPT];
static int sv_dropsNext;

// Real milliseconds from the start of the last frame to `clock`, 0 before
// the first.
static int SV_RealSinceFrame(int clock)
{
	if (!sv_frameClockSet) {
		return 0;
	}
	const int64_t since = (int64_t)clock - sv_frameClock;
	return since < 0 ? 0 : since > INT_MAX / 2 ? INT_MAX / 2 : (int)since;
}

// Notes what the clamp took from the frame that brought `msec`.
static void SV_NoteDroppedTime(int msec, int clock)
{
	if (!sv_frameClockSet) {
		return;
	}
	const int dropped = Com_ScaledMsec(SV_RealSinceFrame(clock)) - msec;
	if (dropped > SV_FrameMsec()) {
		sv_drops[sv_dropsNext].msec = dropped;
		sv_drops[sv_dropsNext].clock = clock;
		sv_dropsNext = (sv_dropsNext + 1) % SV_DROPS_KEPT;
	}
}

int SV_UnsimulatedMsec(void)
{
	return sv.timeResidual + Com_SimulatedMsec(SV_RealSinceFrame(Sys_Milliseconds()));
}

int SV_DroppedMsec(void)
{
	const int clock = Sys_Milliseconds();
	int longest = 0;
	for (const droppedTime_t &drop : sv_drops) {
		const int64_t age = (int64_t)clock - drop.clock;
		if (drop.msec > longest && age >= 0 && age <= SV_DROPPED_KEPT_MSEC) {
			longest = drop.msec;
		}
	}
	const int since = SV_RealSinceFrame(clock);
	const int pending = Com_ScaledMsec(since) - Com_SimulatedMsec(since);
	const int64_t total = (int64_t)longest + (pending > SV_FrameMsec() ? pending : 0);
	return total > INT_MAX / 2 ? INT_MAX / 2 : (int)total;
}

int SV_MsecUntilFrame(void)
{
	if (!com_sv_running->integer || sv_killserver->integer || sv_paused->integer) {
		return 0;
	}
	const int left = SV_FrameMsec() - sv.timeResidual;
	return left > 0 ? left : 0;
}

void SV_Frame(int msec)
{
	if (sv_killserver->integer) {
		SV_Shutdown("Server was killed.\n");
		Cvar_Set("sv_killserver", "0");
		return;
	}
	const int clock = Sys_Milliseconds();
	SV_NoteDroppedTime(msec, clock);
	sv_frameClock = clock;
	sv_frameClockSet = true;
	const int frameMsec = SV_FrameMsec();
	if (!com_sv_running->integer || SV_CheckPaused()) {
		SV_DedicatedIdle(frameMsec);
		return;
	}

	sv.timeResidual += msec;
	if (com_dedicated && com_dedicated->integer && sv.timeResidual < frameMsec) {
		NET_Sleep(frameMsec - sv.timeResidual);
		return;
	}

	if (svs.time > 0x70000000) {
		SV_Shutdown("Restarting server due to time wrapping");
		Cbuf_AddText("vstr nextmap\n");
		return;
	}

	SV_PublishInfoStrings(false);

	const bool speeds = com_speeds && com_speeds->integer;
	int startTime = 0;
	if (speeds) {
		startTime = Sys_Milliseconds();
	}

	SV_CalcPings();

	while (sv.timeResidual >= frameMsec) {
		sv.timeResidual -= frameMsec;
		svs.time += frameMsec;
		if (ge) {
			ge->RunFrame(svs.time, frameMsec);
			SV_CheckGameError();
		}
	}

	if (speeds) {
		time_game = Sys_Milliseconds() - startTime;
	}

	SV_CheckTimeouts();
	SV_SendClientMessages();
	SV_MasterHeartbeat();
}
