/*
 * Keeps a context's pending error as an index into two parallel tables, one of codes and one of
 * texts, where index 0 means none. Setting an error stores its index only while none is pending;
 * alGetError clears it under the context's lock and turns it back into a code.
 */
#include "audio/al_error.h"

#include <csignal>

#include "audio/alc/alc_context.h"

ALboolean _alShouldBombOnError_BREM = 0;

// Entry i here belongs to entry i of kErrorTexts, so the two tables must change together.
static const ALenum kErrorCodes[6] = {
	AL_NO_ERROR, AL_INVALID_NAME, AL_ILLEGAL_ENUM, AL_INVALID_VALUE, AL_ILLEGAL_COMMAND, AL_OUT_OF_MEMORY,
};

static const char *const kErrorTexts[6] = {
	"No error.",
	"Invalid Name parameter",
	"Illegal paramater",
	"Invalid enum parameter value",
	"Illegal call",
	"Unable to allocate memory",
};

int _alErrorCodeToIndex(ALenum code)
{
	for (int i = 0; i < 6; i++) {
		if (kErrorCodes[i] == code) {
			return i;
		}
	}
	return -1;
}

ALenum _alErrorIndexToCode(int index)
{
	return index >= 0 && index < 6 ? kErrorCodes[index] : -1;
}

ALboolean _alIsError(ALenum code)
{
	return _alErrorCodeToIndex(code) >= 0;
}

const char *_alGetErrorString(ALenum code)
{
	int index = _alErrorCodeToIndex(code);
	return index >= 0 ? kErrorTexts[index] : nullptr;
}

void _alSetError(ALint cid, ALenum code)
{
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		return;
	}
	// An unknown code gives -1 and AL_NO_ERROR gives 0; neither is stored.
	int index = _alErrorCodeToIndex(code);
	if (cc->error_index == 0 && index > 0) {
		cc->error_index = index;
	}
	if (_alShouldBombOnError_BREM == 1) {
		raise(SIGABRT);
	}
}

ALenum alGetError(void)
{
	// Without a current context there is no record to hold an error.
	ALint cid = _alcCCId;
	_alcLockContext(cid);
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		_alcUnlockContext(cid);
		return AL_NO_ERROR;
	}
	int index = cc->error_index;
	cc->error_index = 0;
	_alcUnlockContext(cid);
	return index > 0 ? _alErrorIndexToCode(index) : AL_NO_ERROR;
}

void _alRecordError(ALint cid, ALenum code)
{
	_alcLockContext(cid);
	_alSetError(cid, code);
	_alcUnlockContext(cid);
}

ALboolean _alCheckIdCount(ALint cid, ALsizei n, const void *ids)
{
	// Tested before the pointer, so that a null list with n 0 is no error.
	if (n == 0) {
		return 0;
	}
	if (n < 0 || !ids) {
		_alRecordError(cid, AL_INVALID_VALUE);
		return 0;
	}
	return 1;
}
