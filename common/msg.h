// Bit-stream message buffers and the delta coders built on them.
//
// Everything read here may come from the network. Readers never look past
// `length`: a bit field that runs past the end reads as zeros and sets
// `overflowed`, and a caller must treat an overflowed message as malformed.
// The byte-sized readers return -1 at the end instead, which parsers use as
// the end-of-message mark.
#pragma once

#include "common/q_shared.h"
#include "common/entity_state.h"

#define MAX_MSGLEN 0xC000  // largest message (49152 bytes)

typedef struct msg_s {
	int allowoverflow;  // 0: an aligned write that does not fit is fatal
	int overflowed;     // set when a write did not fit or a read ran past the end
	byte *data;         // the caller's buffer; never owned
	int maxsize;
	int length;         // bytes written, also the bytes valid for reading
	int readpos;
	int bitpos;         // 0..7 inside the current byte
} msg_t;

// Values written with MSG_WriteBits that did not fit their field width.
extern int overflows;

Q_EXPORT void MSG_Init(msg_t *msg, byte *buffer, int size);
Q_EXPORT void MSG_Clear(msg_t *msg);
Q_EXPORT void MSG_BeginReading(msg_t *msg);

// Bit fields: bits is 1..32 (unsigned) or -1..-31 (signed).
Q_EXPORT void MSG_WriteBits(msg_t *msg, int value, int bits);
Q_EXPORT void MSG_WriteChar(msg_t *msg, int c);
Q_EXPORT void MSG_WriteByte(msg_t *msg, int c);
Q_EXPORT void MSG_WriteShort(msg_t *msg, int c);
Q_EXPORT void MSG_WriteLong(msg_t *msg, int c);
Q_EXPORT void MSG_WriteFloat(msg_t *msg, float f);
Q_EXPORT void MSG_WriteAngle(msg_t *msg, float angle);
Q_EXPORT void MSG_WriteAngle16(msg_t *msg, float angle);

// Byte-aligned data.
Q_EXPORT void *MSG_GetSpace(msg_t *msg, int length);
Q_EXPORT void MSG_WriteData(msg_t *msg, const void *data, int length);
Q_EXPORT void MSG_WriteString(msg_t *msg, const char *s);

Q_EXPORT int MSG_ReadBits(msg_t *msg, int bits);
Q_EXPORT int MSG_ReadChar(msg_t *msg);
Q_EXPORT int MSG_ReadByte(msg_t *msg);
Q_EXPORT int MSG_ReadShort(msg_t *msg);
Q_EXPORT int MSG_ReadLong(msg_t *msg);
Q_EXPORT float MSG_ReadFloat(msg_t *msg);
Q_EXPORT float MSG_ReadAngle16(msg_t *msg);
Q_EXPORT void MSG_ReadByteAlign(msg_t *msg);
Q_EXPORT char *MSG_ReadString(msg_t *msg);
Q_EXPORT char *MSG_ReadStringLine(msg_t *msg);
Q_EXPORT void MSG_ReadData(msg_t *msg, void *data, int length);

// Absolute bit position of the writer or the reader (debug output, tests).
int MSG_WriteBitCount(const msg_t *msg);
int MSG_ReadBitCount(const msg_t *msg);

// A float converted to int without undefined behaviour: NaN and values
// outside the int range give 0.
int MSG_FloatToInt(float f);

//
// Delta coding (msg_delta.cpp)
//

typedef struct {
	const char *name;
	int offset;
	int bits;  // 1..32 unsigned, -1..-31 signed, 0 float
} netField_t;

#define NUM_ENTITY_FIELDS 73
#define NUM_PLAYER_FIELDS 49
#define CHANGE_VECTOR_BYTES 10  // NUM_ENTITY_FIELDS bits, rounded up
#define CHANGE_VECTOR_EXPLICIT 31

typedef struct {
	int32_t count;  // uses seen by the writer
	byte mask[CHANGE_VECTOR_BYTES];
	byte pad[2];
} changeVector_t;

extern const netField_t entityStateFields[NUM_ENTITY_FIELDS];
extern const netField_t playerStateFields[NUM_PLAYER_FIELDS];
extern changeVector_t changeVectorLog[];
extern const int numChangeVectorLogs;
extern int c_compressedVectors;
extern int c_uncompressedVectors;

Q_EXPORT void MSG_WriteDelta(msg_t *msg, int oldV, int newV, int bits);
Q_EXPORT int MSG_ReadDelta(msg_t *msg, int oldV, int bits);
Q_EXPORT void MSG_WriteDeltaFloat(msg_t *msg, float oldF, float newF);
Q_EXPORT float MSG_ReadDeltaFloat(msg_t *msg, float oldF);

Q_EXPORT void MSG_WriteDeltaUsercmd(msg_t *msg, const usercmd_t *from, const usercmd_t *to);
Q_EXPORT void MSG_ReadDeltaUsercmd(msg_t *msg, const usercmd_t *from, usercmd_t *to);

// `from` is the state both ends hold (the null entity state for an entity
// new to the client) and must be given whenever `to` is; a NULL `to` writes
// a removal. The reader is called after the caller has read the 10-bit number.
Q_EXPORT void MSG_WriteDeltaEntity(msg_t *msg, const entityState_t *from, const entityState_t *to, int force);
Q_EXPORT void MSG_ReadDeltaEntity(msg_t *msg, const entityState_t *from, entityState_t *to, int number);

// A NULL `from` stands for an all-zero player state.
Q_EXPORT void MSG_WriteDeltaPlayerstate(msg_t *msg, const playerState_t *from, const playerState_t *to);
Q_EXPORT void MSG_ReadDeltaPlayerstate(msg_t *msg, const playerState_t *from, playerState_t *to);

// count is 0..MAX_SERVER_SOUNDS. The reader leaves *count untouched when the
// message holds no sounds or an impossible count.
Q_EXPORT void MSG_WriteSounds(msg_t *msg, const serverSound_t *sounds, int count);
Q_EXPORT void MSG_ReadSounds(msg_t *msg, serverSound_t *sounds, int *count);

Q_EXPORT void MSG_GetNullEntityState(entityState_t *state);
Q_EXPORT int LookupChangeVector(const byte *mask);
Q_EXPORT void MSG_ReportChangeVectors_f(void);
