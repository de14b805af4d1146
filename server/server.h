// The server's shared records and entry points. `svs` lives from the first
// map to shutdown, `sv` from one map spawn to the next; the client slots,
// the configstring table and the per-entity records hang off them.
#pragma once

#include "common/msg.h"
#include "common/net_chan.h"
#include "common/cvar.h"
#include "world/cm_public.h"

// The game module's records are the module's (server/game_public.h); the
// server only holds pointers to them here.
#if __has_include("server/game_public.h")
#include "server/game_public.h"
#endif
struct gentity_s;
struct gclient_s;

//
// Configstrings
//
#define MAX_CONFIGSTRINGS 1200
#define CSTR_SERVERINFO 0
#define CSTR_SYSTEMINFO 1
#define CSTR_LEVELNAME 2
#define CSTR_MODELS 32
#define CSTR_SOUNDS 416
#define CSTR_IMAGES 672
#define CSTR_LIGHTSTYLES 736
#define CSTR_ITEMS 896
#define MAX_MODELS 384
#define MAX_SOUNDS 256
#define MAX_IMAGES 64
#define MAX_LIGHTSTYLES 160
#define MAX_ITEMS 64
// The client refuses a game state whose configstring texts pass this.
#define MAX_GAMESTATE_CHARS 16000

#define PROTOCOL_VERSION 1
#define MAX_CLIENTS 128
// A challenge is good for this long, and at most twice as long.
#define SV_CHALLENGE_PERIOD 30000
// Silence of a slot's port after which another port of its host may take
// the slot over, and the accepted packets that port must send first.
#define SV_PORT_QUIET_MSEC 2000
#define SV_PORT_MOVE_PACKETS 2
#define MAX_RELIABLE_COMMANDS 64     // ring of reliable server commands, a power of two
#define PACKET_BACKUP 32             // snapshot frames kept per slot, a power of two
#define PACKET_MASK (PACKET_BACKUP - 1)
#define MAX_PACKET_USERCMDS 32
#define MAX_SNAPSHOT_ENTITIES MAX_GENTITIES
#define MAX_ENT_CLUSTERS 16
#define MAX_TOTAL_ENT_LEAFS 128
#define MAX_NAME_LENGTH 32
#define MAX_PRINT_TEXT 256

//
// Opcodes
//
typedef enum {
	svc_bad,
	svc_nop,
	svc_gamestate,
	svc_configstring,
	svc_baseline,
	svc_serverCommand,
	svc_download,
	svc_snapshot,
	svc_centerprint,
	svc_locprint
} svc_ops_e;

typedef enum {
	clc_bad,
	clc_nop,
	clc_move,
	clc_moveNoDelta,
	clc_clientCommand
} clc_ops_e;

#define SNAPFLAG_RATEDELAYED 1
#define SNAPFLAG_NOTACTIVE 2
#define SNAPFLAG_SERVERBIT 4

// Server flags of an entity (gentity_t.svFlags) and the render-effect bits
// of entityState_t.renderfx the server reads or writes. The module's header
// may define them first.
#ifndef SVF_NOCLIENT
#define SVF_NOCLIENT 0x1
#define SVF_NOSNAPSHOT 0x2
#define SVF_BROADCAST 0x4
#define SVF_PORTAL 0x8
#define SVF_SENDWITHOUTMODEL 0x10
#define SVF_SENDALWAYS 0x4000
#define SVF_SCANNED 0x8000
#endif
#ifndef RENDERFX_HIDE_CHILDREN
#define RENDERFX_HIDE_CHILDREN 0x80
#endif
#ifndef RENDERFX_SKYORIGIN
#define RENDERFX_SKYORIGIN 0x2000
#endif
#ifndef RENDERFX_SKYPORTAL
#define RENDERFX_SKYPORTAL 0x4000
#endif
#ifndef RENDERFX_PORTALONLY
#define RENDERFX_PORTALONLY 0x400000
#endif
#ifndef RENDERFX_INPORTALS
#define RENDERFX_INPORTALS 0x800000
#endif

//
// World sectors and per-entity records
//
#define AREA_DEPTH 4
#define AREA_NODES 64

struct svEntity_s;

typedef struct worldSector_s {
	int axis;  // -1: a leaf
	float dist;
	struct worldSector_s *children[2];  // [0] above dist, [1] below
	struct svEntity_s *entities;
} worldSector_t;

typedef struct svEntity_s {
	worldSector_t *worldSector;  // NULL while not filed
	struct svEntity_s *nextEntityInWorldSector;
	entityState_t baseline;
	int numClusters;
	int clusternums[MAX_ENT_CLUSTERS];
	int lastCluster;  // 0, or the last cluster when more than MAX_ENT_CLUSTERS were touched
	int areanum;
	int areanum2;
	int snapshotCounter;
} svEntity_t;

typedef enum {
	SS_NONE,
	SS_LOADING,
	SS_GAME
} serverState_t;

