// Snapshots: which entities a client sees, the per-client history of frames
// and the shared ring of entity states they point into, the message each
// client gets, its pacing by the client's rate, and the per-client queue of
// sound events.
#include "server/server.h"
#include "server/sv_game.h"

#include <stdint.h>
#include <string.h>

#include "common/common.h"
#include "common/cvar.h"
#include "common/q_math.h"
#include "world/bg_public.h"

#ifndef PMF_CAMERA_VIEW
#define PMF_CAMERA_VIEW 0x100
#endif

// The entity numbers one snapshot takes, before they are sorted.
typedef struct {
	int numSnapshotEntities;
	int snapshotEntities[MAX_SNAPSHOT_ENTITIES];
} snapshotEntityNumbers_t;

static inline entityState_t *SV_RingEntity(int index)
{
	return &svs.snapshotEntities[(unsigned)index % (unsigned)svs.numSnapshotEntities];
}

// A state copied into the ring 16 bytes a move. A plain assignment of the
// record becomes a string move and an 8-byte loop stays scalar (the two
// records might overlap, as far as the compiler knows), both slower at this
// size.
static inline void SV_CopyToRing(entityState_t *to, const entityState_t *from)
{
	typedef long long chunk_t __attribute__((vector_size(16)));
	static_assert(sizeof(entityState_t) % 8 == 0, "the tail of the record is one 8-byte word at most");
	byte *out = (byte *)to;
	const byte *in = (const byte *)from;
	size_t i = 0;
	for (; i + sizeof(chunk_t) <= sizeof(entityState_t); i += sizeof(chunk_t)) {
		chunk_t chunk;
		memcpy(&chunk, in + i, sizeof(chunk));
		memcpy(out + i, &chunk, sizeof(chunk));
	}
	if (i < sizeof(entityState_t)) {
		memcpy(out + i, in + i, 8);
	}
}

//
// Choosing the entities
//

static void SV_AddToSnapshot(svEntity_t *svEnt, gentity_t *gEnt, snapshotEntityNumbers_t *eNums,
                             const gentity_t *portal, int sky)
{
	if (svEnt->snapshotCounter == sv.snapshotCounter) {
		gEnt->s.renderfx = (gEnt->s.renderfx & ~RENDERFX_PORTALONLY) | RENDERFX_INPORTALS;
		return;
	}
	svEnt->snapshotCounter = sv.snapshotCounter;
	if (eNums->numSnapshotEntities == MAX_SNAPSHOT_ENTITIES) {
		return;
	}
	gEnt->s.renderfx &= ~(RENDERFX_PORTALONLY | RENDERFX_INPORTALS | RENDERFX_SKYPORTAL);
	if (portal) {
		gEnt->s.renderfx |= RENDERFX_PORTALONLY;
	} else if (sky) {
		gEnt->s.renderfx |= RENDERFX_SKYPORTAL;
	}
	eNums->snapshotEntities[eNums->numSnapshotEntities++] = (int)(svEnt - sv.svEntities);
}

static bool SV_EntityClustersVisible(const svEntity_t *svEnt, const byte *pvs)
{
	int l = 0;
	for (int i = 0; i < svEnt->numClusters; i++) {
		l = svEnt->clusternums[i];
		if (pvs[l >> 3] & (1 << (l & 7))) {
			return true;
		}
	}
	if (!svEnt->lastCluster) {
		return false;
	}
	for (; l <= svEnt->lastCluster; l++) {
		if (pvs[l >> 3] & (1 << (l & 7))) {
			return true;
		}
	}
	return false;
}

