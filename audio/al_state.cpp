// Library-wide state queries, strings and the enum table.
#include <atomic>
#include <cstring>

#include "audio/al_error.h"
#include "audio/al_ext.h"
#include "audio/alc/alc_context.h"
#include "audio/alc/alc_error.h"

// The extension list, built when the library starts (its groups are the
// same at every start): callers on any thread read a finished string, and
// an empty one while the library is down.
static std::atomic<const char *> extensions{""};

static const char *BuiltExtensionString(void)
{
	static char built[4096];
	// The initialiser of a local static runs once, even when threads arrive together, so the
	// buffer is filled on the first call and later starts reuse it.
	static const bool once = (_alGetExtensionStrings(built, sizeof(built)), true);
	(void)once;
	return built;
}

// Only the pointer is swapped. Going down does not touch the built text, so a string a caller
// fetched earlier stays readable.
void _alPublishExtensionString(ALboolean up)
{
	extensions = up ? BuiltExtensionString() : "";
}

// Error codes are tried before the named strings, the AL ones ahead of the ALC ones, so one call
// serves both kinds. An unknown value gives null and records no error here. No context is needed
// and no lock is taken.
const ALchar *alGetString(ALenum param)
{
	if (_alIsError(param)) {
		return _alGetErrorString(param);
	}
	if (alcIsError(param)) {
		return _alcGetErrorString(param);
	}
	switch (param) {
	case AL_VENDOR:
		return "Brem(R) Software";
	case AL_VERSION:
		return "0.0.6";
	case AL_RENDERER:
		return "Software";
	case AL_EXTENSIONS:
		return extensions;
	case AL_QUOTE_BREM:
		return "Mark 12:31";
	default:
		return nullptr;
	}
}

// Called with the context's lock held. Without a context the failure is recorded as an ALC error,
// because the AL error is set by context id. A null out with a known parameter is accepted
// quietly, and an unknown parameter leaves out unwritten.
static void _alGetFloatv(ALenum param, ALfloat *out)
{
	ALint cid = _alcCCId;
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		_alcSetError(ALC_INVALID_CONTEXT);
		return;
	}
	switch (param) {
	case AL_DOPPLER_FACTOR:
		if (out) {
			*out = cc->doppler_factor;
		}
		break;
	case AL_DOPPLER_VELOCITY:
		if (out) {
			*out = cc->doppler_velocity;
		}
		break;
	default:
		_alSetError(cid, AL_ILLEGAL_ENUM);
		break;
	}
}

static void _alGetIntegerv(ALenum param, ALint *out)
{
	ALint cid = _alcCCId;
	al_context_rec *cc = _alcGetContext(cid);
	if (!cc) {
		_alcSetError(ALC_INVALID_CONTEXT);
		return;
	}
	// The distance model is the only integer state; anything else falls through to the error
	// below.
	if (param == AL_DISTANCE_MODEL) {
		if (out) {
			*out = cc->distance_model;
		}
		return;
	}
	_alSetError(cid, AL_ILLEGAL_ENUM);
}

void alGetFloatv(ALenum param, ALfloat *out)
{
	// The id is read once into a local, so the unlock names the same context as the lock even if
	// the current context changes in between.
	ALint cid = _alcCCId;
	_alcLockContext(cid);
	_alGetFloatv(param, out);
	_alcUnlockContext(cid);
}

void alGetIntegerv(ALenum param, ALint *out)
{
	ALint cid = _alcCCId;
	_alcLockContext(cid);
	_alGetIntegerv(param, out);
	_alcUnlockContext(cid);
}

// No boolean or double state exists.
static void RefuseParam(void)
{
	// Takes the context's lock itself, so it must be called without it, unlike the two getters
	// above.
	ALint cid = _alcCCId;
	_alcLockContext(cid);
	_alSetError(cid, AL_ILLEGAL_ENUM);
	_alcUnlockContext(cid);
}

// The caller's output is left as it was; only the error tells that nothing was read.
void alGetBooleanv(ALenum, ALboolean *)
{
	RefuseParam();
}

void alGetDoublev(ALenum, ALdouble *)
{
	RefuseParam();
}

// Hints are accepted and ignored, with no error for an unknown one.
void alHint(ALenum, ALenum) {}

