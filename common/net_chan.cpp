// The net channel (sequencing, loss counting, fragments, the packet
// scrambler), the in-process loopback, out-of-band texts and addresses.
//
// Every datagram handed to Netchan_Process comes from an untrusted peer:
// whatever it holds, it is either accepted as a whole message or ignored.
#include "common/net_chan.h"

#include "common/cvar.h"
#include "unix/unix_net.h"

static cvar_t *showpackets;
static cvar_t *showdrop;
cvar_t *net_qport;

static const char *const netsrcString[2] = {"client", "server"};

static bool NET_ShowPackets(void)
{
	return showpackets && showpackets->integer;
}

static bool NET_ShowDrop(void)
{
	return NET_ShowPackets() || (showdrop && showdrop->integer);
}

static const char *NET_SourceName(int source)
{
	return netsrcString[source & 1];
}

void Netchan_Init(int port)
{
	char qport[16];
	snprintf(qport, sizeof(qport), "%i", port & 0xffff);
	showpackets = Cvar_Get("showpackets", "0", CVAR_TEMP);
	showdrop = Cvar_Get("showdrop", "0", CVAR_TEMP);
	net_qport = Cvar_Get("net_qport", qport, CVAR_INIT);
}

void Netchan_Setup(netsrc_t sock, netchan_t *chan, netadr_t adr, int qport)
{
	memset(chan, 0, sizeof(*chan));
	chan->source = sock;
	chan->remoteAddress = adr;
	chan->qport = qport;
	chan->incomingSequence = 0;
	chan->outgoingSequence = 1;
}

//
// Scrambler
//
// Not encryption: it only keeps packet bodies from being read or patched by
// eye. Both ends must use the same constants; these were picked once for
// this protocol and must never change. The multipliers are odd so that the
// low bits of the sequence and the length both reach the seed.
//
#define SCRAMBLE_SEQUENCE_MUL 0x2F5u   // A: times the first packet word
#define SCRAMBLE_LENGTH_MUL 0x13Du     // B: times the packet length
#define SCRAMBLE_MIX 0x7C3E9A51u       // K: mixed into every seed
#define SCRAMBLE_HEADER 6              // bytes never touched: the seed comes from them

// The step of Q_rand, on unsigned words so the wrap-around is defined.
static void Netchan_ScrambleStream(const byte *data, int len, uint32_t *r)
{
	const uint32_t w = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24;
	uint32_t seed = (w * SCRAMBLE_SEQUENCE_MUL) ^ ((uint32_t)len * SCRAMBLE_LENGTH_MUL) ^ SCRAMBLE_MIX;
	// Eight steps of the generator at once (x -> 69069x + 1, taken eight
	// times, is x -> mul8 x + add8): each value follows from the one eight
	// before it, so the lanes run side by side instead of in one chain.
	constexpr uint32_t mul = 69069u;
	constexpr uint32_t mul2 = mul * mul, mul4 = mul2 * mul2, mul8 = mul4 * mul4;
	constexpr uint32_t add8 = (1u + mul) * (1u + mul2) * (1u + mul4);
	const int head = len < 8 ? len : 8;
	for (int i = 0; i < head; i++) {
		seed = seed * mul + 1u;
		r[i] = seed;
	}
	for (int i = 8; i < len; i++) {
		r[i] = r[i - 8] * mul8 + add8;
	}
}

// The largest 2^k - 1 below the number of scrambled bytes.
static uint32_t Netchan_ScrambleMask(int len)
{
	const uint32_t n = (uint32_t)(len - SCRAMBLE_HEADER);
	uint32_t power = 1;
	while (power * 2 <= n) {
		power *= 2;
	}
	return power - 1;
}

// What both directions derive from a packet's untouched header and its
// length: the byte stream and the mask that picks each swap partner.
struct scrambleKey_t {
	uint32_t r[MAX_PACKETLEN];
	uint32_t mask;
};

