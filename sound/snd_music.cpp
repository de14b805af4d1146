// Soundtracks and music moods: a ".mus" file names MP3 songs under aliases,
// an alias that is a mood name makes its song that mood's music, and each
// frame the mood's song is played, an ended song falls back to the fallback
// mood and the script's volume fade runs. The back end does the playing.
#include "sound/snd_local.h"

#include <cstdio>
#include <cstdlib>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"

#define MUSIC_MAX_WORDS 16
// Letters in a word; the buffers add one byte for the terminator.
#define MUSIC_MAX_WORD 63

song_t music_songs[MAX_MUSIC_SONGS];
int music_numsongs;
int music_currentsong = -1;
int music_current_mood;
int music_fallback_mood;
float music_volume = 1.0f;
int music_volume_changed;

// The pair of moods last asked for. It can differ from music_current_mood, which MUSIC_SongEnded
// and a return from action change on their own.
static int music_last_current = -1;
static int music_last_fallback = -1;
// The pair asked for before that one, kept to recognise a return from mood_action.
static int music_prev_current = -1;
static int music_prev_fallback = -1;
static char music_soundtrack[MAX_QPATH];
static int music_enabled;
// Says that registration has run, not that songs exist: MUSIC_RegisterSongs sets it even with an
// empty table, so a failed file is not read again each frame.
static int music_loaded;
static float old_music_volume = 1.0f;
static float new_music_volume = 1.0f;
static float music_volume_fade_time;
static int music_volume_start_time;
// 0 while the volume rises, 1 while it falls; it selects which side of the target the fade is
// clamped on.
static int music_volume_direction;

void MUSIC_ResetForTest(void)
{
	memset(music_songs, 0, sizeof(music_songs));
	music_numsongs = 0;
	music_currentsong = -1;
	music_current_mood = 0;
	music_fallback_mood = 0;
	music_last_current = music_last_fallback = -1;
	music_prev_current = music_prev_fallback = -1;
	music_soundtrack[0] = 0;
	music_enabled = 0;
	music_loaded = 0;
	music_volume = old_music_volume = new_music_volume = 1.0f;
	music_volume_fade_time = 0.0f;
	music_volume_start_time = 0;
	music_volume_direction = 0;
	music_volume_changed = 0;
}

// Case is ignored, and of two songs with the same alias the first one is found.
int MUSIC_FindSong(const char *alias)
{
	for (int i = 0; i < music_numsongs; i++) {
		if (!Q_stricmp(music_songs[i].alias, alias)) {
			return i;
		}
	}
	return -1;
}

int MUSIC_SongValid(const char *alias)
{
	return MUSIC_FindSong(alias) != -1;
}

int MUSIC_Loaded(void)
{
	return music_loaded;
}

int MUSIC_Playing(void)
{
	return MUSIC_CurrentSongChannel() != -1;
}

//
// Soundtrack files
//

// One line of the file: the first word may follow line breaks, the rest
// stay on its line. Returns the number of words, 0 at the end of the text.
static int MUSIC_ReadLine(char **text, const char *file, char words[MUSIC_MAX_WORDS][MUSIC_MAX_WORD + 1])
{
	int count = 0;
	for (qboolean first = qtrue; *text; first = qfalse) {
		const char *word = COM_GetToken(text, first);
		if (!word[0]) {
			// An empty word means the line or the text has ended.
			break;
		}
		if (strlen(word) > MUSIC_MAX_WORD) {
			Com_Printf("MUSIC_LoadSoundtrackFile: argument too long, truncating in %s\n", file);
		}
		// Words past the record's limit are read and dropped.
		if (count < MUSIC_MAX_WORDS) {
			Q_strncpyz(words[count++], word, MUSIC_MAX_WORD + 1);
		}
	}
	SkipRestOfLine(text);
	return count;
}

