// Addresses, the net channel and the loopback between local client and server.
#pragma once

#include "common/msg.h"

#define MAX_PACKETLEN 1400  // largest datagram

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
