// Start-up and shutdown of sound, its console commands, the entity table and
// the entry points that forward to the back end's hooks.
#include "sound/snd_local.h"

#include <cmath>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "world/alias.h"

soundEntity_t s_entity[MAX_SOUND_ENTITIES];
int listener_number;
unsigned s_placements;
float s_ambient_volume_level = 1.0f;
// Set to 1 only in S_Init once the back end has started, and back to 0 by S_Shutdown or by an
// S_Init that finds s_initsound at 0. The entry points that forward to a hook return at once while
// it is 0.
int s_soundStarted;
int last_init_sound;
// ResampleSfx and S_LoadSound divide by the speed held here, so it must not be 0.
dma_t dma = {2, 16, SOUND_OUTPUT_RATE};

cvar_t *s_volume;
cvar_t *s_musicVolume;
cvar_t *s_khz;
cvar_t *s_loadas8bit;

// Any of these may be NULL even while sound runs, so each forwarder below tests its own hook as
// well as s_soundStarted.
void (*S_real_StartSound)(const vec3_t, int, int, sfxHandle_t, float, float);
void (*S_real_ClearLoopingSounds)(void);
void (*S_real_AddLoopingSound)(const vec3_t, const vec3_t, sfxHandle_t, float, float);
void (*S_real_Respatialize)(int, const vec3_t, vec3_t[3]);
void (*S_real_StopAllSounds)(int);
void (*S_real_Update)(void);
void (*S_real_StopSound)(int, int);
void (*S_real_SetReverb)(int, float);

// One flag for each of S_StartSound, S_AddLoopingSound, S_Respatialize and S_UpdateEntity. S_Init
// clears them together.
static struct {
	bool sound, loop, listener, entity;
} s_nonFiniteReported;

static sndBackEndInit_t s_testBackEndInit;
static sndBackEndShutdown_t s_testBackEndShutdown;

// The two pointers are tested separately, so giving only an init function leaves SNDDMA_Shutdown
// in use.
void S_SetBackEndForTest(sndBackEndInit_t init, sndBackEndShutdown_t shutdown)
{
	s_testBackEndInit = init;
	s_testBackEndShutdown = shutdown;
}

static int S_BackEndInit(void)
{
	return s_testBackEndInit ? s_testBackEndInit() : SNDDMA_Init();
}

static void S_BackEndShutdown(void)
{
	if (s_testBackEndShutdown) {
		s_testBackEndShutdown();
	} else {
		SNDDMA_Shutdown();
	}
}

static void S_PrintInfo(void)
{
	Com_Printf("----- Sound Info -----\n");
	if (!s_soundStarted) {
		Com_Printf("sound system not started\n");
		return;
	}
	Com_Printf("sound system started\n");
	// Any other value of s_khz prints no rate line.
	switch (s_khz->integer) {
	case 11:
		Com_Printf("11025KHz sound.\n");
		break;
	case 22:
		Com_Printf("22050KHz sound.\n");
		break;
	case 44:
		Com_Printf("44100KHz sound.\n");
		break;
	}
	if (s_loadas8bit->integer) {
		Com_Printf("Forcing all sounds to 8 bit\n");
	}
}

static void S_SoundInfo_f(void)
{
	S_PrintInfo();
}

static void S_SoundDump_f(void)
{
	S_DumpInfo();
}

// Argument 0 is the command itself, so the names begin at 1. A dot anywhere in a name keeps it as
// typed: "door" becomes "door.wav", while "door.mp3" stays.
static void S_Play(void)
{
	for (int i = 1; i < Cmd_Argc(); i++) {
		char name[256];
		if (strchr(Cmd_Argv(i), '.')) {
			Q_strncpyz(name, Cmd_Argv(i), sizeof(name));
		} else {
			Com_sprintf(name, sizeof(name), "%s.wav", Cmd_Argv(i));
		}
		S_StartLocalSound(name);
	}
}

struct soundCommand_t {
	const char *name;
	cmdFunction_t function;
};

static const soundCommand_t s_commands[] = {
    {"play", S_Play},
    {"soundlist", S_SoundList},
    {"soundinfo", S_SoundInfo_f},
    {"sounddump", S_SoundDump_f},
};

