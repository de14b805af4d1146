/*
 * Carries the engine's packets over one non-blocking UDP socket. NET_Init opens it through
 * NET_OpenIP, which tries successive ports with NET_IPSocket and then records the host's addresses
 * for Sys_IsLANAddress. Sys_SendPacket and Sys_GetPacket convert between netadr_t and socket
 * addresses on the way out and in, and NET_Sleep waits on the same socket. A descriptor of 0 means
 * closed throughout, so sending, receiving and sleeping do nothing before NET_Init and after
 * NET_Shutdown.
 */
#include "unix/unix_net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/cvar.h"
#include "unix/unix_main.h"

byte localIP[MAX_LOCAL_IPS][4];
int numIP;

int ip_socket;
int ipx_socket;

static cvar_t *noudp;
// Held rather than looked up by name: an idle server reads it on every wake.
static cvar_t *net_dedicated;
// INADDR_BROADCAST has all bits set, so it reads the same in host and network order and needs no
// htonl.
uint32_t net_broadcastAddress = INADDR_BROADCAST;

/*
==============================================================================
Address conversion
==============================================================================
*/

static void NetadrToSockadr(const netadr_t *a, struct sockaddr_in *s)
{
	// Types other than NA_BROADCAST and NA_IP leave the result all zero. Ports are copied as they
	// are, because netadr_t keeps them in network order.
	memset(s, 0, sizeof(*s));
	if (a->type == NA_BROADCAST) {
		s->sin_family = AF_INET;
		s->sin_port = a->port;
		s->sin_addr.s_addr = net_broadcastAddress;
	} else if (a->type == NA_IP) {
		s->sin_family = AF_INET;
		memcpy(&s->sin_addr.s_addr, a->ip, 4);
		s->sin_port = a->port;
	}
}

static void SockadrToNetadr(const struct sockaddr_in *s, netadr_t *a)
{
	memset(a, 0, sizeof(*a));
	a->type = NA_IP;
	memcpy(a->ip, &s->sin_addr.s_addr, 4);
	a->port = s->sin_port;
}

// The result lives in one static buffer, so the next call overwrites it; copy it if two addresses
// are needed together.
const char *NET_BaseAdrToString(netadr_t a)
{
	static char s[64];
	snprintf(s, sizeof(s), "%i.%i.%i.%i", a.ip[0], a.ip[1], a.ip[2], a.ip[3]);
	return s;
}

// Reads errno at the time of the call, so use it before another library call can change the value.
const char *NET_ErrorString(void)
{
	return strerror(errno);
}

// sadr must have room for a sockaddr_in. The first character alone decides between the two forms,
// so a host name to be resolved must not begin with a digit. The port is left 0 for the caller to
// fill in.
int Sys_StringToSockaddr(const char *s, struct sockaddr *sadr)
{
	struct sockaddr_in *in = (struct sockaddr_in *)sadr;
	memset(in, 0, sizeof(*in));
	in->sin_family = AF_INET;
	in->sin_port = 0;

	// Dotted addresses are taken as written, never looked up.
	if (s[0] >= '0' && s[0] <= '9') {
		in->sin_addr.s_addr = inet_addr(s);
		return 1;
	}
	// The lookup may block for as long as the resolver takes, and its result is in storage owned
	// by the library, so the address is copied out at once.
	const struct hostent *h = gethostbyname(s);
	if (!h || h->h_addrtype != AF_INET || !h->h_addr_list[0]) {
		return 0;
	}
	memcpy(&in->sin_addr.s_addr, h->h_addr_list[0], 4);
	return 1;
}

int Sys_StringToAdr(const char *s, netadr_t *a)
{
	struct sockaddr_in sadr;
	if (!Sys_StringToSockaddr(s, (struct sockaddr *)&sadr)) {
		return 0;
	}
	SockadrToNetadr(&sadr, a);
	return 1;
}

/*
==============================================================================
Local-network test
==============================================================================
*/

qboolean Sys_IsLANAddress(netadr_t adr)
{
	if (adr.type == NA_LOOPBACK || adr.type == NA_IPX) {
		return qtrue;
	}
	if (adr.type != NA_IP) {
		return qfalse;
	}

	for (int i = 0; i < numIP; i++) {
		const byte *local = localIP[i];
		if (adr.ip[0] < 0x80) {
			if (adr.ip[0] == local[0]) {
				return qtrue;
			}
		} else if (adr.ip[0] < 0xC0) {
			if (adr.ip[0] == local[0] && adr.ip[1] == local[1]) {
				return qtrue;
			}
			// 172.16.0.0/12 is one private network although it spans
			// sixteen class B networks.
			if (adr.ip[0] == 172 && local[0] == 172 && (adr.ip[1] & 0xF0) == 16 &&
			    (local[1] & 0xF0) == 16) {
				return qtrue;
			}
		} else {
			if (adr.ip[0] == local[0] && adr.ip[1] == local[1] && adr.ip[2] == local[2]) {
				return qtrue;
			}
			if (adr.ip[0] == 192 && local[0] == 192 && adr.ip[1] == 168 && local[1] == 168) {
				return qtrue;
			}
		}
	}
	return qfalse;
}