// False for a packet too short to have a scrambled body.
static bool Netchan_ScrambleKey(const msg_t *msg, scrambleKey_t *key)
{
	if (msg->length <= SCRAMBLE_HEADER) {
		return false;
	}
	if (msg->length > MAX_PACKETLEN) {
		Com_Error(ERR_DROP, "MAX_PACKETLEN");
	}
	Netchan_ScrambleStream(msg->data, msg->length, key->r);
	key->mask = Netchan_ScrambleMask(msg->length);
	return true;
}

static void Netchan_ScrambleXor(msg_t *msg, const scrambleKey_t &key)
{
	for (int i = SCRAMBLE_HEADER; i < msg->length; i++) {
		msg->data[i] ^= (byte)key.r[i];
	}
}

static void Netchan_ScrambleSwap(msg_t *msg, int i, const scrambleKey_t &key)
{
	const int j = SCRAMBLE_HEADER + (int)(key.r[i] & key.mask);
	const byte t = msg->data[i];
	msg->data[i] = msg->data[j];
	msg->data[j] = t;
}

void Netchan_Scramble(msg_t *msg)
{
	scrambleKey_t key;
	if (!Netchan_ScrambleKey(msg, &key)) {
		return;
	}
	Netchan_ScrambleXor(msg, key);
	for (int i = SCRAMBLE_HEADER; i < msg->length; i++) {
		Netchan_ScrambleSwap(msg, i, key);
	}
}

// The same steps undone in the opposite order.
void Netchan_Unscramble(msg_t *msg)
{
	scrambleKey_t key;
	if (!Netchan_ScrambleKey(msg, &key)) {
		return;
	}
	for (int i = msg->length - 1; i >= SCRAMBLE_HEADER; i--) {
		Netchan_ScrambleSwap(msg, i, key);
	}
	Netchan_ScrambleXor(msg, key);
}

//
// Sending and receiving
//

static int Netchan_QPort(const netchan_t *chan)
{
	return net_qport ? net_qport->integer : chan->qport;
}

static void Netchan_SendPacketMsg(netchan_t *chan, msg_t *send)
{
	Netchan_Scramble(send);
	NET_SendPacket((netsrc_t)chan->source, send->length, send->data, chan->remoteAddress);
}

void Netchan_Transmit(netchan_t *chan, int length, const byte *data)
{
	if (length < 0 || length > MAX_MSGLEN) {
		Com_Error(ERR_DROP, "Netchan_Transmit: length = %i", length);
	}

	byte buffer[MAX_PACKETLEN];
	msg_t send;

	if (length >= FRAGMENT_SIZE) {
		// A message of an exact multiple of the fragment size ends with an
		// empty fragment, so that a full fragment always means "more follow".
		int start = 0;
		int n;
		do {
			n = length - start < FRAGMENT_SIZE ? length - start : FRAGMENT_SIZE;
			MSG_Init(&send, buffer, sizeof(buffer));
			MSG_WriteLong(&send, (int)((uint32_t)chan->outgoingSequence | FRAGMENT_BIT));
			if (chan->source == NS_CLIENT) {
				MSG_WriteShort(&send, Netchan_QPort(chan));
			}
			MSG_WriteLong(&send, start);
			MSG_WriteShort(&send, n);
			MSG_WriteData(&send, data + start, n);
			Netchan_SendPacketMsg(chan, &send);
			if (NET_ShowPackets()) {
				Com_Printf("%s send %4i : s=%i fragment=%i,%i\n", NET_SourceName(chan->source), send.length,
					chan->outgoingSequence, start, n);
			}
			start += n;
		} while (start < length || n == FRAGMENT_SIZE);
		chan->outgoingSequence++;
		return;
	}

	const int sequence = chan->outgoingSequence++;
	MSG_Init(&send, buffer, sizeof(buffer));
	MSG_WriteLong(&send, sequence);
	if (chan->source == NS_CLIENT) {
		MSG_WriteShort(&send, Netchan_QPort(chan));
	}
	MSG_WriteData(&send, data, length);
	Netchan_SendPacketMsg(chan, &send);
	if (NET_ShowPackets()) {
		Com_Printf("%s send %4i : s=%i ack=%i\n", NET_SourceName(chan->source), send.length, sequence,
			chan->incomingSequence);
	}
}

