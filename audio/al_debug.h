// The library's debug channel. Messages are checked like printf arguments
// and then dropped: none of them is ever visible.
#pragma once

enum aldebug_t {
	ALD_INVALID = 0,
	ALD_CONVERT = 1,
	ALD_CONFIG = 2,
	ALD_SOURCE = 3,
	ALD_LOOP = 4,
	ALD_STUB = 5,
	ALD_CONTEXT = 6,
	ALD_MATH = 7,
	ALD_MIXER = 8,
	ALD_ERROR = 9,
	ALD_EXT = 10,
	ALD_LOCK = 11,
	ALD_STREAM = 12,
	ALD_MEM = 13,
	ALD_MAXIMUS = 14,
	ALD_QUEUE = 17
};

__attribute__((format(printf, 4, 5))) inline void _alDebug(aldebug_t, const char *, int, const char *, ...) {}