static void SV_AddEntitiesVisibleFromPoint(const vec3_t origin, clientSnapshot_t *frame,
                                           snapshotEntityNumbers_t *eNums, const gentity_t *portal, int sky)
{
	if (sv.state == SS_NONE) {
		return;
	}

	const int leafnum = CM_PointLeafnum(origin);
	const int clientarea = CM_LeafArea(leafnum);
	const int clientcluster = CM_LeafCluster(leafnum);
	frame->areabytes = CM_WriteAreaBits(frame->areabits, clientarea);
	if (frame->areabytes > MAX_MAP_AREA_BYTES) {
		frame->areabytes = MAX_MAP_AREA_BYTES;
	}
	const byte *clientpvs = CM_ClusterPVS(clientcluster);

	gentity_t *skyOrigin = NULL;
	for (int e = 0; e < sv.num_entities; e++) {
		gentity_t *ent = SV_GentityNum(e);
		if (!ent->inuse) {
			continue;
		}
		if (ent->s.number != e) {
			Com_DPrintf("FIXING ENT->S.NUMBER!!!\n");
			ent->s.number = e;
		}
		ent->svFlags |= SVF_SCANNED;
		if (!ent->linked || (ent->svFlags & SVF_NOCLIENT)) {
			continue;
		}

		int parentNum = ent->s.parent != ENTITYNUM_NONE       ? ent->s.parent
		                : ent->s.vis_parent != ENTITYNUM_NONE ? ent->s.vis_parent
		                                                      : -1;
		if (parentNum >= sv.num_entities || parentNum < -1) {
			parentNum = -1;  // names nothing the server holds
		}
		gentity_t *parent = parentNum >= 0 ? SV_GentityNum(parentNum) : NULL;
		if (parent && ((parent->svFlags & SVF_NOCLIENT) || (parent->s.renderfx & RENDERFX_HIDE_CHILDREN))) {
			continue;
		}

		svEntity_t *svEnt = &sv.svEntities[e];

		if (ent->s.renderfx & RENDERFX_SKYORIGIN) {
			if (!sv.skyPortal || sky || portal) {
				continue;
			}
			if (skyOrigin) {
				Com_Error(ERR_DROP, "SV_AddEntitiesVisibleFromPoint: duplicate sky origin");
			}
			skyOrigin = ent;
			SV_AddToSnapshot(svEnt, ent, eNums, NULL, 0);
			continue;
		}

		if (ent->svFlags & (SVF_BROADCAST | SVF_SENDALWAYS)) {
			SV_AddToSnapshot(svEnt, ent, eNums, portal, sky);
			continue;
		}

		const svEntity_t *testSvEnt = svEnt;
		const gentity_t *testEnt = ent;
		if (parent) {
			const svEntity_t *parentSvEnt = &sv.svEntities[parentNum];
			if (parentSvEnt->snapshotCounter == sv.snapshotCounter) {
				SV_AddToSnapshot(svEnt, ent, eNums, portal, sky);
				continue;
			}
			testSvEnt = parentSvEnt;
			testEnt = parent;
		}

		if (!(ent->svFlags & SVF_SENDWITHOUTMODEL) && !ent->s.modelindex && !ent->s.loopSound) {
			continue;
		}
		if (ent->s.loopSound && ent->s.loopSoundMinDist == 10000) {
			SV_AddToSnapshot(svEnt, ent, eNums, portal, sky);
			continue;
		}

		if (!CM_AreasConnected(clientarea, testSvEnt->areanum) &&
		    !CM_AreasConnected(clientarea, testSvEnt->areanum2)) {
			continue;
		}

		if (sv.farPlane) {
			const float radius = testEnt->radius;
			if (DistanceSquared(origin, testEnt->centroid) - radius * radius > (float)sv.farPlane) {
				continue;
			}
		}

		if (!SV_EntityClustersVisible(testSvEnt, clientpvs)) {
			continue;
		}

		if (svEnt->snapshotCounter == sv.snapshotCounter) {
			ent->s.renderfx = (ent->s.renderfx & ~RENDERFX_PORTALONLY) | RENDERFX_INPORTALS;
			continue;
		}
		SV_AddToSnapshot(svEnt, ent, eNums, portal, sky);
		if ((ent->svFlags & SVF_PORTAL) && ent != portal) {
			SV_AddEntitiesVisibleFromPoint(ent->s.origin2, frame, eNums, ent, 0);
		}
	}

	if (!portal && !sky && skyOrigin) {
		SV_AddEntitiesVisibleFromPoint(skyOrigin->s.origin, frame, eNums, NULL, 1);
	}
}

// Keeps the running ring index far from overflow: it is moved back by a
// whole number of rings, and every frame that points into the ring with it,
// so the positions and the out-of-date test stay as they were.
static void SV_RebaseSnapshotEntities(void)
{
	if (svs.nextSnapshotEntities < 0x40000000) {
		return;
	}
	const int shift = (svs.nextSnapshotEntities / svs.numSnapshotEntities - 2) * svs.numSnapshotEntities;
	svs.nextSnapshotEntities -= shift;
	for (int i = 0; i < sv_maxclients->integer; i++) {
		for (int f = 0; f < PACKET_BACKUP; f++) {
			clientSnapshot_t *frame = &svs.clients[i].frames[f];
			frame->first_entity = frame->first_entity - shift < 0 ? 0 : frame->first_entity - shift;
		}
	}
}