// Whether `size` more header bytes are present.
static bool Netchan_HasHeader(const msg_t *msg, int size)
{
	return msg->readpos + size <= msg->length;
}

int Netchan_Process(netchan_t *chan, msg_t *msg)
{
	// The scrambler raises on an oversized packet; from the network that is
	// only a packet to ignore.
	if (msg->length < 0 || msg->length > msg->maxsize || msg->length > MAX_PACKETLEN) {
		return 0;
	}
	Netchan_Unscramble(msg);
	MSG_BeginReading(msg);

	if (!Netchan_HasHeader(msg, 4)) {
		return 0;
	}
	uint32_t word = (uint32_t)MSG_ReadLong(msg);
	const bool fragmented = (word & FRAGMENT_BIT) != 0;
	const int sequence = (int)(word & ~FRAGMENT_BIT);

	if (chan->source == NS_SERVER) {
		// The qport was matched against the client slot before we got here.
		if (!Netchan_HasHeader(msg, 2)) {
			return 0;
		}
		MSG_ReadShort(msg);
	}

	int fragmentStart = 0;
	int fragmentLength = 0;
	if (fragmented) {
		if (!Netchan_HasHeader(msg, 6)) {
			return 0;
		}
		fragmentStart = MSG_ReadLong(msg);
		fragmentLength = MSG_ReadShort(msg);
	}

	if (NET_ShowPackets()) {
		if (fragmented) {
			Com_Printf("%s recv %4i : s=%i fragment=%i,%i\n", NET_SourceName(chan->source), msg->length, sequence,
				fragmentStart, fragmentLength);
		} else {
			Com_Printf("%s recv %4i : s=%i\n", NET_SourceName(chan->source), msg->length, sequence);
		}
	}

	if (sequence <= chan->incomingSequence) {
		if (NET_ShowDrop()) {
			Com_Printf("%s:Out of order packet %i at %i\n", NET_AdrToString(chan->remoteAddress), sequence,
				chan->incomingSequence);
		}
		return 0;
	}

	// No peer loses this many packets in a row and is still connected; a
	// larger jump is a forged packet that would leave every true one behind
	// as out of order.
	if ((int64_t)sequence - chan->incomingSequence > NETCHAN_MAX_SEQUENCE_JUMP) {
		if (NET_ShowDrop()) {
			Com_Printf("%s:Sequence jump to %i at %i refused\n", NET_AdrToString(chan->remoteAddress), sequence,
				chan->incomingSequence);
		}
		return 0;
	}

	chan->dropped = sequence - chan->incomingSequence - 1;
	if (chan->dropped > 0 && NET_ShowDrop()) {
		Com_Printf("%s:Dropped %i packets at %i\n", NET_AdrToString(chan->remoteAddress), chan->dropped, sequence);
	}

	if (!fragmented) {
		chan->incomingSequence = sequence;
		return 1;
	}

	if (sequence != chan->fragmentSequence) {
		chan->fragmentSequence = sequence;
		chan->fragmentLength = 0;
	}
	if (fragmentStart != chan->fragmentLength) {
		if (NET_ShowDrop()) {
			Com_Printf("%s:Dropped a message fragment\n", NET_AdrToString(chan->remoteAddress));
		}
		return 0;
	}
	if (fragmentLength < 0 || msg->readpos + fragmentLength > msg->length ||
		chan->fragmentLength + fragmentLength > MAX_MSGLEN) {
		if (NET_ShowDrop()) {
			Com_Printf("%s:illegal fragment length\n", NET_AdrToString(chan->remoteAddress));
		}
		return 0;
	}

	memcpy(chan->fragmentBuffer + chan->fragmentLength, msg->data + msg->readpos, fragmentLength);
	chan->fragmentLength += fragmentLength;
	if (fragmentLength == FRAGMENT_SIZE) {
		return 0;  // more follow
	}

	if (chan->fragmentLength + 4 > msg->maxsize) {
		Com_Printf("%s:fragmentLength %i > msg->maxsize\n", NET_AdrToString(chan->remoteAddress),
			chan->fragmentLength);
		return 0;
	}

	// Hand the whole message on as if it had come in one packet.
	word = (uint32_t)sequence;
	for (int i = 0; i < 4; i++) {
		msg->data[i] = (byte)(word >> (8 * i));
	}
	memcpy(msg->data + 4, chan->fragmentBuffer, chan->fragmentLength);
	msg->length = chan->fragmentLength + 4;
	msg->readpos = 4;
	msg->bitpos = 0;
	chan->fragmentLength = 0;
	chan->incomingSequence = sequence;
	return 1;
}

