/*
 * Keeps a single pending error that is set by _alcSetError and taken by alcGetError, stored as an
 * index into two parallel tables.
 */
#include "audio/alc/alc_error.h"

#include <atomic>

static const ALenum kAlcErrorCodes[5] = {
	ALC_NO_ERROR, ALC_INVALID_DEVICE, ALC_INVALID_CONTEXT, ALC_ILLEGAL_ENUM, ALC_INVALID_VALUE,
};

// Must keep the order and length of kAlcErrorCodes.
static const char *const kAlcErrorTexts[5] = {
	"No alc error.",
	"There is no accessible sound device/driver/server",
	"The Context argument does not name a valid context",
	"Illegal paramater",
	"Invalid enum parameter value",
};

// Index of the pending error, 0 for none. Set from the mixing thread too.
static std::atomic<int> alcErrorIndex{0};

static int AlcErrorIndex(ALenum code)
{
	for (int i = 0; i < 5; i++) {
		if (kAlcErrorCodes[i] == code) {
			return i;
		}
	}
	return -1;
}

ALboolean alcIsError(ALenum code)
{
	// ALC_NO_ERROR is in the table, so it counts as known here.
	return AlcErrorIndex(code) >= 0;
}

const char *_alcGetErrorString(ALenum code)
{
	int index = AlcErrorIndex(code);
	return index >= 0 ? kAlcErrorTexts[index] : nullptr;
}

void _alcSetError(ALenum code)
{
	int index = AlcErrorIndex(code);
	if (index <= 0) {
		return;
	}
	int none = 0;
	// Stores only if nothing is pending, so the first error wins.
	alcErrorIndex.compare_exchange_strong(none, index);
}

ALenum alcGetError(void)
{
	// Reading and clearing in one step loses no error set meanwhile.
	return kAlcErrorCodes[alcErrorIndex.exchange(0)];
}
