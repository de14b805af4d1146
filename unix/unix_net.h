// The engine's one UDP socket: opening it, non-blocking receive and send,
// address conversion, name resolution, the local-network test and the
// dedicated server's wait for input.
#pragma once

#include "common/net_chan.h"

struct sockaddr;

#define MAX_LOCAL_IPS 16

// The host's own addresses (network order), recorded when the socket opens;
// the local-network test compares against them.
extern byte localIP[MAX_LOCAL_IPS][4];
extern int numIP;

extern int ip_socket;   // 0 while no socket is open
extern int ipx_socket;  // never opened on this platform

// Where NA_BROADCAST goes (network order): the local network's broadcast.
// A test seam: tests aim it at the loopback broadcast, 127.255.255.255, so
// that nothing leaves the host.
extern uint32_t net_broadcastAddress;

void NET_Init(void);
void NET_OpenIP(void);
int NET_IPSocket(const char *net_interface, int port);
void NET_GetLocalAddress(void);
void NET_Shutdown(void);

int Sys_GetPacket(netadr_t *from, msg_t *message);
void Sys_SendPacket(int length, const void *data, netadr_t to);

int Sys_StringToSockaddr(const char *s, struct sockaddr *sadr);
int Sys_StringToAdr(const char *s, netadr_t *a);
qboolean Sys_IsLANAddress(netadr_t adr);

const char *NET_BaseAdrToString(netadr_t a);
const char *NET_ErrorString(void);
void NET_Sleep(int msec);
