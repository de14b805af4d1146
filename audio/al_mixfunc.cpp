/*
 * Sums the 16-bit streams of one mixing period into a destination buffer, widening to 32 bits
 * before clamping. Streams are collected one by one in a manager; the mix call then picks a kernel
 * by their number, or the general loop once that number reaches the table's limit, and empties the
 * manager for the next period. Entries hold pointers to the samples, not copies, so the blocks
 * must stay valid until the mix call.
 */
#include "audio/al_mixfunc.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "audio/al_main.h"

namespace {

// Even 64 streams at full negative scale sum to 64 * -32768 = -2097152, far inside 32 bits, so one
// clamp at the end is enough.
inline ALshort Clamp(int32_t sum)
{
	return static_cast<ALshort>(sum > canon_max ? canon_max : sum < canon_min ? canon_min : sum);
}

template <size_t... I> inline int32_t SumAll(const ALshort *const *s, ALuint k, std::index_sequence<I...>)
{
	return (int32_t{0} + ... + static_cast<int32_t>(s[I][k]));
}

// Samples past the shortest stream: only the streams that still have some.
inline int32_t SumCovering(const ALshort *const *s, const ALuint *samples, ALuint n, ALuint k)
{
	int32_t sum = 0;
	for (ALuint i = 0; i < n; i++) {
		if (k < samples[i]) {
			sum += s[i][k];
		}
	}
	return sum;
}

// N streams at once, one clamp per sample. The common stretch runs with
// every stream pointer held and no loop over the streams.
template <size_t N> void MixFixed(ALshort *dst, const alMixEntry *entries)
{
	const ALshort *s[N];
	ALuint samples[N];
	// Starts at the largest value so that the first stream lowers it. Streams of 4 and 6 samples
	// give common 4 and longest 6, so samples 4 and 5 come from the second alone.
	ALuint common = ~0u;
	ALuint longest = 0;
	for (size_t i = 0; i < N; i++) {
		s[i] = entries[i].data;
		samples[i] = entries[i].bytes / 2;
		common = samples[i] < common ? samples[i] : common;
		longest = samples[i] > longest ? samples[i] : longest;
	}
	for (ALuint k = 0; k < common; k++) {
		const int32_t sum = SumAll(s, k, std::make_index_sequence<N>{});
		dst[k] = Clamp(sum);
	}
	// Samples from longest onwards are not written and keep what the destination held.
	for (ALuint k = common; k < longest; k++) {
		const int32_t sum = SumCovering(s, samples, N, k);
		dst[k] = Clamp(sum);
	}
}

}  // namespace

// Clamps at each call, so chained calls can differ from one sum clamped once: with canon_max at
// 32767, 30000 + 10000 - 10000 ends at 22767, not 30000.
void MixAudio16(ALshort *dst, const ALshort *src, ALuint bytes)
{
	for (ALuint k = 0; k < bytes / 2; k++) {
		dst[k] = Clamp(static_cast<int32_t>(dst[k]) + src[k]);
	}
}

void MixAudio16_0(ALshort *, alMixEntry *) {}

void MixAudio16_1(ALshort *dst, alMixEntry *entries)
{
	MixAudio16(dst, entries[0].data, entries[0].bytes);
}

// The fixed-count kernels overwrite the destination.
#define AL_MIX_DEFINE(N)                                                                                             \
	void MixAudio16_##N(ALshort *dst, alMixEntry *entries)                                                          \
	{                                                                                                                \
		MixFixed<N>(dst, entries);                                                                            \
	}
