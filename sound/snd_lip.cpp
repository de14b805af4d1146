// Lip-sync data: each dialog sound may have a ".lip" file beside it with the
// line's length and its mouth amplitudes. Loaded files live in a ring of 64
// entries; a new file always takes the oldest slot once the ring is full.
#include "sound/snd_local.h"

#include <climits>
#include <cstdlib>

#include "common/common.h"
#include "common/files.h"

#define MAX_LIP_INFOS 64
#define MAX_LIP_AMPLITUDES 512

typedef struct {
	char name[MAX_QPATH];
	float length;
	int count;
	byte amplitudes[MAX_LIP_AMPLITUDES];
} lipInfo_t;

static lipInfo_t lip_infos[MAX_LIP_INFOS];
static int lip_next;
static int lip_count;

// Decimal integer words wider than an int read as out of range, so that a
// count of 2^31 is refused like any count above the limit.
static long long S_LipInteger(const char *word)
{
	return strtoll(word, nullptr, 10);
}

int load_lip_info(const char *soundName)
{
	// A name that cannot hold an extension, or whose ".lip" path would not
	// fit, has no file to read.
	const size_t len = strlen(soundName);
	if (len < 4 || len >= MAX_QPATH) {
		return -1;
	}
	char path[MAX_QPATH];
	Com_sprintf(path, sizeof(path), "%.*s.lip", (int)(len - 4), soundName);

	void *buffer = nullptr;
	if (FS_ReadFileEx(path, &buffer, qtrue) < 0 || !buffer) {
		return -1;
	}

	lipInfo_t *lip = &lip_infos[lip_next];
	Q_strncpyz(lip->name, soundName, sizeof(lip->name));
	char *text = static_cast<char *>(buffer);
	lip->length = (float)atof(COM_GetToken(&text, qtrue));
	const long long count = S_LipInteger(COM_GetToken(&text, qtrue));
	// A negative count would index nothing sensible either: both ends are
	// refused and the slot stays unused.
	if (count > MAX_LIP_AMPLITUDES || count < 0) {
		Com_DPrintf("Too many lip sync amplitudes in %s\n", soundName);
		lip->name[0] = 0;
		FS_FreeFile(buffer);
		return -1;
	}
	lip->count = (int)count;
	for (int i = 0; i < lip->count; i++) {
		lip->amplitudes[i] = (byte)(S_LipInteger(COM_GetToken(&text, qtrue)) & 0xff);
	}
	FS_FreeFile(buffer);

	const int index = lip_next;
	lip_next = (lip_next + 1) % MAX_LIP_INFOS;
	if (lip_count < MAX_LIP_INFOS) {
		lip_count++;
	}
	return index;
}

static const lipInfo_t *S_FindLipInfo(const char *soundName)
{
	if (!soundName) {
		return nullptr;
	}
	for (int i = 0; i < lip_count; i++) {
		if (lip_infos[i].name[0] && !Q_stricmp(lip_infos[i].name, soundName)) {
			return &lip_infos[i];
		}
	}
	const int index = load_lip_info(soundName);
	return index < 0 ? nullptr : &lip_infos[index];
}

float get_lip_length(const char *soundName)
{
	const lipInfo_t *lip = S_FindLipInfo(soundName);
	return lip ? lip->length : -1.0f;
}

const byte *get_lip_amplitudes(const char *soundName, int *count)
{
	const lipInfo_t *lip = S_FindLipInfo(soundName);
	if (count) {
		*count = lip ? lip->count : 0;
	}
	return lip ? lip->amplitudes : nullptr;
}

void S_ClearLipInfoForTest(void)
{
	memset(lip_infos, 0, sizeof(lip_infos));
	lip_next = 0;
	lip_count = 0;
}