typedef struct {
	serverState_t state;
	int restarting;
	int serverId;
	int restartedServerId;
	int snapshotCounter;
	int timeResidual;
	char *configstrings[MAX_CONFIGSTRINGS];
	svEntity_t svEntities[MAX_GENTITIES];
	int farPlane;  // 0, or the squared culling distance
	int skyPortal;

	// located by the game module
	struct gentity_s *gentities;
	int gentitySize;
	int num_entities;
	struct gclient_s *gameClients;
	int gameClientSize;
} server_t;

//
// Client slots
//
typedef struct {
	int areabytes;
	byte areabits[MAX_MAP_AREA_BYTES];  // after building: set bit = area not visible
	playerState_t ps;
	int num_entities;
	int first_entity;  // into svs.snapshotEntities, modulo numSnapshotEntities
	int messageSent;
	int messageAcked;  // -1 until acknowledged
	int messageSize;
} clientSnapshot_t;

typedef enum {
	CS_FREE,
	CS_ZOMBIE,
	CS_CONNECTED,
	CS_PRIMED,
	CS_ACTIVE
} clientState_t;

typedef struct client_s {
	clientState_t state;
	char userinfo[MAX_INFO_STRING];
	char reliableCommands[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS];
	int reliableSequence;
	int reliableAcknowledge;
	int messageAcknowledge;
	int gamestateMessageNum;
	// Set once the client names this level in a packet, which it learns
	// from the level's game state; cleared when a new level sends the slot
	// back for one. A client that has it never needs it sent again.
	qboolean gamestateHeld;
	// The last level id the slot named in a packet the server ran: a
	// restart brings into the world only a slot that named the level it
	// replaces.
	int namedServerId;
	// svs.time when the slot last came nearer the world while it waits to
	// enter: sent back for a game state, or sent one. A wait that goes on
	// longer than the time-out ends as the time-out does.
	int waitingSince;
	usercmd_t lastUsercmd;
	// Set when the client enters the world, cleared by its first timed user
	// command: the one command the window excuses for coming late.
	qboolean firstTimedCommandDue;
	int lastClientCommand;
	struct gentity_s *gentity;
	char name[MAX_NAME_LENGTH];
	int deltaMessage;
	int nextReliableTime;
	int lastPacketTime;
	int lastConnectTime;
	int nextSnapshotTime;
	int rateDelayed;
	int timeoutCount;
	clientSnapshot_t frames[PACKET_BACKUP];
	int ping;
	int rate;
	int snapshotMsec;
	netchan_t netchan;
	serverSound_t sounds[MAX_SERVER_SOUNDS];
	int numSounds;
	int locprint;  // the print goes out as a location print
	int locprintX;
	int locprintY;
	char centerprint[MAX_PRINT_TEXT];
	// Another port of the slot's host that has sent accepted packets since
	// the slot's own port went quiet (network order; see SV_PacketEvent).
	unsigned short movePort;
	int movePackets;
	// Real time before which no held user command is reported again.
	int nextHoldReport;
	// The slot's messages were slowed for its silence, when its last packet
	// had come at silentPacketTime (see SV_PaceSilentClient).
	qboolean silentPaced;
	int silentPacketTime;
} client_t;

typedef struct {
	int initialized;
	int snapFlagServerBit;
	int time;
	client_t *clients;
	int numSnapshotEntities;
	int nextSnapshotEntities;
	entityState_t *snapshotEntities;
	int nextHeartbeatTime;
	netadr_t redirectAddress;
	char saveName[MAX_QPATH];
	char mapName[MAX_QPATH];
	char spawnName[MAX_QPATH];
} serverStatic_t;

extern serverStatic_t svs;
extern server_t sv;

//
// Cvars (registered by SV_RegisterCvars, sv_init.cpp)
//
extern cvar_t *sv_maxclients;
extern cvar_t *sv_privateClients;
extern cvar_t *sv_privatePassword;
extern cvar_t *sv_hostname;
extern cvar_t *sv_maxRate;
extern cvar_t *sv_floodProtect;
extern cvar_t *sv_serverid;
extern cvar_t *sv_pure;
extern cvar_t *sv_rconPassword;
extern cvar_t *sv_timeout;
extern cvar_t *sv_zombietime;
extern cvar_t *sv_allowDownload;
extern cvar_t *sv_master[5];
extern cvar_t *sv_reconnectlimit;
extern cvar_t *sv_padPackets;
extern cvar_t *sv_killserver;
extern cvar_t *sv_mapChecksum;
extern cvar_t *sv_gametype;
extern cvar_t *sv_mapname;
extern cvar_t *sv_nextmap;

//
// Entry points the rest of the engine calls (sv_main.cpp)
//
void SV_Init(void);
void SV_Frame(int msec);
// How long a dedicated server may still sleep before its next frame is due,
// counted from the last SV_Frame call; 0 when SV_Frame does its own waiting.
int SV_MsecUntilFrame(void);
void SV_Shutdown(const char *finalmsg);
void SV_PacketEvent(netadr_t from, msg_t *message);
int SV_GameCommand(void);