/*
==============================================================================
Sending and receiving
==============================================================================
*/

int Sys_GetPacket(netadr_t *from, msg_t *message)
{
	// Delivers at most one packet per call. A result of 0 does not prove the queue empty, since a
	// receive error or a dropped oversize packet ends the same way.
	if (message->maxsize <= 0) {
		return 0;
	}
	const int sockets[2] = {ip_socket, ipx_socket};
	for (int protocol = 0; protocol < 2; protocol++) {
		const int net_socket = sockets[protocol];
		if (!net_socket) {
			continue;
		}
		struct sockaddr_in addr;
		socklen_t fromlen = sizeof(addr);
		memset(&addr, 0, sizeof(addr));
		const ssize_t ret = recvfrom(net_socket, message->data, message->maxsize, 0,
		                             (struct sockaddr *)&addr, &fromlen);
		if (ret == -1) {
			const int err = errno;
			// With a non-blocking socket, having nothing to read is the normal case. A refusal
			// concerns a datagram sent earlier, so neither is worth a message.
			if (err == EWOULDBLOCK || err == EAGAIN || err == ECONNREFUSED) {
				continue;
			}
			SockadrToNetadr(&addr, from);
			// Puts back the error of recvfrom, which NET_ErrorString reads from errno.
			errno = err;
			Com_Printf("NET_GetPacket: %s from %s\n", NET_ErrorString(), NET_AdrToString(*from));
			continue;
		}
		SockadrToNetadr(&addr, from);
		// recvfrom cuts a longer datagram to the buffer, so a full buffer cannot be told from a
		// cut one and is dropped. With maxsize 1400 the longest packet accepted is 1399 bytes.
		if (ret == message->maxsize) {
			Com_Printf("Oversize packet from %s\n", NET_AdrToString(*from));
			continue;
		}
		message->length = (int)ret;
		return 1;
	}
	return 0;
}

void Sys_SendPacket(int length, const void *data, netadr_t to)
{
	int net_socket;
	if (to.type == NA_BROADCAST || to.type == NA_IP) {
		net_socket = ip_socket;
	} else if (to.type == NA_IPX || to.type == NA_BROADCAST_IPX) {
		net_socket = ipx_socket;
	} else {
		// net_socket has no value on this path; the code below relies on Com_Error not returning.
		Com_Error(ERR_FATAL, "NET_SendPacket: bad address type");
	}
	if (!net_socket) {
		return;
	}

	struct sockaddr_in addr;
	NetadrToSockadr(&to, &addr);
	if (sendto(net_socket, data, length, 0, (struct sockaddr *)&addr, sizeof(addr)) == -1) {
		Com_Printf("NET_SendPacket ERROR: %s to %s\n", NET_ErrorString(), NET_AdrToString(to));
	}
}

/*
==============================================================================
Opening the socket
==============================================================================
*/

