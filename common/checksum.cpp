/*
 * Computes a table-driven 16-bit CRC and an MD4 digest, plus a 32-bit checksum folded from that
 * digest. The CRC is carried in the caller's variable, from CRC_Init through CRC_ProcessByte, and
 * CRC_Block does the whole run for one buffer. MD4 keeps its state in a context that must pass
 * through MD4Init, any number of MD4Update calls and then MD4Final. Com_BlockChecksum takes a
 * buffer through that sequence and XORs the digest's four words.
 */
#include "common/checksum.h"

// ---------------------------------------------------------------------------
// CRC-16

namespace {

constexpr unsigned short crctable[256] = {
	0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50a5, 0x60c6, 0x70e7,
	0x8108, 0x9129, 0xa14a, 0xb16b, 0xc18c, 0xd1ad, 0xe1ce, 0xf1ef,
	0x1231, 0x0210, 0x3273, 0x2252, 0x52b5, 0x4294, 0x72f7, 0x62d6,
	0x9339, 0x8318, 0xb37b, 0xa35a, 0xd3bd, 0xc39c, 0xf3ff, 0xe3de,
	0x2462, 0x3443, 0x0420, 0x1401, 0x64e6, 0x74c7, 0x44a4, 0x5485,
	0xa56a, 0xb54b, 0x8528, 0x9509, 0xe5ee, 0xf5cf, 0xc5ac, 0xd58d,
	0x3653, 0x2672, 0x1611, 0x0630, 0x76d7, 0x66f6, 0x5695, 0x46b4,
	0xb75b, 0xa77a, 0x9719, 0x8738, 0xf7df, 0xe7fe, 0xd79d, 0xc7bc,
	0x48c4, 0x58e5, 0x6886, 0x78a7, 0x0840, 0x1861, 0x2802, 0x3823,
	0xc9cc, 0xd9ed, 0xe98e, 0xf9af, 0x8948, 0x9969, 0xa90a, 0xb92b,
	0x5af5, 0x4ad4, 0x7ab7, 0x6a96, 0x1a71, 0x0a50, 0x3a33, 0x2a12,
	0xdbfd, 0xcbdc, 0xfbbf, 0xeb9e, 0x9b79, 0x8b58, 0xbb3b, 0xab1a,
	0x6ca6, 0x7c87, 0x4ce4, 0x5cc5, 0x2c22, 0x3c03, 0x0c60, 0x1c41,
	0xedae, 0xfd8f, 0xcdec, 0xddcd, 0xad2a, 0xbd0b, 0x8d68, 0x9d49,
	0x7e97, 0x6eb6, 0x5ed5, 0x4ef4, 0x3e13, 0x2e32, 0x1e51, 0x0e70,
	0xff9f, 0xefbe, 0xdfdd, 0xcffc, 0xbf1b, 0xaf3a, 0x9f59, 0x8f78,
	0x9188, 0x81a9, 0xb1ca, 0xa1eb, 0xd10c, 0xc12d, 0xf14e, 0xe16f,
	0x1080, 0x00a1, 0x30c2, 0x20e3, 0x5004, 0x4025, 0x7046, 0x6067,
	0x83b9, 0x9398, 0xa3fb, 0xb3da, 0xc33d, 0xd31c, 0xe37f, 0xf35e,
	0x02b1, 0x1290, 0x22f3, 0x32d2, 0x4235, 0x5214, 0x6277, 0x7256,
	0xb5ea, 0xa5cb, 0x95a8, 0x8589, 0xf56e, 0xe54f, 0xd52c, 0xc50d,
	0x34e2, 0x24c3, 0x14a0, 0x0481, 0x7466, 0x6447, 0x5424, 0x4405,
	0xa7db, 0xb7fa, 0x8799, 0x97b8, 0xe75f, 0xf77e, 0xc71d, 0xd73c,
	0x26d3, 0x36f2, 0x0691, 0x16b0, 0x6657, 0x7676, 0x4615, 0x5634,
	0xd94c, 0xc96d, 0xf90e, 0xe92f, 0x99c8, 0x89e9, 0xb98a, 0xa9ab,
	0x5844, 0x4865, 0x7806, 0x6827, 0x18c0, 0x08e1, 0x3882, 0x28a3,
	0xcb7d, 0xdb5c, 0xeb3f, 0xfb1e, 0x8bf9, 0x9bd8, 0xabbb, 0xbb9a,
	0x4a75, 0x5a54, 0x6a37, 0x7a16, 0x0af1, 0x1ad0, 0x2ab3, 0x3a92,
	0xfd2e, 0xed0f, 0xdd6c, 0xcd4d, 0xbdaa, 0xad8b, 0x9de8, 0x8dc9,
	0x7c26, 0x6c07, 0x5c64, 0x4c45, 0x3ca2, 0x2c83, 0x1ce0, 0x0cc1,
	0xef1f, 0xff3e, 0xcf5d, 0xdf7c, 0xaf9b, 0xbfba, 0x8fd9, 0x9ff8,
	0x6e17, 0x7e36, 0x4e55, 0x5e74, 0x2e93, 0x3eb2, 0x0ed1, 0x1ef0,
};

} // namespace

