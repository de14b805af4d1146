// Fuzzes everything that reads packets from the network: the bit and byte
// readers, the delta readers and the net channel's datagram processing with
// fragment reassembly. Built by tools/fuzz.sh with clang's libFuzzer.
//
// First input byte: bits 0-1 choose the target, bits 2-4 the debug tracing
// level; the rest is the packet data.
//
// No input may raise an error: a hostile packet must be ignored or read as
// overflowed, never answered with Com_Error, so the stand-in below aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/cvar.h"
#include "common/net_chan.h"
#include "unix/unix_net.h"

//
// Services of the rest of the engine. The real ones pull in the whole
// engine (file system, commands, sockets); the message layer needs only
// printing, an error path, a few cvars and a packet sink.
//

static cvar_t fuzzCvars[4];
static const char *const fuzzCvarNames[4] = {"cl_shownet", "showpackets", "showdrop", "net_qport"};

static cvar_t *FuzzCvar(const char *name)
{
	for (int i = 0; i < 4; i++) {
		if (!strcmp(name, fuzzCvarNames[i])) {
			fuzzCvars[i].name = (char *)fuzzCvarNames[i];
			return &fuzzCvars[i];
		}
	}
	return nullptr;
}

cvar_t *Cvar_FindVar(const char *name) { return FuzzCvar(name); }
cvar_t *Cvar_Get(const char *name, const char *, int) { return FuzzCvar(name); }

void Com_Printf(const char *fmt, ...)
{
	// Formatted for real so that a bad argument shows under the sanitizers.
	char text[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
}

void Com_DPrintf(const char *, ...) {}

void Com_Error(int level, const char *fmt, ...)
{
	char text[4096];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	fprintf(stderr, "network input raised Com_Error(%i): %s\n", level, text);
	abort();
}

void Sys_SendPacket(int, const void *, netadr_t) {}
int Sys_StringToAdr(const char *, netadr_t *) { return 0; }

//
// Targets
//

static const int kTraceLevels[8] = {0, 1, 2, 3, 4, -1, -2, 0};

// Reads a stream of records in an order chosen by the data itself, as a
// parser driven by opcodes would, until the message ends.
static void FuzzReaders(msg_t *msg)
{
	static entityState_t baseline, entity;
	static playerState_t player;
	static usercmd_t cmd;
	static serverSound_t sounds[MAX_SERVER_SOUNDS];
	byte data[256];

	MSG_GetNullEntityState(&baseline);
	for (int op = 0; op < 4096 && !msg->overflowed && msg->readpos < msg->length; op++) {
		switch (MSG_ReadBits(msg, 3)) {
		case 0: {
			const int number = MSG_ReadBits(msg, GENTITYNUM_BITS);
			MSG_ReadDeltaEntity(msg, op & 1 ? &entity : &baseline, &entity, number);
			break;
		}
		case 1:
			MSG_ReadDeltaPlayerstate(msg, op & 1 ? &player : nullptr, &player);
			break;
		case 2:
			MSG_ReadDeltaUsercmd(msg, &cmd, &cmd);
			break;
		case 3: {
			int count = 0;
			MSG_ReadSounds(msg, sounds, &count);
			break;
		}
		case 4:
			MSG_ReadString(msg);
			MSG_ReadStringLine(msg);
			break;
		case 5: {
			const int n = MSG_ReadByte(msg);
			MSG_ReadData(msg, data, n < 0 ? 0 : n);
			break;
		}
		case 6:
			MSG_ReadChar(msg);
			MSG_ReadShort(msg);
			MSG_ReadLong(msg);
			MSG_ReadFloat(msg);
			MSG_ReadAngle16(msg);
			MSG_ReadDeltaFloat(msg, 1.0f);
			MSG_ReadDelta(msg, 0, -(1 + MSG_ReadBits(msg, 5) % 31));
			break;
		default:
			MSG_ReadByteAlign(msg);
			MSG_ReadBits(msg, 1 + MSG_ReadBits(msg, 5));
			break;
		}
	}
}

// The input as datagrams, each prefixed by a 2-byte length, fed to one
// channel; every completed message is then parsed.
static void FuzzChannel(const uint8_t *data, size_t size, netsrc_t side)
{
	static netchan_t chan;
	static byte packet[MAX_MSGLEN + 4];
	netadr_t adr{};
	adr.type = NA_LOOPBACK;
	Netchan_Setup(side, &chan, adr, 1);

	while (size >= 2) {
		const size_t n = (size_t)(data[0] | data[1] << 8) % (MAX_PACKETLEN + 64);
		data += 2;
		size -= 2;
		const size_t take = n < size ? n : size;
		memcpy(packet, data, take);
		data += take;
		size -= take;

		msg_t msg;
		MSG_Init(&msg, packet, sizeof(packet));
		msg.length = (int)take;
		// The input is the packet as the peer meant it, so that the fuzzer
		// steers the headers behind the scrambler; oversized ones go raw.
		if (take <= MAX_PACKETLEN) {
			Netchan_Scramble(&msg);
		}
		if (Netchan_Process(&chan, &msg)) {
			FuzzReaders(&msg);
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1) {
		return 0;
	}
	const int selector = data[0];
	data++;
	size--;

	const int trace = kTraceLevels[(selector >> 2) & 7];
	fuzzCvars[0].integer = trace;  // cl_shownet
	fuzzCvars[1].integer = trace != 0;  // showpackets
	fuzzCvars[2].integer = 1;  // showdrop

	switch (selector & 3) {
	case 0:
	case 1: {
		static byte buffer[MAX_MSGLEN];
		const size_t n = size < sizeof(buffer) ? size : sizeof(buffer);
		memcpy(buffer, data, n);
		msg_t msg;
		MSG_Init(&msg, buffer, (int)n);
		msg.length = (int)n;
		FuzzReaders(&msg);
		break;
	}
	case 2:
		FuzzChannel(data, size, NS_SERVER);
		break;
	default:
		FuzzChannel(data, size, NS_CLIENT);
		break;
	}
	return 0;
}
