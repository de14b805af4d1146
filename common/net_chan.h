// Addresses, the net channel and the loopback between local client and server.
#pragma once

#include "common/msg.h"

#define MAX_PACKETLEN 1400       // largest datagram
#define FRAGMENT_SIZE 1300       // message bytes in one fragment
#define FRAGMENT_BIT 0x80000000u // in the sequence word: the packet is a fragment
#define NETCHAN_MAX_SEQUENCE_JUMP 4096 // largest step of the incoming sequence taken
#define MAX_LOOPBACK 64          // datagrams a loopback ring holds
#define PORT_SERVER 27960

typedef enum {
	NA_BOT,
	NA_BAD,
	NA_LOOPBACK,
	NA_BROADCAST,
	NA_IP,
	NA_IPX,
	NA_BROADCAST_IPX
} netadrtype_t;

typedef struct {
	int32_t type;     // netadrtype_t
	byte ip[4];       // network order
	byte ipx[10];
	uint16_t port;    // network order
} netadr_t;
static_assert(sizeof(netadr_t) == 20, "netadr_t travels in journal and event data");

typedef enum {
	NS_CLIENT,
	NS_SERVER
} netsrc_t;

// A sequenced, unreliable connection to one peer.
typedef struct {
	int32_t source;            // netsrc_t
	int32_t dropped;           // packets missed before the last accepted one
	netadr_t remoteAddress;
	int32_t qport;
	int32_t incomingSequence;
	int32_t outgoingSequence;
	int32_t fragmentSequence;  // the message being reassembled
	int32_t fragmentLength;    // bytes reassembled so far
	byte fragmentBuffer[MAX_MSGLEN];
} netchan_t;

struct cvar_s;
// Registered by Netchan_Init; the client reads the qport for its handshake.
extern struct cvar_s *net_qport;

Q_EXPORT void Netchan_Init(int port);
Q_EXPORT void Netchan_Setup(netsrc_t sock, netchan_t *chan, netadr_t adr, int qport);
// The caller keeps messages at most MAX_MSGLEN bytes long.
Q_EXPORT void Netchan_Transmit(netchan_t *chan, int length, const byte *data);
// 1 when `msg` holds a complete message, positioned after the packet
// header; 0 when the datagram is to be ignored (stale, partial, malformed).
Q_EXPORT int Netchan_Process(netchan_t *chan, msg_t *msg);
Q_EXPORT void Netchan_Scramble(msg_t *msg);
Q_EXPORT void Netchan_Unscramble(msg_t *msg);

Q_EXPORT void NET_SendPacket(netsrc_t sock, int length, const void *data, netadr_t to);
Q_EXPORT void NET_SendLoopPacket(netsrc_t sock, int length, const void *data);
Q_EXPORT qboolean NET_GetLoopPacket(netsrc_t sock, netadr_t *from, msg_t *msg);
Q_EXPORT void NET_OutOfBandPrint(netsrc_t sock, netadr_t adr, const char *format, ...)
	__attribute__((format(printf, 3, 4)));

Q_EXPORT qboolean NET_CompareBaseAdr(netadr_t a, netadr_t b);
Q_EXPORT qboolean NET_CompareAdr(netadr_t a, netadr_t b);
Q_EXPORT qboolean NET_IsLocalAddress(netadr_t adr);
Q_EXPORT const char *NET_AdrToString(netadr_t a);
Q_EXPORT qboolean NET_StringToAdr(const char *s, netadr_t *a);
