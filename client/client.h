// The client's records and the services that the rest of the engine calls.
// `cls` lives for the whole run, `clc` for one connection and `cl` for one
// level; each is zeroed as a whole when its life ends.
#pragma once

#include "common/cmd.h"
#include "common/common.h"
#include "common/entity_state.h"
#include "common/events.h"
#include "common/msg.h"
#include "common/net_chan.h"
#include "renderer/tr_public.h"

struct cvar_s;

#define MAX_CONFIGSTRINGS 1200
#define MAX_GAMESTATE_CHARS 16000
#define CSTR_SYSTEMINFO 1
#define MAX_RELIABLE_COMMANDS 64  // both rings of reliable commands, a power of two
#define PACKET_BACKUP 32          // snapshots and sent packets kept, a power of two
#define PACKET_MASK (PACKET_BACKUP - 1)
#define CMD_BACKUP 64             // user commands kept, a power of two
#define CMD_MASK (CMD_BACKUP - 1)
#define MAX_PARSE_ENTITIES 2048
#define MAX_MAP_AREA_BYTES 32
#define MAX_LOCAL_SERVERS 128
#define MAX_GLOBAL_SERVERS 2048

// Ordered: code compares states with < and >.
typedef enum {
	CA_UNINITIALIZED,
	CA_DISCONNECTED,
	CA_RESERVED,
	CA_CONNECTING,
	CA_CHALLENGING,
	CA_CONNECTED,
	CA_LOADING,
	CA_PRIMED,
	CA_ACTIVE,
	CA_CINEMATIC
} connectionState_t;

typedef struct {
	int offsets[MAX_CONFIGSTRINGS];  // 0: the empty string
	char stringData[MAX_GAMESTATE_CHARS];
	int dataCount;
} gameState_t;

typedef struct {
	int valid;
	int snapFlags;
	int serverTime;
	int serverTimeResidual;
	int messageNum;
	int deltaNum;
	int ping;
	byte areamask[MAX_MAP_AREA_BYTES];
	playerState_t ps;
	int numEntities;
	int parseEntitiesNum;
	int serverCommandNum;
	int numSounds;
	serverSound_t sounds[MAX_SERVER_SOUNDS];
} clSnap_t;

typedef struct {
	int p_cmdNumber;
	int p_serverTime;
	int p_realtime;
} outPacket_t;

typedef struct {
	connectionState_t state;
	int keyOwners;
	int inSaveShot;
	char serverName[128];
	int rendererRegistered;
	int cgameLoaded;
	int uiInitialized;
	int frameTime;
	int realTime;  // milliseconds since CL_Init; the framework's clock
	int numLocalServers;
	netadr_t localServers[MAX_LOCAL_SERVERS];
	int numGlobalServers;
	netadr_t globalServers[MAX_GLOBAL_SERVERS];
	netadr_t motdServer;
	char motdChallenge[MAX_STRING_CHARS];
	char motdInfo[MAX_STRING_CHARS];
	glconfig_t glconfig;
	int perfCounters[6];
} clientPersistent_t;

typedef struct {
	int lastPacketSentTime;
	int lastPacketTime;
	netadr_t serverAddress;
	int connectTime;
	int connectPacketCount;
	char serverMessage[256];
	int challenge;
	int reliableSequence;
	int reliableAcknowledge;
	char reliableCommands[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS];
	int serverMessageSequence;
	int serverCommandSequence;
	char serverCommands[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS];
	char demoName[MAX_QPATH];
	int demoRecording;
	int demoPlaying;
	int demoWaiting;
	int firstDemoFrameSkipped;
	int demoFile;
	int timeDemoFrames;
	int timeDemoStart;
	int timeDemoBaseTime;
	netchan_t netchan;
} serverConnection_t;

typedef struct {
	int timeoutCount;
	clSnap_t snap;
	int serverTime;
	int oldServerTime;
	int oldFrameServerTime;
	int serverTimeDelta;
	int extrapolatedSnapshot;
	int newSnapshots;
	gameState_t gameState;
	char mapName[MAX_QPATH];
	int parseEntitiesNum;
	int mouseDx[2];
	int mouseDy[2];
	int mouseIndex;
	int mouseX;
	int mouseY;
	int mouseButtons;
	int mouseClicks;  // buttons pressed for the UI since it last looked
	int joystickAxis[6];
	usercmd_t cmds[CMD_BACKUP];
	int cmdNumber;
	outPacket_t outPackets[PACKET_BACKUP];
	float viewAngles[3];
	int serverId;  // sent first in every client packet
	clSnap_t snapshots[PACKET_BACKUP];
	entityState_t entityBaselines[MAX_GENTITIES];
	entityState_t parseEntities[MAX_PARSE_ENTITIES];
} clientLevel_t;

