// Message buffers: bit fields, least significant bit first, mixed with
// byte-aligned strings and raw data.
#include "common/msg.h"

int overflows;

void MSG_Init(msg_t *msg, byte *buffer, int size)
{
	memset(msg, 0, sizeof(*msg));
	msg->data = buffer;
	msg->maxsize = size;
}

void MSG_Clear(msg_t *msg)
{
	msg->length = 0;
	msg->overflowed = 0;
	msg->bitpos = 0;
}

void MSG_BeginReading(msg_t *msg)
{
	msg->readpos = 0;
	msg->bitpos = 0;
}

int MSG_WriteBitCount(const msg_t *msg)
{
	return msg->bitpos ? (msg->length - 1) * 8 + msg->bitpos : msg->length * 8;
}

int MSG_ReadBitCount(const msg_t *msg)
{
	return msg->bitpos ? (msg->readpos - 1) * 8 + msg->bitpos : msg->readpos * 8;
}

int MSG_FloatToInt(float f)
{
	// Written so that NaN fails the test as well.
	if (!(f >= -2147483648.0f && f < 2147483648.0f)) {
		return 0;
	}
	return (int)f;
}

static bool MSG_ValidBits(int bits)
{
	return (bits >= 1 && bits <= 32) || (bits <= -1 && bits >= -31);
}

static bool MSG_FitsField(int value, int bits)
{
	if (bits == 32) {
		return true;
	}
	if (bits > 0) {
		return value >= 0 && (int64_t)value <= (INT64_C(1) << bits) - 1;
	}
	const int64_t half = INT64_C(1) << (-bits - 1);
	return value >= -half && value <= half - 1;
}

//
// Writing
//

void MSG_WriteBits(msg_t *msg, int value, int bits)
{
	// Room for the widest field whatever the bit position, so a bit field
	// never needs to check the buffer byte by byte.
	if (msg->maxsize - msg->length <= 3) {
		msg->overflowed = 1;
		return;
	}
	if (!MSG_ValidBits(bits)) {
		Com_Error(ERR_DROP, "MSG_WriteBits: bad bits %i", bits);
	}
	if (!MSG_FitsField(value, bits)) {
		overflows++;
	}

	// The field is put together in a local word and stored byte by byte:
	// stores through msg->data could alias the message's own counters, so
	// they are read once and written back once.
	const int width = bits < 0 ? -bits : bits;
	const int pos = msg->bitpos;
	int length = msg->length;
	uint64_t field = (uint64_t)(uint32_t)value & ((UINT64_C(1) << width) - 1);
	byte *out = msg->data + length;
	if (pos != 0) {
		field <<= pos;
		out[-1] |= (byte)field;
		field >>= 8;
	}
	// Bytes begun by this field start from zero.
	const int newBytes = (pos + width + 7) / 8 - (pos != 0);
	for (int i = 0; i < newBytes; i++) {
		out[i] = (byte)(field >> (8 * i));
	}
	msg->length = length + newBytes;
	msg->bitpos = (pos + width) & 7;
}

void MSG_WriteChar(msg_t *msg, int c)
{
	MSG_WriteBits(msg, c, 8);
}

void MSG_WriteByte(msg_t *msg, int c)
{
	MSG_WriteBits(msg, c, 8);
}

void MSG_WriteShort(msg_t *msg, int c)
{
	MSG_WriteBits(msg, c, 16);
}

void MSG_WriteLong(msg_t *msg, int c)
{
	MSG_WriteBits(msg, c, 32);
}

void MSG_WriteFloat(msg_t *msg, float f)
{
	int bits;
	memcpy(&bits, &f, sizeof(bits));
	MSG_WriteBits(msg, bits, 32);
}

void MSG_WriteAngle(msg_t *msg, float angle)
{
	MSG_WriteBits(msg, MSG_FloatToInt(angle * 256.0f / 360.0f) & 255, 8);
}

void MSG_WriteAngle16(msg_t *msg, float angle)
{
	MSG_WriteBits(msg, MSG_FloatToInt(angle * 65536.0f / 360.0f) & 65535, 16);
}

void *MSG_GetSpace(msg_t *msg, int length)
{
	if (length < 0) {
		Com_Error(ERR_DROP, "MSG_GetSpace: bad length %i", length);
	}
	// The byte after a partly filled one is skipped; the reader skips it
	// the same way in MSG_ReadByteAlign. Zero it so that no stale buffer
	// content goes out on the wire.
	if (msg->bitpos) {
		msg->bitpos = 0;
		if (msg->length < msg->maxsize) {
			msg->data[msg->length] = 0;
		}
		msg->length++;
	}

	if (msg->length + length > msg->maxsize) {
		if (!msg->allowoverflow) {
			Com_Error(ERR_FATAL, "MSG_GetSpace: overflow without allowoverflow set");
		}
		if (length > msg->maxsize) {
			Com_Error(ERR_FATAL, "MSG_GetSpace: %i is > full buffer size", length);
		}
		Com_Printf("MSG_GetSpace: overflow\n");
		MSG_Clear(msg);
		msg->overflowed = 1;
	}

	void *data = msg->data + msg->length;
	msg->length += length;
	return data;
}