namespace {

struct EnumName {
	const char *name;
	ALenum value;
};

// Searched in this order: the first match wins. The rolloff name is spelled
// "ENY" and both reflection names give the same value.
const EnumName kEnumNames[] = {
	{"AL_INVALID", -1},
	{"AL_FALSE", 0},
	{"AL_TRUE", 1},
	{"AL_SOURCE_TYPE", 0x200},
	{"AL_SOURCE_RELATIVE", 0x202},
	{"AL_STREAMING", 0x1008},
	{"AL_CONE_INNER_ANGLE", 0x1001},
	{"AL_CONE_OUTER_ANGLE", 0x1002},
	{"AL_PITCH", 0x1003},
	{"AL_POSITION", 0x1004},
	{"AL_DIRECTION", 0x1005},
	{"AL_VELOCITY", 0x1006},
	{"AL_LOOPING", 0x1007},
	{"AL_BUFFER", 0x1009},
	{"AL_GAIN", 0x100A},
	{"AL_GAIN_LINEAR_BREM", 0x20000},
	{"AL_BYTE_BREM", 0x100C},
	{"AL_MIN_GAIN", 0x100D},
	{"AL_MAX_GAIN", 0x100E},
	{"AL_BUFFERS_QUEUED", 0x1015},
	{"AL_BUFFERS_PROCESSED", 0x1016},
	{"AL_ORIENTATION", 0x100F},
	{"AL_SOURCE_STATE", 0x1010},
	{"AL_INITIAL", 0x1011},
	{"AL_PLAYING", 0x1012},
	{"AL_PAUSED", 0x1013},
	{"AL_STOPPED", 0x1014},
	{"AL_FORMAT_MONO8", 0x1100},
	{"AL_FORMAT_MONO16", 0x1101},
	{"AL_FORMAT_STEREO8", 0x1102},
	{"AL_FORMAT_STEREO16", 0x1103},
	{"AL_FREQUENCY", 0x2001},
	{"AL_BITS", 0x2002},
	{"AL_CHANNELS", 0x2003},
	{"AL_SIZE", 0x2004},
	{"AL_NO_ERROR", 0},
	{"AL_INVALID_NAME", 0xA001},
	{"AL_ILLEGAL_ENUM", 0xA002},
	{"AL_INVALID_VALUE", 0xA003},
	{"AL_ILLEGAL_COMMAND", 0xA004},
	{"AL_OUT_OF_MEMORY", 0xA005},
	{"AL_VENDOR", 0xB001},
	{"AL_VERSION", 0xB002},
	{"AL_RENDERER", 0xB003},
	{"AL_EXTENSIONS", 0xB004},
	{"AL_DOPPLER_FACTOR", 0xC000},
	{"AL_DISTANCE_SCALE", 0xC002},
	{"AL_DOPPLER_VELOCITY", 0xC001},
	{"AL_ENV_ROOM_IASIG", 0x3001},
	{"AL_ENV_ROOM_HIGH_FREQUENCY_IASIG", 0x3002},
	{"AL_ENY_ROOM_ROLLOFF_FACTOR_IASIG", 0x3003},
	{"AL_ENV_DECAY_TIME_IASIG", 0x3004},
	{"AL_ENV_DECAY_HIGH_FREQUENCY_RATIO_IASIG", 0x3005},
	{"AL_ENV_REFLECTIONS_IASIG", 0x3006},
	{"AL_ENV_REFLECTIONS_DELAY_IASIG", 0x3006},
	{"AL_ENV_REVERB_IASIG", 0x3007},
	{"AL_ENV_REVERB_DELAY_IASIG", 0x3008},
	{"AL_ENV_DIFFUSION_IASIG", 0x3009},
	{"AL_ENV_DENSITY_IASIG", 0x300A},
	{"AL_ENV_HIGH_FREQUENCY_REFERENCE_IASIG", 0x300B},
};

}  // namespace

// Compares whole names, case included: "AL_PITCH" gives 0x1003, "al_pitch" gives 0. Null and
// unknown names also give 0, which is the value of AL_FALSE and AL_NO_ERROR too, so 0 alone does
// not show that a name is missing.
ALenum alGetEnumValue(const ALchar *name)
{
	if (!name) {
		return 0;
	}
	for (const EnumName &e : kEnumNames) {
		if (strcmp(e.name, name) == 0) {
			return e.value;
		}
	}
	return 0;
}

// The device plays no part. The table has no names that start with "ALC_", so those give 0.
ALenum alcGetEnumValue(ALCdevice *, const ALchar *name)
{
	return alGetEnumValue(name);
}