static void SV_BuildSnapshot(client_t *cl)
{
	static snapshotEntityNumbers_t entityNumbers;

	sv.snapshotCounter++;
	clientSnapshot_t *frame = &cl->frames[cl->netchan.outgoingSequence & PACKET_MASK];
	memset(frame->areabits, 0, sizeof(frame->areabits));
	entityNumbers.numSnapshotEntities = 0;

	gentity_t *clent = cl->gentity;
	if (!clent || cl->state == CS_ZOMBIE || !sv.gameClients || !svs.snapshotEntities) {
		return;
	}

	const int clientNum = (int)(cl - svs.clients);
	frame->ps = SV_GameClientNum(clientNum)->ps;

	vec3_t org;
	if (frame->ps.pm_flags & PMF_CAMERA_VIEW) {
		VectorCopy(frame->ps.camera_origin, org);
	} else {
		VectorCopy(frame->ps.origin, org);
		org[2] += frame->ps.viewheight;
	}

	svEntity_t *svEnt = SV_SvEntityForGentity(clent);
	SV_AddToSnapshot(svEnt, clent, &entityNumbers, NULL, 0);
	SV_AddEntitiesVisibleFromPoint(org, frame, &entityNumbers, NULL, 0);

	int *nums = entityNumbers.snapshotEntities;
	const int count = entityNumbers.numSnapshotEntities;
	// Entity numbers are below MAX_GENTITIES: a bit per number puts them in
	// order in one pass and finds a number taken twice.
	uint64_t taken[MAX_GENTITIES / 64] = {};
	for (int i = 0; i < count; i++) {
		const unsigned n = (unsigned)nums[i];  // an index into sv.svEntities
		if (taken[n / 64] & (1ull << (n % 64))) {
			Com_Error(ERR_DROP, "SV_QsortEntityStates: duplicated entity");
		}
		taken[n / 64] |= 1ull << (n % 64);
	}
	int sorted = 0;
	for (int w = 0; w < MAX_GENTITIES / 64; w++) {
		for (uint64_t bits = taken[w]; bits; bits &= bits - 1) {
			nums[sorted++] = w * 64 + __builtin_ctzll(bits);
		}
	}

	for (int i = 0; i < MAX_MAP_AREA_BYTES; i++) {
		frame->areabits[i] = (byte)~frame->areabits[i];
	}

	SV_RebaseSnapshotEntities();
	frame->num_entities = 0;
	frame->first_entity = svs.nextSnapshotEntities;
	for (int i = 0; i < count; i++) {
		SV_CopyToRing(SV_RingEntity(svs.nextSnapshotEntities), &SV_GentityNum(nums[i])->s);
		svs.nextSnapshotEntities++;
		frame->num_entities++;
	}
}

//
// Writing
//

static void SV_WriteEntityDeltas(const clientSnapshot_t *from, const clientSnapshot_t *to, msg_t *msg)
{
	const int fromCount = from ? from->num_entities : 0;
	int oldindex = 0, newindex = 0;
	while (newindex < to->num_entities || oldindex < fromCount) {
		const entityState_t *newent = NULL, *oldent = NULL;
		int newnum = 9999, oldnum = 9999;
		if (newindex < to->num_entities) {
			newent = SV_RingEntity(to->first_entity + newindex);
			newnum = newent->number;
		}
		if (oldindex < fromCount) {
			oldent = SV_RingEntity(from->first_entity + oldindex);
			oldnum = oldent->number;
		}

		if (newnum == oldnum) {
			MSG_WriteDeltaEntity(msg, oldent, newent, qfalse);
			oldindex++;
			newindex++;
		} else if (newnum < oldnum) {
			MSG_WriteDeltaEntity(msg, &sv.svEntities[newnum].baseline, newent, qtrue);
			newindex++;
		} else {
			MSG_WriteDeltaEntity(msg, oldent, NULL, qtrue);
			oldindex++;
		}
	}
	MSG_WriteBits(msg, ENTITYNUM_NONE, GENTITYNUM_BITS);
}

