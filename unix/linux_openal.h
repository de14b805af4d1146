// The sound back end on the audio library: its channels, dialog channels,
// song channels and looping-sound slots, shared by the channel half
// (linux_openal.cpp), the looping half (linux_openal_loop.cpp) and the
// start from the front end (linux_snddma.cpp).
#pragma once

#include "audio/al_public.h"
#include "sound/snd_local.h"

#define MAX_OPENAL_CHANNELS 32
#define MAX_DIALOG_CHANNELS 4
#define MAX_LOOP_SOUNDS 64

// Game units per audio-library unit.
#define OPENAL_UNITS 52.49f

typedef struct {
	unsigned int source;
	int state;  // the back end's record: AL_INITIAL waits for its first respatialisation
	sfx_t *sfx;
	float position[3];  // audio-library space
	int entnum;         // 0 for fixed-position and looping sounds
	int entchannel;
	int fixed_origin;
	float volume;  // gain before occlusion, 0..1
	float range;   // 64 times the minimum distance, game units
	int loop_owned;  // plays a merged looping sound; respatialisation leaves it alone
	int stop_when_stale;
	float next_occlusion_check;  // seconds of game time
	int local;
	int loop_state;  // 0 none, 1 one looping buffer, 2 intro with the loop queued, 3 looping the loop buffer
} channel_t;

typedef struct {
	int state;
	int entnum;
	int entchannel;
	float volume;
	unsigned int source;  // made for each sound, deleted when the channel is reused
	unsigned int buffer;
} dialogChannel_t;

typedef struct {
	int song;
	unsigned int source;
	unsigned int buffer;
	int fade_state;
	int fade_start;
	int fade_seconds;
	int playing;
	int loop;
} songChannel_t;

typedef struct {
	float origin[3];     // audio-library axes, game units
	float direction[3];  // working value: direction from the listener
	sfx_t *sfx;          // NULL: the slot is free
	int playing;
	int channel;
	int handled;
	float gain;  // working value: this instance's distance gain
	int in_use;  // submitted in the current frame
	int stationary;
	float volume;        // -1: the sound-info volume
	float min_distance;  // -1: the sound-info minimum distance
} loopSound_t;

extern channel_t channels[MAX_OPENAL_CHANNELS];
extern dialogChannel_t dialog_channels[MAX_DIALOG_CHANNELS];
extern songChannel_t song_channels[MAX_SONG_CHANNELS];
extern loopSound_t loop_sounds[MAX_LOOP_SOUNDS];
extern int openal_initialized;
extern int next_looping_warning;

extern struct cvar_s *s_reverb;
extern struct cvar_s *s_show_cpu;
extern struct cvar_s *s_show_num_active_sounds;
extern struct cvar_s *s_show_sounds;
extern struct cvar_s *s_cinema_ambient_volume;

// Reads and clears the library's error; a set one is reported (developer
// only) with the calling line, and sound goes on.
void S_OpenAL_CheckError(const char *file, int line);
#define AL_CHECK() S_OpenAL_CheckError(__FILE__, __LINE__)
#define AL_CALL(call)  \
	do {               \
		call;          \
		AL_CHECK();    \
	} while (0)

// Game space (x forward, y left, z up) to audio-library space.
void vexl2al_pos(const vec3_t in, float out[3]);
void vexl2al_loadBuffers(sfx_t *sfx);
int S_OpenAL_SourceState(unsigned int source);
// Decodes a whole MP3 image into a buffer with the library's loader; 0 when
// there is no loader or the data does not decode.
int S_OpenAL_LoadMP3(unsigned int buffer, const void *data, int size);

int S_OpenAL_Init(int rate);
void S_OpenAL_Shutdown(void);
void S_OpenAL_StartSound(const vec3_t origin, int entnum, int entchannel, sfxHandle_t sfxHandle, float volume,
                         float minDist);
void S_OpenAL_Start2DSound(const vec3_t origin, int entnum, int entchannel, sfx_t *sfx, float volume, float minDist);
int S_OpenAL_PickChannel(int entnum, int entchannel);
void S_OpenAL_StopSound(int entnum, int entchannel);
void S_OpenAL_StopAllSounds(int stopMusic);
void S_OpenAL_Respatialize(int entnum, const vec3_t origin, vec3_t axis[3]);
void S_OpenAL_Update(void);
void S_OpenAL_SetReverb(int type, float level);
void S_PauseSound(void);
void S_UnpauseSound(void);

// Looping sounds.
void S_OpenAL_ClearLoopingSounds(void);
void S_OpenAL_AddLoopingSound(const vec3_t origin, const vec3_t velocity, sfxHandle_t sfxHandle, float volume,
                              float minDist);
void S_OpenAL_AddLoopSounds(void);
void S_OpenAL_RemoveStaleLoopSounds(void);
void S_OpenAL_StopLoopingSounds(void);
void S_OpenAL_ResetLoopingSounds(void);

// The song player's console commands.
void S_PlaySong_f(void);
void S_LoadSoundtrack_f(void);

// Test seam: where the back end looks its extension functions up (the
// library's alGetProcAddress unless a test names another). NULL restores it.
typedef void *(*alProcLookup_t)(const char *name);
void S_OpenAL_SetProcLookupForTest(alProcLookup_t lookup);
