/*
 * Checks the CRC-16, MD4 and block checksum routines against fixed values and against a second way
 * to reach the same result. The CRC is taken both as one block and byte by byte, then compared
 * with a plain bitwise division. Md4Hex runs Init, Update and Final in one go, and its hex string
 * serves both the listed digests and the split test. The last test expects the four digest words
 * joined by exclusive or.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/checksum.h"

namespace {

std::string Hex(const unsigned char *bytes, int n)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (int i = 0; i < n; ++i) {
		out += digits[bytes[i] >> 4];
		out += digits[bytes[i] & 15];
	}
	return out;
}

std::string Md4Hex(const std::string &text)
{
	MD4_CTX ctx;
	unsigned char digest[16];
	MD4Init(&ctx);
	MD4Update(&ctx, reinterpret_cast<const unsigned char *>(text.data()), static_cast<unsigned>(text.size()));
	MD4Final(digest, &ctx);
	return Hex(digest, 16);
}

const byte *Bytes(const std::string &s)
{
	return reinterpret_cast<const byte *>(s.data());
}

} // namespace

TEST(Crc16, CheckValueAndEmpty)
{
	EXPECT_EQ(CRC_Block(Bytes("123456789"), 9), 0x29B1);
	// With no bytes to process the result is the starting register, 0xFFFF.
	EXPECT_EQ(CRC_Block(nullptr, 0), 0xFFFF);

	unsigned short crc;
	CRC_Init(&crc);
	for (char c : std::string("123456789")) {
		CRC_ProcessByte(&crc, static_cast<byte>(c));
	}
	EXPECT_EQ(CRC_Value(crc), 0x29B1);
}

TEST(Crc16, TableMatchesBitwiseDivision)
{
	// Every byte value and every register state reach the table through this input.
	std::vector<byte> data(4096);
	for (size_t i = 0; i < data.size(); ++i) {
		// Because 7 is odd, i * 7 takes each byte value once in a run of 256; i >> 8 shifts the
		// pattern from one run to the next.
		data[i] = static_cast<byte>(i * 7 + (i >> 8));
	}
	unsigned crc = 0xFFFF;
	for (byte b : data) {
		// The byte enters at the top of the 16-bit register; the mask below drops the bits that
		// the wider unsigned would keep.
		crc ^= unsigned(b) << 8;
		for (int k = 0; k < 8; ++k) {
			crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
			crc &= 0xFFFF;
		}
	}
	EXPECT_EQ(CRC_Block(data.data(), static_cast<int>(data.size())), crc);
}

TEST(Md4, Rfc1320Suite)
{
	struct Case {
		const char *text, *digest;
	} cases[] = {
		{"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
		{"a", "bde52cb31de33e46245e05fbdbd6fb24"},
		{"abc", "a448017aaf21d8525fc10ae87aa6729d"},
		{"message digest", "d9130a8164549fe818874806e1c7014b"},
		{"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
		{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
		{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
		 "e33b4ddc9c38f2199c3e7b164fcc0536"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Md4Hex(c.text), c.digest) << '"' << c.text << '"';
	}
}

TEST(Md4, AnySplitGivesTheSameDigest)
{
	// Lengths around the 56- and 64-byte padding edges.
	for (size_t len : {55u, 56u, 63u, 64u, 65u, 130u}) {
		std::string data;
		for (size_t i = 0; i < len; ++i) {
			data += static_cast<char>('A' + i % 26);
		}
		const std::string whole = Md4Hex(data);
		for (size_t split = 0; split <= len; ++split) {
			MD4_CTX ctx;
			unsigned char digest[16];
			MD4Init(&ctx);
			// Split 0 and split len make one of the two updates empty, which must not change the
			// digest.
			MD4Update(&ctx, Bytes(data), static_cast<unsigned>(split));
			MD4Update(&ctx, Bytes(data) + split, static_cast<unsigned>(len - split));
			MD4Final(digest, &ctx);
			ASSERT_EQ(Hex(digest, 16), whole) << "length " << len << " split " << split;

			const MD4_CTX zero{};
			EXPECT_EQ(memcmp(&ctx, &zero, sizeof(ctx)), 0) << "context not cleared";
		}
	}
}

TEST(BlockChecksum, FoldsTheDigest)
{
	// The empty digest read as words is e0cfd631, 31e96ad1, d7593cb7 and c089c0e0, which fold to
	// c6f640b7.
	EXPECT_EQ(Com_BlockChecksum("", 0), 0xC6F640B7u);
	// A negative length counts as empty.
	EXPECT_EQ(Com_BlockChecksum(nullptr, -5), 0xC6F640B7u);

	// a448017a af21d852 5fc10ae8 7aa6729d read as little-endian words.
	const unsigned folded = 0x7a0148a4u ^ 0x52d821afu ^ 0xe80ac15fu ^ 0x9d72a67au;
	EXPECT_EQ(Com_BlockChecksum("abc", 3), folded);
}
