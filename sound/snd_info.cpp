// Sound-info files: playback properties of individual sounds, read each
// time the back end starts.
#include "sound/snd_local.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "common/common.h"
#include "world/tiki_script.h"

#define SFX_INFO_FILES 10
#define DEFAULT_MINDIST 160.0f
#define DEFAULT_VOLUME 1.0f

sfxInfo_t sfx_infos[MAX_SFX_INFOS];
int number_of_sfx_infos;

// Values are lenient like the files' first readers: a word that is not a
// number reads as 0.
static float S_InfoFloat(const char *word)
{
	return (float)strtod(word, NULL);
}

static int S_InfoInt(const char *word)
{
	const long v = strtol(word, NULL, 10);
	return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

static bool S_IsDistance(float v)
{
	return v >= 0.0f && !std::isinf(v);
}

static bool S_IsVolume(float v)
{
	return v >= 0.0f && v <= 1.0f;
}

static void S_DefaultInfo(sfxInfo_t *info, const char *name, float mindist, float volume)
{
	Q_strncpyz(info->name, name, sizeof(info->name));
	info->mindist = mindist;
	info->volume = volume;
	info->loopstart = -1;
	info->loopend = -1;
	info->maxnumber = 5;
	info->maxfactor = -1.0f;
	info->localsound = 0;
}

struct sfxInfoReader_t {
	TikiScript script;
	float defaultMindist = DEFAULT_MINDIST;
	float defaultVolume = DEFAULT_VOLUME;
	sfxInfo_t *current = &sfx_infos[0];
	// Keys after a refused "sound" word belong to no entry, up to the next
	// "sound" word, in this file or a later one.
	bool skipping = false;

	// The value of a key, or NULL at the end of the file.
	const char *Value()
	{
		return script.TokenAvailable(qtrue) ? script.GetToken(qtrue) : NULL;
	}

	// The current entry's integer field a key sets, or NULL.
	int *IntField(const char *key)
	{
		if (!Q_stricmp(key, "loopstart")) {
			return &current->loopstart;
		}
		if (!Q_stricmp(key, "loopend")) {
			return &current->loopend;
		}
		return Q_stricmp(key, "maxnumber") ? NULL : &current->maxnumber;
	}

	// Reads a key's value into *out; a value out of range is reported (the
	// message may name the current entry) and replaced by the fallback.
	void Ranged(float *out, bool (*inRange)(float), float fallback, const char *message)
	{
		const char *value = Value();
		if (!value) {
			return;
		}
		*out = S_InfoFloat(value);
		if (!inRange(*out)) {
			Com_DPrintf(message, *out, current->name);
			*out = fallback;
		}
	}

	// False when the rest of the file is to be skipped.
	bool Key(const char *key, const char *filename);
	void ReadFile(const char *filename);
};

bool sfxInfoReader_t::Key(const char *key, const char *filename)
{
	if (!Q_stricmp(key, "sound")) {
		const char *name = Value();
		if (!name) {
			return true;
		}
		if (number_of_sfx_infos >= MAX_SFX_INFOS) {
			Com_DPrintf("Too many sound infos specified\n");
			return false;
		}
		skipping = strlen(name) >= MAX_QPATH;
		if (skipping) {
			Com_DPrintf("Sound name too long in %s: %s\n", filename, name);
			return true;
		}
		current = &sfx_infos[number_of_sfx_infos++];
		S_DefaultInfo(current, name, defaultMindist, defaultVolume);
		return true;
	}
	if (skipping) {
		return true;
	}

	const char *value;
	if (!Q_stricmp(key, "localsound")) {
		current->localsound = 1;
	} else if (!Q_stricmp(key, "maxdist") || !Q_stricmp(key, "defaultmaxdist")) {
		Value();
	} else if (!Q_stricmp(key, "mindist")) {
		Ranged(&current->mindist, S_IsDistance, defaultMindist, "Minimum distance (%f) out of range for sound %s\n");
	} else if (!Q_stricmp(key, "volume")) {
		Ranged(&current->volume, S_IsVolume, defaultVolume, "Volume (%f) out of range for sound %s\n");
	} else if (int *field = IntField(key)) {
		if ((value = Value())) {
			*field = S_InfoInt(value);
		}
	} else if (!Q_stricmp(key, "maxfactor")) {
		if ((value = Value())) {
			current->maxfactor = S_InfoFloat(value);
		}
	} else if (!Q_stricmp(key, "defaultmindist")) {
		Ranged(&defaultMindist, S_IsDistance, DEFAULT_MINDIST, "Default minimum distance (%f) out of range\n");
	} else if (!Q_stricmp(key, "defaultvolume")) {
		Ranged(&defaultVolume, S_IsVolume, DEFAULT_VOLUME, "Default volume (%f) out of range\n");
	}
	return true;
}

void sfxInfoReader_t::ReadFile(const char *filename)
{
	if (!script.LoadFile(filename, qtrue)) {
		return;
	}
	Com_Printf("Loading %s\n", filename);
	while (script.TokenAvailable(qtrue)) {
		if (!Key(script.GetToken(qtrue), filename)) {
			break;
		}
	}
}

void load_sfx_info(void)
{
	S_DefaultInfo(&sfx_infos[0], "", DEFAULT_MINDIST, DEFAULT_VOLUME);
	number_of_sfx_infos = 1;

	sfxInfoReader_t reader;
	for (int i = 0; i < SFX_INFO_FILES; i++) {
		char filename[MAX_QPATH];
		Com_sprintf(filename, sizeof(filename), "global/sound%d.txt", i);
		reader.ReadFile(filename);
	}
	reader.script.Close();

	sfx_infos[0].name[0] = 0;
	sfx_infos[0].mindist = reader.defaultMindist;
	sfx_infos[0].volume = reader.defaultVolume;
}
