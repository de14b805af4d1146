// Library-wide values, the start and stop of the library, and the small
// utilities every part of it uses.
#pragma once

#include <cstddef>

#include "audio/al_public.h"

// Every buffer keeps one 16-bit mono array per output channel, at canon_speed.
extern const ALenum canon_format;
extern ALuint canon_speed;
constexpr ALint canon_max = 32767;
constexpr ALint canon_min = -32768;

// Runs when the first context of a library start is made: 1 on success.
ALboolean _alInit(void);
// Runs when the last context is destroyed: ends the mixing thread and frees
// everything the library holds.
void _alExit(void);

// Formats
ALint _al_formatbits(ALenum format);
ALboolean _al_RAWFORMAT(ALenum format);
ALushort _al_AL2ACFMT(ALenum format);
ALenum _al_AC2ALFMT(ALuint acformat, ALuint channels);
ALenum _al_formatscale(ALenum format, ALuint channels);
ALenum _al_AL2FMT(ALuint channels, ALuint bits);
ALint _al_PCMRatioify(ALuint ffreq, ALuint tfreq, ALenum ffmt, ALenum tfmt, ALint bytes);

// The gain scale: gains in [0, 1] are points of a fixed 128-entry table.
extern const ALfloat _alGainTable[128];
ALfloat _alLinearToDB(ALfloat linear);
ALfloat _alDBToLinear(ALfloat db);

// Checks. Non-finite values never pass a range check.
ALboolean _alCheckRangef(ALfloat v, ALfloat lo, ALfloat hi);
ALboolean _alCheckRangeb(ALint v);
ALboolean _alIsFinite(ALfloat v);
ALboolean _alIsZeroVector(const ALfloat *v);

// Arithmetic and memory
ALuint _alSmallestPowerOfTwo(ALuint n);
ALfloat _alDegreeToRadian(ALfloat degrees);
void _alMicroSleep(unsigned int microseconds);
// Reads a whole file into a new block (freed with free): its size, or -1.
int _alSlurp(const char *path, void **out);
void _alBuffersAppend(void **dsts, void **srcs, int len, int offset, int nc);
void _alBuffersCopy(void **dsts, void **srcs, int bytes, int nc);

struct ALmatrix {
	ALfloat **data;
	ALuint rows;
	ALuint cols;
};
ALmatrix *_alMatrixAlloc(int rows, int cols);
void _alMatrixFree(ALmatrix *m);
void _alMatrixMul(ALmatrix *result, const ALmatrix *a, const ALmatrix *b);
void _alRotatePointAboutAxis(ALfloat angle, ALfloat *point, const ALfloat *axis);

// One RIFF chunk header: tag, length, and where its data begins.
struct alWaveChunk {
	ALuint magic;
	ALuint length;
	const void *data;
};
void _alReadChunk(const ALubyte *data, ALuint offset, alWaveChunk *out);