extern clientPersistent_t cls;
extern serverConnection_t clc;
extern clientLevel_t cl;
// UI cursor mode: the mouse moves the UI cursor and its buttons go to the UI.
extern int in_guimouse;

extern struct cvar_s *cl_timeout;
extern struct cvar_s *cl_shownet;
extern struct cvar_s *cl_showSend;
extern struct cvar_s *cl_avidemo;
extern struct cvar_s *cl_running;

// The calls the rest of the engine makes are declared where the engine's
// shared declarations are: common/common.h, common/events.h, common/cmd.h.
// What a client left without a connection shows when no menu is up, so
// that the screen is never left empty: the console for a developer, else
// the main menu.
void CL_ShowDisconnected(void);
int CL_TakeMouseClicks(void);

// The connection (cl_main.cpp, cl_net.cpp).
void CL_Disconnect(void);
void CL_ClearState(void);
// No game runs, and no server has answered a join yet: there is no game to
// go back to, and none on its way to the screen.
inline bool CL_NoGameYet(void)
{
	return cls.state < CA_CONNECTED;
}
// A join on its way: a server asked for or answering, its game not running
// yet. A demo's playback is none.
inline bool CL_Joining(void)
{
	return cls.state >= CA_CONNECTING && cls.state < CA_ACTIVE && !clc.demoPlaying;
}
void CL_AddReliableCommand(const char *text);
const char *CL_ConfigString(int index);
void CL_Connect_f(void);
void CL_CheckForResend(void);
void CL_CheckTimeout(void);
// Whether the packet shows the connection alive (any but "disconnect").
bool CL_ConnectionlessPacket(netadr_t from, msg_t *msg);
// Where the last "rcon" went; its "print" answers are taken.
extern netadr_t cl_rconAddress;
void CL_Rcon_f(void);

// Input and user commands (cl_input.cpp).
extern int in_mlooking;
extern unsigned frame_msec;  // milliseconds the current user command covers, 1..200
extern int old_com_frameTime;
extern float camera_offset[3];  // pitch and yaw offsets of the camera look
void CL_InitInput(void);
void CL_CreateNewCommands(void);
void IN_MouseOn(void);
void IN_MouseOff(void);
void IN_ToggleMouse(void);
void IN_ButtonDown(void);
void IN_ButtonUp(void);
void IN_CenterView(void);
float *get_camera_offset(int *lookActive, int *reset);

// The client packet (cl_packet.cpp).
void CL_SendCmd(void);
void CL_WritePacket(void);

// Server messages (cl_parse.cpp).
void CL_ParseServerMessage(msg_t *msg);
void CL_SystemInfoChanged(void);
// Ends the connection at the server's disconnect, numbered `sequence`,
// printing the server's prints before it from `first` on.
[[noreturn]] void CL_ServerDisconnected(int64_t first, int sequence);
// Gives back what a server's system info replaced (on leaving it).
void CL_RestoreSystemInfo(void);

// The client-game module host (cl_cgame.cpp).
extern const struct cgameExport_s *cge;
void CL_InitCGame(void);
void CL_ShutdownCGame(void);
void CL_SetCGameTime(void);
void CL_AdjustTimeDelta(void);
void CL_BeginRegistration(void);
int CL_GetUserCmd(int cmdNumber, usercmd_t *ucmd);
int CL_GetParseEntityState(int index, entityState_t *state);
int CL_GetServerCommand(int serverCommandNumber);

// The server browser (cl_browser.cpp).
void CL_InitBrowser(void);
void CL_RequestMotd(void);
// Takes the browser's replies; false for any other packet.
bool CL_BrowserPacket(const netadr_t &from, msg_t *msg);

// Demos (cl_demo.cpp).
void CL_InitDemoCommands(void);
void CL_WriteDemoMessage(msg_t *msg, int headerBytes);
void CL_ReadDemoMessage(void);
void CL_NextDemo(void);
Q_EXPORT void CL_StartDemoLoop(void);
// Ends a recording (its end markers written) and closes a played file.
void CL_CloseDemo(void);
