// The zone allocator: tagged blocks from the system allocator, one list per
// tag, so a subsystem's memory can be freed at once and overruns are caught.
// The hunk (per-level data) and temporary file buffers are two more tags.
#pragma once

#include "common/q_shared.h"

// 32-bit marker before the caller's memory and again after it.
#define ZONEID 0x5EB17

typedef enum {
	TAG_NONE,                  // invalid for allocation
	TAG_GENERAL,               // Z_Malloc
	TAG_BOTLIB,
	TAG_RENDERER,
	TAG_GAME,                  // freed when the game module shuts down
	TAG_CGAME,                 // freed when the client-game module shuts down
	TAG_CLIENT,                // objects of the class framework
	TAG_TIKI,                  // model data and alias lists
	TAG_STRINGS_AND_COMMANDS,  // CopyString, command, alias and cvar strings
	TAG_SOUND,
	TAG_STATIC,                // Hunk_Alloc: per-level data
	TAG_STATIC_RENDERER,       // the renderer's per-level data
	TAG_TEMP,                  // Hunk_AllocateTempMemory: whole-file loads
	TAG_NUM_TOTAL_TAGS
} zoneTag_t;

// Header in front of every block. The sizes reported ("meminfo", block
// sizes) follow the classic 32-bit layout, 16 header bytes plus a 4-byte
// trailer; on 64-bit the real header is larger so that the id stays right
// before the caller's memory and that memory stays 16-byte aligned.
typedef struct zoneBlock_s {
	int size;                  // reported block size: (n + 20) rounded up to 4
	int pad0;
	struct zoneBlock_s *prev;  // previous block of the same tag
	struct zoneBlock_s *next;  // next block of the same tag
	int pad1;
	int id;                    // ZONEID, directly before the caller's memory
} zoneBlock_t;

// Reported bytes of a block for a request of n bytes (n > 0).
constexpr int Z_BlockSize(int n) { return (n + 23) & ~3; }

Q_EXPORT void *Z_TagMalloc(int size, int tag);   // not cleared
Q_EXPORT void *Z_Malloc(int size);               // TAG_GENERAL, cleared
Q_EXPORT void Z_Free(void *ptr);
Q_EXPORT void Z_FreeTags(int tag);
Q_EXPORT void Z_CheckHeap(void);
Q_EXPORT void Z_TouchMemory(void);
Q_EXPORT void Com_TouchMemory(void);
void Z_InitMemory(void);
void Z_Shutdown(void);
void Z_Meminfo_f(void);

// Bytes and blocks currently held by a tag, in reported block sizes
// (the figures "meminfo" prints).
int Z_TagBytes(int tag);
int Z_TagBlocks(int tag);

Q_EXPORT void *Hunk_Alloc(int size);             // TAG_STATIC, cleared
Q_EXPORT void Hunk_Clear(void);
Q_EXPORT void *Hunk_AllocateTempMemory(int size);
Q_EXPORT void Hunk_FreeTempMemory(void *buf);
Q_EXPORT void Hunk_ClearTempMemory(void);
Q_EXPORT void Hunk_SetMark(void);

// A zone copy of a text, tagged TAG_STRINGS_AND_COMMANDS; free with Z_Free.
Q_EXPORT char *CopyString(const char *in);
