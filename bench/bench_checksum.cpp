// Throughput of the pack checksum over 1 MB, against a plain one-function MD4
// loop as the yardstick, and of the CRC-16 handed to the game module.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/checksum.h"

namespace {

// 1,048,576 bytes, a multiple of 64, so the MD4 padding always forms one extra block of its own.
constexpr size_t kBytes = 1 << 20;

// Built once from a fixed seed, so each benchmark and each run hashes the same bytes.
const std::vector<byte> &Data()
{
	static const std::vector<byte> data = [] {
		std::vector<byte> d(kBytes);
		uint32_t seed = 1;
		for (byte &b : d) {
			seed = seed * 69069 + 1;
			// The top byte is used because the low bits of such a generator repeat after short
			// periods. Seed 1 gives 69070 and then 475628535, so the first bytes are 0 and 28.
			b = static_cast<byte>(seed >> 24);
		}
		return d;
	}();
	return data;
}

// The yardstick: whole blocks straight from the message, no context or buffering.
uint32_t ReferenceMd4Fold(const byte *msg, size_t len)
{
	// The shift must stay within 1 to 31, as a shift by 32 is undefined; the tables below use 3 to
	// 19.
	auto rotl = [](uint32_t x, int s) { return (x << s) | (x >> (32 - s)); };
	uint32_t h[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

	auto block = [&](const byte *p) {
		uint32_t x[16];
		for (int i = 0; i < 16; ++i) {
			x[i] = p[4 * i] | (uint32_t(p[4 * i + 1]) << 8) | (uint32_t(p[4 * i + 2]) << 16) |
			       (uint32_t(p[4 * i + 3]) << 24);
		}
		uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
		static const int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
		static const int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
		for (int i = 0; i < 16; ++i) {
			const uint32_t f = (b & c) | (~b & d);
			const uint32_t t = rotl(a + f + x[i], r1[i % 4]);
			a = d; d = c; c = b; b = t;
		}
		for (int i = 0; i < 16; ++i) {
			const uint32_t g = (b & c) | (b & d) | (c & d);
			// Reads the words column by column: 0, 4, 8, 12, then 1, 5 and so on.
			const uint32_t t = rotl(a + g + x[(i % 4) * 4 + i / 4] + 0x5a827999u, r2[i % 4]);
			a = d; d = c; c = b; b = t;
		}
		for (int i = 0; i < 16; ++i) {
			const uint32_t t = rotl(a + (b ^ c ^ d) + x[k3[i]] + 0x6ed9eba1u, r3[i % 4]);
			a = d; d = c; c = b; b = t;
		}
		h[0] += a; h[1] += b; h[2] += c; h[3] += d;
	};

	size_t i = 0;
	for (; i + 64 <= len; i += 64) {
		block(msg + i);
	}
	byte tail[128] = {};
	const size_t rest = len - i;
	memcpy(tail, msg + i, rest);
	tail[rest] = 0x80;
	// The 0x80 byte and the 8-byte length need 9 bytes: a rest of 55 just fits one block, 56 needs
	// two.
	const size_t tailLen = rest < 56 ? 64 : 128;
	const uint64_t bits = uint64_t(len) * 8;
	for (int k = 0; k < 8; ++k) {
		// MD4 stores the bit length with its lowest byte first.
		tail[tailLen - 8 + k] = static_cast<byte>(bits >> (8 * k));
	}
	for (size_t k = 0; k < tailLen; k += 64) {
		block(tail + k);
	}
	return h[0] ^ h[1] ^ h[2] ^ h[3];
}

void BM_BlockChecksum(benchmark::State &state)
{
	const std::vector<byte> &data = Data();
	for (auto _ : state) {
		benchmark::DoNotOptimize(Com_BlockChecksum(data.data(), static_cast<int>(data.size())));
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_BlockChecksum);

void BM_ReferenceMd4(benchmark::State &state)
{
	const std::vector<byte> &data = Data();
	// Checked before timing, since comparing speeds means something only if both compute the same
	// value.
	if (ReferenceMd4Fold(data.data(), data.size()) != Com_BlockChecksum(data.data(), static_cast<int>(data.size()))) {
		state.SkipWithError("reference and engine checksums differ");
		return;
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(ReferenceMd4Fold(data.data(), data.size()));
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_ReferenceMd4);

void BM_CrcBlock(benchmark::State &state)
{
	const std::vector<byte> &data = Data();
	for (auto _ : state) {
		// Without this the compiler could drop a call whose result is unused.
		benchmark::DoNotOptimize(CRC_Block(data.data(), static_cast<int>(data.size())));
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_CrcBlock);

} // namespace