static void SV_WriteSnapshot(client_t *cl, msg_t *msg)
{
	const int outgoing = cl->netchan.outgoingSequence;
	clientSnapshot_t *frame = &cl->frames[outgoing & PACKET_MASK];

	const clientSnapshot_t *oldframe = NULL;
	int lastframe = 0;
	if (cl->deltaMessage > 0 && cl->state == CS_ACTIVE) {
		const int d = outgoing - cl->deltaMessage;
		if (d <= 0) {
			// A reference the server never sent: no delta.
		} else if (d >= PACKET_BACKUP - 3) {
			Com_DPrintf("%s: Delta request from out of date packet.\n", cl->name);
		} else {
			oldframe = &cl->frames[cl->deltaMessage & PACKET_MASK];
			lastframe = d;
			if (oldframe->first_entity <= svs.nextSnapshotEntities - svs.numSnapshotEntities) {
				Com_DPrintf("%s: Delta request from out of date entities.\n", cl->name);
				oldframe = NULL;
				lastframe = 0;
			}
		}
	}

	MSG_WriteByte(msg, svc_snapshot);
	MSG_WriteLong(msg, cl->lastClientCommand);
	MSG_WriteLong(msg, svs.time);
	MSG_WriteByte(msg, sv.timeResidual > 254 ? 255 : sv.timeResidual);
	MSG_WriteByte(msg, lastframe);

	int snapFlags = svs.snapFlagServerBit;
	if (cl->rateDelayed) {
		snapFlags |= SNAPFLAG_RATEDELAYED;
	}
	if (cl->state != CS_ACTIVE) {
		snapFlags |= SNAPFLAG_NOTACTIVE;
	}
	MSG_WriteByte(msg, snapFlags);

	MSG_WriteByte(msg, frame->areabytes);
	MSG_WriteData(msg, frame->areabits, frame->areabytes);

	MSG_WriteDeltaPlayerstate(msg, oldframe ? &oldframe->ps : NULL, &frame->ps);
	SV_WriteEntityDeltas(oldframe, frame, msg);
	MSG_WriteSounds(msg, cl->sounds, cl->numSounds);

	if (cl->centerprint[0]) {
		if (cl->locprint) {
			MSG_WriteByte(msg, svc_locprint);
			MSG_WriteShort(msg, cl->locprintX);
			MSG_WriteShort(msg, cl->locprintY);
			MSG_WriteString(msg, cl->centerprint);
			cl->locprint = 0;
		} else {
			MSG_WriteByte(msg, svc_centerprint);
			MSG_WriteString(msg, cl->centerprint);
		}
	}

	for (int i = 0; i < sv_padPackets->integer && i < MAX_MSGLEN; i++) {
		MSG_WriteByte(msg, svc_nop);
	}
}

// What the commands of a message leave for the snapshot behind them.
#define SV_SNAPSHOT_ROOM (MAX_MSGLEN / 4)

static int SV_ServerCommandSize(const client_t *cl, int sequence)
{
	return 1 + 4 + (int)strlen(cl->reliableCommands[sequence & (MAX_RELIABLE_COMMANDS - 1)]) + 1;
}

// A slot being dropped, or told that the server stops, ends its ring with its
// last words, why it goes and its disconnect. When the commands its client
// never acknowledged would not all fit in one message with them, the oldest
// are given up, as a full ring gives them up: the player must learn that its
// connection ended more than what it missed, and its client clears what it
// skipped.
static void SV_KeepLastWords(client_t *cl, int room)
{
	const bool ending = cl->reliableSequence > cl->reliableAcknowledge &&
	                    !strcmp(cl->reliableCommands[cl->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], "disconnect");
	if (cl->state != CS_ZOMBIE && !ending) {
		return;
	}
	int first = cl->reliableSequence + 1;
	for (int bytes = 0; first - 1 > cl->reliableAcknowledge; first--) {
		bytes += SV_ServerCommandSize(cl, first - 1);
		if (bytes > room) {
			break;
		}
	}
	cl->reliableAcknowledge = first - 1;
}

// A client not heard from for this long is stalled or cut off.
#define SV_SILENT_MSEC 1000
// What a message to such a client carries of its commands: the longest one
// and the disconnect behind it, so that a slot being dropped still sends
// its last words.
#define SV_SILENT_COMMANDS_ROOM (MAX_STRING_CHARS + 32)

static bool SV_ClientSilent(const client_t *cl)
{
	return cl->netchan.remoteAddress.type == NA_IP && (int64_t)svs.time - cl->lastPacketTime >= SV_SILENT_MSEC;
}