// Handles a line such as "!normal volume 0.5". The song must have been defined on an earlier line,
// since the alias is looked up at once.
static void MUSIC_SongCommand(char words[][MUSIC_MAX_WORD + 1], int numargs, const char *file)
{
	const char *alias = words[0] + 1;
	const int index = MUSIC_FindSong(alias);
	if (index < 0) {
		Com_Printf("MUSIC_LoadSoundtrackFile: song %s not found, command skipped in %s.\n", alias, file);
		return;
	}
	song_t *song = &music_songs[index];
	// A missing command becomes an empty word and ends in the unknown-command message, as does
	// "volume" or "fadetime" without exactly one value.
	const char *command = numargs > 1 ? words[1] : "";
	if (!Q_stricmp(command, "volume") && numargs == 3) {
		song->volume = (float)atof(words[2]);
	} else if (!Q_stricmp(command, "fadetime") && numargs == 3) {
		song->fadetime = (float)atof(words[2]);
	} else if (!Q_stricmp(command, "loop")) {
		song->flags |= MUSIC_FLAG_LOOP;
	} else if (!Q_stricmp(command, "restart")) {
		song->flags |= MUSIC_FLAG_RESTART;
	} else if (!Q_stricmp(command, "interrupt")) {
		// Interrupting implies restarting and no fade. A "fadetime" line further down still
		// replaces the 0.
		song->fadetime = 0.0f;
		song->flags |= MUSIC_FLAG_RESTART | MUSIC_FLAG_INTERRUPT;
	} else {
		Com_Printf("MUSIC_LoadSoundtrackFile: unknown command %s for song %s in %s (numargs %d).\n", command, alias,
		           file, numargs);
	}
}

// With two words the first is the alias and the second the file. With one word the alias is the
// file name less its last four letters: "normal.mp3" gives "normal".
static void MUSIC_AddSong(char words[][MUSIC_MAX_WORD + 1], int numargs, const char *prefix, const char *file)
{
	char alias[MUSIC_MAX_WORD + 1];
	const char *name;
	if (numargs >= 2) {
		Q_strncpyz(alias, words[0], sizeof(alias));
		name = words[1];
	} else {
		name = words[0];
		const int len = (int)strlen(name);
		// A negative precision in the format below would count as none and copy the whole name.
		if (len < 4) {
			Com_Printf("MUSIC_LoadSoundtrackFile: song name %s too short in %s, song skipped.\n", name, file);
			return;
		}
		Com_sprintf(alias, sizeof(alias), "%.*s", len - 4, name);
	}
	if (music_numsongs == MAX_MUSIC_SONGS) {
		Com_Printf("MUSIC_LoadSoundtrackFile: Too many songs in %s, skipping %s.\n", file, alias);
		return;
	}
	song_t *song = &music_songs[music_numsongs];
	if (strlen(alias) >= sizeof(song->alias)) {
		Com_Printf("MUSIC_LoadSoundtrackFile: alias %s too long in %s, song skipped.\n", alias, file);
		return;
	}
	if (strlen(prefix) + strlen(name) >= sizeof(song->path)) {
		Com_Printf("MUSIC_LoadSoundtrackFile: path %s%s too long in %s, song skipped.\n", prefix, name, file);
		return;
	}
	memset(song, 0, sizeof(*song));
	Q_strncpyz(song->alias, alias, sizeof(song->alias));
	Com_sprintf(song->path, sizeof(song->path), "%s%s", prefix, name);
	song->mood = MusicMood_NameToNum(song->alias);
	song->volume = 1.0f;
	song->fadetime = 1.0f;
	// Raised last, so a song refused above leaves its slot to the next one.
	music_numsongs++;
}

