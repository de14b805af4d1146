// Types, limits and small helpers shared by the engine and both game modules.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>

typedef unsigned char byte;
typedef int qboolean;
enum { qfalse, qtrue };

typedef float vec_t;
typedef vec_t vec2_t[2];
typedef vec_t vec3_t[3];
typedef vec_t vec4_t[4];
typedef vec_t vec5_t[5];

typedef int fileHandle_t;
typedef int clipHandle_t;

#define MAX_STRING_CHARS 1024   // longest command text or printed string
#define MAX_STRING_TOKENS 256   // most tokens a command line is cut into
#define MAX_TOKEN_CHARS 1024    // longest single token
#define MAX_INFO_STRING 1024
#define MAX_INFO_KEY 1024
#define MAX_INFO_VALUE 1024
#define MAX_QPATH 64            // longest game-relative file name
#define MAX_OSPATH 256          // longest operating-system path
#define MAX_NAME_LENGTH 32

typedef enum {
	ERR_FATAL,      // shuts everything down and exits
	ERR_DROP,       // shuts the server down, disconnects the client
	ERR_DISCONNECT  // only disconnects the client
} errorLevel_t;

#define DotProduct(x, y) ((x)[0] * (y)[0] + (x)[1] * (y)[1] + (x)[2] * (y)[2])
#define VectorSubtract(a, b, c) ((c)[0] = (a)[0] - (b)[0], (c)[1] = (a)[1] - (b)[1], (c)[2] = (a)[2] - (b)[2])
#define VectorAdd(a, b, c) ((c)[0] = (a)[0] + (b)[0], (c)[1] = (a)[1] + (b)[1], (c)[2] = (a)[2] + (b)[2])
#define VectorCopy(a, b) ((b)[0] = (a)[0], (b)[1] = (a)[1], (b)[2] = (a)[2])
#define VectorScale(v, s, o) ((o)[0] = (v)[0] * (s), (o)[1] = (v)[1] * (s), (o)[2] = (v)[2] * (s))
#define VectorMA(v, s, b, o) ((o)[0] = (v)[0] + (b)[0] * (s), (o)[1] = (v)[1] + (b)[1] * (s), (o)[2] = (v)[2] + (b)[2] * (s))
#define VectorClear(a) ((a)[0] = (a)[1] = (a)[2] = 0)
#define VectorNegate(a, b) ((b)[0] = -(a)[0], (b)[1] = -(a)[1], (b)[2] = -(a)[2])
#define VectorSet(v, x, y, z) ((v)[0] = (x), (v)[1] = (y), (v)[2] = (z))
#define Vector4Copy(a, b) ((b)[0] = (a)[0], (b)[1] = (a)[1], (b)[2] = (a)[2], (b)[3] = (a)[3])

#ifndef Q_UNUSED
#define Q_UNUSED(x) ((void)(x))
#endif

// Functions the modules reach by name keep C linkage and default visibility.
#define Q_EXPORT extern "C" __attribute__((visibility("default")))

Q_EXPORT void Com_Printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
Q_EXPORT void Com_DPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
Q_EXPORT [[noreturn]] void Com_Error(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#include "common/q_math.h"
