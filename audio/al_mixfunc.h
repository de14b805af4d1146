// The mixing kernels and the mix manager: the streams of one period summed
// into the mix buffer, each sample added in 32 bits and clamped once.
#pragma once

#include "audio/al_public.h"

// One stream of a period: the source's output block and its valid bytes.
struct alMixEntry {
	ALshort *data;
	ALuint bytes;
};

struct alMixManager {
	alMixEntry *entries;
	ALuint capacity;
	ALuint count;
};

typedef void (*alMixKernel)(ALshort *dst, alMixEntry *entries);

constexpr ALuint _AL_MIX_KERNELS = 65;

// Slot N holds the kernel for N streams; a period of limit streams or more
// uses MixAudio16_n.
struct alMixFunc {
	alMixKernel kernels[_AL_MIX_KERNELS];
	ALuint limit;
};

ALboolean _alMixManagerInit(alMixManager *manager, ALuint n);
void _alMixManagerDestroy(alMixManager *manager);
void _alMixManagerAdd(alMixManager *manager, ALshort *data, ALuint bytes);
void _alMixManagerMix(alMixManager *manager, const alMixFunc *table, ALshort *dst);

ALboolean _alMixFuncInit(alMixFunc *table, ALuint limit);
void _alMixFuncDestroy(alMixFunc *table);

// Every stream is read over its own bytes and is silence past them, so a
// stream that ends early never shortens the others. MixAudio16_1 and
// MixAudio16_n add onto the destination; MixAudio16_2 to _64 overwrite it
// where any stream has samples.
void MixAudio16(ALshort *dst, const ALshort *src, ALuint bytes);
void MixAudio16_n(ALshort *dst, alMixEntry *entries, ALuint n);

#define AL_MIX_KERNEL_LIST(X)                                                                                        \
	X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19)    \
	X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37)     \
	X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54) X(55)     \
	X(56) X(57) X(58) X(59) X(60) X(61) X(62) X(63) X(64)

#define AL_MIX_DECLARE(N) void MixAudio16_##N(ALshort *dst, alMixEntry *entries);
AL_MIX_KERNEL_LIST(AL_MIX_DECLARE)
#undef AL_MIX_DECLARE