// The cvars come first, because their pointers are needed even when sound is switched off, then
// the commands, the back end and last the registry. With full set the registry starts empty;
// otherwise the sounds already known are kept.
void S_Init(int full)
{
	Com_Printf("\n------- sound initialization -------\n");
	s_volume = Cvar_Get("s_volume", "1.0", CVAR_ARCHIVE);
	s_musicVolume = Cvar_Get("s_musicvolume", "0.60", CVAR_ARCHIVE);
	Cvar_Get("s_separation", "0.5", CVAR_ARCHIVE);
	s_khz = Cvar_Get("s_khz", "22", CVAR_ARCHIVE | CVAR_SOUND_LATCH);
	s_loadas8bit = Cvar_Get("s_loadas8bit", "0", CVAR_ARCHIVE | CVAR_LATCH);
	Cvar_Get("s_mixahead", "0.2", CVAR_ARCHIVE);
	Cvar_Get("s_mixPreStep", "0.05", CVAR_ARCHIVE);
	Cvar_Get("s_show", "0", CVAR_CHEAT);
	Cvar_Get("s_testsound", "0", CVAR_CHEAT);

	// Cleared before the attempt, so a start that is switched off or fails leaves 0 behind for
	// S_NeedFullRestart.
	last_init_sound = 0;
	s_nonFiniteReported = {};
	if (!Cvar_Get("s_initsound", "1", 0)->integer) {
		Com_Printf("not initializing.\n");
		Com_Printf("------------------------------------\n");
		s_soundStarted = 0;
		return;
	}

	for (const soundCommand_t &c : s_commands) {
		Cmd_AddCommand(c.name, c.function);
	}

	// A back end that does not start leaves the commands registered, so
	// that "soundinfo" can say why there is no sound.
	if (S_BackEndInit()) {
		last_init_sound = 1;
		// Must be set before S_StopAllSounds below, which does nothing while sound counts as
		// stopped.
		s_soundStarted = 1;
		if (full) {
			// Only the count is reset. The entries' memory is released by a full S_Shutdown, not
			// here.
			s_numSfx = 0;
			S_StopAllSounds(1);
		}
		// Registered after the reset above, which would otherwise drop it. The sequence of -1
		// keeps every registration pass from freeing it.
		S_FindName(DEFAULT_SFX_NAME, -1);
		S_PrintInfo();
	}
	Com_Printf("------------------------------------\n");
}

// Without full, the registry and its loaded samples outlive the back end, ready for an S_Init that
// is not full either.
void S_Shutdown(int full)
{
	if (!s_soundStarted) {
		return;
	}
	// Goes down before the loop below frees the registry, so the back end can still reach every
	// entry while it stops.
	S_BackEndShutdown();
	s_soundStarted = 0;
	for (const soundCommand_t &c : s_commands) {
		Cmd_RemoveCommand(c.name);
	}
	if (!full) {
		return;
	}
	for (int i = 0; i < s_numSfx; i++) {
		// An empty name marks a free slot, which has nothing to release.
		if (s_knownSfx[i].name[0]) {
			S_FreeSfx(&s_knownSfx[i]);
		}
	}
	s_numSfx = 0;
}

// last_init_sound is 1 only after a back end started. With s_initsound at 1 and a start that
// failed, 1 differs from 0 and a full restart is still asked for.
int S_NeedFullRestart(void)
{
	return Cvar_Get("s_initsound", "1", 0)->integer != last_init_sound;
}

// Only handles the registry holds may reach the back end; anything else
// comes from a confused caller and ends the game rather than the program.
static void S_CheckHandle(sfxHandle_t sfx, const char *fmt)
{
	// With three sounds registered, handles 0 to 2 pass and 3 raises the error. Handle 0 passes
	// too, but the callers start nothing for it.
	if (sfx < 0 || sfx >= s_numSfx) {
		Com_Error(ERR_DROP, fmt, sfx);
	}
}