int NET_IPSocket(const char *net_interface, int port)
{
	if (net_interface) {
		Com_Printf("Opening IP socket: %s:%i\n", net_interface, port);
	} else {
		Com_Printf("Opening IP socket: localhost:%i\n", port);
	}

	// Out-of-range ports would wrap around to some other port.
	if (port < -1 || port > 0xFFFF) {
		// No system call has failed here, so errno is set by hand to give NET_ErrorString
		// something to report.
		errno = EINVAL;
		Com_Printf("ERROR: UDP_OpenSocket: bind: %s\n", NET_ErrorString());
		return 0;
	}

	int newsocket = socket(PF_INET, SOCK_DGRAM, IPPROTO_UDP);
	if (newsocket == -1) {
		Com_Printf("ERROR: UDP_OpenSocket: socket: %s", NET_ErrorString());
		return 0;
	}
	// Descriptor 0 means "no socket" to every caller; with standard input
	// closed the system may hand it out, so move the socket elsewhere.
	if (newsocket == 0) {
		// F_DUPFD picks the lowest free descriptor that is at least 1. The original is closed
		// whether or not that worked.
		const int moved = fcntl(newsocket, F_DUPFD, 1);
		close(newsocket);
		if (moved == -1) {
			Com_Printf("ERROR: UDP_OpenSocket: socket: %s", NET_ErrorString());
			return 0;
		}
		newsocket = moved;
	}

	int one = 1;
	// Without this, recvfrom in Sys_GetPacket would halt the caller until a packet arrived.
	if (ioctl(newsocket, FIONBIO, &one) == -1) {
		Com_Printf("ERROR: UDP_OpenSocket: ioctl FIONBIO:%s\n", NET_ErrorString());
		close(newsocket);
		return 0;
	}
	// The system refuses to send to a broadcast address unless this option is set, so NA_BROADCAST
	// depends on it.
	if (setsockopt(newsocket, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) == -1) {
		Com_Printf("ERROR: UDP_OpenSocket: setsockopt SO_BROADCAST:%s\n", NET_ErrorString());
		close(newsocket);
		return 0;
	}

	struct sockaddr_in address;
	memset(&address, 0, sizeof(address));
	// "localhost" binds to every interface, not just loopback, and so does a name that cannot be
	// resolved.
	if (!net_interface || !net_interface[0] || !strcasecmp(net_interface, "localhost")) {
		address.sin_addr.s_addr = INADDR_ANY;
	} else if (!Sys_StringToSockaddr(net_interface, (struct sockaddr *)&address)) {
		address.sin_addr.s_addr = INADDR_ANY;
	}
	address.sin_family = AF_INET;
	// Port -1 becomes 0, which lets the system choose a free port.
	address.sin_port = port == -1 ? 0 : htons((uint16_t)port);

	if (bind(newsocket, (struct sockaddr *)&address, sizeof(address)) == -1) {
		Com_Printf("ERROR: UDP_OpenSocket: bind: %s\n", NET_ErrorString());
		close(newsocket);
		return 0;
	}
	return newsocket;
}

void NET_GetLocalAddress(void)
{
	char hostname[256];
	if (gethostname(hostname, sizeof(hostname)) == -1) {
		return;
	}
	// gethostname need not terminate a name it had to cut.
	hostname[sizeof(hostname) - 1] = 0;

	const struct hostent *hostInfo = gethostbyname(hostname);
	if (!hostInfo) {
		return;
	}
	Com_Printf("Hostname: %s\n", hostInfo->h_name);
	for (int n = 0; hostInfo->h_aliases[n]; n++) {
		Com_Printf("Alias: %s\n", hostInfo->h_aliases[n]);
	}
	if (hostInfo->h_addrtype != AF_INET) {
		return;
	}
	// The old list is dropped only once the lookup has succeeded, so an earlier failure leaves the
	// recorded addresses in place.
	numIP = 0;
	while (numIP < MAX_LOCAL_IPS && hostInfo->h_addr_list[numIP]) {
		const byte *ip = (const byte *)hostInfo->h_addr_list[numIP];
		memcpy(localIP[numIP], ip, 4);
		Com_Printf("IP: %i.%i.%i.%i\n", ip[0], ip[1], ip[2], ip[3]);
		numIP++;
	}
}

void NET_OpenIP(void)
{
	const cvar_t *ip = Cvar_Get("net_ip", "localhost", 0);
	const int port = Cvar_Get("net_port", "27960", 0)->integer;

	// With the default of 27960 the ports tried are 27960 to 27969, which lets several instances
	// share a host. The one that worked is written back to net_port.
	for (int i = 0; i < 10; i++) {
		ip_socket = NET_IPSocket(ip->string, port + i);
		if (ip_socket) {
			Cvar_SetValue("net_port", (float)(port + i));
			NET_GetLocalAddress();
			return;
		}
	}
	Com_Error(ERR_FATAL, "Couldn't allocate IP port");
}

void NET_Init(void)
{
	noudp = Cvar_Get("net_noudp", "0", 0);
	if (!noudp->value) {
		NET_OpenIP();
	}
}

void NET_Shutdown(void)
{
	if (ip_socket) {
		close(ip_socket);
		// Marks the socket as closed for the other functions and makes a second shutdown harmless.
		ip_socket = 0;
	}
}

/*
==============================================================================
The dedicated server's wait
==============================================================================
*/

void NET_Sleep(int msec)
{
	if (!net_dedicated) {
		net_dedicated = Cvar_Get("dedicated", "0", 0);
	}
	// Only a dedicated server waits here; otherwise the call returns at once.
	if (!ip_socket || !net_dedicated->integer) {
		return;
	}

	struct pollfd fds[2];
	nfds_t count = 0;
	fds[count].fd = ip_socket;
	fds[count].events = POLLIN;
	count++;
	if (stdin_active) {
		fds[count].fd = 0;
		fds[count].events = POLLIN;
		count++;
	}
	// Returns early when a packet or console input is ready, but reads neither; that is left to
	// the caller. A negative timeout would make poll wait without limit, so it becomes 0.
	poll(fds, count, msec < 0 ? 0 : msec);
}
