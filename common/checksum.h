// CRC-16 for the game module and the MD4-based block checksum of the pure list.
#pragma once

#include "common/q_shared.h"

// CRC-16 in the CCITT form: polynomial 0x1021, start 0xFFFF, no reflection,
// no final XOR.
void CRC_Init(unsigned short *crcvalue);
void CRC_ProcessByte(unsigned short *crcvalue, byte data);
unsigned short CRC_Value(unsigned short crcvalue);
unsigned short CRC_Block(const byte *start, int count);

// MD4 message digest (RFC 1320).
struct MD4_CTX {
	uint32_t state[4];
	uint32_t count[2]; // bits, low word first
	unsigned char buffer[64];
};
static_assert(sizeof(MD4_CTX) == 88);

void MD4Init(MD4_CTX *context);
void MD4Update(MD4_CTX *context, const unsigned char *input, unsigned int inputLen);
void MD4Final(unsigned char digest[16], MD4_CTX *context);

// The MD4 digest folded into 32 bits by XORing its four little-endian words.
unsigned Com_BlockChecksum(const void *buffer, int length);
