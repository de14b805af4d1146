// Bit-stream message buffers and the delta coders built on them.
#pragma once

#include "common/q_shared.h"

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
