// What the sound front end shares with its back end: the registry, the
// sound-info table, the entity table and the eight hooks the back end fills.
#pragma once

#include "sound/snd_public.h"

struct cvar_s;

#define MAX_SFX 700
#define MAX_SFX_INFOS 1000
#define MAX_SOUND_ENTITIES 1024
#define SOUND_OUTPUT_RATE 44100  // every stored sample is at this rate
#define DEFAULT_SFX_NAME "***DEFAULT***"

typedef struct {
	int failed;   // loading the file failed; the next registration tries again
	int length;   // samples after resampling; bytes of the file for an MP3 sound
	int width;    // bytes per sample; 1 for an MP3 sound
	byte *data;   // TAG_SOUND zone block, or NULL until loaded
	char name[MAX_QPATH];  // empty: the entry is free
	int registration_sequence;  // 0: outside any pass; -1: never freed by a pass
	int info_index;             // into sfx_infos; 0 is the default entry
	unsigned int buffer;        // the back end's buffer of the whole sound or its intro
	int buffer_layout;          // 2: one buffer; 1: intro and loop buffers
	unsigned int loop_buffer;
} sfx_t;

typedef struct {
	char name[MAX_QPATH];
	float mindist;
	float volume;
	int loopstart;
	int loopend;
	int maxnumber;
	float maxfactor;
	int localsound;
} sfxInfo_t;

// The output the back end chose; the resampler stores sounds at its speed.
typedef struct {
	int channels;
	int samplebits;
	int speed;
} dma_t;

typedef struct {
	vec3_t origin;
	vec3_t velocity;  // kept for the record; sound does not use it
	// s_placements + 1 when last updated, 0 never: a channel takes the
	// entity for gone when it was not updated before the listener's
	// placement. A count and not the game time, which a client holds still
	// for frames while it moves its clock back.
	unsigned updated;
	int atListener;
} soundEntity_t;

extern sfx_t s_knownSfx[MAX_SFX];
extern int s_numSfx;
extern int s_registration_sequence;
extern sfxInfo_t sfx_infos[MAX_SFX_INFOS];
extern int number_of_sfx_infos;
extern soundEntity_t s_entity[MAX_SOUND_ENTITIES];
extern int listener_number;
extern unsigned s_placements;  // the listener's placements so far
extern float s_ambient_volume_level;
extern int s_soundStarted;
extern int last_init_sound;
extern dma_t dma;

extern struct cvar_s *s_volume;
extern struct cvar_s *s_musicVolume;
extern struct cvar_s *s_khz;
extern struct cvar_s *s_loadas8bit;

// The hooks into the back end, NULL until its start-up fills them.
extern void (*S_real_StartSound)(const vec3_t origin, int entnum, int entchannel, sfxHandle_t sfx, float volume,
                                 float minDist);
extern void (*S_real_ClearLoopingSounds)(void);
extern void (*S_real_AddLoopingSound)(const vec3_t origin, const vec3_t velocity, sfxHandle_t sfx, float volume,
                                      float minDist);
extern void (*S_real_Respatialize)(int entnum, const vec3_t origin, vec3_t axis[3]);
extern void (*S_real_StopAllSounds)(int stopMusic);
extern void (*S_real_Update)(void);
extern void (*S_real_StopSound)(int entnum, int entchannel);
extern void (*S_real_SetReverb)(int type, float level);

// Registry.
sfx_t *S_FindName(const char *name, int sequence);
void S_FreeSfx(sfx_t *sfx);
void S_SoundList(void);

// Sound-info files, read by the back end at the end of its start-up.
void load_sfx_info(void);

// Loading (WAV, or MP3 kept as raw bytes).
typedef struct {
	int format;
	int rate;
	int width;
	int channels;
	int samples;
	int dataofs;
} wavinfo_t;

int S_LoadSound(const char *name, sfx_t *sfx);
int S_LoadMP3(const char *name, sfx_t *sfx);
wavinfo_t GetWavinfo(const char *name, byte *wav, int length);
void ResampleSfx(sfx_t *sfx, int inrate, int inwidth, byte *data);

// The back end.
int SNDDMA_Init(void);
void SNDDMA_Shutdown(void);
void S_DumpInfo(void);
// Releases the back end's buffers of a sound and zeroes their names.
void S_DeleteSfxBuffers(sfx_t *sfx);

// The fade's base volume while a fade runs, else 1.0.
float S_GetBaseVolume(void);

// Lip-sync files: the ring entry a sound's file went into, or -1.
int load_lip_info(const char *soundName);
// Test seam: empties the lip-sync ring.
void S_ClearLipInfoForTest(void);

// Music: the soundtrack's songs and moods (snd_music.cpp); the back end
// plays them on its song channels.
#define MAX_MUSIC_SONGS 16
#define MAX_SONG_CHANNELS 2
#define MUSIC_FLAG_LOOP 1
#define MUSIC_FLAG_RESTART 2
#define MUSIC_FLAG_INTERRUPT 4

typedef struct {
	char alias[32];
	char path[MAX_QPATH];
	int mood;  // -1: the alias names no mood
	int flags;
	float volume;
	float fadetime;  // seconds
	sfx_t *sfx;
} song_t;

extern song_t music_songs[MAX_MUSIC_SONGS];
extern int music_numsongs;
extern int music_currentsong;
extern int music_current_mood;
extern int music_fallback_mood;
extern float music_volume;
extern int music_volume_changed;

int MUSIC_LoadSoundtrackFile(const char *name);
void MUSIC_RegisterSongs(void);
void MUSIC_FreeSongs(void);
void Music_Update(void);
void MUSIC_SongEnded(void);
void MUSIC_StopAllSongs(void);
void MUSIC_FreeAllSongs(void);
int MUSIC_FindSong(const char *alias);
int MUSIC_SongValid(const char *alias);
int MUSIC_Loaded(void);
int MUSIC_Playing(void);
// Test seam: the music state as at program start.
void MUSIC_ResetForTest(void);

// The back end's song player.
int MUSIC_PlaySong(const char *alias);
void MUSIC_StopChannel(int channel);
int MUSIC_CurrentSongChannel(void);
void MUSIC_CheckForStoppedSongs(void);
void MUSIC_UpdateMusicVolumes(void);

// Test seam: a back end that a test starts and stops in place of the one on
// the audio library. NULL restores the real one.
typedef int (*sndBackEndInit_t)(void);
typedef void (*sndBackEndShutdown_t)(void);
void S_SetBackEndForTest(sndBackEndInit_t init, sndBackEndShutdown_t shutdown);
