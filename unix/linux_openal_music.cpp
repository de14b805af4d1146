// The back end's music player: whole MP3 songs of the soundtrack on the two
// song channels, cross-fading from one to the other when the mood changes.
// Fades follow the client's real time; the gains are set once a frame by
// the music logic, on the main thread.
#include <climits>
#include <cmath>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "unix/linux_openal.h"

// The song of a channel, or null when the soundtrack no longer has it.
static const song_t *MUSIC_ChannelSong(const songChannel_t &sc)
{
	return sc.song >= 0 && sc.song < music_numsongs ? &music_songs[sc.song] : nullptr;
}

// Fade lengths are whole seconds. A length that is not a number or is
// negative fades at once; a huge one is capped so the milliseconds fit.
static int MUSIC_FadeSeconds(float fadetime)
{
	if (!(fadetime >= 1.0f)) {
		return 0;
	}
	return fadetime >= (float)(INT_MAX / 1000) ? INT_MAX / 1000 : (int)fadetime;
}

int MUSIC_CurrentSongChannel(void)
{
	if (!openal_initialized) {
		return 0;
	}
	int current = -1;
	for (int i = 0; i < MAX_SONG_CHANNELS; i++) {
		if (S_OpenAL_SourceState(song_channels[i].source) == AL_PLAYING && song_channels[i].song == music_currentsong) {
			current = i;
		}
	}
	return current;
}

void MUSIC_StopChannel(int channel)
{
	if (!openal_initialized) {
		return;
	}
	songChannel_t *sc = &song_channels[channel];
	if (S_OpenAL_SourceState(sc->source) == AL_PLAYING) {
		AL_CALL(alSourceStop(sc->source));
		sc->playing = 0;
	}
}

int MUSIC_PlaySong(const char *alias)
{
	if (!openal_initialized) {
		return 1;
	}
	const int index = MUSIC_FindSong(alias);
	if (index < 0) {
		return 1;
	}
	if (MUSIC_Playing() && index == music_currentsong) {
		return 1;
	}
	const song_t *song = &music_songs[index];
	const int current = MUSIC_CurrentSongChannel();
	music_currentsong = index;

	int crossfade = 0;
	if (current >= 0) {
		if (song->flags & MUSIC_FLAG_INTERRUPT) {
			MUSIC_StopChannel(current);
		} else {
			songChannel_t *old = &song_channels[current];
			old->fade_state = 2;
			old->fade_seconds = MUSIC_FadeSeconds(song->fadetime);
			old->fade_start = CL_RealTime();
			crossfade = 1;
		}
	}

	songChannel_t *sc = &song_channels[current == 0 && crossfade ? 1 : 0];
	if (S_OpenAL_SourceState(sc->source) == AL_PLAYING) {
		AL_CALL(alSourceStop(sc->source));
	}
	AL_CALL(alSource3f(sc->source, AL_POSITION, 0.0f, 0.0f, 0.0f));
	AL_CALL(alSourcei(sc->source, AL_SOURCE_RELATIVE, AL_FALSE));
	// The buffer is refilled, so the source lets go of it first.
	AL_CALL(alSourcei(sc->source, AL_BUFFER, 0));
	if (!song->sfx || !song->sfx->data || !S_OpenAL_LoadMP3(sc->buffer, song->sfx->data, song->sfx->length)) {
		Com_DPrintf("Could not setup mp3 file!");
		return 0;
	}
	AL_CALL(alSourcei(sc->source, AL_BUFFER, sc->buffer));
	AL_CALL(alSourcef(sc->source, AL_ROLLOFF_FACTOR, 0.0f));
	sc->song = index;
	sc->playing = 1;
	sc->loop = (song->flags & MUSIC_FLAG_LOOP) != 0;
	AL_CALL(alSourcei(sc->source, AL_LOOPING, sc->loop ? AL_TRUE : AL_FALSE));

	if (crossfade) {
		sc->fade_state = 1;
		sc->fade_seconds = MUSIC_FadeSeconds(song->fadetime);
		AL_CALL(alSourcef(sc->source, AL_GAIN_LINEAR_BREM, 0.0f));
		sc->fade_start = CL_RealTime();
	} else {
		sc->fade_state = 0;
		AL_CALL(alSourcef(sc->source, AL_GAIN_LINEAR_BREM, song->volume * s_musicVolume->value));
	}
	AL_CALL(alSourcePlay(sc->source));
	return 1;
}

// One step of a channel's fade. A fade of 0 seconds completes at once.
static void MUSIC_UpdateFade(int channel)
{
	songChannel_t *sc = &song_channels[channel];
	const song_t *song = MUSIC_ChannelSong(*sc);
	const float target = (song ? song->volume : 0.0f) * s_musicVolume->value;
	const float t = sc->fade_seconds > 0 ? (float)(CL_RealTime() - sc->fade_start) / ((float)sc->fade_seconds * 1000.0f)
	                                     : 1.0f;
	if (sc->fade_state == 1) {
		const float f = sc->fade_seconds > 0 ? target * t : INFINITY;
		if (f <= target) {
			AL_CALL(alSourcef(sc->source, AL_GAIN_LINEAR_BREM, f * music_volume));
		} else {
			AL_CALL(alSourcef(sc->source, AL_GAIN_LINEAR_BREM, target * music_volume));
			sc->fade_state = 0;
		}
	} else if (sc->fade_state == 2) {
		const float f = sc->fade_seconds > 0 ? target - target * t : 0.0f;
		if (f > 0.0f) {
			AL_CALL(alSourcef(sc->source, AL_GAIN_LINEAR_BREM, f * music_volume));
		} else {
			MUSIC_StopChannel(channel);
		}
	}
}

void MUSIC_UpdateMusicVolumes(void)
{
	if (!openal_initialized) {
		return;
	}
	if (s_musicVolume->modified || music_volume_changed) {
		s_musicVolume->modified = qfalse;
		music_volume_changed = 0;
		const float gain = S_GetBaseVolume() * s_musicVolume->value * music_volume;
		for (songChannel_t &sc : song_channels) {
			const song_t *song = MUSIC_ChannelSong(sc);
			if (song && sc.fade_state == 0 && S_OpenAL_SourceState(sc.source) == AL_PLAYING) {
				AL_CALL(alSourcef(sc.source, AL_GAIN_LINEAR_BREM, gain * song->volume));
			}
		}
	}
	for (int i = 0; i < MAX_SONG_CHANNELS; i++) {
		if (S_OpenAL_SourceState(song_channels[i].source) == AL_PLAYING) {
			MUSIC_UpdateFade(i);
		}
	}
}

void MUSIC_CheckForStoppedSongs(void)
{
	if (!openal_initialized) {
		return;
	}
	for (songChannel_t &sc : song_channels) {
		if (sc.playing && !sc.loop && S_OpenAL_SourceState(sc.source) != AL_PLAYING) {
			sc.playing = 0;
			MUSIC_SongEnded();
		}
	}
}

//
// Console commands
//

void S_PlaySong_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("playsong <song alias>\n");
		return;
	}
	MUSIC_PlaySong(Cmd_Argv(1));
}

void S_LoadSoundtrack_f(void)
{
	if (Cmd_Argc() != 2) {
		Com_Printf("loadsoundtrack <sound track file>\n");
		return;
	}
	MUSIC_LoadSoundtrackFile(Cmd_Argv(1));
	MUSIC_RegisterSongs();
}
