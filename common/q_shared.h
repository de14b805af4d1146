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

// A float from a file, the network or a cvar can be NaN or huge: as an int it
// saturates at the int range and a NaN is 0, never an undefined conversion.
// Inline, so the modules share it without an engine export.
inline int Q_SaturateToInt(double value)
{
	if (!(value == value)) {
		return 0;
	}
	if (value >= 2147483647.0) {
		return INT32_MAX;
	}
	if (value <= -2147483648.0) {
		return INT32_MIN;
	}
	return (int)value;
}

// Functions the modules reach by name keep C linkage and default visibility.
#define Q_EXPORT extern "C" __attribute__((visibility("default")))

Q_EXPORT void Com_Printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
Q_EXPORT void Com_DPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
Q_EXPORT void Com_Error(int level, const char *fmt, ...) __attribute__((noreturn, format(printf, 2, 3)));

// ---------------------------------------------------------------------------
// Byte order. Every file format and the network protocol are little-endian;
// Swap_Init picks the conversions once for the host.

Q_EXPORT int bigendian;

Q_EXPORT void Swap_Init(void);

Q_EXPORT short BigShort(short l);
Q_EXPORT short LittleShort(short l);
Q_EXPORT unsigned short BigUnsignedShort(unsigned short l);
Q_EXPORT unsigned short LittleUnsignedShort(unsigned short l);
Q_EXPORT int BigLong(int l);
Q_EXPORT int LittleLong(int l);
Q_EXPORT float BigFloat(float l);
Q_EXPORT float LittleFloat(float l);

Q_EXPORT short ShortSwap(short l);
Q_EXPORT short ShortNoSwap(short l);
Q_EXPORT unsigned short UnsignedShortSwap(unsigned short l);
Q_EXPORT unsigned short UnsignedShortNoSwap(unsigned short l);
Q_EXPORT int LongSwap(int l);
Q_EXPORT int LongNoSwap(int l);
Q_EXPORT float FloatSwap(float f);
Q_EXPORT float FloatNoSwap(float f);

// ---------------------------------------------------------------------------
// Formatting and bounded strings

#define Q_COLOR_ESCAPE '^'

// Two rotating 16 KB buffers: two results may be used at once, no more.
Q_EXPORT char *va(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Always terminates dest; a cut text is reported, never raised.
Q_EXPORT void Com_sprintf(char *dest, int size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

Q_EXPORT void Q_strncpyz(char *dest, const char *src, int destsize);
Q_EXPORT void Q_strcat(char *dest, int size, const char *src);
Q_EXPORT int Q_stricmpn(const char *s1, const char *s2, int n);
Q_EXPORT int Q_stricmp(const char *s1, const char *s2);
Q_EXPORT char *Q_strlwr(char *s1);
Q_EXPORT char *Q_CleanStr(char *string);
Q_EXPORT void Com_BackslashToSlash(char *str);
Q_EXPORT void Com_PageInMemory(const byte *buffer, int size);

// ---------------------------------------------------------------------------
// Path names. The caller's output buffer must hold the result.

Q_EXPORT const char *COM_SkipPath(const char *pathname);
inline char *COM_SkipPath(char *pathname)
{
	return const_cast<char *>(COM_SkipPath(static_cast<const char *>(pathname)));
}
Q_EXPORT void COM_StripExtension(const char *in, char *out);
// Static buffer of at most 7 characters.
Q_EXPORT const char *COM_FileExtension(const char *name);
Q_EXPORT void COM_FileBase(const char *in, char *out);
Q_EXPORT void COM_FilePath(const char *in, char *out);
Q_EXPORT void COM_DefaultExtension(char *path, int maxSize, const char *extension);
Q_EXPORT int COM_ParseHex(const char *text);

// ---------------------------------------------------------------------------
// Tokenizers. Both fill and return com_token (or an empty text) and move the
// cursor; a NULL cursor afterwards means the text is used up. They never
// write through the cursor, so a const text may be parsed with the overloads.

Q_EXPORT char com_token[MAX_TOKEN_CHARS];

Q_EXPORT char *COM_ParseExt(char **data_p, qboolean allowLineBreaks);
Q_EXPORT char *COM_GetToken(char **data_p, qboolean allowLineBreaks);
Q_EXPORT char *COM_Parse(char **data_p);
// Returns the last character read: '\n', or 0 at the end of the text.
Q_EXPORT int SkipRestOfLine(char **data);
Q_EXPORT void SkipBracedSection(char **program);

inline char *COM_ParseExt(const char **data_p, qboolean allowLineBreaks)
{
	return COM_ParseExt(const_cast<char **>(data_p), allowLineBreaks);
}
inline char *COM_GetToken(const char **data_p, qboolean allowLineBreaks)
{
	return COM_GetToken(const_cast<char **>(data_p), allowLineBreaks);
}
inline char *COM_Parse(const char **data_p)
{
	return COM_Parse(const_cast<char **>(data_p));
}
inline int SkipRestOfLine(const char **data)
{
	return SkipRestOfLine(const_cast<char **>(data));
}
inline void SkipBracedSection(const char **program)
{
	SkipBracedSection(const_cast<char **>(program));
}

// ---------------------------------------------------------------------------
// Info strings: "\key\value\key\value", at most MAX_INFO_STRING - 1
// characters, which arrive from the network and so are never trusted.

// Keys and values longer than this are cut when copied out.
#define MAX_INFO_FIELD 512

// Two rotating buffers, like va().
Q_EXPORT const char *Info_ValueForKey(const char *s, const char *key);
// s must hold MAX_INFO_STRING bytes.
Q_EXPORT void Info_RemoveKey(char *s, const char *key);
Q_EXPORT void Info_SetValueForKey(char *s, const char *key, const char *value);
Q_EXPORT qboolean Info_Validate(const char *s);
// key and value must each hold MAX_INFO_FIELD bytes.
Q_EXPORT void Info_NextPair(const char **head, char *key, char *value);

// ---------------------------------------------------------------------------
// Music moods and reverb environments, named in scripts and configstrings

typedef enum {
	mood_none,
	mood_normal,
	mood_action,
	mood_suspense,
	mood_mystery,
	mood_success,
	mood_failure,
	mood_surprise,
	mood_special,
	mood_aux1,
	mood_aux2,
	mood_aux3,
	mood_aux4,
	mood_aux5,
	mood_aux6,
	mood_aux7,
	mood_totalnumber
} musicMood_t;

typedef enum {
	eax_generic,
	eax_paddedcell,
	eax_room,
	eax_bathroom,
	eax_livingroom,
	eax_stoneroom,
	eax_auditorium,
	eax_concerthall,
	eax_cave,
	eax_arena,
	eax_hangar,
	eax_carpetedhallway,
	eax_hallway,
	eax_stonecorridor,
	eax_alley,
	eax_forest,
	eax_city,
	eax_mountains,
	eax_quarry,
	eax_plain,
	eax_parkinglot,
	eax_sewerpipe,
	eax_underwater,
	eax_drugged,
	eax_dizzy,
	eax_psychotic,
	eax_totalnumber
} eaxMode_t;

extern const char *const musicMoodNames[mood_totalnumber];
extern const char *const eaxModeNames[eax_totalnumber];

Q_EXPORT int MusicMood_NameToNum(const char *name);
Q_EXPORT const char *MusicMood_NumToName(int num);
Q_EXPORT int EAXMode_NameToNum(const char *name);
Q_EXPORT const char *EAXMode_NumToName(int num);

#include "common/q_math.h"
