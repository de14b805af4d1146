// The registry of loaded sounds and its registration passes.
#include "sound/snd_local.h"

#include "common/common.h"
#include "common/memory.h"

// Keeps a fixed table of sounds in which a sound's handle is its index. Registering finds or makes
// the entry for a name, stamps it with the current pass number and loads its data if it has none.
// A pass runs from S_BeginRegistration, which raises the number, through the register calls to
// S_EndRegistration, which frees entries still carrying an older stamp. Freed slots are reused, so
// an old handle may later stand for another sound.
sfx_t s_knownSfx[MAX_SFX];
int s_numSfx;
int s_registration_sequence;

sfx_t *S_FindName(const char *name, int sequence)
{
	if (!name) {
		Com_DPrintf("S_FindName: NULL\n");
		return NULL;
	}
	if (!name[0]) {
		Com_DPrintf("S_FindName: empty name\n");
		return NULL;
	}
	if (strlen(name) >= MAX_QPATH) {
		Com_DPrintf("Sound name too long: %s", name);
		return NULL;
	}

	// Names come from the game's own data and keep their case; two
	// spellings are two sounds.
	for (int i = 0; i < s_numSfx; i++) {
		sfx_t *sfx = &s_knownSfx[i];
		if (!strcmp(sfx->name, name)) {
			if (sfx->registration_sequence != -1) {
				sfx->registration_sequence = sequence;
			}
			return sfx;
		}
	}

	int i;
	for (i = 0; i < s_numSfx; i++) {
		if (!s_knownSfx[i].name[0]) {
			break;
		}
	}
	// No freed slot was found, so the table grows by one; s_numSfx is a high-water mark and does
	// not shrink when entries are freed.
	if (i == s_numSfx) {
		if (s_numSfx == MAX_SFX) {
			Com_Error(ERR_FATAL, "S_FindName: out of sfx_t");
		}
		s_numSfx++;
	}

	sfx_t *sfx = &s_knownSfx[i];
	memset(sfx, 0, sizeof(*sfx));
	Q_strncpyz(sfx->name, name, sizeof(sfx->name));
	sfx->registration_sequence = sequence;
	return sfx;
}

void S_FreeSfx(sfx_t *sfx)
{
	if (sfx->data) {
		Z_Free(sfx->data);
	}
	if (sfx->buffer) {
		S_DeleteSfxBuffers(sfx);
	}
	// The emptied name marks the slot as free for S_FindName.
	memset(sfx, 0, sizeof(*sfx));
}

void S_BeginRegistration(void)
{
	if (!s_soundStarted) {
		return;
	}
	s_registration_sequence++;
	// Slot 0 is stamped in each pass so that S_EndRegistration spares it: handle 0 means no sound.
	s_knownSfx[0].registration_sequence = s_registration_sequence;
}

static int S_FindInfoIndex(const char *name)
{
	for (int i = 0; i < number_of_sfx_infos; i++) {
		if (!Q_stricmp(sfx_infos[i].name, name)) {
			return i;
		}
	}
	return 0;
}

sfxHandle_t S_RegisterSound(const char *name)
{
	if (!s_soundStarted) {
		return 0;
	}
	if (name && strlen(name) >= MAX_QPATH) {
		Com_Printf("Sound name exceeds MAX_QPATH\n");
		return 0;
	}
	sfx_t *sfx = S_FindName(name, s_registration_sequence);
	if (!sfx) {
		return 0;
	}
	// Already loaded: S_FindName has renewed the stamp, which is enough to keep the entry through
	// this pass.
	if (sfx->data) {
		return sfx->failed ? 0 : (sfxHandle_t)(sfx - s_knownSfx);
	}

	Com_Printf("Trying to load sound file %s\n", sfx->name);
	// A sound that failed before may load now; a stale mark would refuse it
	// at every later registration.
	sfx->failed = 0;
	if (!S_LoadSound(sfx->name, sfx)) {
		Com_DPrintf("Couldn't load sound: %s\n", sfx->name);
		sfx->failed = 1;
		return 0;
	}
	sfx->info_index = S_FindInfoIndex(sfx->name);
	load_lip_info(sfx->name);
	return (sfxHandle_t)(sfx - s_knownSfx);
}

sfxHandle_t S_RegisterSong(const char *name)
{
	if (!s_soundStarted) {
		return 0;
	}
	sfx_t *sfx = S_FindName(name, s_registration_sequence);
	if (!sfx) {
		return 0;
	}
	if (!sfx->data && !S_LoadMP3(sfx->name, sfx)) {
		Com_Printf("Couldn't load song: %s\n", sfx->name);
	}
	return (sfxHandle_t)(sfx - s_knownSfx);
}

void S_EndRegistration(void)
{
	if (!s_soundStarted) {
		return;
	}
	for (int i = 0; i < s_numSfx; i++) {
		sfx_t *sfx = &s_knownSfx[i];
		// In pass 5 an entry stamped 4 is freed and one stamped 5 stays. Stamp 0, given before the
		// first pass, also stays.
		if (sfx->name[0] && sfx->registration_sequence && sfx->registration_sequence != s_registration_sequence) {
			S_FreeSfx(sfx);
		}
	}
}

void S_SoundList(void)
{
	int total = 0;
	for (int i = 0; i < s_numSfx; i++) {
		const sfx_t *sfx = &s_knownSfx[i];
		if (!sfx->registration_sequence) {
			continue;
		}
		// Width is in bytes per sample: 2 times 1000 samples gives 2000 bytes, listed as 16b.
		const int size = sfx->width * sfx->length;
		total += size;
		Com_Printf("(%2db) %6i : %s\n", sfx->width * 8, size, sfx->name);
	}
	Com_Printf("Total resident: %i\n", total);
}