//
// Loopback
//

typedef struct {
	byte data[MAX_PACKETLEN];
	int32_t datalen;
} loopmsg_t;

typedef struct {
	loopmsg_t msgs[MAX_LOOPBACK];
	uint32_t get;   // unsigned: counters wrap on a long-running listen server
	uint32_t send;
} loopback_t;

// Indexed by the side that receives.
static loopback_t loopbacks[2];

void NET_SendLoopPacket(netsrc_t sock, int length, const void *data)
{
	if (length < 0 || length > MAX_PACKETLEN) {
		Com_Printf("NET_SendLoopPacket: %i byte packet refused, the limit is %i\n", length, MAX_PACKETLEN);
		return;
	}
	loopback_t *loop = &loopbacks[(sock & 1) ^ 1];
	loopmsg_t *slot = &loop->msgs[loop->send & (MAX_LOOPBACK - 1)];
	loop->send++;
	if (length > 0) {
		memcpy(slot->data, data, length);
	}
	slot->datalen = length;
}

qboolean NET_GetLoopPacket(netsrc_t sock, netadr_t *from, msg_t *msg)
{
	loopback_t *loop = &loopbacks[sock & 1];
	if (loop->send - loop->get > MAX_LOOPBACK) {
		loop->get = loop->send - MAX_LOOPBACK;
	}

	while (loop->get != loop->send) {
		const loopmsg_t *slot = &loop->msgs[loop->get & (MAX_LOOPBACK - 1)];
		loop->get++;
		if (slot->datalen > msg->maxsize) {
			Com_Printf("NET_GetLoopPacket: %i byte packet dropped, the buffer holds %i\n", slot->datalen,
				msg->maxsize);
			continue;
		}
		memcpy(msg->data, slot->data, slot->datalen);
		msg->length = slot->datalen;
		msg->readpos = 0;
		msg->bitpos = 0;
		msg->overflowed = 0;
		memset(from, 0, sizeof(*from));
		from->type = NA_LOOPBACK;
		return qtrue;
	}
	return qfalse;
}

void NET_SendPacket(netsrc_t sock, int length, const void *data, netadr_t to)
{
	if (NET_ShowPackets() && length >= 4 && !memcmp(data, "\xff\xff\xff\xff", 4)) {
		Com_Printf("send packet %4i\n", length);
	}
	if (to.type == NA_BOT || to.type == NA_BAD) {
		return;
	}
	if (to.type == NA_LOOPBACK) {
		NET_SendLoopPacket(sock, length, data);
		return;
	}
	Sys_SendPacket(length, data, to);
}

