// The sound system's entry points that the rest of the engine calls: the
// client, the client-game module through its import table and the widget
// library through its own.
#pragma once

#include "common/q_shared.h"

typedef int sfxHandle_t;  // index into the registry; 0 plays nothing

#define ENTCHANNEL_AUTO 0   // never replaces a sound playing on the same entity and channel
#define ENTCHANNEL_LOCAL 9  // plays at the listener, at once

void S_Init(int full);
void S_Shutdown(int full);
int S_NeedFullRestart(void);

void S_BeginRegistration(void);
sfxHandle_t S_RegisterSound(const char *name);
void S_EndRegistration(void);
sfxHandle_t S_RegisterSong(const char *name);

// A negative volume or minimum distance takes the sound's own sound-info value.
void S_StartSound(const vec3_t origin, int entnum, int entchannel, sfxHandle_t sfx, float volume, float minDist);
void S_StartLocalSound(const char *name);
void S_StopAllSounds(int stopMusic);
void S_StopSound(int entnum, int entchannel);
void S_ClearLoopingSounds(void);
void S_AddLoopingSound(const vec3_t origin, const vec3_t velocity, sfxHandle_t sfx, float volume, float minDist);
void S_Respatialize(int entnum, const vec3_t origin, vec3_t axis[3]);
void S_Update(void);
void S_UpdateEntity(int entnum, const vec3_t origin, const vec3_t velocity, int atListener);
void S_SetReverb(int type, float level);
void S_SetGlobalAmbientVolumeLevel(float level);
// Fades all sound out over duration milliseconds; 0 ends a fade.
void S_FadeSound(float duration);

// Lip-sync data of a sound, served to the game modules: read from the
// sound's ".lip" file on first ask (names compared without case). No file
// gives a length of -1 and no amplitudes; the pointer stays valid until 64
// later files have been loaded.
float get_lip_length(const char *soundName);
const byte *get_lip_amplitudes(const char *soundName, int *count);

// Music: the soundtrack and its moods, set by the client-game module.
void MUSIC_NewSoundtrack(const char *name);
void MUSIC_UpdateMood(int current, int fallback);
void MUSIC_UpdateVolume(float volume, float fadeTime);