// The unacknowledged commands, oldest first, as many as leave room for the
// snapshot; the rest go once the client has these. A message that
// overflowed would go out empty every time, and the client would never
// catch up. A silent client, in the game or still loading it, reads none of
// them until its game runs again, and then only what its socket kept: the
// same commands again in each message would fill that long before the
// drop's words come. It is sent a few, and all once it is heard again.
static void SV_WriteServerCommands(client_t *cl, msg_t *msg)
{
	int room = msg->maxsize - SV_SNAPSHOT_ROOM;
	if (SV_ClientSilent(cl) && room > msg->length + SV_SILENT_COMMANDS_ROOM) {
		room = msg->length + SV_SILENT_COMMANDS_ROOM;
	}
	SV_KeepLastWords(cl, room - msg->length);
	for (int i = cl->reliableAcknowledge + 1; i <= cl->reliableSequence; i++) {
		if (msg->length + SV_ServerCommandSize(cl, i) > room) {
			break;
		}
		MSG_WriteByte(msg, svc_serverCommand);
		MSG_WriteLong(msg, i);
		MSG_WriteString(msg, cl->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
	}
}

static int SV_RateDelay(client_t *cl, int messageSize)
{
	const int bytes = messageSize > 1500 ? 1500 : messageSize;
	int rate = cl->rate;
	if (sv_maxRate->integer) {
		if (sv_maxRate->integer < 1000) {
			Cvar_Set("sv_maxRate", "1000");
		}
		if (sv_maxRate->integer < rate) {
			rate = sv_maxRate->integer;
		}
	}
	if (rate < 1) {
		rate = 1000;
	}
	return (bytes + 48) * 1000 / rate;
}

// How often a silent client is sent a message.
#define SV_SILENT_SNAPSHOT_MSEC 1000

// A silent client reads nothing of what it is sent until its game runs
// again, and then only what its socket kept: twenty snapshots a second,
// each with every command it has not acknowledged, fill that in seconds,
// and what comes later (the drop's words) is thrown away. One message a
// second keeps it in touch; its next packet brings the next one at once
// (SV_SnapshotDue).
static void SV_PaceSilentClient(client_t *cl)
{
	cl->silentPaced = qfalse;
	if (cl->state != CS_ACTIVE || !SV_ClientSilent(cl)) {
		return;
	}
	if (cl->nextSnapshotTime < svs.time + SV_SILENT_SNAPSHOT_MSEC) {
		cl->nextSnapshotTime = svs.time + SV_SILENT_SNAPSHOT_MSEC;
	}
	cl->silentPaced = qtrue;
	cl->silentPacketTime = cl->lastPacketTime;
}

static bool SV_SnapshotDue(const client_t *cl)
{
	if (svs.time >= cl->nextSnapshotTime) {
		return true;
	}
	return cl->silentPaced && cl->lastPacketTime != cl->silentPacketTime;
}

void SV_SendMessageToClient(msg_t *msg, client_t *cl)
{
	clientSnapshot_t *frame = &cl->frames[cl->netchan.outgoingSequence & PACKET_MASK];
	frame->messageSize = msg->length;
	frame->messageSent = svs.time;
	frame->messageAcked = -1;

	Netchan_Transmit(&cl->netchan, msg->length, msg->data);

	if (cl->netchan.remoteAddress.type == NA_LOOPBACK) {
		if (cl->state == CS_ACTIVE) {
			int fps = Cvar_VariableIntegerValue("sv_fps");
			cl->nextSnapshotTime = svs.time + 1000 / (fps < 1 ? 1 : fps);
		}
		return;
	}

	int rateMsec = SV_RateDelay(cl, msg->length);
	if (rateMsec < cl->snapshotMsec) {
		rateMsec = cl->snapshotMsec;
		cl->rateDelayed = 0;
	} else {
		cl->rateDelayed = 1;
	}
	cl->nextSnapshotTime = svs.time + rateMsec;
	if (cl->state != CS_ACTIVE && cl->nextSnapshotTime < svs.time + 1000) {
		cl->nextSnapshotTime = svs.time + 1000;
	}
	SV_PaceSilentClient(cl);
}

void SV_SendClientSnapshot(client_t *cl)
{
	static byte msgBuffer[MAX_MSGLEN];

	SV_BuildSnapshot(cl);
	// A slot whose entity is still null (carried over a map change, not yet
	// in the world) has nothing to hide and still gets its commands.
	if (cl->gentity && (cl->gentity->svFlags & SVF_NOSNAPSHOT)) {
		return;
	}

	msg_t msg;
	MSG_Init(&msg, msgBuffer, sizeof(msgBuffer));
	msg.allowoverflow = 1;

	SV_WriteServerCommands(cl, &msg);
	SV_WriteSnapshot(cl, &msg);

	SV_ClearSounds(cl);
	cl->centerprint[0] = 0;

	if (msg.overflowed) {
		Com_Printf("WARNING: msg overflowed for %s\n", cl->name);
		MSG_Clear(&msg);
	}
	SV_SendMessageToClient(&msg, cl);
}

// A slot the game state went to hears from the server until it enters
// the world, at the pace SV_SendMessageToClient gives a slot not yet
// active. The game state is one message among others: only a later one
// that the client acknowledges tells the server it was lost, and it is
// sent again (SV_ExecuteClientMessage). The message carries the slot's
// commands and no snapshot, since the client may still show another
// level, whose picture a snapshot of this one would replace. Nothing is
// lost within the process, on the way to its own client or a bot.
static void SV_SendWaitingClientMessage(client_t *cl)
{
	const int type = cl->netchan.remoteAddress.type;
	if (type == NA_LOOPBACK || type == NA_BOT || svs.time < cl->nextSnapshotTime) {
		return;
	}
	SV_SendClientCommands(cl);
}

void SV_SendClientCommands(client_t *cl)
{
	static byte msgBuffer[MAX_MSGLEN];

	msg_t msg;
	MSG_Init(&msg, msgBuffer, sizeof(msgBuffer));
	msg.allowoverflow = 1;
	SV_WriteServerCommands(cl, &msg);
	if (msg.overflowed) {
		Com_Printf("WARNING: msg overflowed for %s\n", cl->name);
		MSG_Clear(&msg);
	}
	SV_SendMessageToClient(&msg, cl);
}

void SV_SendClientWords(client_t *cl)
{
	if (cl->gamestateHeld) {
		SV_SendClientSnapshot(cl);
	} else {
		SV_SendClientCommands(cl);
	}
}

void SV_SendClientMessages(void)
{
	if (!svs.clients) {
		return;
	}
	for (int i = 0; i < sv_maxclients->integer; i++) {
		client_t *cl = &svs.clients[i];
		if (cl->state == CS_PRIMED) {
			SV_SendWaitingClientMessage(cl);
			continue;
		}
		if (cl->state != CS_ACTIVE) {
			continue;
		}
		if (!SV_SnapshotDue(cl)) {
			continue;
		}
		SV_SendClientSnapshot(cl);
	}
}

//
// Sound events
//

void SV_ClearSounds(client_t *cl)
{
	cl->numSounds = 0;
}

// A cleared sound slot of the next snapshot for an active client, or null
// when the client is not in the game or its snapshot already holds the most
// sounds it can carry.
static serverSound_t *SV_NextClientSound(client_t *cl)
{
	if (cl->state != CS_ACTIVE || cl->numSounds >= MAX_SERVER_SOUNDS) {
		return NULL;
	}
	serverSound_t *s = &cl->sounds[cl->numSounds++];
	memset(s, 0, sizeof(*s));
	return s;
}

void SV_Sound(const vec3_t *origin, int entnum, int channel, const char *name, float volume, float minDist)
{
	if (!svs.clients) {
		return;
	}
	const int soundIndex = SV_SoundIndex(name);
	for (int i = 0; i < sv_maxclients->integer; i++) {
		serverSound_t *s = SV_NextClientSound(&svs.clients[i]);
		if (!s) {
			continue;
		}
		if (origin) {
			VectorCopy(*origin, s->origin);
		}
		s->entnum = entnum;
		s->channel = channel;
		s->soundIndex = (int16_t)soundIndex;
		s->volume = volume;
		s->minDist = minDist;
		s->stop = 0;
	}
}

void SV_StopSound(int entnum, int channel)
{
	if (!svs.clients) {
		return;
	}
	for (int i = 0; i < sv_maxclients->integer; i++) {
		serverSound_t *s = SV_NextClientSound(&svs.clients[i]);
		if (!s) {
			continue;
		}
		s->entnum = entnum;
		s->channel = channel;
		s->stop = 1;
	}
}