// Returns 1 when at least one song was defined. If the file cannot be read, the songs already
// loaded stay as they are; once it is read they are gone, even if it defines none.
int MUSIC_LoadSoundtrackFile(const char *name)
{
	char file[MAX_QPATH];
	if (strchr(name, '.')) {
		Q_strncpyz(file, name, sizeof(file));
	} else {
		Com_sprintf(file, sizeof(file), "%s.mus", name);
	}
	void *buffer = nullptr;
	if (FS_ReadFile(file, &buffer) < 0 || !buffer) {
		Com_DPrintf("Couldn't load %s\n", file);
		return 0;
	}

	Com_DPrintf("SOUNDTRACK: Loading %s\n", file);
	// Stop before freeing, so that no channel is left on a song whose registry entry is released.
	MUSIC_StopAllSongs();
	MUSIC_FreeSongs();

	// Room for a directory of the longest word and its '/'.
	char prefix[MUSIC_MAX_WORD + 2] = "";
	char words[MUSIC_MAX_WORDS][MUSIC_MAX_WORD + 1];
	char *text = static_cast<char *>(buffer);
	while (text) {
		const int numargs = MUSIC_ReadLine(&text, file, words);
		if (!numargs) {
			continue;
		}
		if (!Q_stricmp(words[0], "path")) {
			if (numargs < 2) {
				Com_Printf("MUSIC_LoadSoundtrackFile: path without a directory in %s, line skipped.\n", file);
				continue;
			}
			const size_t len = strlen(words[1]);
			// The length is at least 1, because MUSIC_ReadLine stores no empty word.
			const char last = words[1][len - 1];
			// "sound/music" becomes "sound/music/". It applies to the songs that follow, until
			// another path line replaces it.
			Com_sprintf(prefix, sizeof(prefix), "%s%s", words[1], last == '/' || last == '\\' ? "" : "/");
		} else if (words[0][0] == '!') {
			MUSIC_SongCommand(words, numargs, file);
		} else {
			MUSIC_AddSong(words, numargs, prefix, file);
		}
	}
	FS_FreeFile(buffer);

	if (!music_numsongs) {
		Com_Printf("MUSIC_LoadSoundtrackFile: could not load %s, no songs defined.\n", file);
		return 0;
	}
	music_currentsong = -1;
	// Music_Update plays nothing in mood_none, so a first soundtrack begins in the normal mood.
	if (music_current_mood == mood_none) {
		MUSIC_UpdateMood(mood_normal, mood_normal);
	}
	return 1;
}

void MUSIC_RegisterSongs(void)
{
	for (int i = 0; i < music_numsongs; i++) {
		const sfxHandle_t h = S_RegisterSong(music_songs[i].path);
		// Handle 0 means there is no sound to point to.
		music_songs[i].sfx = h ? &s_knownSfx[h] : nullptr;
	}
	music_loaded = 1;
}

void MUSIC_FreeSongs(void)
{
	for (int i = 0; i < music_numsongs; i++) {
		// Registering the path again is how the song's handle is found, so this must run before
		// the table with the paths is cleared.
		const sfxHandle_t h = S_RegisterSong(music_songs[i].path);
		if (h) {
			S_FreeSfx(&s_knownSfx[h]);
		}
	}
	memset(music_songs, 0, sizeof(music_songs));
	music_numsongs = 0;
}

//
// Moods, soundtracks and volume
//

void MUSIC_NewSoundtrack(const char *name)
{
	// Asking for the same soundtrack again, in any case of letters, leaves the music running.
	if (!s_soundStarted || !Q_stricmp(name, music_soundtrack)) {
		return;
	}
	// Stored even for "none", so that repeating it returns early as well.
	Q_strncpyz(music_soundtrack, name, sizeof(music_soundtrack));
	if (!name[0] || !Q_stricmp(name, "none")) {
		music_enabled = 0;
		if (MUSIC_Playing()) {
			MUSIC_StopAllSongs();
		}
		return;
	}
	music_enabled = 1;
	MUSIC_LoadSoundtrackFile(name);
	MUSIC_RegisterSongs();
}

void MUSIC_UpdateMood(int current, int fallback)
{
	if (current == music_last_current && fallback == music_last_fallback) {
		return;
	}
	// Must be worked out before the pairs are shifted below. After normal/normal, then
	// action/normal, a request for normal/normal matches the previous pair while the last mood is
	// action, so it is a restore.
	const int restoring =
	    current == music_prev_current && fallback == music_prev_fallback && music_last_current == mood_action;
	const int oldCurrent = music_last_current;
	const int oldFallback = music_last_fallback;
	music_prev_current = music_last_current;
	music_prev_fallback = music_last_fallback;
	music_last_current = current;
	music_last_fallback = fallback;
	music_current_mood = current;
	music_fallback_mood = fallback;
	Com_DPrintf("MUSIC: changing from [ %s | %s ] to [ %s | %s ]\n", MusicMood_NumToName(oldCurrent),
	            MusicMood_NumToName(oldFallback), MusicMood_NumToName(current), MusicMood_NumToName(fallback));

	if (restoring) {
		const int index = MUSIC_FindSong(MusicMood_NumToName(current));
		if (index >= 0 && (music_songs[index].flags & MUSIC_FLAG_INTERRUPT)) {
			Com_DPrintf("MUSIC: restoring music from action state, skipping [ %s ] for [ %s ]\n",
			            MusicMood_NumToName(current), MusicMood_NumToName(fallback));
			// Only the mood being played changes. The last pair keeps what was asked for, so a
			// repeated request does not bring the skipped song back.
			music_current_mood = fallback;
		}
	}
}