//
// sv_init.cpp
//
// Registers the server cvars and sets the save name; part of SV_Init.
void SV_RegisterCvars(void);
// The work of SV_Shutdown once it decided to run: final message, game
// module, configstrings, slots.
void SV_ShutdownServer(const char *finalmsg);
// A map name that may go into command text and file names.
qboolean SV_ValidMapName(const char *name);
void SV_SpawnServer(const char *server, int loadGame, int restart);
void SV_SetConfigstring(int index, const char *value);
const char *SV_GetConfigstring(int index);
int SV_FindIndex(const char *name, int start, int max, int create);
int SV_ModelIndex(const char *name);
int SV_SoundIndex(const char *name);
int SV_ImageIndex(const char *name);
int SV_ItemIndex(const char *name);
void SV_SetLightStyle(int style, const char *value);
void SV_SetUserinfo(int clientNum, const char *userinfo);
void SV_GetUserinfo(int clientNum, char *buffer, int size);
void SV_FinalMessage(const char *message);
// Publishes the server and system info whose cvars changed (all of both
// with `always`), so the next game state names the level's id.
void SV_PublishInfoStrings(bool always);

//
// sv_world.cpp
//
void SV_ClearWorld(void);
void SV_LinkEntity(struct gentity_s *ent);
void SV_UnlinkEntity(struct gentity_s *ent);
int SV_AreaEntities(const vec3_t mins, const vec3_t maxs, int *list, int maxcount);
clipHandle_t SV_ClipHandleForEntity(const struct gentity_s *ent);
void SV_ClipToEntity(trace_t *results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                     const vec3_t end, int entityNum, int contentmask);
void SV_Trace(trace_t *results, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
              int passEntityNum, int contentmask, int capsule);
int SV_PointContents(const vec3_t point, int passEntityNum);
void SV_SectorList_f(void);

//
// sv_client.cpp
//
// Compares a password with a secret in time that does not depend on them.
qboolean SV_SecretEqual(const char *given, const char *secret);
// A player name fit for command texts: no '"', '\\', ';' or control characters.
void SV_CleanName(const char *in, char *out, int size);
// A copy of an info string for printing, with the value of every key that
// names a password hidden.
void SV_HidePasswords(const char *info, char *out, int size);
// The challenge a sender gets, or had within the last few seconds: a keyed
// hash of its full address and the time, so nothing is kept per sender.
void SV_InitChallenges(void);
int SV_ChallengeFor(netadr_t from, int timeSlot);
void SV_GetChallenge(netadr_t from);
void SV_DirectConnect(netadr_t from);
void SV_DropClient(client_t *cl, const char *reason);
// A sequenced packet from a client whose slot is gone: told once why it was
// dropped, when it was within the last hour. True when answered.
qboolean SV_AnswerDroppedClient(netadr_t from, int qport);
// No packet from the slot's own port for a while: only then may another
// port of its host take the slot over (a rebinding router, a reconnect).
qboolean SV_ClientQuiet(const client_t *cl);
void SV_SendClientGameState(client_t *cl);
void SV_ClientEnterWorld(client_t *cl, usercmd_t *cmd);
void SV_UserinfoChanged(client_t *cl);
void SV_ExecuteClientMessage(client_t *cl, msg_t *msg);
void SV_ExecuteClientCommand(client_t *cl, const char *text);
void SV_ClientThink(client_t *cl, usercmd_t *cmd);

//
// sv_snapshot.cpp
//
void SV_SendClientMessages(void);
void SV_SendClientSnapshot(client_t *cl);
// The slot's unacknowledged commands in a message without a snapshot.
void SV_SendClientCommands(client_t *cl);
// What a slot is to hear at once (its drop, the server's end): a snapshot
// when its client holds this level, else the commands alone, since a
// snapshot of this level would be shown in the one its client holds.
void SV_SendClientWords(client_t *cl);
void SV_SendMessageToClient(msg_t *msg, client_t *cl);
void SV_Sound(const vec3_t *origin, int entnum, int channel, const char *name, float volume, float minDist);
void SV_StopSound(int entnum, int channel);
void SV_ClearSounds(client_t *cl);

//
// Owned elsewhere: the game module interface (sv_game.cpp) and the frame
// and command queue (sv_main.cpp, sv_ccmds.cpp).
//
void SV_InitGameProgs(void);
void SV_ShutdownGameProgs(void);
struct gentity_s *SV_GentityNum(int num);
struct gclient_s *SV_GameClientNum(int num);
svEntity_t *SV_SvEntityForGentity(const struct gentity_s *gEnt);
struct gentity_s *SV_GEntityForSvEntity(const svEntity_t *svEnt);
void SV_ClearGameInterface(void);
void SV_SendServerCommand(client_t *cl, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void SV_AddServerCommand(client_t *cl, const char *cmd);
void SV_Heartbeat_f(void);
void SV_MasterShutdown(void);
int SV_ArchiveLevelFile(int loading);
