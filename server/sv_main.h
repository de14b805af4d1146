// The server frame, the packet dispatch, the connectionless queries, the
// reliable command queue and the master heartbeats (sv_main.cpp).
#pragma once

#include "server/server.h"

// Bytes of console output one remote command collects before it is sent.
#define SV_OUTPUTBUF_LENGTH (MAX_MSGLEN - 16)
// The largest player list of a status reply.
#define SV_STATUS_PLAYERS_LENGTH (MAX_MSGLEN - 1)

#define HEARTBEAT_MSEC (300 * 1000)
#define HEARTBEAT_GAME "OstraVault-1"
#define PORT_MASTER 27950
#define MAX_MASTER_SERVERS 5

// Budgets of the connectionless services, per sender address: queries
// (getinfo, getstatus, getchallenge, the "disconnect" answer to unknown
// senders) and remote-console attempts without a valid password.
#define SV_QUERY_BURST 6
#define SV_QUERY_PERIOD 250
#define SV_QUERY_GLOBAL_BURST 60
#define SV_QUERY_GLOBAL_PERIOD 20
#define SV_RCON_BURST 3
#define SV_RCON_PERIOD 2000

extern cvar_t *sv_fps;

void SV_ConnectionlessPacket(netadr_t from, msg_t *msg);
void SV_FlushRedirect(char *outputbuf);
// The text with its newlines written as "\n", for the console.
const char *SV_ExpandNewlines(const char *in);
void SV_MasterHeartbeat(void);
// Milliseconds of one game step; the cvar is put back in range when needed.
int SV_FrameMsec(void);
// Game milliseconds the server's clock has yet to simulate: the residual of
// the last frame and what the next frame will make of the time since the
// last one began (a listen server's runs no more than 200 ms at once).
int SV_UnsimulatedMsec(void);
// Game milliseconds the longest frame of the last second took from the
// server's clock, and what the next frame is about to take: time the
// clients' clocks ran on through and the game will never simulate.
int SV_DroppedMsec(void);
// How far ahead of the server's real clock a user command may be timed.
#define SV_COMMAND_AHEAD_FRAMES 3
// How far behind it: longer than the stalls of a home link, after which an
// honest client's held packets arrive together, yet short enough that input
// withheld on purpose cannot be replayed as a long stretch at once.
#define SV_COMMAND_BEHIND_MSEC 3000
// And besides, how far a client's clock may run ahead of the server's: a
// client times a snapshot by the start of its frame, so one read at the end
// of a long frame (its first, after loading) sets its clock ahead by up to
// that frame; it puts its clock right at once only when it is off by more
// than this, and by halves per snapshot below.
#define SV_CLIENT_CLOCK_SLACK_MSEC 500
void SV_CalcPings(void);
void SV_CheckTimeouts(void);
// qtrue when the frame is to be skipped because the game is paused.
qboolean SV_CheckPaused(void);
// Forgets every sender's spent budget (map tests start from a clean slate).
void SV_ResetRequestLimits(void);