void MUSIC_UpdateVolume(float volume, float fadeTime)
{
	// Repeating the same request must not restart the fade's clock.
	if (volume == new_music_volume && fadeTime == music_volume_fade_time) {
		return;
	}
	// The fade starts from the volume reached so far, so a change in the middle of another fade
	// makes no jump.
	old_music_volume = music_volume;
	new_music_volume = volume;
	music_volume_fade_time = fadeTime;
	music_volume_start_time = CL_RealTime();
	if (volume > music_volume) {
		music_volume_direction = 0;
	} else if (volume < music_volume) {
		music_volume_direction = 1;
	}
}

void MUSIC_SongEnded(void)
{
	Com_DPrintf("MUSIC: Song ended, changing from [ %s ] to [ %s ]\n", MusicMood_NumToName(music_current_mood),
	            MusicMood_NumToName(music_fallback_mood));
	// The last pair stays untouched, so asking again for the mood whose song has ended does not
	// start it over.
	music_current_mood = music_fallback_mood;
}

void MUSIC_StopAllSongs(void)
{
	for (int i = 0; i < MAX_SONG_CHANNELS; i++) {
		MUSIC_StopChannel(i);
	}
	music_currentsong = -1;
}

// Forgetting the soundtrack's name lets the same one be loaded again. The song table itself stays
// until the next file is loaded.
void MUSIC_FreeAllSongs(void)
{
	MUSIC_StopAllSongs();
	MUSIC_UpdateMood(mood_none, mood_none);
	music_soundtrack[0] = 0;
	music_loaded = 0;
}

//
// Per frame
//

static void MUSIC_UpdateScriptVolume(void)
{
	if (new_music_volume == music_volume) {
		return;
	}
	if (music_volume_fade_time <= 0.0f) {
		music_volume = new_music_volume;
	} else {
		// The fade time is in seconds and the clock in milliseconds. Going from 1.0 to 0.2 in 2
		// seconds, 500 ms give t = 0.25 and a volume of 0.8.
		const float t = (float)(CL_RealTime() - music_volume_start_time) / (music_volume_fade_time * 1000.0f);
		if (music_volume_direction == 0) {
			music_volume = old_music_volume + (new_music_volume - old_music_volume) * t;
			// Past the end of the fade t exceeds 1. Clamping to the exact target lets the equality
			// test at the top end the fade.
			if (music_volume > new_music_volume) {
				music_volume = new_music_volume;
			}
		} else {
			music_volume = old_music_volume - (old_music_volume - new_music_volume) * t;
			if (music_volume < new_music_volume) {
				music_volume = new_music_volume;
			}
		}
	}
	music_volume_changed = 1;
}

void Music_Update(void)
{
	if (!s_soundStarted || !music_enabled) {
		return;
	}
	MUSIC_CheckForStoppedSongs();
	if (!music_loaded && music_soundtrack[0]) {
		MUSIC_LoadSoundtrackFile(music_soundtrack);
		MUSIC_RegisterSongs();
	}

	if (music_current_mood == mood_none) {
		if (MUSIC_Playing()) {
			MUSIC_StopAllSongs();
		}
	} else if (music_currentsong < 0 || music_songs[music_currentsong].mood != music_current_mood) {
		const char *mood = MusicMood_NumToName(music_current_mood);
		// A mood without a song leaves the current one playing, and the search is repeated on the
		// next frame.
		if (MUSIC_SongValid(mood) && music_loaded && music_soundtrack[0]) {
			if (com_developer && com_developer->integer) {
				fprintf(stderr, "Playing %s.\n", mood);
			}
			MUSIC_PlaySong(mood);
		}
	}

	// Runs before the channel volumes are updated, so they can use this frame's step of the fade.
	MUSIC_UpdateScriptVolume();
	MUSIC_UpdateMusicVolumes();
}