void NET_OutOfBandPrint(netsrc_t sock, netadr_t adr, const char *format, ...)
{
	static char string[MAX_MSGLEN];
	memset(string, 0xff, 4);

	va_list ap;
	va_start(ap, format);
	vsnprintf(string + 4, sizeof(string) - 4, format, ap);
	va_end(ap);

	// Sent without the terminating 0.
	NET_SendPacket(sock, 4 + (int)strlen(string + 4), string, adr);
}

//
// Addresses
//

// Whether two addresses name the same host and, when withPort, the same
// port; `caller` names the asker in the complaint about a bad type.
static qboolean NET_SameAddress(const netadr_t &a, const netadr_t &b, bool withPort, const char *caller)
{
	if (a.type != b.type) {
		return qfalse;
	}
	switch (a.type) {
	case NA_LOOPBACK:
		return qtrue;
	case NA_IP:
		return !memcmp(a.ip, b.ip, sizeof(a.ip)) && (!withPort || a.port == b.port);
	case NA_IPX:
		return !memcmp(a.ipx, b.ipx, sizeof(a.ipx)) && (!withPort || a.port == b.port);
	default:
		Com_Printf("%s: bad address type\n", caller);
		return qfalse;
	}
}

qboolean NET_CompareBaseAdr(netadr_t a, netadr_t b)
{
	return NET_SameAddress(a, b, false, "NET_CompareBaseAdr");
}

qboolean NET_CompareAdr(netadr_t a, netadr_t b)
{
	return NET_SameAddress(a, b, true, "NET_CompareAdr");
}

qboolean NET_IsLocalAddress(netadr_t adr)
{
	return adr.type == NA_LOOPBACK;
}

// The port in host order. Read unsigned: a signed short would print the
// upper half of the port range as negative numbers that parse back to a
// different address.
static int NET_PortToHost(uint16_t port)
{
	byte b[2];
	memcpy(b, &port, sizeof(b));
	return b[0] << 8 | b[1];
}

static uint16_t NET_PortFromHost(int port)
{
	const byte b[2] = {(byte)(port >> 8), (byte)port};
	uint16_t out;
	memcpy(&out, b, sizeof(out));
	return out;
}

const char *NET_AdrToString(netadr_t a)
{
	static char s[64];
	switch (a.type) {
	case NA_LOOPBACK:
		snprintf(s, sizeof(s), "loopback");
		break;
	case NA_BOT:
		snprintf(s, sizeof(s), "bot");
		break;
	case NA_IP:
		snprintf(s, sizeof(s), "%i.%i.%i.%i:%i", a.ip[0], a.ip[1], a.ip[2], a.ip[3], NET_PortToHost(a.port));
		break;
	default:
		snprintf(s, sizeof(s), "%02x%02x%02x%02x.%02x%02x%02x%02x%02x%02x:%i", a.ipx[0], a.ipx[1], a.ipx[2],
			a.ipx[3], a.ipx[4], a.ipx[5], a.ipx[6], a.ipx[7], a.ipx[8], a.ipx[9], NET_PortToHost(a.port));
		break;
	}
	return s;
}

qboolean NET_StringToAdr(const char *s, netadr_t *a)
{
	if (!strcmp(s, "localhost")) {
		memset(a, 0, sizeof(*a));
		a->type = NA_LOOPBACK;
		return qtrue;
	}

	char base[MAX_STRING_CHARS];
	Q_strncpyz(base, s, sizeof(base));
	char *port = strchr(base, ':');
	if (port) {
		*port++ = 0;
	}

	static const byte broadcast[4] = {255, 255, 255, 255};
	if (!Sys_StringToAdr(base, a) || !memcmp(a->ip, broadcast, sizeof(broadcast))) {
		memset(a, 0, sizeof(*a));
		a->type = NA_BAD;
		return qfalse;
	}

	// Only the low 16 bits count, so a port printed negative reads back.
	const long value = port ? strtol(port, nullptr, 10) : PORT_SERVER;
	a->port = NET_PortFromHost((int)(value & 0xffff));
	return qtrue;
}