void CRC_Init(unsigned short *crcvalue)
{
	*crcvalue = 0xFFFF;
}

// The high byte of the running value, XORed with the data, picks the table entry, so the index
// stays within 0 to 255. The cast drops the bits that the shift pushes above 16. From 0xFFFF, a
// zero byte selects entry 255, 0x1ef0, and gives 0xFF00 ^ 0x1ef0 = 0xe1f0.
void CRC_ProcessByte(unsigned short *crcvalue, byte data)
{
	*crcvalue = static_cast<unsigned short>((*crcvalue << 8) ^ crctable[(*crcvalue >> 8) ^ data]);
}

unsigned short CRC_Value(unsigned short crcvalue)
{
	return crcvalue;
}

// A count of zero or less reads nothing and returns the initial 0xFFFF.
unsigned short CRC_Block(const byte *start, int count)
{
	unsigned short crc;
	CRC_Init(&crc);
	for (int i = 0; i < count; ++i) {
		CRC_ProcessByte(&crc, start[i]);
	}
	return crc;
}

// ---------------------------------------------------------------------------
// MD4

namespace {

// Picks bits: where x has a 1 the result takes y's bit, elsewhere z's.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
// Majority: a result bit is 1 when at least two of the three inputs have it set.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// n must lie within 1 to 31, since a shift by 32 is undefined; the rounds here pass 3 to 19.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void FF(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
	a = Rotl(a + F(b, c, d) + x, s);
}
inline void GG(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
	a = Rotl(a + G(b, c, d) + x + 0x5a827999u, s);
}
inline void HH(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
	a = Rotl(a + H(b, c, d) + x + 0x6ed9eba1u, s);
}

// Writes words low byte first on any host: 0x67452301 becomes 01 23 45 67. len counts output bytes
// and must be a multiple of 4.
void Encode(unsigned char *output, const uint32_t *input, unsigned int len)
{
	for (unsigned int i = 0, j = 0; j < len; ++i, j += 4) {
		output[j] = static_cast<unsigned char>(input[i]);
		output[j + 1] = static_cast<unsigned char>(input[i] >> 8);
		output[j + 2] = static_cast<unsigned char>(input[i] >> 16);
		output[j + 3] = static_cast<unsigned char>(input[i] >> 24);
	}
}