void MSG_WriteData(msg_t *msg, const void *data, int length)
{
	void *dst = MSG_GetSpace(msg, length);
	if (length > 0) {
		memcpy(dst, data, length);
	}
}

void MSG_WriteString(msg_t *msg, const char *s)
{
	if (!s) {
		MSG_WriteData(msg, "", 1);
		return;
	}
	const size_t l = strlen(s);
	if (l >= MAX_STRING_CHARS) {
		Com_Printf("MSG_WriteString: MAX_STRING_CHARS");
		MSG_WriteData(msg, "", 1);
		return;
	}

	// Peers print what they receive; keep the protocol to 7-bit text.
	char string[MAX_STRING_CHARS];
	for (size_t i = 0; i <= l; i++) {
		string[i] = (s[i] & 0x80) ? '.' : s[i];
	}
	MSG_WriteData(msg, string, (int)l + 1);
}

//
// Reading
//

int MSG_ReadBits(msg_t *msg, int bits)
{
	if (!MSG_ValidBits(bits)) {
		Com_Error(ERR_DROP, "MSG_ReadBits: bad bits %i", bits);
	}
	const int total = bits < 0 ? -bits : bits;
	const int end = msg->length < msg->maxsize ? msg->length : msg->maxsize;

	uint32_t v = 0;
	int got = 0;
	while (got < total) {
		const int index = msg->bitpos == 0 ? msg->readpos : msg->readpos - 1;
		if (index < 0 || index >= end) {
			// Past the end: the missing bits read as zeros.
			msg->overflowed = 1;
			break;
		}
		if (msg->bitpos == 0) {
			msg->readpos++;
		}
		const int room = 8 - msg->bitpos;
		const int n = total - got < room ? total - got : room;
		v |= ((uint32_t)(msg->data[index] >> msg->bitpos) & ((1u << n) - 1)) << got;
		msg->bitpos = (msg->bitpos + n) & 7;
		got += n;
	}

	if (bits < 0 && (v & (1u << (total - 1)))) {
		v |= ~((1u << total) - 1);
	}
	return (int)v;
}

// Whether `size` more whole bytes can be read.
static bool MSG_HasBytes(const msg_t *msg, int size)
{
	return msg->length >= msg->readpos + size;
}

int MSG_ReadChar(msg_t *msg)
{
	return MSG_HasBytes(msg, 1) ? (signed char)MSG_ReadBits(msg, 8) : -1;
}

int MSG_ReadByte(msg_t *msg)
{
	return MSG_HasBytes(msg, 1) ? (byte)MSG_ReadBits(msg, 8) : -1;
}

int MSG_ReadShort(msg_t *msg)
{
	return MSG_HasBytes(msg, 2) ? (int16_t)MSG_ReadBits(msg, 16) : -1;
}

int MSG_ReadLong(msg_t *msg)
{
	return MSG_HasBytes(msg, 4) ? MSG_ReadBits(msg, 32) : -1;
}

float MSG_ReadFloat(msg_t *msg)
{
	if (!MSG_HasBytes(msg, 4)) {
		return -1.0f;
	}
	const int bits = MSG_ReadBits(msg, 32);
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

float MSG_ReadAngle16(msg_t *msg)
{
	return MSG_ReadShort(msg) * (360.0f / 65536.0f);
}

void MSG_ReadByteAlign(msg_t *msg)
{
	if (msg->bitpos) {
		msg->bitpos = 0;
		msg->readpos++;
	}
}

// Reads up to `size` - 1 characters, stopping at a 0, the end of the
// message or (when stopAtNewline) a line end.
static char *MSG_ReadStringInto(msg_t *msg, char *string, int size, bool stopAtNewline)
{
	MSG_ReadByteAlign(msg);
	int l = 0;
	do {
		int c = MSG_ReadByte(msg);
		if (c == -1 || c == 0 || (stopAtNewline && c == '\n')) {
			break;
		}
		// A '%' reaching a print would be taken as a format directive.
		if (c == '%') {
			c = '.';
		}
		string[l++] = (char)c;
	} while (l < size - 1);
	// Writers send up to size - 1 characters and their terminator; a full
	// string must not leave that 0 behind to be read as the next opcode.
	if (l == size - 1 && MSG_HasBytes(msg, 1) && msg->data[msg->readpos] == 0) {
		msg->readpos++;
	}
	string[l] = 0;
	return string;
}

char *MSG_ReadString(msg_t *msg)
{
	static char string[MAX_STRING_CHARS];
	return MSG_ReadStringInto(msg, string, sizeof(string), false);
}

char *MSG_ReadStringLine(msg_t *msg)
{
	static char string[MAX_STRING_CHARS];
	return MSG_ReadStringInto(msg, string, sizeof(string), true);
}

void MSG_ReadData(msg_t *msg, void *data, int length)
{
	MSG_ReadByteAlign(msg);
	byte *dst = (byte *)data;
	for (int i = 0; i < length; i++) {
		dst[i] = (byte)MSG_ReadByte(msg);
	}
}