// A server can put any float into a snapshot. The audio library refuses
// what is not finite and says so on every call: such values stop here,
// each kind reported once per start of sound.
static bool S_Finite(const vec3_t v)
{
	// NULL counts as finite because S_StartLocalSound gives no origin.
	return !v || (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
}

static void S_ReportNonFinite(bool *reported, const char *text)
{
	if (!*reported) {
		*reported = true;
		Com_DPrintf("%s", text);
	}
}

void S_StartSound(const vec3_t origin, int entnum, int entchannel, sfxHandle_t sfx, float volume, float minDist)
{
	if (!s_soundStarted) {
		return;
	}
	// Tested before the handle, so a sound that is bad in both ways is skipped instead of raising
	// an error.
	if (!S_Finite(origin) || !std::isfinite(volume) || !std::isfinite(minDist)) {
		S_ReportNonFinite(&s_nonFiniteReported.sound,
		                  "S_StartSound: a sound with a non-finite origin, volume or distance skipped\n");
		return;
	}
	S_CheckHandle(sfx, "S_MILES_StartSound: handle %i out of range");
	// -1 and 1023 place the sound at the origin given; every other number
	// indexes the entity table.
	if (entnum < -1 || entnum >= MAX_SOUND_ENTITIES) {
		Com_Error(ERR_DROP, "S_MILES_StartSound: entity %i out of range", entnum);
	}
	if (sfx && S_real_StartSound) {
		S_real_StartSound(origin, entnum, entchannel, sfx, volume, minDist);
	}
}

void S_StartLocalSound(const char *name)
{
	if (!s_soundStarted || !name) {
		return;
	}
	// A name without an alias is registered as it stands.
	const char *real = Alias_FindRandom(name);
	const sfxHandle_t sfx = S_RegisterSound(real ? real : name);
	S_StartSound(NULL, listener_number, ENTCHANNEL_LOCAL, sfx, -1.0f, -1.0f);
}

void S_StopAllSounds(int stopMusic)
{
	if (s_soundStarted && S_real_StopAllSounds) {
		S_real_StopAllSounds(stopMusic);
	}
}

void S_StopSound(int entnum, int entchannel)
{
	if (s_soundStarted && S_real_StopSound) {
		S_real_StopSound(entnum, entchannel);
	}
}

void S_ClearLoopingSounds(void)
{
	if (s_soundStarted && S_real_ClearLoopingSounds) {
		S_real_ClearLoopingSounds();
	}
}

void S_AddLoopingSound(const vec3_t origin, const vec3_t velocity, sfxHandle_t sfx, float volume, float minDist)
{
	if (!s_soundStarted) {
		return;
	}
	// Here the handle comes before the floats, the reverse of S_StartSound, so a bad handle raises
	// the error whatever the position holds.
	S_CheckHandle(sfx, "S_AddLoopingSound: handle %i out of range");
	if (!S_Finite(origin) || !S_Finite(velocity) || !std::isfinite(volume) || !std::isfinite(minDist)) {
		S_ReportNonFinite(&s_nonFiniteReported.loop,
		                  "S_AddLoopingSound: a looping sound with a non-finite origin, velocity, volume or "
		                  "distance skipped\n");
		return;
	}
	if (sfx && S_real_AddLoopingSound) {
		S_real_AddLoopingSound(origin, velocity, sfx, volume, minDist);
	}
}

void S_Respatialize(int entnum, const vec3_t origin, vec3_t axis[3])
{
	if (!s_soundStarted) {
		return;
	}
	// The listener's number later places its own sounds in the entity table.
	if (entnum < 0 || entnum >= MAX_SOUND_ENTITIES) {
		Com_Error(ERR_DROP, "S_Respatialize: listener %i out of range", entnum);
	}
	// The listener keeps its last finite place; channels still move and
	// start.
	static vec3_t lastOrigin;
	// Until the first finite placement the listener stands at the world's origin with these unit
	// axes.
	static vec3_t lastAxis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	// Origin and axes are taken together or not at all, so the back end never gets a new place
	// with an old orientation.
	if (S_Finite(origin) && S_Finite(axis[0]) && S_Finite(axis[1]) && S_Finite(axis[2])) {
		VectorCopy(origin, lastOrigin);
		for (int i = 0; i < 3; i++) {
			VectorCopy(axis[i], lastAxis[i]);
		}
	} else {
		S_ReportNonFinite(&s_nonFiniteReported.listener,
		                  "S_Respatialize: a non-finite listener ignored, the last one kept\n");
	}
	if (S_real_Respatialize) {
		S_real_Respatialize(entnum, lastOrigin, lastAxis);
	}
	// Counted after the hook has run, and also when the placement was refused or no hook is set,
	// so entity stamps keep their meaning.
	s_placements++;
}

void S_Update(void)
{
	if (s_soundStarted && S_real_Update) {
		S_real_Update();
	}
}

void S_UpdateEntity(int entnum, const vec3_t origin, const vec3_t velocity, int atListener)
{
	if (!s_soundStarted) {
		return;
	}
	if (entnum < 0 || entnum >= MAX_SOUND_ENTITIES) {
		Com_Error(ERR_DROP, "S_UpdateEntityPosition: bad entitynum %i", entnum);
	}
	soundEntity_t *e = &s_entity[entnum];
	// Still updated, so its sounds go on, at its last finite place.
	if (S_Finite(origin) && S_Finite(velocity)) {
		VectorCopy(origin, e->origin);
		VectorCopy(velocity, e->velocity);
	} else {
		S_ReportNonFinite(&s_nonFiniteReported.entity,
		                  "S_UpdateEntity: a non-finite entity position ignored, the last one kept\n");
	}
	e->atListener = atListener;
	// With 7 placements so far this stores 8, which s_placements reaches at the end of the next
	// S_Respatialize. An entity left out of the following frame still holds 8 when the count
	// becomes 9.
	e->updated = s_placements + 1;
}

void S_SetReverb(int type, float level)
{
	if (s_soundStarted && S_real_SetReverb) {
		S_real_SetReverb(type, level);
	}
}

// Stored even while sound is stopped, and S_Init does not reset it.
void S_SetGlobalAmbientVolumeLevel(float level)
{
	s_ambient_volume_level = level;
}