void Transform(uint32_t state[4], const unsigned char block[64])
{
	uint32_t x[16];
	for (int i = 0; i < 16; ++i) {
		const unsigned char *p = block + i * 4;
		// Assembling words from bytes makes the result independent of host byte order and lets the
		// block sit at any alignment.
		x[i] = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}

	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

	// Each step updates one variable from the other three, and the arguments rotate so that the
	// next step uses the new value. The steps therefore cannot be reordered.
	for (int i = 0; i < 16; i += 4) {
		FF(a, b, c, d, x[i], 3);
		FF(d, a, b, c, x[i + 1], 7);
		FF(c, d, a, b, x[i + 2], 11);
		FF(b, c, d, a, x[i + 3], 19);
	}
	for (int i = 0; i < 4; ++i) {
		GG(a, b, c, d, x[i], 3);
		GG(d, a, b, c, x[i + 4], 5);
		GG(c, d, a, b, x[i + 8], 9);
		GG(b, c, d, a, x[i + 12], 13);
	}
	// Gives the third round its word order: 0, 8, 4, 12, then 2, 10, 6, 14, then 1, 9, 5, 13, then
	// 3, 11, 7, 15.
	static constexpr int order[4] = {0, 2, 1, 3};
	for (int i : order) {
		HH(a, b, c, d, x[i], 3);
		HH(d, a, b, c, x[i + 8], 9);
		HH(c, d, a, b, x[i + 4], 11);
		HH(b, c, d, a, x[i + 12], 15);
	}

	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}

} // namespace

void MD4Init(MD4_CTX *context)
{
	context->count[0] = context->count[1] = 0;
	context->state[0] = 0x67452301u;
	context->state[1] = 0xefcdab89u;
	context->state[2] = 0x98badcfeu;
	context->state[3] = 0x10325476u;
}

void MD4Update(MD4_CTX *context, const unsigned char *input, unsigned int inputLen)
{
	// count holds bits, so shifting by 3 gives bytes, and the mask leaves how many wait in the
	// buffer: after 70 bytes, 6.
	unsigned int index = (context->count[0] >> 3) & 0x3F;

	const uint32_t bits = inputLen << 3;
	context->count[0] += bits;
	// An unsigned sum smaller than what was added has wrapped, so a carry goes to the high word.
	// The top three bits lost by inputLen << 3 are added separately below.
	if (context->count[0] < bits) {
		context->count[1]++;
	}
	context->count[1] += inputLen >> 29;

	const unsigned int partLen = 64 - index;
	unsigned int i = 0;
	if (inputLen >= partLen) {
		memcpy(&context->buffer[index], input, partLen);
		Transform(context->state, context->buffer);
		// Whole blocks are hashed straight from the input. With 10 bytes buffered and 150
		// arriving, 54 fill the buffer, one block of 64 follows, and 32 are kept for the next
		// call.
		for (i = partLen; i + 63 < inputLen; i += 64) {
			Transform(context->state, &input[i]);
		}
		index = 0;
	}
	if (inputLen > i) {
		memcpy(&context->buffer[index], &input[i], inputLen - i);
	}
}

void MD4Final(unsigned char digest[16], MD4_CTX *context)
{
	static constexpr unsigned char padding[64] = {0x80};

	unsigned char bits[8];
	// The length must be saved before padding, because MD4Update also counts the padding bytes.
	Encode(bits, context->count, 8);

	const unsigned int index = (context->count[0] >> 3) & 0x3f;
	// Pads to 56 bytes modulo 64, leaving room for the 8 length bytes that complete the last
	// block. At least one byte is always added: 55 waiting bytes need 1, 56 need 64.
	const unsigned int padLen = index < 56 ? 56 - index : 120 - index;
	MD4Update(context, padding, padLen);
	MD4Update(context, bits, 8);

	Encode(digest, context->state, 16);
	// Zeroing also removes the starting state, so the context needs MD4Init before it is used
	// again.
	memset(context, 0, sizeof(*context));
}

unsigned Com_BlockChecksum(const void *buffer, int length)
{
	MD4_CTX ctx;
	unsigned char digest[16];

	MD4Init(&ctx);
	// A length of zero or less leaves buffer unread and yields the checksum of an empty message.
	if (length > 0) {
		MD4Update(&ctx, static_cast<const unsigned char *>(buffer), static_cast<unsigned int>(length));
	}
	MD4Final(digest, &ctx);

	unsigned val = 0;
	for (int i = 0; i < 4; ++i) {
		val ^= digest[i * 4] | (unsigned(digest[i * 4 + 1]) << 8) | (unsigned(digest[i * 4 + 2]) << 16) |
		       (unsigned(digest[i * 4 + 3]) << 24);
	}
	return val;
}