AL_MIX_DEFINE(2) AL_MIX_DEFINE(3) AL_MIX_DEFINE(4) AL_MIX_DEFINE(5) AL_MIX_DEFINE(6) AL_MIX_DEFINE(7)
AL_MIX_DEFINE(8) AL_MIX_DEFINE(9) AL_MIX_DEFINE(10) AL_MIX_DEFINE(11) AL_MIX_DEFINE(12) AL_MIX_DEFINE(13)
AL_MIX_DEFINE(14) AL_MIX_DEFINE(15) AL_MIX_DEFINE(16) AL_MIX_DEFINE(17) AL_MIX_DEFINE(18) AL_MIX_DEFINE(19)
AL_MIX_DEFINE(20) AL_MIX_DEFINE(21) AL_MIX_DEFINE(22) AL_MIX_DEFINE(23) AL_MIX_DEFINE(24) AL_MIX_DEFINE(25)
AL_MIX_DEFINE(26) AL_MIX_DEFINE(27) AL_MIX_DEFINE(28) AL_MIX_DEFINE(29) AL_MIX_DEFINE(30) AL_MIX_DEFINE(31)
AL_MIX_DEFINE(32) AL_MIX_DEFINE(33) AL_MIX_DEFINE(34) AL_MIX_DEFINE(35) AL_MIX_DEFINE(36) AL_MIX_DEFINE(37)
AL_MIX_DEFINE(38) AL_MIX_DEFINE(39) AL_MIX_DEFINE(40) AL_MIX_DEFINE(41) AL_MIX_DEFINE(42) AL_MIX_DEFINE(43)
AL_MIX_DEFINE(44) AL_MIX_DEFINE(45) AL_MIX_DEFINE(46) AL_MIX_DEFINE(47) AL_MIX_DEFINE(48) AL_MIX_DEFINE(49)
AL_MIX_DEFINE(50) AL_MIX_DEFINE(51) AL_MIX_DEFINE(52) AL_MIX_DEFINE(53) AL_MIX_DEFINE(54) AL_MIX_DEFINE(55)
AL_MIX_DEFINE(56) AL_MIX_DEFINE(57) AL_MIX_DEFINE(58) AL_MIX_DEFINE(59) AL_MIX_DEFINE(60) AL_MIX_DEFINE(61)
AL_MIX_DEFINE(62) AL_MIX_DEFINE(63) AL_MIX_DEFINE(64)
#undef AL_MIX_DEFINE

void MixAudio16_n(ALshort *dst, alMixEntry *entries, ALuint n)
{
	ALuint longest = 0;
	for (ALuint i = 0; i < n; i++) {
		longest = entries[i].bytes / 2 > longest ? entries[i].bytes / 2 : longest;
	}
	for (ALuint k = 0; k < longest; k++) {
		// The sum starts from the destination, unlike in the fixed kernels from 2 up, so what the
		// buffer already holds is mixed in.
		int32_t sum = dst[k];
		for (ALuint i = 0; i < n; i++) {
			if (k < entries[i].bytes / 2) {
				sum += entries[i].data[k];
			}
		}
		dst[k] = Clamp(sum);
	}
}

ALboolean _alMixFuncInit(alMixFunc *table, ALuint limit)
{
	// Counts below limit index the kernels, so a limit of at most 64 keeps the highest index used
	// at 63.
	if (!table || limit == 0 || limit > 64) {
		return 0;
	}
	table->limit = limit;
	ALuint slot = 0;
// Slot N gets the kernel for N only because the list runs upwards from 0 without gaps.
#define AL_MIX_FILL(N) table->kernels[slot++] = MixAudio16_##N;
	AL_MIX_KERNEL_LIST(AL_MIX_FILL)
#undef AL_MIX_FILL
	return 1;
}

void _alMixFuncDestroy(alMixFunc *) {}

//
// The mix manager
//

ALboolean _alMixManagerInit(alMixManager *manager, ALuint n)
{
	if (!manager || n == 0 || n > 64) {
		return 0;
	}
	// realloc needs entries to be null or a block from an earlier call, so the manager must be
	// zeroed before its first init.
	void *grown = realloc(manager->entries, n * sizeof(alMixEntry));
	if (!grown) {
		perror("malloc");
		free(manager->entries);
		*manager = {};
		return 0;
	}
	manager->entries = static_cast<alMixEntry *>(grown);
	for (ALuint i = 0; i < n; i++) {
		manager->entries[i] = {};
	}
	manager->capacity = n;
	manager->count = 0;
	return 1;
}

void _alMixManagerDestroy(alMixManager *manager)
{
	if (!manager) {
		return;
	}
	free(manager->entries);
	*manager = {};
}

void _alMixManagerAdd(alMixManager *manager, ALshort *data, ALuint bytes)
{
	if (manager->count >= manager->capacity) {
		const ALuint grownCapacity = manager->capacity ? manager->capacity * 2 : 1;
		void *grown = realloc(manager->entries, grownCapacity * sizeof(alMixEntry));
		if (!grown) {
			return;  // the stream is dropped for this period
		}
		manager->entries = static_cast<alMixEntry *>(grown);
		manager->capacity = grownCapacity;
	}
	manager->entries[manager->count++] = {data, bytes};
}

void _alMixManagerMix(alMixManager *manager, const alMixFunc *table, ALshort *dst)
{
	if (!manager || !table) {
		return;
	}
	const ALuint n = manager->count;
	// With a limit of 4, three streams go to kernels[3] and four go to the general loop.
	if (n < table->limit) {
		table->kernels[n](dst, manager->entries);
	} else {
		MixAudio16_n(dst, manager->entries, n);
	}
	for (ALuint i = n; i > 0; i--) {
		manager->entries[i - 1].data = nullptr;
	}
	manager->count = 0;
}
